#include "frmTrovella.h"

#include "CodeLibrary.h"
#include "CodeSearchFilterModel.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "Desktop.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "SearchPane.h"
#include "TrovellaError.h"
#include "Twips.h"
#include "WindowCommands.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

namespace {

const QString RootKey = QStringLiteral("ROOT");
constexpr int LeftButton = 1;
constexpr int RightButton = 2;
constexpr int DragTimerInterval = 100;
constexpr int HoverTicksBeforeExpanding = 10;
constexpr int TopScrollZone = 300;    // twips below the top edge
constexpr int BottomScrollZone = 500; // twips above the bottom edge

QModelIndex nodeAt(const CodeTree* tree, int x, int y)
{
    return tree->indexAt(QPoint(Twips::toPixelsX(x, tree), Twips::toPixelsY(y, tree)));
}

bool offersTreeFormat(const QMimeData* data, const QString& format)
{
    try {
        return data && data->hasFormat(format);
    } catch (...) {
        return false;
    }
}

} // namespace

void frmTrovella::tvCodeItems_MouseDown(int Button, int Shift, int x, int y)
{
    m_dragNode = nodeAt(tvCodeItems, x, y);
}

void frmTrovella::tvCodeItems_MouseMove(int Button, int Shift, int x, int y)
{
    if (!m_dragNode.isValid())
        return;
    if (Button != LeftButton) {
        m_dragNode = QPersistentModelIndex();
        return;
    }
    if (nodeKey(m_dragNode) == RootKey)
        return;
    {
        // Selecting for the drag does not show the item; only a click does.
        const QSignalBlocker quiet(tvCodeItems);
        tvCodeItems->setCurrentIndex(m_dragNode);
    }
    tmrDragTimer->setInterval(DragTimerInterval);
    tmrDragTimer->start();
    startTreeDrag();
}

// The model makes the data: the key in the tree's format for the tree itself, the item's code as text
// for another program. The tree's own drop only moves; another program may copy the text.
void frmTrovella::startTreeDrag()
{
    std::unique_ptr<QMimeData> data(m_treeModel->mimeData({modelIndexOf(m_dragNode)}));
    if (data)
        Desktop::services().execDrag(*tvCodeItems, std::move(data), Qt::MoveAction | Qt::CopyAction);
    tvCodeItems_OLECompleteDrag();
}

bool frmTrovella::tvCodeItems_OLEDragOver(const QMimeData* Data, int x, int y)
{
    if (!offersTreeFormat(Data, m_treeDragFormat))
        return false;
    const QModelIndex node = nodeAt(tvCodeItems, x, y);
    if (!node.isValid()) {
        tvCodeItems->setDropHighlight({});
        return true;
    }
    bool move = false;
    if (!m_dragNode.isValid() || nodeKey(node) == nodeKey(m_dragNode)) {
        tvCodeItems->setDropHighlight({});
    } else {
        tvCodeItems->setDropHighlight(node);
        move = true;
    }
    const double height = Twips::fromPixelsY(tvCodeItems->viewport()->height(), tvCodeItems);
    if (y > 0 && y < TopScrollZone)
        m_scrollDirection = -1;
    else if (y > height - BottomScrollZone && y < height)
        m_scrollDirection = 1;
    else
        m_scrollDirection = 0;
    return move;
}

void frmTrovella::tmrDragTimer_Timer()
{
    if (!m_dragNode.isValid()) {
        tmrDragTimer->stop();
        return;
    }
    // The counter runs on from one drag to the next, so an expansion can come sooner than 1.1 s.
    if (++m_hoverCounter > HoverTicksBeforeExpanding) {
        const QModelIndex highlighted = tvCodeItems->dropHighlight();
        if (!highlighted.isValid())
            return;
        // A leaf has nothing to open; marking it expanded would only give it the open-folder picture.
        if (!tvCodeItems->isExpanded(highlighted) && m_searchFilter->rowCount(highlighted) > 0)
            tvCodeItems->setNodeExpanded(highlighted, true);
        m_hoverCounter = 0;
    }
    if (m_scrollDirection == -1)
        tvCodeItems->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (m_scrollDirection == 1)
        tvCodeItems->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

// The drop goes to the model, which refuses what is not its own drag and asks for the move
// (moveDroppedItem): the item's ParentID in the library, one update of its row, then the node in the
// tree with its subtree and open nodes. A move under the item itself or one of its descendants is
// refused before anything changes; a failed update changes nothing in the tree either.
bool frmTrovella::tvCodeItems_OLEDragDrop(const QMimeData* Data, int x, int y)
{
    if (!offersTreeFormat(Data, m_treeDragFormat)) {
        m_dragNode = QPersistentModelIndex();
        tvCodeItems->setDropHighlight({});
        return false;
    }
    if (!m_dragNode.isValid()) {
        tvCodeItems->setDropHighlight({});
        return false;
    }
    const QModelIndex target = tvCodeItems->dropHighlight();
    if (!target.isValid()) {
        m_dragNode = QPersistentModelIndex();
        return false;
    }

    const qint64 itemId = m_treeModel->itemIdOf(modelIndexOf(m_dragNode));
    const qint64 targetId = m_treeModel->itemIdOf(modelIndexOf(target));
    m_moveFailure.reset();
    bool moved = false;
    try {
        // Onto itself as well: the pointer shows no target there, but a drop can still name one.
        if (m_treeModel->isWithin(targetId, itemId))
            throw TrovellaError(CodeTreeModel::CycleError, QStringLiteral("tvCodeItems"),
                                tr("A code item cannot be moved under itself or one of its own items."));
        moved = m_treeModel->dropMimeData(Data, Qt::MoveAction, -1, -1, modelIndexOf(target));
        if (m_moveFailure)
            throw *m_moveFailure;
    } catch (...) {
        const TrovellaError e = caughtError();
        m_moveFailure.reset();
        m_dragNode = QPersistentModelIndex();
        tvCodeItems->setDropHighlight({});
        Interaction::message(e.description(), ErrorText::productName(), Interaction::Buttons::Ok,
                             Interaction::Icon::None, Interaction::Answer::Ok, this);
        return false;
    }
    tvCodeItems->setDropHighlight({});
    m_dragNode = QPersistentModelIndex();
    if (moved)
        tmrDragTimer->stop();
    return moved;
}

// Asked for by the model during a drop. The library first: a failed update leaves the tree as it is.
// The model then gives the target the open-folder picture and an old parent left empty the leaf's.
void frmTrovella::moveDroppedItem(qint64 itemId, qint64 newParentId)
{
    try {
        CodeLibrary(requireLibrary()).moveItem(itemId, newParentId);
    } catch (...) {
        m_moveFailure = caughtError();
        return;
    }
    const QPersistentModelIndex current = tvCodeItems->currentIndex();
    tvCodeItems->changeKeepingOpenNodes([&] { m_treeModel->moveSubtree(itemId, newParentId); });
    if (current.isValid()) {
        const QSignalBlocker quiet(tvCodeItems);
        tvCodeItems->setCurrentIndex(current);
    }
    m_searchPane->refresh();
}

void frmTrovella::tvCodeItems_OLECompleteDrag()
{
    tvCodeItems->viewport()->unsetCursor();
    tmrDragTimer->stop();
    // A cancelled drag must not leave a node marked as the target.
    tvCodeItems->setDropHighlight({});
}

void frmTrovella::tvCodeItems_MouseUp(int Button, int Shift, int x, int y)
{
    if (Button != RightButton)
        return;
    m_commands->setItemSelected(nodeKey(selectedNode()).compare(RootKey, Qt::CaseInsensitive) != 0);
    if (mnuEdit)
        mnuEdit->popup(tvCodeItems->viewport()->mapToGlobal(
            QPoint(Twips::toPixelsX(x, tvCodeItems), Twips::toPixelsY(y, tvCodeItems))));
}
