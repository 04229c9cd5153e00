#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <csignal>

class QSessionManager;
class QSocketNotifier;

// Ends the program through the main window's own close path when the system asks it to: SIGTERM (a
// logout, a shutdown, kill), SIGINT (Ctrl+C in its terminal), SIGHUP (its terminal closed) and the
// session manager's end of session. The close saves typed text as the user's own close does.
//
// A signal handler may do next to nothing safely: it writes the signal's number into a pipe, which the
// event loop reads like any other input and then closes the window there.
class SessionEnd : public QObject
{
    Q_OBJECT
public:
    // One per program, for its main window; restores the earlier signal handling when destroyed.
    explicit SessionEnd(QWidget* window, QObject* parent = nullptr);
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // Whether the system ends the program (a signal, the session's end) rather than the user: what
    // takes long and can wait, the exit compaction, is then left out.
    static bool urgent();

    // Closes the window as the user's close does, then leaves the event loop; what a signal and the
    // session's end run. Nothing happens while an end is under way. False when the window stayed open
    // (the user kept typed text that could not be saved).
    bool end();

private:
    void readSignals();
    void commitData(QSessionManager& manager);
    void aboutToQuit();

    QPointer<QWidget> m_window;
    QSocketNotifier* m_notifier = nullptr;
    bool m_ending = false;
    struct sigaction m_previous[3] = {};
};
