// The system's requests to end the program (signals, the session's end) go through the window's close.

#include "SessionEnd.h"

#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <csignal>

namespace {

// A main window that counts its closes and can refuse them, as the program's does while the user keeps
// typed text that could not be saved.
class Window : public QWidget
{
public:
    int closes = 0;
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        event->setAccepted(!refuse);
    }
};

} // namespace

class tst_SessionEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notUrgentUntilTheSystemAsks();
    void aSignalClosesTheWindow_data();
    void aSignalClosesTheWindow();
    void aRefusedCloseKeepsTheProgram();
    void quitElsewhereStillClosesTheWindow();
    void signalHandlingEndsWithTheObject();
};

void tst_SessionEnd::notUrgentUntilTheSystemAsks()
{
    Window window;
    SessionEnd end(&window);
    window.show();
    window.close();
    QVERIFY(!SessionEnd::urgent());
}

void tst_SessionEnd::aSignalClosesTheWindow_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void tst_SessionEnd::aSignalClosesTheWindow()
{
    QFETCH(int, signal);
    Window window;
    SessionEnd end(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The handler only wakes the event loop; the close happens there, not inside the handler.
    QCOMPARE(::raise(signal), 0);
    QCOMPARE(window.closes, 0);
    QTRY_COMPARE(window.closes, 1);
    QVERIFY(!window.isVisible());
    QVERIFY(SessionEnd::urgent());
    // Several signals at once: one close.
    window.show();
    ::raise(signal);
    ::raise(signal);
    QTRY_COMPARE(window.closes, 2);
    QCoreApplication::processEvents();
    QCOMPARE(window.closes, 2);
}

void tst_SessionEnd::aRefusedCloseKeepsTheProgram()
{
    Window window;
    SessionEnd end(&window);
    window.show();
    window.refuse = true;
    QVERIFY(!end.end());
    QCOMPARE(window.closes, 1);
    QVERIFY(window.isVisible());
    // A later request is heard again.
    window.refuse = false;
    ::raise(SIGTERM);
    QTRY_COMPARE(window.closes, 2);
    QVERIFY(!window.isVisible());
}

void tst_SessionEnd::quitElsewhereStillClosesTheWindow()
{
    Window window;
    SessionEnd end(&window);
    window.show();
    // What QCoreApplication::quit() emits before the event loop ends.
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    QCOMPARE(window.closes, 1);
    QVERIFY(!window.isVisible());
    // Hidden (in the tray), it is closed all the same.
    Window hidden;
    SessionEnd hiddenEnd(&hidden);
    QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    QCOMPARE(hidden.closes, 1);
}

void tst_SessionEnd::signalHandlingEndsWithTheObject()
{
    struct sigaction before = {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        Window window;
        SessionEnd end(&window);
        struct sigaction during = {};
        ::sigaction(SIGTERM, nullptr, &during);
        QVERIFY(during.sa_handler != before.sa_handler);
    }
    struct sigaction after = {};
    ::sigaction(SIGTERM, nullptr, &after);
    QCOMPARE(reinterpret_cast<void*>(after.sa_handler), reinterpret_cast<void*>(before.sa_handler));
}

QTEST_MAIN(tst_SessionEnd)
#include "tst_sessionend.moc"
