#include "calibrationdialog.h"
#include "calibrationstore.h"
#include "interruptedrun.h"
#include "journal.h"
#include "journalfiles.h"
#include "journalwriter.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "outputchoice.h"
#include "runjournal.h"
#include "sinkrecording.h"
#include "soundoptions.h"
#include "staircase.h"
#include "subjectwindow.h"
#include "tonestream.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

// The calibration of the sound chain and the level in dB SPL, through the
// real main window, its dialog and the test server's null sink; and that
// nothing beyond full scale is ever played.
namespace {
QString fmt(double v)
{
    return QString::number(v, 'g', 10);
}

double rmsOf(const QVector<float> &v, int from, int to)
{
    double sum = 0;
    for (int i = from; i < to; ++i)
        sum += double(v[i]) * v[i];
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
}

double rmsOfSamples(const QVector<double> &v)
{
    double sum = 0;
    for (double x : v)
        sum += x * x;
    return v.isEmpty() ? 0.0 : std::sqrt(sum / v.size());
}

bool splOffered(MainWindow &w)
{
    auto *m = qobject_cast<QStandardItemModel *>(w.soundOptions->comboBoxLevelUnit->model());
    return m->item(1)->isEnabled();
}

// Saves a calibration through the dialog: a tone of `toneDbFs` read as
// `measured` on the meter.
void calibrate(MainWindow &w, const QString &toneDbFs, const QString &measured)
{
    w.soundOptions->pushButtonCalibrate->click();
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    d->lineEditToneDbFs->setText(toneDbFs);
    d->lineEditMeasured->setText(measured);
    d->pushButtonSave->click();
    d->pushButtonClose->click();
}

// The dialog's bottom edge below the "Stored" line's wrapped text.
bool storedLineShown(CalibrationDialog *d, QString *why)
{
    QLabel *l = d->labelStored;
    const int needed = l->heightForWidth(l->width());
    const QRect inDialog(l->mapTo(d, QPoint(0, 0)), l->size());
    *why = QString("label %1 px high, its text needs %2; bottom at %3 of %4")
               .arg(l->height())
               .arg(needed)
               .arg(inDialog.bottom())
               .arg(d->height());
    return l->height() >= needed && inDialog.bottom() < d->height();
}

// The sink's device name as Qt lists it.
QString sinkDevice()
{
    return calibrationDevice("system default");
}
} // namespace

class TestCalibration : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void toneStreamSamples();
    void storedLineWhole();
    void storeSurvivesRestartPerDeviceAndEar();
    void badDialogValues_data();
    void badDialogValues();
    void dialogToneHeard_data();
    void dialogToneHeard();
    void dialogToneOnOneEar_data();
    void dialogToneOnOneEar();
    void dialogDeviceMissing();
    void dialogForAnotherEarStartsEmpty();
    void levelInDbSplHeard();
    void unitSwitchKeepsTheSound();
    void clippingRefusedAtGo();
    void clippingStopsRun();
    void clipCheckCoversEveryInterval_data();
    void clipCheckCoversEveryInterval();
    void resume_data();
    void resume();
};

void TestCalibration::init()
{
    CalibrationStore::remove(sinkDevice(), Ear::Both);
    CalibrationStore::remove(sinkDevice(), Ear::Left);
    CalibrationStore::remove(sinkDevice(), Ear::Right);
}

// The "Stored: …" line is shown whole, before a calibration and after one,
// with nothing cut off at the dialog's bottom edge.
void TestCalibration::storedLineWhole()
{
    ModalAnswer boxes;
    MainWindow w;
    w.show();
    w.soundOptions->pushButtonCalibrate->click();
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    QVERIFY(d && QTest::qWaitForWindowExposed(d));
    QString why;
    QVERIFY2(storedLineShown(d, &why), qPrintable(why));
    d->lineEditToneDbFs->setText("-20");
    d->lineEditMeasured->setText("80");
    d->pushButtonSave->click();
    QVERIFY(d->labelStored->text().startsWith("Stored: "));
    QTRY_VERIFY2(storedLineShown(d, &why), qPrintable(why));
    d->pushButtonClose->click();
}

void TestCalibration::toneStreamSamples()
{
    // Two channels, the tone on the right one only: the left is exact zeros,
    // the right rises over 10 ms and falls to silence after rampDown.
    ToneStream t(1000.0, 0.5, 40000, 2, 1);
    t.open(QIODevice::ReadOnly);
    QSignalSpy finished(&t, &ToneStream::finished);
    QByteArray b = t.read(8 * 4000);
    t.rampDown();
    b += t.read(8 * 800);
    QCOMPARE(b.size(), 8 * 4800);
    const auto at = [&](int frame, int channel) {
        float v;
        std::memcpy(&v, b.constData() + 8 * frame + 4 * channel, 4);
        return v;
    };
    for (int i = 0; i < 4800; ++i)
        QVERIFY2(std::memcmp(b.constData() + 8 * i, "\0\0\0\0", 4) == 0, qPrintable(fmt(i)));
    QCOMPARE(at(0, 1), 0.0f);
    QVERIFY(std::abs(at(10, 1)) < 0.01);          // still rising
    QVERIFY(std::abs(at(410, 1) - 0.5f) < 1e-6);  // crest after the rise
    QVERIFY(std::abs(at(3970, 1) - 0.5f) < 1e-6); // steady
    for (int i = 4400; i < 4800; ++i)             // fallen
        QCOMPARE(std::abs(at(i, 1)), 0.0f);
    QCOMPARE(finished.count(), 1);
    QVERIFY(t.isFinished());
}

void TestCalibration::storeSurvivesRestartPerDeviceAndEar()
{
    ModalAnswer boxes;
    {
        MainWindow w;
        QVERIFY(!splOffered(w));
        QVERIFY(w.soundOptions->comboBoxLevelUnit->toolTip().contains("calibration"));
        w.soundOptions->comboBoxEar->setCurrentIndex(1); // left
        calibrate(w, "-20", "80");
        QVERIFY(splOffered(w));
        QVERIFY(w.soundOptions->labelCalibrationState->text().contains("100.0 dB SPL"));
        w.soundOptions->comboBoxEar->setCurrentIndex(2); // right: none
        QVERIFY(!splOffered(w));
    }
    // A new window and settings instance, as after a restart.
    MainWindow w;
    w.soundOptions->comboBoxEar->setCurrentIndex(1);
    QVERIFY(splOffered(w));
    const std::optional<Calibration> c = CalibrationStore::find(sinkDevice(), Ear::Left);
    QVERIFY(c);
    QCOMPARE(c->dbSplFullScaleSine, 100.0);
    QCOMPARE(c->toneHz, 1000.0);
    QCOMPARE(c->date, QDate::currentDate());
    QVERIFY(!CalibrationStore::find(sinkDevice(), Ear::Both));
    QVERIFY(!CalibrationStore::find("another device", Ear::Left));
    // Chosen, then cleared: the unit falls back to dB FS.
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(1);
    QCOMPARE(w.soundOptions->comboBoxLevelUnit->currentIndex(), 1);
    w.soundOptions->pushButtonCalibrate->click();
    w.soundOptions->calibrationDialog->pushButtonClear->click();
    w.soundOptions->calibrationDialog->pushButtonClose->click();
    QCOMPARE(w.soundOptions->comboBoxLevelUnit->currentIndex(), 0);
    QVERIFY(!splOffered(w));
    QVERIFY(boxes.seen().isEmpty());
}

void TestCalibration::badDialogValues_data()
{
    QTest::addColumn<QString>("toneHz");
    QTest::addColumn<QString>("toneDbFs");
    QTest::addColumn<QString>("measured");
    QTest::addColumn<bool>("play");
    QTest::addColumn<QString>("named");
    QTest::newRow("frequency 10 Hz") << "10"
                                     << "-20"
                                     << "80" << true << "Tone frequency (Hz) must be from 20";
    QTest::newRow("frequency at half the rate") << "20000"
                                                << "-20"
                                                << "80" << true << "below 20000 Hz";
    QTest::newRow("tone above full scale")
        << "1000"
        << "3"
        << "80" << true << "Tone level (dB FS) must be from -100 to 0";
    QTest::newRow("nothing measured") << "1000"
                                      << "-20"
                                      << "" << false << "Measured (dB SPL) must be from 10 to 150";
    QTest::newRow("measured 200") << "1000"
                                  << "-20"
                                  << "200" << false << "Measured (dB SPL)";
}

void TestCalibration::badDialogValues()
{
    QFETCH(QString, toneHz);
    QFETCH(QString, toneDbFs);
    QFETCH(QString, measured);
    QFETCH(bool, play);
    QFETCH(QString, named);
    ModalAnswer boxes;
    MainWindow w;
    w.soundOptions->pushButtonCalibrate->click();
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    QCOMPARE(d->windowTitle(), QString("Calibration"));
    d->lineEditToneHz->setText(toneHz);
    d->lineEditToneDbFs->setText(toneDbFs);
    d->lineEditMeasured->setText(measured);
    (play ? d->pushButtonPlay : d->pushButtonSave)->click();
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QVERIFY2(boxes.seen()[0].text.contains(named), qPrintable(boxes.seen()[0].text));
    QVERIFY(!d->isPlaying());
    QVERIFY(!CalibrationStore::find(sinkDevice(), Ear::Both));
    d->pushButtonClose->click();
}

void TestCalibration::dialogToneHeard_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("Stop") << "Stop";
    QTest::newRow("Close") << "Close";
    QTest::newRow("window closed") << "window";
}

// The dialog's tone on the sink: its frequency and its level, until "Stop"
// or the dialog closes.
void TestCalibration::dialogToneHeard()
{
    QFETCH(QString, end);
    ModalAnswer boxes;
    MainWindow w;
    w.soundOptions->pushButtonCalibrate->click();
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    d->lineEditToneHz->setText("500");
    d->lineEditToneDbFs->setText("-20");
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    d->pushButtonPlay->click();
    QVERIFY(d->isPlaying());
    QVERIFY(d->labelChain->text().contains("system default (" + sinkDevice() + ")"));
    QTest::qWait(1000);
    if (end == "Stop")
        d->pushButtonStop->click();
    else if (end == "Close")
        d->pushButtonClose->click();
    else
        d->close();
    QVERIFY(end == "Stop" || !d->isVisible());
    QTest::qWait(600);
    const QVector<float> heard = rec.stop();
    QVERIFY(boxes.seen().isEmpty());
    const QVector<Sound> sounds = findSounds(heard, 2000);
    QVERIFY2(sounds.size() == 1, qPrintable(QString("%1 sounds").arg(sounds.size())));
    const Sound s = sounds[0];
    QVERIFY2(s.length > 30000, qPrintable(fmt(s.length)));
    // Steady part: 0.4 s after the rise.
    const int from = s.onset + 4000, to = from + 16000;
    const double r = rmsOf(heard, from, to);
    QVERIFY2(std::abs(20 * std::log10(r * std::sqrt(2.0)) + 20) < 0.05,
             qPrintable(QString("RMS %1, expected %2").arg(fmt(r), fmt(0.1 / std::sqrt(2.0)))));
    int crossings = 0;
    for (int i = from + 1; i < to; ++i)
        crossings += (heard[i - 1] < 0) != (heard[i] < 0);
    const double hz = crossings / 2.0 / 0.4;
    QVERIFY2(std::abs(hz - 500) <= 5, qPrintable(fmt(hz)));
    // Nothing after the fall.
    QVERIFY(rmsOf(heard, s.onset + s.length, heard.size()) == 0.0);
}

void TestCalibration::dialogToneOnOneEar_data()
{
    QTest::addColumn<int>("ear");
    QTest::newRow("left") << 1;
    QTest::newRow("right") << 2;
}

// On a two-channel sink, "left" and "right" put the tone on their channel and
// exact zeros on the other.
void TestCalibration::dialogToneOnOneEar()
{
    QFETCH(int, ear);
    QProcess pactl;
    pactl.start("pactl", {"load-module", "module-null-sink", "sink_name=stereosink", "rate=40000",
                          "format=float32le", "channels=2"});
    QVERIFY(pactl.waitForFinished(3000));
    const QString module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    const auto unload = qScopeGuard([&] { QProcess::execute("pactl", {"unload-module", module}); });
    QVERIFY(QTest::qWaitFor([] { return outputDeviceNames().contains("stereosink"); }, 5000));

    ModalAnswer boxes;
    MainWindow w;
    w.soundOptions->comboBoxOutput->setChoice("stereosink");
    w.soundOptions->comboBoxEar->setCurrentIndex(ear);
    w.soundOptions->pushButtonCalibrate->click();
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    QCOMPARE(d->labelChain->text(),
             QString("Output: stereosink, ear: %1").arg(ear == 1 ? "left" : "right"));
    QProcess rec;
    rec.start("parec", {"-d", "stereosink.monitor", "--format=float32le", "--rate=40000",
                        "--channels=2", "--latency-msec=5", "--raw"});
    QByteArray b;
    connect(&rec, &QProcess::readyReadStandardOutput, [&] { b += rec.readAllStandardOutput(); });
    QVERIFY(rec.waitForStarted(3000));
    QVERIFY(QTest::qWaitFor([&] { return !b.isEmpty(); }, 5000));
    d->pushButtonPlay->click();
    QTest::qWait(800);
    d->pushButtonStop->click();
    QTest::qWait(500);
    rec.terminate();
    rec.waitForFinished(3000);
    b += rec.readAllStandardOutput();
    QVERIFY(boxes.seen().isEmpty());
    QVector<float> channel[2];
    for (int i = 0; i + 8 <= b.size(); i += 8)
        for (int c = 0; c < 2; ++c) {
            float v;
            std::memcpy(&v, b.constData() + i + 4 * c, 4);
            channel[c].append(v);
        }
    const int on = ear - 1;
    const QVector<Sound> sounds = findSounds(channel[on], 2000);
    QCOMPARE(sounds.size(), 1);
    QVERIFY(sounds[0].length > 20000);
    const int from = sounds[0].onset + 2000;
    const double r = rmsOf(channel[on], from, from + 16000);
    QVERIFY2(std::abs(20 * std::log10(r * std::sqrt(2.0)) + 20) < 0.05, qPrintable(fmt(r)));
    for (float v : qAsConst(channel[1 - on]))
        QVERIFY2(v == 0.0f, qPrintable(fmt(v)));
}

// The dialog opened for another ear does not offer the last ear's reading:
// "Save" without a new measurement is refused.
void TestCalibration::dialogForAnotherEarStartsEmpty()
{
    ModalAnswer boxes;
    MainWindow w;
    calibrate(w, "-20", "80");
    w.soundOptions->comboBoxEar->setCurrentIndex(1); // left
    w.soundOptions->pushButtonCalibrate->click();
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    QCOMPARE(d->lineEditMeasured->text(), QString());
    d->pushButtonSave->click();
    QTRY_COMPARE(boxes.seen().size(), 1);
    QVERIFY2(boxes.seen()[0].text.startsWith("Measured (dB SPL) must be"),
             qPrintable(boxes.seen()[0].text));
    QVERIFY(!CalibrationStore::find(sinkDevice(), Ear::Left));
    d->pushButtonClose->click();
    // The same ear again keeps what was typed for it.
    w.soundOptions->pushButtonCalibrate->click();
    d->lineEditMeasured->setText("79");
    d->pushButtonClose->click();
    w.soundOptions->pushButtonCalibrate->click();
    QCOMPARE(d->lineEditMeasured->text(), QString("79"));
    d->pushButtonClose->click();
}

// "Play" on a device that is gone names it and plays nothing.
void TestCalibration::dialogDeviceMissing()
{
    ModalAnswer boxes;
    MainWindow w;
    w.soundOptions->comboBoxOutput->setChoice("unplugged headphones");
    w.soundOptions->pushButtonCalibrate->click();
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    d->pushButtonPlay->click();
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QVERIFY2(boxes.seen()[0].text.contains("\"unplugged headphones\""),
             qPrintable(boxes.seen()[0].text));
    QVERIFY(!d->isPlaying());
    d->lineEditMeasured->setText("80");
    d->pushButtonSave->click();
    QTRY_COMPARE(boxes.seen().size(), 2);
    QVERIFY(boxes.seen()[1].text.contains("nothing was saved"));
    d->pushButtonClose->click();
}

// A calibration of 100 dB SPL for a full-scale sine, "Level" 70 dB SPL: the
// standard as heard has the RMS of a sine 30 dB below full scale.
void TestCalibration::levelInDbSplHeard()
{
    ModalAnswer boxes;
    MainWindow w;
    calibrate(w, "-20", "80");
    w.comboBoxSoundType->setCurrentIndex(0); // sinusoid, modulation depth
    w.lineEditDurStd->setText("300");
    w.lineEditDurDev->setText("300");
    w.lineEditSilentInterval->setText("100");
    w.lineEditRamps->setText("10");
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(1);
    QCOMPARE(w.soundOptions->comboBoxLevelUnit->currentIndex(), 1);
    w.lineEditLevel->setText("70");
    w.show();
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).text));
    QVERIFY(w.subjectWindow);
    QVERIFY(w.soundOptions->labelLevelDbFs->text().endsWith("dB FS"));
    bool ended = false;
    connect(&w, &MainWindow::soundPlaying, [&](int index) { ended = ended || index == -1; });
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    QTest::mouseClick(w.subjectWindow->pushButtonIAmReady, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 5000));
    QTest::qWait(100);
    const QVector<float> heard = rec.stop();
    const QVector<Sound> sounds = findSounds(heard, 200);
    QCOMPARE(sounds.size(), 4);
    const int n = w.data.nSamples[0];
    // Interval 1 holds the standard; its first and last samples (ramps) are 0.
    const double r = rmsOf(heard, sounds[0].onset - 1, sounds[0].onset - 1 + n);
    const double expected = std::pow(10.0, -30.0 / 20) / std::sqrt(2.0);
    const double errorDb = 20 * std::log10(r / expected);
    QVERIFY2(
        std::abs(errorDb) < 0.05,
        qPrintable(
            QString("RMS %1, expected %2 (%3 dB off)").arg(fmt(r), fmt(expected), fmt(errorDb))));
    QCOMPARE(w.data.levelUnit, 1);
    QCOMPARE(w.data.levelDbSpl, 70.0);
    QCOMPARE(w.data.calibration.dbSplFullScaleSine, 100.0);
    QVERIFY(std::abs(w.data.levelDbFs - (-30.0 + 20 * std::log10(expected * std::sqrt(2.0) /
                                                                 std::pow(10.0, -1.5)))) < 5);
    w.subjectWindow->hide();
}

// Switching the unit converts the level the field shows into the other unit,
// with the chosen calibration: the same sound either way.
void TestCalibration::unitSwitchKeepsTheSound()
{
    ModalAnswer boxes;
    MainWindow w;
    calibrate(w, "-20", "80");
    w.comboBoxSoundType->setCurrentIndex(0);
    w.lineEditLevel->setText("-20");
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QCOMPARE(w.soundOptions->labelLevelDbFs->text(), QString("-20.00 dB FS"));
    // The standard, equalised to the deviant's RMS of 0.5, at -20 dB FS.
    const double spl = 100 + 20 * std::log10(0.05 * std::sqrt(2.0));
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(1);
    QCOMPARE(w.lineEditLevel->text(), QString::number(spl, 'f', 2));
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QVERIFY2(std::abs(w.data.levelDbFs + 20) < 0.01, qPrintable(fmt(w.data.levelDbFs)));
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(0);
    QCOMPARE(w.lineEditLevel->text(), QString("-20.00"));
    // A level typed and not yet built is what is converted, both ways, and
    // the dB FS it gives is the one "View" then applies.
    w.lineEditLevel->setText("-26.5");
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(1);
    QCOMPARE(w.lineEditLevel->text(), QString::number(spl - 6.5, 'f', 2));
    w.lineEditLevel->setText("70");
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(0);
    const QString converted = w.lineEditLevel->text();
    QCOMPARE(converted, QString::number(70 - spl - 20, 'f', 2));
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(1);
    w.lineEditLevel->setText("70");
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QCOMPARE(w.soundOptions->labelLevelDbFs->text(), converted + " dB FS");
    QVERIFY(boxes.seen().isEmpty());
}

// A level in dB SPL too high for the calibration: 100 dB SPL where a
// full-scale sine reads 100 dB SPL, with a deviant of 50 % depth (RMS 0.5 of
// full scale before the level) to which the standard is equalised: the
// deviant's peak would be 1.414, +3.1 dB FS, applied at +3.0 dB FS. "View"
// and "Go" refuse it, and nothing is heard.
void TestCalibration::clippingRefusedAtGo()
{
    ModalAnswer boxes;
    MainWindow w;
    calibrate(w, "-20", "80");
    w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(1);
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(1);
    w.lineEditLevel->setText("100");
    w.show();
    boxes.clear();
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    for (QPushButton *b : {w.pushButtonView, w.pushButtonGo}) {
        boxes.clear();
        b->setEnabled(true);
        QTest::mouseClick(b, Qt::LeftButton);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen()[0].title, QString("Warning"));
        const QString text = boxes.seen()[0].text;
        QVERIFY2(text.contains("+3.1 dB FS") &&
                     text.contains("\"Level\" that fits is 0.0 dB FS (96.9 dB SPL)"),
                 qPrintable(text));
        QVERIFY(!w.subjectWindow);
        QVERIFY(w.isEnabled());
        // What clips can be looked at but not run.
        if (b == w.pushButtonView)
            QVERIFY(!w.pushButtonGo->isEnabled());
    }
    QTest::qWait(1500);
    const QVector<float> heard = rec.stop();
    QVERIFY(heard.size() > 40000);
    QCOMPARE(rmsOf(heard, 0, heard.size()), 0.0);
    // At the highest level that fits it plays.
    boxes.clear();
    w.lineEditLevel->setText("96.9");
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QVERIFY(boxes.seen().isEmpty());
    QVERIFY(w.pushButtonGo->isEnabled());
}

// At 95.9 dB SPL (a full-scale sine reads 100) a deviant of 79.4 % depth
// peaks at 0.98 of full scale; a wrong answer moves it up to 100 %, whose
// lower RMS the level lifts to a peak of 1.02: the next trial is not played,
// the run stops and its answered trial is offered.
void TestCalibration::clippingStopsRun()
{
    ModalAnswer boxes;
    MainWindow w;
    calibrate(w, "-20", "80");
    boxes.clear();
    boxes.setAnswerTexts({"OK", "<Escape>"});
    w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(1);
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(1);
    w.lineEditLevel->setText("95.9");
    w.checkBoxResetMdFd->setChecked(false);
    w.lineEditMdStd->setText("0");
    w.lineEditMdDev->setText("79.4");
    w.lineEditDurStd->setText("100");
    w.lineEditDurDev->setText("100");
    w.lineEditSilentInterval->setText("100");
    w.show();
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).text));
    QVERIFY(w.subjectWindow);
    SubjectWindow *s = w.subjectWindow;
    bool ended = false;
    connect(&w, &MainWindow::soundPlaying, [&](int index) { ended = ended || index == -1; });
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    QTest::mouseClick(s->pushButtonIAmReady, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 5000));
    (w.data.stimPosition == 2 ? s->pushButtonChoice3 : s->pushButtonChoice2)->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen().size(), 2, 5000);
    QTest::qWait(1000);
    const QVector<float> heard = rec.stop();
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QVERIFY2(boxes.seen()[0].text.contains("exceed full scale") &&
                 boxes.seen()[0].text.contains("The run was stopped"),
             qPrintable(boxes.seen()[0].text));
    QCOMPARE(boxes.seen()[1].title, QString("Interrupted run"));
    QVERIFY2(boxes.seen()[1].text.contains("1"), qPrintable(boxes.seen()[1].text));
    // Only the first trial's four intervals were heard.
    QCOMPARE(findSounds(heard, 200).size(), 4);
    QCOMPARE(w.data.records.size(), 1);
    QVERIFY(!s->isVisible());
    QVERIFY(w.isEnabled());
    QCOMPARE(w.runState, MainWindow::RunState::Idle);
}

void TestCalibration::clipCheckCoversEveryInterval_data()
{
    QTest::addColumn<int>("which"); // 0 standard, 1 deviant, 2 and 3 the other standards
    QTest::newRow("standard") << 0;
    QTest::newRow("deviant") << 1;
    QTest::newRow("second standard (new noise)") << 2;
    QTest::newRow("third standard (new noise)") << 3;
}

// Every interval a trial can play is checked, the standards that only "new in
// every interval" draws included; one sample beyond full scale is enough.
void TestCalibration::clipCheckCoversEveryInterval()
{
    QFETCH(int, which);
    ModalAnswer boxes;
    MainWindow w;
    w.comboBoxNoise->setCurrentIndex(1);
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QVERIFY(boxes.seen().isEmpty());
    QCOMPARE(w.wavStdOthers.size(), 2);
    QVERIFY(w.clipProblem().isEmpty());
    QVector<double> &v = which == 0 ? w.wavStd : which == 1 ? w.wavDev : w.wavStdOthers[which - 2];
    v[v.size() / 2] = -1.0001;
    QVERIFY2(w.clipProblem().contains("peak would be +0.1 dB FS"), qPrintable(w.clipProblem()));
}

void TestCalibration::resume_data()
{
    QTest::addColumn<bool>("clips");
    QTest::newRow("dB SPL restored") << false;
    QTest::newRow("a deviant beyond full scale is refused") << true;
}

// "Resume" puts a dB SPL run's unit and level back into the panel, and checks
// the peak of what it would play like "Go".
void TestCalibration::resume()
{
    QFETCH(bool, clips);
    QTemporaryDir dir;
    const QString runs = dir.filePath("runs");
    {
        Data d;
        d.soundType = 0;
        d.mainParameter = 1;
        d.levelUnit = 1;
        d.levelDbSpl = 70;
        d.calibration.device = sinkDevice();
        d.calibration.ear = "both";
        d.calibration.dbSplFullScaleSine = 100;
        d.calibration.toneHz = 1000;
        d.calibration.date = "2026-12-18";
        // Too high for the calibration: the deviant would peak at +3.1 dB FS.
        if (clips)
            d.levelDbSpl = 100;
        JournalStart start;
        start.started = QDateTime::currentDateTime();
        JournalWriter writer;
        QVERIFY(writer.open(newJournalPath(runs, d.subCode, start.started)).isEmpty());
        QVERIFY(writer.append(journalHeaderLine(d, start)).isEmpty());
        d.records.append(scoreAnswer(1, d.md[1], d.fd[1], 2, 2, 500));
        d.nTrials = 1;
        QVERIFY(writer.append(journalTrialLine(d)).isEmpty());
    }
    ModalAnswer boxes;
    MainWindow w;
    w.runJournal->setFolder(runs);
    w.show();
    boxes.setAnswerTexts({"Resume", "OK"});
    offerInterruptedRunsIn(w);
    QTRY_COMPARE(boxes.seen().size(), clips ? 2 : 1);
    if (clips) {
        QVERIFY2(boxes.seen()[1].text.contains("+3.1 dB FS"), qPrintable(boxes.seen()[1].text));
        QVERIFY(!w.subjectWindow);
        QCOMPARE(listJournals(runs).size(), 1);
        return;
    }
    QVERIFY(w.subjectWindow);
    QCOMPARE(w.soundOptions->comboBoxLevelUnit->currentText(), QString("dB SPL"));
    QCOMPARE(w.lineEditLevel->text(), QString("70.00"));
    // The standard of the resumed run reads 70 dB SPL under the calibration.
    const double heard = 100 + 20 * std::log10(rmsOfSamples(w.wavStd) * std::sqrt(2.0));
    QVERIFY2(std::abs(heard - 70) < 1e-6, qPrintable(fmt(heard)));
    w.subjectWindow->hide();
}

QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
