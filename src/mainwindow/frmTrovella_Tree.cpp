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

bool nodeCaptionLess(const CodeNode* a, const CodeNode* b)
{
    const int c = a->caption().compare(b->caption(), Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a->caption() < b->caption();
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
    auto* node = new CodeNode(sKey, sTag, sText);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    return node;
}

// Rebuilds the tree in one pass over one query. Nodes are found by key, never by searching siblings,
// and the whole tree is assembled before it is handed to the view, so the cost grows with the number
// of rows only. A row whose parent is missing, or whose parents run in a circle, is shown under the
// root and reported once. The rows' order does not matter, so the query asks for no sorting, and only
// for the columns the tree shows.
void frmTrovella::FillTree()
{
    tvCodeItems->setUpdatesEnabled(false);
    auto redraw = qScopeGuard([this] { tvCodeItems->setUpdatesEnabled(true); });
    try {
        std::unique_ptr<DbRecordset> rs = requireLibrary()->openRecordset(
            QStringLiteral("select ID, ParentID, Description from codeitems"), DbRecordsetKind::Snapshot);

        tvCodeItems->clear();
        m_nodesByKey.clear();
        auto* root = new CodeNode(RootKey, QString(), QStringLiteral("Code Library"));
        root->setData(0, CodeTree::ImageRole, QStringLiteral("VIEWBOOKMARKS"));
        m_nodesByKey.insert(RootKey, root);

        std::vector<CodeNode*> nodes;
        std::vector<qint64> parentIds; // -1: no usable parent value
        std::vector<qint64> ids;
        QStringList problems;
        int missingValues = 0;
        const QString sIdField = QStringLiteral("ID");
        const QString sParentField = QStringLiteral("ParentID");
        const QString sDescriptionField = QStringLiteral("Description");
        for (; !rs->isEof(); rs->moveNext()) {
            const QVariant id = rs->value(sIdField);
            const QVariant parent = rs->value(sParentField);
            const QVariant description = rs->value(sDescriptionField);
            if (id.isNull() || parent.isNull() || description.isNull())
                ++missingValues;
            if (id.isNull())
                continue; // a row without a key cannot be shown or changed
            const qint64 nId = id.toLongLong();
            const QString sParent = keyText(parent);
            auto* node = static_cast<CodeNode*>(makeCodeNode(
                QLatin1Char('C') + QString::number(nId), QLatin1Char('C') + sParent, description.toString()));
            ids.push_back(nId);
            nodes.push_back(node);
            parentIds.push_back(parent.isNull() ? -1 : parent.toLongLong());
        }
        rs.reset();
        if (missingValues > 0)
            problems << QStringLiteral("%1 code item row(s) lack an ID, a ParentID or a Description")
                            .arg(missingValues);

        // Each node's parent index, or -1 for the root. Walking up marks every node once: placed nodes
        // end a walk, and a node met again on the same walk closes a circle, which is broken there.
        const qsizetype n = qsizetype(nodes.size());
        // Row IDs are mostly dense: a table by ID, a hash only for a sparse library.
        const qint64 maxId = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
        const bool dense = maxId >= 0 && maxId <= 4 * qint64(n) + 1024;
        std::vector<qsizetype> byId(dense ? size_t(maxId + 1) : 0, -1);
        QHash<qint64, qsizetype> byIdSparse;
        auto indexOfId = [&](qint64 nId) -> qsizetype {
            if (dense)
                return nId >= 0 && nId <= maxId ? byId[size_t(nId)] : -1;
            return byIdSparse.value(nId, -1);
        };
        for (qsizetype i = 0; i < n; ++i) {
            if (indexOfId(ids[i]) >= 0) {
                delete nodes[i]; // the same ID twice: the first row wins
                nodes[i] = nullptr;
                continue;
            }
            if (dense && ids[i] >= 0)
                byId[size_t(ids[i])] = i;
            else
                byIdSparse.insert(ids[i], i);
        }
        if (std::find(nodes.begin(), nodes.end(), nullptr) != nodes.end()) {
            qsizetype kept = 0;
            for (qsizetype i = 0; i < n; ++i)
                if (nodes[i]) {
                    nodes[kept] = nodes[i];
                    parentIds[kept] = parentIds[i];
                    ids[kept] = ids[i];
                    if (dense && ids[kept] >= 0)
                        byId[size_t(ids[kept])] = kept;
                    else
                        byIdSparse.insert(ids[kept], kept);
                    ++kept;
                }
            nodes.resize(kept);
            parentIds.resize(kept);
            ids.resize(kept);
        }
        const qsizetype count = qsizetype(nodes.size());
        std::vector<qsizetype> parentOf(count, -1);
        int orphans = 0;
        int circles = 0;
        QString firstOrphan;
        QString firstCircle;
        for (qsizetype i = 0; i < count; ++i) {
            if (parentIds[i] == 0)
                continue;
            const qsizetype p = parentIds[i] > 0 ? indexOfId(parentIds[i]) : -1;
            if (p < 0) {
                if (++orphans == 1)
                    firstOrphan = nodeKey(nodes[i]) + QStringLiteral(" (parent ") + nodeTag(nodes[i]) +
                                  QLatin1Char(')');
                continue;
            }
            parentOf[i] = p;
        }
        std::vector<char> state(count, 0); // 0 not seen, 1 on the current walk, 2 placed
        std::vector<qsizetype> walk;
        for (qsizetype i = 0; i < count; ++i) {
            qsizetype j = i;
            walk.clear();
            while (j >= 0 && state[j] == 0) {
                state[j] = 1;
                walk.push_back(j);
                j = parentOf[j];
            }
            if (j >= 0 && state[j] == 1) {
                parentOf[j] = -1; // the walk came round to itself: that node hangs under the root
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

        m_nodesByKey.reserve(count + 1);
        for (CodeNode* node : nodes)
            m_nodesByKey.insert(nodeKey(node), node);

        // Children in bulk, each list sorted once.
        std::vector<std::vector<CodeNode*>> children(count);
        std::vector<CodeNode*> topLevel;
        for (qsizetype i = 0; i < count; ++i)
            (parentOf[i] < 0 ? topLevel : children[parentOf[i]]).push_back(nodes[i]);
        const QString sFolder = QStringLiteral("FOLDER");
        const QString sChild = QStringLiteral("CHILD");
        auto attach = [](QTreeWidgetItem* parent, std::vector<CodeNode*>& list) {
            if (list.empty())
                return;
            std::stable_sort(list.begin(), list.end(), nodeCaptionLess);
            QList<QTreeWidgetItem*> items;
            items.reserve(qsizetype(list.size()));
            for (CodeNode* node : list)
                items.append(node);
            parent->addChildren(items);
        };
        for (qsizetype i = 0; i < count; ++i) {
            nodes[i]->setData(0, CodeTree::ImageRole, children[i].empty() ? sChild : sFolder);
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
    saveDetailsText();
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
    saveDetailsText();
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
