#pragma once

#include <QStringView>
#include <limits>
#include <optional>

// A text of decimal digits and nothing else, as its value, when that value fits a signed 64-bit
// integer (at most 9223372036854775807, SQLite's largest key); nothing for any other text.
inline std::optional<qint64> decimalValue(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        const int digit = c.unicode() - '0';
        // Checked before the step, so that the value never leaves the range.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}
