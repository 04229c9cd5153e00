#pragma once

// The date codec: how a date and time is stored ("yyyy-MM-dd HH:mm:ss", local time) and read back.

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace DbDetail {

// A stored date text as a date-time: the form the adapter writes, or any ISO 8601 form another tool
// wrote. Anything else stays text.
QVariant dateFromText(const QString& text);
// The last date text read from one column and its value: rows written together (files dropped at once,
// an import) share their dates, and making a local date-time costs far more than comparing bytes.
struct DateMemo
{
    QByteArray text;
    QVariant value;
    bool valid = false;
};
// A stored date text in UTF-8, through the column's memo when there is one.
QVariant dateFromUtf8(const char* p, int n, DateMemo* memo);

// The stored text of a date-time, in local time.
QByteArray dateText(const QDateTime& dt);

} // namespace DbDetail
