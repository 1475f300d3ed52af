// Time to make one answered trial durable in the run's journal: the trial's
// line is built and appended, then flushed and fsync'ed, as the main window
// does between an answer and the next trial's first sound. 1000 trials of a
// simulated modulation-depth run, on the file system of the program's data
// folder (a temporary folder under GenericDataLocation, removed at the end),
// or in the folder given as the first argument.
//
// Usage: journal [folder]
// Output, one line: journal_append_ms median=<ms> max=<ms> n=1000

#include "journal.h"
#include "journalwriter.h"
#include "journalfiles.h"
#include "staircase.h"
#include "trackrule.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = 1000;
    const QString parent =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!QDir().mkpath(parent)) {
        qWarning() << "journal: cannot create" << parent;
        return 1;
    }
    QTemporaryDir dir(parent + "/fdmd-bench-journal-XXXXXX");
    if (!dir.isValid()) {
        qWarning() << "journal: no temporary folder in" << parent;
        return 1;
    }

    Data d;
    d.mainParameter = 1;
    // More reversals than trials, so the track never ends the run.
    d.nReversals = n + 1;
    resetDeviantStart(d.mainParameter, d.md, d.fd, d.cf);
    JournalStart start;
    start.seed = 1;
    start.started = QDateTime::currentDateTime();
    start.programVersion = "0.6.2";
    start.device = "bench";

    JournalWriter writer;
    QString problem = writer.open(newJournalPath(dir.path(), d.subCode, start.started));
    if (problem.isEmpty())
        problem = writer.append(journalHeaderLine(d, start));
    if (!problem.isEmpty()) {
        qWarning().noquote() << "journal:" << problem;
        return 1;
    }

    std::vector<double> ms;
    ms.reserve(n);
    QElapsedTimer clock;
    for (int i = 1; i <= n; ++i) {
        ++d.nTrials;
        d.stimPosition = 2 + i % 2;
        // Two right, one wrong: the track goes down and up around a level.
        const int response = i % 3 ? d.stimPosition : 5 - d.stimPosition;
        d.records.append(
            scoreAnswer(d.mainParameter, d.md[1], d.fd[1], d.stimPosition, response, 700.0 + i));
        advanceTrack(d);
        moveDeviant(d, d.track);

        clock.start();
        problem = writer.append(journalTrialLine(d));
        ms.push_back(clock.nsecsElapsed() / 1e6);
        if (!problem.isEmpty()) {
            qWarning().noquote() << "journal:" << problem;
            return 1;
        }
    }
    writer.remove();

    std::sort(ms.begin(), ms.end());
    const double median = (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("journal_append_ms median=%.3f max=%.3f n=%d\n", median, ms.back(), n);
    return 0;
}
