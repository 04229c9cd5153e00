#include "SearchReader.h"

#include "DbFiles.h"
#include "FileName.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace SearchReader {

namespace {

[[noreturn]] void replaced(const QString& path)
{
    throw TrovellaError(SQLITE_CANTOPEN, QStringLiteral("SearchIndex"),
                        QCoreApplication::translate("SearchReader",
                                                    "Another file has taken the place of the library '%1' "
                                                    "since it was opened; search reads only the library the "
                                                    "window shows. Open the library again to search it.")
                            .arg(QFileInfo(path).fileName()));
}

} // namespace

Handle open(const QString& path, const DbFileIdentity& expected)
{
    const bool any = expected == DbFileIdentity{};
    // The file is checked before and after SQLite opens it: the same identity both times, and the
    // window's, is the window's file (it holds it open, so its inode cannot be given to another file).
    const DbFileIdentity before = DbDetail::checkLibraryFile(path);
    if (!any && before != expected)
        replaced(path);
    sqlite3* raw = nullptr;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const int rc =
        sqlite3_open_v2(FileName::encode(absolute).constData(), &raw,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr);
    Handle db(raw);
    if (rc != SQLITE_OK) {
        if (!raw)
            throw TrovellaError(SQLITE_NOMEM, QStringLiteral("SearchIndex"), QStringLiteral("out of memory"));
        DbDetail::failOpen(raw, path);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 1000);
    const auto after = DbDetail::identityAt(absolute);
    if (!after || *after != before)
        replaced(path);
    return db;
}

bool isBusy(const TrovellaError& e)
{
    const int primary = e.number() & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace SearchReader
