#pragma once

#include <QString>

// The one check every write to a path the user chose goes through, so that no export can land on a
// file the program keeps for itself.
namespace WriteTarget {

// Throws a FileFailure (75) with the given source and a description that names the path and why, when
// target must not be written:
// - it is the open library (libraryPath; empty when none is open), its journal, the start-up backup,
//   or one of the working copies of the exit compaction or of the backup (and their journals);
// - it is there but is no regular file (a folder, a named pipe, a device, a socket), which must never be
//   opened for writing: a pipe blocks until someone reads it.
// Files that exist are compared by device and inode, so a symbolic link or a second hard link to the
// library is caught; names that do not exist (yet) by their path with links and folders resolved.
// Touches nothing.
void check(const QString& target, const QString& libraryPath, const QString& source);

// The file a write to path ends up in: symbolic links followed, also one that points nowhere yet, and
// the folder in its canonical form when it exists.
QString resolvedPath(const QString& path);

} // namespace WriteTarget
