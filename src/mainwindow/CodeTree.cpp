#include "CodeTree.h"

#include "Twips.h"
#include "frmTrovella.h"

#include "Icons.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Button and shift masks in the handlers' terms: left 1, right 2, middle 4; shift 1, ctrl 2, alt 4.
int buttonMask(Qt::MouseButtons buttons)
{
    int mask = 0;
    if (buttons & Qt::LeftButton)
        mask |= 1;
    if (buttons & Qt::RightButton)
        mask |= 2;
    if (buttons & Qt::MiddleButton)
        mask |= 4;
    return mask;
}

int shiftMask(Qt::KeyboardModifiers modifiers)
{
    int mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= 1;
    if (modifiers & Qt::ControlModifier)
        mask |= 2;
    if (modifiers & Qt::AltModifier)
        mask |= 4;
    return mask;
}

// The label editor: descriptions are at most 50 characters, and the window decides whether an edit
// reaches the library (an empty text or the root's label never does).
class LabelDelegate : public QStyledItemDelegate
{
public:
    LabelDelegate(frmTrovella* owner, CodeTree* tree)
        : QStyledItemDelegate(tree), m_owner(owner), m_tree(tree)
    {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setMaxLength(50);
            line->setAccessibleName(QStringLiteral("Code item description"));
        }
        return editor;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QTreeWidgetItem* node = m_tree->itemFromIndex(index);
        if (!line || !node || frmTrovella::nodeKey(node) == QLatin1String("ROOT"))
            return;
        bool cancel = false;
        const QString text = line->text();
        m_owner->tvCodeItems_AfterLabelEdit(cancel, text);
        if (!cancel)
            model->setData(index, text, Qt::EditRole);
    }

private:
    frmTrovella* m_owner;
    CodeTree* m_tree;
};

} // namespace

CodeTree::CodeTree(frmTrovella* owner, QWidget* parent) : QTreeWidget(parent), m_owner(owner)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(false); // the main window starts drags itself
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    setItemDelegate(new LabelDelegate(owner, this));
    setUniformRowHeights(true); // large libraries: no per-row size queries
    setAccessibleName(QStringLiteral("Code tree"));
}

QVariant CodeNode::data(int column, int role) const
{
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return m_text;
        case CodeTree::KeyRole:
            return m_key;
        case CodeTree::TagRole:
            return m_tag;
        case CodeTree::ImageRole:
            return m_image;
        case CodeTree::ExpandedImageRole:
            return m_expandedImage;
        case Qt::DecorationRole: {
            // isExpanded asks the view; only nodes that have an expanded picture need it.
            const QString& key = !m_expandedImage.isEmpty() && isExpanded() ? m_expandedImage : m_image;
            return key.isEmpty() ? QVariant() : QVariant(CodeTree::imageListIcon(key));
        }
        default:
            break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void CodeNode::setData(int column, int role, const QVariant& value)
{
    if (column == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            m_text = value.toString();
            emitDataChanged();
            return;
        case CodeTree::KeyRole:
            m_key = value.toString();
            return;
        case CodeTree::TagRole:
            m_tag = value.toString();
            return;
        case CodeTree::ImageRole:
            m_image = value.toString();
            emitDataChanged();
            return;
        case CodeTree::ExpandedImageRole:
            m_expandedImage = value.toString();
            emitDataChanged();
            return;
        case Qt::DecorationRole:
            return; // the picture follows the image keys
        default:
            break;
        }
    }
    QTreeWidgetItem::setData(column, role, value);
}

QIcon CodeTree::imageListIcon(const QString& key)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, Icons::icon(key));
    return *it;
}

void CodeTree::setNodeImage(QTreeWidgetItem* node, const QString& imageKey)
{
    node->setData(0, ImageRole, imageKey);
    refreshNodeIcon(node);
}

void CodeTree::setNodeExpandedImage(QTreeWidgetItem* node, const QString& imageKey)
{
    node->setData(0, ExpandedImageRole, imageKey);
    refreshNodeIcon(node);
}

QString CodeTree::nodeImage(const QTreeWidgetItem* node)
{
    return node->data(0, ImageRole).toString();
}

QString CodeTree::nodeExpandedImage(const QTreeWidgetItem* node)
{
    return node->data(0, ExpandedImageRole).toString();
}

void CodeTree::refreshNodeIcon(QTreeWidgetItem* node)
{
    if (auto* codeNode = dynamic_cast<CodeNode*>(node)) {
        codeNode->imageChanged();
        return;
    }
    QString key = nodeExpandedImage(node);
    if (key.isEmpty() || !node->isExpanded())
        key = nodeImage(node);
    node->setIcon(0, key.isEmpty() ? QIcon() : imageListIcon(key));
}

void CodeTree::setDropHighlight(QTreeWidgetItem* node)
{
    if (m_dropHighlight == node)
        return;
    m_dropHighlight = node;
    viewport()->update();
}

void CodeTree::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_owner->tvCodeItems_MouseDown(buttonMask(event->button()), shiftMask(event->modifiers()),
                                   qRound(Twips::fromPixelsX(p.x(), this)),
                                   qRound(Twips::fromPixelsY(p.y(), this)));
    // A right press does not select: the pop-up menu acts on the node selected before it.
    if (event->button() != Qt::RightButton)
        QTreeWidget::mousePressEvent(event);
}

void CodeTree::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_owner->tvCodeItems_MouseMove(buttonMask(event->buttons()), shiftMask(event->modifiers()),
                                   qRound(Twips::fromPixelsX(p.x(), this)),
                                   qRound(Twips::fromPixelsY(p.y(), this)));
    // Qt's own rubber-band and drag start stay off; hover tracking still needs the base class.
    if (event->buttons() == Qt::NoButton)
        QTreeWidget::mouseMoveEvent(event);
}

void CodeTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    m_owner->tvCodeItems_MouseUp(buttonMask(event->button()), shiftMask(event->modifiers()),
                                 qRound(Twips::fromPixelsX(p.x(), this)),
                                 qRound(Twips::fromPixelsY(p.y(), this)));
}

void CodeTree::keyPressEvent(QKeyEvent* event)
{
    // Moving the selection with the keyboard shows the item, as a click does.
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem* after = currentItem();
    if (!after || after == before)
        return;
    try {
        m_owner->tvCodeItems_NodeClick(after);
    } catch (...) {
        m_owner->reportCaught(QStringLiteral(" frmTrovella::tvCodeItems_NodeClick"));
    }
}

void CodeTree::keyReleaseEvent(QKeyEvent* event)
{
    int code = event->key();
    if (code == Qt::Key_Delete)
        code = 46;
    else if (code == Qt::Key_Insert)
        code = 45;
    QTreeWidget::keyReleaseEvent(event);
    if (!event->isAutoRepeat())
        m_owner->tvCodeItems_KeyUp(code, shiftMask(event->modifiers()));
}

void CodeTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Accept the enter so that moves keep arriving; each move decides the effect.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CodeTree::dragMoveEvent(QDragMoveEvent* event)
{
    // Only a drag from this tree offers the tree's format, whatever the data of another source says.
    static const QMimeData nothingOffered;
    const QMimeData* data = event->source() == this ? event->mimeData() : &nothingOffered;
    const QPoint p = event->position().toPoint();
    const bool move = m_owner->tvCodeItems_OLEDragOver(data, qRound(Twips::fromPixelsX(p.x(), this)),
                                                       qRound(Twips::fromPixelsY(p.y(), this)));
    if (move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CodeTree::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void CodeTree::dropEvent(QDropEvent* event)
{
    static const QMimeData nothingOffered;
    const QMimeData* data = event->source() == this ? event->mimeData() : &nothingOffered;
    const QPoint p = event->position().toPoint();
    const bool move = m_owner->tvCodeItems_OLEDragDrop(data, qRound(Twips::fromPixelsX(p.x(), this)),
                                                       qRound(Twips::fromPixelsY(p.y(), this)));
    if (move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CodeTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (m_dropHighlight && itemFromIndex(index) == m_dropHighlight) {
        QStyleOptionViewItem highlighted = option;
        highlighted.state |= QStyle::State_Selected;
        QTreeWidget::drawRow(painter, highlighted, index);
        return;
    }
    QTreeWidget::drawRow(painter, option, index);
}
