/*
 * Carries values between SQLite and QVariant in both directions. kindFromDecl() reduces a declared
 * type to a kind. On reading, columnValue() follows the type the engine stored and uses the kind
 * for text alone; on writing, toBindValue() lets the kind decide and bindOne() hands the result to
 * a parameter. A value that does not fit its column's kind throws a conversion error before
 * anything is bound.
 */
#include "DbValue.h"

#include <QCoreApplication>

#include "DbDate.h"
#include "DbError.h"

#include <sqlite3.h>

namespace DbDetail {

namespace {

[[noreturn]] void conversionError()
{
    fail(ErrorNumber::TypeConversion, QCoreApplication::translate("Database", "Data type conversion error."));
}

} // namespace

ColKind kindFromDecl(const QString& declIn)
{
    const QString decl = declIn.toUpper();
    // The first match wins, so the order of the tests matters: "POINT" contains INT and counts as
    // Integer, and "DATETEXT" is a date rather than text. An empty declaration, as an expression
    // column has, ends as Other.
    if (decl.contains(QLatin1String("INT")))
        return ColKind::Integer;
    if (decl.contains(QLatin1String("DATE")) || decl.contains(QLatin1String("TIME")))
        return ColKind::DateTime;
    if (decl.contains(QLatin1String("CHAR")) || decl.contains(QLatin1String("CLOB")) ||
        decl.contains(QLatin1String("TEXT")) || decl.contains(QLatin1String("MEMO")))
        return ColKind::Text;
    if (decl.contains(QLatin1String("BLOB")) || decl.contains(QLatin1String("BINARY")))
        return ColKind::Blob;
    if (decl.contains(QLatin1String("REAL")) || decl.contains(QLatin1String("FLOA")) ||
        decl.contains(QLatin1String("DOUB")))
        return ColKind::Real;
    return ColKind::Other;
}

QVariant columnValue(sqlite3_stmt* st, int i, ColKind kind, DateMemo* memo)
{
    // SQLite lets a column hold a value of another type than declared, so a text in an INTEGER
    // column comes back as a string here.
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(st, i);
        return QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, i));
    }
    default: {
        // The text is asked for before its length, so that the length is that of the UTF-8 form.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        const int n = sqlite3_column_bytes(st, i);
        if (kind == ColKind::DateTime)
            return dateFromUtf8(p, n, memo);
        return QString::fromUtf8(p, n);
    }
    }
}

BindValue toBindValue(const QVariant& v, ColKind kind)
{
    BindValue b;
    // Null comes before the kind, so it is bound as NULL for every column and never reaches the
    // conversions.
    if (!v.isValid() || v.isNull()) {
        b.type = BindValue::Null;
        return b;
    }
    const int t = v.typeId();
    switch (kind) {
    case ColKind::Integer: {
        b.type = BindValue::Int;
        if (t == QMetaType::Bool) {
            // True is written as -1 in an integer column; under kind Other it becomes 1.
            b.i = v.toBool() ? -1 : 0;
            return b;
        }
        if (t == QMetaType::Double || t == QMetaType::Float) {
            const double d = v.toDouble();
            b.i = qRound64(d);
            return b;
        }
        bool ok = false;
        // Everything else goes through its text, which must be a whole number: " 12 " gives 12,
        // while "3.5" and an empty string throw. A double 3.5 was already rounded to 4 above.
        b.i = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            conversionError();
        return b;
    }
    case ColKind::Real: {
        bool ok = false;
        b.type = BindValue::Real;
        // Also by way of the text, so a bool is refused here, because it reads "true" or "false".
        b.r = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            conversionError();
        return b;
    }
    case ColKind::DateTime: {
        QDateTime dt;
        if (t == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (t == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else if (t == QMetaType::QString || t == QMetaType::QByteArray) {
            // A result of another type than QDateTime means the text was not read as a date.
            const QVariant parsed = dateFromText(v.toString().trimmed());
            if (parsed.typeId() != QMetaType::QDateTime)
                conversionError();
            dt = parsed.toDateTime();
        } else
            conversionError();
        if (!dt.isValid())
            conversionError();
        b.type = BindValue::Text;
        b.bytes = dateText(dt);
        return b;
    }
    case ColKind::Blob:
        if (t == QMetaType::QByteArray) {
            b.type = BindValue::Blob;
            b.bytes = v.toByteArray();
            // SQLite binds a blob given by a null pointer as NULL, so a null array is swapped for
            // an empty one that is not null.
            if (b.bytes.isNull())
                b.bytes = QByteArray("", 0);
            return b;
        }
        // A value that is no byte array goes into a blob column as text, and its stored type then
        // says so.
        b.type = BindValue::Text;
        b.bytes = v.toString().toUtf8();
        return b;
    case ColKind::Text:
        b.type = BindValue::Text;
        b.bytes = t == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        return b;
    case ColKind::Other:
        break;
    }
    // Without a known kind the value's own type decides, and types not named here are written as
    // their text.
    if (t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::Bool) {
        b.type = BindValue::Int;
        b.i = v.toLongLong();
    } else if (t == QMetaType::Double) {
        b.type = BindValue::Real;
        b.r = v.toDouble();
    } else if (t == QMetaType::QByteArray) {
        b.type = BindValue::Blob;
        b.bytes = v.toByteArray();
    } else if (t == QMetaType::QDateTime) {
        b.type = BindValue::Text;
        b.bytes = dateText(v.toDateTime());
    } else {
        b.type = BindValue::Text;
        b.bytes = v.toString().toUtf8();
    }
    return b;
}

// Text and blobs are bound without a copy (SQLITE_STATIC), so b and its bytes must stay alive and
// unchanged until the statement has finished with them or the parameter is bound anew.
int bindOne(sqlite3_stmt* st, int idx, const BindValue& b)
{
    switch (b.type) {
    case BindValue::Null:
        return sqlite3_bind_null(st, idx);
    case BindValue::Int:
        return sqlite3_bind_int64(st, idx, b.i);
    case BindValue::Real:
        return sqlite3_bind_double(st, idx, b.r);
    case BindValue::Text:
        return sqlite3_bind_text64(st, idx, b.bytes.constData(), sqlite3_uint64(b.bytes.size()),
                                   SQLITE_STATIC, SQLITE_UTF8);
    case BindValue::Blob:
        return sqlite3_bind_blob64(st, idx, b.bytes.constData(), sqlite3_uint64(b.bytes.size()),
                                   SQLITE_STATIC);
    case BindValue::ZeroBlob:
        // Here b.i holds the blob's length in bytes, not a value.
        return sqlite3_bind_zeroblob64(st, idx, sqlite3_uint64(b.i));
    }
    return SQLITE_MISUSE;
}

} // namespace DbDetail
