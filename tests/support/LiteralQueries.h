#pragma once

// The search inputs that must be taken literally: each gives hits or none, never an error. Adds the
// column "input" and one row per input to the running test's data table.

#include <QString>
#include <QTest>

inline void addLiteralQueryRows()
{
    QTest::addColumn<QString>("input");
    QTest::newRow("lone quote") << "\"";
    QTest::newRow("three quotes") << "\"\"\"";
    QTest::newRow("fts syntax") << "NEAR(a b, 2) OR c* AND -d ^e {f} col:g";
    QTest::newRow("sql") << "'; DROP TABLE CodeItems; --";
    QTest::newRow("like wildcards") << "% _ \\";
    QTest::newRow("control characters") << QStringLiteral("\x01\x02\x7f\u200b\u2028");
    QTest::newRow("lone surrogates") << QString(QChar(0xd800)) + QChar(0xdc00) + QChar(0xdfff) + "ab";
    QTest::newRow("10 kB pasted") << QString(QStringLiteral("word \"x ")).repeated(1300);
    QTest::newRow("one 10 kB word") << QString(QLatin1Char('q')).repeated(10000);
}
