#include "LibrarySession.h"

#include "FileName.h"
#include "RecentLibraries.h"
#include "SettingsStore.h"

#include <QCoreApplication>

void LibrarySession::open(const QString& sPath)
{
    close();
    if (!m_lock.holds(sPath))
        m_lock.release();
    try {
        m_library = CodeLibrary::open(sPath, m_lock);
        m_openedPath = sPath;
        m_openedIdentity = m_library->fileIdentity();
    } catch (...) {
        abandon();
        throw;
    }
}

LibrarySession::Opened LibrarySession::openForUse(const QString& sPath)
{
    Opened opened;
    try {
        open(sPath);
        opened.version = m_library->CheckDBVersion();
        m_library->CheckCodeFilesTable();
        try {
            repairProgramTables();
        } catch (const TrovellaError& e) {
            opened.repairFailure = e.description();
        } catch (const std::exception& e) {
            opened.repairFailure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            opened.repairFailure = QCoreApplication::translate("frmTrovella", "Internal error");
        }
    } catch (...) {
        // Half an open is no open: nothing of the file stays in use, and it is not compacted at exit.
        abandon();
        throw;
    }
    // Remembered only now that it opened: a file that fails never becomes the start's library.
    SettingsStore::writeText(QStringLiteral("LastDB"), FileName::toSetting(sPath));
    SettingsStore::sync();
    RecentLibraries::add(sPath);
    return opened;
}

void LibrarySession::close()
{
    if (m_library) {
        m_library->close();
        m_library.reset();
    }
}

void LibrarySession::abandon()
{
    close();
    m_lock.release();
    m_openedPath.clear();
    m_openedIdentity = {};
}

void LibrarySession::repairProgramTables()
{
    m_library->repairProgramTables();
}

void LibrarySession::compactOnExit(const QString& sPath, const QString& sScratch)
{
    close();
    // A file that could not be opened is not ours to rewrite.
    if (!sPath.isEmpty() && sPath == m_openedPath)
        CodeLibrary::compactInPlace(sPath, sScratch, m_openedIdentity);
}
