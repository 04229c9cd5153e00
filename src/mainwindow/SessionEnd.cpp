#include "SessionEnd.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends: the handler writes, the event loop reads. Both non-blocking: a full pipe already
// holds a wake-up, and the reader stops when it is empty.
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_urgent{false};

extern "C" void onSignal(int signal)
{
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

SessionEnd::SessionEnd(QWidget* window, QObject* parent) : QObject(parent), m_window(window)
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        qWarning("trovella: no pipe for signals (%s); a signal ends the program without saving",
                 std::strerror(errno));
    }
    if (g_pipe[0] >= 0) {
        m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SessionEnd::readSignals);
        struct sigaction action = {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (size_t i = 0; i < std::size(Signals); ++i)
            ::sigaction(Signals[i], &action, &m_previous[i]);
    }
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, &SessionEnd::commitData,
                Qt::DirectConnection);
        connect(gui, &QCoreApplication::aboutToQuit, this, &SessionEnd::aboutToQuit, Qt::DirectConnection);
    }
}

SessionEnd::~SessionEnd()
{
    if (m_notifier)
        for (size_t i = 0; i < std::size(Signals); ++i)
            ::sigaction(Signals[i], &m_previous[i], nullptr);
}

bool SessionEnd::urgent()
{
    return g_urgent.load();
}

void SessionEnd::readSignals()
{
    unsigned char buffer[64];
    bool any = false;
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0)
        any = true;
    if (any)
        end();
}

bool SessionEnd::end()
{
    if (m_ending)
        return false;
    m_ending = true;
    g_urgent = true;
    const bool closed = !m_window || m_window->close();
    m_ending = false;
    if (!closed) {
        g_urgent = false;
        return false;
    }
    QCoreApplication::exit(0);
    return true;
}

void SessionEnd::commitData(QSessionManager& manager)
{
    // The session ends: the window closes now, as if the user closed it. When the user keeps typed
    // text that could not be saved, the session manager is asked not to end the session.
    if (!end() && m_window && m_window->isVisible() && manager.allowsInteraction())
        manager.cancel();
}

void SessionEnd::aboutToQuit()
{
    // The event loop ends for another reason than the window's close (the session manager's last word,
    // a quit from elsewhere): the window still gets its close path, typed text saved, also when it is
    // hidden in the tray. A window closed already takes a second close as done.
    if (m_window && !m_ending) {
        g_urgent = true;
        m_ending = true;
        m_window->close();
        m_ending = false;
    }
}
