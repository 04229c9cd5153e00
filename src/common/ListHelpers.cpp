#include "ListHelpers.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Twips.h"

#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <cmath>

namespace CodeModule {

int lastColumnWidth(int controlWidth, int otherColumns, int scrollBarWidth, int minimumWidth)
{
    const int width = controlWidth - otherColumns - scrollBarWidth - 10;
    return width > 0 ? width : minimumWidth;
}

void AutoSizeColumns(QTreeWidget* lvList, bool bAutoSizeLast)
{
    if (!lvList)
        throw TrovellaError(91, QStringLiteral("CodeModule"),
                            QStringLiteral("Object variable or With block variable not set"));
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
            throw TrovellaError(91, QStringLiteral("CodeModule"),
                                QStringLiteral("Object variable or With block variable not set"));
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
