/*
 * Mouse and drag events of the tree are turned from twips into pixel points and passed to
 * m_dragDrop, whose drag-over and drop results go back to the caller unchanged. Releasing the
 * right button takes another path: it sets the item commands from the selected node, then opens
 * the Edit menu at the pointer.
 */
#include "frmTrovella.h"

#include "CodeLibrary.h"
#include "CodeSearchFilterModel.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "Desktop.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "SearchPane.h"
#include "TreeDragDrop.h"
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
constexpr int RightButton = 2;

// The tree's events come in the design's terms (twips from the tree's top left, button numbers); the
// work is TreeDragDrop's, in pixels.
QPoint pixelsOf(const CodeTree* tree, int x, int y)
{
    return QPoint(Twips::toPixelsX(x, tree), Twips::toPixelsY(y, tree));
}

} // namespace

void frmTrovella::tvCodeItems_MouseDown(int, int, int x, int y)
{
    // The button is not passed on, so a press of any button reaches the helper; only later moves
    // say which buttons are held.
    m_dragDrop->press(pixelsOf(tvCodeItems, x, y));
}

void frmTrovella::tvCodeItems_MouseMove(int Button, int, int x, int y)
{
    // The design's button bits (1 left, 2 right, 4 middle) are Qt's.
    m_dragDrop->move(Qt::MouseButtons(QFlag(Button)), pixelsOf(tvCodeItems, x, y));
}

bool frmTrovella::tvCodeItems_OLEDragOver(const QMimeData* Data, int x, int y)
{
    return m_dragDrop->dragOver(Data, pixelsOf(tvCodeItems, x, y));
}

bool frmTrovella::tvCodeItems_OLEDragDrop(const QMimeData* Data, int x, int y)
{
    return m_dragDrop->drop(Data, pixelsOf(tvCodeItems, x, y));
}

void frmTrovella::tvCodeItems_MouseUp(int Button, int Shift, int x, int y)
{
    if (Button != RightButton)
        return;
    // Runs before the menu opens so that its commands already fit the node: a key of "ROOT" in any
    // case compares as 0 and gives false, "C12" gives true.
    m_commands->setItemSelected(nodeKey(selectedNode()).compare(RootKey, Qt::CaseInsensitive) != 0);
    // popup() needs screen pixels, hence the mapping from the viewport, and returns without
    // waiting for a choice.
    if (mnuEdit)
        mnuEdit->popup(tvCodeItems->viewport()->mapToGlobal(
            QPoint(Twips::toPixelsX(x, tvCodeItems), Twips::toPixelsY(y, tvCodeItems))));
}
