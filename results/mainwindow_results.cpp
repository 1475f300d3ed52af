#include "mainwindow.h"

#include "audiobytes.h"
#include "description.h"
#include "outputchoice.h"
#include "playbackchecker.h"
#include "resultsfile.h"
#include "runanalysis.h"
#include "runfiles.h"
#include "runjournal.h"
#include "toolkit.h"
#include "trialsound.h"

#include <QAudioDeviceInfo>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryFile>

void MainWindow::updateFileName()
{
    data.fileName = resultsFileName(data.subCode, data.sesTypes.value(data.sesType), data.sesNum,
                                    data.soundTypes.value(data.soundType),
                                    data.mainParameters.value(data.mainParameter));
    lineEditFileName->setText(data.fileName);
}

namespace {
// Whether a file can be made in `folder`: tried, since permissions alone do
// not tell (root passes every check, yet cannot write in /proc).
bool canWriteIn(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(".fdmd-probe-XXXXXX"));
    return probe.open();
}

// A results folder that does not exist yet is made now, so that the dialog
// opens in it; where it cannot be, at its nearest existing parent, and where
// nothing can be written there, in the default results folder. Returns the
// path the dialog proposes: a name that replaces no other run's files.
QString proposedResultsPath(const Data &run)
{
    if (!run.filePath.isEmpty() && !QFileInfo(run.filePath).isDir()) {
        if (QDir().mkpath(run.filePath))
            qDebug().noquote() << "Results folder created:" << run.filePath;
        else
            qWarning().noquote() << "Results folder cannot be created:" << run.filePath;
    }
    QString folder = nearestExistingFolder(run.filePath);
    if (!canWriteIn(folder)) {
        qWarning().noquote() << "Nothing can be written in" << folder
                             << "; the save dialog opens in the default results folder";
        folder = defaultResultsFolder();
    }
    return QDir(folder).filePath(freeResultsFileName(folder, run.fileName));
}

// The replacing question is ours, as it must cover the description too.
bool mayReplace(QWidget *parent, const QString &path)
{
    const QFileInfo chosen(path);
    // Either file alone is enough to ask, since writeRunFiles writes both. With run.txt gone but
    // its description left, the question still comes.
    if (!chosen.exists() && !QFileInfo::exists(descriptionPath(path)))
        return true;
    const auto replace =
        QMessageBox::question(parent, "Save a file",
                              QString("\"%1\" or its description already exists in %2.\n"
                                      "Do you want to replace them?")
                                  .arg(chosen.fileName(), QDir::toNativeSeparators(chosen.path())),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (replace != QMessageBox::Yes)
        return false;
    qWarning().noquote() << "Replacing" << path << "on the experimenter's word";
    return true;
}

bool discardConfirmed(QWidget *parent, const Data &run)
{
    const auto answer = QMessageBox::question(
        parent, "Warning",
        "The data of this run have not been saved.\nDo you want to discard them?",
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    qWarning() << "Results discarded by the experimenter:" << run.records.size() << "records";
    return true;
}
} // namespace

// True means the results file was written, even if its description failed; false means the
// experimenter agreed to lose the data. info is taken by value, so the caller's copy stays as it
// was, while run is changed.
bool saveRunWithDialog(QWidget *parent, Data &run, DescriptionRun info)
{
    // The run's data exist only here and in its journal: keep asking until
    // they are saved or the experimenter confirms that they may be lost.
    QString proposed = proposedResultsPath(run);
    for (;;) {
        QString selectedFilter("Text files (*.txt)");
        const QString path = QFileDialog::getSaveFileName(
            parent, "Save a file", proposed, "All files (*.*);; Text files (*.txt)",
            &selectedFilter, QFileDialog::DontConfirmOverwrite);
        // An empty path means the dialog was cancelled. Unless the loss is confirmed, the dialog
        // opens again.
        if (path.isEmpty()) {
            if (discardConfirmed(parent, run))
                return false;
            continue;
        }
        // Kept before the checks, so that after a refused replacement or a failed write the dialog
        // reopens at the user's choice and not at the first proposal.
        proposed = path;
        if (mayReplace(parent, path) && writeRunFiles(parent, path, run, info))
            return true;
    }
}

// Writes the results first and the description second. When the results fail, run is left
// untouched and no description is written, so the caller can try another path.
bool writeRunFiles(QWidget *parent, const QString &path, Data &run, DescriptionRun info,
                   const QString &whenNotWritten)
{
    const QString problem =
        writeResultsFile(path, resultsText(run.records, run.mainParameter, run.cf[0]));
    if (!problem.isEmpty()) {
        qWarning().noquote() << "Results file" << path << problem;
        QMessageBox::warning(parent, "Warning",
                             "could not open file for writing \r\n" + path + whenNotWritten,
                             QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    qDebug() << "Results written to" << path;
    const QFileInfo written(path);
    // Set before writeDescriptionFile, which is given run and info and so sees the name and folder
    // really used.
    run.filePath = written.path();
    run.fileName = written.fileName();
    info.resultsFile = written.fileName();
    info.finished = QDateTime::currentDateTime();
    const QString described = writeDescriptionFile(path, run, info);
    // Only a warning, and still true at the end: returning false would make saveRunWithDialog ask
    // again for results already on disk.
    if (!described.isEmpty()) {
        // The results themselves are safe; only their description is missing.
        qWarning().noquote() << "Description" << descriptionPath(path) << described;
        QMessageBox::warning(parent, "Warning",
                             "The results were saved, but their description could not be "
                             "written:\r\n" +
                                 descriptionPath(path),
                             QMessageBox::Ok, QMessageBox::NoButton);
    }
    return true;
}

DescriptionRun MainWindow::runDescription(bool completed) const
{
    const QString device = trialSound->playedDevice();
    DescriptionRun info = runJournal->describe(
        completed, device.isEmpty() ? outputDevice(data.outputDevice).deviceName() : device,
        sampleRateHz(wavFs));
    if (completed && (runAnalysis->isRunning() || runAnalysis->hasResult()))
        info.analysis = runAnalysis->object();
    info.playback = playbackChecker->descriptionObject();
    return info;
}

// data is passed by reference, so its folder and file name follow the place chosen in the dialog.
bool MainWindow::writeDataToTxt()
{
    return saveRunWithDialog(this, data, runDescription(runFinished(data)));
}
