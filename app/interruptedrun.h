#pragma once

class MainWindow;
class QString;
class QStringList;
class QWidget;
struct ParsedJournal;

enum class InterruptedRunChoice { Resume, Save, Discard, Later };

// The "Interrupted run" box for one journal: Resume (not for a completed
// run), Save, or Discard once the experimenter confirmed that the trials may
// be lost; Later when the box was closed or escaped, the journal kept for the
// next start.
// For an interleaved block, `tracks` holds a line for each of its tracks, and
// `completed` says whether every track was.
InterruptedRunChoice askInterruptedRun(QWidget *parent, const ParsedJournal &journal,
                                       const QStringList &tracks, bool completed);

// The "Interrupted run" box for the journal in `path` and what its choice
// does: Resume continues the run in the window, Save asks where to save its
// results, Discard removes it; Later keeps it. True when the run was resumed.
bool offerInterruptedRun(MainWindow &window, const QString &path);
// Offers each interrupted run in the window's journal folder, oldest first,
// until one is resumed.
void offerInterruptedRunsIn(MainWindow &window);
