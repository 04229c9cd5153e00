// Search over libraries of real text: C headers (/usr/include), Python modules, English man pages
// decompressed, and man pages in Russian, Ukrainian, Japanese, Chinese, Korean, German, French... for
// 12% of the notes; about 1,500 characters an item, 5% of the items with a stored file (a piece of a
// real file, under that file's name). Each figure is a ratio to a limit measured in the same run:
// - the program's tables beside the library's own (index, its helpers) against the bytes of the texts
//   it indexes;
// - building the index for the library (SearchIndexBuild, in a process of its own, with its peak
//   memory) against the engine's own build of the earlier index (trigram, detail=full) over the same
//   items;
// - a rare word (first 200 ranked hits, snippets and file names included) against a LIKE scan of the
//   same columns, and its median in milliseconds; a word in most items, to its first 200 hits;
// - the start-up backup and the exit compaction (VACUUM INTO) of the indexed library against the same
//   of the library without the index;
// - the import of an exchange file of as many items into a library with the index against the same
//   import without it (and the background indexing of what it left noted, on its own);
// - how long the open's part of the index takes before the window can show (SearchIndexBuild::isSmall
//   and, for a small library, its run) against the 1 s the window may take.
//
//   bench_search [items]     (default 100000; the libraries are kept in /tmp/trovella-bench-search)
//   bench_search --copies N [rounds]   only the backup, exit compaction and import figures, on the kept
//       libraries of N items (made by a full run first), as medians of rounds (default 5), the two sides
//       taking turns and each copy's source read through once just before it, so that both start with
//       the file in the page cache

#include "CodeLibrary.h"
#include "ExchangeFile.h"
#include "LibrarySchema.h"
#include "SearchIndex.h"
#include "SearchIndexBuild.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int RareWords = 9;

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("%s: %s", sql, err);
}

QString rareWord(int k)
{
    return QStringLiteral("qzv%1seldom").arg(QChar(u'a' + k));
}

// The real texts of this machine, read once and kept in the cache folder.
struct Corpus
{
    QString code;    // C headers and Python modules
    QString english; // man pages
    QString other;   // man pages in other languages and scripts
    QStringList fileNames;
    QByteArray fileBytes;
};

QString gunzip(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void collect(const QString& root, const QStringList& filters, qint64 maxChars, QString& into, Corpus& c,
             bool gz)
{
    QDirIterator it(root, filters, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    for (const QString& path : paths) {
        if (into.size() >= maxChars)
            break;
        QString text;
        if (gz) {
            text = gunzip(path);
        } else {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly) || f.size() > 2'000'000)
                continue;
            text = QString::fromUtf8(f.readAll());
        }
        if (text.isEmpty())
            continue;
        into += text;
        into += QLatin1Char('\n');
        if (c.fileNames.size() < 20000)
            c.fileNames.append(QFileInfo(path).fileName());
    }
}

Corpus loadCorpus(const QString& cache)
{
    Corpus c;
    const QString file = cache + QStringLiteral("/corpus.bin");
    QFile in(file);
    if (in.open(QIODevice::ReadOnly)) {
        QDataStream s(&in);
        s >> c.code >> c.english >> c.other >> c.fileNames >> c.fileBytes;
        if (!c.code.isEmpty())
            return c;
    }
    collect(QStringLiteral("/usr/include"), {QStringLiteral("*.h")}, 40'000'000, c.code, c, false);
    collect(QStringLiteral("/usr/lib/python3.11"), {QStringLiteral("*.py")}, 70'000'000, c.code, c, false);
    for (int s = 1; s <= 8; ++s)
        collect(QStringLiteral("/usr/share/man/man%1").arg(s), {QStringLiteral("*.gz")},
                qint64(s) * 2'500'000, c.english, c, true);
    const QDir man(QStringLiteral("/usr/share/man"));
    for (const QString& lang : man.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (lang.startsWith(QLatin1String("man")))
            continue;
        collect(man.filePath(lang), {QStringLiteral("*.gz")}, c.other.size() + 2'000'000, c.other, c, true);
    }
    c.fileBytes = c.code.left(4'000'000).toUtf8();
    QFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        QDataStream s(&out);
        s << c.code << c.english << c.other << c.fileNames << c.fileBytes;
    }
    return c;
}

QString slice(const QString& from, QRandomGenerator& random, int length)
{
    const qsizetype start = random.bounded(qint64(qMax<qsizetype>(1, from.size() - length)));
    qsizetype s = start;
    // Whole characters: never half a surrogate pair.
    if (s > 0 && from[s].isLowSurrogate())
        ++s;
    qsizetype e = qMin(from.size(), s + length);
    if (e < from.size() && e > 0 && from[e - 1].isHighSurrogate())
        --e;
    return from.mid(s, e - s);
}

QString firstLine(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.size() >= 8)
            return t.left(60);
    }
    return text.left(40).simplified();
}

void bindText(sqlite3_stmt* st, int i, const QString& v)
{
    sqlite3_bind_text16(st, i, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT);
}

struct Item
{
    QString description, code, notes, usage;
    bool hasFile = false;
    QString fileName;
    QByteArray file;
};

class ItemMaker
{
public:
    explicit ItemMaker(const Corpus& c, quint32 seed) : m_c(c), m_random(seed) {}

    Item make(int i)
    {
        Item it;
        it.code = slice(m_c.code, m_random, 900);
        it.description = firstLine(slice(m_c.code, m_random, 200));
        // 12% of the notes in other languages and scripts.
        it.notes =
            m_random.bounded(100) < 12 ? slice(m_c.other, m_random, 400) : slice(m_c.english, m_random, 400);
        it.usage = slice(m_c.code, m_random, 150);
        // Each rare word in one item of 20,000.
        for (int k = 0; k < RareWords; ++k)
            if ((i * 7 + k * 2311) % 20000 == 0)
                it.code += QLatin1Char(' ') + rareWord(k);
        it.hasFile = m_random.bounded(100) < 5;
        if (it.hasFile) {
            it.fileName = m_c.fileNames[m_random.bounded(int(m_c.fileNames.size()))];
            const int size = 1000 + m_random.bounded(15000);
            const int at = m_random.bounded(qMax(1, int(m_c.fileBytes.size()) - size));
            it.file = m_c.fileBytes.mid(at, size);
        }
        return it;
    }
    int parent(int i) { return i <= 50 ? 0 : m_random.bounded(i - 1) + 1; }

private:
    const Corpus& m_c;
    QRandomGenerator m_random;
};

// The library without an index, and the bytes of the texts an index covers (UTF-8, as stored).
QString makeLibrary(const QString& folder, const Corpus& corpus, int items, qint64& textBytes)
{
    const QString path = folder + QStringLiteral("/plain-%1.mdb").arg(items);
    const QString bytesFile = path + QStringLiteral(".textbytes");
    if (QFile::exists(path) && QFile::exists(bytesFile)) {
        QFile f(bytesFile);
        f.open(QIODevice::ReadOnly);
        textBytes = f.readAll().toLongLong();
        return path;
    }
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    if (!LibrarySchema::createEmptyLibrary(temp))
        qFatal("cannot create %s", qPrintable(temp));
    {
        auto db = DbConnection::open(temp);
        LibrarySchema::CheckDBVersion(*db);
        LibrarySchema::CheckCodeFilesTable(*db);
    }
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(temp).constData(), &db);
    exec(db, "PRAGMA synchronous=OFF; BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO CodeItems(ID, ParentID, Description, Code, Notes, Example) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                       -1, &st, nullptr);
    sqlite3_stmt* fst = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO CodeFiles(CodeID, Description, File) VALUES(?1, ?2, ?3)", -1, &fst,
                       nullptr);
    ItemMaker maker(corpus, 7);
    textBytes = 0;
    for (int i = 1; i <= items; ++i) {
        const Item it = maker.make(i);
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_int64(st, 2, maker.parent(i));
        bindText(st, 3, it.description);
        bindText(st, 4, it.code);
        bindText(st, 5, it.notes);
        bindText(st, 6, it.usage);
        textBytes += it.description.toUtf8().size() + it.code.toUtf8().size() + it.notes.toUtf8().size() +
                     it.usage.toUtf8().size();
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
        if (it.hasFile) {
            sqlite3_bind_int64(fst, 1, i);
            bindText(fst, 2, it.fileName);
            sqlite3_bind_blob(fst, 3, it.file.constData(), int(it.file.size()), SQLITE_TRANSIENT);
            textBytes += it.fileName.toUtf8().size();
            if (sqlite3_step(fst) != SQLITE_DONE)
                qFatal("insert file: %s", sqlite3_errmsg(db));
            sqlite3_reset(fst);
        }
        if (i % 50000 == 0) {
            exec(db, "COMMIT; BEGIN");
            std::fprintf(stderr, "  made %d items\r", i);
        }
    }
    sqlite3_finalize(st);
    sqlite3_finalize(fst);
    exec(db, "COMMIT");
    sqlite3_close(db);
    QFile::rename(temp, path);
    QFile f(bytesFile);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::number(textBytes));
    return path;
}

qint64 programTableBytes(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT sum(pgsize) FROM dbstat WHERE name LIKE 'CodeSearch%' OR name LIKE "
                       "'sqlite_autoindex_CodeSearch%'",
                       -1, &st, nullptr);
    const qint64 bytes = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return bytes;
}

qint64 scalar(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

double likeScanMs(sqlite3* db, const QString& word)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT ID FROM CodeItems WHERE Description LIKE ?1 OR Code LIKE ?1 OR Notes LIKE ?1 "
                       "OR Example LIKE ?1",
                       -1, &st, nullptr);
    bindText(st, 1, QLatin1Char('%') + word + QLatin1Char('%'));
    QElapsedTimer t;
    t.start();
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW)
        ++rows;
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_finalize(st);
    return ms;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e9;
}

// The build in a process of its own: its time and its peak memory.
struct BuildRun
{
    double seconds = -1;
    long peakKb = -1;
};

BuildRun buildInChild(const QString& library)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--build"), library});
    p.waitForFinished(-1);
    const QStringList out = QString::fromLatin1(p.readAllStandardOutput()).split(QLatin1Char(' '));
    if (p.exitCode() != 0 || out.size() < 2)
        qFatal("the build failed");
    return {out[0].toDouble(), out[1].trimmed().toLong()};
}

int buildMode(const QString& library)
{
    QElapsedTimer t;
    t.start();
    const auto outcome = SearchIndexBuild::run(library, {});
    if (outcome.kind != SearchIndexBuild::Outcome::Ready)
        return 1;
    // The peak of this program's own memory (a forked process's maximum would count the parent's).
    long peakKb = -1;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakKb = line.mid(6).trimmed().split(' ').first().toLong();
    std::printf("%f %ld\n", seconds(t), peakKb);
    return 0;
}

// The engine's own build of the earlier index (trigram, positions, five columns' worth of the items'
// texts) from the items, in a copy: the limit of the build.
double engineBuildOfEarlierIndex(const QString& plain, const QString& work)
{
    QFile::remove(work);
    QFile::copy(plain, work);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(work).constData(), &db);
    exec(db,
         "CREATE VIRTUAL TABLE Earlier USING fts5(Description, Code, Notes, Example, content='CodeItems', "
         "content_rowid='ID', tokenize='trigram')");
    QElapsedTimer t;
    t.start();
    exec(db, "INSERT INTO Earlier(Earlier) VALUES('rebuild')");
    const double s = seconds(t);
    sqlite3_close(db);
    QFile::remove(work);
    return s;
}

QString makeExchangeFile(const QString& folder, const Corpus& corpus, int items)
{
    const QString path = folder + QStringLiteral("/import-%1.trv").arg(items);
    if (QFile::exists(path))
        return path;
    const QString temp = path + QStringLiteral(".part");
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(temp));
    ExchangeWriter writer(file);
    writer.writeCount(items);
    ItemMaker maker(corpus, 11);
    ExchangeRecord r;
    for (int i = 1; i <= items; ++i) {
        const Item it = maker.make(i);
        r.itemKey = QString::number(i);
        r.parentKey = QString::number(maker.parent(i));
        r.description = it.description;
        r.code = it.code;
        r.notes = it.notes;
        r.usage = it.usage;
        writer.writeRecord(r);
    }
    writer.flush();
    file.close();
    QFile::rename(temp, path);
    return path;
}

// Seconds to import the file under the top level in one transaction, as the window does.
double importSeconds(const QString& library, const QString& exchangeFile, bool withIndex, double* catchUp)
{
    QFile::remove(library);
    if (!LibrarySchema::createEmptyLibrary(library))
        qFatal("cannot create %s", qPrintable(library));
    DbConnectionPtr db = DbConnection::open(library);
    LibrarySchema::CheckDBVersion(*db);
    CodeLibrary code(db);
    if (withIndex && !code.bringSearchIndexUpToDate())
        qFatal("no index");
    QFile file(exchangeFile);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(exchangeFile));
    QElapsedTimer t;
    t.start();
    code.importRecords(file, QStringLiteral("0"));
    const double s = seconds(t);
    if (scalar(db->handle(), "select count(*) from CodeItems") < 1)
        qFatal("the import brought no items");
    std::fprintf(stderr, "  imported %lld items (%s)\n",
                 scalar(db->handle(), "select count(*) from CodeItems"),
                 withIndex ? "with the index" : "without");
    if (catchUp) {
        t.restart();
        if (SearchIndexBuild::run(library, db->fileIdentity(), {}, {}, SearchIndexBuild::Check::Quick).kind !=
            SearchIndexBuild::Outcome::Ready)
            qFatal("the catch-up failed");
        *catchUp = seconds(t);
    }
    db->close();
    return s;
}

// Reads the whole file once, so that the copy timed next finds it in the page cache as the other side's.
void readThrough(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    while (!f.read(1 << 20).isEmpty()) {
    }
}

// The start-up backup and the exit compaction of the kept libraries, with and without the index.
void copyFigures(int items, int rounds)
{
    const QString cache = QStringLiteral("/tmp/trovella-bench-search");
    const QString plain = cache + QStringLiteral("/plain-%1.mdb").arg(items);
    const QString indexed = cache + QStringLiteral("/indexed-%1.mdb").arg(items);
    if (!QFileInfo::exists(plain) || !QFileInfo::exists(indexed))
        qFatal("run bench_search %d first: it makes the libraries", items);
    const QString work = cache + QStringLiteral("/copies-work.mdb");
    const QString backup = cache + QStringLiteral("/copies-work.bak");
    struct Side
    {
        QString source;
        std::vector<double> backup, compaction;
    } sides[2] = {{indexed, {}, {}}, {plain, {}, {}}};
    for (int r = 0; r < rounds; ++r) {
        for (Side& side : sides) {
            QFile::remove(work);
            QFile::remove(backup);
            if (!QFile::copy(side.source, work))
                qFatal("cannot copy %s", qPrintable(side.source));
            ::sync();
            readThrough(work);
            QElapsedTimer t;
            t.start();
            CodeLibrary::replaceBackup(work, backup); // the start-up backup
            side.backup.push_back(seconds(t));
            QFile::remove(backup);
            const DbFileIdentity id = DbConnection::open(work)->fileIdentity();
            ::sync();
            readThrough(work);
            t.restart();
            DbConnection::compactInPlace(work, QString(), id); // the exit compaction's copy and rename
            side.compaction.push_back(seconds(t));
        }
    }
    QFile::remove(work);
    QFile::remove(backup);
    const double bi = median(sides[0].backup), bp = median(sides[1].backup);
    const double ci = median(sides[0].compaction), cp = median(sides[1].compaction);
    std::printf(
        "  copies of the %d-item library, files %.1f / %.1f MB with / without the index, medians of %d:\n",
        items, QFileInfo(indexed).size() / 1e6, QFileInfo(plain).size() / 1e6, rounds);
    std::printf("    start-up backup: %.3f s with the index, %.3f s without: ratio %.2f (target <= 1.7)\n",
                bi, bp, bi / bp);
    std::printf("    exit compaction: %.3f s with the index, %.3f s without: ratio %.2f (target <= 1.7)\n",
                ci, cp, ci / cp);
    std::fflush(stdout);
}

int copiesMode(int items, int rounds)
{
    copyFigures(items, rounds);
    const QString cache = QStringLiteral("/tmp/trovella-bench-search");
    const QString exchange = cache + QStringLiteral("/import-%1.trv").arg(items);
    if (QFileInfo::exists(exchange)) {
        const QString lib = cache + QStringLiteral("/import-work.mdb");
        std::vector<double> plainRuns, indexedRuns;
        for (int r = 0; r < rounds; ++r) {
            plainRuns.push_back(importSeconds(lib, exchange, false, nullptr));
            indexedRuns.push_back(importSeconds(lib, exchange, true, nullptr));
        }
        QFile::remove(lib);
        std::sort(plainRuns.begin(), plainRuns.end());
        std::sort(indexedRuns.begin(), indexedRuns.end());
        std::printf(
            "  import of %d items: %.3f s with the index, %.3f s without: ratio %.2f (target <= 1.5); "
            "runs with %.3f..%.3f, without %.3f..%.3f\n",
            items, median(indexedRuns), median(plainRuns), median(indexedRuns) / median(plainRuns),
            indexedRuns.front(), indexedRuns.back(), plainRuns.front(), plainRuns.back());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--build")
        return buildMode(QString::fromLocal8Bit(argv[2]));
    if (argc > 2 && QByteArray(argv[1]) == "--copies")
        return copiesMode(QString::fromLocal8Bit(argv[2]).toInt(), argc > 3 ? std::atoi(argv[3]) : 5);
    const int items = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString cache = QStringLiteral("/tmp/trovella-bench-search");
    QDir().mkpath(cache);
    const Corpus corpus = loadCorpus(cache);
    qint64 textBytes = 0;
    const QString plain = makeLibrary(cache, corpus, items, textBytes);
    std::printf("search over %d items of real text (%.0f MB of texts, file %.0f MB)\n", items,
                textBytes / 1e6, QFileInfo(plain).size() / 1e6);

    // The build, measured each run on a fresh copy; the indexed copy is kept for the query figures.
    const QString indexed = cache + QStringLiteral("/indexed-%1.mdb").arg(items);
    QFile::remove(indexed);
    QFile::copy(plain, indexed);
    const BuildRun build = buildInChild(indexed);
    const double engine = engineBuildOfEarlierIndex(plain, cache + QStringLiteral("/engine-work.mdb"));
    std::printf(
        "  build: %.1f s, the engine's build of the earlier index %.1f s: ratio %.2f (target <= 0.7); "
        "peak memory %.0f MB (target <= 200)\n",
        build.seconds, engine, build.seconds / engine, build.peakKb / 1024.0);

    auto db = DbConnection::open(indexed);
    const qint64 tables = programTableBytes(db->handle());
    std::printf("  program tables %.1f MB for %.1f MB of texts: ratio %.3f (target <= 0.6); free pages after "
                "the build: %lld\n",
                tables / 1e6, textBytes / 1e6, double(tables) / double(textBytes),
                qlonglong(scalar(db->handle(), "PRAGMA freelist_count")));
    {
        QElapsedTimer t;
        t.start();
        const bool small = SearchIndexBuild::isSmall(indexed);
        double ms = t.nsecsElapsed() / 1e6;
        if (small) {
            t.restart();
            SearchIndexBuild::run(indexed, db->fileIdentity());
            ms += t.nsecsElapsed() / 1e6;
        }
        std::printf("  the open's part before the window shows: %.2f ms (%s) against 1000 ms: ratio %.4f\n",
                    ms, small ? "checked before" : "left to the background", ms / 1000.0);
    }

    {
        // Every item compared with the index's fingerprint of it, as the open's check in the background
        // does (nothing changed: it writes nothing), against the engine's LIKE scan of the same texts.
        std::vector<double> checks, likes;
        for (int r = 0; r < 3; ++r) {
            QElapsedTimer t;
            t.start();
            const auto outcome = SearchIndexBuild::run(indexed, db->fileIdentity());
            checks.push_back(seconds(t));
            if (outcome.kind != SearchIndexBuild::Outcome::Ready || outcome.built || outcome.indexed != 0)
                qFatal("the full check found changes in an unchanged library");
            likes.push_back(likeScanMs(db->handle(), rareWord(r)) / 1000.0);
        }
        std::printf(
            "  the open's full check (every item against its fingerprint, in the background): %.2f s, "
            "a LIKE scan of the same texts %.2f s: ratio %.2f\n",
            median(checks), median(likes), median(checks) / median(likes));
    }

    SearchIndex index(*db);
    if (!index.exists())
        qFatal("no index after the build");
    std::vector<double> ours, scans;
    for (int k = 0; k < RareWords; ++k) {
        const auto query = SearchText::parseQuery(rareWord(k));
        QElapsedTimer t;
        t.start();
        const auto result = index.find(query, 200);
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (!result.usedIndex || (result.hits.isEmpty() && items >= 20000))
            qFatal("the rare word %s found nothing", qPrintable(rareWord(k)));
        if (k < 5)
            scans.push_back(likeScanMs(db->handle(), rareWord(k)));
    }
    const double ourMedian = median(ours), scanMedian = median(scans);
    std::printf(
        "  rare word, first 200 ranked hits: median %.2f ms (target <= 20 at 100k, <= 30 at 1M), LIKE "
        "scan %.1f ms: ratio %.4f (target <= 0.2 at 100k, <= 0.05 at 1M)\n",
        ourMedian, scanMedian, ourMedian / scanMedian);
    for (const char* word : {"return", "the", "include"}) {
        std::vector<double> times;
        SearchIndex::Result common;
        for (int r = 0; r < 3; ++r) {
            QElapsedTimer t;
            t.start();
            common = index.find(SearchText::parseQuery(QString::fromLatin1(word)), 200);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf(
            "  word in many items \"%s\" (%lld hits shown%s): %.1f ms to the first 200 hits (target <= "
            "150 at 1M)\n",
            word, qlonglong(common.hits.size()), common.moreHits ? ", more" : "", median(times));
    }
    {
        std::vector<double> times;
        for (int r = 0; r < 3; ++r) {
            QElapsedTimer t;
            t.start();
            index.find(SearchText::parseQuery(u"return self"), 200);
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf("  two common words \"return self\": %.1f ms\n", median(times));
    }
    std::fflush(stdout);
    db->close();

    // The copies the program makes of the whole file.
    copyFigures(items, items >= 1000000 ? 3 : 5);

    if (items <= 100000) {
        const QString exchange = makeExchangeFile(cache, corpus, items);
        const QString work = cache + QStringLiteral("/import-work.mdb");
        // Three of each, in turn: one import is short enough for another program's moment to double it.
        std::vector<double> plainRuns, indexedRuns;
        double catchUp = 0;
        for (int r = 0; r < 3; ++r) {
            plainRuns.push_back(importSeconds(work, exchange, false, nullptr));
            indexedRuns.push_back(importSeconds(work, exchange, true, r == 0 ? &catchUp : nullptr));
        }
        const double plainImport = median(plainRuns), indexedImport = median(indexedRuns);
        QFile::remove(work);
        std::printf("  import of %d items with the index: %.2f s, without it %.2f s (medians of 3): ratio "
                    "%.2f (target "
                    "<= 1.5); "
                    "their indexing afterwards, in the background: %.1f s\n",
                    items, indexedImport, plainImport, indexedImport / plainImport, catchUp);
    }
    return 0;
}
