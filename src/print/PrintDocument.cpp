#include "PrintDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace Print {
namespace {

constexpr qreal BodyPoints = 10;
constexpr qreal CodePoints = 9;
constexpr qreal HeadingPoints = 15;
constexpr qreal SectionPoints = 11;
constexpr qreal FooterPoints = 8;
// A heading that starts this far down a page goes to the next one with its item.
constexpr qreal HeadingFootZone = 0.8;

// The message of a device's failure, which the window shows to the user.
std::string failure(const char* text)
{
    return QCoreApplication::translate("Print::PrintDocument", text).toStdString();
}

// Text as the document takes it: "\r\n" and a lone "\r" end a line, other control characters but the
// tab show as U+FFFD instead of vanishing. removedAt lists, in order, the positions of the original
// text whose character was dropped (the "\r" of each "\r\n"), so that offsets into the original can be
// mapped.
QString documentText(const QString& text, std::vector<qsizetype>* removedAt = nullptr)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                if (removedAt)
                    removedAt->push_back(i);
                continue;
            }
            out += QLatin1Char('\n');
        } else if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += c;
        }
    }
    return out;
}

qsizetype mappedOffset(qsizetype original, const std::vector<qsizetype>& removedAt)
{
    return original - (std::lower_bound(removedAt.begin(), removedAt.end(), original) - removedAt.begin());
}

// Breaks, in text as the document takes it, each stretch without a break opportunity that is longer
// than a printed line of columns characters into pieces of columns characters, by a line separator
// before each next piece: a code font has fixed-width glyphs, so a piece fills a line. Qt would break
// such a stretch itself, but it measures the rest of the stretch again for each printed line, which
// for a minified megabyte takes seconds, and longer still in colour. insertedAt lists, in order, the
// positions of text before which a separator went in.
QString brokenAtColumns(const QString& text, qsizetype columns, std::vector<qsizetype>& insertedAt)
{
    if (columns < 1)
        return text;
    auto isLineEnd = [](QChar c) {
        return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    const qsizetype n = text.size();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isLineEnd(text.at(i)))
            continue;
        if (i - lineStart > columns) {
            const QStringView line = QStringView(text).mid(lineStart, i - lineStart);
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
            qsizetype from = 0;
            for (qsizetype to = breaks.toNextBoundary(); to > 0; to = breaks.toNextBoundary()) {
                // Blanks at the end of a stretch hang past the edge; a piece never starts with one.
                qsizetype end = to;
                while (end > from && line.at(end - 1).isSpace())
                    --end;
                for (qsizetype at = from + columns; at < end; at += columns)
                    insertedAt.push_back(lineStart + at);
                from = to;
            }
        }
        lineStart = i + 1;
    }
    if (insertedAt.empty())
        return text;
    QString out;
    out.reserve(n + qsizetype(insertedAt.size()));
    qsizetype from = 0;
    for (const qsizetype at : insertedAt) {
        out += QStringView(text).mid(from, at - from);
        out += QChar(QChar::LineSeparator);
        from = at;
    }
    out += QStringView(text).mid(from);
    return out;
}

// Lays the highlighter's formats over the code that doc holds from codeStart to codeEnd, mapping
// positions in the code as given to the document's; ranges outside the code are cut to it.
void applyFormats(QTextDocument& doc, int codeStart, int codeEnd, const QString& code,
                  const QList<QTextLayout::FormatRange>& ranges, const std::vector<qsizetype>& removedAt,
                  const std::vector<qsizetype>& insertedAt)
{
    // A character moves past the separators before it and at it; the end of a stretch, only past
    // those before it, so that a format ends where its characters do.
    auto character = [&](qsizetype original) {
        const qsizetype at = mappedOffset(original, removedAt);
        return at + (std::upper_bound(insertedAt.begin(), insertedAt.end(), at) - insertedAt.begin());
    };
    auto end = [&](qsizetype original) {
        const qsizetype at = mappedOffset(original, removedAt);
        return at + (std::lower_bound(insertedAt.begin(), insertedAt.end(), at) - insertedAt.begin());
    };
    QTextCursor cursor(&doc);
    for (const QTextLayout::FormatRange& range : ranges) {
        if (range.start < 0 || range.length <= 0 || range.start >= code.size())
            continue;
        const qsizetype to = std::min<qsizetype>(qsizetype(range.start) + range.length, code.size());
        const qsizetype from = character(range.start);
        const qsizetype until = end(to);
        if (from >= until)
            continue;
        cursor.setPosition(int(std::min<qsizetype>(codeStart + from, codeEnd)));
        cursor.setPosition(int(std::min<qsizetype>(codeStart + until, codeEnd)), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(range.format);
    }
}

// How many characters of font fit on a line of width on device, in the widest of its styles the
// highlighter may choose; 0 when the font's glyphs differ in width.
qsizetype columnsPerLine(const QFont& font, QPaintDevice* device, qreal width)
{
    qreal advance = 0;
    for (const bool bold : {false, true})
        for (const bool italic : {false, true}) {
            QFont styled = font;
            styled.setBold(bold);
            styled.setItalic(italic);
            const QFontMetricsF metrics(styled, device);
            const qreal narrow = metrics.horizontalAdvance(QLatin1Char('i'));
            const qreal wide = metrics.horizontalAdvance(QLatin1Char('W'));
            if (narrow != wide || wide <= 0)
                return 0;
            advance = std::max(advance, wide);
        }
    return std::max<qsizetype>(1, qsizetype(std::floor(width / advance)));
}

struct Formats
{
    QTextCharFormat heading, path, section, body, code;
    QTextBlockFormat headingBlock, pathBlock, sectionBlock, bodyBlock, codeBlock;
};

Formats makeFormats(const QFont& base)
{
    Formats f;
    QFont heading = base;
    heading.setPointSizeF(HeadingPoints);
    heading.setBold(true);
    f.heading.setFont(heading);
    QFont path = base;
    path.setPointSizeF(BodyPoints - 1);
    f.path.setFont(path);
    f.path.setForeground(QColor(0x50, 0x50, 0x50));
    QFont section = base;
    section.setPointSizeF(SectionPoints);
    section.setBold(true);
    f.section.setFont(section);
    QFont body = base;
    body.setPointSizeF(BodyPoints);
    f.body.setFont(body);
    QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    code.setStyleHint(QFont::Monospace);
    code.setPointSizeF(CodePoints);
    f.code.setFont(code);

    // Margins in points: the layout scales them to its paint device, as it does the fonts.
    f.headingBlock.setHeadingLevel(1);
    f.headingBlock.setTopMargin(18);
    f.pathBlock.setBottomMargin(6);
    f.sectionBlock.setTopMargin(8);
    f.sectionBlock.setBottomMargin(2);
    f.sectionBlock.setHeadingLevel(2);
    f.codeBlock.setNonBreakableLines(false);
    return f;
}

void insertSection(QTextCursor& cursor, const Formats& f, const QString& caption)
{
    cursor.insertBlock(f.sectionBlock, f.section);
    cursor.insertText(caption);
}

struct PageGeometry
{
    QSizeF body;      // the part of a page the document fills
    qreal footer = 0; // height of the strip under it that holds the page number
    QFont footerFont;
};

PageGeometry pageGeometry(QPagedPaintDevice* device, const QFont& base)
{
    PageGeometry g;
    g.footerFont = base;
    g.footerFont.setPointSizeF(FooterPoints);
    QSizeF paint;
    if (device) {
        paint = device->pageLayout().paintRectPixels(device->logicalDpiX()).size();
        g.footer = QFontMetricsF(g.footerFont, device).height() * 2;
    } else {
        const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                             QPageLayout::Millimeter);
        paint = a4.paintRectPixels(72).size();
        g.footer = FooterPoints * 2.5;
    }
    g.body = QSizeF(paint.width(), std::max<qreal>(1, paint.height() - g.footer));
    return g;
}

} // namespace

PrintDocument::PrintDocument(QList<Record> records, CodeHighlighter highlighter, int tabColumns)
    : m_records(std::move(records)), m_highlighter(std::move(highlighter)), m_tabColumns(qMax(1, tabColumns))
{}

PrintDocument::~PrintDocument() = default;

QString PrintDocument::codeCaption()
{
    //: The heading of an item's code in print.
    return QCoreApplication::translate("Print::PrintDocument", "Code");
}
QString PrintDocument::notesCaption()
{
    return QCoreApplication::translate("Print::PrintDocument", "Notes");
}
QString PrintDocument::usageCaption()
{
    return QCoreApplication::translate("Print::PrintDocument", "Usage");
}
QString PrintDocument::filesCaption()
{
    //: The heading of the names of an item's attached files in print.
    return QCoreApplication::translate("Print::PrintDocument", "Files");
}

QString PrintDocument::pathText(const QStringList& path)
{
    return path.join(QStringLiteral(" > "));
}

namespace {

// The layout counts in 26.6 fixed point: past 2^25 device pixels (some 2,760 A4 pages at the 1,200 dpi
// of a printer or PDF) positions wrap, and a document of a large subtree came out as one page. The
// pages are therefore laid out in runs of records, each a document of its own well below the limit,
// each starting on a new page; only the run being painted is held.
constexpr qreal LayoutLimit = 30'000'000;
// A run ends at the first record that starts a page after this many pages, or, when none does, the
// record after it starts a page and a run of its own.
constexpr int RunPages = 64;
constexpr int RunPagesCap = 256;

// A document being filled with records, laid out for one device.
class Pages
{
public:
    Pages(QPagedPaintDevice* device, int tabColumns, const CodeHighlighter& highlighter)
        : m_doc(std::make_unique<QTextDocument>()), m_highlighter(highlighter),
          m_base(QGuiApplication::font()), m_page(pageGeometry(device, m_base)), m_f(makeFormats(m_base))
    {
        m_doc->setUndoRedoEnabled(false);
        // Made before the text goes in, the layout follows each insertion.
        QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
        if (device)
            layout->setPaintDevice(device);
        m_doc->setDocumentMargin(0);
        m_doc->setPageSize(m_page.body);
        QFont body = m_base;
        body.setPointSizeF(BodyPoints);
        m_doc->setDefaultFont(body);
        QTextOption option;
        // Code lines longer than the page wrap, at a blank when there is one, else anywhere.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Measured for the screen: the layout scales a tab stop by the device's resolution itself.
        option.setTabStopDistance(QFontMetricsF(m_f.code.font()).horizontalAdvance(QLatin1Char(' ')) *
                                  tabColumns);
        m_doc->setDefaultTextOption(option);
        m_codeColumns = columnsPerLine(m_f.code.font(), device, m_page.body.width());
        m_lineHeight = QFontMetricsF(m_f.code.font(), device).lineSpacing();
    }

    QTextDocument& doc() { return *m_doc; }
    std::unique_ptr<QTextDocument> take() { return std::move(m_doc); }
    const PageGeometry& page() const { return m_page; }
    qreal height() const { return m_doc->documentLayout()->documentSize().height(); }
    int pageCount() const { return std::max(1, m_doc->pageCount()); }
    bool isEmpty() const { return m_records == 0; }

    // A lower bound of the height of record's pages, from its lines alone.
    qreal leastHeight(const Record& record) const
    {
        qsizetype lines = record.fileNames.size();
        for (const QString* text : {&record.code, &record.notes, &record.usage}) {
            lines += text->count(QLatin1Char('\n'));
            if (m_codeColumns > 0)
                lines += text->size() / m_codeColumns;
        }
        return qreal(lines) * m_lineHeight;
    }

    // Adds record; answers whether it was moved to the top of a new page (so that it could start a run).
    bool add(const Record& record)
    {
        const Formats& f = m_f;
        QTextCursor cursor(m_doc.get());
        cursor.movePosition(QTextCursor::End);
        const bool first = m_records++ == 0;
        if (first) {
            cursor.setBlockFormat(f.headingBlock);
            cursor.setCharFormat(f.heading);
        } else {
            cursor.insertBlock(f.headingBlock, f.heading);
        }
        const int headingPosition = cursor.position();
        cursor.insertText(documentText(record.name));
        cursor.insertBlock(f.pathBlock, f.path);
        cursor.insertText(documentText(PrintDocument::pathText(record.path)));

        if (!record.code.isEmpty()) {
            insertSection(cursor, f, PrintDocument::codeCaption());
            cursor.insertBlock(f.codeBlock, f.code);
            const int codeStart = cursor.position();
            std::vector<qsizetype> removedAt;
            std::vector<qsizetype> insertedAt;
            // One edit: the layout runs once for the code and its formats, not after each format.
            cursor.beginEditBlock();
            cursor.insertText(
                brokenAtColumns(documentText(record.code, &removedAt), m_codeColumns, insertedAt), f.code);
            if (m_highlighter)
                applyFormats(*m_doc, codeStart, cursor.position(), record.code, m_highlighter(record),
                             removedAt, insertedAt);
            cursor.endEditBlock();
        }
        if (!record.notes.isEmpty()) {
            insertSection(cursor, f, PrintDocument::notesCaption());
            cursor.insertBlock(f.bodyBlock, f.body);
            cursor.insertText(documentText(record.notes), f.body);
        }
        if (!record.usage.isEmpty()) {
            insertSection(cursor, f, PrintDocument::usageCaption());
            cursor.insertBlock(f.bodyBlock, f.body);
            cursor.insertText(documentText(record.usage), f.body);
        }
        if (!record.fileNames.isEmpty()) {
            insertSection(cursor, f, PrintDocument::filesCaption());
            for (const QString& name : record.fileNames) {
                cursor.insertBlock(f.bodyBlock, f.body);
                cursor.insertText(documentText(name), f.body);
            }
        }
        if (first)
            return false;

        // Each item is laid out as it is added, so this looks at its final place: an item that would
        // fit on a page but straddles two, or whose heading sits at the foot of a page, starts a new one.
        QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
        const qreal pageHeight = m_page.body.height();
        const QTextBlock heading = m_doc->findBlock(headingPosition);
        const QRectF top = layout->blockBoundingRect(heading);
        const QRectF bottom = layout->blockBoundingRect(cursor.block());
        const qreal startPage = std::floor(top.top() / pageHeight);
        const qreal endPage = std::floor((bottom.bottom() - 0.5) / pageHeight);
        const bool straddles = startPage != endPage && bottom.bottom() - top.top() <= pageHeight;
        const bool headingAtFoot = top.top() - startPage * pageHeight > HeadingFootZone * pageHeight;
        if (!straddles && !headingAtFoot)
            return false;
        startPageWith(heading);
        return true;
    }

    // The page (from 0) on which the record whose heading is the last heading starts.
    int lastHeadingPage() const
    {
        QTextBlock block = m_doc->lastBlock();
        while (block.isValid() && block.blockFormat().headingLevel() != 1)
            block = block.previous();
        const qreal top = m_doc->documentLayout()->blockBoundingRect(block).top();
        return int(std::floor((top + 0.5) / m_page.body.height()));
    }

private:
    void startPageWith(const QTextBlock& heading)
    {
        QTextCursor at(heading);
        QTextBlockFormat moved = m_f.headingBlock;
        moved.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        at.setBlockFormat(moved);
    }

    std::unique_ptr<QTextDocument> m_doc;
    const CodeHighlighter& m_highlighter;
    QFont m_base;
    PageGeometry m_page;
    Formats m_f;
    qsizetype m_codeColumns = 0;
    qreal m_lineHeight = 1;
    qsizetype m_records = 0;
};

// Records [first, end) laid out in one document, its first record at the top of a page.
struct Run
{
    qsizetype first = 0;
    qsizetype end = 0;
    int pages = 0;
};

[[noreturn]] void tooLong(const Record& record)
{
    throw TooLong(
        QCoreApplication::translate("Print::PrintDocument",
                                    "The item \"%1\" is too long to print: its pages would be more than "
                                    "the printer's page layout can hold. Print its code in parts instead.")
            .arg(record.name)
            .toStdString());
}

} // namespace

Cancelled::Cancelled() : std::runtime_error("cancelled") {}

std::unique_ptr<QTextDocument> PrintDocument::build(QPagedPaintDevice* device) const
{
    Pages pages(device, m_tabColumns, m_highlighter);
    for (const Record& record : m_records)
        pages.add(record);
    return pages.take();
}

int PrintDocument::print(QPagedPaintDevice& device, const Progress& progress) const
{
    const qsizetype nRecords = m_records.size();
    const qsizetype steps = 2 * std::max<qsizetype>(1, nRecords);
    auto tell = [&](qsizetype done) {
        if (progress && !progress(std::min(done, steps), steps))
            throw Cancelled();
    };

    // The runs and their pages, before anything is painted: a record too long for the layout is refused
    // with nothing written, and every page knows the number of pages.
    std::vector<Run> runs;
    std::unique_ptr<Pages> last; // the final run, kept so that a short document is laid out once
    {
        qsizetype start = 0;
        while (start < nRecords || runs.empty()) {
            auto pages = std::make_unique<Pages>(&device, m_tabColumns, m_highlighter);
            const qreal pageHeight = pages->page().body.height();
            const qreal runHeight = std::min(RunPages * pageHeight, LayoutLimit / 4);
            const qreal capHeight = std::min(RunPagesCap * pageHeight, LayoutLimit / 2);
            Run run{start, nRecords, 0};
            qreal before = 0;
            for (qsizetype i = start; i < nRecords; ++i) {
                const Record& record = m_records.at(i);
                if (pages->leastHeight(record) > LayoutLimit)
                    tooLong(record);
                const bool newPage = pages->add(record);
                const qreal height = pages->height();
                const bool overflows = height > LayoutLimit || height < before;
                if (overflows && i == start)
                    tooLong(record);
                // Cut before this record when it starts a page anyway, or when it ran past the limit.
                if (overflows || (newPage && before >= runHeight)) {
                    run.end = i;
                    // A record moved to a new page leaves the pages before it whole; one that ran past
                    // the limit is laid out again in the next run, after the pages the run filled.
                    run.pages = newPage && !overflows ? pages->lastHeadingPage()
                                                      : int(std::ceil((before - 0.5) / pageHeight));
                    break;
                }
                before = height;
                tell(i + 1);
                // Cut after this record: the next starts a page and a run of its own.
                if (height >= capHeight && i + 1 < nRecords) {
                    run.end = i + 1;
                    run.pages = pages->pageCount();
                    break;
                }
            }
            if (run.end == nRecords) {
                run.pages = pages->pageCount();
                last = std::move(pages);
            }
            run.pages = std::max(1, run.pages);
            runs.push_back(run);
            start = run.end;
            if (nRecords == 0)
                break;
        }
    }
    tell(nRecords);

    int pageCount = 0;
    for (const Run& run : runs)
        pageCount += run.pages;
    int from = 1;
    int to = pageCount;
    if (auto* printer = dynamic_cast<QPrinter*>(&device); printer && printer->fromPage() > 0) {
        from = std::clamp(printer->fromPage(), 1, pageCount);
        to = std::clamp(printer->toPage() > 0 ? printer->toPage() : pageCount, from, pageCount);
    }

    QPainter painter;
    if (!painter.begin(&device))
        throw std::runtime_error(
            failure(QT_TRANSLATE_NOOP("Print::PrintDocument", "The printer or file cannot be written to.")));
    // A cancel or a failure ends the painting, so that the device lets go of its file.
    struct Ender
    {
        QPainter& painter;
        ~Ender()
        {
            if (painter.isActive())
                painter.end();
        }
    } ender{painter};

    int firstPage = 1; // the number of the run's first page
    bool painted = false;
    for (const Run& run : runs) {
        const int runFirst = firstPage;
        firstPage += run.pages;
        if (runFirst + run.pages - 1 < from || runFirst > to)
            continue;
        std::unique_ptr<Pages> built;
        Pages* pages = nullptr;
        if (&run == &runs.back() && last) {
            pages = last.get();
        } else {
            built = std::make_unique<Pages>(&device, m_tabColumns, m_highlighter);
            for (qsizetype i = run.first; i < run.end; ++i)
                built->add(m_records.at(i));
            pages = built.get();
        }
        QTextDocument& doc = pages->doc();
        const PageGeometry& page = pages->page();
        const qreal width = page.body.width();
        const qreal height = page.body.height();
        QTextBlock pending = doc.begin(); // the first block not yet drawn whole
        for (int inRun = 0; inRun < run.pages; ++inRun) {
            const int number = runFirst + inRun;
            if (number < from || number > to)
                continue;
            if (painted && !device.newPage())
                throw std::runtime_error(failure(
                    QT_TRANSLATE_NOOP("Print::PrintDocument", "The printer or file refused a new page.")));
            painted = true;
            const qreal pageTop = inRun * height;
            const qreal pageBottom = pageTop + height;
            painter.save();
            painter.setClipRect(QRectF(0, 0, width, height));
            painter.translate(0, -pageTop);
            painter.setPen(Qt::black);
            // Line by line: the layout's own drawing also draws the line just above its clip, which the
            // clip hides on paper but a PDF would still hold as text, twice.
            for (QTextBlock block = pending; block.isValid(); block = block.next()) {
                const QTextLayout* lines = block.layout();
                const QPointF origin = lines->position();
                if (origin.y() >= pageBottom)
                    break;
                bool more = false;
                for (int i = 0; i < lines->lineCount(); ++i) {
                    const QTextLine line = lines->lineAt(i);
                    const qreal top = origin.y() + line.y();
                    if (top >= pageBottom - 0.5) {
                        more = true;
                        break;
                    }
                    if (top >= pageTop - 0.5)
                        line.draw(&painter, origin);
                }
                if (!more && block == pending)
                    pending = block.next();
            }
            painter.restore();

            painter.setFont(page.footerFont);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(0, height, width, page.footer), Qt::AlignHCenter | Qt::AlignBottom,
                             QCoreApplication::translate("Print::PrintDocument", "Page %1 of %2")
                                 .arg(number)
                                 .arg(pageCount));
            tell(nRecords + run.first + (run.end - run.first) * (inRun + 1) / run.pages);
        }
    }
    if (!painter.end())
        throw std::runtime_error(
            failure(QT_TRANSLATE_NOOP("Print::PrintDocument", "The printer or file could not be finished.")));
    return to - from + 1;
}

} // namespace Print
