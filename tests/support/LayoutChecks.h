#pragma once

// Checks that a window's layout holds whatever the font and the scale: no two visible sibling controls
// overlap, no caption is cut, and a fixed-size window has its designed size unless its contents need more.

#include "Twips.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QSplitterHandle>
#include <QStringList>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>

namespace LayoutChecks {

inline QString describe(const QWidget* w)
{
    return QStringLiteral("%1 (%2) at %3,%4 %5x%6")
        .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

// Qt's compound controls lay out their own parts; the check stops at them.
inline bool isCompound(const QWidget* w)
{
    return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QToolBar*>(w) || qobject_cast<const QAbstractButton*>(w);
}

// Every fault found under root: overlapping siblings and captions narrower or lower than their text.
// The parts of the widgets in notInside are not looked at (another pane's own layout).
inline QStringList faults(const QWidget* root, const QList<const QWidget*>& notInside = {})
{
    QStringList found;
    QList<const QWidget*> children;
    for (const QObject* child : root->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // A splitter handle takes the mouse a little beyond its thin visible part, over the panes.
        if (w && !w->isWindow() && w->isVisible() && !qobject_cast<const QSplitterHandle*>(w))
            children << w;
    }
    for (qsizetype i = 0; i < children.size(); ++i)
        for (qsizetype j = i + 1; j < children.size(); ++j)
            if (children[i]->geometry().intersects(children[j]->geometry()))
                found << QStringLiteral("%1 overlaps %2").arg(describe(children[i]), describe(children[j]));
    for (const QWidget* w : children) {
        if (!root->rect().contains(w->geometry()) && !qobject_cast<const QSplitterHandle*>(w))
            found << QStringLiteral("%1 passes the edge of %2").arg(describe(w), describe(root));
        const auto* label = qobject_cast<const QLabel*>(w);
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        const bool caption = (label && !label->text().isEmpty() && !label->wordWrap()) ||
                             (button && !button->text().isEmpty());
        if (caption) {
            const QSize hint = w->sizeHint();
            // A control whose width is set to give way (a long item name) may cut its text at the side.
            const bool givesWay = w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored;
            if ((!givesWay && w->width() < hint.width()) || w->height() < hint.height())
                found << QStringLiteral("%1 cuts its text (needs %2x%3)")
                             .arg(describe(w))
                             .arg(hint.width())
                             .arg(hint.height());
        }
        if (const auto* list = qobject_cast<const QListWidget*>(w)) {
            if (list->count() > 0 && list->viewport()->width() < list->sizeHintForColumn(0))
                found << QStringLiteral("%1 cuts its entries").arg(describe(w));
        }
        if (!isCompound(w) && !notInside.contains(w))
            found << faults(w, notInside);
    }
    return found;
}

// The designed size, grown only as far as the window's layout needs.
inline QSize expectedFixedSize(const QWidget* window, double widthTwips, double heightTwips)
{
    QSize size(Twips::toPixelsX(widthTwips, window), Twips::toPixelsY(heightTwips, window));
    if (window->layout())
        size = size.expandedTo(window->layout()->totalMinimumSize());
    return size;
}

} // namespace LayoutChecks
