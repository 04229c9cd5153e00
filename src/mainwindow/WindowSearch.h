#pragma once

#include "LibraryFileIdentity.h"

#include <QObject>
#include <QSet>
#include <vector>

class CodeSearchFilterModel;
class CodeTree;
class CodeTreeModel;
class QWidget;
class SearchPane;
class frmTrovella;

// The window's search: the box and its hits above the tree (SearchPane), the tree narrowed to the hits
// and their ancestors through its filter, and going to a hit (its item shown, the match selected in
// its view). While a search shows, the tree's expanded nodes are the search's; the tree as the user
// left it (selection and expanded nodes, by ID) comes back when the search is cleared.
class WindowSearch : public QObject
{
    Q_OBJECT
public:
    // The column of the search pane over tree, made in parent; model and filter are the tree's.
    WindowSearch(frmTrovella& window, CodeTree* tree, CodeTreeModel* model, CodeSearchFilterModel* filter,
                 QWidget* parent);

    // The pane over the tree: what the tree splitter sizes.
    QWidget* column() const { return m_column; }
    SearchPane* pane() const { return m_pane; }
    // Whether the tree shows a search: its expanding and collapsing are not the user's then.
    bool isFiltering() const { return m_treeFiltered; }

    // The library searched (the window's file), or none; a search shown is cleared.
    void setLibrary(const QString& path, const LibraryFileIdentity& identity);
    void releaseLibrary();
    // The focus in the search box (Ctrl+F, the "FIND" button, Edit > Find).
    void focus();
    // Searches again after the library changed.
    void refresh();
    // The tree shows every node again before a change that needs them (a new item, a bookmark).
    void endForChange();

private:
    void hitsChanged(const QSet<qint64>& itemIds);
    void cleared();
    void hitActivated(qint64 itemId, int field, int position);

    frmTrovella& m_window;
    CodeTree* m_tree;
    CodeTreeModel* m_model;
    CodeSearchFilterModel* m_filter;
    QWidget* m_column = nullptr;
    SearchPane* m_pane = nullptr;
    bool m_treeFiltered = false;
    qint64 m_savedSelection = -1;
    std::vector<qint64> m_savedExpanded;
};
