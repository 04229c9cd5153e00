// The database adapter: keys, names, sets, updates, transactions, compaction and opening bad files.

#include "CBookmark.h"
#include "CCodeItem.h"
#include "DbFiles.h"
#include "DecimalText.h"
#include "LibraryFixture.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <functional>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tally for the trace callback below. The tests register that callback without a context pointer,
// so it has nowhere else to count. A test sets this to 0 before it installs the trace and reads it
// after taking the trace off, which keeps counts from different tests apart.
int traceCount = 0;
// Adds one for each event SQLite reports, whatever the event is: the mask given to
// sqlite3_trace_v2 decides. With SQLITE_TRACE_STMT the total is the statements started, with
// SQLITE_TRACE_ROW it is the rows returned.
int countStatement(unsigned, void*, void*, void*)
{
    ++traceCount;
    return 0;
}

// Inserts an item through the adapter's own recordset path and not by plain SQL, so the tests that
// use it exercise addNew and update as well. In a fresh library the first item gets ID 1, the next
// 2 and so on; many tests rely on those numbers.
void addItem(LibraryFixture& f, const QString& description, qint64 parent = 0)
{
    // No row has ID 0, so this set is empty and serves only as the target for the new row.
    auto set = f.db->openRecordset(QStringLiteral("select * from codeitems where id = 0"));
    set->addNew();
    set->setValue(QStringLiteral("ParentID"), parent);
    set->setValue(QStringLiteral("Description"), description);
    set->update();
}

// Both tables whose keys the program reads back after an insert, with their ID column declared as
// another tool may have written it, and one item (ID 7) with one bookmark (ID 3) in them.
void useKeyColumn(LibraryFixture& f, const QString& idDeclaration)
{
    // The inserts name their IDs because most of the declarations tried do not make the engine
    // number the column. The marker %1 stands in both create statements, and a single arg() call
    // replaces each occurrence of it.
    const QString sql =
        QStringLiteral(
            "drop table CodeItems; drop table Bookmarks;"
            "create table CodeItems (ID %1, ParentID INTEGER, Description TEXT, Code TEXT, Notes TEXT, "
            "Example TEXT);"
            "create table Bookmarks (ID %1, CodeID INTEGER, Description TEXT);"
            "insert into CodeItems (ID, ParentID, Description) values (7, 0, 'seven');"
            "insert into Bookmarks (ID, CodeID, Description) values (3, 7, 'at seven');")
            .arg(idDeclaration);
    f.exec(sql.toUtf8().constData());
}

// Wraps the default VFS to note the permission bits of every file of a copy as the engine opens it:
// a copy of a private library must never be readable by others, not even while it is written.
struct ModeWatch
{
    // The default VFS found at construction, to which open() hands the actual work. The members
    // are static because xOpen is a plain function pointer with no object behind it, so only one
    // watch may exist at a time.
    static inline sqlite3_vfs* real = nullptr;
    // The engine keeps a pointer to this structure while it is registered, so it has static
    // storage and not the lifetime of the watch object.
    static inline sqlite3_vfs vfs{};
    // Looked for anywhere in the full path, so "codebackup" matches the copy itself and also side
    // files named after it, such as its journal.
    static inline QByteArray pattern;
    // One entry for each matching open that succeeded, in the order of the opens. The next watch
    // clears the list, so a test takes its copy while its own watch is still the current one.
    static inline QList<int> modes;

    // Stands in for xOpen. It passes the real VFS, not this one, to the real function, so that
    // function sees the structure it belongs to.
    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        // The open has to come before the stat: it may be this very call that creates the file,
        // and the mode wanted is the one the file has from its first moment.
        const int rc = real->xOpen(real, name, file, flags, outFlags);
        struct stat st;
        // The engine passes a null name for temporary files that have no path, so the name is
        // tested before it is used. Failed opens are left out, since they may have no file to look
        // at.
        if (rc == SQLITE_OK && name && QByteArray(name).contains(pattern) && ::stat(name, &st) == 0)
            modes << int(st.st_mode & 0777);
        return rc;
    }
    // Makes the watching VFS the default, so connections opened from here on without naming a VFS
    // go through open(). Connections opened earlier keep the VFS they started with, which is why a
    // watch is set up before the copy begins.
    explicit ModeWatch(const QByteArray& namePart)
    {
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "modewatch";
        // The engine allocates this many bytes for a file handle before it calls xOpen. The real
        // VFS fills that handle in, so the size must be the real one's.
        vfs.szOsFile = real->szOsFile;
        vfs.xOpen = &ModeWatch::open;
        pattern = namePart;
        modes.clear();
        sqlite3_vfs_register(&vfs, 1);
    }
    // Puts the earlier default back. Removing the default VFS lets the engine promote another one
    // of its choice, so the real VFS is registered again with the default flag set.
    ~ModeWatch()
    {
        sqlite3_vfs_unregister(&vfs);
        sqlite3_vfs_register(real, 1);
    }
};

// Asks for the effective user, since that is the one the system goes by when it applies file
// modes.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace

// Qt Test runs each private slot as a test of its own; where a slot has a partner ending in _data,
// that one builds a table first and the test runs once for each row, reading it with QFETCH. The
// tests build their own library or temporary folder, so they share no files and can run singly.
// They act through the adapter and then check the outcome by another route: plain SQL through
// f.scalar, a second connection, or the file's bytes, mode and neighbours.
class tst_Database : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test, so the tests find the folders already set
    // up.
    void initTestCase() { isolateUserFolders(); }

    void keyRule_data();
    void keyRule();
    void statementBindsRunsAndRunsAgain();
    void savepointTakesItsChangesBackUnlessReleased();
    void keyedStatementsShareOnePreparation();
    void namesIgnoreCaseAndJoinNamesTable();
    void emptySetIsAtStartAndEnd();
    void snapshotReadsForwardAndCounts();
    void updateWritesOnlyColumnsSet();
    void setValueConvertsToColumnType_data();
    void setValueConvertsToColumnType();
    void dateTimeRoundTrip();
    void dateTextsReadAsTheGeneralParserReadsThem_data();
    void dateTextsReadAsTheGeneralParserReadsThem();
    void fieldsByIndexMatchFieldsByName();
    void dynasetRowsReadAheadStayFresh();
    void rowKeyedSetLooksUpItsRowWhenAsked();
    void longBinarySizeComesWithTheRow();
    void wideTableWritesEveryColumn();
    void newRowsGetKeysWhateverTheKeyColumn_data();
    void newRowsGetKeysWhateverTheKeyColumn();
    void newRowWithoutUsableKeyIsRefused_data();
    void newRowWithoutUsableKeyIsRefused();
    void failedInsertLeavesNoRow();
    void failedInsertInsideTransactionLeavesNoRow();
    void missingTableIs3078();
    void transactions();
    void transactionGuardRollsBack();
    void longBinaryStreams();
    void longBinaryOverLimitRefused();
    void createTableTypes();
    void compactDatabase();
    void compactInPlaceKeepsOneCopy();
    void copiesAreNoMoreReadableThanTheLibrary_data();
    void copiesAreNoMoreReadableThanTheLibrary();
    void compactInPlaceKeepsTheFilesOwnerAndNames_data();
    void compactInPlaceKeepsTheFilesOwnerAndNames();
    void compactInPlaceKilledAnywhereLeavesLibraryWhole();
    void compactInPlaceTouchesOnlyTheFileOpened_data();
    void compactInPlaceTouchesOnlyTheFileOpened();
    void compactInPlaceRunsOnlyWhenItPays_data();
    void compactInPlaceRunsOnlyWhenItPays();
    void reclaimableBytesFromTheHeader();
    void copiesOfACrashedLibraryAreRolledBack_data();
    void copiesOfACrashedLibraryAreRolledBack();
    void openRefusesBadFiles_data();
    void openRefusesBadFiles();
    void nonRegularFilesRefusedWithoutBlocking_data();
    void nonRegularFilesRefusedWithoutBlocking();
    void openRefusesLockedFile();
    void openRefusesReadOnlyFile();
    void closedConnectionFails();
};

// A key is valid when it consists of decimal digits alone and fits a signed 64-bit integer. The
// bad rows break one half of that rule or the other: signs, spaces, letters and pieces of SQL on
// one side, numbers that are too large on the other.
void tst_Database::keyRule_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("decimal") << "1" << true;
    // Valid as a key although no row has it: the statements run and simply find nothing.
    QTest::newRow("zero") << "0" << true;
    QTest::newRow("or 1=1") << "1 or 1=1" << false;
    QTest::newRow("second statement") << "1; drop table codeitems" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("negative") << "-1" << false;
    QTest::newRow("letters") << "abc" << false;
    QTest::newRow("trailing space") << "1 " << false;
    QTest::newRow("second where") << "1 or id in (select id from codeitems where id = 2" << false;
    QTest::newRow("too large") << "99999999999999999999999" << false;
    // This key and the "one over the largest" row below both have 19 digits, and one is accepted
    // while the other is refused. Counting digits is therefore not enough; the value has to be
    // compared.
    QTest::newRow("19 digits") << "1234567890123456789" << true;
    QTest::newRow("largest 64-bit key") << "9223372036854775807" << true;
    QTest::newRow("one over the largest") << "9223372036854775808" << false;
    // This is 2 to the 64th plus 1. Arithmetic that wraps would turn it into 1, the ID of an
    // existing item, and the delete would hit the wrong row.
    QTest::newRow("wraps to 1 in 64 bits") << "18446744073709551617" << false;
}

// Checks that a bad key stops before SQLite sees a statement, and that a good one reaches it. The
// items "one" and "two" have IDs 1 and 2.
void tst_Database::keyRule()
{
    QFETCH(QString, key);
    QFETCH(bool, valid);
    LibraryFixture f;
    addItem(f, QStringLiteral("one"));
    addItem(f, QStringLiteral("two"));

    // Counting starts only after the two items are in, so their inserts do not show in the total.
    traceCount = 0;
    sqlite3_trace_v2(f.db->handle(), SQLITE_TRACE_STMT, countStatement, nullptr);
    if (valid) {
        f.db->openRecordset(QStringLiteral("select * from codeitems where id = ?"), {dbKey(key)});
        f.db->execute(QStringLiteral("delete from codeitems where id = ?"), {dbKey(key)});
    } else {
        QVERIFY_TROVELLA_ERROR(dbKey(key), ErrorNumber::InvalidKey, "");
        // A record object checks its key before any statement of its own runs.
        CCodeItem item;
        // Initialise and Delete stand outside the error check, so an exception from either would
        // fail the test. The refusal is expected from Commit, the step that would touch the table.
        item.Initialise(f.db, key);
        item.Delete();
        QVERIFY_TROVELLA_ERROR(item.Commit(), ErrorNumber::InvalidKey, "");
    }
    // An event mask of 0 takes the trace off, so the queries of the checks below are not counted.
    sqlite3_trace_v2(f.db->handle(), 0, nullptr, nullptr);
    if (!valid) {
        // Zero is the point of this branch: the key was refused before a statement was started,
        // not by a statement that failed. The row count and the table's existence then show that
        // the delete and drop texts had no effect.
        QCOMPARE(traceCount, 0);
        QCOMPARE(f.scalar("select count(*) from codeitems"), 2);
        QVERIFY(f.db->tableExists(QStringLiteral("CodeItems")));
    } else {
        QVERIFY(traceCount > 0);
        // Only key 1 names one of the two items, so its delete leaves one. The keys 0,
        // 1234567890123456789 and 9223372036854775807 match no row and leave two.
        QCOMPARE(f.scalar("select count(*) from codeitems"), key == QLatin1String("1") ? 1 : 2);
    }
}

void tst_Database::statementBindsRunsAndRunsAgain()
{
    LibraryFixture f;
    DbStatement insert(*f.db, QStringLiteral("insert into CodeItems (ParentID, Description) values (?, ?)"));
    // Texts bound as they are: quotes and other scripts need no escaping.
    const QStringList names = {QStringLiteral("it's"), QStringLiteral("\u65e5\u672c\u8a9e"),
                               QStringLiteral("x'); drop table CodeItems; --")};
    // One prepared insert serves three rows, so run() must leave the statement ready for new
    // values. Parameters count from 1. The names get the IDs 1, 2 and 3 in list order, which the
    // queries below depend on.
    for (const QString& name : names) {
        insert.bind(1, qint64(0));
        insert.bind(2, name);
        insert.run();
    }
    QCOMPARE(f.scalar("select count(*) from codeitems"), 3);

    // ID > 1 leaves the second and third name, hence names.mid(1) in the check.
    DbStatement q = DbStatement::query(
        *f.db, QStringLiteral("select ID, Description from CodeItems where ID > ? order by ID"), {qint64(1)});
    QStringList read;
    // query() already stands on the first row, so the loop asks atEnd() before it calls next();
    // calling next() first would lose a row. The column is looked up in lower case although the
    // select spells it Description.
    for (; !q.atEnd(); q.next())
        read << q.text(q.column(u"description"));
    QCOMPARE(read, names.mid(1));
    // Unlike after query(), no row is current after reset() and bind(), so the first next()
    // fetches the first row. With ID > 2 that is row 3, and the following next() finds the end.
    q.reset();
    q.bind(1, QVariant(qint64(2)));
    QVERIFY(q.next());
    // Columns count from 0 here, while the parameters of bind() count from 1.
    QCOMPARE(q.integer(0), std::optional<qint64>(3));
    QVERIFY(!q.next());
    QVERIFY(q.atEnd());
    // A null binds NULL: nothing equals it.
    q.reset();
    // The comparison ID > NULL gives NULL, which a where clause does not take as true, so none of
    // the three rows is returned.
    q.bind(1, QVariant());
    QVERIFY(!q.next());
}

// A savepoint object undoes its work when it goes out of scope, unless release() was called on it
// first. The test nests two of them outside a transaction and then puts one inside a transaction.
void tst_Database::savepointTakesItsChangesBackUnlessReleased()
{
    LibraryFixture f;
    {
        DbSavepoint kept(*f.db);
        addItem(f, QStringLiteral("kept"));
        {
            // Leaves its scope without a release, so its own insert is undone while the outer
            // savepoint's "kept" stays: one row, not two and not none.
            DbSavepoint dropped(*f.db);
            addItem(f, QStringLiteral("dropped"));
        }
        QCOMPARE(f.scalar("select count(*) from codeitems"), 1);
        // Without this call the destructor of the outer savepoint would take "kept" back as well.
        kept.release();
    }
    QCOMPARE(f.scalar("select count(*) from codeitems where Description = 'kept'"), 1);
    // Inside a transaction that then rolls back, the released savepoint's work goes with it.
    f.db->beginTrans();
    {
        DbSavepoint inner(*f.db);
        addItem(f, QStringLiteral("inner"));
        inner.release();
    }
    f.db->rollback();
    // Still the one row from the first half: release() handed "inner" to the surrounding
    // transaction, and the rollback removed it.
    QCOMPARE(f.scalar("select count(*) from codeitems"), 1);
}

// Statements with the same text can be prepared once and used again, which must not let one set's
// key or row show up in another. The sets stay open side by side to provoke such a mix-up.
void tst_Database::keyedStatementsShareOnePreparation()
{
    LibraryFixture f;
    addItem(f, QStringLiteral("one"));
    // The two sets differ only in the key bound; the prepared text is the same.
    for (int i = 0; i < 3; ++i) {
        // Key 0 matches nothing and key 1 finds "one". If the second set's binding reached the
        // first, a would have a row; if the first one's stayed behind, b would be empty. Three
        // rounds make sure a statement used before is taken up again.
        auto a = f.db->openRecordset(QStringLiteral("select * from codeitems where id = ?"), {qint64(0)});
        auto b = f.db->openRecordset(QStringLiteral("select * from codeitems where id = ?"), {qint64(1)});
        QVERIFY(a->isEof());
        QCOMPARE(b->value(QStringLiteral("description")).toString(), QStringLiteral("one"));
    }
    // Two sets of one text open at once each keep their own row.
    auto x = f.db->openRecordset(QStringLiteral("select * from codeitems where id = 1"));
    auto y = f.db->openRecordset(QStringLiteral("select * from codeitems where id = 1"));
    QCOMPARE(x->value(QStringLiteral("ID")).toString(), QStringLiteral("1"));
    QCOMPARE(y->value(QStringLiteral("ID")).toString(), QStringLiteral("1"));
}

// Column and table names match in any case, and a column can be named alone or with its table in
// front, even when only one table is selected from.
void tst_Database::namesIgnoreCaseAndJoinNamesTable()
{
    LibraryFixture f;
    addItem(f, QStringLiteral("Item A"));
    f.exec("insert into Bookmarks (CodeID, Description) values (1, 'Mark A')");
    f.exec("insert into Bookmarks (CodeID, Description) values (42, 'orphan')");

    auto item = f.db->openRecordset(QStringLiteral("select * from CODEITEMS where ID = 1"));
    QCOMPARE(item->value(QStringLiteral("description")).toString(), QStringLiteral("Item A"));
    QCOMPARE(item->value(QStringLiteral("DESCRIPTION")).toString(), QStringLiteral("Item A"));
    QCOMPARE(item->value(QStringLiteral("codeitems.Description")).toString(), QStringLiteral("Item A"));
    // An unknown column raises 3265 and does not come back as an empty value, so a misspelt name
    // cannot pass for a null.
    QVERIFY_TROVELLA_ERROR(item->value(QStringLiteral("nosuchcolumn")), 3265, "");

    // Both tables have a Description, so in this join the bare name would be ambiguous. The table
    // prefix is what tells the two columns apart, and the different texts "Item A" and "Mark A"
    // show which one was read.
    auto marks =
        f.db->openRecordset(QStringLiteral("SELECT Bookmarks.ID, Bookmarks.CodeID, CodeItems.Description, ") +
                                QStringLiteral("Bookmarks.Description FROM Bookmarks INNER JOIN ") +
                                QStringLiteral("CodeItems ON Bookmarks.codeID = CodeItems.ID"),
                            DbRecordsetKind::Snapshot);
    QVERIFY(!marks->isEof());
    QCOMPARE(marks->value(QStringLiteral("Bookmarks.ID")).toString(), QStringLiteral("1"));
    QCOMPARE(marks->value(QStringLiteral("bookmarks.codeid")).toString(), QStringLiteral("1"));
    QCOMPARE(marks->value(QStringLiteral("CodeItems.Description")).toString(), QStringLiteral("Item A"));
    QCOMPARE(marks->value(QStringLiteral("Bookmarks.Description")).toString(), QStringLiteral("Mark A"));
    marks->moveNext();
    QVERIFY(marks->isEof()); // the orphan bookmark has no item
}

// An empty set counts as being at its start and at its end at the same time. Reading a value or
// moving on from there is an error and not a silent no-op, so a loop has to test isEof() first.
// The rule is the same for both kinds of set.
void tst_Database::emptySetIsAtStartAndEnd()
{
    LibraryFixture f;
    for (auto kind : {DbRecordsetKind::Dynaset, DbRecordsetKind::Snapshot}) {
        auto set = f.db->openRecordset(QStringLiteral("select * from codeitems where id = 0"), kind);
        QVERIFY(set->isBof());
        QVERIFY(set->isEof());
        QCOMPARE(set->recordCount(), 0);
        QVERIFY_TROVELLA_ERROR(set->value(QStringLiteral("ID")), ErrorNumber::NoCurrentRecord, "");
        QVERIFY_TROVELLA_ERROR(set->moveNext(), ErrorNumber::NoCurrentRecord, "");
    }
}

// The items go in as c, a, b with the parents 2, 0, 1. Sorted by parent they read a, b, c, which
// differs from the order of insertion, so the test would notice if the order by were lost.
void tst_Database::snapshotReadsForwardAndCounts()
{
    LibraryFixture f;
    addItem(f, QStringLiteral("c"), 2);
    addItem(f, QStringLiteral("a"), 0);
    addItem(f, QStringLiteral("b"), 1);
    auto set = f.db->openRecordset(QStringLiteral("select * from codeitems order by parentid"),
                                   DbRecordsetKind::Snapshot);
    QStringList seen;
    for (; !set->isEof(); set->moveNext())
        seen << set->value(QStringLiteral("Description")).toString();
    QCOMPARE(seen, QStringList({"a", "b", "c"}));

    auto again = f.db->openRecordset(QStringLiteral("select * from codeitems order by parentid"),
                                     DbRecordsetKind::Snapshot);
    // Starting from the middle shows that moveLast and moveFirst work from wherever the set
    // stands, and that the count covers all three rows and not just those still ahead.
    again->moveNext(); // on "b"
    again->moveLast();
    QCOMPARE(again->recordCount(), 3);
    QCOMPARE(again->value(QStringLiteral("description")).toString(), QStringLiteral("c"));
    again->moveFirst();
    QCOMPARE(again->value(QStringLiteral("description")).toString(), QStringLiteral("a"));
    // A snapshot is for reading only; adding to it is refused with 3027 as soon as addNew is
    // called.
    QVERIFY_TROVELLA_ERROR(again->addNew(), 3027, "");
}

void tst_Database::updateWritesOnlyColumnsSet()
{
    LibraryFixture f;
    addItem(f, QStringLiteral("before"), 5);
    // The ParentID changes from 5 to 9 behind this set's back. Only Description is set on it
    // afterwards, so its update must leave the 9 in place; writing a whole row from older values
    // would put the 5 back and lose the other change.
    auto stale = f.db->openRecordset(QStringLiteral("select * from codeitems where id = 1"));
    f.exec("update codeitems set ParentID = 9 where ID = 1");
    stale->edit();
    stale->setValue(QStringLiteral("description"), QStringLiteral("after"));
    stale->update();
    QCOMPARE(f.scalar("select ParentID from codeitems where ID = 1"), 9);
    QCOMPARE(stale->value(QStringLiteral("description")).toString(), QStringLiteral("after"));
    QCOMPARE(stale->value(QStringLiteral("parentid")).toLongLong(), 9); // read again after the update
}

// The target column is an integer. A null is accepted and stored as null, but an empty text is
// refused: it is neither a number nor the absence of one.
void tst_Database::setValueConvertsToColumnType_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("number text") << QVariant(QStringLiteral("12")) << true;
    QTest::newRow("integer") << QVariant(12) << true;
    QTest::newRow("letters") << QVariant(QStringLiteral("abc")) << false;
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << false;
    QTest::newRow("null") << QVariant() << true;
}

void tst_Database::setValueConvertsToColumnType()
{
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    LibraryFixture f;
    auto set = f.db->openRecordset(QStringLiteral("select * from codeitems where id = 0"));
    set->addNew();
    if (!accepted) {
        try {
            // The error has to come from setValue, at the value that caused it, and not later from
            // update(). QFAIL is reached only when nothing was thrown.
            set->setValue(QStringLiteral("parentid"), value);
            QFAIL("no conversion error");
        } catch (const TrovellaError& e) {
            QCOMPARE(e.number(), ErrorNumber::TypeConversion);
            QCOMPARE(e.description(), QStringLiteral("Data type conversion error."));
        }
        return;
    }
    set->setValue(QStringLiteral("parentid"), value);
    set->update();
    // After an add the new row is not yet the current one; this call makes it so, and only then
    // can its values be read back.
    set->moveToLastModified();
    const QVariant back = set->value(QStringLiteral("ParentID"));
    if (value.isNull()) {
        QVERIFY(back.isNull());
    } else {
        QCOMPARE(back.toLongLong(), 12);
        // Looks at how the value is stored and not just at how it reads: the text "12" and the
        // number 12 must both end up as an integer. The comparison itself yields 1 when that
        // holds.
        QCOMPARE(f.scalar("select typeof(ParentID) = 'integer' from codeitems"), 1);
    }
}

void tst_Database::dateTimeRoundTrip()
{
    LibraryFixture f;
    // Whole seconds, because the stored form of a date, such as 2021-03-04 05:06:07, has no room
    // for milliseconds and the comparison below is exact.
    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7));
    auto set = f.db->openRecordset(QStringLiteral("select * from codefiles where id = 0"));
    set->addNew();
    set->setValue(QStringLiteral("codeid"), 1);
    set->setValue(QStringLiteral("description"), QStringLiteral("x"));
    set->setValue(QStringLiteral("OrigDateTime"), when);
    // A refused value spoils only itself. The add that was begun goes on, the update below
    // succeeds, and DateAdded stays null.
    QVERIFY_TROVELLA_ERROR(set->setValue(QStringLiteral("DateAdded"), QStringLiteral("not a date")),
                           ErrorNumber::TypeConversion, "");
    set->update();
    set->moveToLastModified();
    QCOMPARE(set->value(QStringLiteral("origdatetime")).toDateTime(), when);
    QVERIFY(set->value(QStringLiteral("DateAdded")).isNull());
    // Reads the date through a snapshot that selects this column alone, to check that it comes
    // back as a date there too and not as the stored text.
    auto raw =
        f.db->openRecordset(QStringLiteral("select OrigDateTime from codefiles"), DbRecordsetKind::Snapshot);
    QCOMPARE(raw->value(QStringLiteral("OrigDateTime")).toDateTime(), when);
}

// The rows mix the stored form with texts that only resemble it, so that a quick reader for the
// stored form cannot accept more, or give other results, than Qt's own parsing.
void tst_Database::dateTextsReadAsTheGeneralParserReadsThem_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("stored form") << QStringList{QStringLiteral("2021-03-04 05:06:07")};
    // The rows of a set are read one after the other. A reader that remembers the last text it
    // converted must give the same date for the repeat and must notice the one-second difference
    // in the third text.
    QTest::newRow("same text twice, then another")
        << QStringList{QStringLiteral("2021-03-04 05:06:07"), QStringLiteral("2021-03-04 05:06:07"),
                       QStringLiteral("2021-03-04 05:06:08")};
    // Has the right shape but is no date, so it must come back as the text it is, not as 2 March
    // or as an invalid date. The hour 25 in the next row asks the same of the time.
    QTest::newRow("no such day") << QStringList{QStringLiteral("2021-02-30 05:06:07")};
    QTest::newRow("no such hour") << QStringList{QStringLiteral("2021-03-04 25:06:07")};
    QTest::newRow("ISO with T") << QStringList{QStringLiteral("2021-03-04T05:06:07")};
    QTest::newRow("date only") << QStringList{QStringLiteral("2021-03-04")};
    QTest::newRow("not a date") << QStringList{QStringLiteral("yesterday"),
                                               QStringLiteral("2021-03-04 05:06:07")};
}

void tst_Database::dateTextsReadAsTheGeneralParserReadsThem()
{
    QFETCH(QStringList, texts);
    LibraryFixture f;
    // The texts are inserted with SQLite directly, because the adapter's setValue refuses texts
    // such as "yesterday" and they would never reach the column.
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(f.db->handle(),
                       "insert into codefiles (codeid, description, DateAdded) values (1, 'x', ?)", -1, &st,
                       nullptr);
    for (const QString& text : texts) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy. The binding outlives the reset, while
        // the byte array is gone at the end of the loop body.
        sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The reference the adapter is measured against: the stored form first, then ISO, and
    // otherwise the text unchanged. For example "2021-03-04" fails the first pattern, and ISO
    // makes it the start of that day; "yesterday" fails both and stays a string.
    auto expected = [](const QString& text) -> QVariant {
        QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid())
            dt = QDateTime::fromString(text, Qt::ISODate);
        return dt.isValid() ? QVariant(dt) : QVariant(text);
    };
    for (auto kind : {DbRecordsetKind::Dynaset, DbRecordsetKind::Snapshot}) {
        auto set = f.db->openRecordset(QStringLiteral("select * from codefiles order by id"), kind);
        for (const QString& text : texts) {
            QVERIFY(!set->isEof());
            const QVariant v = set->value(QStringLiteral("DateAdded"));
            const QVariant want = expected(text);
            // The type is compared on its own first, so a text that was wrongly turned into an
            // invalid date, or the reverse, is reported as just that.
            QCOMPARE(v.typeId(), want.typeId());
            QCOMPARE(v, want);
            // QDateTime compares points in time, so on a machine whose zone has no offset a UTC
            // value would pass the comparison above. The kind of time is therefore checked
            // separately.
            if (v.typeId() == QMetaType::QDateTime)
                QCOMPARE(v.toDateTime().timeSpec(), Qt::LocalTime);
            set->moveNext();
        }
    }
}

// Looking a column up once by name and then reading it by index must give the same values as
// reading it by name, for both kinds of set and for a join.
void tst_Database::fieldsByIndexMatchFieldsByName()
{
    LibraryFixture f;
    addItem(f, QStringLiteral("Item A"));
    f.exec("insert into Bookmarks (CodeID, Description) values (1, 'Mark A')");
    const QString join =
        QStringLiteral("SELECT Bookmarks.ID, CodeItems.Description, Bookmarks.Description FROM "
                       "Bookmarks INNER JOIN CodeItems ON Bookmarks.codeID = CodeItems.ID");
    struct Case
    {
        QString sql;
        DbRecordsetKind kind;
        QStringList names;
    };
    // The names vary in case and in having a table prefix, so fieldIndex has to follow the same
    // matching rules as value() does.
    const QList<Case> cases = {
        {QStringLiteral("select * from codeitems"),
         DbRecordsetKind::Dynaset,
         {QStringLiteral("ID"), QStringLiteral("parentid"), QStringLiteral("CodeItems.Description")}},
        {QStringLiteral("select * from codeitems"),
         DbRecordsetKind::Snapshot,
         {QStringLiteral("id"), QStringLiteral("PARENTID"), QStringLiteral("codeitems.description")}},
        {join,
         DbRecordsetKind::Snapshot,
         {QStringLiteral("Bookmarks.ID"), QStringLiteral("CodeItems.Description"),
          QStringLiteral("bookmarks.description")}},
    };
    for (const Case& c : cases) {
        auto set = f.db->openRecordset(c.sql, c.kind);
        for (const QString& name : c.names) {
            const int index = set->fieldIndex(name);
            QVERIFY2(index >= 0 && index < set->fieldCount(), qPrintable(name));
            QCOMPARE(set->value(index), set->value(name));
        }
        // Integers only; any other value is read through value().
        const QVariant first = set->value(0);
        // The first column is an ID in each of the three cases, so the expected value is normally
        // the number itself; the other branch says what holds for a value that is not an integer.
        QCOMPARE(set->integerValue(0), first.typeId() == QMetaType::LongLong
                                           ? std::optional<qint64>(first.toLongLong())
                                           : std::nullopt);
        // An unknown name gives -1 here and does not throw, unlike value() with that name. Using
        // the -1 as an index then raises the same 3265, so a failed look-up cannot read some other
        // column by accident.
        QCOMPARE(set->fieldIndex(QStringLiteral("nosuchcolumn")), -1);
        QVERIFY_TROVELLA_ERROR(set->value(set->fieldCount()), 3265, "");
        QVERIFY_TROVELLA_ERROR(set->value(-1), 3265, "");
    }
    // These rows get the IDs 2 and 3, and the query below skips item 1. An integer column turns
    // the text '7' into a number but keeps 'seven' as text, while a text column keeps '8' as text.
    f.exec("insert into CodeItems (ParentID, Description) values ('7', null)");
    f.exec("insert into CodeItems (ParentID, Description) values ('seven', '8')");
    for (auto kind : {DbRecordsetKind::Dynaset, DbRecordsetKind::Snapshot}) {
        auto set = f.db->openRecordset(
            QStringLiteral("select ID, ParentID, Description from codeitems where id > 1"), kind);
        QCOMPARE(set->integerValue(1), std::optional<qint64>(7)); // integer affinity stored it as a number
        QCOMPARE(set->integerValue(2), std::nullopt);             // null
        set->moveNext();
        QCOMPARE(set->integerValue(1), std::nullopt); // text
        QCOMPARE(set->integerValue(2), std::nullopt); // a number in a text column stays text
        QCOMPARE(set->value(2).toString(), QStringLiteral("8"));
        set->moveNext();
        // Past the last row the call throws. An empty optional would read as "not an integer" and
        // hide that there is no row at all.
        QVERIFY_TROVELLA_ERROR(set->integerValue(0), ErrorNumber::NoCurrentRecord, "");
    }
    auto marks = f.db->openRecordset(join, DbRecordsetKind::Snapshot);
    // The two columns differ only in their table, so an index found by the bare column name would
    // be the same for both.
    QVERIFY(marks->fieldIndex(QStringLiteral("CodeItems.Description")) !=
            marks->fieldIndex(QStringLiteral("Bookmarks.Description")));
}

// Rows are read ahead in batches; a row visited after a write through the connection shows the write.
void tst_Database::dynasetRowsReadAheadStayFresh()
{
    LibraryFixture f;
    // One transaction around the hundred inserts spares a commit for each of them.
    f.exec("begin");
    for (int i = 1; i <= 100; ++i)
        addItem(f, QStringLiteral("Item %1").arg(i));
    f.exec("commit");
    auto set = f.db->openRecordset(QStringLiteral("select * from codeitems order by id"));
    // Reading a value makes the set fetch rows before the writes below happen, which is the
    // situation under test.
    QCOMPARE(set->value(QStringLiteral("Description")).toString(), QStringLiteral("Item 1"));

    // Three writes by three routes: a delete through execute(), an edit through a second set and
    // an update through f.exec. The first set must take note of each, including the change to row
    // 1, on which it is standing.
    f.db->execute(QStringLiteral("delete from codeitems where id = 8"));
    auto other = f.db->openRecordset(QStringLiteral("select * from codeitems where id = 6"));
    other->edit();
    other->setValue(QStringLiteral("Description"), QStringLiteral("renamed"));
    other->update();
    f.exec("update codeitems set Description = 'first renamed' where id = 1");

    QCOMPARE(set->value(QStringLiteral("Description")).toString(), QStringLiteral("first renamed"));
    QStringList seen;
    // The loop starts by moving off row 1, so the entry at index i belongs to ID i + 2: index 4 is
    // item 6, index 6 is item 8 and index 98 is item 100. That makes 99 entries.
    for (set->moveNext(); !set->isEof(); set->moveNext()) {
        try {
            seen << set->value(QStringLiteral("Description")).toString();
        } catch (const TrovellaError& e) {
            // A row deleted after the set was opened keeps its place in it. Visiting the row
            // succeeds and reading it raises 3167, so the rows after it do not shift.
            QCOMPARE(e.number(), 3167);
            seen << QStringLiteral("deleted");
        }
    }
    QCOMPARE(seen.size(), 99);
    QCOMPARE(seen[4], QStringLiteral("renamed"));
    QCOMPARE(seen[6], QStringLiteral("deleted"));
    QCOMPARE(seen[98], QStringLiteral("Item 100"));

    // A loop that writes every row it visits reads each row about once, not a batch per visit.
    auto edits = f.db->openRecordset(QStringLiteral("select * from codeitems order by id"));
    traceCount = 0;
    // SQLITE_TRACE_ROW reports rows returned, not statements run, so the count shows how much the
    // set reads again after its own writes.
    sqlite3_trace_v2(f.db->handle(), SQLITE_TRACE_ROW, countStatement, nullptr);
    int visited = 0;
    for (; !edits->isEof(); edits->moveNext(), ++visited) {
        const QString text = edits->value(QStringLiteral("Description")).toString();
        edits->edit();
        edits->setValue(QStringLiteral("Description"), QString(text + QLatin1Char('!')));
        edits->update();
    }
    sqlite3_trace_v2(f.db->handle(), 0, nullptr, nullptr);
    QCOMPARE(visited, 99);
    // With 99 rows visited the limit is 198, that is, up to two reads for each row. Throwing the
    // whole batch away and fetching it again after each write would go far past it.
    QVERIFY2(traceCount <= 2 * visited, qPrintable(QString::number(traceCount)));
    QCOMPARE(f.scalar("select count(*) from codeitems where Description like '%!'"), 99);
}

// A set keyed by the id runs no statement until it is asked about its row, and then behaves as if the
// row had been looked up at open.
void tst_Database::rowKeyedSetLooksUpItsRowWhenAsked()
{
    LibraryFixture f;
    addItem(f, QStringLiteral("one"));
    const auto open = [&f](const char* sql) { return f.db->openRecordset(QString::fromLatin1(sql)); };

    // An add to a set whose key names a row: the set holds both and stays on the key's row.
    auto both = open("select * from codeitems where id = 1");
    both->addNew();
    both->setValue(QStringLiteral("Description"), QStringLiteral("two"));
    both->update();
    QCOMPARE(both->recordCount(), 2);
    QCOMPARE(both->value(QStringLiteral("Description")).toString(), QStringLiteral("one"));
    both->moveLast();
    QCOMPARE(both->value(QStringLiteral("Description")).toString(), QStringLiteral("two"));

    // The row just added is current after moveToLastModified; the key's row still comes first.
    auto marked = open("select * from codeitems where id = 1");
    marked->addNew();
    marked->setValue(QStringLiteral("Description"), QStringLiteral("three"));
    marked->update();
    marked->moveToLastModified();
    QCOMPARE(marked->value(QStringLiteral("ID")).toLongLong(), 3);
    QCOMPARE(marked->value(QStringLiteral("Description")).toString(), QStringLiteral("three"));
    marked->moveFirst();
    QCOMPARE(marked->value(QStringLiteral("Description")).toString(), QStringLiteral("one"));

    // A key without a row: the add leaves the set at its end; a row added with that very id counts once.
    auto none = open("select * from codeitems where id = 9");
    none->addNew();
    // The ID is set by hand to the very key the set was opened with. A look-up after the add now
    // finds this row too, so the set has to recognise it as the one just added; otherwise the
    // count would be 2.
    none->setValue(QStringLiteral("ID"), 9);
    none->setValue(QStringLiteral("Description"), QStringLiteral("nine"));
    none->update();
    // There was no row 9 when the set was opened, and an add does not move the set, so it stays at
    // its end until moveFirst.
    QVERIFY(none->isEof());
    QCOMPARE(none->recordCount(), 1);
    none->moveFirst();
    QCOMPARE(none->value(QStringLiteral("Description")).toString(), QStringLiteral("nine"));

    // Editing a key without a row fails as at the edit: before a bad value, and with nothing written.
    const qint64 rows = f.scalar("select count(*) from codeitems");
    auto missing = open("select * from codeitems where id = 40");
    // Neither edit() nor a good setValue has to notice that row 40 does not exist; update() must
    // report it, and must not pass over an update that changed nothing.
    missing->edit();
    missing->setValue(QStringLiteral("Description"), QStringLiteral("ghost"));
    QVERIFY_TROVELLA_ERROR(missing->update(), ErrorNumber::NoCurrentRecord, "");
    auto badValue = open("select * from codeitems where id = 40");
    badValue->edit();
    // The text "x" would normally raise a conversion error for ParentID. The missing row is the
    // earlier fault, so it is the one reported.
    QVERIFY_TROVELLA_ERROR(badValue->setValue(QStringLiteral("ParentID"), QStringLiteral("x")),
                           ErrorNumber::NoCurrentRecord, "");
    QCOMPARE(f.scalar("select count(*) from codeitems"), rows);

    // An edit of an existing row before any look-up writes it and keeps it current.
    auto edited = open("select * from codeitems where id = 2");
    edited->edit();
    edited->setValue(QStringLiteral("Description"), QStringLiteral("second"));
    edited->update();
    QCOMPARE(edited->recordCount(), 1);
    QCOMPARE(edited->value(QStringLiteral("Description")).toString(), QStringLiteral("second"));
    QCOMPARE(f.scalar("select count(*) from codeitems where Description = 'second'"), 1);
}

// fieldSize gives the length of a long value in bytes, whatever kind of value the column holds.
void tst_Database::longBinarySizeComesWithTheRow()
{
    LibraryFixture f;
    f.exec("insert into codefiles (codeid, description, file) values (1, 'blob', zeroblob(100000))");
    f.exec("insert into codefiles (codeid, description, file) values (1, 'null', null)");
    f.exec("insert into codefiles (codeid, description, file) values (1, 'text', 'h\xc3\xa9llo')");
    // Stores the value as text, not as binary. It has five characters but takes six bytes in
    // UTF-8, and the expected size is 6.
    f.exec("update codefiles set file = cast(x'68c3a96c6c6f' as text) where description = 'text'");
    f.exec("insert into codefiles (codeid, description, file) values (1, 'empty', x'')");
    auto set = f.db->openRecordset(QStringLiteral("select * from codefiles where codeid = 1"));
    QList<qint64> sizes;
    for (; !set->isEof(); set->moveNext())
        sizes << set->fieldSize(QStringLiteral("File"));
    // Null and an empty blob both report 0, so the size alone does not tell them apart.
    QCOMPARE(sizes, (QList<qint64>{100000, 0, 6, 0}));
}

// More columns than bits in the adapter's statement keys: every column can still be written, and two
// sets of columns never share a statement.
void tst_Database::wideTableWritesEveryColumn()
{
    LibraryFixture f;
    QStringList cols;
    // Together with id this makes 71 columns, more than a 64-bit key has bits.
    for (int i = 0; i < 70; ++i)
        cols << QStringLiteral("c%1 INTEGER").arg(i);
    f.exec(("create table wide (id INTEGER PRIMARY KEY, " + cols.join(QStringLiteral(", ")) + ")")
               .toUtf8()
               .constData());
    auto set = f.db->openRecordset(QStringLiteral("select * from wide where id = 0"));
    set->addNew();
    set->setValue(QStringLiteral("c0"), 1);
    set->setValue(QStringLiteral("c66"), 66);
    set->update();
    // c65 and c1 lie 64 columns apart, so a key that wrapped after 64 bits would take them for the
    // same set of columns and write the wrong one. The last two edits share c69 and differ only in
    // a low column.
    const QList<QStringList> edits = {{QStringLiteral("c65")},
                                      {QStringLiteral("c1")},
                                      {QStringLiteral("c1"), QStringLiteral("c69")},
                                      {QStringLiteral("c2"), QStringLiteral("c69")}};
    auto row = f.db->openRecordset(QStringLiteral("select * from wide where id = 1"));
    // Counts up before each write, so the values show which write came last: c65 gets 101, c1 gets
    // 102 and then 103, c69 gets 104 and then 106, and c2 gets 105.
    int n = 100;
    for (const QStringList& edit : edits) {
        row->edit();
        for (const QString& c : edit)
            row->setValue(c, ++n);
        row->update();
    }
    // c0 and c66 were set only at the insert. None of the four edits names them, so they must
    // still have their first values.
    QCOMPARE(f.scalar("select c0 from wide"), 1);
    QCOMPARE(f.scalar("select c66 from wide"), 66);
    QCOMPARE(f.scalar("select c65 from wide"), 101);
    QCOMPARE(f.scalar("select c1 from wide"), 103);
    QCOMPARE(f.scalar("select c2 from wide"), 105);
    QCOMPARE(f.scalar("select c69 from wide"), 106);
}

// Only a column declared exactly INTEGER PRIMARY KEY, with or without AUTOINCREMENT, is numbered
// by SQLite itself. For the other declarations the program has to supply the key. The last entry
// declares no type at all, and its row is given a readable name in place of the empty text.
void tst_Database::newRowsGetKeysWhateverTheKeyColumn_data()
{
    QTest::addColumn<QString>("id");
    for (const char* id : {"INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER PRIMARY KEY", "INT PRIMARY KEY",
                           "INT PRIMARY KEY UNIQUE", "COUNTER", "COUNTER UNIQUE", "INTEGER", "INTEGER UNIQUE",
                           "TEXT", "TEXT UNIQUE", "TEXT PRIMARY KEY", "LONG NOT NULL", ""})
        QTest::newRow(*id ? id : "no type") << QString::fromLatin1(id);
}

// A new item or bookmark has a key the program can use afterwards, whether or not the engine numbers
// the column: found, renamed, bookmarked and deleted by it, with no invisible row left behind.
void tst_Database::newRowsGetKeysWhateverTheKeyColumn()
{
    QFETCH(QString, id);
    LibraryFixture f;
    useKeyColumn(f, id);

    QStringList keys;
    // Two items and not one, because a fixed or reused key would only show up at the second
    // insert.
    for (const char* description : {"first", "second"}) {
        CCodeItem item;
        item.Initialise(f.db, QString());
        item.setDescription(QString::fromLatin1(description));
        item.Commit();
        // The key is read from the object right after Commit. It has to be a plain decimal number,
        // since that is the only form in which the program accepts a key later.
        QVERIFY2(decimalValue(item.Key()), qPrintable(QStringLiteral("key '%1'").arg(item.Key())));
        keys << item.Key();
    }
    // The new keys must differ from each other and from 7, the item that useKeyColumn put there.
    QVERIFY(keys[0] != keys[1] && !keys.contains(QStringLiteral("7")));

    // A fresh object finds the item by its key alone, which proves that the key reported is the
    // one stored in the table.
    CCodeItem found;
    found.Initialise(f.db, keys[0]);
    QCOMPARE(found.Description(), QStringLiteral("first"));
    found.setDescription(QStringLiteral("renamed"));
    found.Commit();
    QCOMPARE(f.scalar("select count(*) from codeitems where description = 'renamed'"), 1);

    CBookmark mark;
    mark.Initialise(f.db, QString());
    mark.setCodeItemKey(keys[0]);
    mark.setDescription(QStringLiteral("new mark"));
    mark.Commit();
    // Bookmarks have a key column of the same declaration; 3 is the bookmark already present.
    QVERIFY2(decimalValue(mark.Key()) && mark.Key() != QLatin1String("3"), qPrintable(mark.Key()));
    CBookmark again;
    again.Initialise(f.db, mark.Key());
    QCOMPARE(again.Description(), QStringLiteral("new mark"));
    QCOMPARE(again.CodeItemKey(), keys[0]);
    again.Delete();
    again.Commit();

    CCodeItem gone;
    gone.Initialise(f.db, keys[0]);
    gone.Delete();
    gone.Commit();
    // Item 7 and the two new ones, less the one deleted, leave two. The bookmarks are back to the
    // single one from the start.
    QCOMPARE(f.scalar("select count(*) from codeitems"), 2);
    QCOMPARE(f.scalar("select count(*) from bookmarks"), 1);
    // An insert into a column the engine does not number would leave a null here, a row that no
    // key could ever reach.
    QCOMPARE(f.scalar("select count(*) from codeitems where id is null or id = ''"), 0);
}

// Three ways in which no key can be found. In the first two the largest 64-bit number is taken, so
// there is no next one, whether it is stored as a number or as text. In the third a trigger
// replaces the new ID by a name, so what is in the row afterwards is no number.
void tst_Database::newRowWithoutUsableKeyIsRefused_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("setup");
    QTest::newRow("largest key taken") << "INTEGER"
                                       << "insert into CodeItems (ID) values (9223372036854775807)";
    QTest::newRow("largest key taken, as text")
        << "TEXT UNIQUE"
        << "insert into CodeItems (ID) values ('9223372036854775807')";
    QTest::newRow("a trigger writes a name") << "TEXT"
                                             << "create trigger named after insert on CodeItems begin "
                                                "update CodeItems set ID = 'K' || new.rowid where rowid = "
                                                "new.rowid; end";
}

// Where no key can be had the insert is refused with a message, and no row is left.
void tst_Database::newRowWithoutUsableKeyIsRefused()
{
    QFETCH(QString, id);
    QFETCH(QString, setup);
    LibraryFixture f;
    useKeyColumn(f, id);
    f.exec(setup.toUtf8().constData());
    const qint64 rows = f.scalar("select count(*) from codeitems");
    // The second attempt shows that the first failure left nothing behind, neither a row nor an
    // unfinished insert, that would make the next one behave differently.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CCodeItem item;
        item.Initialise(f.db, QString());
        item.setDescription(QStringLiteral("new"));
        QVERIFY_TROVELLA_ERROR(item.Commit(), 3027, "CCodeItem::InsertObject");
        QCOMPARE(f.scalar("select count(*) from codeitems"), rows);
    }
    // The library still takes other changes.
    CCodeItem seven;
    // Item 7 can still be changed, so the refused inserts have not left the connection in a state
    // where writing is blocked.
    seven.Initialise(f.db, QStringLiteral("7"));
    seven.setDescription(QStringLiteral("still seven"));
    seven.Commit();
    QCOMPARE(f.scalar("select count(*) from codeitems where description = 'still seven'"), 1);
}

void tst_Database::failedInsertLeavesNoRow()
{
    LibraryFixture f;
    auto set = f.db->openRecordset(QStringLiteral("select * from codefiles where id = 0"));
    set->addNew();
    set->setValue(QStringLiteral("codeid"), 1);
    // One character over the 50 that the column allows. The message has to name that limit, so
    // that the user knows what to shorten.
    set->setValue(QStringLiteral("description"), QString(51, QLatin1Char('d')));
    try {
        set->update();
        QFAIL("a 51-character description was stored");
    } catch (const TrovellaError& e) {
        QVERIFY2(e.description().contains(QLatin1String("50")), qPrintable(e.description()));
    }
    QCOMPARE(f.scalar("select count(*) from codefiles"), 0);

    // Also when the row had already been written to stream a long value into it.
    set->addNew();
    set->setValue(QStringLiteral("codeid"), 1);
    set->setValue(QStringLiteral("description"), QStringLiteral("short"));
    set->reserveLongBinary(QStringLiteral("file"), 10);
    set->appendChunk(QStringLiteral("file"), QByteArray(4, 'x'));
    QVERIFY_TROVELLA_ERROR(set->update(), SQLITE_IOERR_SHORT_READ, ""); // 6 bytes short
    QCOMPARE(f.scalar("select count(*) from codefiles"), 0);

    set->addNew();
    set->setValue(QStringLiteral("description"), QStringLiteral("dropped"));
    set->reserveLongBinary(QStringLiteral("file"), 3);
    // Destroys the set while its add is still open. The long value had already been reserved, so
    // the destructor has to drop whatever had been written for it.
    set.reset(); // closed in the middle: no row
    QCOMPARE(f.scalar("select count(*) from codefiles"), 0);
}

// The same failure inside a transaction of the caller: only the insert that failed may be undone,
// not the caller's earlier work and not the transaction itself.
void tst_Database::failedInsertInsideTransactionLeavesNoRow()
{
    LibraryFixture f;
    f.db->beginTrans();
    addItem(f, QStringLiteral("kept"));
    {
        auto set = f.db->openRecordset(QStringLiteral("select * from codefiles where id = 0"));
        set->addNew();
        set->setValue(QStringLiteral("description"), QStringLiteral("ok"));
        set->reserveLongBinary(QStringLiteral("file"), 2);
        set->appendChunk(QStringLiteral("file"), "ab");
        // The long value is already written when the description is replaced by one of 60
        // characters, so the failure comes late, at update(), and there is a row to take back.
        set->setValue(QStringLiteral("description"), QString(60, QLatin1Char('x')));
        QVERIFY_TROVELLA_ERROR(set->update(), SQLITE_CONSTRAINT_CHECK, "");
    }
    // The transaction is still open and can be committed. Had the failure rolled all of it back,
    // "kept" would be lost and the commit would fail.
    QVERIFY(f.db->inTransaction());
    f.db->commitTrans();
    QCOMPARE(f.scalar("select count(*) from codefiles"), 0);
    QCOMPARE(f.scalar("select count(*) from codeitems"), 1);
}

// Each way of naming a table, whether opened directly, queried as a dynaset or a snapshot, or
// given to execute(), reports a missing one with the same number, so callers can test for that one
// case.
void tst_Database::missingTableIs3078()
{
    LibraryFixture f;
    QVERIFY_TROVELLA_ERROR(f.db->openTable(QStringLiteral("nosuchtable")), ErrorNumber::TableNotFound, "");
    QVERIFY_TROVELLA_ERROR(f.db->openRecordset(QStringLiteral("select * from nosuchtable where id = 1")),
                           ErrorNumber::TableNotFound, "");
    QVERIFY_TROVELLA_ERROR(
        f.db->openRecordset(QStringLiteral("select version from nosuchtable"), DbRecordsetKind::Snapshot),
        ErrorNumber::TableNotFound, "");
    QVERIFY_TROVELLA_ERROR(f.db->execute(QStringLiteral("delete from nosuchtable where id = 1")),
                           ErrorNumber::TableNotFound, "");
    // Other failures keep SQLite's own number.
    QVERIFY_TROVELLA_ERROR(
        f.db->openRecordset(QStringLiteral("select nosuchcolumn from codeitems"), DbRecordsetKind::Snapshot),
        SQLITE_ERROR, "Database");
    auto table = f.db->openTable(QStringLiteral("CODEFILES"));
    QVERIFY(table->isEof());
}

void tst_Database::transactions()
{
    LibraryFixture f;
    QVERIFY(!f.db->inTransaction());
    // Without a transaction open there is nothing to commit, and the call says so with 3034.
    QVERIFY_TROVELLA_ERROR(f.db->commitTrans(), 3034, "");
    f.db->beginTrans();
    QVERIFY(f.db->inTransaction());
    addItem(f, QStringLiteral("rolled back"));
    f.db->rollback();
    QVERIFY(!f.db->inTransaction());
    QCOMPARE(f.scalar("select count(*) from codeitems"), 0);

    f.db->beginTrans();
    addItem(f, QStringLiteral("outer"));
    // Transactions nest. The rollback ends only the inner one and takes its item back; the outer
    // one stays open, and its commit keeps "outer", so one row remains.
    f.db->beginTrans();
    addItem(f, QStringLiteral("inner, rolled back"));
    f.db->rollback();
    f.db->commitTrans();
    QCOMPARE(f.scalar("select count(*) from codeitems"), 1);
}

// The guard rolls back in its destructor unless commit() was called, so an exception or an early
// return between the two undoes the work.
void tst_Database::transactionGuardRollsBack()
{
    LibraryFixture f;
    {
        DbTransaction trans(*f.db);
        addItem(f, QStringLiteral("gone"));
    }
    QVERIFY(!f.db->inTransaction());
    QCOMPARE(f.scalar("select count(*) from codeitems"), 0);
    {
        DbTransaction trans(*f.db);
        addItem(f, QStringLiteral("kept"));
        trans.commit();
    }
    QCOMPARE(f.scalar("select count(*) from codeitems"), 1);
}

// A long value is written and read in pieces: its size is reserved first, the chunks follow in
// order, and update() finishes the row.
void tst_Database::longBinaryStreams()
{
    LibraryFixture f;
    QByteArray bytes(40000, Qt::Uninitialized);
    // Runs through all 256 byte values, zero included, so code that treated the data as text and
    // stopped at a zero would be noticed.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    auto set = f.db->openRecordset(QStringLiteral("select * from codefiles where id = 0"));
    set->addNew();
    set->setValue(QStringLiteral("codeid"), 1);
    set->setValue(QStringLiteral("description"), QStringLiteral("f"));
    set->reserveLongBinary(QStringLiteral("File"), bytes.size());
    // The 40000 bytes go in as 16384, 16384 and 7232; mid() shortens the last piece by itself.
    for (int off = 0; off < bytes.size(); off += 16384)
        set->appendChunk(QStringLiteral("File"), bytes.mid(off, 16384));
    // The reserved size is a hard limit: one byte more is refused with SQLITE_RANGE. The refusal
    // does not harm the data already there, as the update that follows succeeds.
    QVERIFY_TROVELLA_ERROR(set->appendChunk(QStringLiteral("File"), "x"), SQLITE_RANGE, "");
    set->update();
    set->moveToLastModified();
    QCOMPARE(set->fieldSize(QStringLiteral("file")), bytes.size());
    QByteArray back;
    for (qint64 off = 0; off < bytes.size(); off += 16384)
        back += set->getChunk(QStringLiteral("file"), off, 16384);
    QCOMPARE(back, bytes);
    // Reading from just past the last byte gives an empty result and no error, so a reader may
    // loop until nothing comes.
    QVERIFY(set->getChunk(QStringLiteral("file"), bytes.size(), 10).isEmpty());

    // Statement 16 lists files without reading their bytes; the size comes from the row header.
    auto list = f.db->openRecordset(QStringLiteral("select * from codefiles where codeid = 1"));
    QCOMPARE(list->recordCount(), 1);
    QCOMPARE(list->fieldSize(QStringLiteral("File")), bytes.size());
    QCOMPARE(list->value(QStringLiteral("description")).toString(), QStringLiteral("f"));
}

void tst_Database::longBinaryOverLimitRefused()
{
    LibraryFixture f;
    // Lowers the limit for this connection alone, so the refusal can be tested with 1001 bytes and
    // no huge file is needed.
    sqlite3_limit(f.db->handle(), SQLITE_LIMIT_LENGTH, 1000);
    auto set = f.db->openRecordset(QStringLiteral("select * from codefiles where id = 0"));
    set->addNew();
    set->setValue(QStringLiteral("description"), QStringLiteral("big"));
    try {
        // The size is checked when it is reserved, before any data has been handed over, so a file
        // that is too large costs no copying.
        set->reserveLongBinary(QStringLiteral("file"), 1001);
        QFAIL("over the limit was accepted");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), ErrorNumber::FileTooLarge);
        QVERIFY(e.description().contains(QLatin1String("too large")));
    }
    set->cancelUpdate();
    QCOMPARE(f.scalar("select count(*) from codefiles"), 0);
}

void tst_Database::createTableTypes()
{
    LibraryFixture f;
    // B, the long binary column, is declared before D here; the check below expects it after D.
    f.db->createTable({QStringLiteral("T"),
                       {{QStringLiteral("ID"), DbType::Long, 0, DbAutoIncrField},
                        {QStringLiteral("N"), DbType::Long, 0, 0},
                        {QStringLiteral("S"), DbType::Text, 3, 0},
                        {QStringLiteral("B"), DbType::LongBinary, 0, 0},
                        {QStringLiteral("D"), DbType::Date, 0, 0}}});
    auto info = f.db->openRecordset(QStringLiteral("select name, type, pk from pragma_table_info('T')"),
                                    DbRecordsetKind::Snapshot);
    QStringList got;
    for (; !info->isEof(); info->moveNext())
        got << info->value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                   info->value(QStringLiteral("type")).toString() + QLatin1Char(' ') +
                   info->value(QStringLiteral("pk")).toString();
    // The long binary column goes last, so that it can be streamed into its row.
    QCOMPARE(got, QStringList({"ID INTEGER 1", "N INTEGER 0", "S TEXT 0", "D DATETIME 0", "B BLOB 0"}));
    // An integer primary key is the row's own number and needs no index. A primary key of another
    // kind would have brought an automatic one.
    QCOMPARE(f.scalar("select count(*) from sqlite_schema where type = 'index' and tbl_name = 'T'"), 0);
    // The name differs from T only in case and still counts as taken.
    QVERIFY_TROVELLA_ERROR(
        f.db->createTable({QStringLiteral("t"), {{QStringLiteral("x"), DbType::Long, 0, 0}}}), SQLITE_ERROR,
        "");
}

void tst_Database::compactDatabase()
{
    LibraryFixture f;
    addItem(f, QStringLiteral("kept"));
    // Closed first, so the copy works from the finished file with no connection of this process
    // left on it.
    f.db->close();
    const QString dst = f.dir.filePath(QStringLiteral("codebackup.mdb"));
    DbConnection::compactDatabase(f.path, dst);
    {
        auto copy = DbConnection::open(dst);
        auto set = copy->openRecordset(QStringLiteral("select * from codeitems where id = 1"));
        QCOMPARE(set->value(QStringLiteral("description")).toString(), QStringLiteral("kept"));
    }
    // The block above has closed the copy, so these are its final bytes. They are the reference
    // for showing that a refused second copy changes nothing.
    const QByteArray before = [&] {
        QFile d(dst);
        d.open(QIODevice::ReadOnly);
        return d.readAll();
    }();
    QVERIFY_TROVELLA_ERROR(DbConnection::compactDatabase(f.path, dst), 3204, "");
    QFile d(dst);
    QVERIFY(d.open(QIODevice::ReadOnly));
    QCOMPARE(d.readAll(), before); // an existing destination is never touched
    // The source is checked before the destination is created, so a missing source leaves no empty
    // x.mdb behind.
    QVERIFY_TROVELLA_ERROR(DbConnection::compactDatabase(f.dir.filePath(QStringLiteral("missing.mdb")),
                                                         f.dir.filePath(QStringLiteral("x.mdb"))),
                           ErrorNumber::FileNotFound, "");
    QVERIFY(!QFileInfo::exists(f.dir.filePath(QStringLiteral("x.mdb"))));
}

// With a umask of 0 nothing is masked out for the program, so it must keep the extra bits away
// itself. With 077 the system strips the bits for group and others from new files, so a library of
// mode 0644 gets its mode back only if it is set explicitly.
void tst_Database::copiesAreNoMoreReadableThanTheLibrary_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("umask");
    QTest::newRow("private, usual umask") << 0600 << 022;
    QTest::newRow("private, open umask") << 0600 << 0;
    QTest::newRow("group may read") << 0640 << 0;
    QTest::newRow("all may read, strict umask") << 0644 << 077;
}

// The start-up copy and the compacted library have the library's permission bits, from the moment the
// engine first opens them.
void tst_Database::copiesAreNoMoreReadableThanTheLibrary()
{
    QFETCH(int, mode);
    QFETCH(int, umask);
    LibraryFixture f;
    addItem(f, QStringLiteral("one"));
    f.db->close();
    QVERIFY(::chmod(QFile::encodeName(f.path).constData(), mode_t(mode)) == 0);
    // The umask belongs to the whole process, so the old one is kept and put back once the copies
    // are made; otherwise later tests would create their files under it.
    const mode_t oldMask = ::umask(mode_t(umask));
    const QString copy = f.dir.filePath(QStringLiteral("codebackup.mdb"));
    QList<int> copyModes;
    QList<int> scratchModes;
    {
        // The pattern matches the destination of the copy. The watch has to exist before
        // compactDatabase runs, or the first open, the one that creates the file, would be missed.
        ModeWatch watch("codebackup");
        DbConnection::compactDatabase(f.path, copy);
        copyModes = ModeWatch::modes;
    }
    {
        // For the compaction in place the file to watch is the scratch copy, which holds the whole
        // library for a while and would expose it just as much.
        ModeWatch watch("dbbackup");
        DbConnection::compactInPlace(f.path, f.dir.filePath(QStringLiteral("dbbackup.mdb")));
        scratchModes = ModeWatch::modes;
    }
    ::umask(oldMask);
    const auto modeOf = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    QCOMPARE(modeOf(copy), mode);
    QCOMPARE(modeOf(f.path), mode);
    // Without this the loop below would also pass if the pattern had matched no file.
    QVERIFY(!copyModes.isEmpty() && !scratchModes.isEmpty());
    // Each mode seen may have fewer bits than the library's but none beyond them. For a library of
    // mode 0640 a file at 0600 passes, while 0644 fails because 0644 & ~0640 leaves 04.
    for (const int seen : copyModes + scratchModes)
        QVERIFY2((seen & ~mode) == 0, qPrintable(QString::number(seen, 8)));
    QCOMPARE(
        DbConnection::open(copy)->openRecordset(QStringLiteral("select * from codeitems"))->recordCount(), 1);
}

void tst_Database::compactInPlaceKeepsOneCopy()
{
    LibraryFixture f;
    // Filling a table and dropping it leaves about 300000 bytes of free pages in the file, since
    // SQLite keeps such pages for reuse and does not shrink the file. This is the space the
    // compaction has to give back.
    f.exec("create table Filler (x BLOB)");
    f.exec("insert into Filler values (zeroblob(300000))");
    addItem(f, QStringLiteral("kept"));
    f.exec("drop table Filler");
    f.db->close();
    const qint64 before = QFileInfo(f.path).size();
    const QString scratch = f.dir.filePath(QStringLiteral("dbbackup.mdb"));
    DbConnection::compactInPlace(f.path, scratch);
    QVERIFY(QFileInfo(f.path).size() < before);
    QVERIFY(!QFileInfo::exists(scratch));
    {
        auto db = DbConnection::open(f.path);
        auto set = db->openRecordset(QStringLiteral("select * from codeitems where id = 1"));
        QCOMPARE(set->value(QStringLiteral("description")).toString(), QStringLiteral("kept"));
    }

    // A scratch file already there may be someone's only copy: it is left alone.
    QFile old(scratch);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("precious");
    old.close();
    // Returns without an error although the scratch name is taken. The check on the folder below
    // expects just the library and the old scratch file, so no other temporary file may remain
    // either.
    DbConnection::compactInPlace(f.path, scratch);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("precious"));
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Locked by another connection: fails, library untouched.
    auto other = DbConnection::open(f.path);
    // An uncommitted delete holds the write lock. The compaction must fail with SQLITE_BUSY, not
    // copy around it, and must take its scratch file away again.
    other->beginTrans();
    other->execute(QStringLiteral("delete from codeitems where id = 1"));
    QVERIFY_TROVELLA_ERROR(DbConnection::compactInPlace(f.path, f.dir.filePath(QStringLiteral("s2.mdb"))),
                           SQLITE_BUSY, "");
    QVERIFY(!QFileInfo::exists(f.dir.filePath(QStringLiteral("s2.mdb"))));
    other->rollback();
    other->close();
    auto db = DbConnection::open(f.path);
    // The rollback brought item 1 back. Had the library been replaced in the meantime, the other
    // connection would have been working on a file no longer at this path.
    QCOMPARE(db->openRecordset(QStringLiteral("select * from codeitems where id = 1"))->recordCount(), 1);
}

void tst_Database::compactInPlaceKeepsTheFilesOwnerAndNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a second hard link") << "link";
    QTest::newRow("another user's library") << "owner";
    QTest::newRow("another group, private mode") << "group";
}

// A library of user A in a shared group, compacted by user B, became B's and A could no longer write it;
// a hard link to it kept the old file. The compacted library is the same file, or one with the same
// owner, group and mode.
void tst_Database::compactInPlaceKeepsTheFilesOwnerAndNames()
{
    QFETCH(QString, kind);
    // Giving a file to another user or group takes root rights, so those two rows are skipped for
    // ordinary users; the hard link row runs for everyone.
    if (kind != QLatin1String("link") && ::geteuid() != 0)
        QSKIP("needs root to give the library another owner or group");
    LibraryFixture f;
    f.exec("create table Filler (x BLOB)");
    f.exec("insert into Filler values (zeroblob(300000))");
    addItem(f, QStringLiteral("kept"));
    f.exec("drop table Filler");
    f.db->close();
    const QByteArray lib = QFile::encodeName(f.path);
    const QString link = f.dir.filePath(QStringLiteral("link.mdb"));
    if (kind == QLatin1String("link")) {
        QCOMPARE(::link(lib.constData(), QFile::encodeName(link).constData()), 0);
    } else if (kind == QLatin1String("owner")) {
        QCOMPARE(::chown(lib.constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(lib.constData(), 0664), 0);
    } else {
        // The owner stays the same here and only the group differs. With mode 0640 the wrong group
        // would shut out those who could read the library before.
        QCOMPARE(::chown(lib.constData(), ::geteuid(), 65534), 0);
        QCOMPARE(::chmod(lib.constData(), 0640), 0);
    }
    struct stat before;
    QCOMPARE(::stat(lib.constData(), &before), 0);
    DbConnection::compactInPlace(f.path, f.dir.filePath(QStringLiteral("dbbackup.mdb")));
    struct stat after;
    QCOMPARE(::stat(lib.constData(), &after), 0);
    // Shows that the compaction did run. Had it simply given up on such a file, the owner and mode
    // checks below would hold without proving anything.
    QVERIFY(after.st_size < before.st_size);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    if (kind == QLatin1String("link")) {
        struct stat other;
        QCOMPARE(::stat(QFile::encodeName(link).constData(), &other), 0);
        // The same inode number means that the second name still leads to the compacted file.
        // Putting a new file in the library's place would leave the link on the old one, and the
        // link count would fall to 1.
        QCOMPARE(other.st_ino, after.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
    }
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
             kind == QLatin1String("link") ? 2 : 1);
    auto db = DbConnection::open(f.path);
    auto set = db->openRecordset(QStringLiteral("select * from codeitems where id = 1"));
    QCOMPARE(set->value(QStringLiteral("description")).toString(), QStringLiteral("kept"));
}

void tst_Database::compactInPlaceKilledAnywhereLeavesLibraryWhole()
{
    LibraryFixture f;
    {
        auto set = f.db->openRecordset(QStringLiteral("select * from codeitems where id = 0"));
        // One transaction for the 400 rows, committed below. With 20000 characters each they make
        // a library of about 8 MB, so the compaction takes long enough for the later kills to fall
        // in the middle of it.
        DbTransaction trans(*f.db);
        for (int i = 0; i < 400; ++i) {
            set->addNew();
            set->setValue(QStringLiteral("Description"), QStringLiteral("item %1").arg(i));
            set->setValue(QStringLiteral("Code"), QString(20000, QLatin1Char('a' + i % 26)));
            set->update();
        }
        trans.commit();
    }
    f.db->close();
    // The process is killed at spread-out moments of the compaction; whatever moment it is, the library
    // under its own name is complete.
    for (int delayUs : {0, 500, 2000, 5000, 10000, 20000, 40000, 80000, 160000}) {
        const QString scratch = f.dir.filePath(QStringLiteral("dbbackup.mdb"));
        // A killed child may leave its scratch file behind. compactInPlace does not touch a
        // scratch file it finds, so without this removal the following rounds would test nothing.
        QFile::remove(scratch);
        // The library was closed above, so no SQLite connection is carried over the fork, which
        // SQLite does not allow.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The child leaves through _exit in either case, so it does not run the destructors it
            // inherited; the fixture's would delete the temporary folder the parent still needs.
            try {
                DbConnection::compactInPlace(f.path, scratch);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::usleep(useconds_t(delayUs));
        ::kill(child, SIGKILL);
        // The status is not looked at, since the child may have finished, failed or been killed.
        // Waiting is what matters: only when the child is gone are its locks released and the file
        // at rest.
        int status = 0;
        ::waitpid(child, &status, 0);
        auto db = DbConnection::open(f.path);
        // An intact database returns the single row "ok". The count and total length below add
        // that no item is missing or cut short: 400 times 20000 characters.
        auto check = db->openRecordset(QStringLiteral("pragma integrity_check"), DbRecordsetKind::Snapshot);
        QCOMPARE(check->value(QStringLiteral("integrity_check")).toString(), QStringLiteral("ok"));
        auto count =
            db->openRecordset(QStringLiteral("select count(*) as n, sum(length(Code)) as l from codeitems"),
                              DbRecordsetKind::Snapshot);
        QCOMPARE(count->value(QStringLiteral("n")).toInt(), 400);
        QCOMPARE(count->value(QStringLiteral("l")).toLongLong(), 400LL * 20000);
    }
}

// Either of two conditions makes a compaction worth while: more than 1% of the file is free, or at
// least 1 MB is. The rows cover neither, the first alone, again neither with a larger file, and
// the second alone.
void tst_Database::compactInPlaceRunsOnlyWhenItPays_data()
{
    QTest::addColumn<int>("keptBytes");  // a row that stays
    QTest::addColumn<int>("freedBytes"); // a row added and deleted again
    QTest::addColumn<bool>("compacts");
    QTest::newRow("nothing freed") << 0 << 0 << false;
    QTest::newRow("a small library, over 1% freed") << 0 << (200 << 10) << true;
    // 130 KB freed in a file of 25 MB is about 0.5%, which is below both limits.
    QTest::newRow("under 1% and under 1 MB freed") << (25 << 20) << (130 << 10) << false;
    // 1100 KB is just over 1 MB but only about 0.98% of 110 MB, so here the absolute limit decides
    // alone.
    QTest::newRow("1 MB freed, under 1%") << (110 << 20) << (1100 << 10) << true;
}

// Closing a library that changed little must not rewrite it; one with space to give back is compacted.
void tst_Database::compactInPlaceRunsOnlyWhenItPays()
{
    QFETCH(int, keptBytes);
    QFETCH(int, freedBytes);
    QFETCH(bool, compacts);
    LibraryFixture f;
    addItem(f, QStringLiteral("kept"));
    if (keptBytes > 0)
        f.exec(QByteArray("insert into CodeFiles (CodeID, File) values (1, zeroblob(" +
                          QByteArray::number(keptBytes) + "))")
                   .constData());
    if (freedBytes > 0) {
        // The row is deleted again straight away, which turns its pages into free ones. Its CodeID
        // of 2 keeps the row that stays, with CodeID 1, out of the delete.
        f.exec(QByteArray("insert into CodeFiles (CodeID, File) values (2, zeroblob(" +
                          QByteArray::number(freedBytes) + "))")
                   .constData());
        f.exec("delete from CodeFiles where CodeID = 2");
    }
    // Taken while the connection is open, so it names the file actually in use and not whatever
    // lies at the path later.
    const DbFileIdentity opened = f.db->fileIdentity();
    f.db->close();
    const qint64 sizeBefore = QFileInfo(f.path).size();
    const qint64 reclaimable = DbConnection::reclaimableBytes(f.path);
    // Any freed space is reported, even where it is too little to pay; the decision itself is
    // checked on the next line.
    QCOMPARE(reclaimable > 0, freedBytes > 0);
    QCOMPARE(DbConnection::compactionWouldPay(f.path), compacts);
    const QString scratch = f.dir.filePath(QStringLiteral("dbbackup.mdb"));
    // The return value tells whether a compaction took place, and it must agree with the forecast
    // above.
    QCOMPARE(DbConnection::compactInPlace(f.path, scratch, opened, DbConnection::CompactWhen::WhenItPays),
             compacts);
    // An ordinary library with a single name is compacted by putting a new file in its place, so
    // its identity changes exactly when a compaction ran.
    QCOMPARE(*DbDetail::identityAt(f.path) != opened, compacts);
    if (compacts)
        QVERIFY(QFileInfo(f.path).size() <= sizeBefore - reclaimable);
    else
        QCOMPARE(QFileInfo(f.path).size(), sizeBefore);
    QCOMPARE(
        DbConnection::open(f.path)->openRecordset(QStringLiteral("select * from codeitems"))->recordCount(),
        1);
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(f.path).fileName()});
    // The replaced file is let go of in the background, but let go of: no descriptor of it stays open.
    const auto holdsDeletedFile = [] {
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(fds.filePath(fd)).endsWith(QLatin1String(" (deleted)")))
                return true;
        return false;
    };
    // The file is closed in the background, so the check is repeated for a while and fails only if
    // the descriptor never goes away.
    QTRY_VERIFY(!holdsDeletedFile());
}

// What the header tells: its free pages; nothing when a journal not yet rolled back may change them.
void tst_Database::reclaimableBytesFromTheHeader()
{
    LibraryFixture f;
    addItem(f, QStringLiteral("kept"));
    QCOMPARE(DbConnection::reclaimableBytes(f.path), qint64(0));
    f.exec("insert into CodeFiles (CodeID, File) values (2, zeroblob(100000))");
    f.exec("delete from CodeFiles");
    const qint64 pageSize = f.scalar("pragma page_size");
    // The answer must agree with SQLite's own count of free pages times the page size.
    QCOMPARE(DbConnection::reclaimableBytes(f.path), f.scalar("pragma freelist_count") * pageSize);
    // Two pages of tolerance, because a part of the value may lie in the row's own page and the
    // last page is not full.
    QVERIFY(DbConnection::reclaimableBytes(f.path) >= 100000 - 2 * pageSize);
    f.db->close();

    // A file of this name beside the library is what a crashed write leaves. The header can then
    // not be relied on, so the answer is -1, meaning unknown, as distinct from 0 for nothing to
    // reclaim.
    QFile journal(f.path + QStringLiteral("-journal"));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.write(QByteArray(512, '\x01'));
    journal.close();
    QCOMPARE(DbConnection::reclaimableBytes(f.path), qint64(-1));
    // When the free space is unknown the answer is yes, so the compaction is not skipped on the
    // strength of a header that may be out of date.
    QVERIFY(DbConnection::compactionWouldPay(f.path));
    QVERIFY(journal.remove());

    const QString text = f.dir.filePath(QStringLiteral("notes.txt"));
    QFile notes(text);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write(QByteArray(200, 'x'));
    notes.close();
    // A file that is not a database, a missing one and a folder all give -1 and raise no error.
    for (const QString& path : {text, f.dir.filePath(QStringLiteral("missing.mdb")), f.dir.path()})
        QCOMPARE(DbConnection::reclaimableBytes(path), qint64(-1));
}

void tst_Database::copiesOfACrashedLibraryAreRolledBack_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("start-up copy") << false;
    QTest::newRow("compaction in place") << true;
}

// A process that dies in the middle of a write leaves a hot journal. Both copies let the engine roll it
// back first, as the open does, and copy the library as it was before that write.
void tst_Database::copiesOfACrashedLibraryAreRolledBack()
{
    QFETCH(bool, inPlace);
    LibraryFixture f;
    for (int i = 0; i < 40; ++i)
        addItem(f, QStringLiteral("item %1").arg(i));
    // Gives each of the 40 items a known code of 4000 zeros. It is the state the copies must show,
    // and it is easy to recognise in a query.
    f.exec("update codeitems set code = hex(zeroblob(2000))");
    f.db->close();
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A small cache makes the engine write changed pages into the file before the commit.
        sqlite3* db = nullptr;
        // The child uses SQLite directly and leaves through _exit with the transaction open and
        // the connection not closed, so nobody tidies up the journal, just as after a crash.
        sqlite3_open_v2(QFile::encodeName(f.path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "PRAGMA cache_size=2; BEGIN; update codeitems set code = hex(randomblob(3000))",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const QString journal = f.path + QStringLiteral("-journal");
    // Without a journal the copies would have nothing to roll back, and the test would pass
    // without testing anything.
    QVERIFY2(QFileInfo(journal).size() > 0, "no hot journal was left");

    const QString copy = f.dir.filePath(QStringLiteral("codebackup.mdb"));
    if (inPlace)
        DbConnection::compactInPlace(f.path, f.dir.filePath(QStringLiteral("dbbackup.mdb")));
    else
        DbConnection::compactDatabase(f.path, copy);
    // The journal is gone because the engine played it back into the library; only then did the
    // copy read from it.
    QVERIFY(!QFileInfo::exists(journal));
    auto db = DbConnection::open(inPlace ? f.path : copy);
    // The comparison gives 1 for each row that has its old code, so the sum counts the rows
    // restored. A copy taken without the rollback would contain random codes and fall short of 40.
    auto check = db->openRecordset(QStringLiteral("select count(*) as n, sum(code = hex(zeroblob(2000))) as "
                                                  "same from codeitems"),
                                   DbRecordsetKind::Snapshot);
    QCOMPARE(check->value(QStringLiteral("n")).toInt(), 40);
    QCOMPARE(check->value(QStringLiteral("same")).toInt(), 40);
}

// moved tells what is put at the library's path after it was closed, and empty means nothing. With
// an identity, any other file is refused; without one, a database that is not a library still is.
void tst_Database::compactInPlaceTouchesOnlyTheFileOpened_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<bool>("withIdentity");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the library itself") << "" << true << false;
    QTest::newRow("the library itself, no identity") << "" << false << false;
    QTest::newRow("another library moved in") << "library" << true << true;
    QTest::newRow("another program's database moved in") << "database" << true << true;
    QTest::newRow("another program's database, no identity") << "database" << false << true;
    // Nothing to reclaim in the file moved in: the check comes before the decision all the same.
    QTest::newRow("another library moved in, compacting when it pays")
        << "library, when it pays" << true << true;
}

// While the program runs another file is moved to the library's path; the exit compaction must not
// rewrite it, and leaves no scratch behind.
void tst_Database::compactInPlaceTouchesOnlyTheFileOpened()
{
    QFETCH(QString, moved);
    QFETCH(bool, withIdentity);
    QFETCH(bool, refused);
    LibraryFixture f;
    addItem(f, QStringLiteral("one"));
    // Recorded while the library is open. It is what lets the compaction see later that the path
    // leads to a different file.
    const DbFileIdentity opened = f.db->fileIdentity();
    f.db->close();
    const QString other = f.dir.filePath(QStringLiteral("other.db"));
    const bool whenItPays = moved.endsWith(QLatin1String("when it pays"));
    if (moved.startsWith(QLatin1String("library"))) {
        QVERIFY(LibrarySchema::createEmptyLibrary(other));
    } else if (moved == QLatin1String("database")) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(other).constData(), &db), SQLITE_OK);
        // A sound SQLite database with a deleted row, so being a valid database is not enough to
        // be accepted.
        QCOMPARE(sqlite3_exec(db,
                              "create table invoices (id integer primary key, amount real); insert into "
                              "invoices (amount) values (1), (2); delete from invoices where id = 1",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
    }
    // rename() replaces the library in one step: the path stays the same while the file behind it
    // is another.
    if (!moved.isEmpty())
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(f.path).constData()) == 0);
    const QByteArray before = [&] {
        QFile file(f.path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString scratch = f.dir.filePath(QStringLiteral("dbbackup.mdb"));
    const auto compact = [&] {
        if (withIdentity)
            DbConnection::compactInPlace(f.path, scratch, opened,
                                         whenItPays ? DbConnection::CompactWhen::WhenItPays
                                                    : DbConnection::CompactWhen::Always);
        else
            DbConnection::compactInPlace(f.path, scratch);
    };
    if (refused) {
        try {
            compact();
            QFAIL("a file other than the library opened was compacted");
        } catch (const TrovellaError& e) {
            // The message has to name the file, since the user will see it when leaving the
            // program.
            QVERIFY2(e.description().contains(QFileInfo(f.path).fileName()), qPrintable(e.description()));
        }
        QFile file(f.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte by byte with what was read before the attempt, because even a
        // harmless-looking rewrite of a foreign file counts as a failure here.
        QCOMPARE(file.readAll(), before);
    } else {
        compact();
        QCOMPARE(DbConnection::open(f.path)
                     ->openRecordset(QStringLiteral("select * from codeitems"), DbRecordsetKind::Snapshot)
                     ->value(QStringLiteral("Description"))
                     .toString(),
                 QStringLiteral("one"));
    }
    // Only the library's own name may be left in the folder, after a refusal as well as after a
    // compaction.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(f.path).fileName()});
}

void tst_Database::openRefusesBadFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("says"); // the whole description, the path's place as %1; empty: any
    QTest::newRow("missing") << "missing" << int(ErrorNumber::FileNotFound) << QString();
    QTest::newRow("missing folder") << "missing folder" << int(ErrorNumber::FileNotFound) << QString();
    QTest::newRow("folder") << "folder" << int(SQLITE_CANTOPEN) << QString();
    // A plain sentence with what to do, not "(not a database file)".
    QTest::newRow("empty file") << "empty" << int(SQLITE_NOTADB)
                                << "The file '%1' is empty, so it is not a Trovella library. Open a library "
                                   "file (.mdb), or make a new one with File > New Trovella Database.";
    QTest::newRow("text file") << "text" << int(SQLITE_NOTADB)
                               << "The file '%1' is not a Trovella library: it holds something other than a "
                                  "database. Open a library file (.mdb), or make a new one with File > New "
                                  "Trovella Database.";
    QTest::newRow("cut in half") << "cut" << int(SQLITE_CORRUPT) << QString();
}

void tst_Database::openRefusesBadFiles()
{
    // A plain temporary folder and not the library fixture, because most of these cases need a
    // path with no library at it.
    QFETCH(QString, kind);
    QFETCH(int, number);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("lib.mdb"));
    if (kind == QLatin1String("missing folder"))
        path = dir.filePath(QStringLiteral("nofolder/lib.mdb"));
    else if (kind == QLatin1String("folder"))
        QDir(dir.path()).mkdir(QStringLiteral("lib.mdb"));
    else if (kind == QLatin1String("empty") || kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("text"))
            file.write(QByteArray("Just some notes, not a library at all.\n").repeated(10));
    } else if (kind == QLatin1String("cut")) {
        QVERIFY(LibrarySchema::createEmptyLibrary(path));
        {
            // The inner block closes the connection before the file is cut, so all 50 rows are in
            // it. They make it large enough that the half removed contains pages the rest refers
            // to.
            auto db = DbConnection::open(path);
            db->execute(QStringLiteral("select * from codeitems"));
            auto set = db->openRecordset(QStringLiteral("select * from codeitems where id = 0"));
            for (int i = 0; i < 50; ++i) {
                set->addNew();
                set->setValue(QStringLiteral("code"), QString(2000, QLatin1Char('c')));
                set->update();
            }
        }
        QFile file(path);
        QVERIFY(file.resize(file.size() / 2));
    }
    // Stays empty for a missing file and for a folder, which cannot be read; those are checked
    // differently at the end.
    const QByteArray before = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    try {
        DbConnection::open(path);
        QFAIL("a bad file was opened");
    } catch (const TrovellaError& e) {
        // SQLite's extended codes carry the general code in their low eight bits, so the mask lets
        // a more specific variant of the expected error pass.
        QCOMPARE(e.number() & 0xff, number & 0xff);
        QVERIFY2(e.description().contains(QFileInfo(path).fileName()), qPrintable(e.description()));
        if (!says.isEmpty()) {
            // Compares the text before and after the marker and skips the marker's two characters.
            // The path between them changes with each temporary folder.
            const qsizetype at = says.indexOf(QLatin1String("%1"));
            QVERIFY2(e.description().startsWith(says.left(at)) && e.description().endsWith(says.mid(at + 2)),
                     qPrintable(e.description()));
            QCOMPARE(e.source(), QStringLiteral("Database"));
        }
    }
    QFile file(path);
    // A file that was there must have the same bytes as before. For the two missing cases the open
    // must not have created one, which SQLite does by default when asked to open a path that does
    // not exist.
    if (kind != QLatin1String("folder") && file.open(QIODevice::ReadOnly))
        QCOMPARE(file.readAll(), before); // nothing written by a failed open
    else if (kind.startsWith(QLatin1String("missing")))
        QVERIFY(!QFileInfo::exists(path)); // and nothing created
}

// what is the word the message must contain to tell the user what lies at the path. It is empty
// for the one case that is to succeed, the link to a library.
void tst_Database::nonRegularFilesRefusedWithoutBlocking_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("FIFO") << "fifo"
                          << "pipe";
    QTest::newRow("link to a FIFO") << "link to fifo"
                                    << "pipe";
    QTest::newRow("socket") << "socket"
                            << "socket";
    QTest::newRow("device") << "device"
                            << "device";
    QTest::newRow("link to a folder") << "link to folder"
                                      << "folder";
    QTest::newRow("link to a library") << "link to library"
                                       << "";
}

// A pipe (which nobody writes), a socket or a device at the library's path is refused at once by the
// open and by both compactions, saying what it is; nothing is created beside it. A link to a library
// still opens.
void tst_Database::nonRegularFilesRefusedWithoutBlocking()
{
    QFETCH(QString, kind);
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lib.mdb"));
    const QString target = dir.filePath(QStringLiteral("target"));
    const QByteArray p = QFile::encodeName(path);
    const QByteArray t = QFile::encodeName(target);
    if (kind == QLatin1String("fifo")) {
        // Opening a pipe for reading waits until somebody writes to it, so an open that did not
        // look at the file type first would hang this test.
        QCOMPARE(::mkfifo(p.constData(), 0600), 0);
    } else if (kind == QLatin1String("link to fifo")) {
        QCOMPARE(::mkfifo(t.constData(), 0600), 0);
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The address holds the path in a fixed array. It must be strictly shorter than that
        // array, because the zero left over from the initialisation ends the text.
        QVERIFY(size_t(p.size()) < sizeof(addr.sun_path));
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        // bind() creates the socket's name in the folder, and the name stays after the descriptor
        // is closed.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    } else if (kind == QLatin1String("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("link to folder")) {
        QVERIFY(QDir().mkdir(target));
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("link to library")) {
        QVERIFY(LibrarySchema::createEmptyLibrary(target));
        QVERIFY(QFile::link(target, path));
    }
    // QDir::System has pipes, sockets and devices listed too; without it the file under test would
    // be missing from both lists.
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    // The three ways the program reaches a library file. Each must refuse by itself, since each
    // can be the first to touch the path.
    const QList<std::function<void()>> operations = {
        [&] { DbConnection::open(path)->close(); }, [&] { DbConnection::compactDatabase(path, copy); },
        [&] { DbConnection::compactInPlace(path, dir.filePath(QStringLiteral("scratch.mdb"))); }};
    for (const auto& operation : operations) {
        if (what.isEmpty()) {
            operation();
            // Clears away the copy made by compactDatabase, so it does not stay in the folder for
            // the remaining operation.
            QFile::remove(copy);
            continue;
        }
        try {
            operation();
            QFAIL("a file that is no library file was used");
        } catch (const TrovellaError& e) {
            QCOMPARE(e.number() & 0xff, SQLITE_CANTOPEN);
            QVERIFY2(e.description().contains(QStringLiteral("lib.mdb")) && e.description().contains(what),
                     qPrintable(e.description()));
        }
        // Compared after each operation, so a copy, scratch file or journal left by one of them is
        // traced to the one that left it.
        QCOMPARE(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            before);
    }
    // Compacting through a link must replace the library the link points to and not put a file
    // where the link was.
    if (what.isEmpty())
        QVERIFY(QFileInfo(path).isSymLink());
}

void tst_Database::openRefusesLockedFile()
{
    LibraryFixture f;
    f.db->close();
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(f.path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    // An exclusive transaction keeps other connections from reading too, so the open cannot get as
    // far as looking at the schema.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        DbConnection::open(f.path);
        // QFAIL leaves the function at once, so the second connection is closed before it.
        sqlite3_close(other);
        QFAIL("a locked library was opened");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number() & 0xff, SQLITE_BUSY);
        QVERIFY(e.description().contains(QLatin1String("locked")));
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The refusal concerned the lock and not the file: once the lock is gone the same path opens,
    // and an exception here would fail the test.
    DbConnection::open(f.path);
}

void tst_Database::openRefusesReadOnlyFile()
{
    if (runningAsRoot())
        QSKIP("root ignores file modes, so a read-only library cannot be made here");
    LibraryFixture f;
    f.db->close();
    QFile::setPermissions(f.path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QVERIFY_TROVELLA_ERROR(DbConnection::open(f.path), SQLITE_READONLY, "Database");
    QFile::setPermissions(f.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Now the file may be written but its folder may not. SQLite creates its journal beside the
    // library, so such a library cannot be changed either, and the open reports it in the same
    // way.
    QFile::setPermissions(f.dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QVERIFY_TROVELLA_ERROR(DbConnection::open(f.path), SQLITE_READONLY, "Database");
    // Gives the folder its rights back, so that the temporary files in it can be removed at the
    // end of the test.
    QFile::setPermissions(f.dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void tst_Database::closedConnectionFails()
{
    LibraryFixture f;
    // Opened before the close, so the test also covers a set that outlives its connection.
    auto set = f.db->openRecordset(QStringLiteral("select * from codeitems where id = 0"));
    f.db->close();
    QVERIFY(!f.db->isOpen());
    QVERIFY_TROVELLA_ERROR(f.db->execute(QStringLiteral("delete from codeitems where id = 1")), 3420, "");
    // The set reports the closed connection with the same 3420 as execute() does, instead of using
    // a handle that no longer exists.
    QVERIFY_TROVELLA_ERROR(set->addNew(), 3420, "");
    // The file is free once the connection is closed, even with a set still around.
    set.reset();
    auto again = DbConnection::open(f.path);
    QVERIFY(again->isOpen());
}

// Supplies a main() with an application object that needs no display. The include after it brings
// in the code moc generates for the class, which is needed here because the class is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_Database)
#include "tst_database.moc"
