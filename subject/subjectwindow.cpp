#include "subjectwindow.h"

#include <QCloseEvent>

SubjectWindow::SubjectWindow(QWidget *parent)
    : QMainWindow(parent)
{}
SubjectWindow::~SubjectWindow() = default;
void SubjectWindow::on_pushButtonIAmReady_clicked() {}
void SubjectWindow::updateSubjectWindow(int) {}
void SubjectWindow::on_pushButtonChoice2_clicked() {}
void SubjectWindow::on_pushButtonChoice3_clicked() {}
void SubjectWindow::finishExperiment(qreal, qreal, qint32, qreal) {}
void SubjectWindow::setupGUISubjectWindow() {}
void SubjectWindow::centerAndResizeSubjectWindow(bool, double, double) {}
void SubjectWindow::disableAllChoiceButtons() {}
void SubjectWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
}
