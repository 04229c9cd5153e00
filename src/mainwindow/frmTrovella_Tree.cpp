#include "frmTrovella.h"

#include "CWaitCursor.h"
#include "CodeTree.h"
#include "ErrorText.h"
#include "Interaction.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>

#include <algorithm>
#include <vector>

namespace {

const QString RootKey = QStringLiteral("ROOT");

// Case-insensitive alphabetical order of sibling captions, as the tree's own sort shows them.
bool captionLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b)
{
    const QString ta = a->text(0);
    const QString tb = b->text(0);
    const int c = ta.compare(tb, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : ta < tb;
}

// Turns a database value into the text that keys and tags are built from.
QString keyText(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

DbConnectionPtr frmTrovella::requireLibrary() const
{
    if (!m_db)
        throw TrovellaError(91, QStringLiteral("frmTrovella"), QStringLiteral("No library is open"));
    return m_db;
}

QTreeWidgetItem* frmTrovella::makeCodeNode(const QString& sKey, const QString& sTag, const QString& sText)
{
    auto* node = new QTreeWidgetItem;
    node->setText(0, sText);
    node->setData(0, CodeTree::KeyRole, sKey);
    node->setData(0, CodeTree::TagRole, sTag);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

// Rebuilds the tree in one pass over one query. Nodes are found by key, never by searching siblings,
// and the whole tree is assembled before it is handed to the view, so the cost grows with the number
// of rows only. A row whose parent is missing, or whose parents run in a circle, is shown under the
// root and reported once.
void frmTrovella::FillTree()
{
    tvCodeItems->setUpdatesEnabled(false);
    auto redraw = qScopeGuard([this] { tvCodeItems->setUpdatesEnabled(true); });
    try {
        std::unique_ptr<DbRecordset> rs = requireLibrary()->openRecordset(
            QStringLiteral("select * from codeitems order by parentid"), DbRecordsetKind::Snapshot);

        tvCodeItems->clear();
        m_nodesByKey.clear();
        auto* root = new QTreeWidgetItem;
        root->setText(0, QStringLiteral("Code Library"));
        root->setData(0, CodeTree::KeyRole, RootKey);
        root->setData(0, CodeTree::ImageRole, QStringLiteral("VIEWBOOKMARKS"));
        root->setIcon(0, CodeTree::imageListIcon(QStringLiteral("VIEWBOOKMARKS")));
        m_nodesByKey.insert(RootKey, root);

        std::vector<QTreeWidgetItem*> nodes;
        std::vector<QString> tags;
        QStringList problems;
        int missingValues = 0;
        for (; !rs->isEof(); rs->moveNext()) {
            const QString sParent = keyText(rs->value(QStringLiteral("ParentID")));
            const QString sID = keyText(rs->value(QStringLiteral("ID")));
            const QVariant description = rs->value(QStringLiteral("Description"));
            if (sID.isEmpty() || sParent.isEmpty() || description.isNull())
                ++missingValues;
            if (sID.isEmpty())
                continue; // a row without a key cannot be shown or changed
            const QString sKey = QLatin1Char('C') + sID;
            if (m_nodesByKey.contains(sKey))
                continue;
            QTreeWidgetItem* node = makeCodeNode(sKey, QLatin1Char('C') + sParent, description.toString());
            m_nodesByKey.insert(sKey, node);
            nodes.push_back(node);
            tags.push_back(sParent.isEmpty() || sParent == QLatin1String("0") ? RootKey
                                                                              : QLatin1Char('C') + sParent);
        }
        rs.reset();
        if (missingValues > 0)
            problems << QStringLiteral("%1 code item row(s) lack an ID, a ParentID or a Description")
                            .arg(missingValues);

        // Each node's parent, or nullptr for the root. Walking up marks every node once: done nodes end
        // a walk, a node met again on the same walk closes a circle, which is broken there.
        const qsizetype n = static_cast<qsizetype>(nodes.size());
        QHash<QTreeWidgetItem*, qsizetype> indexOf;
        indexOf.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            indexOf.insert(nodes[i], i);
        std::vector<qsizetype> parentOf(n, -1);
        std::vector<int> state(n, 0); // 0 not seen, 1 on the current walk, 2 placed
        int orphans = 0;
        int circles = 0;
        QString firstOrphan;
        QString firstCircle;
        for (qsizetype i = 0; i < n; ++i) {
            QTreeWidgetItem* parent = m_nodesByKey.value(tags[i]);
            if (parent == root || tags[i] == RootKey)
                parentOf[i] = -1;
            else if (!parent) {
                parentOf[i] = -1;
                if (++orphans == 1)
                    firstOrphan =
                        nodeKey(nodes[i]) + QStringLiteral(" (parent ") + tags[i] + QLatin1Char(')');
            } else {
                parentOf[i] = indexOf.value(parent);
            }
        }
        std::vector<qsizetype> walk;
        for (qsizetype i = 0; i < n; ++i) {
            qsizetype j = i;
            walk.clear();
            while (j >= 0 && state[j] == 0) {
                state[j] = 1;
                walk.push_back(j);
                j = parentOf[j];
            }
            if (j >= 0 && state[j] == 1) {
                // The walk came round to itself: hang that node under the root.
                parentOf[j] = -1;
                if (++circles == 1)
                    firstCircle = nodeKey(nodes[j]);
            }
            for (qsizetype k : walk)
                state[k] = 2;
        }
        if (orphans > 0)
            problems << QStringLiteral(
                            "Element not found: the parent of %1 code item(s) does not exist, first %2")
                            .arg(orphans)
                            .arg(firstOrphan);
        if (circles > 0)
            problems << QStringLiteral("%1 group(s) of code items are their own ancestors, first %2")
                            .arg(circles)
                            .arg(firstCircle);

        // Children in bulk, each list sorted once.
        std::vector<std::vector<QTreeWidgetItem*>> children(n);
        std::vector<QTreeWidgetItem*> topLevel;
        for (qsizetype i = 0; i < n; ++i)
            (parentOf[i] < 0 ? topLevel : children[parentOf[i]]).push_back(nodes[i]);
        const QIcon folder = CodeTree::imageListIcon(QStringLiteral("FOLDER"));
        const QIcon child = CodeTree::imageListIcon(QStringLiteral("CHILD"));
        auto attach = [](QTreeWidgetItem* parent, std::vector<QTreeWidgetItem*>& list) {
            if (list.empty())
                return;
            std::stable_sort(list.begin(), list.end(), captionLess);
            parent->addChildren(QList<QTreeWidgetItem*>(list.begin(), list.end()));
        };
        for (qsizetype i = 0; i < n; ++i) {
            const bool folderNode = !children[i].empty();
            nodes[i]->setData(0, CodeTree::ImageRole,
                              folderNode ? QStringLiteral("FOLDER") : QStringLiteral("CHILD"));
            nodes[i]->setIcon(0, folderNode ? folder : child);
            attach(nodes[i], children[i]);
        }
        attach(root, topLevel);
        tvCodeItems->addTopLevelItem(root);
        BoldTreeNode(root);
        root->setExpanded(true);

        if (!problems.isEmpty())
            throw TrovellaError(35601, QStringLiteral("tvCodeItems"),
                                problems.join(QStringLiteral("; ")) +
                                    QStringLiteral(". They are shown under the root."));
    } catch (...) {
        redraw.dismiss();
        tvCodeItems->setUpdatesEnabled(true);
        reportCaught(QStringLiteral(" frmTrovella::FillTree"));
    }
}

void frmTrovella::ClearTree()
{
    tvCodeItems->setUpdatesEnabled(false);
    tvCodeItems->clear();
    m_nodesByKey.clear();
    m_dragNode = nullptr;
    tvCodeItems->setDropHighlight(nullptr);
    tvCodeItems->setUpdatesEnabled(true);
}

void frmTrovella::BoldTreeNode(QTreeWidgetItem* node)
{
    try {
        tvCodeItems->setCurrentItem(node);
        if (!node)
            return;
        QFont bold = node->font(0);
        bold.setBold(true);
        node->setFont(0, bold);
    } catch (...) {
        const TrovellaError e = caughtError();
        Interaction::message(ErrorText::withoutRoutine(e), QStringLiteral("frmTrovella::BoldTreeNode"),
                             Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok,
                             this);
    }
}

void frmTrovella::ShowCodeItem(const QString& sKey)
{
    UpdateItemButtons();
    if (sKey == RootKey) {
        ctlCodeItemDetails->Initialise(m_db, nullptr);
        return;
    }
    auto oCodeItem = std::make_shared<CCodeItem>();
    oCodeItem->Initialise(requireLibrary(), sKey.mid(1));
    setStatusPanelText(1, oCodeItem->Description());
    ctlCodeItemDetails->Initialise(m_db, oCodeItem);
    if (QTreeWidgetItem* selected = selectedNode())
        ctlBookMarkList->FindBookmark(selected->text(0));
}

void frmTrovella::UpdateItemButtons()
{
    const bool itemSelected = nodeKey(selectedNode()) != RootKey;
    toolbarButton(QStringLiteral("DELETE"))->setEnabled(itemSelected);
    toolbarButton(QStringLiteral("BOOKMARK"))->setEnabled(itemSelected);
}

void frmTrovella::tvCodeItems_NodeClick(QTreeWidgetItem* Node)
{
    if (Node)
        ShowCodeItem(nodeKey(Node));
}

void frmTrovella::tvCodeItems_Expand(QTreeWidgetItem* Node)
{
    if (nodeKey(Node) != RootKey)
        CodeTree::setNodeExpandedImage(Node, QStringLiteral("OPENFOLDER"));
    setStatusPanelText(1, Node->text(0));
}

void frmTrovella::tvCodeItems_Collapse(QTreeWidgetItem* Node)
{
    if (nodeKey(Node) != RootKey)
        CodeTree::setNodeImage(Node, QStringLiteral("FOLDER"));
    setStatusPanelText(1, Node->text(0));
}

void frmTrovella::tvCodeItems_KeyUp(int KeyCode, int Shift)
{
    QTreeWidgetItem* selected = selectedNode();
    if (KeyCode == 46 && selected && nodeKey(selected) != RootKey)
        DeleteCodeItem();
    else if (KeyCode == 45)
        AddCode();
}

// ---------------------------------------------------------------------------------------------
// Item commands

void frmTrovella::AddCode()
{
    try {
        QTreeWidgetItem* selected = selectedNode();
        if (!selected)
            selected = findNode(RootKey);
        if (!selected)
            throw TrovellaError(91, QStringLiteral("frmTrovella"), QStringLiteral("The tree is empty"));
        const QString sSelectedKey = nodeKey(selected);
        const QString sParentKey = sSelectedKey == RootKey ? QStringLiteral("0") : sSelectedKey.mid(1);
        if (sParentKey != QLatin1String("0")) {
            if (QTreeWidgetItem* parent = findNode(QLatin1Char('C') + sParentKey)) {
                parent->setData(0, CodeTree::ImageRole, QStringLiteral("FOLDER"));
                CodeTree::setNodeExpandedImage(parent, QStringLiteral("FOLDER"));
            }
        }

        auto oCodeItem = std::make_shared<CCodeItem>();
        oCodeItem->Initialise(requireLibrary(), QString());
        oCodeItem->setDescription(QStringLiteral("New Code item"));
        oCodeItem->setParentKey(sParentKey);
        oCodeItem->Commit();

        ctlCodeItemDetails->Initialise(m_db, oCodeItem);

        QTreeWidgetItem* node = makeCodeNode(QLatin1Char('C') + oCodeItem->Key(),
                                             QLatin1Char('C') + sParentKey, oCodeItem->Description());
        CodeTree::setNodeImage(node, QStringLiteral("CHILD"));
        selected->addChild(node);
        m_nodesByKey.insert(nodeKey(node), node);

        for (QTreeWidgetItem* up = selected; up; up = up->parent())
            up->setExpanded(true);
        tvCodeItems->setCurrentItem(node);
        tvCodeItems->scrollToItem(node);
        tvCodeItems->setFocus();
        tvCodeItems->editItem(node);
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::AddCode"));
    }
}

void frmTrovella::DeleteCodeItem()
{
    CWaitCursor oCursor;
    bool begun = false;
    try {
        QTreeWidgetItem* selected = selectedNode();
        if (!selected) {
            Interaction::message(QStringLiteral("No Selected Record"), ErrorText::ProductName,
                                 Interaction::Buttons::Ok, Interaction::Icon::None, Interaction::Answer::Ok,
                                 this);
            return;
        }
        if (nodeKey(selected) == RootKey)
            return;
        const QString sQuestion =
            QStringLiteral("Delete selected Code ") +
            (selected->childCount() == 0 ? QStringLiteral("?") : QStringLiteral("and all child records ?"));
        if (Interaction::message(sQuestion, QStringLiteral("Delete Code Record"), Interaction::Buttons::YesNo,
                                 Interaction::Icon::Warning, Interaction::Answer::Yes,
                                 this) != Interaction::Answer::Yes)
            return;
        QTreeWidgetItem* parent = selected->parent();

        oCursor.SetCursor(CWaitCursor::Hourglass);
        DbConnectionPtr oDB = requireLibrary();
        oDB->beginTrans();
        begun = true;
        DeleteChildItems(selected);
        oDB->commitTrans();
        begun = false;

        tvCodeItems->setUpdatesEnabled(false);
        forgetSubtree(selected);
        delete selected; // the view picks the node that takes its place
        tvCodeItems->setUpdatesEnabled(true);
        ctlBookMarkList->Initialise(m_db);
        QTreeWidgetItem* replacement = tvCodeItems->currentItem();
        if (!replacement)
            replacement = parent;
        tvCodeItems->setCurrentItem(replacement);
        ShowCodeItem(nodeKey(replacement));
        if (parent && parent->childCount() == 0) {
            parent->setExpanded(false);
            if (nodeKey(parent) != RootKey)
                CodeTree::setNodeImage(parent, QStringLiteral("CHILD"));
        }
        oCursor.Restore();
    } catch (...) {
        const TrovellaError e = caughtError();
        oCursor.Restore();
        tvCodeItems->setUpdatesEnabled(true);
        if (begun && m_db && m_db->inTransaction()) {
            try {
                m_db->rollback();
            } catch (...) {
            }
        }
        Interaction::message(ErrorText::standard(e, QStringLiteral(" frmTrovella::DeleteCodeItem")),
                             ErrorText::ProductName, Interaction::Buttons::Ok, Interaction::Icon::None,
                             Interaction::Answer::Ok, this);
    }
}

// Parent before children, as the rows were meant to go; an explicit stack, so a deep tree cannot
// exhaust the call stack.
void frmTrovella::DeleteChildItems(QTreeWidgetItem* node)
{
    DbConnectionPtr oDB = requireLibrary();
    std::vector<QTreeWidgetItem*> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem* current = pending.back();
        pending.pop_back();
        CCodeItem oCodeItem;
        oCodeItem.Initialise(oDB, nodeKey(current).mid(1));
        oCodeItem.Delete();
        oCodeItem.Commit();
        for (int i = current->childCount() - 1; i >= 0; --i)
            pending.push_back(current->child(i));
    }
}

void frmTrovella::forgetSubtree(QTreeWidgetItem* node)
{
    std::vector<QTreeWidgetItem*> pending{node};
    while (!pending.empty()) {
        QTreeWidgetItem* current = pending.back();
        pending.pop_back();
        m_nodesByKey.remove(nodeKey(current));
        if (m_dragNode == current)
            m_dragNode = nullptr;
        if (tvCodeItems->dropHighlight() == current)
            tvCodeItems->setDropHighlight(nullptr);
        for (int i = 0; i < current->childCount(); ++i)
            pending.push_back(current->child(i));
    }
}

void frmTrovella::placeAmongSiblings(QTreeWidgetItem* node)
{
    QTreeWidgetItem* parent = node ? node->parent() : nullptr;
    if (!parent)
        return;
    const int from = parent->indexOfChild(node);
    int to = 0;
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* sibling = parent->child(i);
        if (sibling != node && captionLess(sibling, node))
            ++to;
    }
    if (to == from)
        return;
    const bool wasCurrent = tvCodeItems->currentItem() == node;
    const bool expanded = node->isExpanded();
    parent->takeChild(from);
    parent->insertChild(to, node);
    node->setExpanded(expanded);
    CodeTree::refreshNodeIcon(node);
    if (wasCurrent)
        tvCodeItems->setCurrentItem(node);
}

void frmTrovella::mnuRename_Click()
{
    QTreeWidgetItem* selected = selectedNode();
    if (!selected || nodeKey(selected) == RootKey)
        return; // the root has no row to rename
    tvCodeItems->setFocus();
    tvCodeItems->editItem(selected);
}

void frmTrovella::tvCodeItems_AfterLabelEdit(bool& Cancel, const QString& NewString)
{
    try {
        QTreeWidgetItem* selected = selectedNode();
        if (!selected || nodeKey(selected) == RootKey) {
            Cancel = true;
            return;
        }
        if (NewString.isEmpty()) {
            Interaction::message(QStringLiteral("You must enter some text for a description"),
                                 ErrorText::ProductName, Interaction::Buttons::Ok,
                                 Interaction::Icon::Information, Interaction::Answer::Ok, this);
            Cancel = true;
            return;
        }
        CCodeItem oCodeItem;
        oCodeItem.Initialise(requireLibrary(), nodeKey(selected).mid(1));
        oCodeItem.setDescription(NewString);
        setStatusPanelText(1, NewString);
        oCodeItem.Commit();
        ShowCodeItem(nodeKey(selected));
        // Keep the siblings in order once the new caption is in place.
        QMetaObject::invokeMethod(
            this,
            [this, key = nodeKey(selected)] {
                if (QTreeWidgetItem* node = findNode(key))
                    placeAmongSiblings(node);
            },
            Qt::QueuedConnection);
    } catch (...) {
        Cancel = true; // the tree keeps the caption the library still has
        reportCaught(QStringLiteral("frmTrovella::tvCodeItems_AfterLabelEdit"));
    }
}

void frmTrovella::mnuEdit_Click()
{
    const bool itemSelected = nodeKey(selectedNode()).compare(RootKey, Qt::CaseInsensitive) != 0;
    menuItem(QStringLiteral("mnuRename"))->setEnabled(itemSelected);
    menuItem(QStringLiteral("mnuDeleteCode"))->setEnabled(itemSelected);
    menuItem(QStringLiteral("mnuBookMark"))->setEnabled(itemSelected);
}
