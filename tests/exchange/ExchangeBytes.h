#pragma once

#include "ExchangeFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

// An exchange file's bytes as the program's own writer makes them, with any count in the header.
inline QByteArray exchangeBytes(qint32 count, const QList<ExchangeRecord>& records)
{
    QByteArray bytes;
    QBuffer device(&bytes);
    device.open(QIODevice::WriteOnly);
    ExchangeWriter writer(device);
    writer.writeCount(count);
    for (const ExchangeRecord& r : records)
        writer.writeRecord(r);
    writer.flush();
    return bytes;
}
