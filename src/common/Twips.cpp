/*
 * Converts between twips and pixels at the logical DPI of a widget's screen and holds widgets to
 * sizes designed in twips. Both directions use the same twips-per-pixel factor, worked out anew on
 * each call. The two sizing functions convert the designed size once and give it to a filter
 * object that the widget owns, which applies it again as events arrive.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QLayout>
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
    // A missing screen or a DPI that is not positive counts as 96, so the divisions by this value
    // never meet zero.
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
    // At 96 DPI, 1215 twips give 1215 / 15 = 81 pixels; halves round away from zero.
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

namespace {

// Re-applies a size rule whenever the widget's font, style or contents change (a style sheet's font
// arrives only when the widget is polished, after construction).
class SizeKeeper : public QObject
{
public:
    SizeKeeper(QWidget* widget, QSize designed, bool fixed)
        : QObject(widget), m_widget(widget), m_designed(designed), m_fixed(fixed)
    {
        widget->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::LayoutRequest:
        case QEvent::Show:
            if (watched == m_widget)
                apply();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void apply()
    {
        if (m_fixed) {
            QSize size = m_designed;
            if (QLayout* layout = m_widget->layout()) {
                layout->activate();
                size = size.expandedTo(layout->totalMinimumSize());
            }
            // Skipped when both limits already match, so repeated layout requests do not set the
            // same size again.
            if (m_widget->minimumSize() != size || m_widget->maximumSize() != size)
                m_widget->setFixedSize(size);
        } else {
            m_widget->setMinimumSize(0, 0);
            // Width and height grow separately: designed 81 x 25 with a hint of 95 x 20 becomes 95
            // x 25.
            m_widget->setMinimumSize(m_designed.expandedTo(m_widget->sizeHint()));
        }
    }

    QWidget* m_widget;
    QSize m_designed;
    bool m_fixed;
};

} // namespace

void atLeast(QWidget* widget, double widthTwips, double heightTwips)
{
    new SizeKeeper(widget, QSize(toPixelsX(widthTwips, widget), toPixelsY(heightTwips, widget)), false);
}

void fixSize(QWidget* window, double widthTwips, double heightTwips)
{
    // Polishing first brings in a style sheet's font, so the first measurement already reckons
    // with it.
    window->ensurePolished();
    new SizeKeeper(window, QSize(toPixelsX(widthTwips, window), toPixelsY(heightTwips, window)), true);
}

} // namespace Twips
