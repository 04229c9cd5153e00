#pragma once

#include "CCodeItem.h"

#include <QDialog>

// The modal dialog in which the user types a bookmark for one item.
class frmAddBookmark : public QDialog
{
    Q_OBJECT
public:
    explicit frmAddBookmark(QWidget* parent = nullptr);
    ~frmAddBookmark() override;

    void Initialise(DbConnectionPtr oDB, CCodeItemPtr oCodeItem);
    bool Cancelled() const;

public Q_SLOTS:
    void cmdOk_Click();
    void cmdCancel_Click();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
