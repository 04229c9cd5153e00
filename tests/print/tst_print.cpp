/*
 * Checks printing and PDF export at two levels: PrintDocument driven directly with records built
 * in memory, and the main window's commands run against a library filled by raw SQL. The direct
 * tests inspect the laid-out QTextDocument or print it to a PDF; the window tests queue the dialog
 * answers first, then trigger a command and look at the messages, the status panel and the target
 * folder. PDFs are read back through the poppler command line programs, as text or as a rendered
 * page. Printed and stored text are mostly compared with white space and page numbers stripped,
 * since the paper wraps lines that the library holds whole. Tests that change process-wide state,
 * such as the palette or a file size limit, put it back before their checks can return early.
 */
#include "CodeHighlighting.h"
#include "CodeTree.h"
#include "MainWindowFixture.h"
#include "PrintDocument.h"
#include "ScriptedDesktop.h"
#include "TestEnvironment.h"
#include "TreeEvents.h"
#include "ctlCodeDetails.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

using Print::PrintDocument;
using Print::Record;

namespace {

// Selects the node and shows its item, as a click does.
void showNode(frmTrovella& w, const QString& key)
{
    const QModelIndex node = w.findNode(key);
    QVERIFY2(node.isValid(), qPrintable(key));
    // The current index and the click are two separate steps: printCommands_showThePreview later
    // moves the index alone, so that the tree points at a parent while a child stays shown.
    w.tree()->setCurrentIndex(node);
    clickNode(w.tree(), node);
}

// The text of a PDF as pdftotext reads it; pages end in a form feed.
QString pdfText(const QString& path)
{
    // The last argument "-" sends the text to standard output, where it is collected below, so no
    // second file appears in a folder whose listing a test compares.
    QProcess p;
    // In the order the text was drawn, hyphens at line ends kept.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // The wait of -1 has no time limit. A failure warns and still returns what came out, so it is
    // the caller's own comparison that fails, with the warning beside it in the log.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("pdftotext failed (poppler-utils installed?): %s", p.readAllStandardError().constData());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The last page has its form feed too, so nothing is added to the count: three pages give 3, and
// an empty text gives 0.
int pageCount(const QString& text)
{
    return int(text.count(QLatin1Char('\f')));
}

// The printed text without page numbers and without any white space, in which a wrapped line reads
// as it was stored.
QString runOfText(const QString& text)
{
    // Page number lines must go first, because their pattern needs the line breaks that the second
    // step removes. The lookahead leaves the closing newline in place for a following match. For
    // example "a b;\nPage 1 of 2\n\fc" first becomes "a b;\n\fc" and then "ab;c". Stored code goes
    // through the same function before it is compared, so both sides lose the same characters.
    QString out = text;
    out.remove(QRegularExpression(QStringLiteral("(^|\\n)\\s*Page \\d+ of \\d+\\s*(?=\\n|$)")));
    out.remove(QRegularExpression(QStringLiteral("\\s+")));
    return out;
}

// The text becomes an SQL string literal, so each single quote in it is doubled: it's is written
// as 'it''s'. The column name goes in as it is and must be one of the table's own.
void setColumn(RawLibrary& raw, qint64 id, const QString& column, const QString& text)
{
    raw.exec(QStringLiteral("update CodeItems set %1 = '%2' where ID = %3")
                 .arg(column, QString(text).replace(QLatin1Char('\''), QStringLiteral("''")))
                 .arg(id));
}

// The content is a single zero byte, because the printout lists files by name and the tests look
// for nothing more.
void addStoredFile(RawLibrary& raw, qint64 id, const QString& name)
{
    raw.exec(QStringLiteral("insert into CodeFiles (CodeID, Description, File) values (%1, '%2', x'00')")
                 .arg(id)
                 .arg(name));
}

// The values reach Record by position, so this order has to follow the order Record expects. The
// defaults are empty, and an empty section is left out of the printout, so a test names just the
// parts it needs.
Record record(const QString& name, const QStringList& path, const QString& code, const QString& notes = {},
              const QString& usage = {}, const QStringList& files = {}, const QString& language = {})
{
    return Record{name, path, code, notes, usage, files, language};
}

// A code text of about a megabyte on one line, its last characters a marker.
QString megabyteLine()
{
    // Each piece is 35 characters long, so the loop ends after 28,572 pieces at 1,000,020
    // characters. The 19 characters of the marker make it 1,000,039, within the reserved size. The
    // running number makes every piece different, so a piece that is lost, doubled or moved breaks
    // the comparison.
    QString code;
    code.reserve(1'000'100);
    for (int i = 0; code.size() < 1'000'000; ++i)
        code += QStringLiteral("x%1=abcdefghijklmnopqrstuvwxyz;").arg(i, 6, 10, QLatin1Char('0'));
    return code + QStringLiteral("END-OF-THE-MEGABYTE");
}

// The window's highlighting: the code pane's lexers for each record's language.
Print::CodeHighlighter paneHighlighting()
{
    // The returned function shares ownership of the CodeHighlighting, which therefore outlives
    // this call and serves every record of the document.
    auto highlighting = std::make_shared<CodeHighlighting>();
    return [highlighting](const Record& r) { return highlighting->formats(r.code, r.language); };
}

// The format of the document's character at position.
QTextCharFormat formatAt(QTextDocument& doc, int position)
{
    // A fragment covers characters but not the end of a paragraph, so a position there, or in an
    // empty block, falls through to the block's own character format.
    const QTextBlock block = doc.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().contains(position))
            return it.fragment().charFormat();
    return block.charFormat();
}

// Whether the character at position looks other than plain code: a colour or a weight of its own.
bool highlighted(QTextDocument& doc, int position)
{
    // Asks whether the properties are set at all, not what they hold: a black foreground set
    // explicitly counts as highlighting too, which is what the tests for plain code need.
    const QTextCharFormat format = formatAt(doc, position);
    return format.hasProperty(QTextFormat::ForegroundBrush) || format.fontWeight() > QFont::Normal ||
           format.fontItalic() || format.hasProperty(QTextFormat::BackgroundBrush);
}

// Where the printed code of the only record starts in its document.
int codeStart(QTextDocument& doc)
{
    // The code begins in the block after the caption. The first match wins, so this suits a
    // document of one record whose name is not the caption itself. A record without code has no
    // caption and gives -1, which is why callers check for a position above 0.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        if (block.text() == PrintDocument::codeCaption())
            return block.next().position();
    return -1;
}

// The colours on page 1 of pdf, rendered, that are no grey (black text and the grey path are left out).
QSet<QRgb> colouredPixels(const QString& pdf)
{
    QTemporaryDir dir;
    // With -singlefile pdftoppm writes the prefix plus ".png" and adds no page number, so the name
    // of the image is known beforehand.
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"),
                                         QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                         QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefix});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qWarning("pdftoppm failed: %s", p.readAllStandardError().constData());
    const QImage page(prefix + QStringLiteral(".png"));
    QSet<QRgb> colours;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The spread between the strongest and the weakest channel tells colour from grey:
            // (96, 96, 96) has 0 and is left out, the keyword blue (0, 0, 127) has 127 and is
            // kept. A glyph edge halfway to white, about (127, 127, 191), still has 64, so blended
            // edge colours are in the set as well.
            if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 48)
                colours.insert(c.rgb());
        }
    return colours;
}

// Whether a pixel close to colour is among pixels (glyph edges blend into the paper; their cores do not).
bool hasColour(const QSet<QRgb>& pixels, const QColor& colour)
{
    // Sums the differences of the three channels. Against (0, 0, 127) a pixel of (10, 10, 130) is
    // 23 away and matches, while the comment green (0, 127, 0) is 254 away and does not.
    for (QRgb pixel : pixels)
        if (std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
                std::abs(qBlue(pixel) - colour.blue()) <
            40)
            return true;
    return false;
}

} // namespace

// The class has no fields: each test builds its own records or library folder, so one can be run
// alone by name. Qt Test calls a slot ending in _data first and then its partner once for each
// row, so the column names and types there must agree with the QFETCH lines of the partner.
class tst_Print : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // The document, without a window.
    void documentText_data();
    void documentText();
    void highlighter_formatsTheStoredPositions();
    void smallItems_neverStraddlePages();
    void largeSubtree_printsEveryPage_data();
    void largeSubtree_printsEveryPage();
    void tooLongItem_isRefusedBeforeWriting();
    void longItemsPastTheLimit_printEveryLine();
    void progress_countsAndCancels();
    void highlighting_data();
    void highlighting();
    void highlighting_longLines_data();
    void highlighting_longLines();
    void tabs_stopAsInTheCodeView_data();
    void tabs_stopAsInTheCodeView();

    // Through the window.
    void exportPdf_data();
    void exportPdf();
    void printCommands_showThePreview_data();
    void printCommands_showThePreview();
    void printWithNothingShown_says();
    void exportPdf_refusesTargets_data();
    void exportPdf_refusesTargets();
    void exportPdf_cancelWritesNothing();
    void exportPdf_failedWriteKeepsOldFile_data();
    void exportPdf_failedWriteKeepsOldFile();
    void exportPdf_cancelledOnTheWay_keepsOldFile();
    void exportPdf_coloursTheCode_data();
    void exportPdf_coloursTheCode();
};

void tst_Print::initTestCase()
{
    isolateUserFolders();
    // A failed check in initTestCase() ends the run before the first test, so a machine without
    // the tool gives this one message instead of a failure in every test that reads a PDF.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "pdftotext (poppler-utils) is needed");
}

// ---------------------------------------------------------------------------------------------
// The document

void tst_Print::documentText_data()
{
    QTest::addColumn<QList<Record>>("records");
    QTest::addColumn<QString>("expected");

    const QStringList path{QStringLiteral("Code Library"), QStringLiteral("Sorting"),
                           QStringLiteral("Quick")};
    // The code mixes "\r\n" with a lone "\r", and both must end a line exactly once. The row also
    // fixes the order of the sections, Code, Notes, Usage and Files, and the place of the path
    // right below the name.
    QTest::newRow("one item, every section")
        << QList<Record>{record(QStringLiteral("Quick"), path, QStringLiteral("int a;\r\nint b;\rint c;"),
                                QStringLiteral("Fast on average."), QStringLiteral("qsort(v);"),
                                {QStringLiteral("quick.c"), QStringLiteral("notes.txt")})}
        << QStringLiteral("Quick\nCode Library > Sorting > Quick\nCode\nint a;\nint b;\nint c;\nNotes\n"
                          "Fast on average.\nUsage\nqsort(v);\nFiles\nquick.c\nnotes.txt");
    // An empty code text brings neither its caption nor a blank line: the name and the path are
    // all that remains.
    QTest::newRow("empty sections are left out")
        << QList<Record>{record(QStringLiteral("Empty"),
                                {QStringLiteral("Code Library"), QStringLiteral("Empty")}, QString())}
        << QStringLiteral("Empty\nCode Library > Empty");
    // The NUL and the form feed each turn into one U+FFFD while the tab stays. Replacing one
    // character by one keeps the length, so positions that a highlighter names behind such a
    // character still hold.
    QTest::newRow("control characters show")
        << QList<Record>{record(QStringLiteral("Odd"), {QStringLiteral("Odd")},
                                QStringLiteral("a") + QChar(0) + QStringLiteral("b\tc\x0c"))}
        << QStringLiteral("Odd\nOdd\nCode\na\uFFFDb\tc\uFFFD");
    // The records follow each other with no separating line, and each brings just the section it
    // has. The path repeats the ancestors, but the order is that of the list and not worked out
    // from the paths.
    QTest::newRow("a subtree in the order given")
        << QList<Record>{record(QStringLiteral("Top"),
                                {QStringLiteral("Code Library"), QStringLiteral("Top")},
                                QStringLiteral("top();")),
                         record(
                             QStringLiteral("Child"),
                             {QStringLiteral("Code Library"), QStringLiteral("Top"), QStringLiteral("Child")},
                             QString(), QStringLiteral("see top")),
                         record(QStringLiteral("Second"),
                                {QStringLiteral("Code Library"), QStringLiteral("Second")}, QString(),
                                QString(), QStringLiteral("use it"))}
        << QStringLiteral("Top\nCode Library > Top\nCode\ntop();\nChild\nCode Library > Top > Child\nNotes\n"
                          "see top\nSecond\nCode Library > Second\nUsage\nuse it");
}

void tst_Print::documentText()
{
    QFETCH(QList<Record>, records);
    QFETCH(QString, expected);
    // toPlainText() gives the end of a paragraph as "\n", so captions, file names and code lines
    // can all be compared in one string.
    const auto doc = PrintDocument(records).build();
    QCOMPARE(doc->toPlainText(), expected);
}

// The highlighter names positions in the code as stored; a "\r\n" before them must not shift them.
void tst_Print::highlighter_formatsTheStoredPositions()
{
    // In the stored text "red" starts at 10, but in the document each "\r\n" is a single paragraph
    // end, so it starts 8 characters into the code. A range used without that correction would
    // begin at the "d" of "red", and the check on its first letter would fail.
    const QString code = QStringLiteral("one\r\ntwo\r\nred three");
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat red;
    red.setForeground(Qt::red);
    ranges.append({int(code.indexOf(QStringLiteral("red"))), 3, red});
    int calls = 0;
    const PrintDocument printed({record(QStringLiteral("Colours"), {QStringLiteral("Colours")}, code)},
                                [&](const Record& r) {
                                    // Counts the calls, as one record must be highlighted once per
                                    // build. The ranges are handed out only for the code exactly
                                    // as stored: had the line ends been changed before the call,
                                    // the list would be empty and the colour checks below would
                                    // fail.
                                    ++calls;
                                    return r.code == code ? ranges : QList<QTextLayout::FormatRange>{};
                                });
    const auto doc = printed.build();
    QCOMPARE(calls, 1);
    const QString text = doc->toPlainText();
    const int at = int(text.indexOf(QStringLiteral("red three")));
    QVERIFY(at > 0);
    auto colourAt = [&](int position) {
        QTextCursor cursor(doc.get());
        cursor.setPosition(position + 1); // the format of the character before the cursor
        return cursor.charFormat().foreground().color();
    };
    QCOMPARE(colourAt(at), QColor(Qt::red));
    QCOMPARE(colourAt(at + 2), QColor(Qt::red));
    // Counted from the "r" of "red", at + 4 is the "t" of "three" and at - 2 is the "o" of "two"
    // on the line before, so the colour must stop on both sides of the word.
    QVERIFY(colourAt(at + 4) != QColor(Qt::red));
    QVERIFY(colourAt(at - 2) != QColor(Qt::red));
}

// Items that fit on a page start a new one rather than break across two; a long one breaks where it
// must.
void tst_Print::smallItems_neverStraddlePages()
{
    QList<Record> records;
    QString code;
    // Twelve lines are short enough that several items share a page, so a page boundary would cut
    // through some of them if nothing held them together.
    for (int line = 0; line < 12; ++line)
        code += QStringLiteral("statement(%1);\n").arg(line);
    for (int i = 0; i < 40; ++i)
        records << record(QStringLiteral("Item %1").arg(i), {QStringLiteral("Item %1").arg(i)}, code);
    QString longCode;
    for (int line = 0; line < 400; ++line)
        longCode += QStringLiteral("long(%1);\n").arg(line);
    // The long item stands among the short ones, so the rule is also tried for items that follow a
    // page left partly filled.
    records.insert(20, record(QStringLiteral("Long"), {QStringLiteral("Long")}, longCode));

    const auto doc = PrintDocument(records).build();
    QVERIFY(doc->pageCount() > 3);
    const qreal page = doc->pageSize().height();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    int headings = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // Heading level 1 marks the name of an item, so an item reaches from one such block to the
        // block before the next, or to the end of the document. The count at the end confirms that
        // no other block has this level and that no item is missing.
        if (block.blockFormat().headingLevel() != 1)
            continue;
        ++headings;
        QTextBlock last = block;
        while (last.next().isValid() && last.next().blockFormat().headingLevel() != 1)
            last = last.next();
        const QRectF top = layout->blockBoundingRect(block);
        const QRectF bottom = layout->blockBoundingRect(last);
        // Block positions run on through the whole document, so dividing by the page height gives
        // the page, counted from 0: a top at 1,700 on pages 800 high lies on page 2.
        const int firstPage = int(top.top() / page);
        if (block.text() == QLatin1String("Long")) {
            // The 1 is taken off because a block that ends exactly at the foot of a page has its
            // bottom where the next page begins: with pages 800 high, 1,600 would count as page 2,
            // while 1,599 counts as page 1, where the text is. The long item has to span pages,
            // which proves that it was not squeezed or cut.
            QVERIFY(int((bottom.bottom() - 1) / page) > firstPage);
            continue;
        }
        QVERIFY2(int((bottom.bottom() - 1) / page) == firstPage, qPrintable(block.text()));
        QVERIFY2(top.top() - firstPage * page < 0.8 * page, qPrintable(block.text()));
    }
    QCOMPARE(headings, records.size());
}

// The layout counts in fixed point, which ends at 2^25 device pixels: one document of a subtree
// of a few thousand pages wrapped past it, and the export printed page 1 of 1. At 9,600 dpi that
// limit is some 345 A4 pages, at the 1,200 dpi of a PDF some 2,760.
void tst_Print::largeSubtree_printsEveryPage_data()
{
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("lines"); // of each item's code
    QTest::addColumn<int>("pages"); // -1: more than the items
    // These 400 pages are past the 345 or so that one layout holds at this resolution, so the row
    // passes only when the printout is not one single layout. The row after it stays far below the
    // limit and shows the ordinary case.
    QTest::newRow("400 pages at 9,600 dpi") << 9600 << 400 << 40 << 400;
    QTest::newRow("a few pages at 1,200 dpi") << 1200 << 7 << 40 << 7;
    // Items longer than a page follow on where the last ended: none starts a page of its own.
    QTest::newRow("300 items of a page and a half at 9,600 dpi") << 9600 << 300 << 100 << -1;
}

void tst_Print::largeSubtree_printsEveryPage()
{
    QFETCH(int, resolution);
    QFETCH(int, items);
    QFETCH(int, lines);
    QFETCH(int, pages);
    QString code;
    for (int line = 0; line < lines; ++line)
        code += QStringLiteral("statement(%1);\n").arg(line);
    QList<Record> records;
    for (int i = 0; i < items; ++i) {
        // The number is padded to four digits, so all names have the same length and none is the
        // beginning or the end of another. The search for headings further down relies on that.
        const QString name = QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0'));
        records << record(name, {QStringLiteral("Code Library"), name}, code);
    }
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("large.pdf"));
    int painted = 0;
    {
        QPdfWriter writer(pdf);
        writer.setResolution(resolution);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Two margins of 20 mm leave 257 of the 297 mm of A4, or about 97,134 device pixels at
        // 9,600 dpi. 2^25 divided by that gives the 345 pages named above, so other margins or
        // another paper size would move the limit this test is built around.
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        painted = PrintDocument(records).print(writer);
    }
    // For the row with -1 the number of pages is not fixed, just its lower bound: 300 items of a
    // page and a half must need more than 300 * 3 / 2 - 10 = 440 pages, well above the 300 items.
    const QString text = pdfText(pdf);
    // An item of 40 lines takes more than half a page and never straddles two: one page each.
    if (pages > 0)
        QCOMPARE(pageCount(text), pages);
    else
        QVERIFY2(pageCount(text) > items * 3 / 2 - 10, qPrintable(QString::number(pageCount(text))));
    // print() returns the number of pages it painted, which must agree with what a reader finds in
    // the finished PDF.
    QCOMPARE(painted, pageCount(text));
    qsizetype last = -1;
    for (const Record& r : std::as_const(records)) {
        // Each search starts behind the heading found before it, so a name printed too early is
        // not found and the order is checked along with the presence.
        const qsizetype at = text.indexOf(r.name + QLatin1Char('\n'), last + 1);
        QVERIFY2(at > last, qPrintable(r.name));
        last = at;
    }
    // Both markers are %1, so one arg() fills in the same number twice: the last page must name
    // itself as the last one, even when the pages come from several layouts.
    QVERIFY(text.contains(QStringLiteral("Page %1 of %1").arg(painted)));
    // The code is the same in all items, so its stripped text must occur once per item. A line
    // lost or repeated at a page break would lower the count.
    QCOMPARE(runOfText(text).count(runOfText(code)), items);
}

// One item whose pages the layout cannot hold is refused before anything is written.
void tst_Print::tooLongItem_isRefusedBeforeWriting()
{
    // The writer below keeps its default paper size, as 40,000 lines at 9,600 dpi are far beyond
    // the limit on any usual sheet.
    QString code;
    for (int line = 0; line < 40'000; ++line)
        code += QStringLiteral("statement(%1);\n").arg(line);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    QPdfWriter writer(pdf);
    writer.setResolution(9600);
    QString says;
    try {
        // The refusal has to come as an exception. Should print() return normally, the text stays
        // empty and the check on the message fails.
        PrintDocument({record(QStringLiteral("Endless"), {QStringLiteral("Endless")}, code)}).print(writer);
    } catch (const std::runtime_error& e) {
        says = QString::fromUtf8(e.what());
    }
    QVERIFY2(says.contains(QStringLiteral("\"Endless\" is too long to print")), qPrintable(says));
    // The writer was set up for this path before print() ran, so the missing file shows that the
    // item was measured before any painting began.
    QVERIFY(!QFile::exists(pdf));
}

// Two long items that one document could not hold together (the second is laid out again on pages
// of its own): every line of both is printed, once, in order.
void tst_Print::longItemsPastTheLimit_printEveryLine()
{
    QString first;
    for (int line = 0; line < 9'000; ++line)
        first += QStringLiteral("first(%1);\n").arg(line);
    // The two items use different words, so that a line of one can't be taken for a line of the
    // other when their order is checked. Together they have 22,000 lines.
    QString second;
    for (int line = 0; line < 13'000; ++line)
        second += QStringLiteral("second(%1);\n").arg(line);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    int painted = 0;
    {
        QPdfWriter writer(pdf);
        writer.setResolution(9600);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        painted = PrintDocument({record(QStringLiteral("First"), {QStringLiteral("First")}, first),
                                 record(QStringLiteral("Second"), {QStringLiteral("Second")}, second)})
                      .print(writer);
    }
    const QString text = pdfText(pdf);
    QCOMPARE(pageCount(text), painted);
    QVERIFY(text.contains(QStringLiteral("Page %1 of %1").arg(painted)));
    const QString printed = runOfText(text);
    const qsizetype a = printed.indexOf(runOfText(first));
    const qsizetype b = printed.indexOf(runOfText(second));
    QVERIFY2(a >= 0, "the first item's lines");
    QVERIFY2(b > a, "the second item's lines, after the first's");
    // These are the last line of the first item and the first line of the second, the seam between
    // the two layouts, where a line would most easily be dropped or painted twice.
    QCOMPARE(printed.count(QStringLiteral("first(8999);")), 1);
    QCOMPARE(printed.count(QStringLiteral("second(0);")), 1);
}

// Progress is told about every step, ends at its total, and a false answer stops the painting.
void tst_Print::progress_countsAndCancels()
{
    QList<Record> records;
    for (int i = 0; i < 30; ++i)
        records << record(QStringLiteral("Item %1").arg(i), {QStringLiteral("Item %1").arg(i)},
                          QStringLiteral("code();"));
    QTemporaryDir dir;
    {
        QPdfWriter writer(dir.filePath(QStringLiteral("all.pdf")));
        qsizetype lastDone = -1;
        qsizetype lastTotal = 0;
        int calls = 0;
        // The count must not go backwards. If it does, the callback answers false, print() throws
        // Print::Cancelled, and the test fails on that exception.
        PrintDocument(records).print(writer, [&](qsizetype done, qsizetype total) {
            ++calls;
            if (done < lastDone)
                return false;
            lastDone = done;
            lastTotal = total;
            return true;
        });
        // More calls than records means that the callback hears of more than one step per record,
        // which a long export needs to stay responsive.
        QVERIFY(calls > 30);
        QCOMPARE(lastDone, lastTotal);
    }
    QPdfWriter writer(dir.filePath(QStringLiteral("cancelled.pdf")));
    int calls = 0;
    // The first nine calls answer true and the tenth false, as ++calls has then reached 10. The
    // count must remain at 10 afterwards: print() may not ask again once it has been told to stop.
    QVERIFY_THROWS_EXCEPTION(
        Print::Cancelled,
        PrintDocument(records).print(writer, [&](qsizetype, qsizetype) { return ++calls < 10; }));
    QCOMPARE(calls, 10);
}

// The code pane's highlighting reaches the printed code: the lexer's light colours and weights lie
// exactly on the word in the stored text, whatever stands before it, and whatever the desktop palette.
void tst_Print::highlighting_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QColor>("colour"); // invalid: the code prints plain
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("dark");

    // The colours are written out rather than asked of the lexers, so a printout that took over
    // the colours of a dark desktop would not match them.
    const QColor keyword(0x00, 0x00, 0x7f);
    const QColor comment(0x00, 0x7f, 0x00);
    const QColor string(0x7f, 0x00, 0x7f);
    const QString cpp = QStringLiteral("cpp");
    const QString ret = QStringLiteral("return");
    QTest::newRow("C++ keyword") << cpp << QStringLiteral("int main() {return 0;}") << ret << keyword << true
                                 << false;
    QTest::newRow("C++ keyword, dark desktop")
        << cpp << QStringLiteral("int main() {return 0;}") << ret << keyword << true << true;
    // In the stored code the comment starts at 8, after "int a;" and the two characters of the
    // line end; in the printed code it starts at 7. Comments have a colour but no bold weight.
    QTest::newRow("C++ comment between CR LF lines")
        << cpp << QStringLiteral("int a;\r\n// note\r\nint b;") << QStringLiteral("// note") << comment
        << false << false;
    QTest::newRow("Python keyword") << QStringLiteral("python")
                                    << QStringLiteral("import os\n\ndef main():\n    pass\n")
                                    << QStringLiteral("def") << keyword << true << false;
    QTest::newRow("Python string") << QStringLiteral("python") << QStringLiteral("x = 'text'\n")
                                   << QStringLiteral("'text'") << string << false << false;
    QTest::newRow("SQL keyword") << QStringLiteral("sql") << QStringLiteral("select name from items;")
                                 << QStringLiteral("from") << keyword << true << false;
    // This row and the next two reach plain printing in three ways: a language without colours, no
    // language at all, and one that is not known. The invalid colour makes the test check every
    // character of the code for the absence of highlighting.
    QTest::newRow("plain text") << QStringLiteral("plain") << QStringLiteral("int main() {return 0;}") << ret
                                << QColor() << false << false;
    QTest::newRow("no language") << QString() << QStringLiteral("int main() {return 0;}") << ret << QColor()
                                 << false << false;
    QTest::newRow("a language this program does not know")
        << QStringLiteral("cobol") << QStringLiteral("int main() {return 0;}") << ret << QColor() << false
        << false;
    // Three "\r" are dropped before the word, so "return" moves from 18 in the stored text to 15
    // in the printed code; the empty line between counts as a line end of its own.
    QTest::newRow("after CR LF line ends")
        << cpp << QStringLiteral("int a;\r\nint b;\r\n\r\nreturn a;") << ret << keyword << true << false;
    // A lone "\r" is one character in the stored text and one paragraph end in the document, so
    // here "return" stands at 15 in both and nothing may be subtracted.
    QTest::newRow("after CR line ends")
        << cpp << QStringLiteral("int a;\rint b;\r\rreturn a;") << ret << keyword << true << false;
    // A lone low surrogate is one QChar but has no valid UTF-8 form, so a count that goes through
    // bytes can easily slip at this place.
    QTest::newRow("after a lone surrogate")
        << cpp << QStringLiteral("x") + QChar(0xDC00) + QStringLiteral(" =1;return 1;") << ret << keyword
        << true << false;
    QTest::newRow("after a NUL") << cpp << QStringLiteral("x") + QChar(0) + QStringLiteral(" =1;return 1;")
                                 << ret << keyword << true << false;
    // In UTF-8 the three characters take 2, 3 and 4 bytes, together 9, while QString counts them
    // as 1, 1 and 2, together 4. Byte positions taken for string positions would put the colour
    // five places too late.
    QTest::newRow("after accents and a surrogate pair")
        << cpp << QStringLiteral("s = \"\u00e9\u4e2d\U0001F600\";return 1;") << ret << keyword << true
        << false;
}

void tst_Print::highlighting()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, word);
    QFETCH(QColor, colour);
    QFETCH(bool, bold);
    QFETCH(bool, dark);

    const QPalette saved = QApplication::palette();
    if (dark) {
        // The palette has to be dark while build() runs, as that is when the character formats of
        // the document are set.
        QPalette night(QColor(0x30, 0x30, 0x30), QColor(0x20, 0x20, 0x20));
        night.setColor(QPalette::Text, Qt::white);
        night.setColor(QPalette::Base, QColor(0x10, 0x10, 0x10));
        QApplication::setPalette(night);
    }
    const auto doc =
        PrintDocument({record(QStringLiteral("Item"), {QStringLiteral("Item")}, code, {}, {}, {}, language)},
                      paneHighlighting())
            .build();
    // Put back before the first check: a failing QVERIFY returns from the test at once and would
    // otherwise leave the dark palette to all tests that follow.
    QApplication::setPalette(saved);

    const int start = codeStart(*doc);
    QVERIFY(start > 0);
    const QString text = doc->toPlainText();
    // The search begins at the code, so the same word in the name or the path above could not be
    // taken for it.
    const int at = int(text.indexOf(word, start));
    QVERIFY2(at >= start, qPrintable(text));
    if (!colour.isValid()) {
        for (int i = start; i < text.size(); ++i)
            QVERIFY2(!highlighted(*doc, i), qPrintable(QString::number(i)));
        return;
    }
    // Each character of the word is looked at, not just the first, so a range that is shifted by
    // one or cut short is noticed.
    for (int i = at; i < at + word.size(); ++i) {
        const QTextCharFormat format = formatAt(*doc, i);
        QCOMPARE(format.foreground().color(), colour);
        QCOMPARE(format.fontWeight() == QFont::Bold, bold);
    }
    // Just before and after it, the colour stops.
    QVERIFY(formatAt(*doc, at - 1).foreground().color() != colour);
    // A word that ends the document has no character behind it to compare, so this half of the
    // check is then left out.
    if (at + word.size() < text.size())
        QVERIFY(formatAt(*doc, int(at + word.size())).foreground().color() != colour);
}

// A long line keeps the highlighter's colours on exactly its own characters, however it is broken to
// fit the paper; a run without a blank fills each printed line and never runs past its edge; and the
// printed text holds every character once and in order.
void tst_Print::highlighting_longLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("onPdf"); // else A4 at 72 dpi

    // The pieces contain no blank, so Qt finds no ordinary place to wrap, and each holds a string
    // literal, so the colour changes every few characters. The number in each piece shows up any
    // part that is lost or moved.
    QString solid;
    for (int i = 0; solid.size() < 20'000; ++i)
        solid += QStringLiteral("s%1=\"abc\";").arg(i);
    QString blanks = solid;
    // The string grows with each insertion, and the blanks end up at 5,000, 10,000, 15,000 and
    // 20,000. The runs between them are still far longer than a printed line, so both kinds of
    // break occur in one text.
    for (int at = 5'000; at < blanks.size(); at += 5'000)
        blanks.insert(at, QLatin1Char(' '));
    QTest::newRow("no blank, A4") << solid << false;
    QTest::newRow("no blank, PDF") << solid << true;
    QTest::newRow("a few blanks, PDF") << blanks << true;
    // The only blanks stand in front of the run, so wrapping at blanks alone cannot make this line
    // fit: the run behind the indentation must be broken as well.
    QTest::newRow("an indented run, PDF") << QStringLiteral("\t  return ") + solid << true;
}

void tst_Print::highlighting_longLines()
{
    QFETCH(QString, line);
    QFETCH(bool, onPdf);
    // Short lines before and after the long one show that colours and breaks do not spill into the
    // neighbours, and the "\r\n" pairs make stored and printed positions differ.
    const QString code = QStringLiteral("int a;\r\n") + line + QStringLiteral("\r\nreturn b;");
    const QString cpp = QStringLiteral("cpp");
    const PrintDocument printed(
        {record(QStringLiteral("Long"), {QStringLiteral("Long")}, code, {}, {}, {}, cpp)},
        paneHighlighting());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    const auto doc = printed.build(onPdf ? &writer : nullptr);

    // Character by character, the document's breaks (line separators) stepped over.
    const QList<QTextLayout::FormatRange> ranges = CodeHighlighting().formats(code, cpp);
    // Guards against a comparison of nothing with nothing: the long line holds some 1,700 string
    // literals, so far fewer ranges would mean that the highlighter had not done its work.
    QVERIFY(ranges.size() > 1000);
    // Finds the first range that starts after i; the one before it is the only candidate, as long
    // as the ranges are sorted by start and do not overlap. With ranges at 0 of length 3 and at 5
    // of length 2, i = 4 finds the first one, which ended at 3, and is plain, while i = 5 gets the
    // format of the second.
    auto expectedAt = [&](qsizetype i) {
        auto after = std::upper_bound(ranges.begin(), ranges.end(), i,
                                      [](qsizetype at, const auto& r) { return at < r.start; });
        if (after == ranges.begin() || i >= std::prev(after)->start + std::prev(after)->length)
            return QTextCharFormat();
        return std::prev(after)->format;
    };
    // One pass stores the format of every position. Calling formatAt() for each of the 20,000
    // characters would walk the many fragments of the long block anew each time.
    std::vector<QTextCharFormat> formats(doc->characterCount());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (int at = 0; at < it.fragment().length(); ++at)
                formats[it.fragment().position() + at] = it.fragment().charFormat();
    int position = codeStart(*doc);
    QVERIFY(position > 0);
    int breaks = 0;
    // Two counters run side by side: i through the stored code and position through the document.
    // A "\r" moves i alone and a line separator moves position alone; any other character must
    // match and moves both.
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (code.at(i) == QLatin1Char('\r'))
            continue;
        while (doc->characterAt(position) == QChar::LineSeparator) {
            ++position;
            ++breaks;
        }
        // The document holds the end of a paragraph as U+2029, so a stored "\n" is translated
        // before the comparison.
        const QChar stored = code.at(i) == QLatin1Char('\n') ? QChar::ParagraphSeparator : code.at(i);
        QCOMPARE(doc->characterAt(position), stored);
        const QTextCharFormat expected = expectedAt(i);
        const QTextCharFormat& actual = formats.at(position);
        const QString where = QString::number(i);
        // The index i in the message is the position in the stored code, which is where the
        // highlighter's ranges count from.
        QVERIFY2(actual.foreground() == expected.foreground(), qPrintable(where));
        QVERIFY2((actual.fontWeight() > QFont::Normal) == (expected.fontWeight() > QFont::Normal),
                 qPrintable(where));
        ++position;
    }
    // Shows that the long line was in fact broken by separators: with 100 breaks or fewer, about
    // 20,000 characters would need printed lines of some 200 characters.
    QVERIFY(breaks > 100);

    // A printed line ends at a break of ours, after a blank or at the end of the line; one that ends
    // at a break is full.
    const QTextBlock block = doc->findBlock(codeStart(*doc) + 7);
    const QTextLayout* layout = block.layout();
    // Every separator ends one printed line and text follows the last separator, so there is at
    // least one more line than there are breaks.
    QVERIFY(layout->lineCount() > breaks);
    const QString text = block.text();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine printedLine = layout->lineAt(i);
        const QString where = QString::number(i);
        QVERIFY2(printedLine.naturalTextWidth() <= printedLine.width(), qPrintable(where));
        // The last printed line ends where the stored line ends. It has no break to judge and may
        // be as short as it likes.
        if (i + 1 == layout->lineCount())
            continue;
        const QChar last = text.at(printedLine.textStart() + printedLine.textLength() - 1);
        QVERIFY2(last == QChar::LineSeparator || last.isSpace(), qPrintable(where));
        if (last == QChar::LineSeparator) {
            const qreal column = printedLine.naturalTextWidth() / (printedLine.textLength() - 1);
            QVERIFY2(printedLine.naturalTextWidth() + column > printedLine.width(), qPrintable(where));
        }
    }

    if (onPdf) {
        // So far the writer has served just as the measure for the layout; here the same
        // PrintDocument paints to it, so the layout checks and the PDF belong to the same
        // settings.
        printed.print(writer);
        QVERIFY(QFile::exists(pdf));
        const QString pages = pdfText(pdf);
        QVERIFY(pageCount(pages) > 1);
        // The separators are white space to the pattern in runOfText(), so a line broken to fit
        // the paper must read as one unbroken run again.
        QCOMPARE(runOfText(pages).count(runOfText(code)), 1);
    }
}

void tst_Print::tabs_stopAsInTheCodeView_data()
{
    QTest::addColumn<bool>("onPdf"); // else A4 at 72 dpi
    QTest::addColumn<int>("columns");
    QTest::newRow("A4") << false << 4;
    QTest::newRow("PDF") << true << 4;
    // A second width shows that the stops follow the number handed to PrintDocument and are not
    // fixed at four.
    QTest::newRow("PDF, eight columns") << true << 8;
}

// The layout scales a tab stop by the device's resolution against the screen's: one measured on a
// 1200 dpi device put an indent fifty columns in.
void tst_Print::tabs_stopAsInTheCodeView()
{
    QFETCH(bool, onPdf);
    QFETCH(int, columns);
    // The second argument is an empty highlighter, as the stops are to be measured on plain code;
    // the third is the number of columns of a tab.
    const PrintDocument printed(
        {record(QStringLiteral("Tabs"), {QStringLiteral("Tabs")}, QStringLiteral("\tx\n\t\ty"), {}, {}, {})},
        {}, columns);
    QTemporaryDir dir;
    QPdfWriter writer(dir.filePath(QStringLiteral("tabs.pdf")));
    const auto doc = printed.build(onPdf ? &writer : nullptr);
    const QTextBlock first = doc->findBlock(codeStart(*doc));
    QCOMPARE(first.text(), QStringLiteral("\tx"));
    // The blank is measured in the font of the printed code and for the same device as the layout,
    // so dividing by it gives columns whatever the resolution is.
    const QFont font = first.begin().fragment().charFormat().font();
    const qreal space = QFontMetricsF(font, onPdf ? &writer : nullptr).horizontalAdvance(QLatin1Char(' '));
    QVERIFY(space > 0);
    // cursorToX(1) is the place behind the first character, the tab. With blanks 6 wide and stops
    // every 4 columns it is 24, and 24 / 6 gives 4. Rounding takes up the small errors of the
    // layout's fixed point numbers.
    QCOMPARE(qRound(first.layout()->lineAt(0).cursorToX(1) / space), columns);
    const QTextBlock second = first.next();
    // Two tabs must reach the second stop, 8 columns for a width of 4, which shows that the stops
    // repeat at the same distance.
    QCOMPARE(qRound(second.layout()->lineAt(0).cursorToX(2) / space), 2 * columns);
}

// ---------------------------------------------------------------------------------------------
// Through the window

void tst_Print::exportPdf_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("one item") << QStringLiteral("item");
    QTest::newRow("a subtree of 1,000 items") << QStringLiteral("subtree");
    QTest::newRow("a megabyte of code") << QStringLiteral("megabyte");
}

void tst_Print::exportPdf()
{
    QFETCH(QString, shape);
    ProgramFolder folder;
    RawLibrary raw(folder.library);
    QStringList names;
    QStringList paths;
    QString code;
    QString startKey;
    // The rows go in as one transaction, which spares the thousand-item shape a commit for each
    // row. It is committed before the window starts, so that the window reads the whole library.
    raw.exec(QStringLiteral("begin"));
    if (shape == QLatin1String("item")) {
        const qint64 parent = raw.addItem(0, QStringLiteral("Sorting"));
        const qint64 id = raw.addItem(parent, QStringLiteral("Quick sort"));
        code = QStringLiteral("void quick(int* v, int n)\r\n{\r\n    partition(v, n);\r\n}");
        setColumn(raw, id, QStringLiteral("Code"), code);
        setColumn(raw, id, QStringLiteral("Notes"), QStringLiteral("Average n log n."));
        setColumn(raw, id, QStringLiteral("Example"), QStringLiteral("quick(values, 10);"));
        addStoredFile(raw, id, QStringLiteral("quick.c"));
        addStoredFile(raw, id, QStringLiteral("bench.txt"));
        names << QStringLiteral("Quick sort") << QStringLiteral("Average n log n.")
              << QStringLiteral("quick(values, 10);") << QStringLiteral("quick.c")
              << QStringLiteral("bench.txt");
        // "Code Library" heads the path although no item of that name was added: it stands for the
        // root of the tree, and the item itself closes the path.
        paths << QStringLiteral("Code Library > Sorting > Quick sort");
        startKey = itemKey(id);
    } else if (shape == QLatin1String("subtree")) {
        raw.addItem(0, QStringLiteral("Elsewhere")); // not printed
        const qint64 top = raw.addItem(0, QStringLiteral("Top"));
        names << QStringLiteral("Top");
        paths << QStringLiteral("Code Library > Top");
        // One top item, 9 folders and 9 * 110 = 990 items make the 1,000 names checked below.
        // Names are collected parent first and then children, which is the order the printout must
        // have.
        for (int f = 0; f < 9; ++f) {
            const QString folderName = QStringLiteral("Folder %1").arg(f);
            const qint64 folderId = raw.addItem(top, folderName);
            names << folderName;
            paths << QStringLiteral("Code Library > Top > ") + folderName;
            for (int i = 0; i < 110; ++i) {
                // Three padded digits make the order of the names agree with the order in which
                // the items were added, so the expected sequence does not hang on which of the two
                // the tree sorts by.
                const QString name = QStringLiteral("Item %1-%2").arg(f).arg(i, 3, 10, QLatin1Char('0'));
                raw.addItem(folderId, name);
                names << name;
                paths << QStringLiteral("Code Library > Top > %1 > %2").arg(folderName, name);
            }
        }
        QCOMPARE(names.size(), 1000);
        startKey = itemKey(top);
    } else {
        const qint64 id = raw.addItem(0, QStringLiteral("Huge"));
        code = megabyteLine();
        setColumn(raw, id, QStringLiteral("Code"), code);
        names << QStringLiteral("Huge");
        paths << QStringLiteral("Code Library > Huge");
        startKey = itemKey(id);
    }
    raw.exec(QStringLiteral("commit"));

    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    showNode(*w, startKey);
    const QString pdf = folder.path(QStringLiteral("out.pdf"));
    // The answer is queued before the command is triggered, because the file dialog opens and the
    // export runs before trigger() returns; everything after it looks at a finished export.
    interaction.answerFiles({pdf});
    if (shape == QLatin1String("subtree"))
        w->menuItem(QStringLiteral("mnuExportCodePdf"))->trigger();
    else
        w->menuItem(QStringLiteral("mnuExportPdf"))->trigger();
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join(QLatin1Char('\n'))));
    QCOMPARE(interaction.fileDialogs.size(), 1);
    QVERIFY(interaction.fileDialogs.first().request.save);
    QCOMPARE(interaction.fileDialogs.first().request.filter, QStringLiteral("PDF (*.pdf)"));
    // The suggested name is built from the item that heads the printout, so the first entry of
    // names must be that item in every shape.
    QCOMPARE(QFileInfo(interaction.fileDialogs.first().request.fileName).fileName(),
             names.first() + QStringLiteral(".pdf"));

    const QString text = pdfText(pdf);
    QVERIFY(!text.isEmpty());
    qsizetype last = -1;
    for (const QString& name : names) {
        QVERIFY2(text.contains(name), qPrintable(name));
        if (shape == QLatin1String("subtree")) {
            // In the tree's order, each once.
            const QRegularExpression line(QStringLiteral("(^|\\n|\\f)") + QRegularExpression::escape(name) +
                                          QStringLiteral("\\n"));
            // The name must fill a whole line. A path line also ends with the name but has " > "
            // in front of it, so it is not mistaken for the heading.
            const qsizetype at = text.indexOf(line, last + 1);
            QVERIFY2(at > last, qPrintable(name));
            last = at;
        }
    }
    for (const QString& path : paths)
        QVERIFY2(text.contains(path), qPrintable(path));
    QVERIFY(!text.contains(QStringLiteral("Elsewhere")));
    if (!code.isEmpty()) {
        // Every character of the code, in order, once: nothing cut at the edge or at a page break.
        const QString printed = runOfText(text);
        const QString stored = runOfText(code);
        QCOMPARE(printed.count(stored), 1);
    }
    // After the page number is removed nothing may follow the code, so the marker has to be the
    // very end of the printed text.
    if (shape == QLatin1String("megabyte"))
        QVERIFY(runOfText(text).endsWith(QStringLiteral("END-OF-THE-MEGABYTE")));
    if (shape != QLatin1String("item"))
        QVERIFY(pageCount(text) > 1);
    QVERIFY(text.contains(QStringLiteral("Page 1 of %1").arg(pageCount(text))));
    const int pages = pageCount(text);
    // The status panel says "1 page" but "2 pages", and the number must be that of the pages in
    // the file.
    QCOMPARE(w->statusPanelText(1), pages == 1
                                        ? QStringLiteral("Wrote 1 page to \"%1\".").arg(pdf)
                                        : QStringLiteral("Wrote %1 pages to \"%2\".").arg(pages).arg(pdf));
    // Nothing left beside the file.
    QCOMPARE(QDir(folder.dir.path()).entryList({QStringLiteral("*out.pdf*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("out.pdf")});
    w->close();
}

void tst_Print::printCommands_showThePreview_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("printed");
    QTest::addColumn<QStringList>("left");
    // The printed names must appear somewhere in the text; the names under left must not stand on
    // a line of their own. The parent of a single printed item still shows up inside its path, so
    // its mere presence says nothing.
    const QStringList child{QStringLiteral("Child one")};
    const QStringList all{QStringLiteral("Parent"), QStringLiteral("Child one"), QStringLiteral("Child two")};
    const QStringList children{QStringLiteral("Child two"), QStringLiteral("Parent")};
    QTest::newRow("toolbar PRINT: the shown item") << QStringLiteral("PRINT") << child << children;
    QTest::newRow("File Print: the shown item") << QStringLiteral("mnuPrint") << child << children;
    QTest::newRow("tree menu: the subtree") << QStringLiteral("mnuPrintCode") << all << QStringList{};
}

void tst_Print::printCommands_showThePreview()
{
    QFETCH(QString, command);
    QFETCH(QStringList, printed);
    QFETCH(QStringList, left);
    ProgramFolder folder;
    RawLibrary raw(folder.library);
    const qint64 parent = raw.addItem(0, QStringLiteral("Parent"));
    const qint64 one = raw.addItem(parent, QStringLiteral("Child one"));
    raw.addItem(parent, QStringLiteral("Child two"));

    ScriptedInteraction interaction;
    ScriptedDesktop desktop;
    int previews = 0;
    const QString pdf = folder.path(QStringLiteral("preview.pdf"));
    // Receives the dialog instead of having it shown, and its return value serves as the result of
    // the dialog. A dialog of another kind is rejected but still counted, and its missing PDF
    // would make the text checks fail.
    desktop.onShowModal = [&](QDialog& dialog) {
        ++previews;
        auto* preview = qobject_cast<QPrintPreviewDialog*>(&dialog);
        if (!preview)
            return int(QDialog::Rejected);
        // What the preview would draw, on a PDF printer.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // Emitting the signal by hand makes the window paint as it would for the preview on
        // screen, but onto a printer whose output can be read back.
        Q_EMIT preview->paintRequested(&printer);
        return int(QDialog::Accepted);
    };
    auto w = startExposedWindow();
    const bool subtree = command == QLatin1String("mnuPrintCode");
    showNode(*w, itemKey(one));
    // The child stays the shown item while the tree's current node moves to the parent. The tree
    // command must then print the parent and both children, which shows that it goes by the tree
    // and not by the code pane.
    if (subtree)
        w->tree()->setCurrentIndex(w->findNode(itemKey(parent)));
    if (command == QLatin1String("PRINT"))
        clickToolbarButton(*w, command);
    else
        w->menuItem(command)->trigger();

    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join(QLatin1Char('\n'))));
    QCOMPARE(previews, 1);
    const QString text = pdfText(pdf);
    for (const QString& name : printed)
        QVERIFY2(text.contains(name), qPrintable(name));
    for (const QString& path : {QStringLiteral("Code Library > Parent > Child one")})
        QVERIFY2(text.contains(path), qPrintable(path));
    // Headings of items that were not asked for appear only inside paths, never as their own line.
    for (const QString& name : left)
        QVERIFY2(
            !text.contains(QRegularExpression(QStringLiteral("(^|\\n|\\f)") + name + QStringLiteral("\\n"))),
            qPrintable(name));
    w->close();
}

void tst_Print::printWithNothingShown_says()
{
    ProgramFolder folder;
    RawLibrary raw(folder.library);
    raw.addItem(0, QStringLiteral("Only"));
    ScriptedInteraction interaction;
    ScriptedDesktop desktop;
    int previews = 0;
    desktop.onShowModal = [&](QDialog&) {
        ++previews;
        return int(QDialog::Rejected);
    };
    auto w = startExposedWindow();
    // The root node is not a code item, so after this click there is no shown item for the two
    // commands below to print or export.
    showNode(*w, QStringLiteral("ROOT"));
    clickToolbarButton(*w, QStringLiteral("PRINT"));
    w->menuItem(QStringLiteral("mnuExportPdf"))->trigger();
    QCOMPARE(previews, 0);
    QCOMPARE(interaction.fileDialogs.size(), 0);
    // Two equal messages, one from the toolbar button and one from the export command: neither may
    // get as far as a preview or a file dialog.
    QCOMPARE(interaction.messageTexts(), QStringList(2, QStringLiteral("Select a code item to print.")));
    // From the root the tree's menu prints the whole library.
    interaction.clear();
    // The preview is rejected by the handler above, and turning it down must not bring up a
    // message either.
    w->menuItem(QStringLiteral("mnuPrintCode"))->trigger();
    QCOMPARE(previews, 1);
    QVERIFY(interaction.messages.isEmpty());
    w->close();
}

void tst_Print::exportPdf_refusesTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("says");
    QTest::newRow("the open library") << QStringLiteral("library") << QStringLiteral("is the open library");
    QTest::newRow("a link to the open library")
        << QStringLiteral("link") << QStringLiteral("is the open library");
    QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("is a folder");
    QTest::newRow("a FIFO") << QStringLiteral("fifo") << QStringLiteral("is a named pipe");
}

void tst_Print::exportPdf_refusesTargets()
{
    QFETCH(QString, target);
    QFETCH(QString, says);
    ProgramFolder folder;
    RawLibrary raw(folder.library);
    const qint64 id = raw.addItem(0, QStringLiteral("Item"));
    // The row for the library uses this path as it is; the other rows replace it with something
    // they create in the same folder.
    QString path = folder.library;
    if (target == QLatin1String("link")) {
        path = folder.path(QStringLiteral("link.pdf"));
        QVERIFY(QFile::link(folder.library, path));
    } else if (target == QLatin1String("folder")) {
        path = folder.path(QStringLiteral("folder.pdf"));
        QVERIFY(QDir().mkdir(path));
    } else if (target == QLatin1String("fifo")) {
        path = folder.path(QStringLiteral("fifo.pdf"));
        // Opening a FIFO for writing waits until a reader comes, so the kind of the target must be
        // found out before it is opened; otherwise the test would hang here rather than fail.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    showNode(*w, itemKey(id));
    // The hash and the listing are taken when the window is already up, so whatever starting it
    // adds to the folder is in both the earlier and the later listing.
    const QByteArray before = fileHash(folder.library);
    const QStringList entries =
        QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    interaction.answerFiles({path});
    w->menuItem(QStringLiteral("mnuExportPdf"))->trigger();
    QCOMPARE(interaction.messages.size(), 1);
    const QString text = interaction.messages.first().request.text;
    // The message must begin with its number, name the reason and end with the command it came
    // from, so the three parts are checked separately and the path in between is left open.
    QVERIFY2(text.startsWith(QStringLiteral("75 ")) && text.contains(says) &&
                 text.endsWith(QStringLiteral(" frmTrovella::mnuExportPdf_Click")),
             qPrintable(text));
    QCOMPARE(fileHash(folder.library), before);
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             entries);
    // The override cursor is a stack shared by the whole application, so the refusal has to take
    // back any wait cursor that the export had set.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    w->close();
}

void tst_Print::exportPdf_cancelWritesNothing()
{
    ProgramFolder folder;
    RawLibrary raw(folder.library);
    const qint64 id = raw.addItem(0, QStringLiteral("Item"));
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    showNode(*w, itemKey(id));
    const QStringList entries =
        QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // An empty name stands for a cancelled file dialog. One answer is queued for each of the two
    // commands, as each opens a dialog of its own.
    interaction.answerFiles({QString()});
    w->menuItem(QStringLiteral("mnuExportPdf"))->trigger();
    interaction.answerFiles({QString()});
    w->menuItem(QStringLiteral("mnuExportCodePdf"))->trigger();
    QCOMPARE(interaction.fileDialogs.size(), 2);
    QVERIFY(interaction.messages.isEmpty());
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             entries);
    w->close();
}

// A write that fails on the way (the file size limit; a full disk) is reported with the system's
// reason (a short write had left it "Unknown error") and leaves the old file whole and nothing beside it.
void tst_Print::exportPdf_failedWriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    // The reason is the system's own text for the error number, asked for in the same way on any
    // machine, so the test does not depend on the language of the messages.
    QTest::newRow("the file size limit") << QStringLiteral("limit") << qt_error_string(EFBIG);
    QTest::newRow("a full disk") << QStringLiteral("full") << qt_error_string(ENOSPC);
}

void tst_Print::exportPdf_failedWriteKeepsOldFile()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    ProgramFolder folder;
    // A full disk: a file system of 16 KB of its own, which root can mount.
    QTemporaryDir small;
    // Declared after the temporary folder and so destroyed before it: the file system is gone when
    // the folder is removed. An empty path means that nothing was mounted. MNT_DETACH takes the
    // mount away even if a file on it is still open, and the destructor also runs when a check
    // returns early.
    struct Unmount
    {
        QString at;
        ~Unmount()
        {
            if (!at.isEmpty())
                ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
        }
    } unmount;
    // The PDF goes to the small file system but the library stays in its own folder, so the
    // shortage hits the export alone.
    QString place = folder.dir.path();
    if (fault == QLatin1String("full")) {
        if (::mount("tmpfs", QFile::encodeName(small.path()).constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP("a small file system cannot be mounted here (needs root)");
        unmount.at = small.path();
        place = small.path();
    }
    RawLibrary raw(folder.library);
    raw.exec(QStringLiteral("begin"));
    const qint64 top = raw.addItem(0, QStringLiteral("Top"));
    // The export has to outgrow the 16 KB that both faults leave it, and 300 items are there to
    // make it large enough.
    for (int i = 0; i < 300; ++i)
        raw.addItem(top, QStringLiteral("Item %1").arg(i));
    raw.exec(QStringLiteral("commit"));
    const QString pdf = QDir(place).filePath(QStringLiteral("old.pdf"));
    {
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    showNode(*w, itemKey(top));
    const QStringList entries = QDir(place).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored the write fails with EFBIG instead, and that is the error the message must name.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (fault == QLatin1String("limit")) {
        struct rlimit limit = saved;
        // Just the soft limit is lowered, so it can be raised again without special rights. It
        // holds for every file the process writes, hence it is set as late as possible, after the
        // window is up, and lifted right after the command and before any check can leave the
        // test.
        limit.rlim_cur = 16 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    interaction.answerFiles({pdf});
    w->menuItem(QStringLiteral("mnuExportCodePdf"))->trigger();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(interaction.messages.size(), 1);
    const QString text = interaction.messages.first().request.text;
    QVERIFY2(text.startsWith(QStringLiteral("75 ")) && text.contains(QStringLiteral("cannot be written")) &&
                 text.contains(reason) &&
                 text.endsWith(QStringLiteral(" frmTrovella::mnuExportCodePdf_Click")),
             qPrintable(text));
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::ReadOnly));
    // Together with the unchanged listing this means that the export may not touch the old file
    // until the new one is complete, and must remove what it had written so far.
    QCOMPARE(old.readAll(), QByteArray("the old file"));
    QCOMPARE(QDir(place).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), entries);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    w->close();
}

// A long export shows its progress with Cancel; cancelled, it leaves the old file and nothing beside it.
void tst_Print::exportPdf_cancelledOnTheWay_keepsOldFile()
{
    ProgramFolder folder;
    RawLibrary raw(folder.library);
    raw.exec(QStringLiteral("begin"));
    const qint64 top = raw.addItem(0, QStringLiteral("Top"));
    // Enough items for the export to handle events while it is still under way, which gives the
    // timer below its chance.
    for (int i = 0; i < 300; ++i)
        raw.addItem(top, QStringLiteral("Item %1").arg(i));
    raw.exec(QStringLiteral("commit"));
    const QString pdf = folder.path(QStringLiteral("old.pdf"));
    {
        QFile old(pdf);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old file");
    }
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    showNode(*w, itemKey(top));
    const QStringList entries =
        QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    // The window's events run during the export: the first that comes presses Cancel.
    bool cancelled = false;
    // The timer is declared after the window its handler uses, so it is destroyed first. With an
    // interval of 0 it fires whenever events are handled, and it goes on until the progress dialog
    // exists, as the first rounds may come too early.
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto* dialog = w->findChild<QProgressDialog*>(QStringLiteral("printProgress"))) {
            dialog->cancel();
            cancelled = true;
            press.stop();
        }
    });
    press.start(0);
    interaction.answerFiles({pdf});
    w->menuItem(QStringLiteral("mnuExportCodePdf"))->trigger();
    // Also stops the timer when no dialog ever appeared, so that the handler cannot run during the
    // checks or while the window closes.
    press.stop();
    QVERIFY(cancelled);
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join(QLatin1Char('\n'))));
    // Cancelling is no error: it shows in the status panel and brings up no message box.
    QCOMPARE(w->statusPanelText(1), QStringLiteral("The PDF export was cancelled; nothing was written."));
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the old file"));
    QCOMPARE(QDir(folder.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             entries);
    // The dialog must be gone and not just hidden, as a child left behind would be found again by
    // its name in the next export.
    QVERIFY(w->findChild<QProgressDialog*>() == nullptr);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    w->close();
}

// The exported PDF shows the code in the colours of the language the pane shows it in: the user's
// choice, else the guess.
void tst_Print::exportPdf_coloursTheCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("chosen"); // empty: the guess
    QTest::addColumn<QList<QColor>>("colours");
    const QString cpp = QStringLiteral("#include <vector>\r\nint main()\r\n{\r\n    return 0;\r\n}\r\n");
    QTest::newRow("the guess: C++") << cpp << QString() << QList<QColor>{QColor(0x00, 0x00, 0x7f)};
    // The same code as in the row above, so the difference can come from the choice alone. The
    // empty list demands a page without a single coloured pixel, which covers the name, the path
    // and the captions too.
    QTest::newRow("the choice: plain text over a C++ guess")
        << cpp << QStringLiteral("plain") << QList<QColor>{};
    // The code has a comment and keywords, so both colours must be found on the page.
    QTest::newRow("the choice: SQL") << QStringLiteral("-- how many\nselect count(*) from items;\n")
                                     << QStringLiteral("sql")
                                     << QList<QColor>{QColor(0x00, 0x00, 0x7f), QColor(0x00, 0x7f, 0x00)};
}

void tst_Print::exportPdf_coloursTheCode()
{
    QFETCH(QString, code);
    QFETCH(QString, chosen);
    QFETCH(QList<QColor>, colours);
    ProgramFolder folder;
    RawLibrary raw(folder.library);
    const qint64 id = raw.addItem(0, QStringLiteral("Coloured"));
    setColumn(raw, id, QStringLiteral("Code"), code);
    ScriptedInteraction interaction;
    auto w = startExposedWindow();
    showNode(*w, itemKey(id));
    // The choice follows showNode() because it is made in the pane for the item shown there; an
    // empty entry leaves the language to the guess.
    if (!chosen.isEmpty())
        w->codeDetails()->chooseLanguage(chosen);
    const QString pdf = folder.path(QStringLiteral("coloured.pdf"));
    interaction.answerFiles({pdf});
    w->menuItem(QStringLiteral("mnuExportPdf"))->trigger();
    QVERIFY2(interaction.messages.isEmpty(), qPrintable(interaction.messageTexts().join(QLatin1Char('\n'))));
    QVERIFY(runOfText(pdfText(pdf)).contains(runOfText(code)));

    // Only the first page is rendered, which is enough as each of these code texts is a few lines
    // long.
    const QSet<QRgb> pixels = colouredPixels(pdf);
    if (colours.isEmpty())
        QVERIFY2(pixels.isEmpty(), qPrintable(QString::number(pixels.size())));
    for (const QColor& colour : colours)
        QVERIFY2(hasColour(pixels, colour), qPrintable(colour.name()));
    w->close();
}

int main(int argc, char** argv)
{
    // One application object serves all tests, so whatever a test changes on it, such as the
    // palette, stays in force for the next one unless it is put back.
    QApplication app(argc, argv);
    tst_Print test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_print.moc"
