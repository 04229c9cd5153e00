#pragma once

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

// Each test binary gets its own settings and data folders, never the user's real ones. Call from
// the test's initTestCase() (or use TROVELLA_TEST_MAIN) before anything reads settings.
inline QString isolateUserFolders()
{
    static QTemporaryDir home;
    for (const char* name : {"config", "data", "runtime", "home"})
        QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(name));
    // The runtime folder must be private, or Qt refuses it.
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Test mode puts settings under $HOME/.qttest, so HOME must be private to this test too.
    qputenv("HOME", (home.path() + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/runtime")).toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    return home.path();
}
