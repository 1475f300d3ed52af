#pragma once

#include "data.h"
#include "description.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The line under the charts that lets the experimenter follow a run (the
// trial, the reversals and the deviant; after it the threshold), and a
// finished run that was not saved: "This run was not saved." with
// "Save run…", which writes it as a saved run would have been. Under the
// threshold, the fit of the finished run and its interval bias. The unsaved
// run's journal is kept until it is saved or the next run starts.
class RunStatus : public QWidget
{
    Q_OBJECT

public:
    explicit RunStatus(QWidget *parent = nullptr);

    void showProgress(const QString &text);
    // A finished run's fit and interval bias under its result; empty hides it.
    void showAnalysis(const QString &text);
    QString progress() const;

    // Keeps a finished run that was not saved, and its journal (closed).
    void keepUnsaved(const Data &run, const DescriptionRun &info, const QString &journalPath);
    bool hasUnsaved() const { return unsaved; }
    // The next run starts: the unsaved run and its journal go.
    void dropUnsaved();
    // "Save run…": the save dialog for the kept run; true once it is written.
    bool saveUnsaved();

    QLabel *labelProgress = nullptr;
    QLabel *labelAnalysis = nullptr;
    QLabel *labelUnsaved = nullptr;
    QPushButton *pushButtonSaveRun = nullptr;

private:
    void forget();
    bool unsaved = false;
    Data run;
    DescriptionRun info;
    QString journalPath;
};
