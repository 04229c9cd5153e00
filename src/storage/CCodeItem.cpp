#include "CCodeItem.h"

#include "RecordSupport.h"

namespace {
const QString LoaderSource = QStringLiteral("CCodeItem:GetAttributes");
const QString StateSource = QStringLiteral("CCodeItem::SetStateForLet");
const QString UpdateSource = QStringLiteral("CCodeItem::UpdateObject");
const QString InsertSource = QStringLiteral("CCodeItem::InsertObject");
const QString ItemStatement = QStringLiteral("select * from codeitems where id = ");
} // namespace

QString CCodeItem::Notes()
{
    GetAttributes();
    return m_notes;
}

void CCodeItem::setNotes(const QString& sNotesText)
{
    GetAttributes();
    m_notes = sNotesText;
    m_dirty |= NotesColumn;
    SetStateForLet();
}

QString CCodeItem::Example()
{
    GetAttributes();
    return m_example;
}

void CCodeItem::setExample(const QString& sExampleText)
{
    GetAttributes();
    m_example = sExampleText;
    m_dirty |= ExampleColumn;
    SetStateForLet();
}

QString CCodeItem::ParentKey()
{
    GetAttributes();
    return m_parentKey;
}

void CCodeItem::setParentKey(const QString& sParentKey)
{
    GetAttributes();
    m_parentKey = sParentKey.isEmpty() ? QStringLiteral("0") : sParentKey;
    m_dirty |= ParentColumn;
    SetStateForLet();
}

QString CCodeItem::Description()
{
    GetAttributes();
    return m_description;
}

void CCodeItem::setDescription(const QString& sDesc)
{
    GetAttributes();
    m_description = sDesc;
    m_dirty |= DescriptionColumn;
    SetStateForLet();
}

QString CCodeItem::Code()
{
    GetAttributes();
    return m_code;
}

void CCodeItem::setCode(const QString& sCodeText)
{
    GetAttributes();
    m_code = sCodeText;
    m_dirty |= CodeColumn;
    SetStateForLet();
}

QString CCodeItem::Key() const
{
    return m_key;
}

void CCodeItem::Initialise(DbConnectionPtr oDB, const QString& sKey)
{
    m_parentKey = QStringLiteral("0");
    m_description.clear();
    m_code.clear();
    m_example.clear();
    m_notes.clear();
    m_dirty = 0;
    m_db = std::move(oDB);
    RecordSupport::bindKey(sKey, m_key, m_state, m_loaded);
}

void CCodeItem::Delete()
{
    m_state = RecordState::DeletePending;
}

void CCodeItem::Commit()
{
    switch (m_state) {
    case RecordState::New:
        InsertObject();
        break;
    case RecordState::Changed:
    case RecordState::Deleted: // the row is gone: the update fails and says so
        UpdateObject();
        break;
    case RecordState::DeletePending:
        DeleteObject();
        break;
    case RecordState::Unchanged:
        // Nothing was set since the row was read or written, so there is nothing to write.
        break;
    }
}

void CCodeItem::GetAttributes()
{
    if ((m_state != RecordState::Unchanged && m_state != RecordState::Changed) || m_loaded)
        return;
    try {
        auto set = RecordSupport::database(m_db, LoaderSource).openRecordset(ItemStatement + m_key);
        if (!(set->isBof() && set->isEof())) {
            m_parentKey = RecordSupport::textOrEmpty(set->value(QStringLiteral("parentid")));
            m_description = RecordSupport::textOrEmpty(set->value(QStringLiteral("description")));
            // Long texts are read whole, so a later update can never cut them.
            try {
                m_notes = RecordSupport::textOrEmpty(set->value(QStringLiteral("Notes")));
            } catch (const TrovellaError&) {
            }
            try {
                m_code = RecordSupport::textOrEmpty(set->value(QStringLiteral("Code")));
            } catch (const TrovellaError&) {
            }
            try {
                m_example = RecordSupport::textOrEmpty(set->value(QStringLiteral("Example")));
            } catch (const TrovellaError&) {
            }
        }
        set->close();
        m_loaded = true;
    } catch (const TrovellaError& e) {
        throw e.withSource(LoaderSource);
    }
}

void CCodeItem::SetStateForLet()
{
    RecordSupport::stateStep(m_state, StateSource);
}

void CCodeItem::UpdateObject()
{
    try {
        auto set = RecordSupport::database(m_db, UpdateSource).openRecordset(ItemStatement + m_key);
        set->edit();
        // Only what was set since the row was read: a stale object must not undo a move or a rename
        // made through another object.
        if (m_dirty & CodeColumn) {
            set->setValue(QStringLiteral("code"), QStringLiteral(""));
            set->appendChunk(QStringLiteral("code"), m_code.toUtf8());
        }
        if (m_dirty & DescriptionColumn)
            set->setValue(QStringLiteral("description"), m_description);
        if (m_dirty & ParentColumn)
            set->setValue(QStringLiteral("parentid"), m_parentKey);
        if (m_dirty & NotesColumn) {
            set->setValue(QStringLiteral("notes"), QStringLiteral(""));
            set->appendChunk(QStringLiteral("notes"), m_notes.toUtf8());
        }
        if (m_dirty & ExampleColumn) {
            set->setValue(QStringLiteral("example"), QStringLiteral(""));
            set->appendChunk(QStringLiteral("example"), m_example.toUtf8());
        }
        set->update();
        set->close();
    } catch (const TrovellaError& e) {
        throw e.withSource(UpdateSource);
    }
    m_dirty = 0;
    m_state = RecordState::Unchanged;
    m_loaded = true;
}

void CCodeItem::InsertObject()
{
    QString key;
    try {
        auto set = RecordSupport::database(m_db, InsertSource)
                       .openRecordset(QStringLiteral("select * from codeitems where id = 0"));
        set->addNew();
        set->setValue(QStringLiteral("parentid"), m_parentKey);
        set->setValue(QStringLiteral("description"), m_description);
        set->appendChunk(QStringLiteral("code"), m_code.toUtf8());
        set->appendChunk(QStringLiteral("notes"), m_notes.toUtf8());
        set->appendChunk(QStringLiteral("example"), m_example.toUtf8());
        set->update();
        set->moveToLastModified();
        key = set->value(QStringLiteral("id")).toString();
        set->close();
    } catch (const TrovellaError& e) {
        throw e.withSource(InsertSource);
    }
    m_key = key;
    m_dirty = 0;
    m_state = RecordState::Unchanged;
}

void CCodeItem::DeleteObject()
{
    DbConnection& db = RecordSupport::database(m_db, QStringLiteral("CCodeItem::DeleteObject"));
    db.execute(QStringLiteral("delete from codeitems where id = ") + m_key);
    db.execute(QStringLiteral("delete from bookmarks where codeid = ") + m_key);
    db.execute(QStringLiteral("delete from codefiles where codeid = ") + m_key);
    m_state = RecordState::Deleted;
}
