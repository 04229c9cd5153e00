#pragma once

// Moving items by dragging them in the tree: the drag from a node, the target under the pointer, the
// timer that scrolls the tree near its edges and opens a node the pointer rests on, and the drop that
// moves the item in the library and then in the tree. Positions are the tree viewport's pixels.

#include "TrovellaError.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <optional>

class CodeSearchFilterModel;
class CodeTree;
class CodeTreeModel;
class frmTrovella;
class QMimeData;
class QTimer;

class TreeDragDrop : public QObject
{
    Q_OBJECT

public:
    TreeDragDrop(frmTrovella* window, CodeTree* tree, CodeTreeModel* model, CodeSearchFilterModel* view);

    // A button pressed on a node: the node a move would drag.
    void press(const QPoint& pos);
    // The pointer moved with buttons held: with the left one alone, the node's drag starts (it runs
    // modally until the drop or its end).
    void move(Qt::MouseButtons buttons, const QPoint& pos);
    // The effect for data over pos: true for a move onto another node. Marks the target.
    bool dragOver(const QMimeData* data, const QPoint& pos);
    // The drop at the marked target: true when the item moved. A refused or failed move is told and
    // changes nothing.
    bool drop(const QMimeData* data, const QPoint& pos);
    // The drag has ended, dropped or not.
    void completeDrag();
    // One tick of the drag timer (every 100 ms while a drag runs).
    void tick();
    // The library's tree changes: nothing dragged, nothing marked.
    void forget();

    QModelIndex dragNode() const { return m_dragNode; }
    // -1 up, 1 down, 0 none: where the timer scrolls.
    int scrollDirection() const { return m_scrollDirection; }
    // The timer's ticks towards opening the marked node; it runs on from one drag to the next.
    int hoverCounter() const { return m_hoverCounter; }
    QTimer* timer() const { return m_timer; }

private:
    // The drop's move, asked for by the tree model: the library first, then the model.
    void moveDroppedItem(qint64 itemId, qint64 newParentId);
    QModelIndex nodeAt(const QPoint& pos) const;

    frmTrovella* m_window;
    CodeTree* m_tree;
    CodeTreeModel* m_model;
    CodeSearchFilterModel* m_view;
    QTimer* m_timer;
    const QString m_format = QStringLiteral("TrovellaTree");
    QPersistentModelIndex m_dragNode;
    // A failure of the drop's move, for the drop to report.
    std::optional<TrovellaError> m_moveFailure;
    int m_scrollDirection = 0;
    int m_hoverCounter = 0;
};
