#pragma once

#include "CCodeItem.h"

#include <QWidget>

// The list of the files stored with one code item: add, drop from the desktop, export, delete.
class ctlFileDetails : public QWidget
{
    Q_OBJECT
public:
    explicit ctlFileDetails(QWidget* parent = nullptr);
    ~ctlFileDetails() override;

    void Initialise(DbConnectionPtr oDB, CCodeItemPtr iDO);
    void Terminate();

Q_SIGNALS:
    // Direct connection only: the handler writes the answer into *sFilename.
    void RequestFileName(int DialogType, QString* sFilename, const QString& sDialogTitle);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
