#include "calibrationdialog.h"

#include "audiobytes.h"
#include "calibrationcheck.h"
#include "tonestream.h"

#include <QAudioOutput>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace {
// Short enough that "Stop" and a new "Play" answer at once.
constexpr int kBufferMs = 100;
// How long after the tone's fall has been generated the stream is closed:
// the output's buffer still holds it.
constexpr int kDrainMs = 2 * kBufferMs + 50;
} // namespace

CalibrationDialog::CalibrationDialog(QWidget *parent)
    : QDialog(parent)
    , lineEditToneHz(new QLineEdit("1000"))
    , lineEditToneDbFs(new QLineEdit("-20"))
    , lineEditMeasured(new QLineEdit)
    , labelChain(new QLabel)
    , labelStored(new QLabel)
    , pushButtonPlay(new QPushButton("Play"))
    , pushButtonStop(new QPushButton("Stop"))
    , pushButtonSave(new QPushButton("Save"))
    , pushButtonClear(new QPushButton("Clear"))
    , pushButtonClose(new QPushButton("Close"))
{
    setWindowTitle("Calibration");
    lineEditToneHz->setObjectName("lineEditToneHz");
    lineEditToneDbFs->setObjectName("lineEditToneDbFs");
    lineEditMeasured->setObjectName("lineEditMeasured");
    auto *g = new QGridLayout(this);
    g->addWidget(labelChain, 0, 0, 1, 3);
    g->addWidget(new QLabel("Tone frequency (Hz)"), 1, 0);
    g->addWidget(lineEditToneHz, 1, 1);
    g->addWidget(new QLabel("Tone level (dB FS)"), 2, 0);
    g->addWidget(lineEditToneDbFs, 2, 1);
    auto *playStop = new QHBoxLayout;
    playStop->addWidget(pushButtonPlay);
    playStop->addWidget(pushButtonStop);
    g->addLayout(playStop, 3, 0, 1, 3);
    g->addWidget(new QLabel("Measured (dB SPL)"), 4, 0);
    g->addWidget(lineEditMeasured, 4, 1);
    auto *saveClear = new QHBoxLayout;
    saveClear->addWidget(pushButtonSave);
    saveClear->addWidget(pushButtonClear);
    g->addLayout(saveClear, 5, 0, 1, 3);
    g->addWidget(labelStored, 6, 0, 1, 3);
    g->addWidget(pushButtonClose, 7, 2);
    labelStored->setWordWrap(true);
    labelChain->setWordWrap(true);
    pushButtonStop->setEnabled(false);
    // Enter in a field must not close the dialog.
    for (QPushButton *b :
         {pushButtonPlay, pushButtonStop, pushButtonSave, pushButtonClear, pushButtonClose})
        b->setAutoDefault(false);

    connect(pushButtonPlay, &QPushButton::clicked, this, &CalibrationDialog::play);
    connect(pushButtonStop, &QPushButton::clicked, this, &CalibrationDialog::stop);
    connect(pushButtonSave, &QPushButton::clicked, this, &CalibrationDialog::save);
    connect(pushButtonClear, &QPushButton::clicked, this, &CalibrationDialog::clear);
    connect(pushButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

CalibrationDialog::~CalibrationDialog()
{
    release();
}

void CalibrationDialog::setChain(const QString &outputChoice, Ear ear, int rateHz)
{
    // A level measured on another output or ear says nothing of this one:
    // one click would save it for the wrong chain.
    if (outputChoice != m_choice || ear != m_ear)
        lineEditMeasured->clear();
    m_choice = outputChoice;
    m_ear = ear;
    m_rate = rateHz;
    // "system default" is calibrated as the device it stands for now.
    const QString device = calibrationDevice(outputChoice);
    QString output = outputChoice;
    if (device.isEmpty())
        output += " (not available)";
    else if (device != outputChoice)
        output += QString(" (%1)").arg(device);
    labelChain->setText(QString("Output: %1, ear: %2").arg(output, earNames().value(int(ear))));
    showStored();
}

bool CalibrationDialog::isPlaying() const
{
    return m_output && m_tone && !m_tone->isFinished();
}

void CalibrationDialog::warn(const QString &text)
{
    qWarning().noquote() << "Calibration:" << text;
    QMessageBox::warning(this, "Warning", text, QMessageBox::Ok, QMessageBox::NoButton);
}

void CalibrationDialog::play()
{
    const double hz = lineEditToneHz->text().toDouble();
    const double dbFs = lineEditToneDbFs->text().toDouble();
    const QString problem = checkCalibrationFields(hz, dbFs, 0.0, false, m_rate);
    if (!problem.isEmpty()) {
        warn(problem);
        return;
    }
    release();
    const QAudioDeviceInfo device = outputDevice(m_choice);
    QAudioFormat format = playbackFormat(m_rate);
    format.setChannelCount(earChannels(m_ear));
    if (device.isNull() || !device.isFormatSupported(format)) {
        warn(QString("The output device \"%1\" is not available or does not play %2 channel(s) "
                     "of 32-bit floating-point samples at %3 Hz.")
                 .arg(m_choice)
                 .arg(format.channelCount())
                 .arg(m_rate));
        return;
    }
    m_tone = new ToneStream(hz, std::pow(10.0, dbFs / 20.0), m_rate, format.channelCount(),
                            earChannel(m_ear), this);
    m_tone->open(QIODevice::ReadOnly);
    m_output = new QAudioOutput(device, format, this);
    m_output->setBufferSize(format.bytesForDuration(kBufferMs * 1000));
    m_output->start(m_tone);
    if (m_output->error() != QAudio::NoError) {
        warn(QString("The output device \"%1\" could not be opened.").arg(m_choice));
        release();
        return;
    }
    qDebug() << "Calibration tone" << hz << "Hz at" << dbFs << "dB FS on" << device.deviceName()
             << earNames().value(int(m_ear));
    pushButtonStop->setEnabled(true);
}

void CalibrationDialog::stop()
{
    pushButtonStop->setEnabled(false);
    if (!m_tone || !m_output)
        return;
    m_tone->rampDown();
    QAudioOutput *output = m_output;
    ToneStream *tone = m_tone;
    // Closed once the fall has been played; a newer tone is not touched.
    connect(tone, &ToneStream::finished, output, [output, tone] {
        QTimer::singleShot(kDrainMs, output, [output, tone] {
            output->stop();
            output->deleteLater();
            tone->deleteLater();
        });
    });
    // A new "Play" starts a stream of its own; this one finishes on its own.
    m_output = nullptr;
    m_tone = nullptr;
}

void CalibrationDialog::release()
{
    if (m_output) {
        m_output->stop();
        m_output->deleteLater();
    }
    if (m_tone)
        m_tone->deleteLater();
    m_output = nullptr;
    m_tone = nullptr;
}

void CalibrationDialog::save()
{
    const double hz = lineEditToneHz->text().toDouble();
    const double dbFs = lineEditToneDbFs->text().toDouble();
    const double measured = lineEditMeasured->text().toDouble();
    const QString problem = checkCalibrationFields(hz, dbFs, measured, true, m_rate);
    if (!problem.isEmpty()) {
        warn(problem);
        return;
    }
    Calibration c;
    c.device = calibrationDevice(m_choice);
    if (c.device.isEmpty()) {
        warn(
            QString("The output device \"%1\" is not available; nothing was saved.").arg(m_choice));
        return;
    }
    c.ear = m_ear;
    c.dbSplFullScaleSine = measured - dbFs;
    c.toneHz = hz;
    c.date = QDate::currentDate();
    CalibrationStore::save(c);
    qInfo().noquote() << "Calibration saved:" << c.device << earNames().value(int(c.ear))
                      << c.dbSplFullScaleSine << "dB SPL for a full-scale sine";
    showStored();
    emit calibrationChanged();
}

void CalibrationDialog::clear()
{
    CalibrationStore::remove(calibrationDevice(m_choice), m_ear);
    showStored();
    emit calibrationChanged();
}

void CalibrationDialog::done(int result)
{
    // The tone ends with the dialog, with its fall.
    stop();
    QDialog::done(result);
}

void CalibrationDialog::showStored()
{
    const std::optional<Calibration> c = CalibrationStore::find(calibrationDevice(m_choice), m_ear);
    if (!c) {
        labelStored->setText("No calibration for this output and ear.");
        fitWrappedLines();
        return;
    }
    labelStored->setText(QString("Stored: a full-scale sine gives %1 dB SPL (tone %2 Hz, %3).")
                             .arg(QString::number(c->dbSplFullScaleSine, 'f', 1),
                                  QString::number(c->toneHz, 'g', 6),
                                  c->date.toString(Qt::ISODate)));
    fitWrappedLines();
}

void CalibrationDialog::fitWrappedLines()
{
    for (QLabel *l : {labelChain, labelStored})
        l->setMinimumHeight(l->heightForWidth(std::max(l->width(), l->minimumSizeHint().width())));
}

void CalibrationDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    fitWrappedLines();
}
