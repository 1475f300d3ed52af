#include "mainwindow.h"

void MainWindow::genWav() {}
