#include "CSettings.h"

#include "SettingsStore.h"

CSettings::CSettings()
{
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
