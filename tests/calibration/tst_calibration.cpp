#include "calibrationchoice.h"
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
#include "settingsobject.h"
#include "sinkrecording.h"
#include "soundoptions.h"
#include "staircase.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "tonestream.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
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

// Saves a calibration through the dialog: a tone of `toneDbFs` (at `toneHz`,
// or the noise for "noise") read as `measured` on the meter.
void calibrate(MainWindow &w, const QString &toneDbFs, const QString &measured,
               const QString &toneHz = "1000")
{
    w.soundOptions->pushButtonCalibrate->click();
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    d->comboBoxSignal->setCurrentIndex(toneHz == "noise" ? 1 : 0);
    if (toneHz != "noise")
        d->lineEditToneHz->setText(toneHz);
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

// A chain of tone points (frequency, dB SPL of a full-scale sine) and a
// noise point (NaN for none).
ChainCalibration chainOf(const QVector<double> &tonesHz, const QVector<double> &dbs, double noiseDb)
{
    ChainCalibration chain;
    chain.device = "device";
    chain.ear = "both";
    for (int i = 0; i < tonesHz.size(); ++i) {
        CalibrationPoint p;
        p.toneHz = tonesHz[i];
        p.dbSplFullScaleSine = dbs[i];
        p.date = QString("2026-12-%1").arg(10 + i);
        chain.chainTones.append(p);
    }
    chain.chainNoise.dbSplFullScaleSine = noiseDb;
    chain.chainNoise.date = "2026-12-20";
    return chain;
}

// Plays the panel's run to its end and gives the RMS of its first interval
// (the standard) as the sink heard it.
double firstIntervalRms(MainWindow &w, ModalAnswer &boxes)
{
    w.lineEditDurStd->setText("300");
    w.lineEditDurDev->setText("300");
    w.lineEditSilentInterval->setText("100");
    w.lineEditRamps->setText("10");
    w.show();
    QTest::mouseClick(w.pushButtonView, Qt::LeftButton);
    QTest::mouseClick(w.pushButtonGo, Qt::LeftButton);
    if (!boxes.seen().isEmpty() || !w.subjectWindow)
        return -1.0;
    bool ended = false;
    QObject::connect(&w, &MainWindow::soundPlaying,
                     [&](int index) { ended = ended || index == -1; });
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    if (!rec.start(clock))
        return -1.0;
    QTest::mouseClick(w.subjectWindow->pushButtonIAmReady, Qt::LeftButton);
    const bool heardToItsEnd = QTest::qWaitFor([&] { return ended; }, 5000);
    QTest::qWait(100);
    const QVector<float> heard = rec.stop();
    w.subjectWindow->hide();
    if (!heardToItsEnd)
        return -1.0;
    const QVector<Sound> sounds = findSounds(heard, 200);
    if (sounds.size() != 4)
        return -1.0;
    const int n = w.data.nSamples[0];
    return rmsOf(heard, sounds[0].onset - 1, sounds[0].onset - 1 + n);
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
    void carrierCalibration_data();
    void carrierCalibration();
    void calibrationInFiles_data();
    void calibrationInFiles();
    void onePointStoreReads();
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
    void dialogNoiseHeard();
    void dialogListsAndClearsPoints();
    void levelInDbSplHeard();
    void carrierAtItsFrequencyHeard_data();
    void carrierAtItsFrequencyHeard();
    void noiseCarrierHeard();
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

void TestCalibration::carrierCalibration_data()
{
    const double none = std::nan("");
    QTest::addColumn<QVector<double>>("tonesHz");
    QTest::addColumn<QVector<double>>("dbs");
    QTest::addColumn<double>("noiseDb");
    QTest::addColumn<bool>("noiseCarrier");
    QTest::addColumn<double>("carrierHz");
    QTest::addColumn<double>("expectedDb"); // NaN: no calibration
    QTest::addColumn<double>("expectedHz");
    QTest::addColumn<int>("interpolatedFrom");
    QTest::addColumn<QString>("how");
    const QVector<double> two{4000, 1000}, twoDb{90, 100};
    QTest::newRow("at a measured point")
        << two << twoDb << none << false << 4000.0 << 90.0 << 4000.0 << 0 << "measured at 4000 Hz";
    // log2(2000 / 1000) / log2(4000 / 1000) = 1/2 of the way.
    QTest::newRow("between two") << two << twoDb << none << false << 2000.0 << 95.0 << 2000.0 << 2
                                 << "interpolated at 2000 Hz between the tones measured at 1000 Hz";
    // 4000 Hz lies 2/3 of the way from 1000 to 8000 Hz over log-frequency.
    QTest::newRow("between the two around it")
        << QVector<double>{500, 1000, 8000} << QVector<double>{96, 100, 88} << none << false
        << 4000.0 << 92.0 << 4000.0 << 2 << "measured at 1000 Hz";
    QTest::newRow("below every tone")
        << two << twoDb << none << false << 250.0 << 100.0 << 1000.0 << 0 << "below";
    QTest::newRow("above every tone")
        << two << twoDb << none << false << 10000.0 << 90.0 << 4000.0 << 0 << "above";
    QTest::newRow("one point only") << QVector<double>{1000} << QVector<double>{100} << none
                                    << false << 4000.0 << 100.0 << 1000.0 << 0 << "nearest";
    QTest::newRow("noise carrier")
        << two << twoDb << 95.0 << true << 4000.0 << 95.0 << 0.0 << 0 << "the noise calibration";
    // As a store of one point was read before: that point.
    QTest::newRow("noise carrier without a noise point")
        << QVector<double>{2000} << QVector<double>{97} << none << true << 500.0 << 97.0 << 2000.0
        << 0 << "no noise calibration";
    QTest::newRow("sinusoid with the noise point only")
        << QVector<double>{} << QVector<double>{} << 95.0 << false << 1000.0 << none << 0.0 << 0
        << "no tone calibration";
}

// The calibration a carrier is played with, from the chain's points.
void TestCalibration::carrierCalibration()
{
    QFETCH(QVector<double>, tonesHz);
    QFETCH(QVector<double>, dbs);
    QFETCH(double, noiseDb);
    QFETCH(bool, noiseCarrier);
    QFETCH(double, carrierHz);
    QFETCH(double, expectedDb);
    QFETCH(double, expectedHz);
    QFETCH(int, interpolatedFrom);
    QFETCH(QString, how);
    const ChainCalibration c =
        calibrationFor(chainOf(tonesHz, dbs, noiseDb), noiseCarrier, carrierHz);
    QVERIFY2(c.how.contains(how), qPrintable(c.how));
    QCOMPARE(c.chainTones.size(), tonesHz.size());
    QCOMPARE(c.device, QString("device"));
    if (std::isnan(expectedDb)) {
        QVERIFY(!c.valid());
        QVERIFY(c.measured());
        return;
    }
    QVERIFY2(std::abs(c.dbSplFullScaleSine - expectedDb) < 1e-9,
             qPrintable(fmt(c.dbSplFullScaleSine)));
    QCOMPARE(c.toneHz, expectedHz);
    QCOMPARE(c.noise, noiseCarrier && std::isfinite(noiseDb));
    QCOMPARE(c.interpolatedFrom.size(), interpolatedFrom);
    // Interpolated: as old as the older measurement.
    if (interpolatedFrom)
        QCOMPARE(c.date, std::min(c.interpolatedFrom[0].date, c.interpolatedFrom[1].date));
}

void TestCalibration::calibrationInFiles_data()
{
    QTest::addColumn<bool>("noiseCarrier");
    QTest::addColumn<double>("carrierHz");
    QTest::addColumn<QStringList>("keys");
    const QStringList point{"date", "dbSplFullScaleSine", "device", "ear", "toneHz"};
    QTest::newRow("one measured tone") << false << 1000.0 << point;
    QTest::newRow("interpolated") << false << 2000.0 << (QStringList(point) << "interpolatedFrom");
    QTest::newRow("noise") << true << 2000.0 << (QStringList(point) << "signal");
}

// A description's calibration keeps its keys for one measured tone and adds
// only what says how an interpolated or noise calibration was made; a
// journal gives the very calibration back.
void TestCalibration::calibrationInFiles()
{
    QFETCH(bool, noiseCarrier);
    QFETCH(double, carrierHz);
    QFETCH(QStringList, keys);
    const ChainCalibration c =
        calibrationFor(chainOf({1000, 3000}, {100, 93.1}, 95.5), noiseCarrier, carrierHz);
    const QJsonObject o = calibrationValue(c).toObject();
    QStringList sorted = keys;
    sorted.sort();
    QCOMPARE(o.keys(), sorted);
    if (noiseCarrier)
        QCOMPARE(o["signal"].toString(), QString("noise"));
    if (o.contains("interpolatedFrom")) {
        const QJsonArray from = o["interpolatedFrom"].toArray();
        QCOMPARE(from.size(), 2);
        QCOMPARE(from[1].toObject()["toneHz"].toDouble(), 3000.0);
        QCOMPARE(from[1].toObject()["dbSplFullScaleSine"].toDouble(), 93.1);
    }
    Data played;
    played.levelUnit = 1;
    played.calibration = c;
    Data replayed;
    copySettings(played, replayed);
    QCOMPARE(replayed.calibration.dbSplFullScaleSine, c.dbSplFullScaleSine);
    QCOMPARE(replayed.calibration.toneHz, c.toneHz);
    QCOMPARE(replayed.calibration.noise, c.noise);
    QCOMPARE(replayed.calibration.interpolatedFrom.size(), c.interpolatedFrom.size());
    for (int i = 0; i < c.interpolatedFrom.size(); ++i) {
        QCOMPARE(replayed.calibration.interpolatedFrom[i].toneHz, c.interpolatedFrom[i].toneHz);
        QCOMPARE(replayed.calibration.interpolatedFrom[i].dbSplFullScaleSine,
                 c.interpolatedFrom[i].dbSplFullScaleSine);
        QCOMPARE(replayed.calibration.interpolatedFrom[i].date, c.interpolatedFrom[i].date);
    }
}

// A store written when one calibration was kept per output and ear reads as
// that calibration at its tone's frequency, and takes further points.
void TestCalibration::onePointStoreReads()
{
    const QString device = "old device/1";
    const auto cleanUp = qScopeGuard([&] { CalibrationStore::remove(device, Ear::Left); });
    {
        QSettings s("fdmd", "calibration");
        s.beginGroup("calibration/" + QString::fromLatin1(QUrl::toPercentEncoding(device)) +
                     "/left");
        s.setValue("dbSplFullScaleSine", 97.5);
        s.setValue("toneHz", 2000.0);
        s.setValue("date", "2026-11-02");
        s.endGroup();
        s.sync();
    }
    QVector<Calibration> points = CalibrationStore::points(device, Ear::Left);
    QCOMPARE(points.size(), 1);
    QCOMPARE(points[0].toneHz, 2000.0);
    QCOMPARE(points[0].dbSplFullScaleSine, 97.5);
    QCOMPARE(points[0].date, QDate(2026, 11, 2));
    QVERIFY(!points[0].noise);
    QVERIFY(CalibrationStore::points(device, Ear::Right).isEmpty());
    // Played as before: that point, whatever the carrier, in the same object.
    const ChainCalibration c =
        calibrationFor(CalibrationStore::chain(device, Ear::Left), false, 4000);
    QCOMPARE(c.dbSplFullScaleSine, 97.5);
    QCOMPARE(calibrationValue(c).toObject(), (QJsonObject{{"device", device},
                                                          {"ear", "left"},
                                                          {"dbSplFullScaleSine", 97.5},
                                                          {"toneHz", 2000.0},
                                                          {"date", "2026-11-02"}}));
    Calibration more = points[0];
    more.toneHz = 4000;
    more.dbSplFullScaleSine = 91;
    CalibrationStore::save(more);
    more.toneHz = 2000;
    more.dbSplFullScaleSine = 96; // measured again: replaces the old point
    CalibrationStore::save(more);
    points = CalibrationStore::points(device, Ear::Left);
    QCOMPARE(points.size(), 2);
    QCOMPARE(points[0].dbSplFullScaleSine, 96.0);
    QCOMPARE(points[1].toneHz, 4000.0);
    CalibrationStore::removePoint(points[0]);
    points = CalibrationStore::points(device, Ear::Left);
    QCOMPARE(points.size(), 1);
    QCOMPARE(points[0].toneHz, 4000.0);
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

// The dialog's noise on the sink at the level set, as RMS against a
// full-scale sine's; a noise whose peaks would clip is refused.
void TestCalibration::dialogNoiseHeard()
{
    ModalAnswer boxes;
    MainWindow w;
    w.soundOptions->pushButtonCalibrate->click();
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    d->comboBoxSignal->setCurrentIndex(1);
    QVERIFY(!d->lineEditToneHz->isEnabled());
    d->lineEditToneDbFs->setText("0");
    d->pushButtonPlay->click();
    QTRY_COMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QVERIFY2(boxes.seen()[0].text.contains("exceed full scale"), qPrintable(boxes.seen()[0].text));
    QVERIFY(!d->isPlaying());
    d->lineEditToneDbFs->setText("-20");
    QElapsedTimer clock;
    clock.start();
    SinkRecorder rec;
    QVERIFY(rec.start(clock));
    d->pushButtonPlay->click();
    QVERIFY(d->isPlaying());
    QTest::qWait(1000);
    d->pushButtonStop->click();
    QTest::qWait(600);
    const QVector<float> heard = rec.stop();
    QCOMPARE(boxes.seen().size(), 1);
    const QVector<Sound> sounds = findSounds(heard, 2000);
    QVERIFY2(sounds.size() == 1, qPrintable(QString("%1 sounds").arg(sounds.size())));
    const int from = sounds[0].onset + 4000, to = from + 24000;
    const double db = 20 * std::log10(rmsOf(heard, from, to) * std::sqrt(2.0));
    QVERIFY2(std::abs(db + 20) < 0.1, qPrintable(fmt(db)));
    d->pushButtonClose->click();
}

// Every point of the chain is listed; one is cleared, then all.
void TestCalibration::dialogListsAndClearsPoints()
{
    ModalAnswer boxes;
    MainWindow w;
    calibrate(w, "-20", "80", "1000");
    calibrate(w, "-20", "74", "4000");
    calibrate(w, "-20", "75", "noise");
    QVERIFY(boxes.seen().isEmpty());
    CalibrationDialog *d = w.soundOptions->calibrationDialog;
    const QStringList lines = d->labelStored->text().split('\n');
    QCOMPARE(lines, (QStringList{
                        QString("Stored: tone 1000 Hz: a full-scale sine gives 100.0 dB SPL (%1).")
                            .arg(QDate::currentDate().toString(Qt::ISODate)),
                        QString("Stored: tone 4000 Hz: a full-scale sine gives 94.0 dB SPL (%1).")
                            .arg(QDate::currentDate().toString(Qt::ISODate)),
                        QString("Stored: noise (a noise at a full-scale sine's RMS): a full-scale "
                                "sine gives 95.0 dB SPL (%1).")
                            .arg(QDate::currentDate().toString(Qt::ISODate))}));
    QCOMPARE(w.soundOptions->labelCalibrationState->text(),
             QString("3 points: tones at 1000, 4000 Hz; noise"));
    w.soundOptions->pushButtonCalibrate->click();
    QCOMPARE(d->comboBoxStoredPoint->count(), 3);
    d->comboBoxStoredPoint->setCurrentIndex(1);
    d->pushButtonClear->click();
    QVERIFY(!CalibrationStore::find(sinkDevice(), Ear::Both, 4000));
    QVERIFY(CalibrationStore::find(sinkDevice(), Ear::Both, 1000));
    QVERIFY(CalibrationStore::findNoise(sinkDevice(), Ear::Both));
    QCOMPARE(d->labelStored->text().split('\n').size(), 2);
    d->pushButtonClearAll->click();
    QCOMPARE(d->labelStored->text(), QString("No calibration for this output and ear."));
    QVERIFY(CalibrationStore::points(sinkDevice(), Ear::Both).isEmpty());
    QVERIFY(!d->pushButtonClear->isEnabled());
    d->pushButtonClose->click();
    QVERIFY(!splOffered(w));
    QVERIFY(boxes.seen().isEmpty());
}

void TestCalibration::carrierAtItsFrequencyHeard_data()
{
    QTest::addColumn<QString>("carrierHz");
    QTest::addColumn<double>("calibrationDb");
    QTest::addColumn<bool>("interpolated");
    QTest::newRow("at the 4000 Hz point") << "4000" << 90.0 << false;
    QTest::newRow("halfway to it") << "2000" << 95.0 << true;
}

// A sinusoidal carrier in dB SPL is played with the calibration at its
// frequency, not the 1 kHz one.
void TestCalibration::carrierAtItsFrequencyHeard()
{
    QFETCH(QString, carrierHz);
    QFETCH(double, calibrationDb);
    QFETCH(bool, interpolated);
    ModalAnswer boxes;
    MainWindow w;
    calibrate(w, "-20", "80", "1000"); // 100 dB SPL for a full-scale sine
    calibrate(w, "-20", "70", "4000"); // 90
    w.comboBoxSoundType->setCurrentIndex(0);
    w.lineEditCfStd->setText(carrierHz);
    w.lineEditCfDev->setText(carrierHz);
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(1);
    w.lineEditLevel->setText("70");
    const double r = firstIntervalRms(w, boxes);
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).text));
    const double expected = std::pow(10.0, (70 - calibrationDb) / 20) / std::sqrt(2.0);
    const double errorDb = 20 * std::log10(r / expected);
    QVERIFY2(std::abs(errorDb) < 0.05,
             qPrintable(QString("RMS %1, expected %2").arg(fmt(r), fmt(expected))));
    QCOMPARE(w.data.calibration.toneHz, carrierHz.toDouble());
    QCOMPARE(w.data.calibration.interpolatedFrom.size(), interpolated ? 2 : 0);
    QVERIFY2(w.data.calibration.how.contains(carrierHz + " Hz"),
             qPrintable(w.data.calibration.how));
}

// A noise carrier in dB SPL is played with the noise calibration.
void TestCalibration::noiseCarrierHeard()
{
    ModalAnswer boxes;
    MainWindow w;
    calibrate(w, "-20", "80", "1000");  // 100 dB SPL for a full-scale sine
    calibrate(w, "-20", "75", "noise"); // 95
    w.comboBoxSoundType->setCurrentIndex(1);
    w.comboBoxMainParameter->setCurrentIndex(1); // modulation depth
    w.soundOptions->comboBoxLevelUnit->setCurrentIndex(1);
    w.lineEditLevel->setText("70");
    const double r = firstIntervalRms(w, boxes);
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).text));
    const double expected = std::pow(10.0, (70 - 95) / 20.0) / std::sqrt(2.0);
    const double errorDb = 20 * std::log10(r / expected);
    QVERIFY2(std::abs(errorDb) < 0.05,
             qPrintable(QString("RMS %1, expected %2").arg(fmt(r), fmt(expected))));
    QVERIFY(w.data.calibration.noise);
    QCOMPARE(calibrationValue(w.data.calibration).toObject()["signal"].toString(),
             QString("noise"));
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

FDMD_TEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
