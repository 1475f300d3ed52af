#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// Window geometry from the screen's available size: width and height are the
// available size times the factors (each clamped to 0..1), truncated. Centred,
// the window sits at ((Aw - W) / 2, (Ah - H) / 2), measured from the screen's
// top-left corner; otherwise it keeps `current`, but at least at (5, 40).
QRect windowGeometry(const QSize &available, bool center, double widthFactor, double heightFactor,
                     const QPoint &current);

// Margins that centre a window's content of the size windowGeometry gives
// (the factors of `screenSize`) on a full screen of `screenSize`.
QMargins centredContentMargins(const QSize &screenSize, double widthFactor, double heightFactor);
