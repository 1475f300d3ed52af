#pragma once

#include <QString>

// The computations report problems the user must see through this hook, so
// that they need no widget library. The window installs a handler that shows a
// modal box with one OK button; without one the text goes to the warning log.
using WarningHandler = void (*)(const QString &title, const QString &text);

void setWarningHandler(WarningHandler handler);
void showWarning(const QString &title, const QString &text);
