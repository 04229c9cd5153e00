/*
 * Loads three flags on construction and stores them on destruction; the tab width goes straight to
 * the store.
 */
#include "CSettings.h"

#include "SettingsStore.h"

CSettings::CSettings()
{
    // A read that throws leaves the stored flags as they are, since the destructor then never
    // runs.
    m_compactOnExit = SettingsStore::readBool(QStringLiteral("CompactOnExit"), true);
    m_backupAtStart = SettingsStore::readBool(QStringLiteral("BackupAtStart"), false);
    m_saveFormLayout = SettingsStore::readBool(QStringLiteral("SaveFormLayout"), true);
}

CSettings::~CSettings()
{
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), m_compactOnExit);
    SettingsStore::writeBool(QStringLiteral("BackupAtStart"), m_backupAtStart);
    SettingsStore::writeBool(QStringLiteral("SaveFormLayout"), m_saveFormLayout);
    SettingsStore::sync();
}

void CSettings::setTabWidth(int columns)
{
    // Clamped: 0 is stored as 1, 40 as 16.
    SettingsStore::writeNumber(QStringLiteral("TabWidth"), qBound(1, columns, 16));
    SettingsStore::sync();
}

int CSettings::TabWidth()
{
    try {
        const double columns = SettingsStore::readNumber(QStringLiteral("TabWidth"), 4);
        // Not clamped: 17 gives 4, while 2.9 is cut to 2.
        if (columns >= 1 && columns <= 16)
            return int(columns);
    } catch (...) {
        // A value that is no number is no reason to refuse the code view.
    }
    return 4;
}
