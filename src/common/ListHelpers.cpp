#include "ListHelpers.h"

#include <QTreeWidget>

namespace CodeModule {

void AutoSizeColumns(QTreeWidget* lvList, bool bAutoSizeLast)
{
    Q_UNUSED(lvList);
    Q_UNUSED(bAutoSizeLast);
}

void AutoSizeLastColumn(QTreeWidget* lvList)
{
    Q_UNUSED(lvList);
}

void ReplaceAll(QString& sText, const QString& sFind, const QString& sReplace)
{
    if (sFind.isEmpty())
        return;
    sText.replace(sFind, sReplace, Qt::CaseSensitive);
}

} // namespace CodeModule
