#include "CodeSearchFilterModel.h"

#include "CodeTreeModel.h"

#include <QFont>

CodeSearchFilterModel::CodeSearchFilterModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setRecursiveFilteringEnabled(false);
    setDynamicSortFilter(false); // the source keeps its own order
}

CodeSearchFilterModel::~CodeSearchFilterModel() = default;

void CodeSearchFilterModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    for (const auto& c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    m_tree = qobject_cast<CodeTreeModel*>(sourceModel);
    QSortFilterProxyModel::setSourceModel(sourceModel);
    if (!sourceModel)
        return;
    // Connected after the proxy's own handlers: by then the rows are in place, and the hits' ancestors
    // are walked again (an item moved, added under a hit's parent, the tree filled anew).
    const auto changed = [this] { sourceStructureChanged(); };
    m_sourceConnections << connect(sourceModel, &QAbstractItemModel::rowsInserted, this, changed)
                        << connect(sourceModel, &QAbstractItemModel::rowsRemoved, this, changed)
                        << connect(sourceModel, &QAbstractItemModel::rowsMoved, this, changed)
                        << connect(sourceModel, &QAbstractItemModel::modelReset, this, changed)
                        << connect(sourceModel, &QAbstractItemModel::layoutChanged, this, changed);
}

void CodeSearchFilterModel::setHits(const QSet<qint64>& itemIds)
{
    setHits(std::vector<qint64>(itemIds.begin(), itemIds.end()));
}

void CodeSearchFilterModel::setHits(const std::vector<qint64>& itemIds)
{
    m_requested = itemIds;
    m_filtering = true;
    rebuildVisible();
    refilter();
}

// One layout change, not the rows' removals and insertions of invalidateRowsFilter: each of those
// walks every persistent index (a view keeps one per expanded node), which makes a large change
// quadratic; the layout change maps each persistent index once.
void CodeSearchFilterModel::refilter()
{
    invalidate();
}

void CodeSearchFilterModel::clearHits()
{
    if (!m_filtering)
        return;
    m_filtering = false;
    m_requested.clear();
    m_hits.clear();
    m_visible.clear();
    refilter();
}

bool CodeSearchFilterModel::hasHits() const
{
    return m_filtering;
}

bool CodeSearchFilterModel::isHit(qint64 itemId) const
{
    return m_hits.contains(itemId);
}

int CodeSearchFilterModel::hitCount() const
{
    return int(m_hits.size());
}

void CodeSearchFilterModel::rebuildVisible()
{
    m_hits.clear();
    m_visible.clear();
    if (!m_filtering)
        return;
    m_visible.insert(0);
    m_hits.reserve(qsizetype(m_requested.size()));
    m_visible.reserve(qsizetype(m_requested.size()) * 2);
    if (!m_tree)
        return;
    for (const qint64 id : m_requested) {
        if (id <= 0 || !m_tree->contains(id))
            continue;
        m_hits.insert(id);
        // Up to the first node already visible: each node is walked over once for all hits.
        for (qint64 node = id; node > 0 && !m_visible.contains(node); node = m_tree->parentItemId(node))
            m_visible.insert(node);
    }
}

void CodeSearchFilterModel::sourceStructureChanged()
{
    if (!m_filtering)
        return;
    rebuildVisible();
    refilter();
}

qint64 CodeSearchFilterModel::idOf(const QModelIndex& sourceIndex) const
{
    return m_tree ? m_tree->itemIdOf(sourceIndex) : -1;
}

bool CodeSearchFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!m_filtering || !m_tree)
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    return m_visible.contains(idOf(index));
}

QVariant CodeSearchFilterModel::data(const QModelIndex& index, int role) const
{
    if (role == MatchRole)
        return m_filtering && index.isValid() && m_hits.contains(idOf(mapToSource(index)));
    if (role == Qt::FontRole && m_filtering && index.isValid() && m_hits.contains(idOf(mapToSource(index)))) {
        const QVariant own = QSortFilterProxyModel::data(index, role);
        QFont font = own.isValid() ? own.value<QFont>() : QFont();
        font.setBold(true);
        return font;
    }
    return QSortFilterProxyModel::data(index, role);
}

QHash<int, QByteArray> CodeSearchFilterModel::roleNames() const
{
    QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
    names.insert(MatchRole, "match");
    return names;
}
