/*
 * Drives a window-modal progress dialog from inside a long loop, whose caller reports its count
 * through step and stops once that answers false.
 */
#include "WorkProgress.h"

#include "CWaitCursor.h"
#include "ErrorText.h"
#include "frmTrovella.h"

#include <QCoreApplication>
#include <algorithm>

WorkProgress::WorkProgress(QWidget* parent, const QString& label, CWaitCursor* cursor,
                           const QString& objectName)
    : m_dialog(label, frmTrovella::tr("Cancel"), 0, Steps, parent), m_cursor(cursor)
{
    m_dialog.setObjectName(objectName);
    m_dialog.setWindowTitle(ErrorText::productName());
    m_dialog.setWindowModality(Qt::WindowModal);
    m_dialog.setAutoReset(false);
    m_dialog.setAutoClose(false);
    m_dialog.setMinimumDuration(400);
    m_dialog.setValue(0);
    m_since.start();
}

bool WorkProgress::step(qint64 done, qint64 total)
{
    // Calls within 30 ms of the last update stop here; one with done at total goes on, so the bar
    // can fill.
    if (m_since.elapsed() < 30 && done < total)
        return !m_dialog.wasCanceled();
    m_since.restart();
    // 1 of 4 gives 250; done beyond total is capped, and a total of zero gives a full bar.
    const int value = total > 0 ? int(std::min(done, total) * Steps / total) : Steps;
    if (value != m_dialog.value())
        m_dialog.setValue(value);
    if (m_dialog.isVisible() && m_cursor)
        m_cursor->Restore(); // the Cancel button wants the normal pointer
    QCoreApplication::processEvents();
    return !m_dialog.wasCanceled();
}
