#pragma once

#include "Database.h"
#include "DbFiles.h"

#include <QString>

// A connection that only reads a library, for search: opened read-only (a read-only file or folder is
// fine, and nothing is locked for writing, so another program's write transaction does not keep it
// out), and only when the file at the path is still the one the window opened (its identity): when
// another file has taken the path meanwhile it fails with a clear description instead of answering from
// that file.
namespace SearchReader {

using Handle = DbDetail::DbHandle;

// expected: the identity of the window's file; a default identity (zero) takes whatever file is at
// path. Throws TrovellaError.
Handle open(const QString& path, const DbFileIdentity& expected);

// The library is locked for the moment (another program commits): a reader waits and tries again.
bool isBusy(const TrovellaError& e);

} // namespace SearchReader
