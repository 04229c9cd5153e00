#pragma once

#include <QAction>
#include <QTest>

// Runs a command as the user does, through its action. A missing or disabled action fails the test:
// triggering it would silently do nothing, and a test of "nothing changed" would pass for that reason.
inline void triggerAction(QAction* action)
{
    QVERIFY2(action, "no such action");
    QVERIFY2(action->isEnabled(), qPrintable(action->objectName() + QStringLiteral(" is disabled")));
    action->trigger();
}
