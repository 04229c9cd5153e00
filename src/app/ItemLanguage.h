#pragma once

#include "Database.h"
#include "LibrarySchema.h"

#include <QList>
#include <QString>
#include <vector>

// Inside the application layer only (it takes storage's connection): the layers above reach the choice
// through CodeLibrary::languageChoice and setLanguageChoice.
//
// The language a user chose for a code item, kept in a table of the program's own (ItemLanguages: one
// row per item that has a choice). The item's own tables and the exchange format never hold it; an
// item without a row is shown in the language guessed from its text.
namespace ItemLanguage {

inline const QString TableName = QStringLiteral("ItemLanguages");

// The table as the program makes it, and the trigger earlier versions kept on CodeItems (a write of
// another tool must never depend on a table of ours, so an item's row now goes with the program's own
// delete, and rows of items deleted elsewhere are removed at the next open).
QList<LibrarySchema::ProgramObject> programObjects();

// Adds the table when it is missing, or makes it anew (keeping the rows it can) when it has the wrong
// shape. Safe to run twice; a failure is thrown and leaves the file as it was.
void ensureTable(DbConnection& db);

// For the window's open: repairs the table when it is there but wrong, removes rows of items that are
// gone, and drops the old trigger. A library without the table (and nothing to drop) is left exactly as
// it is, byte for byte, until the user first chooses a language. A failure is thrown and leaves the
// file as it was.
void checkTable(DbConnection& db);

// The stored choice for the item with that key; empty when there is none, the item is gone, the table
// is missing or unreadable, or the stored text is no language this program knows.
QString choice(DbConnection& db, const QString& itemKey);

// Stores the choice (replacing one stored before); an empty or "guess" language removes it. Adds the
// table first when it is missing, and makes it anew when its shape is wrong. A failure is thrown and
// changes nothing.
void setChoice(DbConnection& db, const QString& itemKey, const QString& language);

// The rows of deleted items, removed in the caller's transaction. Never fails: a table that is missing
// or broken must not keep the items from being deleted; the next open removes what is left.
void forgetItems(DbConnection& db, const std::vector<qint64>& itemIds) noexcept;

} // namespace ItemLanguage
