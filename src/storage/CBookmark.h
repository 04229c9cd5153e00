#pragma once

#include "CCodeItem.h"

// Keeps the design's name, which the failures' sources print ("CBookmark::UpdateObject").
class CBookmark : public CRecordObject
{
public:
    CBookmark();

    QString CodeItemKey() { return text(CodeItemColumn); }
    void setCodeItemKey(const QString& sKey) { setText(CodeItemColumn, sKey); }
    // A fresh, unread code item for the bookmarked key; none when the key is empty.
    CCodeItemPtr CodeItem();
    void setCodeItem(const CCodeItemPtr& oCodeItem);
    QString Description() { return text(DescriptionColumn); }
    void setDescription(const QString& sBookMarkText) { setText(DescriptionColumn, sBookMarkText); }

private:
    // In the order of the table's declaration in CBookmark.cpp.
    enum Column
    {
        IdColumn,
        DescriptionColumn,
        CodeItemColumn
    };
    static const RecordTable& bookmarks();
};
