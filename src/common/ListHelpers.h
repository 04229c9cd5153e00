#pragma once

#include <QString>

class QTreeWidget;

// Helpers shared by the two list panes. The lists are QTreeWidget in report form (no root decoration).
namespace CodeModule {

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
