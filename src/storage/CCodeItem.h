#pragma once

#include "CRecordObject.h"

#include <memory>

// Keeps the design's name, which the failures' sources print ("CCodeItem:GetAttributes").
class CCodeItem : public CRecordObject
{
public:
    CCodeItem();

    QString Notes() { return text(NotesColumn); }
    void setNotes(const QString& sNotesText) { setText(NotesColumn, sNotesText); }
    QString Example() { return text(ExampleColumn); }
    void setExample(const QString& sExampleText) { setText(ExampleColumn, sExampleText); }
    QString ParentKey() { return text(ParentColumn); }
    // An empty key is stored as "0", the root.
    void setParentKey(const QString& sParentKey);
    QString Description() { return text(DescriptionColumn); }
    void setDescription(const QString& sDesc) { setText(DescriptionColumn, sDesc); }
    QString Code() { return text(CodeColumn); }
    void setCode(const QString& sCodeText) { setText(CodeColumn, sCodeText); }

private:
    // In the order of the table's declaration in CCodeItem.cpp.
    enum Column
    {
        // These values are positions in the column list, counted from 0: ExampleColumn is 5, the
        // sixth entry, "example". A column added in only one place would shift the later accessors
        // onto a neighbour's value.
        IdColumn,
        ParentColumn,
        DescriptionColumn,
        NotesColumn,
        CodeColumn,
        ExampleColumn
    };
    static const RecordTable& codeItems();
};

using CCodeItemPtr = std::shared_ptr<CCodeItem>;
