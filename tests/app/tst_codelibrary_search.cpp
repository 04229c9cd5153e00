// The search index as the application layer keeps it: brought up to date on open whatever another tool,
// a damage or a missing index left, current after every command that writes, and never in the way of
// opening a library whose disk cannot take it. Each check compares the index's answers with a plain
// scan of the texts for a table of queries.

#include "CodeLibrary.h"
#include "ExchangeFile.h"
#include "FaultFixture.h"
#include "FaultVfs.h"
#include "ItemRecord.h"
#include "LibraryLock.h"
#include "SearchIndexBuild.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <unistd.h>

using namespace Faults;

namespace {

const QStringList Queries = {QStringLiteral("resume"),        QStringLiteral("user_na"),
                             QStringLiteral("UserName"),      QStringLiteral("\"hello world\""),
                             QStringLiteral("child code"),    QStringLiteral("diagram"),
                             QStringLiteral("wombat"),        QStringLiteral("quokka"),
                             QStringLiteral("imported"),      QStringLiteral("x"),
                             QStringLiteral("top"),           QStringLiteral("\u0444\u0430\u0439"),
                             QStringLiteral("caf\u00e9 top"), QStringLiteral("renamed")};

// The ids of a result, the index's own or the application layer's, in order of id.
template <typename Result> QList<qint64> ids(const Result& result)
{
    QList<qint64> out;
    for (const auto& hit : result.hits)
        out.append(hit.id);
    std::sort(out.begin(), out.end());
    return out;
}

// Empty when the index is current and answers every query as the scan does; else what differs.
QString indexProblem(DbConnection& db)
{
    SearchIndex index(db);
    if (!index.exists())
        return QStringLiteral("no index");
    if (index.pendingCount() != 0)
        return QStringLiteral("%1 items not indexed").arg(index.pendingCount());
    for (const QString& input : Queries) {
        const auto query = SearchText::parseQuery(input);
        const auto found = index.find(query, 1000);
        if (!found.usedIndex)
            return input + QStringLiteral(": the index was not used");
        const auto scanned = index.scan(query, 1000);
        if (ids(found) != ids(scanned))
            return input + QStringLiteral(": the index finds %1 items, the scan %2")
                               .arg(found.hits.size())
                               .arg(scanned.hits.size());
    }
    return {};
}

qint64 scalar(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        qFatal("bad test SQL: %s", sql);
    const qint64 v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
}

// Another program's writes, with the plain engine.
void execAsAnotherTool(const QString& path, const char* sql)
{
    RawDb raw(path);
    QVERIFY2(raw.handle(), qPrintable(raw.error()));
    char* err = nullptr;
    QVERIFY2(sqlite3_exec(raw.handle(), sql, nullptr, nullptr, &err) == SQLITE_OK, err);
}

// Every row of a table, in rowid order, as one text.
QByteArray tableDump(sqlite3* db, const char* table)
{
    QByteArray out;
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QByteArray("SELECT * FROM ") + table + " ORDER BY rowid";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        qFatal("bad test SQL: %s", sql.constData());
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            out += QByteArray(reinterpret_cast<const char*>(sqlite3_column_blob(st, c)),
                              sqlite3_column_bytes(st, c)) +
                   '\x1f';
    sqlite3_finalize(st);
    return out;
}

qint64 indexObjects(sqlite3* db)
{
    return scalar(db, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'CodeSearch%'");
}

} // namespace

class tst_CodeLibrarySearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_original; // the fault tests' library, without an index
    QString m_exchangeFile;
    Fixture m_fx;
    int m_runs = 0;

    // A copy of the library in a folder of its own, with more texts to find.
    QString fresh()
    {
        const QString dir = m_work.path() + QStringLiteral("/run-") + QString::number(++m_runs);
        QDir().mkpath(dir);
        const QString lib = dir + QStringLiteral("/Trovella.mdb");
        QFile::copy(m_original, lib);
        return lib;
    }

    // Opens the library as the window does and brings its index up to date.
    DbConnectionPtr openIndexed(const QString& lib)
    {
        DbConnectionPtr db = DbConnection::open(lib);
        CodeLibrary library(db);
        if (!library.bringSearchIndexUpToDate())
            qFatal("the index was not built");
        return db;
    }

private Q_SLOTS:
    void initTestCase()
    {
        isolateUserFolders();
        QCOMPARE(faultVfsInstall(), SQLITE_OK);
        QVERIFY(m_work.isValid());
        const QString fixtureDir = m_work.path() + QStringLiteral("/fixture");
        QDir().mkpath(fixtureDir);
        m_original = fixtureDir + QStringLiteral("/Trovella.mdb");
        m_fx = buildFixtureLibrary(m_original, fixtureDir);
        DbConnectionPtr db = DbConnection::open(m_original);
        addItem(db, m_fx.topB, QStringLiteral("R\u00e9sum\u00e9 builder"), QStringLiteral("void build();"));
        addItem(db, m_fx.topB, QStringLiteral("Lookup"), QStringLiteral("User* getUserNameById(int id);"),
                QStringLiteral("say \"hello world\" twice"));
        addItem(db, m_fx.topC, QStringLiteral("Snake"), QStringLiteral("int user_name = 0;"));
        db->close();
        m_exchangeFile = fixtureDir + QStringLiteral("/three.trv");
        writeExchangeFixture(m_exchangeFile);
    }

    void libraryWithoutIndex_getsOneOnOpen()
    {
        const QString lib = fresh();
        DbConnectionPtr db = DbConnection::open(lib);
        QCOMPARE(indexObjects(db->handle()), 0);
        const QString before = libraryDigest(lib);
        CodeLibrary library(db);
        QVERIFY(!library.searchIndexAvailable());
        QList<qint64> totals;
        QVERIFY(library.bringSearchIndexUpToDate([&](qint64, qint64 total) { totals.append(total); }));
        QVERIFY(library.searchIndexAvailable());
        QVERIFY(!totals.isEmpty());
        QCOMPARE(totals.last(), scalar(db->handle(), "SELECT count(*) FROM CodeItems"));
        QCOMPARE(indexProblem(*db), QString());
        QCOMPARE(libraryDigest(lib), before); // the program's tables are as they were
        QVERIFY(library.findItems(QStringLiteral("getUserName"), 10).usedIndex);
    }

    // The window's way: built on connections of the build's own while the window writes; the library's
    // tables as they were but for the window's own edit, which is found, and no free pages left for the
    // exit compaction to reclaim.
    void backgroundBuild_letsEditsInAndLeavesNoFreePages()
    {
        const QString lib = fresh();
        DbConnectionPtr db = DbConnection::open(lib);
        QVERIFY(SearchIndex(*db).prepareNotes()); // as the window's open does
        const qint64 freeBefore = scalar(db->handle(), "PRAGMA freelist_count");
        bool edited = false;
        const auto outcome = SearchIndexBuild::run(lib, db->fileIdentity(), [&](qint64, qint64) {
            if (edited)
                return;
            edited = true;
            // Between two pieces of the build's reading: the window's commit gets in at once.
            QCOMPARE(sqlite3_exec(db->handle(),
                                  "UPDATE CodeItems SET Notes = 'platypus' WHERE Description LIKE 'Snake'",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        });
        QVERIFY(edited);
        QVERIFY2(outcome.kind == SearchIndexBuild::Outcome::Ready, qPrintable(outcome.description));
        QVERIFY(outcome.built);
        QCOMPARE(indexProblem(*db), QString());
        QCOMPARE(ids(CodeLibrary(db).findItems(QStringLiteral("platypus"), 10)).size(), 1);
        QVERIFY(scalar(db->handle(), "PRAGMA freelist_count") <= freeBefore);
        QVERIFY(!QFileInfo::exists(QFileInfo(lib).path() + QStringLiteral("/.Trovella.mdb.search-build")));
        // A second run finds it current and writes nothing.
        const QString digest = libraryDigest(lib);
        const auto again = SearchIndexBuild::run(lib, db->fileIdentity());
        QCOMPARE(int(again.kind), int(SearchIndexBuild::Outcome::Ready));
        QVERIFY(!again.built);
        QCOMPARE(libraryDigest(lib), digest);
    }

    // A disk without room for the index: no build starts and nothing is written; a build that runs out
    // of room stops with the library as it was and is not tried again until there is more room.
    void backgroundBuild_needsRoom()
    {
        const QString lib = fresh();
        DbConnectionPtr db = DbConnection::open(lib);
        const qint64 index = SearchIndexBuild::estimateIndexBytes(db->handle(), lib);
        QVERIFY(index > 0);
        const qint64 needed = SearchIndexBuild::requiredFreeBytes(index);
        QVERIFY(needed > 2 * index); // the scratch copy and a margin
        QVERIFY(SearchIndexBuild::freeBytesAt(lib) > 0);
        auto restore = qScopeGuard([] { SearchIndexBuild::setFreeBytesProbe({}); });
        const QByteArray before = fileBytes(lib);

        // Too little room: refused before anything is written.
        SearchIndexBuild::setFreeBytesProbe([&](const QString&) { return needed - 1; });
        auto outcome = SearchIndexBuild::run(lib, db->fileIdentity());
        QCOMPARE(int(outcome.kind), int(SearchIndexBuild::Outcome::NoSpace));
        QCOMPARE(outcome.neededBytes, needed);
        QCOMPARE(outcome.freeBytes, needed - 1);
        QCOMPARE(fileBytes(lib), before);

        // Room at the start, none while it runs: stopped, its scratch file gone, the items as they were.
        int looks = 0;
        // (Room enough at the start and once the scratch file is gone; the disk full while it builds.)
        SearchIndexBuild::setFreeBytesProbe(
            [&](const QString&) { return ++looks == 2 ? qint64(1) : 2 * needed; });
        const QByteArray items = tableDump(db->handle(), "CodeItems");
        outcome = SearchIndexBuild::run(lib, db->fileIdentity());
        QCOMPARE(int(outcome.kind), int(SearchIndexBuild::Outcome::NoSpace));
        QCOMPARE(tableDump(db->handle(), "CodeItems"), items);
        QVERIFY(!QFileInfo::exists(QFileInfo(lib).path() + QStringLiteral("/.Trovella.mdb.search-build")));
        QVERIFY(!SearchIndex(*db).exists());
        for (const QString& input : Queries) {
            const auto query = SearchText::parseQuery(input);
            QCOMPARE(ids(SearchIndex(*db).find(query, 1000)), ids(SearchIndex(*db).scan(query, 1000)));
        }
        // No more room than then: not tried again, although the estimate alone would let it start.
        SearchIndexBuild::setFreeBytesProbe([&](const QString&) { return 2 * needed; });
        const QByteArray refused = fileBytes(lib);
        outcome = SearchIndexBuild::run(lib, db->fileIdentity());
        QCOMPARE(int(outcome.kind), int(SearchIndexBuild::Outcome::NoSpace));
        QVERIFY(!outcome.built);
        QCOMPARE(fileBytes(lib), refused);
        // More room: built.
        SearchIndexBuild::setFreeBytesProbe([&](const QString&) { return 2 * needed + 1; });
        outcome = SearchIndexBuild::run(lib, db->fileIdentity());
        QVERIFY2(outcome.kind == SearchIndexBuild::Outcome::Ready, qPrintable(outcome.description));
        QCOMPARE(indexProblem(*db), QString());
    }

    void changesByAnotherTool_areIndexedOnOpen()
    {
        const QString lib = fresh();
        openIndexed(lib)->close();
        execAsAnotherTool(
            lib, "INSERT INTO CodeItems(ParentID, Description, Code) VALUES(0, 'Wombat', 'wombat()');"
                 "UPDATE CodeItems SET Notes = 'quokka notes' WHERE Description = 'Snake';"
                 "UPDATE CodeItems SET Description = 'Gone' WHERE Description = 'Lookup';"
                 "DELETE FROM CodeItems WHERE Description = 'Top C';");
        execAsAnotherTool(lib, QStringLiteral("INSERT INTO CodeFiles(CodeID, Description) VALUES(%1, "
                                              "'quokka-diagram.png')")
                                   .arg(m_fx.topB)
                                   .toUtf8()
                                   .constData());
        DbConnectionPtr db = DbConnection::open(lib);
        CodeLibrary library(db);
        QVERIFY(library.bringSearchIndexUpToDate());
        QCOMPARE(indexProblem(*db), QString());
        QCOMPARE(library.findItems(QStringLiteral("quokka"), 10).hits.size(), 2);
        QVERIFY(library.findItems(QStringLiteral("lookup"), 10).hits.isEmpty()); // its name changed
    }

    // Each of the index's own tables and indexes altered by another tool, and triggers of the names the
    // program once kept in the file: search answers as the texts hold meanwhile; another tool's writes to
    // the library's own tables work at once (the program keeps no trigger in the file), or, for a trigger
    // an older version left there, once the program opened the library; the next open's check makes it
    // all again and finds what the other tool changed.
    void alteredProgramTables_areRepairedAndNeverBlockOtherTools_data()
    {
        QTest::addColumn<QByteArray>("alteration");
        QTest::addColumn<bool>("openedFirst"); // the other tool writes after the program's open
        QTest::newRow("notes dropped") << QByteArray("DROP TABLE CodeSearchPending") << false;
        QTest::newRow("notes with other columns")
            << QByteArray("DROP TABLE CodeSearchPending; CREATE TABLE CodeSearchPending(Foo, Bar)") << false;
        QTest::newRow("notes with another type")
            << QByteArray("DROP TABLE CodeSearchPending; CREATE TABLE CodeSearchPending(ID TEXT NOT NULL)")
            << false;
        QTest::newRow("notes' rows deleted")
            << QByteArray("UPDATE CodeItems SET Notes = 'x' WHERE Description = 'Snake'; DELETE FROM "
                          "CodeSearchPending")
            << false;
        QTest::newRow("a failing trigger on the notes")
            << QByteArray("CREATE TRIGGER Other BEFORE INSERT ON CodeSearchPending BEGIN SELECT RAISE(ABORT, "
                          "'refused'); END")
            << false;
        QTest::newRow("a no-op trigger of the same name")
            << QByteArray("CREATE TRIGGER CodeSearch_ItemAdded AFTER INSERT ON CodeItems BEGIN SELECT 1; END")
            << false;
        QTest::newRow("an older version's triggers, the notes dropped")
            << QByteArray(
                   "CREATE TRIGGER CodeSearch_ItemChanged AFTER UPDATE OF ID, Description, Code, Notes, "
                   "Example ON CodeItems BEGIN INSERT OR IGNORE INTO CodeSearchPending(ID) SELECT "
                   "CAST(old.ID "
                   "AS INTEGER) WHERE old.ID IS NOT NULL; END; CREATE TRIGGER CodeSearch_FileAdded AFTER "
                   "INSERT ON CodeFiles WHEN new.CodeID IS NOT NULL BEGIN INSERT OR IGNORE INTO "
                   "CodeSearchPending(ID) VALUES(CAST(new.CodeID AS INTEGER)); END; DROP TABLE "
                   "CodeSearchPending")
            << true;
        QTest::newRow("state dropped") << QByteArray("DROP TABLE CodeSearchState") << false;
        QTest::newRow("state with other columns")
            << QByteArray("DROP TABLE CodeSearchState; CREATE TABLE CodeSearchState(A INTEGER, B BLOB)")
            << false;
        QTest::newRow("items dropped") << QByteArray("DROP TABLE CodeSearchItems") << false;
        QTest::newRow("items' rows deleted") << QByteArray("DELETE FROM CodeSearchItems") << false;
        QTest::newRow("files' index dropped") << QByteArray("DROP INDEX CodeSearchFiles") << false;
        QTest::newRow("files' index of another column")
            << QByteArray(
                   "DROP INDEX CodeSearchFiles; CREATE INDEX CodeSearchFiles ON CodeFiles(Description)")
            << false;
        QTest::newRow("the index dropped") << QByteArray("DROP TABLE CodeSearchText") << false;
        QTest::newRow("the names' index dropped") << QByteArray("DROP TABLE CodeSearchNamed") << false;
        QTest::newRow("a view in the notes' place")
            << QByteArray("DROP TABLE CodeSearchPending; CREATE VIEW CodeSearchPending AS SELECT 1 AS ID")
            << false;
    }

    void alteredProgramTables_areRepairedAndNeverBlockOtherTools()
    {
        QFETCH(QByteArray, alteration);
        QFETCH(bool, openedFirst);
        const QString lib = fresh();
        openIndexed(lib)->close();
        execAsAnotherTool(lib, alteration.constData());
        DbConnectionPtr db = DbConnection::open(lib);
        // Before any repair: search answers what the texts hold, never a failure.
        for (const QString& input : Queries) {
            const auto query = SearchText::parseQuery(input);
            try {
                QCOMPARE(ids(SearchIndex(*db).find(query, 1000)), ids(SearchIndex(*db).scan(query, 1000)));
            } catch (const TrovellaError& e) {
                QFAIL(qPrintable(input + QStringLiteral(": ") + e.description()));
            }
        }
        if (openedFirst) {
            // The window's open drops what an older version left in the file.
            db->close();
            LibraryLock lock;
            CodeLibrary::open(lib, lock).reset();
            lock.release();
            db = DbConnection::open(lib);
        }
        // Another tool's writes to every table of the library's own, the program's tables still as the
        // other tool left them.
        db->close();
        execAsAnotherTool(
            lib, "INSERT INTO CodeItems(ParentID, Description, Code) VALUES(0, 'Quokka', 'quokka()');"
                 "UPDATE CodeItems SET Notes = 'wombat' WHERE Description = 'Snake';"
                 "DELETE FROM CodeItems WHERE Description = 'Top C';"
                 "INSERT INTO CodeFiles(CodeID, Description) VALUES(1, 'diagram-quokka.png');"
                 "UPDATE CodeFiles SET Description = 'renamed.txt' WHERE Description = "
                 "'diagram-quokka.png';"
                 "DELETE FROM CodeFiles WHERE Description = 'renamed.txt';"
                 "INSERT INTO CodeFiles(CodeID, Description) VALUES(1, 'numbat.txt')");
        db = DbConnection::open(lib);
        // The open's check, as the window's index job runs it.
        const auto outcome = SearchIndexBuild::run(lib, db->fileIdentity());
        QVERIFY2(outcome.kind == SearchIndexBuild::Outcome::Ready, qPrintable(outcome.description));
        QCOMPARE(indexProblem(*db), QString());
        for (const QString& input :
             Queries + QStringList{QStringLiteral("numbat"), QStringLiteral("top c")}) {
            const auto query = SearchText::parseQuery(input);
            QCOMPARE(ids(SearchIndex(*db).find(query, 1000)), ids(SearchIndex(*db).scan(query, 1000)));
        }
        QVERIFY(!ids(SearchIndex(*db).find(SearchText::parseQuery(u"quokka"), 10)).isEmpty());
        QVERIFY(!ids(SearchIndex(*db).find(SearchText::parseQuery(u"numbat"), 10)).isEmpty());
        QVERIFY(SearchIndex(*db).find(SearchText::parseQuery(u"numbat"), 10).usedIndex);
        QCOMPARE(scalar(db->handle(), "SELECT count(*) FROM main.sqlite_master WHERE type = 'trigger'"), 0);
        QCOMPARE(quickCheck(lib), QStringLiteral("ok"));
    }

    void notesBrokenWhileOpen_neverBlockTheProgramsEdits_data()
    {
        QTest::addColumn<QByteArray>("alteration");
        QTest::newRow("dropped") << QByteArray("DROP TABLE CodeSearchPending");
        QTest::newRow("other columns")
            << QByteArray("DROP TABLE CodeSearchPending; CREATE TABLE CodeSearchPending(Foo, Bar)");
        QTest::newRow("a view") << QByteArray(
            "DROP TABLE CodeSearchPending; CREATE VIEW CodeSearchPending AS SELECT 1 AS ID");
    }

    // Another program breaks the notes' table while the window has the library open: the window's
    // next edits go through at once (before any repair), and search reads the texts meanwhile.
    void notesBrokenWhileOpen_neverBlockTheProgramsEdits()
    {
        QFETCH(QByteArray, alteration);
        const QString lib = fresh();
        openIndexed(lib)->close();
        LibraryLock lock;
        auto library = CodeLibrary::open(lib, lock);
        const qint64 parent = library->addItem(0, QStringLiteral("Before"));
        execAsAnotherTool(lib, alteration.constData());
        try {
            const qint64 id = library->addItem(parent, QStringLiteral("Platypus"));
            ItemRecord item = library->item(QString::number(id));
            item.setCode(QStringLiteral("platypus_call()"));
            item.Commit();
            library->renameItem(id, QStringLiteral("Platypus renamed"));
            const qint64 gone = library->addItem(0, QStringLiteral("Echidna"));
            library->deleteSubtree({gone});
        } catch (const TrovellaError& e) {
            QFAIL(qPrintable(e.description()));
        }
        const auto found = library->findItems(QStringLiteral("platypus_call"), 10);
        QCOMPARE(found.hits.size(), 1);
        library.reset();
        lock.release();
    }

    // A library without a files' table gains one at the open: the files stored from then on are noted.
    void aFilesTableMadeAtTheOpen_notesItsChanges()
    {
        const QString lib = fresh();
        openIndexed(lib)->close();
        execAsAnotherTool(lib, "DROP TABLE CodeFiles");
        LibraryLock lock;
        auto library = CodeLibrary::open(lib, lock);
        library->CheckCodeFilesTable();
        sqlite3* db = library->connection()->handle();
        QCOMPARE(sqlite3_exec(db, "INSERT INTO CodeFiles(CodeID, Description) VALUES(1, 'numbat.txt')",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        QCOMPARE(scalar(db, "SELECT count(*) FROM CodeSearchPending WHERE ID = 1"), 1);
        library.reset();
        lock.release();
    }

    // Another tool changed the library, and the open's check cannot note the change (a full disk, a
    // library read-only here): search reads every item, in this process, until the index is current.
    void outsideChangeThatCannotBeNoted_isFoundByScanning_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("a full disk") << false;
        QTest::newRow("read-only") << true;
    }

    void outsideChangeThatCannotBeNoted_isFoundByScanning()
    {
        QFETCH(bool, readOnly);
        if (readOnly && ::geteuid() == 0)
            QSKIP("root ignores file modes, so a read-only library cannot be made here");
        const QString lib = fresh();
        openIndexed(lib)->close();
        execAsAnotherTool(lib, "UPDATE CodeItems SET Code = 'numbat()' WHERE Description = 'Snake'");
        DbConnectionPtr db = DbConnection::openForReading(lib);
        if (readOnly)
            QFile::setPermissions(lib, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        else
            faultVfsArmFailure(FaultVfsWrite, 1, SQLITE_FULL, 0);
        const auto outcome = SearchIndexBuild::run(lib, db->fileIdentity());
        faultVfsDisarm();
        QFile::setPermissions(lib,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QVERIFY(outcome.kind != SearchIndexBuild::Outcome::Ready);
        auto found = SearchIndex(*db).find(SearchText::parseQuery(u"numbat"), 10);
        QVERIFY(!found.usedIndex);
        QCOMPARE(found.hits.size(), 1);
        // Writable again: the next check notes and indexes it, and the index answers.
        db->close();
        db = DbConnection::open(lib);
        QCOMPARE(int(SearchIndexBuild::run(lib, db->fileIdentity()).kind),
                 int(SearchIndexBuild::Outcome::Ready));
        QCOMPARE(indexProblem(*db), QString());
        found = SearchIndex(*db).find(SearchText::parseQuery(u"numbat"), 10);
        QVERIFY(found.usedIndex);
        QCOMPARE(found.hits.size(), 1);
    }

    void damagedOrOutOfStepIndex_isRebuiltOnOpen_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<bool>("answersAsItIs"); // search finds what the texts hold before the repair
        // Fixed bytes, not random ones: a random structure may read as a valid empty index, which no
        // check short of counting its rows can tell from a real one.
        QTest::newRow("every index block overwritten")
            << QByteArray(
                   "UPDATE CodeSearchText_data SET block = CAST(printf('%.*c', length(block), 'x') AS BLOB)")
            << true;
        QTest::newRow("the index's structure overwritten")
            << QByteArray(
                   "UPDATE CodeSearchText_data SET block = "
                   "X'6606263ec4b27782e8731099d6fc9033ed67c3ed14f93a88d50ee5689b1fd3f6ed25e3933410f693' "
                   "WHERE id = 10")
            << true;
        QTest::newRow("the index's structure claiming vast sizes") // the engine runs out of memory reading it
            << QByteArray(
                   "UPDATE CodeSearchText_data SET block = "
                   "X'34d07d057f68e979fc19ffecbe5f9c73fee62a3e96b80ee80d39562575512fb13b6f44a944f8dd19' "
                   "WHERE id = 10")
            << true;
        QTest::newRow("an item added and the notes emptied")
            << QByteArray("INSERT INTO CodeItems(ParentID, Description) VALUES(0, 'Wombat');"
                          "DELETE FROM CodeSearchPending")
            << false;
        QTest::newRow("an item deleted and the notes emptied")
            << QByteArray("DELETE FROM CodeItems WHERE Description = 'Snake'; DELETE FROM CodeSearchPending")
            << false;
        QTest::newRow("the index dropped, its notes kept") << QByteArray("DROP TABLE CodeSearchText") << true;
        QTest::newRow("an item's text changed")
            << QByteArray("UPDATE CodeItems SET Code = 'wombat()' WHERE Description = 'Snake'") << false;
        QTest::newRow("a file renamed")
            << QByteArray("UPDATE CodeFiles SET Description = 'quokka.txt' WHERE rowid = (SELECT min(rowid) "
                          "FROM CodeFiles)")
            << false;
        QTest::newRow("an older format") << QByteArray("UPDATE CodeSearchState SET Value = '0'") << true;
    }

    void damagedOrOutOfStepIndex_isRebuiltOnOpen()
    {
        QFETCH(QByteArray, damage);
        QFETCH(bool, answersAsItIs);
        const QString lib = fresh();
        openIndexed(lib)->close();
        execAsAnotherTool(lib, damage.constData());
        const QString copy = lib + QStringLiteral(".window.mdb");
        QVERIFY(QFile::copy(lib, copy));
        DbConnectionPtr db = DbConnection::open(lib);
        // Until the open repairs it, search answers what the texts hold, never a failure.
        for (const QString& input : Queries) {
            if (!answersAsItIs)
                break;
            const auto query = SearchText::parseQuery(input);
            QCOMPARE(ids(SearchIndex(*db).find(query, 1000)), ids(SearchIndex(*db).scan(query, 1000)));
        }
        CodeLibrary library(db);
        QVERIFY(library.bringSearchIndexUpToDate());
        QCOMPARE(indexProblem(*db), QString());
        QCOMPARE(quickCheck(lib), QStringLiteral("ok"));

        // The window's way: its connection open, the index's job checks and builds on connections of
        // its own, and leaves the library's own tables as they were.
        DbConnectionPtr other;
        try {
            other = DbConnection::open(copy);
        } catch (const TrovellaError& e) {
            QFAIL(e.what());
        }
        const QByteArray itemsBefore = tableDump(other->handle(), "CodeItems");
        const auto outcome = SearchIndexBuild::run(copy, other->fileIdentity());
        QCOMPARE(int(outcome.kind), int(SearchIndexBuild::Outcome::Ready));
        QCOMPARE(indexProblem(*other), QString());
        QCOMPARE(tableDump(other->handle(), "CodeItems"), itemsBefore);
    }

    // Each command indexes what it changed before its commit; the copies the backup and the compaction
    // make carry a current index.
    void commandsKeepItCorrect_data()
    {
        QTest::addColumn<QString>("command");
        for (const char* c : {"import", "delete a subtree", "rename", "move", "store a file",
                              "start-up backup", "exit compaction"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }

    void commandsKeepItCorrect()
    {
        QFETCH(QString, command);
        const QString lib = fresh();
        DbConnectionPtr db = openIndexed(lib);
        CodeLibrary library(db);
        QVERIFY(library.bringSearchIndexUpToDate());
        QString checked = lib;
        if (command == QLatin1String("import")) {
            QCOMPARE(library.importFile(m_exchangeFile, m_fx.topC).imported, 3);
            QCOMPARE(SearchIndex(*db).pendingCount(), 0); // indexed in the import's own transaction
        } else if (command == QLatin1String("delete a subtree")) {
            // As DeleteCodeItem does: the item and each descendant with their bookmarks and files.
            DbTransaction trans(*db);
            for (const QString& key : {m_fx.topA, m_fx.childA1, m_fx.grandchildA1, m_fx.childA2}) {
                CCodeItem item;
                item.Initialise(db, key);
                item.Delete();
                item.Commit();
            }
            library.indexChanges();
            trans.commit();
        } else if (command == QLatin1String("rename") || command == QLatin1String("move")) {
            DbTransaction trans(*db);
            CCodeItem item;
            item.Initialise(db, m_fx.childA1);
            if (command == QLatin1String("rename"))
                item.setDescription(QStringLiteral("Renamed child"));
            else
                item.setParentKey(m_fx.topC);
            item.Commit();
            library.indexChanges();
            trans.commit();
        } else if (command == QLatin1String("store a file")) {
            const QString file = QFileInfo(lib).path() + QStringLiteral("/wombat-notes.txt");
            QVERIFY(writeFile(file, "w"));
            DbTransaction trans(*db);
            storeFile(db, m_fx.topC, file);
            library.indexChanges();
            trans.commit();
        } else if (command == QLatin1String("start-up backup")) {
            db->close();
            checked = QFileInfo(lib).path() + QStringLiteral("/codebackup.mdb");
            DbConnection::compactDatabase(lib, checked);
        } else {
            db->close();
            DbConnection::compactInPlace(lib, QFileInfo(lib).path() + QStringLiteral("/dbbackup.mdb"));
        }
        if (db->isOpen()) {
            QCOMPARE(indexProblem(*db), QString());
            db->close();
        }
        // The copy's index is current as it is, and the next open's check keeps it.
        DbConnectionPtr copy = DbConnection::open(checked);
        QCOMPARE(indexProblem(*copy), QString());
        const qint64 indexRows = scalar(copy->handle(), "SELECT count(*) FROM CodeSearchItems");
        QVERIFY(CodeLibrary(copy).bringSearchIndexUpToDate());
        QCOMPARE(indexProblem(*copy), QString());
        QCOMPARE(scalar(copy->handle(), "SELECT count(*) FROM CodeSearchItems"), indexRows);
    }

    // The index's own failure: what a command wrote is committed, its items stay noted and are found.
    void indexChanges_failingDisk_keepsTheCommand()
    {
        const QString lib = fresh();
        DbConnectionPtr db = openIndexed(lib);
        CodeLibrary library(db);
        QVERIFY(library.bringSearchIndexUpToDate());
        DbTransaction trans(*db);
        const QString key = addItem(db, m_fx.topB, QStringLiteral("Wombat"), QStringLiteral("wombat();"));
        // The index is the only thing left to write, so the failure hits it.
        faultVfsArmFailure(FaultVfsWrite, 1, SQLITE_IOERR_WRITE, 0);
        sqlite3_exec(db->handle(), "PRAGMA cache_size = 1", nullptr, nullptr, nullptr);
        try {
            library.indexChanges();
            QVERIFY2(faultVfsInjected() > 0,
                     "the index's writes never reached the disk: the test tests nothing");
        } catch (const TrovellaError& e) {
            // Only when the engine took the whole transaction back.
            QVERIFY2(sqlite3_get_autocommit(db->handle()) != 0, e.what());
            faultVfsDisarm();
            return;
        }
        faultVfsDisarm();
        sqlite3_exec(db->handle(), "PRAGMA cache_size = -2000", nullptr, nullptr, nullptr);
        trans.commit();
        const auto found = library.findItems(QStringLiteral("wombat"), 10);
        QCOMPARE(found.hits.size(), 1);
        QCOMPARE(found.hits.first().id, key.toLongLong());
    }

    // A disk that fails while the index is built: the library is as it was, with no part of an index,
    // it opens, and search reads every item until a later open builds the index.
    void failingDiskDuringTheBuild_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("resultCode");
        QTest::addColumn<bool>("sticky");
        QTest::newRow("the disk is full from the start") << int(FaultVfsWrite) << 1 << SQLITE_FULL << true;
        QTest::newRow("the disk fills up") << int(FaultVfsWrite) << 8 << SQLITE_FULL << true;
        QTest::newRow("a write fails") << int(FaultVfsWrite) << 3 << SQLITE_IOERR_WRITE << false;
        QTest::newRow("the commit's sync fails") << int(FaultVfsSync) << 1 << SQLITE_IOERR_FSYNC << false;
        QTest::newRow("the last sync fails") << int(FaultVfsSync) << 2 << SQLITE_IOERR_FSYNC << false;
    }

    void failingDiskDuringTheBuild()
    {
        QFETCH(int, event);
        QFETCH(int, n);
        QFETCH(int, resultCode);
        QFETCH(bool, sticky);
        const QString lib = fresh();
        const QString before = libraryDigest(lib);
        DbConnectionPtr db = DbConnection::open(lib);
        CodeLibrary library(db);
        faultVfsArmFailure(FaultVfsEvent(event), n, resultCode, sticky);
        const bool built = library.bringSearchIndexUpToDate();
        const long injected = faultVfsInjected();
        faultVfsDisarm();
        QVERIFY2(injected > 0, "no fault was injected: the row tests nothing");
        QVERIFY(!built);
        QVERIFY(!library.searchIndexAvailable());
        QCOMPARE(indexObjects(db->handle()), 0);
        QCOMPARE(libraryDigest(lib), before);
        QCOMPARE(quickCheck(lib), QStringLiteral("ok"));
        for (const QString& input : Queries) {
            const auto found = library.findItems(input, 1000);
            QVERIFY(!found.usedIndex);
            QCOMPARE(ids(found), ids(SearchIndex(*db).scan(SearchText::parseQuery(input), 1000)));
        }
        db->close();
        // The next open, on a sound disk, builds it.
        DbConnectionPtr again = DbConnection::open(lib);
        QVERIFY(CodeLibrary(again).bringSearchIndexUpToDate());
        QCOMPARE(indexProblem(*again), QString());
    }
};

QTEST_GUILESS_MAIN(tst_CodeLibrarySearch)
#include "tst_codelibrary_search.moc"
