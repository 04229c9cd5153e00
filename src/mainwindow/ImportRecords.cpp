/*
 * Copies exchange records into the database one at a time, giving each a new row and translating
 * its parent key through a map that grows as the loop runs.
 */
#include "ImportRecords.h"

#include "CCodeItem.h"
#include "ExchangeFile.h"
#include "ExchangeImport.h"

qint32 Import::addRecords(const DbConnectionPtr& oDB, ExchangeReader& reader, const QString& sTargetKey,
                          const RecordDone& recordDone)
{
    ExchangeKeyMap keyMap([&reader](qint64 offset, qint64 length) { return reader.textAt(offset, length); });
    ExchangeRecord record;
    qint32 nImported = 0;
    while (reader.readNext(record)) {
        const qint32 i = reader.recordNumber();
        // Looked up before this record enters the map, which at this point holds earlier records
        // only.
        const QString sParentKey = keyMap.parentFor(i, record.itemKey, record.parentKey, sTargetKey);

        CCodeItem oCodeItem;
        oCodeItem.Initialise(oDB, QString());
        oCodeItem.setCode(record.code);
        oCodeItem.setDescription(record.description);
        oCodeItem.setExample(record.usage);
        oCodeItem.setNotes(record.notes);
        if (i == 1)
            oCodeItem.setParentKey(sTargetKey);
        oCodeItem.Commit();
        keyMap.add(i, record.itemKey, oCodeItem.Key(), reader.textOffset(1));
        // Later records are committed a second time to move them under their parent; the first
        // already has its place.
        if (i > 1) {
            oCodeItem.setParentKey(sParentKey);
            oCodeItem.Commit();
        }
        nImported = i;
        if (recordDone)
            recordDone(i, record, oCodeItem.Key());
    }
    return nImported;
}
