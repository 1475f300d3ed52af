/*
 * Drives a real MainWindow through its widgets and checks what comes out in three places: the text
 * in the fields, the values in w.data and the boxes that came up. Each test builds its own window,
 * so nothing typed in one test reaches the next. The panel and w.data meet in two directions: a
 * "View" click reads the fields into w.data, while showChoices() and fillPanel() show w.data in
 * the panel. The choice lists and the subject and session fields act at once, other fields wait
 * for "View", and "Go" needs a successful "View" before it is enabled. The table-driven tests name
 * their field by a string, because their rows are built before a window exists.
 */
#include "geometry.h"
#include "listeneroptions.h"
#include "mainwindow.h"
#include "modalanswer.h"
#include "rememberedpanel.h"
#include "soundserver.h"
#include "subjectwindow.h"
#include "testmain.h"
#include "trackoptions.h"
#include "windowplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QtTest>

// The main window's panel: what it shows after set-up, how "View" and "Go"
// read it back, the refused choice pair, and the refusal of bad input.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots one after another in the order they are declared here.
    void setupFillsPanel();
    void noiseRowFollowsSoundType();
    void derivedSizes();
    void titleAndGeometry();
    void panelFitsLaptopScreen();
    void readBackConversions();
    void reversalsToCalcCapped();
    void noiseRefusesCarrierFrequency();
    void carrierFrequencyRefusesNoise();
    void carrierFrequencyWithSinusoid();
    // Qt Test pairs a slot ending in _data with the test of the same name: it fills the table
    // first, then the test runs once for each row.
    void fileNameFollowsFields_data();
    void fileNameFollowsFields();
    void viewAndGoStates();
    void badInputRefused_data();
    void badInputRefused();
    void methodFields_data();
    void methodFields();
    void reversalValuesFollowCount();
    void listenerRows();
};

namespace {
// Turns the short names used in the data tables into the window's line edits. The widget still
// belongs to w, so the pointer must not outlive it. An unknown name stops at the assertion in a
// debug build; with assertions compiled out, the lookup returns a null pointer.
QLineEdit *field(MainWindow &w, const QString &name)
{
    // Built anew on each call, since the pointers hold for this one window only. A new table row
    // for another field needs an entry here first.
    const QMap<QString, QLineEdit *> all = {
        {"cfStd", w.lineEditCfStd},
        {"fmStd", w.lineEditFmStd},
        {"mdStd", w.lineEditMdStd},
        {"fdStd", w.lineEditFdStd},
        {"durStd", w.lineEditDurStd},
        {"cfDev", w.lineEditCfDev},
        {"fmDev", w.lineEditFmDev},
        {"mdDev", w.lineEditMdDev},
        {"fdDev", w.lineEditFdDev},
        {"durDev", w.lineEditDurDev},
        {"nReversals", w.lineEditNReversals},
        {"nReversalsToCalc", w.lineEditNReversalsToCalc},
        {"silentInterval", w.lineEditSilentInterval},
        {"fs", w.lineEditFs},
        {"subCode", w.lineEditSubCode},
        {"sesNum", w.lineEditSesNum},
        {"ramps", w.lineEditRamps},
        {"level", w.lineEditLevel},
        {"trackTarget", w.trackOptions->lineEditTarget},
        {"trackStep", w.trackOptions->lineEditStep},
        {"trackStepFine", w.trackOptions->lineEditStepFine},
        {"trackTrialLimit", w.trackOptions->lineEditTrialLimit},
    };
    // Catches a misspelt name in a table here, before the caller uses the pointer.
    Q_ASSERT(all.contains(name));
    return all.value(name);
}

// The stimulus and run settings of data, for "nothing changed" checks.
QString settings(const Data &d)
{
    // The result is one line of text, so a single QCOMPARE covers all these settings and a failure
    // prints both sets. Numbers are written with up to six significant digits, so a smaller
    // difference does not show. Subject code, session and track rule are not part of it, and of
    // the reversal values only the count is.
    QStringList s;
    // Each pair holds the standard at index 0 and the deviant at index 1: two durations of 600 ms
    // come out as "0.6/0.6".
    auto vec = [](const QVector<double> &v) { return QString("%1/%2").arg(v[0]).arg(v[1]); };
    s << QString::number(d.fs) << vec(d.dur) << vec(d.cf) << vec(d.fm) << vec(d.md) << vec(d.fd)
      << QString::number(d.nReversals) << QString::number(d.nReversalsToCalc)
      << QString::number(d.silentInterval) << QString("%1/%2").arg(d.nSamples[0]).arg(d.nSamples[1])
      << QString::number(d.reversalValues.size()) << QString::number(d.noiseMode)
      << QString::number(d.rampDur) << QString::number(d.levelDbFs);
    // The separator keeps neighbouring values apart, so that 14 and 8 cannot read the same as 1
    // and 48.
    return s.join(' ');
}
} // namespace

// The "Noise" row does nothing for a sinusoid: disabled there, whichever way
// the sound type is chosen (the list, a restored panel, a run shown).
void TestMainWindow::noiseRowFollowsSoundType()
{
    // Counts the boxes of the whole test: each way of changing the sound type below must go
    // through without one.
    ModalAnswer boxes;
    MainWindow w;
    QVERIFY(w.comboBoxNoise->isEnabled() && w.labelNoise->isEnabled());
    // Index 0 is the sinusoid and 1 the noise. The main parameter is still modulation depth, which
    // goes with both, so switching back and forth raises no conflict box.
    w.comboBoxSoundType->setCurrentIndex(0);
    QVERIFY(!w.comboBoxNoise->isEnabled() && !w.labelNoise->isEnabled());
    w.comboBoxSoundType->setCurrentIndex(1);
    QVERIFY(w.comboBoxNoise->isEnabled() && w.labelNoise->isEnabled());
    // Starts from the complete current state and changes two entries, so every other field is
    // restored to what it already shows. Sound type and main parameter change together because
    // carrier frequency is accepted with the sinusoid only.
    PanelState sine = w.rememberedPanel->state();
    sine["comboBoxSoundType"] = "sinusoid";
    sine["comboBoxMainParameter"] = "carrier frequency";
    w.rememberedPanel->restore(sine);
    QCOMPARE(w.comboBoxSoundType->currentIndex(), 0);
    QVERIFY(!w.comboBoxNoise->isEnabled());
    // A run put into the panel as it is (a resumed run, a block's next run).
    w.data.soundType = 1;
    // The restored panel chose carrier frequency, which does not go with noise. The parameter
    // therefore goes back to 1, modulation depth, before the pair is shown.
    w.data.mainParameter = 1;
    w.showChoices();
    QVERIFY(w.comboBoxNoise->isEnabled() && w.labelNoise->isEnabled());
    // Written to the data and not to the list, so the row can only follow through showChoices().
    w.data.soundType = 0;
    w.showChoices();
    QVERIFY(!w.comboBoxNoise->isEnabled() && !w.labelNoise->isEnabled());
    QVERIFY(boxes.seen().isEmpty());
}

// Pins the start state field by field. The other tests build on these values, for example 1000 Hz
// carriers, 600 ms durations, 14 reversals and a sampling rate of 40000, so a changed default
// shows here first.
void TestMainWindow::setupFillsPanel()
{
    // Created before the window, so that a box raised while the window is being built is counted
    // too.
    ModalAnswer boxes;
    MainWindow w;
    QVERIFY2(boxes.seen().isEmpty(), "no box may appear at start");
    QCOMPARE(w.comboBoxSesType->currentText(), QString("test"));
    QCOMPARE(w.comboBoxSoundType->currentText(), QString("noise"));
    QCOMPARE(w.comboBoxMainParameter->currentText(), QString("modulation depth"));
    QCOMPARE(w.comboBoxNoise->count(), 2);
    QCOMPARE(w.comboBoxNoise->itemText(1), QString("new in every interval"));
    QCOMPARE(w.comboBoxNoise->currentText(), QString("new in every interval"));
    // Texts are compared character by character, so the number of decimals counts: two for carrier
    // and modulation frequencies and for times, four for depths and frequency differences. A depth
    // shown as "50" instead of "50.0000" fails.
    const QList<QPair<QString, QString>> expected = {
        {"cfStd", "1000.00"},
        {"fmStd", "40.00"},
        {"mdStd", "0.0000"},
        {"fdStd", "0.0000"},
        {"durStd", "600.00"},
        {"cfDev", "1000.00"},
        {"fmDev", "40.00"},
        {"mdDev", "50.0000"},
        {"fdDev", "0.0000"},
        {"durDev", "600.00"},
        {"nReversals", "14"},
        {"nReversalsToCalc", "8"},
        {"silentInterval", "1000.00"},
        {"fs", "40000"},
        {"subCode", "SUB001"},
        {"sesNum", "1"},
        {"ramps", "0.00"},
        {"level", "0.00"},
    };
    // QVERIFY2 with its own message, since a plain comparison inside the loop would not tell which
    // field differs.
    for (const auto &e : expected)
        QVERIFY2(field(w, e.first)->text() == e.second,
                 qPrintable(QString("%1 shows %2, expected %3")
                                .arg(e.first, field(w, e.first)->text(), e.second)));
    QCOMPARE(w.lineEditFilePath->text(), w.desktopPath);
    // The name is put together from subject code, session type, session number padded to three
    // digits, sound type and main parameter: SUB001, test, 001, noise, modulation depth.
    QCOMPARE(w.lineEditFileName->text(), QString("SUB001_test001_noise_modulation depth.txt"));
    QCOMPARE(w.data.fileName, QString("SUB001_test001_noise_modulation depth.txt"));
    // The name follows from the other fields, so it cannot be typed in.
    QVERIFY(!w.lineEditFileName->isEnabled());
    QVERIFY(w.checkBoxResetMdFd->isChecked());
    QVERIFY(!w.checkBoxSaveData->isChecked());
    QCOMPARE(w.data.sesType, 1);
    QCOMPARE(w.data.soundType, 1);
    QCOMPARE(w.data.mainParameter, 1);
    // The panel shows the depth in percent and the data hold a fraction: 50.0000 becomes 0.5.
    QCOMPARE(w.data.md[1], 0.5);
    QCOMPARE(w.data.noiseMode, 1);
    QCOMPARE(w.data.rampDur, 0.0);
    QCOMPARE(w.data.levelDbFs, 0.0);
    // "New in every interval": the second and third standards are drawn too.
    QCOMPARE(w.wavStdOthers.size(), 2);
}

// Checks the sizes that follow from the default sampling rate and durations; the plots and the
// spectrum arrays must agree on them.
void TestMainWindow::derivedSizes()
{
    MainWindow w;
    // At 40000 samples per second, 2000 points are the first 50 ms. readBackConversions() expects
    // 2205 points at 44100, which is the same 50 ms.
    QCOMPARE(w.data.nPointsToPlot, (QVector<int>{2000, 2000}));
    // One transform of the stimuli's own length: 1.6667 Hz bins, 1200 below
    // 2000 Hz.
    QCOMPARE(w.nFFT, (QVector<qint64>{24000, 24000}));
    // 24000 samples at 40000 per second last 0.6 s, the length of the stimuli.
    QCOMPARE(w.fftDuration[0], 0.6);
    QCOMPARE(w.data.nFreqPointsToPlot, (QVector<int>{1200, 1200}));
    // The axis and the amplitudes cover half of the 24000-point transform, 12000 bins, while the
    // plotted points stop at the 1200 bins counted above. The axis and the amplitudes must keep
    // equal lengths to be paired by index.
    QCOMPARE(w.freqAxis.size(), 12000);
    QCOMPARE(w.ampSpectrumStd.size(), 12000);
    QCOMPARE(w.pointsFFTDev.size(), 1200);
    // One entry for each of the four intervals of a trial.
    QCOMPARE(w.stimSequence.size(), 4);
    QCOMPARE(w.nIntervals, 4);
    QCOMPARE(w.fontChartTitle.pixelSize(), 12);
    QCOMPARE(w.fontAxisLabels.pixelSize(), 10);
}

void TestMainWindow::titleAndGeometry()
{
    MainWindow w;
    QCOMPARE(w.windowTitle(), QString("Ondrel Lab | Frequency Discrimination and Modulation "
                                      "Detection (v062) | Main Window"));
    // The expected rectangle is worked out from the screen the test runs on, so it holds on any
    // size. Fractions are cut, not rounded: 1366 x 768 available gives 1092 x 691, placed at (1366
    // - 1092) / 2 = 137 and (768 - 691) / 2 = 38. geometry() leaves out the window frame.
    const QSize a = QGuiApplication::primaryScreen()->availableSize();
    const int width = int(a.width() * 0.8), height = int(a.height() * 0.9);
    QCOMPARE(w.geometry(),
             QRect((a.width() - width) / 2, (a.height() - height) / 2, width, height));
}

namespace {
// Every widget laid out in `layout` and the layouts nested in it.
QList<QWidget *> laidOutWidgets(QLayout *layout)
{
    // Goes depth first and keeps the order of the layout items. It does not look inside a widget
    // that has a layout of its own; such a widget counts as one.
    QList<QWidget *> widgets;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        // An item is a widget, a nested layout or a spacer. Spacers match neither branch and are
        // left out.
        if (item->widget())
            widgets << item->widget();
        else if (item->layout())
            widgets << laidOutWidgets(item->layout());
    }
    return widgets;
}

// Names a widget in failure messages. Many labels share one class, so a label's text is added to
// tell them apart; the position is relative to the widget's parent.
QString describe(const QWidget *w)
{
    const QRect r = w->geometry();
    QString what = w->metaObject()->className();
    if (auto *label = qobject_cast<const QLabel *>(w))
        what += " \"" + label->text() + "\"";
    return QString("%1 at %2,%3 %4x%5")
        .arg(what)
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}
} // namespace

// A common lab laptop: a 1366 x 768 screen gives the window 0.8 x 0.9 of it.
void TestMainWindow::panelFitsLaptopScreen()
{
    // Checks the parameter panel for a size the test machine's own screen need not have: the
    // window takes the laptop's geometry explicitly instead of the one it chose at start.
    MainWindow w;
    const QRect laptop =
        windowGeometry(QSize(1366, 768), true, w.windowWidthFactor, w.windowHeightFactor, w.pos());
    w.setGeometry(laptop);
    w.show();
    // The layout gives the widgets their final places only when the window is shown, so the
    // geometries must not be read before this.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), laptop.size()); // the layout did not force a larger window

    // Taken from the layout instead of a fixed list, so a row added later is checked without a
    // change here.
    const QList<QWidget *> widgets = laidOutWidgets(w.gridLayoutParameters);
    // Guards the loop below: if the walk missed these rows, the loop would pass without having
    // looked at them.
    QVERIFY(widgets.contains(w.comboBoxNoise) && widgets.contains(w.lineEditRamps) &&
            widgets.contains(w.lineEditLevel) && widgets.contains(w.labelLevel));
    // Widget geometries are relative to the parent, so this comparison relies on the laid-out
    // widgets being direct children of the central widget.
    const QRect inside = w.centralWidget->rect();
    for (int i = 0; i < widgets.size(); ++i) {
        const QWidget *a = widgets[i];
        QVERIFY2(a->isVisible(), qPrintable(describe(a)));
        QVERIFY2(
            inside.contains(a->geometry()),
            qPrintable(
                describe(a) +
                QString(" outside the window's %1x%2").arg(inside.width()).arg(inside.height())));
        // A widget can lie inside the window and still be squeezed until its text is cut off,
        // hence the separate check of its height.
        QVERIFY2(
            a->height() >= a->minimumSizeHint().height(),
            qPrintable(describe(a) +
                       QString(" below its minimum height %1").arg(a->minimumSizeHint().height())));
        // Starting at i + 1 compares each pair once and no widget with itself: four widgets give 3
        // + 2 + 1 = 6 pairs.
        for (int j = i + 1; j < widgets.size(); ++j)
            QVERIFY2(!a->geometry().intersects(widgets[j]->geometry()),
                     qPrintable(describe(a) + " overlaps " + describe(widgets[j])));
    }
    // The new rows come last, in this order.
    QVERIFY(w.labelFileName->geometry().bottom() < w.labelNoise->geometry().top());
    // bottom() is the last pixel row inside the rectangle, so rows that touch still pass: a height
    // of 20 from y 80 ends at 99, and the next row may start at 100.
    QVERIFY(w.comboBoxNoise->geometry().bottom() < w.lineEditRamps->geometry().top());
    QVERIFY(w.lineEditRamps->geometry().bottom() < w.lineEditLevel->geometry().top());
}

// Types values that differ from the defaults into most fields, clicks "View" once and checks the
// units in the data: milliseconds become seconds, percent becomes a fraction, and a difference in
// Hz becomes a fraction of the carrier.
void TestMainWindow::readBackConversions()
{
    MainWindow w;
    w.checkBoxResetMdFd->setChecked(false);
    w.lineEditFs->setText("44100");
    w.lineEditDurStd->setText("600.00");
    // Shorter than the standard on purpose: with two different lengths, the sample counts and the
    // choice of the transform length can be told apart.
    w.lineEditDurDev->setText("250");
    w.lineEditCfStd->setText("2000");
    w.lineEditFmStd->setText("8.5");
    w.lineEditMdStd->setText("12.5");
    w.lineEditFdStd->setText("100");
    w.lineEditMdDev->setText("75");
    w.lineEditFdDev->setText("500");
    w.lineEditSilentInterval->setText("250");
    w.lineEditNReversals->setText("10");
    w.lineEditNReversalsToCalc->setText("6");
    w.checkBoxSaveData->setChecked(true);
    w.comboBoxNoise->setCurrentIndex(1);
    w.lineEditRamps->setText("12.5");
    w.lineEditLevel->setText("-20");
    w.pushButtonView->click();

    const Data &d = w.data;
    QCOMPARE(d.fs, 44100.0);
    QCOMPARE(d.dur[0], 0.6);
    QCOMPARE(d.dur[1], 0.25);
    // Duration times sampling rate: 0.6 x 44100 = 26460 and 0.25 x 44100 = 11025.
    QCOMPARE(d.nSamples, (QVector<int>{26460, 11025}));
    QCOMPARE(d.cf[0], 2000.0);
    QCOMPARE(d.fm[0], 8.5);
    QCOMPARE(d.md[0], 0.125);
    // 100 Hz of the 2000 Hz carrier is 0.05. The order of reading matters: with the 1000 Hz
    // carrier shown at start, this would be 0.1 and the deviant's 500 Hz would be 0.5.
    QCOMPARE(d.fd[0], 0.05);
    QCOMPARE(d.md[1], 0.75);
    QCOMPARE(d.fd[1], 0.25); // divided by the standard carrier just read
    QCOMPARE(d.silentInterval, 0.25);
    QCOMPARE(d.nReversals, 10);
    QCOMPARE(d.nReversalsToCalc, 6);
    QVERIFY(d.saveDataToFile);
    QVERIFY(!d.resetMdFd);
    QCOMPARE(d.nPointsToPlot, (QVector<int>{2205, 2205}));
    QCOMPARE(d.noiseMode, 1);
    QCOMPARE(d.rampDur, 0.0125);
    QCOMPARE(d.levelDbFs, -20.0);
    // The transform follows the stimuli as built: the longer one's length.
    QCOMPARE(w.nFFT, (QVector<qint64>{26460, 26460}));
    // 26460 points at 44100 samples per second again last 0.6 s, so the bins stay 1.6667 Hz wide
    // and 1200 of them still reach 2000 Hz.
    QCOMPARE(w.data.nFreqPointsToPlot, (QVector<int>{1200, 1200}));
}

// A count above the number of reversals is corrected, not refused: 20 of 14 becomes 14 without a
// box. A count of 0, in contrast, gets the "Warning" box, as badInputRefused() checks.
void TestMainWindow::reversalsToCalcCapped()
{
    ModalAnswer boxes;
    MainWindow w;
    w.lineEditNReversalsToCalc->setText("20");
    w.pushButtonView->click();
    QVERIFY(boxes.seen().isEmpty());
    QCOMPARE(w.data.nReversalsToCalc, 14);
    // The field must show the corrected number too, or the panel would disagree with the data in
    // use.
    QCOMPARE(w.lineEditNReversalsToCalc->text(), QString("14"));
}

// Of the refused pair, the choice made last gives way. Here that is the main parameter, so the
// noise stays and the parameter returns to modulation depth.
void TestMainWindow::noiseRefusesCarrierFrequency()
{
    ModalAnswer boxes;
    MainWindow w;
    w.comboBoxMainParameter->setCurrentIndex(0); // "carrier frequency" with "noise"
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Conflicting Parameters"));
    QCOMPARE(boxes.seen()[0].text,
             QString("The sound type 'noise' is incompatible with the internal parameter "
                     "'carrier frequency'. Internal parameter will be changed to 'modulation "
                     "depth'"));
    QCOMPARE(w.comboBoxMainParameter->currentIndex(), 1);
    // The data and the start values must return along with the list; otherwise the panel would
    // show modulation depth with the deviant of another parameter.
    QCOMPARE(w.data.mainParameter, 1);
    QCOMPARE(w.lineEditMdDev->text(), QString("50.0000"));
    QCOMPARE(w.lineEditFdDev->text(), QString("0.0000"));
}

// The same refused pair reached from the other side: the sound type is chosen last, so the sound
// type is put back and carrier frequency stays.
void TestMainWindow::carrierFrequencyRefusesNoise()
{
    ModalAnswer boxes;
    MainWindow w;
    // The sinusoid has to come first. Choosing carrier frequency while the noise is still set
    // would raise the box before the step under test.
    w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(0);
    QVERIFY(boxes.seen().isEmpty());
    w.comboBoxSoundType->setCurrentIndex(1);
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Conflicting Parameters"));
    QCOMPARE(boxes.seen()[0].text,
             QString("The sound type 'noise' is incompatible with the internal parameter "
                     "'carrier frequency'. Sound type will be changed to 'sinusoid'"));
    QCOMPARE(w.comboBoxSoundType->currentIndex(), 0);
    QCOMPARE(w.data.soundType, 0);
    // The name is checked after the refusal, since it must follow the sound type put back and not
    // the noise chosen for a moment.
    QCOMPARE(w.lineEditFileName->text(), QString("SUB001_test001_sinusoid_carrier frequency.txt"));
}

void TestMainWindow::carrierFrequencyWithSinusoid()
{
    MainWindow w;
    w.comboBoxSoundType->setCurrentIndex(0);
    w.comboBoxMainParameter->setCurrentIndex(0);
    // Choosing the parameter sets its start values: the deviant lies 50 Hz below the 1000 Hz
    // standard, at 950, and the depth goes to 0 so that it no longer marks the deviant.
    QCOMPARE(w.lineEditCfDev->text(), QString("950.00"));
    QCOMPARE(w.lineEditFdDev->text(), QString("50.0000"));
    QCOMPARE(w.lineEditMdDev->text(), QString("0.0000"));
    // No "View" has been clicked: the choice itself writes the start values to the data.
    QCOMPARE(w.data.cf[1], 950.0);
    QCOMPARE(w.lineEditFileName->text(), QString("SUB001_test001_sinusoid_carrier frequency.txt"));
}

void TestMainWindow::fileNameFollowsFields_data()
{
    QTest::addColumn<QString>("subCode");
    QTest::addColumn<QString>("sesNum");
    QTest::addColumn<int>("sesType");
    QTest::addColumn<QString>("fileName");
    // Session numbers are padded with zeros to three digits: 7 becomes 007 and 42 becomes 042.
    QTest::newRow("session 7") << "SUB001"
                               << "7" << 1 << "SUB001_test007_noise_modulation depth.txt";
    QTest::newRow("session 42") << "SUB001"
                                << "42" << 1 << "SUB001_test042_noise_modulation depth.txt";
    QTest::newRow("session 1234, never cut")
        << "SUB001"
        << "1234" << 1 << "SUB001_test1234_noise_modulation depth.txt";
    // While typing, text that is not a number counts as session 0 in the name and raises no box.
    // The refusal comes with "View", as the session rows of badInputRefused_data() show.
    QTest::newRow("unparsed session reads 0")
        << "SUB001"
        << "x" << 1 << "SUB001_test000_noise_modulation depth.txt";
    // Session type 0 is practice and 1 is test; the word goes into the name in front of the
    // number.
    QTest::newRow("new subject, practice")
        << "AB"
        << "1" << 0 << "AB_practice001_noise_modulation depth.txt";
}

void TestMainWindow::fileNameFollowsFields()
{
    QFETCH(QString, subCode);
    QFETCH(QString, sesNum);
    QFETCH(int, sesType);
    QFETCH(QString, fileName);
    MainWindow w;
    w.lineEditSubCode->setText(subCode);
    w.lineEditSesNum->setText(sesNum);
    w.comboBoxSesType->setCurrentIndex(sesType);
    // At once, without "View".
    QCOMPARE(w.lineEditFileName->text(), fileName);
    QCOMPARE(w.data.fileName, fileName);
    // A duration typed in changes nothing before "View".
    w.lineEditDurStd->setText("300");
    // Still the 600 ms of the start, in seconds; the typed 300 would be 0.3.
    QCOMPARE(w.data.dur[0], 0.6);
}

// Follows the buttons and the two windows through a run, its end and a second run, then checks
// that the listener window of the first run is cut off from the main window in both directions.
void TestMainWindow::viewAndGoStates()
{
    // "Go" needs an output device to open the listener window. TestLaunch::goWithoutSoundServer()
    // covers the other case, which ends in a "Warning" box.
    SKIP_WITHOUT_SOUND_SERVER();
    MainWindow w;
    w.show();
    QVERIFY(w.pushButtonView->isEnabled());
    // "Go" stays disabled until "View" has read the panel, at the start and again after each run.
    QVERIFY(!w.pushButtonGo->isEnabled());
    w.pushButtonView->click();
    QVERIFY(w.pushButtonGo->isEnabled());
    w.pushButtonGo->click();
    QVERIFY(!w.pushButtonGo->isEnabled());
    QVERIFY(!w.isEnabled());
    QVERIFY(w.subjectWindow);
    QVERIFY(w.subjectWindow->isVisible());
    // The listener's window answers although the main window is locked.
    QVERIFY(w.subjectWindow->isEnabled());

    // Closing the listener window (confirmed) returns to idle.
    SubjectWindow *first = w.subjectWindow;
    // Called by name through the meta-object, which reaches a slot whatever its access. The name
    // is looked up at run time, so renaming the slot still compiles and shows only in the checks
    // below.
    QMetaObject::invokeMethod(&w, "refreshMainWindow");
    QVERIFY(w.isEnabled());
    QVERIFY(w.pushButtonView->isEnabled());
    QVERIFY(!w.pushButtonGo->isEnabled());

    // A second run: only the newest listener window is connected.
    w.pushButtonView->click();
    w.pushButtonGo->click();
    // The first window has not been deleted, so its address cannot have been given to the second
    // one and comparing the pointers is enough.
    QVERIFY(w.subjectWindow != first);
    // The old window no longer hears the main window...
    first->setEnabled(true);
    // The connected window answers this signal by disabling itself. The old one was enabled just
    // before, so a connection left over would show as a lost enabled state.
    emit w.soundPlaying(1);
    QVERIFY2(first->isEnabled(), "the old listener window still follows the intervals");
    QVERIFY(!w.subjectWindow->isEnabled());
    // ...and the main window no longer hears it.
    emit first->subjectResponded(0);
    // An answer that arrived from the old window would be counted as a trial of the new run.
    QCOMPARE(w.data.nTrials, 0);
    // The old window is still a child of the main window, so the checks above worked on a live
    // object.
    QCOMPARE(w.findChildren<SubjectWindow *>().size(), 2);
}

// Each row puts one bad text into an otherwise valid panel. The name is a key of field(), and the
// message need only be the beginning of the box's text.
void TestMainWindow::badInputRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("sampling rate 0") << "fs"
                                     << "0"
                                     << "Sampling rate";
    QTest::newRow("sampling rate not a number") << "fs"
                                                << "fast"
                                                << "Sampling rate";
    QTest::newRow("negative duration") << "durStd"
                                       << "-600"
                                       << "Duration (ms) of the standard";
    QTest::newRow("zero deviant duration") << "durDev"
                                           << "0"
                                           << "Duration (ms) of the deviant";
    QTest::newRow("zero carrier") << "cfStd"
                                  << "0"
                                  << "Carrier frequency (Hz) of the standard";
    // At the default sampling rate of 40000 the highest frequency that can be represented is 20000
    // Hz.
    QTest::newRow("carrier above Nyquist") << "cfDev"
                                           << "30000"
                                           << "Carrier frequency (Hz) of the deviant";
    QTest::newRow("negative modulation rate") << "fmStd"
                                              << "-4"
                                              << "Modulation frequency (Hz) of the standard";
    QTest::newRow("depth 150 %") << "mdStd"
                                 << "150"
                                 << "Modulation depth (%) of the standard";
    // The limit comes from another field: 1500 Hz would be 1.5 times the 1000 Hz carrier.
    QTest::newRow("difference above carrier") << "fdStd"
                                              << "1500"
                                              << "Frequency difference (Hz) of the standard";
    QTest::newRow("zero reversals") << "nReversals"
                                    << "0"
                                    << "Number of reversals";
    QTest::newRow("negative reversals") << "nReversals"
                                        << "-3"
                                        << "Number of reversals";
    QTest::newRow("beyond step table") << "nReversals"
                                       << "500"
                                       << "Number of reversals";
    QTest::newRow("zero reversals to calculate") << "nReversalsToCalc"
                                                 << "0"
                                                 << "Reversals to calculate";
    QTest::newRow("negative silence") << "silentInterval"
                                      << "-1"
                                      << "Silent interval (ms)";
    QTest::newRow("negative ramps") << "ramps"
                                    << "-1"
                                    << "Ramps (ms) must be from 0 to 300 ms";
    // The two ramps share the stimulus: half of the 600 ms duration is 300 ms, so 300.01 is just
    // too long.
    QTest::newRow("ramps beyond half the duration") << "ramps"
                                                    << "300.01"
                                                    << "Ramps (ms) must be from 0 to 300 ms";
    // 0 dB FS is full scale and the upper end of the range, so a valid level is zero or negative.
    QTest::newRow("level above full scale") << "level"
                                            << "0.5"
                                            << "Level (dB FS) must be from -100 to 0 dB FS.";
    QTest::newRow("level below -100 dB FS") << "level"
                                            << "-100.5"
                                            << "Level (dB FS) must be from -100 to 0 dB FS.";
    // Not a number at all: said so, not a range.
    QTest::newRow("session a word") << "sesNum"
                                    << "abc"
                                    << "Session is not a number (\"abc\").";
    QTest::newRow("session empty") << "sesNum"
                                   << ""
                                   << "Session is not a number";
    // A number, but not a whole one, so the message differs from that for "abc".
    QTest::newRow("session 1.5") << "sesNum"
                                 << "1.5"
                                 << "Session must be a whole number";
    // Numbers are read with a decimal point. A comma must be refused, not read as 1000 or as
    // 10005; the message quotes the text as typed.
    QTest::newRow("carrier with a decimal comma")
        << "cfStd"
        << "1000,5"
        << "Carrier frequency (Hz) of the standard is not a number (\"1000,5\").";
    QTest::newRow("reversals a word") << "nReversals"
                                      << "many"
                                      << "Number of reversals is not a number";
    QTest::newRow("level with a decimal comma") << "level"
                                                << "-3,5"
                                                << "Level (dB FS) is not a number";
    // A subject code that would name another folder or a special file.
    QTest::newRow("subject code with /") << "subCode"
                                         << "A/B 01"
                                         << "Subject code must not contain \"/\"";
    QTest::newRow("subject code with \\") << "subCode"
                                          << "A\\B"
                                          << "Subject code must not contain \"\\\"";
    // A tab cannot be seen in a message, so the box names it by its code point.
    QTest::newRow("subject code with a tab")
        << "subCode"
        << "A\tB"
        << "Subject code must not contain the control character U+0009";
    QTest::newRow("subject code with a newline")
        << "subCode"
        << "AB\n"
        << "Subject code must not contain the control character U+000A";
    QTest::newRow("subject code .") << "subCode"
                                    << "."
                                    << "Subject code must not be \".\"";
    QTest::newRow("subject code empty")
        << "subCode"
        << ""
        << "Subject code must not be empty (it becomes part of the results file's name).";
    // Blanks alone count as empty, although the field does hold text.
    QTest::newRow("subject code blank") << "subCode"
                                        << "  "
                                        << "Subject code must not be empty";
    QTest::newRow("subject code ..") << "subCode"
                                     << ".."
                                     << "Subject code must not be \"..\"";
    // The "Track" group on the "Options" tab.
    QTest::newRow("target 50 %") << "trackTarget"
                                 << "50"
                                 << "The target must lie between 51 and 95 % correct.";
    QTest::newRow("target a word") << "trackTarget"
                                   << "high"
                                   << "Target (% correct) is not a number (\"high\").";
    // Both step fields share one range and one message, so this row and the next expect the same
    // words.
    QTest::newRow("step 0 dB") << "trackStep"
                               << "0"
                               << "Each step must lie between 0.1 and 10 dB.";
    QTest::newRow("fine step 12 dB") << "trackStepFine"
                                     << "12"
                                     << "Each step must lie between 0.1 and 10 dB.";
    // Just past the upper end. 0 is a valid entry and means no limit.
    QTest::newRow("trial limit 1001") << "trackTrialLimit"
                                      << "1001"
                                      << "The trial limit must lie between 0 (none) and 1000.";
    QTest::newRow("trial limit 2.5") << "trackTrialLimit"
                                     << "2.5"
                                     << "Stop after trials is not a whole number (\"2.5\").";
}

// A refused input must leave the settings as they were, for "View" and for "Go" alike, and must
// not start a run.
void TestMainWindow::badInputRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ModalAnswer boxes;
    MainWindow w;
    w.show();
    // A click on a disabled button does nothing. Without this step the "Go" click below would
    // raise no second box, and the test would not reach the check made by "Go" itself.
    w.pushButtonView->click(); // a valid "View" first: Go is enabled
    // Taken after the valid "View", so any later difference comes from the refused input.
    const QString before = settings(w.data);

    field(w, name)->setText(text);
    w.pushButtonView->click();
    QCOMPARE(boxes.seen().size(), 1);
    QCOMPARE(boxes.seen()[0].title, QString("Warning"));
    QVERIFY2(boxes.seen()[0].text.startsWith(message), qPrintable(boxes.seen()[0].text));
    // Nothing may be taken over in part: fields that are valid must not reach the data ahead of
    // the refusal either.
    QCOMPARE(settings(w.data), before);

    // "Go" reads the panel again instead of relying on the last "View", hence a second box for the
    // same text.
    w.pushButtonGo->click();
    QCOMPARE(boxes.seen().size(), 2);
    QCOMPARE(boxes.seen()[1].title, QString("Warning"));
    QCOMPARE(settings(w.data), before);
    QVERIFY2(!w.subjectWindow, "a refused Go opens no listener window");
    QVERIFY(w.isEnabled());
}

// Here the name is the widget's object name, not a key of field(), and a message must match the
// whole text of the box.
void TestMainWindow::methodFields_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: taken
    QTest::newRow("transformed: 3 in a row")
        << int(TrackMethod::TransformedUpDown) << "lineEditCorrectInRow"
        << "3"
        << "";
    QTest::newRow("transformed: 5 in a row")
        << int(TrackMethod::TransformedUpDown) << "lineEditCorrectInRow"
        << "5"
        << "Correct in a row to step down must be a whole number from 1 to 4.";
    QTest::newRow("transformed: a word")
        << int(TrackMethod::TransformedUpDown) << "lineEditCorrectInRow"
        << "two"
        << "Correct in a row to step down is not a whole number (\"two\").";
    // A field that does not belong to the chosen method is not read, so bad text in it must not
    // block "View".
    QTest::newRow("weighted: a word in the transformed field")
        << int(TrackMethod::WeightedUpDown) << "lineEditCorrectInRow"
        << "two"
        << "";
    // Blanks around the commas do not matter: the list reads as 2, 4, 8, 16.
    QTest::newRow("constant: values")
        << int(TrackMethod::ConstantStimuli) << "lineEditConstantValues"
        << "2, 4,8 , 16"
        << "";
    QTest::newRow("constant: a word among the values")
        << int(TrackMethod::ConstantStimuli) << "lineEditConstantValues"
        << "2, x, 8"
        << "Values is not a list of numbers (\"2, x, 8\").";
    QTest::newRow("constant: 0 %") << int(TrackMethod::ConstantStimuli) << "lineEditConstantValues"
                                   << "0, 10"
                                   << "Values must each be a number above 0.";
    // The upper limit depends on the main parameter. The window starts with modulation depth,
    // where 100 % is the most there is.
    QTest::newRow("constant: beyond 100 %")
        << int(TrackMethod::ConstantStimuli) << "lineEditConstantValues"
        << "50, 120"
        << "Values must each lie above 0 and at most 100 % depth.";
    QTest::newRow("constant: 101 presentations")
        << int(TrackMethod::ConstantStimuli) << "lineEditPresentations"
        << "101"
        << "Presentations of each must be a whole number from 1 to 100.";
    // Replaces the 60 trials that the field shows when psi is chosen.
    QTest::newRow("psi: 40 trials") << int(TrackMethod::Psi) << "lineEditTrackTrialLimit"
                                    << "40"
                                    << "";
}

// Each method's fields are enabled with it, read by "View" into the track's
// rule, and a bad value gets the "Warning" box that names it.
void TestMainWindow::methodFields()
{
    QFETCH(int, method);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, message);
    ModalAnswer boxes;
    MainWindow w;
    w.show();
    TrackOptions &t = *w.trackOptions;
    // The row's method number is used directly as the list index, so the list must have one entry
    // per method, in the order of TrackMethod.
    QCOMPARE(t.comboBoxMethod->count(), trackMethodNames().size());
    t.comboBoxMethod->setCurrentIndex(method);
    QCOMPARE(t.lineEditCorrectInRow->isEnabled(), method == int(TrackMethod::TransformedUpDown));
    QCOMPARE(t.lineEditConstantValues->isEnabled(), method == int(TrackMethod::ConstantStimuli));
    QCOMPARE(t.lineEditPresentations->isEnabled(), method == int(TrackMethod::ConstantStimuli));
    // Relies on the order of the enum: methods up to TransformedUpDown use the step sizes and
    // those after it do not. A method added to the enum has to fit this split.
    QCOMPARE(t.lineEditStep->isEnabled(), method <= int(TrackMethod::TransformedUpDown));
    // psi ends at its trials: 60 unless set.
    QCOMPARE(t.lineEditTrialLimit->text(), method == int(TrackMethod::Psi) ? "60" : "0");
    // Finds the field by object name and gives a null pointer when none matches, so the names in
    // the table must be exact.
    QLineEdit *edit = t.findChild<QLineEdit *>(name);
    // Kept for the last check: the field must be in the same state once the panel has been filled
    // again.
    const bool enabled = edit->isEnabled();
    edit->setText(text);
    w.pushButtonView->click();
    if (!message.isEmpty()) {
        QCOMPARE(boxes.seen().size(), 1);
        QCOMPARE(boxes.seen()[0].title, QString("Warning"));
        QCOMPARE(boxes.seen()[0].text, message);
        return;
    }
    // value(0) gives an empty entry when the list is empty, whereas [0] would be out of range. The
    // message may be evaluated even when the check holds.
    QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().value(0).text));
    const TrackRule &r = w.data.track;
    QCOMPARE(int(r.method), method);
    if (method == int(TrackMethod::TransformedUpDown))
        QCOMPARE(r.correctInRow, 3);
    // The word typed into the field must not have changed the rule, which keeps its default count.
    if (method == int(TrackMethod::WeightedUpDown))
        QCOMPARE(r.correctInRow, TrackRule().correctInRow); // not its field
    if (method == int(TrackMethod::ConstantStimuli))
        QCOMPARE(r.constantValues, (QVector<double>{2, 4, 8, 16}));
    if (method == int(TrackMethod::Psi))
        QCOMPARE(trialLimitOf(r), 40);
    // Shown again from data as read.
    t.showRule(TrackRule());
    // The panel is now back at the first method while the data still hold the row's rule, so what
    // fillPanel() shows next can only come from the data.
    QCOMPARE(t.comboBoxMethod->currentIndex(), 0);
    w.fillPanel();
    QCOMPARE(t.comboBoxMethod->currentIndex(), method);
    QCOMPARE(edit->isEnabled(), enabled);
}

// The list of reversal values must grow and shrink with the count: from 14 to 40 and then to 3.
// Comparing with a list of zeros checks the length and the cleared contents at once.
void TestMainWindow::reversalValuesFollowCount()
{
    MainWindow w;
    w.lineEditNReversals->setText("40");
    w.pushButtonView->click();
    QCOMPARE(w.data.reversalValues, QVector<double>(40, 0.0));
    w.lineEditNReversals->setText("3");
    w.pushButtonView->click();
    QCOMPARE(w.data.reversalValues, QVector<double>(3, 0.0));
    // The 8 reversals to calculate set at start exceed 3, so they are capped as in
    // reversalsToCalcCapped().
    QCOMPARE(w.data.nReversalsToCalc, 3);
}

// The listener's rows on the "Options" tab: whole on a laptop screen, today's
// behaviour by default, and read by "View" like the other rows.
void TestMainWindow::listenerRows()
{
    MainWindow w;
    w.setGeometry(
        windowGeometry(QSize(1366, 768), true, w.windowWidthFactor, w.windowHeightFactor, w.pos()));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Widgets on a tab that is not in front are not visible, so the page has to be chosen before
    // the loop.
    w.tabWidgetSide->setCurrentWidget(w.pageOptions);
    const QList<QWidget *> rows = {
        w.listenerOptions->labelFeedback, w.listenerOptions->comboBoxFeedback,
        w.listenerOptions->labelListenerScreen, w.listenerOptions->comboBoxListenerScreen,
        w.listenerOptions->checkBoxFullScreen};
    const QRect page = w.pageOptions->rect();
    for (QWidget *r : rows) {
        QVERIFY2(r->isVisible(), qPrintable(describe(r)));
        // The rows sit inside another widget on the page, so their own geometry is relative to
        // that one. Mapping the top left corner gives the position on the page.
        const QRect inPage(r->mapTo(w.pageOptions, QPoint()), r->size());
        QVERIFY2(page.contains(inPage), qPrintable(describe(r) + " outside the Options tab"));
        QVERIFY2(r->height() >= r->minimumSizeHint().height(), qPrintable(describe(r)));
    }
    // Object names are what findChild() looks widgets up by, and the keys of the remembered panel
    // have the same form, so they are pinned like the visible texts.
    QCOMPARE(w.listenerOptions->comboBoxFeedback->objectName(), QString("comboBoxFeedback"));
    QCOMPARE(w.listenerOptions->comboBoxListenerScreen->objectName(),
             QString("comboBoxListenerScreen"));
    QCOMPARE(w.listenerOptions->checkBoxFullScreen->objectName(), QString("checkBoxFullScreen"));

    QCOMPARE(w.listenerOptions->comboBoxFeedback->count(), 2);
    QCOMPARE(w.listenerOptions->comboBoxFeedback->itemText(0), QString("none"));
    QCOMPARE(w.listenerOptions->comboBoxFeedback->itemText(1), QString("after each answer"));
    QCOMPARE(w.listenerOptions->comboBoxFeedback->currentIndex(), 0);
    const QScreen *primary = QGuiApplication::primaryScreen();
    // The entry is built from the real screen: its number counted from 1, its name, then width and
    // height around a multiplication sign, as in "1: name 1366×768".
    QCOMPARE(w.listenerOptions->comboBoxListenerScreen->currentText(),
             QString("1: %1 %2\u00d7%3")
                 .arg(primary->name())
                 .arg(primary->geometry().width())
                 .arg(primary->geometry().height()));
    QVERIFY(!w.listenerOptions->checkBoxFullScreen->isChecked());
    w.pushButtonView->click();
    QCOMPARE(w.data.feedback, 0);
    // The list shows the primary screen by default, yet the data hold an empty name and not that
    // screen's name.
    QCOMPARE(w.data.listenerScreen, QString());
    QCOMPARE(w.data.fullScreen, false);

    w.listenerOptions->comboBoxFeedback->setCurrentIndex(1);
    w.listenerOptions->checkBoxFullScreen->setChecked(true);
    // A second "View" on the same window shows that the rows are read again each time and not just
    // once.
    w.pushButtonView->click();
    QCOMPARE(w.data.feedback, 1);
    QCOMPARE(w.data.fullScreen, true);
}

// The class with Q_OBJECT is defined in this .cpp and not in a header, so the generated moc code
// has to be included here, after the class.
FDMD_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
