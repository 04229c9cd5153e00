#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace Twips {
namespace {

const QScreen* screenOf(const QWidget* widget)
{
    if (widget && widget->screen())
        return widget->screen();
    return QGuiApplication::primaryScreen();
}

double dpiX(const QWidget* w)
{
    const QScreen* s = screenOf(w);
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

double dpiY(const QWidget* w)
{
    const QScreen* s = screenOf(w);
    const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? dpi : 96.0;
}

} // namespace

double twipsPerPixelX(const QWidget* widget)
{
    return 1440.0 / dpiX(widget);
}

double twipsPerPixelY(const QWidget* widget)
{
    return 1440.0 / dpiY(widget);
}

int toPixelsX(double twips, const QWidget* widget)
{
    return static_cast<int>(std::lround(twips / twipsPerPixelX(widget)));
}

int toPixelsY(double twips, const QWidget* widget)
{
    return static_cast<int>(std::lround(twips / twipsPerPixelY(widget)));
}

double fromPixelsX(int pixels, const QWidget* widget)
{
    return pixels * twipsPerPixelX(widget);
}

double fromPixelsY(int pixels, const QWidget* widget)
{
    return pixels * twipsPerPixelY(widget);
}

} // namespace Twips
