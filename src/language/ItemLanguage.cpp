/*
 * Stores, reads and removes the language chosen for a code item, one row per item, through SQLite
 * statements on the library's own handle. Item keys arrive as text and are turned into positive
 * IDs before any SQL runs. Reading and removing leave a library without the table as it is, while
 * storing a language creates the table and its trigger first. Errors from SQLite are thrown with
 * its own code and message.
 */
#include "ItemLanguage.h"

#include <QCoreApplication>

#include "LanguageGuess.h"

#include <optional>
#include <sqlite3.h>

namespace ItemLanguage {

namespace {

const QString Source = QStringLiteral("ItemLanguage");

TrovellaError engineError(sqlite3* handle, int code)
{
    // sqlite3_errmsg() describes the latest call on the handle, so this has to run before another
    // SQLite call is made on it.
    return TrovellaError(code, Source,
                         QString::fromUtf8(handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code)));
}

// One statement, finalised when it goes.
class Statement
{
public:
    Statement(sqlite3* handle, const char* sql) : m_handle(handle)
    {
        // When this fails the destructor does not run, as the object was never completed; SQLite
        // has then set the statement to null, so nothing is left to finalise.
        const int rc = sqlite3_prepare_v2(handle, sql, -1, &m_statement, nullptr);
        if (rc != SQLITE_OK)
            throw engineError(handle, rc);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, qint64 value) { check(sqlite3_bind_int64(m_statement, index, value)); }
    void bind(int index, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is gone when
        // this method returns.
        check(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    // True while a row is there.
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw engineError(m_handle, rc);
        return false;
    }
    QString text(int column) const
    {
        // The text is asked for before its size, so that the size counts the UTF-8 bytes. A NULL
        // column gives a null pointer and size 0, hence an empty string.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            throw engineError(m_handle, rc);
    }
    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_statement = nullptr;
};

// Keys are the items' decimal IDs; anything else is no item of a library.
std::optional<qint64> itemId(const QString& key)
{
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    // ok is false for a number too large for 64 bits as well as for other text, so both count as
    // no item.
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

} // namespace

void ensureTable(DbConnection& db)
{
    sqlite3* handle = handleOf(db);
    // One transaction: the table never stands without its trigger.
    DbTransaction transaction(db);
    for (const char* sql : {
             "CREATE TABLE IF NOT EXISTS ItemLanguages (ItemID INTEGER PRIMARY KEY, Language TEXT NOT NULL)",
             "CREATE TRIGGER IF NOT EXISTS ItemLanguagesFollowItems AFTER DELETE ON CodeItems "
             "BEGIN DELETE FROM ItemLanguages WHERE ItemID = OLD.ID; END",
         }) {
        Statement statement(handle, sql);
        // An exception from either statement leaves this function before commit() is reached.
        statement.step();
    }
    transaction.commit();
}

void checkTable(DbConnection& db)
{
    if (db.tableExists(TableName))
        ensureTable(db);
}

QString choice(DbConnection& db, const QString& itemKey)
{
    const std::optional<qint64> id = itemId(itemKey);
    // Without the table the SELECT could not even be prepared and would throw, although a missing
    // table only means that no choice is stored.
    if (!id || !db.tableExists(TableName))
        return {};
    Statement statement(handleOf(db), "SELECT Language FROM ItemLanguages WHERE ItemID = ?");
    statement.bind(1, *id);
    if (!statement.step())
        return {};
    const QString language = statement.text(0);
    return LanguageGuess::isKnown(language) ? language : QString();
}

void setChoice(DbConnection& db, const QString& itemKey, const QString& language)
{
    const std::optional<qint64> id = itemId(itemKey);
    if (!id)
        throw TrovellaError(
            3075, Source,
            QCoreApplication::translate("ItemLanguage", "No code item has the key '%1'.").arg(itemKey));
    if (language.isEmpty()) {
        // Removing a choice must not create the table, so a library without one is left alone.
        if (!db.tableExists(TableName))
            return;
        Statement statement(handleOf(db), "DELETE FROM ItemLanguages WHERE ItemID = ?");
        statement.bind(1, *id);
        statement.step();
        return;
    }
    // The key and the language are both checked before ensureTable(), so a refused call adds no
    // table to the library.
    if (!LanguageGuess::isKnown(language))
        throw TrovellaError(
            3075, Source,
            QCoreApplication::translate("ItemLanguage", "'%1' is no language of this program.")
                .arg(language));
    ensureTable(db);
    // Only for an item that is there: a row for a missing item would never be removed by the trigger.
    Statement statement(handleOf(db), "INSERT OR REPLACE INTO ItemLanguages (ItemID, Language) "
                                      "SELECT ID, ? FROM CodeItems WHERE ID = ?");
    // The first place is the value in the SELECT list, the second the ID in its WHERE clause.
    statement.bind(1, language);
    statement.bind(2, *id);
    statement.step();
}

} // namespace ItemLanguage
