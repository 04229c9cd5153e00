/*
 * Keeps at most one override cursor of its own on Qt's stack: the first SetCursor pushes it, later
 * ones change it, Restore pops it.
 */
#include "CWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

void CWaitCursor::SetCursor(int nPointer)
{
    const QCursor cursor(nPointer == Default ? Qt::ArrowCursor : Qt::WaitCursor);
    if (m_pushed > 0) {
        QGuiApplication::changeOverrideCursor(cursor);
        return;
    }
    QGuiApplication::setOverrideCursor(cursor);
    ++m_pushed;
}

void CWaitCursor::Restore()
{
    for (; m_pushed > 0; --m_pushed)
        QGuiApplication::restoreOverrideCursor();
}
