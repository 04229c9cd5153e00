#pragma once

// Reads one input the way the import reads a file and checks what must hold for every input. Shared by
// the fuzz target and the corpus replay test, so every corpus file is checked the same way.

#include "ExchangeFile.h"
#include "TrovellaError.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace ExchangeReaderHarness {

struct Outcome
{
    bool refused = false;
    qint32 errorNumber = 0;
    QString error;
    qint32 count = 0;
    QList<ExchangeRecord> records;
    bool endedByEmptyDescription = false;
};

[[noreturn]] inline void broken(const char* what)
{
    std::fprintf(stderr, "exchange reader invariant broken: %s\n", what);
    std::abort();
}

inline Outcome run(const QByteArray& input)
{
    Outcome outcome;
    QByteArray bytes = input;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    ExchangeReader reader(device);
    try {
        outcome.count = reader.readCount();
        ExchangeRecord record;
        while (reader.readNext(record))
            outcome.records.append(record);
        outcome.endedByEmptyDescription = reader.recordNumber() > outcome.records.size();
    } catch (const TrovellaError& e) {
        outcome.refused = true;
        outcome.errorNumber = e.number();
        outcome.error = e.description();
    }

    if (outcome.refused && (outcome.errorNumber != ErrorNumber::ExchangeFormat || outcome.error.isEmpty()))
        broken("a refusal that is not a clear exchange-format failure");
    if (outcome.records.size() > (input.size() - Exchange::CountSize) / Exchange::MinRecordSize)
        broken("more records than the bytes can hold");
    if (outcome.records.size() > std::max(0, outcome.count))
        broken("more records than the count");

    if (!outcome.refused) {
        // Whatever was accepted must be written back byte for byte: the code page loses nothing.
        QByteArray rewritten;
        QBuffer out(&rewritten);
        out.open(QIODevice::WriteOnly);
        ExchangeWriter writer(out);
        writer.writeCount(outcome.count);
        for (const ExchangeRecord& r : outcome.records)
            writer.writeRecord(r);
        writer.flush();
        if (outcome.endedByEmptyDescription) {
            if (!input.startsWith(rewritten))
                broken("the records before an empty description do not write back to the same bytes");
        } else if (rewritten != input) {
            broken("an accepted file does not write back to the same bytes");
        }
    }
    return outcome;
}

} // namespace ExchangeReaderHarness
