#include "CBookmark.h"

#include "RecordSupport.h"

namespace {
const QString LoaderSource = QStringLiteral("CBookmark:GetAttributes");
const QString StateSource = QStringLiteral("CBookmark::SetStateForLet");
const QString UpdateSource = QStringLiteral("CBookmark::UpdateObject");
const QString InsertSource = QStringLiteral("CBookmark::InsertObject");
} // namespace

QString CBookmark::CodeItemKey()
{
    GetAttributes();
    return m_codeItemKey;
}

void CBookmark::setCodeItemKey(const QString& sKey)
{
    GetAttributes();
    m_codeItemKey = sKey;
    SetStateForLet();
}

CCodeItemPtr CBookmark::CodeItem()
{
    GetAttributes();
    if (m_codeItemKey.isEmpty())
        return nullptr;
    auto item = std::make_shared<CCodeItem>();
    item->Initialise(m_db, m_codeItemKey);
    return item;
}

void CBookmark::setCodeItem(const CCodeItemPtr& oCodeItem)
{
    GetAttributes();
    // No item means no item key; a still-new item has none either.
    m_codeItemKey = oCodeItem ? oCodeItem->Key() : QString();
    SetStateForLet();
}

QString CBookmark::Description()
{
    GetAttributes();
    return m_description;
}

void CBookmark::setDescription(const QString& sBookMarkText)
{
    GetAttributes();
    m_description = sBookMarkText;
    SetStateForLet();
}

QString CBookmark::Key() const
{
    return m_key;
}

void CBookmark::Initialise(DbConnectionPtr oDB, const QString& sKey)
{
    m_codeItemKey.clear();
    m_description.clear();
    m_db = std::move(oDB);
    RecordSupport::bindKey(sKey, m_key, m_state, m_loaded);
}

void CBookmark::Delete()
{
    m_state = RecordState::DeletePending;
}

void CBookmark::Commit()
{
    switch (m_state) {
    case RecordState::New:
        InsertObject();
        break;
    case RecordState::Changed:
        UpdateObject();
        break;
    case RecordState::DeletePending:
        DeleteObject();
        break;
    case RecordState::Unchanged:
    case RecordState::Deleted:
        break; // nothing pending
    }
}

void CBookmark::GetAttributes()
{
    if ((m_state != RecordState::Unchanged && m_state != RecordState::Changed) || m_loaded)
        return;
    try {
        auto set = RecordSupport::database(m_db, LoaderSource)
                       .openRecordset(QStringLiteral("select * from BookMarks where id = ") + m_key);
        if (!(set->isBof() && set->isEof())) {
            m_description = RecordSupport::textOrFail(set->value(QStringLiteral("description")));
            m_codeItemKey = RecordSupport::textOrFail(set->value(QStringLiteral("codeid")));
        }
        set->close();
        m_loaded = true;
    } catch (const TrovellaError& e) {
        throw e.withSource(LoaderSource);
    }
}

void CBookmark::SetStateForLet()
{
    RecordSupport::stateStep(m_state, StateSource);
}

void CBookmark::UpdateObject()
{
    try {
        auto set = RecordSupport::database(m_db, UpdateSource)
                       .openRecordset(QStringLiteral("select * from bookmarks where id = ") + m_key);
        set->edit();
        set->setValue(QStringLiteral("codeid"), m_codeItemKey);
        set->setValue(QStringLiteral("description"), m_description);
        set->update();
        set->close();
    } catch (const TrovellaError& e) {
        throw e.withSource(UpdateSource);
    }
    m_state = RecordState::Unchanged;
    m_loaded = true;
}

void CBookmark::InsertObject()
{
    QString key;
    try {
        auto set = RecordSupport::database(m_db, InsertSource)
                       .openRecordset(QStringLiteral("select * from bookmarks where id = 0"));
        set->addNew();
        set->setValue(QStringLiteral("codeid"), m_codeItemKey);
        set->setValue(QStringLiteral("description"), m_description);
        set->update();
        set->moveToLastModified();
        key = set->value(QStringLiteral("id")).toString();
        set->close();
    } catch (const TrovellaError& e) {
        throw e.withSource(InsertSource);
    }
    m_key = key;
    m_state = RecordState::Unchanged;
}

void CBookmark::DeleteObject()
{
    RecordSupport::database(m_db, QStringLiteral("CBookmark::DeleteObject"))
        .execute(QStringLiteral("delete from Bookmarks where id = ") + m_key);
    m_state = RecordState::Deleted;
}
