#include "mainwindow.h"
#include "staircase.h"
#include "toolkit.h"

#include <QDebug>
#include <QLineEdit>

void MainWindow::updateMainwindow(int) {}
void MainWindow::genRandomSequence()
{
    data.stimPosition = randomInteger(2, 3);
    qDebug() << "stimPosition: " << data.stimPosition;
    stimSequence.fill(false);
    stimSequence[data.stimPosition - 1] = true;
}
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
