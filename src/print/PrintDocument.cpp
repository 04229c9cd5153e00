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

std::unique_ptr<QTextDocument> PrintDocument::build(QPagedPaintDevice* device) const
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    const QFont base = QGuiApplication::font();
    if (device)
        doc->documentLayout()->setPaintDevice(device);
    const PageGeometry page = pageGeometry(device, base);
    doc->setDocumentMargin(0);
    doc->setPageSize(page.body);
    QFont body = base;
    body.setPointSizeF(BodyPoints);
    doc->setDefaultFont(body);

    const Formats f = makeFormats(base);
    QTextOption option;
    // Code lines longer than the page wrap, at a blank when there is one, else anywhere.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Measured for the screen: the layout scales a tab stop by the device's resolution itself.
    option.setTabStopDistance(QFontMetricsF(f.code.font()).horizontalAdvance(QLatin1Char(' ')) *
                              m_tabColumns);
    doc->setDefaultTextOption(option);
    const qsizetype codeColumns = columnsPerLine(f.code.font(), device, page.body.width());

    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    const qreal pageHeight = page.body.height();
    QTextCursor cursor(doc.get());
    bool first = true;
    for (const Record& record : m_records) {
        if (first) {
            cursor.setBlockFormat(f.headingBlock);
            cursor.setCharFormat(f.heading);
        } else {
            cursor.insertBlock(f.headingBlock, f.heading);
        }
        const int headingPosition = cursor.position();
        cursor.insertText(documentText(record.name));
        cursor.insertBlock(f.pathBlock, f.path);
        cursor.insertText(documentText(pathText(record.path)));

        if (!record.code.isEmpty()) {
            insertSection(cursor, f, codeCaption());
            cursor.insertBlock(f.codeBlock, f.code);
            const int codeStart = cursor.position();
            std::vector<qsizetype> removedAt;
            std::vector<qsizetype> insertedAt;
            // One edit: the layout runs once for the code and its formats, not after each format.
            cursor.beginEditBlock();
            cursor.insertText(brokenAtColumns(documentText(record.code, &removedAt), codeColumns, insertedAt),
                              f.code);
            if (m_highlighter)
                applyFormats(*doc, codeStart, cursor.position(), record.code, m_highlighter(record),
                             removedAt, insertedAt);
            cursor.endEditBlock();
        }
        if (!record.notes.isEmpty()) {
            insertSection(cursor, f, notesCaption());
            cursor.insertBlock(f.bodyBlock, f.body);
            cursor.insertText(documentText(record.notes), f.body);
        }
        if (!record.usage.isEmpty()) {
            insertSection(cursor, f, usageCaption());
            cursor.insertBlock(f.bodyBlock, f.body);
            cursor.insertText(documentText(record.usage), f.body);
        }
        if (!record.fileNames.isEmpty()) {
            insertSection(cursor, f, filesCaption());
            for (const QString& name : record.fileNames) {
                cursor.insertBlock(f.bodyBlock, f.body);
                cursor.insertText(documentText(name), f.body);
            }
        }

        // Each item is laid out as it is added, so this looks at its final place: an item that would
        // fit on a page but straddles two, or whose heading sits at the foot of a page, starts a new one.
        if (!first) {
            const QTextBlock heading = doc->findBlock(headingPosition);
            const QRectF top = layout->blockBoundingRect(heading);
            const QRectF bottom = layout->blockBoundingRect(cursor.block());
            const qreal startPage = std::floor(top.top() / pageHeight);
            const qreal endPage = std::floor((bottom.bottom() - 0.5) / pageHeight);
            const bool straddles = startPage != endPage && bottom.bottom() - top.top() <= pageHeight;
            const bool headingAtFoot = top.top() - startPage * pageHeight > HeadingFootZone * pageHeight;
            if (straddles || headingAtFoot) {
                QTextCursor at(heading);
                QTextBlockFormat moved = f.headingBlock;
                moved.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                at.setBlockFormat(moved);
            }
        }
        first = false;
    }
    return doc;
}

int PrintDocument::print(QPagedPaintDevice& device) const
{
    const std::unique_ptr<QTextDocument> doc = build(&device);
    const PageGeometry page = pageGeometry(&device, QGuiApplication::font());
    const int pageCount = std::max(1, doc->pageCount());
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
    const qreal width = page.body.width();
    const qreal height = page.body.height();
    QTextBlock pending = doc->begin(); // the first block not yet drawn whole
    for (int number = from; number <= to; ++number) {
        if (number > from && !device.newPage()) {
            painter.end();
            throw std::runtime_error(failure(
                QT_TRANSLATE_NOOP("Print::PrintDocument", "The printer or file refused a new page.")));
        }
        const qreal pageTop = (number - 1) * height;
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
        painter.drawText(
            QRectF(0, height, width, page.footer), Qt::AlignHCenter | Qt::AlignBottom,
            QCoreApplication::translate("Print::PrintDocument", "Page %1 of %2").arg(number).arg(pageCount));
    }
    if (!painter.end())
        throw std::runtime_error(
            failure(QT_TRANSLATE_NOOP("Print::PrintDocument", "The printer or file could not be finished.")));
    return to - from + 1;
}

} // namespace Print
