#include "mainwindow.h"

#include "audiobytes.h"
#include "description.h"
#include "outputchoice.h"
#include "resultsfile.h"
#include "runfiles.h"
#include "toolkit.h"

#include <QAudioDeviceInfo>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

void MainWindow::updateFileName()
{
    data.fileName = resultsFileName(data.subCode, data.sesTypes.value(data.sesType), data.sesNum,
                                    data.soundTypes.value(data.soundType),
                                    data.mainParameters.value(data.mainParameter));
    lineEditFileName->setText(data.fileName);
}

bool saveRunWithDialog(QWidget *parent, Data &run, DescriptionRun info)
{
    const QByteArray bytes = resultsText(run.records, run.mainParameter, run.cf[0]);
    // The run's data exist only here and in its journal: keep asking until
    // they are saved or the experimenter confirms that they may be lost.
    // A results folder that does not exist yet is made now, so that the
    // dialog opens in it; where it cannot be, at its nearest existing parent.
    if (!run.filePath.isEmpty() && !QFileInfo(run.filePath).isDir()) {
        if (QDir().mkpath(run.filePath))
            qDebug().noquote() << "Results folder created:" << run.filePath;
        else
            qWarning().noquote() << "Results folder cannot be created:" << run.filePath;
    }
    const QString folder = nearestExistingFolder(run.filePath);
    // Another run's results are never offered for replacing.
    QString proposed = QDir(folder).filePath(freeResultsFileName(folder, run.fileName));
    for (;;) {
        QString selectedFilter("Text files (*.txt)");
        // The replacing question is ours, as it must cover the description too.
        const QString path = QFileDialog::getSaveFileName(
            parent, "Save a file", proposed, "All files (*.*);; Text files (*.txt)",
            &selectedFilter, QFileDialog::DontConfirmOverwrite);

        if (path.isEmpty()) {
            const auto answer = QMessageBox::question(
                parent, "Warning",
                "The data of this run have not been saved.\nDo you want to discard them?",
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer == QMessageBox::Yes) {
                qWarning() << "Results discarded by the experimenter:" << run.records.size()
                           << "records";
                return false;
            }
            continue;
        }

        const QFileInfo chosen(path);
        proposed = path;
        if (chosen.exists() || QFileInfo::exists(descriptionPath(path))) {
            const auto replace = QMessageBox::question(
                parent, "Save a file",
                QString("\"%1\" or its description already exists in %2.\n"
                        "Do you want to replace them?")
                    .arg(chosen.fileName(), QDir::toNativeSeparators(chosen.path())),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (replace != QMessageBox::Yes)
                continue;
            qWarning().noquote() << "Replacing" << path << "on the experimenter's word";
        }
        run.filePath = chosen.path();
        run.fileName = chosen.fileName();

        const QString problem = writeResultsFile(path, bytes);
        if (!problem.isEmpty()) {
            qWarning().noquote() << "Results file" << path << problem;
            QMessageBox::warning(parent, "Warning", "could not open file for writing \r\n" + path,
                                 QMessageBox::Ok, QMessageBox::NoButton);
            continue;
        }
        qDebug() << "Results written to" << path;

        info.resultsFile = chosen.fileName();
        info.finished = QDateTime::currentDateTime();
        const QString described = writeDescriptionFile(path, run, info);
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
}

DescriptionRun describeRun(const MainWindow &w, bool completed)
{
    DescriptionRun info;
    info.programVersion = FDMD_VERSION;
    info.started = w.runStarted.isValid() ? w.runStarted : QDateTime::currentDateTime();
    info.completed = completed;
    info.device =
        w.playedDevice.isEmpty() ? outputDevice(w.data.outputDevice).deviceName() : w.playedDevice;
    info.sampleRate = sampleRateHz(w.wavFs);
    info.seed = w.runStarted.isValid() ? w.runSeed : randomSeed();
    info.resumed = w.runResumes;
    return info;
}

bool MainWindow::writeDataToTxt()
{
    return saveRunWithDialog(this, data, describeRun(*this, data.reversalCount >= data.nReversals));
}
