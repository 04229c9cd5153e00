#pragma once

// The adapter's failures: TrovellaError with SQLite's code and message (source "Database"), a missing
// table as 3078, or one of the adapter's own refusals below.

#include "TrovellaError.h"

#include <QString>

struct sqlite3;

namespace DbDetail {

// Numbers of the adapter's own refusals that TrovellaError.h does not list.
constexpr qint32 NotInTransaction = 3034;
constexpr qint32 DatabaseExists = 3204;
constexpr qint32 NotUpdatable = 3027;
constexpr qint32 RecordIsDeleted = 3167;
constexpr qint32 UpdateWithoutEdit = 3020;
constexpr qint32 ItemNotFound = 3265;
constexpr qint32 ConnectionClosed = 3420;

[[noreturn]] void fail(qint32 number, const QString& description);
// A move or read with no row under the cursor.
[[noreturn]] void failNoCurrentRecord();
// A field, column or parameter asked for by a name the collection does not hold.
[[noreturn]] void failItemNotFound(QStringView name);
// The connection's last failure; "no such table" becomes 3078.
[[noreturn]] void failFromDb(sqlite3* db, const QString& context = QString());
// After a failed prepare or step: when the failure lies in the search notes' table (another program
// dropped or reshaped it), the connection's note triggers are dropped so that the write can be tried
// again and the user's edit goes through; search then reads every item until the index is checked.
// Answers whether it was that, and so whether to try again.
bool notesGaveWay(sqlite3* db);

QString quoted(const QString& identifier);
QString tableNotFoundText(const QString& table);
QString describePath(const QString& path);
QString errnoText();

} // namespace DbDetail
