/*
 * Presents a CodeTreeModel to a view either whole or, after setHits, cut down to the hits and
 * their ancestors. Its indexes carry the tree's node number as internal id, so mapping goes by
 * node and not by row; filtered rows come from m_rowOf and m_children, which rebuildVisible fills.
 * Tree changes arrive as signals: unfiltered they are passed on as row changes where Qt allows it,
 * filtered they become a layout change that rebuilds those maps. Begin and end calls must pair up,
 * and m_relayouts and m_pending keep track of them.
 */
#include "CodeSearchFilterModel.h"

#include "CodeTreeModel.h"

#include <QFont>

#include <algorithm>
#include <utility>

CodeSearchFilterModel::CodeSearchFilterModel(QObject* parent) : QAbstractProxyModel(parent) {}

CodeSearchFilterModel::~CodeSearchFilterModel() = default;

// Swaps the tree inside one model reset. A source that is not a CodeTreeModel leaves m_tree null,
// and the model then has no rows.
void CodeSearchFilterModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    beginResetModel();
    for (const auto& c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    // A change the old tree had begun will get no end signal now that it is disconnected, so the
    // bookkeeping starts again from nothing.
    m_pending.clear();
    m_relayouts = 0;
    m_relayoutIndexes.clear();
    m_tree = qobject_cast<CodeTreeModel*>(sourceModel);
    QAbstractProxyModel::setSourceModel(sourceModel);
    if (m_tree) {
        CodeTreeModel* tree = m_tree;
        // Without hits the tree's row changes are this model's; with hits each becomes one layout change
        // and the hits' ancestors are walked again (an item moved, added under a hit's parent, removed).
        m_sourceConnections
            << connect(tree, &QAbstractItemModel::rowsAboutToBeInserted, this,
                       [this](const QModelIndex& parent, int first, int last) {
                           beginTreeChange([&] {
                               beginInsertRows(fromTree(parent), first, last);
                               return true;
                           });
                       })
            << connect(tree, &QAbstractItemModel::rowsInserted, this,
                       [this] { endTreeChange([this] { endInsertRows(); }); })
            << connect(tree, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                       [this](const QModelIndex& parent, int first, int last) {
                           beginTreeChange([&] {
                               beginRemoveRows(fromTree(parent), first, last);
                               return true;
                           });
                       })
            << connect(tree, &QAbstractItemModel::rowsRemoved, this,
                       [this] { endTreeChange([this] { endRemoveRows(); }); })
            << connect(tree, &QAbstractItemModel::rowsAboutToBeMoved, this,
                       [this](const QModelIndex& from, int first, int last, const QModelIndex& to, int row) {
                           beginTreeChange(
                               [&] { return beginMoveRows(fromTree(from), first, last, fromTree(to), row); });
                       })
            << connect(tree, &QAbstractItemModel::rowsMoved, this,
                       [this] { endTreeChange([this] { endMoveRows(); }); })
            << connect(tree, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginRelayout(); })
            << connect(tree, &QAbstractItemModel::layoutChanged, this, [this] { endRelayout(); })
            << connect(tree, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); })
            << connect(tree, &QAbstractItemModel::modelReset, this,
                       [this] {
                           // Must come before endResetModel, because views read the rows again as
                           // soon as the reset ends.
                           rebuildVisible();
                           endResetModel();
                       })
            << connect(tree, &QAbstractItemModel::dataChanged, this, &CodeSearchFilterModel::treeDataChanged)
            << connect(tree, &QAbstractItemModel::headerDataChanged, this,
                       &QAbstractItemModel::headerDataChanged)
            << connect(tree, &QObject::destroyed, this, [this] {
                   beginResetModel();
                   // Null before rebuildVisible runs, which then only empties its maps and does
                   // not call into the tree being destroyed.
                   m_tree = nullptr;
                   rebuildVisible();
                   endResetModel();
               });
    }
    rebuildVisible();
    endResetModel();
}

// The set's arbitrary order does no harm, since rebuildVisible sorts siblings by their row in the
// tree.
void CodeSearchFilterModel::setHits(const QSet<qint64>& itemIds)
{
    setHits(std::vector<qint64>(itemIds.begin(), itemIds.end()));
}

// An empty list still filters and leaves just the top level; only clearHits brings the whole tree
// back. The ids are kept as asked for, even those not in the tree, so an item that is added later
// can become a hit at the next rebuild. beginRelayout comes first, to record the persistent
// indexes before anything changes.
void CodeSearchFilterModel::setHits(const std::vector<qint64>& itemIds)
{
    beginRelayout();
    m_requested = itemIds;
    m_filtering = true;
    endRelayout();
}

void CodeSearchFilterModel::clearHits()
{
    if (!m_filtering)
        return;
    beginRelayout();
    m_filtering = false;
    m_requested.clear();
    endRelayout();
}

// Tells whether the filter is on, not whether anything matched: it is true after setHits with an
// empty list.
bool CodeSearchFilterModel::hasHits() const
{
    return m_filtering;
}

bool CodeSearchFilterModel::isHit(qint64 itemId) const
{
    return m_hits.contains(itemId);
}

// Counts distinct items found in the tree. Asking for 7, 7 and 9 when the tree has no 9 gives 1.
int CodeSearchFilterModel::hitCount() const
{
    return int(m_hits.size());
}

// One layout change, not rows' removals and insertions: each of those walks every persistent index (a
// view keeps one per open node) up to the changed parent, which makes a large change quadratic. Here
// each persistent index is mapped once, by its node number, without walking anywhere.
void CodeSearchFilterModel::beginRelayout()
{
    // Only the outermost call announces the change; nested ones just raise the count.
    if (m_relayouts++ > 0)
        return;
    Q_EMIT layoutAboutToBeChanged();
    // Read after the signal, so that persistent indexes which listeners create in answer to it are
    // mapped as well.
    m_relayoutIndexes = persistentIndexList();
}

void CodeSearchFilterModel::endRelayout()
{
    // An end without a begin is ignored. With two begins, the first end takes the count from 2 to
    // 1 and returns, and the second reaches 0 and does the work.
    if (m_relayouts == 0 || --m_relayouts > 0)
        return;
    rebuildVisible();
    QModelIndexList now;
    now.reserve(m_relayoutIndexes.size());
    // Only the node number of an old index is used, as its row may be out of date by now. A node
    // the filter hides becomes an invalid index, but still takes a place in the list, because the
    // two lists are matched by position.
    for (const QModelIndex& before : std::as_const(m_relayoutIndexes))
        now.append(m_tree ? fromTree(m_tree->indexOfNode(before.internalId())) : QModelIndex());
    changePersistentIndexList(m_relayoutIndexes, now);
    m_relayoutIndexes.clear();
    Q_EMIT layoutChanged();
}

// Notes in m_pending which way the change was begun, so that endTreeChange ends it the same way
// whatever m_filtering says by then. forwardRows is not called at all while hits are set.
template <typename Forward> void CodeSearchFilterModel::beginTreeChange(Forward forwardRows)
{
    // A move this model cannot announce as rows (Qt refuses some) is a layout change too.
    if (!m_filtering && forwardRows()) {
        m_pending.push_back(Pending::Rows);
        return;
    }
    m_pending.push_back(Pending::Relayout);
    beginRelayout();
}

// Takes the most recent begin off the stack. An empty stack means there is no recorded begin to
// finish, and nothing is done.
template <typename Finish> void CodeSearchFilterModel::endTreeChange(Finish finishRows)
{
    if (m_pending.empty())
        return;
    const Pending pending = m_pending.back();
    m_pending.pop_back();
    if (pending == Pending::Relayout)
        endRelayout();
    else
        finishRows();
}

void CodeSearchFilterModel::treeDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                            const QList<int>& roles)
{
    if (!m_filtering) {
        Q_EMIT dataChanged(fromTree(topLeft), fromTree(bottomRight), roles);
        return;
    }
    if (topLeft == bottomRight) {
        if (const QModelIndex shown = fromTree(topLeft); shown.isValid())
            Q_EMIT dataChanged(shown, shown, roles);
        return;
    }
    // A run of siblings: the visible ones among them.
    const QModelIndex treeParent = topLeft.parent();
    const QModelIndex parent = fromTree(treeParent);
    // A hidden parent and the top level both map to an invalid index. Without this check, a change
    // under a hidden parent would be reported against the top-level rows.
    if (treeParent.isValid() && !parent.isValid())
        return;
    int first = -1;
    int last = -1;
    const int rows = rowCount(parent);
    for (int r = 0; r < rows; ++r) {
        const int treeRow = mapToSource(index(r, 0, parent)).row();
        // Visible siblings keep the tree's order, so those inside the range are consecutive. With
        // tree rows 2, 5 and 9 visible and 4 to 9 changed, first is 1 and last is 2.
        if (treeRow >= topLeft.row() && treeRow <= bottomRight.row()) {
            if (first < 0)
                first = r;
            last = r;
        }
    }
    if (first >= 0)
        Q_EMIT dataChanged(index(first, 0, parent), index(last, 0, parent), roles);
}

// Works out afresh which nodes show and in which rows. Without a filter the maps stay empty, since
// index, rowCount and fromTree then ask the tree directly.
void CodeSearchFilterModel::rebuildVisible()
{
    m_hits.clear();
    m_children.clear();
    m_rowOf.clear();
    if (!m_filtering || !m_tree)
        return;
    m_hits.reserve(qsizetype(m_requested.size()));
    m_rowOf.reserve(qsizetype(m_requested.size()) * 2);
    // The top level (the root) is always shown.
    for (int r = 0, n = m_tree->rowCount(); r < n; ++r)
        m_rowOf.insert(m_tree->index(r, 0).internalId(), r);
    // Up to the first node already visible: each node is walked over once for all hits. Each node met
    // is listed under its parent with its row in the tree, for the order.
    QHash<Node, std::vector<std::pair<int, Node>>> found;
    for (const qint64 id : m_requested) {
        if (id <= 0 || !m_tree->contains(id))
            continue;
        m_hits.insert(id);
        QModelIndex node = m_tree->indexOfItem(id);
        while (node.isValid() && !m_rowOf.contains(node.internalId())) {
            const QModelIndex up = node.parent();
            // The -1 only marks the node as met, so later hits stop climbing here; its real row is
            // set once all its siblings are known. The climb ends at the top level at the latest,
            // whose nodes are already in m_rowOf, so the parent is valid here.
            m_rowOf.insert(node.internalId(), -1);
            found[up.internalId()].emplace_back(node.row(), node.internalId());
            node = up;
        }
    }
    m_children.reserve(found.size());
    for (auto it = found.begin(); it != found.end(); ++it) {
        std::vector<std::pair<int, Node>>& kids = it.value();
        // Pairs sort by tree row first. Children found at tree rows 4 and 1 are put in the order
        // 1, 4 and get the rows 0 and 1 here.
        std::sort(kids.begin(), kids.end());
        std::vector<Node>& shown = m_children[it.key()];
        shown.reserve(kids.size());
        for (const auto& [treeRow, kid] : kids) {
            m_rowOf[kid] = int(shown.size());
            shown.push_back(kid);
        }
    }
}

// Gives this model's index for a tree index, with the same node number but the filtered row. A
// hidden node gives an invalid index, which callers use as the test for visibility.
QModelIndex CodeSearchFilterModel::fromTree(const QModelIndex& treeIndex) const
{
    if (!treeIndex.isValid() || !m_tree || treeIndex.model() != m_tree)
        return {};
    if (!m_filtering)
        return createIndex(treeIndex.row(), treeIndex.column(), treeIndex.internalId());
    const auto it = m_rowOf.constFind(treeIndex.internalId());
    return it == m_rowOf.constEnd() ? QModelIndex()
                                    : createIndex(*it, treeIndex.column(), treeIndex.internalId());
}

// Goes by node number alone, so it works the same with and without hits.
QModelIndex CodeSearchFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !m_tree || proxyIndex.model() != this)
        return {};
    return m_tree->indexOfNode(proxyIndex.internalId());
}

QModelIndex CodeSearchFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    return fromTree(sourceIndex);
}

QModelIndex CodeSearchFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!m_tree || row < 0 || column != 0 || (parent.isValid() && parent.model() != this))
        return {};
    // The top level is never filtered, so its rows are those of the tree.
    if (!parent.isValid())
        return fromTree(m_tree->index(row, 0));
    if (!m_filtering) {
        const QModelIndex treeIndex = m_tree->index(row, 0, mapToSource(parent));
        return treeIndex.isValid() ? createIndex(row, 0, treeIndex.internalId()) : QModelIndex();
    }
    const auto it = m_children.constFind(parent.internalId());
    if (it == m_children.constEnd() || size_t(row) >= it->size())
        return {};
    return createIndex(row, 0, (*it)[size_t(row)]);
}

// Asks the tree for the parent and maps it back. Under a filter the parent of a shown node is
// shown too, since rebuildVisible lists the whole chain above each hit.
QModelIndex CodeSearchFilterModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || !m_tree || child.model() != this)
        return {};
    return fromTree(m_tree->indexOfNode(child.internalId()).parent());
}

int CodeSearchFilterModel::rowCount(const QModelIndex& parent) const
{
    if (!m_tree || (parent.isValid() && (parent.column() != 0 || parent.model() != this)))
        return 0;
    if (!parent.isValid())
        return m_tree->rowCount();
    if (!m_filtering)
        return m_tree->rowCount(mapToSource(parent));
    const auto it = m_children.constFind(parent.internalId());
    return it == m_children.constEnd() ? 0 : int(it->size());
}

int CodeSearchFilterModel::columnCount(const QModelIndex& parent) const
{
    return m_tree && !(parent.isValid() && parent.column() != 0) ? 1 : 0;
}

// The base class would ask the tree, and a node whose children are all filtered out would still
// look as if it could be opened.
bool CodeSearchFilterModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant CodeSearchFilterModel::data(const QModelIndex& index, int role) const
{
    // True for the hits themselves, not for ancestors shown only to lead to them. It uses m_tree
    // without a check, so both callers test that first.
    const auto isHitNode = [&] {
        return m_filtering && index.isValid() && m_hits.contains(m_tree->itemIdOf(mapToSource(index)));
    };
    if (role == MatchRole)
        return m_tree && isHitNode();
    if (role == Qt::FontRole && m_tree && isHitNode()) {
        // Starts from the font the tree gives, if it gives one, so a hit turns bold without losing
        // its other font settings.
        const QVariant own = QAbstractProxyModel::data(index, role);
        QFont font = own.isValid() ? own.value<QFont>() : QFont();
        font.setBold(true);
        return font;
    }
    return QAbstractProxyModel::data(index, role);
}

QHash<int, QByteArray> CodeSearchFilterModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractProxyModel::roleNames();
    names.insert(MatchRole, "match");
    return names;
}
