#pragma once

#include <QSet>
#include <QSortFilterProxyModel>

#include <vector>

class CodeTreeModel;

// The code tree as a search shows it: while a hit set is set, the root, the hits and their ancestors
// (every other node hidden), the hits marked (MatchRole, bold); without one, every node as the source
// has it, so that the view can always show this model.
//
// What is visible is worked out once per hit set by walking up from each hit until a node already
// known (loops, never recursion, and no more steps than visible nodes), so filtering a row is one
// lookup. Qt's own recursive filtering is not used: it asks every row about its whole subtree, and
// recurses as deep as the tree goes.
class CodeSearchFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum Role
    {
        MatchRole = Qt::UserRole + 64 // bool: the node is a hit (false everywhere without a hit set)
    };

    explicit CodeSearchFilterModel(QObject* parent = nullptr);
    ~CodeSearchFilterModel() override;

    // A source that is not a CodeTreeModel is shown whole, hit set or not.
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

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    qint64 idOf(const QModelIndex& sourceIndex) const;
    void rebuildVisible();
    void sourceStructureChanged();
    void refilter();

    CodeTreeModel* m_tree = nullptr;
    bool m_filtering = false;
    std::vector<qint64> m_requested; // as given; a change of the tree re-walks them
    QSet<qint64> m_hits;             // those the tree holds
    QSet<qint64> m_visible;          // the hits and their ancestors, 0 (the root) included
    QList<QMetaObject::Connection> m_sourceConnections;
};
