#include "mainwindow.h"
#include "panelmemory.h"
#include "quitsignals.h"
#include "toolkit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QTimer>

int main(int argc, char *argv[])
{
    // What a termination signal keeps; set once the window exists.
    std::function<void()> keepAtEnd;
    QApplication app(argc, argv);
    QApplication::setApplicationName("fdmd");
    QApplication::setApplicationVersion(FDMD_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Frequency discrimination and modulation detection thresholds.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption seedOption(
        "seed", "Seed the random source with <n> to replay a logged run's noise and positions.",
        "n");
    parser.addOption(seedOption);
    parser.process(app);
    // Before anything is logged: a launcher that waited for the first line
    // may end the program by a signal, and the panel is still kept.
    quitOnTerminationSignals([&keepAtEnd] {
        if (keepAtEnd)
            keepAtEnd();
    });

    // Once per launch, from the system's entropy unless a seed is asked for:
    // every launch then plays its own noise and deviant positions, and the
    // logged seed replays them.
    quint32 seed = entropySeed();
    if (parser.isSet(seedOption)) {
        bool ok = false;
        seed = parser.value(seedOption).toUInt(&ok);
        if (!ok) {
            qCritical().noquote() << "--seed needs a whole number from 0 to 4294967295, not"
                                  << parser.value(seedOption);
            return 2;
        }
    }
    seedRandom(seed);
    qInfo().noquote() << "random seed:" << seed;

    MainWindow window;
    // The panel as the last launch left it, kept again when the program ends
    // (also by a termination signal). Only here: windows made elsewhere, as
    // the tests make them, neither read nor change it.
    PanelMemory memory;
    window.restorePanel(memory.load());
    keepAtEnd = [&] { memory.save(window.panelState()); };
    window.show();
    // Runs that a crash or a closed listener window left unsaved.
    QTimer::singleShot(0, &window, &MainWindow::offerInterruptedRuns);
    const int status = app.exec();
    keepAtEnd();
    keepAtEnd = nullptr;
    return status;
}
