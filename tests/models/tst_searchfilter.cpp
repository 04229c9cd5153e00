// The search filter over the code tree, under QCoreApplication, with QAbstractItemModelTester watching
// the proxy.

#include "CodeLibrary.h"
#include "CodeSearchFilterModel.h"
#include "CodeTreeModel.h"
#include "Database.h"
#include "LibrarySchema.h"
#include "TempLibrary.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sqlite3.h>
#include <vector>

namespace {

using Library = TempLibrary;

// Code Library
//   A (1): A1 (2): A1a (3); A2 (4)
//   B (5): B1 (6)
//   C (7)
void fillSample(Library& lib)
{
    // A ParentID of 0 puts an item directly under the root, which has no row of its own in this
    // insert.
    lib.exec(QStringLiteral("insert into CodeItems (ID, ParentID, Description) values "
                            "(1, 0, 'A'), (2, 1, 'A1'), (3, 2, 'A1a'), (4, 1, 'A2'), (5, 0, 'B'), "
                            "(6, 5, 'B1'), (7, 0, 'C')"));
}

struct Filtered
{
    explicit Filtered(Library& lib)
    {
        tree.setSortLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        tree.fill(CodeLibrary(lib.db).treeRows());
        filter.setSourceModel(&tree);
    }
    CodeTreeModel tree;
    CodeSearchFilterModel filter;
    QAbstractItemModelTester tester{&filter, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// The model's nodes as "text(child,child)", hits marked with '*'; walked with a stack of its own.
QString dump(const QAbstractItemModel& model)
{
    QString out;
    struct Step
    {
        QModelIndex parent;
        int row;
    };
    // Each entry is a parent and its next row to print. The bottom entry stands for the invisible
    // top level, hence no closing bracket when it is popped.
    std::vector<Step> stack{{QModelIndex(), 0}};
    while (!stack.empty()) {
        Step& top = stack.back();
        if (top.row >= model.rowCount(top.parent)) {
            stack.pop_back();
            if (!stack.empty())
                out += QLatin1Char(')');
            continue;
        }
        const QModelIndex index = model.index(top.row, 0, top.parent);
        if (top.row > 0)
            out += QLatin1Char(',');
        // Advanced before the push_back below, which may reallocate the stack and leave top
        // dangling.
        ++top.row;
        out += index.data().toString();
        if (index.data(CodeSearchFilterModel::MatchRole).toBool())
            out += QLatin1Char('*');
        if (model.rowCount(index) > 0) {
            out += QLatin1Char('(');
            stack.push_back({index, 0});
        }
    }
    return out;
}

const QString Whole = QStringLiteral("Code Library(A(A1(A1a),A2),B(B1),C)");

} // namespace

class tst_SearchFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsHitsWithTheirAncestors_data();
    void showsHitsWithTheirAncestors();
    void withoutHitsEverythingPassesThrough();
    void marksHitsBold();
    void followsChangesOfTheTree();
    void deepChain();
    void deepChainEveryLevelHeld_smallStack();
};

void tst_SearchFilter::showsHitsWithTheirAncestors_data()
{
    QTest::addColumn<QList<qint64>>("hits");
    QTest::addColumn<QString>("shown");
    // An empty hit set still filters: hasHits() must be true after it, and only clearHits() brings
    // the tree back.
    QTest::newRow("none: the root alone") << QList<qint64>{} << "Code Library";
    QTest::newRow("one deep item") << QList<qint64>{3} << "Code Library(A(A1(A1a*)))";
    QTest::newRow("siblings") << QList<qint64>{2, 4} << "Code Library(A(A1*,A2*))";
    QTest::newRow("an item and its descendant") << QList<qint64>{3, 1} << "Code Library(A*(A1(A1a*)))";
    // Visibility spreads upwards only. B is a hit, but B1 is neither a hit nor an ancestor of one,
    // so it stays hidden.
    QTest::newRow("a folder alone hides its children") << QList<qint64>{5} << "Code Library(B*)";
    QTest::newRow("in different top items") << QList<qint64>{6, 7} << "Code Library(B(B1*),C*)";
    // 0 is the ParentID of the top items, not an item, so it marks nothing and the root shows
    // without '*'.
    QTest::newRow("the root only") << QList<qint64>{0} << "Code Library";
    QTest::newRow("unknown and negative items") << QList<qint64>{99, -1, 6} << "Code Library(B(B1*))";
    QTest::newRow("every item") << QList<qint64>{1, 2, 3, 4, 5, 6, 7}
                                << "Code Library(A*(A1*(A1a*),A2*),B*(B1*),C*)";
}

void tst_SearchFilter::showsHitsWithTheirAncestors()
{
    QFETCH(QList<qint64>, hits);
    QFETCH(QString, shown);
    Library lib;
    fillSample(lib);
    Filtered f(lib);
    QCOMPARE(dump(f.filter), Whole);
    f.filter.setHits(QSet<qint64>(hits.begin(), hits.end()));
    QVERIFY(f.filter.hasHits());
    QCOMPARE(dump(f.filter), shown);
    // Another hit set replaces it; none brings the whole tree back.
    f.filter.setHits(QSet<qint64>{7});
    QCOMPARE(dump(f.filter), QStringLiteral("Code Library(C*)"));
    f.filter.clearHits();
    QCOMPARE(dump(f.filter), Whole);
}

void tst_SearchFilter::withoutHitsEverythingPassesThrough()
{
    Library lib;
    fillSample(lib);
    Filtered f(lib);
    QVERIFY(!f.filter.hasHits());
    QCOMPARE(f.filter.hitCount(), 0);
    QCOMPARE(dump(f.filter), dump(f.tree));
    // Item data and the tree's own roles pass through.
    const QModelIndex a1a = f.filter.mapFromSource(f.tree.indexOfItem(3));
    QVERIFY(a1a.isValid());
    QCOMPARE(a1a.data(CodeTreeModel::KeyRole).toString(), QStringLiteral("C3"));
    QCOMPARE(a1a.data(CodeTreeModel::ItemIdRole).toLongLong(), 3);
    // Mapping into the filter and back must give the very same source index.
    QCOMPARE(f.filter.mapToSource(a1a), f.tree.indexOfItem(3));
    QVERIFY(f.filter.roleNames().contains(CodeSearchFilterModel::MatchRole));
}

void tst_SearchFilter::marksHitsBold()
{
    Library lib;
    fillSample(lib);
    Filtered f(lib);
    f.filter.setHits(QSet<qint64>{3});
    const QModelIndex hit = f.filter.mapFromSource(f.tree.indexOfItem(3));
    const QModelIndex ancestor = f.filter.mapFromSource(f.tree.indexOfItem(2));
    const QModelIndex root = f.filter.mapFromSource(f.tree.rootIndex());
    QVERIFY(hit.data(Qt::FontRole).value<QFont>().bold());
    // An ancestor is shown only for the hit below it, so the filter gives it no font.
    QVERIFY(!ancestor.data(Qt::FontRole).isValid());
    QVERIFY(root.data(Qt::FontRole).value<QFont>().bold()); // the root's own
    // The root is bold without being a hit, so boldness alone does not tell a hit; MatchRole does.
    QVERIFY(!root.data(CodeSearchFilterModel::MatchRole).toBool());
    QVERIFY(f.filter.isHit(3));
    QVERIFY(!f.filter.isHit(2));
    QCOMPARE(f.filter.hitCount(), 1);
}

void tst_SearchFilter::followsChangesOfTheTree()
{
    Library lib;
    fillSample(lib);
    Filtered f(lib);
    f.filter.setHits(QSet<qint64>{3, 6});
    QCOMPARE(dump(f.filter), QStringLiteral("Code Library(A(A1(A1a*)),B(B1*))"));
    // A hit moved elsewhere is shown where it is now, with its new ancestors.
    QVERIFY(f.tree.moveSubtree(3, 7));
    QCOMPARE(dump(f.filter), QStringLiteral("Code Library(B(B1*),C(A1a*))"));
    // A new item is not a hit.
    QVERIFY(f.tree.addItem(8, 5, QStringLiteral("B2")).isValid());
    QCOMPARE(dump(f.filter), QStringLiteral("Code Library(B(B1*),C(A1a*))"));
    // A removed hit is gone, with the ancestors only it needed.
    QVERIFY(f.tree.removeSubtree(5));
    QCOMPARE(dump(f.filter), QStringLiteral("Code Library(C(A1a*))"));
    QCOMPARE(f.filter.hitCount(), 1);
    // A new fill keeps the hit set for the items that are still there.
    QCOMPARE(f.tree.fill(CodeLibrary(lib.db).treeRows()), QString());
    QCOMPARE(dump(f.filter), QStringLiteral("Code Library(A(A1(A1a*)),B(B1*))"));
}

// A hit at the bottom of a deep chain: walking up to the root costs one step a level.
void tst_SearchFilter::deepChain()
{
    constexpr int Depth = 2000;
    Library lib;
    lib.exec(
        QStringLiteral("with recursive c(i) as (select 1 union all select i + 1 from c where i < %1) "
                       "insert into CodeItems (ID, ParentID, Description) select i, i - 1, 'level ' || i "
                       "from c union all select %1 + 1, 0, 'other'")
            .arg(Depth));
    CodeTreeModel tree;
    QCOMPARE(tree.fill(CodeLibrary(lib.db).treeRows()), QString());
    CodeSearchFilterModel filter;
    filter.setSourceModel(&tree);
    filter.setHits(QSet<qint64>{Depth});
    const QModelIndex deepest = filter.mapFromSource(tree.indexOfItem(Depth));
    QVERIFY(deepest.isValid());
    QVERIFY(deepest.data(CodeSearchFilterModel::MatchRole).toBool());
    int levels = 0;
    for (QModelIndex up = deepest; up.isValid(); up = up.parent())
        ++levels;
    QCOMPARE(levels, Depth + 1);
    QCOMPARE(filter.rowCount(filter.index(0, 0)), 1); // "other" hidden
    QVERIFY(!filter.mapFromSource(tree.indexOfItem(Depth + 1)).isValid());
}

// A view keeps a persistent index per open node: with a chain open to its bottom, setting and
// clearing hits maps every one of them. None of it may recurse over the depth: the filter runs in a
// thread whose whole stack is 256 KB.
void tst_SearchFilter::deepChainEveryLevelHeld_smallStack()
{
    constexpr int Depth = 100000;
    const qint64 other = Depth + 1;
    Library lib;
    lib.exec(
        QStringLiteral("with recursive c(i) as (select 1 union all select i + 1 from c where i < %1) "
                       "insert into CodeItems (ID, ParentID, Description) select i, i - 1, 'level ' || i "
                       "from c union all select %1 + 1, 0, 'other'")
            .arg(Depth));
    QStringList failures;
    const auto check = [&failures](bool ok, const char* what) {
        if (!ok)
            failures << QString::fromLatin1(what);
    };
    std::unique_ptr<QThread> thread(QThread::create([&] {
        CodeTreeModel tree;
        tree.fill(CodeLibrary(lib.db).treeRows());
        CodeSearchFilterModel filter;
        filter.setSourceModel(&tree);
        std::vector<QPersistentModelIndex> open;
        for (QModelIndex node = filter.index(0, 0); node.isValid(); node = filter.index(0, 0, node))
            open.emplace_back(node);
        check(open.size() == size_t(Depth) + 1, "every level held");

        filter.setHits(QSet<qint64>{Depth});
        check(open.back().isValid() && open.back().data(CodeSearchFilterModel::MatchRole).toBool(),
              "the deepest level is the hit");
        check(!filter.mapFromSource(tree.indexOfItem(other)).isValid(), "the other item hidden");
        int levels = 0;
        for (QModelIndex up = open.back(); up.isValid(); up = up.parent())
            ++levels;
        check(levels == Depth + 1, "the hit's ancestors shown");

        filter.setHits(QSet<qint64>{other});
        check(!open[1].isValid() && !open.back().isValid(), "the chain hidden");
        filter.clearHits();
        check(filter.rowCount(filter.index(0, 0)) == 2, "everything shown again");

        // The tree changes below the open levels while filtering.
        open.clear();
        for (QModelIndex node = filter.index(0, 0); node.isValid(); node = filter.index(0, 0, node))
            open.emplace_back(node);
        filter.setHits(QSet<qint64>{Depth});
        check(tree.moveSubtree(Depth / 2, other), "move while filtering");
        check(filter.mapFromSource(tree.indexOfItem(Depth)).isValid(), "the hit where it is now");
        check(filter.index(0, 0).isValid() && filter.rowCount(filter.index(0, 0)) == 1,
              "only the hit's new top item");
        filter.clearHits();
        check(open.back().isValid() &&
                  open[Depth / 2].parent() == filter.mapFromSource(tree.indexOfItem(other)),
              "the moved levels held where they are now");
        // A removal without filtering walks every persistent index up (Qt's own bookkeeping): the
        // window drops them first, and so does this.
        open.clear();
        check(tree.removeSubtree(1), "removal");
        check(filter.rowCount(filter.index(0, 0)) == 1, "the chain's top gone");
    }));
    thread->setStackSize(256 * 1024);
    thread->start();
    QVERIFY(thread->wait());
    QCOMPARE(failures, QStringList());
}

QTEST_GUILESS_MAIN(tst_SearchFilter)
#include "tst_searchfilter.moc"
