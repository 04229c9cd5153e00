#include "CBookmark.h"

// A null makes the read fail, and a Commit once deleted has nothing to do.
const RecordTable& CBookmark::bookmarks()
{
    static const RecordTable table(QStringLiteral("CBookmark"),
                                   QStringLiteral("select * from BookMarks where id = ?"),
                                   QStringLiteral("select * from bookmarks where id = ?"),
                                   {QStringLiteral("delete from Bookmarks where id = ?")},
                                   {{QStringLiteral("id"), RecordColumn::Key},
                                    {QStringLiteral("description")},
                                    {QStringLiteral("codeid")}},
                                   0);
    return table;
}

CBookmark::CBookmark() : CRecordObject(bookmarks()) {}

CCodeItemPtr CBookmark::CodeItem()
{
    const QString key = CodeItemKey();
    if (key.isEmpty())
        return nullptr;
    auto item = std::make_shared<CCodeItem>();
    item->Initialise(connection(), key);
    return item;
}

void CBookmark::setCodeItem(const CCodeItemPtr& oCodeItem)
{
    // No item means no item key; a still-new item has none either.
    setCodeItemKey(oCodeItem ? oCodeItem->Key() : QString());
}
