#pragma once

// What the three record classes share: the state step, the errors and reading values as text.

#include "IDataObject.h"
#include "TrovellaError.h"

#include <QDateTime>
#include <QVariant>

namespace RecordSupport {

constexpr qint32 ObjectNotSet = 91;
constexpr qint32 InvalidUseOfNull = 94;

// The connection a record object was given; failing when Initialise has not given it one.
inline DbConnection& database(const DbConnectionPtr& db, const QString& source)
{
    if (!db)
        throw TrovellaError(ObjectNotSet, source,
                            QStringLiteral("Object variable or With block variable not set"));
    return *db;
}

// Null reads as the empty text.
inline QString textOrEmpty(const QVariant& v)
{
    if (v.isNull())
        return QLatin1String("");
    return v.toString();
}

// Null cannot be turned into text: the read fails.
inline QString textOrFail(const QVariant& v)
{
    if (v.isNull())
        throw TrovellaError(InvalidUseOfNull, QStringLiteral("Database"),
                            QStringLiteral("Invalid use of Null"));
    return v.toString();
}

inline QDateTime dateOrFail(const QVariant& v)
{
    if (v.isNull())
        throw TrovellaError(InvalidUseOfNull, QStringLiteral("Database"),
                            QStringLiteral("Invalid use of Null"));
    const QDateTime dt = v.toDateTime();
    if (!dt.isValid())
        throw TrovellaError(ErrorNumber::TypeConversion, QStringLiteral("Database"),
                            QStringLiteral("Type mismatch"));
    return dt;
}

// The key part of Initialise: an empty key makes a new row, any other key an existing one, not read yet.
inline void bindKey(const QString& sKey, QString& key, RecordState& state, bool& loaded)
{
    key = sKey;
    state = sKey.isEmpty() ? RecordState::New : RecordState::Unchanged;
    loaded = false;
}

// SetStateForLet: a set marks the object changed, and is refused once a delete is pending or done.
inline void stateStep(RecordState& state, const QString& source)
{
    switch (state) {
    case RecordState::Unchanged:
        state = RecordState::Changed;
        break;
    case RecordState::New:
    case RecordState::Changed:
        break;
    case RecordState::DeletePending:
        throw TrovellaError(ErrorNumber::RecordAboutToBeDeleted, source,
                            QStringLiteral("This Record is About to be deleted"));
    case RecordState::Deleted:
        throw TrovellaError(ErrorNumber::RecordDeleted, source,
                            QStringLiteral("This record has been deleted"));
    }
}

} // namespace RecordSupport
