#include "frmTrovella.h"

#include "CodeLibrary.h"
#include "CodeSearchFilterModel.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "LibrarySearch.h"
#include "SearchPane.h"
#include "ctlCodeDetails.h"

#include <QSet>
#include <QStatusBar>
#include <QVBoxLayout>

#include <vector>

// The search box and its hits above the tree; the tree shows the hits through its filter.
void frmTrovella::buildSearch(QWidget* parent)
{
    m_leftColumn = new QWidget(parent);
    m_leftColumn->setObjectName(QStringLiteral("searchColumn"));
    m_searchPane = new SearchPane(m_leftColumn);
    m_searchPane->setObjectName(QStringLiteral("searchPane"));
    m_searchPane->setTreeModel(m_treeModel);
    // The box alone while no search is shown, the list at its own height while one is; the tree takes
    // the rest.
    auto* layout = new QVBoxLayout(m_leftColumn);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_searchPane, 0);
    layout->addWidget(tvCodeItems, 1);

    connect(m_searchPane, &SearchPane::hitsChanged, this, &frmTrovella::searchHitsChanged);
    connect(m_searchPane, &SearchPane::cleared, this, &frmTrovella::searchCleared);
    connect(m_searchPane, &SearchPane::hitActivated, this,
            [this](qint64 itemId, LibrarySearch::Field field, int position) {
                searchHitActivated(itemId, int(field), position);
            });
    // The index's state stays in view: the transient messages of other commands do not cover it.
    statusBar()->addPermanentWidget(m_searchPane->indexStatusWidget());
    connect(m_searchPane, &SearchPane::statusTextChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text);
    });
}

QModelIndex frmTrovella::modelIndexOf(const QModelIndex& node) const
{
    if (node.isValid() && node.model() == m_searchFilter)
        return m_searchFilter->mapToSource(node);
    return node;
}

QModelIndex frmTrovella::nodeOf(const QModelIndex& modelIndex) const
{
    if (!modelIndex.isValid() || modelIndex.model() != m_treeModel)
        return modelIndex;
    return m_searchFilter->mapFromSource(modelIndex);
}

void frmTrovella::FindCode()
{
    m_searchPane->focusSearch();
}

void frmTrovella::endSearchForChange()
{
    if (m_searchPane->isSearching() || m_searchFilter->hasHits())
        m_searchPane->clearSearch();
}

void frmTrovella::searchHitsChanged(const QSet<qint64>& itemIds)
{
    if (!m_searchFilter->hasHits()) {
        // The tree as the user left it, by ID: the search may meanwhile change the library.
        const QModelIndex current = modelIndexOf(tvCodeItems->currentIndex());
        m_savedSelection = current.isValid() ? m_treeModel->itemIdOf(current) : -1;
        m_savedExpanded.clear();
        if (m_treeModel->isExpanded(m_treeModel->rootIndex()))
            m_savedExpanded.push_back(0);
        for (const qint64 itemId : m_treeModel->subtreeIds(0))
            if (m_treeModel->isExpanded(m_treeModel->indexOfItem(itemId)))
                m_savedExpanded.push_back(itemId);
        m_treeFiltered = true;
    }
    m_searchFilter->setHits(itemIds);

    // Only the hits' ancestors open: the rest of a large tree is never laid out. Each walk up stops at
    // a node an earlier one opened, so this is one step per node shown.
    QSet<qint64> seen;
    std::vector<QModelIndex> ancestors;
    for (const qint64 itemId : itemIds) {
        for (QModelIndex up = m_treeModel->indexOfItem(itemId).parent(); up.isValid(); up = up.parent()) {
            const qint64 upId = m_treeModel->itemIdOf(up);
            if (seen.contains(upId))
                break;
            seen.insert(upId);
            const QModelIndex node = nodeOf(up);
            if (node.isValid())
                ancestors.push_back(node);
        }
    }
    tvCodeItems->expandNodes(ancestors);
}

void frmTrovella::searchCleared()
{
    m_searchFilter->clearHits();
    if (!m_treeFiltered)
        return;
    tvCodeItems->collapseAll();
    std::vector<QModelIndex> open;
    open.reserve(m_savedExpanded.size());
    for (const qint64 itemId : m_savedExpanded) {
        const QModelIndex index = m_treeModel->indexOfItem(itemId);
        if (!index.isValid())
            continue;
        m_treeModel->setExpanded(index, true);
        if (const QModelIndex node = nodeOf(index); node.isValid())
            open.push_back(node);
    }
    tvCodeItems->expandNodes(open);
    m_treeFiltered = false;
    m_savedExpanded.clear();

    const QModelIndex selected = nodeOf(m_treeModel->indexOfItem(m_savedSelection));
    m_savedSelection = -1;
    if (!selected.isValid())
        return;
    tvCodeItems->setCurrentIndex(selected);
    tvCodeItems->scrollTo(selected);
    // The pane shows what the tree selects: a hit gone to is left for the item selected before.
    const QString sKey = nodeKey(selected);
    const QString sShown = ctlCodeItemDetails->itemKey();
    const bool shownIsSelected = sShown.isEmpty() ? sKey == QLatin1String("ROOT") : sKey.mid(1) == sShown;
    if (m_session.connection() && !m_unloaded && !shownIsSelected) {
        try {
            ShowCodeItem(sKey);
        } catch (...) {
            reportCaught(QStringLiteral(" frmTrovella::searchCleared"));
        }
    }
}

void frmTrovella::searchHitActivated(qint64 itemId, int field, int position)
{
    // Another program may have deleted the item since the answer, or added it after the tree was read.
    if (m_session.library() && !m_session.library()->itemStillExists(itemId)) {
        m_searchPane->dropHit(itemId, tr("That item is no longer in the library (another program deleted "
                                         "it); it was taken off the list"));
        return;
    }
    const QModelIndex node = nodeOf(m_treeModel->indexOfItem(itemId));
    if (!node.isValid()) {
        statusBar()->showMessage(
            tr("That item is not in the tree yet: another program added it. Press F5 to reload the library"));
        return;
    }
    tvCodeItems->setCurrentIndex(node);
    tvCodeItems->scrollTo(node);
    try {
        tvCodeItems_NodeClick(node);
    } catch (...) {
        reportCaught(QStringLiteral(" frmTrovella::tvCodeItems_NodeClick"));
        return;
    }
    if (ctlCodeItemDetails->itemKey() != QString::number(itemId))
        return; // the text shown before could not be saved: the pane stays on it
    QString sView;
    switch (LibrarySearch::Field(field)) {
    case LibrarySearch::Field::Code:
        sView = QStringLiteral("CODE");
        break;
    case LibrarySearch::Field::Notes:
        sView = QStringLiteral("NOTES");
        break;
    case LibrarySearch::Field::Usage:
        sView = QStringLiteral("USAGE");
        break;
    case LibrarySearch::Field::FileNames:
        ctlCodeItemDetails->showView(QStringLiteral("FILES"));
        return;
    case LibrarySearch::Field::Description:
        return;
    }
    int length = 0;
    const QList<LibrarySearch::Hit> hits = m_searchPane->hits();
    const int current = m_searchPane->currentHit();
    if (current >= 0 && current < hits.size() && hits[current].id == itemId && !hits[current].marks.isEmpty())
        length = hits[current].marks.first().second - hits[current].marks.first().first;
    if (ctlCodeItemDetails->showView(sView))
        ctlCodeItemDetails->revealText(position, length);
}
