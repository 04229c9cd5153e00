/*
 * Keeps users' language choices in a side table that is made only when a choice is first stored.
 * One description of that table, with its SQL and its repair routines, serves both the check at
 * open and the check before a write; LibrarySchema does the work from it. Reading a choice and
 * forgetting deleted items swallow failures, while storing a choice throws them. Item keys arrive
 * as text and are turned into positive IDs before they reach a query.
 */
#include "ItemLanguage.h"

#include <QCoreApplication>

#include "LanguageGuess.h"

#include <optional>
#include <sqlite3.h>

namespace ItemLanguage {

namespace {

// Must stay above Failure, which is built from it: objects in one file are initialised in the
// order they are defined.
const QString Source = QStringLiteral("ItemLanguage");

// The engine's failures carry this part's name and the engine's code as the call returned it.
const DbFailureSource Failure{Source, false};

// Keys are the items' decimal IDs; anything else is no item of a library.
std::optional<qint64> itemId(const QString& key)
{
    // "12" gives 12; "abc", "-3" and "0", the key that stands for the whole library, give no ID.
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

sqlite3* handleOf(DbConnection& db)
{
    sqlite3* handle = db.handle();
    if (!handle)
        throw TrovellaError(3420, Source,
                            QCoreApplication::translate("ItemLanguage", "The library is not open."));
    return handle;
}

// The primary key allows one row per item; the OR IGNORE and OR REPLACE inserts below rely on it.
const char* const TableSql =
    "CREATE TABLE ItemLanguages (ItemID INTEGER PRIMARY KEY, Language TEXT NOT NULL)";

bool tablePresent(sqlite3* handle)
{
    // Looks in the main database only, so a temporary or attached table of that name does not
    // count. NOCASE because SQLite's table names ignore case.
    DbStatement statement(handle,
                          "SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = "
                          "'ItemLanguages' COLLATE NOCASE",
                          Failure);
    return statement.step();
}

LibrarySchema::ProgramObject tableObject()
{
    LibrarySchema::ProgramObject table;
    table.kind = LibrarySchema::ProgramObject::Kind::Table;
    table.name = TableName;
    table.sql = QString::fromLatin1(TableSql);
    table.presence = LibrarySchema::ProgramObject::Presence::OnDemand;
    // The join drops rows whose item is gone. Should two old rows cast to the same ID, such as 7
    // and '7', OR IGNORE keeps the first and goes on instead of failing.
    table.salvage = [](DbConnection& db, const QString& oldRows) {
        // Choices of items that are there, in whatever type another tool stored them.
        const QByteArray sql =
            QStringLiteral("INSERT OR IGNORE INTO ItemLanguages (ItemID, Language) SELECT CAST(o.ItemID AS "
                           "INTEGER), CAST(o.Language AS TEXT) FROM %1 AS o JOIN CodeItems AS c ON c.ID = "
                           "o.ItemID WHERE o.Language IS NOT NULL")
                .arg(oldRows)
                .toUtf8();
        DbStatement statement(handleOf(db), sql.constData(), Failure);
        statement.step();
    };
    // Shared by the test and the repair, so that what is found is exactly what gets deleted. The
    // lambdas copy only the pointer, which stays valid because a string literal lives as long as
    // the program.
    const auto orphans = "FROM ItemLanguages WHERE ItemID NOT IN (SELECT ID FROM CodeItems)";
    table.contentWrong = [orphans](DbConnection& db) {
        DbStatement statement(
            handleOf(db), QByteArray(QByteArray("SELECT 1 ") + orphans + " LIMIT 1").constData(), Failure);
        // A row means at least one orphan; LIMIT 1 stops at the first.
        return statement.step();
    };
    table.rebuild = [orphans](DbConnection& db) {
        DbStatement statement(handleOf(db), QByteArray(QByteArray("DELETE ") + orphans).constData(), Failure);
        statement.step();
    };
    return table;
}

LibrarySchema::ProgramObject retiredTrigger()
{
    LibrarySchema::ProgramObject trigger;
    trigger.kind = LibrarySchema::ProgramObject::Kind::Trigger;
    trigger.name = QStringLiteral("ItemLanguagesFollowItems");
    trigger.presence = LibrarySchema::ProgramObject::Presence::Retired;
    return trigger;
}

} // namespace

QList<LibrarySchema::ProgramObject> programObjects()
{
    return {retiredTrigger(), tableObject()};
}

void ensureTable(DbConnection& db)
{
    // Changes a copy: the description that programObjects gives keeps its OnDemand presence and
    // its orphan test, so a check at open does not add a missing table.
    LibrarySchema::ProgramObject table = tableObject();
    table.presence = LibrarySchema::ProgramObject::Presence::Always;
    // Rows of deleted items are the open's to remove; a choice does not scan the table.
    table.contentWrong = nullptr;
    LibrarySchema::checkProgramObjects(db, {retiredTrigger(), table});
}

void checkTable(DbConnection& db)
{
    LibrarySchema::checkProgramObjects(db, programObjects());
}

QString choice(DbConnection& db, const QString& itemKey)
{
    const std::optional<qint64> id = itemId(itemKey);
    if (!id)
        return {};
    try {
        sqlite3* handle = handleOf(db);
        if (!tablePresent(handle))
            return {};
        // A row of an item another tool deleted stays until the next open; it is no choice.
        DbStatement statement(handle,
                              "SELECT l.Language FROM ItemLanguages AS l JOIN CodeItems AS c ON c.ID = "
                              "l.ItemID WHERE l.ItemID = ?",
                              Failure);
        statement.bind(1, *id);
        if (!statement.step())
            return {};
        const QString language = statement.text(0);
        // Text that LanguageGuess does not know reads as no choice, so callers get either a known
        // language or an empty string.
        return LanguageGuess::isKnown(language) ? language : QString();
    } catch (const TrovellaError&) {
        // A table another tool broke shows the guess; the next open repairs it.
        return {};
    }
}

void setChoice(DbConnection& db, const QString& itemKey, const QString& language)
{
    const std::optional<qint64> id = itemId(itemKey);
    if (!id)
        throw TrovellaError(
            3075, Source,
            QCoreApplication::translate("ItemLanguage", "No code item has the key '%1'.").arg(itemKey));
    if (language.isEmpty()) {
        // Without a table there is nothing to remove, and clearing a choice must not create one.
        if (!tablePresent(handleOf(db)))
            return;
        ensureTable(db);
        DbStatement statement(handleOf(db), "DELETE FROM ItemLanguages WHERE ItemID = ?", Failure);
        statement.bind(1, *id);
        statement.step();
        return;
    }
    if (!LanguageGuess::isKnown(language))
        throw TrovellaError(
            3075, Source,
            QCoreApplication::translate("ItemLanguage", "'%1' is no language of this program.")
                .arg(language));
    // Covers the table's making as well as the row, so a first choice stores both or neither.
    DbTransaction transaction(db);
    ensureTable(db);
    // Only for an item that is there: a row for a missing item would be no one's.
    DbStatement statement(handleOf(db),
                          "INSERT OR REPLACE INTO ItemLanguages (ItemID, Language) "
                          "SELECT ID, ? FROM CodeItems WHERE ID = ?",
                          Failure);
    // Parameters are numbered as they stand in the SQL: the language in the select list comes
    // first, the ID in the WHERE second. For a missing item the SELECT yields no row, so nothing
    // is stored and no error is raised.
    statement.bind(1, language);
    statement.bind(2, *id);
    statement.step();
    transaction.commit();
}

void forgetItems(DbConnection& db, const std::vector<qint64>& itemIds) noexcept
{
    try {
        sqlite3* handle = handleOf(db);
        if (itemIds.empty() || !tablePresent(handle))
            return;
        DbStatement statement(handle, "DELETE FROM ItemLanguages WHERE ItemID = ?", Failure);
        for (qint64 id : itemIds) {
            statement.bind(1, id);
            statement.step();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this must come before the next ID.
            statement.reset();
        }
    } catch (...) {
    }
}

} // namespace ItemLanguage
