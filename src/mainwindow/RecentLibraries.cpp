#include "RecentLibraries.h"

#include "FileName.h"
#include "SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

const QString Key = QStringLiteral("RecentDB");

// Two spellings of one file (a link, "..") name the same library.
QString identity(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Characters of a menu text at most: a longer one is cut in its middle, so that its start and the
// file's name stay readable and the menu stays narrower than the screen.
constexpr qsizetype MaxMenuText = 80;

QString elidedInTheMiddle(const QString& text)
{
    if (text.size() <= MaxMenuText)
        return text;
    qsizetype head = MaxMenuText / 2 - 1;
    qsizetype tail = MaxMenuText - head - 1;
    // Never between the two halves of a character outside the basic plane.
    if (text.at(head - 1).isHighSurrogate())
        --head;
    if (text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

} // namespace

QStringList RecentLibraries::paths()
{
    QStringList result;
    for (const QString& text : SettingsStore::readText(Key).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (result.size() == MaxEntries)
            break;
        const QString line = FileName::fromSetting(text);
        if (!result.contains(line))
            result << line;
    }
    return result;
}

void RecentLibraries::add(const QString& path)
{
    // A path holding a line break could not be told apart from two; such a library is not remembered.
    if (path.isEmpty() || path.contains(QLatin1Char('\n')))
        return;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString id = identity(absolute);
    QStringList list{absolute};
    for (const QString& known : paths())
        if (identity(known) != id)
            list << known;
    store(list.mid(0, MaxEntries));
}

void RecentLibraries::remove(const QString& path)
{
    QStringList list = paths();
    list.removeAll(path);
    store(list);
}

void RecentLibraries::clear()
{
    store({});
}

QStringList RecentLibraries::menuTexts(const QStringList& paths)
{
    QHash<QString, int> names;
    for (const QString& path : paths)
        ++names[QFileInfo(path).fileName()];
    QStringList texts;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        QString text = info.fileName();
        if (names.value(text) > 1)
            text += QStringLiteral(" (") + QDir::toNativeSeparators(info.absolutePath()) + QLatin1Char(')');
        // An ampersand in a file name is shown, not taken for an access key.
        texts << elidedInTheMiddle(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
    return texts;
}

void RecentLibraries::store(const QStringList& paths)
{
    QStringList lines;
    for (const QString& path : paths)
        lines << FileName::toSetting(path);
    SettingsStore::writeText(Key, lines.join(QLatin1Char('\n')));
    SettingsStore::sync();
}
