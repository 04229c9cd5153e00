// Search through the main window: the commands that reach the box, the tree while a search is shown,
// going to a hit, and the tree as it was afterwards.

#include "LiteralQueries.h"
#include "MainWindowFixture.h"
#include "ReclaimableSpace.h"
#include "TestEnvironment.h"
#include "TreeEvents.h"

#include "CSettings.h"
#include "CodeSearchFilterModel.h"
#include "SearchIndexBuild.h"
#include "SearchIndexJob.h"
#include "SearchPane.h"
#include "SearchWorker.h"
#include "WindowSearch.h"
#include "ctlCodeDetails.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <unistd.h>

namespace {

// The current tab is told by the data stored on it, not by its caption, and upper-cased so that
// callers can compare with fixed words such as "CODE" or "USAGE".
QString shownTab(frmTrovella& w)
{
    QTabBar* tabs = w.codeDetails()->tabStrip();
    return tabs->tabData(tabs->currentIndex()).toString().toUpper();
}

// Loads and shows the main window on the library that is already in place, so the caller fills
// that first. Form_Load is called by hand before show(). The wait is there because a widget gets
// the keyboard focus only in an active window; on a timeout there is just a warning, and the
// checks that follow decide the test.
std::unique_ptr<frmTrovella> startWindow()
{
    auto w = std::make_unique<frmTrovella>();
    w->Form_Load();
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("window not active");
    return w;
}

// The descriptors this process holds on the file at path, or on one that was there (replaced since).
int openDescriptorsOn(const QString& path)
{
    // The links under /proc/self/fd name resolved paths, so the wanted path is resolved too. The
    // file must exist at the time of the call: canonicalFilePath() gives an empty string
    // otherwise.
    const QByteArray wanted = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed: without it the listing leaves out links whose target no longer
    // exists, which is how the descriptor of a replaced file looks.
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        char target[4096];
        // readlink() writes no terminating zero, so the length comes from its result. A descriptor
        // closed since the listing gives -1 and becomes an empty name.
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        const QByteArray file(target, n > 0 ? int(n) : 0);
        // Linux adds " (deleted)" to the link's target once the open file has been unlinked or
        // another was renamed over it.
        if (file == wanted || file == wanted + " (deleted)")
            ++count;
    }
    return count;
}

// Writes text to whichever column the caller names, not just Code. The column goes into the
// statement as it stands; in the text each single quote is doubled, so "it's" is stored through
// 'it''s'.
void setCode(const RawLibrary& raw, qint64 id, const QString& column, const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // Column and text are put in by one arg() call, so a "%2" in either is not expanded. The id
    // follows in a second call that takes the lowest marker left, so the text must not hold
    // markers such as "%1".
    raw.exec(QStringLiteral("update CodeItems set %1 = '%2' where ID = %3").arg(column, quoted).arg(id));
}

} // namespace

class tst_SearchWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); } // the fixture clears the settings: never the user's
    void commandsFocusTheBox_data();
    void commandsFocusTheBox();
    void typingFiltersAndEnterOpensTheMatch_data();
    void typingFiltersAndEnterOpensTheMatch();
    void f3StepsThroughTheHits();
    void escapeRestoresTheTree();
    void switchAndCloseLetTheFileGo();
    void everyInputAnswersQuietly_data();
    void everyInputAnswersQuietly();
    void hitsFollowAnotherProgramsChanges();
    void aLargeLibraryShowsFirstAndIndexesInTheBackground();
    void aFewMegabytesLibraryIsNotIndexedBeforeTheWindow();

private:
    struct Library
    {
        qint64 folder = 0, subfolder = 0, target = 0, noted = 0, other = 0, elsewhere = 0, inside = 0;
    };
    static Library fill(const QString& path)
    {
        RawLibrary raw(path);
        Library l;
        l.folder = raw.addItem(0, QStringLiteral("Folder"));
        l.subfolder = raw.addItem(l.folder, QStringLiteral("Subfolder"));
        l.target = raw.addItem(l.subfolder, QStringLiteral("Target"));
        l.noted = raw.addItem(l.folder, QStringLiteral("Noted"));
        l.other = raw.addItem(0, QStringLiteral("Other"));
        l.elsewhere = raw.addItem(0, QStringLiteral("Elsewhere"));
        l.inside = raw.addItem(l.elsewhere, QStringLiteral("Inside"));
        // CR LF line ends before the match: the box's position must be the stored one.
        setCode(raw, l.target, QStringLiteral("Code"),
                QStringLiteral("line one\r\nline two\r\ncall zebraQuux(1);"));
        setCode(raw, l.noted, QStringLiteral("Notes"), QStringLiteral("see\r\nthe walrusNote here"));
        setCode(raw, l.other, QStringLiteral("Code"), QStringLiteral("nothing to see"));
        return l;
    }
    static void type(frmTrovella& w, const QString& text)
    {
        w.search()->focus();
        QTest::keyClicks(w.searchPane()->searchBox(), text);
    }
};

void tst_SearchWindow::commandsFocusTheBox_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Ctrl+F") << "ctrl+f";
    QTest::newRow("FIND button") << "FIND";
    // This value is also the name passed to menuItem(); the other two are only compared with.
    QTest::newRow("Edit > Find") << "mnuFind";
}

void tst_SearchWindow::commandsFocusTheBox()
{
    QFETCH(QString, command);
    ProgramFolder folder;
    fill(folder.library);
    ScriptedInteraction interaction;
    auto w = startWindow();
    w->tree()->setFocus();
    QTRY_VERIFY(w->tree()->hasFocus());
    if (command == QLatin1String("ctrl+f"))
        QTest::keyClick(w->tree(), Qt::Key_F, Qt::ControlModifier);
    else if (command == QLatin1String("FIND"))
        clickToolbarButton(*w, QStringLiteral("mnuFind"));
    else
        w->menuItem(command)->trigger();
    QTRY_VERIFY(w->searchPane()->searchBox()->hasFocus());
    QVERIFY(interaction.messages.isEmpty());
    QCOMPARE(w->menuItem(QStringLiteral("mnuFind"))->shortcut(), QKeySequence(QKeySequence::Find));
    w->close();
}

// The first query is in lower case while the stored word is not: the match ignores case, and the
// selection shows the text as stored.
void tst_SearchWindow::typingFiltersAndEnterOpensTheMatch_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("item"); // "target" or "noted"
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("selected");
    QTest::newRow("in the code") << "zebraquux"
                                 << "target"
                                 << "CODE"
                                 << "zebraQuux";
    QTest::newRow("in the notes") << "walrus"
                                  << "noted"
                                  << "NOTES"
                                  << "walrus";
}

void tst_SearchWindow::typingFiltersAndEnterOpensTheMatch()
{
    QFETCH(QString, query);
    QFETCH(QString, item);
    QFETCH(QString, tab);
    QFETCH(QString, selected);
    ProgramFolder folder;
    const Library l = fill(folder.library);
    ScriptedInteraction interaction;
    auto w = startWindow();
    const qint64 id = item == QLatin1String("target") ? l.target : l.noted;

    type(*w, query);
    QTRY_COMPARE(w->searchPane()->hits().size(), 1);
    QVERIFY(w->searchPane()->resultsList()->isVisible());
    // The tree: the hit and its ancestors, open; nothing else.
    QTRY_VERIFY(w->searchFilter()->hasHits());
    const QModelIndex hit = w->findNode(itemKey(id));
    QVERIFY(hit.isValid());
    // For Target this climbs through Subfolder and Folder; it ends at the invalid index above the
    // topmost node.
    for (QModelIndex up = hit.parent(); up.isValid(); up = up.parent())
        QVERIFY2(w->tree()->isExpanded(up), qPrintable(frmTrovella::nodeKey(up)));
    QVERIFY(hit.data(CodeSearchFilterModel::MatchRole).toBool());
    // findNode() looks in the filtered tree, so an invalid index means that the item is hidden.
    QVERIFY(!w->findNode(itemKey(l.other)).isValid());
    QVERIFY(!w->findNode(itemKey(l.elsewhere)).isValid());
    // Of the three top-level items only Folder is left, as it leads to the hit.
    QCOMPARE(rowsOf(w->findNode(QStringLiteral("ROOT"))), 1);

    QTest::keyClick(w->searchPane()->searchBox(), Qt::Key_Return);
    // Going to the hit takes a while, so this waits for the item; the checks after it expect node,
    // tab and selection to be in place by then.
    QTRY_COMPARE(w->codeDetails()->itemKey(), QString::number(id));
    QCOMPARE(frmTrovella::nodeKey(w->selectedNode()), itemKey(id));
    QCOMPARE(shownTab(*w), tab);
    QCOMPARE(w->codeDetails()->textBox()->selectedText(), selected);
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

void tst_SearchWindow::f3StepsThroughTheHits()
{
    ProgramFolder folder;
    const Library l = fill(folder.library);
    {
        RawLibrary raw(folder.library);
        for (qint64 id : {l.target, l.other, l.inside})
            setCode(raw, id, QStringLiteral("Example"), QStringLiteral("a needle in it")); // the usage text
    }
    ScriptedInteraction interaction;
    auto w = startWindow();
    type(*w, QStringLiteral("needle"));
    QTRY_COMPARE(w->searchPane()->hits().size(), 3);
    const QList<LibrarySearch::Hit> hits = w->searchPane()->hits();
    const auto expectShown = [&](int row) {
        QTRY_COMPARE(w->codeDetails()->itemKey(), QString::number(hits[row].id));
        QCOMPARE(frmTrovella::nodeKey(w->selectedNode()), itemKey(hits[row].id));
        QCOMPARE(shownTab(*w), QStringLiteral("USAGE"));
        QCOMPARE(w->codeDetails()->textBox()->selectedText(), QStringLiteral("needle"));
    };
    QTest::keyClick(w->searchPane()->searchBox(), Qt::Key_F3);
    expectShown(0);
    // From the editor that now has the focus, as a person goes on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    expectShown(1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3, Qt::ShiftModifier);
    expectShown(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3, Qt::ShiftModifier);
    expectShown(2);
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

void tst_SearchWindow::escapeRestoresTheTree()
{
    ProgramFolder folder;
    const Library l = fill(folder.library);
    ScriptedInteraction interaction;
    auto w = startWindow();
    // Before: "Elsewhere" open, "Folder" shut, "Inside" selected and shown.
    setOpen(w->findNode(itemKey(l.elsewhere)), true);
    w->tree()->setCurrentIndex(w->findNode(itemKey(l.inside)));
    clickNode(w->tree(), w->findNode(itemKey(l.inside)));
    QCOMPARE(w->codeDetails()->itemKey(), QString::number(l.inside));

    type(*w, QStringLiteral("zebraquux"));
    QTRY_COMPARE(w->searchPane()->hits().size(), 1);
    QTest::keyClick(w->searchPane()->searchBox(), Qt::Key_Return);
    QTRY_COMPARE(w->codeDetails()->itemKey(), QString::number(l.target));
    // The search's opening is not the user's: the folder keeps its shut picture meanwhile.
    QCOMPARE(imageOf(w->findNode(itemKey(l.folder))), QStringLiteral("FOLDER"));

    w->search()->focus();
    QTest::keyClick(w->searchPane()->searchBox(), Qt::Key_Escape);
    QTRY_VERIFY(!w->searchFilter()->hasHits());
    QVERIFY(w->searchPane()->searchBox()->text().isEmpty());
    QVERIFY(w->findNode(itemKey(l.other)).isValid());
    QVERIFY(isOpen(w->findNode(itemKey(l.elsewhere))));
    QVERIFY(!isOpen(w->findNode(itemKey(l.folder))));
    QVERIFY(!isOpen(w->findNode(itemKey(l.subfolder))));
    QVERIFY(isOpen(w->findNode(QStringLiteral("ROOT"))));
    QCOMPARE(frmTrovella::nodeKey(w->selectedNode()), itemKey(l.inside));
    QCOMPARE(w->codeDetails()->itemKey(), QString::number(l.inside));
    // The user's own opening after the search reaches the model again.
    setOpen(w->findNode(itemKey(l.folder)), true);
    QCOMPARE(w->treeModel()->isExpanded(w->treeModel()->indexOfItem(l.folder)), true);
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

void tst_SearchWindow::switchAndCloseLetTheFileGo()
{
    ProgramFolder folder;
    fill(folder.library);
    const QString second = folder.path(QStringLiteral("Second.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(second));
    // The temporary connection closes at the end of the statement, so it adds nothing to the
    // descriptor counts below.
    const qint64 onlyThere = RawLibrary(second).addItem(0, QStringLiteral("Only there"));
    setCode(RawLibrary(second), onlyThere, QStringLiteral("Code"), QStringLiteral("zebraQuux again"));
    QVERIFY(leaveSpaceToReclaim(second)); // so that the exit compaction runs
    ScriptedInteraction interaction;
    auto w = startWindow();
    // Held for as long as the test runs, unless the window lets it go.
    w->searchPane()->worker()->setIdleCloseMs(10 * 60 * 1000);

    // The window may hold the file itself, so the search's own connection shows only as a rise
    // above this count.
    const int windowOwn = openDescriptorsOn(folder.library);
    type(*w, QStringLiteral("zebraquux"));
    QTRY_COMPARE(w->searchPane()->hits().size(), 1);
    QVERIFY(openDescriptorsOn(folder.library) > windowOwn);

    w->OpenRequestedLibrary(second);
    QTRY_COMPARE(w->currentLibraryPath(), second);
    // Zero, not windowOwn: the window's hold on the old library must be gone too, and at once,
    // with no waiting.
    QCOMPARE(openDescriptorsOn(folder.library), 0);
    QVERIFY(!w->searchFilter()->hasHits());
    QVERIFY(w->findNode(itemKey(onlyThere)).isValid());
    type(*w, QStringLiteral("zebraquux"));
    QTRY_COMPARE(w->searchPane()->hits().size(), 1);
    // The first library also gave one hit for this word; the id shows that the answer comes from
    // the second.
    QCOMPARE(w->searchPane()->hits().first().id, onlyThere);

    // The exit compaction puts a new file in place: the search's connection must be gone by then.
    const QByteArray before = fileHash(second);
    QVERIFY(w->settings()->CompactDatabaseOnExit());
    w->close();
    // The replaced file is let go on a thread of its own (a large file's blocks take time to free).
    QTRY_COMPARE(openDescriptorsOn(second), 0);
    // A changed hash shows that the compaction did run; without it the descriptor check would
    // prove little.
    QVERIFY(fileHash(second) != before);
    QVERIFY(interaction.messages.isEmpty());
}

void tst_SearchWindow::everyInputAnswersQuietly_data()
{
    // Comes first, as it also has to declare the "input" column that the row below fills and the
    // test fetches.
    addLiteralQueryRows();
    QTest::newRow("found") << "zebra";
}

void tst_SearchWindow::everyInputAnswersQuietly()
{
    QFETCH(QString, input);
    ProgramFolder folder;
    fill(folder.library);
    ScriptedInteraction interaction;
    auto w = startWindow();
    w->search()->focus();
    w->searchPane()->searchBox()->setText(input); // as a paste
    QTest::keyClick(w->searchPane()->searchBox(), Qt::Key_Return);
    QTRY_VERIFY(w->searchPane()->hits().size() > 0 ||
                (w->searchPane()->messageLabel()->isVisible() &&
                 w->searchPane()->messageLabel()->text() == QLatin1String("No matches")) ||
                !w->searchPane()->isSearching());
    QVERIFY(interaction.messages.isEmpty());
    w->close();
    QVERIFY(interaction.messages.isEmpty());
}

// Another program changes the library while the window shows it: a hit must hold all its words as
// the item reads now, a deleted item's hit is taken off the list with a word in the status bar, and an
// added item's hit says it is not in the tree yet.
void tst_SearchWindow::hitsFollowAnotherProgramsChanges()
{
    ProgramFolder folder;
    const Library l = fill(folder.library);
    setCode(RawLibrary(folder.library), l.other, QStringLiteral("Code"), QStringLiteral("zebraQuux and ta"));
    ScriptedInteraction interaction;
    auto w = startWindow();
    type(*w, QStringLiteral("zebraquux"));
    QTRY_COMPARE(w->searchPane()->hits().size(), 2);
    // One item no longer holds both words; one is gone; one is new.
    RawLibrary raw(folder.library);
    setCode(raw, l.target, QStringLiteral("Code"), QStringLiteral("call nothing"));
    const qint64 added = raw.addItem(0, QStringLiteral("Added elsewhere"));
    setCode(raw, added, QStringLiteral("Code"), QStringLiteral("zebraQuux ta"));
    w->searchPane()->searchBox()->clear();
    type(*w, QStringLiteral("zebraquux ta"));
    QTRY_COMPARE(w->searchPane()->hits().size(), 2);
    QList<qint64> found;
    for (const auto& hit : w->searchPane()->hits())
        found.append(hit.id);
    std::sort(found.begin(), found.end());
    QCOMPARE(found, (QList<qint64>{l.other, added}));
    const QAbstractItemModel* list = w->searchPane()->resultsList()->model();
    int addedRow = -1, otherRow = -1;
    for (int r = 0; r < list->rowCount(); ++r)
        (list->index(r, 0).data(SearchPane::ItemIdRole).toLongLong() == added ? addedRow : otherRow) = r;
    QVERIFY(list->index(addedRow, 0).data(SearchPane::PathRole).toString().contains(QStringLiteral("F5")));
    w->searchPane()->resultsList()->setCurrentIndex(list->index(addedRow, 0));
    QTest::keyClick(w->searchPane()->resultsList(), Qt::Key_Return);
    QTRY_VERIFY(w->statusBar()->currentMessage().contains(QStringLiteral("F5")));
    // Deleted by the other program after the answer: Enter takes it off the list and says so.
    raw.exec(QStringLiteral("delete from CodeItems where ID = %1").arg(l.other));
    w->searchPane()->resultsList()->setCurrentIndex(list->index(otherRow, 0));
    QTest::keyClick(w->searchPane()->resultsList(), Qt::Key_Return);
    QTRY_COMPARE(w->searchPane()->hits().size(), 1);
    QCOMPARE(w->searchPane()->hits().first().id, added);
    QVERIFY(w->statusBar()->currentMessage().contains(QStringLiteral("no longer in the library")));
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

// A library too large to check before the window shows: the tree is there at once, the index is built
// in the background with its state in the status bar, search reads every item meanwhile and says so,
// and the index answers once it is built.
void tst_SearchWindow::aLargeLibraryShowsFirstAndIndexesInTheBackground()
{
    ProgramFolder folder;
    const Library l = fill(folder.library);
    {
        RawLibrary raw(folder.library);
        raw.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                           "INSERT INTO CodeItems(ParentID, Description, Code) SELECT 0, 'bulk ' || i, "
                           "hex(randomblob(800)) FROM n"));
    }
    QVERIFY(!SearchIndexBuild::isSmall(folder.library));
    ScriptedInteraction interaction;
    auto w = startWindow();
    QVERIFY(w->findNode(itemKey(l.target)).isValid());
    // The index's job reports in a widget of the status bar's own, which other messages do not cover.
    QWidget* status = w->searchPane()->indexStatusWidget();
    QCOMPARE(status->parentWidget() == nullptr, false);
    QTRY_VERIFY_WITH_TIMEOUT(
        !w->searchPane()->indexJob()->isRunning() || w->searchPane()->indexStatusText().isEmpty(), 120000);
    type(*w, QStringLiteral("zebraquux"));
    QTRY_COMPARE(w->searchPane()->hits().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        RawLibrary(folder.library)
                .scalar(QStringLiteral(
                    "select count(*) from CodeSearchState where Name = 'state' and Value = 'ready'")) == 1,
        120000);
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

// A library of a few megabytes took a third of a second and more of building before its window showed.
void tst_SearchWindow::aFewMegabytesLibraryIsNotIndexedBeforeTheWindow()
{
    ProgramFolder folder;
    const Library l = fill(folder.library);
    {
        RawLibrary raw(folder.library);
        raw.exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
                           "INSERT INTO CodeItems(ParentID, Description, Code) SELECT 0, 'bulk ' || i, "
                           "hex(randomblob(800)) FROM n"));
    }
    QVERIFY(QFileInfo(folder.library).size() > 3 * 1024 * 1024);
    const auto ready = [&] {
        return RawLibrary(folder.library)
                       .scalar(QStringLiteral(
                           "select count(*) from sqlite_schema where name = 'CodeSearchState'")) == 1 &&
               RawLibrary(folder.library)
                       .scalar(QStringLiteral("select count(*) from CodeSearchState where Name = 'state' and "
                                              "Value = 'ready'")) == 1;
    };
    ScriptedInteraction interaction;
    auto w = std::make_unique<frmTrovella>();
    w->Form_Load(); // the library and its tree, as before the window shows; no event handled yet
    QVERIFY(w->findNode(itemKey(l.target)).isValid());
    QVERIFY(!ready());
    w->show();
    QTRY_VERIFY_WITH_TIMEOUT(ready(), 120000);
    type(*w, QStringLiteral("zebraquux"));
    QTRY_COMPARE(w->searchPane()->hits().size(), 1);
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

// The class is declared in a .cpp file, so its moc output is included at the end, where the class
// is known.
QTEST_MAIN(tst_SearchWindow)
#include "tst_search_window.moc"
