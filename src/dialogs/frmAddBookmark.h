#pragma once

#include "CCodeItem.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The modal dialog in which the user types a bookmark for one item.
class frmAddBookmark : public QDialog
{
    Q_OBJECT
public:
    explicit frmAddBookmark(QWidget* parent = nullptr);
    ~frmAddBookmark() override;

    void Initialise(DbConnectionPtr oDB, CCodeItemPtr oCodeItem);
    bool Cancelled() const;

    // The most the text box takes. A line break counts as the two characters it is stored as (CR LF).
    static constexpr int MaxTextLength = 255;

    // Shows the dialog modally (through the desktop services, which tests replace) and answers the
    // dialog's result.
    int showModal();

    // The text as it is stored: every line break as CR LF.
    QString bookmarkText() const;

    // The controls, for tests.
    QLabel* codeItemLabel() const;
    QPlainTextEdit* textBox() const;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;

public Q_SLOTS:
    void cmdOk_Click();
    void cmdCancel_Click();
    // Esc and the window's close button cancel.
    void reject() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
