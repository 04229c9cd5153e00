/*
 * Describes the code item's table to the record base, which does the reading, writing and
 * deleting; the parent key alone gets a rule of its own here.
 */
#include "CCodeItem.h"

// Null texts read as empty texts; long texts are read whole, so a later update can never cut them.
const RecordTable& CCodeItem::codeItems()
{
    using C = RecordColumn;
    // Values are held by position, so a column added or moved here needs the same change in the
    // header's Column enum. Commit binds the one item key to all three deletes, which takes the
    // item's bookmarks and file rows along with it.
    static const RecordTable table(QStringLiteral("CCodeItem"),
                                   QStringLiteral("select * from codeitems where id = ?"),
                                   QStringLiteral("select * from codeitems where id = ?"),
                                   {QStringLiteral("delete from codeitems where id = ?"),
                                    QStringLiteral("delete from bookmarks where codeid = ?"),
                                    QStringLiteral("delete from codefiles where codeid = ?")},
                                   {{QStringLiteral("id"), C::Key},
                                    {QStringLiteral("parentid"), C::NullReadsEmpty, QStringLiteral("0")},
                                    {QStringLiteral("description"), C::NullReadsEmpty},
                                    {QStringLiteral("notes"), C::NullReadsEmpty | C::LongText},
                                    {QStringLiteral("code"), C::NullReadsEmpty | C::LongText},
                                    {QStringLiteral("example"), C::NullReadsEmpty | C::LongText}},
                                   RecordTable::CommitAfterDeleteUpdates);
    return table;
}

CCodeItem::CCodeItem() : CRecordObject(codeItems()) {}

void CCodeItem::setParentKey(const QString& sParentKey)
{
    // The same text as the column's initial value, so a new item and one moved to the top hold an
    // equal parent.
    setText(ParentColumn, sParentKey.isEmpty() ? QStringLiteral("0") : sParentKey);
}
