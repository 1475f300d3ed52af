#pragma once

class QWidget;
struct ParsedJournal;

enum class InterruptedRunChoice { Resume, Save, Discard, Later };

// The "Interrupted run" box for one journal: Resume (not for a completed
// run), Save, or Discard once the experimenter confirmed that the trials may
// be lost; Later when the box was closed or escaped, the journal kept for the
// next start.
InterruptedRunChoice askInterruptedRun(QWidget *parent, const ParsedJournal &journal);
