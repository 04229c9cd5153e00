#pragma once

// The database adapter: the engine operations the record objects and commands need, over SQLite's C API.
// Every failure is thrown as TrovellaError with SQLite's result code and message (source "Database"),
// except a missing table (3078) and the adapter's own refusals (see TrovellaError.h numbers).

#include "DbKey.h"
#include "DbStatement.h"
#include "TrovellaError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

struct sqlite3;
class DbRecordset;
class DbConnection;
using DbConnectionPtr = std::shared_ptr<DbConnection>;

enum class DbRecordsetKind
{
    Dynaset, // updatable: edit and add rows of its one table
    Snapshot // read-only copy, read forward
};

// Engine type codes of the table-definition interface.
enum class DbType
{
    Long = 4,
    Date = 8,
    Text = 10,
    LongBinary = 11
};

constexpr int DbAutoIncrField = 16;

struct DbFieldDef
{
    QString name;
    DbType type = DbType::Text;
    int size = 0;       // text: characters; 0 means no limit
    int attributes = 0; // DbAutoIncrField
};

struct DbTableDef
{
    QString name;
    QList<DbFieldDef> fields;
};

// Which file a path named when it was opened (a link followed): its device and inode.
struct DbFileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const DbFileIdentity&, const DbFileIdentity&) = default;
};

class DbConnection : public std::enable_shared_from_this<DbConnection>
{
public:
    // Opens an existing library for reading and writing. A missing file, a folder, pipe, device or
    // socket (refused before it is opened, so it never blocks), a 0-byte file, a file that is not a
    // database, a truncated file, one locked by another connection or one that cannot be written is a
    // failure with a clear description; the file is never created or changed by a failed open.
    static DbConnectionPtr open(const QString& path);
    // Opens an existing library only to read it: the file, its journal and its folder are never
    // written (a hot journal left by a crash is refused, not rolled back) and a reader waits for a
    // writer only as long as the engine's readers must. The same refusals as open() otherwise.
    static DbConnectionPtr openForReading(const QString& path);

    // Makes a new, empty database file at path and opens it. Fails when anything is at path already;
    // never replaces a file.
    static DbConnectionPtr createNew(const QString& path);

    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // The file is no longer held afterwards. Later use of the connection fails.
    void close();
    bool isOpen() const;
    QString path() const;
    // The file opened, as it was when it was opened; for compactInPlace.
    DbFileIdentity fileIdentity() const;

    // A result set from statement text, its "?" bound to params in order (a key as dbKey gives it).
    // Prepared statements are reused for the same text.
    std::unique_ptr<DbRecordset> openRecordset(const QString& sql, const DbParams& params,
                                               DbRecordsetKind kind = DbRecordsetKind::Dynaset);
    std::unique_ptr<DbRecordset> openRecordset(const QString& sql,
                                               DbRecordsetKind kind = DbRecordsetKind::Dynaset)
    {
        return openRecordset(sql, DbParams(), kind);
    }
    // A table by name; 3078 when it does not exist.
    std::unique_ptr<DbRecordset> openTable(const QString& tableName);

    // A statement that returns no rows, its "?" bound to params in order.
    void execute(const QString& sql, const DbParams& params = {});

    bool tableExists(const QString& tableName);
    // Drops what the connection remembers of tables and statements' plans: for a caller that changed
    // the schema through handle().
    void forgetSchema();
    // Long -> INTEGER (with DbAutoIncrField: INTEGER PRIMARY KEY AUTOINCREMENT), Date -> DATETIME,
    // Text -> TEXT (a size becomes CHECK(length <= size)), LongBinary -> BLOB. No other key or index.
    // Long binary columns are placed after the others, so that a file can be streamed into its row
    // without the row ever being held in memory whole; columns are always used by name.
    void createTable(const DbTableDef& def);

    // Engine-wide transaction of this connection; every write in between belongs to it.
    void beginTrans();
    void commitTrans();
    void rollback();
    bool inTransaction() const;

    // Compacts the closed library at source into a new file at destination (VACUUM INTO), flushed to
    // disk, with the source's permission bits from its creation. The destination must not exist. The
    // source is not changed, except that a hot journal left by a crash is rolled back first, as an open
    // does: the copy holds what was committed.
    static void compactDatabase(const QString& sourcePath, const QString& destinationPath);

    // Compacts the closed library at libraryPath in place: VACUUM INTO a scratch file in the library's
    // folder, flush it, rename it over the library (atomic), flush the folder. At every instant one
    // complete copy of the library exists under its own name; the old file is replaced only by a complete,
    // flushed copy. scratchPath names the scratch file; when it is not in the library's folder or already
    // exists (it is then never touched), a unique hidden name beside the library is used instead.
    // On failure the scratch file is removed and the library is left as it was. Another connection that
    // holds the library locked makes it fail.
    static void compactInPlace(const QString& libraryPath, const QString& scratchPath);
    // The same, for the file that was opened only (`opened` is DbConnection::fileIdentity() of its
    // connection): when another file has taken the library's place meanwhile, or the file holds neither
    // CodeItems nor Bookmarks, it fails with a clear description and writes nothing. The overload
    // without an identity checks that the file is a library.
    // With WhenItPays the library is left as it is (and the answer is false) when compacting would
    // reclaim too little to be worth a rewrite (see compactionWouldPay); the checks of the file come
    // first all the same. Answers whether the library was compacted.
    enum class CompactWhen
    {
        Always,
        WhenItPays
    };
    static bool compactInPlace(const QString& libraryPath, const QString& scratchPath,
                               const DbFileIdentity& opened, CompactWhen when = CompactWhen::Always);
    // The bytes a compaction would certainly give back, from the file's header alone: its unused
    // (free-list) pages. Space left free inside used pages is not counted: finding it means reading the
    // whole file. -1 when the header cannot tell (no database file, or a hot journal or write-ahead log
    // beside it, whose pages the header does not count yet).
    static qint64 reclaimableBytes(const QString& libraryPath);
    // Whether a compaction pays: at least 1% of the file, or at least 1 MB, would be reclaimed, or the
    // header cannot tell.
    static bool compactionWouldPay(const QString& libraryPath);

    // Open beginTrans levels (nested levels are savepoints).
    int transactionDepth() const;

    sqlite3* handle() const;

    struct Impl; // opaque; the adapter's own helpers reach it

private:
    DbConnection();
    std::unique_ptr<Impl> d;
    friend class DbRecordset;
    friend class DbSavepoint;
};

// A transaction that rolls back when it goes out of scope without commit().
class DbTransaction
{
public:
    explicit DbTransaction(DbConnection& db);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;
    void commit();
    void rollback();

private:
    DbConnection& m_db;
    int m_depth = 0;
    bool m_done = false;
};

// A savepoint that takes its changes back unless released: all or nothing, inside a transaction or
// without one. Each has a name of its own, so they nest.
class DbSavepoint
{
public:
    explicit DbSavepoint(DbConnection& db);
    explicit DbSavepoint(DbConnection::Impl* conn);
    // On a connection the caller holds open, under a name of the caller's (the same name nests as
    // SQLite nests it), its failures named by failure.
    DbSavepoint(sqlite3* db, const QByteArray& name, const DbFailureSource& failure);
    ~DbSavepoint() { rollback(); }
    DbSavepoint(const DbSavepoint&) = delete;
    DbSavepoint& operator=(const DbSavepoint&) = delete;

    void release();
    // Takes the changes back; when the engine has already rolled the whole transaction back, the
    // savepoint is gone and nothing is left to do.
    void rollback() noexcept;

private:
    void exec(const QByteArray& sql);

    DbConnection::Impl* m_conn = nullptr;
    sqlite3* m_db = nullptr;
    DbFailureSource m_failure;
    QByteArray m_name;
    bool m_active = false;
};

class DbRecordset
{
public:
    ~DbRecordset(); // closes; an unfinished addNew/edit is dropped, leaving no row behind
    DbRecordset(const DbRecordset&) = delete;
    DbRecordset& operator=(const DbRecordset&) = delete;

    // An empty set is at its start and its end at once.
    bool isBof() const;
    bool isEof() const;
    void moveFirst();
    void moveNext();
    void moveLast();
    // After moveLast: the number of rows.
    int recordCount() const;

    // Names match without regard to case, "Table.Column" works on joins. SQL NULL reads as a null
    // QVariant. 3021 without a current row.
    QVariant value(const QString& field) const;
    // By position in the set's columns (0 .. fieldCount() - 1): for loops over many rows, which can
    // resolve their names once. fieldIndex answers -1 for a name the set does not have.
    int fieldIndex(const QString& field) const;
    int fieldCount() const;
    QVariant value(int index) const;
    // The column by position when the current row holds an integer there; nothing for any other
    // value (null, text, ...), which value(index) then reads. Saves a QVariant in long loops.
    std::optional<qint64> integerValue(int index) const;
    // Only between addNew/edit and update. The value is converted to the column's type; a text that
    // is not a number for a number column fails (3421).
    void setValue(const QString& field, const QVariant& value);

    // Long columns. Offsets and lengths in bytes.
    qint64 fieldSize(const QString& field) const;
    QByteArray getChunk(const QString& field, qint64 offset, qint64 length) const;
    // Text columns collect chunks in memory; for a binary column call reserveLongBinary first,
    // then the chunks fill it in order without holding it whole.
    void appendChunk(const QString& field, const QByteArray& chunk);
    // Writes the row at once with totalLength bytes reserved in field (refused over the engine's limit
    // for one value, FileTooLarge); appendChunk then fills them in place. Set every other column first:
    // a column set afterwards makes update() rewrite the row, the long value with it.
    void reserveLongBinary(const QString& field, qint64 totalLength);

    void addNew();
    void edit();
    // Writes the added or edited row; only the columns set since addNew/edit are written.
    // A failed update leaves no trace of the row in the file.
    void update();
    void cancelUpdate();
    // Makes the row written by the last update current (to read its auto-number ID).
    void moveToLastModified();

    void close();

    struct Impl; // opaque

private:
    DbRecordset();
    std::unique_ptr<Impl> d;
    friend class DbConnection;
};
