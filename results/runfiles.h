#pragma once

#include "data.h"
#include "description.h"

#include <QString>

class QWidget;

// The save dialog for a run's results: asks for the place until the results
// file is written (with its description beside it, completed with the time
// and the file's name) or the experimenter confirms that the trials may be
// lost. run.filePath and run.fileName take the chosen place. True once
// written.
bool saveRunWithDialog(QWidget *parent, Data &run, DescriptionRun info);

// Writes the run's results file at `path` and its description beside it,
// completed with the time and the file's name; run.filePath and run.fileName
// take the place. False, after a "Warning" box naming the path (followed by
// `whenNotWritten`), when the results file could not be written; a
// description that could not be written is told in a box of its own.
bool writeRunFiles(QWidget *parent, const QString &path, Data &run, DescriptionRun info,
                   const QString &whenNotWritten = QString());
