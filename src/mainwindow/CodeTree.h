#pragma once

#include <QIcon>
#include <QTreeWidget>

class frmTrovella;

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
    frmTrovella* m_owner;
    QTreeWidgetItem* m_dropHighlight = nullptr;
};
