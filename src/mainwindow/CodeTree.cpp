#include "CodeTree.h"

#include "Twips.h"
#include "frmTrovella.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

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
    const QPoint p = event->position().toPoint();
    const bool move = m_owner->tvCodeItems_OLEDragOver(
        event->mimeData(), qRound(Twips::fromPixelsX(p.x(), this)), qRound(Twips::fromPixelsY(p.y(), this)));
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
    const QPoint p = event->position().toPoint();
    const bool move = m_owner->tvCodeItems_OLEDragDrop(
        event->mimeData(), qRound(Twips::fromPixelsX(p.x(), this)), qRound(Twips::fromPixelsY(p.y(), this)));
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
