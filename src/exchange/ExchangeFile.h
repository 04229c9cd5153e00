#pragma once

// The exchange file (".trv"): a 4-byte signed little-endian record count, then the records one after
// another. A record is eight texts, each a 2-byte unsigned little-endian length in bytes and that many
// bytes in Windows-1252, without terminator. No signature, no version, nothing after the last record.

#include "Windows1252.h"

#include <QByteArray>
#include <QString>

class QIODevice;

struct ExchangeRecord
{
    QString description;
    QString itemKey;
    QString parentKey;
    QString reserved; // always written empty, never read by the import
    QString parentNodeKey;
    QString code;
    QString notes;
    QString usage;

    bool operator==(const ExchangeRecord&) const = default;
};

namespace Exchange {
constexpr int FieldCount = 8;
constexpr qint64 CountSize = 4;
constexpr qint64 MaxTextBytes = 65535;
// Eight empty texts: the smallest record.
constexpr qint64 MinRecordSize = FieldCount * 2;

// The field's name as failure descriptions use it: "description", "item key", ..., "usage text".
QString fieldName(int field);
} // namespace Exchange

// Writes a count and records to a device opened for writing. Whole records are collected and handed
// to the device in pieces of about 256 KiB; flush() hands over the rest and must be called before the
// device is closed or committed (the destructor flushes too, but cannot report a failure).
class ExchangeWriter
{
public:
    explicit ExchangeWriter(QIODevice& device);
    ~ExchangeWriter();
    ExchangeWriter(const ExchangeWriter&) = delete;
    ExchangeWriter& operator=(const ExchangeWriter&) = delete;

    void writeCount(qint32 count);
    // A text longer than 65,535 bytes in Windows-1252 is refused before anything is written
    // (ExchangeFormat, naming the field and its length; the caller adds which item). Characters
    // without a counterpart in the code page are written as "?".
    void writeRecord(const ExchangeRecord& record);
    // Failure 75 (FileFailure) when the device takes fewer bytes than given.
    void flush();

private:
    QIODevice& m_device;
    Windows1252Codec m_codec;
    QByteArray m_pending;
};

// Reads an exchange file strictly, from a device opened for reading whose size does not change meanwhile.
// Every failure is ExchangeFormat (3751) with a description that says what is wrong and at which record. It
// never allocates more than the bytes the device still holds (at most 64 KiB at a time), so no input makes it
// run out of memory, loop or crash.
//
// Rules, in the order the import meets them:
// - The count must be there whole: an empty file, or one shorter than 4 bytes, is refused.
// - A count of 0 or below means no records: nothing is read after it.
// - Each record up to the count must be there whole; every text length must fit in what is left of
//   the file. A file that ends before its count is reached is refused (it is cut short or its count
//   is wrong), never read as empty texts.
// - A record whose description is empty ends the records: the ones before it are the file's
//   content, and nothing after it is read or checked.
// - Once the count is reached, nothing may follow: trailing bytes are refused.
class ExchangeReader
{
public:
    explicit ExchangeReader(QIODevice& device);

    qint32 readCount();

    // The next record the import should take. False when there is none: the count is reached (and,
    // as checked then, nothing follows it), or the record just read has an empty description.
    bool readNext(ExchangeRecord& record);

    // Reads the next record whole, whatever its description, without the end-of-file check.
    ExchangeRecord readRecord();

    qint32 count() const { return m_count; }
    // The number of the last record read (from 1); 0 before the first.
    qint32 recordNumber() const { return m_recordNumber; }

    // Fails when any byte is left on the device.
    void expectEnd();

private:
    [[noreturn]] void fail(const QString& source, const QString& description);
    QString readText(qint32 number, int field);
    qint64 bytesLeft() const; // -1 for a sequential device
    bool fillBlock();
    const char* take(qint64 length, qint64& got);
    qint64 readBytes(char* data, qint64 length);

    // The device is read in blocks: two small reads per text cost more than the rest of the import.
    static constexpr qint64 BlockSize = 64 * 1024;

    QIODevice& m_device;
    qint64 m_size;      // -1 for a sequential device
    qint64 m_devicePos; // bytes of the device read so far, with where it stood at the start
    Windows1252Codec m_codec;
    QByteArray m_block; // what was read from the device and not yet taken: [m_blockPos, m_blockEnd)
    qint64 m_blockPos = 0;
    qint64 m_blockEnd = 0;
    QByteArray m_buffer; // a text that spans two blocks
    qint32 m_count = 0;
    qint32 m_recordNumber = 0;
    bool m_countRead = false;
    bool m_finished = false;
};
