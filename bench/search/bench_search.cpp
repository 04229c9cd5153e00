// Search over a library of code-like items (500-character code, notes and usage texts), each figure a
// ratio to a limit measured in the same run:
// - building the index against the engine's own rebuild of the same index (same tokenizer), and the
//   index's size against the engine-built one's;
// - a query whose word is in 0.5% of the items (ranked first 200 hits, snippets included) against a
//   LIKE '%word%' scan of the same columns, and its median in milliseconds;
// - a word found in nearly every item: the time to its first 200 ranked hits;
// - the import of an exchange file of as many items into a library with the index (its triggers note
//   every item, indexChanges indexes them before the commit) against the same import into a library
//   without it plus the engine's rebuild of the same index over the same texts.
//
//   bench_search [items]     (default 100000; the libraries are kept in bench-cache/ beside the program)

#include "CodeLibrary.h"
#include "ExchangeFile.h"
#include "LibrarySchema.h"
#include "SearchIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

constexpr int RareWords = 21;

void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("%s: %s", sql, err);
}

QString rareWord(int k)
{
    return QStringLiteral("zqx%1rare").arg(QChar(u'a' + k));
}

// Identifier-like words, a few of them very common, as code is.
class TextMaker
{
public:
    TextMaker()
    {
        const char* parts[] = {"get",    "set",   "user", "name",  "count", "value", "index",
                               "buffer", "file",  "list", "node",  "tree",  "item",  "parse",
                               "read",   "write", "open", "close", "size",  "data"};
        for (const char* a : parts)
            for (const char* b : parts)
                for (const char* c : {"", "Id", "By", "At", "Of", "To"})
                    m_words.append(QString::fromLatin1(a) + QChar(QChar::toUpper(char16_t(b[0]))) +
                                   QString::fromLatin1(b + 1) + QString::fromLatin1(c));
        m_words +=
            {QStringLiteral("return"), QStringLiteral("if"), QStringLiteral("for"), QStringLiteral("int"),
             QStringLiteral("const"),  QStringLiteral("{"),  QStringLiteral("}"),   QStringLiteral("();")};
    }

    QString text(QRandomGenerator& random, int length, const QString& extra)
    {
        QString out = extra;
        out.reserve(length + 16);
        while (out.size() < length) {
            // One word in eight is one of the keywords at the end of the list.
            const bool keyword = random.bounded(8) == 0;
            const int n = int(m_words.size());
            out += m_words[keyword ? n - 1 - random.bounded(8) : random.bounded(n - 8)];
            out += random.bounded(6) == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        }
        out.truncate(length);
        return out;
    }

private:
    QStringList m_words;
};

void bindText(sqlite3_stmt* st, int i, const QString& v)
{
    sqlite3_bind_text16(st, i, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT);
}

QString makeLibrary(const QString& folder, int items)
{
    const QString path = folder + QStringLiteral("/search-%1.mdb").arg(items);
    if (QFile::exists(path))
        return path;
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    if (!LibrarySchema::createEmptyLibrary(temp))
        qFatal("cannot create %s", qPrintable(temp));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(temp).constData(), &db);
    exec(db, "PRAGMA synchronous=OFF; BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO CodeItems(ID, ParentID, Description, Code, Notes, Example) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                       -1, &st, nullptr);
    QRandomGenerator random(7);
    TextMaker maker;
    for (int i = 1; i <= items; ++i) {
        QString rare;
        for (int k = 0; k < RareWords; ++k)
            if ((i * 7 + k * 13) % 200 == 0)
                rare += rareWord(k) + QLatin1Char(' ');
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_int64(st, 2, i <= 50 ? 0 : random.bounded(i - 1) + 1);
        bindText(st, 3, maker.text(random, 24, QString()));
        bindText(st, 4, maker.text(random, 500, rare));
        bindText(st, 5, maker.text(random, 500, QString()));
        bindText(st, 6, maker.text(random, 500, QString()));
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
    QFile::rename(temp, path);
    return path;
}

qint64 indexBytes(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT sum(pgsize) FROM dbstat WHERE name LIKE 'CodeSearch%'", -1, &st, nullptr);
    const qint64 bytes = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return bytes;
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
    return rows > 0 ? ms : -1;
}

// An exchange file of items like the library's: a few top items, each later one under an earlier one.
QString makeExchangeFile(const QString& folder, int items)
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
    QRandomGenerator random(11);
    TextMaker maker;
    ExchangeRecord r;
    for (int i = 1; i <= items; ++i) {
        r.itemKey = QString::number(i);
        r.parentKey = QString::number(i <= 50 ? 0 : random.bounded(i - 1) + 1);
        r.description = maker.text(random, 24, QStringLiteral("item "));
        r.code = maker.text(random, 500, QString());
        r.notes = maker.text(random, 500, QString());
        r.usage = maker.text(random, 500, QString());
        writer.writeRecord(r);
    }
    writer.flush();
    file.close();
    QFile::rename(temp, path);
    return path;
}

// Seconds to import the file under the top level in one transaction, as the window does; with the
// index, its noted items are indexed before the commit.
double importSeconds(const QString& library, const QString& exchangeFile, bool withIndex)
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
    // The application layer's import: one transaction, and the index kept current in it when there is one.
    code.importRecords(file, QStringLiteral("0"));
    const double seconds = t.elapsed() / 1000.0;
    db->close();
    return seconds;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/bench-cache");
    QDir().mkpath(cache);
    const QString plain = makeLibrary(cache, items);

    // The index built by the program, kept for the query figures of later runs.
    const QString indexed = cache + QStringLiteral("/search-%1-indexed.mdb").arg(items);
    double buildSeconds = -1, rebuildSeconds = -1;
    qint64 ourBytes = 0, engineBytes = 0;
    if (!QFile::exists(indexed)) {
        const QString work = indexed + QStringLiteral(".part");
        QFile::remove(work);
        QFile::copy(plain, work);
        auto db = DbConnection::open(work);
        QElapsedTimer t;
        t.start();
        SearchIndex(*db).bringUpToDate();
        buildSeconds = t.elapsed() / 1000.0;
        ourBytes = indexBytes(db->handle());
        // The engine's own rebuild of the same table from the texts it holds.
        t.restart();
        exec(db->handle(), "INSERT INTO CodeSearch(CodeSearch) VALUES('rebuild')");
        rebuildSeconds = t.elapsed() / 1000.0;
        engineBytes = indexBytes(db->handle());
        db->close();
        QFile::rename(work, indexed);
    }

    auto db = DbConnection::open(indexed);
    SearchIndex index(*db);
    std::vector<double> ours, scans;
    for (int k = 0; k < RareWords; ++k) {
        const auto query = SearchText::parseQuery(rareWord(k));
        QElapsedTimer t;
        t.start();
        const auto result = index.find(query, 200);
        ours.push_back(t.nsecsElapsed() / 1e6);
        if (!result.usedIndex || result.hits.isEmpty())
            qFatal("the rare word %s found nothing", qPrintable(rareWord(k)));
        scans.push_back(likeScanMs(db->handle(), rareWord(k)));
    }
    QElapsedTimer t;
    t.start();
    const auto common = index.find(SearchText::parseQuery(u"return"), 200);
    const double commonMs = t.nsecsElapsed() / 1e6;

    std::printf("search over %d items\n", items);
    if (buildSeconds >= 0) {
        std::printf("  build: %.1f s, engine rebuild %.1f s: ratio %.2f (target <= 1.2)\n", buildSeconds,
                    rebuildSeconds, buildSeconds / rebuildSeconds);
        std::printf("  index size: %.1f MB, engine-built %.1f MB: ratio %.2f (target <= 1.1)\n",
                    ourBytes / 1e6, engineBytes / 1e6, double(ourBytes) / double(engineBytes));
    } else {
        std::printf("  build: cached (remove %s to measure it again)\n", qPrintable(indexed));
    }
    const double ourMedian = median(ours), scanMedian = median(scans);
    std::printf("  rare word, first 200 ranked hits: median %.2f ms (target <= 20), LIKE scan %.1f ms: ratio "
                "%.3f (target <= 0.2 at 100k, <= 0.05 at 1M)\n",
                ourMedian, scanMedian, ourMedian / scanMedian);
    std::printf(
        "  word in most items (%lld hits shown%s): %.1f ms to the first 200 ranked hits (target <= 150)\n",
        qlonglong(common.hits.size()), common.moreHits ? ", more" : "", commonMs);
    std::fflush(stdout);
    db->close();

    const QString exchange = makeExchangeFile(cache, items);
    const QString work = cache + QStringLiteral("/import-work.mdb");
    const double plainImport = importSeconds(work, exchange, false);
    const double indexedImport = importSeconds(work, exchange, true);
    // The engine's rebuild of the same index over the same (folded) texts, which the import left in it.
    double engineRebuild = 0;
    {
        auto imported = DbConnection::open(work);
        QElapsedTimer rebuild;
        rebuild.start();
        exec(imported->handle(), "INSERT INTO CodeSearch(CodeSearch) VALUES('rebuild')");
        engineRebuild = rebuild.elapsed() / 1000.0;
        imported->close();
    }
    QFile::remove(work);
    std::printf(
        "  import of %d items with the index: %.1f s; without it %.1f s + engine rebuild %.1f s: ratio "
        "%.2f (target <= 1.2)\n",
        items, indexedImport, plainImport, engineRebuild, indexedImport / (plainImport + engineRebuild));
    return 0;
}
