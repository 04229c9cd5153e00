#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

#include <functional>
#include <vector>

#include <QMimeData>
class QTimer;

// The view of the code tree (a CodeTreeModel). It reports the user's mouse, key and drag events as
// signals in the window's terms (buttons and shift as masks, positions in twips) and leaves the
// behaviour to whoever listens; Qt's own drag start and drop handling are switched off.
class CodeTree : public QTreeView
{
    Q_OBJECT
public:
    explicit CodeTree(QWidget* parent = nullptr);
    ~CodeTree() override;

    // The view lays out nested open nodes by recursion, one call per level. Everything that can lay
    // out (events, layouts, scrolling to a node, expanding one) runs on a stack of the tree's own
    // (CodeTreeStack), so a deep library cannot exhaust the thread's stack.
    void setModel(QAbstractItemModel* model) override;
    void doItemsLayout() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void setNodeExpanded(const QModelIndex& index, bool expanded);
    // Opens the nodes with one layout at the end, however many and however deep they are.
    void expandNodes(const std::vector<QModelIndex>& nodes);

    // Runs a change of the model that removes or moves rows. The view keeps a persistent index per
    // open node, and the model walks each of them up to the changed rows' parent: with thousands of
    // open levels that is thousands of steps for each of thousands of nodes. So when many are open the
    // record is dropped first and the nodes still there are reopened afterwards, one step each.
    // Nothing is shown closed meanwhile, so nobody hears of it.
    void changeKeepingOpenNodes(const std::function<void()>& change);

    // The node marked as the drop target (distinct from the selection); invalid for none.
    QModelIndex dropHighlight() const { return m_dropHighlight; }
    void setDropHighlight(const QModelIndex& index);

Q_SIGNALS:
    // Buttons: left 1, right 2, middle 4; shift: shift 1, ctrl 2, alt 4; x and y in twips.
    void mousePressed(int button, int shift, int x, int y);
    void mouseMoved(int button, int shift, int x, int y);
    void mouseReleased(int button, int shift, int x, int y);
    // Delete is 46, Insert 45; other keys keep Qt's codes.
    void keyReleased(int keyCode, int shift);
    // The keyboard moved the current node.
    void nodeSelectedByKey(const QModelIndex& index);
    // A drag of this tree over it or dropped on it; the listener answers whether the effect is move.
    // Data offered by anyone else arrives as data without any format.
    void dragMovedOver(const QMimeData* data, int x, int y, bool* move);
    void dropped(const QMimeData* data, int x, int y, bool* move);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    // The column as wide as the rows in the pane need, at least the pane's width.
    void fitColumn();
    void scrollSideways(const QModelIndex& index);
    QPoint twipsOf(const QPoint& pixels) const;

    QPersistentModelIndex m_dropHighlight;
    QTimer* m_fitTimer = nullptr;
    QAbstractItemModel* m_watched = nullptr;
};
