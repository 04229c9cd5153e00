/*
 * Shows the given rows in a read-only table with a Close button. Everything happens in the
 * constructor: it fills the table, lets the columns fit their contents and then derives the
 * dialog's size from the measured columns and rows, so the filling has to come before the
 * measuring. The rows are copied into table items and not kept.
 */
#include "frmShortcuts.h"

#include "DialogSetup.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

frmShortcuts::frmShortcuts(const QList<Row>& rows, QWidget* parent) : QDialog(parent)
{
    setUpDialog(this, QStringLiteral("frmShortcuts"), tr("Keyboard Shortcuts"), font());
    m_table = namedChild<QTableWidget>("tblShortcuts", int(rows.size()), 2, this);
    m_table->setAccessibleName(tr("Keyboard shortcuts"));
    m_table->setHorizontalHeaderLabels({tr("Keys"), tr("Command")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    for (int i = 0; i < rows.size(); ++i) {
        // The table takes ownership of the items.
        m_table->setItem(i, 0, new QTableWidgetItem(rows.at(i).keys));
        m_table->setItem(i, 1, new QTableWidgetItem(rows.at(i).command));
    }
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The command column fills whatever width the keys leave.
    header->setStretchLastSection(true);
    m_table->resizeColumnsToContents();

    auto* close = namedChild<QPushButton>("cmdClose", tr("&Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(close, 0, Qt::AlignRight);

    // Wide enough for both columns, tall enough for the rows, within the screen.
    const int width = m_table->columnWidth(0) + m_table->columnWidth(1) + 4 * m_table->frameWidth() + 48;
    const int height = m_table->horizontalHeader()->height() + m_table->verticalHeader()->length() +
                       close->sizeHint().height() + 64;
    // Columns of 120 and 200 with a frame of 1 give 320 + 4 + 48 = 372, above the minimum of 360;
    // a short table still gets 200 in height.
    QSize wanted(std::max(width, 360), std::max(height, 200));
    // The parent's screen comes first, since the dialog has not been placed yet. On an available
    // area of 1920 x 1080 the limit is 1728 x 972.
    if (const QScreen* where = parent ? parent->screen() : screen())
        wanted = wanted.boundedTo(where->availableGeometry().size() * 9 / 10);
    resize(wanted);
}
