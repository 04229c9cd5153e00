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
#include <QSignalBlocker>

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

// The same order as captionLess. Captions in plain ASCII, the usual case, are compared in place;
// folding every character through the general case-insensitive compare costs most of a fill's sorting.
bool nodeCaptionLess(const CodeNode* a, const CodeNode* b)
{
    const QString& ta = a->caption();
    const QString& tb = b->caption();
    const auto* pa = reinterpret_cast<const char16_t*>(ta.utf16());
    const auto* pb = reinterpret_cast<const char16_t*>(tb.utf16());
    const qsizetype n = std::min(ta.size(), tb.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = pa[i];
        char16_t y = pb[i];
        if (x == y)
            continue;
        if (x >= 128 || y >= 128) {
            const int c = ta.compare(tb, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : ta < tb;
        }
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return x < y;
    }
    if (ta.size() != tb.size())
        return ta.size() < tb.size();
    return ta < tb;
}

// A caption's first eight characters folded to lower case and packed so that comparing two packs orders
// them as nodeCaptionLess does; only for captions whose first eight characters are plain ASCII.
struct SortEntry
{
    quint64 key = 0;
    bool keyed = false;
    CodeNode* node = nullptr;
    qsizetype index = -1;
};

SortEntry sortEntry(CodeNode* node, qsizetype index)
{
    SortEntry e{0, true, node, index};
    const QString& text = node->caption();
    const qsizetype n = std::min<qsizetype>(text.size(), 8);
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = text[i].unicode();
        if (c == 0 || c >= 128) {
            e.keyed = false;
            break;
        }
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        e.key |= quint64(c) << (56 - 8 * i);
    }
    return e;
}

bool sortEntryLess(const SortEntry& a, const SortEntry& b)
{
    if (a.keyed && b.keyed && a.key != b.key)
        return a.key < b.key;
    return nodeCaptionLess(a.node, b.node);
}

// Stable; most sibling lists are short, and they need no buffer.
void sortRun(std::vector<SortEntry>& run)
{
    if (run.size() > 24) {
        std::stable_sort(run.begin(), run.end(), sortEntryLess);
        return;
    }
    for (size_t i = 1; i < run.size(); ++i) {
        SortEntry e = run[i];
        size_t j = i;
        for (; j > 0 && sortEntryLess(e, run[j - 1]); --j)
            run[j] = run[j - 1];
        run[j] = e;
    }
}

// prefix followed by the decimal number, built in one allocation.
QString prefixedNumber(QChar prefix, qint64 number)
{
    char16_t digits[24];
    int at = 24;
    const bool negative = number < 0;
    quint64 rest = negative ? quint64(0) - quint64(number) : quint64(number);
    do {
        digits[--at] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (negative)
        digits[--at] = u'-';
    QString text(1 + 24 - at, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    out[0] = prefix.unicode();
    std::copy(digits + at, digits + 24, out + 1);
    return text;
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
const QString frmTrovella::FillTreeStatement =
    QStringLiteral("select ID, ParentID, Description from codeitems");

void frmTrovella::FillTree()
{
    FillTree(FillTreeStatement);
}

void frmTrovella::FillTree(const QString& sStatement)
{
    tvCodeItems->setUpdatesEnabled(false);
    auto redraw = qScopeGuard([this] { tvCodeItems->setUpdatesEnabled(true); });
    try {
        std::unique_ptr<DbRecordset> rs =
            requireLibrary()->openRecordset(sStatement, DbRecordsetKind::Snapshot);

        tvCodeItems->deleteAllNodes();
        m_nodesByKey.clear();
        auto* root = new CodeNode(RootKey, QString(), QStringLiteral("Code Library"));
        root->setData(0, CodeTree::ImageRole, QStringLiteral("VIEWBOOKMARKS"));
        m_nodesByKey.insert(RootKey, root);

        std::vector<CodeNode*> nodes;
        std::vector<qint64> parentIds; // -1: no usable parent value
        std::vector<qint64> ids;
        std::vector<QString> keys; // each node's key, for the lookup by key
        QStringList problems;
        int missingValues = 0;
        // Names resolved once; a missing one fails with the adapter's own report.
        auto indexOf = [&rs](const QString& sField) {
            const int i = rs->fieldIndex(sField);
            if (i < 0)
                rs->value(sField);
            return i;
        };
        const int idIndex = indexOf(QStringLiteral("ID"));
        const int parentIndex = indexOf(QStringLiteral("ParentID"));
        const int descriptionIndex = indexOf(QStringLiteral("Description"));
        // Siblings' rows tend to follow each other: they share one tag text.
        qint64 lastParent = -1;
        QString sLastTag;
        for (; !rs->isEof(); rs->moveNext()) {
            // Keys are integers in every sound library; anything else goes the general way.
            const std::optional<qint64> idNumber = rs->integerValue(idIndex);
            const std::optional<qint64> parentNumber = rs->integerValue(parentIndex);
            const QVariant id = idNumber ? QVariant() : rs->value(idIndex);
            const QVariant parent = parentNumber ? QVariant() : rs->value(parentIndex);
            const QVariant description = rs->value(descriptionIndex);
            const bool idNull = !idNumber && id.isNull();
            const bool parentNull = !parentNumber && parent.isNull();
            if (idNull || parentNull || description.isNull())
                ++missingValues;
            if (idNull)
                continue; // a row without a key cannot be shown or changed
            const qint64 nId = idNumber ? *idNumber : id.toLongLong();
            QString sTag;
            if (parentNumber) {
                if (*parentNumber != lastParent || sLastTag.isNull()) {
                    lastParent = *parentNumber;
                    sLastTag = prefixedNumber(QLatin1Char('C'), lastParent);
                }
                sTag = sLastTag;
            } else {
                sTag = QLatin1Char('C') + keyText(parent);
            }
            QString sKey = prefixedNumber(QLatin1Char('C'), nId);
            auto* node = static_cast<CodeNode*>(makeCodeNode(sKey, sTag, description.toString()));
            keys.push_back(std::move(sKey));
            ids.push_back(nId);
            nodes.push_back(node);
            parentIds.push_back(parentNumber ? *parentNumber : parentNull ? -1 : parent.toLongLong());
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
                    keys[kept] = keys[i];
                    if (dense && ids[kept] >= 0)
                        byId[size_t(ids[kept])] = kept;
                    else
                        byIdSparse.insert(ids[kept], kept);
                    ++kept;
                }
            nodes.resize(kept);
            parentIds.resize(kept);
            ids.resize(kept);
            keys.resize(kept);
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
        for (qsizetype i = 0; i < count; ++i)
            m_nodesByKey.insert(keys[size_t(i)], nodes[size_t(i)]);

        // Children in bulk, each list sorted once, in one flat array of per-parent runs.
        const QString sFolder = QStringLiteral("FOLDER");
        const QString sChild = QStringLiteral("CHILD");
        std::vector<qsizetype> firstChild(count + 2,
                                          0); // run of parent p: [firstChild[p+1], firstChild[p+2])
        for (qsizetype i = 0; i < count; ++i)
            ++firstChild[size_t(parentOf[i] + 2)];
        for (size_t p = 1; p < firstChild.size(); ++p)
            firstChild[p] += firstChild[p - 1];
        // The picture is set before the node reaches the view, which would redraw it on every change.
        for (qsizetype i = 0; i < count; ++i)
            nodes[i]->setData(0, CodeTree::ImageRole,
                              firstChild[size_t(i + 1)] == firstChild[size_t(i + 2)] ? sChild : sFolder);
        std::vector<qsizetype> indexOfNode(static_cast<size_t>(count)); // the runs, as node indexes
        {
            std::vector<qsizetype> fill(firstChild.begin(), firstChild.end() - 1);
            for (qsizetype i = 0; i < count; ++i)
                indexOfNode[size_t(fill[size_t(parentOf[i] + 1)]++)] = i;
        }
        // Parents reach the view before their children, as the view builds a tree fastest; each run is
        // sorted with its nodes' positions kept alongside.
        QList<QTreeWidgetItem*> items;
        std::vector<SortEntry> run;
        std::vector<qsizetype> order; // nodes in the order they reach the tree, parents first
        order.reserve(size_t(count));
        auto attach = [&](QTreeWidgetItem* parent, qsizetype p) {
            const qsizetype from = firstChild[size_t(p + 1)];
            const qsizetype to = firstChild[size_t(p + 2)];
            if (from == to)
                return;
            run.clear();
            for (qsizetype k = from; k < to; ++k)
                run.push_back(sortEntry(nodes[size_t(indexOfNode[size_t(k)])], indexOfNode[size_t(k)]));
            sortRun(run);
            items.clear();
            for (const SortEntry& e : run) {
                items.append(e.node);
                order.push_back(e.index);
            }
            parent->addChildren(items);
        };
        tvCodeItems->addTopLevelItem(root);
        attach(root, -1);
        for (size_t k = 0; k < order.size(); ++k)
            attach(nodes[size_t(order[k])], order[k]);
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
    tvCodeItems->deleteAllNodes();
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
    if (!saveDetailsText()) {
        // The text of the item shown could not be saved (reported): stay on it, the text in the box.
        if (QTreeWidgetItem* shown = findNode(QLatin1Char('C') + ctlCodeItemDetails->itemKey())) {
            const QSignalBlocker blocker(tvCodeItems);
            tvCodeItems->setCurrentItem(shown);
        }
        return;
    }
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
    if (!saveDetailsText())
        return;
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

        std::vector<QTreeWidgetItem*> closed;
        for (QTreeWidgetItem* up = selected; up; up = up->parent())
            if (!up->isExpanded())
                closed.push_back(up);
        std::reverse(closed.begin(), closed.end());
        tvCodeItems->expandNodes(closed);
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

        // The text of an item that has just gone is nobody's to save.
        for (QTreeWidgetItem* n = findNode(QLatin1Char('C') + ctlCodeItemDetails->itemKey()); n;
             n = n->parent()) {
            if (n == selected) {
                ctlCodeItemDetails->DiscardText();
                break;
            }
        }
        tvCodeItems->setUpdatesEnabled(false);
        forgetSubtree(selected);
        tvCodeItems->deleteNode(selected); // the view picks the node that takes its place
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
    const std::vector<QTreeWidgetItem*> open = tvCodeItems->detachNode(node);
    parent->insertChild(to, node);
    {
        // Reopened as they were: nothing was shown closed.
        const QSignalBlocker quiet(tvCodeItems);
        tvCodeItems->expandNodes(open);
    }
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
