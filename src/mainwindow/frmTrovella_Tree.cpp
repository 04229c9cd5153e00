/*
 * Builds the item tree and carries out what the user does in it: selecting, adding, renaming and
 * deleting. The view shows a filter laid over the model, so indexes come in two kinds, and
 * modelIndexOf and nodeOf turn one into the other. Selecting a node leads to ShowCodeItem, which
 * saves the text in the details pane before it shows another item. Commands change the library
 * first and the model after it, so a failed write leaves the tree as it was. buildTree has to run
 * before the rest.
 */
#include "frmTrovella.h"

#include "CWaitCursor.h"
#include "CodeLibrary.h"
#include "CodeSearchFilterModel.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "ErrorText.h"
#include "Icons.h"
#include "Interaction.h"
#include "SearchPane.h"
#include "TreeDragDrop.h"
#include "WindowCommands.h"
#include "WindowSearch.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <algorithm>
#include <vector>

namespace {

// The root's key. An item's key is "C" and its ID: item 12 has the key "C12", and mid(1) gives
// back "12".
const QString RootKey = QStringLiteral("ROOT");

} // namespace

// Throws when no library is open, so callers need no null test but must run where the exception is
// caught.
CodeLibrary& frmTrovella::openLibrary() const
{
    if (!m_session.connection() || !m_session.library())
        throw TrovellaError(91, QStringLiteral("frmTrovella"), tr("No library is open"));
    return *m_session.library();
}

// The tree and its model, and what the window does on the tree's signals.
void frmTrovella::buildTree(QWidget* parent)
{
    m_treeModel = new CodeTreeModel(this);
    m_treeModel->setIconProvider([](const QString& sImageKey) { return Icons::icon(sImageKey); });
    // Read only when a drag starts, for a program the item is dropped on.
    m_treeModel->setDragTextProvider([this](qint64 itemId) {
        // The model outlives an open library, so a drag may ask for text when there is none to
        // read.
        return m_session.library() ? m_session.library()->itemCode(itemId) : QString();
    });
    // The signal's ID goes unused: the handler works on the selected node, and itself renames the
    // node in the model once the library has taken the new text.
    connect(m_treeModel, &CodeTreeModel::renameRequested, this, [this](qint64, const QString& sDescription) {
        bool cancel = false;
        tvCodeItems_AfterLabelEdit(cancel, sDescription);
    });

    // The view always shows the search's filter: without a search it shows every node.
    m_searchFilter = new CodeSearchFilterModel(this);
    m_searchFilter->setSourceModel(m_treeModel);

    tvCodeItems = new CodeTree(parent);
    tvCodeItems->setObjectName(QStringLiteral("tvCodeItems"));
    // From here on the view's indexes belong to the filter and not to m_treeModel.
    tvCodeItems->setModel(m_searchFilter);
    m_dragDrop = new TreeDragDrop(this, tvCodeItems, m_treeModel, m_searchFilter);
    // Shared by mouse and keyboard selection. ShowCodeItem can throw, and an exception must not
    // pass through Qt's signal delivery, so it is caught here.
    const auto nodeClick = [this](const QModelIndex& node) {
        try {
            tvCodeItems_NodeClick(node);
        } catch (...) {
            reportCaught(QStringLiteral(" frmTrovella::tvCodeItems_NodeClick"));
        }
    };
    connect(tvCodeItems, &QTreeView::clicked, this, nodeClick);
    connect(tvCodeItems, &CodeTree::nodeSelectedByKey, this, nodeClick);
    connect(tvCodeItems, &QTreeView::expanded, this, &frmTrovella::tvCodeItems_Expand);
    connect(tvCodeItems, &QTreeView::collapsed, this, &frmTrovella::tvCodeItems_Collapse);
    connect(tvCodeItems, &CodeTree::keyReleased, this, &frmTrovella::tvCodeItems_KeyUp);
    connect(tvCodeItems, &CodeTree::mousePressed, this, &frmTrovella::tvCodeItems_MouseDown);
    connect(tvCodeItems, &CodeTree::mouseMoved, this, &frmTrovella::tvCodeItems_MouseMove);
    connect(tvCodeItems, &CodeTree::mouseReleased, this, &frmTrovella::tvCodeItems_MouseUp);
    // The answer goes back through the pointer, which works because the slot runs directly, before
    // the emit returns. The drop below does the same.
    connect(tvCodeItems, &CodeTree::dragMovedOver, this,
            [this](const QMimeData* data, int x, int y, bool* move) {
                *move = tvCodeItems_OLEDragOver(data, x, y);
            });
    connect(tvCodeItems, &CodeTree::dropped, this, [this](const QMimeData* data, int x, int y, bool* move) {
        *move = tvCodeItems_OLEDragDrop(data, x, y);
    });
}

// One query for the whole tree; see CodeTreeModel::fill. Rows the tree cannot place as they are
// (no parent, circles, missing values) are shown under the root and reported once.
void frmTrovella::FillTree()
{
    // No painting while the nodes are replaced; the guard turns it on again at the end.
    tvCodeItems->setUpdatesEnabled(false);
    auto redraw = qScopeGuard([this] { tvCodeItems->setUpdatesEnabled(true); });
    try {
        m_dragDrop->forget();
        const QString sProblems = m_treeModel->fill(openLibrary());
        BoldTreeNode(nodeOf(m_treeModel->rootIndex()));
        tvCodeItems->setNodeExpanded(nodeOf(m_treeModel->rootIndex()), true);
        // The fill has counted the items: the index must hold as many rows.
        if (m_session.library() && m_session.library()->searchIndexAvailable())
            updateSearchIndex([this](const CodeLibrary::SearchProgress& progress) {
                return m_session.library()->checkSearchIndexHolds(m_treeModel->itemCount(), progress);
            });
        // Thrown last on purpose: by now the tree is filled, its root open and the index checked,
        // so the catch below only reports the rows and the tree stays usable.
        if (!sProblems.isEmpty())
            throw TrovellaError(35601, QStringLiteral("tvCodeItems"), sProblems);
    } catch (...) {
        // The guard would act only when the function ends, after the report. Painting is turned on
        // before it instead, and the guard is dismissed so that it does not act twice.
        redraw.dismiss();
        tvCodeItems->setUpdatesEnabled(true);
        reportCaught(QStringLiteral(" frmTrovella::FillTree"));
    }
}

void frmTrovella::ClearTree()
{
    tvCodeItems->setUpdatesEnabled(false);
    m_dragDrop->forget();
    m_treeModel->clear();
    tvCodeItems->setUpdatesEnabled(true);
}

// The model shows the root in bold; selecting is what is left.
void frmTrovella::BoldTreeNode(const QModelIndex& node)
{
    // A failure is reported here and goes no further, so FillTree still opens the root and checks
    // the index.
    try {
        tvCodeItems->setCurrentIndex(node);
    } catch (...) {
        const TrovellaError e = caughtError();
        Interaction::message(ErrorText::withoutRoutine(e), QStringLiteral("frmTrovella::BoldTreeNode"),
                             Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok,
                             this);
    }
}

// Shows the item with this key in the details pane. Reading the item can throw, which is left to
// the caller. When the text shown before cannot be saved, it returns normally without showing the
// new item.
void frmTrovella::ShowCodeItem(const QString& sKey)
{
    if (!saveDetailsText()) {
        // The text of the item shown could not be saved (reported): stay on it, the text in the box.
        const QModelIndex shown = findNode(QLatin1Char('C') + ctlCodeItemDetails->itemKey());
        if (shown.isValid()) {
            // Without the blocker, moving the selection back could signal a new selection and
            // start this method again.
            const QSignalBlocker blocker(tvCodeItems);
            tvCodeItems->setCurrentIndex(shown);
        }
        return;
    }
    UpdateItemButtons();
    // The root is no item in the library: the pane gets an empty record.
    if (sKey == RootKey) {
        ctlCodeItemDetails->Initialise(m_session.library(), {});
        return;
    }
    const ItemRecord oCodeItem = openLibrary().item(sKey.mid(1));
    setStatusPanelText(1, oCodeItem.Description());
    ctlCodeItemDetails->Initialise(m_session.library(), oCodeItem);
    // The bookmark is looked up by the caption of the selected node, not by sKey.
    const QModelIndex selected = selectedNode();
    if (selected.isValid())
        ctlBookMarkList->FindBookmark(selected.data().toString());
}

void frmTrovella::UpdateItemButtons()
{
    m_commands->setItemSelected(nodeKey(selectedNode()) != RootKey);
}

void frmTrovella::tvCodeItems_NodeClick(const QModelIndex& Node)
{
    if (Node.isValid())
        ShowCodeItem(nodeKey(Node));
}

// The model keeps the pictures as the node's state asks ("OPENFOLDER" open, "FOLDER" shut, the root's
// own in both).
void frmTrovella::tvCodeItems_Expand(const QModelIndex& Node)
{
    if (m_search->isFiltering())
        return; // the search's opening, not the user's
    m_treeModel->setExpanded(modelIndexOf(Node), true);
    setStatusPanelText(1, Node.data().toString());
}

void frmTrovella::tvCodeItems_Collapse(const QModelIndex& Node)
{
    // As with expanding, the model keeps the open and shut state from before the search.
    if (m_search->isFiltering())
        return;
    // The signal brings an index of the filter; the model needs its own.
    m_treeModel->setExpanded(modelIndexOf(Node), false);
    setStatusPanelText(1, Node.data().toString());
}

void frmTrovella::tvCodeItems_KeyUp(int KeyCode, int Shift)
{
    // Code 46 deletes the selected item and does nothing on the root. Code 45 adds an item and
    // needs no selection, since AddCode then uses the root as parent.
    const QModelIndex selected = selectedNode();
    if (KeyCode == 46 && selected.isValid() && nodeKey(selected) != RootKey)
        DeleteCodeItem();
    else if (KeyCode == 45)
        AddCode();
}

// ---------------------------------------------------------------------------------------------
// Item commands

void frmTrovella::AddCode()
{
    // The pane is about to show the new item, so the text in it is saved first; if that fails,
    // nothing is added.
    if (!saveDetailsText())
        return;
    try {
        QModelIndex selected = modelIndexOf(selectedNode());
        if (!selected.isValid())
            selected = m_treeModel->rootIndex();
        if (!selected.isValid())
            throw TrovellaError(91, QStringLiteral("frmTrovella"), tr("The tree is empty"));
        // The parent is kept as an ID because ending the search changes the filter, and an index
        // taken before that may no longer hold.
        const qint64 parentId = m_treeModel->itemIdOf(selected);
        // The new item is no hit: the whole tree again, so that it can be shown and named.
        m_search->endForChange();

        const qint64 itemId = openLibrary().addItem(parentId);
        // Read back from the library, so that pane and tree show the description it stored.
        const ItemRecord oCodeItem = openLibrary().item(QString::number(itemId));
        ctlCodeItemDetails->Initialise(m_session.library(), oCodeItem);

        // The model makes a leaf parent a folder and places the new node among its siblings.
        const QModelIndex node = nodeOf(m_treeModel->addItem(itemId, parentId, oCodeItem.Description()));
        if (!node.isValid())
            throw TrovellaError(35601, QStringLiteral("tvCodeItems"),
                                tr("The new item could not be shown in the tree"));
        // Collected from the node upwards, then reversed so that outer folders open before inner
        // ones: for a new item in B, itself in A, the list is B, A and becomes A, B.
        std::vector<QModelIndex> closed;
        for (QModelIndex up = node.parent(); up.isValid(); up = up.parent())
            if (!tvCodeItems->isExpanded(up))
                closed.push_back(up);
        std::reverse(closed.begin(), closed.end());
        tvCodeItems->expandNodes(closed);
        // The node must be current before its editor opens, because tvCodeItems_AfterLabelEdit
        // renames the selected node.
        tvCodeItems->setCurrentIndex(node);
        tvCodeItems->scrollTo(node);
        tvCodeItems->setFocus();
        tvCodeItems->edit(node);
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::AddCode"));
    }
}

void frmTrovella::DeleteCodeItem()
{
    // Outside the try, so that the catch can restore the cursor before its message shows.
    CWaitCursor oCursor;
    try {
        const QModelIndex selected = selectedNode();
        if (!selected.isValid()) {
            Interaction::message(tr("No Selected Record"), ErrorText::productName(), Interaction::Buttons::Ok,
                                 Interaction::Icon::None, Interaction::Answer::Ok, this);
            return;
        }
        if (nodeKey(selected) == RootKey)
            return;
        // Counted in the model and not in the filter: children hidden by a search are deleted too,
        // so the question has to mention them.
        const QString sQuestion = m_treeModel->rowCount(modelIndexOf(selected)) == 0
                                      ? tr("Delete selected Code ?")
                                      : tr("Delete selected Code and all child records ?");
        if (Interaction::message(sQuestion, tr("Delete Code Record"), Interaction::Buttons::YesNo,
                                 Interaction::Icon::Warning, Interaction::Answer::Yes,
                                 this) != Interaction::Answer::Yes)
            return;
        const qint64 itemId = m_treeModel->itemIdOf(modelIndexOf(selected));
        // Persistent, because it is used again after rows have been removed, when a plain index
        // could be stale.
        const QPersistentModelIndex parent = selected.parent();

        oCursor.SetCursor(CWaitCursor::Hourglass);
        // The library goes first: if it throws, the tree still shows the items. The model must
        // still hold the subtree here, as its IDs come from there.
        openLibrary().deleteSubtree(m_treeModel->subtreeIds(itemId));

        // The text of an item that has just gone is nobody's to save.
        const qint64 shownId = ctlCodeItemDetails->itemKey().toLongLong();
        // The pane may show the deleted item or one below it. This is asked before the model loses
        // the subtree, and the text is dropped before ShowCodeItem would try to save it. An empty
        // pane gives ID 0 and is passed over.
        if (shownId > 0 && m_treeModel->isWithin(shownId, itemId))
            ctlCodeItemDetails->DiscardText();
        tvCodeItems->setUpdatesEnabled(false);
        {
            auto redraw = qScopeGuard([this] { tvCodeItems->setUpdatesEnabled(true); });
            // The view picks the node that takes its place.
            tvCodeItems->changeKeepingOpenNodes([&] { m_treeModel->removeSubtree(itemId); });
        }
        // Loaded again before ShowCodeItem, which looks up a bookmark in this list.
        ctlBookMarkList->Initialise(m_session.library());
        QModelIndex replacement = tvCodeItems->currentIndex();
        // If the view has no current node left, the parent takes over.
        if (!replacement.isValid())
            replacement = parent;
        tvCodeItems->setCurrentIndex(replacement);
        ShowCodeItem(nodeKey(replacement));
        // The last child is gone, so the parent has nothing left to hold open.
        if (parent.isValid() && m_treeModel->rowCount(modelIndexOf(parent)) == 0)
            tvCodeItems->setNodeExpanded(parent, false); // the model shows it as "CHILD" by now
        m_search->refresh();
        oCursor.Restore();
    } catch (...) {
        const TrovellaError e = caughtError();
        oCursor.Restore();
        tvCodeItems->setUpdatesEnabled(true);
        Interaction::message(ErrorText::standard(e, QStringLiteral(" frmTrovella::DeleteCodeItem")),
                             ErrorText::productName(), Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
    }
}

void frmTrovella::mnuRename_Click()
{
    const QModelIndex selected = selectedNode();
    if (!selected.isValid() || nodeKey(selected) == RootKey)
        return; // the root has no row to rename
    // Only opens the editor; the new text arrives later through the model's renameRequested
    // signal.
    tvCodeItems->setFocus();
    tvCodeItems->edit(selected);
}

void frmTrovella::tvCodeItems_AfterLabelEdit(bool& Cancel, const QString& NewString)
{
    try {
        const QModelIndex selected = selectedNode();
        if (!selected.isValid() || nodeKey(selected) == RootKey) {
            Cancel = true;
            return;
        }
        // Only an empty text is refused; one made of spaces is accepted.
        if (NewString.isEmpty()) {
            Interaction::message(tr("You must enter some text for a description"), ErrorText::productName(),
                                 Interaction::Buttons::Ok, Interaction::Icon::Information,
                                 Interaction::Answer::Ok, this);
            Cancel = true;
            return;
        }
        const qint64 itemId = m_treeModel->itemIdOf(modelIndexOf(selected));
        // Key and ID are taken before the rename, which can move the row and make the index stale.
        const QString sKey = nodeKey(selected);
        setStatusPanelText(1, NewString);
        openLibrary().renameItem(itemId, NewString);
        // After the library's rename, so that the pane reads the new description. If the pane's
        // text cannot be saved, this returns without throwing and the tree is still renamed below.
        ShowCodeItem(sKey);
        m_treeModel->renameItem(itemId, NewString); // its new text at its sorted place
        m_search->refresh();
    } catch (...) {
        Cancel = true; // the tree keeps the caption the library still has
        reportCaught(QStringLiteral("frmTrovella::tvCodeItems_AfterLabelEdit"));
    }
}

void frmTrovella::mnuEdit_Click()
{
    // The test of UpdateItemButtons made again, here without regard to letter case.
    m_commands->setItemSelected(nodeKey(selectedNode()).compare(RootKey, Qt::CaseInsensitive) != 0);
}

// Takes an index of the filter or of the model. An invalid one gives an empty key, which differs
// from RootKey, so callers that need a node test isValid as well.
QString frmTrovella::nodeKey(const QModelIndex& node)
{
    return node.data(CodeTreeModel::KeyRole).toString();
}

QString frmTrovella::nodeTag(const QModelIndex& node)
{
    return node.data(CodeTreeModel::TagRole).toString();
}

// Gives an index of the view, invalid when the key is unknown or a search hides the node.
QModelIndex frmTrovella::findNode(const QString& key) const
{
    return nodeOf(m_treeModel->indexOfKey(key));
}

// An index of the view, good only until rows change; keep the key or the ID for later use.
QModelIndex frmTrovella::selectedNode() const
{
    return tvCodeItems->currentIndex();
}

// From the view's index to the model's. An index that is already the model's, or invalid, comes
// back unchanged, so converting twice does no harm.
QModelIndex frmTrovella::modelIndexOf(const QModelIndex& node) const
{
    if (node.isValid() && node.model() == m_searchFilter)
        return m_searchFilter->mapToSource(node);
    return node;
}

// The way back, from model to view. A node the filter hides gives an invalid index, so the result
// needs a test before use.
QModelIndex frmTrovella::nodeOf(const QModelIndex& modelIndex) const
{
    if (!modelIndex.isValid() || modelIndex.model() != m_treeModel)
        return modelIndex;
    return m_searchFilter->mapFromSource(modelIndex);
}

SearchPane* frmTrovella::searchPane() const
{
    return m_search->pane();
}
