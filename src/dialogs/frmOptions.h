#pragma once

#include <QDialog>

class CSettings;

// The modal dialog of the three option flags; edits the main window's CSettings in place on OK.
class frmOptions : public QDialog
{
    Q_OBJECT
public:
    explicit frmOptions(QWidget* parent = nullptr);
    ~frmOptions() override;

    void Initialise(CSettings* oSettings);

public Q_SLOTS:
    void cmdOk_Click();
    void cmdCancel_Click();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
