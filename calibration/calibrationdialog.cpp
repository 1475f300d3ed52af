/*
 * Plays a steady tone or noise on the chosen output and ear, and turns the level the user measured
 * into a stored calibration point. setChain fixes the output, ear and rate that playing, saving
 * and clearing then use, so it must come before them. play() creates a stream and an output that
 * reads from it; stop() lets that pair fade out by itself, while release() cuts it at once. Saving
 * or clearing changes CalibrationStore, refreshes the list of stored points, and then emits
 * calibrationChanged.
 */
#include "calibrationdialog.h"

#include "audiobytes.h"
#include "calibrationcheck.h"
#include "level.h"
#include "tonestream.h"

#include <QAudioOutput>
#include <QComboBox>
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
    , comboBoxSignal(new QComboBox)
    , lineEditToneHz(new QLineEdit("1000"))
    , lineEditToneDbFs(new QLineEdit("-20"))
    , lineEditMeasured(new QLineEdit)
    , labelChain(new QLabel)
    , labelLevel(new QLabel("Tone level (dB FS)"))
    , labelStored(new QLabel)
    , comboBoxStoredPoint(new QComboBox)
    , pushButtonPlay(new QPushButton("Play"))
    , pushButtonStop(new QPushButton("Stop"))
    , pushButtonSave(new QPushButton("Save"))
    , pushButtonClear(new QPushButton("Clear"))
    , pushButtonClearAll(new QPushButton("Clear all"))
    , pushButtonClose(new QPushButton("Close"))
{
    setWindowTitle("Calibration");
    comboBoxSignal->setObjectName("comboBoxSignal");
    // The order matters: noiseChosen() takes index 1 for the noise.
    comboBoxSignal->addItems({"tone", "noise"});
    comboBoxSignal->setToolTip("The noise calibrates a noise carrier; a tone, sinusoidal carriers "
                               "at and around its frequency");
    comboBoxStoredPoint->setObjectName("comboBoxStoredPoint");
    lineEditToneHz->setObjectName("lineEditToneHz");
    lineEditToneDbFs->setObjectName("lineEditToneDbFs");
    lineEditMeasured->setObjectName("lineEditMeasured");
    auto *g = new QGridLayout(this);
    g->addWidget(labelChain, 0, 0, 1, 3);
    g->addWidget(new QLabel("Plays"), 1, 0);
    g->addWidget(comboBoxSignal, 1, 1);
    g->addWidget(new QLabel("Tone frequency (Hz)"), 2, 0);
    g->addWidget(lineEditToneHz, 2, 1);
    g->addWidget(labelLevel, 3, 0);
    g->addWidget(lineEditToneDbFs, 3, 1);
    auto *playStop = new QHBoxLayout;
    playStop->addWidget(pushButtonPlay);
    playStop->addWidget(pushButtonStop);
    g->addLayout(playStop, 4, 0, 1, 3);
    g->addWidget(new QLabel("Measured (dB SPL)"), 5, 0);
    g->addWidget(lineEditMeasured, 5, 1);
    g->addWidget(pushButtonSave, 6, 0);
    g->addWidget(labelStored, 7, 0, 1, 3);
    auto *clearRow = new QHBoxLayout;
    clearRow->addWidget(comboBoxStoredPoint, 1);
    clearRow->addWidget(pushButtonClear);
    clearRow->addWidget(pushButtonClearAll);
    g->addLayout(clearRow, 8, 0, 1, 3);
    g->addWidget(pushButtonClose, 9, 2);
    labelStored->setWordWrap(true);
    labelChain->setWordWrap(true);
    pushButtonStop->setEnabled(false);
    // Enter in a field must not close the dialog.
    for (QPushButton *b : {pushButtonPlay, pushButtonStop, pushButtonSave, pushButtonClear,
                           pushButtonClearAll, pushButtonClose})
        b->setAutoDefault(false);

    connect(pushButtonPlay, &QPushButton::clicked, this, &CalibrationDialog::play);
    connect(pushButtonStop, &QPushButton::clicked, this, &CalibrationDialog::stop);
    connect(pushButtonSave, &QPushButton::clicked, this, &CalibrationDialog::save);
    connect(pushButtonClear, &QPushButton::clicked, this, &CalibrationDialog::clear);
    connect(pushButtonClearAll, &QPushButton::clicked, this, &CalibrationDialog::clearAll);
    // Connected after the box is filled, so choosing the first item does not run signalChanged;
    // the labels already start out worded for the tone.
    connect(comboBoxSignal, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CalibrationDialog::signalChanged);
    connect(pushButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

CalibrationDialog::~CalibrationDialog()
{
    // Not stop(): its fade needs the event loop and a later timer, by which time the dialog would
    // be gone. Pairs still fading are children of the dialog and are deleted with it.
    release();
}

void CalibrationDialog::setChain(const QString &outputChoice, Ear ear, int rateHz)
{
    // A level measured on another output or ear says nothing of this one:
    // one click would save it for the wrong chain.
    if (outputChoice != m_choice || ear != m_ear)
        lineEditMeasured->clear();
    // Set only after the comparison above, which needs the old values. A change of rate alone
    // keeps the measured level.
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
    // False from the moment stop() is called, although the fall is still sounding, because stop()
    // gives up both pointers.
    return m_output && m_tone && !m_tone->isFinished();
}

void CalibrationDialog::warn(const QString &text)
{
    qWarning().noquote() << "Calibration:" << text;
    QMessageBox::warning(this, "Warning", text, QMessageBox::Ok, QMessageBox::NoButton);
}

bool CalibrationDialog::noiseChosen() const
{
    return comboBoxSignal->currentIndex() == 1;
}

void CalibrationDialog::signalChanged()
{
    lineEditToneHz->setEnabled(!noiseChosen());
    // The noise's level is its RMS, in dB against a full-scale sine's.
    labelLevel->setText(noiseChosen() ? "Noise level (dB FS, RMS)" : "Tone level (dB FS)");
    // A reading of the other signal is not this one's.
    lineEditMeasured->clear();
}

void CalibrationDialog::play()
{
    const double hz = lineEditToneHz->text().toDouble();
    const double dbFs = lineEditToneDbFs->text().toDouble();
    const bool noise = noiseChosen();
    // The measured level is not judged here, so 0.0 merely fills its place.
    const QString problem = checkCalibrationFields(hz, dbFs, 0.0, false, m_rate, noise);
    if (!problem.isEmpty()) {
        warn(problem);
        return;
    }
    // Comes after the field check, so a mistyped value leaves a sounding tone alone; from here on
    // the old one is cut, even if the new one cannot be played.
    release();
    const QAudioDeviceInfo device = outputDevice(m_choice);
    QAudioFormat format = playbackFormat(m_rate);
    // Set before the support test, since a device may take the rate but not this number of
    // channels.
    format.setChannelCount(earChannels(m_ear));
    if (device.isNull() || !device.isFormatSupported(format)) {
        warn(QString("The output device \"%1\" is not available or does not play %2 channel(s) "
                     "of 32-bit floating-point samples at %3 Hz.")
                 .arg(m_choice)
                 .arg(format.channelCount())
                 .arg(m_rate));
        return;
    }
    if (noise) {
        // The level is the RMS against that of a full-scale sine: -20 dB FS gives a tenth of
        // kFullScaleSineRms. The whole loop is made in advance, so its peak is known before
        // anything sounds.
        const QVector<double> loop =
            ToneStream::noiseLoop(kFullScaleSineRms * std::pow(10.0, dbFs / 20.0), m_rate);
        const double peak = peakMagnitude({&loop});
        // A noise's peaks lie well above its RMS, so a level within the field's range can still
        // exceed full scale. The tone needs no such test: at most 0 dB FS, its factor is at most
        // 1.
        if (!fitsFullScale(peak)) {
            warn(QString("The noise at %1 would exceed full scale: its peak would be %2. Nothing "
                         "was played.")
                     .arg(dbFsText(dbFs), dbFsText(peakDbFs(peak), +1)));
            return;
        }
        m_tone = new ToneStream(loop, m_rate, format.channelCount(), earChannel(m_ear), this);
    } else {
        // The level becomes a linear factor: 0 dB FS gives 1, -20 dB FS gives 0.1.
        m_tone = new ToneStream(hz, std::pow(10.0, dbFs / 20.0), m_rate, format.channelCount(),
                                earChannel(m_ear), this);
    }
    // The output pulls its samples from the stream, which must therefore be open for reading
    // before start() and must outlive the output's use of it.
    m_tone->open(QIODevice::ReadOnly);
    m_output = new QAudioOutput(device, format, this);
    // The buffer size only takes effect when set before start(). bytesForDuration expects
    // microseconds, hence the factor 1000.
    m_output->setBufferSize(format.bytesForDuration(kBufferMs * 1000));
    m_output->start(m_tone);
    if (m_output->error() != QAudio::NoError) {
        warn(QString("The output device \"%1\" could not be opened.").arg(m_choice));
        release();
        return;
    }
    if (noise)
        qDebug() << "Calibration noise at" << dbFs << "dB FS (RMS) on" << device.deviceName()
                 << earNames().value(int(m_ear));
    else
        qDebug() << "Calibration tone" << hz << "Hz at" << dbFs << "dB FS on" << device.deviceName()
                 << earNames().value(int(m_ear));
    pushButtonStop->setEnabled(true);
}

void CalibrationDialog::stop()
{
    pushButtonStop->setEnabled(false);
    // Nothing may be playing: done() calls this whenever the dialog closes.
    if (!m_tone || !m_output)
        return;
    m_tone->rampDown();
    // Copies for the lambdas below, as the members are cleared before the fall has ended.
    QAudioOutput *output = m_output;
    ToneStream *tone = m_tone;
    // Closed once the fall has been played; a newer tone is not touched.
    connect(tone, &ToneStream::finished, output, [output, tone] {
        // Waits 250 ms (twice the 100 ms buffer plus 50) because "finished" concerns generated
        // samples, not heard ones. With the output as context, the timer's call is dropped if the
        // output is destroyed first.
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

// Ends the sound at once, without the fall. May be called with nothing playing; the output is
// stopped before its stream is given up for deletion, and clearing the pointers keeps a later call
// from touching either again.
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
    const bool noise = noiseChosen();
    const QString problem = checkCalibrationFields(hz, dbFs, measured, true, m_rate, noise);
    if (!problem.isEmpty()) {
        warn(problem);
        return;
    }
    Calibration c;
    c.device = calibrationDevice(m_choice);
    // Checked before anything is stored, since a point is filed under its device's name.
    if (c.device.isEmpty()) {
        warn(
            QString("The output device \"%1\" is not available; nothing was saved.").arg(m_choice));
        return;
    }
    c.ear = m_ear;
    // What a sine at 0 dB FS would give: 75 dB SPL measured at -20 dB FS makes 75 - (-20) = 95 dB
    // SPL.
    c.dbSplFullScaleSine = measured - dbFs;
    c.noise = noise;
    // The frequency field is disabled and unchecked for the noise, so its text is not stored.
    c.toneHz = noise ? 0.0 : hz;
    c.date = QDate::currentDate();
    CalibrationStore::save(c);
    qInfo().noquote() << "Calibration saved:" << c.device << earNames().value(int(c.ear))
                      << (noise ? QString("noise") : QString("tone %1 Hz").arg(hz))
                      << c.dbSplFullScaleSine << "dB SPL for a full-scale sine";
    // The dialog is brought up to date before the signal, so receivers find both the store and the
    // list current.
    showStored();
    emit calibrationChanged();
}

void CalibrationDialog::clear()
{
    const QVector<Calibration> points =
        CalibrationStore::points(calibrationDevice(m_choice), m_ear);
    // The box's index serves as an index into the points, which relies on showStored() adding one
    // item per point in the store's order. It is -1 when the box is empty.
    const int k = comboBoxStoredPoint->currentIndex();
    if (k < 0 || k >= points.size())
        return;
    CalibrationStore::removePoint(points[k]);
    // Logged before showStored(), which empties the box this text is read from.
    qInfo().noquote() << "Calibration cleared:" << comboBoxStoredPoint->currentText() << "of"
                      << points[k].device << earNames().value(int(m_ear));
    showStored();
    emit calibrationChanged();
}

void CalibrationDialog::clearAll()
{
    CalibrationStore::remove(calibrationDevice(m_choice), m_ear);
    qInfo().noquote() << "Calibration cleared: every point of" << calibrationDevice(m_choice)
                      << earNames().value(int(m_ear));
    showStored();
    emit calibrationChanged();
}

// Accepting, rejecting and closing the window all end here, so this one override covers each way
// out. If the dialog object lives on, the fade finishes while it is hidden.
void CalibrationDialog::done(int result)
{
    // The tone ends with the dialog, with its fall.
    stop();
    QDialog::done(result);
}

void CalibrationDialog::showStored()
{
    const QVector<Calibration> points =
        CalibrationStore::points(calibrationDevice(m_choice), m_ear);
    comboBoxStoredPoint->clear();
    QStringList lines;
    for (const Calibration &c : points) {
        const QString name = c.noise ? QString("noise")
                                     : QString("tone %1 Hz").arg(QString::number(c.toneHz, 'g', 6));
        // One item for each point, in the order of `points`, noise included: clear() depends on
        // it.
        comboBoxStoredPoint->addItem(name);
        lines << QString("Stored: %1: a full-scale sine gives %2 dB SPL (%3).")
                     .arg(c.noise ? QString("noise (a noise at a full-scale sine's RMS)") : name,
                          QString::number(c.dbSplFullScaleSine, 'f', 1),
                          c.date.toString(Qt::ISODate));
    }
    labelStored->setText(lines.isEmpty() ? QString("No calibration for this output and ear.")
                                         : lines.join('\n'));
    for (QWidget *w :
         {static_cast<QWidget *>(comboBoxStoredPoint), static_cast<QWidget *>(pushButtonClear),
          static_cast<QWidget *>(pushButtonClearAll)})
        w->setEnabled(!points.isEmpty());
    // Last, because the height needed depends on the text just set.
    fitWrappedLines();
}

void CalibrationDialog::fitWrappedLines()
{
    // A layout does not reliably reserve room for all lines of a wrapped label, so the height is
    // fixed from the width. Before the first layout that width may mean little; the minimum hint
    // is then the least width assumed.
    for (QLabel *l : {labelChain, labelStored})
        l->setMinimumHeight(l->heightForWidth(std::max(l->width(), l->minimumSizeHint().width())));
}

void CalibrationDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // A narrower window wraps the text into more lines, so the heights are worked out again at
    // each resize.
    fitWrappedLines();
}
