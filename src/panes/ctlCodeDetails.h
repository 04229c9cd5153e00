#pragma once

#include "CCodeItem.h"

#include <QWidget>

class ctlFileDetails;
class QLabel;
class QPlainTextEdit;
class QTabBar;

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

    // What the text box's focus loss does, on demand, when the box holds an edit not yet saved: the
    // selected tab's text into the item, then Commit, every failure ignored. Cheap otherwise. For callers
    // that move on without the box losing the focus first: closing the window, switching libraries,
    // a toolbar button (they take no focus) that shows another item.
    void SaveText();

    // The child controls, for the main window's layout and for tests.
    QLabel* headingLabel() const;
    QLabel* headingPicture() const;
    QTabBar* tabStrip() const;
    QPlainTextEdit* textBox() const;
    // Key of the view the last tab switch showed, as its tab holds it; empty before the first switch.
    QString lastViewKey() const;

Q_SIGNALS:
    void ViewChanged(int CurrentView);
    // sFilename: in the proposed name, out the chosen path (empty when cancelled). Direct connection only.
    void RequestFileName(int DialogType, QString* sFilename, const QString& sDialogTitle);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowWelcome();
    void ShowCurrentView();
    void ShowView(const QString& sKey);
    void ShowCodeView();
    void ShowNotesView();
    void ShowUsageView();
    void ShowFilesView();
    void SaveView(const QString& sKey);
    void txtCode_LostFocus();
    void tbsTabs_BeforeClick(int leaving);
    void tbsTabs_Click();
    void tabChanged(int index);
    void UserControl_Resize();

    struct Impl;
    std::unique_ptr<Impl> d;
};
