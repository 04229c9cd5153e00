#pragma once

// What the plain-file formats (a folder, Markdown, VS Code snippets) read into: a stream of records in
// pre-order, each placed by its depth below the import's target. No widgets, no database.

#include <QList>
#include <QString>

class QFile;

struct FormatRecord
{
    enum class Kind
    {
        Item,      // a new code item
        StoredFile // a file stored with the item one level up (the target at depth 0)
    };
    Kind kind = Kind::Item;
    // 0: directly under the target; n: under the last item read at depth n - 1.
    int depth = 0;
    QString description; // Item: the item's description; StoredFile: the stored file's name
    QString code;
    QString notes;
    QString usage;
    QString language; // a LanguageGuess id, empty when the format does not say
    QString filePath; // StoredFile: the file whose bytes are stored
};

struct FormatSkip
{
    QString path;
    QString reason;
};

// Gives records one at a time, so that memory stays bounded by the largest record, not the input.
// A failure that makes the whole input unusable (invalid JSON, a file that cannot be read) is thrown as
// TrovellaError (ExchangeFormat or FileFailure); what can be left out is listed in skipped() instead.
class FormatReader
{
public:
    virtual ~FormatReader() = default;
    // False when there are no more records.
    virtual bool next(FormatRecord& record) = 0;
    // How many records to expect, for a progress bar; 0 when unknown.
    virtual qint64 expectedCount() { return 0; }
    const QList<FormatSkip>& skipped() const { return m_skipped; }
    // How many descriptions were shortened to the limit (the full name went into the notes).
    qint64 shortened() const { return m_shortened; }

protected:
    void skip(const QString& path, const QString& reason) { m_skipped.append({path, reason}); }
    // The description an item or stored file gets from a name: at most LongestName characters, cut on a
    // character boundary with "…"; notes gain the full name first when it was cut.
    QString fitName(const QString& name, QString* notes);

    QList<FormatSkip> m_skipped;
    qint64 m_shortened = 0;
};

namespace Formats {
// The longest description the tree's editor and the stored files' table take.
constexpr qsizetype LongestName = 50;
// A text file larger than this is stored as a file of its folder's item instead of becoming an item's
// code, so that one file never takes more memory than the import may use.
constexpr qint64 LargestText = 16 * 1024 * 1024;
// The engine's limit for one value: a larger file cannot be stored.
constexpr qint64 LargestStoredFile = 1000000000;

// A name cut to at most `limit` characters, whole characters only, ending in "…" when cut.
QString shortened(const QString& name, qsizetype limit = LongestName);
// The line put first in the notes of an item whose name was shortened.
QString fullNameLine(const QString& name);
// Opens the file an import reads, failing with `source` and a description that names the path:
// FileNotFound (53) when nothing is there, FileFailure (75) for a folder, for what is no regular file
// (a named pipe would block the import) and for a file that cannot be read.
void openInput(QFile& file, const QString& source);
} // namespace Formats
