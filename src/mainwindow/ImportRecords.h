#pragma once

// The record loop of the import command without its widgets, so that the fault tests, the fuzzer and
// the benchmark run the very loop the window runs.

#include "Database.h"

#include <QString>
#include <functional>

class ExchangeReader;
struct ExchangeRecord;

namespace Import {

// Called after each record with its number (from 1), the record as read and the key of its new row.
using RecordDone = std::function<void(qint32, const ExchangeRecord&, const QString&)>;

// Adds every record the reader gives (its count read already) as a new code item under the item
// sTargetKey ("0": the top level). The first record goes under the target, a later one under the new
// row of the earlier record whose stored key its parent key names. Answers the number of records
// added. The first failure is thrown; the caller's transaction takes back every row added.
qint32 addRecords(const DbConnectionPtr& oDB, ExchangeReader& reader, const QString& sTargetKey,
                  const RecordDone& recordDone = {});

} // namespace Import
