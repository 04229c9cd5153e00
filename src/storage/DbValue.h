#pragma once

// Values between the program and the engine: what a column holds, a column read as the program sees
// it, and a value converted to its column's type, ready to bind.

#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3_stmt;

namespace DbDetail {

// What a column holds, from its declared type; decides conversions both ways.
enum class ColKind
{
    Integer,
    Real,
    Text,
    Blob,
    DateTime,
    Other
};

ColKind kindFromDecl(const QString& declaredType);

struct DateMemo;
// One column of the current row of a statement; a date through the column's memo when given.
QVariant columnValue(sqlite3_stmt* st, int i, ColKind kind, DateMemo* memo = nullptr);

// A value ready to bind, converted to its column's type when it was set.
struct BindValue
{
    enum Type
    {
        Null,
        Int,
        Real,
        Text,
        Blob,
        ZeroBlob
    } type = Null;
    qint64 i = 0;
    double r = 0;
    QByteArray bytes;
};

// The value converted to the column's type; a text that is no number for a number column fails (3421).
BindValue toBindValue(const QVariant& v, ColKind kind);
int bindOne(sqlite3_stmt* st, int idx, const BindValue& b);

} // namespace DbDetail
