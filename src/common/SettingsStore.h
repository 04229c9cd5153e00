#pragma once

#include <QString>

// The per-user settings: organisation and application "Trovella", group [Settings], every value text.
namespace SettingsStore {

// The raw text of a key, or defaultValue when the key is absent.
QString readText(const QString& key, const QString& defaultValue = QString());
void writeText(const QString& key, const QString& value);

// A layout value in twips; a value that is not a number throws 13 "Type mismatch".
double readNumber(const QString& key, double defaultValue);
// Written as the decimal text of a single-precision value: 2055, 2055.5.
void writeNumber(const QString& key, double value);

// "True"/"False"; a value that is no boolean throws 13 "Type mismatch".
bool readBool(const QString& key, bool defaultValue);
void writeBool(const QString& key, bool value);

QString formatNumber(double value);

void sync();

} // namespace SettingsStore
