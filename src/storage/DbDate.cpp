#include "DbDate.h"

#include <cstring>

namespace DbDetail {

namespace {
const QString DateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

QVariant dateFromText(const QString& text)
{
    // The form written here is read by its parts: the general format parser costs some 35 us a value,
    // most of it in repeated time-zone lookups.
    if (text.size() == 19 && text[10] == QLatin1Char(' ')) {
        const QDate date = QDate::fromString(QStringView(text).first(10), Qt::ISODate);
        const QTime time = QTime::fromString(QStringView(text).sliced(11), Qt::ISODate);
        if (date.isValid() && time.isValid()) {
            const QDateTime dt(date, time);
            // A local time the clock skips is left to the general parser.
            if (dt.isValid() && dt.time() == time)
                return dt;
        }
    }
    QDateTime dt = QDateTime::fromString(text, DateFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return text;
    return dt;
}

QVariant dateFromUtf8(const char* p, int n, DateMemo* memo)
{
    if (memo && memo->valid && memo->text.size() == n &&
        std::memcmp(memo->text.constData(), p, size_t(n)) == 0)
        return memo->value;
    QVariant v = dateFromText(QString::fromUtf8(p, n));
    if (memo) {
        memo->text = QByteArray(p, n);
        memo->value = v;
        memo->valid = true;
    }
    return v;
}

QByteArray dateText(const QDateTime& dt)
{
    return dt.toLocalTime().toString(DateFormat).toUtf8();
}

} // namespace DbDetail
