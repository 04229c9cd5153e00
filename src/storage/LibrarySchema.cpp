/*
 * Creates new library files and mends what an existing one lacks. Two paths do the mending.
 * CheckDBVersion and CheckCodeFilesTable add a missing table of the library itself through
 * DbConnection's table calls, working from the same definitions createEmptyLibrary uses.
 * checkProgramObjects handles the program's extra tables, indexes and triggers in plain SQL:
 * lookUp reads what the file holds, stepFor chooses a step, and drop, make or the object's own
 * rebuild carries it out. A new library is built under a temporary name and given its real name
 * only once complete.
 */
#include "LibrarySchema.h"
#include "DbStatement.h"
#include "FileName.h"

#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace LibrarySchema {

namespace {

DbTableDef versionTable()
{
    return {QStringLiteral("CodeDBVersion"), {{QStringLiteral("Version"), DbType::Text, 0, 0}}};
}

// Serves both createEmptyLibrary and CheckCodeFilesTable, so a mended library gets the same
// columns as a new one.
DbTableDef codeFilesTable()
{
    return {QStringLiteral("CodeFiles"),
            {{QStringLiteral("ID"), DbType::Long, 0, DbAutoIncrField},
             {QStringLiteral("CodeID"), DbType::Long, 0, 0},
             {QStringLiteral("Description"), DbType::Text, 50, 0},
             {QStringLiteral("File"), DbType::LongBinary, 0, 0},
             {QStringLiteral("OrigDateTime"), DbType::Date, 0, 0},
             {QStringLiteral("DateAdded"), DbType::Date, 0, 0}}};
}

DbTableDef codeItemsTable()
{
    return {QStringLiteral("CodeItems"),
            {{QStringLiteral("ID"), DbType::Long, 0, DbAutoIncrField},
             {QStringLiteral("ParentID"), DbType::Long, 0, 0},
             {QStringLiteral("Description"), DbType::Text, 0, 0},
             {QStringLiteral("Code"), DbType::Text, 0, 0},
             {QStringLiteral("Notes"), DbType::Text, 0, 0},
             {QStringLiteral("Example"), DbType::Text, 0, 0}}};
}

DbTableDef bookmarksTable()
{
    return {QStringLiteral("Bookmarks"),
            {{QStringLiteral("ID"), DbType::Long, 0, DbAutoIncrField},
             {QStringLiteral("CodeID"), DbType::Long, 0, 0},
             {QStringLiteral("Description"), DbType::Text, 0, 0}}};
}

// Adds the version table with its one row; all of it or nothing.
void repairVersionTable(DbConnection& db)
{
    DbTransaction trans(db);
    db.createTable(versionTable());
    auto table = db.openTable(QStringLiteral("CodeDBVersion"));
    table->addNew();
    table->setValue(QStringLiteral("Version"), VersionText);
    table->update();
    table->close();
    trans.commit();
}

// ---- the program's own objects

const QString SchemaSource = QStringLiteral("LibrarySchema");
// Where a table of the wrong shape keeps its rows while it is made anew.
const QString SalvageTable = QStringLiteral("temp.trovella_salvage");

// Reads the handle's last error, so it must be called before any other call on that handle, which
// could overwrite the code and the message.
[[noreturn]] void engineFailure(sqlite3* handle)
{
    throw TrovellaError(sqlite3_extended_errcode(handle), SchemaSource,
                        QString::fromUtf8(sqlite3_errmsg(handle)));
}

// Nothing is bound here: a name that comes from the file must go through quotedName before it is
// put into the text.
void run(sqlite3* handle, const QString& sql)
{
    if (sqlite3_exec(handle, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        engineFailure(handle);
}

// Doubles the quotes inside the name, so a"b becomes "a""b" and cannot end the identifier early.
// The name is taken by value because replace changes it in place.
QString quotedName(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// What the file holds under a name: names of tables, indexes, triggers and views share one space.
struct Found
{
    bool present = false;
    QString type;
    QString name;
    QString sql;
};

Found lookUp(sqlite3* handle, const QString& name)
{
    // Looks in main only, so a temporary object of the same name is not found. SQLite ignores case
    // in names, hence NOCASE.
    DbStatement q(handle, "SELECT type, name, sql FROM main.sqlite_schema WHERE name = ?1 COLLATE NOCASE",
                  DbFailureSource{SchemaSource, false});
    q.bind(1, name);
    Found found;
    if (q.step())
        found = {true, q.text(0), q.text(1), q.text(2)};
    return found;
}

// The words must match the type column of sqlite_schema, since stepFor compares the two. A view
// matches none of them and is therefore remade.
QString typeText(ProgramObject::Kind kind)
{
    switch (kind) {
    case ProgramObject::Kind::Table:
        return QStringLiteral("table");
    case ProgramObject::Kind::Index:
        return QStringLiteral("index");
    case ProgramObject::Kind::Trigger:
        return QStringLiteral("trigger");
    }
    return {};
}

// Remake drops and creates the object; Mend keeps the table and puts only its rows right.
enum class Step
{
    Nothing,
    Drop,
    Make,
    Remake,
    Mend
};

// Only decides and changes nothing itself, so it can be asked in the trial pass and again in the
// repair. The order of the tests matters: a retired object is settled before its empty sql could
// be compared.
Step stepFor(DbConnection& db, sqlite3* handle, const ProgramObject& object, const Found& found)
{
    bool wanted = true;
    switch (object.presence) {
    case ProgramObject::Presence::Always:
        break;
    case ProgramObject::Presence::OnDemand:
        // An absent object is left absent and a present one goes on to the shape check, so
        // OnDemand never leads to Make or Drop.
        wanted = found.present;
        break;
    case ProgramObject::Presence::WithTable:
        // Asks the file as it is now, so a table made earlier in the same repair counts. A view
        // under the table's name does not.
        wanted = lookUp(handle, object.table).type == QLatin1String("table");
        break;
    case ProgramObject::Presence::Retired:
        wanted = false;
        break;
    }
    if (!wanted)
        return found.present ? Step::Drop : Step::Nothing;
    if (!found.present)
        return Step::Make;
    // A statement broken over several lines equals the same one written with single spaces, but a
    // difference in letter case alone leads to Remake.
    if (found.type != typeText(object.kind) || found.sql.simplified() != object.sql.simplified())
        return Step::Remake;
    // Asked only once the shape is known to match, so the callback can rely on the table's
    // columns.
    if (object.kind == ProgramObject::Kind::Table && object.contentWrong && object.contentWrong(db))
        return Step::Mend;
    return Step::Nothing;
}

// Uses the type and name found in the file, not those expected: a view standing where a table
// belongs needs DROP VIEW. Both values go into one arg call, so a %1 inside the name is not taken
// for a place marker.
void drop(sqlite3* handle, const Found& found)
{
    run(handle, QStringLiteral("DROP %1 IF EXISTS main.%2").arg(found.type, quotedName(found.name)));
}

// The order is fixed: copy the old rows aside, drop the old object to free its name, create the
// new one, salvage, then rebuild, which thus sees the salvaged rows.
void make(DbConnection& db, sqlite3* handle, const ProgramObject& object, const Found& found)
{
    const bool keepRows = found.present && object.kind == ProgramObject::Kind::Table && object.salvage;
    bool saved = false;
    if (keepRows) {
        // A copy left over on this connection would make the CREATE below fail, and the rows would
        // count as unreadable.
        run(handle, QStringLiteral("DROP TABLE IF EXISTS ") + SalvageTable);
        // Whatever its shape: a view or a table of other columns that cannot be read keeps nothing.
        saved = sqlite3_exec(handle,
                             (QStringLiteral("CREATE TABLE ") + SalvageTable +
                              QStringLiteral(" AS SELECT * FROM main.") + quotedName(found.name))
                                 .toUtf8()
                                 .constData(),
                             nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (found.present)
        drop(handle, found);
    run(handle, object.sql);
    if (saved) {
        try {
            object.salvage(db, SalvageTable);
        } catch (const TrovellaError&) {
        }
        // Reached whether salvage succeeded or threw a TrovellaError; any other exception passes
        // on to checkProgramObjects.
        run(handle, QStringLiteral("DROP TABLE IF EXISTS ") + SalvageTable);
    }
    // Also runs for a table that was simply missing, so derived rows are filled on first creation.
    if (object.kind == ProgramObject::Kind::Table && object.rebuild)
        object.rebuild(db);
}

} // namespace

QStringList checkProgramObjects(DbConnection& db, const QList<ProgramObject>& objects)
{
    sqlite3* handle = db.handle();
    if (!handle)
        throw TrovellaError(3420, SchemaSource,
                            QCoreApplication::translate("LibrarySchema", "The library is not open."));
    // This pass only reads and stops at the first object that needs work; the transaction is
    // opened only after that.
    bool needed = false;
    for (const ProgramObject& object : objects)
        if (stepFor(db, handle, object, lookUp(handle, object.name)) != Step::Nothing) {
            needed = true;
            break;
        }
    if (!needed)
        return {};
    QStringList repaired;
    try {
        DbTransaction transaction(db);
        for (const ProgramObject& object : objects) {
            // Looked up again each time: dropping a table took its indexes and triggers along.
            const Found found = lookUp(handle, object.name);
            // The step is decided afresh, not taken from the first pass. With a table and its
            // index both missing, the first pass finds Make for the table and would find Nothing
            // for the index; here the table exists by the index's turn, so the index is made too.
            switch (stepFor(db, handle, object, found)) {
            case Step::Nothing:
                // Goes straight to the next object, so its name is not listed as repaired.
                continue;
            case Step::Drop:
                drop(handle, found);
                break;
            case Step::Make:
            case Step::Remake:
                make(db, handle, object, found);
                break;
            case Step::Mend:
                if (object.rebuild)
                    object.rebuild(db);
                break;
            }
            repaired << object.name;
        }
        transaction.commit();
    } catch (...) {
        // Needed on this way out as well: tables may have been dropped and made before the
        // failure.
        db.forgetSchema();
        throw;
    }
    db.forgetSchema();
    return repaired;
}

QString CheckDBVersion(DbConnection& db)
{
    // Two turns at most: the first may find the table missing and add it, the second reads it. If
    // it is still missing then, the answer is null.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<DbRecordset> set;
        try {
            set = db.openRecordset(QStringLiteral("select version from CodeDBVersion"));
        } catch (const TrovellaError& e) {
            if (e.number() != ErrorNumber::TableNotFound || attempt > 0)
                return QString();
            repairVersionTable(db); // its failures reach the caller
            continue;
        }
        try {
            // Both at once means the set is empty. After adding the row, the set is moved to it so
            // that the read below has a current row.
            if (set->isBof() && set->isEof()) {
                set->addNew();
                set->setValue(QStringLiteral("Version"), VersionText);
                set->update();
                set->moveToLastModified();
            }
            const QVariant version = set->value(QStringLiteral("Version"));
            set->close();
            // A null version cannot be read as text: the caption stays as it was.
            if (version.isNull())
                return QString();
            QString text = version.toString();
            // A null string tells the caller that the check failed, so an empty version must be
            // returned as empty but not null.
            if (text.isNull())
                text = QLatin1String("");
            return text;
        } catch (const TrovellaError&) {
            return QString();
        }
    }
    return QString();
}

void CheckCodeFilesTable(DbConnection& db)
{
    // Opening the table is the test. After creating it, the second turn tries again and returns
    // whatever the outcome.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db.openTable(QStringLiteral("codefiles"))->close();
            return;
        } catch (const TrovellaError& e) {
            if (e.number() != ErrorNumber::TableNotFound || attempt > 0)
                return;
        }
        db.createTable(codeFilesTable()); // its failures reach the caller
    }
}

bool createEmptyLibrary(const QString& path)
{
    const QFileInfo target(path);
    // An early answer that saves the work; the link further down still catches a file that appears
    // after this check.
    if (FileName::exists(target.absoluteFilePath()))
        return false;
    // Built under a temporary name and linked into place, so the path never shows a half-made library
    // and a file that appears there meanwhile is never replaced.
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                         QStringLiteral(".new-") + QString::number(::getpid());
    // Clears what an earlier run with the same process number may have left. For Lib.db and
    // process 4711 the name is .Lib.db.new-4711, in the target's own directory because neither
    // link nor rename crosses file systems.
    FileName::remove(temp);
    try {
        auto db = DbConnection::createNew(temp);
        DbTransaction trans(*db);
        db->createTable(codeItemsTable());
        db->createTable(bookmarksTable());
        db->createTable(versionTable());
        db->createTable(codeFilesTable());
        trans.commit();
        db->close();
        // Flushes the closed file before it gets its real name, so that after a power cut the name
        // does not point at contents never written. This is best effort: a failure here does not
        // stop the creation.
        const int fd = ::open(FileName::encode(temp).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    } catch (...) {
        // Both db and trans have already been destroyed by the time this handler runs.
        FileName::remove(temp);
        throw;
    }
    const QByteArray from = FileName::encode(temp);
    const QByteArray to = FileName::encode(target.absoluteFilePath());
    int rc = ::link(from.constData(), to.constData());
    // Kept at once, as the calls that follow can change errno.
    int err = errno;
    // Unlike link, rename silently replaces an existing target, so it is tried only when none is
    // seen there.
    if (rc != 0 && err != EEXIST && !FileName::exists(target.absoluteFilePath())) {
        // Some file systems have no hard links.
        rc = ::rename(from.constData(), to.constData());
        err = errno;
    }
    // After a link the file has two names and this removes the spare one; after a rename nothing
    // is left to remove; after a failure it discards the unused library.
    FileName::remove(temp);
    if (rc != 0) {
        if (err == EEXIST)
            return false;
        throw TrovellaError(
            ErrorNumber::FileFailure, QStringLiteral("LibrarySchema"),
            QCoreApplication::translate("LibrarySchema", "The library '%1' cannot be created: %2")
                .arg(target.absoluteFilePath(), QString::fromLocal8Bit(strerror(err))));
    }
    // The new name is an entry in the directory, which needs its own flush to survive a power cut.
    const int dirFd =
        ::open(FileName::encode(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool looksLikeLibrary(DbConnection& db)
{
    return db.tableExists(QStringLiteral("CodeItems")) || db.tableExists(QStringLiteral("Bookmarks"));
}

// Only builds the error; throwing it is up to the caller. It carries the same number as a missing
// table, the one CheckDBVersion and CheckCodeFilesTable test for.
TrovellaError notALibrary(const QString& path, const QString& source)
{
    return TrovellaError(ErrorNumber::TableNotFound, source,
                         QCoreApplication::translate("LibrarySchema",
                                                     "%1 is not a Trovella library: it has no "
                                                     "table CodeItems and no table Bookmarks.")
                             .arg(path));
}

} // namespace LibrarySchema
