#pragma once

#include "IDataObject.h"

#include <memory>

class CCodeItem : public IDataObject
{
public:
    CCodeItem() = default;

    QString Notes();
    void setNotes(const QString& sNotesText);
    QString Example();
    void setExample(const QString& sExampleText);
    QString ParentKey();
    void setParentKey(const QString& sParentKey);
    QString Description();
    void setDescription(const QString& sDesc);
    QString Code();
    void setCode(const QString& sCodeText);

    QString Key() const override;
    void Initialise(DbConnectionPtr oDB, const QString& sKey) override;
    void Delete() override;
    void Commit() override;

    RecordState state() const { return m_state; }
    bool isLoaded() const { return m_loaded; }

private:
    void GetAttributes();
    void SetStateForLet();
    void UpdateObject();
    void InsertObject();
    void DeleteObject();

    // Columns set since the row was read; an update writes only these.
    enum Column : unsigned
    {
        ParentColumn = 1,
        DescriptionColumn = 2,
        CodeColumn = 4,
        NotesColumn = 8,
        ExampleColumn = 16
    };

    QString m_key;
    QString m_parentKey = QStringLiteral("0");
    QString m_description;
    QString m_code;
    QString m_example;
    QString m_notes;
    RecordState m_state = RecordState::Unchanged;
    bool m_loaded = false;
    unsigned m_dirty = 0;
    DbConnectionPtr m_db;
};

using CCodeItemPtr = std::shared_ptr<CCodeItem>;
