#include "ScriptedDesktop.h"
#include "ScriptedInteraction.h"
#include "TestEnvironment.h"
#include "frmTrovella.h"

#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

// Declare it before the window: locals are destroyed in reverse order, so the scripted desktop
// then outlives the window's destructor.
class TrayAvailability
{
public:
    explicit TrayAvailability(bool available) { m_desktop.tray = available; }

private:
    ScriptedDesktop m_desktop;
};

} // namespace

class tst_Tray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test, so the folders are isolated before any window
    // is constructed.
    void initTestCase() { isolateUserFolders(); }

    void setup_addsTheIconWithTipAndWindowIcon();
    void setup_withoutNotificationAreaRunsOnSilently();
    void remove_deletesTheIcon();
    void icon_isGoneWithTheWindow();
    void doubleClick_bringsTheWindowBack_data();
    void doubleClick_bringsTheWindowBack();
    void otherActions_changeNothing_data();
    void otherActions_changeNothing();
};

void tst_Tray::setup_addsTheIconWithTipAndWindowIcon()
{
    ScriptedInteraction interaction;
    TrayAvailability tray(true);
    frmTrovella window;
    window.SetupSysTrayIcon();
    // A failed QVERIFY returns from the test, so the dereferences below are not reached with a
    // null icon.
    QVERIFY(window.trayIcon());
    QVERIFY(window.trayIcon()->isVisible());
    QCOMPARE(window.trayIcon()->toolTip(), QStringLiteral("Trovella Tool"));
    QVERIFY(!window.trayIcon()->icon().isNull());
    // Copies of a QIcon share their cache key, so equality shows that the tray uses the window's
    // own icon and not a lookalike. The check is skipped when the window has no icon.
    if (!window.windowIcon().isNull())
        QCOMPARE(window.trayIcon()->icon().cacheKey(), window.windowIcon().cacheKey());
    // Called once by the load sequence; a second call must not add a second icon.
    QSystemTrayIcon* first = window.trayIcon();
    window.SetupSysTrayIcon();
    QCOMPARE(window.trayIcon(), first);
    // The pointer check alone would miss an extra icon parented to the window but not returned by
    // trayIcon().
    QCOMPARE(window.findChildren<QSystemTrayIcon*>().size(), 1);
    QVERIFY(interaction.messages.isEmpty());
}

void tst_Tray::setup_withoutNotificationAreaRunsOnSilently()
{
    ScriptedInteraction interaction;
    TrayAvailability tray(false);
    frmTrovella window;
    window.SetupSysTrayIcon();
    QVERIFY(!window.trayIcon());
    QVERIFY(interaction.messages.isEmpty());
    window.RemoveSysTrayIcon(); // the unload sequence still calls it
    QVERIFY(!window.trayIcon());
}

void tst_Tray::remove_deletesTheIcon()
{
    TrayAvailability tray(true);
    frmTrovella window;
    window.SetupSysTrayIcon();
    QPointer<QSystemTrayIcon> icon = window.trayIcon();
    QVERIFY(icon);
    window.RemoveSysTrayIcon();
    // QPointer turns null only once the object is destroyed. No event loop runs after the removal,
    // so a deferred deletion would fail here.
    QVERIFY(!icon);
    QVERIFY(!window.trayIcon());
}

void tst_Tray::icon_isGoneWithTheWindow()
{
    TrayAvailability tray(true);
    // Declared outside the block so that it can still be read after the window is destroyed.
    QPointer<QSystemTrayIcon> icon;
    {
        frmTrovella window;
        window.SetupSysTrayIcon();
        icon = window.trayIcon();
        QVERIFY(icon);
    }
    QVERIFY(!icon);
}

void tst_Tray::doubleClick_bringsTheWindowBack_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("minimized") << QStringLiteral("minimized");
    QTest::newRow("hidden") << QStringLiteral("hidden");
    // "behind" has no branch of its own in the test and falls to the final else, as would any new
    // row whose text is not matched there.
    QTest::newRow("behind another window") << QStringLiteral("behind");
    QTest::newRow("maximized and minimized") << QStringLiteral("maximized+minimized");
}

void tst_Tray::doubleClick_bringsTheWindowBack()
{
    QFETCH(QString, before);
    TrayAvailability tray(true);
    frmTrovella window;
    window.resize(640, 480);
    window.SetupSysTrayIcon();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Lives at function scope because it must still cover the window when the icon is activated;
    // it is shown only in the "behind" row.
    QWidget other;
    if (before == QLatin1String("minimized")) {
        window.showMinimized();
    } else if (before == QLatin1String("hidden")) {
        window.hide();
    } else if (before == QLatin1String("maximized+minimized")) {
        window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    } else {
        other.resize(800, 600);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    }
    const QSize size = window.size();

    // Through the icon's own signal, as the desktop delivers it.
    Q_EMIT window.trayIcon()->activated(QSystemTrayIcon::DoubleClick);

    QVERIFY(window.isVisible());
    // States are bit flags: maximized (2) plus minimized (1) gives 3, and restoring must clear
    // only the 1, leaving 2.
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    if (before == QLatin1String("maximized+minimized"))
        QVERIFY(window.windowState() & Qt::WindowMaximized);
    if (before == QLatin1String("behind")) {
        QCOMPARE(window.size(), size);
        // Activation goes through the window system and may arrive late, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
}

void tst_Tray::otherActions_changeNothing_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("minimized"); // false: hidden
    QTest::newRow("single click, minimized") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("right click, minimized") << int(QSystemTrayIcon::Context) << true;
    QTest::newRow("middle click, hidden") << int(QSystemTrayIcon::MiddleClick) << false;
    QTest::newRow("unknown, hidden") << int(QSystemTrayIcon::Unknown) << false;
}

void tst_Tray::otherActions_changeNothing()
{
    QFETCH(int, reason);
    QFETCH(bool, minimized);
    TrayAvailability tray(true);
    frmTrovella window;
    window.SetupSysTrayIcon();
    if (minimized) {
        window.showMinimized();
        QVERIFY(window.windowState() & Qt::WindowMinimized);
    }
    const bool visible = window.isVisible();
    const Qt::WindowStates state = window.windowState();

    Q_EMIT window.trayIcon()->activated(QSystemTrayIcon::ActivationReason(reason));

    QCOMPARE(window.isVisible(), visible);
    QCOMPARE(window.windowState(), state);
    // The guard is released after an ignored action: a double-click still works afterwards.
    Q_EMIT window.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(window.isVisible());
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
}

// Supplies main() with an application object; the moc include after it is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_Tray)
#include "tst_tray.moc"
