/*
 * Writes and reads the binary exchange format, a count followed by records of eight
 * length-prefixed texts. The writer encodes records into a pending buffer and hands it to the
 * device once it is large enough or flush() is called. The reader works through a block buffer:
 * readNext and readRecord share readWholeRecord, which fetches the texts in file order through
 * readText. A record cut by the end of the file is reported by a false return with the sentence in
 * m_cut; readRecord turns that into an exception, while readNext ends the reading quietly. The
 * field numbers 0 to 7 mean the same in the writer, the reader and the messages.
 */
#include "ExchangeFile.h"

#include "TrovellaError.h"

#include <QCoreApplication>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

// A length, put into the sentences of the failures below.
QString bytesText(qint64 n)
{
    //: A length in the messages about an exchange file ("its code is 1 byte long").
    return n == 1 ? QCoreApplication::translate("Exchange", "1 byte")
                  //: A length in the messages about an exchange file ("its code is 3 bytes long").
                  : QCoreApplication::translate("Exchange", "%1 bytes").arg(n);
}

// Shared by the two places that can notice an end exactly between two records: readWholeRecord,
// when the size is known, and readText, when no byte of the first length arrives.
QString endsBeforeRecordText(qint32 number, qint32 count)
{
    return QCoreApplication::translate("Exchange",
                                       "The file ends before record %1 of the %2 it counts: it is cut "
                                       "short or its count is wrong.")
        .arg(number)
        .arg(count);
}

} // namespace

// The index is the field's position in the file, so the list must keep the order used by
// writeRecord and readWholeRecord. The names are translated at each call, not when the table is
// built; a number outside 0 to 7 gives an empty string.
QString Exchange::fieldName(int field)
{
    // The texts of a record, as the messages about an exchange file name them ("its code is ...").
    static const std::array<const char*, FieldCount> names = {
        QT_TRANSLATE_NOOP("Exchange", "description"),     QT_TRANSLATE_NOOP("Exchange", "item key"),
        QT_TRANSLATE_NOOP("Exchange", "parent key"),      QT_TRANSLATE_NOOP("Exchange", "reserved field"),
        QT_TRANSLATE_NOOP("Exchange", "parent node key"), QT_TRANSLATE_NOOP("Exchange", "code"),
        QT_TRANSLATE_NOOP("Exchange", "notes"),           QT_TRANSLATE_NOOP("Exchange", "usage text")};
    return field >= 0 && field < FieldCount
               ? QCoreApplication::translate("Exchange", names[static_cast<size_t>(field)])
               : QString();
}

// ---------------------------------------------------------------------------------------------------

namespace {
// A threshold and not a limit: it is tested after a whole record, so the buffer can pass it by up
// to one record, at most 8 x (2 + 65535) = 524,296 bytes.
constexpr qsizetype FlushSize = 256 * 1024;
}

ExchangeWriter::ExchangeWriter(QIODevice& device) : m_device(device)
{
    // Room for the threshold and two texts of full length; a larger record makes the buffer grow.
    m_pending.reserve(FlushSize + 2 * Exchange::MaxTextBytes);
}

ExchangeWriter::~ExchangeWriter()
{
    // An exception that left the destructor would end the program.
    try {
        flush();
    } catch (...) {
        // Whoever wanted to know has called flush() already.
    }
}

// The count just joins the pending bytes, so it has to be written before the first record. It goes
// out low byte first: 258 becomes 02 01 00 00. The unsigned cast keeps the shifts well defined for
// a negative count.
void ExchangeWriter::writeCount(qint32 count)
{
    const auto value = static_cast<quint32>(count);
    for (int i = 0; i < 4; ++i)
        m_pending.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void ExchangeWriter::writeRecord(const ExchangeRecord& record)
{
    // This order is the file's order and must match the numbers in fieldName and in
    // readWholeRecord.
    const std::array<const QString*, Exchange::FieldCount> texts = {
        &record.description,   &record.itemKey, &record.parentKey, &record.reserved,
        &record.parentNodeKey, &record.code,    &record.notes,     &record.usage};

    // Each text is encoded straight into the buffer behind room for its length. Only whole records
    // stay there: a refused one is cut off again and leaves no byte of itself behind.
    const qsizetype recordStart = m_pending.size();
    // The codec's counter runs on over all records, so a record's own replacements show as a
    // difference. Taking it afresh here also leaves out whatever a refused record added.
    const qint64 replacedBefore = m_codec.replaced();
    for (int field = 0; field < Exchange::FieldCount; ++field) {
        const qsizetype at = m_pending.size();
        // Two placeholder bytes for the length, which is known only after encoding and filled in
        // below.
        m_pending.append(2, '\0');
        const qsizetype length = m_codec.encodeAppend(*texts[field], m_pending);
        if (length > Exchange::MaxTextBytes) {
            // Cuts off the fields of this record that were already encoded as well. Earlier
            // records stay pending, so the caller can go on with the next one.
            m_pending.truncate(recordStart);
            throw TrovellaError(ErrorNumber::ExchangeFormat, QStringLiteral("ExchangeWriter::writeRecord"),
                                QCoreApplication::translate(
                                    "Exchange",
                                    "The text of its %1 is %2 long, but a text in an exchange file can hold "
                                    "at most 65535 bytes.")
                                    .arg(Exchange::fieldName(field), bytesText(length)));
        }
        // Low byte first: a length of 300 is stored as 2C 01. The check above guarantees that two
        // bytes are enough.
        m_pending[at] = static_cast<char>(length & 0xFF);
        m_pending[at + 1] = static_cast<char>((length >> 8) & 0xFF);
    }
    // Counts the record once, however many of its characters were replaced.
    if (m_codec.replaced() != replacedBefore)
        ++m_recordsWithReplacements;
    if (m_pending.size() >= FlushSize)
        flush();
}

// Hands the pending bytes over in one write; with nothing pending the device is not touched.
void ExchangeWriter::flush()
{
    if (m_pending.isEmpty())
        return;
    const qint64 written = m_device.write(m_pending);
    const qsizetype size = m_pending.size();
    // Emptied before the result is checked, so after a failure the destructor finds nothing
    // pending and does not write the same bytes a second time.
    m_pending.resize(0); // keeps its room for the next piece
    // Covers both the -1 of a failed write and a device that took just a part.
    if (written != size) {
        throw TrovellaError(
            ErrorNumber::FileFailure, QStringLiteral("ExchangeWriter::flush"),
            QCoreApplication::translate("Exchange", "The exchange file could not be written: %1")
                .arg(m_device.errorString()));
    }
}

// ---------------------------------------------------------------------------------------------------

// The size and position are taken once: asking a file for them costs a system call, and the reader
// asks for every text.
ExchangeReader::ExchangeReader(QIODevice& device)
    : m_device(device), m_size(device.isSequential() ? -1 : device.size()),
      m_devicePos(device.isSequential() ? 0 : device.pos())
{}

void ExchangeReader::fail(const QString& source, const QString& description)
{
    // Once the count has been read, a readNext after a failure answers false instead of going on
    // from the middle of a record.
    m_finished = true;
    throw TrovellaError(ErrorNumber::ExchangeFormat, source, description);
}

// Adds what the device still holds to what lies untaken in the block. With a size of 100,000, one
// block of 65,536 read and 10 bytes taken, that is 34,464 + 65,526 = 99,990.
qint64 ExchangeReader::bytesLeft() const
{
    if (m_size < 0)
        return -1;
    return std::max<qint64>(0, m_size - m_devicePos) + (m_blockEnd - m_blockPos);
}

// Refills the block with what the device still holds, up to BlockSize. False when it holds nothing.
bool ExchangeReader::fillBlock()
{
    qint64 want = BlockSize;
    // Reading stops at the size taken in the constructor, even if the device has grown since.
    if (m_size >= 0)
        want = std::min(want, m_size - m_devicePos);
    if (want <= 0)
        return false;
    if (m_block.size() < want)
        m_block.resize(want);
    const qint64 got = m_device.read(m_block.data(), want);
    // A failed read and the end of the device are treated alike: no more bytes.
    if (got <= 0)
        return false;
    m_devicePos += got;
    // The new bytes replace the old block, so this may run only when the block is used up, as
    // readBytes checks before it calls.
    m_blockPos = 0;
    m_blockEnd = got;
    return true;
}

// The next `length` bytes, in place in the block when they lie there whole, else gathered into
// m_buffer; `got` says how many there were.
const char* ExchangeReader::take(qint64 length, qint64& got)
{
    // The quick way, without a copy. The pointer leads into the block and holds until the next
    // refill.
    if (m_blockEnd - m_blockPos >= length) {
        const char* at = m_block.constData() + m_blockPos;
        m_blockPos += length;
        got = length;
        return at;
    }
    // With 30 bytes left in the block and 100 wanted, readBytes copies the 30, refills and copies
    // 70 more.
    m_buffer.resize(length);
    got = readBytes(m_buffer.data(), length);
    return m_buffer.constData();
}

// Copies from the block and refills it as often as needed. A result below `length` means that the
// device gave nothing more.
qint64 ExchangeReader::readBytes(char* data, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        if (m_blockPos == m_blockEnd && !fillBlock())
            break;
        const qint64 n = std::min(length - done, m_blockEnd - m_blockPos);
        std::memcpy(data + done, m_block.constData() + m_blockPos, size_t(n));
        m_blockPos += n;
        done += n;
    }
    return done;
}

// Takes the first four bytes and resets the reading state, so it must come before any record.
// readNext calls it by itself if nobody has; readRecord does not.
qint32 ExchangeReader::readCount()
{
    const QString source = QStringLiteral("ExchangeReader::readCount");
    std::array<unsigned char, 4> bytes{};
    const qint64 got = readBytes(reinterpret_cast<char*>(bytes.data()), 4);
    if (got == 0)
        fail(source,
             QCoreApplication::translate(
                 "Exchange", "The file is empty; an exchange file starts with a 4-byte record count."));
    if (got < 4) {
        fail(source, QCoreApplication::translate(
                         "Exchange", "The file is only %1 long; an exchange file starts with a 4-byte "
                                     "record count.")
                         .arg(bytesText(got)));
    }
    // A library picked in the place of an exchange file would read as a count and records of garbage,
    // which the lenient reading takes. Its signature is nothing an export writes: as a count it asks
    // for over a billion records.
    static constexpr char LibrarySignature[] = "SQLite format 3";
    constexpr qint64 signatureSize = sizeof(LibrarySignature); // with its terminating zero byte
    // The four bytes are taken but still lie at the front of the block, so the signature can be
    // compared there without reading further. A block position of 4 shows that the count began
    // this block, and the block must hold all 16 bytes of the signature.
    if (m_blockPos == Exchange::CountSize && m_blockEnd >= signatureSize &&
        std::memcmp(m_block.constData(), LibrarySignature, size_t(signatureSize)) == 0)
        fail(source, QCoreApplication::translate(
                         "Exchange", "The file is a library (an SQLite database), not an exchange file. Open "
                                     "it as a library instead, and export from there what you want to "
                                     "import."));
    const quint32 value =
        quint32(bytes[0]) | (quint32(bytes[1]) << 8) | (quint32(bytes[2]) << 16) | (quint32(bytes[3]) << 24);
    // The value is signed: FF FF FF FF gives -1, which readNext treats as no records.
    m_count = static_cast<qint32>(value);
    m_countRead = true;
    m_recordNumber = 0;
    m_finished = false;
    m_cutShort = false;
    return m_count;
}

// The device stands ahead of the reader by what is still untaken: 65,536 bytes read with 65,526
// left in the block means position 10.
qint64 ExchangeReader::position() const
{
    if (m_size < 0)
        return -1;
    return m_devicePos - (m_blockEnd - m_blockPos);
}

// Reads the two length bytes and then the text. `number` counts from 1 and serves the messages;
// `text` is set only when the answer is true.
bool ExchangeReader::readText(qint32 number, int field, QString& text)
{
    // Noted before the length bytes are taken, which is why textAt skips two bytes.
    m_textOffsets[static_cast<size_t>(field)] = position();
    std::array<unsigned char, 2> lengthBytes{};
    const qint64 got = readBytes(reinterpret_cast<char*>(lengthBytes.data()), 2);
    // The messages are built only for a cut: the reader passes here for every text of the file.
    if (got == 0 && field == 0) {
        // No byte at all before the first field means that the file ended between two records. A
        // sequential device has no size to ask beforehand, so its end shows up here.
        m_cut = endsBeforeRecordText(number, m_count);
        return false;
    }
    if (got < 2) {
        m_cut = QCoreApplication::translate(
                    "Exchange", "Record %1 of %2 is cut short: the file ends inside the length of its %3.")
                    .arg(QString::number(number), QString::number(m_count), Exchange::fieldName(field));
        return false;
    }
    // Low byte first: 2C 01 is 300. Two bytes cannot claim more than 65,535.
    const qint64 length = qint64(lengthBytes[0]) | (qint64(lengthBytes[1]) << 8);
    if (length == 0) {
        text = QString();
        return true;
    }

    // A length that claims more than the file holds is found before a buffer of that length exists.
    const qint64 left = bytesLeft();
    // A sequential device answers -1 here and skips the test; its shortage is found after take().
    if (left >= 0 && left < length) {
        m_cut =
            left == 1
                ? QCoreApplication::translate("Exchange",
                                              "Record %1 of %2 is cut short: its %3 is %4 long, but only 1 "
                                              "byte is left in the file.")
                      .arg(QString::number(number), QString::number(m_count), Exchange::fieldName(field),
                           bytesText(length))
                : QCoreApplication::translate("Exchange",
                                              "Record %1 of %2 is cut short: its %3 is %4 long, but only %5 "
                                              "bytes are left in the file.")
                      .arg(QString::number(number), QString::number(m_count), Exchange::fieldName(field),
                           bytesText(length), QString::number(left));
        return false;
    }
    qint64 read = 0;
    const char* bytes = take(length, read);
    // Reached when the size was unknown or the device gave less than its size promised.
    if (read < length) {
        m_cut = QCoreApplication::translate(
                    "Exchange", "Record %1 of %2 is cut short: its %3 is %4 long, but the file ends "
                                "after %5 of it.")
                    .arg(QString::number(number), QString::number(m_count), Exchange::fieldName(field),
                         bytesText(length), bytesText(read));
        return false;
    }
    // Decoded at once, because the bytes lie in the block or in m_buffer and a later read may
    // overwrite them.
    text = m_codec.decode(bytes, length);
    return true;
}

// False when the file ends before the record is whole; the record is then not counted as read.
bool ExchangeReader::readWholeRecord(ExchangeRecord& record)
{
    const qint32 number = m_recordNumber + 1;
    // Asked first, so that an end between two records is not described as a cut inside one. A
    // sequential device answers -1 and goes on to readText.
    if (bytesLeft() == 0) {
        m_cut = endsBeforeRecordText(number, m_count);
        return false;
    }
    // The calls run from left to right and stop at the first cut, so m_cut keeps the sentence of
    // the field where the file ended. The order is the order of the bytes in the file.
    if (!readText(number, 0, record.description) || !readText(number, 1, record.itemKey) ||
        !readText(number, 2, record.parentKey) || !readText(number, 3, record.reserved) ||
        !readText(number, 4, record.parentNodeKey) || !readText(number, 5, record.code) ||
        !readText(number, 6, record.notes) || !readText(number, 7, record.usage))
        return false;
    // Advanced after all eight texts, so a cut record leaves the number at the last whole one.
    m_recordNumber = number;
    return true;
}

// Checks neither the count nor whether the reading has finished, so the caller calls readCount
// first and decides how many records to ask for. An empty description is returned like any other.
ExchangeRecord ExchangeReader::readRecord()
{
    ExchangeRecord record;
    if (!readWholeRecord(record))
        fail(QStringLiteral("ExchangeReader::readRecord"), m_cut);
    return record;
}

QString ExchangeReader::textAt(qint64 offset, qint64 length)
{
    // Left unfilled because the read below either fills it whole or the method throws.
    QByteArray bytes(length, Qt::Uninitialized);
    // Reads straight from the device, past the block, so the bytes waiting in the block stay
    // valid. The 2 skips the length bytes. A sequential device cannot go back and ends in the
    // exception.
    const bool read = m_size >= 0 && offset >= 0 && m_device.seek(offset + 2) &&
                      m_device.read(bytes.data(), length) == length;
    // Returns to where the next refill goes on, which is m_devicePos and not position(). This is
    // tried even after a failed read.
    const bool back = m_size >= 0 && m_device.seek(m_devicePos);
    if (!read || !back) {
        throw TrovellaError(
            ErrorNumber::FileFailure, QStringLiteral("ExchangeReader::textAt"),
            QCoreApplication::translate("Exchange", "The exchange file changed while it was read: %1")
                .arg(m_device.errorString()));
    }
    return m_codec.decode(bytes);
}

// Returns quietly at the end of the data; otherwise it picks the sentence that fits the count and
// the number of bytes left, with separate wording for one record and one byte so that each can be
// translated whole.
void ExchangeReader::expectEnd()
{
    qint64 left = bytesLeft();
    if (left < 0) {
        // Without a known size the way to find out is to try one byte, which is then consumed.
        char probe = 0;
        left = readBytes(&probe, 1);
    }
    if (left == 0)
        return;
    const QString source = QStringLiteral("ExchangeReader::expectEnd");
    const QString count = QString::number(m_count);
    const QString bytes = QString::number(left);
    if (m_count <= 0) {
        // On a sequential device `left` is just the 1 of the probe and not a true number, so this
        // question comes before the test for one byte, here and in the cases below.
        if (m_device.isSequential())
            fail(source, QCoreApplication::translate(
                             "Exchange", "The file counts %1 records, but more bytes follow the count: it is "
                                         "not an exchange file or its count is wrong.")
                             .arg(count));
        if (left == 1)
            fail(source,
                 QCoreApplication::translate(
                     "Exchange", "The file counts %1 records, but 1 byte follows the count: it is not "
                                 "an exchange file or its count is wrong.")
                     .arg(count));
        fail(source,
             QCoreApplication::translate(
                 "Exchange", "The file counts %1 records, but %2 bytes follow the count: it is not an "
                             "exchange file or its count is wrong.")
                 .arg(count, bytes));
    }
    if (m_count == 1) {
        if (m_device.isSequential())
            fail(source,
                 QCoreApplication::translate(
                     "Exchange", "After the last of the 1 record the file counts, more bytes follow it: it "
                                 "is not an exchange file or its count is wrong."));
        if (left == 1)
            fail(source,
                 QCoreApplication::translate(
                     "Exchange", "After the last of the 1 record the file counts, 1 byte follows it: it is "
                                 "not an exchange file or its count is wrong."));
        fail(source,
             QCoreApplication::translate(
                 "Exchange", "After the last of the 1 record the file counts, %1 bytes follow it: it is "
                             "not an exchange file or its count is wrong.")
                 .arg(bytes));
    }
    if (m_device.isSequential())
        fail(source,
             QCoreApplication::translate(
                 "Exchange", "After the last of the %1 records the file counts, more bytes follow it: it "
                             "is not an exchange file or its count is wrong.")
                 .arg(count));
    if (left == 1)
        fail(source,
             QCoreApplication::translate(
                 "Exchange", "After the last of the %1 records the file counts, 1 byte follows it: it is "
                             "not an exchange file or its count is wrong.")
                 .arg(count));
    fail(source,
         QCoreApplication::translate(
             "Exchange", "After the last of the %1 records the file counts, %2 bytes follow it: it is not "
                         "an exchange file or its count is wrong.")
             .arg(count, bytes));
}

// With a count of 5 and a file that ends inside record 4, three calls deliver records; the fourth
// answers false with cutShort() set and recordNumber() at 3.
bool ExchangeReader::readNext(ExchangeRecord& record)
{
    if (!m_countRead)
        readCount();
    if (m_finished)
        return false;
    // A count of 0 or below is met on the first call, since 0 >= -1 holds, and the check for
    // trailing bytes then runs as it does after the last record.
    if (m_recordNumber >= m_count) {
        m_finished = true;
        expectEnd();
        return false;
    }
    if (!readWholeRecord(record)) {
        m_finished = true;
        m_cutShort = true;
        // Clears the texts read before the cut, so the caller cannot mistake them for a record.
        record = ExchangeRecord();
        return false;
    }
    // Ends the reading without expectEnd, so whatever follows is accepted unseen. This record was
    // read whole and is already included in recordNumber(), and `record` still holds its texts.
    if (record.description.isEmpty()) {
        m_finished = true;
        return false;
    }
    return true;
}
