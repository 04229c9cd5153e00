// Opening a library: the tables the program adds, once, and the version row.

#include "LibraryFixture.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A library as older versions left it: only the two tables the program never creates.
QString makeOldLibrary(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("old.mdb"));
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    // The single row matters: later checks expect CodeItems to count 1, and rows derived from it
    // to count 1 as well. AUTOINCREMENT makes SQLite add its internal sqlite_sequence table, which
    // then also shows up in what schemaOf returns.
    sqlite3_exec(
        db,
        "create table CodeItems (ID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER, Description TEXT,"
        " Code TEXT, Notes TEXT, Example TEXT);"
        "create table Bookmarks (ID INTEGER PRIMARY KEY AUTOINCREMENT, CodeID INTEGER, Description TEXT);"
        "insert into CodeItems (ParentID, Description) values (0, 'old item');",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

// Joins the stored CREATE text of every schema entry into one string for comparing two states.
// Ordering by name matters, because an object that was dropped and made again can sit elsewhere in
// sqlite_schema although its definition is the same.
QString schemaOf(DbConnection& db)
{
    auto set = db.openRecordset(QStringLiteral("select name, sql from sqlite_schema order by name"),
                                DbRecordsetKind::Snapshot);
    QString out;
    for (; !set->isEof(); set->moveNext())
        out += set->value(QStringLiteral("sql")).toString() + QLatin1Char('\n');
    return out;
}

// The table name is pasted into the SQL, so it has to be a plain identifier of an existing table.
// No isEof test is needed, as count(*) without grouping yields exactly one row, even for an empty
// table.
qint64 count(DbConnection& db, const QString& table)
{
    auto set =
        db.openRecordset(QStringLiteral("select count(*) as n from ") + table, DbRecordsetKind::Snapshot);
    return set->value(QStringLiteral("n")).toLongLong();
}

} // namespace

// Each test makes its own temporary folder and library, so the tests share no database and can run
// singly or in another order.
class tst_Schema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }

    void oldLibraryGainsTablesOnce();
    void codeFilesColumnsInOrder();
    void emptyVersionTableGetsItsRow();
    void otherVersionIsKept();
    void nullVersionLeavesCaption();
    void codeFilesDescriptionLimit();
    void repairFailureIsThrownAndLeavesNoTrace();
    // Qt Test pairs this slot with the next by the _data suffix and runs the test once for each
    // row it adds.
    void programObjectsAreRepaired_data();
    void programObjectsAreRepaired();
    void programObjectRepairFailureLeavesTheFileAsItWas();
    void createEmptyLibrary();
    void createEmptyLibraryNeverReplaces();
};

void tst_Schema::oldLibraryGainsTablesOnce()
{
    QTemporaryDir dir;
    const QString path = makeOldLibrary(dir);
    auto db = DbConnection::open(path);
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("2.0.0"));
    LibrarySchema::CheckCodeFilesTable(*db);
    QVERIFY(db->tableExists(QStringLiteral("CodeDBVersion")));
    QVERIFY(db->tableExists(QStringLiteral("CodeFiles")));
    QCOMPARE(count(*db, QStringLiteral("CodeDBVersion")), 1);
    // The item that was there before the tables were added is still there, and alone.
    QCOMPARE(count(*db, QStringLiteral("CodeItems")), 1);
    const QString schema = schemaOf(*db);
    db->close();

    // A second open changes nothing.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The same QFile is opened again further down, and open fails on a file that is still open.
    file.close();
    db = DbConnection::open(path);
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("2.0.0"));
    LibrarySchema::CheckCodeFilesTable(*db);
    QCOMPARE(count(*db, QStringLiteral("CodeDBVersion")), 1);
    QCOMPARE(schemaOf(*db), schema);
    db->close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Stricter than comparing schema and counts: SQLite keeps a change counter in the file header,
    // so even a committed write that leaves the same rows would normally show here.
    QCOMPARE(file.readAll(), bytes);
}

void tst_Schema::codeFilesColumnsInOrder()
{
    QTemporaryDir dir;
    auto db = DbConnection::open(makeOldLibrary(dir));
    LibrarySchema::CheckCodeFilesTable(*db);
    auto info = db->openRecordset(QStringLiteral("select name, type, pk from pragma_table_info('CodeFiles')"),
                                  DbRecordsetKind::Snapshot);
    QStringList cols;
    for (; !info->isEof(); info->moveNext())
        cols << info->value(QStringLiteral("name")).toString() + QLatin1Char(':') +
                    info->value(QStringLiteral("type")).toString();
    // The definition's order, except that File is stored last: only there can SQLite stream it.
    QCOMPARE(cols, QStringList({"ID:INTEGER", "CodeID:INTEGER", "Description:TEXT", "OrigDateTime:DATETIME",
                                "DateAdded:DATETIME", "File:BLOB"}));
    auto sql = db->openRecordset(QStringLiteral("select sql from sqlite_schema where name in ('CodeFiles')"),
                                 DbRecordsetKind::Snapshot);
    QVERIFY(sql->value(QStringLiteral("sql")).toString().contains(QLatin1String("AUTOINCREMENT")));
    // Counts indexes in the whole library, including those SQLite makes by itself for a UNIQUE
    // constraint. An INTEGER PRIMARY KEY is the rowid and needs none, so 0 is reachable.
    auto idx =
        db->openRecordset(QStringLiteral("select count(*) as n from sqlite_schema where type in ('index')"),
                          DbRecordsetKind::Snapshot);
    QCOMPARE(idx->value(QStringLiteral("n")).toInt(), 0);
}

void tst_Schema::emptyVersionTableGetsItsRow()
{
    QTemporaryDir dir;
    auto db = DbConnection::open(makeOldLibrary(dir));
    // The table exists but holds no row, so finding the table cannot be taken as proof that the
    // version is recorded.
    db->createTable({QStringLiteral("CodeDBVersion"), {{QStringLiteral("Version"), DbType::Text, 0, 0}}});
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("2.0.0"));
    QCOMPARE(count(*db, QStringLiteral("CodeDBVersion")), 1);
}

void tst_Schema::otherVersionIsKept()
{
    QTemporaryDir dir;
    auto db = DbConnection::open(makeOldLibrary(dir));
    db->createTable({QStringLiteral("CodeDBVersion"), {{QStringLiteral("Version"), DbType::Text, 0, 0}}});
    sqlite3_exec(db->handle(), "insert into CodeDBVersion values ('1.0.0')", nullptr, nullptr, nullptr);
    // The stored version is returned as it is. The count of 1 shows that no second row was put
    // beside it.
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("1.0.0"));
    QCOMPARE(count(*db, QStringLiteral("CodeDBVersion")), 1);
}

void tst_Schema::nullVersionLeavesCaption()
{
    QTemporaryDir dir;
    auto db = DbConnection::open(makeOldLibrary(dir));
    db->createTable({QStringLiteral("CodeDBVersion"), {{QStringLiteral("Version"), DbType::Text, 0, 0}}});
    sqlite3_exec(db->handle(), "insert into CodeDBVersion values (null)", nullptr, nullptr, nullptr);
    // A row holding NULL still counts as a row, so no version is inserted. The result must be a
    // null QString; an empty but non-null one would fail isNull.
    QVERIFY(LibrarySchema::CheckDBVersion(*db).isNull());
    QCOMPARE(count(*db, QStringLiteral("CodeDBVersion")), 1);
}

void tst_Schema::codeFilesDescriptionLimit()
{
    QTemporaryDir dir;
    auto db = DbConnection::open(makeOldLibrary(dir));
    LibrarySchema::CheckCodeFilesTable(*db);
    // Matches nothing, since automatic IDs start at 1. The result is an empty recordset that still
    // has the table's columns, which is all addNew needs.
    auto set = db->openRecordset(QStringLiteral("select * from codefiles where id = 0"));
    set->addNew();
    // 50 characters are accepted and 51 refused. SQLite sets no length on a TEXT column by itself,
    // so the limit has to come from a CHECK constraint, hence the error code expected below. The
    // final count of 1 shows the longer row was not stored.
    set->setValue(QStringLiteral("Description"), QString(50, QLatin1Char('x')));
    set->update();
    set->addNew();
    set->setValue(QStringLiteral("Description"), QString(51, QLatin1Char('x')));
    QVERIFY_TROVELLA_ERROR(set->update(), SQLITE_CONSTRAINT_CHECK, "");
    QCOMPARE(count(*db, QStringLiteral("CodeFiles")), 1);
}

void tst_Schema::repairFailureIsThrownAndLeavesNoTrace()
{
    QTemporaryDir dir;
    const QString path = makeOldLibrary(dir);
    auto db = DbConnection::open(path);
    // Another connection holds the write lock: the repair cannot run and says so.
    sqlite3* other = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first write,
    // and the repair would get through.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY_TROVELLA_ERROR(LibrarySchema::CheckDBVersion(*db), SQLITE_BUSY, "");
    QVERIFY_TROVELLA_ERROR(LibrarySchema::CheckCodeFilesTable(*db), SQLITE_BUSY, "");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The failed calls must not leave a transaction open. The last check of this test repeats the
    // repair on the same connection once the lock is gone, and it succeeds.
    QVERIFY(!db->inTransaction());
    QVERIFY(!db->tableExists(QStringLiteral("CodeDBVersion")));
    QVERIFY(!db->tableExists(QStringLiteral("CodeFiles")));
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("2.0.0"));
}

namespace {

// A derived table of the program's own, with an index and a trigger of its own, rebuilt from CodeItems.
QList<LibrarySchema::ProgramObject> derivedObjects()
{
    using Object = LibrarySchema::ProgramObject;
    // Sets neither kind nor presence, so the table relies on the defaults of ProgramObject.
    Object table;
    table.name = QStringLiteral("Derived");
    table.sql = QStringLiteral("CREATE TABLE Derived (ItemID INTEGER PRIMARY KEY, Words TEXT)");
    // Compares row counts only: after the rows are deleted it sees 0 against 1 and asks for a
    // rebuild.
    table.contentWrong = [](DbConnection& db) {
        return count(db, QStringLiteral("Derived")) != count(db, QStringLiteral("CodeItems"));
    };
    // Emptying the table first lets the rebuild start from any content; rows left in place would
    // collide with the inserted ones on the primary key ItemID.
    table.rebuild = [](DbConnection& db) {
        db.execute(QStringLiteral("DELETE FROM Derived"));
        db.execute(QStringLiteral("INSERT INTO Derived SELECT ID, Description FROM CodeItems"));
    };
    Object index;
    index.kind = Object::Kind::Index;
    index.name = QStringLiteral("DerivedWords");
    index.sql = QStringLiteral("CREATE INDEX DerivedWords ON Derived (Words)");
    // SQLite drops a table's indexes and triggers along with the table, so an object tied to a
    // table has to be made again whenever that table is replaced.
    index.presence = Object::Presence::WithTable;
    index.table = table.name;
    Object trigger;
    trigger.kind = Object::Kind::Trigger;
    trigger.name = QStringLiteral("DerivedStamp");
    trigger.sql = QStringLiteral("CREATE TRIGGER DerivedStamp AFTER UPDATE ON Derived BEGIN SELECT 1; END");
    trigger.presence = Object::Presence::WithTable;
    trigger.table = table.name;
    Object retired;
    // Has no sql, because a retired object is only ever removed.
    retired.kind = Object::Kind::Trigger;
    retired.name = QStringLiteral("OldTrigger");
    retired.presence = Object::Presence::Retired;
    // The table stands before the index and the trigger, which cannot be created without it. The
    // expected lists of repaired names follow this same order.
    return {retired, table, index, trigger};
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void tst_Schema::programObjectsAreRepaired_data()
{
    // The alteration may hold several statements, as sqlite3_exec runs them all. The second column
    // is the exact list of names the check must return, order included.
    QTest::addColumn<QByteArray>("alteration");
    QTest::addColumn<QStringList>("repaired");
    const QStringList all = {QStringLiteral("Derived"), QStringLiteral("DerivedWords"),
                             QStringLiteral("DerivedStamp")};
    QTest::newRow("as made") << QByteArray() << QStringList();
    QTest::newRow("table dropped") << QByteArray("DROP TABLE Derived") << all;
    QTest::newRow("other columns") << QByteArray("DROP TABLE Derived; CREATE TABLE Derived (Foo, Bar)")
                                   << all;
    // Column names and row count are right here, so the content test would pass with 1 against 1;
    // only the stored definition gives the difference away.
    QTest::newRow("other types") << QByteArray(
                                        "DROP TABLE Derived; CREATE TABLE Derived (ItemID TEXT, Words BLOB);"
                                        "INSERT INTO Derived SELECT ID, Description FROM CodeItems")
                                 << all;
    // ALTER TABLE leaves the index and the trigger in place, yet all three names are expected,
    // because replacing the table takes the other two with it.
    QTest::newRow("a column more") << QByteArray("ALTER TABLE Derived ADD COLUMN Extra") << all;
    // The definition is intact, so only the rows are renewed and the index and trigger are not
    // reported.
    QTest::newRow("rows deleted") << QByteArray("DELETE FROM Derived")
                                  << QStringList{QStringLiteral("Derived")};
    QTest::newRow("index dropped") << QByteArray("DROP INDEX DerivedWords")
                                   << QStringList{QStringLiteral("DerivedWords")};
    // An index of the right name exists, so a check by name alone would miss this.
    QTest::newRow("index on another column")
        << QByteArray("DROP INDEX DerivedWords; CREATE INDEX DerivedWords ON Derived (ItemID)")
        << QStringList{QStringLiteral("DerivedWords")};
    QTest::newRow("a no-op trigger of the same name")
        << QByteArray("DROP TRIGGER DerivedStamp; CREATE TRIGGER DerivedStamp AFTER DELETE ON Derived BEGIN "
                      "SELECT 2; "
                      "END")
        << QStringList{QStringLiteral("DerivedStamp")};
    // The name is taken by an object of another type. The schema comparison in the test also
    // requires that this table is gone afterwards.
    QTest::newRow("a table in the trigger's name")
        << QByteArray("DROP TRIGGER DerivedStamp; CREATE TABLE DerivedStamp (x)")
        << QStringList{QStringLiteral("DerivedStamp")};
    // SQLite accepts a trigger that names a missing table and fails only when it fires, so with
    // this one left in place every deletion from CodeItems would fail.
    QTest::newRow("a retired trigger on the library's table")
        << QByteArray("CREATE TRIGGER OldTrigger AFTER DELETE ON CodeItems BEGIN DELETE FROM Gone; END")
        << QStringList{QStringLiteral("OldTrigger")};
}

// Whatever another tool did to the program's objects, the check puts back what the program would make
// (rows rebuilt); an object as made is not touched, and a library that needs nothing is not written.
void tst_Schema::programObjectsAreRepaired()
{
    QFETCH(QByteArray, alteration);
    QFETCH(QStringList, repaired);
    QTemporaryDir dir;
    const QString path = makeOldLibrary(dir);
    QString expected;
    {
        DbConnectionPtr db = DbConnection::open(path);
        // All three objects are missing from an old library, so all are reported; the retired
        // trigger was never there and is not. The schema reached here is the yardstick for the
        // state after the repair.
        QCOMPARE(LibrarySchema::checkProgramObjects(*db, derivedObjects()),
                 (QStringList{QStringLiteral("Derived"), QStringLiteral("DerivedWords"),
                              QStringLiteral("DerivedStamp")}));
        expected = schemaOf(*db);
        QCOMPARE(count(*db, QStringLiteral("Derived")), 1);
    }
    if (!alteration.isEmpty()) {
        // A raw connection plays the other tool. It is closed before the bytes are read, so they
        // include the alteration.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, alteration.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }
    const QByteArray before = bytesOf(path);
    DbConnectionPtr db = DbConnection::open(path);
    QCOMPARE(LibrarySchema::checkProgramObjects(*db, derivedObjects()), repaired);
    QCOMPARE(schemaOf(*db), expected);
    QCOMPARE(count(*db, QStringLiteral("Derived")), 1);
    db->close();
    if (repaired.isEmpty())
        QVERIFY(bytesOf(path) == before);
    // A second open finds nothing to do and writes nothing.
    const QByteArray after = bytesOf(path);
    db = DbConnection::open(path);
    QVERIFY(LibrarySchema::checkProgramObjects(*db, derivedObjects()).isEmpty());
    db->close();
    QVERIFY(bytesOf(path) == after);
}

// A repair that cannot be finished is thrown, and the file keeps every byte: nothing was half-repaired.
void tst_Schema::programObjectRepairFailureLeavesTheFileAsItWas()
{
    QTemporaryDir dir;
    const QString path = makeOldLibrary(dir);
    {
        DbConnectionPtr db = DbConnection::open(path);
        LibrarySchema::checkProgramObjects(*db, derivedObjects());
        // Leaves two repairs that could succeed, a missing index and a retired trigger, so there
        // is work that the failure has to undo.
        db->execute(QStringLiteral("DROP INDEX DerivedWords"));
        db->execute(
            QStringLiteral("CREATE TRIGGER OldTrigger AFTER DELETE ON CodeItems BEGIN SELECT 1; END"));
    }
    const QByteArray before = bytesOf(path);
    QList<LibrarySchema::ProgramObject> objects = derivedObjects();
    LibrarySchema::ProgramObject broken;
    broken.name = QStringLiteral("Broken");
    broken.sql = QStringLiteral("CREATE TABLE Broken (x) WITHOUT ROWID"); // refused: no primary key
    objects << broken;
    DbConnectionPtr db = DbConnection::open(path);
    QVERIFY_THROWS_EXCEPTION(TrovellaError, LibrarySchema::checkProgramObjects(*db, objects));
    QVERIFY(!db->inTransaction());
    // The connection goes on as before.
    QCOMPARE(count(*db, QStringLiteral("Derived")), 1);
    db->close();
    // Holds only if the index is still missing and the old trigger still present, as both were
    // when the bytes were taken.
    QVERIFY(bytesOf(path) == before);
}

void tst_Schema::createEmptyLibrary()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Trovella.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(path));
    // Hidden files are listed too, so a temporary or journal file left beside the library would
    // fail this.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Trovella.mdb"}));
    auto db = DbConnection::open(path);
    for (const char* t : {"CodeItems", "Bookmarks", "CodeDBVersion", "CodeFiles"}) {
        QVERIFY2(db->tableExists(QString::fromLatin1(t)), t);
        // The version table is empty as well at this point: creating a library makes the tables
        // but no rows.
        QCOMPARE(count(*db, QString::fromLatin1(t)), 0);
    }
    // The first open then adds the version row.
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("2.0.0"));
}

void tst_Schema::createEmptyLibraryNeverReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Trovella.mdb"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Not a database at all; the mere existence of a file at the path is enough for the refusal.
    file.write("mine");
    file.close();
    QVERIFY(!LibrarySchema::createEmptyLibrary(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("mine"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"
