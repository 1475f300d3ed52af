#include "mainwindow.h"
#include "resultsfile.h"

#include <QLineEdit>

void MainWindow::updateFileName()
{
    data.fileName = resultsFileName(data.subCode, data.sesTypes.value(data.sesType), data.sesNum,
                                    data.soundTypes.value(data.soundType),
                                    data.mainParameters.value(data.mainParameter));
    lineEditFileName->setText(data.fileName);
}

void MainWindow::writeDataToTxt() {}
