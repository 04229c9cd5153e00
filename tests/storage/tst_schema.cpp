// Opening a library: the tables the program adds, once, and the version row.

#include "LibraryFixture.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A library as older versions left it: only the two tables the program never creates.
QString makeOldLibrary(const QTemporaryDir& dir)
{
    // Built with plain SQLite calls, so none of the program's own code has touched the file. The
    // caller's temporary directory owns it and must outlive its use.
    const QString path = dir.filePath(QStringLiteral("old.mdb"));
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    nullptr);
    sqlite3_exec(
        db,
        "create table CodeItems (ID INTEGER PRIMARY KEY AUTOINCREMENT, ParentID INTEGER, Description TEXT,"
        " Code TEXT, Notes TEXT, Example TEXT);"
        "create table Bookmarks (ID INTEGER PRIMARY KEY AUTOINCREMENT, CodeID INTEGER, Description TEXT);"
        "insert into CodeItems (ParentID, Description) values (0, 'old item');",
        nullptr, nullptr, nullptr);
    // Closed before returning, so no second connection holds the file when a test opens it.
    sqlite3_close(db);
    return path;
}

// Joins the SQL of the schema entries into one text. Sorting by name makes two results comparable.
QString schemaOf(DbConnection& db)
{
    auto set = db.openRecordset(QStringLiteral("select name, sql from sqlite_schema order by name"),
                                DbRecordsetKind::Snapshot);
    QString out;
    for (; !set->isEof(); set->moveNext())
        out += set->value(QStringLiteral("sql")).toString() + QLatin1Char('\n');
    return out;
}

// The table name is put into the statement as it stands, so pass plain names only. The alias n
// lets the count be fetched by name.
qint64 count(DbConnection& db, const QString& table)
{
    auto set =
        db.openRecordset(QStringLiteral("select count(*) as n from ") + table, DbRecordsetKind::Snapshot);
    return set->value(QStringLiteral("n")).toLongLong();
}

} // namespace

// Most tests open an old library in their own temporary directory and then call the LibrarySchema
// checks themselves, since opening alone does not add the tables. That leaves room to prepare a
// special state between the open and the check.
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
    void createEmptyLibrary();
    void createEmptyLibraryNeverReplaces();
};

// Runs both checks on an old library, then once more after reopening it, and compares schema and
// file contents.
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
    QCOMPARE(count(*db, QStringLiteral("CodeItems")), 1);
    const QString schema = schemaOf(*db);
    db->close();

    // A second open changes nothing.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Taken after the close. Comparing the bytes of the file also catches a write that leaves the
    // schema and the row counts as they were.
    const QByteArray bytes = file.readAll();
    file.close();
    db = DbConnection::open(path);
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("2.0.0"));
    LibrarySchema::CheckCodeFilesTable(*db);
    QCOMPARE(count(*db, QStringLiteral("CodeDBVersion")), 1);
    QCOMPARE(schemaOf(*db), schema);
    db->close();
    QVERIFY(file.open(QIODevice::ReadOnly));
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
    // Builds entries such as "ID:INTEGER", so one comparison covers names, types and order.
    for (; !info->isEof(); info->moveNext())
        cols << info->value(QStringLiteral("name")).toString() + QLatin1Char(':') +
                    info->value(QStringLiteral("type")).toString();
    // The definition's order, except that File is stored last: only there can SQLite stream it.
    QCOMPARE(cols, QStringList({"ID:INTEGER", "CodeID:INTEGER", "Description:TEXT", "OrigDateTime:DATETIME",
                                "DateAdded:DATETIME", "File:BLOB"}));
    auto sql = db->openRecordset(QStringLiteral("select sql from sqlite_schema where name in ('CodeFiles')"),
                                 DbRecordsetKind::Snapshot);
    QVERIFY(sql->value(QStringLiteral("sql")).toString().contains(QLatin1String("AUTOINCREMENT")));
    auto idx =
        db->openRecordset(QStringLiteral("select count(*) as n from sqlite_schema where type in ('index')"),
                          DbRecordsetKind::Snapshot);
    // Counted over the whole library. An INTEGER PRIMARY KEY is the rowid itself and needs no
    // separate index.
    QCOMPARE(idx->value(QStringLiteral("n")).toInt(), 0);
}

void tst_Schema::emptyVersionTableGetsItsRow()
{
    QTemporaryDir dir;
    auto db = DbConnection::open(makeOldLibrary(dir));
    // The table exists but holds no row, so a check that looked only for the table would miss this
    // case.
    db->createTable({QStringLiteral("CodeDBVersion"), {{QStringLiteral("Version"), DbType::Text, 0, 0}}});
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("2.0.0"));
    QCOMPARE(count(*db, QStringLiteral("CodeDBVersion")), 1);
}

// A version other than the current one is returned as found: it is neither overwritten nor joined
// by a second row.
void tst_Schema::otherVersionIsKept()
{
    QTemporaryDir dir;
    auto db = DbConnection::open(makeOldLibrary(dir));
    db->createTable({QStringLiteral("CodeDBVersion"), {{QStringLiteral("Version"), DbType::Text, 0, 0}}});
    sqlite3_exec(db->handle(), "insert into CodeDBVersion values ('1.0.0')", nullptr, nullptr, nullptr);
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("1.0.0"));
    QCOMPARE(count(*db, QStringLiteral("CodeDBVersion")), 1);
}

// A row with a null version still counts as the version row, so none is added. The null QString
// sets this result apart from an empty text.
void tst_Schema::nullVersionLeavesCaption()
{
    QTemporaryDir dir;
    auto db = DbConnection::open(makeOldLibrary(dir));
    db->createTable({QStringLiteral("CodeDBVersion"), {{QStringLiteral("Version"), DbType::Text, 0, 0}}});
    sqlite3_exec(db->handle(), "insert into CodeDBVersion values (null)", nullptr, nullptr, nullptr);
    QVERIFY(LibrarySchema::CheckDBVersion(*db).isNull());
    QCOMPARE(count(*db, QStringLiteral("CodeDBVersion")), 1);
}

void tst_Schema::codeFilesDescriptionLimit()
{
    QTemporaryDir dir;
    auto db = DbConnection::open(makeOldLibrary(dir));
    LibrarySchema::CheckCodeFilesTable(*db);
    // No row has the id 0, so the recordset starts empty and serves only for adding.
    auto set = db->openRecordset(QStringLiteral("select * from codefiles where id = 0"));
    set->addNew();
    set->setValue(QStringLiteral("Description"), QString(50, QLatin1Char('x')));
    set->update();
    set->addNew();
    // 50 characters pass and 51 do not. The table's own CHECK constraint refuses the row, so the
    // error comes from update() and not from setValue.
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
    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write.
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QVERIFY_TROVELLA_ERROR(LibrarySchema::CheckDBVersion(*db), SQLITE_BUSY, "");
    QVERIFY_TROVELLA_ERROR(LibrarySchema::CheckCodeFilesTable(*db), SQLITE_BUSY, "");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The failed attempts must not leave a transaction open on this connection, nor a table
    // without its contents.
    QVERIFY(!db->inTransaction());
    QVERIFY(!db->tableExists(QStringLiteral("CodeDBVersion")));
    QVERIFY(!db->tableExists(QStringLiteral("CodeFiles")));
    // With the lock released, the same connection can complete the repair.
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("2.0.0"));
}

void tst_Schema::createEmptyLibrary()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Trovella.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(path));
    // Hidden files are listed too, so a leftover journal or temporary file would fail the
    // comparison.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Trovella.mdb"}));
    auto db = DbConnection::open(path);
    // The four tables start without rows, the version table included. The table name is passed to
    // QVERIFY2 so that a failure says which one is missing.
    for (const char* t : {"CodeItems", "Bookmarks", "CodeDBVersion", "CodeFiles"}) {
        QVERIFY2(db->tableExists(QString::fromLatin1(t)), t);
        QCOMPARE(count(*db, QString::fromLatin1(t)), 0);
    }
    // The first open then adds the version row.
    QCOMPARE(LibrarySchema::CheckDBVersion(*db), QStringLiteral("2.0.0"));
}

// The file already there is not even a database. The call must return false, keep its four bytes
// and leave nothing else in the directory.
void tst_Schema::createEmptyLibraryNeverReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Trovella.mdb"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("mine");
    file.close();
    QVERIFY(!LibrarySchema::createEmptyLibrary(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("mine"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// This test has its own main and is therefore a separate program from the record tests.
QTEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"
