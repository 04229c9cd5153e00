// The exchange-file format byte for byte: the writer, the reader's rules for bad files, and the code page.

#include "ExchangeBytes.h"
#include "ExchangeFile.h"
#include "ExchangeImport.h"
#include "TrovellaError.h"

#include <QBuffer>
#include <QFile>
#include <QTest>
#include <iconv.h>

namespace {

// Spaces are dropped first, so the samples can be written in groups: "01 00" gives the two bytes
// 01 and 00.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Low byte first: 10 becomes 0A 00 and 65535 becomes FF FF. Higher bits are cut off, so n must lie
// between 0 and 65535.
QByteArray le16(int n)
{
    // Starting from a QByteArray makes + append a byte; two plain chars would be added as
    // integers.
    return QByteArray(1, char(n & 0xFF)) + char((n >> 8) & 0xFF);
}

QByteArray le32(qint32 n)
{
    // The unsigned copy gives negative counts a defined bit pattern to shift: -1 comes out as FF
    // FF FF FF and -3 as FD FF FF FF.
    const auto v = static_cast<quint32>(n);
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// A text in the file is a 2-byte length followed by its bytes. The length counts encoded bytes,
// not characters, so callers pass text that is already in the code page.
QByteArray text(const QByteArray& bytes)
{
    return le16(int(bytes.size())) + bytes;
}

// A record of ASCII texts, as the reader tests need them.
QByteArray recordBytes(const QByteArray& description, const QByteArray& itemKey = "1",
                       const QByteArray& parentKey = "0")
{
    // The eight texts stand in file order: description, item key, parent key, reserved, parent
    // node key, code, notes, usage. The order must match the field arrays used further down, or
    // the expected error messages name the wrong field.
    return text(description) + text(itemKey) + text(parentKey) + text("") + text("ROOT") + text("") +
           text("") + text("");
}

// What one pass over a file gave. Records read before a failure stay in the list beside the error,
// so a test can check how far the reader came.
struct ReadResult
{
    qint32 count = 0;
    QList<ExchangeRecord> records;
    QString error;
    qint32 errorNumber = 0;
    bool cutShort = false;
};

// The bytes are taken by value because QBuffer needs a QByteArray it can point to for as long as
// it is open; the caller's bytes stay untouched.
ReadResult readAll(QByteArray bytes)
{
    ReadResult result;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ExchangeReader reader(device);
    try {
        result.count = reader.readCount();
        ExchangeRecord record;
        while (reader.readNext(record))
            result.records.append(record);
        // Asked after readNext has returned false. When the reader throws instead, this line is
        // skipped and cutShort stays false, so a refused file and a cut one can be told apart.
        result.cutShort = reader.cutShort();
    } catch (const TrovellaError& e) {
        result.error = e.description();
        result.errorNumber = e.number();
    }
    return result;
}

QList<ExchangeRecord> sortRecords()
{
    // The same record is spelled out as hex in emptyLibraryIsFourZeroBytes and
    // badFilesAreRefused_data, and it is the content of sort.trv; a change here has to be made in
    // all of them.
    return {{QStringLiteral("Sort"), QStringLiteral("7"), QStringLiteral("0"), QString(),
             QStringLiteral("ROOT"), QString(), QString(), QString()}};
}

QList<ExchangeRecord> latinRecords()
{
    // The second record is a child of the first: its parent key 12 is the first one's item key.
    // The long dash and the euro sign are not Latin-1 but do have a byte in Windows-1252, 97 and
    // 80, so the file also covers that range.
    return {
        {QStringLiteral("Café crème"), QStringLiteral("12"), QStringLiteral("0"), QString(),
         QStringLiteral("ROOT"), QStringLiteral("if (a)\r\n\treturn \"naïve\";\r\n"),
         QStringLiteral("Über die Façade — résumé"), QStringLiteral("Ça marche\r\n\tÀ voir")},
        {QStringLiteral("Zoë's «test»"), QStringLiteral("13"), QStringLiteral("12"), QString(),
         QStringLiteral("C12"), QStringLiteral("\tx = 1;\r\n\ty = 2;"), QString(),
         QStringLiteral("Straße 5 €")},
    };
}

QString referencePath(const QString& name)
{
    // The directory macro must expand to a string literal, since it is joined to "/" at compile
    // time.
    return QStringLiteral(TROVELLA_EXCHANGE_REFERENCE_DIR "/") + name;
}

} // namespace

// Test data columns carry their values as Qt meta-types. The macro specializes a Qt template, so
// it has to stand outside the unnamed namespace and ahead of the columns that use the type.
Q_DECLARE_METATYPE(ExchangeRecord)

class tst_ExchangeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests and calls a slot ending in _data first, to fill the
    // rows of the test with the same name. The two names must stay in step.
    void referenceFiles_data();
    void referenceFiles();
    void emptyLibraryIsFourZeroBytes();
    void encoding_data();
    void encoding();
    void everyByteSurvivesARoundTrip();
    void longTextsConvertEveryCharacterWhereverItStands_data();
    void longTextsConvertEveryCharacterWhereverItStands();
    void everyCharacterEncodesAsIconvSays();
    void textOverTheLimitIsRefusedBeforeAnyByte_data();
    void textOverTheLimitIsRefusedBeforeAnyByte();
    void writeFailureIsReported();
    void acceptedFiles_data();
    void acceptedFiles();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void cutShortFilesGiveTheirWholeRecords_data();
    void cutShortFilesGiveTheirWholeRecords();
    void lengthPastTheEndIsRefusedBeforeReading();
    void keyMapTellsKeysApartByTheirText();
    void keyMapReadsLongKeysBackFromTheFile();
    void replacedCharactersAreCountedByRecord();
};

void tst_ExchangeFile::referenceFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<ExchangeRecord>>("records");
    QTest::newRow("one top-level item from the root") << "sort.trv" << sortRecords();
    QTest::newRow("accented letters, tabs and CR LF") << "latin.trv" << latinRecords();
}

// Run with TROVELLA_REGENERATE_REFERENCES=1 to rewrite the files from the records below.
void tst_ExchangeFile::referenceFiles()
{
    QFETCH(QString, file);
    QFETCH(QList<ExchangeRecord>, records);
    const QByteArray bytes = exchangeBytes(qint32(records.size()), records);

    // After rewriting, the test goes on to the comparison, which then sets the writer against its
    // own fresh output. A regenerating run therefore says nothing about whether the format has
    // changed.
    if (qEnvironmentVariableIsSet("TROVELLA_REGENERATE_REFERENCES")) {
        // The block ends the life of this QFile, which closes it, before the same path is opened
        // for reading below.
        QFile out(referencePath(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    QFile reference(referencePath(file));
    QVERIFY2(reference.open(QIODevice::ReadOnly), qPrintable(reference.fileName()));
    const QByteArray expected = reference.readAll();
    // Compared as spaced hex so that a failure shows readable byte values.
    QCOMPARE(bytes.toHex(' '), expected.toHex(' '));

    // The reader gets the bytes of the stored file, so writer and reader are both held to the
    // reference and not merely to each other.
    const ReadResult read = readAll(expected);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.count, records.size());
    QCOMPARE(read.records, records);
}

void tst_ExchangeFile::emptyLibraryIsFourZeroBytes()
{
    QCOMPARE(exchangeBytes(0, {}), hex("00 00 00 00"));
    // The 30 bytes are the count (4), "Sort" with its length (6), "7" (3), "0" (3), the empty
    // reserved text (2), "ROOT" (6) and three empty texts (6).
    QCOMPARE(hex("01 00 00 00 04 00 53 6F 72 74 01 00 37 01 00 30 00 00 04 00 52 4F 4F 54 00 00 00 00 00 00"),
             exchangeBytes(1, sortRecords()));
}

void tst_ExchangeFile::encoding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("bytes");
    // Kept apart from the value because a replaced character does not come back: it is read as the
    // "?" that was written.
    QTest::addColumn<QString>("readBack");

    QTest::newRow("tab and CR LF") << QStringLiteral("a\tb\r\n") << QByteArray("a\tb\r\n")
                                   << QStringLiteral("a\tb\r\n");
    QTest::newRow("accented Latin") << QStringLiteral("éàüÇñ") << hex("E9 E0 FC C7 F1")
                                    << QStringLiteral("éàüÇñ");
    QTest::newRow("euro and dashes") << QStringLiteral("€–—…") << hex("80 96 97 85")
                                     << QStringLiteral("€–—…");
    QTest::newRow("no counterpart: one ? each")
        << QStringLiteral("a→b日本") << QByteArray("a?b??") << QStringLiteral("a?b??");
    // The character is two UTF-16 units in a QString, yet it must give a single "?"; a codec that
    // went unit by unit would write two.
    QTest::newRow("outside the BMP: one ?")
        << QStringLiteral("x\U0001F600y") << QByteArray("x?y") << QStringLiteral("x?y");
    // Byte 80 belongs to the euro sign, so writing U+0080 as 80 would read back as a different
    // character.
    QTest::newRow("C1 control that 1252 lacks")
        << QStringLiteral("\u0080") << QByteArray("?") << QStringLiteral("?");
    // Windows-1252 assigns no character to 81 and 9D. The codec pairs such bytes with the control
    // character of the same number, in both directions, so that they are not lost.
    QTest::newRow("undefined byte's control character")
        << QStringLiteral("\u0081\u009D") << hex("81 9D") << QStringLiteral("\u0081\u009D");
    // Texts carry a length, so a zero byte does not end them. The explicit size 2 is needed here
    // because QByteArray would otherwise stop at the first zero.
    QTest::newRow("NUL inside a text") << QString(QChar(0)) + QStringLiteral("z") << QByteArray("\0z", 2)
                                       << QString(QChar(0)) + QStringLiteral("z");
}

void tst_ExchangeFile::encoding()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);

    ExchangeRecord record;
    // The description must not be empty: the reader takes an empty one as the end of the records,
    // and there would be nothing to read back.
    record.description = QStringLiteral("D");
    record.code = value;
    const QByteArray file = exchangeBytes(1, {record});
    // Code is the sixth text, so five texts stand before it and two empty ones after it.
    const QByteArray expected =
        le32(1) + text("D") + text("") + text("") + text("") + text("") + text(bytes) + text("") + text("");
    QCOMPARE(file.toHex(' '), expected.toHex(' '));

    const ReadResult read = readAll(file);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.records.size(), 1);
    QCOMPARE(read.records.first().code, readBack);
}

void tst_ExchangeFile::everyByteSurvivesARoundTrip()
{
    QByteArray all;
    // Starts at 1; the zero byte has its own row in encoding_data.
    for (int b = 1; b < 256; ++b)
        all += char(b);
    Windows1252Codec codec;
    const QString decoded = codec.decode(all);
    // One character for each byte: 255 bytes must give 255 characters.
    QCOMPARE(decoded.size(), all.size());
    QCOMPARE(codec.encode(decoded).toHex(' '), all.toHex(' '));
}

// Every character comes out the same wherever it stands in a long text: first, last, around the places
// where a codec that works in blocks of sixteen would cut, and as a pair across such a place.
void tst_ExchangeFile::longTextsConvertEveryCharacterWhereverItStands_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readBack");

    const QString pair = QStringLiteral("\U0001F600");
    // With blocks of sixteen, 15 and 16 lie on either side of the first cut and 31 just before the
    // second. A pair at 15 fills units 15 and 16, so its halves fall into different blocks. 47
    // puts the character just before the last one of the filler.
    for (int at : {0, 15, 16, 31, 40, 47}) {
        QTest::addRow("é at %d", at) << at << QStringLiteral("é") << hex("E9") << QStringLiteral("é");
        QTest::addRow("€ at %d", at) << at << QStringLiteral("€") << hex("80") << QStringLiteral("€");
        QTest::addRow("no counterpart at %d", at)
            << at << QStringLiteral("日") << QByteArray("?") << QStringLiteral("?");
        QTest::addRow("C1 control without a byte at %d", at)
            << at << QStringLiteral("\u0080") << QByteArray("?") << QStringLiteral("?");
        QTest::addRow("undefined byte at %d", at)
            << at << QStringLiteral("\u0081") << hex("81") << QStringLiteral("\u0081");
        QTest::addRow("pair at %d", at) << at << pair << QByteArray("?") << QStringLiteral("?");
    }
    // Latin-1 letters are their own bytes; a euro sign among them is not.
    const QString letters = QStringLiteral("àáâãäåæçèéêëìíîï");
    const QByteArray letterBytes = hex("E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF");
    // Sixteen letters inserted at 16 fill units 16 to 31, one whole block with no ASCII in it.
    QTest::newRow("block of Latin-1 letters") << 16 << letters << letterBytes << letters;
    // The euro sign lands on unit 16 + 7 = 23, inside a block whose other characters could be
    // copied as they are.
    const QString withEuro = letters.left(7) + QStringLiteral("€") + letters.mid(7);
    QTest::newRow("euro among Latin-1 letters")
        << 16 << withEuro << letterBytes.left(7) + hex("80") + letterBytes.mid(7) << withEuro;
}

void tst_ExchangeFile::longTextsConvertEveryCharacterWhereverItStands()
{
    QFETCH(int, at);
    QFETCH(QString, character);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);

    const QByteArray filler("for (int i = 0; i < n; ++i) sum += v[i]; // 48..");
    // The positions in the data rows rely on this length. The filler is plain ASCII, so cutting it
    // at a byte and at a character is the same thing.
    QCOMPARE(filler.size(), 48);
    const QString text =
        QString::fromLatin1(filler.left(at)) + character + QString::fromLatin1(filler.mid(at));
    const QByteArray expected = filler.left(at) + bytes + filler.mid(at);
    Windows1252Codec codec;
    QCOMPARE(codec.encode(text).toHex(' '), expected.toHex(' '));
    // Decoding starts from the expected bytes and not from the encoder's output, so an error in
    // one direction cannot hide one in the other.
    QCOMPARE(codec.decode(expected),
             QString::fromLatin1(filler.left(at)) + readBack + QString::fromLatin1(filler.mid(at)));
}

// The codec keeps iconv's answers; every character of the Basic Multilingual Plane must come out as
// iconv converts it on its own, or as "?" where iconv has no counterpart.
void tst_ExchangeFile::everyCharacterEncodesAsIconvSays()
{
    // The target encoding comes first in iconv_open. Naming the byte order in UTF-16LE means that
    // no byte order mark is involved.
    iconv_t cd = iconv_open("WINDOWS-1252", "UTF-16LE");
    QVERIFY(cd != reinterpret_cast<iconv_t>(-1));
    Windows1252Codec codec;
    int mismatches = 0;
    // The counter is wider than 16 bits because it has to reach 0x10000 to end the loop; a
    // char16_t would wrap to 0.
    for (char32_t u = 1; u < 0x10000; ++u) {
        // Surrogate halves are not characters on their own, so there is no answer to compare.
        if (u >= 0xD800 && u < 0xE000)
            continue;
        const char16_t unit = char16_t(u);
        // Low byte first, as UTF-16LE wants it: U+20AC goes in as AC 20.
        char in[2] = {char(unit & 0xFF), char(unit >> 8)};
        char out[4] = {};
        char* ip = in;
        char* op = out;
        size_t inLeft = 2;
        size_t outLeft = sizeof out;
        // Null arguments put the converter back into its initial state, so a character that failed
        // cannot influence the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // iconv returns size_t(-1) when it cannot convert. Otherwise it has moved op past what it
        // wrote, and op - out is the number of bytes.
        QByteArray expected = iconv(cd, &ip, &inLeft, &op, &outLeft) == size_t(-1)
                                  ? QByteArray("?")
                                  : QByteArray(out, op - out);
        // For the five bytes that Windows-1252 leaves undefined, the codec's own rule replaces
        // iconv's answer: the control character keeps its number as its byte.
        if (u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D)
            expected = QByteArray(1, char(u));
        // The counter is raised for each mismatch, but only the first five are printed, which
        // keeps a broad failure readable.
        if (codec.encode(QString(QChar(unit))) != expected && ++mismatches <= 5)
            qWarning("U+%04X: %s, iconv %s", unsigned(u),
                     codec.encode(QString(QChar(unit))).toHex().constData(), expected.toHex().constData());
    }
    // Closed before the comparison, because a failing QCOMPARE returns from the function at once.
    iconv_close(cd);
    QCOMPARE(mismatches, 0);
}

void tst_ExchangeFile::textOverTheLimitIsRefusedBeforeAnyByte_data()
{
    // An index into the array of field pointers in the test below: 0 is the description, 5 the
    // code, 6 the notes and 7 the usage text.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QString>("named");

    // 65,535 is the largest number the 2-byte length can hold.
    const QString limit(65535, QLatin1Char('x'));
    QTest::newRow("65,535 bytes fit") << 5 << limit << true << QString();
    // The limit applies to the encoded bytes. In UTF-8 these letters would take 131,070 bytes, but
    // in the code page they take 65,535 and fit.
    QTest::newRow("65,535 two-byte UTF-8 letters are one byte each")
        << 6 << QString(65535, QChar(0xE9)) << true << QString();
    QTest::newRow("code one byte over") << 5 << limit + QLatin1Char('x') << false << QStringLiteral("code");
    QTest::newRow("notes one byte over") << 6 << limit + QChar(0xE9) << false << QStringLiteral("notes");
    QTest::newRow("usage text one byte over")
        << 7 << limit + QLatin1Char('?') << false << QStringLiteral("usage text");
    QTest::newRow("description over")
        << 0 << QString(70000, QLatin1Char('d')) << false << QStringLiteral("description");
}

void tst_ExchangeFile::textOverTheLimitIsRefusedBeforeAnyByte()
{
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(bool, fits);
    QFETCH(QString, named);

    ExchangeRecord record;
    record.description = QStringLiteral("D");
    // In file order, so that the row's index picks the text to fill.
    QString* fields[] = {&record.description,   &record.itemKey, &record.parentKey, &record.reserved,
                         &record.parentNodeKey, &record.code,    &record.notes,     &record.usage};
    *fields[field] = value;

    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    ExchangeWriter writer(device);
    writer.writeCount(1);
    try {
        writer.writeRecord(record);
        writer.flush();
        QVERIFY(fits);
        // value(0) gives a default record when nothing was read, so the comparison fails instead
        // of the list access asserting.
        QCOMPARE(readAll(bytes).records.value(0), record);
    } catch (const TrovellaError& e) {
        // Pushes out whatever the writer still holds. Without this, part of a refused record could
        // sit in the writer and the size check below would not see it.
        writer.flush();
        QVERIFY2(!fits, qPrintable(e.description()));
        QCOMPARE(e.number(), ErrorNumber::ExchangeFormat);
        QVERIFY2(
            e.description().startsWith(QStringLiteral("The text of its ") + named + QStringLiteral(" is ")),
            qPrintable(e.description()));
        QVERIFY2(e.description().contains(QStringLiteral("65535")), qPrintable(e.description()));
        QCOMPARE(bytes.size(), 4); // the count only: not one byte of the record
    }
}

void tst_ExchangeFile::writeFailureIsReported()
{
    QByteArray bytes;
    QBuffer device(&bytes);
    // A buffer opened for reading refuses writes, which stands in for a device that fails.
    device.open(QIODevice::ReadOnly);
    ExchangeWriter writer(device);
    try {
        writer.writeRecord(sortRecords().first());
        // The error may come from writeRecord or from here, depending on when the bytes reach the
        // device; the test accepts either.
        writer.flush();
        QFAIL("a device that takes no bytes must fail the write");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), ErrorNumber::FileFailure);
        QVERIFY(e.description().startsWith(QStringLiteral("The exchange file could not be written")));
    }
}

void tst_ExchangeFile::acceptedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("records");

    const QByteArray one = recordBytes("One", "1");
    const QByteArray two = recordBytes("Two", "2", "1");
    const QByteArray emptyDescription = recordBytes("", "3");

    // A count of zero or less with nothing after it is an empty file, not an error. The same
    // counts with bytes behind them are refused in badFilesAreRefused_data.
    QTest::newRow("count 0") << le32(0) << 0;
    QTest::newRow("count -1") << le32(-1) << 0;
    QTest::newRow("most negative count") << le32(std::numeric_limits<qint32>::min()) << 0;
    QTest::newRow("two records") << le32(2) + one + two << 2;
    // The empty description ends the reading ahead of the count: three are counted, one is
    // delivered, and the complete record after it is ignored.
    QTest::newRow("empty description ends the records") << le32(3) + one + emptyDescription + two << 1;
    // The reader must stop at the empty description. Read as a length, FF FF would claim 65,535
    // bytes, and the count of 1000 would make the file look cut short.
    QTest::newRow("nothing after an empty description is read")
        << le32(1000) + one + emptyDescription + QByteArray("\xFF\xFF junk") << 1;
    QTest::newRow("empty description first") << le32(2) + emptyDescription + one << 0;
    // Only the description decides whether a record is there; empty keys are accepted by the
    // reader.
    QTest::newRow("only empty texts but a description") << le32(1) + recordBytes("x", "", "") << 1;
}

void tst_ExchangeFile::acceptedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, records);
    const ReadResult read = readAll(bytes);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.records.size(), records);
}

void tst_ExchangeFile::badFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // How many records the reader hands out before it throws. Bytes left over after the last
    // record are noticed once that record has been delivered, hence the 1 in those rows.
    QTest::addColumn<int>("readBeforeFailure");
    QTest::addColumn<QString>("description");

    const QByteArray one = recordBytes("One", "1");
    const QByteArray sortFile =
        hex("01 00 00 00 04 00 53 6F 72 74 01 00 37 01 00 30 00 00 04 00 52 4F 4F 54 00 00 00 00 00 00");

    QTest::newRow("empty file") << QByteArray() << 0
                                << "The file is empty; an exchange file starts with a 4-byte record count.";
    QTest::newRow("count cut short")
        << hex("01 00") << 0
        << "The file is only 2 bytes long; an exchange file starts with a 4-byte "
           "record count.";
    QTest::newRow("trailing byte")
        << sortFile + hex("00") << 1
        << "After the last of the 1 record the file counts, 1 byte follows it: it is "
           "not an exchange file or its count is wrong.";
    // The 25 bytes are one whole record: "One" (5), "1" (3), "0" (3), reserved (2), "ROOT" (6) and
    // three empty texts (6).
    QTest::newRow("trailing record")
        << le32(1) + one + one << 1
        << "After the last of the 1 record the file counts, 25 bytes follow it: it "
           "is not an exchange file or its count is wrong.";
    QTest::newRow("count 0 with bytes after it")
        << le32(0) + one << 0
        << "The file counts 0 records, but 25 bytes follow the count: it "
           "is not an exchange file or its count is wrong.";
    // The 16 bytes include the closing zero of the SQLite signature, and the padding brings the
    // file to 100 bytes. Read as an exchange file, "SQLi" would be a count of 1,766,609,235 and
    // "te" a length of 25,972, so without its own check a library would look like a file cut
    // short.
    QTest::newRow("a library")
        << QByteArray("SQLite format 3\0", 16) + QByteArray(84, '\0') << 0
        << "The file is a library (an SQLite database), not an exchange file. Open it as "
           "a library instead, and export from there what you want to import.";
    QTest::newRow("negative count with bytes after it")
        << le32(-3) + hex("00") << 0
        << "The file counts -3 records, but 1 byte follows the count: it is not an exchange file or its "
           "count is "
           "wrong.";
}

void tst_ExchangeFile::cutShortFilesGiveTheirWholeRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("whole");
    QTest::addColumn<QString>("description"); // readRecord's refusal of the record after the whole ones

    const QByteArray one = recordBytes("One", "1");

    QTest::newRow("count far larger than the file")
        << le32(1000000) + one << 1
        << "The file ends before record 2 of the 1000000 it counts: "
           "it is cut short or its count is wrong.";
    QTest::newRow("largest count, no records")
        << le32(std::numeric_limits<qint32>::max()) << 0
        << "The file ends before record 1 of the 2147483647 it counts: "
           "it is cut short or its count is wrong.";
    // The length claims 10 bytes and "Sor" supplies 3; both numbers appear in the message.
    QTest::newRow("length runs past the end")
        << le32(1) + le16(10) + QByteArray("Sor") << 0
        << "Record 1 of 1 is cut short: its description is 10 bytes long, but only 3 bytes are left in the "
           "file.";
    // Five good texts come first, so the failure falls on the sixth, the code. This checks that
    // the message names the field as well as the record.
    QTest::newRow("largest length, one byte left")
        << le32(2) + one + text("A") + text("2") + text("1") + text("") + text("C1") + le16(65535) + "x" << 1
        << "Record 2 of 2 is cut short: its code is 65535 bytes long, but only 1 byte is left in the file.";
    // A record ends with the 2-byte length of its empty usage text; taking one byte away leaves
    // half of that length.
    QTest::newRow("file ends inside a length")
        << le32(1) + one.left(one.size() - 1) << 0
        << "Record 1 of 1 is cut short: the file ends inside the length "
           "of its usage text.";
    // Five bytes are exactly the length and text of "One", so the file stops where the item key's
    // length should begin. Having no byte of a length counts as ending inside it.
    QTest::newRow("cut inside the second record")
        << le32(2) + one + one.left(5) << 1
        << "Record 2 of 2 is cut short: the file ends inside the length "
           "of its item key.";
}

// The records before the end are the file's content and the reader says it ended early; a record the
// end cuts is not one of them. Read one by one, the cut record is refused, saying where the file ends.
void tst_ExchangeFile::cutShortFilesGiveTheirWholeRecords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, whole);
    QFETCH(QString, description);

    const ReadResult read = readAll(bytes);
    // Read through readNext, a cut file is no error: the loop ends normally and cutShort tells the
    // caller.
    QCOMPARE(read.error, QString());
    QVERIFY(read.cutShort);
    QCOMPARE(read.records.size(), whole);
    for (const ExchangeRecord& r : read.records)
        QCOMPARE(r.description, QStringLiteral("One"));

    // A second pass from the start, since readAll worked on its own copy. readRecord throws at the
    // cut where readNext returned false, and its message says why.
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ExchangeReader reader(device);
    reader.readCount();
    for (int i = 0; i < whole; ++i)
        reader.readRecord();
    try {
        reader.readRecord();
        QFAIL("the cut record was read");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), ErrorNumber::ExchangeFormat);
        QCOMPARE(e.description(), description);
    }
}

void tst_ExchangeFile::badFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, readBeforeFailure);
    QFETCH(QString, description);
    const ReadResult read = readAll(bytes);
    QCOMPARE(read.errorNumber, ErrorNumber::ExchangeFormat);
    QCOMPARE(read.error, description);
    QCOMPARE(read.records.size(), readBeforeFailure);
}

// A length that claims more than the file holds is refused before a buffer of that length exists.
void tst_ExchangeFile::lengthPastTheEndIsRefusedBeforeReading()
{
    // Four bytes of count and two of length, with no text behind them.
    QByteArray bytes = le32(1) + le16(65535);
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ExchangeReader reader(device);
    QCOMPARE(reader.readCount(), 1);
    QVERIFY_THROWS_EXCEPTION(TrovellaError, reader.readRecord());
    QCOMPARE(device.pos(), 6); // nothing was read past the length
}

// Keys are texts: numbers are held as numbers only where no two texts could meet in one value.
void tst_ExchangeFile::keyMapTellsKeysApartByTheirText()
{
    ExchangeKeyMap map;
    const QString target = QStringLiteral("5");
    // Chosen to collide if keys were compared as numbers: "7" and "07" are both 7. The 18-digit
    // and 19-digit keys are there to check that long numbers keep their exact text too.
    const QStringList stored = {QStringLiteral("7"),
                                QStringLiteral("07"),
                                QStringLiteral("0"),
                                QStringLiteral("x1"),
                                QStringLiteral("123456789012345678"),
                                QStringLiteral("1234567890123456789"),
                                QStringLiteral("-3"),
                                QStringLiteral("3")};
    // "K7" is among the new keys to show that these are texts as well and need not be numbers.
    const QStringList added = {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103"),
                               QStringLiteral("104"), QStringLiteral("105"), QStringLiteral("106"),
                               QStringLiteral("K7"),  QStringLiteral("108")};
    for (int i = 0; i < stored.size(); ++i)
        map.add(i + 1, stored[i], added[i]);
    QCOMPARE(map.size(), stored.size());
    for (int i = 0; i < stored.size(); ++i) {
        QVERIFY(map.contains(stored[i]));
        if (stored[i] != QLatin1String("0")) // "0" as a parent means the target
            QCOMPARE(map.parentFor(20, QStringLiteral("z"), stored[i], target), added[i]);
    }
    // The target wins even though a record with the key "0" is in the map.
    QCOMPARE(map.parentFor(20, QStringLiteral("z"), QStringLiteral("0"), target), target);
    // "007" and "+7" have the value 7 but were not stored as texts, so they must not be found.
    QVERIFY(!map.contains(QStringLiteral("007")));
    QVERIFY(!map.contains(QStringLiteral("+7")));
    // A parent key that no record has brought is an error; it does not fall back to the target.
    QVERIFY_THROWS_EXCEPTION(TrovellaError,
                             map.parentFor(20, QStringLiteral("z"), QStringLiteral("007"), target));
    QVERIFY_THROWS_EXCEPTION(TrovellaError, map.add(21, QStringLiteral("07"), QStringLiteral("109")));
    QVERIFY_THROWS_EXCEPTION(TrovellaError,
                             map.add(22, QStringLiteral("1234567890123456789"), QStringLiteral("110")));
    // The two refused adds must leave the map as it was.
    QCOMPARE(map.size(), stored.size());
}

// Long keys are read back from the file instead of being kept, and told apart by their whole text.
void tst_ExchangeFile::keyMapReadsLongKeysBackFromTheFile()
{
    // With the digit added below, a key is 65,535 characters, the longest text the format can
    // hold.
    const QString base(65535 - 1, QLatin1Char('k'));
    const QString first = base + QLatin1Char('1');
    const QString second = base + QLatin1Char('2'); // the same length, one character apart
    // 101 characters with a letter outside ASCII at the end, so a key read back from the file must
    // be decoded before it is compared.
    const QString mid = QString(100, QLatin1Char('m')) + QStringLiteral("é");
    QByteArray bytes;
    {
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        ExchangeWriter writer(out);
        writer.writeCount(4);
        const auto rec = [](const QString& key, const QString& parent) {
            ExchangeRecord r;
            r.description = QStringLiteral("x");
            r.itemKey = key;
            r.parentKey = parent;
            return r;
        };
        writer.writeRecord(rec(first, QStringLiteral("0")));
        writer.writeRecord(rec(second, first));
        writer.writeRecord(rec(mid, second));
        writer.writeRecord(rec(first, mid)); // repeats the first key
        writer.flush();
    }
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ExchangeReader reader(device);
    int readBack = 0;
    // The map asks for a key's text by its place in the file. The lambda holds the reader by
    // reference, so the reader has to outlive the map, and the buffer both.
    ExchangeKeyMap map([&](qint64 offset, qint64 length) {
        ++readBack;
        return reader.textAt(offset, length);
    });
    reader.readCount();
    ExchangeRecord r;
    QStringList parents;
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(reader.readNext(r));
        // The parent is looked up before the record's own key is added, so a record finds only
        // those that came before it.
        parents << map.parentFor(i, r.itemKey, r.parentKey, QStringLiteral("T"));
        // textOffset(1) tells where the item key, text number 1 counting from 0, stands in the
        // file. It refers to the record just read, so it must be taken before the next readNext.
        map.add(i, r.itemKey, QString::number(100 + i), reader.textOffset(1));
    }
    // The first record's parent "0" gives the target T, the second names the first key and gets
    // 101, and the third names the second key and gets 102.
    QCOMPARE(parents, (QStringList{QStringLiteral("T"), QStringLiteral("101"), QStringLiteral("102")}));
    // Shows that keys really were fetched from the file; otherwise the test could pass with all of
    // them kept in memory.
    QVERIFY(readBack > 0);
    // This key has the same length as two stored ones and differs in its last character, so
    // neither length nor beginning is enough for a match.
    QVERIFY(!map.contains(base + QLatin1Char('3')));
    QVERIFY(!map.contains(QString(100, QLatin1Char('m')) + QStringLiteral("e")));
    QVERIFY(map.contains(mid));
    // The reading went on where it was: the fourth record is whole, and its key is the first one's.
    QVERIFY(reader.readNext(r));
    QCOMPARE(r.itemKey, first);
    QCOMPARE(map.parentFor(4, r.itemKey, r.parentKey, QStringLiteral("T")), QStringLiteral("103"));
    try {
        map.add(4, r.itemKey, QStringLiteral("104"), reader.textOffset(1));
        QFAIL("a repeated long key was taken");
    } catch (const TrovellaError& e) {
        // The error names the record that used the key first. Only the last 80 characters are
        // printed on failure, because the message may carry a very long key.
        QVERIFY2(e.description().contains(QStringLiteral("of record 1;")),
                 qPrintable(e.description().right(80)));
    }
    // The fourth record was the last one counted, so this is a regular end and cutShort must stay
    // false.
    QVERIFY(!reader.readNext(r));
    QVERIFY(!reader.cutShort());
    QCOMPARE(map.size(), 3);
}

// The export asks before writing "?" for characters without a byte: the writer counts the records that
// had any, and a "?" of the text itself is no such character.
void tst_ExchangeFile::replacedCharactersAreCountedByRecord()
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    ExchangeWriter writer(out);
    writer.writeCount(5);
    ExchangeRecord plain;
    // "€" and "é" have bytes in the code page and the "?" is the text's own, so this record must
    // not count.
    plain.description = QStringLiteral("What? €100, café");
    writer.writeRecord(plain);
    QCOMPARE(writer.recordsWithReplacements(), 0);
    for (int field = 0; field < Exchange::FieldCount; ++field) {
        ExchangeRecord r = plain;
        // Each round spoils one text of an otherwise clean record, so a field the writer forgot to
        // check would show. Forty letters on either side keep the two characters away from the
        // ends of the text.
        QString* texts[] = {&r.description,   &r.itemKey, &r.parentKey, &r.reserved,
                            &r.parentNodeKey, &r.code,    &r.notes,     &r.usage};
        *texts[field] +=
            QString(40, QLatin1Char('a')) + QStringLiteral("漢字") + QString(40, QLatin1Char('b'));
        writer.writeRecord(r);
        // Two characters were replaced in the record, yet the counter goes up by one: it counts
        // records, not characters.
        QCOMPARE(writer.recordsWithReplacements(), field + 1);
    }
}

// Runs the tests without a GUI application. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ExchangeFile)
#include "tst_exchangefile.moc"
