#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QTableWidget;

// Help > Keyboard Shortcuts: the keys and their commands as a table of two columns.
class frmShortcuts : public QDialog
{
    Q_OBJECT
public:
    struct Row
    {
        QString keys; // as the desktop writes them ("Ctrl+Shift+B")
        QString command;
    };

    explicit frmShortcuts(const QList<Row>& rows, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }

private:
    QTableWidget* m_table = nullptr;
};
