#pragma once

#include <QString>
#include <sys/types.h>

// Keeps a second program off a library that is open here: one per user is guarded by the runtime
// folder's instance lock, but another runtime folder, another login or another user reaches the same
// file. The guard is an flock() on a hidden file beside the library (".<name>.trovella-lock"), not on
// the library itself: the exit compaction renames a new file over the library, which would leave a lock
// on the old file guarding nothing, and a second descriptor on the library would let its close drop the
// engine's own locks on it. The kernel lets go of an flock() when its process ends, so a crashed run
// never locks anyone out; the file itself goes when the lock is released.
class LibraryLock
{
public:
    enum class Result
    {
        Acquired,      // held now (or already held for this library)
        HeldElsewhere, // another program has the library open
        Unguarded      // no lock can be kept there (a read-only folder, a file system without locks)
    };

    LibraryLock() = default;
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    // Takes the lock of the library at libraryPath, letting go of one on another library first.
    Result acquire(const QString& libraryPath);
    void release();
    // Whether the lock held is that of the library at libraryPath.
    bool holds(const QString& libraryPath) const;

    // The lock file of the library at libraryPath (its real file, when the path is a link).
    static QString lockPathFor(const QString& libraryPath);

    // Number and texts of the refusal.
    static constexpr qint32 LibraryInUse = 3045;

private:
    int m_fd = -1;
    QString m_lockPath;
};
