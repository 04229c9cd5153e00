#pragma once

// What the import needs besides the reader, with no database and no widgets: the files, and the map
// from the keys the items had in the exporting library to the keys their new rows received.

#include "DurableFile.h"

#include <QFile>
#include <QHash>
#include <QMultiHash>
#include <QString>
#include <functional>
#include <optional>

namespace Exchange {

// Opens an exchange file for reading. FileNotFound (53) when nothing is there, FileFailure (75) when it
// cannot be read (a folder, no permission); the description names the path.
void openForReading(QFile& file);

} // namespace Exchange

// The file an export writes. The bytes go to a temporary file beside the target, which replaces the
// target whole only at commit(); until then, and after any failure, the old file is untouched and no
// partial file is left behind.
class ExchangeSaveFile
{
public:
    explicit ExchangeSaveFile(const QString& path);

    // FileFailure (75) naming the path when the temporary file cannot be made (a folder that is not
    // writable, a path that is a folder).
    void open();
    QIODevice& device() { return m_file.device(); }
    // FileFailure (75) when the bytes cannot all be flushed and moved in place (disk full).
    void commit();

private:
    DurableFile m_file;
};

// Stored item key -> new key, for one import. Every failure is ExchangeFormat (3751) and names the
// record by its number.
//
// A long key is not kept: a file of 65,535-byte keys would need twice its own size in memory. Where
// the file can be read again (a TextSource and the key's offset), the map keeps the key's hash, length
// and place, and a key that meets one of the same hash and length is compared with the text read back
// from the file, so two keys are never taken for one.
class ExchangeKeyMap
{
public:
    // The text of `length` bytes whose length bytes start at `offset` in the file.
    using TextSource = std::function<QString(qint64 offset, qint64 length)>;
    // Keys longer than this many characters are read back from the file when it can be.
    static constexpr qsizetype LongKey = 64;

    ExchangeKeyMap() = default;
    explicit ExchangeKeyMap(TextSource source) : m_source(std::move(source)) {}

    // The key a record's new row should take as its parent: the target for the first record, and for a
    // later one whose stored parent key is "0" or empty; otherwise the new key of the earlier record
    // whose stored item key it names. A parent that is no earlier record fails, and so does a record
    // that names itself, which would make its item its own parent and drop it from the tree.
    QString parentFor(qint32 recordNumber, const QString& storedItemKey, const QString& storedParentKey,
                      const QString& targetKey) const;
    // Fails when the stored key is already in the map. `offset`: where the file holds the key (its
    // length bytes), -1 when it cannot be read again.
    void add(qint32 recordNumber, const QString& storedItemKey, const QString& newKey, qint64 offset = -1);

    bool contains(const QString& storedItemKey) const { return find(storedItemKey) != nullptr; }
    qsizetype size() const { return m_numbers.size() + m_texts.size() + m_long.size(); }

private:
    // Keys written as a plain number (no sign, no leading zero, at most 18 digits) are held as that
    // number: every key an export of this program writes is one, and numbers are hashed, compared and
    // freed without touching any text. "7" and "07" stay two keys.
    static std::optional<qint64> plainNumber(const QString& key);
    struct Entry
    {
        qint64 newNumber = -1; // the new key when it is a plain number, else newText
        QString newText;
        qint32 recordNumber = 0;
    };
    struct LongEntry
    {
        qint64 offset = -1; // in the file; -1: the key is kept in text
        qsizetype length = 0;
        QString text;
        Entry entry;
    };
    const Entry* find(const QString& storedItemKey) const;
    bool sameKey(const LongEntry& stored, const QString& key) const;

    TextSource m_source;
    QHash<qint64, Entry> m_numbers;
    QHash<QString, Entry> m_texts;
    QMultiHash<size_t, LongEntry> m_long; // by the hash of the key
};
