#pragma once

// The three option flags. Read from the settings when made, written back when destroyed, so changes
// made in the options dialog reach the settings file at program end.
class CSettings
{
public:
    // Throws TrovellaError when a stored flag is no boolean.
    CSettings();
    ~CSettings();
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;

    bool SaveFormLayout() const { return m_saveFormLayout; }
    void setSaveFormLayout(bool bSave) { m_saveFormLayout = bSave; }
    bool BackupDatabaseAtStart() const { return m_backupAtStart; }
    void setBackupDatabaseAtStart(bool bBackup) { m_backupAtStart = bBackup; }
    bool CompactDatabaseOnExit() const { return m_compactOnExit; }
    void setCompactDatabaseOnExit(bool bCompact) { m_compactOnExit = bCompact; }

    // Columns of a tab in the code view ("TabWidth", 1 to 16, default 4). Read only: a value the user
    // never set is not written back.
    static int TabWidth();
    // Writes "TabWidth" at once (1 to 16): the code view takes it the next time it shows an item.
    static void setTabWidth(int columns);

private:
    bool m_saveFormLayout = true;
    bool m_backupAtStart = false;
    bool m_compactOnExit = true;
};
