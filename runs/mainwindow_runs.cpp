/*
 * Shows one runs window, created at first use, for the folder currently in the path field.
 */
#include "mainwindow.h"

#include "runswindow.h"

#include <QLineEdit>

void MainWindow::showRuns()
{
    if (!runsWindow)
        runsWindow = new RunsWindow(this);
    runsWindow->setFolder(lineEditFilePath->text());
    runsWindow->show();
    runsWindow->raise();
    runsWindow->activateWindow();
    runsWindow->refresh();
}
