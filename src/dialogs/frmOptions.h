#pragma once

#include <QDialog>
#include <memory>

class CSettings;

// The modal dialog of the three option flags; edits the main window's CSettings in place on OK.
// Cancel, Esc and the close box change nothing. Tests reach its controls by their object names.
class frmOptions : public QDialog
{
    Q_OBJECT
public:
    explicit frmOptions(QWidget* parent = nullptr);
    ~frmOptions() override;

    // Keeps the settings object until OK or Cancel and ticks each entry from its flag as it is now.
    void Initialise(CSettings* oSettings);

public Q_SLOTS:
    void cmdOk_Click();
    void cmdCancel_Click();
    // Esc and the close box end here too.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
