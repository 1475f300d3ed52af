/*
 * Sizes a window as a fraction of a screen and turns the same rectangle into margins, so a
 * full-screen window can show its content where the smaller window would lie.
 */
#include "geometry.h"

#include <algorithm>

QRect windowGeometry(const QSize &available, bool center, double widthFactor, double heightFactor,
                     const QPoint &current)
{
    // A NaN factor compares false both ways and would survive std::clamp.
    const auto clamp01 = [](double f) { return f > 0.0 ? std::min(f, 1.0) : 0.0; };
    const int w = int(available.width() * clamp01(widthFactor));
    const int h = int(available.height() * clamp01(heightFactor));
    int x, y;
    if (center) {
        x = (available.width() - w) / 2;
        y = (available.height() - h) / 2;
    } else {
        x = current.x() > 4 ? current.x() : 5;
        y = current.y() > 39 ? current.y() : 40;
    }
    return QRect(x, y, w, h);
}

QMargins centredContentMargins(const QSize &screenSize, double widthFactor, double heightFactor)
{
    const QRect content = windowGeometry(screenSize, true, widthFactor, heightFactor, QPoint());
    // QRect::right() is x + width - 1, hence the extra 1: a screen 1920 wide at factor 0.5 gives x
    // = 480, right() = 1439 and a margin of 480.
    const int right = screenSize.width() - content.right() - 1;
    const int bottom = screenSize.height() - content.bottom() - 1;
    return QMargins(content.x(), content.y(), std::max(right, 0), std::max(bottom, 0));
}
