#pragma once

// One search input through the query translation and the index: the index must answer exactly what
// a plain scan of the texts answers, and neither may fail. Aborts otherwise. Shared by the fuzzer and
// the corpus replay in the tests.

#include "Database.h"
#include "LibrarySchema.h"
#include "SearchIndex.h"

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>

namespace SearchQueryHarness {

inline DbConnection& library()
{
    static QTemporaryDir dir;
    static DbConnectionPtr db = [] {
        const QString path = dir.filePath(QStringLiteral("search.mdb"));
        if (!LibrarySchema::createEmptyLibrary(path))
            std::abort();
        auto opened = DbConnection::open(path);
        const char* rows =
            "INSERT INTO CodeItems(ID, ParentID, Description, Code, Notes, Example) VALUES"
            "(1, 0, 'Résumé', 'getUserNameById(\"x\")', 'a * b - c', 'NEAR(a b) AND (c OR d)'),"
            "(2, 0, 'ab', 'user_name = 1; -- %_\\\\', 'Ärger', '\"quoted\" text'),"
            "(3, 0, NULL, '漢字 😀 x', '', 'ﬁle');"
            "INSERT INTO CodeFiles(CodeID, Description) VALUES(3, 'résumé.txt');";
        if (sqlite3_exec(opened->handle(), rows, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        SearchIndex(*opened).bringUpToDate();
        return opened;
    }();
    return *db;
}

inline void run(const QByteArray& bytes)
{
    // UTF-16 code units, so that lone surrogates and every control character are reachable.
    const QString input =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    const SearchText::Query query = SearchText::parseQuery(input);
    if (query.terms.size() > SearchText::MaxTerms)
        std::abort();
    SearchIndex index(library());
    try {
        auto ids = [](const SearchIndex::Result& r) {
            QList<qint64> out;
            for (const auto& hit : r.hits)
                out.append(hit.id);
            std::sort(out.begin(), out.end());
            return out;
        };
        if (ids(index.find(query, 10)) != ids(index.scan(query, 10))) {
            std::fprintf(stderr, "index and scan disagree\n");
            std::abort();
        }
    } catch (const TrovellaError& e) {
        std::fprintf(stderr, "search failed: %s\n", e.what());
        std::abort();
    }
}

} // namespace SearchQueryHarness
