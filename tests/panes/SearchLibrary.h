#pragma once

// A library in a temporary folder with rows written by plain SQL, for the search worker and pane.

#include "Database.h"
#include "LibrarySchema.h"
#include "TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <unistd.h>

struct SearchLibrary : TempLibrary
{
    using TempLibrary::TempLibrary;

    // Items 1..8 that show each way a text is found.
    void fillSample() const
    {
        // Item 7 holds NULL in each text column and item 8 empty strings, so a search meets both
        // kinds of nothing.
        exec(QStringLiteral(
            "INSERT INTO CodeItems(ID, ParentID, Description, Code, Notes, Example) VALUES"
            "(1, 0, 'Résumé builder', 'void build();', NULL, NULL),"
            "(2, 1, 'Lookup', 'User* getUserNameById(int id);', 'cached', 'getUserNameById(7)'),"
            "(3, 1, 'Snake case', 'int user_name = 0;', 'C style', NULL),"
            "(4, 0, 'Quotes', 'say \"hello world\" twice', 'a * b - c', 'NEAR (x) AND y'),"
            "(5, 0, 'Short', 'x = a + b', 'ab', 'go'),"
            "(6, 0, 'Mixed line ends', 'one\r\ntwo\nthree\rfour', 'ÄRGER über Öl', NULL),"
            "(7, 0, NULL, NULL, NULL, NULL),"
            "(8, 0, 'Files only', '', '', '')"));
        exec(QStringLiteral(
            "INSERT INTO CodeFiles(CodeID, Description) VALUES(8, 'diagram-résumé.png'), (8, 'notes.txt')"));
    }

    // count items with 2 kB of code each, the word "needle" in every 100th; IDs from first.
    void fillLarge(int count, int first = 1) const
    {
        // The bounds are IDs: fillLarge(150, 51) writes 51 to 200, with the needle in 100 and 200.
        // Hex digits cannot spell "needle" by chance. The count must be at least 1, because the
        // first row is produced before the limit is tested.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                            "INSERT INTO CodeItems(ID, ParentID, Description, Code, Notes) SELECT i, 0, "
                            "'item ' || i, hex(randomblob(1000)) || CASE WHEN i % 100 = 0 THEN ' needle' "
                            "ELSE '' END, 'notes of ' || i FROM n")
                 .arg(first)
                 .arg(first + count - 1));
    }

    // Open file descriptors of this process on the library or its journal.
    static int descriptorsOn(const QString& path)
    {
        // The links under /proc name resolved paths, so the target has to be resolved too before
        // they can compare equal.
        const QString target = QFileInfo(path).canonicalFilePath();
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char link[4096];
            const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link, sizeof link);
            // readlink adds no terminating zero, so the length n is what bounds the name below.
            if (n <= 0)
                continue;
            const QString name = QFile::decodeName(QByteArray(link, int(n)));
            if (name == target || name == target + QStringLiteral("-journal"))
                ++count;
        }
        return count;
    }
};
