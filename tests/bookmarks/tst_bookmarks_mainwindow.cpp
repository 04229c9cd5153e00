// The bookmarks inside the main window: adding one from the tree, following one back to its item, and
// the pane keeping up with deletes, tree selections and library switches.

#include "CodeLibrary.h"
#include "CodeTree.h"
#include "MainWindowFixture.h"
#include "NamedControl.h"
#include "ScriptedDesktop.h"
#include "TestEnvironment.h"
#include "TriggerAction.h"
#include "ctlBookmarks.h"
#include "ctlCodeDetails.h"
#include "frmAddBookmark.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Compares only top-level rows by the key kept in column 0. The result is null when no row has the
// key, which a test can also use as proof that a bookmark has left the list.
QTreeWidgetItem* rowByKey(ctlBookmarks* pane, const QString& key)
{
    for (int i = 0; i < pane->list()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = pane->list()->topLevelItem(i);
        if (row->data(0, ctlBookmarks::KeyRole).toString() == key)
            return row;
    }
    return nullptr;
}

// An empty string means nothing is selected. It cannot be mistaken for a real key, because rowKey
// always puts a "B" in front of the number.
QString selectedRowKey(ctlBookmarks* pane)
{
    const QList<QTreeWidgetItem*> rows = pane->list()->selectedItems();
    return rows.isEmpty() ? QString() : rows.first()->data(0, ctlBookmarks::KeyRole).toString();
}

// Builds the key the pane stores for a bookmark ID, so ID 7 gives "B7".
QString rowKey(qint64 id)
{
    return QStringLiteral("B") + QString::number(id);
}

// Sends a real mouse click rather than setting the selection, so the pane's own click handling
// runs. The row is scrolled into view first because an off-screen row has its rectangle outside
// the viewport, and the click has to land on the viewport, whose coordinates visualItemRect uses.
void clickRow(ctlBookmarks* pane, QTreeWidgetItem* row)
{
    pane->list()->scrollToItem(row);
    QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {},
                      pane->list()->visualItemRect(row).center());
}

// Goes through the tree's mouse handling, unlike the setCurrentIndex calls used where only the
// current node matters. As in clickRow, scrolling comes first so that the rectangle lies inside
// the viewport.
void clickNode(frmTrovella& w, const QModelIndex& node)
{
    CodeTree* tree = w.tree();
    tree->scrollTo(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(node).center());
}

// Drives the add-bookmark dialog in place of its modal loop, for the hook's lifetime.
struct ExecHook
{
    // The cast picks out the add-bookmark dialog. Any other dialog still runs its own exec, so a
    // hook in place does not change how the rest of the window's dialogs behave. What the hook
    // returns stands in for the result of the modal loop.
    explicit ExecHook(std::function<int(frmAddBookmark&)> hook)
    {
        desktop.onShowModal = [hook = std::move(hook)](QDialog& dialog) {
            auto* add = qobject_cast<frmAddBookmark*>(&dialog);
            return add ? hook(*add) : dialog.exec();
        };
    }
    ScriptedDesktop desktop;
};

struct Window
{
    // The library file must hold its starting rows before this runs, because Form_Load fills the
    // tree and the pane from it. Rows written later stay unseen until something refreshes them,
    // which several tests rely on. Waiting for exposure lets the simulated clicks reach a window
    // that is really on screen.
    Window()
    {
        w.resize(900, 700);
        w.Form_Load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.database());
    }
    // Closes the window while the form is still a complete object, since members are destroyed
    // only after this body has run.
    ~Window() { w.close(); }
    frmTrovella w;
};

} // namespace

// Each test builds its own ProgramFolder, ScriptedInteraction and Window, in that order. Locals
// are destroyed in reverse, so the window closes while the folder and the scripted answers still
// exist. Keep this order when adding a test.
class tst_bookmarks_mainwindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the isolation is in place before any
    // window loads.
    void initTestCase() { isolateUserFolders(); }

    void addBookMarkOnRootOrNothingShowsNoDialog();
    void addBookMarkStoresAndSelectsItemsFirstBookmark();
    void cancelLeavesPaneUnrefreshed();
    void refusedInsertIsReportedByDialogOnly();
    void failedRefreshIsReported();
    void followingBookmarkSelectsNodeWithoutTreeHandling();
    void followingBookmarkOfItemNotInTree();
    void deletingItemDropsItsBookmarks();
    void selectingItemSelectsItsFirstBookmark();
    void switchingLibraryFillsPaneFromNewLibrary();
};

void tst_bookmarks_mainwindow::addBookMarkOnRootOrNothingShowsNoDialog()
{
    ProgramFolder folder;
    RawLibrary(folder.library).addItem(0, QStringLiteral("Alpha"));
    ScriptedInteraction script;
    Window win;
    int shown = 0;
    // The comma operator counts the call and then yields Rejected, so a dialog that did appear
    // would show up in the count without storing anything.
    ExecHook hook([&shown](frmAddBookmark&) { return ++shown, int(QDialog::Rejected); });

    win.w.tree()->setCurrentIndex(win.w.findNode(QStringLiteral("ROOT")));
    triggerAction(win.w.menuItem(QStringLiteral("mnuBookMark")));
    // The current index and the selection are separate states in an item view, so both are cleared
    // to leave the command with no node at all.
    win.w.tree()->setCurrentIndex(QModelIndex());
    win.w.tree()->clearSelection();
    triggerAction(win.w.menuItem(QStringLiteral("mnuBookMark")));
    QCOMPARE(shown, 0);
    QVERIFY(script.messages.isEmpty());
}

void tst_bookmarks_mainwindow::addBookMarkStoresAndSelectsItemsFirstBookmark()
{
    ProgramFolder folder;
    qint64 alpha = 0, beta = 0, older = 0;
    {
        // The inner scope ends the raw access to the library before the window opens the same
        // file.
        RawLibrary raw(folder.library);
        alpha = raw.addItem(0, QStringLiteral("Alpha"));
        beta = raw.addItem(0, QStringLiteral("Beta"));
        older = raw.addBookmark(alpha, QStringLiteral("older"));
        raw.addBookmark(beta, QStringLiteral("other"));
    }
    ScriptedInteraction script;
    Window win;
    ctlBookmarks* pane = win.w.bookmarkList();

    QString label;
    QWidget* owner = nullptr;
    // The hook only records values, and the checks follow after the trigger. QCOMPARE and QVERIFY
    // leave a function with a plain return, which a lambda returning int cannot do.
    ExecHook hook([&](frmAddBookmark& dialog) {
        label = namedControl<QLabel>(dialog, "lblCodeItem")->text();
        owner = dialog.parentWidget();
        // The hook replaces the modal loop that would normally show the dialog, so it has to be
        // shown here before keys and clicks are sent to it.
        dialog.show();
        auto* text = namedControl<QPlainTextEdit>(dialog, "txtBookmark");
        QTest::keyClicks(text, QStringLiteral("line one"));
        QTest::keyClick(text, Qt::Key_Return);
        QTest::keyClicks(text, QStringLiteral("line two"));
        QTest::mouseClick(namedControl<QPushButton>(dialog, "cmdOk"), Qt::LeftButton);
        return dialog.result();
    });

    clickNode(win.w, win.w.findNode(itemKey(alpha)));
    win.w.toolbarButton(QStringLiteral("BOOKMARK"))->trigger();

    QCOMPARE(label, QStringLiteral(" Alpha"));
    QCOMPARE(owner, &win.w);
    QVERIFY(script.messages.isEmpty());
    RawLibrary raw(folder.library);
    // Two rows belong to Alpha: the older one and the one just typed.
    QCOMPARE(raw.scalar(QStringLiteral("select count(*) from Bookmarks where CodeID = %1").arg(alpha)), 2);
    // The ID condition skips the older bookmark and the CodeID condition skips Beta's, whose ID is
    // also higher than the older one, leaving just the new row. The line break typed with Return
    // is stored as a carriage return plus line feed.
    QCOMPARE(raw.text(QStringLiteral("select Description from Bookmarks where ID > %1 and CodeID = %2")
                          .arg(older)
                          .arg(alpha)),
             QStringLiteral("line one\r\nline two"));
    QCOMPARE(pane->list()->topLevelItemCount(), 3);
    // The item's first listed bookmark is selected, which is the older one.
    QCOMPARE(selectedRowKey(pane), rowKey(older));
    // In the list the stored line break appears as a single space, so the two typed lines share
    // one row.
    bool found = false;
    for (int i = 0; i < pane->list()->topLevelItemCount(); ++i)
        found = found || pane->list()->topLevelItem(i)->text(1) == QStringLiteral("line one line two");
    QVERIFY(found);
}

void tst_bookmarks_mainwindow::cancelLeavesPaneUnrefreshed()
{
    ProgramFolder folder;
    const qint64 alpha = RawLibrary(folder.library).addItem(0, QStringLiteral("Alpha"));
    ScriptedInteraction script;
    Window win;
    ctlBookmarks* pane = win.w.bookmarkList();
    // Written after the pane was filled, this row acts as a marker: any refresh would bring it
    // into the list, so a count of 0 at the end shows that cancelling caused none.
    RawLibrary(folder.library).addBookmark(alpha, QStringLiteral("added behind the back of the pane"));

    ExecHook hook([](frmAddBookmark& dialog) {
        dialog.show();
        auto* text = namedControl<QPlainTextEdit>(dialog, "txtBookmark");
        QTest::keyClicks(text, QStringLiteral("never stored"));
        // Escape is sent to the text box, not to the dialog, so it must pass through the box to
        // reach the dialog and reject it.
        QTest::keyClick(text, Qt::Key_Escape);
        return dialog.result();
    });
    clickNode(win.w, win.w.findNode(itemKey(alpha)));
    triggerAction(win.w.menuItem(QStringLiteral("mnuBookMark")));

    QCOMPARE(RawLibrary(folder.library).scalar(QStringLiteral("select count(*) from Bookmarks")), 1);
    QCOMPARE(pane->list()->topLevelItemCount(), 0);
    QVERIFY(script.messages.isEmpty());
}

void tst_bookmarks_mainwindow::refusedInsertIsReportedByDialogOnly()
{
    ProgramFolder folder;
    const qint64 alpha = RawLibrary(folder.library).addItem(0, QStringLiteral("Alpha"));
    ScriptedInteraction script;
    Window win;
    // The trigger aborts every insert into Bookmarks while reads keep working, so only the storing
    // step fails.
    RawLibrary(folder.library)
        .exec(QStringLiteral(
            "create trigger refuse before insert on Bookmarks begin select raise(abort, 'full'); end"));

    bool stayedOpen = false;
    ExecHook hook([&](frmAddBookmark& dialog) {
        dialog.show();
        QTest::keyClicks(namedControl<QPlainTextEdit>(dialog, "txtBookmark"), QStringLiteral("text"));
        QTest::mouseClick(namedControl<QPushButton>(dialog, "cmdOk"), Qt::LeftButton);
        // Visibility must be read before Cancel is clicked, since closing hides the dialog.
        stayedOpen = dialog.isVisible();
        QTest::mouseClick(namedControl<QPushButton>(dialog, "cmdCancel"), Qt::LeftButton);
        return dialog.result();
    });
    clickNode(win.w, win.w.findNode(itemKey(alpha)));
    triggerAction(win.w.menuItem(QStringLiteral("mnuBookMark")));

    QVERIFY(stayedOpen);
    // Exactly one message, titled by the dialog's own handler, shows that the main window adds no
    // second report for the same failure.
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.first().request.title, QStringLiteral("frmAddBookmark::cmdOk_Click"));
    QCOMPARE(RawLibrary(folder.library).scalar(QStringLiteral("select count(*) from Bookmarks")), 0);
}

void tst_bookmarks_mainwindow::failedRefreshIsReported()
{
    ProgramFolder folder;
    qint64 alpha = 0;
    {
        RawLibrary raw(folder.library);
        alpha = raw.addItem(0, QStringLiteral("Alpha"));
        raw.addBookmark(alpha, QStringLiteral("kept on screen"));
    }
    ScriptedInteraction script;
    Window win;
    ctlBookmarks* pane = win.w.bookmarkList();
    QCOMPARE(pane->list()->topLevelItemCount(), 1);

    // The bookmark goes in, then the list cannot be read any more.
    ExecHook hook([&](frmAddBookmark& dialog) {
        dialog.cmdOk_Click();
        // Renaming the table after the insert has gone through makes the following refresh fail,
        // not the storing, so the error comes from the main window.
        RawLibrary(folder.library).exec(QStringLiteral("alter table CodeItems rename to Gone"));
        return dialog.result();
    });
    clickNode(win.w, win.w.findNode(itemKey(alpha)));
    triggerAction(win.w.menuItem(QStringLiteral("mnuBookMark")));

    QCOMPARE(script.messages.size(), 1);
    const Interaction::MessageRequest& m = script.messages.first().request;
    QCOMPARE(m.title, QStringLiteral("Trovella Tool"));
    QVERIFY2(m.text.endsWith(QStringLiteral(" frmTrovella::AddBookMark")), qPrintable(m.text));
    bool isNumber = false;
    // Takes the part before the first space, which has to be a number: a text starting with "12 "
    // would give 12.
    m.text.section(QLatin1Char(' '), 0, 0).toInt(&isNumber);
    QVERIFY(isNumber);
    // The pane stays as it was.
    QCOMPARE(pane->list()->topLevelItemCount(), 1);
    QCOMPARE(pane->list()->topLevelItem(0)->text(1), QStringLiteral("kept on screen"));
}

void tst_bookmarks_mainwindow::followingBookmarkSelectsNodeWithoutTreeHandling()
{
    ProgramFolder folder;
    qint64 deep = 0, first = 0, second = 0;
    {
        RawLibrary raw(folder.library);
        const qint64 top = raw.addItem(0, QStringLiteral("Top"));
        const qint64 middle = raw.addItem(top, QStringLiteral("Middle"));
        deep = raw.addItem(middle, QStringLiteral("Deep"));
        raw.exec(QStringLiteral("update CodeItems set Code = 'deep code' where ID = %1").arg(deep));
        first = raw.addBookmark(deep, QStringLiteral("first"));
        second = raw.addBookmark(deep, QStringLiteral("second"));
    }
    ScriptedInteraction script;
    Window win;
    ctlBookmarks* pane = win.w.bookmarkList();
    // A persistent index keeps pointing at the same node if the model changes between here and the
    // checks.
    const QPersistentModelIndex node = win.w.findNode(itemKey(deep));
    QVERIFY(node.isValid());
    // Collapses the ancestors below ROOT, so the later expansion check proves that following the
    // bookmark opened them.
    for (QModelIndex n = node.parent(); n.isValid(); n = n.parent())
        if (n != win.w.findNode(QStringLiteral("ROOT")))
            win.w.tree()->setExpanded(n, false);

    clickNode(win.w, win.w.findNode(QStringLiteral("ROOT")));
    QVERIFY(!win.w.toolbarButton(QStringLiteral("DELETE"))->isEnabled());

    // The second bookmark is clicked on purpose. Selecting an item in the tree selects its first
    // bookmark, so if the tree's handling ran, the selection would jump to the first one.
    clickRow(pane, rowByKey(pane, rowKey(second)));

    QCOMPARE(win.w.selectedNode(), QModelIndex(node));
    for (QModelIndex n = node.parent(); n.isValid(); n = n.parent())
        QVERIFY(win.w.tree()->isExpanded(n));
    QVERIFY(win.w.tree()->viewport()->rect().intersects(win.w.tree()->visualRect(node)));
    QCOMPARE(win.w.statusPanelText(1), QStringLiteral("Deep"));
    QCOMPARE(win.w.codeDetails()->CodeWindowText(), QStringLiteral("deep code"));
    // The tree's own handling did not run: the buttons and the bookmark selection stay.
    QVERIFY(!win.w.toolbarButton(QStringLiteral("DELETE"))->isEnabled());
    QCOMPARE(selectedRowKey(pane), rowKey(second));
    Q_UNUSED(first);
    QVERIFY(script.messages.isEmpty());
}

void tst_bookmarks_mainwindow::followingBookmarkOfItemNotInTree()
{
    ProgramFolder folder;
    RawLibrary(folder.library).addItem(0, QStringLiteral("Alpha"));
    ScriptedInteraction script;
    Window win;
    ctlBookmarks* pane = win.w.bookmarkList();
    qint64 late = 0, mark = 0;
    {
        // The item is added after the tree was loaded, so it exists in the library but has no
        // node.
        RawLibrary raw(folder.library);
        late = raw.addItem(0, QStringLiteral("Late"));
        raw.exec(QStringLiteral("update CodeItems set Code = 'late code' where ID = %1").arg(late));
        mark = raw.addBookmark(late, QStringLiteral("mark"));
    }
    // Refills the pane without reloading the tree. The empty deleter keeps the shared pointer from
    // destroying a library that the window goes on using.
    pane->Initialise(std::shared_ptr<CodeLibrary>(win.w.library(), [](CodeLibrary*) {}));
    // Following a bookmark whose node is found writes the item's name into this panel, so the
    // marker text shows that this step was skipped.
    win.w.setStatusPanelText(1, QStringLiteral("unchanged"));
    const QPersistentModelIndex before = win.w.selectedNode();

    clickRow(pane, rowByKey(pane, rowKey(mark)));

    QCOMPARE(win.w.codeDetails()->CodeWindowText(), QStringLiteral("late code"));
    QCOMPARE(win.w.statusPanelText(1), QStringLiteral("unchanged"));
    QCOMPARE(win.w.selectedNode(), QModelIndex(before));
    QVERIFY(script.messages.isEmpty());
}

void tst_bookmarks_mainwindow::deletingItemDropsItsBookmarks()
{
    ProgramFolder folder;
    qint64 alpha = 0, child = 0, keep = 0;
    {
        RawLibrary raw(folder.library);
        alpha = raw.addItem(0, QStringLiteral("Alpha"));
        child = raw.addItem(alpha, QStringLiteral("Child"));
        const qint64 beta = raw.addItem(0, QStringLiteral("Beta"));
        raw.addBookmark(alpha, QStringLiteral("a"));
        raw.addBookmark(child, QStringLiteral("c"));
        keep = raw.addBookmark(beta, QStringLiteral("b"));
    }
    ScriptedInteraction script;
    // The answer is queued before the command runs, because the confirmation is asked for while
    // the trigger is still in progress.
    script.answerMessages({Interaction::Answer::Yes});
    Window win;
    ctlBookmarks* pane = win.w.bookmarkList();
    QCOMPARE(pane->list()->topLevelItemCount(), 3);

    clickNode(win.w, win.w.findNode(itemKey(alpha)));
    triggerAction(win.w.menuItem(QStringLiteral("mnuDeleteCode")));

    // Deleting Alpha also removes Child beneath it, so both of their bookmarks go and 3 rows
    // become 1.
    QCOMPARE(pane->list()->topLevelItemCount(), 1);
    QVERIFY(rowByKey(pane, rowKey(keep)));
}

void tst_bookmarks_mainwindow::selectingItemSelectsItsFirstBookmark()
{
    ProgramFolder folder;
    qint64 beta = 0, firstOfBeta = 0;
    {
        RawLibrary raw(folder.library);
        const qint64 alpha = raw.addItem(0, QStringLiteral("Alpha"));
        beta = raw.addItem(0, QStringLiteral("Beta"));
        // Gamma has no bookmarks and is added straight after Beta, since the test later reaches it
        // as beta + 1. Adding another item between the two would break that.
        raw.addItem(0, QStringLiteral("Gamma"));
        raw.addBookmark(alpha, QStringLiteral("a"));
        firstOfBeta = raw.addBookmark(beta, QStringLiteral("b1"));
        raw.addBookmark(beta, QStringLiteral("b2"));
    }
    ScriptedInteraction script;
    Window win;
    ctlBookmarks* pane = win.w.bookmarkList();

    clickNode(win.w, win.w.findNode(itemKey(beta)));
    QCOMPARE(selectedRowKey(pane), rowKey(firstOfBeta));

    // An item without bookmarks keeps the selection.
    clickNode(win.w, win.w.findNode(itemKey(beta + 1)));
    QCOMPARE(selectedRowKey(pane), rowKey(firstOfBeta));
}

void tst_bookmarks_mainwindow::switchingLibraryFillsPaneFromNewLibrary()
{
    ProgramFolder folder;
    {
        RawLibrary raw(folder.library);
        raw.addBookmark(raw.addItem(0, QStringLiteral("Old item")), QStringLiteral("old"));
    }
    const QString other = folder.path(QStringLiteral("Other.mdb"));
    // The second library needs its tables before raw rows can be added to it.
    QVERIFY(LibrarySchema::createEmptyLibrary(other));
    {
        RawLibrary raw(other);
        const qint64 id = raw.addItem(0, QStringLiteral("New item"));
        // Two bookmarks here against one in the old library let the row count tell which library
        // the pane shows.
        raw.addBookmark(id, QStringLiteral("new one"));
        raw.addBookmark(id, QStringLiteral("new two"));
    }
    ScriptedInteraction script;
    Window win;
    ctlBookmarks* pane = win.w.bookmarkList();
    QCOMPARE(pane->list()->topLevelItemCount(), 1);

    // Queued beforehand, as the open command asks for the file while it is being triggered.
    script.answerFiles({other});
    triggerAction(win.w.menuItem(QStringLiteral("mnuOpenDatabase")));

    QCOMPARE(pane->list()->topLevelItemCount(), 2);
    QCOMPARE(pane->list()->topLevelItem(0)->text(0), QStringLiteral("New item"));
    // The pane must hold the very library object the window now uses, not one left from before the
    // switch. The cast gives both sides the same pointer type for QCOMPARE.
    QCOMPARE(pane->source().get(), static_cast<BookmarkSource*>(win.w.library()));
}

// Supplies main with an application object and runs the private slots. The moc include after it is
// needed because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_bookmarks_mainwindow)
#include "tst_bookmarks_mainwindow.moc"
