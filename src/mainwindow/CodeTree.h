#pragma once

#include <QTreeWidget>

class frmTrovella;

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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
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
