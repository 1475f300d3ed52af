/*
 * Gathers the journals that share an interleaved block's id, starting from one of them, and sorts
 * them by their "index" in the block. A journal with any other order is returned alone, without
 * reading the folder.
 */
#include "trackjournals.h"

#include "journalfiles.h"

#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>

TrackJournals blockJournals(const QString &folder, const QString &path,
                            const ParsedJournal &journal)
{
    TrackJournals group{{path, journal}};
    const QJsonObject &block = journal.start.block;
    if (block.value("order").toString() != "interleaved")
        return group;
    const QString id = block.value("id").toString();
    for (const QString &other : listJournals(folder)) {
        // The given journal is already in the group; comparing as QFileInfo recognises it even
        // when the two paths are spelled differently.
        if (QFileInfo(other) == QFileInfo(path))
            continue;
        ParsedJournal j = readJournal(other);
        if (j.ok() && j.start.block.value("id").toString() == id)
            group.append({other, j});
    }
    std::sort(group.begin(), group.end(), [](const auto &a, const auto &b) {
        return a.second.start.block.value("index").toInt() <
               b.second.start.block.value("index").toInt();
    });
    return group;
}
