#include "LibrarySession.h"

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
