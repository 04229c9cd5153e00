#include "Icons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace Icons {
namespace {

struct Source
{
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

// The program's own picture: a folded page with angle brackets.
QIcon appIcon()
{
    QIcon result;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        p.setBrush(QColor(0x2e, 0x6d, 0xb4));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(1 * s, 1 * s, 14 * s, 14 * s), 2.5 * s, 2.5 * s);
        QPen pen(Qt::white, 1.6 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.drawPolyline(QPolygonF({QPointF(6 * s, 4.5 * s), QPointF(3 * s, 8 * s), QPointF(6 * s, 11.5 * s)}));
        p.drawPolyline(
            QPolygonF({QPointF(10 * s, 4.5 * s), QPointF(13 * s, 8 * s), QPointF(10 * s, 11.5 * s)}));
        p.end();
        result.addPixmap(pm);
    }
    return result;
}

} // namespace

QIcon icon(const QString& key)
{
    static const QHash<QString, Source> sources = {
        {QStringLiteral("OPEN"), {"document-open", QStyle::SP_DialogOpenButton}},
        {QStringLiteral("NEW"), {"document-new", QStyle::SP_FileIcon}},
        {QStringLiteral("DELETE"), {"edit-delete", QStyle::SP_TrashIcon}},
        {QStringLiteral("FIND"), {"edit-find", QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("PRINT"), {"document-print", QStyle::SP_DriveFDIcon}},
        {QStringLiteral("VIEWBOOKMARKS"), {"user-bookmarks", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("ADDBOOKMARK"), {"bookmark-new", QStyle::SP_FileDialogNewFolder}},
        {QStringLiteral("PREVIOUS"), {"go-previous", QStyle::SP_ArrowBack}},
        {QStringLiteral("NEXT"), {"go-next", QStyle::SP_ArrowForward}},
        {QStringLiteral("SETTINGS"), {"preferences-system", QStyle::SP_FileDialogInfoView}},
        {QStringLiteral("FOLDER"), {"folder", QStyle::SP_DirClosedIcon}},
        {QStringLiteral("OPENFOLDER"), {"folder-open", QStyle::SP_DirOpenIcon}},
        {QStringLiteral("CHILD"), {"text-x-generic", QStyle::SP_FileIcon}},
        {QStringLiteral("CODE"), {"text-x-script", QStyle::SP_FileIcon}},
        {QStringLiteral("NOTES"), {"accessories-text-editor", QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("USAGE"), {"help-contents", QStyle::SP_MessageBoxQuestion}},
        {QStringLiteral("FILES"), {"mail-attachment", QStyle::SP_DirIcon}},
    };
    if (key == QLatin1String("APP")) {
        static const QIcon app = appIcon();
        return app;
    }
    const auto it = sources.constFind(key);
    if (it == sources.constEnd())
        return {};
    // The tool bar, the panes' tabs and the tree ask for the same few pictures while the window is
    // built, and several keys fall back to one picture of the style, which decodes every size of it
    // from its files each time it is asked. One icon per key and one per fallback picture share them.
    static QHash<QString, QIcon> byKey;
    static QHash<int, QIcon> byFallback;
    if (const auto made = byKey.constFind(key); made != byKey.constEnd())
        return *made;
    QIcon result = QIcon::fromTheme(QLatin1String(it->themeName));
    if (result.isNull()) {
        QStyle* style = QApplication::style();
        if (!style)
            return {}; // no application yet: nothing to keep
        const auto fallback = byFallback.constFind(it->fallback);
        result = fallback != byFallback.constEnd() ? *fallback : style->standardIcon(it->fallback);
        byFallback.insert(it->fallback, result);
    }
    byKey.insert(key, result);
    return result;
}

} // namespace Icons
