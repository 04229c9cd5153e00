#pragma once

// A fresh library in a temporary folder for each test.

#include "TempLibrary.h"

using LibraryFixture = TempLibrary;

// Runs expr and checks it throws TrovellaError with the given number (and source, when not empty).
#define QVERIFY_TROVELLA_ERROR(expr, num, src)                                                               \
    do {                                                                                                     \
        bool thrown_ = false;                                                                                \
        try {                                                                                                \
            expr;                                                                                            \
        } catch (const TrovellaError& e_) {                                                                  \
            thrown_ = true;                                                                                  \
            QCOMPARE(e_.number(), qint32(num));                                                              \
            if (!QString(src).isEmpty())                                                                     \
                QCOMPARE(e_.source(), QString(src));                                                         \
        }                                                                                                    \
        QVERIFY2(thrown_, "expected a TrovellaError from " #expr);                                           \
    } while (0)
