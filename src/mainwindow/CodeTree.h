#pragma once

#include <QIcon>
#include <QTreeWidget>

#include <vector>

class frmTrovella;
class QTimer;

// A node of the code tree. Key, tag, caption and image keys are plain members served through the item
// data roles, so a tree of many thousands of nodes holds no per-node variants and sorts on the captions
// directly. The picture is derived from the image keys (set them, never the icon).
class CodeNode : public QTreeWidgetItem
{
public:
    CodeNode(QString sKey, QString sTag, QString sText)
        : m_key(std::move(sKey)), m_tag(std::move(sTag)), m_text(std::move(sText))
    {}

    const QString& caption() const { return m_text; }

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant& value) override;
    // Shows a changed picture.
    void imageChanged() { emitDataChanged(); }

private:
    QString m_key;
    QString m_tag;
    QString m_text;
    QString m_image;
    QString m_expandedImage;
};

// The code tree. It hands its mouse, key and drag events to the main window's handlers, which own
// the behaviour; Qt's own drag start and drop handling are switched off.
class CodeTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CodeTree(frmTrovella* owner, QWidget* parent = nullptr);
    ~CodeTree() override;

    // The view lays out nested open nodes by recursion, one call per level. Everything that can lay
    // out (events, layouts, scrolling to a node, expanding one) runs on a stack of the tree's own,
    // sized for millions of levels, so a deep library cannot exhaust the thread's stack.
    void doItemsLayout() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The base class's own goes past scrollTo, and so would not scroll sideways.
    void scrollToItem(const QTreeWidgetItem* item, ScrollHint hint = EnsureVisible)
    {
        scrollTo(indexFromItem(item), hint);
    }
    void setNodeExpanded(QTreeWidgetItem* node, bool expanded);
    // Opens the nodes with one layout at the end, however many and however deep they are.
    void expandNodes(const std::vector<QTreeWidgetItem*>& nodes);

    // Takes node with everything below it out of the tree and keeps it; answers the nodes below it that
    // were open, parents first, for expandNodes once it is back. The rest of the tree stays as it was.
    std::vector<QTreeWidgetItem*> detachNode(QTreeWidgetItem* node);
    // Takes node out as detachNode does and deletes it with all below it, leaves first: the nodes' own
    // destructors delete their children by recursion.
    void deleteNode(QTreeWidgetItem* node);
    // Deletes every node the same way.
    void deleteAllNodes();

    // The node marked as the drop target (distinct from the selection); nullptr for none.
    QTreeWidgetItem* dropHighlight() const { return m_dropHighlight; }
    void setDropHighlight(QTreeWidgetItem* node);

    // Item data roles of a node.
    static constexpr int KeyRole = Qt::UserRole + 1;
    static constexpr int TagRole = Qt::UserRole + 2;
    // Image-list keys: the picture of a collapsed node, and the one shown while it is expanded
    // (empty: the collapsed picture is shown in both states).
    static constexpr int ImageRole = Qt::UserRole + 3;
    static constexpr int ExpandedImageRole = Qt::UserRole + 4;

    // The picture of an image-list key, made once and shared by every node.
    static QIcon imageListIcon(const QString& key);
    // Set an image key and show the picture that fits the node's state.
    static void setNodeImage(QTreeWidgetItem* node, const QString& imageKey);
    static void setNodeExpandedImage(QTreeWidgetItem* node, const QString& imageKey);
    static QString nodeImage(const QTreeWidgetItem* node);
    static QString nodeExpandedImage(const QTreeWidgetItem* node);
    // Shows the expanded or the collapsed picture, as the node's state asks.
    static void refreshNodeIcon(QTreeWidgetItem* node);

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

    frmTrovella* m_owner;
    QTreeWidgetItem* m_dropHighlight = nullptr;
    QTimer* m_fitTimer = nullptr;
};
