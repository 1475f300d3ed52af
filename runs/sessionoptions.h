#pragma once

#include "data.h"

#include <QGroupBox>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class RunsWindow;

// The "Settings and runs" group of the "Options" tab: the panel's defaults,
// settings files written and read, and the runs window on the results folder.
class SessionOptions : public QGroupBox
{
    Q_OBJECT

public:
    explicit SessionOptions(QWidget *parent = nullptr);

    // The panel's Filepath: where the dialogs start and the runs are read.
    std::function<QString()> folder;
    // The panel read as "View" reads it, or nothing when it was refused
    // (after its box): what "Save settings…" writes.
    std::function<std::optional<Data>()> readPanel;
    // What a settings file is read over: what it does not hold stays so.
    std::function<Data()> shownSettings;

    // Loads a settings file or a run's description (settingsLoaded); false,
    // after one "Warning" box, when it cannot be used.
    bool loadSettingsFile(const QString &path);

    QLabel *labelDefaults = nullptr;
    QPushButton *pushButtonDefaults = nullptr;
    QLabel *labelSettingsFile = nullptr;
    QPushButton *pushButtonSaveSettings = nullptr;
    QPushButton *pushButtonLoadSettings = nullptr;
    QLabel *labelRuns = nullptr;
    QPushButton *pushButtonRuns = nullptr;
    RunsWindow *runsWindow = nullptr;

signals:
    // "Defaults": the panel as set-up showed it.
    void defaultsRequested();
    // Settings read from a file, for the panel to show.
    void settingsLoaded(const Data &settings);

private:
    void saveSettings();
    void loadSettings();
    // "Runs…": the runs window on the panel's Filepath.
    void showRuns();
};
