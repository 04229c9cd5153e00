// The search filter over a 100,000-item tree (each item's parent drawn from the items before it), a
// hit set of 10,000 random items, each figure a ratio to a limit measured in the same run: one walk
// of every node of the tree model itself (index and rowCount for each), the least any filter that
// looks at each row once can cost.
// - setting the hit set on a fresh filter, and walking what it shows;
// - setting it on a filter whose every node has been visited (a view that showed the whole tree);
// - clearing it again (everything shown);
// - in a QTreeView (offscreen): setting it and expanding everything shown.
//
//   bench_searchfilter [items] [hits]     (defaults 100000 10000)

#include "CodeLibrary.h"
#include "CodeSearchFilterModel.h"
#include "CodeTreeModel.h"
#include "Database.h"
#include "LibrarySchema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

// Visits every node below parent, without recursion; returns how many.
qint64 walk(const QAbstractItemModel& model)
{
    qint64 count = 0;
    std::vector<QModelIndex> stack{QModelIndex()};
    while (!stack.empty()) {
        const QModelIndex parent = stack.back();
        stack.pop_back();
        const int rows = model.rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            stack.push_back(model.index(r, 0, parent));
            ++count;
        }
    }
    return count;
}

// The best of runs timings of measured, each after an untimed setup.
template <typename S, typename F> double bestMs(int runs, S setup, F measured)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        setup();
        QElapsedTimer t;
        t.start();
        measured();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int items = argc > 1 ? atoi(argv[1]) : 100000;
    const int hitCount = argc > 2 ? atoi(argv[2]) : 10000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mdb"));
    if (!LibrarySchema::createEmptyLibrary(path))
        qFatal("cannot create the library");
    DbConnectionPtr db = DbConnection::open(path);
    const QString sql =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                       "INSERT INTO CodeItems(ID, ParentID, Description) SELECT i, "
                       "CASE WHEN i < 50 THEN 0 ELSE abs(random()) % (i - 1) END, 'item ' || i FROM n")
            .arg(items);
    if (sqlite3_exec(db->handle(), sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("fill failed");
    CodeTreeModel tree;
    tree.fill(CodeLibrary(db).treeRows());

    QRandomGenerator random(7);
    QSet<qint64> hits;
    while (hits.size() < hitCount)
        hits.insert(1 + random.bounded(items));

    const int runs = 5;
    const auto nothing = [] {};
    qint64 nodes = 0;
    const double floor = bestMs(runs, nothing, [&] { nodes = walk(tree); });

    // The filter maps a node's children when they are first asked for: each figure walks what is shown.
    qint64 shown = 0;
    std::unique_ptr<CodeSearchFilterModel> fresh;
    const double onFresh = bestMs(
        runs,
        [&] {
            fresh = std::make_unique<CodeSearchFilterModel>();
            fresh->setSourceModel(&tree);
        },
        [&] {
            fresh->setHits(hits);
            shown = walk(*fresh);
        });

    CodeSearchFilterModel visited;
    visited.setSourceModel(&tree);
    const double onVisited = bestMs(
        runs,
        [&] {
            visited.clearHits();
            walk(visited);
        },
        [&] {
            visited.setHits(hits);
            walk(visited);
        });
    const double clearing = bestMs(
        runs,
        [&] {
            visited.setHits(hits);
            walk(visited);
        },
        [&] {
            visited.clearHits();
            walk(visited);
        });

    // A view with the first 1,000 folders expanded, as a user may have left it.
    QTreeView view;
    CodeSearchFilterModel viewed;
    viewed.setSourceModel(&tree);
    view.setModel(&viewed);
    view.setUniformRowHeights(true);
    view.resize(400, 800);
    view.show();
    const auto expandSome = [&] {
        int expanded = 0;
        for (qint64 id = 1; id <= items && expanded < 1000; ++id)
            if (tree.descendantCount(id) > 0) {
                view.expand(viewed.mapFromSource(tree.indexOfItem(id)));
                ++expanded;
            }
    };
    const double inView = bestMs(
        runs,
        [&] {
            viewed.clearHits();
            view.collapseAll();
            expandSome();
            QCoreApplication::processEvents();
        },
        [&] {
            viewed.setHits(hits);
            view.expandAll();
            QCoreApplication::processEvents();
        });
    const double backInView = bestMs(
        runs,
        [&] {
            viewed.setHits(hits);
            view.expandAll();
            QCoreApplication::processEvents();
        },
        [&] {
            viewed.clearHits();
            view.collapseAll();
            expandSome();
            QCoreApplication::processEvents();
        });

    std::printf("tree: %lld nodes; %d hits, %lld nodes shown with their ancestors\n", nodes, hitCount, shown);
    std::printf("limit: one walk of the tree model: %.2f ms\n", floor);
    std::printf("set on a fresh filter + walk of what it shows: %.2fx (%.2f ms)\n", onFresh / floor, onFresh);
    std::printf("set on a filter that has shown every node + walk: %.2fx (%.2f ms)\n", onVisited / floor,
                onVisited);
    std::printf("cleared + walk of the whole tree: %.2fx (%.2f ms)\n", clearing / floor, clearing);
    std::printf("tree view with 1,000 folders expanded: set + expand all + paint: %.2fx (%.2f ms)\n",
                inView / floor, inView);
    std::printf("tree view: clear + collapse + expand the 1,000 again + paint: %.2fx (%.2f ms)\n",
                backInView / floor, backInView);
    return 0;
}
