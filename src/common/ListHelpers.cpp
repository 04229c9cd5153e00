#include "ListHelpers.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Twips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <vector>

namespace CodeModule {

namespace {

constexpr char16_t SimpleLimit = 0x250; // Latin-1 and Latin Extended-A and -B
constexpr char16_t AsciiFirst = 0x20;
constexpr char16_t AsciiEnd = 0x7f;
constexpr int AsciiCount = AsciiEnd - AsciiFirst;

} // namespace

struct ListCellDelegate::Measure
{
    explicit Measure(const QFont& f) : font(f), metrics(f) {}

    QFont font;
    QFontMetricsF metrics;
    int rowHeight = 0;
    int margin = 0;
    std::vector<qreal> advances = std::vector<qreal>(SimpleLimit, -1);
    // How far a glyph reaches past its advance (italics), which a laid-out line counts at its end.
    std::vector<qreal> overhangs = std::vector<qreal>(SimpleLimit, -1);
    // What kerning adds to a pair beyond the two advances, never less than 0; -1 not measured yet.
    std::vector<qreal> asciiPairs = std::vector<qreal>(size_t(AsciiCount) * AsciiCount, -1);
    QHash<quint32, qreal> otherPairs;
    // For plain ASCII, what a character adds after the one before it (row 0: at the start of a line):
    // its advance and the pair's widening in one look-up; -1 not measured yet.
    std::vector<float> asciiSteps = std::vector<float>(size_t(AsciiCount + 1) * AsciiCount, -1);

    qreal advance(char16_t c)
    {
        qreal& a = advances[c];
        if (a < 0)
            a = metrics.horizontalAdvance(QChar(c));
        return a;
    }
    qreal overhang(char16_t c)
    {
        qreal& o = overhangs[c];
        if (o < 0)
            o = std::max<qreal>(0, -metrics.rightBearing(QChar(c)));
        return o;
    }
    qreal widening(char16_t a, char16_t b)
    {
        auto measure = [&] {
            const QChar pair[2] = {QChar(a), QChar(b)};
            return std::max<qreal>(0, metrics.horizontalAdvance(QString(pair, 2)) - advance(a) - advance(b));
        };
        if (a >= AsciiFirst && a < AsciiEnd && b >= AsciiFirst && b < AsciiEnd) {
            qreal& w = asciiPairs[size_t(a - AsciiFirst) * AsciiCount + (b - AsciiFirst)];
            if (w < 0)
                w = measure();
            return w;
        }
        const quint32 key = (quint32(a) << 16) | b;
        auto it = otherPairs.constFind(key);
        if (it != otherPairs.constEnd())
            return *it;
        const qreal w = measure();
        otherPairs.insert(key, w);
        return w;
    }
    float asciiStep(char16_t previous, char16_t c)
    {
        const size_t row = previous ? size_t(previous - AsciiFirst + 1) : 0;
        float& step = asciiSteps[row * AsciiCount + (c - AsciiFirst)];
        if (step < 0)
            step = float(advance(c) + (previous ? widening(previous, c) : 0));
        return step;
    }
    // The width of one line, or -1 when it holds a character that needs the text laid out.
    qreal lineWidth(const QChar* begin, const QChar* end)
    {
        qreal width = 0;
        char16_t previous = 0;
        for (const QChar* p = begin; p != end; ++p) {
            const char16_t c = p->unicode();
            if (c >= AsciiFirst && c < AsciiEnd && (previous == 0 || previous < AsciiEnd)) {
                width += asciiStep(previous, c);
            } else {
                if (c >= SimpleLimit || c < 0x20 || (c >= 0x7f && c < 0xa0))
                    return -1;
                width += advance(c);
                if (previous)
                    width += widening(previous, c);
            }
            previous = c;
        }
        return previous ? width + overhang(previous) : width;
    }
};

ListCellDelegate::ListCellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

ListCellDelegate::~ListCellDelegate() = default;

QSize ListCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.data(Qt::DecorationRole).isValid() || index.data(Qt::CheckStateRole).isValid() ||
        index.data(Qt::FontRole).isValid())
        return QStyledItemDelegate::sizeHint(option, index);
    if (!m_measure || option.font != m_measure->font) {
        m_measure = std::make_unique<Measure>(option.font);
        QStyleOptionViewItem one = option;
        initStyleOption(&one, index);
        one.text = QStringLiteral("X");
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        m_measure->rowHeight =
            style->sizeFromContents(QStyle::CT_ItemViewItem, &one, QSize(), widget).height();
        m_measure->margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    qreal widest = 0;
    int lines = 0;
    const QChar* const end = text.constData() + text.size();
    for (const QChar* line = text.constData();; ++line) {
        const QChar* lineEnd = std::find(line, end, QLatin1Char('\n'));
        const qreal w = m_measure->lineWidth(line, lineEnd);
        if (w < 0)
            return QStyledItemDelegate::sizeHint(option, index);
        widest = std::max(widest, w);
        ++lines;
        if (lineEnd == end)
            break;
        line = lineEnd;
    }
    // A pixel to spare for the rounding of glyph positions in a laid-out line.
    return {static_cast<int>(std::ceil(widest)) + 1 + 2 * m_measure->margin,
            m_measure->rowHeight * std::max(lines, 1)};
}

bool ListCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip || !index.isValid() ||
        index.data(Qt::ToolTipRole).isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The standard delegate's own measure: what it needs is what it cuts when the cell is narrower.
    if (!text.isEmpty() && QStyledItemDelegate::sizeHint(option, index).width() > option.rect.width()) {
        // As rich text, so that a text that looks like markup shows as it is and a long one wraps.
        const QString tip = QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
                            QStringLiteral("</p>");
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
        return true;
    }
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

int lastColumnWidth(int controlWidth, int otherColumns, int scrollBarWidth, int minimumWidth)
{
    const int width = controlWidth - otherColumns - scrollBarWidth - 10;
    return width > 0 ? width : minimumWidth;
}

void AutoSizeColumns(QTreeWidget* lvList, bool bAutoSizeLast)
{
    if (!lvList)
        throw TrovellaError(
            91, QStringLiteral("CodeModule"),
            QCoreApplication::translate("CodeModule", "Object variable or With block variable not set"));
    const int n = lvList->columnCount();
    QHeaderView* header = lvList->header();

    const bool wasEnabled = lvList->updatesEnabled();
    lvList->setUpdatesEnabled(false);
    // The widest cell of every row counts, not only of the rows the view would sample.
    const int precision = header->resizeContentsPrecision();
    header->setResizeContentsPrecision(-1);
    for (int i = 0; i < n; ++i)
        lvList->resizeColumnToContents(i);
    header->setResizeContentsPrecision(precision);
    if (n > 0) {
        int others = 0;
        for (int i = 0; i < n - 1; ++i)
            others += lvList->columnWidth(i);
        const int remaining = lvList->viewport()->width() - others;
        if (remaining > lvList->columnWidth(n - 1))
            lvList->setColumnWidth(n - 1, remaining);
    }
    lvList->setUpdatesEnabled(wasEnabled);

    if (bAutoSizeLast)
        AutoSizeLastColumn(lvList);
}

void AutoSizeLastColumn(QTreeWidget* lvList)
{
    try {
        if (!lvList)
            throw TrovellaError(
                91, QStringLiteral("CodeModule"),
                QCoreApplication::translate("CodeModule", "Object variable or With block variable not set"));
        const int n = lvList->columnCount();
        if (n == 0)
            return;
        int others = 0;
        for (int i = 0; i < n - 1; ++i)
            others += lvList->columnWidth(i);
        // The control's width goes through twips as every window position does; at any DPI the
        // round trip lands on its pixel width again.
        const double controlPixels =
            Twips::fromPixelsX(lvList->width(), lvList) / Twips::twipsPerPixelX(lvList);
        const int scrollBar = lvList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lvList);
        // Too narrow for the other columns: the last keeps room for its header text and the list scrolls.
        const int minimum = std::max(lvList->header()->sectionSizeHint(n - 1), 1);
        lvList->setColumnWidth(
            n - 1, lastColumnWidth(static_cast<int>(std::lround(controlPixels)), others, scrollBar, minimum));
    } catch (const TrovellaError& e) {
        Interaction::message(ErrorText::withoutRoutine(e), QStringLiteral("Common::AutoSizeLastColumn"));
    } catch (const std::exception& e) {
        Interaction::message(ErrorText::withoutRoutine(TrovellaError(5, QStringLiteral("CodeModule"),
                                                                     QString::fromLocal8Bit(e.what()))),
                             QStringLiteral("Common::AutoSizeLastColumn"));
    }
}

void ReplaceAll(QString& sText, const QString& sFind, const QString& sReplace)
{
    if (sFind.isEmpty())
        return;
    try {
        // Left to right, never inside text already put in, so "a" -> "aa" ends.
        QString result;
        qsizetype from = 0;
        qsizetype at = sText.indexOf(sFind, 0, Qt::CaseSensitive);
        if (at < 0)
            return;
        result.reserve(sText.size());
        while (at >= 0) {
            result += QStringView(sText).mid(from, at - from);
            result += sReplace;
            from = at + sFind.size();
            at = sText.indexOf(sFind, from, Qt::CaseSensitive);
        }
        result += QStringView(sText).mid(from);
        sText = std::move(result);
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("5 ") + QString::fromLocal8Bit(e.what());
        Interaction::message(text, QStringLiteral("CodeModule::ReplaceAll"));
    }
}

} // namespace CodeModule
