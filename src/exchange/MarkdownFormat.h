#pragma once

// One Markdown file as a subtree of code items: each heading an item at its level (a deeper heading
// below the shallower one before it), the first fenced code block under it the item's code and its info
// string the language, the prose and any later blocks its notes, and the text after a "**Usage**" line
// its usage. Text before the first heading becomes an item named after the file. Setext headings (a
// line underlined with "=" or "-") are headings of level 1 and 2; an indented code block counts as a
// fenced one without a language. A YAML front matter block at the file's start names the file's item
// by its "title:" when the text does not begin with a top heading (that item then holds the headings
// below it); the rest of it is kept as a fenced yaml block at the start of the first item's notes.
//
// The writer writes what the reader reads back: headings by depth ("######" with a "<!-- level n -->"
// mark below the sixth), a fence longer than any the code holds, notes lines that would read as a
// heading or the usage mark escaped with a backslash.

#include "FormatRecord.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <vector>

class QIODevice;

class MarkdownReader : public FormatReader
{
public:
    // Reads the file once to tell its encoding; throws FileNotFound / FileFailure when it cannot be
    // read and ExchangeFormat when it is no text (NUL bytes, neither UTF-8 nor Windows-1252).
    explicit MarkdownReader(const QString& path);
    ~MarkdownReader() override;

    bool next(FormatRecord& record) override;
    qint64 expectedCount() override { return m_headings; }

private:
    bool readLine(QString& line);
    void readFrontMatter();
    void placeFrontMatter(int firstLevel);
    void takeFrontMatter();
    void beginFileItem();
    void startHeading(QString title, int level);
    void flushItem();
    void closeFence();
    void closeIndented();
    void addText(const QString& line);

    QString m_path;
    QFile m_file;
    QByteArray m_lineBuffer;
    bool m_windows1252 = false;
    bool m_crlf = false; // every line ends in CR LF: the CR belongs to the line break
    qint64 m_headings = 0;
    bool m_eof = false;
    qint64 m_itemBytes = 0;
    QStringList m_replay; // lines read ahead that were no front matter after all
    bool m_started = false;

    bool m_frontPending = false; // front matter read and not yet placed
    QString m_frontTitle;
    QStringList m_frontLines;    // all of it; once placed, its fenced block until an item takes it
    QStringList m_frontUntitled; // without the title's line

    bool m_afterBlank = true; // the line before was blank, a heading or the file's start
    bool m_inList = false;
    int m_paragraphLines = 0; // lines of the paragraph that ends with the line before
    bool m_inIndented = false;
    QStringList m_indentLines;

    std::vector<int> m_levels; // of the open headings
    bool m_haveItem = false;
    FormatRecord m_item;
    bool m_codeTaken = false;
    bool m_inUsage = false;
    QStringList m_notes;
    QStringList m_usage;

    bool m_inFence = false;
    QChar m_fenceChar;
    qsizetype m_fenceLength = 0;
    qsizetype m_fenceIndent = 0;
    QString m_fenceOpen;
    QString m_fenceInfo;
    QStringList m_fenceLines;

    std::vector<FormatRecord> m_ready;
};

// Writes items in pre-order to a device, a piece at a time.
class MarkdownWriter
{
public:
    explicit MarkdownWriter(QIODevice& device);
    // depth 0: a top heading. FileFailure (75) when the device takes fewer bytes than given.
    void write(int depth, const QString& description, const QString& code, const QString& notes,
               const QString& usage, const QString& language);
    void flush();

private:
    QIODevice& m_device;
    QByteArray m_pending;
};

namespace MarkdownFormat {
// The fence for a code: three backticks, or one more than the longest run that starts a line of it.
QString fenceFor(const QString& code);
} // namespace MarkdownFormat
