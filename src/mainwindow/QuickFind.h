#pragma once

#include <QList>
#include <QWidget>

class frmTrovella;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// The quick-find window, for a desktop shortcut ("trovella --quick"): a search box over the window's
// library, its hits with a preview of each one's code. Up and Down choose a hit; Enter copies its code
// to the clipboard, says so and closes; Ctrl+Enter shows the item in the main window; Escape closes.
// The program keeps running afterwards (in the tray), so the clipboard keeps the code.
class QuickFind : public QWidget
{
    Q_OBJECT

public:
    explicit QuickFind(frmTrovella& window);
    ~QuickFind() override;

    void showAndFocus();
    QLineEdit* searchBox() const { return m_search; }
    QListWidget* hitList() const { return m_hits; }
    QPlainTextEdit* preview() const { return m_preview; }
    QLabel* status() const { return m_status; }

    // At most this many hits are listed.
    static constexpr int MaxHits = 50;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void search();
    void showPreview();
    void copyChosen();
    void openChosen();
    qint64 chosenId() const;

    frmTrovella& m_window;
    QLineEdit* m_search = nullptr;
    QListWidget* m_hits = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    QLabel* m_status = nullptr;
};
