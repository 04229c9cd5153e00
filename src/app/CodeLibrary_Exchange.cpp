// Import and export of exchange files.

#include "CodeLibrary.h"
#include "StorageValues.h"

#include <QCoreApplication>

#include "CCodeItem.h"
#include "ExchangeFile.h"
#include "ExchangeImport.h"
#include "WriteTarget.h"

#include <QFile>

namespace {

// The one record loop of every import: adds each record the reader gives (its count read already) as
// a new code item under sTargetKey. The first record goes under the target, a later one under the new
// row of the earlier record whose stored key its parent key names. Answers the number of records
// added; the first failure is thrown, and the caller's transaction takes back every row added.
qint32 addRecords(const DbConnectionPtr& oDB, ExchangeReader& reader, const QString& sTargetKey,
                  const CodeLibrary::ImportProgress& progress)
{
    ExchangeKeyMap keyMap([&reader](qint64 offset, qint64 length) { return reader.textAt(offset, length); });
    ExchangeRecord record;
    qint32 nImported = 0;
    while (reader.readNext(record)) {
        const qint32 i = reader.recordNumber();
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
        if (i > 1) {
            oCodeItem.setParentKey(sParentKey);
            oCodeItem.Commit();
        }
        nImported = i;
        if (progress.recordDone)
            progress.recordDone(i, record, oCodeItem.Key());
    }
    return nImported;
}

[[noreturn]] void noLibrary()
{
    throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("frmTrovella"),
                        QCoreApplication::translate("CodeLibrary", "No library is open."));
}

} // namespace

CodeLibrary::ImportResult CodeLibrary::importFile(const QString& sPath, const QString& sTargetKey,
                                                  const ImportProgress& progress)
{
    if (!m_db)
        noLibrary();
    QFile file(sPath);
    Exchange::openForReading(file);
    return importRecords(file, sTargetKey, progress);
}

CodeLibrary::ImportResult CodeLibrary::importRecords(QIODevice& device, const QString& sTargetKey,
                                                     const ImportProgress& progress)
{
    if (!m_db)
        noLibrary();
    DbTransaction transaction(*m_db);
    ExchangeReader reader(device);
    ImportResult result;
    result.count = reader.readCount();
    if (progress.started)
        progress.started(result.count);
    result.imported = addRecords(m_db, reader, sTargetKey, progress);
    result.cutShort = reader.cutShort();
    indexChanges();
    transaction.commit();
    return result;
}

CodeLibrary::ExchangeExport::ExchangeExport(CodeLibrary& library, const QString& sPath, qint32 nCount)
    : m_db(library.connection()), m_record(std::make_unique<ExchangeRecord>())
{
    if (!m_db)
        noLibrary();
    // Not the library it reads from, nor its backup or journal, nor a pipe that would block the export.
    WriteTarget::check(sPath, m_db->path(), QStringLiteral("frmTrovella"));
    m_file = std::make_unique<ExchangeSaveFile>(sPath);
    m_file->open();
    m_writer = std::make_unique<ExchangeWriter>(m_file->device());
    m_writer->writeCount(nCount);
}

CodeLibrary::ExchangeExport::~ExchangeExport()
{
    m_writer.reset();
    if (m_inTransaction) {
        try {
            m_db->rollback();
        } catch (...) {
            // Nothing was written in it; the failure that stopped the export is the one to report.
        }
    }
}

void CodeLibrary::ExchangeExport::writeItem(const QString& sItemKey, const QString& sParentNodeKey)
{
    // One transaction around the reads: every record comes from the same state of the library, and the
    // engine takes its file lock once instead of once per item. Nothing is written in it. It begins
    // with the first item, so that whatever the caller does before (drawing its progress) stays out.
    if (!m_inTransaction) {
        m_db->beginTrans();
        m_inTransaction = true;
    }
    CCodeItem oCodeItem;
    oCodeItem.Initialise(m_db, sItemKey);
    ExchangeRecord& record = *m_record;
    record.description = oCodeItem.Description();
    record.itemKey = oCodeItem.Key();
    record.parentKey = oCodeItem.ParentKey();
    record.reserved.clear();
    record.parentNodeKey = sParentNodeKey;
    record.code = oCodeItem.Code();
    record.notes = oCodeItem.Notes();
    record.usage = oCodeItem.Example();
    // The import ends at a record without a description and takes nothing after it: such a file would
    // lose every later item without a word. The tree may be older than the library (another program
    // can delete a row meanwhile), and another program may have stored an item without a name.
    if (record.description.isEmpty()) {
        const bool gone = m_db->openRecordset(QStringLiteral("select ID from codeitems where id = ?"),
                                              {dbKey(sItemKey)}, DbRecordsetKind::Snapshot)
                              ->isEof();
        throw TrovellaError(
            gone ? ErrorNumber::NoCurrentRecord : ErrorNumber::ExchangeFormat, QStringLiteral("frmTrovella"),
            gone
                ? QCoreApplication::translate(
                      "CodeLibrary",
                      "The item with key %1 is no longer in the library; it may have been deleted "
                      "by another program. Nothing was exported.")
                      .arg(sItemKey)
                : QCoreApplication::translate(
                      "CodeLibrary", "The item with key %1 has no description, and an import ends at an item "
                                     "without one. Give it a description first. Nothing was exported.")
                      .arg(sItemKey));
    }
    try {
        m_writer->writeRecord(record);
    } catch (const TrovellaError& e) {
        if (e.number() != ErrorNumber::ExchangeFormat)
            throw;
        throw TrovellaError(
            e.number(), e.source(),
            QCoreApplication::translate("CodeLibrary", "The item \"%1\" (key %2) cannot be exported. %3")
                .arg(record.description, record.itemKey, e.description()));
    }
}

qint32 CodeLibrary::ExchangeExport::finish()
{
    m_writer->flush();
    if (m_inTransaction) {
        m_inTransaction = false;
        m_db->commitTrans();
    }
    // Counting costs nothing beside the encoding, where a second pass would read twice.
    return m_writer->recordsWithReplacements();
}

void CodeLibrary::ExchangeExport::commit()
{
    m_file->commit();
}
