/*
 * Exercises dragging and dropping code items in the main window's tree, mostly by calling the drag
 * handlers directly, so no test depends on a real drag loop. A fixture fills a small library,
 * loads the window on it and offers lookups by node key, pixel positions and a complete press,
 * drag-over and drop sequence. ScriptedDesktop stands in for the moment a drag would run, handing
 * the offered data to a hook. Results are checked on two sides: in the tree, and in the library
 * through a separate SQLite view with a trigger that logs updates. Order matters throughout: the
 * press sets the drag node, the drag-over marks the target, and the drop acts on both.
 */
#include "AppPaths.h"
#include "CCodeItem.h"
#include "CSettings.h"
#include "CodeTree.h"
#include "CodeTreeModel.h"
#include "LibrarySchema.h"
#include "MainWindowFixture.h"
#include "ScriptedDesktop.h"
#include "ScriptedInteraction.h"
#include "SettingsStore.h"
#include "TempLibrary.h"
#include "TestEnvironment.h"
#include "TreeDragDrop.h"
#include "TriggerAction.h"
#include "Twips.h"
#include "frmTrovella.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>

namespace {

// The library behind the tests, seen through SQLite itself rather than the program's adapter, with a log
// of every update to an item row once the fixture has added it.
class TreeLibrary : public RawLibrary
{
public:
    using RawLibrary::RawLibrary;

    // Reads the stored parent, not the tree's. An item at the top level has parent 0, which is
    // also the number a drop on the root must store.
    qint64 parentOf(int id) const
    {
        return scalar(QStringLiteral("select ParentID from CodeItems where ID = %1").arg(id));
    }
    // Counts row updates since the fixture created the log. An update that writes the same parent
    // again counts too, which a comparison of parents alone would miss.
    qint64 updates() const { return scalar(QStringLiteral("select count(*) from UpdateLog")); }
    qint64 updatesOf(int id) const
    {
        return scalar(QStringLiteral("select count(*) from UpdateLog where ItemID = %1").arg(id));
    }
    // Every row's parent, to show that a refused move changed nothing.
    QString parents() const
    {
        // The inner query sorts first so that two snapshots can be compared as plain strings. The
        // seven standard rows give "1:0 2:1 3:1 4:2 5:0 6:5 7:0".
        return text(QStringLiteral("select group_concat(ID || ':' || ParentID, ' ') from "
                                   "(select ID, ParentID from CodeItems order by ID)"));
    }
};

// The library of every test:
//   Alpha(1): Beta(2): Delta(4); Charlie(3)
//   Echo(5): Foxtrot(6)
//   Golf(7)
// plus Filler rows under Golf when a test needs a tree that scrolls.
struct TreeFixture : TempLibrary
{
    // Declared before the window, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<TreeLibrary> raw;
    std::unique_ptr<frmTrovella> window;
    // Borrowed from the window and usable only while the window exists.
    CodeTree* tree = nullptr;

    // The steps depend on each other: rows and settings must be in place before Form_Load, and the
    // nodes must exist before they can be expanded.
    explicit TreeFixture(int fillers = 0) : TempLibrary(QStringLiteral("Trovella.mdb"), Open::No)
    {
        raw = std::make_unique<TreeLibrary>(path);
        raw->exec(
            QStringLiteral("insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) values "
                           "(1, 0, 'Alpha', 'a', '', ''), (2, 1, 'Beta', 'b', '', ''), "
                           "(3, 1, 'Charlie', 'c', '', ''), (4, 2, 'Delta', 'd', '', ''), "
                           "(5, 0, 'Echo', 'e', '', ''), (6, 5, 'Foxtrot', 'f', '', ''), "
                           "(7, 0, 'Golf', 'g', '', '')"));
        // IDs start at 100 to stay clear of the seven fixed rows: i = 2 gives ID 102 and the
        // caption "Filler 002". Padding to three digits makes caption order the same as number
        // order.
        for (int i = 0; i < fillers; ++i)
            raw->exec(
                QStringLiteral("insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                               "values (%1, 7, 'Filler %2', '', '', '')")
                    .arg(100 + i)
                    .arg(i, 3, 10, QLatin1Char('0')));
        raw->exec(QStringLiteral("create table UpdateLog (ItemID integer)"));
        // SQLite runs the trigger once for each updated row, so a statement touching three rows
        // logs three entries. Inserts are not logged.
        raw->exec(QStringLiteral("create trigger LogUpdate after update on CodeItems "
                                 "begin insert into UpdateLog (ItemID) values (new.ID); end"));

        // LastDB names the library filled above, and has to be stored before the window is loaded.
        SettingsStore::writeText(QStringLiteral("LastDB"), path);
        SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
        SettingsStore::writeBool(QStringLiteral("BackupAtStart"), false);
        SettingsStore::writeBool(QStringLiteral("SaveFormLayout"), false);
        window = std::make_unique<frmTrovella>();
        window->Form_Load();
        // With no fillers this height leaves room under the last row, which emptyPixels relies on.
        window->resize(900, 700);
        window->show();
        // Ends the whole run, because a failed QVERIFY here would only return from the constructor
        // and the test would go on with a half-built fixture.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was not shown");
        tree = window->tree();
        // A row under a closed parent has no rectangle in the view, so pixelsOf needs the tree
        // open.
        tree->expandAll();
    }

    // Closes the window while the raw connection and the temporary library still exist; both are
    // released only after this body.
    ~TreeFixture()
    {
        if (window)
            window->close();
    }

    // The persistent index follows its node when the model moves rows, so a test can hold it
    // across a drop. Keys are "C" and the ID, or "ROOT".
    QPersistentModelIndex node(const QString& key) const { return window->findNode(key); }

    // The middle of a node's row in the viewport.
    QPoint pixelsOf(const QString& key) const
    {
        // Scrolling comes first, since it shifts the rows. For the same reason a point taken
        // earlier may no longer lie on its node after another call.
        tree->scrollTo(node(key));
        return tree->visualRect(node(key)).center();
    }

    // Below the last row: no node there.
    QPoint emptyPixels() const { return {5, tree->viewport()->height() - 2}; }

    TreeDragDrop& dragDrop() const { return *window->dragDrop(); }

    // Looked up by object name and type; findChild returns null if no such timer lies below the
    // window.
    QTimer* dragTimer() const { return window->findChild<QTimer*>(QStringLiteral("tmrDragTimer")); }

    // Press on a node and make it the drag node, as the press before a drag does.
    void press(const QString& key, int button = 1)
    {
        const QPoint p = pixelsOf(key);
        window->dragDrop()->press(p);
    }

    // Returns the handler's own answer: true when the pointer should show a move.
    bool dragOver(const QMimeData& data, const QPoint& pos) { return dragDrop().dragOver(&data, pos); }

    // A whole move by the handlers: press, drag over the target, drop there.
    bool move(const QString& key, const QString& targetKey)
    {
        // Declared outside the inner block because the data must outlive the scripted drag: the
        // hook receives ownership and passes it on to here for the drop.
        std::unique_ptr<QMimeData> offered;
        QPersistentModelIndex dragged;
        {
            // Takes effect just by existing, so the block limits the hook to the press and the
            // first move. The hook refers to locals of this method and must not outlast them.
            ScriptedDesktop desktop;
            desktop.onExecDrag = [&](QWidget&, std::unique_ptr<QMimeData> data) {
                offered = std::move(data);
                return Qt::IgnoreAction;
            };
            press(key);
            dragged = window->dragDrop()->dragNode();
            const QPoint from = pixelsOf(key);
            // Qt's button value 1 is the left button, and it has to be the only one held for a
            // drag to start.
            window->dragDrop()->move(Qt::MouseButtons(QFlag(1)), from);
        }
        // The hook never ran, so no drag began, as when the pressed node is the root.
        if (!offered)
            return false;
        // The drag has ended in the hook; the drop below stands for the one inside the drag loop.
        (void)dragged;
        // Taken after the drag, since bringing the target into view may scroll the dragged row
        // away.
        const QPoint to = pixelsOf(targetKey);
        // Marks the target for the drop that follows, so the two calls must stay in this order.
        dragOver(*offered, to);
        return window->dragDrop()->drop(offered.get(), to);
    }

    // Gives "ROOT" for a top-level item, because the root is itself a node in the tree.
    QString parentKeyInTree(const QString& key) const { return frmTrovella::nodeKey(node(key).parent()); }

    // A node's closed and open images, to show that a refused drop left a target as it was.
    QString imagesOf(const QString& key) const
    {
        return imageOf(node(key)) + QLatin1Char('/') + expandedImageOf(node(key));
    }

    // What a refused drop must leave as it was: every row's parent, and the dragged node's place.
    struct Places
    {
        QString rows;
        QString key;
        QString parentKey;
        // Place among the siblings. It catches a node that came back to the right parent but in
        // the wrong position.
        int row;
    };
    // Has to be taken before the action under test; expectUnmoved later looks the node up again by
    // the stored key.
    Places places(const QString& key) const
    {
        return {raw->parents(), key, parentKeyInTree(key), node(key).row()};
    }

    // Fails the test where anything moved; the caller returns when QTest::currentTestFailed().
    void expectUnmoved(const Places& before) const
    {
        // A failing QCOMPARE returns only from this helper, hence the check the caller has to
        // make. The update count must be zero as well, so rewriting the old parent also fails.
        QCOMPARE(raw->parents(), before.rows);
        QCOMPARE(raw->updates(), qint64(0));
        QCOMPARE(parentKeyInTree(before.key), before.parentKey);
        QCOMPARE(node(before.key).row(), before.row);
    }
};

// The "ID:ParentID" list of TreeLibrary::parents with one row's parent changed.
QString withParent(const QString& parents, int id, int parentId)
{
    // The ID is compared as a whole number, so changing item 1 leaves a row such as "100:7" alone.
    // With ID 3 and parent 7, "3:1" becomes "3:7" and the order stays as parents gives it.
    QStringList rows = parents.split(QLatin1Char(' '));
    for (QString& row : rows)
        if (row.section(QLatin1Char(':'), 0, 0).toInt() == id)
            row = QStringLiteral("%1:%2").arg(id).arg(parentId);
    return rows.join(QLatin1Char(' '));
}

// The caller owns the result and wraps it in a unique_ptr.
QMimeData* treeData(const QString& key = QStringLiteral("C4"))
{
    auto* data = new QMimeData;
    // The key travels as raw UTF-16 without a terminator, two bytes a character: "C4" is four
    // bytes.
    data->setData(QStringLiteral("TrovellaTree"),
                  QByteArray(reinterpret_cast<const char*>(key.utf16()), key.size() * 2));
    return data;
}

// Keeps a scripted desktop in place for as long as the object lives. Declare it after the
// variables its lambda captures by reference, so that it is destroyed before them.
class DragHook
{
public:
    explicit DragHook(std::function<Qt::DropAction(QWidget&, std::unique_ptr<QMimeData>)> hook)
    {
        m_desktop.onExecDrag = std::move(hook);
    }
    Qt::DropActions lastActions() const { return m_desktop.lastDragActions; }

private:
    ScriptedDesktop m_desktop;
};

} // namespace

// Qt Test runs the private slots, and a slot with a matching _data slot once for each row of its
// table. The tests that need a window build a new fixture on each run, so no tree or library state
// passes from one row to the next.
class tst_DragDrop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void press_setsTheDragNodeWithoutSelecting();
    void moveWithLeftButton_startsTheDrag();
    void moveWithOtherButtons_forgetsTheDragNode_data();
    void moveWithOtherButtons_forgetsTheDragNode();
    void root_cannotBeDragged();

    void dragOver_data();
    void dragOver();
    void scrollZones_data();
    void scrollZones();
    void hover_expandsTheHighlightedNode();
    void timer_stopsWithoutADragNode();

    void drop_movesTheItem_data();
    void drop_movesTheItem();
    void drop_onDescendantOrItself_isRefused_data();
    void drop_onDescendantOrItself_isRefused();
    void drop_refused_data();
    void drop_refused();
    void drop_keepsNodesSubtreeAndExpansion();
    void drop_survivesALaterCommitOfAnEarlierRecord();
    void drop_failedUpdatePutsTheNodeBack();

    void events_fromElsewhereAreRefused_data();
    void events_fromElsewhereAreRefused();

    void rightClick_popsUpTheEditMenu_data();
    void rightClick_popsUpTheEditMenu();
};

// Runs once before the first test, so the folders are settled before a fixture writes its
// settings.
void tst_DragDrop::initTestCase()
{
    isolateUserFolders();
    // Static because the override stays in force for all tests, while a local folder would be
    // deleted on return.
    static QTemporaryDir programDir;
    AppPaths::setProgramDirectoryOverride(programDir.path());
}

void tst_DragDrop::press_setsTheDragNodeWithoutSelecting()
{
    TreeFixture f;
    // Noted before the press, to tell becoming the drag node apart from becoming the current node.
    QPersistentModelIndex before = f.tree->currentIndex();
    f.press(QStringLiteral("C3"));
    QCOMPARE(f.window->dragDrop()->dragNode(), f.node(QStringLiteral("C3")));
    QCOMPARE(f.tree->currentIndex(), before);
    // Any button; a press on empty space leaves no drag node.
    f.press(QStringLiteral("C4"), 2);
    QCOMPARE(f.window->dragDrop()->dragNode(), f.node(QStringLiteral("C4")));
    const QPoint empty = f.emptyPixels();
    // The previous press left Delta as the drag node, so an invalid index now shows that it was
    // cleared and not merely never set.
    f.window->dragDrop()->press(empty);
    QVERIFY(!f.window->dragDrop()->dragNode().isValid());
}

void tst_DragDrop::moveWithLeftButton_startsTheDrag()
{
    TreeFixture f;
    // The spies are attached after the fixture has loaded, so signals sent while the tree was
    // filled are not counted.
    QSignalSpy clicks(f.tree, &QTreeView::clicked);
    QSignalSpy currentChanges(f.tree, &CodeTree::nodeSelectedByKey);
    const QString statusBefore = f.window->statusPanelText(1);
    int drags = 0;
    QByteArray offered;
    QStringList formats;
    QString text;
    QWidget* source = nullptr;
    bool timerRunning = false;
    int timerInterval = 0;
    QPersistentModelIndex selectedDuringDrag;
    // The hook only records, and the checks follow after the move: a failing check in here would
    // return from the lambda, not from the test.
    DragHook hook([&](QWidget& from, std::unique_ptr<QMimeData> data) {
        ++drags;
        source = &from;
        formats = data->formats();
        text = data->text();
        offered = data->data(QStringLiteral("TrovellaTree"));
        // The timer can only be seen running from inside the drag; by the time the move returns it
        // has been stopped again.
        timerRunning = f.dragTimer()->isActive();
        timerInterval = f.dragTimer()->interval();
        selectedDuringDrag = f.tree->currentIndex();
        return Qt::IgnoreAction;
    });
    f.press(QStringLiteral("C4"));
    const QPoint p = f.pixelsOf(QStringLiteral("C4"));
    // No distance threshold: the first move with the left button held starts it.
    f.window->dragDrop()->move(Qt::MouseButtons(QFlag(1)), p);

    QCOMPARE(drags, 1);
    QCOMPARE(source, static_cast<QWidget*>(f.tree));
    // The tree's own format, and the item's code as text for another program (a copy there).
    QCOMPARE(formats, QStringList({QStringLiteral("TrovellaTree"), QStringLiteral("text/plain")}));
    QCOMPARE(text, QStringLiteral("d"));
    QCOMPARE(hook.lastActions(), Qt::MoveAction | Qt::CopyAction);
    // The literal is split because "\04" would be read as a single octal escape. The length is
    // given because the text contains zero bytes and would otherwise end after "C".
    QCOMPARE(offered, QByteArray("C\0"
                                 "4\0",
                                 4));
    QVERIFY(timerRunning);
    // This interval in milliseconds is what turns the eleven ticks of the hover test into 1.1
    // seconds.
    QCOMPARE(timerInterval, 100);
    QCOMPARE(selectedDuringDrag, f.node(QStringLiteral("C4")));
    // Selected for the drag, not shown: no click, no change announced, status bar as it was.
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(currentChanges.count(), 0);
    QCOMPARE(f.window->statusPanelText(1), statusBefore);
    // Ended: the timer is stopped; the drag node stays until a move without the left button.
    QVERIFY(!f.dragTimer()->isActive());
    QCOMPARE(f.window->dragDrop()->dragNode(), f.node(QStringLiteral("C4")));
}

void tst_DragDrop::moveWithOtherButtons_forgetsTheDragNode_data()
{
    // Qt's button bits: 1 left, 2 right, 4 middle. The value 3 is left and right together, which
    // shows that the left button must be held alone.
    QTest::addColumn<int>("buttons");
    QTest::newRow("no button") << 0;
    QTest::newRow("right") << 2;
    QTest::newRow("middle") << 4;
    QTest::newRow("left and right") << 3;
}

void tst_DragDrop::moveWithOtherButtons_forgetsTheDragNode()
{
    QFETCH(int, buttons);
    TreeFixture f;
    int drags = 0;
    DragHook hook([&](QWidget&, std::unique_ptr<QMimeData>) {
        ++drags;
        return Qt::IgnoreAction;
    });
    f.press(QStringLiteral("C3"));
    const QPoint p = f.pixelsOf(QStringLiteral("C3"));
    // A single move with the wrong buttons is enough to lose the drag node, whatever the pointer
    // is over.
    f.window->dragDrop()->move(Qt::MouseButtons(QFlag(buttons)), p);
    QVERIFY(!f.window->dragDrop()->dragNode().isValid());
    // Forgotten: a left move now starts nothing either.
    f.window->dragDrop()->move(Qt::MouseButtons(QFlag(1)), p);
    QCOMPARE(drags, 0);
    QVERIFY(!f.dragTimer()->isActive());
}

void tst_DragDrop::root_cannotBeDragged()
{
    TreeFixture f;
    // Another item is made current first, so that a root press or move that changed the selection
    // would show.
    f.tree->setCurrentIndex(f.node(QStringLiteral("C3")));
    int drags = 0;
    DragHook hook([&](QWidget&, std::unique_ptr<QMimeData>) {
        ++drags;
        return Qt::IgnoreAction;
    });
    f.press(QStringLiteral("ROOT"));
    const QPoint p = f.pixelsOf(QStringLiteral("ROOT"));
    f.window->dragDrop()->move(Qt::MouseButtons(QFlag(1)), p);
    QCOMPARE(drags, 0);
    QCOMPARE(f.tree->currentIndex(), f.node(QStringLiteral("C3")));
    QVERIFY(!f.dragTimer()->isActive());

    // Also with real pointer events on the tree.
    const QPoint px = f.pixelsOf(QStringLiteral("ROOT"));
    QTest::mousePress(f.tree->viewport(), Qt::LeftButton, {}, px);
    // Built by hand to state the held button: a move event has no button of its own, so NoButton
    // comes first and the left button is given as the held state.
    QMouseEvent moved(QEvent::MouseMove, px + QPoint(8, 0),
                      f.tree->viewport()->mapToGlobal(px + QPoint(8, 0)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(f.tree->viewport(), &moved);
    QTest::mouseRelease(f.tree->viewport(), Qt::LeftButton, {}, px + QPoint(8, 0));
    QCOMPARE(drags, 0);
}

void tst_DragDrop::dragOver_data()
{
    QTest::addColumn<QString>("data");    // "tree", "text", "files"
    QTest::addColumn<QString>("dragged"); // key of the drag node, empty for none
    QTest::addColumn<QString>("over");    // key of the node under the pointer, empty for empty space
    QTest::addColumn<bool>("effectMove");
    QTest::addColumn<QString>(
        "highlight"); // key of the highlighted node afterwards, "-" for none, "=" unchanged

    QTest::newRow("over another node") << "tree"
                                       << "C4"
                                       << "C7" << true << "C7";
    QTest::newRow("over the root") << "tree"
                                   << "C4"
                                   << "ROOT" << true << "ROOT";
    QTest::newRow("over itself") << "tree"
                                 << "C4"
                                 << "C4" << false << "-";
    // Empty space still answers with a move although there is no target; drop_refused covers the
    // drop made there.
    QTest::newRow("over empty space") << "tree"
                                      << "C4"
                                      << "" << true << "-";
    // Without a drag node even the tree's own format is turned down, and the old highlight goes.
    QTest::newRow("no drag node") << "tree"
                                  << ""
                                  << "C7" << false << "-";
    // Foreign data is refused without touching the highlight, so the mark set at the start of the
    // test must remain.
    QTest::newRow("text") << "text"
                          << "C4"
                          << "C7" << false << "=";
    QTest::newRow("files") << "files"
                           << "C4"
                           << "C7" << false << "=";
}

void tst_DragDrop::dragOver()
{
    QFETCH(QString, data);
    QFETCH(QString, dragged);
    QFETCH(QString, over);
    QFETCH(bool, effectMove);
    QFETCH(QString, highlight);
    TreeFixture f;
    // Something is highlighted from an earlier move, so that clearing and keeping show.
    f.tree->setDropHighlight(f.node(QStringLiteral("C5")));
    // Where the row names no dragged node, the press on empty space makes sure none is set.
    if (!dragged.isEmpty())
        f.press(dragged);
    else
        f.window->dragDrop()->press(f.emptyPixels());

    std::unique_ptr<QMimeData> mime;
    // The tree data names C4 even in the row without a drag node, so the refusal there comes from
    // the missing node and not from the data.
    if (data == QLatin1String("tree")) {
        mime.reset(treeData());
    } else {
        mime = std::make_unique<QMimeData>();
        if (data == QLatin1String("text"))
            mime->setText(QStringLiteral("C4"));
        else
            mime->setUrls({QUrl::fromLocalFile(f.path)});
    }
    const QPoint at = over.isEmpty() ? f.emptyPixels() : f.pixelsOf(over);
    QCOMPARE(f.dragOver(*mime, at), effectMove);
    if (highlight == QLatin1String("="))
        QCOMPARE(f.tree->dropHighlight(), f.node(QStringLiteral("C5")));
    else if (highlight == QLatin1String("-"))
        QVERIFY(!f.tree->dropHighlight().isValid());
    else
        QCOMPARE(f.tree->dropHighlight(), f.node(highlight));
}

void tst_DragDrop::scrollZones_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<int>("direction");
    QTest::newRow("top zone") << "top" << -1;
    QTest::newRow("bottom zone") << "bottom" << 1;
    QTest::newRow("middle") << "middle" << 0;
    QTest::newRow("top edge itself") << "top edge" << 0;
}

void tst_DragDrop::scrollZones()
{
    QFETCH(QString, zone);
    QFETCH(int, direction);
    // With the root and the seven fixed items this makes 88 rows, too many for the window's
    // height.
    TreeFixture f(80);
    QScrollBar* bar = f.tree->verticalScrollBar();
    // Half of a range above 4 leaves room to scroll in both directions.
    QVERIFY(bar->maximum() > 4);
    bar->setValue(bar->maximum() / 2);
    f.press(QStringLiteral("C6"));
    std::unique_ptr<QMimeData> mime(treeData(QStringLiteral("C6")));

    // The zones are the design's in twips: 300 below the top edge, 500 above the bottom one.
    const double height = Twips::fromPixelsY(f.tree->viewport()->height(), f.tree);
    // Stays 0 for "top edge", which lies just outside the zone and must not scroll. The other rows
    // aim at the middle of a zone: 150 of the 300 twips at the top, 250 of the 500 at the bottom.
    double y = 0;
    if (zone == QLatin1String("top"))
        y = 150;
    else if (zone == QLatin1String("bottom"))
        y = height - 250;
    else if (zone == QLatin1String("middle"))
        y = height / 2;
    const QPoint at(40, Twips::toPixelsY(y, f.tree));
    // The point must lie on a node, because over empty space the direction would not be worked out
    // anew.
    QVERIFY(f.tree->indexAt(at).isValid());
    f.dragOver(*mime, at);
    QCOMPARE(f.window->dragDrop()->scrollDirection(), direction);

    // One line a tick, in the zone's direction.
    const int before = bar->value();
    // Called directly instead of waiting for the timer. With a single step of 1, direction -1
    // takes the bar from 6 to 5 and direction 0 leaves it alone.
    f.window->dragDrop()->tick();
    QCOMPARE(bar->value(), before + direction * bar->singleStep());

    // Empty space keeps the last direction.
    if (direction != 0) {
        // Space below the last row can only show at the end of the range; elsewhere emptyPixels
        // would hit a node. The middle cases are left out, since a kept 0 and a reset one look the
        // same.
        bar->setValue(bar->maximum());
        f.dragOver(*mime, f.emptyPixels());
        QCOMPARE(f.window->dragDrop()->scrollDirection(), direction);
    }
}

void tst_DragDrop::hover_expandsTheHighlightedNode()
{
    TreeFixture f;
    QPersistentModelIndex echo = f.node(QStringLiteral("C5"));
    // The fixture opened the whole tree, so Echo must be closed before hovering can open it.
    setOpen(echo, false);
    f.press(QStringLiteral("C7"));
    std::unique_ptr<QMimeData> mime(treeData(QStringLiteral("C7")));
    QVERIFY(f.dragOver(*mime, f.pixelsOf(QStringLiteral("C5"))));
    QCOMPARE(f.tree->dropHighlight(), echo);

    // At the latest after eleven ticks (1.1 s at 100 ms).
    const int start = f.window->dragDrop()->hoverCounter();
    // The counter is not reset by a press, so the number of ticks still needed depends on where it
    // stands: eleven from 0, seven from 4.
    int ticks = 0;
    // The limit of 20 lets the test fail instead of looping for ever when the node does not open.
    while (!isOpen(echo) && ticks < 20) {
        f.window->dragDrop()->tick();
        ++ticks;
    }
    QVERIFY(isOpen(echo));
    QCOMPARE(ticks, 11 - start);
    QCOMPARE(f.window->dragDrop()->hoverCounter(), 0);
    QCOMPARE(expandedImageOf(echo), QStringLiteral("OPENFOLDER"));

    // Over a leaf the counter still resets, but the leaf is not marked expanded.
    QPersistentModelIndex golf = f.node(QStringLiteral("C7"));
    setOpen(golf, false);
    const QString golfImages = imageOf(golf) + expandedImageOf(golf);
    QVERIFY(f.dragOver(*mime, f.pixelsOf(QStringLiteral("C3"))));
    // Golf was the drag node until now and would show no highlight over itself, so Charlie takes
    // its place before the pointer returns to Golf.
    f.press(QStringLiteral("C3"));
    QVERIFY(f.dragOver(*mime, f.pixelsOf(QStringLiteral("C7"))));
    // The counter stands at 0 after the expansion above, so exactly eleven ticks bring it to the
    // point where it resets.
    for (int i = 0; i < 11; ++i)
        f.window->dragDrop()->tick();
    QCOMPARE(f.window->dragDrop()->hoverCounter(), 0);
    QVERIFY(!isOpen(golf));
    QCOMPARE(imageOf(golf) + expandedImageOf(golf), golfImages);

    // The counter runs on into the next drag.
    for (int i = 0; i < 6; ++i)
        f.window->dragDrop()->tick();
    // Six stays below eleven, so nothing has been expanded or reset and the value can be followed
    // into the next drag.
    QCOMPARE(f.window->dragDrop()->hoverCounter(), 6);
    f.window->dragDrop()->completeDrag();
    // A new drag node is needed after completeDrag, because a tick without one does not count.
    f.press(QStringLiteral("C3"));
    QCOMPARE(f.window->dragDrop()->hoverCounter(), 6);

    // Over empty space there is nothing to expand: the counter is not reset and nothing scrolls.
    f.dragOver(*mime, f.emptyPixels());
    for (int i = 0; i < 5; ++i)
        f.window->dragDrop()->tick();
    // Six carried over and five more make 11, the count that resets over a node. Here it stays and
    // the next tick makes it 12.
    QCOMPARE(f.window->dragDrop()->hoverCounter(), 11);
    f.window->dragDrop()->tick();
    QCOMPARE(f.window->dragDrop()->hoverCounter(), 12);
}

void tst_DragDrop::timer_stopsWithoutADragNode()
{
    TreeFixture f;
    // Started by hand, since no press or drag came before; the tick then finds no drag node, stops
    // the timer and leaves the counter alone.
    f.dragTimer()->start();
    const int counter = f.window->dragDrop()->hoverCounter();
    f.window->dragDrop()->tick();
    QVERIFY(!f.dragTimer()->isActive());
    QCOMPARE(f.window->dragDrop()->hoverCounter(), counter);
}

void tst_DragDrop::drop_movesTheItem_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("newParentId");
    QTest::addColumn<QString>("oldParent");
    QTest::addColumn<QString>("oldParentImages"); // image/expanded image afterwards

    // Delta was Beta's only child, so Beta ends up with the leaf picture for both its closed and
    // open state. Echo does the same when it loses Foxtrot in the next row.
    QTest::newRow("to the top level") << "C4"
                                      << "ROOT" << 0 << "C2"
                                      << "CHILD/CHILD";
    QTest::newRow("only child leaves a leaf") << "C6"
                                              << "C7" << 7 << "C5"
                                              << "CHILD/CHILD";
    // Alpha still has Beta after losing Charlie and so keeps its folder pictures.
    QTest::newRow("one of two children") << "C3"
                                         << "C7" << 7 << "C1"
                                         << "FOLDER/OPENFOLDER";
    QTest::newRow("subtree under a leaf") << "C2"
                                          << "C3" << 3 << "C1"
                                          << "FOLDER/OPENFOLDER";
    // Not treated as a refusal or skipped: the drop must succeed and write one update, although
    // the list of parents comes out unchanged.
    QTest::newRow("onto its current parent") << "C3"
                                             << "C1" << 1 << "C1"
                                             << "FOLDER/OPENFOLDER";
    // Nothing follows the slash because the root has no expanded image, and losing a child does
    // not change its picture.
    QTest::newRow("top-level item under another") << "C7"
                                                  << "C5" << 5 << "ROOT"
                                                  << "VIEWBOOKMARKS/";
}

void tst_DragDrop::drop_movesTheItem()
{
    QFETCH(QString, key);
    QFETCH(QString, target);
    QFETCH(int, newParentId);
    QFETCH(QString, oldParent);
    QFETCH(QString, oldParentImages);
    ScriptedInteraction interaction;
    TreeFixture f;
    // Drops the leading letter of the key: "C4" gives 4.
    const int id = key.mid(1).toInt();
    const QString targetImage = imageOf(f.node(target));
    const QString before = f.raw->parents();

    QVERIFY(f.move(key, target));

    QCOMPARE(f.raw->parentOf(id), qint64(newParentId));
    // One update of the moved row, none of any other.
    QCOMPARE(f.raw->updates(), qint64(1));
    QCOMPARE(f.raw->updatesOf(id), qint64(1));
    QCOMPARE(f.parentKeyInTree(key), target);
    // Compares the whole list, so a change to any other row's parent fails here too.
    QCOMPARE(f.raw->parents(), withParent(before, id, newParentId));
    // The target keeps its collapsed picture; unless it is the root, its expanded one is the open folder.
    QCOMPARE(imageOf(f.node(target)), targetImage);
    if (target != QLatin1String("ROOT"))
        QCOMPARE(expandedImageOf(f.node(target)), QStringLiteral("OPENFOLDER"));
    QCOMPARE(imageOf(f.node(oldParent)) + QLatin1Char('/') + expandedImageOf(f.node(oldParent)),
             oldParentImages);
    QVERIFY(!f.tree->dropHighlight().isValid());
    QVERIFY(!f.window->dragDrop()->dragNode().isValid());
    QVERIFY(!f.dragTimer()->isActive());
    QVERIFY(interaction.messages.isEmpty());

    // Siblings stay in caption order.
    QPersistentModelIndex parent = f.node(target);
    // Compares each child with the one before it, ignoring case; with a single child there is
    // nothing to compare.
    for (int i = 1; i < rowsOf(parent); ++i)
        QVERIFY(textOf(childOf(parent, i - 1)).compare(textOf(childOf(parent, i)), Qt::CaseInsensitive) <= 0);

    // A fresh fill from the library shows the same place.
    triggerAction(f.window->menuItem(QStringLiteral("mnuReload")));
    // The node is looked up by key again, so this reads the tree as refilled from the library.
    QCOMPARE(f.parentKeyInTree(key), target);
}

void tst_DragDrop::drop_onDescendantOrItself_isRefused_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("target");
    // Delta lies under Beta, which lies under Alpha, so the rows cover one and two levels down and
    // then the item itself.
    QTest::newRow("child") << "C1"
                           << "C2";
    QTest::newRow("grandchild") << "C1"
                                << "C4";
    QTest::newRow("itself") << "C2"
                            << "C2";
}

void tst_DragDrop::drop_onDescendantOrItself_isRefused()
{
    QFETCH(QString, key);
    QFETCH(QString, target);
    ScriptedInteraction interaction;
    TreeFixture f;
    const TreeFixture::Places before = f.places(key);
    const QString images = f.imagesOf(target);

    // Makes the key the drag node without running a drag; the drop is then called directly.
    f.press(key);
    std::unique_ptr<QMimeData> mime(treeData(key));
    // Over itself the pointer shows no target; the drop can still name one the move refuses.
    f.tree->setDropHighlight(f.node(target));
    QVERIFY(!f.window->dragDrop()->drop(mime.get(), f.pixelsOf(target)));

    // Exactly one message: this refusal is explained to the user, unlike the ones in drop_refused.
    QCOMPARE(interaction.messages.size(), 1);
    const auto& request = interaction.messages[0].request;
    QCOMPARE(request.text,
             QStringLiteral("A code item cannot be moved under itself or one of its own items."));
    QCOMPARE(request.title, QStringLiteral("Trovella Tool"));
    QCOMPARE(request.buttons, Interaction::Buttons::Ok);
    QCOMPARE(request.icon, Interaction::Icon::None);
    f.expectUnmoved(before);
    if (QTest::currentTestFailed())
        return;
    // The target must not keep an open folder picture for a child it never received; Delta, a
    // leaf, would show that.
    QCOMPARE(f.imagesOf(target), images);
    QVERIFY(!f.window->dragDrop()->dragNode().isValid());
    QVERIFY(!f.tree->dropHighlight().isValid());
}

void tst_DragDrop::drop_refused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("over empty space") << "empty";
    QTest::newRow("over itself") << "itself";
    QTest::newRow("text") << "text";
    QTest::newRow("files from the desktop") << "files";
    QTest::newRow("tree format without a drag node") << "no drag node";
}

void tst_DragDrop::drop_refused()
{
    QFETCH(QString, how);
    ScriptedInteraction interaction;
    TreeFixture f;
    const TreeFixture::Places before = f.places(QStringLiteral("C4"));
    std::unique_ptr<QMimeData> mime(treeData(QStringLiteral("C4")));
    f.press(QStringLiteral("C4"));
    // The pointer passed over a possible target first.
    QVERIFY(f.dragOver(*mime, f.pixelsOf(QStringLiteral("C7"))));
    // A valid target by default, so the text, files and missing drag node cases are refused for
    // what is dropped or dragged and not for the place.
    QPoint at = f.pixelsOf(QStringLiteral("C7"));
    if (how == QLatin1String("empty")) {
        at = f.emptyPixels();
        f.dragOver(*mime, at);
    } else if (how == QLatin1String("itself")) {
        at = f.pixelsOf(QStringLiteral("C4"));
        QVERIFY(!f.dragOver(*mime, at));
    } else if (how == QLatin1String("text")) {
        mime = std::make_unique<QMimeData>();
        // The text spells a real key on purpose: the format decides, not the content.
        mime->setText(QStringLiteral("C4"));
    } else if (how == QLatin1String("files")) {
        mime = std::make_unique<QMimeData>();
        mime->setUrls({QUrl::fromLocalFile(f.path)});
    } else {
        f.window->dragDrop()->move(Qt::MouseButtons(QFlag(0)), at); // forgets the drag node
    }
    QVERIFY(!f.window->dragDrop()->drop(mime.get(), at));
    f.expectUnmoved(before);
    if (QTest::currentTestFailed())
        return;
    // Confirms that the snapshot really describes Delta under Beta, so an unchanged place means
    // something.
    QCOMPARE(before.parentKey, QStringLiteral("C2"));
    QVERIFY(!f.tree->dropHighlight().isValid());
    // These refusals are silent.
    QVERIFY(interaction.messages.isEmpty());
}

void tst_DragDrop::drop_keepsNodesSubtreeAndExpansion()
{
    TreeFixture f;
    // A persistent index survives only if the model moves the row; removing and inserting it again
    // would leave these two invalid.
    QPersistentModelIndex beta = f.node(QStringLiteral("C2"));
    QPersistentModelIndex delta = f.node(QStringLiteral("C4"));
    QVERIFY(isOpen(beta));
    // Charlie is current first, so finding Beta current at the end shows that the drag selected
    // it.
    f.tree->setCurrentIndex(f.node(QStringLiteral("C3")));
    QVERIFY(f.move(QStringLiteral("C2"), QStringLiteral("C7")));
    // The same node objects, found by key, with the subtree still below and still open.
    QCOMPARE(f.node(QStringLiteral("C2")), beta);
    QCOMPARE(f.node(QStringLiteral("C4")), delta);
    QCOMPARE(delta.parent(), beta);
    QVERIFY(isOpen(beta));
    QCOMPARE(frmTrovella::nodeKey(f.tree->currentIndex()), QStringLiteral("C2"));
    // Only the moved row changed: Delta's row still names Beta.
    QCOMPARE(f.raw->parentOf(4), qint64(2));
    // Children name their parent by ID, so a subtree follows its top row without being written.
    QCOMPARE(f.raw->updatesOf(4), qint64(0));
}

void tst_DragDrop::drop_survivesALaterCommitOfAnEarlierRecord()
{
    TreeFixture f;
    // What the details pane holds: the item read before the drop.
    auto shown = std::make_shared<CCodeItem>();
    // The record takes the bare ID as its key, without the letter the tree keys carry.
    shown->Initialise(f.window->database(), QStringLiteral("4"));
    QCOMPARE(shown->Description(), QStringLiteral("Delta"));
    QCOMPARE(shown->ParentKey(), QStringLiteral("2"));

    QVERIFY(f.move(QStringLiteral("C4"), QStringLiteral("C5")));
    QCOMPARE(f.raw->parentOf(4), qint64(5));

    // This record was read while the parent was still 2. Writing that value back on commit would
    // silently undo the move, which the next check rules out.
    shown->setCode(QStringLiteral("changed after the move"));
    shown->Commit();
    QCOMPARE(f.raw->parentOf(4), qint64(5));
    // A second record reads the row anew, showing that the code was saved and the new parent 5
    // kept.
    CCodeItem fresh;
    fresh.Initialise(f.window->database(), QStringLiteral("4"));
    QCOMPARE(fresh.Code(), QStringLiteral("changed after the move"));
    QCOMPARE(fresh.ParentKey(), QStringLiteral("5"));
}

void tst_DragDrop::drop_failedUpdatePutsTheNodeBack()
{
    ScriptedInteraction interaction;
    TreeFixture f;
    // The library refuses the update.
    f.raw->exec(QStringLiteral("drop trigger LogUpdate"));
    // Fires before the row changes, and raise(abort) undoes the statement. Its text becomes the
    // SQLite error, which is how the message checked below can be recognised.
    f.raw->exec(QStringLiteral("create trigger Refuse before update on CodeItems "
                               "begin select raise(abort, 'refused by the test'); end"));
    const TreeFixture::Places before = f.places(QStringLiteral("C3"));
    // Golf is a leaf, so a folder picture left over from the failed move would show.
    const QString targetImages = f.imagesOf(QStringLiteral("C7"));
    QVERIFY(!f.move(QStringLiteral("C3"), QStringLiteral("C7")));
    QCOMPARE(interaction.messages.size(), 1);
    QCOMPARE(interaction.messages[0].request.title, QStringLiteral("Trovella Tool"));
    QVERIFY(interaction.messages[0].request.text.contains(QStringLiteral("refused by the test")));
    QCOMPARE(f.raw->parentOf(3), qint64(1));
    QCOMPARE(before.parentKey, QStringLiteral("C1"));
    f.expectUnmoved(before);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.imagesOf(QStringLiteral("C7")), targetImages);
    QVERIFY(!f.window->dragDrop()->dragNode().isValid());
    QVERIFY(!f.tree->dropHighlight().isValid());
}

void tst_DragDrop::events_fromElsewhereAreRefused_data()
{
    QTest::addColumn<QString>("data");
    QTest::newRow("tree format from another window") << "tree";
    QTest::newRow("text") << "text";
    QTest::newRow("files") << "files";
}

// Events as the platform delivers them: no drag of this tree is running, so even the tree's own
// format is someone else's, and a drag node left from an earlier press must not be moved by it.
void tst_DragDrop::events_fromElsewhereAreRefused()
{
    QFETCH(QString, data);
    ScriptedInteraction interaction;
    TreeFixture f;
    const TreeFixture::Places before = f.places(QStringLiteral("C4"));
    // Leaves Delta as a drag node, although no drag of this tree is running.
    f.press(QStringLiteral("C4"));
    std::unique_ptr<QMimeData> mime;
    if (data == QLatin1String("tree")) {
        mime.reset(treeData());
    } else {
        mime = std::make_unique<QMimeData>();
        if (data == QLatin1String("text"))
            mime->setText(QStringLiteral("C4"));
        else
            mime->setUrls({QUrl::fromLocalFile(f.path)});
    }
    const QPoint at = f.pixelsOf(QStringLiteral("C7"));
    QWidget* viewport = f.tree->viewport();
    // Events go to the viewport, where a scroll area receives its drag events, in the order Qt
    // uses: enter, move, drop.
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent over(at, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &over);
    QVERIFY(!over.isAccepted());
    QVERIFY(!f.tree->dropHighlight().isValid());
    // Sent even though the move was refused, so the drop handler has to turn it down by itself.
    QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    QVERIFY(!drop.isAccepted());
    f.expectUnmoved(before);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(before.parentKey, QStringLiteral("C2"));
    QVERIFY(interaction.messages.isEmpty());
}

void tst_DragDrop::rightClick_popsUpTheEditMenu_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("enabled");
    // Adding stays possible on the root, while renaming, deleting and bookmarking need an item.
    QTest::newRow("root selected") << "ROOT" << false;
    QTest::newRow("item selected") << "C3" << true;
}

void tst_DragDrop::rightClick_popsUpTheEditMenu()
{
    QFETCH(QString, selected);
    QFETCH(bool, enabled);
    TreeFixture f;
    f.tree->setCurrentIndex(f.node(selected));
    QMenu* edit = f.window->menuItem(QStringLiteral("mnuEdit"))->menu();
    QVERIFY(edit);

    // A right click on another node: the press does not select, the release opens the menu.
    const QPoint at = f.pixelsOf(QStringLiteral("C7"));
    QTest::mousePress(f.tree->viewport(), Qt::RightButton, {}, at);
    QCOMPARE(f.tree->currentIndex(), f.node(selected));
    QTest::mouseRelease(f.tree->viewport(), Qt::RightButton, {}, at);
    // Runs the event loop until the menu shows or the wait times out, so the popup need not open
    // within the release itself.
    QTRY_VERIFY(edit->isVisible());
    QCOMPARE(f.tree->currentIndex(), f.node(selected));
    // The commands follow the current node, not the one under the pointer: the click is on Golf,
    // yet with the root current they stay disabled.
    for (const char* name : {"mnuRename", "mnuDeleteCode", "mnuBookMark"})
        QCOMPARE(f.window->menuItem(QString::fromLatin1(name))->isEnabled(), enabled);
    QVERIFY(f.window->menuItem(QStringLiteral("mnuAddCode"))->isEnabled());
    const QPoint expected = f.tree->viewport()->mapToGlobal(at);
    // Allows a small offset, added over both axes. Where 15 twips make one pixel, as at 96 dpi,
    // the limit is 2 * 1 + 2 = 4 pixels.
    QVERIFY((edit->pos() - expected).manhattanLength() <= 2 * Twips::toPixelsX(15, f.tree) + 2);
    // An open popup would take the clicks that follow, and the last check needs the menu hidden to
    // begin with.
    edit->close();

    // Other buttons open nothing.
    const QPoint px = f.pixelsOf(QStringLiteral("C3"));
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, px);
    QTest::mouseClick(f.tree->viewport(), Qt::MiddleButton, {}, px);
    QVERIFY(!edit->isVisible());
}

// Supplies main with a QApplication. The moc file is included after it because the Q_OBJECT class
// is defined in this source and not in a header.
QTEST_MAIN(tst_DragDrop)
#include "tst_dragdrop.moc"
