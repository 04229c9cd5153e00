#pragma once

#include "LibraryFileIdentity.h"
#include "LibrarySearch.h"
#include "SearchIndexJob.h"

#include <QSet>
#include <QWidget>
#include <functional>

class CodeTreeModel;
class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QTimer;
class SearchWorker;

// The search box above the tree and the list of its hits. Typing starts a search once the keys pause
// for DebounceMs (the search runs in a SearchWorker, so typing never waits); each answer fills the
// list, best hits first, each with its item's path and a line of the matching text with the matches
// marked, or says "No matches". The window shows the hits in the tree (hitsChanged), goes to a hit
// (hitActivated: Enter or a double click, F3 and Shift+F3 through findNextAction and
// findPreviousAction) and puts the tree back as it was when the search is cleared (cleared: Escape,
// the box's clear button, or deleting the text).
class SearchPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DebounceMs = 150;

    // The roles of the results list's model.
    enum HitRole
    {
        ItemIdRole = Qt::UserRole + 1, // qint64
        FieldRole,                     // int: LibrarySearch::Field
        PositionRole,                  // int: of the match in that field's text
        PathRole,                      // QString: "Code Library > A > B"
        SnippetRole,                   // QString
        MarksRole                      // QVariantList of QPoint(start, end) in the snippet
    };

    using PathProvider = std::function<QString(qint64 itemId)>;

    explicit SearchPane(QWidget* parent = nullptr);
    ~SearchPane() override;

    // The library searched; empty for none. Clears the search (emitting cleared when one was shown).
    void setLibraryPath(const QString& path);
    // The same, reading only the file of that identity (the window's), and keeping the library's search
    // index built and current in the background (SearchIndexJob), started once the event loop runs
    // (the window shows first). An empty path stops it: the file is then no longer held.
    void setLibrary(const QString& path, const LibraryFileIdentity& identity);
    // The hits' paths are built from this tree (the root's text first, at most 64 levels, "…" for the
    // rest); a path provider set instead wins.
    void setTreeModel(const CodeTreeModel* model);
    void setPathProvider(PathProvider provider);

    QString text() const;
    // Whether the box holds a query: the tree shows the hits.
    bool isSearching() const;
    QList<LibrarySearch::Hit> hits() const;
    int currentHit() const; // row in the list, -1 for none
    QString statusText() const;

    // F3 and Shift+F3 for the window's Edit menu; they work anywhere in the pane's window.
    QAction* findNextAction() const;
    QAction* findPreviousAction() const;

    SearchWorker* worker() const;
    SearchIndexJob* indexJob() const;
    // The index's state for the status bar, kept there for good (the window adds it as a permanent
    // widget): the build's progress, or why search reads every item. Hidden while the index answers.
    QWidget* indexStatusWidget() const;
    QString indexStatusText() const;
    QLineEdit* searchBox() const;
    QListView* resultsList() const;
    QLabel* messageLabel() const; // "No matches", or why the library could not be searched

public Q_SLOTS:
    // The focus in the box, its text selected (Ctrl+F, the "FIND" button, Edit > Find).
    void focusSearch();
    // The next (previous) hit in the list, from the first (last) and around, selected and activated.
    void nextHit();
    void previousHit();
    // Empties the box and the list; cleared() when a search was shown.
    void clearSearch();
    // Searches the box's text again at once: after the library changed.
    void refresh();
    // Takes an item's hit off the list (another program deleted the item), saying why in the status bar.
    void dropHit(qint64 itemId, const QString& why);
    // Lets the library file go (before the window closes, compacts or replaces it); the next search
    // opens it again.
    void releaseLibrary();

Q_SIGNALS:
    void hitActivated(qint64 itemId, LibrarySearch::Field field, int position);
    // The items of the latest answer (every hit, in no order): the tree's filter.
    void hitsChanged(const QSet<qint64>& itemIds);
    // The search is over: the window restores the tree's selection and expanded nodes.
    void cleared();
    // For the window's status bar; empty when there is nothing to say.
    void statusTextChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;

    void textEdited();
    void runQuery();
    void answerArrived(quint64 generation, const QString& userText, const LibrarySearch::Result& result);
    void searchFailed(quint64 generation, const QString& userText, const QString& description);
    void indexOutcome(const SearchIndexJob::Outcome& outcome);
    void setIndexStatus(const QString& text, qint64 done = -1, qint64 total = -1);
    void showMessage(const QString& message);
    void setStatus(const QString& text);
    void activateRow(int row);
    void stepHit(int step);
    void endSearch();
    QString pathOf(qint64 itemId) const;
};
