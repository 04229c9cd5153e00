/*
 * Drives the bookmark pane and the "Add Bookmark" dialog as a user would, through clicks, keys and
 * menu actions, and checks both what they show and what ends up in the database. Each test that
 * needs data fills its own BookmarkLibrary by raw SQL, hands its source to the widget with
 * Initialise, and then compares rows, signals and stored values. Messages are recorded by a
 * ScriptedInteraction that has to exist before the action that may raise one. Signal spies are
 * attached after Initialise, so that they count what the tested action raises and not the fill.
 * The pane's rows carry "B" plus the bookmark's ID as key and "C" plus the item's ID as tag, and
 * the tests find rows by that key.
 */
#include "BookmarkLibrary.h"
#include "CBookmark.h"
#include "NamedControl.h"
#include "ScriptedInteraction.h"
#include "TestEnvironment.h"
#include "ctlBookmarks.h"
#include "frmAddBookmark.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>

// Lets the shared pointer be held in a QVariant; qRegisterMetaType in initTestCase then registers
// it at run time.
Q_DECLARE_METATYPE(CCodeItemPtr)

namespace {

// Reads one column from top to bottom in the order the rows stand in the list, so comparing the
// result with a fixed list checks the sort order too.
QStringList column(const ctlBookmarks& pane, int col)
{
    QStringList texts;
    for (int i = 0; i < pane.list()->topLevelItemCount(); ++i)
        texts << pane.list()->topLevelItem(i)->text(col);
    return texts;
}

// Searches the top-level rows for the key kept in column 0, such as "B10" for bookmark 10. Gives
// null when no row has it, which tests use to prove that a bookmark is not listed. Look the row up
// again after a refill, since the old pointer may no longer belong to the list.
QTreeWidgetItem* rowByKey(const ctlBookmarks& pane, const QString& key)
{
    for (int i = 0; i < pane.list()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = pane.list()->topLevelItem(i);
        if (row->data(0, ctlBookmarks::KeyRole).toString() == key)
            return row;
    }
    return nullptr;
}

// Gives an empty string when nothing is selected; the findBookmark rows with an empty expectedKey
// count on that.
QString selectedKey(const ctlBookmarks& pane)
{
    const QList<QTreeWidgetItem*> rows = pane.list()->selectedItems();
    return rows.isEmpty() ? QString() : rows.first()->data(0, ctlBookmarks::KeyRole).toString();
}

// The point is in the coordinates of the list's viewport, so a click at it has to be sent to
// viewport() and not to the list itself.
QPoint rowCentre(const ctlBookmarks& pane, QTreeWidgetItem* row)
{
    return pane.list()->visualItemRect(row).center();
}

// The pane on screen, for the tests that click, scroll or read what is visible.
bool showPane(ctlBookmarks& pane)
{
    // The size matters to the callers: 200 pixels are too few for 200 rows, so a row far down has
    // to be scrolled to, and they leave free space below a single row for the right click at y =
    // 100.
    pane.resize(400, 200);
    pane.show();
    // False when the window did not appear in time; callers wrap the call in QVERIFY so that they
    // don't click on a pane that has no layout yet.
    return QTest::qWaitForWindowExposed(&pane);
}

// Alpha(1) with the bookmark "first"(1).
void addOneBookmark(BookmarkLibrary& lib)
{
    lib.addItem(1, 0, QStringLiteral("Alpha"));
    lib.addBookmark(1, 1, QStringLiteral("first"));
}

// Alpha(7) with the bookmark "first"(1), Beta(8) with "second"(2).
void addTwoBookmarks(BookmarkLibrary& lib)
{
    lib.addItem(7, 0, QStringLiteral("Alpha"));
    lib.addItem(8, 0, QStringLiteral("Beta"));
    lib.addBookmark(1, 7, QStringLiteral("first"));
    lib.addBookmark(2, 8, QStringLiteral("second"));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase before the others. A
// slot whose name ends in _data supplies the rows for the slot of the same name without the
// ending, which then runs once for each row. The tests share no members, so each one builds the
// library and widgets it needs.
class tst_bookmarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserFolders();
        qRegisterMetaType<CCodeItemPtr>();
    }

    // --- the pane ---
    void listShowsEveryBookmarkOfExistingItemsOnOneLine();
    void noLibraryGivesEmptyListWithHeaders();
    void refillReplacesRowsAndTerminateEmpties();
    void failedRefillKeepsList();
    void findBookmark_data();
    void findBookmark();
    void findBookmarkKeepsSelectionWhenNothingMatches();
    void headerClickSortsAscendingEveryTime();
    void sortOrderSurvivesRefill();
    void removingDeletesOnlyThatBookmark();
    void removingWithoutSelectionDoesNothing();
    void removalFailureKeepsRow();
    void popupOnlyWithRows();
    void clickingRowRaisesViewBookMark();
    void keyboardSelectionRaisesViewBookMark();
    void rowWithoutItemSaysNoRelatedCode();
    void failureWhileShowingItemIsReported();
    void resizeFillsPaneWithList();
    void columnsFitEveryCell();

    // --- the dialog ---
    void dialogShowsItemAfterOneSpace();
    void okStoresTextAsTyped_data();
    void okStoresTextAsTyped();
    void cancelAndEscStoreNothing_data();
    void cancelAndEscStoreNothing();
    void enterStartsNewLine();
    void refusedInsertKeepsDialogOpen();
    void textBoxTakesAtMost255Characters();
    void pasteIsCutToWhatFits();
};

// Six bookmarks go in and five rows come out: number 14 points at item 99, which does not exist,
// so it gets no row.
void tst_bookmarks::listShowsEveryBookmarkOfExistingItemsOnOneLine()
{
    BookmarkLibrary lib;
    // One transaction around the inserts spares SQLite a commit for every single statement.
    lib.exec(QStringLiteral("BEGIN"));
    lib.addItem(1, 0, QStringLiteral("Alpha"));
    lib.addItem(2, 1, QStringLiteral("Beta"));
    // Only the pair CR LF turns into a blank. Two pairs in a row therefore give two blanks ("first
    // last"), while a lone LF or a lone CR stays in the text as it is.
    lib.addBookmark(10, 1, QStringLiteral("one\r\ntwo\r\nthree"));
    lib.addBookmark(11, 2, QStringLiteral("lone\nfeed"));
    lib.addBookmark(12, 2, QStringLiteral("lone\rreturn"));
    lib.addBookmark(13, 1, QStringLiteral("first\r\n\r\nlast"));
    lib.addBookmark(14, 99, QStringLiteral("item is gone"));
    // The null QString becomes '' in the SQL, so the stored description is an empty text and not
    // NULL. Such a bookmark still gets its row.
    lib.addBookmark(15, 1, QString());
    lib.exec(QStringLiteral("COMMIT"));

    ctlBookmarks pane;
    pane.Initialise(lib.source());

    QTreeWidget* lv = pane.list();
    QCOMPARE(lv->columnCount(), 2);
    QCOMPARE(lv->headerItem()->text(0), QStringLiteral("Code Section"));
    QCOMPARE(lv->headerItem()->text(1), QStringLiteral("Bookmark Description"));
    QCOMPARE(lv->topLevelItemCount(), 5);

    struct Expected
    {
        QString key, tag, item, text;
    };
    // The key comes from the bookmark's ID and the tag from its CodeID: bookmark 11 on item 2
    // gives "B11" and "C2".
    const QList<Expected> expected = {
        {"B10", "C1", "Alpha", "one two three"},
        {"B11", "C2", "Beta", "lone\nfeed"},
        {"B12", "C2", "Beta", "lone\rreturn"},
        {"B13", "C1", "Alpha", "first  last"},
        {"B15", "C1", "Alpha", ""},
    };
    for (const Expected& e : expected) {
        QTreeWidgetItem* row = rowByKey(pane, e.key);
        QVERIFY2(row, qPrintable(e.key));
        QCOMPARE(row->data(0, ctlBookmarks::TagRole).toString(), e.tag);
        QCOMPARE(row->text(0), e.item);
        QCOMPARE(row->text(1), e.text);
    }
    QVERIFY(!rowByKey(pane, QStringLiteral("B14")));
    QCOMPARE(namedControl<QLabel>(pane, "Label1")->text(), QStringLiteral(" Bookmarks :"));
    QVERIFY(lv->selectionBehavior() == QAbstractItemView::SelectRows);
    QVERIFY(!lv->rootIsDecorated());
}

// A null source is a valid state: the headers stay, the list is empty, and finding or removing
// does nothing.
void tst_bookmarks::noLibraryGivesEmptyListWithHeaders()
{
    ctlBookmarks pane;
    pane.Initialise(nullptr);
    QCOMPARE(pane.list()->topLevelItemCount(), 0);
    QCOMPARE(pane.list()->columnCount(), 2);
    QVERIFY(!pane.source());
    // A list left with updates switched off would no longer repaint, so this is checked after an
    // empty fill, after Terminate and after a failed fill.
    QVERIFY(pane.list()->updatesEnabled());

    // Nothing to find and nothing to remove: no failure, no message.
    ScriptedInteraction script;
    pane.FindBookmark(QStringLiteral("Alpha"));
    pane.mnuRemoveBookMark_Click();
    QVERIFY(script.messages.isEmpty());
}

void tst_bookmarks::refillReplacesRowsAndTerminateEmpties()
{
    BookmarkLibrary lib;
    lib.addItem(1, 0, QStringLiteral("Alpha"));
    lib.addBookmark(1, 1, QStringLiteral("a"));
    lib.addBookmark(2, 1, QStringLiteral("b"));

    ctlBookmarks pane;
    pane.Initialise(lib.source());
    // The second fill with the same data must replace the rows; if it appended them there would be
    // four.
    pane.Initialise(lib.source());
    QCOMPARE(pane.list()->topLevelItemCount(), 2);

    // An item deleted with its bookmarks disappears from the next fill.
    lib.exec(QStringLiteral("DELETE FROM CodeItems WHERE ID = 1"));
    pane.Initialise(lib.source());
    QCOMPARE(pane.list()->topLevelItemCount(), 0);

    // Only the CodeItems row was deleted above, so both Bookmarks rows are still in the table and
    // are listed again as soon as item 1 is back.
    lib.addItem(1, 0, QStringLiteral("Alpha"));
    pane.Initialise(lib.source());
    QCOMPARE(pane.list()->topLevelItemCount(), 2);
    pane.Terminate();
    QCOMPARE(pane.list()->topLevelItemCount(), 0);
    QVERIFY(!pane.source());
    // A second Terminate finds no source and no rows left and must pass without failing.
    pane.Terminate();
    QVERIFY(pane.list()->updatesEnabled());
}

void tst_bookmarks::failedRefillKeepsList()
{
    BookmarkLibrary lib;
    lib.addItem(1, 0, QStringLiteral("Alpha"));
    lib.addBookmark(1, 1, QStringLiteral("a"));
    ctlBookmarks pane;
    pane.Initialise(lib.source());

    // With the table renamed, the query of the next fill fails. The error has to reach the caller
    // as a TrovellaError, and the row of the earlier fill has to be in place afterwards.
    lib.exec(QStringLiteral("ALTER TABLE Bookmarks RENAME TO Elsewhere"));
    bool failed = false;
    try {
        pane.Initialise(lib.source());
    } catch (const TrovellaError&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(pane.list()->topLevelItemCount(), 1);
    QCOMPARE(pane.list()->topLevelItem(0)->text(1), QStringLiteral("a"));
    QVERIFY(pane.list()->updatesEnabled());
}

// The search text must stand at the start of the Code Section text and end there at a word
// boundary: the end of the text, a blank or a punctuation mark, but not a letter or a digit.
// Letter case does not count, and the first matching row from the top wins. An empty expectedKey
// means that nothing gets selected.
void tst_bookmarks::findBookmark_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("expectedKey");

    // "Sorting" (B1) is passed over because the word goes on. "Sort Algorithms" (B2) then matches
    // and wins over the exact "Sort" (B3) further down.
    QTest::newRow("first row that starts with the word, before an exact match") << "Sort"
                                                                                << "B2";
    QTest::newRow("whole text") << "Quick sort"
                                << "B4";
    QTest::newRow("not a prefix of a longer word") << "Sor"
                                                   << "";
    QTest::newRow("first word of a longer text") << "Quick"
                                                 << "B4";
    QTest::newRow("first of two rows of one item") << "Sort Algorithms"
                                                   << "B2";
    QTest::newRow("letter case ignored") << "sort algorithms"
                                         << "B2";
    QTest::newRow("followed by a punctuation mark") << "List"
                                                    << "B5";
    // The only candidate is "Item2", where the digit continues the word, unlike the full stop in
    // "List.Add" one case earlier.
    QTest::newRow("followed by a digit is one word") << "Item"
                                                     << "";
    QTest::newRow("a word in the middle does not match") << "Algorithms"
                                                         << "";
    QTest::newRow("no such item") << "Nothing"
                                  << "";
}

void tst_bookmarks::findBookmark()
{
    QFETCH(QString, search);
    QFETCH(QString, expectedKey);

    BookmarkLibrary lib;
    lib.exec(QStringLiteral("BEGIN"));
    lib.addItem(1, 0, QStringLiteral("Sorting"));
    lib.addItem(2, 0, QStringLiteral("Sort Algorithms"));
    lib.addItem(3, 0, QStringLiteral("Sort"));
    lib.addItem(4, 0, QStringLiteral("Quick sort"));
    lib.addItem(5, 0, QStringLiteral("List.Add"));
    lib.addItem(6, 0, QStringLiteral("Item2"));
    lib.addBookmark(1, 1, QStringLiteral("x"));
    lib.addBookmark(2, 2, QStringLiteral("first"));
    lib.addBookmark(3, 3, QStringLiteral("x"));
    lib.addBookmark(4, 4, QStringLiteral("x"));
    lib.addBookmark(5, 5, QStringLiteral("x"));
    lib.addBookmark(6, 6, QStringLiteral("x"));
    // A second bookmark on item 2, so two rows read "Sort Algorithms"; the upper one, B2, is the
    // one to be found.
    lib.addBookmark(7, 2, QStringLiteral("second"));
    lib.exec(QStringLiteral("COMMIT"));

    // The pane is never shown here, so finding has to work on a hidden pane as well.
    ctlBookmarks pane;
    pane.resize(400, 200);
    pane.Initialise(lib.source());
    QSignalSpy views(&pane, &ctlBookmarks::ViewBookMark);

    pane.FindBookmark(search);
    QCOMPARE(selectedKey(pane), expectedKey);
    // The found row must be the current one and not just selected, because the arrow keys move on
    // from the current row.
    if (!expectedKey.isEmpty())
        QCOMPARE(pane.list()->currentItem(), rowByKey(pane, expectedKey));
    // Selecting a row from code must not count as opening it; otherwise a mere search would make
    // listeners switch to another item.
    QCOMPARE(views.count(), 0);
}

void tst_bookmarks::findBookmarkKeepsSelectionWhenNothingMatches()
{
    BookmarkLibrary lib;
    lib.exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= 200; ++i) {
        lib.addItem(i, 0, QStringLiteral("Item %1").arg(i));
        lib.addBookmark(i, i, QStringLiteral("mark %1").arg(i));
    }
    // Item 500 has no bookmark and therefore no row, so searching for it finds nothing although
    // the item exists in the library.
    lib.addItem(500, 0, QStringLiteral("Without bookmarks"));
    lib.exec(QStringLiteral("COMMIT"));

    ctlBookmarks pane;
    QVERIFY(showPane(pane));
    pane.Initialise(lib.source());

    pane.FindBookmark(QStringLiteral("Item 180"));
    QCOMPARE(selectedKey(pane), QStringLiteral("B180"));
    // Scrolled into view.
    const QRect rowRect = pane.list()->visualItemRect(rowByKey(pane, QStringLiteral("B180")));
    QVERIFY(pane.list()->viewport()->rect().intersects(rowRect));

    pane.FindBookmark(QStringLiteral("Without bookmarks"));
    QCOMPARE(selectedKey(pane), QStringLiteral("B180"));
}

// A sortable Qt header normally turns the order round on a second click. Here each click must sort
// ascending, so both columns are clicked twice and must read the same both times.
void tst_bookmarks::headerClickSortsAscendingEveryTime()
{
    BookmarkLibrary lib;
    lib.exec(QStringLiteral("BEGIN"));
    lib.addItem(1, 0, QStringLiteral("zeta"));
    lib.addItem(2, 0, QStringLiteral("Alpha"));
    lib.addItem(3, 0, QStringLiteral("beta"));
    lib.addBookmark(1, 1, QStringLiteral("b"));
    lib.addBookmark(2, 2, QStringLiteral("C"));
    lib.addBookmark(3, 3, QStringLiteral("a"));
    lib.exec(QStringLiteral("COMMIT"));

    ctlBookmarks pane;
    QVERIFY(showPane(pane));
    pane.Initialise(lib.source());

    QHeaderView* header = pane.list()->header();
    // Clicks the middle of a section, away from its edges, where a press would start resizing the
    // column. The positions are relative to the header's own viewport.
    auto clickHeader = [header](int section) {
        const QPoint p(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                       header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, p);
    };

    // Letter case is ignored: by character code "C" would come before "a" and "b".
    const QStringList byText = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("C")};
    clickHeader(1);
    QCOMPARE(column(pane, 1), byText);
    clickHeader(1);
    QCOMPARE(column(pane, 1), byText);

    const QStringList byItem = {QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("zeta")};
    clickHeader(0);
    QCOMPARE(column(pane, 0), byItem);
    clickHeader(0);
    QCOMPARE(column(pane, 0), byItem);
}

void tst_bookmarks::sortOrderSurvivesRefill()
{
    BookmarkLibrary lib;
    lib.addItem(1, 0, QStringLiteral("Item"));
    lib.addBookmark(1, 1, QStringLiteral("m"));
    lib.addBookmark(2, 1, QStringLiteral("z"));
    lib.addBookmark(3, 1, QStringLiteral("a"));

    ctlBookmarks pane;
    pane.Initialise(lib.source());
    // Calls the handler directly, so the pane need not be on screen as it must be for a real
    // header click.
    pane.lvBookMarks_ColumnClick(1);
    // Added after the sort, so "b" can only land between "a" and "m" if the refill applies the
    // chosen order again.
    lib.addBookmark(4, 1, QStringLiteral("b"));
    pane.Initialise(lib.source());
    QCOMPARE(column(pane, 1), QStringList({"a", "b", "m", "z"}));
}

void tst_bookmarks::removingDeletesOnlyThatBookmark()
{
    BookmarkLibrary lib;
    lib.addItem(1, 0, QStringLiteral("Alpha"));
    lib.addItem(2, 0, QStringLiteral("Beta"));
    lib.addBookmark(1, 1, QStringLiteral("first"));
    lib.addBookmark(2, 1, QStringLiteral("second"));
    lib.addBookmark(3, 2, QStringLiteral("third"));

    ScriptedInteraction script;
    ctlBookmarks pane;
    pane.Initialise(lib.source());
    QSignalSpy removed(&pane, &ctlBookmarks::BookMarkRemoved);
    QSignalSpy views(&pane, &ctlBookmarks::ViewBookMark);

    // Makes the row current from code, which must not raise ViewBookMark; neither may the change
    // of the current row when B2 is taken out. The count of views further down covers both.
    pane.list()->setCurrentItem(rowByKey(pane, QStringLiteral("B2")));
    // Triggers the menu's action instead of calling the handler, so the connection between the two
    // is tested as well.
    namedControl<QAction>(pane, "mnuRemoveBookMark")->trigger();

    QCOMPARE(removed.count(), 1);
    // The signal carries the ID of the code item, 1, and not that of the removed bookmark, 2.
    QCOMPARE(removed.first().first().toString(), QStringLiteral("1"));
    QCOMPARE(views.count(), 0);
    QVERIFY(script.messages.isEmpty());
    QVERIFY(!rowByKey(pane, QStringLiteral("B2")));
    QVERIFY(rowByKey(pane, QStringLiteral("B1")));
    QVERIFY(rowByKey(pane, QStringLiteral("B3")));
    QCOMPARE(lib.scalar(QStringLiteral("SELECT COUNT(*) FROM Bookmarks WHERE ID = 2")), 0);
    QCOMPARE(lib.scalar(QStringLiteral("SELECT COUNT(*) FROM Bookmarks")), 2);
    // Removing a bookmark must leave the items alone, the one it pointed at included.
    QCOMPARE(lib.scalar(QStringLiteral("SELECT COUNT(*) FROM CodeItems")), 2);
}

void tst_bookmarks::removingWithoutSelectionDoesNothing()
{
    BookmarkLibrary lib;
    addOneBookmark(lib);

    ctlBookmarks pane;
    pane.Initialise(lib.source());
    QSignalSpy removed(&pane, &ctlBookmarks::BookMarkRemoved);
    // A fill selects nothing by itself, so the handler runs here with a row in the list but none
    // selected.
    pane.mnuRemoveBookMark_Click();
    QCOMPARE(removed.count(), 0);
    QCOMPARE(pane.list()->topLevelItemCount(), 1);
    QCOMPARE(lib.scalar(QStringLiteral("SELECT COUNT(*) FROM Bookmarks")), 1);
}

void tst_bookmarks::removalFailureKeepsRow()
{
    BookmarkLibrary lib;
    addOneBookmark(lib);
    // RAISE(ABORT) makes SQLite refuse each DELETE on the table with the error text 'kept', so the
    // failure comes from the real database code.
    lib.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON Bookmarks BEGIN SELECT RAISE(ABORT, "
                            "'kept'); END"));

    ScriptedInteraction script;
    ctlBookmarks pane;
    pane.Initialise(lib.source());
    QSignalSpy removed(&pane, &ctlBookmarks::BookMarkRemoved);
    pane.list()->setCurrentItem(pane.list()->topLevelItem(0));
    pane.mnuRemoveBookMark_Click();

    // No signal, because nothing was removed: a listener would otherwise drop its mark for a
    // bookmark that still exists.
    QCOMPARE(removed.count(), 0);
    QCOMPARE(pane.list()->topLevelItemCount(), 1);
    // One message only. Its text holds the database's own words and ends with the name of the
    // handler that failed.
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.first().request.title, QStringLiteral("Trovella Tool"));
    QVERIFY(script.messages.first().request.text.contains(QStringLiteral("kept")));
    QVERIFY(script.messages.first().request.text.endsWith(
        QStringLiteral(" ctlBookmarks::mnuRemoveBookMark_Click")));
}

void tst_bookmarks::popupOnlyWithRows()
{
    BookmarkLibrary lib;
    lib.addItem(1, 0, QStringLiteral("Alpha"));

    ctlBookmarks pane;
    QVERIFY(showPane(pane));
    pane.Initialise(lib.source());
    QMenu* popup = namedControl<QMenu>(pane, "mnuPopup");

    // The item has no bookmark yet, so the list is empty and the right click must not open the
    // menu.
    QTest::mouseClick(pane.list()->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    QVERIFY(!popup->isVisible());

    lib.addBookmark(1, 1, QStringLiteral("first"));
    pane.Initialise(lib.source());
    QSignalSpy views(&pane, &ctlBookmarks::ViewBookMark);
    // Below the last row: the menu still comes, and the right button raises no ViewBookMark.
    QTest::mouseClick(pane.list()->viewport(), Qt::RightButton, {}, QPoint(20, 100));
    // The click has returned while the menu is still open, so the pane has to show it without
    // waiting for a choice; a blocking menu would stop the test here.
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->actions().size(), 1);
    QCOMPARE(popup->actions().first()->text(), QStringLiteral("&Remove Bookmark"));
    QCOMPARE(views.count(), 0);
    // Closed again so that the checks after the next press start from a hidden menu.
    popup->hide();

    // A press alone shows nothing: the menu follows the release.
    QTest::mousePress(pane.list()->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    QVERIFY(!popup->isVisible());
    QTest::mouseRelease(pane.list()->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    QVERIFY(popup->isVisible());
    popup->hide();
}

void tst_bookmarks::clickingRowRaisesViewBookMark()
{
    BookmarkLibrary lib;
    addTwoBookmarks(lib);

    ctlBookmarks pane;
    QVERIFY(showPane(pane));
    pane.Initialise(lib.source());
    QSignalSpy views(&pane, &ctlBookmarks::ViewBookMark);

    QTreeWidgetItem* row = rowByKey(pane, QStringLiteral("B2"));
    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, {}, rowCentre(pane, row));
    QCOMPARE(views.count(), 1);
    // The signal gives the item's ID as plain digits: row B2 has the tag "C8", and "8" arrives.
    QCOMPARE(views.first().first().toString(), QStringLiteral("8"));

    // Clicking the row already selected shows its item again.
    QTest::mouseClick(pane.list()->viewport(), Qt::LeftButton, {}, rowCentre(pane, row));
    QCOMPARE(views.count(), 2);
}

void tst_bookmarks::keyboardSelectionRaisesViewBookMark()
{
    BookmarkLibrary lib;
    addTwoBookmarks(lib);

    ctlBookmarks pane;
    QVERIFY(showPane(pane));
    pane.Initialise(lib.source());
    // Makes Alpha's row current without raising ViewBookMark; the spy is attached afterwards, so
    // it counts the key presses alone.
    pane.FindBookmark(QStringLiteral("Alpha"));
    QSignalSpy views(&pane, &ctlBookmarks::ViewBookMark);

    pane.list()->setFocus();
    QTest::keyClick(pane.list(), Qt::Key_Down);
    QCOMPARE(views.count(), 1);
    QCOMPARE(views.first().first().toString(), QStringLiteral("8"));

    // At the last row Down moves nothing, so nothing is raised.
    QTest::keyClick(pane.list(), Qt::Key_Down);
    QCOMPARE(views.count(), 1);
}

void tst_bookmarks::rowWithoutItemSaysNoRelatedCode()
{
    BookmarkLibrary lib;
    addOneBookmark(lib);

    ScriptedInteraction script;
    ctlBookmarks pane;
    pane.Initialise(lib.source());
    QSignalSpy views(&pane, &ctlBookmarks::ViewBookMark);
    QTreeWidgetItem* row = pane.list()->topLevelItem(0);
    // Cuts the tag down to its prefix, leaving no item ID behind the "C". The pane must then tell
    // the user so and not raise the signal with an empty ID.
    row->setData(0, ctlBookmarks::TagRole, QStringLiteral("C"));

    pane.lvBookMarks_ItemClick(row);
    QCOMPARE(views.count(), 0);
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.first().request.text, QStringLiteral("No Related Code !"));
    QCOMPARE(script.messages.first().request.title, QStringLiteral("Trovella"));
    QVERIFY(script.messages.first().request.buttons == Interaction::Buttons::Ok);
}

void tst_bookmarks::failureWhileShowingItemIsReported()
{
    BookmarkLibrary lib;
    addOneBookmark(lib);

    ScriptedInteraction script;
    ctlBookmarks pane;
    pane.Initialise(lib.source());
    // The slot runs directly inside the pane's emit, so the exception travels back into the pane's
    // code, which has to catch it and show it as a message.
    connect(&pane, &ctlBookmarks::ViewBookMark, &pane, [](const QString&) {
        throw TrovellaError(3021, QStringLiteral("CCodeItem:GetAttributes"),
                            QStringLiteral("No current record."));
    });
    pane.lvBookMarks_ItemClick(pane.list()->topLevelItem(0));

    QCOMPARE(script.messages.size(), 1);
    // The text is put together from the error's number, its description and its source, followed
    // by the place that caught it. That place is OpenBookmark, although the test called
    // lvBookMarks_ItemClick.
    QCOMPARE(script.messages.first().request.text,
             QStringLiteral("3021 No current record. CCodeItem:GetAttributes ctlBookmarks::OpenBookmark"));
    QCOMPARE(script.messages.first().request.title, QStringLiteral("Trovella Tool"));
}

void tst_bookmarks::resizeFillsPaneWithList()
{
    ctlBookmarks pane;
    pane.resize(600, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QLabel* label = namedControl<QLabel>(pane, "Label1");
    QTreeWidget* lv = pane.list();
    // At 96 dots per inch a pixel is 15 twips, which makes 30 twips 2 pixels.
    QCOMPARE(label->x(), 2); // 30 twips
    QCOMPARE(label->x() + label->width(), 600);
    QCOMPARE(lv->x(), 1);
    QCOMPARE(lv->x() + lv->width(), 600);
    // The list starts one pixel below the label and takes the remaining height down to the pane's
    // lower edge at 300.
    QCOMPARE(lv->y(), label->y() + label->height() + 1);
    QCOMPARE(lv->y() + lv->height(), 300);

    // Far too small: no negative sizes, no failure.
    pane.resize(1, 1);
    QVERIFY(lv->width() >= 0 && lv->height() >= 0);
}

void tst_bookmarks::columnsFitEveryCell()
{
    BookmarkLibrary lib;
    lib.exec(QStringLiteral("BEGIN"));
    // Texts whose drawn width is hard to foresee: kerned pairs, ligatures, accents, Chinese and
    // Japanese characters, right-to-left script, a tab, and very narrow and very wide letters.
    const QStringList texts = {QStringLiteral("AVATAR To Wa"),
                               QStringLiteral("office affine fluffy"),
                               QStringLiteral("Ünïcödé Æsir ŒŸ"),
                               QStringLiteral("漢字かな交じり"),
                               QStringLiteral("مرحبا بالعالم"),
                               QStringLiteral("tab\there"),
                               QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiii"),
                               QStringLiteral("WWWWWWWWWW")};
    for (int i = 0; i < texts.size(); ++i) {
        lib.addItem(i + 1, 0, texts.at(i));
        lib.addBookmark(i + 1, i + 1, texts.at(i));
    }
    lib.exec(QStringLiteral("COMMIT"));

    ctlBookmarks pane;
    pane.resize(1200, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.Initialise(lib.source());

    // The pane's own cell sizes are never narrower than the standard delegate's, nor much wider
    // (kerning narrows a shaped text by a pixel or so a pair).
    QTreeWidget* lv = pane.list();
    // Both delegates are asked with the same option, filled from the list's own viewport and font,
    // so a difference in width can only come from how they measure.
    QStyleOptionViewItem option;
    option.initFrom(lv->viewport());
    option.font = lv->font();
    option.widget = lv;
    QStyledItemDelegate standard;
    int widest = 0;
    for (int row = 0; row < lv->topLevelItemCount(); ++row) {
        const QModelIndex index = lv->model()->index(row, 0);
        const int expected = standard.sizeHint(option, index).width();
        const int actual = lv->itemDelegate()->sizeHint(option, index).width();
        // The width may exceed the standard one by 4 pixels plus a tenth: for an expected 100
        // anything from 100 to 114 passes. One pixel less than expected fails, since the text
        // could then be cut.
        QVERIFY2(actual >= expected && actual <= expected + 4 + expected / 10,
                 qPrintable(
                     QStringLiteral("%1: %2 for %3").arg(index.data().toString()).arg(actual).arg(expected)));
        widest = qMax(widest, expected);
    }
    // The column must have room for the widest cell by the standard delegate's measure, not just
    // by the pane's own.
    QVERIFY(lv->columnWidth(0) >= widest);
}

// --- the dialog ---

namespace {

// An open dialog for item 4 with its controls at hand. The order of the members matters: they are
// initialised from top to bottom before the constructor's body runs, so dialog must come before
// the four pointers that are looked up in it. Members are destroyed in reverse, so the dialog goes
// before the library it works on.
struct DialogFixture
{
    DialogFixture()
    {
        lib.addItem(4, 0, QStringLiteral("Quick sort"));
        item = std::make_shared<CCodeItem>();
        item->Initialise(lib.db, QStringLiteral("4"));
        dialog.Initialise(lib.source(), item->Key(), item->Description());
        // Uses show and not exec, which would wait for the dialog to close, so the test itself can
        // type and click.
        dialog.show();
        text->setFocus();
    }

    qint64 bookmarkCount() { return lib.scalar(QStringLiteral("SELECT COUNT(*) FROM Bookmarks")); }

    BookmarkLibrary lib;
    CCodeItemPtr item;
    frmAddBookmark dialog;
    QLabel* codeItem = namedControl<QLabel>(dialog, "lblCodeItem");
    QPlainTextEdit* text = namedControl<QPlainTextEdit>(dialog, "txtBookmark");
    QPushButton* ok = namedControl<QPushButton>(dialog, "cmdOk");
    QPushButton* cancel = namedControl<QPushButton>(dialog, "cmdCancel");
};

} // namespace

void tst_bookmarks::dialogShowsItemAfterOneSpace()
{
    DialogFixture f;
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("Add Bookmark"));
    QCOMPARE(f.codeItem->text(), QStringLiteral(" Quick sort"));
    QCOMPARE(f.ok->text(), QStringLiteral("&OK"));
    QCOMPARE(f.cancel->text(), QStringLiteral("&Cancel"));
    // In a dialog with a default button, Enter can press that button; with none, the key is left
    // to the text box, where it starts a new line.
    QVERIFY(!f.ok->isDefault() && !f.cancel->isDefault());
    QVERIFY(!f.dialog.Cancelled());
    QVERIFY(f.text->toPlainText().isEmpty());
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(f.dialog.minimumSize(), f.dialog.maximumSize());
    QVERIFY(!(f.dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));

    // Whatever font stands in for the designed one, the captions are not cut and the item's label
    // neither covers the caption nor passes the text box's right edge.
    const auto* caption = f.dialog.findChild<QLabel*>(QStringLiteral("lblCaption"));
    const auto* bookmarkCaption = f.dialog.findChild<QLabel*>(QStringLiteral("lblBookmark"));
    QVERIFY(caption && bookmarkCaption);
    QVERIFY(caption->width() >= caption->sizeHint().width());
    QVERIFY(bookmarkCaption->width() >= bookmarkCaption->sizeHint().width());
    QVERIFY(f.codeItem->x() >= caption->x() + caption->sizeHint().width());
    QCOMPARE(f.codeItem->geometry().right(), f.text->geometry().right());

    // A description is shown as text, never as markup.
    f.lib.addItem(5, 0, QStringLiteral("<b>bold</b>"));
    // Initialise is called again on the dialog that is already open and must replace the item
    // shown before.
    auto other = std::make_shared<CCodeItem>();
    other->Initialise(f.lib.db, QStringLiteral("5"));
    f.dialog.Initialise(f.lib.source(), other->Key(), other->Description());
    QCOMPARE(f.codeItem->text(), QStringLiteral(" <b>bold</b>"));
    // The text reads the same whatever the format, so this is the check that matters: by default a
    // QLabel guesses the format and would draw "<b>bold</b>" as bold type.
    QCOMPARE(f.codeItem->textFormat(), Qt::PlainText);
}

void tst_bookmarks::okStoresTextAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("one line") << "look here"
                              << "look here";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks kept") << "  padded  "
                                 << "  padded  ";
    // A line break is one LF in the text box but is stored as CR LF.
    QTest::newRow("three lines") << "one\ntwo\nthree"
                                 << "one\r\ntwo\r\nthree";
    // The quotes and the "--" would end or cut off the statement if the text were pasted into the
    // SQL unescaped.
    QTest::newRow("quote and percent") << "it's 100% 'sql'; --"
                                       << "it's 100% 'sql'; --";
}

void tst_bookmarks::okStoresTextAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);

    DialogFixture f;
    ScriptedInteraction script;
    // Typed line by line with a Return between: "one\ntwo\nthree" gives three parts and two key
    // presses. An empty text splits into one empty part, so no key is pressed at all.
    const QStringList lines = typed.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(f.text, Qt::Key_Return);
        QTest::keyClicks(f.text, lines.at(i));
    }
    QCOMPARE(f.text->toPlainText(), typed);

    QTest::mouseClick(f.ok, Qt::LeftButton);
    QVERIFY(script.messages.isEmpty());
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.dialog.result(), int(QDialog::Accepted));
    QVERIFY(!f.dialog.Cancelled());
    QCOMPARE(f.bookmarkCount(), 1);
    QCOMPARE(f.lib.scalar(QStringLiteral("SELECT CodeID FROM Bookmarks")), 4);
    QCOMPARE(f.lib.text(QStringLiteral("SELECT Description FROM Bookmarks")), stored);
    // An empty description has to be stored as an empty text; reading it as text alone might not
    // tell it from NULL.
    QCOMPARE(f.lib.scalar(QStringLiteral("SELECT Description IS NULL FROM Bookmarks")), 0);
}

void tst_bookmarks::cancelAndEscStoreNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "cancel";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("window closed") << "close";
}

void tst_bookmarks::cancelAndEscStoreNothing()
{
    QFETCH(QString, how);
    DialogFixture f;
    // Text is typed first, so a dialog that stored on its way out would leave a row behind.
    QTest::keyClicks(f.text, QStringLiteral("not kept"));
    if (how == QLatin1String("esc"))
        QTest::keyClick(f.text, Qt::Key_Escape);
    else if (how == QLatin1String("close"))
        f.dialog.close();
    else
        QTest::mouseClick(f.cancel, Qt::LeftButton);
    // All three ways out must set the flag, the window's close button as much as Cancel and Esc.
    QVERIFY(f.dialog.Cancelled());
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.bookmarkCount(), 0);

    // A fresh Initialise clears the flag.
    f.dialog.Initialise(f.lib.source(), f.item->Key(), f.item->Description());
    QVERIFY(!f.dialog.Cancelled());
}

void tst_bookmarks::enterStartsNewLine()
{
    DialogFixture f;
    QTest::keyClicks(f.text, QStringLiteral("a"));
    // Key_Return is the main key and Key_Enter the one on the number pad; both must start a new
    // line and neither may press OK.
    QTest::keyClick(f.text, Qt::Key_Return);
    QTest::keyClick(f.text, Qt::Key_Enter);
    QTest::keyClicks(f.text, QStringLiteral("b"));
    QVERIFY(f.dialog.isVisible());
    QCOMPARE(f.bookmarkCount(), 0);
    QCOMPARE(f.dialog.bookmarkText(), QStringLiteral("a\r\n\r\nb"));
}

void tst_bookmarks::refusedInsertKeepsDialogOpen()
{
    DialogFixture f;
    // Makes SQLite refuse the insert, so that OK fails inside the real storing code.
    f.lib.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Bookmarks BEGIN SELECT RAISE(ABORT, "
                              "'no more bookmarks'); END"));
    ScriptedInteraction script;
    QTest::keyClicks(f.text, QStringLiteral("try me"));
    QTest::mouseClick(f.ok, Qt::LeftButton);

    QCOMPARE(script.messages.size(), 1);
    const Interaction::MessageRequest& m = script.messages.first().request;
    QCOMPARE(m.title, QStringLiteral("frmAddBookmark::cmdOk_Click"));
    QVERIFY(m.buttons == Interaction::Buttons::Ok);
    QVERIFY2(m.text.contains(QStringLiteral(" no more bookmarks")), qPrintable(m.text));
    QVERIFY2(m.text.endsWith(QStringLiteral(" CBookmark::InsertObject")), qPrintable(m.text));
    bool isNumber = false;
    // The first word of the message must be the error number. Its value is left open, and only its
    // being a number is checked.
    m.text.section(QLatin1Char(' '), 0, 0).toInt(&isNumber);
    QVERIFY(isNumber);

    QVERIFY(f.dialog.isVisible());
    // After a refusal the dialog counts as neither accepted nor cancelled, and the typed text is
    // kept for another try.
    QVERIFY(!f.dialog.Cancelled());
    QCOMPARE(f.text->toPlainText(), QStringLiteral("try me"));
    QCOMPARE(f.bookmarkCount(), 0);

    // Once the library takes it again, the same text goes in.
    f.lib.exec(QStringLiteral("DROP TRIGGER refuse"));
    QTest::mouseClick(f.ok, Qt::LeftButton);
    // Still the one message from the first try, so the second OK went through silently.
    QCOMPARE(script.messages.size(), 1);
    QVERIFY(!f.dialog.isVisible());
    QCOMPARE(f.lib.text(QStringLiteral("SELECT Description FROM Bookmarks")), QStringLiteral("try me"));
}

void tst_bookmarks::textBoxTakesAtMost255Characters()
{
    DialogFixture f;
    QPlainTextEdit* box = f.text;
    QTest::keyClicks(box, QString(300, QLatin1Char('x')));
    QCOMPARE(box->toPlainText().size(), 255);

    // A line break is stored as two characters, so it does not fit in the last place.
    box->clear();
    QTest::keyClicks(box, QString(254, QLatin1Char('y')));
    // 254 characters plus CR LF would make 256, so the break is refused as a whole, whereas the
    // single "z" typed next still fits as number 255.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->toPlainText(), QString(254, QLatin1Char('y')));
    QTest::keyClicks(box, QStringLiteral("z"));
    QCOMPARE(f.dialog.bookmarkText().size(), 255);

    // Typing over a selection replaces it, so it is allowed at the limit.
    box->selectAll();
    // The first letter replaces all 255 selected characters, so the limit has to be measured on
    // the text as it would be after the replacement.
    QTest::keyClicks(box, QStringLiteral("new"));
    QCOMPARE(box->toPlainText(), QStringLiteral("new"));

    // Text set from code is held to the limit as well.
    box->setPlainText(QString(400, QLatin1Char('w')));
    QCOMPARE(box->toPlainText().size(), 255);

    QTest::mouseClick(f.ok, Qt::LeftButton);
    // The limit holds in the table as well: the text is stored in full, neither cut further nor
    // lengthened.
    QCOMPARE(f.lib.scalar(QStringLiteral("SELECT LENGTH(Description) FROM Bookmarks")), 255);
}

void tst_bookmarks::pasteIsCutToWhatFits()
{
    DialogFixture f;
    QPlainTextEdit* box = f.text;
    QTest::keyClicks(box, QString(250, QLatin1Char('a')));
    // The clipboard is shared by the whole application, so each paste sets its content just
    // before.
    QApplication::clipboard()->setText(QStringLiteral("0123456789"));
    box->paste();
    // 250 characters leave room for 5 of the 10 pasted ones; the paste is cut to that and not
    // refused.
    QCOMPARE(box->toPlainText(), QString(250, QLatin1Char('a')) + QStringLiteral("01234"));

    // Pasted line breaks of any kind become line breaks and count as two.
    box->clear();
    QTest::keyClicks(box, QString(250, QLatin1Char('b')));
    QApplication::clipboard()->setText(QStringLiteral("1\r\n2\r3\n4"));
    box->paste();
    // The room of 5 goes to "1", a break counted as two, and "2", which makes 254. The next break
    // would need two places and only one is left, so the paste ends there; the "3" after it is not
    // moved up, although it would fit.
    QCOMPARE(f.dialog.bookmarkText(), QString(250, QLatin1Char('b')) + QStringLiteral("1\r\n2"));
}

// Creates a full QApplication, which the widgets and the clipboard need, before it runs the tests.
QTEST_MAIN(tst_bookmarks)
#include "tst_bookmarks.moc"
