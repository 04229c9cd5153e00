#include "TreeDragDrop.h"

#include "CodeLibrary.h"
#include "CodeSearchFilterModel.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "Desktop.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "SearchPane.h"
#include "Twips.h"
#include "frmTrovella.h"

#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

namespace {

const QString RootKey = QStringLiteral("ROOT");
constexpr int DragTimerInterval = 100;
constexpr int HoverTicksBeforeExpanding = 10;
constexpr int TopScrollZone = 300;    // twips below the top edge
constexpr int BottomScrollZone = 500; // twips above the bottom edge

bool offersTreeFormat(const QMimeData* data, const QString& format)
{
    try {
        return data && data->hasFormat(format);
    } catch (...) {
        return false;
    }
}

} // namespace

TreeDragDrop::TreeDragDrop(frmTrovella* window, CodeTree* tree, CodeTreeModel* model,
                           CodeSearchFilterModel* view)
    : QObject(window), m_window(window), m_tree(tree), m_model(model), m_view(view), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("treeDragDrop"));
    m_timer->setObjectName(QStringLiteral("tmrDragTimer"));
    m_timer->setInterval(DragTimerInterval);
    connect(m_timer, &QTimer::timeout, this, &TreeDragDrop::tick);
    connect(m_model, &CodeTreeModel::moveRequested, this, &TreeDragDrop::moveDroppedItem);
    connect(m_model, &CodeTreeModel::moveRefused, this, [this](qint32 number, const QString& sDescription) {
        m_moveFailure = TrovellaError(number, QStringLiteral("tvCodeItems"), sDescription);
    });
}

QModelIndex TreeDragDrop::nodeAt(const QPoint& pos) const
{
    return m_tree->indexAt(pos);
}

void TreeDragDrop::forget()
{
    m_dragNode = QPersistentModelIndex();
    m_tree->setDropHighlight({});
}

void TreeDragDrop::press(const QPoint& pos)
{
    m_dragNode = nodeAt(pos);
}

void TreeDragDrop::move(Qt::MouseButtons buttons, const QPoint&)
{
    if (!m_dragNode.isValid())
        return;
    if (buttons != Qt::LeftButton) {
        m_dragNode = QPersistentModelIndex();
        return;
    }
    if (frmTrovella::nodeKey(m_dragNode) == RootKey)
        return;
    {
        // Selecting for the drag does not show the item; only a click does.
        const QSignalBlocker quiet(m_tree);
        m_tree->setCurrentIndex(m_dragNode);
    }
    m_timer->setInterval(DragTimerInterval);
    m_timer->start();
    // The model makes the data: the key in the tree's format for the tree itself, the item's code as
    // text for another program. The tree's own drop only moves; another program may copy the text.
    std::unique_ptr<QMimeData> data(m_model->mimeData({m_window->modelIndexOf(m_dragNode)}));
    if (data)
        Desktop::services().execDrag(*m_tree, std::move(data), Qt::MoveAction | Qt::CopyAction);
    completeDrag();
}

bool TreeDragDrop::dragOver(const QMimeData* data, const QPoint& pos)
{
    if (!offersTreeFormat(data, m_format))
        return false;
    const QModelIndex node = nodeAt(pos);
    if (!node.isValid()) {
        m_tree->setDropHighlight({});
        return true;
    }
    bool move = false;
    if (!m_dragNode.isValid() || frmTrovella::nodeKey(node) == frmTrovella::nodeKey(m_dragNode)) {
        m_tree->setDropHighlight({});
    } else {
        m_tree->setDropHighlight(node);
        move = true;
    }
    // The zones are the design's, in twips.
    const double y = Twips::fromPixelsY(pos.y(), m_tree);
    const double height = Twips::fromPixelsY(m_tree->viewport()->height(), m_tree);
    if (y > 0 && y < TopScrollZone)
        m_scrollDirection = -1;
    else if (y > height - BottomScrollZone && y < height)
        m_scrollDirection = 1;
    else
        m_scrollDirection = 0;
    return move;
}

void TreeDragDrop::tick()
{
    if (!m_dragNode.isValid()) {
        m_timer->stop();
        return;
    }
    // The counter runs on from one drag to the next, so an expansion can come sooner than 1.1 s.
    if (++m_hoverCounter > HoverTicksBeforeExpanding) {
        const QModelIndex highlighted = m_tree->dropHighlight();
        if (!highlighted.isValid())
            return;
        // A leaf has nothing to open; marking it expanded would only give it the open-folder picture.
        if (!m_tree->isExpanded(highlighted) && m_view->rowCount(highlighted) > 0)
            m_tree->setNodeExpanded(highlighted, true);
        m_hoverCounter = 0;
    }
    if (m_scrollDirection == -1)
        m_tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (m_scrollDirection == 1)
        m_tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

// The drop goes to the model, which refuses what is not its own drag and asks for the move
// (moveDroppedItem): the item's ParentID in the library, one update of its row, then the node in the
// tree with its subtree and open nodes. A move under the item itself or one of its descendants is
// refused before anything changes; a failed update changes nothing in the tree either.
bool TreeDragDrop::drop(const QMimeData* data, const QPoint&)
{
    if (!offersTreeFormat(data, m_format)) {
        forget();
        return false;
    }
    if (!m_dragNode.isValid()) {
        m_tree->setDropHighlight({});
        return false;
    }
    const QModelIndex target = m_tree->dropHighlight();
    if (!target.isValid()) {
        m_dragNode = QPersistentModelIndex();
        return false;
    }

    const qint64 itemId = m_model->itemIdOf(m_window->modelIndexOf(m_dragNode));
    const qint64 targetId = m_model->itemIdOf(m_window->modelIndexOf(target));
    m_moveFailure.reset();
    bool moved = false;
    try {
        // Onto itself as well: the pointer shows no target there, but a drop can still name one.
        if (m_model->isWithin(targetId, itemId))
            throw TrovellaError(
                CodeTreeModel::CycleError, QStringLiteral("tvCodeItems"),
                frmTrovella::tr("A code item cannot be moved under itself or one of its own items."));
        moved = m_model->dropMimeData(data, Qt::MoveAction, -1, -1, m_window->modelIndexOf(target));
        if (m_moveFailure)
            throw *m_moveFailure;
    } catch (...) {
        const TrovellaError e = frmTrovella::caughtError();
        m_moveFailure.reset();
        forget();
        Interaction::message(e.description(), ErrorText::productName(), Interaction::Buttons::Ok,
                             Interaction::Icon::None, Interaction::Answer::Ok, m_window);
        return false;
    }
    forget();
    if (moved)
        m_timer->stop();
    return moved;
}

// Asked for by the model during a drop. The library first: a failed update leaves the tree as it is.
// The model then gives the target the open-folder picture and an old parent left empty the leaf's.
void TreeDragDrop::moveDroppedItem(qint64 itemId, qint64 newParentId)
{
    try {
        CodeLibrary* library = m_window->library();
        if (!library)
            throw TrovellaError(91, QStringLiteral("frmTrovella"), frmTrovella::tr("No library is open"));
        library->moveItem(itemId, newParentId);
    } catch (...) {
        m_moveFailure = frmTrovella::caughtError();
        return;
    }
    const QPersistentModelIndex current = m_tree->currentIndex();
    m_tree->changeKeepingOpenNodes([&] { m_model->moveSubtree(itemId, newParentId); });
    if (current.isValid()) {
        const QSignalBlocker quiet(m_tree);
        m_tree->setCurrentIndex(current);
    }
    m_window->searchPane()->refresh();
}

void TreeDragDrop::completeDrag()
{
    m_tree->viewport()->unsetCursor();
    m_timer->stop();
    // A cancelled drag must not leave a node marked as the target.
    m_tree->setDropHighlight({});
}
