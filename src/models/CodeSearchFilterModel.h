#pragma once

#include <QAbstractProxyModel>
#include <QHash>
#include <QSet>

#include <vector>

class CodeTreeModel;

// The code tree as a search shows it: while a hit set is set, the root, the hits and their ancestors
// (every other node hidden), the hits marked (MatchRole, bold); without one, every node as the tree
// has it, so that the view can always show this model.
//
// A proxy of its own rather than a QSortFilterProxyModel: that one maps a node only after mapping each
// of its ancestors, by recursion, so a deep node (a view keeps a persistent index per open node, and a
// refilter maps them all) overflows the stack. Here an index carries the tree's own node number
// (CodeTreeModel::indexOfNode), so any node maps in one step at any depth. Without hits the rows are
// the tree's. With hits, what is visible is worked out once per hit set by walking up from each hit
// until a node already known (loops, no more steps than visible nodes), and each visible node's
// visible children are listed in the tree's order.
class CodeSearchFilterModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    enum Role
    {
        MatchRole = Qt::UserRole + 64 // bool: the node is a hit (false everywhere without a hit set)
    };

    explicit CodeSearchFilterModel(QObject* parent = nullptr);
    ~CodeSearchFilterModel() override;

    // Shows a CodeTreeModel; any other model is not shown (no rows).
    void setSourceModel(QAbstractItemModel* sourceModel) override;

    // Shows the root, these items and their ancestors; unknown IDs are left out. An empty set shows
    // the root alone (a search without matches).
    void setHits(const QSet<qint64>& itemIds);
    void setHits(const std::vector<qint64>& itemIds);
    // Everything shown again, nothing marked.
    void clearHits();
    bool hasHits() const; // whether a hit set is set (it may be empty)
    bool isHit(qint64 itemId) const;
    // The hits the tree holds, from the last setHits.
    int hitCount() const;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    using Node = quintptr; // the tree's node number, an index's internalId in both models

    // How a change of the tree's rows reached this model: as the same rows, or as a layout change
    // (while filtering).
    enum class Pending : quint8
    {
        Rows,
        Relayout
    };

    // A node of the tree as this model shows it: invalid while filtering hides it.
    QModelIndex fromTree(const QModelIndex& treeIndex) const;
    void rebuildVisible();
    // A change of which rows show, or of the tree's structure while filtering: one layout change.
    void beginRelayout();
    void endRelayout();
    template <typename Forward> void beginTreeChange(Forward forwardRows);
    template <typename Finish> void endTreeChange(Finish finishRows);
    void treeDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    CodeTreeModel* m_tree = nullptr;
    bool m_filtering = false;
    int m_relayouts = 0;            // nested layout changes
    std::vector<Pending> m_pending; // the tree's row changes begun and not yet ended
    QModelIndexList m_relayoutIndexes;
    std::vector<qint64> m_requested; // as given; a change of the tree re-walks them
    QSet<qint64> m_hits;             // those the tree holds
    // While filtering: each visible node's visible children in the tree's order, and each visible
    // node's row among them (the root, the only top-level row, is not listed).
    QHash<Node, std::vector<Node>> m_children;
    QHash<Node, int> m_rowOf;
    QList<QMetaObject::Connection> m_sourceConnections;
};
