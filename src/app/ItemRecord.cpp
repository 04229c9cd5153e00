/*
 * Passes each read, edit and write of a record on to the one CCodeItem it shares, so copies see
 * each other's edits and a record keeps no text itself. The calls use m_item unchecked: test the
 * record with its bool operator before them.
 */
#include "ItemRecord.h"

#include "CCodeItem.h"
#include "StorageValues.h"

// A null item gives a record that tests false.
ItemRecord itemRecord(std::shared_ptr<CCodeItem> item)
{
    ItemRecord record;
    record.m_item = std::move(item);
    return record;
}

QString ItemRecord::Key() const
{
    return m_item->Key();
}

QString ItemRecord::Description() const
{
    return m_item->Description();
}

QString ItemRecord::Code() const
{
    return m_item->Code();
}

QString ItemRecord::Notes() const
{
    return m_item->Notes();
}

QString ItemRecord::Example() const
{
    return m_item->Example();
}

void ItemRecord::setCode(const QString& text)
{
    m_item->setCode(text);
}

void ItemRecord::setNotes(const QString& text)
{
    m_item->setNotes(text);
}

void ItemRecord::setExample(const QString& text)
{
    m_item->setExample(text);
}

void ItemRecord::Commit()
{
    m_item->Commit();
}

bool ItemRecord::isChanged() const
{
    return m_item->state() == RecordState::Changed;
}

bool ItemRecord::isUnchanged() const
{
    return m_item->state() == RecordState::Unchanged;
}
