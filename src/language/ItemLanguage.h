#pragma once

#include "Database.h"

#include <QString>

// The language a user chose for a code item, kept in a table of the program's own (ItemLanguages: one
// row per item that has a choice). The item's own tables and the exchange format never hold it; an
// item without a row is shown in the language guessed from its text.
namespace ItemLanguage {

inline const QString TableName = QStringLiteral("ItemLanguages");

// Adds the table, and the trigger that removes an item's row with the item, when they are missing.
// The trigger is plain SQL, so a delete by any program (a subtree delete, another tool) takes the
// row along. Safe to run twice; a failure is thrown and leaves the file as it was.
void ensureTable(DbConnection& db);

// For the window's open: a library that has the table gets its trigger back when something removed
// it (another tool); a library without the table is left exactly as it is, byte for byte, until the
// user first chooses a language. A failure is thrown and leaves the file as it was.
void checkTable(DbConnection& db);

// The stored choice for the item with that key; empty when there is none, the table is missing or the
// stored text is no language this program knows.
QString choice(DbConnection& db, const QString& itemKey);

// Stores the choice (replacing one stored before); an empty or "guess" language removes it. Adds the
// table first when it is missing. A failure is thrown and changes nothing.
void setChoice(DbConnection& db, const QString& itemKey, const QString& language);

} // namespace ItemLanguage
