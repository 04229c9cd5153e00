#pragma once

#include <QString>

// The library a first start opens when no library has been remembered yet.
namespace DefaultLibrary {

// "Trovella.mdb" beside the program: the executable's directory, or the per-user data directory when
// that cannot be written (an installed copy).
QString path();

// Makes an empty library (all four tables, no items) at sPath when no file is there, so that a first
// start opens a working library. An existing file is never touched. Answers whether a file is there
// afterwards; when none can be made (a folder that cannot be written), the caller finds no file and
// asks the user for a library as for a missing one.
bool createIfMissing(const QString& sPath);

} // namespace DefaultLibrary
