/*
 * Opens exchange files for import, checks the target of an export, and translates the item keys
 * stored in a file into the keys of the new rows. For each record parentFor() has to run before
 * add(): it may find only earlier records, and add() then makes the record known to its children.
 * Numbers, short texts and long texts live in three separate hashes, so find() and add() must
 * choose between them by the same tests.
 */
#include "ExchangeImport.h"

#include "DecimalText.h"
#include "TrovellaError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

void Exchange::openForReading(QFile& file)
{
    const QString source = QStringLiteral("Exchange::openForReading");
    const QString shown = QDir::toNativeSeparators(file.fileName());
    const QFileInfo info(file.fileName());
    // exists() follows symbolic links, so a link whose target is gone counts as a missing file and
    // gets that error number.
    if (!info.exists()) {
        throw TrovellaError(
            ErrorNumber::FileNotFound, source,
            QCoreApplication::translate("Exchange", "The file \"%1\" does not exist.").arg(shown));
    }
    if (info.isDir()) {
        throw TrovellaError(
            ErrorNumber::FileFailure, source,
            QCoreApplication::translate("Exchange", "\"%1\" is a folder, not an exchange file.").arg(shown));
    }
    // A device or a pipe could block the import or feed it without end.
    if (!info.isFile()) {
        throw TrovellaError(ErrorNumber::FileFailure, source,
                            QCoreApplication::translate(
                                "Exchange", "\"%1\" is not a regular file, so it is no exchange file.")
                                .arg(shown));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // The two-argument arg() fills both places in one pass, so a path that itself contains
        // "%2" stays as it is.
        throw TrovellaError(ErrorNumber::FileFailure, source,
                            QCoreApplication::translate("Exchange", "The file \"%1\" cannot be read: %2")
                                .arg(shown, file.errorString()));
    }
}

ExchangeSaveFile::ExchangeSaveFile(const QString& path)
    : m_file(path, QStringLiteral("ExchangeSaveFile::open"))
{}

void ExchangeSaveFile::open()
{
    const QString shown = QDir::toNativeSeparators(m_file.target());
    const QFileInfo info(m_file.target());
    // A path where nothing exists yet passes both checks, and so does an existing regular file,
    // which commit() will replace.
    if (info.isDir()) {
        throw TrovellaError(
            ErrorNumber::FileFailure, QStringLiteral("ExchangeSaveFile::open"),
            QCoreApplication::translate("Exchange", "\"%1\" is a folder; choose a file name to export to.")
                .arg(shown));
    }
    // Putting a file in the place of a device or a pipe would be no export at all.
    if (info.exists() && !info.isFile()) {
        throw TrovellaError(ErrorNumber::FileFailure, QStringLiteral("ExchangeSaveFile::open"),
                            QCoreApplication::translate(
                                "Exchange", "\"%1\" is not a regular file; choose a file name to export to.")
                                .arg(shown));
    }
    m_file.open();
}

void ExchangeSaveFile::commit()
{
    try {
        m_file.commit();
    } catch (const TrovellaError& e) {
        throw e.withSource(QStringLiteral("ExchangeSaveFile::commit"));
    }
}

std::optional<qint64> ExchangeKeyMap::plainNumber(const QString& key)
{
    // "07" has two characters and a leading zero, so it stays text; "0" has one character and goes
    // on to decimalValue().
    if (key.size() > 1 && key.front() == QLatin1Char('0'))
        return std::nullopt;
    return decimalValue(key);
}

bool ExchangeKeyMap::sameKey(const LongEntry& stored, const QString& key) const
{
    // The length is compared first because it costs nothing, while the comparison at the end may
    // have to read the file.
    if (stored.length != key.size())
        return false;
    if (stored.offset < 0)
        return stored.text == key;
    // The length was counted in characters but is passed as a number of bytes, which agree as long
    // as the file holds one byte per character.
    return m_source(stored.offset, stored.length) == key;
}

const ExchangeKeyMap::Entry* ExchangeKeyMap::find(const QString& storedItemKey) const
{
    if (const std::optional<qint64> number = plainNumber(storedItemKey)) {
        const auto found = m_numbers.constFind(*number);
        // The pointer leads into the hash itself, so it must be used before the next add(), which
        // may move the entries.
        return found == m_numbers.constEnd() ? nullptr : &*found;
    }
    if (storedItemKey.size() > LongKey) {
        for (auto [at, end] = m_long.equal_range(qHash(storedItemKey)); at != end; ++at) {
            if (sameKey(*at, storedItemKey))
                return &at->entry;
        }
        // The search ends here because add() never puts a key of more than 64 characters into
        // m_texts; one of exactly 64 is looked up there.
        return nullptr;
    }
    const auto found = m_texts.constFind(storedItemKey);
    return found == m_texts.constEnd() ? nullptr : &*found;
}

QString ExchangeKeyMap::parentFor(qint32 recordNumber, const QString& storedItemKey,
                                  const QString& storedParentKey, const QString& targetKey) const
{
    // The first record's stored parent is not looked up, so it may name an item outside the file.
    // Only the exact text "0" counts as no parent; "00" is looked up like other keys.
    if (recordNumber == 1 || storedParentKey.isEmpty() || storedParentKey == QLatin1String("0"))
        return targetKey;
    const Entry* found = find(storedParentKey);
    if (!found) {
        // Only the wording depends on this test. A record that names itself gets here because it
        // is not in the map yet; had an earlier record used the same key, the lookup would succeed
        // and add() would report the repeat.
        const QString why =
            storedParentKey == storedItemKey
                ? QCoreApplication::translate(
                      "Exchange",
                      "Record %1 names the parent key \"%2\", which is its own item key in the file.")
                : QCoreApplication::translate(
                      "Exchange",
                      "Record %1 names the parent key \"%2\", which is the item key of no earlier "
                      "record in the file.");
        throw TrovellaError(ErrorNumber::ExchangeFormat, QStringLiteral("ExchangeKeyMap::parentFor"),
                            why.arg(QString::number(recordNumber), storedParentKey));
    }
    // A negative newNumber marks a key kept as text. Turning a number back into text gives the
    // same key, since plainNumber() takes none with a leading zero.
    return found->newNumber >= 0 ? QString::number(found->newNumber) : found->newText;
}

void ExchangeKeyMap::add(qint32 recordNumber, const QString& storedItemKey, const QString& newKey,
                         qint64 offset)
{
    const auto repeated = [&](qint32 earlier) {
        return TrovellaError(
            ErrorNumber::ExchangeFormat, QStringLiteral("ExchangeKeyMap::add"),
            QCoreApplication::translate("Exchange",
                                        "Record %1 has the item key \"%2\" of record %3; every item in an "
                                        "exchange file has a key of its own.")
                .arg(QString::number(recordNumber), storedItemKey, QString::number(earlier)));
    };
    const std::optional<qint64> newNumber = plainNumber(newKey);
    const Entry added =
        newNumber ? Entry{*newNumber, QString(), recordNumber} : Entry{-1, newKey, recordNumber};
    const std::optional<qint64> number = plainNumber(storedItemKey);
    if (!number && storedItemKey.size() > LongKey) {
        if (const Entry* earlier = find(storedItemKey))
            throw repeated(earlier->recordNumber);
        LongEntry entry{offset, storedItemKey.size(), QString(), added};
        // Without an offset or a source the key could not be read back for comparison, so its text
        // is kept and the offset set to -1, which sameKey() tests.
        if (offset < 0 || !m_source)
            entry = LongEntry{-1, storedItemKey.size(), storedItemKey, added};
        m_long.insert(qHash(storedItemKey), std::move(entry));
        return;
    }
    // One lookup: a new key comes in with record number 0.
    Entry& entry = number ? m_numbers[*number] : m_texts[storedItemKey];
    // Zero marks a slot that operator[] has just made, so record numbers must start at 1. For a
    // repeated key the earlier entry is left unchanged.
    if (entry.recordNumber != 0)
        throw repeated(entry.recordNumber);
    entry = added;
}
