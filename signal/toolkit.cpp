#include "toolkit.h"

#include "warning.h"

#include <QtGlobal>

int randomInteger(int min, int max)
{
    if (max < min) {
        showWarning("Warning", "min cannot be larger than max");
        // Forced bounds, so the value stays inside what the caller allowed.
        max = min;
    }
    return min + (qrand() % (max - min + 1));
}
