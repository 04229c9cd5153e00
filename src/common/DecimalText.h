#pragma once

#include <QStringView>
#include <optional>

// A text of 1 to 18 decimal digits and nothing else, as its value: 18 digits always fit 64 bits.
inline std::optional<qint64> decimalValue(QStringView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}
