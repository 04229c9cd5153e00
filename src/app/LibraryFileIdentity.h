#pragma once

#include <QtGlobal>

// Which file a library is, beyond its path (device and inode): a reader or the exit compaction touches
// only the file that was opened, never one put in its place meanwhile. Zero for none.
struct LibraryFileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const LibraryFileIdentity&, const LibraryFileIdentity&) = default;
};
