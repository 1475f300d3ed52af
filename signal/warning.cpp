/*
 * Keeps one handler for the whole program and passes warnings to it, or to the log while none is
 * set.
 */
#include "warning.h"

#include <QDebug>

namespace {
WarningHandler currentHandler = nullptr;
}

void setWarningHandler(WarningHandler handler)
{
    currentHandler = handler;
}

void showWarning(const QString &title, const QString &text)
{
    if (currentHandler)
        currentHandler(title, text);
    else
        qWarning().noquote() << title << ":" << text;
}
