#pragma once

#include <QString>
#include <QStyledItemDelegate>
#include <memory>

class QTreeWidget;

// Helpers shared by the two list panes. The lists are QTreeWidget in report form (no root decoration).
namespace CodeModule {

// The item delegate of the lists that AutoSizeColumns sizes. It measures a cell without laying its text
// out: the sizing measures every one of possibly many thousand rows, and shaping each text costs far
// more than the rest of a fill. Text of the Latin alphabets is measured as the sum of its characters'
// advances plus each pair that kerning widens, all cached per font, so a cell is never narrower than
// the standard delegate makes it. Any other cell (another script, control characters, an icon, a check
// box, a font of its own) is measured by the standard delegate. Painting is the standard delegate's.
class ListCellDelegate : public QStyledItemDelegate
{
public:
    explicit ListCellDelegate(QObject* parent = nullptr);
    ~ListCellDelegate() override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A cell whose text the column cuts short ("...") shows the whole text as its tool tip; a cell with
    // a tool tip of its own shows that.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    struct Measure;
    mutable std::unique_ptr<Measure> m_measure;
};

// Every column as wide as the wider of its header and its widest cell; drawing suspended once around
// the whole sizing. With bAutoSizeLast the last column then fills the control (AutoSizeLastColumn).
// Failures reach the caller.
void AutoSizeColumns(QTreeWidget* lvList, bool bAutoSizeLast);

// Last column = control width less the other columns, the scroll-bar width and 10 pixels.
// Reports its own failures ("Common::AutoSizeLastColumn").
void AutoSizeLastColumn(QTreeWidget* lvList);

// The rule behind AutoSizeLastColumn, in pixels: what the other columns, the scroll bar and a 10-pixel
// margin leave of the control, or minimumWidth when that is nothing.
int lastColumnWidth(int controlWidth, int otherColumns, int scrollBarWidth, int minimumWidth);

// Replaces every occurrence of sFind in sText, left to right, never searching inserted text again.
// Letter case is significant; an empty sFind changes nothing.
void ReplaceAll(QString& sText, const QString& sFind, const QString& sReplace);

} // namespace CodeModule
