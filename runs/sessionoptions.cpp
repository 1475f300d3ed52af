/*
 * Builds a group box of buttons that saves and loads settings files and opens the runs window. The
 * panel is reached through the callbacks folder, readPanel and shownSettings, which must be set
 * before a button that uses them is clicked, because calling an empty std::function throws. Saving
 * goes from readPanel through a file dialog to writeResultsFile. Loading reads a file over a copy
 * of the shown settings and hands the result on through the settingsLoaded signal.
 */
#include "sessionoptions.h"

#include "resultsfile.h"
#include "runswindow.h"
#include "settingsfile.h"

#include <QDebug>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

SessionOptions::SessionOptions(QWidget *parent)
    : QGroupBox("Settings and runs", parent)
    , labelDefaults(new QLabel("Panel"))
    , pushButtonDefaults(new QPushButton("Defaults"))
    , labelSettingsFile(new QLabel("Settings file"))
    , pushButtonSaveSettings(new QPushButton("Save settings…"))
    , pushButtonLoadSettings(new QPushButton("Load settings…"))
    , labelRuns(new QLabel("Results folder"))
    , pushButtonRuns(new QPushButton("Runs…"))
{
    // The labels and buttons are created without a parent; adding them to this layout makes the
    // group box their parent, so it deletes them.
    auto *g = new QGridLayout(this);
    g->addWidget(labelDefaults, 0, 0);
    g->addWidget(pushButtonDefaults, 0, 1, 1, 2);
    g->addWidget(labelSettingsFile, 1, 0);
    g->addWidget(pushButtonSaveSettings, 1, 1);
    g->addWidget(pushButtonLoadSettings, 1, 2);
    g->addWidget(labelRuns, 2, 0);
    g->addWidget(pushButtonRuns, 2, 1, 1, 2);
    connect(pushButtonDefaults, &QPushButton::clicked, this, &SessionOptions::defaultsRequested);
    connect(pushButtonSaveSettings, &QPushButton::clicked, this, &SessionOptions::saveSettings);
    connect(pushButtonLoadSettings, &QPushButton::clicked, this, &SessionOptions::loadSettings);
    connect(pushButtonRuns, &QPushButton::clicked, this, &SessionOptions::showRuns);
}

void SessionOptions::saveSettings()
{
    // The panel is read as "View" reads it: refused input is named first.
    const std::optional<Data> settings = readPanel();
    if (!settings)
        return;
    const QString path =
        QFileDialog::getSaveFileName(this, "Save settings", folder() + "/settings.json",
                                     "Settings files (*.json);;All files (*)");
    if (path.isEmpty())
        return;
    // An empty string means the file was written; other text is the reason, which goes to the log
    // while the box names only the path.
    const QString problem = writeResultsFile(path, settingsFileText(*settings, FDMD_VERSION));
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Settings file" << path << problem;
        QMessageBox::warning(this, "Warning", "The settings could not be written to\n" + path,
                             QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    qDebug().noquote() << "Settings written to" << path;
}

void SessionOptions::loadSettings()
{
    const QString path =
        QFileDialog::getOpenFileName(this, "Load settings", folder(),
                                     "Settings files and run descriptions (*.json);;All files (*)");
    if (!path.isEmpty())
        loadSettingsFile(path);
}

bool SessionOptions::loadSettingsFile(const QString &path)
{
    // Reading into a local copy means that a file that fails partway leaves the panel as it was.
    Data loaded = shownSettings();
    const QString problem = readSettingsFile(path, loaded);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Settings not loaded:" << problem;
        QMessageBox::warning(this, "Warning", "The settings were not loaded.\n" + problem,
                             QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    emit settingsLoaded(loaded);
    qDebug().noquote() << "Settings loaded from" << path;
    return true;
}

void SessionOptions::showRuns()
{
    if (!runsWindow)
        runsWindow = new RunsWindow(this);
    // Set on each call and before refresh(), since the window is reused and the Filepath may have
    // changed since it was last opened.
    runsWindow->setFolder(folder());
    runsWindow->show();
    runsWindow->raise();
    runsWindow->activateWindow();
    runsWindow->refresh();
}
