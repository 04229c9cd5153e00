#pragma once

#include "CCodeItem.h"

#include <QWidget>

// The list of every bookmark of the library, with the description of its item.
class ctlBookmarks : public QWidget
{
    Q_OBJECT
public:
    explicit ctlBookmarks(QWidget* parent = nullptr);
    ~ctlBookmarks() override;

    // Keeps oDB (may be none: the list stays empty) and fills the list afresh. Failures reach the caller.
    void Initialise(DbConnectionPtr oDB);
    void Terminate();
    // Selects the first row of that item's description, if any; raises nothing.
    void FindBookmark(const QString& sCodeName);

Q_SIGNALS:
    void ViewBookMark(CCodeItemPtr oCodeItem);
    void BookMarkRemoved(const QString& sCodeID);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
