/*
 * Keeps settings as text in one per-user QSettings object, created at first use. The typed writers
 * format their value and go through writeText(), while the typed readers parse the stored text
 * themselves and throw when it does not fit. An absent key gives the caller's default and is no
 * error.
 */
#include "SettingsStore.h"

#include "TrovellaError.h"

#include <QCoreApplication>
#include <QSettings>

namespace SettingsStore {
namespace {

constexpr qint32 TypeMismatch = 13;

QSettings& store()
{
    // One object for the whole run keeps writes cheap; QSettings syncs at exit and on sync().
    static QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Trovella"),
                              QStringLiteral("Trovella"));
    return settings;
}

QString fullKey(const QString& key)
{
    return QStringLiteral("Settings/") + key;
}

[[noreturn]] void typeMismatch()
{
    throw TrovellaError(TypeMismatch, QStringLiteral("Trovella"),
                        QCoreApplication::translate("SettingsStore", "Type mismatch"));
}

} // namespace

QString readText(const QString& key, const QString& defaultValue)
{
    const QVariant v = store().value(fullKey(key));
    // A key stored with empty text is present, so it gives the empty text and not the default.
    return v.isValid() ? v.toString() : defaultValue;
}

void writeText(const QString& key, const QString& value)
{
    store().setValue(fullKey(key), value);
}

double readNumber(const QString& key, double defaultValue)
{
    const QVariant v = store().value(fullKey(key));
    if (!v.isValid())
        return defaultValue;
    bool ok = false;
    // Parsing follows the C locale, so the decimal sign is a point whatever the user's language.
    // Empty text fails too.
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        typeMismatch();
    return d;
}

QString formatNumber(double value)
{
    // The detour through float drops digits beyond single precision: 1234567.8 becomes 1234567.75
    // and is written as "1234568".
    return QString::number(static_cast<double>(static_cast<float>(value)), 'g', 7);
}

void writeNumber(const QString& key, double value)
{
    writeText(key, formatNumber(value));
}

bool readBool(const QString& key, bool defaultValue)
{
    const QVariant v = store().value(fullKey(key));
    if (!v.isValid())
        return defaultValue;
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // Numbers also count as booleans: "0" is false, "-1" is true.
    const double d = s.toDouble(&ok);
    if (!ok)
        typeMismatch();
    return d != 0.0;
}

void writeBool(const QString& key, bool value)
{
    writeText(key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void sync()
{
    store().sync();
}

} // namespace SettingsStore
