#pragma once

#include <QRect>

class QWidget;

namespace WindowPlacement {

// The outer rectangle of a restored window moved and shrunk as little as needed to lie inside
// available (the screen without its panels): a layout saved on a larger screen, or at a smaller scale
// factor, never puts the window's edges or its status bar out of reach. An empty available rectangle
// changes nothing.
QRect fitted(const QRect& outer, const QRect& available);

// The available geometry of the screen that holds most of outer (the primary screen when none does).
QRect availableFor(const QRect& outer);

} // namespace WindowPlacement
