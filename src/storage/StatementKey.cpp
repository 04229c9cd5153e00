/*
 * Splits the key off a keyed statement so that it can be bound as a parameter. splitKey finds the
 * split point with keyedWhereEnd and hands the rest of the text to keyAfter; a statement without
 * such a clause comes back unchanged, and a rest that is no decimal key raises InvalidKey.
 */
#include "StatementKey.h"

#include <QCoreApplication>

#include "DbError.h"
#include "DecimalText.h"

namespace DbDetail {

namespace {

bool isIdentStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Where the first "where <column> =" ends (just past "="), or -1. The first one is taken: a key that
// carries a "where x =" of its own must not move the split point behind it.
qsizetype keyedWhereEnd(const QString& sql)
{
    const qsizetype n = sql.size();
    qsizetype from = 0;
    while (true) {
        qsizetype w = -1;
        for (qsizetype i = from; i + 5 <= n; ++i) {
            const QChar* c = sql.constData() + i;
            // Setting bit 0x20 lowers an ASCII letter, so "WHERE" and "Where" match too.
            if ((c[0].unicode() | 0x20) == 'w' && (c[1].unicode() | 0x20) == 'h' &&
                (c[2].unicode() | 0x20) == 'e' && (c[3].unicode() | 0x20) == 'r' &&
                (c[4].unicode() | 0x20) == 'e') {
                w = i;
                break;
            }
        }
        if (w < 0)
            return -1;
        // Moved on before the checks, so each continue below resumes behind this "where" and the
        // search comes to an end.
        from = w + 5;
        // The tail of a longer name, as in "elsewhere", is not the keyword.
        if (w > 0 && isIdentChar(sql[w - 1]))
            continue;
        qsizetype i = w + 5;
        if (i >= n || !sql[i].isSpace())
            continue;
        while (i < n && sql[i].isSpace())
            ++i;
        if (i >= n || !isIdentStart(sql[i]))
            continue;
        while (i < n && isIdentChar(sql[i]))
            ++i;
        // A qualified column such as c.ID counts as one column name.
        if (i + 1 < n && sql[i] == QLatin1Char('.') && isIdentStart(sql[i + 1])) {
            ++i;
            while (i < n && isIdentChar(sql[i]))
                ++i;
        }
        while (i < n && sql[i].isSpace())
            ++i;
        if (i < n && sql[i] == QLatin1Char('='))
            return i + 1;
    }
}

// The key after "=" (one space may come first): decimal digits whose value fits 64 bits.
std::optional<qint64> keyAfter(const QString& sql, qsizetype end, QStringView* keyText)
{
    qsizetype k = end;
    if (k < sql.size() && sql[k] == QLatin1Char(' '))
        ++k;
    // Takes all the remaining text, so "42 and x = 1" is judged as a whole and not cut after 42.
    // The view points into sql and must not outlive it.
    const QStringView key = QStringView(sql).mid(k);
    if (keyText)
        *keyText = key;
    return decimalValue(key);
}

} // namespace

SplitStatement splitKey(const QString& sql)
{
    const qsizetype end = keyedWhereEnd(sql);
    if (end < 0)
        return {sql, std::nullopt};
    QStringView key;
    const std::optional<qint64> value = keyAfter(sql, end, &key);
    if (!value)
        fail(ErrorNumber::InvalidKey,
             QCoreApplication::translate(
                 "Database", "Syntax error in query expression '%1'. The key must be a decimal number; the "
                             "statement was not run.")
                 .arg(key));
    // "where id = 42" becomes "where id = ?" with the value 42.
    QString text = sql.left(end);
    text += QStringLiteral(" ?");
    return {text, value};
}

} // namespace DbDetail
