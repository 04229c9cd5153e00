#pragma once

#include "CodeLibrary.h"
#include "LibraryLock.h"

#include <QString>
#include <memory>

// The window's open library, without widgets: the guard on its file, the CodeLibrary over it, and
// the file that was opened (only that file, still at its path, is compacted at exit).
class LibrarySession
{
public:
    // Opens the library at sPath, leaving the one open before; the guard on sPath is kept when it is
    // already held. A failure is thrown and leaves nothing of the file in use (no guard, nothing to
    // compact).
    void open(const QString& sPath);

    // What the window shows of a library it opened for use.
    struct Opened
    {
        QString version;       // the stored schema version, null when it cannot be read
        QString repairFailure; // why the program's own tables could not be put right; empty: they are
    };
    // The open of the window's library, every step in its order: open (as open()), the version table
    // and the files table made sure of, the program's own tables put right (a failing repair is told,
    // not thrown: the library is used all the same and the next open tries again), then the library
    // remembered as the start's ("LastDB") and first among the recent ones. Any other failure is
    // thrown and leaves nothing of the file in use and nothing remembered.
    Opened openForUse(const QString& sPath);
    // Closes the connection; the guard stays until release(): the exit compaction still needs it.
    void close();
    void release() { m_lock.release(); }
    // close() and release() after a failed open: the file is no longer the opened one.
    void abandon();
    // Puts right the program's own tables when another tool changed them. A failure is thrown; the
    // library stays open.
    void repairProgramTables();
    // Closes, then compacts the opened file in place when the path given is still it (sScratch as the
    // compaction's scratch file, never deleted).
    void compactOnExit(const QString& sPath, const QString& sScratch);

    bool isOpen() const { return m_library != nullptr; }
    const std::shared_ptr<CodeLibrary>& library() const { return m_library; }
    DbConnectionPtr connection() const { return m_library ? m_library->connection() : nullptr; }
    QString openedPath() const { return m_openedPath; }
    LibraryFileIdentity openedIdentity() const { return m_openedIdentity; }

private:
    LibraryLock m_lock;
    std::shared_ptr<CodeLibrary> m_library;
    QString m_openedPath;
    LibraryFileIdentity m_openedIdentity;
};
