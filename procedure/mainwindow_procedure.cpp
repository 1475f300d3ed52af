#include "mainwindow.h"
#include "staircase.h"

#include <QLineEdit>

void MainWindow::updateMainwindow(int) {}
void MainWindow::genRandomSequence() {}
void MainWindow::updateReversal() {}
void MainWindow::updateMD() {}

void MainWindow::resetMdFdCf()
{
    resetDeviantStart(data.mainParameter, data.md, data.fd, data.cf);
    lineEditMdDev->setText(QString::number(data.md[1] * 100, 'f', 4));
    lineEditFdDev->setText(QString::number(data.fd[1] * data.cf[0], 'f', 4));
    lineEditCfDev->setText(QString::number(data.cf[1], 'f', 2));
}

void MainWindow::computeResults() {}
void MainWindow::finishIt() {}
