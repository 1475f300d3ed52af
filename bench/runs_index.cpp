// Time the runs window takes to read a results folder of 10 000 run
// descriptions: the window's own reading (worker thread, table, filters,
// chart), from "Refresh" until its table is filled. The descriptions are
// written by the program's description code into a temporary folder, a few
// hundred per subfolder as labs keep them, for 25 subjects, all conditions,
// with some runs not completed; a few other JSON files lie among them.
//
// Usage: runs_index [count [folder]]   (with a folder, the files are kept there)
// Output, one line: runs=<n> index_ms=<median of 3>

#include "describedrun.h"
#include "runsmodel.h"
#include "runswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? QString(argv[1]).toInt() : 10000;
    QTemporaryDir temporary;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    if (folder.isEmpty() || count < 1) {
        std::fprintf(stderr, "runs_index: no folder to write to\n");
        return 1;
    }

    QRandomGenerator random(7);
    const QDateTime first(QDate(2026, 1, 5), QTime(9, 0), Qt::OffsetFromUTC, 3600);
    for (int i = 0; i < count; ++i) {
        DescribedRun r;
        const int subject = i % 25;
        r.subject = QString("SUB%1").arg(subject + 1, 3, 10, QChar('0'));
        const int condition = (i / 25) % 3; // md noise, md sinusoid, fd sinusoid
        r.mainParameter = condition == 2 ? 0 : 1;
        r.soundType = condition == 0 ? 1 : 0;
        r.sesNum = i / 75 + 1;
        r.sesType = r.sesNum == 1 ? 0 : 1; // a practice session first
        // Thresholds that settle over the sessions, with the spread of a
        // real listener.
        const double settle = 1.0 + 2.0 / (1 + r.sesNum);
        const double base = r.mainParameter == 0 ? 6.0 : 8.0;
        r.threshold = base * settle * (0.8 + 0.4 * random.generateDouble());
        r.completed = i % 17 != 0;
        r.trials = 30 + int(random.bounded(30));
        r.meanReactionTimeMs = 600 + random.bounded(600);
        r.levelDbFs = i % 4 == 0 ? -20 : 0;
        r.started = first.addSecs(qint64(i) * 1800);
        const QString sub = QString("%1/%2").arg(folder, r.subject);
        const QString name =
            QString("%1_test%2_%3.json").arg(r.subject).arg(i, 5, 10, QChar('0')).arg(condition);
        if (writeDescribedRun(sub, name, r).isEmpty()) {
            std::fprintf(stderr, "runs_index: cannot write into %s\n", qPrintable(sub));
            return 1;
        }
    }
    // Strangers among them: another program's JSON and a file cut short.
    QFile other(folder + "/other-program.json");
    if (other.open(QIODevice::WriteOnly))
        other.write("{\"name\": \"another program\", \"values\": [1, 2, 3]}\n");
    other.close();
    QFile cut(folder + "/cut-short.json");
    if (cut.open(QIODevice::WriteOnly))
        cut.write(describedRunText(DescribedRun()).left(300));
    cut.close();

    RunsWindow window;
    window.setFolder(folder);
    std::vector<double> ms;
    int runs = 0;
    for (int k = 0; k < 3; ++k) {
        QEventLoop loop;
        QObject::connect(&window, &RunsWindow::readingFinished, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        window.refresh();
        loop.exec();
        ms.push_back(t.nsecsElapsed() / 1e6);
        runs = window.model->rowCount();
    }
    std::sort(ms.begin(), ms.end());
    std::printf("runs=%d index_ms=%.0f\n", runs, ms[1]);
    return 0;
}
