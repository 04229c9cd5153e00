#include "CodeLibrary.h"
#include "FileName.h"
#include "SearchIndex.h"
#include "StorageValues.h"

#include "DbFiles.h"
#include "ItemLanguage.h"
#include "LibraryLock.h"
#include "LibrarySchema.h"
#include "ScratchFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A damaged file fails here, before anything could be written to it: the schema and the first page of
// each of the program's tables are read. A missing table is not damage; it is repaired or reported later.
void probeLibrary(DbConnection& oDB)
{
    // Another program's database gains no tables of ours and is never compacted: a file with neither
    // of the two tables every library has is refused before the schema check could add any.
    if (!LibrarySchema::looksLikeLibrary(oDB))
        throw LibrarySchema::notALibrary(oDB.path(), QStringLiteral("frmTrovella::OpenCodeDatabase"));
    static const char* tables[] = {"CodeItems", "Bookmarks", "CodeDBVersion", "CodeFiles"};
    for (const char* table : tables) {
        const QString name = QString::fromLatin1(table);
        if (!oDB.tableExists(name))
            continue;
        oDB.openRecordset(QStringLiteral("select * from ") + name + QStringLiteral(" limit 1"),
                          DbRecordsetKind::Snapshot);
    }
}

} // namespace

CodeLibrary::CodeLibrary(DbConnectionPtr db) : m_db(std::move(db)) {}

CodeLibrary::~CodeLibrary() = default;

QString CodeLibrary::path() const
{
    return m_db ? m_db->path() : QString();
}

std::shared_ptr<CodeLibrary> CodeLibrary::open(const QString& sPath, LibraryLock& lock)
{
    if (!lock.holds(sPath))
        lock.release();
    try {
        // Another program (another login, another runtime folder) with this library open would lose
        // every change of one of the two once either compacts it.
        if (lock.acquire(sPath) == LibraryLock::Result::HeldElsewhere) {
            if (!lock.holder().isEmpty())
                throw TrovellaError(
                    LibraryLock::LibraryInUse, QStringLiteral("frmTrovella::OpenCodeDatabase"),
                    QCoreApplication::translate(
                        "CodeLibrary",
                        "The library '%1' is open in another Trovella Tool (%2, perhaps through another "
                        "path to its folder); it was not opened here. Close it there first. If that "
                        "program no longer runs, delete the file '%3'.")
                        .arg(QDir::toNativeSeparators(sPath), lock.holder(),
                             QDir::toNativeSeparators(lock.lockFile())));
            throw TrovellaError(
                LibraryLock::LibraryInUse, QStringLiteral("frmTrovella::OpenCodeDatabase"),
                QCoreApplication::translate("CodeLibrary",
                                            "The library '%1' is open in another Trovella Tool (in another "
                                            "session or by another user); it was not opened here. Close it "
                                            "there first.")
                    .arg(QDir::toNativeSeparators(sPath)));
        }
        DbConnectionPtr oDB = DbConnection::open(sPath);
        probeLibrary(*oDB);
        // This connection notes its own changes for the search index; a file that cannot take the notes'
        // table (read-only, full) opens all the same, and the index's open check finds what changed.
        try {
            SearchIndex(*oDB).prepareNotes();
        } catch (const TrovellaError&) {
        }
        auto library = std::make_shared<CodeLibrary>(std::move(oDB));
        ScratchFiles::removeStaleCompactions(sPath);
        return library;
    } catch (...) {
        // The connection opened here is gone by now, and the caller has none of its own on the file.
        lock.release();
        throw;
    }
}

void CodeLibrary::checkLibraryFile(const QString& sPath)
{
    DbDetail::checkLibraryFile(sPath);
}

QString CodeLibrary::CheckDBVersion()
{
    return LibrarySchema::CheckDBVersion(*m_db);
}

bool CodeLibrary::createEmptyLibrary(const QString& sPath)
{
    return LibrarySchema::createEmptyLibrary(sPath);
}

void CodeLibrary::repairProgramTables()
{
    LibrarySchema::checkProgramObjects(*m_db, ItemLanguage::programObjects());
}

void CodeLibrary::CheckCodeFilesTable()
{
    LibrarySchema::CheckCodeFilesTable(*m_db);
    // A files' table made just now needs its triggers (and the index's look-up of it) too.
    try {
        SearchIndex(*m_db).prepareNotes();
    } catch (const TrovellaError&) {
    }
}

void CodeLibrary::close()
{
    if (m_db)
        m_db->close();
}

LibraryFileIdentity CodeLibrary::fileIdentity() const
{
    return fromDb(m_db->fileIdentity());
}

void CodeLibrary::replaceBackup(const QString& sLibrary, const QString& sBackup)
{
    const QString sScratch = ScratchFiles::backupScratch(sBackup, QCoreApplication::applicationPid());
    FileName::remove(sScratch); // a leftover of this same process id is never anyone's only copy
    try {
        DbConnection::compactDatabase(sLibrary, sScratch); // flushed to disk before it returns
        // A copy of another program's database must not take the place of the last library backup.
        if (!LibrarySchema::looksLikeLibrary(*DbConnection::open(sScratch)))
            throw LibrarySchema::notALibrary(sLibrary, QStringLiteral("frmTrovella::DoStartUp"));
    } catch (...) {
        FileName::remove(sScratch);
        throw;
    }
    if (::rename(FileName::encode(sScratch).constData(), FileName::encode(sBackup).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        FileName::remove(sScratch);
        throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("frmTrovella"),
                            QCoreApplication::translate("CodeLibrary", "Cannot replace the backup %1: %2")
                                .arg(sBackup, reason));
    }
    const QByteArray dir = FileName::encode(QFileInfo(sBackup).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void CodeLibrary::compactInPlace(const QString& sPath, const QString& sScratch,
                                 const LibraryFileIdentity& opened)
{
    DbConnection::compactInPlace(sPath, sScratch, toDb(opened), DbConnection::CompactWhen::WhenItPays);
}
