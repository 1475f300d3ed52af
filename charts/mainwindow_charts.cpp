#include "mainwindow.h"

#include <algorithm>

void MainWindow::updateNPointsToPlot()
{
    for (int i = 0; i < 2; ++i)
        data.nPointsToPlot[i] = std::min(sampleCount(data.fs, data.durToPlot[i]), data.nSamples[i]);
}

void MainWindow::genFFT() {}
void MainWindow::displayWav() {}
void MainWindow::displayFFT() {}
void MainWindow::updateWav() {}
void MainWindow::updateFFT() {}
void MainWindow::displayTrend() {}
void MainWindow::updateTrend() {}
void MainWindow::resetTrend() {}
