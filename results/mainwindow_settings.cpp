/*
 * Writes the panel's settings to a JSON file and loads them back from such a file or from a run
 * description. Loading fills a copy of data, and showSettings makes it current only when reading
 * gave no problem, so a refused file leaves the settings in use unchanged.
 */
#include "mainwindow.h"

#include "resultsfile.h"
#include "settingsfile.h"

#include <QCheckBox>
#include <QDebug>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

void MainWindow::saveSettings()
{
    // The panel is read as "View" reads it: refused input is named first.
    if (!getParameters())
        return;
    const QString path = QFileDialog::getSaveFileName(this, "Save settings",
                                                      lineEditFilePath->text() + "/settings.json",
                                                      "Settings files (*.json);;All files (*)");
    if (path.isEmpty())
        return;
    // The results writer is used here too: it creates a missing folder, and an existing settings
    // file survives a failed write.
    const QString problem = writeResultsFile(path, settingsFileText(data, FDMD_VERSION));
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Settings file" << path << problem;
        QMessageBox::warning(this, "Warning", "The settings could not be written to\n" + path,
                             QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    qDebug().noquote() << "Settings written to" << path;
}

void MainWindow::loadSettings()
{
    const QString path =
        QFileDialog::getOpenFileName(this, "Load settings", lineEditFilePath->text(),
                                     "Settings files and run descriptions (*.json);;All files (*)");
    if (!path.isEmpty())
        loadSettingsFile(path);
}

// Returns false after telling the user why, with data and the panel as they were; true once the
// panel shows the loaded settings.
bool MainWindow::loadSettingsFile(const QString &path)
{
    Data loaded = data;
    // Not in a settings file: they stay as the panel shows them.
    loaded.filePath = lineEditFilePath->text();
    loaded.saveDataToFile = checkBoxSaveData->isChecked();
    const QString problem = readSettingsFile(path, loaded);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Settings not loaded:" << problem;
        QMessageBox::warning(this, "Warning", "The settings were not loaded.\n" + problem,
                             QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    showSettings(loaded);
    qDebug().noquote() << "Settings loaded from" << path;
    return true;
}

// data is set first because showChoices and fillPanel take no argument and work from the window's
// own state.
void MainWindow::showSettings(const Data &settings)
{
    data = settings;
    // No conflict box and no reset of the deviant: the file's own values.
    showChoices();
    fillPanel();
    panelChanged();
}
