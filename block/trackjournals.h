#pragma once

#include "journal.h"

#include <QPair>
#include <QString>
#include <QVector>

// An interleaved block's journals: one per track, each path with its journal.
using TrackJournals = QVector<QPair<QString, ParsedJournal>>;

// The journals in `folder` of the interleaved block that `journal` (at
// `path`) belongs to, in the block's order of tracks; just it for any other
// journal.
TrackJournals blockJournals(const QString &folder, const QString &path,
                            const ParsedJournal &journal);
