#pragma once

// File operations on a library: telling a library file from anything else before SQLite opens it,
// raw connections, flushing, and the copies (VACUUM INTO) with their durable replace.

#include "Database.h"

#include <memory>
#include <optional>

struct sqlite3;

namespace DbDetail {

struct DbCloser
{
    void operator()(sqlite3* db) const;
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

// The cheap checks that tell a library from anything else before SQLite sees the file. Only a regular
// file (or a link to one) is opened, and without blocking, so that a pipe or a device at the path can
// never hold the program up. Answers the identity of the file checked.
DbFileIdentity checkLibraryFile(const QString& path);
// The identity of the file at path now (a link followed), or nothing when there is none.
std::optional<DbFileIdentity> identityAt(const QString& path);
bool fsyncPath(const QString& path, bool directory);
// Closes fd. When the file has no name left (a library replaced by its compacted copy), its last close
// hands all its blocks back to the file system, which on a disk mounted with online discard takes about
// as long as writing them (1.7 s for 1 GB here): that close runs on a short-lived thread of its own, and
// nothing waits for it. A file that still has a name is closed at once.
void releaseDescriptor(int fd);
// A connection with extended result codes and the busy timeout; never creates the file.
DbHandle openRaw(const QString& path, int flags);
// The failure of opening or first reading the library at path, described for the user.
[[noreturn]] void failOpen(sqlite3* db, const QString& path);

} // namespace DbDetail
