/*
 * Turns a key's text into a 64-bit number, or throws InvalidKey quoting that text, so a caller
 * never goes on with a made-up key.
 */
#include "DbKey.h"

#include <QCoreApplication>

#include "DbError.h"
#include "DecimalText.h"

qint64 dbKey(QStringView sKey)
{
    if (const std::optional<qint64> value = decimalValue(sKey))
        return *value;
    DbDetail::fail(ErrorNumber::InvalidKey,
                   QCoreApplication::translate(
                       "Database", "Syntax error in query expression '%1'. The key must be a decimal "
                                   "number; the statement was not run.")
                       .arg(sKey));
}
