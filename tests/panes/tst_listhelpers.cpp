/*
 * Checks replacing text, the rule for the last column's width, the sizing of tree list columns,
 * and the cell delegate's widths and tool tips. The expected widths are worked out from the list's
 * own style, header and font rather than written as pixels, so they hold under different styles
 * and fonts. Tests that need laid-out geometry show the list and wait until it is exposed before
 * they measure. No list outlives its test function, but the tool tip belongs to the whole
 * application and is hidden before and after use.
 */
#include "ListHelpers.h"
#include "ScriptedInteraction.h"
#include "TestEnvironment.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPixmap>
#include <QStyle>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QTreeWidget>

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the table for the slot of the same name, which then runs once for
// each row.
class tst_ListHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, ahead of the first test and its data.
    void initTestCase() { isolateUserFolders(); }

    void replaceAll_data();
    void replaceAll();
    void lastColumnWidthRule_data();
    void lastColumnWidthRule();
    void autoSizeLastColumnFillsTheControl_data();
    void autoSizeLastColumnFillsTheControl();
    void autoSizeColumnsFitsHeaderAndWidestCell();
    void autoSizeColumnsSeesEveryRow();
    void cellDelegateNeverNarrowerThanStandard_data();
    void cellDelegateNeverNarrowerThanStandard();
    void cutCellShowsItsWholeTextAsToolTip_data();
    void cutCellShowsItsWholeTextAsToolTip();
};

// The rows aim at the edges of a replace loop: a replacement that holds the searched text, matches
// that touch each other or the ends, and empty strings.
void tst_ListHelpers::replaceAll_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("expected");

    QTest::newRow("letter doubled once") << "a"
                                         << "a"
                                         << "aa"
                                         << "aa";
    // The replacement contains the searched letter, so a search that went back over its own output
    // would never end. Going on behind each replacement turns b-a-n-a-n-a into b-aa-n-aa-n-aa.
    QTest::newRow("letter doubled everywhere") << "banana"
                                               << "a"
                                               << "aa"
                                               << "baanaanaa";
    // Two pairs follow each other directly, so two blanks must come out: neighbouring matches are
    // not merged into one.
    QTest::newRow("CR LF with an empty middle line") << "first\r\n\r\nlast"
                                                     << "\r\n"
                                                     << " "
                                                     << "first  last";
    // Here one match starts at position 0 and the other ends at the last character, where an index
    // off by one would show.
    QTest::newRow("CR LF at both ends") << "\r\nx\r\n"
                                        << "\r\n"
                                        << " "
                                        << " x ";
    QTest::newRow("no match") << "nothing here"
                              << "xyz"
                              << "abc"
                              << "nothing here";
    // An empty search text matches at any position without moving forward, so it has to leave the
    // text as it is instead of looping.
    QTest::newRow("empty find") << "abc"
                                << ""
                                << "x"
                                << "abc";
    QTest::newRow("empty text") << ""
                                << "a"
                                << "b"
                                << "";
    QTest::newRow("case significant") << "ABC abc"
                                      << "b"
                                      << "x"
                                      << "ABC axc";
    // The first two letters match and the scan goes on behind them. The one letter left is too
    // short for a second match, hence "ba" and not "bb".
    QTest::newRow("no overlap") << "aaa"
                                << "aa"
                                << "b"
                                << "ba";
    QTest::newRow("replace with nothing") << "a-b--c"
                                          << "-"
                                          << ""
                                          << "abc";
    QTest::newRow("whole text") << "same"
                                << "same"
                                << "other"
                                << "other";
    // The pair counts only as a whole: a CR or LF standing alone is no match.
    QTest::newRow("lone CR and LF kept") << "a\rb\nc"
                                         << "\r\n"
                                         << " "
                                         << "a\rb\nc";
}

void tst_ListHelpers::replaceAll()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QString, expected);

    ScriptedInteraction script;
    // The text is changed in place, so the same variable is compared afterwards.
    CodeModule::ReplaceAll(text, find, replace);
    QCOMPARE(text, expected);
    // The script was in place during the call, so an empty list here means that replacing raised
    // no message, not even for an empty search text.
    QVERIFY(script.messages.isEmpty());
}

// The rule is control - others - scrollBar - 10. A result above zero is used as it stands,
// otherwise the minimum takes its place.
void tst_ListHelpers::lastColumnWidthRule_data()
{
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("others");
    QTest::addColumn<int>("scrollBar");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("expected");

    // 400 - 250 - 16 - 10 leaves 124.
    QTest::newRow("room left") << 400 << 250 << 16 << 50 << 124;
    QTest::newRow("one column") << 300 << 0 << 16 << 50 << 274;
    // 277 - 250 - 16 - 10 leaves 1, which is kept although the minimum is 50: the minimum is a
    // substitute for no room at all, not a lower bound.
    QTest::newRow("exactly one pixel") << 277 << 250 << 16 << 50 << 1;
    // One pixel less than the row above leaves 0, which no longer counts as room, so the width
    // jumps to 50.
    QTest::newRow("exactly nothing") << 276 << 250 << 16 << 50 << 50;
    // The sum is -76 here; a negative rest is treated like zero.
    QTest::newRow("others too wide") << 200 << 250 << 16 << 50 << 50;
    QTest::newRow("empty control") << 0 << 0 << 16 << 1 << 1;
}

void tst_ListHelpers::lastColumnWidthRule()
{
    QFETCH(int, control);
    QFETCH(int, others);
    QFETCH(int, scrollBar);
    QFETCH(int, minimum);
    QFETCH(int, expected);
    QCOMPARE(CodeModule::lastColumnWidth(control, others, scrollBar, minimum), expected);
}

// otherWidth goes to all columns but the last. With four columns of 60 in 500 pixels, 310 less the
// scroll bar remains; with 200 each in 300 the rest is negative and the header's size hint has to
// step in.
void tst_ListHelpers::autoSizeLastColumnFillsTheControl_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("otherWidth");
    QTest::addColumn<int>("controlWidth");

    QTest::newRow("one column") << 1 << 0 << 300;
    QTest::newRow("four columns") << 4 << 60 << 500;
    QTest::newRow("too narrow") << 4 << 200 << 300;
}

void tst_ListHelpers::autoSizeLastColumnFillsTheControl()
{
    QFETCH(int, columns);
    QFETCH(int, otherWidth);
    QFETCH(int, controlWidth);

    ScriptedInteraction script;
    QTreeWidget list;
    list.setColumnCount(columns);
    QStringList headers;
    for (int i = 0; i < columns; ++i)
        headers << QStringLiteral("Column %1").arg(i);
    list.setHeaderLabels(headers);
    // With stretching on, the header would size the last section itself and cover up the width
    // that the helper sets.
    list.header()->setStretchLastSection(false);
    for (int i = 0; i < columns - 1; ++i)
        list.setColumnWidth(i, otherWidth);
    // The list is never shown in this test; resize() changes the width of a hidden widget at once,
    // and that width is what the helper has to work from.
    list.resize(controlWidth, 200);

    CodeModule::AutoSizeLastColumn(&list);

    // Asked of the list's own style, since the extent of a scroll bar differs between styles.
    const int scrollBar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    const int left = controlWidth - (columns - 1) * otherWidth - scrollBar - 10;
    const int expected = left > 0 ? left : list.header()->sectionSizeHint(columns - 1);
    QCOMPARE(list.columnWidth(columns - 1), expected);
    // The helper may touch the last column alone; the others must keep the width given above.
    for (int i = 0; i < columns - 1; ++i)
        QCOMPARE(list.columnWidth(i), otherWidth);
    QVERIFY(script.messages.isEmpty());
}

void tst_ListHelpers::autoSizeColumnsFitsHeaderAndWidestCell()
{
    QTreeWidget list;
    // Without the root decoration, column 0 has no indentation that would add to its width and
    // upset the exact comparison with the header.
    list.setRootIsDecorated(false);
    // Column 0 has a header wider than its cell and column 1 a cell wider than its header, so both
    // sides of the larger-of-the-two choice are covered.
    list.setHeaderLabels(
        {QStringLiteral("A very long header text"), QStringLiteral("B"), QStringLiteral("C")});
    list.header()->setStretchLastSection(false);
    list.resize(900, 300);
    list.show();
    // The viewport's width is compared below and is dependable only once the window has been laid
    // out.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* row = new QTreeWidgetItem(QStringList{
        QStringLiteral("x"), QStringLiteral("a cell much wider than its header"), QStringLiteral("c")});
    list.addTopLevelItem(row);

    CodeModule::AutoSizeColumns(&list, false);

    QCOMPARE(list.columnWidth(0), list.header()->sectionSizeHint(0));
    QVERIFY(list.columnWidth(1) > list.header()->sectionSizeHint(1));
    QVERIFY(list.columnWidth(1) >= list.fontMetrics().horizontalAdvance(row->text(1)));
    // The upper bound allows for the cell's margins but catches a column sized far beyond its
    // text.
    QVERIFY(list.columnWidth(1) < list.fontMetrics().horizontalAdvance(row->text(1)) + 40);
    // The last column, sized, also takes what the control has left.
    QCOMPARE(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2), list.viewport()->width());
    // A list left with its updates disabled would no longer repaint.
    QVERIFY(list.updatesEnabled());

    // With bAutoSizeLast the margin rule decides the last column.
    CodeModule::AutoSizeColumns(&list, true);
    const int scrollBar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    // This is measured from the whole control, frame included, and keeps room for a scroll bar
    // even if none is visible. The check above used the viewport instead, so the two modes give
    // different widths.
    QCOMPARE(list.columnWidth(2), list.width() - list.columnWidth(0) - list.columnWidth(1) - scrollBar - 10);
}

// By default a QHeaderView measures just a limited number of rows when it fits a section to its
// contents. The one wide cell is therefore put in the first of 2501 rows, with the view scrolled
// to the other end.
void tst_ListHelpers::autoSizeColumnsSeesEveryRow()
{
    QTreeWidget list;
    list.setRootIsDecorated(false);
    list.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Last")});
    list.resize(400, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QList<QTreeWidgetItem*> rows;
    rows << new QTreeWidgetItem(QStringList{QString(80, QLatin1Char('W')), QStringLiteral("x")});
    for (int i = 0; i < 2500; ++i)
        rows << new QTreeWidgetItem(QStringList{QStringLiteral("n"), QStringLiteral("x")});
    list.addTopLevelItems(rows);
    // Moves the wide row far out of sight, so that measuring around the visible rows would miss
    // it.
    list.scrollToBottom();

    CodeModule::AutoSizeColumns(&list, false);

    const int wide = list.fontMetrics().horizontalAdvance(QString(80, QLatin1Char('W')));
    QVERIFY2(list.columnWidth(0) >= wide, qPrintable(QString::number(list.columnWidth(0))));
}

void tst_ListHelpers::cutCellShowsItsWholeTextAsToolTip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ownTip");
    QTest::addColumn<QString>("expected"); // empty: no tool tip
    // The markup and the ampersand are there to show that cell text is displayed literally and not
    // read as rich text.
    const QString remark = QStringLiteral("A remark far too long for its narrow column, <b>markup</b> & all");
    QTest::newRow("cut short") << remark << QString() << remark;
    QTest::newRow("fits") << QStringLiteral("ok") << QString() << QString();
    QTest::newRow("tip of its own") << remark << QStringLiteral("own tip") << QStringLiteral("own tip");
}

void tst_ListHelpers::cutCellShowsItsWholeTextAsToolTip()
{
    QFETCH(QString, text);
    QFETCH(QString, ownTip);
    QFETCH(QString, expected);
    QTreeWidget list;
    list.setRootIsDecorated(false);
    list.setColumnCount(2);
    list.setItemDelegate(new CodeModule::ListCellDelegate(&list));
    auto* row = new QTreeWidgetItem(QStringList{QStringLiteral("first"), text});
    // The tip is set just for the row that has one, so the other rows leave the item's tool tip
    // role unset.
    if (!ownTip.isEmpty())
        row->setToolTip(1, ownTip);
    list.addTopLevelItem(row);
    list.setColumnWidth(0, 60);
    list.setColumnWidth(1, 60);
    list.resize(200, 120);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The tool tip is shared by the whole application, so one left from an earlier row could be
    // mistaken for this row's answer.
    QToolTip::hideText();

    // Column 0 is 60 wide, so 60 + 10 lies ten pixels inside column 1, and 4 is a little below the
    // row's upper edge.
    const QPoint at = list.visualItemRect(row).topLeft() + QPoint(60 + 10, 4);
    // The event goes to the viewport, as a real one would, with its position in viewport and in
    // screen coordinates. The view finds the cell there and passes the event on to the delegate.
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &help);

    if (expected.isEmpty()) {
        QVERIFY(!QToolTip::isVisible());
    } else {
        QVERIFY(QToolTip::isVisible());
        // Turning the tip back into plain text undoes the escaping. Had the remark been shown
        // unescaped, its b tags would be lost here and the comparison would fail.
        QCOMPARE(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), expected);
    }
    QToolTip::hideText();
}

// Widgets need the QApplication that this macro creates. The moc include has to come after the
// class, as the class is declared in this source file; the two functions below it still belong to
// the same unit.
QTEST_MAIN(tst_ListHelpers)
#include "tst_listhelpers.moc"

void tst_ListHelpers::cellDelegateNeverNarrowerThanStandard_data()
{
    // Where a family is not installed, Qt picks a substitute. Both delegates then measure with the
    // same one, so the comparison still holds.
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("italic");
    QTest::newRow("the panes' Verdana") << QStringLiteral("Verdana") << 9.75 << false;
    QTest::newRow("large") << QStringLiteral("Verdana") << 20.0 << false;
    QTest::newRow("serif italic") << QStringLiteral("Serif") << 11.0 << true;
    QTest::newRow("monospace") << QStringLiteral("Monospace") << 10.0 << false;
}

// Cells are sized fast and never narrower than the standard delegate sizes them, nor much wider
// (kerning narrows a shaped text by a pixel or so a pair; the fast measure leaves that out).
void tst_ListHelpers::cellDelegateNeverNarrowerThanStandard()
{
    QFETCH(QString, family);
    QFETCH(double, points);
    QFETCH(bool, italic);
    QFont font(family);
    font.setPointSizeF(points);
    font.setItalic(italic);

    QTreeWidget list;
    list.setFont(font);
    list.setRootIsDecorated(false);
    auto* delegate = new CodeModule::ListCellDelegate(&list);
    list.setItemDelegate(delegate);
    // Texts whose shaped width differs from a plain sum of letters, or is hard to foretell:
    // kerning pairs, ligatures, letters leaning into punctuation, scripts that may need another
    // font, joined Arabic letters, a tab, a line break and an empty cell.
    const QStringList texts = {QStringLiteral("AVAVAVAVAVAV To Ty Wa Yo LT"),
                               QStringLiteral("office affine fluffy"),
                               QStringLiteral("f) f] f} r. r, y. T. V. W. P."),
                               QStringLiteral("Ünïcödé Æsir ŒŸ ſ ǅ"),
                               QStringLiteral("漢字かな交じり"),
                               QStringLiteral("مرحبا بالعالم"),
                               QStringLiteral("tab\there"),
                               QStringLiteral("two\nlines, the second longer"),
                               QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiii"),
                               QStringLiteral("WWWWWWWWWW"),
                               QStringLiteral("12,345,678 KB  31/12/2024 23:59:59"),
                               QString()};
    for (const QString& text : texts)
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
    // Cells that the fast measure leaves to the standard delegate.
    QPixmap picture(16, 16);
    // A new QPixmap has undefined contents until it is filled.
    picture.fill(Qt::red);
    auto* withIcon = new QTreeWidgetItem(QStringList{QStringLiteral("with a picture")});
    withIcon->setIcon(0, QIcon(picture));
    auto* withFont = new QTreeWidgetItem(QStringList{QStringLiteral("in a font of its own")});
    QFont bold = font;
    bold.setBold(true);
    bold.setPointSizeF(points * 2);
    withFont->setFont(0, bold);
    auto* withCheck = new QTreeWidgetItem(QStringList{QStringLiteral("checked")});
    withCheck->setCheckState(0, Qt::Checked);
    // These three must stay the last rows, because the loop below picks them out by their distance
    // from the end.
    list.addTopLevelItems({withIcon, withFont, withCheck});

    QStyleOptionViewItem option;
    option.initFrom(list.viewport());
    // initFrom() sets the font metrics but not the option's font, so the font is set separately
    // for both delegates to measure with.
    option.font = list.font();
    option.widget = &list;
    QStyledItemDelegate standard;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QModelIndex index = list.model()->index(row, 0);
        const int expected = standard.sizeHint(option, index).width();
        const int actual = delegate->sizeHint(option, index).width();
        // The allowance is 4 pixels plus a tenth, in whole numbers: for an expected width of 57 it
        // accepts 57 to 66.
        QVERIFY2(actual >= expected && actual <= expected + 4 + expected / 10,
                 qPrintable(
                     QStringLiteral("%1: %2 for %3").arg(index.data().toString()).arg(actual).arg(expected)));
        // For the icon, font and check box rows the result must be the standard delegate's to the
        // pixel, without any allowance.
        if (row >= list.topLevelItemCount() - 3)
            QCOMPARE(actual, expected);
    }
}
