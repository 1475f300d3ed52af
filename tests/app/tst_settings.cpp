/*
 * Builds MainWindow objects and checks that the values on their controls survive being restored
 * from a remembered state, reset to the defaults, and saved to or loaded from a JSON file. A test
 * edits controls or prepares a file, lets the window act, then compares the panel's state and, in
 * several tests, the run parameters in w.data, so a panel and data that drift apart show up.
 * ModalAnswer and FileDialogAnswer stand in for the user at message boxes and file dialogs and
 * record what was opened, so they must exist before the action that opens one. The tests of loaded
 * descriptions share one generated description and alter keys in it, which keeps each failure tied
 * to a known change.
 */
#include "blocksession.h"
#include "blocktab.h"
#include "describedrun.h"
#include "filedialoganswer.h"
#include "listeneroptions.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "outputchoice.h"
#include "rememberedpanel.h"
#include "sessionoptions.h"
#include "settingsfile.h"
#include "settingsobject.h"
#include "soundoptions.h"
#include "testmain.h"
#include "trackoptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The remembered panel as the window shows it back, "Defaults", and the
// settings files: saved and loaded through their dialogs, a run's
// description loaded, and files that cannot be used refused with one box.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order they are declared. A slot ending in _data fills the
    // table for the test of the same name, which then runs once for each row.
    void controlsFoundByName();
    void restoreShowsRemembered();
    void restoreReplacesBadValues_data();
    void restoreReplacesBadValues();
    void defaultsButton();
    void settingsFileRoundTrip();
    void descriptionLoaded();
    void rememberedDbSplWithoutCalibration();
    void optionalKeys_data();
    void optionalKeys();
    void badFiles_data();
    void badFiles();
};

namespace {
// The panel changed in every kind of control, with values that pass.
void changePanel(MainWindow &w, const QString &folder)
{
    // The sound type goes first because the window starts with noise and modulation depth, and
    // noise cannot be combined with carrier frequency. Setting the main parameter first would pass
    // through that refused pair.
    w.comboBoxSoundType->setCurrentText("sinusoid");
    w.comboBoxMainParameter->setCurrentText("carrier frequency");
    w.comboBoxSesType->setCurrentText("practice");
    w.comboBoxNoise->setCurrentText("new in every interval");
    w.lineEditFs->setText("44100");
    w.lineEditCfStd->setText("1500.00");
    w.lineEditFmStd->setText("8.00");
    // The durations and ramps have to fit each other: ramps may last at most half the shorter
    // duration, here 200 ms, so 20 ms passes.
    w.lineEditDurStd->setText("400.00");
    w.lineEditDurDev->setText("450.00");
    w.lineEditNReversals->setText("10");
    w.lineEditNReversalsToCalc->setText("6");
    w.lineEditSilentInterval->setText("500.00");
    w.lineEditRamps->setText("20.00");
    w.lineEditLevel->setText("-12.50");
    w.lineEditSubCode->setText("L07");
    w.lineEditSesNum->setText("3");
    w.lineEditFilePath->setText(folder);
    w.checkBoxSaveData->setChecked(true);
    w.checkBoxResetMdFd->setChecked(false);
    // With the carrier of 1500 Hz set above, 30 Hz is a relative difference of 0.02, the value
    // restoreShowsRemembered() expects in data.
    w.lineEditFdDev->setText("30.0000");
    w.soundOptions->comboBoxEar->setCurrentText("left");
    w.trackOptions->lineEditTarget->setText("75");
    w.trackOptions->lineEditStep->setText("1.5");
    w.trackOptions->lineEditStepFine->setText("0.5");
    w.trackOptions->lineEditTrialLimit->setText("60");
}

// Text that does not parse gives an empty object, so a caller sees missing keys and a failed
// comparison, not a crash.
QJsonObject parsed(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Returns the path on success and a null string when the file cannot be opened or is written
// short, so callers can test the result with isEmpty(). The folder must exist already. The file is
// closed when f goes out of scope, so its bytes are on disk before a window reads them.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The object with `value` at the dotted `path` (Undefined: removed).
QJsonObject withValue(QJsonObject o, const QStringList &path, const QJsonValue &value)
{
    // The last name of the path ends the recursion. The path must hold at least one name, since
    // path[0] is read without a check.
    if (path.size() == 1) {
        if (value.isUndefined())
            o.remove(path[0]);
        else
            o[path[0]] = value;
        return o;
    }
    // JSON objects are values, so the changed inner object has to be assigned back or the change
    // is lost. For settings.ear the outer call takes out "settings", the inner one sets "ear", and
    // the result replaces "settings". A missing parent reads as an empty object and is thereby
    // created.
    o[path[0]] = withValue(o[path[0]].toObject(), path.mid(1), value);
    return o;
}

// A description as the program writes it: frequency discrimination with a
// sinusoid, at -6 dB FS.
QByteArray fdDescription()
{
    // The zeros are list positions: descriptionLoaded() expects them on the panel as practice,
    // sinusoid, carrier frequency and frozen standard. Fields not set here keep what DescribedRun
    // starts with.
    DescribedRun r;
    r.subject = "L12";
    r.sesType = 0;
    r.soundType = 0;
    r.mainParameter = 0;
    r.sesNum = 4;
    r.levelDbFs = -6;
    r.noiseMode = 0;
    r.threshold = 12;
    return describedRunText(r);
}
} // namespace

void TestSettings::controlsFoundByName()
{
    MainWindow w;
    QStringList names;
    for (QWidget *c : w.rememberedPanel->controls())
        names << c->objectName();
    // Every setting that files carry is remembered by the control its row
    // names.
    for (const SettingInfo &row : settingsTable())
        if (!row.control.isEmpty())
            QVERIFY2(names.contains(row.control),
                     qPrintable(row.key + ": no control " + row.control));
    // The file name is put together from the subject, session, sound type and main parameter, so
    // remembering it as well could contradict them.
    QVERIFY(!names.contains("lineEditFileName"));
    // Every control of the window is named and found, rows added by other
    // changes too (the file name alone is left out).
    for (QWidget *c : w.centralWidget->findChildren<QWidget *>()) {
        // findChildren() searches the whole tree and also returns labels, buttons and containers,
        // so the kinds that hold a setting are picked out here.
        if (!qobject_cast<QLineEdit *>(c) && !qobject_cast<QComboBox *>(c) &&
            !qobject_cast<QCheckBox *>(c))
            continue;
        // An editable combo box has a line edit as its direct child. It would be reported as an
        // unnamed control although the combo box already stands for it.
        if (qobject_cast<QComboBox *>(c->parentWidget()) || c == w.lineEditFileName)
            continue; // a combo box's own parts
        if (w.blockSession->tab()->isAncestorOf(c))
            continue; // a block is kept in block files, not with the panel
        QVERIFY2(names.contains(c->objectName()),
                 qPrintable(QString("%1 \"%2\" is not remembered")
                                .arg(c->metaObject()->className(), c->objectName())));
    }
    // A row added later is found by its name alone.
    auto *added = new QCheckBox("later");
    // The check box is added after the window was built, so finding it proves that state() looks
    // the controls up when called and does not rely on a list made at construction. Adding it to
    // the layout also gives it a parent, which deletes it with the window.
    added->setObjectName("checkBoxLater");
    qobject_cast<QGridLayout *>(w.listenerOptions->layout())->addWidget(added, 0, 1);
    QVERIFY(w.rememberedPanel->state().contains("checkBoxLater"));
}

void TestSettings::restoreShowsRemembered()
{
    QTemporaryDir dir;
    PanelState remembered;
    {
        // This window is destroyed at the end of the block, so what reaches the second one comes
        // through the PanelState alone.
        MainWindow first;
        changePanel(first, dir.path());
        remembered = first.rememberedPanel->state();
    }
    ModalAnswer boxes;
    MainWindow w;
    // restore() returns the names of the controls whose remembered value had to be replaced; an
    // empty list means that all values were taken.
    QCOMPARE(w.rememberedPanel->restore(remembered), QStringList());
    QVERIFY(boxes.seen().isEmpty());
    QCOMPARE(w.rememberedPanel->state(), remembered);
    // data and the charts follow the panel, as after set-up.
    QCOMPARE(w.data.fs, 44100.0);
    QCOMPARE(w.data.soundType, 0);
    QCOMPARE(w.data.mainParameter, 0);
    QCOMPARE(w.data.sesType, 0);
    QCOMPARE(w.data.cf[0], 1500.0);
    // data holds the frequency difference as a fraction of the carrier, while the panel shows Hz:
    // 30 / 1500 = 0.02. Index 0 is the standard and index 1 the deviant.
    QCOMPARE(w.data.fd[1], 30.0 / 1500);
    QCOMPARE(w.data.filePath, dir.path());
    // 400 ms at 44100 Hz is 0.4 * 44100 = 17640 samples. The chart's waveform must have the same
    // length, or it was not redrawn after the restore.
    QCOMPARE(w.data.nSamples[0], 17640);
    QCOMPARE(w.wavStd.size(), 17640);
    QCOMPARE(w.lineEditFileName->text(), QString("L07_practice003_sinusoid_carrier frequency.txt"));
    // Restoring fills in the panel but does not by itself make a run startable.
    QVERIFY(!w.pushButtonGo->isEnabled());
}

void TestSettings::restoreReplacesBadValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("out of range") << "lineEditFs" << QVariant("1000000");
    QTest::newRow("not a number") << "lineEditNReversals" << QVariant("many");
    // 40 is a valid number but lies below the 51 to 95 % that a track target may have.
    QTest::newRow("track target out of range") << "lineEditTrackTarget" << QVariant("40");
    QTest::newRow("no such item") << "comboBoxNoise" << QVariant("pink");
    QTest::newRow("output unplugged") << "comboBoxOutput" << QVariant("USB headphones gone");
    QTest::newRow("not a check state") << "checkBoxSaveData" << QVariant("maybe");
    // This value is a valid item and fails only beside the remembered "noise". The row also fixes
    // which of the two gives way: the main parameter is replaced and the sound type stays.
    QTest::newRow("noise with carrier frequency")
        << "comboBoxMainParameter" << QVariant("carrier frequency");
}

void TestSettings::restoreReplacesBadValues()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    PanelState remembered;
    // These good values must survive the bad one beside them, so a restore that gives up at the
    // first problem and resets everything fails here.
    remembered["lineEditSubCode"] = "KEPT";
    remembered["lineEditLevel"] = "-30.00";
    remembered["comboBoxSoundType"] = "noise";
    remembered[name] = value;
    remembered["lineEditGone"] = "of an older version"; // ignored
    ModalAnswer boxes;
    MainWindow w;
    const PanelState defaults = w.rememberedPanel->defaults();
    // Exactly one name may come back: the bad control is reported, and the unknown name
    // "lineEditGone" is passed over without a report.
    QCOMPARE(w.rememberedPanel->restore(remembered), QStringList{name});
    QVERIFY2(boxes.seen().isEmpty(), "no box at start-up");
    const PanelState shown = w.rememberedPanel->state();
    QCOMPARE(shown.value(name), defaults.value(name));
    QCOMPARE(shown.value("lineEditSubCode").toString(), QString("KEPT"));
    QCOMPARE(shown.value("lineEditLevel").toString(), QString("-30.00"));
    QCOMPARE(w.data.levelDbFs, -30.0);
    QVERIFY(w.panelProblem().isEmpty());
}

void TestSettings::defaultsButton()
{
    QTemporaryDir dir;
    ModalAnswer boxes;
    MainWindow w;
    // Taken from a fresh window before any edit, so the button is held to what the window really
    // starts with.
    const PanelState defaults = w.rememberedPanel->state();
    changePanel(w, dir.path());
    // Without this check the test would also pass if changePanel() had changed nothing.
    QVERIFY(w.rememberedPanel->state() != defaults);
    // Drops whatever the edits above may have opened, so the count below covers the click alone.
    boxes.clear();
    w.sessionOptions->pushButtonDefaults->click();
    QCOMPARE(boxes.seen().size(), 0); // no "Conflicting Parameters" on the way back
    QCOMPARE(w.rememberedPanel->state(), defaults);
    QCOMPARE(w.lineEditFilePath->text(), w.desktopPath);
    QCOMPARE(w.lineEditMdDev->text(), QString("50.0000"));
    QCOMPARE(w.lineEditFileName->text(), QString("SUB001_test001_noise_modulation depth.txt"));
    QCOMPARE(w.data.soundType, 1);
    QCOMPARE(w.data.mainParameter, 1);
    QCOMPARE(w.data.fs, 40000.0);
    QCOMPARE(w.data.filePath, w.desktopPath);
    QCOMPARE(w.soundOptions->comboBoxEar->currentText(), QString("both"));
}

void TestSettings::settingsFileRoundTrip()
{
    QTemporaryDir dir;
    // The test does not create the folder "lab" itself, yet the file must open for reading after
    // the click.
    const QString path = dir.filePath("lab/L07.json");
    QByteArray bytes;
    PanelState saved;
    {
        MainWindow w;
        changePanel(w, dir.path());
        FileDialogAnswer dialogs({path});
        w.sessionOptions->pushButtonSaveSettings->click();
        QCOMPARE(dialogs.seen().size(), 1);
        QCOMPARE(dialogs.seen()[0].caption, QString("Save settings"));
        // The proposed folder is the results folder that changePanel() has just entered.
        QCOMPARE(dialogs.seen()[0].proposed, dir.path() + "/settings.json");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
        saved = w.rememberedPanel->state();
        // The description's own settings object, keys and units.
        QCOMPARE(parsed(bytes).value("settings").toObject(), settingsObject(w.data));
        QCOMPARE(parsed(bytes).value("program").toObject().value("name").toString(),
                 QString("fdmd"));
    }
    const QJsonObject s = parsed(bytes).value("settings").toObject();
    QCOMPARE(s.value("samplingRateHz").toDouble(), 44100.0);
    QCOMPARE(s.value("standard").toObject().value("durationMs").toDouble(), 400.0);
    QCOMPARE(s.value("deviant").toObject().value("frequencyDifferenceHz").toDouble(), 30.0);
    QCOMPARE(s.value("levelDbFs").toDouble(), -12.5);

    ModalAnswer boxes;
    MainWindow w;
    FileDialogAnswer dialogs({path});
    w.sessionOptions->pushButtonLoadSettings->click();
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(dialogs.seen()[0].caption, QString("Load settings"));
    QCOMPARE(boxes.seen().size(), 0);
    // Everything but where results go and whether they are saved, which a
    // settings file does not hold; a row whose key the settings object does
    // not hold (yet) is back at its default.
    PanelState expected = saved;
    expected["lineEditFilePath"] = w.desktopPath;
    expected["checkBoxSaveData"] = false;
    // Checking for the key keeps the test valid both for a settings object that holds it and for
    // one that does not.
    if (!s.contains("ear"))
        expected["comboBoxEar"] = "both";
    if (!s.contains("output"))
        expected["comboBoxOutput"] = kSystemDefaultOutput;
    QCOMPARE(w.rememberedPanel->state(), expected);
    QCOMPARE(w.data.cf[0], 1500.0);
    // data holds durations in seconds, so the 450 ms typed for the deviant become 0.45.
    QCOMPARE(w.data.dur[1], 0.45);
    // The parentheses are required: without them the preprocessor would split the braces at their
    // commas into extra macro arguments. The values follow the order target, step, fine step and
    // trial limit.
    QCOMPARE(w.data.track, (TrackRule{75, 1.5, 0.5, 60}));
}

void TestSettings::descriptionLoaded()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath("L12_practice004.json"), fdDescription());
    QVERIFY(!path.isEmpty());
    ModalAnswer boxes;
    MainWindow w; // "noise" with "modulation depth": the file's pair conflicts with neither
    QVERIFY(w.sessionOptions->loadSettingsFile(path));
    QCOMPARE(boxes.seen().size(), 0);
    QCOMPARE(w.comboBoxSesType->currentText(), QString("practice"));
    QCOMPARE(w.comboBoxSoundType->currentText(), QString("sinusoid"));
    QCOMPARE(w.comboBoxMainParameter->currentText(), QString("carrier frequency"));
    QCOMPARE(w.comboBoxNoise->currentText(), QString("frozen standard"));
    QCOMPARE(w.lineEditSubCode->text(), QString("L12"));
    QCOMPARE(w.lineEditSesNum->text(), QString("4"));
    QCOMPARE(w.lineEditLevel->text(), QString("-6.00"));
    // The deviant as the run started it: a 5 % difference below 1000 Hz.
    QCOMPARE(w.lineEditFdDev->text(), QString("50.0000"));
    QCOMPARE(w.lineEditCfDev->text(), QString("950.00"));
    QCOMPARE(w.lineEditFileName->text(), QString("L12_practice004_sinusoid_carrier frequency.txt"));
    QCOMPARE(w.data.mainParameter, 0);
    QCOMPARE(w.data.levelDbFs, -6.0);
}

// A level in dB SPL whose calibration was cleared since: no box at start-up,
// and a panel that "View" takes.
void TestSettings::rememberedDbSplWithoutCalibration()
{
    PanelState remembered;
    remembered["comboBoxLevelUnit"] = "dB SPL";
    remembered["lineEditLevel"] = "70.00";
    ModalAnswer boxes;
    MainWindow w;
    // The test leaves open which names are reported, asking only for at least one. The unit must
    // fall back to dB FS, and the empty panelProblem() below then requires a level that is usable
    // in that unit.
    QVERIFY(!w.rememberedPanel->restore(remembered).isEmpty());
    QVERIFY2(boxes.seen().isEmpty(), "no box at start-up");
    QCOMPARE(w.soundOptions->comboBoxLevelUnit->currentText(), QString("dB FS"));
    QVERIFY(w.panelProblem().isEmpty());
}

void TestSettings::optionalKeys_data()
{
    QTest::addColumn<QJsonValue>("ear");
    QTest::addColumn<QJsonValue>("output");
    QTest::addColumn<QString>("shownEar");
    QTest::addColumn<QString>("shownOutput");
    QTest::addColumn<QJsonValue>("feedback");
    QTest::addColumn<QString>("shownFeedback");
    QTest::addColumn<QJsonValue>("fullScreen");
    // An Undefined value makes withValue() remove the key, so this row describes a file that lacks
    // all four optional keys.
    QTest::newRow("absent: defaults")
        << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined) << "both"
        << kSystemDefaultOutput << QJsonValue(QJsonValue::Undefined) << "none"
        << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("present") << QJsonValue("right") << QJsonValue("Lab headphones") << "right"
                             << "Lab headphones" << QJsonValue("after each answer")
                             << "after each answer" << QJsonValue(true);
}

void TestSettings::optionalKeys()
{
    QFETCH(QJsonValue, ear);
    QFETCH(QJsonValue, output);
    QFETCH(QString, shownEar);
    QFETCH(QString, shownOutput);
    QFETCH(QJsonValue, feedback);
    QFETCH(QString, shownFeedback);
    QFETCH(QJsonValue, fullScreen);
    QTemporaryDir dir;
    QJsonObject d = parsed(fdDescription());
    d = withValue(d, {"settings", "ear"}, ear);
    d = withValue(d, {"settings", "output"}, output);
    d = withValue(d, {"settings", "feedback"}, feedback);
    d = withValue(d, {"settings", "fullScreen"}, fullScreen);
    // A key the program does not know must not stop the file from loading.
    d = withValue(d, {"settings", "newerKey"}, QJsonValue("ignored"));
    const QString path = writeFile(dir.filePath("run.json"), QJsonDocument(d).toJson());
    ModalAnswer boxes;
    MainWindow w;
    // "left" differs from the ear both rows expect. A load that left the control alone when the
    // key is absent would be caught, because "both" has to replace it.
    w.soundOptions->comboBoxEar->setCurrentText("left");
    QVERIFY(w.sessionOptions->loadSettingsFile(path));
    QCOMPARE(boxes.seen().size(), 0);
    QCOMPARE(w.soundOptions->comboBoxEar->currentText(), shownEar);
    QCOMPARE(w.soundOptions->comboBoxOutput->choice(), shownOutput);
    QCOMPARE(w.listenerOptions->comboBoxFeedback->currentText(), shownFeedback);
    // toBool(false) turns Undefined into false, so the absent row expects an unticked box without
    // needing a column of its own.
    QCOMPARE(w.listenerOptions->checkBoxFullScreen->isChecked(), fullScreen.toBool(false));
}

void TestSettings::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem"); // after "<path>"

    const QJsonObject good = parsed(fdDescription());
    // Builds a file with a single key changed. The good object is copied on each call, so no row
    // inherits another row's fault.
    const auto with = [&](const QString &key, const QJsonValue &v) {
        return QJsonDocument(withValue(good, key.split('.'), v)).toJson();
    };
    // Takes the expected wording and byte position from Qt's own parser, so the rows do not depend
    // on how a given Qt release phrases its errors.
    const auto jsonError = [](const QByteArray &b) {
        QJsonParseError e;
        QJsonDocument::fromJson(b, &e);
        return QString(" is not a JSON file (%1 at byte %2).").arg(e.errorString()).arg(e.offset);
    };
    const QByteArray text = "sessionType: test\n";
    // The description must be longer than 400 bytes for this row to work; a shorter one would come
    // through whole and still be valid JSON.
    const QByteArray cut = fdDescription().left(400);
    QTest::newRow("not JSON") << text << jsonError(text);
    QTest::newRow("cut short") << cut << jsonError(cut);
    QTest::newRow("another program's JSON")
        << QByteArray("{\"name\": \"other\", \"values\": [1, 2]}")
        << " holds no \"settings\" object: it is neither a settings file nor a run's "
           "description.";
    QTest::newRow("missing key")
        << with("settings.standard.durationMs", QJsonValue(QJsonValue::Undefined))
        << ": the key \"settings.standard.durationMs\" (Duration (ms) of the standard) is "
           "missing.";
    QTest::newRow("wrong type: text for a number")
        << with("settings.samplingRateHz", "44100")
        << ": \"settings.samplingRateHz\" (Sampling rate) must be a number.";
    // JSON has one kind of number, so 12.5 gets past a plain number check and needs the separate
    // test for a whole number.
    QTest::newRow("wrong type: fraction for a count")
        << with("settings.reversals", 12.5)
        << ": \"settings.reversals\" (Number of reversals) must be a whole number.";
    QTest::newRow("wrong type: number for a check box")
        << with("settings.resetMdFd", 1)
        << ": \"settings.resetMdFd\" (Reset md/fd) must be true or false.";
    QTest::newRow("no such choice")
        << with("settings.soundType", "pink noise")
        << ": \"settings.soundType\" (Sound type) must be one of \"sinusoid\", \"noise\".";
    QTest::newRow("optional key of the wrong value")
        << with("settings.ear", "middle")
        << ": \"settings.ear\" (Ear) must be one of \"both\", \"left\", \"right\".";
    QTest::newRow("dB SPL without its level")
        << with("settings.levelUnit", "dB SPL") << ": Level (dB SPL) must be from 0 to 130 dB SPL.";
    QTest::newRow("out of range") << with("settings.samplingRateHz", 4000)
                                  << ": Sampling rate must be from 8000 to 192000 Hz.";
    // The upper limit is not fixed but comes from the durations in the same file. 300 ms is half
    // of a shorter duration of 600 ms, so 400 ms is refused here although longer sounds would
    // allow it.
    QTest::newRow("out of range, relative to another key")
        << with("settings.rampsMs", 400)
        << ": Ramps (ms) must be from 0 to 300 ms (half the shorter duration).";
    QTest::newRow("track: target out of range")
        << with("settings.track.targetPercent", 99)
        << ": \"settings.track\": The target must lie between 51 and 95 % correct.";
    QTest::newRow("track: fraction for the trial limit")
        << with("settings.track.trialLimit", 2.5)
        << ": \"settings.track.trialLimit\" (Stop after trials) must be a whole number.";
    // "noise" is a valid choice by itself; it clashes with the carrier frequency that
    // fdDescription() wrote. The message has to name both keys.
    QTest::newRow("conflicting choices")
        << with("settings.soundType", "noise")
        << ": \"settings.soundType\" \"noise\" cannot be combined with "
           "\"settings.mainParameter\" \"carrier frequency\".";
}

void TestSettings::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath("bad.json"), bytes);
    QVERIFY(!path.isEmpty());
    ModalAnswer boxes;
    MainWindow w;
    // Both values differ from the file's "L12" and -6, so a load that applies some settings before
    // it finds the fault shows up in the comparisons below.
    w.lineEditSubCode->setText("TYPED");
    w.lineEditLevel->setText("-3.00");
    const PanelState before = w.rememberedPanel->state();
    // Writing data out as text compares its saved settings in one step. The second argument is the
    // same in both calls, so it cannot cause a difference.
    const QString dataBefore = QString::fromUtf8(settingsFileText(w.data, "x"));
    FileDialogAnswer dialogs({path});
    w.sessionOptions->pushButtonLoadSettings->click();
    QCOMPARE(dialogs.seen().size(), 1);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QCOMPARE(boxes.seen()[0].text, "The settings were not loaded.\n" + path + problem);
    // Panel and data are checked separately, because a refused load could leave one untouched and
    // still alter the other.
    QCOMPARE(w.rememberedPanel->state(), before);
    QCOMPARE(QString::fromUtf8(settingsFileText(w.data, "x")), dataBefore);
    // The file is left as it was.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

// Supplies the program's entry point. The moc include that follows is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
FDMD_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
