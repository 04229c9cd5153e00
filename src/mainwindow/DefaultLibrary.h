#pragma once

#include <QString>

// The library a first start opens when no library has been remembered yet.
namespace DefaultLibrary {

// "Trovella.mdb" beside the program: the executable's directory, or the per-user data directory when
// that cannot be written (an installed copy).
QString path();

// Makes an empty library (all four tables, no items) at sPath when no file is there, so that a first
// start opens a working library. An existing file is never touched. Answers whether a library is
// there afterwards; when it cannot be made, nothing is left behind and the caller finds no file.
bool createIfMissing(const QString& sPath);

} // namespace DefaultLibrary
