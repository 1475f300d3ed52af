#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

// A sound server of our own with a null sink "testsink" (40000 Hz float32
// mono) in a private runtime folder, as scripts/test starts them: PulseAudio,
// or PipeWire with its session manager and PulseAudio service (graph at
// 40000 Hz, quantum 512 frames). Every process
// is stopped by its id when the object goes.
class SoundServer
{
public:
    explicit SoundServer(const QString &kind)
        : m_kind(kind)
    {
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_RUNTIME_DIR", m_dir.path());
        m_env.insert("PULSE_RUNTIME_PATH", m_dir.path() + "/pulse");
        m_env.insert("PIPEWIRE_RUNTIME_DIR", m_dir.path());
        m_env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.path() + "/bus");
        m_env.remove("PULSE_SERVER");
    }
    ~SoundServer() { stop(); }

    // The environment a client of this server runs in.
    QProcessEnvironment environment() const { return m_env; }

    // False, with `why`, when the server could not be started.
    bool start(QString *why)
    {
        if (m_kind == "pulseaudio") {
            if (run("pulseaudio",
                    {"--daemonize=yes", "--exit-idle-time=-1", "--disallow-exit", "-n",
                     "--load=module-null-sink sink_name=testsink rate=40000 "
                     "format=float32le channels=1",
                     "--load=module-native-protocol-unix"},
                    10000) != 0)
                return fail(why, "pulseaudio did not start (is it installed?)");
            for (int i = 0; i < 50 && !m_pids.size(); ++i) {
                QFile f(m_dir.path() + "/pulse/pid");
                if (f.open(QIODevice::ReadOnly) && f.size() > 0)
                    m_pids << f.readAll().trimmed().toLongLong();
                else
                    QThread::msleep(100);
            }
        } else if (m_kind == "pipewire") {
            if (run("dbus-daemon",
                    {"--session", "--fork", "--address=unix:path=" + m_dir.path() + "/bus",
                     "--print-pid=1"},
                    5000, &m_out) != 0)
                return fail(why, "dbus-daemon did not start (is dbus installed?)");
            m_pids << m_out.trimmed().toLongLong();
            if (!spawn("pipewire"))
                return fail(why, "pipewire did not start (is it installed?)");
            for (int i = 0; i < 50 && !QFile::exists(m_dir.path() + "/pipewire-0"); ++i)
                QThread::msleep(100);
            if (!spawn("wireplumber") || !spawn("pipewire-pulse"))
                return fail(why, "wireplumber or pipewire-pulse did not start");
        } else {
            return fail(why, "unknown server " + m_kind);
        }
        if (!answers())
            return fail(why, m_kind + " does not answer");
        if (m_kind == "pipewire") {
            run("pactl",
                {"load-module", "module-null-sink", "sink_name=testsink", "rate=40000",
                 "format=float32le", "channels=1"},
                5000);
            run("pw-metadata", {"-n", "settings", "0", "clock.force-rate", "40000"}, 5000);
            // As scripts/test holds it: at smaller quanta the graph of a
            // virtual machine misses cycles and the recording loses blocks.
            // FDMD_BENCH_QUANTUM holds it at another.
            const QString quantum = qEnvironmentVariable("FDMD_BENCH_QUANTUM", "512");
            run("pw-metadata", {"-n", "settings", "0", "clock.force-quantum", quantum}, 5000);
            for (int i = 0; i < 50; ++i) {
                QString sinks;
                run("pactl", {"list", "short", "sinks"}, 3000, &sinks);
                if (sinks.contains("testsink"))
                    break;
                QThread::msleep(100);
            }
        }
        run("pactl", {"set-default-sink", "testsink"}, 3000);
        return true;
    }

    bool answers()
    {
        for (int i = 0; i < 50; ++i) {
            if (run("pactl", {"info"}, 3000) == 0)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    void stop()
    {
        for (qint64 pid : m_pids)
            if (pid > 0)
                ::kill(pid_t(pid), SIGTERM);
        for (QProcess *p : m_children) {
            p->waitForFinished(3000);
            delete p;
        }
        m_children.clear();
        for (qint64 pid : m_pids)
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        m_pids.clear();
    }

private:
    // Runs `program` to its end (at most `ms`); its exit code, -1 when it did
    // not run or took longer.
    int run(const QString &program, const QStringList &args, int ms, QString *out = nullptr)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(program, args);
        if (!p.waitForFinished(ms)) {
            p.kill();
            p.waitForFinished(1000);
            return -1;
        }
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    bool spawn(const QString &program)
    {
        auto *p = new QProcess;
        p->setProcessEnvironment(m_env);
        p->setStandardOutputFile(m_dir.path() + "/" + program + ".log");
        p->setStandardErrorFile(m_dir.path() + "/" + program + ".log", QIODevice::Append);
        p->start(program, QStringList());
        if (!p->waitForStarted(5000)) {
            delete p;
            return false;
        }
        m_pids << p->processId();
        m_children << p;
        return true;
    }

    bool fail(QString *why, const QString &text)
    {
        if (why)
            *why = text;
        stop();
        return false;
    }

    QString m_kind;
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QList<qint64> m_pids;
    QList<QProcess *> m_children;
    QString m_out;
};
