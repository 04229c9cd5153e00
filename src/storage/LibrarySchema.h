#pragma once

#include "Database.h"

#include <QString>

// The tables the program creates and the version it writes.
namespace LibrarySchema {

inline const QString VersionText = QStringLiteral(TROVELLA_VERSION_TEXT); // "2.0.0"

// The version row, added (with the table when it is missing) when there is none. Answers the stored
// version text. A failure while repairing is thrown; any other failure of the check is swallowed and
// answers a null string, so the caller leaves its caption as it was.
QString CheckDBVersion(DbConnection& db);

// Adds CodeFiles with its six columns when it is missing. Repair failures are thrown, others swallowed.
void CheckCodeFilesTable(DbConnection& db);

// Whether the file holds at least one of the two tables every library has (CodeItems, Bookmarks).
// Another program's database does not, and must never gain tables of ours or replace a backup.
bool looksLikeLibrary(DbConnection& db);

// The failure for a file that is not a library, naming the path.
TrovellaError notALibrary(const QString& path, const QString& source);

// A new library with all four tables and no rows. Never replaces an existing file: answers false then.
bool createEmptyLibrary(const QString& path);

} // namespace LibrarySchema
