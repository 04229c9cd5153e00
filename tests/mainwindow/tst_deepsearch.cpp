// A search over a chain of items opened to its bottom, on a small main stack: showing the hits,
// stepping to one and going back to the whole tree must not recurse over the chain's depth anywhere.

#include "MainWindowFixture.h"
#include "SearchPane.h"
#include "TestEnvironment.h"
#include "WindowSearch.h"

#include "CodeSearchFilterModel.h"

#include <QLineEdit>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Past what a recursion of a few hundred bytes a level survives on the 1 MB stack this test runs on,
// and on an 8 MB one.
constexpr int Depth = 100000;
constexpr rlim_t StackBytes = 1024 * 1024;

// Items 1..Depth, each the only child of the one before, the deepest with a word of its own in its
// code, and "Other" (ID Depth + 1) beside the chain's top.
void addChain(const QString& library)
{
    RawLibrary raw(library);
    raw.exec(QStringLiteral("begin"));
    raw.exec(
        QStringLiteral("with recursive level(n) as (select 1 union all select n + 1 from level where n < %1) "
                       "insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                       "select n, n - 1, 'Chain ' || n, case when n = %1 then 'bottomword' else 'code' end, "
                       "'', '' from level")
            .arg(Depth));
    raw.exec(QStringLiteral("insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                            "values (%1, 0, 'Other', 'otherword', '', '')")
                 .arg(Depth + 1));
    raw.exec(QStringLiteral("commit"));
}

} // namespace

class tst_DeepSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void expandedChain_searchAndEscape_data();
    void expandedChain_searchAndEscape();
};

void tst_DeepSearch::initTestCase()
{
    isolateUserFolders();
    struct rlimit limit;
    QVERIFY(getrlimit(RLIMIT_STACK, &limit) == 0);
    QCOMPARE(limit.rlim_cur, StackBytes);
}

void tst_DeepSearch::expandedChain_searchAndEscape_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("hit");
    QTest::newRow("a hit at the chain's bottom") << QStringLiteral("bottomword") << qint64(Depth);
    QTest::newRow("a hit beside the chain") << QStringLiteral("otherword") << qint64(Depth + 1);
}

void tst_DeepSearch::expandedChain_searchAndEscape()
{
    QFETCH(QString, word);
    QFETCH(qint64, hit);
    ProgramFolder folder;
    addChain(folder.library);
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    CodeTree* tree = w->tree();

    // The root selected, numpad * opens everything below it.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Home);
    QCOMPARE(frmTrovella::nodeKey(w->selectedNode()), QStringLiteral("ROOT"));
    QTest::keyClick(tree, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCoreApplication::processEvents();
    QVERIFY(tree->isExpanded(w->findNode(itemKey(Depth - 1))));

    // Ctrl+F and the word: the tree shows the hit with its ancestors.
    QTest::keyClick(tree, Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(w->searchPane()->searchBox()->hasFocus());
    QTest::keyClicks(w->searchPane()->searchBox(), word);
    QTRY_VERIFY_WITH_TIMEOUT(w->searchFilter()->hasHits() && w->searchFilter()->isHit(hit), 60000);
    QCOMPARE(w->searchFilter()->hitCount(), 1);
    const QModelIndex shown = w->findNode(itemKey(hit));
    QVERIFY(shown.isValid());
    QVERIFY(shown.data(CodeSearchFilterModel::MatchRole).toBool());
    QCOMPARE(w->findNode(itemKey(1)).isValid(), hit == Depth);
    QCoreApplication::processEvents();

    // Enter goes to the hit, Escape brings the whole tree back as the user left it.
    QTest::keyClick(w->searchPane()->searchBox(), Qt::Key_Return);
    QTRY_COMPARE(frmTrovella::nodeKey(w->selectedNode()), itemKey(hit));
    w->search()->focus();
    QTest::keyClick(w->searchPane()->searchBox(), Qt::Key_Escape);
    QTRY_VERIFY(!w->searchFilter()->hasHits());
    QCoreApplication::processEvents();
    QVERIFY(w->findNode(itemKey(Depth + 1)).isValid());
    QVERIFY(tree->isExpanded(w->findNode(itemKey(Depth - 1))));
    QCOMPARE(frmTrovella::nodeKey(w->selectedNode()), QStringLiteral("ROOT"));
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

// The test stands for a tight stack limit: the binary starts itself again under it.
int main(int argc, char** argv)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != StackBytes &&
        qEnvironmentVariableIsEmpty("TROVELLA_STACK_SET")) {
        limit.rlim_cur = StackBytes;
        if (setrlimit(RLIMIT_STACK, &limit) == 0) {
            qputenv("TROVELLA_STACK_SET", "1");
            execv("/proc/self/exe", argv);
        }
    }
    QApplication app(argc, argv);
    tst_DeepSearch test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_deepsearch.moc"
