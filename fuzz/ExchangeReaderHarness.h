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
    bool cutShort = false; // the file ended before its count: the records are the whole ones before the end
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
        outcome.cutShort = reader.cutShort();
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
    if (outcome.cutShort && (outcome.endedByEmptyDescription || outcome.records.size() >= outcome.count))
        broken("a file cut short after its count was reached or after an empty description");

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
        if (outcome.endedByEmptyDescription || outcome.cutShort) {
            // What follows is an empty description, or the piece of a record the end cut.
            if (!input.startsWith(rewritten))
                broken("the records before an empty description or the end do not write back to the same "
                       "bytes");
            if (outcome.cutShort) {
                // What the end cut is no whole record: read alone, it is refused.
                QByteArray rest = QByteArray("\x01\x00\x00\x00", 4) + input.mid(rewritten.size());
                QBuffer restDevice(&rest);
                restDevice.open(QIODevice::ReadOnly);
                ExchangeReader restReader(restDevice);
                restReader.readCount();
                bool whole = true;
                try {
                    restReader.readRecord();
                } catch (const TrovellaError&) {
                    whole = false;
                }
                if (whole)
                    broken("a whole record after the last one read");
            }
        } else if (rewritten != input) {
            broken("an accepted file does not write back to the same bytes");
        }
    }
    return outcome;
}

} // namespace ExchangeReaderHarness
