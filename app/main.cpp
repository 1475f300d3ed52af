#include "interruptedrun.h"
#include "mainwindow.h"
#include "panelmemory.h"
#include "processexit.h"
#include "quitsignals.h"
#include "rememberedpanel.h"
#include "toolkit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QIcon>
#include <QTimer>
#include <cstdio>

namespace {
// Qt's own options, which the application object takes out of the arguments
// (a session manager restores a program with -session <id>): accepted here so
// that they reach it, and kept out of the help.
void addQtOptions(QCommandLineParser &parser)
{
    const QStringList withValue = {"platform",    "platformpluginpath", "platformtheme",
                                   "plugin",      "qmljsdebugger",      "qwindowgeometry",
                                   "qwindowicon", "qwindowtitle",       "session",
                                   "display",     "geometry",           "style",
                                   "stylesheet"};
    const QStringList plain = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const QString &name : withValue) {
        QCommandLineOption o(name, QString(), "value");
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
    for (const QString &name : plain) {
        QCommandLineOption o(name);
        o.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(o);
    }
}

void refuse(const QString &problem)
{
    std::fprintf(stderr, "fdmd: %s\nTry 'fdmd --help' for the options.\n", qPrintable(problem));
}

// What the command line asks for. exitStatus is set when the program is to
// end at once (help, version, a mistaken command line), with nothing started.
struct CommandLine
{
    int exitStatus = -1;
    bool seedAsked = false;
    quint32 seed = 0;
};

CommandLine readCommandLine(int argc, char *argv[])
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Frequency discrimination and modulation detection thresholds.");
    // Qt's options are single words after one dash (-session, -style).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption seedOption(
        "seed", "Seed the random source with <n> to replay a logged run's noise and positions.",
        "n");
    parser.addOption(seedOption);
    addQtOptions(parser);

    // Read before any application object exists: the help, the version and a
    // mistaken command line need no display and start neither a window nor
    // sound.
    CommandLine line;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments)) {
        refuse(parser.errorText());
        line.exitStatus = 2;
        return line;
    }
    if (!parser.positionalArguments().isEmpty()) {
        refuse(QString("unexpected argument '%1'; the program takes options only.")
                   .arg(parser.positionalArguments().constFirst()));
        line.exitStatus = 2;
        return line;
    }
    if (parser.isSet(helpOption) || parser.isSet("help-all") || parser.isSet(versionOption)) {
        // Printed through a core application, which names the program as it
        // was called and needs no window system; process() prints and exits.
        QCoreApplication info(argc, argv);
        parser.process(info);
    }
    if (parser.isSet(seedOption)) {
        line.seed = parser.value(seedOption).toUInt(&line.seedAsked);
        if (!line.seedAsked) {
            qCritical().noquote() << "--seed needs a whole number from 0 to 4294967295, not"
                                  << parser.value(seedOption);
            line.exitStatus = 2;
        }
    }
    return line;
}

int runProgram(int argc, char *argv[], const CommandLine &line)
{
    // What a termination signal keeps; set once the window exists.
    std::function<void()> keepAtEnd;
    QApplication app(argc, argv);
    // The installed desktop entry and icon: the desktop shows the menu's icon
    // for the window (the theme has none in a build tree; nothing changes).
    QGuiApplication::setDesktopFileName("fdmd");
    QApplication::setWindowIcon(QIcon::fromTheme("fdmd"));
    // Before anything is logged: a launcher that waited for the first line
    // may end the program by a signal, and the panel is still kept.
    quitOnTerminationSignals([&keepAtEnd] {
        if (keepAtEnd)
            keepAtEnd();
    });

    // Once per launch, from the system's entropy unless a seed is asked for:
    // every launch then plays its own noise and deviant positions, and the
    // logged seed replays them.
    const quint32 seed = line.seedAsked ? line.seed : entropySeed();
    seedRandom(seed);
    qInfo().noquote() << "random seed:" << seed;

    MainWindow window;
    // The panel as the last launch left it, kept again when the program ends
    // (also by a termination signal). Only here: windows made elsewhere, as
    // the tests make them, neither read nor change it.
    PanelMemory memory;
    window.rememberedPanel->restore(memory.load());
    keepAtEnd = [&] { memory.save(window.rememberedPanel->state()); };
    window.show();
    // Runs that a crash or a closed listener window left unsaved.
    QTimer::singleShot(0, &window, [&window] { offerInterruptedRunsIn(window); });
    const int status = app.exec();
    keepAtEnd();
    keepAtEnd = nullptr;
    return status;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName("fdmd");
    QCoreApplication::setApplicationVersion(FDMD_VERSION);
    const CommandLine line = readCommandLine(argc, argv);
    if (line.exitStatus >= 0)
        return line.exitStatus;
    // The window, the panel's memory and the application are closed by now.
    leaveProcess(runProgram(argc, argv, line));
}
