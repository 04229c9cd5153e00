#pragma once

#include <QString>
#include <optional>

namespace DbDetail {

// The key rule: a statement that ends in "where <column> = <key>" has the key split off; the key must be
// a decimal number and is bound to "?" in its place. Statements with anything else after "where x ="
// are refused before they reach SQLite.
struct SplitStatement
{
    QString text; // with "?" in place of the key
    std::optional<qint64> key;
};

// The statement with its key split off, or as it is when it has no "where <column> =". A key that is
// not decimal digits whose value fits 64 bits is refused (3075).
SplitStatement splitKey(const QString& sql);

} // namespace DbDetail
