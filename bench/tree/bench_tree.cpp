// The tree's figures through the layers the window's commands use (the tree model, CodeLibrary), each
// against a limit measured in the same run:
//   the tree model's fill of 10,000 and 100,000 items in 5 levels (300-byte code, notes and usage each)
//   vs the toolkit's minimal construction of the same tree (per-item cost at both sizes shows whether
//   it stays linear), with the statement the fill sends and with the full-row "select * ... order by
//   parentid";
//   deleting a subtree of about 10,000 items (CodeLibrary::deleteSubtree, then the model's removal) vs
//   plain SQL deleting the same rows;
//   the exit compaction of a 1 GB library vs one VACUUM INTO of the same file.
// The program's start to an idle window is bench_startup's.
// Run: build/bench_tree [--no-compaction] [--fill-only] [--compaction-only] [--gigabytes N]

#include "CodeLibrary.h"
#include "CodeTreeModel.h"
#include "Database.h"
#include "Icons.h"
#include "LibrarySchema.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int TextBytes = 300;
// When set, benchFill skips the fill with the full-row statement, so FillTree is the only tree
// fill through the window in each round. The raw reads and the toolkit's construction still run.
bool ShipOnly = false; // --shipped-statement-only: for profiling

// Any SQL failure ends the run through qFatal, so callers need no checks. For the same reason err
// is not freed: it is set only on the path that ends the process.
void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("%s: %s", sql, err);
}

struct Shape
{
    // A value of 0 means top level. Parents come before their children, so parentOf[i] is at most
    // i, and rows can be inserted or linked in index order.
    std::vector<qint64> parentOf; // index i is row ID i + 1
};

// n items in 5 levels, every level as wide as the branching factor allows.
Shape fiveLevels(int n)
{
    // Finds the smallest b for which b + b^2 + ... + b^5 reaches n. For 10,000 items 6 gives
    // 9,330, which is too few, so b is 7; for 100,000 items 9 gives 66,429, so b is 10 (111,110).
    int b = 2;
    for (;; ++b) {
        qint64 total = 0, width = 1;
        for (int level = 0; level < 5; ++level)
            total += (width *= b);
        if (total >= n)
            break;
    }
    Shape s;
    std::vector<qint64> previous{0};
    // Goes level by level, so IDs rise with depth. Since the full tree usually holds more than n
    // items, the size test in the inner loop cuts the last level short: its later parents get no
    // children.
    while (qsizetype(s.parentOf.size()) < n) {
        std::vector<qint64> level;
        for (qint64 parent : previous)
            for (int k = 0; k < b && qsizetype(s.parentOf.size()) < n; ++k) {
                s.parentOf.push_back(parent);
                // The size after the push is the new row's ID, because index i holds row i + 1.
                level.push_back(qint64(s.parentOf.size()));
            }
        previous = std::move(level);
    }
    return s;
}

// Writes the shape as a library file whose contents depend only on the shape, so two files built
// from one shape hold the same rows and can be compared.
void buildLibrary(const QString& path, const Shape& shape)
{
    if (!LibrarySchema::createEmptyLibrary(path))
        qFatal("cannot create %s", qPrintable(path));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // One transaction around all the inserts; without it SQLite would commit each row on its own
    // and building the file would take far longer.
    exec(db, "begin");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                       "values (?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (qsizetype i = 0; i < qsizetype(shape.parentOf.size()); ++i) {
        // Scatters the descriptions so they don't follow ID order: i = 12 gives 95028, i = 13
        // gives 102947 % 100003 = 2944. Both numbers are prime, so no description repeats below
        // 100,003 rows. minimalConstruction uses the same formula and must stay in step.
        const QByteArray d = "Item " + QByteArray::number((i * 7919) % 100003);
        sqlite3_bind_int64(st, 1, i + 1);
        sqlite3_bind_int64(st, 2, shape.parentOf[i]);
        sqlite3_bind_text(st, 3, d.constData(), int(d.size()), SQLITE_TRANSIENT);
        // Texts of a realistic size: 300 bytes each of code, notes and usage.
        const QByteArray code =
            QByteArray("for (int i = 0; i < n; ++i) total += v[i]; // " + QByteArray::number(i) + ' ')
                .leftJustified(TextBytes, 'x', true);
        // leftJustified pads to TextBytes and, with true as its last argument, also cuts anything
        // longer, so each text is exactly 300 bytes.
        const QByteArray notes =
            QByteArray("Notes on item " + QByteArray::number(i) + ": ").leftJustified(TextBytes, 'n', true);
        const QByteArray usage =
            QByteArray("Call it as f(" + QByteArray::number(i) + "); ").leftJustified(TextBytes, 'u', true);
        sqlite3_bind_text(st, 4, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, notes.constData(), int(notes.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, usage.constData(), int(usage.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        // The statement must be reset before the next round can bind new values to it.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "commit");
    sqlite3_close(db);
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// The toolkit's own construction of the same tree: parents first, children in bulk, no database.
double minimalConstruction(const Shape& shape)
{
    // Icons and child lists are prepared before the clock starts, so only building the widget's
    // items is timed.
    const QIcon folder = Icons::icon(QStringLiteral("FOLDER"));
    const QIcon child = Icons::icon(QStringLiteral("CHILD"));
    const qsizetype n = qsizetype(shape.parentOf.size());
    // Slot 0 collects the top-level items and slot c the children of row c, hence n + 1 slots.
    std::vector<std::vector<qsizetype>> children(n + 1);
    for (qsizetype i = 0; i < n; ++i)
        children[shape.parentOf[i]].push_back(i + 1);
    QTreeWidget tree;
    QElapsedTimer t;
    t.start();
    tree.setUpdatesEnabled(false);
    std::vector<QTreeWidgetItem*> items(n + 1, nullptr);
    items[0] = new QTreeWidgetItem(QStringList{QStringLiteral("Code Library")});
    tree.addTopLevelItem(items[0]);
    // A breadth-first queue that grows while it is read. It is walked by index because push_back
    // may move the storage and would invalidate an iterator.
    std::vector<qsizetype> order{0};
    for (qsizetype k = 0; k < qsizetype(order.size()); ++k) {
        const qsizetype p = order[k];
        if (children[p].empty())
            continue;
        // Children are gathered first and added with one call, so the widget handles one insertion
        // per parent instead of one per item.
        QList<QTreeWidgetItem*> list;
        list.reserve(qsizetype(children[p].size()));
        for (qsizetype c : children[p]) {
            auto* item = new QTreeWidgetItem(
                QStringList{QStringLiteral("Item ") + QString::number(((c - 1) * 7919) % 100003)});
            item->setIcon(0, children[c].empty() ? child : folder);
            items[c] = item;
            list << item;
            order.push_back(c);
        }
        items[p]->addChildren(list);
    }
    items[0]->setExpanded(true);
    tree.setUpdatesEnabled(true);
    // Read before tree goes out of scope, so destroying the items is not counted.
    const double ms = msSince(t);
    return ms;
}

struct TreeFigures
{
    // Best times in milliseconds. The raw figures come from rawRead; fill and fullRow go through
    // the window and its model.
    double fill = 0, fullRow = 0, minimal = 0, rawFill = 0, rawFullRow = 0, rawUnordered = 0;
};

// What the engine alone needs for a statement: every row stepped, ID, ParentID and Description read.
double rawRead(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr);
    // Columns are found by name because their positions differ between the short statement and
    // "select *".
    int id = -1, parent = -1, description = -1;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const QByteArray name = QByteArray(sqlite3_column_name(st, i)).toLower();
        if (name == "id")
            id = i;
        else if (name == "parentid")
            parent = i;
        else if (name == "description")
            description = i;
    }
    // Adding the values up makes the loop really fetch them. IDs start at 1, so a sum of zero
    // means no rows came back.
    qint64 sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        sum += sqlite3_column_int64(st, id) + sqlite3_column_int64(st, parent) +
               sqlite3_column_bytes(st, description);
    sqlite3_finalize(st);
    // Covers preparing, stepping and finalizing the statement, but not opening or closing the
    // file.
    const double ms = msSince(t);
    sqlite3_close(db);
    if (sum == 0)
        qFatal("nothing read");
    return ms;
}

// The statement for the tree fill as the program was first written: every column, ordered by parent.
const QString FullRowStatement = QStringLiteral("select * from codeitems order by parentid");

TreeFigures benchFill(const QString& dir, int n)
{
    const Shape shape = fiveLevels(n);
    const QString path = dir + QStringLiteral("/tree%1.mdb").arg(n);
    buildLibrary(path, shape);
    TreeFigures f{1e30, 1e30, 1e30, 1e30, 1e30, 1e30};
    const DbConnectionPtr db = DbConnection::open(path);
    CodeTreeModel model;
    for (int round = 0; round < 5; ++round) {
        f.minimal = qMin(f.minimal, minimalConstruction(shape));
        f.rawFill = qMin(f.rawFill, rawRead(path, CodeLibrary::TreeStatement));
        f.rawFullRow = qMin(f.rawFullRow, rawRead(path, FullRowStatement));
        f.rawUnordered = qMin(f.rawUnordered, rawRead(path, QStringLiteral("select * from codeitems")));
        model.clear();
        QElapsedTimer t;
        t.start();
        const QString problems = model.fill(CodeLibrary(db).treeRows());
        f.fill = qMin(f.fill, msSince(t));
        if (!problems.isEmpty())
            qFatal("fill: %s", qPrintable(problems));
        if (ShipOnly)
            continue;
        model.clear();
        t.restart();
        model.fill(TreeRows::query(*db, FullRowStatement));
        f.fullRow = qMin(f.fullRow, msSince(t));
    }
    if (model.rowCount() != 1)
        qFatal("tree not filled");
    db->close();
    return f;
}

void benchDelete(const QString& dir)
{
    const Shape shape = fiveLevels(100000);
    // The first top-level item carries about a tenth of the tree.
    std::vector<std::vector<qint64>> children(shape.parentOf.size() + 1);
    for (qsizetype i = 0; i < qsizetype(shape.parentOf.size()); ++i)
        children[shape.parentOf[i]].push_back(i + 1);
    std::vector<qint64> subtree{1};
    for (qsizetype k = 0; k < qsizetype(subtree.size()); ++k)
        for (qint64 c : children[subtree[k]])
            subtree.push_back(c);
    if (subtree.size() < 2)
        qFatal("no subtree");

    // Plain SQL: the same three deletes per row in one transaction.
    const QString rawPath = dir + QStringLiteral("/delete-raw.mdb");
    buildLibrary(rawPath, shape);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(rawPath).constData(), &db);
    QElapsedTimer t;
    t.start();
    exec(db, "begin");
    const char* statements[] = {"delete from Bookmarks where CodeID = ?",
                                "delete from CodeFiles where CodeID = ?",
                                "delete from CodeItems where ID = ?"};
    sqlite3_stmt* st[3];
    for (int s = 0; s < 3; ++s)
        sqlite3_prepare_v2(db, statements[s], -1, &st[s], nullptr);
    for (qint64 id : subtree)
        for (auto* s : st) {
            sqlite3_bind_int64(s, 1, id);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
    for (auto* s : st)
        sqlite3_finalize(s);
    exec(db, "commit");
    const double raw = msSince(t);
    sqlite3_close(db);

    // The delete command's work below the window: the subtree's rows in one transaction, then the
    // subtree out of the tree model.
    const QString path = dir + QStringLiteral("/tree100000.mdb");
    CodeLibrary library(DbConnection::open(path));
    CodeTreeModel model;
    model.fill(library);
    t.restart();
    library.deleteSubtree(model.subtreeIds(1));
    model.removeSubtree(1);
    const double ours = msSince(t);
    if (model.indexOfKey(QStringLiteral("C1")).isValid())
        qFatal("subtree not deleted");
    std::printf("delete subtree of %zu items: %.1f ms, plain SQL %.1f ms, ratio %.2f\n", subtree.size(), ours,
                raw, ours / raw);
    library.connection()->close();
}

void benchCompaction(const QString& dir, double gigabytes)
{
    const QString path = dir + QStringLiteral("/big.mdb");
    if (!LibrarySchema::createEmptyLibrary(path))
        qFatal("cannot create %s", qPrintable(path));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    exec(db, "begin");
    // One blob of 1,048,576 bytes per file, so 1.0 gigabytes means 1,024 rows and 0.5 means 512.
    const int files = int(gigabytes * 1024);
    for (int i = 0; i < files; ++i)
        exec(db,
             "insert into CodeFiles (CodeID, Description, File) values (1, 'file.bin', randomblob(1048576))");
    exec(db, "insert into CodeItems (ParentID, Description) values (0, 'owner')");
    exec(db, "commit");
    // Some free pages, as a library that has lost files has.
    exec(db, "delete from CodeFiles where ID % 10 = 0");
    sqlite3_close(db);
    std::printf("library for compaction: %.2f GB\n", double(QFileInfo(path).size()) / (1024.0 * 1024 * 1024));

    double vacuum = 1e30, ours = 1e30;
    for (int round = 0; round < 2; ++round) {
        const QString copy = dir + QStringLiteral("/copy.mdb");
        // VACUUM INTO refuses a target that already holds data, so a leftover copy has to go
        // first.
        QFile::remove(copy);
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        QElapsedTimer t;
        t.start();
        const QByteArray sql = "VACUUM INTO '" + QFile::encodeName(copy) + "'";
        exec(db, sql.constData());
        vacuum = qMin(vacuum, msSince(t));
        sqlite3_close(db);
        QFile::remove(copy);

        // Runs after the VACUUM INTO, which only reads the file, so within a round both start from
        // the same contents.
        t.restart();
        DbConnection::compactInPlace(path, dir + QStringLiteral("/dbbackup.mdb"));
        ours = qMin(ours, msSince(t));
    }
    std::printf("exit compaction: %.0f ms, one VACUUM INTO %.0f ms, ratio %.2f (limit 1.3)\n", ours, vacuum,
                ours / vacuum);
    QFile::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the minimal construction's widgets
    const QStringList args = app.arguments();
    bool compaction = !args.contains(QStringLiteral("--no-compaction"));
    const bool fillOnly = args.contains(QStringLiteral("--fill-only"));
    ShipOnly = args.contains(QStringLiteral("--shipped-statement-only"));
    double gigabytes = 1.0;
    const qsizetype g = args.indexOf(QStringLiteral("--gigabytes"));
    if (g > 0 && g + 1 < args.size())
        gigabytes = args[g + 1].toDouble();

    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-tree-XXXXXX"));

    if (args.contains(QStringLiteral("--compaction-only"))) {
        benchCompaction(dir.path(), gigabytes);
        return 0;
    }
    const TreeFigures small = benchFill(dir.path(), 10000);
    const TreeFigures large = benchFill(dir.path(), 100000);
    std::printf("library: 300 bytes each of code, notes and usage per item\n");
    for (const auto& [n, f] : {std::pair{10000, small}, std::pair{100000, large}}) {
        std::printf("fill %d items (\"%s\"): %.1f ms, minimal construction %.1f ms, ratio %.2f (limit 2)\n",
                    n, qPrintable(CodeLibrary::TreeStatement), f.fill, f.minimal, f.fill / f.minimal);
        std::printf("fill %d items (\"%s\"): %.1f ms, ratio %.2f (limit 2)\n", n,
                    qPrintable(FullRowStatement), f.fullRow, f.fullRow / f.minimal);
        std::printf("  the engine alone: %.1f ms for the first statement, %.1f ms for the second (%.1f ms "
                    "of it without its order by)\n",
                    f.rawFill, f.rawFullRow, f.rawUnordered);
    }
    std::printf("fill per item: %.2f us at 10,000, %.2f us at 100,000, growth %.2f (1 is linear)\n",
                small.fill * 1000.0 / 10000, large.fill * 1000.0 / 100000,
                (large.fill / 100000) / (small.fill / 10000));

    if (fillOnly)
        return 0;
    benchDelete(dir.path());
    if (compaction)
        benchCompaction(dir.path(), gigabytes);
    return 0;
}
