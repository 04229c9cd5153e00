/*
 * Opens, creates and closes SQLite library files and runs record sets, statements, table creation
 * and nested transactions on them. A connection comes from one of three factories, which prove or
 * create the file first and then hand the engine handle and the file's identity to a shared
 * connection object. Statements are borrowed from per-text pools, and table facts and plans are
 * cached until the schema changes through the connection. Transactions are counted by depth: level
 * one is a real transaction, deeper levels are savepoints. The guard classes undo their level on
 * scope exit unless it was committed or released, so they must end in reverse order of creation.
 */
#include "Database.h"
#include "FileName.h"

#include <QCoreApplication>

#include "DbConnectionImpl.h"
#include "DbRecordsetImpl.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DbDetail;

namespace {

[[noreturn]] void failReadOnly(const QString& path)
{
    fail(SQLITE_READONLY, QCoreApplication::translate(
                              "Database", "The library '%1' is read-only; it cannot be opened for changes.")
                              .arg(describePath(path)));
}

[[noreturn]] void failNotInTransaction()
{
    fail(NotInTransaction,
         QCoreApplication::translate(
             "Database", "You tried to commit or roll back a transaction without first beginning one."));
}

// The file is looked at once more after the open: one that took the checked file's place meanwhile is
// refused, not adopted.
void failIfReplaced(const QString& absolute, const DbFileIdentity& identity, const QString& path)
{
    if (identityAt(absolute) != identity)
        fail(SQLITE_CANTOPEN,
             QCoreApplication::translate("Database",
                                         "The library '%1' was replaced by another file while it was being "
                                         "opened; it was not opened.")
                 .arg(describePath(path)));
}

} // namespace

DbConnection::DbConnection() : d(std::make_unique<Impl>()) {}

// Takes ownership of the handle. The result is held by a shared pointer from the start, which
// openRecordset relies on when it calls shared_from_this.
DbConnectionPtr DbConnection::Impl::adopt(DbHandle db, const QString& absolute,
                                          const DbFileIdentity& identity)
{
    DbConnectionPtr conn(new DbConnection());
    conn->d->db = std::move(db);
    conn->d->path = absolute;
    conn->d->identity = identity;
    return conn;
}

DbConnection::~DbConnection()
{
    close();
}

DbConnectionPtr DbConnection::open(const QString& path)
{
    // Taken before the engine touches the path, as the reference for failIfReplaced at the end;
    // taken later, it could already describe a substituted file.
    const DbFileIdentity identity = checkLibraryFile(path);
    const QFileInfo fi(path);
    const QString absolute = fi.absoluteFilePath();
    if (::access(FileName::encode(absolute).constData(), W_OK) != 0)
        failReadOnly(path);
    // The rollback journal is created and deleted beside the library, so a writable file in a
    // folder without write and search permission still could not be changed.
    if (::access(FileName::encode(fi.absolutePath()).constData(), W_OK | X_OK) != 0)
        fail(SQLITE_READONLY,
             QCoreApplication::translate(
                 "Database",
                 "The folder of the library '%1' cannot be written, so changes could not be saved "
                 "safely.")
                 .arg(describePath(path)));

    // SQLITE_OPEN_NOMUTEX drops the engine's own locking of the connection, so two threads must
    // not use it at the same time.
    auto db = openRaw(absolute, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX);
    sqlite3* h = db.get();
    // A read-write open falls back to read-only when the system refuses writing and still reports
    // success, so the mode has to be asked for.
    if (sqlite3_db_readonly(h, "main") == 1)
        failReadOnly(path);
    // Reading the schema proves the file is a database; a write lock taken and dropped at once proves
    // no one else holds it.
    if (sqlite3_exec(h, "select count(*) from sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(h, path);
    if (sqlite3_exec(h, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(h, path);
    if (sqlite3_exec(h, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(h, path);
    if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(h, path);
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    if (sqlite3_db_readonly(h, "main") == 1)
        failReadOnly(path);

    failIfReplaced(absolute, identity, path);
    return Impl::adopt(std::move(db), absolute, identity);
}

DbConnectionPtr DbConnection::openForReading(const QString& path)
{
    const DbFileIdentity identity = checkLibraryFile(path);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    auto db = openRaw(absolute, SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX);
    sqlite3* h = db.get();
    // Reading the schema proves the file is a database.
    if (sqlite3_exec(h, "select count(*) from sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
        failOpen(h, path);
    failIfReplaced(absolute, identity, path);
    return Impl::adopt(std::move(db), absolute, identity);
}

DbConnectionPtr DbConnection::createNew(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // O_EXCL joins the test for an existing file and the creation in one step, so no other process
    // can slip a file in between.
    const int fd =
        ::open(FileName::encode(absolute).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved at once, because building the message may make calls that overwrite errno.
        const int err = errno;
        fail(err == EEXIST ? DatabaseExists : ErrorNumber::FileFailure,
             err == EEXIST
                 ? QCoreApplication::translate("Database", "The database '%1' already exists.")
                       .arg(describePath(path))
                 : QCoreApplication::translate("Database", "The database '%1' cannot be created: %2")
                       .arg(describePath(path), QString::fromLocal8Bit(std::strerror(err))));
    }
    struct stat st;
    // Asked of the descriptor, not the path, so the identity is that of the file just created even
    // if the path is changed afterwards.
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    try {
        auto db = openRaw(absolute, SQLITE_OPEN_READWRITE | SQLITE_OPEN_PRIVATECACHE);
        // Large pages: stored files stream in and out with few system calls; before the first table.
        sqlite3_exec(db.get(), "PRAGMA page_size=65536", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db.get(), "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            failFromDb(db.get(), describePath(path));
        return Impl::adopt(std::move(db), absolute,
                           known ? DbFileIdentity{quint64(st.st_dev), quint64(st.st_ino)} : DbFileIdentity{});
    } catch (...) {
        // O_EXCL guaranteed that this call created the file, so a failed set-up deletes no library
        // that existed before. The path is free again for another try.
        FileName::remove(absolute);
        throw;
    }
}

void DbConnection::close()
{
    if (!d->db)
        return;
    // The caches hold prepared statements, directly or through a plan's pool, and are emptied
    // while the connection still exists. A second close() returns above and does nothing.
    d->pools.clear();
    d->plans.clear();
    d->tables.clear();
    // Autocommit is off while a transaction or an outer savepoint is open. With statements still
    // unfinished, the engine would put off its own rollback and keep the lock until the last one
    // ends.
    if (!sqlite3_get_autocommit(d->db.get()))
        sqlite3_exec(d->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    d->transDepth = 0;
    // Sets still open finish their statements later; close_v2 lets go of the file when they do.
    d->db.reset();
}

bool DbConnection::isOpen() const
{
    return d->db != nullptr;
}

QString DbConnection::path() const
{
    return d->path;
}

DbFileIdentity DbConnection::fileIdentity() const
{
    return d->identity;
}

sqlite3* DbConnection::handle() const
{
    // Null after close(), whereas Impl::handle() throws ConnectionClosed.
    return d->db.get();
}

std::unique_ptr<DbRecordset> DbConnection::openRecordset(const QString& sql, const DbParams& params,
                                                         DbRecordsetKind kind)
{
    // Called only for its check: a closed connection fails here, before a set is built.
    d->handle();
    std::unique_ptr<DbRecordset> rs(new DbRecordset());
    DbRecordset::Impl& r = *rs->d;
    r.owner = shared_from_this();
    r.conn = d.get();

    DynasetPlanPtr plan;
    // A snapshot never asks for a plan. A dynaset whose text yields none falls through to the live
    // statement below, as a snapshot does.
    if (kind == DbRecordsetKind::Dynaset)
        plan = d->plan(sql);
    if (plan) {
        r.dynaset = true;
        r.plan = plan;
        // When the key is the rowid, no query runs yet: a literal key of 7, or a single qint64
        // parameter of 7, is just stored as unresolvedKey. A parameter of another type, such as
        // int, takes the keyset query instead.
        if (plan->keyIsRowid) {
            if (plan->literalKey) {
                r.unresolvedKey = *plan->literalKey;
                return rs;
            }
            if (params.size() == 1 && params[0].typeId() == QMetaType::LongLong) {
                r.unresolvedKey = params[0].toLongLong();
                return rs;
            }
        }
        // Collects only the rowids of the matching rows; the rows' other columns are not read
        // here. The lease ends with this block and gives the statement back to the plan's pool.
        Lease q(d.get(), plan->keysetPool);
        if (plan->literalKey)
            checkBind(d->handle(), sqlite3_bind_int64(q.get(), 1, *plan->literalKey));
        else
            bindParams(q.get(), params);
        int rc;
        while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
            DbRecordset::Impl::Row row;
            row.rowid = sqlite3_column_int64(q.get(), 0);
            r.keyset.push_back(std::move(row));
        }
        // Anything but SQLITE_DONE means the loop stopped early; a partial keyset would look like
        // a complete, shorter result.
        if (rc != SQLITE_DONE)
            failFromDb(d->handle());
        return rs;
    }

    // The set keeps this lease itself, so the statement stays out of its pool for as long as the
    // set reads from it.
    r.live.emplace(d.get(), sql);
    bindParams(r.live->get(), params);
    r.result = r.live->statement().columns();
    r.dates.resize(r.result->kinds.size());
    r.liveStep();
    return rs;
}

std::unique_ptr<DbRecordset> DbConnection::openTable(const QString& tableName)
{
    // Looked up first, so that a missing table fails as TableNotFound and not as a general SQL
    // error.
    const TableInfoPtr t = d->tableInfo(tableName);
    return openRecordset(QStringLiteral("select * from ") + t->name);
}

void DbConnection::execute(const QString& sql, const DbParams& params)
{
    sqlite3* db = d->handle();
    // The lease resets the statement and clears its bindings on every way out, so a failed run
    // leaves no parameter values for the next user of the same text.
    Lease q(d.get(), sql);
    bindParams(q.get(), params);
    stepDone(db, q.get());
}

DbSavepoint::DbSavepoint(DbConnection& db) : DbSavepoint(db.d.get()) {}

DbSavepoint::DbSavepoint(DbConnection::Impl* conn) : m_conn(conn)
{
    // The counter only grows, so names such as trovella_sp_1 and trovella_sp_2 never repeat on a
    // connection and ROLLBACK TO cannot hit a different savepoint.
    m_name = "trovella_sp_" + QByteArray::number(++conn->savepointCounter);
    m_conn->exec(QByteArray("SAVEPOINT " + m_name).constData());
    m_active = true;
}

DbSavepoint::DbSavepoint(sqlite3* db, const QByteArray& name, const DbFailureSource& failure)
    : m_db(db), m_failure(failure), m_name(name)
{
    exec("SAVEPOINT " + m_name);
    m_active = true;
}

void DbSavepoint::exec(const QByteArray& sql)
{
    // The constructor used decides the route: with an Impl a failure is thrown by the connection,
    // with a bare handle it is raised through m_failure.
    if (m_conn) {
        m_conn->exec(sql.constData());
        return;
    }
    if (const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
        m_failure.raise(m_db, rc);
}

void DbSavepoint::release()
{
    if (!m_active)
        return;
    // If RELEASE throws, m_active stays true and the destructor still takes the changes back.
    exec("RELEASE " + m_name);
    m_active = false;
}

void DbSavepoint::rollback() noexcept
{
    if (!m_active || (m_conn && !m_conn->db))
        return;
    // Cleared before the statements run, so the destructor does not repeat an explicit rollback.
    // Their results are ignored because this function must not throw.
    m_active = false;
    sqlite3* db = m_conn ? m_conn->db.get() : m_db;
    sqlite3_exec(db, QByteArray("ROLLBACK TO " + m_name).constData(), nullptr, nullptr, nullptr);
    // ROLLBACK TO undoes the changes but leaves the savepoint on the stack; RELEASE removes it
    // and, if it was the outermost one, ends the transaction it had opened.
    sqlite3_exec(db, QByteArray("RELEASE " + m_name).constData(), nullptr, nullptr, nullptr);
}

bool DbConnection::tableExists(const QString& tableName)
{
    try {
        d->tableInfo(tableName);
        return true;
    } catch (const TrovellaError& e) {
        // Only a missing table means false; any other failure is passed on, so that a locked or
        // damaged file is not mistaken for one without the table.
        if (e.number() == ErrorNumber::TableNotFound)
            return false;
        throw;
    }
}

void DbConnection::forgetSchema()
{
    d->tables.clear();
    d->plans.clear();
}

void DbConnection::createTable(const DbTableDef& def)
{
    sqlite3* db = d->handle();
    if (def.name.isEmpty() || def.fields.isEmpty())
        fail(SQLITE_ERROR,
             QCoreApplication::translate("Database", "A table needs a name and at least one field."));
    // Long binary columns go last. SQLite can stream a value into a row only when nothing but empty
    // columns follows it in the row's record; any later value makes it build the whole record, the
    // whole file included, in memory on every write.
    QList<DbFieldDef> fields;
    // Two passes keep the given order within each group: Id, Data (long binary), Name becomes Id,
    // Name, Data.
    for (const DbFieldDef& f : def.fields)
        if (f.type != DbType::LongBinary)
            fields << f;
    for (const DbFieldDef& f : def.fields)
        if (f.type == DbType::LongBinary)
            fields << f;
    QStringList cols;
    for (const DbFieldDef& f : fields) {
        QString c = quoted(f.name) + QLatin1Char(' ');
        switch (f.type) {
        case DbType::Long:
            // INTEGER PRIMARY KEY, spelled exactly so, makes the column another name for the
            // rowid; AUTOINCREMENT keeps numbers of deleted rows from being given out again.
            c += (f.attributes & DbAutoIncrField) ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                  : QStringLiteral("INTEGER");
            break;
        case DbType::Date:
            c += QStringLiteral("DATETIME");
            break;
        case DbType::Text:
            c += QStringLiteral("TEXT");
            // SQLite names the failed constraint in its error, so the name doubles as the message:
            // a field Title of size 50 gets a constraint called "Title takes at most 50
            // characters". Size 0 adds no check.
            if (f.size > 0)
                c +=
                    QStringLiteral(" CONSTRAINT %1 CHECK(length(%2) <= %3)")
                        .arg(quoted(QStringLiteral("%1 takes at most %2 characters").arg(f.name).arg(f.size)),
                             quoted(f.name))
                        .arg(f.size);
            break;
        case DbType::LongBinary:
            c += QStringLiteral("BLOB");
            break;
        }
        cols << c;
    }
    const QString sql = QStringLiteral("CREATE TABLE ") + quoted(def.name) + QStringLiteral(" (") +
                        cols.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        failFromDb(db);
    // Facts and plans gathered before the new table may no longer hold, so they are looked up
    // again on next use.
    d->tables.clear();
    d->plans.clear();
}

void DbConnection::beginTrans()
{
    sqlite3* db = d->handle();
    if (d->transDepth == 0) {
        // Autocommit off at depth 0 means that something else opened a transaction, such as a
        // DbSavepoint standing alone or a statement run through handle(). BEGIN cannot nest, so it
        // is refused here.
        if (!sqlite3_get_autocommit(db))
            fail(SQLITE_ERROR, QCoreApplication::translate("Database", "A transaction is already active."));
        // IMMEDIATE takes the write lock now, so a rival writer shows up here and not halfway
        // through the changes.
        d->exec("BEGIN IMMEDIATE");
    } else {
        // The name uses the depth before the increment: the second level is trovella_trans_1 and
        // raises the depth to 2. Commit and rollback decrement first and so arrive at the same
        // name.
        d->exec(QByteArray("SAVEPOINT trovella_trans_" + QByteArray::number(d->transDepth)).constData());
    }
    ++d->transDepth;
}

void DbConnection::commitTrans()
{
    sqlite3* db = d->handle();
    if (d->transDepth == 0)
        failNotInTransaction();
    if (sqlite3_get_autocommit(db)) {
        // The engine gave the transaction up after a failure (disk full, I/O error): nothing to commit.
        d->transDepth = 0;
        fail(SQLITE_ABORT, QCoreApplication::translate(
                               "Database", "The transaction was rolled back by the engine after a failure; "
                                           "its changes were not saved."));
    }
    --d->transDepth;
    if (d->transDepth == 0) {
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            // Code and message are copied before ROLLBACK, which would overwrite them. A COMMIT
            // refused as busy leaves the transaction open, so it has to be ended here to match the
            // depth of 0.
            const int code = sqlite3_extended_errcode(db);
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            fail(code, msg);
        }
    } else {
        d->exec(QByteArray("RELEASE trovella_trans_" + QByteArray::number(d->transDepth)).constData());
    }
}

void DbConnection::rollback()
{
    sqlite3* db = d->handle();
    if (d->transDepth == 0)
        failNotInTransaction();
    --d->transDepth;
    // The engine has already undone the whole transaction, every nested level with it, so a depth
    // of 3 drops straight to 0. That is what the caller wanted, so nothing is thrown, unlike in
    // commitTrans.
    if (sqlite3_get_autocommit(db)) {
        d->transDepth = 0;
        return;
    }
    if (d->transDepth == 0) {
        d->exec("ROLLBACK");
    } else {
        const QByteArray name = "trovella_trans_" + QByteArray::number(d->transDepth);
        d->exec(QByteArray("ROLLBACK TO " + name).constData());
        d->exec(QByteArray("RELEASE " + name).constData());
    }
}

bool DbConnection::inTransaction() const
{
    // Counts beginTrans levels only: a transaction opened by a DbSavepoint alone answers false.
    return d->db && d->transDepth > 0;
}

int DbConnection::transactionDepth() const
{
    return d->transDepth;
}

// ---------------------------------------------------------------------------------------------------------

DbTransaction::DbTransaction(DbConnection& db) : m_db(db)
{
    m_db.beginTrans();
    // Read after beginTrans, so it is this guard's own level, 1 for the outermost.
    m_depth = m_db.transactionDepth();
}

DbTransaction::~DbTransaction()
{
    if (m_done)
        return;
    try {
        // Rolls back only while its own level is the innermost. If a guard of level 2 finds depth
        // 1, its level has already ended, and a rollback would undo the outer one.
        if (m_db.isOpen() && m_db.transactionDepth() == m_depth)
            m_db.rollback();
    } catch (...) {
    }
}

void DbTransaction::commit()
{
    // Set before the call because a failed outermost COMMIT is rolled back by commitTrans itself,
    // which leaves the destructor nothing to undo.
    m_done = true;
    m_db.commitTrans();
}

void DbTransaction::rollback()
{
    m_done = true;
    m_db.rollback();
}
