#pragma once

// What the fault tests share: a library with something in every table, a digest of everything a user
// keeps in it, the engine's own integrity check, and the record-level operations the window runs.

#include "CBookmark.h"
#include "CCodeItem.h"
#include "CFileObject.h"
#include "Database.h"
#include "ExchangeFile.h"
#include "LibrarySchema.h"
#include "ReclaimableSpace.h"
#include "SearchIndex.h"
#include "SearchIndexBuild.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace Faults {

// Opens with the plain "unix" VFS, so that looking at a library never counts as a step of the shim.
// Read-write without create: a hot journal left by a killed process is rolled back first, as the
// program's next open does.
class RawDb
{
public:
    explicit RawDb(const QString& path)
    {
        if (!QFileInfo(path).isFile()) {
            m_error = QStringLiteral("no file at ") + path;
            return;
        }
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, "unix") !=
            SQLITE_OK)
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    }
    ~RawDb() { sqlite3_close_v2(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    sqlite3* handle() const { return m_error.isEmpty() ? m_db : nullptr; }
    QString error() const { return m_error; }
    void setError() { m_error = QString::fromUtf8(sqlite3_errmsg(m_db)); }

    // Rows of a statement, each value as type tag and bytes; an error text when it fails.
    bool rows(const char* sql, const std::function<void(sqlite3_stmt*)>& onRow)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            setError();
            return false;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            onRow(st);
        if (rc != SQLITE_DONE)
            setError();
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3* m_db = nullptr;
    QString m_error;
};

// SHA-256 over every table's definition and every row of it in rowid order, stored bytes included.
// Columns named in ignored ("CodeFiles.DateAdded") are left out: they hold the time of the run. The
// search index's tables (CodeSearch...) are left out too: the program builds them from the others
// whenever it opens a library, so they are no part of what a user keeps.
// Answers "error: ..." when the file cannot be read as a library.
inline QString libraryDigest(const QString& path, const QStringList& ignored = {})
{
    RawDb db(path);
    if (!db.handle())
        return QStringLiteral("error: ") + db.error();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QList<QPair<QString, QByteArray>> tables;
    if (!db.rows("select name, sql from sqlite_schema where type = 'table' and name not like 'CodeSearch%' "
                 "order by name",
                 [&](sqlite3_stmt* st) {
                     tables.append(
                         {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                          QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))});
                 }))
        return QStringLiteral("error: ") + db.error();
    for (const auto& [name, sql] : tables) {
        hash.addData(name.toUtf8());
        hash.addData(sql);
        const QByteArray select = "select * from \"" + name.toUtf8() + "\" order by rowid";
        const bool ok = db.rows(select.constData(), [&](sqlite3_stmt* st) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const QString column =
                    name + QLatin1Char('.') + QString::fromUtf8(sqlite3_column_name(st, c));
                if (ignored.contains(column, Qt::CaseInsensitive))
                    continue;
                const int type = sqlite3_column_type(st, c);
                const char tag = char('0' + type);
                hash.addData(QByteArrayView(&tag, 1));
                const void* blob = sqlite3_column_blob(st, c);
                const int size = sqlite3_column_bytes(st, c);
                hash.addData(QByteArray(QByteArray::number(size) + ':'));
                if (blob && size > 0)
                    hash.addData(QByteArrayView(static_cast<const char*>(blob), size));
            }
            hash.addData(QByteArrayView("\n", 1));
        });
        if (!ok)
            return QStringLiteral("error: ") + db.error();
    }
    return QString::fromLatin1(hash.result().toHex());
}

// "ok", or what the engine found wrong.
inline QString quickCheck(const QString& path)
{
    RawDb db(path);
    if (!db.handle())
        return QStringLiteral("error: ") + db.error();
    QStringList lines;
    if (!db.rows("pragma quick_check", [&](sqlite3_stmt* st) {
            lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }))
        return QStringLiteral("error: ") + db.error();
    return lines.join(QLatin1Char('\n'));
}

// Every name in a folder, hidden ones too, sorted.
inline QStringList folderEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Bytes that differ from position to position, so a page written in the wrong place shows.
inline QByteArray patternBytes(qint64 size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed);
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

inline QString addItem(const DbConnectionPtr& db, const QString& parent, const QString& description,
                       const QString& code = {}, const QString& notes = {}, const QString& example = {})
{
    CCodeItem item;
    item.Initialise(db, QString());
    item.setDescription(description);
    item.setParentKey(parent);
    item.setCode(code);
    item.setNotes(notes);
    item.setExample(example);
    item.Commit();
    return item.Key();
}

inline void addBookmark(const DbConnectionPtr& db, const QString& itemKey, const QString& text)
{
    CBookmark b;
    b.Initialise(db, QString());
    b.setCodeItemKey(itemKey);
    b.setDescription(text);
    b.Commit();
}

inline QString storeFile(const DbConnectionPtr& db, const QString& itemKey, const QString& path)
{
    CFileObject f;
    f.Initialise(db, QString());
    f.setCodeID(itemKey);
    f.setStoredFile(path);
    f.Commit();
    return f.Key();
}

// Keys of the fixture's items, by role.
struct Fixture
{
    QString topA, childA1, grandchildA1, childA2, topB, topC;
};

// A library with items on three levels, long and non-Latin texts, bookmarks and stored files of
// 0, 16385 and 20000 bytes. Files to store are written into work first.
inline Fixture buildFixtureLibrary(const QString& path, const QString& work)
{
    if (!LibrarySchema::createEmptyLibrary(path))
        throw TrovellaError(0, QStringLiteral("Faults::buildFixtureLibrary"),
                            QStringLiteral("no library made"));
    DbConnectionPtr db = DbConnection::open(path);
    LibrarySchema::CheckDBVersion(*db); // the version row the window's first open adds
    Fixture f;
    const QString longCode =
        QString(40000, QLatin1Char('x')) + QStringLiteral(" \u00e4\u00f6\u00fc \u20ac \u65e5\u672c");
    f.topA = addItem(db, QStringLiteral("0"), QStringLiteral("Top A"), longCode, QStringLiteral("notes A"),
                     QStringLiteral("usage A"));
    f.childA1 = addItem(db, f.topA, QStringLiteral("A child 1"), QStringLiteral("int a1;"));
    f.grandchildA1 = addItem(db, f.childA1, QStringLiteral("A grandchild"), QStringLiteral("int g;"),
                             QStringLiteral("\u0444\u0430\u0439\u043b"));
    f.childA2 = addItem(db, f.topA, QStringLiteral("A child 2"));
    f.topB = addItem(db, QStringLiteral("0"), QStringLiteral("Top B"), QStringLiteral("void b();"));
    f.topC = addItem(db, QStringLiteral("0"), QStringLiteral("Top C"));
    addBookmark(db, f.childA2, QStringLiteral("see child 2"));
    addBookmark(db, f.topB, QStringLiteral("see B"));
    addBookmark(db, f.grandchildA1, QStringLiteral("deep"));
    const QList<QPair<QString, qint64>> files = {{QStringLiteral("empty.txt"), 0},
                                                 {QStringLiteral("page-and-one.bin"), 16385},
                                                 {QStringLiteral("b.dat"), 20000}};
    for (int i = 0; i < files.size(); ++i) {
        const QString file = work + QLatin1Char('/') + files[i].first;
        writeFile(file, patternBytes(files[i].second, i));
        storeFile(db, i < 2 ? f.childA1 : f.topB, file);
    }
    db->close();
    if (!leaveSpaceToReclaim(path)) // so that the exit compaction runs
        throw TrovellaError(0, QStringLiteral("Faults::buildFixtureLibrary"),
                            QStringLiteral("no free pages"));
    return f;
}

// An exchange file of three items on three levels, one with a text past 32768 bytes.
inline void writeExchangeFixture(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TrovellaError(0, QStringLiteral("Faults::writeExchangeFixture"), path);
    ExchangeWriter w(f);
    w.writeCount(3);
    ExchangeRecord r;
    r.description = QStringLiteral("Imported top");
    r.itemKey = QStringLiteral("100");
    r.parentKey = QStringLiteral("0");
    r.code = QString(40000, QLatin1Char('i'));
    w.writeRecord(r);
    r.description = QStringLiteral("Imported child");
    r.itemKey = QStringLiteral("101");
    r.parentKey = QStringLiteral("100");
    r.code = QStringLiteral("child code");
    r.notes = QStringLiteral("caf\u00e9");
    w.writeRecord(r);
    r.description = QStringLiteral("Imported grandchild");
    r.itemKey = QStringLiteral("102");
    r.parentKey = QStringLiteral("101");
    w.writeRecord(r);
}

// What DeleteCodeItem does to the rows: the item, then each descendant, parent before children, through
// record objects, all inside one transaction that a failure rolls back.
inline void deleteSubtree(const DbConnectionPtr& db, const QString& key)
{
    QHash<QString, QStringList> children;
    {
        auto rs = db->openRecordset(QStringLiteral("select * from codeitems order by parentid"),
                                    DbRecordsetKind::Snapshot);
        while (!rs->isEof()) {
            children[rs->value(QStringLiteral("ParentID")).toString()]
                << rs->value(QStringLiteral("ID")).toString();
            rs->moveNext();
        }
    }
    const std::function<void(const QString&)> deleteChildItems = [&](const QString& k) {
        CCodeItem item;
        item.Initialise(db, k);
        item.Delete();
        item.Commit();
        for (const QString& child : children.value(k))
            deleteChildItems(child);
    };
    db->beginTrans();
    try {
        deleteChildItems(key);
        db->commitTrans();
    } catch (...) {
        try {
            if (db->inTransaction())
                db->rollback();
        } catch (...) {
            // The failure that stopped the delete is the one to report.
        }
        throw;
    }
}

// Empty when the library's search index, brought up to date, answers a table of queries over the
// fixture's texts as a scan of the texts does; else what differs.
inline QString searchProblem(DbConnection& db)
{
    SearchIndex index(db);
    // What a failed command left open is given up, as the program's next start would find it.
    if (sqlite3_get_autocommit(db.handle()) == 0)
        sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    // The window's open: the index's job checks, repairs or builds it anew.
    const auto outcome = SearchIndexBuild::run(db.path(), db.fileIdentity());
    if (outcome.kind != SearchIndexBuild::Outcome::Ready)
        return QStringLiteral("the index cannot be brought up to date: ") + outcome.description;
    if (!index.exists() || index.pendingCount() != 0)
        return QStringLiteral("the index is not current");
    for (const char* input : {"child", "top", "int", "xxxxx", "\u0444\u0430\u0439", "imported", "caf\u00e9",
                              "b.dat", "page-and", "notes a", "\"a child\""}) {
        const auto query = SearchText::parseQuery(QString::fromUtf8(input));
        const auto found = index.find(query, 1000);
        const auto scanned = index.scan(query, 1000);
        QList<qint64> a, b;
        for (const auto& hit : found.hits)
            a.append(hit.id);
        for (const auto& hit : scanned.hits)
            b.append(hit.id);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (!found.usedIndex || a != b)
            return QStringLiteral("'%1': the index does not answer as the scan")
                .arg(QString::fromUtf8(input));
    }
    return {};
}

} // namespace Faults
