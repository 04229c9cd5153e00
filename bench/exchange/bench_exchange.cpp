// Export and import of 100,000 items (three levels, 500-byte code, notes and usage texts), each measured
// against the least the engine and the file system need for the same result in this run:
//   export: the same per-item query run on SQLite directly in one read transaction, as the export
//           runs it, plus a plain write (and fsync) of the same bytes;
//   import: the same statements per record (insert, read back, update of the parent) run on SQLite
//           directly inside one transaction.
// The import and the export run the application layer's own routines, those the window's commands
// call (one record object per item and the writer). With --model the whole of what the commands ask of
// the layers runs too: the export walks the tree model's subtree from its root, the import is followed
// by the tree model's fill.
// Prints each figure as a ratio to its limit.
//   bench_exchange [items] [--model]

#include "CCodeItem.h"
#include "CodeLibrary.h"
#include "CodeTreeModel.h"
#include "Database.h"
#include "ExchangeFile.h"
#include "ExchangeImport.h"
#include "LibrarySchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace {

// Upper size in UTF-8 bytes of each code, notes and usage text. An accented text can come out a
// byte shorter, see filler().
constexpr int TextBytes = 500;

// One generated record, used both to fill the source library and to drive the raw statements, so
// both sides of a ratio handle the same data. parentId 0 marks a top-level item. In the vector a
// parent stands before its children, which rawStatements() relies on.
struct SourceItem
{
    int id;
    int parentId;
    QByteArray description;
    QByteArray code;
    QByteArray notes;
    QByteArray example;
};

QByteArray filler(int id, const char* lead, bool accented)
{
    // The id makes each text differ. For id 1 the code text starts with 12 bytes; twelve pieces of
    // 43 bytes bring it to 528, and the cut below leaves 500.
    QByteArray text = QByteArray(lead) + QByteArray::number(id) + "\r\n\t";
    const QByteArray piece = accented ? QByteArray("caf\xc3\xa9 cr\xc3\xa8me na\xc3\xafve ") // UTF-8
                                      : QByteArray("for (int i = 0; i < n; ++i) sum += v[i];\r\n\t");
    while (text.size() < TextBytes)
        text += piece;
    // Cut on a character boundary: 500 bytes here, fewer in Windows-1252 for the accented text.
    while (text.size() > TextBytes || (static_cast<unsigned char>(text[text.size() - 1]) & 0xC0) == 0xC0)
        text.chop(1);
    // Example: the notes of id 10 start with 11 bytes and grow to 511. Cut to 500 they end on
    // 0xC3, the first half of an accented letter, so one more byte goes and 499 remain. Testing
    // for a lead byte is enough because the accented letters here take two bytes each.
    return text;
}

// 1 % top-level items, each with 9 children, each child with 10 leaves: 100,000 items in three levels.
std::vector<SourceItem> makeItems(int count)
{
    std::vector<SourceItem> items;
    items.reserve(size_t(count));
    // A full top-level item brings 1 + 9 + 90 = 100 records. A count of 250 gives two full trees
    // and leaves 50 for the fill loop; a count of 50 gives one tree that the checks on next cut
    // short.
    const int top = std::max(1, count / 100);
    // Ids run from 1 to count without gaps and in pre-order, so an id can serve as an index and a
    // parent's id is smaller than its children's.
    int next = 1;
    for (int t = 0; t < top && next <= count; ++t) {
        const int topId = next++;
        items.push_back({topId, 0, "Top " + QByteArray::number(topId), filler(topId, "// code ", false),
                         filler(topId, "Notes ", true), filler(topId, "usage ", false)});
        for (int c = 0; c < 9 && next <= count; ++c) {
            const int childId = next++;
            items.push_back({childId, topId, "Child " + QByteArray::number(childId),
                             filler(childId, "// code ", false), filler(childId, "Notes ", true),
                             filler(childId, "usage ", false)});
            for (int l = 0; l < 10 && next <= count; ++l) {
                const int leafId = next++;
                items.push_back({leafId, childId, "Leaf " + QByteArray::number(leafId),
                                 filler(leafId, "// code ", false), filler(leafId, "Notes ", true),
                                 filler(leafId, "usage ", false)});
            }
        }
    }
    // Fill with extra top-level items when count is not a multiple of 100.
    while (next <= count) {
        const int id = next++;
        items.push_back({id, 0, "Top " + QByteArray::number(id), filler(id, "// code ", false),
                         filler(id, "Notes ", true), filler(id, "usage ", false)});
    }
    return items;
}

void fillLibrary(const QString& path, const std::vector<SourceItem>& items)
{
    // Writes the rows on SQLite directly with their own ids, so that exportRecords() and
    // rawReads() can ask for the ids in items. None of it is timed.
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // One transaction for all rows; without it SQLite would commit, and sync, after each insert.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO CodeItems (ID, ParentID, Description, Code, Notes, Example) "
                       "VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    for (const SourceItem& item : items) {
        sqlite3_bind_int(st, 1, item.id);
        sqlite3_bind_int(st, 2, item.parentId);
        // SQLITE_STATIC makes SQLite use the bytes in place without a copy. They must stay
        // unchanged until the statement has run, which holds because items outlives the loop.
        sqlite3_bind_text(st, 3, item.description.constData(), int(item.description.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 4, item.code.constData(), int(item.code.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 5, item.notes.constData(), int(item.notes.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 6, item.example.constData(), int(item.example.size()), SQLITE_STATIC);
        sqlite3_step(st);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(st);
    }
    // Finalized before the close, since sqlite3_close() refuses a connection that still has
    // statements.
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The order the export writes: the items are generated in pre-order already.
std::vector<int> preOrder(const std::vector<SourceItem>& items)
{
    std::vector<int> order;
    order.reserve(items.size());
    for (const SourceItem& item : items)
        order.push_back(item.id);
    return order;
}

double exportRecords(const QString& libraryPath, const QString& outPath, const std::vector<SourceItem>& items)
{
    // Opening and closing the connection stay outside the measured time, as they do in rawReads().
    DbConnectionPtr db = DbConnection::open(libraryPath);
    QElapsedTimer timer;
    timer.start();
    CodeLibrary library(db);
    // The number of records is given before the first one is written, so the loop has to write
    // exactly items.size() of them.
    CodeLibrary::ExchangeExport file(library, outPath, qint32(items.size()));
    // The parent is passed as a tree node key, not as a plain id: item 1 goes out as ("1", "ROOT")
    // and its child 2 as ("2", "C1").
    for (const SourceItem& item : items)
        file.writeItem(QString::number(item.id), item.parentId == 0
                                                     ? QStringLiteral("ROOT")
                                                     : QStringLiteral("C") + QString::number(item.parentId));
    // Both closing steps are inside the measured time, to match the fsync and close that
    // rawWrite() counts.
    file.finish();
    file.commit();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    db->close();
    return ms;
}

double rawReads(const QString& libraryPath, const std::vector<int>& order)
{
    sqlite3* db = nullptr;
    sqlite3_open(libraryPath.toUtf8().constData(), &db);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* st = nullptr;
    // The explicit transaction holds one read lock over the loop, instead of taking and releasing
    // it for each query.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "select * from codeitems where id = ?", -1, &st, nullptr);
    qint64 bytes = 0;
    for (int id : order) {
        sqlite3_bind_int(st, 1, id);
        if (sqlite3_step(st) == SQLITE_ROW) {
            // Each column is fetched as text, so that SQLite really reads and converts the values.
            // The size is asked for after the text, because the conversion of a number such as the
            // id settles its length.
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const unsigned char* text = sqlite3_column_text(st, c);
                bytes += text ? sqlite3_column_bytes(st, c) : 0;
            }
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    // Using the sum shows up a run that matched no rows, whose time would mean nothing as a limit.
    if (bytes == 0)
        std::fprintf(stderr, "raw reads found nothing\n");
    return ms;
}

// The export's bytes written plainly, flushed to disk as the save file does at commit.
double rawWrite(const QByteArray& bytes, const QString& path)
{
    // Opening, fsync and close are all within the measured time.
    QElapsedTimer timer;
    timer.start();
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    qint64 done = 0;
    while (done < bytes.size()) {
        // At most 1 MiB is offered per call, and write() may take less, so the loop moves on by
        // the number of bytes it reports.
        const ssize_t n =
            ::write(fd, bytes.constData() + done, size_t(std::min<qint64>(bytes.size() - done, 1 << 20)));
        // Without this stop an error would keep the loop running for ever.
        if (n <= 0)
            break;
        done += n;
    }
    ::fsync(fd);
    ::close(fd);
    return double(timer.nsecsElapsed()) / 1e6;
}

double importRecords(const QString& libraryPath, const QString& filePath)
{
    // The library should be new and empty; main makes one for each round. The connection is opened
    // before the timer starts and closed after it is read.
    DbConnectionPtr db = DbConnection::open(libraryPath);
    QElapsedTimer timer;
    timer.start();
    CodeLibrary(db).importFile(filePath, QStringLiteral("0"));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    db->close();
    return ms;
}

// The reading part of the import alone: the file through the strict reader and the key map.
double readOnly(const QString& filePath)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(filePath);
    Exchange::openForReading(file);
    ExchangeReader reader(file);
    reader.readCount();
    ExchangeKeyMap keyMap;
    ExchangeRecord record;
    // Takes the place of the ids a database would assign, so the key map gets a value per record
    // without any library.
    qint32 nextKey = 1;
    while (reader.readNext(record)) {
        // The parent is looked up before the record's own key is added, so at that moment the map
        // holds only the keys of earlier records.
        keyMap.parentFor(reader.recordNumber(), record.itemKey, record.parentKey, QStringLiteral("0"));
        keyMap.add(reader.recordNumber(), record.itemKey, QString::number(nextKey++));
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// Does for each record the three statements of an import: insert at the top level, read the row
// back, then set its parent. The result is the yardstick for importRecords().
double rawStatements(const QString& libraryPath, const std::vector<SourceItem>& items)
{
    sqlite3* db = nullptr;
    sqlite3_open(libraryPath.toUtf8().constData(), &db);
    // Set before BEGIN, as the journal mode cannot change inside a transaction. With these values
    // the commit syncs both the rollback journal and the database file.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    QElapsedTimer timer;
    timer.start();
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO CodeItems (ParentID, Description, Code, Notes, Example) VALUES (?, ?, ?, ?, ?)", -1,
        &insert, nullptr);
    sqlite3_prepare_v2(db, "select * from codeitems where id = ?", -1, &select, nullptr);
    sqlite3_prepare_v2(db, "UPDATE CodeItems SET ParentID = ? WHERE ID = ?", -1, &update, nullptr);
    // Maps an id in items to the row id SQLite gave it. Ids start at 1 and index the vector
    // directly, so it needs at least items.size() + 1 places.
    std::vector<sqlite3_int64> newId(items.size() + 2, 0);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const SourceItem& item : items) {
        sqlite3_bind_int(insert, 1, 0);
        sqlite3_bind_text(insert, 2, item.description.constData(), int(item.description.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, item.code.constData(), int(item.code.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, item.notes.constData(), int(item.notes.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, item.example.constData(), int(item.example.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
        // Must be stored before any child comes up, since the children read this entry for their
        // update.
        newId[size_t(item.id)] = id;

        sqlite3_bind_int64(select, 1, id);
        // An id matches one row at most, so a single step is enough. The columns are fetched and
        // dropped to pay the cost of reading them.
        if (sqlite3_step(select) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(select); ++c)
                sqlite3_column_text(select, c);
        }
        sqlite3_reset(select);

        // Relies on pre-order. Item 13, the second child of item 1, finds newId[1] already filled;
        // a child standing before its parent would get 0 and land at the top level.
        sqlite3_bind_int64(update, 1, item.parentId == 0 ? 0 : newId[size_t(item.parentId)]);
        sqlite3_bind_int64(update, 2, id);
        sqlite3_step(update);
        sqlite3_reset(update);
    }
    // Committed before the time is taken, so the syncs to disk count towards the limit.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

// The export command's work below the window: the tree model filled from the library, its subtree from
// the root in the tree's order, each item written with its parent's node key.
double modelExport(const QString& libraryPath, const QString& filePath)
{
    DbConnectionPtr db = DbConnection::open(libraryPath);
    QElapsedTimer timer;
    timer.start();
    CodeLibrary library(db);
    CodeTreeModel tree;
    tree.fill(CodeLibrary(db).treeRows());
    const std::vector<qint64> ids = tree.subtreeIds(0);
    CodeLibrary::ExchangeExport file(library, filePath, qint32(ids.size()));
    for (const qint64 itemId : ids) {
        const qint64 parentId = tree.parentItemId(itemId);
        file.writeItem(QString::number(itemId), parentId == 0
                                                    ? QStringLiteral("ROOT")
                                                    : QStringLiteral("C") + QString::number(parentId));
    }
    file.finish();
    file.commit();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    db->close();
    return ms;
}

// The import command's work below the window: the import, then the tree model filled again.
double modelImport(const QString& libraryPath, const QString& filePath)
{
    DbConnectionPtr db = DbConnection::open(libraryPath);
    QElapsedTimer timer;
    timer.start();
    CodeLibrary(db).importFile(filePath, QStringLiteral("0"));
    CodeTreeModel tree;
    tree.fill(CodeLibrary(db).treeRows());
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    db->close();
    return ms;
}

QString newLibrary(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    // The names are used again in each round, so the old file has to go first. On the first round
    // there is none and remove() just returns false.
    QFile::remove(path);
    LibrarySchema::createEmptyLibrary(path);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    int count = 100000;
    bool model = false;
    for (int a = 1; a < argc; ++a) {
        if (qstrcmp(argv[a], "--model") == 0)
            model = true;
        else
            count = std::max(1, atoi(argv[a]));
    }

    QTemporaryDir dir;
    const std::vector<SourceItem> items = makeItems(count);
    const std::vector<int> order = preOrder(items);
    const QString source = newLibrary(dir, QStringLiteral("source.mdb"));
    fillLibrary(source, items);
    const QString exported = dir.filePath(QStringLiteral("export.trv"));
    const QString plain = dir.filePath(QStringLiteral("plain.trv"));

    // Five rounds, alternating, best of each: the machines are noisy.
    double exportMs = 1e300, readMs = 1e300, writeMs = 1e300, importMs = 1e300, statementsMs = 1e300;
    double readingMs = 1e300;
    for (int round = 0; round < 5; ++round) {
        readMs = std::min(readMs, rawReads(source, order));
        exportMs = std::min(exportMs, exportRecords(source, exported, items));
        QFile file(exported);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        writeMs = std::min(writeMs, rawWrite(bytes, plain));

        statementsMs =
            std::min(statementsMs, rawStatements(newLibrary(dir, QStringLiteral("raw.mdb")), items));
        importMs = std::min(importMs, importRecords(newLibrary(dir, QStringLiteral("target.mdb")), exported));
        readingMs = std::min(readingMs, readOnly(exported));
    }

    const double exportLimit = 2.0 * (readMs + writeMs);
    const double importLimit = 2.0 * statementsMs;
    std::printf("exchange benchmark: %d items, %d-byte texts, file %lld bytes\n", count, TextBytes,
                static_cast<long long>(QFileInfo(exported).size()));
    std::printf(
        "export (record objects + writer + save file): %9.1f ms; raw reads %.1f ms + plain write %.1f ms\n",
        exportMs, readMs, writeMs);
    std::printf("  ratio to raw reads + write: %.2fx (limit 2.00x), ratio to limit %.2f\n",
                exportMs / (readMs + writeMs), exportMs / exportLimit);
    std::printf("import (reader + key map + record objects):   %9.1f ms; raw statements %.1f ms\n", importMs,
                statementsMs);
    std::printf("  ratio to raw statements: %.2fx (limit 2.00x), ratio to limit %.2f\n",
                importMs / statementsMs, importMs / importLimit);
    std::printf("  of which reading the file (reader + key map): %.1f ms\n", readingMs);

    if (model) {
        const QString modelFile = dir.filePath(QStringLiteral("model.trv"));
        const double treeExport = modelExport(source, modelFile);
        const double treeImport = modelImport(newLibrary(dir, QStringLiteral("model.mdb")), modelFile);
        std::printf("export through the tree model (fill, subtree walk): %9.1f ms, %.2fx raw reads + write\n",
                    treeExport, treeExport / (readMs + writeMs));
        std::printf("import and the tree model's fill:                   %9.1f ms, %.2fx raw statements\n",
                    treeImport, treeImport / statementsMs);
    }
    return 0;
}
