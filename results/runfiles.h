#pragma once

#include "data.h"
#include "description.h"

class QWidget;

// The save dialog for a run's results: asks for the place until the results
// file is written (with its description beside it, completed with the time
// and the file's name) or the experimenter confirms that the trials may be
// lost. run.filePath and run.fileName take the chosen place. True once
// written.
bool saveRunWithDialog(QWidget *parent, Data &run, DescriptionRun info);
