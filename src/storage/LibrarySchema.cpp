/*
 * Describes the library's tables as plain definitions, makes a new library file from them, and
 * adds the version or stored-files table to an opened database that lacks it. Both checks work the
 * same way: they try the table, create it on TableNotFound and try once more. A failure while
 * creating goes to the caller, while other TrovellaErrors end the check quietly. Since the checks
 * write to the database they are given, looksLikeLibrary has to be asked before them. Creation
 * works on a temporary file, which gets its final name once it is complete and closed.
 */
#include "LibrarySchema.h"

#include <QCoreApplication>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace LibrarySchema {

namespace {

DbTableDef versionTable()
{
    return {QStringLiteral("CodeDBVersion"), {{QStringLiteral("Version"), DbType::Text, 0, 0}}};
}

DbTableDef codeFilesTable()
{
    // CodeID holds the ID of the item in CodeItems that the file belongs to. The search index
    // names CodeID and Description in its SQL and triggers, so a rename here must be made there
    // too.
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
    // The search index reads these columns by name as well; Example goes into its column called
    // Usage.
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

} // namespace

QString CheckDBVersion(DbConnection& db)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::unique_ptr<DbRecordset> set;
        try {
            set = db.openRecordset(QStringLiteral("select version from CodeDBVersion"));
        } catch (const TrovellaError& e) {
            // One repair at most: if the table is still missing on the second pass, the check
            // gives up. With no table at first, pass 0 adds it with its row and pass 1 reads
            // VersionText from it.
            if (e.number() != ErrorNumber::TableNotFound || attempt > 0)
                return QString();
            repairVersionTable(db); // its failures reach the caller
            continue;
        }
        try {
            // Both ends at once mean that the table exists but has no row. The row is added
            // through the same set and made current, because the read below needs a current row.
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
            // A null string tells the caller that the check failed, so a stored version without
            // text must be answered as empty but not null.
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
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            db.openTable(QStringLiteral("codefiles"))->close();
            return;
        } catch (const TrovellaError& e) {
            if (e.number() != ErrorNumber::TableNotFound || attempt > 0)
                return;
        }
        // Stands after the try block, out of reach of its catch. The second pass then opens the
        // new table once and ends the check.
        db.createTable(codeFilesTable()); // its failures reach the caller
    }
}

bool createEmptyLibrary(const QString& path)
{
    const QFileInfo target(path);
    // exists() follows links and answers false for one whose target is gone; isSymLink() makes
    // such a path count as taken too.
    if (target.exists() || target.isSymLink())
        return false;
    // Built under a temporary name and linked into place, so the path never shows a half-made library
    // and a file that appears there meanwhile is never replaced.
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                         QStringLiteral(".new-") + QString::number(::getpid());
    // For lib.db and process 4321 the name is .lib.db.new-4321, in the target's own directory
    // because neither link nor rename crosses file systems. A leftover of that name would be in
    // the way of the new database.
    QFile::remove(temp);
    try {
        auto db = DbConnection::createNew(temp);
        DbTransaction trans(*db);
        db->createTable(codeItemsTable());
        db->createTable(bookmarksTable());
        db->createTable(versionTable());
        db->createTable(codeFilesTable());
        trans.commit();
        db->close();
        const int fd = ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    // link() fails with EEXIST when the path is taken, where rename() would replace the file.
    // errno is saved at once, before later calls can change it.
    int rc = ::link(from.constData(), to.constData());
    int err = errno;
    if (rc != 0 && err != EEXIST && !QFileInfo::exists(target.absoluteFilePath())) {
        // Some file systems have no hard links.
        rc = ::rename(from.constData(), to.constData());
        err = errno;
    }
    // After a link this removes just the second name of the finished library; after a rename
    // nothing is left to remove; after a failure it clears away the unused file.
    QFile::remove(temp);
    if (rc != 0) {
        if (err == EEXIST)
            return false;
        throw TrovellaError(
            ErrorNumber::FileFailure, QStringLiteral("LibrarySchema"),
            QCoreApplication::translate("LibrarySchema", "The library '%1' cannot be created: %2")
                .arg(target.absoluteFilePath(), QString::fromLocal8Bit(strerror(err))));
    }
    // Syncing the file does not make its name durable: the directory entry needs a sync of its
    // own.
    const int dirFd =
        ::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

TrovellaError notALibrary(const QString& path, const QString& source)
{
    return TrovellaError(ErrorNumber::TableNotFound, source,
                         QCoreApplication::translate("LibrarySchema",
                                                     "%1 is not a Trovella library: it has no "
                                                     "table CodeItems and no table Bookmarks.")
                             .arg(path));
}

} // namespace LibrarySchema
