/*
 * Builds the rows for defaults, settings files and runs, and saves and restores the panel as a map
 * from control name to value. Everything that writes controls goes through showPanelState, which
 * blocks the signals of the main combo boxes and then does by hand most of what their handlers
 * would have done. restorePanel lays remembered values over the defaults, shows them and turns
 * back to its default whatever the controls refuse or panelProblem objects to. panelChanged then
 * carries an acceptable panel into the data, the stimuli and the plots. The object names given in
 * setupSessionRows are the keys of the map, so they must be set before a state is read or written.
 */
#include "mainwindow.h"

#include "chartdata.h"
#include "panelcheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtCharts/QValueAxis>

namespace {
// A choice changed by the program as a whole (restored, defaults, loaded)
// must not raise the reactions meant for the experimenter's own change: the
// conflict boxes and the reset of the deviant's start values.
bool quietly(QWidget *control, QWidget *options)
{
    // True only for combo boxes outside the options page. Line edits, check boxes and the controls
    // on that page still emit their signals when the program writes them.
    return qobject_cast<QComboBox *>(control) && !options->isAncestorOf(control);
}

QString shown(const QVariant &v)
{
    // Text is quoted so that an empty or blank value can still be seen in the log.
    return v.type() == QVariant::Bool ? (v.toBool() ? "true" : "false") : '"' + v.toString() + '"';
}
} // namespace

// The single buttons span two columns, so they line up with the Save and Load pair between them.
void MainWindow::setupSessionRows()
{
    labelDefaults = new QLabel("Panel");
    pushButtonDefaults = new QPushButton("Defaults");
    labelSettingsFile = new QLabel("Settings file");
    pushButtonSaveSettings = new QPushButton("Save settings…");
    pushButtonLoadSettings = new QPushButton("Load settings…");
    labelRuns = new QLabel("Results folder");
    pushButtonRuns = new QPushButton("Runs…");
    QGridLayout *g = gridLayoutSessions;
    g->addWidget(labelDefaults, 0, 0);
    g->addWidget(pushButtonDefaults, 0, 1, 1, 2);
    g->addWidget(labelSettingsFile, 1, 0);
    g->addWidget(pushButtonSaveSettings, 1, 1);
    g->addWidget(pushButtonLoadSettings, 1, 2);
    g->addWidget(labelRuns, 2, 0);
    g->addWidget(pushButtonRuns, 2, 1, 1, 2);
    connect(pushButtonDefaults, &QPushButton::clicked, this, &MainWindow::resetPanel);
    connect(pushButtonSaveSettings, &QPushButton::clicked, this, &MainWindow::saveSettings);
    connect(pushButtonLoadSettings, &QPushButton::clicked, this, &MainWindow::loadSettings);
    connect(pushButtonRuns, &QPushButton::clicked, this, &MainWindow::showRuns);

    // The remembered panel finds its controls by these names.
    const QList<QPair<QWidget *, const char *>> named = {
        {comboBoxSesType, "comboBoxSesType"},
        {comboBoxSoundType, "comboBoxSoundType"},
        {comboBoxMainParameter, "comboBoxMainParameter"},
        {comboBoxNoise, "comboBoxNoise"},
        {lineEditCfStd, "lineEditCfStd"},
        {lineEditFmStd, "lineEditFmStd"},
        {lineEditMdStd, "lineEditMdStd"},
        {lineEditFdStd, "lineEditFdStd"},
        {lineEditDurStd, "lineEditDurStd"},
        {lineEditCfDev, "lineEditCfDev"},
        {lineEditFmDev, "lineEditFmDev"},
        {lineEditMdDev, "lineEditMdDev"},
        {lineEditFdDev, "lineEditFdDev"},
        {lineEditDurDev, "lineEditDurDev"},
        {lineEditNReversals, "lineEditNReversals"},
        {lineEditNReversalsToCalc, "lineEditNReversalsToCalc"},
        {lineEditSilentInterval, "lineEditSilentInterval"},
        {lineEditFs, "lineEditFs"},
        {lineEditSubCode, "lineEditSubCode"},
        {lineEditSesNum, "lineEditSesNum"},
        {lineEditFilePath, "lineEditFilePath"},
        {lineEditFileName, "lineEditFileName"},
        {lineEditRamps, "lineEditRamps"},
        {lineEditLevel, "lineEditLevel"},
        {checkBoxSaveData, "checkBoxSaveData"},
        {checkBoxResetMdFd, "checkBoxResetMdFd"},
    };
    // These strings are the keys of PanelState. After a renaming, a value remembered under the old
    // name no longer finds its control: restorePanel logs it and the default stands.
    for (const auto &n : named)
        n.first->setObjectName(n.second);
}

QList<QWidget *> MainWindow::panelControls() const
{
    // The file name follows the naming fields; it is never typed.
    return ::panelControls(gridLayoutParameters, pageOptions, {lineEditFileName});
}

PanelState MainWindow::panelState() const
{
    return readPanel(panelControls());
}

// Writes the controls named in the state and leaves the others alone, which lets restorePanel
// change a single control with a map of one entry. Returns the names of the controls that did not
// take their value.
QStringList MainWindow::showPanelState(const PanelState &state)
{
    QStringList refused;
    for (QWidget *c : panelControls()) {
        const auto it = state.constFind(c->objectName());
        if (it == state.constEnd())
            continue;
        // Lives for one pass of the loop, so only the control being written is silenced. With a
        // null pointer the blocker does nothing.
        const QSignalBlocker blocker(quietly(c, pageOptions) ? c : nullptr);
        if (!writeControl(c, it.value()))
            refused << c->objectName();
    }
    // What the blocked reactions would have kept in step.
    data.sesType = comboBoxSesType->currentIndex();
    // The handler of the main parameter also calls resetMdFdCf. That step is left out here,
    // because it would work against the deviant's values just written.
    data.soundType = comboBoxSoundType->currentIndex();
    data.mainParameter = comboBoxMainParameter->currentIndex();
    enableNoiseRow();
    // A remembered task names its own axis before the first "View".
    if (axisYTrend)
        axisYTrend->setTitleText(trendAxisTitle(data.mainParameter, axisYTrend->titleText()));
    updateFileName();
    return refused;
}

// Returns the first objection as a sentence for the experimenter, or an empty string when the
// panel can be used. It opens no box, so restorePanel can call it again and again while trying
// values.
QString MainWindow::panelProblem() const
{
    const PanelValues v = panelValues();
    const QString problem = checkPanel(v);
    if (!problem.isEmpty())
        return problem;
    if (v.levelUnit == 1 && !chosenCalibration().valid())
        return "Level (dB SPL) needs a calibration of the chosen output and ear "
               "(\"Calibrate…\" on the Options tab).";
    if (comboBoxSoundType->currentIndex() == 1 && comboBoxMainParameter->currentIndex() == 0)
        return "The sound type 'noise' is incompatible with the internal parameter 'carrier "
               "frequency'.";
    return QString();
}

void MainWindow::panelChanged()
{
    // The order matters: getParameters opens a warning box when there is a problem, so asking
    // panelProblem first keeps a half-finished panel quiet. getParameters also fills the data that
    // genWav works from.
    if (!panelProblem().isEmpty() || !getParameters())
        return;
    genWav();
    displayWav();
    genFFT();
    displayFFT();
    pushButtonGo->setEnabled(false);
}

// Returns the names of the controls set back to their defaults, empty if all remembered values
// were kept. A control without a remembered value gets its default, since the wanted state starts
// as a copy of the defaults.
QStringList MainWindow::restorePanel(const PanelState &remembered)
{
    const PanelState before = panelState();
    PanelState wanted = panelDefaults;
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it) {
        if (wanted.contains(it.key()))
            wanted[it.key()] = it.value();
        else
            qDebug().noquote() << "Remembered panel: no control" << it.key() << "any more";
    }

    QStringList replaced;
    const auto replace = [&](const QString &name, const QString &why) {
        // Logged before the value is overwritten, while the wanted state still holds the rejected
        // one.
        qWarning().noquote() << "Remembered panel:" << name << shown(wanted.value(name))
                             << "replaced by its default" << shown(panelDefaults.value(name)) << "-"
                             << why;
        wanted[name] = panelDefaults.value(name);
        showPanelState({{name, wanted[name]}});
        replaced << name;
    };
    for (const QString &name : showPanelState(wanted))
        replace(name, "no such choice");

    // Which value fails the checks: the first whose default changes the
    // verdict. Values still equal to their defaults are not suspected.
    for (QString problem = panelProblem(); !problem.isEmpty(); problem = panelProblem()) {
        const PanelState now = panelState();
        QStringList suspects;
        for (QWidget *c : panelControls())
            if (now.value(c->objectName()) != panelDefaults.value(c->objectName()))
                suspects << c->objectName();
        QString culprit;
        for (const QString &s : qAsConst(suspects)) {
            showPanelState({{s, panelDefaults.value(s)}});
            const QString without = panelProblem();
            // Puts the tried value back, so that each suspect is judged alone against the
            // otherwise unchanged panel.
            showPanelState({{s, now.value(s)}});
            // A different problem counts as well as none: this value caused the first message, and
            // the next pass deals with the second.
            if (without != problem) {
                culprit = s;
                break;
            }
        }
        // No single value changes the message, for instance when two values each cause it on their
        // own. All suspects then go to their defaults, and there is nothing left to try.
        if (culprit.isEmpty()) {
            for (const QString &s : qAsConst(suspects))
                replace(s, problem);
            break;
        }
        replace(culprit, problem);
    }

    // Read back from the controls rather than taken from the wanted state, so the log and the
    // comparison use what the panel really holds.
    const PanelState after = panelState();
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (it.value() != before.value(it.key()))
            qInfo().noquote() << "Remembered panel:" << it.key() << shown(it.value());
    // The stimuli and plots are rebuilt only if the restored panel differs from the one shown
    // before.
    if (after != before)
        panelChanged();
    return replaced;
}

// Writes all defaults in one go, without the search for a culprit that restorePanel makes.
void MainWindow::resetPanel()
{
    showPanelState(panelDefaults);
    panelChanged();
    qDebug() << "Panel set to its defaults";
}
