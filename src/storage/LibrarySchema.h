#pragma once

#include "Database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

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

// One object the program keeps in a library beside the library's own tables: a table of its own, or
// an index or trigger of one. Every open compares what the file holds under that name with what the
// program would create (its type and its CREATE statement, so columns, types, constraints and a
// trigger's body) and replaces what differs. A module lists its objects (ItemLanguage::programObjects)
// and the window's open passes every module's list to checkProgramObjects; a new object is one entry.
struct ProgramObject
{
    enum class Kind
    {
        Table,
        Index,
        Trigger
    };
    enum class Presence
    {
        Always,    // made when missing
        OnDemand,  // a table made on first use: checked only when something of that name is there
        WithTable, // an index or trigger of `table`: there exactly when its table is
        Retired    // made by an earlier version, no longer wanted: dropped wherever it is found
    };
    Kind kind = Kind::Table;
    QString name;
    // The CREATE statement as the engine keeps it (runs of white space count as one); empty for Retired.
    QString sql;
    Presence presence = Presence::Always;
    QString table; // WithTable: the program table it belongs to (listed before it)
    // A table of the wrong shape: copies what is worth keeping from its old rows (in the table named by
    // the second argument, in the connection's temporary schema) into the new, empty one. A failure
    // (the old rows lack a column) is ignored: the table then starts empty.
    std::function<void(DbConnection&, const QString&)> salvage;
    // A table of the right shape: whether its rows need mending (rows of items that are gone, a
    // derived table that lost rows).
    std::function<bool(DbConnection&)> contentWrong;
    // After the table was made anew, or when contentWrong answered true: puts its rows right (derived
    // data rebuilt, stale rows removed).
    std::function<void(DbConnection&)> rebuild;
};

// Checks the objects, in list order, and repairs what is wrong in one transaction: an object of the
// wrong type or shape is dropped (a table's rows first saved for salvage) and made anew, a missing one
// made, a retired one dropped. A library that needs nothing is not written to at all. A failure is
// thrown and leaves the file as it was. Answers the names of the objects repaired.
QStringList checkProgramObjects(DbConnection& db, const QList<ProgramObject>& objects);

// A new library with all four tables and no rows. Never replaces an existing file: answers false then.
bool createEmptyLibrary(const QString& path);

} // namespace LibrarySchema
