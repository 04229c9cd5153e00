/*
 * Raises the storage code's failures and builds the texts they carry. The specific failures,
 * including the one read from a SQLite connection, all end in fail, the one place here that
 * throws, so they share one source name. The text helpers only return strings.
 */
#include "DbError.h"

#include <QCoreApplication>

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace DbDetail {

namespace {
const QString Source = QStringLiteral("Database");
} // namespace

[[noreturn]] void fail(qint32 number, const QString& description)
{
    throw TrovellaError(number, Source, description);
}

[[noreturn]] void failNoCurrentRecord()
{
    fail(ErrorNumber::NoCurrentRecord, QCoreApplication::translate("Database", "No current record."));
}

[[noreturn]] void failItemNotFound(QStringView name)
{
    fail(ItemNotFound,
         QCoreApplication::translate("Database", "Item not found in this collection: '%1'.").arg(name));
}

QString quoted(const QString& identifier)
{
    // Inner quotes are doubled so that they cannot end the identifier early: a"b becomes "a""b".
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString tableNotFoundText(const QString& table)
{
    return QCoreApplication::translate(
               "Database", "Cannot find the input table or query '%1'. Make sure it exists and that its name "
                           "is spelled correctly.")
        .arg(table);
}

[[noreturn]] void failFromDb(sqlite3* db, const QString& context)
{
    const int code = sqlite3_extended_errcode(db);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    // The schema prefix is left out of the capture: "no such table: main.Bookmarks" yields
    // Bookmarks, reported as TableNotFound without the context.
    static const QRegularExpression noTable(QStringLiteral("^no such table: (?:main\\.)?(.+)$"));
    const auto m = noTable.match(msg);
    if (m.hasMatch())
        fail(ErrorNumber::TableNotFound, tableNotFoundText(m.captured(1)));
    fail(code, context.isEmpty() ? msg : context + QStringLiteral(": ") + msg);
}

QString describePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString errnoText()
{
    // Reads errno as it stands, so call it before anything else can change it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace DbDetail
