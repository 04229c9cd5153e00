#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>

class CWaitCursor;

// A progress bar with Cancel for long work in the window's thread (printing, folder import and export),
// shown once the work has taken a moment. Events are handled every few hundredths of a second, not at
// each of thousands of steps, so the window keeps drawing itself; its input waits, the dialog being
// modal to it.
class WorkProgress
{
public:
    WorkProgress(QWidget* parent, const QString& label, CWaitCursor* cursor, const QString& objectName);

    // done of total steps; answers false once the user pressed Cancel.
    bool step(qint64 done, qint64 total);
    bool wasCanceled() const { return m_dialog.wasCanceled(); }

private:
    static constexpr int Steps = 1000;
    QProgressDialog m_dialog;
    CWaitCursor* m_cursor;
    QElapsedTimer m_since;
};
