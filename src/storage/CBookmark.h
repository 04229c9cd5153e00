#pragma once

#include "CCodeItem.h"

class CBookmark : public IDataObject
{
public:
    CBookmark() = default;

    QString CodeItemKey();
    void setCodeItemKey(const QString& sKey);
    // A fresh, unread code item for the bookmarked key; none when the key is empty.
    CCodeItemPtr CodeItem();
    void setCodeItem(const CCodeItemPtr& oCodeItem);
    QString Description();
    void setDescription(const QString& sBookMarkText);

    QString Key() const override;
    void Initialise(DbConnectionPtr oDB, const QString& sKey) override;
    void Delete() override;
    void Commit() override;

    RecordState state() const { return m_state; }

private:
    void GetAttributes();
    void SetStateForLet();
    void UpdateObject();
    void InsertObject();
    void DeleteObject();

    QString m_key;
    QString m_codeItemKey;
    QString m_description;
    RecordState m_state = RecordState::Unchanged;
    bool m_loaded = false;
    DbConnectionPtr m_db;
};
