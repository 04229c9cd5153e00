#pragma once

// The exchange file (".trv"): a 4-byte signed little-endian record count, then the records one after
// another. A record is eight texts, each a 2-byte unsigned little-endian length in bytes and that many
// bytes in Windows-1252, without terminator. No signature, no version, nothing after the last record.

#include "Windows1252.h"

#include <QByteArray>
#include <QString>
#include <array>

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
    // without a counterpart in the code page are written as "?"; recordsWithReplacements() counts
    // the records that had any.
    void writeRecord(const ExchangeRecord& record);
    qint32 recordsWithReplacements() const { return m_recordsWithReplacements; }
    // Failure 75 (FileFailure) when the device takes fewer bytes than given.
    void flush();

private:
    QIODevice& m_device;
    Windows1252Codec m_codec;
    QByteArray m_pending;
    qint32 m_recordsWithReplacements = 0;
};

// Reads an exchange file strictly, from a device opened for reading whose size does not change meanwhile.
// Every failure is ExchangeFormat (3751) with a description that says what is wrong and at which record. It
// never allocates more than the bytes the device still holds (at most 64 KiB at a time), so no input makes it
// run out of memory, loop or crash.
//
// Rules, in the order the import meets them:
// - The count must be there whole: an empty file, or one shorter than 4 bytes, is refused.
// - A file that starts with the SQLite signature ("SQLite format 3" and a zero byte) is a library, not
//   an exchange file: refused.
// - A count of 0 or below means no records: nothing is read after it.
// - A file that ends before its count is reached is cut short: the whole records before the end are
//   its content, a record the end cuts in the middle is not, and cutShort() tells (readRecord, which
//   reads one record whatever follows, refuses a cut record instead). Never read as empty texts.
// - A record whose description is empty ends the records: the ones before it are the file's
//   content, and nothing after it is read or checked.
// - Once the count is reached, nothing may follow: trailing bytes are refused.
class ExchangeReader
{
public:
    explicit ExchangeReader(QIODevice& device);

    qint32 readCount();

    // The next record the import should take. False when there is none: the count is reached (and,
    // as checked then, nothing follows it), the record just read has an empty description, or the
    // file ends before the next record is whole (cutShort()).
    bool readNext(ExchangeRecord& record);

    // Reads the next record whole, whatever its description, without the end-of-file check. A file
    // that ends before the record is whole is refused, saying where it ends.
    ExchangeRecord readRecord();

    qint32 count() const { return m_count; }
    // The number of the last whole record read (from 1); 0 before the first.
    qint32 recordNumber() const { return m_recordNumber; }
    // Whether readNext met the end of the file before the count was reached: the file holds only
    // recordNumber() of its count() records whole.
    bool cutShort() const { return m_cutShort; }
    // Where the texts of the last whole record start on the device (at their length bytes), and how
    // long each is in bytes; -1 for a sequential device. The key map reads long keys again from there
    // instead of keeping them.
    qint64 textOffset(int field) const { return m_textOffsets[static_cast<size_t>(field)]; }
    // The text of `length` bytes whose length bytes start at `offset` (a textOffset()), read again from
    // the device; the reading goes on where it was. FileFailure (75) when the device no longer holds it.
    QString textAt(qint64 offset, qint64 length);

    // Fails when any byte is left on the device.
    void expectEnd();

private:
    [[noreturn]] void fail(const QString& source, const QString& description);
    // False when the file ends inside the text; m_cut then says where.
    bool readText(qint32 number, int field, QString& text);
    bool readWholeRecord(ExchangeRecord& record);
    qint64 position() const;  // of the next byte to take, -1 for a sequential device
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
    bool m_cutShort = false;
    QString m_cut; // where the file ended inside a record, for readRecord's refusal
    std::array<qint64, Exchange::FieldCount> m_textOffsets{};
};
