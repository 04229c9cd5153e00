// The search pane under the offscreen platform: typing, the answer in the list, going to hits,
// clearing, and every kind of input.

#include "CodeLibrary.h"
#include "CodeTreeModel.h"
#include "LiteralQueries.h"
#include "SearchIndex.h"
#include "SearchLibrary.h"
#include "SearchPane.h"
#include "SearchWorker.h"
#include "TestEnvironment.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

namespace {

// Fixture holding one sample library, a tree model filled from it and a shown search pane. Members
// are destroyed in reverse order of declaration, so the pane goes before the tree model it points
// to and the library it searches; keep that order when adding members.
struct Pane
{
    // With indexed false the index is never brought up to date, so the same query has to be
    // answered by reading the items themselves.
    explicit Pane(bool indexed = true)
    {
        lib.fillSample();
        if (indexed)
            SearchIndex(*lib.db).bringUpToDate();
        tree.fill(CodeLibrary(lib.db).treeRows());
        pane.setTreeModel(&tree);
        pane.setLibraryPath(lib.path);
        pane.resize(400, 300);
        pane.show();
    }
    // Types text into the box and waits for its answer in the list or the message.
    bool type(const QString& text)
    {
        // Both spies exist before the first key is sent, so an answer cannot slip by unseen. They
        // are new on each call, which keeps signals of earlier searches from ending this wait.
        QSignalSpy changed(&pane, &SearchPane::hitsChanged);
        QSignalSpy failed(pane.worker(), &SearchWorker::failed);
        pane.searchBox()->setFocus();
        QTest::keyClicks(pane.searchBox(), text);
        // Either signal ends the wait, so a failed search returns false at once instead of using
        // up the 20 seconds. A timeout returns false too.
        return QTest::qWaitFor([&] { return !changed.isEmpty() || !failed.isEmpty(); }, 20000) &&
               failed.isEmpty();
    }
    QAbstractItemModel* results() const { return pane.resultsList()->model(); }

    SearchLibrary lib;
    CodeTreeModel tree;
    SearchPane pane;
};

} // namespace

class tst_SearchPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the user folders are isolated before any Pane is built.
    void initTestCase() { isolateUserFolders(); }
    void typingShowsTheHits_data();
    void typingShowsTheHits();
    void enterAndF3GoToHits();
    void escapeClears();
    void everyInputIsTakenLiterally_data();
    void everyInputIsTakenLiterally();
    void accessibleNames();
};

void tst_SearchPane::typingShowsTheHits_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<QString>("status");
    QTest::newRow("with the index") << true << "1 match";
    QTest::newRow("without an index")
        << false << "Search reads every item: the search index is not available";
}

void tst_SearchPane::typingShowsTheHits()
{
    QFETCH(bool, indexed);
    QFETCH(QString, status);
    Pane p(indexed);
    // Unlike the spies inside type(), these last for the whole test and gather the signals of both
    // searches below.
    QSignalSpy hits(&p.pane, &SearchPane::hitsChanged);
    QSignalSpy statusSpy(&p.pane, &SearchPane::statusTextChanged);
    QVERIFY(p.type(QStringLiteral("UserName")));
    QCOMPARE(hits.size(), 1); // one search for the whole word typed
    QCOMPARE(hits.at(0).at(0).value<QSet<qint64>>(), QSet<qint64>{2});
    QVERIFY(p.pane.resultsList()->isVisible());
    QCOMPARE(p.results()->rowCount(), 1);
    const QModelIndex row = p.results()->index(0, 0);
    QCOMPARE(row.data(SearchPane::PathRole).toString(),
             QStringLiteral("Code Library > Résumé builder > Lookup"));
    QCOMPARE(row.data(SearchPane::SnippetRole).toString(), QStringLiteral("User* getUserNameById(int id);"));
    const QVariantList marks = row.data(SearchPane::MarksRole).toList();
    QCOMPARE(marks.size(), 1);
    // A mark is a start and an exclusive end within the snippet: "User* get" takes positions 0 to
    // 8, so the 8 letters of "UserName" run from 9 up to, but not including, 17. The "User" at the
    // front is not marked, as it is only part of the query.
    QCOMPARE(marks[0].toPoint(), QPoint(9, 17));
    QCOMPARE(p.pane.statusText(), status);
    QCOMPARE(statusSpy.last().at(0).toString(), status);

    // No match: said so in the pane, the tree shows its root alone.
    QTest::keyClick(p.pane.searchBox(), Qt::Key_A, Qt::ControlModifier);
    // The old text is selected at this point, so the first key replaces it and the query is
    // "zebra", not "UserNamezebra".
    QVERIFY(p.type(QStringLiteral("zebra")));
    QVERIFY(p.pane.messageLabel()->isVisible());
    QCOMPARE(p.pane.messageLabel()->text(), QStringLiteral("No matches"));
    QVERIFY(!p.pane.resultsList()->isVisible());
    QVERIFY(hits.last().at(0).value<QSet<qint64>>().isEmpty());
}

void tst_SearchPane::enterAndF3GoToHits()
{
    Pane p;
    // F3 is the shortcut of an action, and Qt matches shortcuts against the active window, so the
    // pane must be active before keys are sent.
    p.pane.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.pane));
    QSignalSpy activated(&p.pane, &SearchPane::hitActivated);
    QVERIFY(p.type(QStringLiteral("resume")));
    QCOMPARE(p.results()->rowCount(), 2); // the description (1) and a file name (8)
    QTest::keyClick(p.pane.searchBox(), Qt::Key_Return);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated.at(0).at(0).toLongLong(), 1);
    QCOMPARE(activated.at(0).at(1).value<LibrarySearch::Field>(), LibrarySearch::Field::Description);
    QCOMPARE(activated.at(0).at(2).toInt(), 0);
    // F3 goes on and around, Shift+F3 back.
    QTest::keyClick(p.pane.searchBox(), Qt::Key_F3);
    QCOMPARE(activated.size(), 2);
    QCOMPARE(activated.at(1).at(0).toLongLong(), 8);
    QCOMPARE(activated.at(1).at(1).value<LibrarySearch::Field>(), LibrarySearch::Field::FileNames);
    // The third argument is where the match starts in the field: "diagram-" has 8 characters, so
    // the match starts at 8. That it equals the item's ID is chance.
    QCOMPARE(activated.at(1).at(2).toInt(), int(QStringLiteral("diagram-").size()));
    QTest::keyClick(p.pane.searchBox(), Qt::Key_F3);
    QCOMPARE(activated.at(2).at(0).toLongLong(), 1);
    QTest::keyClick(p.pane.searchBox(), Qt::Key_F3, Qt::ShiftModifier);
    // From the first of two hits, going back wraps round to the last one.
    QCOMPARE(activated.at(3).at(0).toLongLong(), 8);
    // This is a zero-based place in the list, not an item ID: 1 is the second row, which holds
    // item 8.
    QCOMPARE(p.pane.currentHit(), 1);
    // A double click on a row.
    const QRect first = p.pane.resultsList()->visualRect(p.results()->index(0, 0));
    // visualRect() is in viewport coordinates, so the mouse events go to the viewport. The plain
    // click must not activate anything: the count rises only from 4 to 5 over both calls.
    QTest::mouseClick(p.pane.resultsList()->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(p.pane.resultsList()->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(activated.size(), 5);
    QCOMPARE(activated.at(4).at(0).toLongLong(), 1);
    // Enter before the answer is in goes to the best hit once it comes.
    QTest::keyClick(p.pane.searchBox(), Qt::Key_A, Qt::ControlModifier);
    // Typed directly, since type() would wait for the answer and Enter would then no longer come
    // before it.
    QTest::keyClicks(p.pane.searchBox(), QStringLiteral("snake"));
    QTest::keyClick(p.pane.searchBox(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 6, 20000);
    QCOMPARE(activated.at(5).at(0).toLongLong(), 3);
}

void tst_SearchPane::escapeClears()
{
    Pane p;
    QSignalSpy cleared(&p.pane, &SearchPane::cleared);
    QSignalSpy status(&p.pane, &SearchPane::statusTextChanged);
    QVERIFY(p.type(QStringLiteral("lookup")));
    QVERIFY(p.pane.isSearching());
    QTest::keyClick(p.pane.searchBox(), Qt::Key_Escape);
    QCOMPARE(cleared.size(), 1);
    QVERIFY(p.pane.searchBox()->text().isEmpty());
    QVERIFY(!p.pane.isSearching());
    QVERIFY(!p.pane.resultsList()->isVisible());
    QCOMPARE(p.results()->rowCount(), 0);
    QCOMPARE(status.last().at(0).toString(), QString());
    // Escape with nothing searched does nothing; deleting the text ends a search as Escape does.
    QTest::keyClick(p.pane.searchBox(), Qt::Key_Escape);
    QCOMPARE(cleared.size(), 1);
    QVERIFY(p.type(QStringLiteral("ab")));
    // The first Backspace leaves "a" in the box and the second empties it; the two together must
    // add just one cleared signal.
    QTest::keyClick(p.pane.searchBox(), Qt::Key_Backspace);
    QTest::keyClick(p.pane.searchBox(), Qt::Key_Backspace);
    QCOMPARE(cleared.size(), 2);
    // An answer still on its way when the search ends never shows.
    QSignalSpy hits(&p.pane, &SearchPane::hitsChanged);
    QTest::keyClicks(p.pane.searchBox(), QStringLiteral("lookup"));
    QTest::keyClick(p.pane.searchBox(), Qt::Key_Escape);
    // Made after Escape, so the wait below is for an answer delivered from here on.
    QSignalSpy finished(p.pane.worker(), &SearchWorker::finished);
    p.pane.worker()->search(QStringLiteral("quotes")); // a later search's answer proves the earlier one gone
    QVERIFY(finished.wait(20000));
    // The search for "quotes" was asked of the worker directly, not through the box, so neither
    // its answer nor the dropped one for "lookup" may reach the list.
    QCOMPARE(hits.size(), 0);
    QCOMPARE(p.results()->rowCount(), 0);
}

void tst_SearchPane::everyInputIsTakenLiterally_data()
{
    addLiteralQueryRows();
}

void tst_SearchPane::everyInputIsTakenLiterally()
{
    QFETCH(QString, input);
    Pane p;
    // The spies come before setText(), because the text change starts the search.
    QSignalSpy failed(p.pane.worker(), &SearchWorker::failed);
    QSignalSpy hits(&p.pane, &SearchPane::hitsChanged);
    p.pane.searchBox()->setText(input); // pasted
    // With no search started no answer will come, so waiting for one would only time out.
    if (!p.pane.isSearching()) {
        // Nothing to search for: no list, no message, the tree as it was.
        QVERIFY(!p.pane.resultsList()->isVisible());
        QVERIFY(!p.pane.messageLabel()->isVisible());
        return;
    }
    QVERIFY(hits.wait(20000));
    QCOMPARE(failed.size(), 0);
    if (p.results()->rowCount() == 0)
        QCOMPARE(p.pane.messageLabel()->text(), QStringLiteral("No matches"));
    else
        QVERIFY(p.pane.resultsList()->isVisible());
    // The sample's 8 items must still be there, whatever SQL or query syntax the input contained.
    QCOMPARE(p.lib.db->openRecordset(QStringLiteral("SELECT count(*) AS n FROM CodeItems"))->value(0).toInt(),
             8);
}

void tst_SearchPane::accessibleNames()
{
    Pane p;
    QCOMPARE(p.pane.searchBox()->accessibleName(), QStringLiteral("Search"));
    QCOMPARE(p.pane.searchBox()->placeholderText(), QStringLiteral("Search"));
    QVERIFY(p.pane.searchBox()->isClearButtonEnabled());
    QCOMPARE(p.pane.resultsList()->accessibleName(), QStringLiteral("Search results"));
    QCOMPARE(p.pane.findNextAction()->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(p.pane.findPreviousAction()->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    p.pane.focusSearch();
    // A widget has keyboard focus only while its window is active, so the check also passes where
    // the platform has no active window.
    QTRY_VERIFY(p.pane.searchBox()->hasFocus() || !QApplication::activeWindow());
}

QTEST_MAIN(tst_SearchPane)
#include "tst_searchpane.moc"
