#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <stdexcept>

class QPagedPaintDevice;
class QTextDocument;

namespace Print {

// One code item as it is printed: plain values, in the order the items are to be printed.
struct Record
{
    QString name;
    QStringList path; // captions from the tree's root down to the item itself
    QString code;
    QString notes;
    QString usage;
    QStringList fileNames;
    QString language; // the code's language, one of LanguageGuess's ids, for the highlighter
};

// Formats for stretches of a record's code (positions in the code as given, line ends as stored),
// laid over the fixed-width base format: how a syntax highlighter gets its colours into print, on
// lines of any length.
using CodeHighlighter = std::function<QList<QTextLayout::FormatRange>(const Record&)>;

// Told how far the printing is (done of total steps) every record and page; false stops it.
using Progress = std::function<bool(qsizetype done, qsizetype total)>;

// Thrown by print() when its progress answered false; the device has been ended.
class Cancelled : public std::runtime_error
{
public:
    Cancelled();
};

// Thrown by print(), before anything is painted, for an item whose pages the layout cannot hold.
class TooLong : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The printed pages of a list of records: a heading, the path and each non-empty section (code in
// the fixed-width system font, notes, usage, file names) per record, long lines wrapped so that
// nothing is cut at the right edge (at a blank where there is one; a run of code without one breaks
// where the line is full), a page number under every page. An item that fits on a page
// never straddles two, and no heading is left alone at the foot of a page.
//
// Built on QTextDocument: it wraps, breaks blocks across pages line by line and keeps the text as
// text in a PDF; painting it page by page adds only the page numbers. Printing lays the records out
// in runs of pages, one at a time, so any number of records prints in bounded memory.
class PrintDocument
{
public:
    // A tab in the code stops every tabColumns columns, as in the code view.
    explicit PrintDocument(QList<Record> records, CodeHighlighter highlighter = {}, int tabColumns = 4);
    ~PrintDocument();

    // All records in one document laid out for the pages of device (fonts measured on it, pages cut to
    // its paint rectangle less the footer); nullptr lays it out for A4 at 72 dpi. For a look at the
    // layout: past some thousand pages at a printer's resolution one document cannot hold it.
    std::unique_ptr<QTextDocument> build(QPagedPaintDevice* device = nullptr) const;

    // Paints every page on device (a printer's page range when it has one), page numbers included,
    // and answers the number of pages painted. Fails (std::runtime_error) when the device cannot be
    // painted on or an item is too long for the layout (before anything is painted); what the device
    // does with a failing write is its own to report. Cancelled when progress answers false.
    int print(QPagedPaintDevice& device, const Progress& progress = {}) const;

    const QList<Record>& records() const { return m_records; }

    // The section captions, as printed.
    static QString codeCaption();
    static QString notesCaption();
    static QString usageCaption();
    static QString filesCaption();
    // The path as printed: "Code Library > Folder > Item".
    static QString pathText(const QStringList& path);

private:
    QList<Record> m_records;
    CodeHighlighter m_highlighter;
    int m_tabColumns;
};

} // namespace Print
