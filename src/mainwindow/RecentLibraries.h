#pragma once

#include <QString>
#include <QStringList>

// The libraries opened last, most recent first, kept in the setting "RecentDB" (one full path a line).
// No widgets: the window builds its File menu entries from paths().
class RecentLibraries
{
public:
    static constexpr int MaxEntries = 8;

    // Read from the settings on every call: another run of the program may have changed them.
    static QStringList paths();
    // path goes to the top; the same file under another spelling of its path is not kept twice.
    static void add(const QString& path);
    static void remove(const QString& path);
    static void clear();

    // The menu texts for paths: the file name, and where two share one, its folder after it; a text of
    // more than 80 characters is cut in the middle (the entry's tooltip keeps the whole path).
    static QStringList menuTexts(const QStringList& paths);

private:
    static void store(const QStringList& paths);
};
