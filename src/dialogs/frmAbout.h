#pragma once

#include <QDialog>

// The about box: name, version, publisher, a web link and a mail link.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    void ExecuteLink(const QString& address);

public Q_SLOTS:
    void Command1_Click();
    void lblLink_Click();
    void lblMailTo_Click();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
