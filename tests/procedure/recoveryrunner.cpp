#include "recoveryrun.h"
#include "toolkit.h"

#include <QApplication>
#include <QTextStream>

// The victim of the recovery test: runs the recovery run with its journal in
// the folder given (by the method given third, if any), answers the trials that
// it is told to, prints "PLAYING"
// when the next trial's second interval sounds, and waits to be killed.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int answers = QString(argv[2]).toInt();
    seedRandom(11);
    MainWindow w;
    w.runJournal->setFolder(QString::fromLocal8Bit(argv[1]));
    RecoveryRun::setUp(w);
    if (argc > 3)
        RecoveryRun::setMethod(w, QString(argv[3]));
    w.show();
    w.pushButtonView->click();
    w.pushButtonGo->click();
    if (!w.subjectWindow)
        return 3;
    bool answering = true;
    int trials = 0;
    QObject::connect(&w, &MainWindow::soundPlaying, &w, [&](int index) {
        if (index == 1 && ++trials > answers)
            answering = false;
        if (index == 2 && !answering) {
            QTextStream(stdout) << "PLAYING " << w.data.records.size() << Qt::endl;
        }
    });
    RecoveryRun::listen(w, &answering);
    w.subjectWindow->pushButtonIAmReady->click();
    return app.exec();
}
