#pragma once

#include "CCodeItem.h"

#include <QWidget>

class ctlFileDetails;

// The tabbed pane on the right: code, notes and usage of one item in one text box, and its files.
class ctlCodeDetails : public QWidget
{
    Q_OBJECT
public:
    explicit ctlCodeDetails(QWidget* parent = nullptr);
    ~ctlCodeDetails() override;

    QString CodeWindowText() const;
    int CurrentView() const;
    // Shows oCodeObject, or the welcome state when either argument is none. Failures reach the caller.
    void Initialise(DbConnectionPtr oDB, CCodeItemPtr oCodeObject);
    // Releases the item and the library; does not save the text box.
    void Terminate();

    ctlFileDetails* fileDetails() const;

Q_SIGNALS:
    void ViewChanged(int CurrentView);
    // sFilename: in the proposed name, out the chosen path (empty when cancelled). Direct connection only.
    void RequestFileName(int DialogType, QString* sFilename, const QString& sDialogTitle);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
