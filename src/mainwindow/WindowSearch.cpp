#include "WindowSearch.h"

#include "CodeLibrary.h"
#include "CodeSearchFilterModel.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "LibrarySearch.h"
#include "SearchPane.h"
#include "ctlCodeDetails.h"
#include "frmTrovella.h"

#include <QCoreApplication>
#include <QStatusBar>
#include <QVBoxLayout>

#include <vector>

WindowSearch::WindowSearch(frmTrovella& window, CodeTree* tree, CodeTreeModel* model,
                           CodeSearchFilterModel* filter, QWidget* parent)
    : QObject(&window), m_window(window), m_tree(tree), m_model(model), m_filter(filter)
{
    m_column = new QWidget(parent);
    m_column->setObjectName(QStringLiteral("searchColumn"));
    m_pane = new SearchPane(m_column);
    m_pane->setObjectName(QStringLiteral("searchPane"));
    m_pane->setTreeModel(m_model);
    // The box alone while no search is shown, the list at its own height while one is; the tree takes
    // the rest.
    auto* layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_pane, 0);
    layout->addWidget(m_tree, 1);

    connect(m_pane, &SearchPane::hitsChanged, this, &WindowSearch::hitsChanged);
    connect(m_pane, &SearchPane::cleared, this, &WindowSearch::cleared);
    connect(m_pane, &SearchPane::hitActivated, this,
            [this](qint64 itemId, LibrarySearch::Field field, int position) {
                hitActivated(itemId, int(field), position);
            });
    // The index's state stays in view: the transient messages of other commands do not cover it.
    m_window.statusBar()->addPermanentWidget(m_pane->indexStatusWidget());
    connect(m_pane, &SearchPane::statusTextChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            m_window.statusBar()->clearMessage();
        else
            m_window.statusBar()->showMessage(text);
    });
}

void WindowSearch::setLibrary(const QString& path, const LibraryFileIdentity& identity)
{
    m_pane->setLibrary(path, identity);
}

void WindowSearch::releaseLibrary()
{
    m_pane->setLibraryPath(QString());
}

void WindowSearch::refresh()
{
    m_pane->refresh();
}

void WindowSearch::focus()
{
    m_pane->focusSearch();
}

void WindowSearch::endForChange()
{
    if (m_pane->isSearching() || m_filter->hasHits())
        m_pane->clearSearch();
}

void WindowSearch::hitsChanged(const QSet<qint64>& itemIds)
{
    if (!m_filter->hasHits()) {
        // The tree as the user left it, by ID: the search may meanwhile change the library.
        const QModelIndex current = m_window.modelIndexOf(m_tree->currentIndex());
        m_savedSelection = current.isValid() ? m_model->itemIdOf(current) : -1;
        m_savedExpanded.clear();
        if (m_model->isExpanded(m_model->rootIndex()))
            m_savedExpanded.push_back(0);
        for (const qint64 itemId : m_model->subtreeIds(0))
            if (m_model->isExpanded(m_model->indexOfItem(itemId)))
                m_savedExpanded.push_back(itemId);
        m_treeFiltered = true;
    }
    m_filter->setHits(itemIds);

    // Only the hits' ancestors open: the rest of a large tree is never laid out. Each walk up stops at
    // a node an earlier one opened, so this is one step per node shown.
    QSet<qint64> seen;
    std::vector<QModelIndex> ancestors;
    for (const qint64 itemId : itemIds) {
        for (QModelIndex up = m_model->indexOfItem(itemId).parent(); up.isValid(); up = up.parent()) {
            const qint64 upId = m_model->itemIdOf(up);
            if (seen.contains(upId))
                break;
            seen.insert(upId);
            const QModelIndex node = m_window.nodeOf(up);
            if (node.isValid())
                ancestors.push_back(node);
        }
    }
    m_tree->expandNodes(ancestors);
}

void WindowSearch::cleared()
{
    m_filter->clearHits();
    if (!m_treeFiltered)
        return;
    m_tree->collapseAll();
    std::vector<QModelIndex> open;
    open.reserve(m_savedExpanded.size());
    for (const qint64 itemId : m_savedExpanded) {
        const QModelIndex index = m_model->indexOfItem(itemId);
        if (!index.isValid())
            continue;
        m_model->setExpanded(index, true);
        if (const QModelIndex node = m_window.nodeOf(index); node.isValid())
            open.push_back(node);
    }
    m_tree->expandNodes(open);
    m_treeFiltered = false;
    m_savedExpanded.clear();

    const QModelIndex selected = m_window.nodeOf(m_model->indexOfItem(m_savedSelection));
    m_savedSelection = -1;
    if (!selected.isValid())
        return;
    m_tree->setCurrentIndex(selected);
    m_tree->scrollTo(selected);
    // The pane shows what the tree selects: a hit gone to is left for the item selected before.
    const QString sKey = frmTrovella::nodeKey(selected);
    const QString sShown = m_window.codeDetails()->itemKey();
    const bool shownIsSelected = sShown.isEmpty() ? sKey == QLatin1String("ROOT") : sKey.mid(1) == sShown;
    if (m_window.library() && !m_window.isClosing() && !shownIsSelected) {
        try {
            m_window.ShowCodeItem(sKey);
        } catch (...) {
            m_window.reportCaught(QStringLiteral(" frmTrovella::searchCleared"));
        }
    }
}

void WindowSearch::hitActivated(qint64 itemId, int field, int position)
{
    // Another program may have deleted the item since the answer, or added it after the tree was read.
    if (CodeLibrary* library = m_window.library(); library && !library->itemStillExists(itemId)) {
        m_pane->dropHit(itemId, QCoreApplication::translate(
                                    "frmTrovella", "That item is no longer in the library (another "
                                                   "program deleted it); it was taken off the list"));
        return;
    }
    const QModelIndex node = m_window.nodeOf(m_model->indexOfItem(itemId));
    if (!node.isValid()) {
        m_window.statusBar()->showMessage(QCoreApplication::translate(
            "frmTrovella",
            "That item is not in the tree yet: another program added it. Press F5 to reload the library"));
        return;
    }
    m_tree->setCurrentIndex(node);
    m_tree->scrollTo(node);
    try {
        m_window.tvCodeItems_NodeClick(node);
    } catch (...) {
        m_window.reportCaught(QStringLiteral(" frmTrovella::tvCodeItems_NodeClick"));
        return;
    }
    if (m_window.codeDetails()->itemKey() != QString::number(itemId))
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
        m_window.codeDetails()->showView(QStringLiteral("FILES"));
        return;
    case LibrarySearch::Field::Description:
        return;
    }
    int length = 0;
    const QList<LibrarySearch::Hit> hits = m_pane->hits();
    const int current = m_pane->currentHit();
    if (current >= 0 && current < hits.size() && hits[current].id == itemId && !hits[current].marks.isEmpty())
        length = hits[current].marks.first().second - hits[current].marks.first().first;
    if (m_window.codeDetails()->showView(sView))
        m_window.codeDetails()->revealText(position, length);
}
