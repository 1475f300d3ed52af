#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Appends lines to a journal and makes each durable before returning: write,
// QFile::flush, then fsync on the descriptor. Every function returns an empty
// string on success, otherwise the reason, naming the path.
class JournalWriter
{
public:
    JournalWriter() = default;
    JournalWriter(const JournalWriter &) = delete;
    JournalWriter &operator=(const JournalWriter &) = delete;

    // Opens path for appending, creating it and its folders when missing.
    // keepBytes >= 0 first cuts an existing file to that length (a parsed
    // journal's validLength, so that a resumed run continues after the last
    // good line).
    QString open(const QString &path, qint64 keepBytes = -1);
    // Writes line and a line end. A failed write is cut off again, so that a
    // later line never lands behind half a line.
    QString append(const QByteArray &line);
    // Closes and deletes the file.
    QString remove();
    void close();

    bool isOpen() const { return file.isOpen(); }
    QString path() const { return file.fileName(); }

private:
    QFile file;
};
