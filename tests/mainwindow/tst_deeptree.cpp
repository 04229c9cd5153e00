// A library whose items nest far deeper than any call stack could follow, and items too deep or too
// long for the pane: every command of the window must work on them, and they must be reachable.

#include "CCodeItem.h"
#include "CSettings.h"
#include "CodeTree.h"
#include "ExchangeFile.h"
#include "MainWindowFixture.h"
#include "ScriptedDesktop.h"
#include "SearchIndexJob.h"
#include "SearchPane.h"
#include "TestEnvironment.h"
#include "TreeDragDrop.h"
#include "TriggerAction.h"
#include "Twips.h"
#include "ctlBookmarks.h"

#include <QApplication>
#include <QMimeData>
#include <QScrollBar>

#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Interaction::Answer;

namespace {

// Far past what a recursion over the levels survives on an 8 MB stack.
constexpr int Depth = 200000;
const QString Deepest = itemKey(Depth);
// How deep the tests open the chain: past what the view's own layout, one call per open level,
// survives on an 8 MB stack. Opening all of it costs the view time that grows with the square of the
// open levels, a minute for the whole chain.
constexpr int OpenDepth = 30000;
const QString DeepestOpen = itemKey(OpenDepth);

// Items 1..levels, each the only child of the one before ("Chain 1" at the top level), and "Other" (ID
// levels + 1) beside the chain's top.
void addChain(const QString& library, int levels)
{
    RawLibrary raw(library);
    raw.exec(QStringLiteral("begin"));
    raw.exec(
        QStringLiteral("with recursive level(n) as (select 1 union all select n + 1 from level where n < %1) "
                       "insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                       "select n, n - 1, 'Chain ' || n, 'code ' || n, '', '' from level")
            .arg(levels));
    raw.exec(QStringLiteral("insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                            "values (%1, 0, 'Other', 'other', '', '')")
                 .arg(levels + 1));
    raw.exec(QStringLiteral("commit"));
}

struct DeepWindow
{
    ProgramFolder folder;
    std::unique_ptr<frmTrovella> window;

    // amend changes the library before the window opens it.
    explicit DeepWindow(int levels = Depth, const std::function<void(RawLibrary&)>& amend = {})
    {
        addChain(folder.library, levels);
        if (amend) {
            RawLibrary raw(folder.library);
            amend(raw);
        }
        SettingsStore::writeText(QStringLiteral("LastDB"), folder.library);
        SettingsStore::writeBool(QStringLiteral("BackupAtStart"), false);
        SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
        SettingsStore::sync();
        window = std::make_unique<frmTrovella>();
        window->Form_Load();
        window->resize(900, 600);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
    }

    QString selectedKey() const { return frmTrovella::nodeKey(window->selectedNode()); }

    void key(Qt::Key k)
    {
        window->tree()->setFocus();
        QTest::keyClick(window->tree(), k);
    }

    // The root, then its children one by one, as the keyboard walks them.
    void selectTopLevel(int row)
    {
        key(Qt::Key_Home);
        for (int i = 0; i <= row; ++i)
            key(Qt::Key_Down);
    }

    // As a click on a bookmark of the item shows it.
    void followBookmark(const QString& sKey)
    {
        Q_EMIT window->bookmarkList()->ViewBookMark(sKey.mid(1));
        QCoreApplication::processEvents();
    }

    // A drag by the window's handlers from one node to another, both on screen.
    bool drag(const QString& from, const QString& to)
    {
        std::unique_ptr<QMimeData> offered;
        {
            ScriptedDesktop desktop;
            desktop.onExecDrag = [&](QWidget&, std::unique_ptr<QMimeData> data) {
                offered = std::move(data);
                return Qt::IgnoreAction;
            };
            const QPoint a = pixelsOf(from);
            window->dragDrop()->press(a);
            window->dragDrop()->move(Qt::LeftButton, a);
        }
        if (!offered)
            return false;
        const QPoint b = pixelsOf(to);
        window->dragDrop()->dragOver(offered.get(), b);
        return window->dragDrop()->drop(offered.get(), b);
    }

    QPoint pixelsOf(const QString& sKey)
    {
        CodeTree* tree = window->tree();
        QPersistentModelIndex node = window->findNode(sKey);
        if (!node.isValid())
            return {};
        tree->scrollTo(node);
        // Near the start of the row's text: a deep row's rectangle runs on far right of the pane.
        const QRect row = tree->visualRect(node);
        return {row.left() + 8, row.center().y()};
    }
};

ino_t inodeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Where the selected item's text starts and ends in the tree's viewport.
std::pair<int, int> selectedTextSpan(const frmTrovella& w)
{
    CodeTree* tree = w.tree();
    const QModelIndex index = tree->currentIndex();
    const QRect r = tree->visualRect(index);
    return {r.left(), r.left() + tree->sizeHintForIndex(index).width()};
}

} // namespace

class tst_DeepTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void deepChain_showExpandAndExit();
    void deepChain_deleteSubtree();
    void deepChain_exportAndImportBack();
    void deepChain_dragChecks();

    void deepOrLongItem_scrolledIntoViewSideways_data();
    void deepOrLongItem_scrolledIntoViewSideways();
};

void tst_DeepTree::initTestCase()
{
    isolateUserFolders();
    struct rlimit limit;
    QVERIFY(getrlimit(RLIMIT_STACK, &limit) == 0);
    QCOMPARE(limit.rlim_cur, rlim_t(8 * 1024 * 1024));
}

void tst_DeepTree::deepChain_showExpandAndExit()
{
    ScriptedInteraction interaction;
    DeepWindow f;
    QVERIFY(f.window->findNode(Deepest).isValid());
    QVERIFY(interaction.messages.isEmpty());

    // Following a bookmark opens every level above the item.
    f.followBookmark(DeepestOpen);
    QCOMPARE(f.selectedKey(), DeepestOpen);
    QVERIFY(f.window->tree()->visualRect(f.window->findNode(DeepestOpen)).isValid());
    f.key(Qt::Key_End);
    QCOMPARE(f.selectedKey(), itemKey(Depth + 1));
    f.key(Qt::Key_Up);
    QCOMPARE(f.selectedKey(), DeepestOpen);
    // Closing the root and opening it again lays out every open level below it.
    f.key(Qt::Key_Home);
    QCOMPARE(f.selectedKey(), QStringLiteral("ROOT"));
    f.key(Qt::Key_Left);
    f.key(Qt::Key_End);
    QCOMPARE(f.selectedKey(), QStringLiteral("ROOT"));
    f.key(Qt::Key_Right);
    f.key(Qt::Key_End);
    f.key(Qt::Key_Up);
    QCOMPARE(f.selectedKey(), DeepestOpen);
    QCoreApplication::processEvents();

    // The exit compacts the library (a new file takes its name) and keeps the settings. The search
    // index's background build is given up first: copied in meanwhile, it would take up the free pages,
    // and the exit would rightly find nothing worth compacting.
    f.window->searchPane()->indexJob()->stop();
    QVERIFY(leaveSpaceToReclaim(f.folder.library, 2 << 20));
    const ino_t before = inodeOf(f.folder.library);
    f.window->settings()->setCompactDatabaseOnExit(true);
    f.window->close();
    f.window.reset();
    QVERIFY(inodeOf(f.folder.library) != before);
    QCOMPARE(RawLibrary(f.folder.library).items(), qint64(Depth + 1));
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), f.folder.library);
    QVERIFY(interaction.messages.isEmpty());
}

void tst_DeepTree::deepChain_deleteSubtree()
{
    ScriptedInteraction interaction;
    DeepWindow f;
    f.followBookmark(DeepestOpen);
    f.selectTopLevel(0);
    QCOMPARE(f.selectedKey(), itemKey(1));
    interaction.answerMessages({Answer::Yes});
    triggerAction(f.window->menuItem(QStringLiteral("mnuDeleteCode")));
    QCOMPARE(interaction.messageTexts(),
             QStringList{QStringLiteral("Delete selected Code and all child records ?")});
    QCOMPARE(RawLibrary(f.folder.library).items(), qint64(1));
    QVERIFY(!f.window->findNode(itemKey(1)).isValid());
    QVERIFY(!f.window->findNode(Deepest).isValid());
    QCOMPARE(f.selectedKey(), itemKey(Depth + 1));
    f.key(Qt::Key_Home);
    f.key(Qt::Key_End);
    QCOMPARE(f.selectedKey(), itemKey(Depth + 1));
    f.window->close();
}

void tst_DeepTree::deepChain_exportAndImportBack()
{
    ScriptedInteraction interaction;
    DeepWindow f;
    const QString file = f.folder.path(QStringLiteral("chain.trv"));

    f.selectTopLevel(0);
    QCOMPARE(f.selectedKey(), itemKey(1));
    interaction.answerFiles({file});
    triggerAction(f.window->menuItem(QStringLiteral("mnuExport")));
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join(QLatin1Char('\n'))));
    {
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        ExchangeReader reader(in);
        QCOMPARE(reader.readCount(), qint32(Depth));
        ExchangeRecord record;
        QString parentKey = QStringLiteral("0");
        int records = 0;
        // Each record's parent is the record before it: the chain in order.
        for (; reader.readNext(record); ++records) {
            if (records > 0)
                QCOMPARE(record.parentKey, parentKey);
            parentKey = record.itemKey;
        }
        QCOMPARE(records, Depth);
        QCOMPARE(parentKey, QString::number(Depth));
    }

    // Back in under "Other": a second chain below it, every link kept ("Chain 1" under "Other", whose
    // description gives no number).
    f.key(Qt::Key_End);
    QCOMPARE(f.selectedKey(), itemKey(Depth + 1));
    interaction.answerFiles({file});
    triggerAction(f.window->menuItem(QStringLiteral("mnuImport")));
    QCOMPARE(interaction.messageTexts(),
             QStringList{QStringLiteral("Successfully imported %1 Code snippets.").arg(Depth)});
    RawLibrary raw(f.folder.library);
    QCOMPARE(raw.items(), qint64(2 * Depth + 1));
    QCOMPARE(
        raw.scalar(QStringLiteral("select count(*) from CodeItems c join CodeItems p on p.ID = c.ParentID "
                                  "where c.ID > %1 and c.Description = 'Chain ' || "
                                  "(cast(substr(p.Description, 7) as integer) + 1)")
                       .arg(Depth + 1)),
        qint64(Depth));
    QCOMPARE(f.selectedKey(), itemKey(Depth + 1));
    QVERIFY(f.window->findNode(itemKey(2 * Depth + 1)).isValid());
    f.window->close();
}

void tst_DeepTree::deepChain_dragChecks()
{
    ScriptedInteraction interaction;
    DeepWindow f;
    f.followBookmark(DeepestOpen);

    // The chain's top under one of its own deep items: refused, nothing changed.
    QVERIFY(!f.drag(itemKey(1), DeepestOpen));
    QCOMPARE(interaction.messages.size(), 1);
    QCOMPARE(frmTrovella::nodeKey(f.window->findNode(itemKey(1)).parent()), QStringLiteral("ROOT"));
    RawLibrary raw(f.folder.library);
    QCOMPARE(raw.scalar(QStringLiteral("select ParentID from CodeItems where ID = 1")), qint64(0));

    // Another item under the deep one, then the chain below the top moved, open, to the top level.
    QVERIFY(f.drag(itemKey(Depth + 1), DeepestOpen));
    QCOMPARE(raw.scalar(QStringLiteral("select ParentID from CodeItems where ID = %1").arg(Depth + 1)),
             qint64(OpenDepth));
    QVERIFY(f.drag(itemKey(2), QStringLiteral("ROOT")));
    QCOMPARE(raw.scalar(QStringLiteral("select ParentID from CodeItems where ID = 2")), qint64(0));
    QCOMPARE(interaction.messages.size(), 1);
    // Still open down to the deep item: every level above it (the bookmark opened those) stays open.
    QVERIFY(isOpen(f.window->findNode(itemKey(2))));
    QVERIFY(isOpen(f.window->findNode(itemKey(OpenDepth - 1))));
    f.followBookmark(itemKey(Depth + 1));
    QCOMPARE(f.selectedKey(), itemKey(Depth + 1));
    f.window->close();
}

// An item selected by the keyboard or by a bookmark shows its text in the pane, however deep it lies
// or however long its description is; the tree then scrolls sideways to what is out of the pane.
void tst_DeepTree::deepOrLongItem_scrolledIntoViewSideways_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("byBookmark");
    const QString longText = QStringLiteral("A rather long description that runs on past the pane");
    QTest::newRow("30 levels, End key") << 30 << QString() << false;
    QTest::newRow("30 levels, bookmark") << 30 << QString() << true;
    QTest::newRow("long description, End key") << 1 << longText << false;
    QTest::newRow("long description, bookmark") << 1 << longText << true;
    QTest::newRow("12 levels, long description, bookmark") << 12 << longText << true;
}

void tst_DeepTree::deepOrLongItem_scrolledIntoViewSideways()
{
    QFETCH(int, levels);
    QFETCH(QString, description);
    QFETCH(bool, byBookmark);
    ScriptedInteraction interaction;
    DeepWindow f(levels, [&](RawLibrary& raw) {
        // The deepest item comes last in the tree.
        raw.exec(QStringLiteral("update CodeItems set Description = 'Zulu' where ID = %1").arg(levels + 1));
        if (!description.isEmpty())
            raw.exec(QStringLiteral("update CodeItems set Description = '%1' where ID = %2")
                         .arg(description)
                         .arg(levels));
    });
    frmTrovella& w = *f.window;
    CodeTree* tree = w.tree();
    QVERIFY(tree->viewport()->width() < 400);

    if (byBookmark) {
        f.followBookmark(itemKey(levels));
    } else {
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Asterisk); // everything open from the root
        QTest::keyClick(tree, Qt::Key_End);
        QTest::keyClick(tree, Qt::Key_Up); // above "Zulu": the deepest item
    }
    QCoreApplication::processEvents();
    QCOMPARE(frmTrovella::nodeKey(w.selectedNode()), itemKey(levels));

    const auto [left, right] = selectedTextSpan(w);
    const int width = tree->viewport()->width();
    QVERIFY2(left >= 0 && left < width,
             qPrintable(QStringLiteral("text starts at %1 of %2").arg(left).arg(width)));
    if (right - left <= width)
        QVERIFY2(right <= width, qPrintable(QStringLiteral("text ends at %1 of %2").arg(right).arg(width)));
    QScrollBar* bar = tree->horizontalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QVERIFY(bar->value() > 0);

    // Back at the top, the pane shows the start of the tree again.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Home);
    QCoreApplication::processEvents();
    QCOMPARE(frmTrovella::nodeKey(w.selectedNode()), QStringLiteral("ROOT"));
    QCOMPARE(bar->value(), 0);
    // Scrolling sideways by hand reaches the end of the long text.
    if (!byBookmark) {
        QTest::keyClick(tree, Qt::Key_End);
        QTest::keyClick(tree, Qt::Key_Up);
        bar->setValue(bar->maximum());
        const auto [l, r] = selectedTextSpan(w);
        QVERIFY2(r <= width, qPrintable(QStringLiteral("text ends at %1 of %2").arg(r).arg(width)));
    }
    QVERIFY(interaction.messages.isEmpty());
    w.close();
}

// The deep-tree cases stand for an 8 MB main-thread stack, the usual default: a larger limit (or none)
// would hide a recursion over the levels, so the binary starts itself again under that limit.
int main(int argc, char** argv)
{
    constexpr rlim_t StackBytes = 8 * 1024 * 1024;
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != StackBytes &&
        (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= StackBytes) &&
        qEnvironmentVariableIsEmpty("TROVELLA_STACK_SET")) {
        limit.rlim_cur = StackBytes;
        if (setrlimit(RLIMIT_STACK, &limit) == 0) {
            qputenv("TROVELLA_STACK_SET", "1");
            execv("/proc/self/exe", argv);
        }
    }
    QApplication app(argc, argv);
    tst_DeepTree test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deeptree.moc"
