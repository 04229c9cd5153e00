// Import of a folder of real source files (a copy of /usr/include, some 10,000 files and 150 MB) and the
// export of the imported subtree as a folder, each in a process of its own, against limits measured in
// the same run:
// - import: `cat` of every file plus one transaction of the same rows inserted by the sqlite3 shell
//   (readfile() reads each file there);
// - export: `cp -r` of the copy followed by `sync`.
// Memory: each child's peak resident size above the peak of a child that only opens the library, for
// the folder's import and export and for the import of a 100 MB Markdown file and of a VS Code snippet
// file of 100,000 entries made from the same sources (limit 100 MiB above idle).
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringDecoder>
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

// Notes of a user in several scripts, one a section.
const char* const Prose[] = {
    "Keep this for the build of the parser; see the comment at the top.",
    "Zum Sortieren der Einträge, schneller als die alte Schleife.",
    "Используется в загрузчике конфигурации, не трогать без тестов.",
    "設定ファイルを読み込むときに使う。エラー処理に注意。",
    "يستخدم هذا المقطع لقراءة الملفات الكبيرة سطرا بسطر.",
    "Ελέγχει τα όρια πριν από την αντιγραφή της μνήμης.",
};

// The texts of the copied sources that are UTF-8, each at most 256 KB.
QStringList sourceTexts(const QStringList& paths, qint64 enough)
{
    QStringList texts;
    qint64 total = 0;
    for (const QString& path : paths) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > 256 * 1024)
            continue;
        QStringDecoder utf8(QStringConverter::Utf8);
        QString text = utf8(f.readAll());
        if (utf8.hasError() || text.contains(QChar(0)) || text.isEmpty())
            continue;
        total += text.size();
        texts << text;
        if (total > enough)
            break;
    }
    return texts;
}

// A Markdown notes file of about size bytes: a heading per source, prose, the source in a fence.
void writeMarkdown(const QString& path, const QStringList& texts, const QStringList& names, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write("# Snippets\n\nCollected from the sources.\n\n");
    for (qint64 i = 0; f.size() < size; ++i) {
        const QString& text = texts.at(i % texts.size());
        const QString fence =
            text.contains(QStringLiteral("~~~")) ? QStringLiteral("`````") : QStringLiteral("~~~");
        f.write(QStringLiteral("## %1 (%2)\n\n%3\n\n%4c\n%5\n%4\n\n")
                    .arg(names.at(i % names.size()))
                    .arg(i)
                    .arg(QString::fromUtf8(Prose[i % std::size(Prose)]), fence, text)
                    .toUtf8());
    }
}

// A VS Code snippet file of count entries, each of 5 to 20 lines of the sources.
void writeSnippets(const QString& path, const QStringList& texts, int count)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QStringList lines;
    for (const QString& text : texts) {
        lines += text.split(QLatin1Char('\n'));
        if (lines.size() > 200000)
            break;
    }
    f.write("// snippets of the sources\n{\n");
    qsizetype at = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype n = 5 + i % 16;
        QJsonArray body;
        for (qsizetype k = 0; k < n; ++k)
            body.append(lines.at((at + k) % lines.size()));
        at += n;
        QJsonObject entry{{QStringLiteral("prefix"), QStringLiteral("snip%1").arg(i)},
                          {QStringLiteral("body"), body},
                          {QStringLiteral("description"), QString::fromUtf8(Prose[i % std::size(Prose)])}};
        const QByteArray key =
            QJsonDocument(QJsonArray{QStringLiteral("Snippet %1").arg(i)}).toJson(QJsonDocument::Compact);
        f.write("  " + key.mid(1, key.size() - 2) + ": " +
                QJsonDocument(entry).toJson(QJsonDocument::Compact) + ",\n");
    }
    f.write("}\n");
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

    // The file formats' imports: their memory, with their time for the record.
    {
        const QStringList texts = sourceTexts(paths, 8 * 1024 * 1024);
        QStringList names;
        for (const QString& p : paths)
            names << QFileInfo(p).fileName();
        const QString markdown = dir.filePath(QStringLiteral("notes.md"));
        const QString snippets = dir.filePath(QStringLiteral("sources.code-snippets"));
        writeMarkdown(markdown, texts, names, 100LL * 1000 * 1000);
        writeSnippets(snippets, texts, 100000);
        const auto importFile = [&](const QString& path) {
            const QString fileLibrary = dir.filePath(QStringLiteral("file.mdb"));
            LibrarySchema::createEmptyLibrary(fileLibrary);
            const Run run = inChild([&] {
                CodeLibrary lib(DbConnection::open(fileLibrary));
                const auto report = LibraryFormats::importPath(lib, path, QStringLiteral("0"));
                std::printf("  %s: %.1f MB, imported %lld items\n", qPrintable(QFileInfo(path).fileName()),
                            QFileInfo(path).size() / 1e6, report.items);
            });
            QFile::remove(fileLibrary);
            return run;
        };
        const Run md = importFile(markdown);
        const Run vs = importFile(snippets);
        std::printf(
            "  Markdown import %.2f s, %+.1f MiB above idle; VS Code import %.2f s, %+.1f MiB above idle; "
            "ratio to 100 MiB %.2f / %.2f\n",
            md.seconds, (md.peakKiB - idle.peakKiB) / 1024.0, vs.seconds,
            (vs.peakKiB - idle.peakKiB) / 1024.0, (md.peakKiB - idle.peakKiB) / 1024.0 / 100.0,
            (vs.peakKiB - idle.peakKiB) / 1024.0 / 100.0);
        QFile::remove(markdown);
        QFile::remove(snippets);
        if (qEnvironmentVariableIsSet("BENCH_FORMATS_FILES_ONLY"))
            return 0;
    }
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
