/*
 * Makes the name and text of a results file, writes bytes to disk whole or not at all, and finds a
 * free name and an existing folder for a save dialog. The functions share no state, and
 * writeResultsFile reports failure as text, an empty string meaning success.
 */
#include "resultsfile.h"

#include "description.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

QString resultsFileName(const QString &subCode, const QString &sesType, int sesNum,
                        const QString &soundType, const QString &mainParameter)
{
    // The session number is padded to three digits: 7 gives 007, while 1234 stays whole.
    return subCode + "_" + sesType + QString("%1").arg(sesNum, 3, 10, QChar('0')) + "_" +
           soundType + "_" + mainParameter + ".txt";
}

QByteArray resultsText(const QVector<Record> &records, int mainParameter, double cf0)
{
    if (records.isEmpty() || (mainParameter != 0 && mainParameter != 1))
        return QByteArray();

    const QString sep("\t");
    const QString eol("\r\n");
    QString text = (mainParameter == 0 ? "frequency difference (Hz)" : "modulation depth (%)") +
                   sep + "stimulus position" + sep + "response position" + sep + "correctness" +
                   sep + "reaction time (ms)" + eol;
    // Records hold fractions. With cf0 = 1000, a value of 0.05 is written as 50.000000 Hz, or as
    // 5.000000 % for modulation depth.
    const double scale = mainParameter == 0 ? cf0 : 100.0;
    for (const Record &r : records)
        text += QString::number(r.parameterValue * scale, 'f', 6) + sep +
                QString::number(r.stimPosition) + sep + QString::number(r.response) + sep +
                (r.correctness ? "1" : "0") + sep + QString::number(r.reactionTime, 'g', 6) + eol;
    return text.toLatin1();
}

QString writeResultsFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return QString("no file name");
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return QString("cannot create the folder %1").arg(folder);

    // QSaveFile writes to a temporary file and puts it in place on commit, so until then an older
    // file at path keeps its contents.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString("cannot open: %1").arg(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting, while the error is still that of the write.
        const QString reason = QString("cannot write: %1").arg(file.errorString());
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return QString("cannot complete the file: %1").arg(file.errorString());
    return QString();
}

QString freeResultsFileName(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    auto taken = [&dir](const QString &name) {
        const QString path = dir.filePath(name);
        return QFileInfo::exists(path) || QFileInfo::exists(descriptionPath(path));
    };
    if (fileName.isEmpty() || !taken(fileName))
        return fileName;
    // The number goes before a .txt ending, whose case is kept: a.TXT becomes a_2.TXT, then
    // a_3.TXT. Another ending counts as part of the stem, so a.csv becomes a.csv_2.
    const bool txt = fileName.endsWith(".txt", Qt::CaseInsensitive);
    const QString stem = txt ? fileName.left(fileName.size() - 4) : fileName;
    const QString extension = txt ? fileName.right(4) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QString("%1_%2%3").arg(stem).arg(n).arg(extension);
        if (!taken(candidate))
            return candidate;
    }
}

QString nearestExistingFolder(const QString &folder)
{
    if (folder.isEmpty())
        return QDir::homePath();
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    // Climbs one level at a time: for /a/b/c with only /a present it returns /a. A root is its own
    // parent, which ends the loop even when the root is not there.
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            break;
        path = parent;
    }
    return path;
}
