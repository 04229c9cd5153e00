// The code tree model's fill against the sqlite3 shell reading the same columns of the same file:
//   libraries of 10,000, 100,000 and 1,000,000 items in a random tree (each item's parent drawn from
//   the items before it), 500-byte code, notes and usage texts each; the files are made once with SQL
//   and kept in bench-data/ beside this executable;
//   the engine alone in this process (the C API stepping the same statement) as a second limit;
//   per-item cost from 100,000 to 1,000,000 items; peak memory (VmHWM) of a process that fills the
//   1,000,000-item tree, against the same process before the fill.
// Run: build/bench_model [--sizes 10000,100000] [--runs N]
// The fill alone (for the memory figure and for profiling): build/bench_model --fill-only FILE

#include "../TreeLibrary.h"
#include "CodeLibrary.h"
#include "CodeTreeModel.h"
#include "Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

namespace {

double fillOnce(const QString& path)
{
    QElapsedTimer t;
    t.start();
    DbConnectionPtr db = DbConnection::open(path);
    CodeTreeModel model;
    const QString problems = model.fill(CodeLibrary(db).treeRows());
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!problems.isEmpty())
        std::fprintf(stderr, "fill: %s\n", qPrintable(problems));
    return ms;
}

// The engine alone in this process: every row stepped, the three columns read as the fill reads them.
double engineOnce(const QString& path)
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, CodeLibrary::TreeStatement.toUtf8().constData(), -1, &st, nullptr);
    qint64 sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        sum += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 1) + sqlite3_column_bytes(st, 2) +
               (sqlite3_column_text(st, 2) ? 1 : 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return sum == 42 ? ms + 0 : ms;
}

double shellOnce(const QString& sqlite3, const QString& path)
{
    QProcess shell;
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    shell.start(sqlite3, {path, CodeLibrary::TreeStatement});
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
        qFatal("sqlite3 failed on %s", qPrintable(path));
    return double(t.nsecsElapsed()) / 1e6;
}

qint64 statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

int fillOnly(const QString& path)
{
    const qint64 before = statusKb("VmHWM:");
    DbConnectionPtr db = DbConnection::open(path);
    CodeTreeModel model;
    model.fill(CodeLibrary(db).treeRows());
    std::printf("%lld %lld %lld %d\n", before, statusKb("VmHWM:"), statusKb("VmRSS:"), model.itemCount());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--fill-only"))
        return fillOnly(args[2]);
    QList<int> sizes{10000, 100000, 1000000};
    int runs = 5;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& s : args[i + 1].split(QLatin1Char(',')))
                sizes << s.toInt();
        } else if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        }
    }
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        qFatal("the sqlite3 shell is missing (Debian package sqlite3, scripts/packages.txt)");

    std::printf("%10s %10s %10s %10s %12s %12s %13s\n", "items", "shell ms", "engine ms", "fill ms",
                "fill/shell", "fill/engine", "fill ns/item");
    QList<double> perItem;
    for (int items : sizes) {
        const QString path = treeLibrary(items);
        shellOnce(sqlite3, path); // the file in the page cache for both
        double shell = 1e300, engine = 1e300, fill = 1e300;
        for (int r = 0; r < runs; ++r) {
            shell = std::min(shell, shellOnce(sqlite3, path));
            engine = std::min(engine, engineOnce(path));
            fill = std::min(fill, fillOnce(path));
        }
        perItem << fill * 1e6 / items;
        std::printf("%10d %10.1f %10.1f %10.1f %12.2f %12.2f %13.0f\n", items, shell, engine, fill,
                    fill / shell, fill / engine, perItem.last());
        std::fflush(stdout);
    }
    if (sizes.contains(100000) && sizes.contains(1000000))
        std::printf("per-item cost 1,000,000 vs 100,000: %.2fx (target of the whole start: at most 1.2x)\n",
                    perItem[sizes.indexOf(1000000)] / perItem[sizes.indexOf(100000)]);
    const int largest = *std::max_element(sizes.begin(), sizes.end());
    QProcess child;
    child.start(app.applicationFilePath(), {QStringLiteral("--fill-only"), treeLibrary(largest)});
    child.waitForFinished(-1);
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (f.size() == 4) {
        const double before = f[0].toDouble() / 1024, peak = f[1].toDouble() / 1024,
                     rss = f[2].toDouble() / 1024;
        std::printf("peak memory, fill of %s items: %.1f MB (process before the fill %.1f MB, model's share "
                    "%.1f MB, %.0f bytes/item; resident after %.1f MB); whole-start target at most 250 MB: "
                    "%.2f of it\n",
                    f[3].constData(), peak, before, peak - before,
                    (peak - before) * 1048576 / f[3].toDouble(), rss, peak / 250);
    }
    return 0;
}
