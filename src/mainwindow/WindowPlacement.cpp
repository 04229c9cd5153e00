/*
 * Finds the screen that a window rectangle overlaps most, and clamps a rectangle's size and then
 * its position into a given area.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace WindowPlacement {

QRect fitted(const QRect& outer, const QRect& available)
{
    // std::clamp needs its low bound not above its high one, which a zero width would break.
    if (available.isEmpty())
        return outer;
    const int width = std::clamp(outer.width(), 1, available.width());
    const int height = std::clamp(outer.height(), 1, available.height());
    // Uses the width already reduced: 400 wide at left 1800 on a 1920 screen starting at 0 moves
    // to 1520.
    const int left = std::clamp(outer.left(), available.left(), available.left() + available.width() - width);
    const int top = std::clamp(outer.top(), available.top(), available.top() + available.height() - height);
    return QRect(left, top, width, height);
}

QRect availableFor(const QRect& outer)
{
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(outer);
        const qint64 area = qint64(common.width()) * common.height();
        // A tie keeps the earlier screen; no overlap leaves best null.
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

} // namespace WindowPlacement
