/*
 * Keeps one journal file open and adds lines to it, pushing each through to the disk. open may
 * first cut the file to a given length, append needs an open file, and remove closes it before
 * deletion. Errors come back as text, empty meaning success.
 */
#include "journalwriter.h"

#include "journalfiles.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_WIN
int syncDescriptor(int fd)
{
    return _commit(fd);
}
#else
int syncDescriptor(int fd)
{
    return ::fsync(fd);
}
#endif

// A new file's directory entry is durable only once its folder is synced.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    // Done as far as possible: a folder that cannot be opened or synced does not make open() fail.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    if (::fsync(fd) != 0)
        qWarning() << "Journal folder" << folder << "not synced:" << std::strerror(errno);
    ::close(fd);
#else
    Q_UNUSED(folder)
#endif
}
} // namespace

QString JournalWriter::open(const QString &path, qint64 keepBytes)
{
    close();
    if (path.isEmpty())
        return "no journal file name";
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QString("cannot create the folder %1").arg(folder);
    const bool existed = QFileInfo::exists(path);
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return QString("cannot open %1: %2").arg(path, file.errorString());
    // Cuts only when there is something to cut: keepBytes 500 shortens a file of 512 bytes, while
    // -1 or 600 leaves it alone.
    if (existed && keepBytes >= 0 && keepBytes < file.size() && !file.resize(keepBytes)) {
        const QString reason = QString("cannot cut %1: %2").arg(path, file.errorString());
        file.close();
        return reason;
    }
    if (!existed)
        syncFolder(folder);
    return QString();
}

QString JournalWriter::append(const QByteArray &line)
{
    if (!file.isOpen())
        return "the journal is not open";
    // Remembered so that a failed write can be rolled back to it.
    const qint64 before = file.size();
    const QByteArray bytes = line + '\n';
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = QString("cannot write %1: %2").arg(path(), file.errorString());
        if (!file.resize(before))
            qWarning() << "Journal" << path() << "keeps a partial line:" << file.errorString();
        return reason;
    }
    // Must follow the flush, since fsync sees only what has left QFile's own buffer.
    if (syncDescriptor(file.handle()) != 0)
        return QString("cannot sync %1: %2")
            .arg(path(), QString::fromLocal8Bit(std::strerror(errno)));
    return QString();
}

QString JournalWriter::remove()
{
    const QString p = path();
    close();
    return removeJournal(p);
}

void JournalWriter::close()
{
    if (file.isOpen())
        file.close();
}
