#include "mainwindow.h"
#include "resultsfile.h"

#include <QDebug>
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

void MainWindow::writeDataToTxt()
{
    const QByteArray bytes = resultsText(data.records, data.mainParameter, data.cf[0]);
    // The run's data exist only here: keep asking until they are saved or the
    // experimenter confirms that they may be lost.
    for (;;) {
        QString selectedFilter("Text files (*.txt)");
        const QString path =
            QFileDialog::getSaveFileName(this, "Save a file", data.filePath + "/" + data.fileName,
                                         "All files (*.*);; Text files (*.txt)", &selectedFilter,
                                         QFileDialog::DontConfirmOverwrite);

        if (path.isEmpty()) {
            const auto answer = QMessageBox::question(
                this, "Warning",
                "The data of this run have not been saved.\nDo you want to discard them?",
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer == QMessageBox::Yes) {
                qWarning() << "Results discarded by the experimenter:" << data.records.size()
                           << "records";
                return;
            }
            continue;
        }

        const QFileInfo chosen(path);
        data.filePath = chosen.path();
        data.fileName = chosen.fileName();

        const QString problem = writeResultsFile(path, bytes);
        if (problem.isEmpty()) {
            qDebug() << "Results written to" << path;
            return;
        }
        qWarning().noquote() << "Results file" << path << problem;
        QMessageBox::warning(this, "Warning", "could not open file for writing \r\n" + path,
                             QMessageBox::Ok, QMessageBox::NoButton);
    }
}
