#pragma once

#include <QString>

// Keeps a second program off a library that is open here: one per user is guarded by the runtime
// folder's instance lock, but another runtime folder, another login or another user reaches the same
// file. The guard is an flock() on the library file, which on Linux is independent of the POSIX
// record locks SQLite takes (not so on NFS, where the kernel emulates flock() with them). It follows
// the file, not its name: another path, a link or a hard link to it finds it locked. The kernel lets
// go of it when its process ends, so a crashed run never locks anyone out, and no lock file is left.
//
// flock() does not cross every file system: two paths to one folder through a FUSE passthrough
// (bindfs) each lock a file of their own. So the lock also keeps a hidden file beside the library
// ("." name ".lock"), which every path to the folder sees, naming its holder (host, boot, process id
// and start time). A lock file whose holder ran on this host and is gone is stale and taken over;
// one of another host cannot be checked and refuses the library, naming its holder.
//
// The exit compaction renames a new file over the library; the lock stays on the old file, so it is
// released only after the compaction (nothing uses the old file then), and a library opened again
// afterwards is locked anew. The descriptor is closed only while no connection of this window is open
// on the file: closing any descriptor of a file drops the process's POSIX locks on it.
class LibraryLock
{
public:
    enum class Result
    {
        Acquired,      // held now (or already held for this file)
        HeldElsewhere, // another program has the library open
        Unguarded      // nothing to lock (no regular file there) or the file system keeps no locks
    };

    LibraryLock() = default;
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    // Locks the file at libraryPath, letting go of a lock on another file first.
    Result acquire(const QString& libraryPath);
    void release();
    // Whether the lock held is on the file now at libraryPath.
    bool holds(const QString& libraryPath) const;
    // After HeldElsewhere: the holder as its lock file names it ("process 123 on host"), or empty when
    // the refusal came from flock(); and that lock file's path.
    QString holder() const { return m_holder; }
    QString lockFile() const { return m_holderFile; }
    // The lock file kept beside the library at libraryPath.
    static QString lockFileFor(const QString& libraryPath);

    // Number of the refusal.
    static constexpr qint32 LibraryInUse = 3045;

private:
    Result takeLockFile(const QString& libraryPath);
    int m_fd = -1;
    QString m_lockFile;    // held now
    QByteArray m_identity; // what it says
    QString m_holder;      // after a refusal
    QString m_holderFile;
};
