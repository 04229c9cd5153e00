#include "frmTrovella.h"

#include "CodeTree.h"
#include "Desktop.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "TrovellaError.h"
#include "Twips.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <vector>

namespace {

const QString RootKey = QStringLiteral("ROOT");
constexpr int LeftButton = 1;
constexpr int RightButton = 2;
constexpr int DragTimerInterval = 100;
constexpr int HoverTicksBeforeExpanding = 10;
constexpr int TopScrollZone = 300;    // twips below the top edge
constexpr int BottomScrollZone = 500; // twips above the bottom edge
constexpr qint32 CycleError = 35614;

QTreeWidgetItem* nodeAt(const CodeTree* tree, int x, int y)
{
    return tree->itemAt(Twips::toPixelsX(x, tree), Twips::toPixelsY(y, tree));
}

bool offersTreeFormat(const QMimeData* data, const QString& format)
{
    try {
        return data && data->hasFormat(format);
    } catch (...) {
        return false;
    }
}

bool isWithin(const QTreeWidgetItem* node, const QTreeWidgetItem* ancestor)
{
    for (; node; node = node->parent())
        if (node == ancestor)
            return true;
    return false;
}

} // namespace

void frmTrovella::tvCodeItems_MouseDown(int Button, int Shift, int x, int y)
{
    m_dragNode = nodeAt(tvCodeItems, x, y);
}

void frmTrovella::tvCodeItems_MouseMove(int Button, int Shift, int x, int y)
{
    if (!m_dragNode)
        return;
    if (Button != LeftButton) {
        m_dragNode = nullptr;
        return;
    }
    if (nodeKey(m_dragNode) == RootKey)
        return;
    {
        // Selecting for the drag does not show the item; only a click does.
        const QSignalBlocker quiet(tvCodeItems);
        tvCodeItems->setCurrentItem(m_dragNode);
    }
    tmrDragTimer->setInterval(DragTimerInterval);
    tmrDragTimer->start();
    startTreeDrag();
}

void frmTrovella::startTreeDrag()
{
    // The allowed effect is move only; the data is the key as UTF-16LE without a terminator.
    auto data = std::make_unique<QMimeData>();
    const QString sKey = nodeKey(m_dragNode);
    data->setData(m_treeDragFormat, QByteArray(reinterpret_cast<const char*>(sKey.utf16()),
                                               sKey.size() * qsizetype(sizeof(char16_t))));
    Desktop::services().execDrag(*tvCodeItems, std::move(data));
    tvCodeItems_OLECompleteDrag();
}

bool frmTrovella::tvCodeItems_OLEDragOver(const QMimeData* Data, int x, int y)
{
    if (!offersTreeFormat(Data, m_treeDragFormat))
        return false;
    QTreeWidgetItem* node = nodeAt(tvCodeItems, x, y);
    if (!node) {
        tvCodeItems->setDropHighlight(nullptr);
        return true;
    }
    bool move = false;
    if (!m_dragNode || nodeKey(node) == nodeKey(m_dragNode)) {
        tvCodeItems->setDropHighlight(nullptr);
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
    if (!m_dragNode) {
        tmrDragTimer->stop();
        return;
    }
    // The counter runs on from one drag to the next, so an expansion can come sooner than 1.1 s.
    if (++m_hoverCounter > HoverTicksBeforeExpanding) {
        QTreeWidgetItem* highlighted = tvCodeItems->dropHighlight();
        if (!highlighted)
            return;
        // A leaf has nothing to open; marking it expanded would only give it the open-folder picture.
        if (!highlighted->isExpanded() && highlighted->childCount() > 0)
            tvCodeItems->setNodeExpanded(highlighted, true);
        m_hoverCounter = 0;
    }
    if (m_scrollDirection == -1)
        tvCodeItems->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (m_scrollDirection == 1)
        tvCodeItems->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

// Moves the dragged item with its subtree under the highlighted node: the node in the tree (the same
// node object, so keys and the node map stay valid) and the item's ParentID in the library, one
// update of its row. A move under the item itself or one of its descendants is refused before
// anything changes; a failed update puts the node back, so the tree never shows what the library
// does not hold.
bool frmTrovella::tvCodeItems_OLEDragDrop(const QMimeData* Data, int x, int y)
{
    if (!offersTreeFormat(Data, m_treeDragFormat)) {
        m_dragNode = nullptr;
        tvCodeItems->setDropHighlight(nullptr);
        return false;
    }
    if (!m_dragNode) {
        tvCodeItems->setDropHighlight(nullptr);
        return false;
    }
    QTreeWidgetItem* target = tvCodeItems->dropHighlight();
    if (!target) {
        m_dragNode = nullptr;
        return false;
    }

    QTreeWidgetItem* node = m_dragNode;
    QTreeWidgetItem* oldParent = node->parent();
    const int oldIndex = oldParent ? oldParent->indexOfChild(node) : -1;
    bool moved = false;
    const auto placeUnder = [&](QTreeWidgetItem* parent, int index) {
        const bool wasCurrent = tvCodeItems->currentItem() == node;
        const QSignalBlocker quiet(tvCodeItems);
        // Taken out, a node loses its own and its descendants' open state; the move keeps it.
        const std::vector<QTreeWidgetItem*> open = tvCodeItems->detachNode(node);
        if (index < 0) {
            parent->addChild(node);
            placeAmongSiblings(node);
        } else {
            parent->insertChild(index, node);
        }
        tvCodeItems->expandNodes(open);
        for (QTreeWidgetItem* opened : open)
            CodeTree::refreshNodeIcon(opened);
        if (wasCurrent)
            tvCodeItems->setCurrentItem(node);
    };
    try {
        if (isWithin(target, node))
            throw TrovellaError(
                CycleError, QStringLiteral("tvCodeItems"),
                QStringLiteral("A code item cannot be moved under itself or one of its own items."));
        placeUnder(target, -1);
        moved = true;

        const QString sTargetKey = nodeKey(target);
        const QString sParentKey = sTargetKey == RootKey ? QStringLiteral("0") : sTargetKey.mid(1);
        {
            CCodeItem oCodeItem;
            oCodeItem.Initialise(requireLibrary(), nodeKey(node).mid(1));
            oCodeItem.setParentKey(sParentKey);
            oCodeItem.Commit();
        }

        tvCodeItems->setDropHighlight(nullptr);
        m_dragNode = nullptr;
        tmrDragTimer->stop();
        if (sTargetKey != RootKey)
            CodeTree::setNodeExpandedImage(target, QStringLiteral("OPENFOLDER"));
        if (oldParent->childCount() == 0 && oldParent != target && nodeKey(oldParent) != RootKey) {
            CodeTree::setNodeExpandedImage(oldParent, QStringLiteral("CHILD"));
            CodeTree::setNodeImage(oldParent, QStringLiteral("CHILD"));
        }
        return true;
    } catch (...) {
        const TrovellaError e = caughtError();
        if (moved) {
            try {
                placeUnder(oldParent, oldIndex);
            } catch (...) {
            }
        }
        m_dragNode = nullptr;
        tvCodeItems->setDropHighlight(nullptr);
        Interaction::message(e.description(), ErrorText::ProductName, Interaction::Buttons::Ok,
                             Interaction::Icon::None, Interaction::Answer::Ok, this);
        return false;
    }
}

void frmTrovella::tvCodeItems_OLECompleteDrag()
{
    tvCodeItems->viewport()->unsetCursor();
    tmrDragTimer->stop();
    // A cancelled drag must not leave a node marked as the target.
    tvCodeItems->setDropHighlight(nullptr);
}

void frmTrovella::tvCodeItems_MouseUp(int Button, int Shift, int x, int y)
{
    if (Button != RightButton)
        return;
    const bool itemSelected = nodeKey(selectedNode()).compare(RootKey, Qt::CaseInsensitive) != 0;
    for (const char* name : {"mnuRename", "mnuDeleteCode", "mnuBookMark"})
        if (QAction* item = menuItem(QString::fromLatin1(name)))
            item->setEnabled(itemSelected);
    if (mnuEdit)
        mnuEdit->popup(tvCodeItems->viewport()->mapToGlobal(
            QPoint(Twips::toPixelsX(x, tvCodeItems), Twips::toPixelsY(y, tvCodeItems))));
}
