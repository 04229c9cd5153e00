#pragma once

// What the import needs besides the reader, with no database and no widgets: the files, and the map
// from the keys the items had in the exporting library to the keys their new rows received.

#include "DurableFile.h"

#include <QFile>
#include <QHash>
#include <QString>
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
class ExchangeKeyMap
{
public:
    // The key a record's new row should take as its parent: the target for the first record, and for a
    // later one whose stored parent key is "0" or empty; otherwise the new key of the earlier record
    // whose stored item key it names. A parent that is no earlier record fails, and so does a record
    // that names itself, which would make its item its own parent and drop it from the tree.
    QString parentFor(qint32 recordNumber, const QString& storedItemKey, const QString& storedParentKey,
                      const QString& targetKey) const;
    // Fails when the stored key is already in the map.
    void add(qint32 recordNumber, const QString& storedItemKey, const QString& newKey);

    bool contains(const QString& storedItemKey) const { return find(storedItemKey) != nullptr; }
    qsizetype size() const { return m_numbers.size() + m_texts.size(); }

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
    const Entry* find(const QString& storedItemKey) const;

    QHash<qint64, Entry> m_numbers;
    QHash<QString, Entry> m_texts;
};
