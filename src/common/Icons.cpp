/*
 * Gives each image-list key its icon, from the desktop's theme where that has one and from a small
 * set of vector drawings otherwise. icon() looks the key up in a table of theme names, then in a
 * cache, and only then asks the theme or has drawn() render the key's function from ownPictures()
 * at several sizes. The drawing functions share a 16-unit grid and a few helpers for pages,
 * folders, lines and signs, and each sets the pen and brush it needs. The program's own icon takes
 * a separate path through appIcon(). Pixmaps and the unguarded cache tie this code to the GUI
 * thread.
 */
#include "Icons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <cmath>

namespace Icons {
namespace {

// The program's own pictures, drawn on a grid of 16 units: one of its own for each key, so that no two
// commands look alike where the desktop has no icon theme (the style's pictures put a floppy disk on
// Print, an "i" on Settings, and one picture on Find and Copy).
using Draw = void (*)(QPainter&);

const QColor Ink(0x33, 0x3b, 0x45);
const QColor Paper(0xfa, 0xfa, 0xf7);
const QColor Blue(0x2e, 0x6d, 0xb4);
const QColor Folder(0xe0, 0xa8, 0x3c);
const QColor Red(0xc0, 0x30, 0x30);
const QColor Green(0x3a, 0x8f, 0x3a);

// The width is in grid units, so it grows with the icon: 1.2 is 1.2 pixels at size 16 and 3.6 at
// size 48. Round caps and joins keep short strokes from ending in hard corners.
QPen pen(const QColor& colour, qreal width = 1.2)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The sheet's top right corner is cut off by 3 units. With the defaults the cut runs from (10,
// 1.5) to (13, 4.5), and the sheet ends at y = 14.5.
void page(QPainter& p, qreal x = 3, qreal y = 1.5, qreal w = 10, qreal h = 13)
{
    p.setPen(pen(Ink, 1));
    p.setBrush(Paper);
    p.drawPolygon(QPolygonF({QPointF(x, y), QPointF(x + w - 3, y), QPointF(x + w, y + 3),
                             QPointF(x + w, y + h), QPointF(x, y + h)}));
}

// Draws n strokes 2 units apart, the first at y: from 6 with n = 4 they lie at 6, 8, 10 and 12.
// The caller must choose y and n so that the last one still falls on its page.
void lines(QPainter& p, qreal x, qreal y, int n, qreal w = 6)
{
    p.setPen(pen(Ink, 0.9));
    for (int i = 0; i < n; ++i)
        p.drawLine(QPointF(x, y + 2 * i), QPointF(x + w, y + 2 * i));
}

// The darker back with its tab is painted first and the front over it. The open form leans the
// front to the right, out to x = 16, the edge of the grid; the closed one is a plain rectangle.
void folder(QPainter& p, bool open)
{
    p.setPen(pen(Ink, 1));
    p.setBrush(Folder.darker(115));
    p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(6, 3), QPointF(7.5, 4.5), QPointF(15, 4.5),
                             QPointF(15, 13.5), QPointF(1, 13.5)}));
    p.setBrush(Folder);
    if (open)
        p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(16, 7), QPointF(14, 13.5), QPointF(1, 13.5)}));
    else
        p.drawRect(QRectF(1, 6, 14, 7.5));
}

void plus(QPainter& p, qreal cx, qreal cy, const QColor& colour)
{
    p.setPen(pen(colour, 2));
    p.drawLine(QPointF(cx - 2.5, cy), QPointF(cx + 2.5, cy));
    p.drawLine(QPointF(cx, cy - 2.5), QPointF(cx, cy + 2.5));
}

void ribbon(QPainter& p)
{
    p.setPen(pen(Ink, 1));
    p.setBrush(Red);
    p.drawPolygon(QPolygonF(
        {QPointF(4, 1.5), QPointF(11, 1.5), QPointF(11, 14.5), QPointF(7.5, 11), QPointF(4, 14.5)}));
}

void arrow(QPainter& p, bool right)
{
    p.setPen(pen(Blue, 2.2));
    // The head's ends lie 4.5 units behind the tip either way, 13 - 8.5 and 7.5 - 3, which makes
    // the two arrows mirror images about x = 8. The shaft is the same for both.
    const qreal tip = right ? 13 : 3;
    const qreal back = right ? 8.5 : 7.5;
    p.drawLine(QPointF(3, 8), QPointF(13, 8));
    p.drawPolyline(QPolygonF({QPointF(back, 3.5), QPointF(tip, 8), QPointF(back, 12.5)}));
}

// Built once, on first use. The lambdas capture nothing, which is what lets them convert to the
// plain function pointer Draw. Every key in the theme table of icon() needs an entry here, since
// value() gives a null pointer for a missing one and drawn() calls what it is given.
const QHash<QString, Draw>& ownPictures()
{
    static const QHash<QString, Draw> pictures = {
        {QStringLiteral("OPEN"),
         [](QPainter& p) {
             // The arrow is what sets this picture apart from OPENFOLDER, which draws the same
             // open folder without it.
             folder(p, true);
             p.setPen(pen(Green, 1.8));
             p.drawLine(QPointF(11, 1), QPointF(11, 5.5));
             p.drawPolyline(QPolygonF({QPointF(9, 3), QPointF(11, 1), QPointF(13, 3)}));
         }},
        {QStringLiteral("NEW"),
         [](QPainter& p) {
             page(p);
             plus(p, 11.5, 12, Green);
         }},
        {QStringLiteral("DELETE"),
         [](QPainter& p) {
             p.setPen(pen(Red, 2.4));
             p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
             p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
         }},
        {QStringLiteral("FIND"),
         [](QPainter& p) {
             p.setPen(pen(Ink, 1.6));
             p.setBrush(QColor(0xd8, 0xe8, 0xf8));
             p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
             p.setPen(pen(Ink, 2.6));
             // The handle starts 3.5 units right of and below the centre, about 4.95 away, just
             // outside the lens radius of 4.5.
             p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
         }},
        {QStringLiteral("PRINT"),
         [](QPainter& p) {
             // The order gives the depth: the sheet going in lies behind the body, which covers it
             // from y = 6, and the printed sheet lies in front of the body.
             page(p, 4, 1, 8, 6);
             p.setPen(pen(Ink, 1));
             p.setBrush(QColor(0x9a, 0xa3, 0xad));
             p.drawRoundedRect(QRectF(1, 6, 14, 6), 1.2, 1.2);
             p.setBrush(Paper);
             p.drawRect(QRectF(4, 10, 8, 5));
             lines(p, 5.5, 12, 2, 5);
         }},
        {QStringLiteral("VIEWBOOKMARKS"), [](QPainter& p) { ribbon(p); }},
        {QStringLiteral("ADDBOOKMARK"),
         [](QPainter& p) {
             ribbon(p);
             plus(p, 12, 12, Green);
         }},
        {QStringLiteral("PREVIOUS"), [](QPainter& p) { arrow(p, false); }},
        {QStringLiteral("NEXT"), [](QPainter& p) { arrow(p, true); }},
        {QStringLiteral("SETTINGS"),
         [](QPainter& p) {
             p.setPen(pen(Ink, 2.2));
             for (int i = 0; i < 8; ++i) {
                 // Eight teeth, 45 degrees apart, run from radius 4.5 to 6.5. For i = 2 the tooth
                 // goes from (8, 12.5) to (8, 14.5). The disc painted afterwards covers their
                 // inner ends, and the small paper-coloured circle makes the hub.
                 const qreal a = i * M_PI / 4;
                 p.drawLine(QPointF(8 + 4.5 * std::cos(a), 8 + 4.5 * std::sin(a)),
                            QPointF(8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a)));
             }
             p.setPen(pen(Ink, 1.4));
             p.setBrush(QColor(0x9a, 0xa3, 0xad));
             p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
             p.setBrush(Paper);
             p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
         }},
        {QStringLiteral("FOLDER"), [](QPainter& p) { folder(p, false); }},
        {QStringLiteral("OPENFOLDER"), [](QPainter& p) { folder(p, true); }},
        {QStringLiteral("CHILD"),
         [](QPainter& p) {
             page(p);
             lines(p, 5, 6, 4, 6);
         }},
        {QStringLiteral("CODE"),
         [](QPainter& p) {
             page(p);
             p.setPen(pen(Blue, 1.3));
             p.drawPolyline(QPolygonF({QPointF(7, 6), QPointF(5, 8.5), QPointF(7, 11)}));
             p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(11, 8.5), QPointF(9, 11)}));
         }},
        {QStringLiteral("NOTES"),
         [](QPainter& p) {
             page(p);
             lines(p, 5, 5, 3, 6);
             p.setPen(pen(Folder.darker(130), 2));
             p.drawLine(QPointF(6, 13), QPointF(13, 6));
         }},
        {QStringLiteral("USAGE"),
         [](QPainter& p) {
             p.setPen(pen(Blue, 1.4));
             p.setBrush(Paper);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             QFont f = p.font();
             // The pixel size counts in grid units because the painter is scaled: at icon size 32
             // the sign is drawn 20 pixels high. A point size would depend on the screen's
             // resolution as well.
             f.setPixelSize(10);
             f.setBold(true);
             p.setFont(f);
             p.drawText(QRectF(1.5, 1.5, 13, 13), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {QStringLiteral("FILES"),
         [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(Blue);
             p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2.5, 2.5);
             p.setPen(pen(Paper, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(5.5, 3, 5, 10), 2.5, 2.5);
             p.drawLine(QPointF(8, 5.5), QPointF(8, 10.5));
         }},
        {QStringLiteral("COPY"),
         [](QPainter& p) {
             // The second page is painted over the first, so it looks as if it lay on top; only
             // this front page gets lines.
             page(p, 1.5, 1, 8, 10);
             page(p, 6, 5, 8, 10);
             lines(p, 7.5, 9, 3, 4.5);
         }},
    };
    return pictures;
}

// The program's own picture: a folded page with angle brackets.
QIcon appIcon()
{
    QIcon result;
    // Draws a blue rounded square with two white angle brackets, anew at each size so that small
    // icons are not shrunk from a large one.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Here the coordinates are multiplied by hand instead of scaling the painter: at size 32,
        // s is 2 and the brackets' pen is 3.2 pixels wide.
        const qreal s = size / 16.0;
        p.setBrush(QColor(0x2e, 0x6d, 0xb4));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1 * s, 1 * s, 14 * s, 14 * s), 2.5 * s, 2.5 * s);
        QPen pen(Qt::white, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(6 * s, 4.5 * s), QPointF(3 * s, 8 * s), QPointF(6 * s, 11.5 * s)}));
        p.drawPolyline(
            QPolygonF({QPointF(10 * s, 4.5 * s), QPointF(13 * s, 8 * s), QPointF(10 * s, 11.5 * s)}));
        // Painting must be finished before the pixmap is handed to the icon.
        p.end();
        result.addPixmap(pm);
    }
    return result;
}

// Renders one drawing at the usual icon sizes. draw must not be null.
QIcon drawn(Draw draw)
{
    QIcon result;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        // A new pixmap has undefined contents, so it is cleared before a picture that leaves part
        // of it bare.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 16-unit grid onto the pixmap, so one drawing serves all sizes: at 24 pixels one
        // unit is 1.5 pixels.
        p.scale(size / 16.0, size / 16.0);
        draw(p);
        p.end();
        result.addPixmap(pm);
    }
    return result;
}

} // namespace

QIcon icon(const QString& key)
{
    // The freedesktop names of the desktop's icon theme.
    static const QHash<QString, const char*> themeNames = {
        {QStringLiteral("OPEN"), "document-open"},
        {QStringLiteral("NEW"), "document-new"},
        {QStringLiteral("DELETE"), "edit-delete"},
        {QStringLiteral("FIND"), "edit-find"},
        {QStringLiteral("PRINT"), "document-print"},
        {QStringLiteral("VIEWBOOKMARKS"), "user-bookmarks"},
        {QStringLiteral("ADDBOOKMARK"), "bookmark-new"},
        {QStringLiteral("PREVIOUS"), "go-previous"},
        {QStringLiteral("NEXT"), "go-next"},
        {QStringLiteral("SETTINGS"), "preferences-system"},
        {QStringLiteral("FOLDER"), "folder"},
        {QStringLiteral("OPENFOLDER"), "folder-open"},
        {QStringLiteral("CHILD"), "text-x-generic"},
        {QStringLiteral("CODE"), "text-x-script"},
        {QStringLiteral("NOTES"), "accessories-text-editor"},
        {QStringLiteral("USAGE"), "help-contents"},
        {QStringLiteral("FILES"), "mail-attachment"},
        {QStringLiteral("COPY"), "edit-copy"},
    };
    // APP is not in the theme table, so it has to be answered before the lookup, which would
    // return an empty icon for it, as for any unknown key.
    if (key == QLatin1String("APP")) {
        static const QIcon app = appIcon();
        return app;
    }
    const auto it = themeNames.constFind(key);
    if (it == themeNames.constEnd())
        return {};
    // The tool bar, the panes' tabs and the tree ask for the same few pictures while the window is
    // built: one icon per key (and theme) serves them all.
    static QHash<QString, QIcon> made;
    // The theme's name is part of the key, so a change of theme leads to a new entry instead of
    // the old theme's picture.
    const QString cacheKey = QIcon::themeName() + QLatin1Char('/') + key;
    if (const auto found = made.constFind(cacheKey); found != made.constEnd())
        return *found;
    QIcon result;
    // Asked first because fromTheme() gives an empty icon for a name the theme lacks, which would
    // leave the button bare.
    if (QIcon::hasThemeIcon(QLatin1String(*it)))
        result = QIcon::fromTheme(QLatin1String(*it));
    else
        result = drawn(ownPictures().value(key));
    made.insert(cacheKey, result);
    return result;
}

bool fromTheme(const QString& key)
{
    const QIcon shown = icon(key);
    // An icon taken from the theme carries its theme name, while one put together from pixmaps has
    // none. APP and unknown keys therefore give false.
    return !shown.name().isEmpty();
}

} // namespace Icons
