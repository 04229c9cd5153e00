#pragma once

#include <QDialog>
#include <memory>

class BookmarkSource;

// The modal dialog in which the user types a bookmark for one item. The class keeps the design's name,
// which its report prints ("frmAddBookmark::cmdOk_Click"). Tests reach its controls by their object names.
class frmAddBookmark : public QDialog
{
    Q_OBJECT
public:
    explicit frmAddBookmark(QWidget* parent = nullptr);
    ~frmAddBookmark() override;

    // The bookmark goes to the item sItemKey (an empty key, a still-new item's, is refused by the
    // library when OK is pressed); sItemDescription is shown.
    void Initialise(std::shared_ptr<BookmarkSource> oSource, const QString& sItemKey,
                    const QString& sItemDescription);
    bool Cancelled() const;

    // The most the text box takes. A line break counts as the two characters it is stored as (CR LF).
    static constexpr int MaxTextLength = 255;

    // Shows the dialog modally (through the desktop services, which tests replace) and answers the
    // dialog's result.
    int showModal();

    // The text as it is stored: every line break as CR LF.
    QString bookmarkText() const;

public Q_SLOTS:
    void cmdOk_Click();
    void cmdCancel_Click();
    // Esc and the window's close button cancel.
    void reject() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
