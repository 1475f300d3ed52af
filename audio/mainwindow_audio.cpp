#include "mainwindow.h"

void MainWindow::setupAudio() {}
void MainWindow::playWav() {}
void MainWindow::playOneSound() {}
void MainWindow::handleStateChanged(QAudio::State) {}
