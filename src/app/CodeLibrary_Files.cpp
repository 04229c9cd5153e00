// Stored files and the texts of items for print.

#include "CodeLibrary.h"
#include "StorageValues.h"

#include "CFileObject.h"

#include <exception>

namespace {

// The adapter hands dates over as date-times or as their ISO text.
QDateTime toDateTime(const QVariant& value)
{
    // A value that is a date-time already is taken as it stands, without a detour through text.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    // A date without a time becomes the start of that day in local time: 2024-03-05 gives
    // 2024-03-05 00:00.
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay();
    const QString text = value.toString().trimmed();
    // The forms are tried in turn, and the first valid one wins. Text that fits none of them, an
    // empty one included, gives an invalid QDateTime instead of a failure.
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    return parsed;
}

// Runs one step of a listing; a step that fails leaves its part empty and the listing goes on.
template <typename Step> bool tolerate(Step&& step)
{
    // Failures derived from std::exception end here as false; anything else still passes to the
    // caller.
    try {
        step();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// Without an open library, or when the query fails, the answer is an empty list, so the caller
// cannot tell a failure from an item without files.
QList<CodeLibrary::StoredFileEntry> CodeLibrary::storedFiles(const QString& sItemKey)
{
    QList<StoredFileEntry> entries;
    if (!m_db)
        return entries;
    std::unique_ptr<DbRecordset> rs;
    if (!tolerate([&] {
            rs = m_db->openRecordset(QStringLiteral("select * from codefiles where codeid = ?"),
                                     {dbKey(sItemKey)});
        }))
        return entries;
    bool empty = true;
    // empty starts as true, so a failed test counts as no rows.
    if (!tolerate([&] { empty = rs->isBof() && rs->isEof(); }) || empty)
        return entries;
    // Each move is a step of its own, so one that fails does not keep the next from running. The
    // last one puts the cursor back on the first row for the loop.
    tolerate([&] { rs->moveFirst(); });
    tolerate([&] { rs->moveLast(); });
    tolerate([&] { rs->moveFirst(); });
    int n = 0;
    // A count that fails leaves n at 0, and the list stays empty.
    tolerate([&] { n = rs->recordCount(); });

    entries.reserve(n);
    for (int i = 0; i < n; ++i) {
        StoredFileEntry entry;
        // Key and description share one step: when the key cannot be read, the description stays
        // empty too. The dates and the size each fail alone.
        tolerate([&] {
            entry.sId = rs->value(QStringLiteral("id")).toString();
            entry.sDescription = rs->value(QStringLiteral("description")).toString();
        });
        tolerate([&] { entry.fileDateTime = toDateTime(rs->value(QStringLiteral("origdatetime"))); });
        tolerate([&] { entry.dateAdded = toDateTime(rs->value(QStringLiteral("dateadded"))); });
        tolerate([&] { entry.nSize = rs->fieldSize(QStringLiteral("file")); });
        // The entry is added even when parts of it failed, so the list has one entry for each row
        // counted.
        entries.append(std::move(entry));
        tolerate([&] { rs->moveNext(); });
    }
    tolerate([&] { rs->close(); });
    return entries;
}

// Needs an open library and lets failures through, unlike storedFiles: itemTexts should stop
// rather than print an item with names missing.
QStringList CodeLibrary::storedFileNames(const QString& sItemKey)
{
    QStringList names;
    auto rs = m_db->openRecordset(QStringLiteral("select Description from codefiles where codeid = ?"),
                                  {dbKey(sItemKey)}, DbRecordsetKind::Snapshot);
    while (!rs->isEof()) {
        names << rs->value(0).toString();
        rs->moveNext();
    }
    rs->close();
    return names;
}

QString CodeLibrary::storeFile(const QString& sItemKey, const QString& sPath)
{
    CFileObject file;
    file.Initialise(m_db, QString());
    file.setCodeID(sItemKey);
    file.setStoredFile(sPath);
    file.Commit();
    return file.Key();
}

// Passes on the answer of SaveToFile; false means that nothing was saved.
bool CodeLibrary::exportStoredFile(const QString& sFileId, const QString& sTarget)
{
    CFileObject file;
    file.Initialise(m_db, sFileId);
    return file.SaveToFile(sTarget);
}

void CodeLibrary::deleteStoredFile(const QString& sFileId)
{
    CFileObject file;
    file.Initialise(m_db, sFileId);
    file.Delete();
    file.Commit();
}

QList<CodeLibrary::ItemTexts> CodeLibrary::itemTexts(const QStringList& sKeys)
{
    QList<ItemTexts> items;
    items.reserve(sKeys.size());
    // One transaction around the reads, so that the texts and file names of different items come
    // from the same state of the library.
    DbTransaction transaction(*m_db);
    for (const QString& sKey : sKeys) {
        CCodeItem oCodeItem;
        oCodeItem.Initialise(m_db, sKey);
        ItemTexts item;
        item.sKey = sKey;
        item.description = oCodeItem.Description();
        item.code = oCodeItem.Code();
        item.notes = oCodeItem.Notes();
        item.usage = oCodeItem.Example();
        item.fileNames = storedFileNames(sKey);
        items.append(std::move(item));
    }
    transaction.commit();
    return items;
}
