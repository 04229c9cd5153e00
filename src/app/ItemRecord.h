#pragma once

#include <QString>
#include <memory>

class CCodeItem;

// One code item as the code pane shows and edits it: its texts, read when first asked for, the edits
// not written yet, and their write. Copies share the one item; the default record is none. The names
// are the record's own, which the failures' sources print ("CCodeItem:GetAttributes").
class ItemRecord
{
public:
    ItemRecord() = default;
    explicit operator bool() const { return m_item != nullptr; }
    void reset() { m_item.reset(); }

    QString Key() const;
    QString Description() const;
    QString Code() const;
    QString Notes() const;
    QString Example() const;
    void setCode(const QString& text);
    void setNotes(const QString& text);
    void setExample(const QString& text);
    // Writes the edits; a failure is thrown and the edits stay, to be written by the next Commit.
    void Commit();
    // Edited since the last read or Commit.
    bool isChanged() const;
    // As the library holds it (read, or not read yet).
    bool isUnchanged() const;

private:
    friend ItemRecord itemRecord(std::shared_ptr<CCodeItem> item);
    std::shared_ptr<CCodeItem> m_item; // opaque here: only src/app sees the record object
};
