// The code editor of the details pane on its heavy paths, each against the least the toolkit needs for
// the same result in this run:
//   show 1 MB:   showing an item with a 1 MB code text (record object handed over, text put in the
//                editor, highlighted and painted) against a bare QPlainTextEdit given the same text and
//                painted in a window of the same size; limit: 2x;
//   switch 1 MB: showing two such items in turn, against the bare editor given the two texts in turn;
//                limit: 2x;
//   guess 1 MB:  the language guess over a 1 MB text; limit: 5 ms (and, for scale, one pass counting
//                the text's line ends);
//   10 MB:       showing a 10 MB text, scrolling to its end, and saving after an edit there (the focus
//                loss), each against the bare QPlainTextEdit doing the same (for the save: its text
//                read and written to the row by raw SQLite);
//   1 MB line:   an item whose code is one line of 1 MB shown and the caret moved to its end, against the
//                bare editor doing the same;
//   typing 10 MB: keys typed at the end of the 10 MB text one each 40 ms through the event loop, as a fast
//                typist does, with the timed save on: the longest the program takes for one key or one
//                turn of the event loop (its paint included), against the same for the bare
//                QPlainTextEdit; then the timed save once the typing pauses (its one turn of the event
//                loop), against the raw SQLite update of the same text; "after a look": the same
//                keys typed at the end of the 10 MB text opened again and looked at for a second first
//                (the event loop running), then jumped to its end;
//   memory:      the heap the shown 10 MB text takes beyond the record object's own copy, against six
//                times the text's size;
//   PDF:         exporting an item's code as a PDF in the pane's highlighting (lexers set up, the text
//                styled, its formats laid out and drawn), against the same export without colours;
//                limit: 1.1x. For 1 MB of C++ on many lines, 1 MB on one line (minified: no blank, so
//                broken where each printed line is full) and 1,000 short items in turn in C++, Python,
//                SQL and shell.
// Prints each figure as a ratio to its limit. Run with QT_QPA_PLATFORM=offscreen.

#include "CCodeItem.h"
#include "CodeHighlighting.h"
#include "CodeLibrary.h"
#include "Database.h"
#include "LanguageGuess.h"
#include "LibrarySchema.h"
#include "PrintDocument.h"
#include "StorageValues.h"
#include "ctlCodeDetails.h"

#include "../MedianTime.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sqlite3.h>
#include <vector>

// The code pane is handed the open library and the item's record, as the window hands them.
static std::shared_ptr<CodeLibrary> paneLibrary(const DbConnectionPtr& db)
{
    return db ? std::make_shared<CodeLibrary>(db) : nullptr;
}

namespace {

int Runs = 7;

void print(const char* what, double value, double limit, const char* unit = "ms")
{
    std::printf("%-22s %10.2f %s  limit %10.2f %s  ratio %.2f\n", what, value, unit, limit, unit,
                value / limit);
}

QString code(qsizetype size, int seed)
{
    QString text;
    text.reserve(size + 128);
    text += QStringLiteral("#include <vector>\n#include <string>\n\nnamespace demo {\n\n");
    for (int line = 0; text.size() < size; ++line)
        text += QStringLiteral("    std::vector<int> value_%1 = compute(%1, \"text %2\"); // note {}\n")
                    .arg(line)
                    .arg(seed);
    return text;
}

CCodeItemPtr addItem(const DbConnectionPtr& db, const QString& text)
{
    CCodeItem item;
    item.Initialise(db, QString());
    item.setDescription(QStringLiteral("Big item"));
    item.setParentKey(QStringLiteral("0"));
    item.setCode(text);
    item.Commit();
    auto shown = std::make_shared<CCodeItem>();
    shown->Initialise(db, item.Key());
    return shown;
}

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

void paint(QWidget& w)
{
    w.repaint();
    QCoreApplication::processEvents();
}

// The export of records as a PDF, in memory, with the window's highlighting or without.
void exportPdf(const QList<Print::Record>& records, bool coloured)
{
    Print::CodeHighlighter highlighter;
    if (coloured) {
        auto highlighting = std::make_shared<CodeHighlighting>();
        highlighter = [highlighting](const Print::Record& r) {
            return highlighting->formats(r.code, r.language);
        };
    }
    const Print::PrintDocument document(records, highlighter);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    QPdfWriter writer(&out);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    document.print(writer);
}

// Coloured and plain exports take turns, so that both meet the machine as the other leaves it.
void printExport(const char* what, const QList<Print::Record>& records, int runs)
{
    std::vector<double> coloured, plain;
    for (int run = 0; run < runs; ++run) {
        coloured.push_back(medianMs(1, [&] { exportPdf(records, true); }));
        plain.push_back(medianMs(1, [&] { exportPdf(records, false); }));
    }
    std::sort(coloured.begin(), coloured.end());
    std::sort(plain.begin(), plain.end());
    const double c = coloured[coloured.size() / 2];
    const double p = plain[plain.size() / 2];
    // The highlighting's own share: the lexers and the formats, without their layout and drawing.
    const double formats = medianMs(runs, [&] {
        CodeHighlighting highlighting;
        for (const Print::Record& record : records)
            (void)highlighting.formats(record.code, record.language);
    });
    print(what, c, p * 1.1);
    std::printf("%-22s %10.2f ms  (without colours: %.2f ms, %.2fx; the formats alone: %.2f ms, %.2fx)\n", "",
                c, p, c / p, formats, (p + formats) / p);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (const qsizetype r = app.arguments().indexOf(QStringLiteral("--runs")); r > 0)
        Runs = qMax(1, app.arguments().value(r + 1).toInt());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.mdb"));
    LibrarySchema::createEmptyLibrary(path);
    DbConnectionPtr db = DbConnection::open(path);

    const QString textA = code(1024 * 1024, 1);
    const QString textB = code(1024 * 1024, 2);
    const CCodeItemPtr itemA = addItem(db, textA);
    const CCodeItemPtr itemB = addItem(db, textB);
    (void)itemA->Code(); // the record objects read their texts before the clock runs
    (void)itemB->Code();

    QWidget paneWindow;
    auto* pane = new ctlCodeDetails(&paneWindow);
    paneWindow.resize(900, 600);
    pane->resize(900, 600);
    paneWindow.show();
    QPlainTextEdit plain;
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.resize(900, 600);
    plain.show();
    QCoreApplication::processEvents();

    // Showing one item, from the welcome state each time.
    const double show = medianMs(Runs, [&] {
        pane->Initialise(paneLibrary(db), itemRecord(nullptr));
        pane->Initialise(paneLibrary(db), itemRecord(itemA));
        paint(paneWindow);
    });
    const double showLimit = medianMs(Runs, [&] {
        plain.clear();
        plain.setPlainText(textA);
        paint(plain);
    });
    print("show 1 MB", show, showLimit * 2);

    bool a = false;
    const double switching = medianMs(Runs, [&] {
        a = !a;
        pane->Initialise(paneLibrary(db), itemRecord(a ? itemA : itemB));
        paint(paneWindow);
    });
    a = false;
    const double switchLimit = medianMs(Runs, [&] {
        a = !a;
        plain.setPlainText(a ? textA : textB);
        paint(plain);
    });
    print("switch 1 MB", switching, switchLimit * 2);

    // One line of 1 MB, as a minified script: shown, then the caret moved to its end.
    const CCodeItemPtr longLine = addItem(db, QString(1024 * 1024, QLatin1Char('a')) + QStringLiteral(";\n"));
    (void)longLine->Code();
    QElapsedTimer line;
    line.start();
    pane->Initialise(paneLibrary(db), itemRecord(longLine));
    paint(paneWindow);
    pane->textBox()->moveToEnd();
    paint(paneWindow);
    const double longShow = line.nsecsElapsed() / 1e6;
    line.restart();
    plain.setPlainText(longLine->Code());
    paint(plain);
    plain.moveCursor(QTextCursor::End);
    paint(plain);
    const double longLimit = line.nsecsElapsed() / 1e6;
    print("1 MB line, to its end", longShow, longLimit);
    plain.clear();

    QString guessed;
    const double guess = medianMs(Runs * 3, [&] { guessed = LanguageGuess::guess(textA); });
    qsizetype lines = 0;
    const double scan = medianMs(Runs * 3, [&] { lines = textA.count(QLatin1Char('\n')); });
    print("guess 1 MB", guess, 5.0);
    std::printf("%-22s %10.2f ms  (one pass counting line ends: %.2f ms; guessed %s, %lld lines)\n", "",
                guess, scan, qPrintable(guessed), static_cast<long long>(lines));

    // 10 MB: open, scroll, save, each once the pane is in its usual state.
    pane->Initialise(paneLibrary(db), itemRecord(nullptr));
    plain.clear();
    const QString big = code(10 * 1024 * 1024, 3);
    const CCodeItemPtr bigItem = addItem(db, big);
    (void)bigItem->Code();
    const qint64 heapBefore = heapInUse();
    QElapsedTimer t;
    t.start();
    pane->Initialise(paneLibrary(db), itemRecord(bigItem));
    paint(paneWindow);
    const double open10 = t.nsecsElapsed() / 1e6;
    const qint64 heapShown = heapInUse() - heapBefore;
    t.restart();
    plain.setPlainText(big);
    paint(plain);
    const double open10Limit = t.nsecsElapsed() / 1e6;
    print("open 10 MB", open10, open10Limit);

    t.restart();
    pane->textBox()->moveToEnd();
    paint(paneWindow);
    const double scroll10 = t.nsecsElapsed() / 1e6;
    t.restart();
    plain.moveCursor(QTextCursor::End);
    plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
    paint(plain);
    const double scroll10Limit = t.nsecsElapsed() / 1e6;
    print("scroll to end 10 MB", scroll10, scroll10Limit);

    // The save and its limit take turns, so that both meet the disk as the other helpers leave it.
    sqlite3* raw = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &raw);
    std::vector<double> saves, limits;
    for (int run = 0; run < Runs; ++run) {
        t.restart();
        pane->textBox()->insertPlainText(QStringLiteral("x"));
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(pane->textBox(), &out);
        saves.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        plain.insertPlainText(QStringLiteral("x"));
        const QByteArray bytes = plain.toPlainText().toUtf8();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "UPDATE CodeItems SET Code = ? WHERE ID = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        sqlite3_bind_int64(st, 2, bigItem->Key().toLongLong());
        if (sqlite3_step(st) != SQLITE_DONE)
            std::fprintf(stderr, "the raw update failed: %s\n", sqlite3_errmsg(raw));
        sqlite3_finalize(st);
        limits.push_back(t.nsecsElapsed() / 1e6);
    }
    sqlite3_close(raw);
    std::sort(saves.begin(), saves.end());
    std::sort(limits.begin(), limits.end());
    const double save10 = saves[saves.size() / 2];
    const double save10Limit = limits[limits.size() / 2];
    print("save 10 MB", save10, save10Limit);

    // Typing into the 10 MB text: no key may wait for a save while the keys come.
    auto typeInto = [](QWidget* target, int keys) {
        double longest = 0;
        QElapsedTimer step;
        for (int key = 0; key < keys; ++key) {
            step.start();
            QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(target, &down);
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(target, &up);
            longest = std::max(longest, step.nsecsElapsed() / 1e6);
            QElapsedTimer gap;
            gap.start();
            while (gap.elapsed() < 40) {
                step.restart();
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                longest = std::max(longest, step.nsecsElapsed() / 1e6);
            }
        }
        return longest;
    };
    pane->textBox()->setFocus();
    pane->textBox()->moveToEnd();
    paint(paneWindow);
    const double typing = typeInto(pane->textBox(), 100);
    const bool savedWhileTyping = !pane->HasUnsavedText();
    // The pause: the timed save comes within a second, one turn of the event loop.
    double pauseSave = 0;
    QElapsedTimer pause;
    pause.start();
    while (pane->HasUnsavedText() && pause.elapsed() < 10000) {
        t.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pauseSave = std::max(pauseSave, t.nsecsElapsed() / 1e6);
    }
    const bool savedAfterPause = !pane->HasUnsavedText();
    plain.setFocus();
    plain.moveCursor(QTextCursor::End);
    paint(plain);
    const double typingLimit = typeInto(&plain, 100);
    print("typing 10 MB, worst turn", typing, typingLimit);
    print("timed save 10 MB", pauseSave, save10Limit);
    std::printf("%-22s %10s     (saved while typing: %s; after the pause: %s)\n", "", "",
                savedWhileTyping ? "yes" : "no", savedAfterPause ? "yes" : "NO");

    // Opened again, looked at for a second, then typed into at its end.
    pane->Initialise(paneLibrary(db), itemRecord(bigItem));
    paint(paneWindow);
    QElapsedTimer look;
    look.start();
    while (look.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    pane->textBox()->setFocus();
    pane->textBox()->moveToEnd();
    paint(paneWindow);
    const double typingAfterLook = typeInto(pane->textBox(), 100);
    print("typing after a look", typingAfterLook, typingLimit);
    pause.restart();
    while (pane->HasUnsavedText() && pause.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    print("memory 10 MB", heapShown / 1048576.0, 6.0 * big.size() / 1048576.0, "MB");

    // Printing: a few runs, each export of a megabyte takes about a second.
    pane->Initialise(paneLibrary(db), itemRecord(nullptr));
    const int printRuns = std::min(Runs, 3);
    auto item = [](const QString& name, const QString& code, const QString& language) {
        Print::Record record;
        record.name = name;
        record.path = {QStringLiteral("Code Library"), name};
        record.code = code;
        record.language = language;
        return record;
    };
    printExport("PDF 1 MB", {item(QStringLiteral("Big"), textA, QStringLiteral("cpp"))}, printRuns);
    QString minified;
    minified.reserve(1024 * 1024 + 64);
    for (int i = 0; minified.size() < 1024 * 1024; ++i)
        minified += QStringLiteral("x%1=abcdefghijklmnopqrstuvwxyz;").arg(i, 6, 10, QLatin1Char('0'));
    printExport("PDF 1 MB line", {item(QStringLiteral("Line"), minified, QStringLiteral("cpp"))}, printRuns);
    const QStringList snippets{
        QStringLiteral("#include <cstdio>\nint main()\n{\n    // greet\n    std::printf(\"hi %d\\n\", 1);\n"
                       "    return 0;\n}\n"),
        QStringLiteral("def fib(n):\n    \"\"\"Slow.\"\"\"\n    if n < 2:\n        return n\n"
                       "    return fib(n - 1) + fib(n - 2)\n"),
        QStringLiteral("-- totals\nSELECT name, COUNT(*) AS n\nFROM items\nWHERE id > 10\nGROUP BY name;\n"),
        QStringLiteral("#!/bin/sh\nfor f in *.txt; do\n    echo \"$f\"  # each\ndone\n")};
    const QStringList snippetLanguages{QStringLiteral("cpp"), QStringLiteral("python"), QStringLiteral("sql"),
                                       QStringLiteral("shell")};
    QList<Print::Record> many;
    for (int i = 0; i < 1000; ++i)
        many.append(item(QStringLiteral("Item %1").arg(i), snippets.at(i % 4), snippetLanguages.at(i % 4)));
    printExport("PDF 1,000 items", many, printRuns);
    return 0;
}
