#pragma once

#include "Database.h"

#include <QString>

enum class RecordState : qint32
{
    Unchanged = 0,
    New = 1,
    Changed = 2,
    DeletePending = 3,
    Deleted = 4
};

// The shared contract of the record objects: one row of one table, read lazily at most once,
// changes collected in memory and written by Commit.
class IDataObject
{
public:
    virtual ~IDataObject() = default;
    virtual QString Key() const = 0;
    virtual void Initialise(DbConnectionPtr oDB, const QString& sKey) = 0;
    virtual void Delete() = 0;
    virtual void Commit() = 0;
};
