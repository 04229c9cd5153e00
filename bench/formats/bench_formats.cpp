// Import of a folder of real source files (a copy of /usr/include, some 10,000 files and 150 MB) and the
// export of the imported subtree as a folder, each in a process of its own, against limits measured in
// the same run:
// - import: `cat` of every file plus one transaction of the same rows inserted by the sqlite3 shell
//   (readfile() reads each file there);
// - export: `cp -r` of the copy followed by `sync`.
// Memory: each child's peak resident size above the peak of a child that only opens the library.
//
//   bench_formats [source folder, default /usr/include] [folder for the copies]

#include "CodeLibrary.h"
#include "Database.h"
#include "LibraryFormats.h"
#include "LibrarySchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run
{
    double seconds = 0;
    long peakKiB = 0;
};

// Runs work in a child process: its wall time and peak resident size.
Run inChild(const std::function<void()>& work)
{
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        int argc = 1;
        char name[] = "bench_formats";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            _exit(1);
        }
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("a child did not end well");
    return {timer.nsecsElapsed() / 1e9, usage.ru_maxrss};
}

double shell(const QString& command)
{
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}) != 0)
        qFatal("failed: %s", qPrintable(command));
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString quoted(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString source = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/usr/include");
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-formats-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench-formats-XXXXXX"));
    if (!dir.isValid())
        qFatal("no folder for the copies");
    const QString copy = dir.filePath(QStringLiteral("src"));
    shell(QStringLiteral("cp -r %1 %2 && sync").arg(quoted(source), quoted(copy)));

    // The same rows as the import: one per folder and per regular file, each file's text read by the shell.
    QString sql = QStringLiteral("BEGIN;\n");
    qint64 files = 0;
    qint64 bytes = 0;
    QStringList paths;
    QDirIterator it(copy, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue;
        if (info.isDir()) {
            sql += QStringLiteral("INSERT INTO CodeItems (ParentID, Description) VALUES (0, %1);\n")
                       .arg(quoted(info.fileName()));
        } else if (info.isFile()) {
            ++files;
            bytes += info.size();
            paths << path;
            sql += QStringLiteral("INSERT INTO CodeItems (ParentID, Description, Code) VALUES (0, %1, "
                                  "CAST(readfile(%2) AS TEXT));\n")
                       .arg(quoted(info.fileName()), quoted(path));
        }
    }
    sql += QStringLiteral("COMMIT;\n");
    const QString sqlPath = dir.filePath(QStringLiteral("rows.sql"));
    {
        QFile f(sqlPath);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the statements");
        f.write(sql.toUtf8());
        QFile list(dir.filePath(QStringLiteral("files.txt")));
        if (!list.open(QIODevice::WriteOnly))
            qFatal("cannot write the list");
        list.write(paths.join(QLatin1Char('\0')).toUtf8());
    }
    std::printf("folder formats: %lld files, %.1f MB from %s\n", files, bytes / 1e6, qPrintable(source));

    // Rounds that take turns with their limits, medians of each: the machine is shared, and a flush of
    // the disk waits for whatever else is being written.
    constexpr int Rounds = 5;
    std::vector<double> cats, engines, imports, cps, exports;
    long importPeak = 0;
    long exportPeak = 0;
    const QString library = dir.filePath(QStringLiteral("bench.mdb"));
    LibrarySchema::createEmptyLibrary(library);
    const Run idle = inChild([&] { CodeLibrary lib(DbConnection::open(library)); });
    for (int round = 0; round < Rounds; ++round) {
        const QString limitLibrary = dir.filePath(QStringLiteral("limit%1.mdb").arg(round));
        LibrarySchema::createEmptyLibrary(limitLibrary);
        cats.push_back(shell(QStringLiteral("xargs -0 cat < %1 > /dev/null")
                                 .arg(quoted(dir.filePath(QStringLiteral("files.txt"))))));
        engines.push_back(
            shell(QStringLiteral("sqlite3 %1 < %2").arg(quoted(limitLibrary), quoted(sqlPath))));
        QFile::remove(limitLibrary);

        const QString roundLibrary = dir.filePath(QStringLiteral("round%1.mdb").arg(round));
        LibrarySchema::createEmptyLibrary(roundLibrary);
        const Run import = inChild([&] {
            CodeLibrary lib(DbConnection::open(roundLibrary));
            const auto report = LibraryFormats::importPath(lib, copy, QStringLiteral("0"));
            if (round == 0)
                std::printf("  imported %lld items and %lld stored files, skipped %lld\n", report.items,
                            report.storedFiles, qint64(report.skipped.size()));
        });
        imports.push_back(import.seconds);
        importPeak = std::max(importPeak, import.peakKiB);

        const QString cpTarget = dir.filePath(QStringLiteral("cp%1").arg(round));
        cps.push_back(shell(QStringLiteral("cp -r %1 %2 && sync").arg(quoted(copy), quoted(cpTarget))));
        const QString exportTarget = dir.filePath(QStringLiteral("export%1").arg(round));
        const Run exported = inChild([&] {
            CodeLibrary lib(DbConnection::open(roundLibrary));
            const auto report = LibraryFormats::exportSubtree(lib, QStringLiteral("0"),
                                                              LibraryFormats::Format::Folder, exportTarget);
            if (round == 0)
                std::printf("  exported %lld items and %lld stored files\n", report.items,
                            report.storedFiles);
        });
        exports.push_back(exported.seconds);
        exportPeak = std::max(exportPeak, exported.peakKiB);
        shell(QStringLiteral("rm -rf %1 %2").arg(quoted(cpTarget), quoted(exportTarget)));
        QFile::remove(roundLibrary);
    }
    const double cat = median(cats);
    const double engine = median(engines);
    const double importLimit = cat + engine;
    std::printf("  import:  %.2f s; limit cat %.2f s + sqlite3 %.2f s = %.2f s; ratio %.2f (target <= 1.5)\n",
                median(imports), cat, engine, importLimit, median(imports) / importLimit);
    std::printf("  export:  %.2f s; limit cp -r + sync %.2f s; ratio %.2f (target <= 1.5)\n", median(exports),
                median(cps), median(exports) / median(cps));
    std::printf("  (medians of %d rounds)\n", Rounds);
    std::printf(
        "  memory above idle (%.1f MiB): import %+.1f MiB, export %+.1f MiB; ratio to 100 MiB %.2f / %.2f\n",
        idle.peakKiB / 1024.0, (importPeak - idle.peakKiB) / 1024.0, (exportPeak - idle.peakKiB) / 1024.0,
        (importPeak - idle.peakKiB) / 1024.0 / 100.0, (exportPeak - idle.peakKiB) / 1024.0 / 100.0);
    return 0;
}
