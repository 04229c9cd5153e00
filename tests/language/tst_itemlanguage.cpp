/*
 * Checks, against library files on disk, that a language chosen for an item is kept in the
 * ItemLanguages table, and that this table neither alters the library's own tables nor blocks
 * writes to them. Most cases build a Library, add items through CCodeItem and set choices through
 * ItemLanguage, then verify through the same class and by raw SQL counts. Writes by other tools
 * are imitated by otherProgram, on a separate SQLite connection. Cases about a missing or altered
 * table open the connection themselves and call checkTable, because the helper's open() runs
 * ensureTable.
 */
#include "CCodeItem.h"
#include "CodeLibrary.h"
#include "Database.h"
#include "ExchangeFile.h"
#include "ItemLanguage.h"
#include "LanguageGuess.h"
#include "LibrarySchema.h"
#include "TempLibrary.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

namespace {

// A library in a folder of its own, with the languages' table as the window's open adds it.
struct Library : TempLibrary
{
    Library() : TempLibrary(QStringLiteral("Trovella.mdb"), Open::No) { open(); }

    // Serves the first open and each reopen after close(). Since ensureTable runs every time, a
    // test that must see the table missing has to call DbConnection::open itself.
    void open()
    {
        db = DbConnection::open(path);
        ItemLanguage::ensureTable(*db);
    }
    // Afterwards db is null until open() or a new assignment, so addItem(), rows() and text() must
    // not be called in between.
    void close()
    {
        db->close();
        db.reset();
    }

    // Initialising with an empty key starts a new item, and its key is read after Commit, when the
    // row has been written. The tests pass "0" as parentKey for an item that has no other item
    // above it.
    QString addItem(const QString& parentKey, const QString& code = QString())
    {
        CCodeItem item;
        item.Initialise(db, QString());
        item.setDescription(QStringLiteral("item"));
        item.setParentKey(parentKey);
        item.setCode(code);
        item.Commit();
        return item.Key();
    }

    // Returns the first column of the first row. The starting value -1 keeps a failed query apart
    // from a count of 0: if the SQL does not compile, st stays null, sqlite3_step does not report
    // a row and finalizing null does nothing.
    qint64 rows(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db->handle(), sql, -1, &st, nullptr);
        qint64 n = -1;
        if (sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    }

    // Returns an empty string when there is no row, which the repair test uses to recognise that a
    // table has no definition.
    QString text(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db->handle(), sql, -1, &st, nullptr);
        QString out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // The column's bytes belong to the statement, so they have to be copied into out before
        // this call.
        sqlite3_finalize(st);
        return out;
    }

    // What sqlite_master says of every table but ours: the tables and indexes of the library itself.
    QStringList libraryDefinitions()
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        // Filtering on tbl_name would also leave out indexes of ItemLanguages. The trigger needs a
        // test by name, because sqlite_master lists a trigger under the table it fires on, here
        // CodeItems.
        sqlite3_prepare_v2(db->handle(),
                           "SELECT sql FROM sqlite_master WHERE tbl_name <> 'ItemLanguages' AND "
                           "name <> 'ItemLanguagesFollowItems' ORDER BY name",
                           -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
};

// Another program's write, through a connection of its own and plain SQL.
void otherProgram(const QString& path, const char* sql)
{
    // sqlite3_exec runs every statement in the text in turn, so one string can drop a table and
    // create another. Outside an explicit transaction each statement commits by itself, so the
    // change is in the library when this returns. A failure ends the whole run, since the checks
    // that follow would otherwise test a change that never happened.
    sqlite3* other = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &other) != SQLITE_OK ||
        sqlite3_exec(other, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("the other program failed: %s", sqlite3_errmsg(other));
    sqlite3_close(other);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data instead supplies rows to the
// test of the same name, which then runs once per row. There is no shared setup, so each test
// builds its own library and none depends on the order.
class tst_ItemLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aLibraryWithoutTheTableOpensAsBefore();
    void ensureTableLeavesTheLibrarysTablesAlone();
    void alteredTableIsRepairedAtOpen_data();
    void alteredTableIsRepairedAtOpen();
    void choiceSurvivesCloseAndOpen();
    void choiceBackToTheGuess();
    void unknownChoicesAreRefusedOrIgnored();
    void subtreeDeleteTakesTheChoicesAlong_data();
    void subtreeDeleteTakesTheChoicesAlong();
    void importKeepsTheChoicesAndGuessesTheNewItems();
    void compactionKeepsTheChoices();
};

// Goes through DbConnection rather than the Library helper, so that the table is really absent
// until the last step.
void tst_ItemLanguage::aLibraryWithoutTheTableOpensAsBefore()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Trovella.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(path));
    DbConnectionPtr db = DbConnection::open(path);
    CCodeItem item;
    item.Initialise(db, QString());
    item.setDescription(QStringLiteral("x"));
    item.setParentKey(QStringLiteral("0"));
    item.Commit();
    // The connection is closed before the file is read, so the bytes compared are those left on
    // disk by a finished session.
    db->close();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // The window's open leaves it byte for byte as it was.
    db = DbConnection::open(path);
    // ensureTable would create the table and change the bytes; checkTable has to leave a library
    // without one as it is.
    ItemLanguage::checkTable(*db);
    db->close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == before);
    file.close();
    db = DbConnection::open(path);
    // The item was set up on the connection that has since been closed. Initialising it with its
    // own key ties it to the new one before it is deleted.
    item.Initialise(db, item.Key());
    // Reading a choice adds nothing: the file stays as another tool left it.
    QCOMPARE(ItemLanguage::choice(*db, item.Key()), QString());
    QVERIFY(!db->tableExists(ItemLanguage::TableName));
    // An item is still deleted as before.
    item.Delete();
    item.Commit();
    // The first choice adds the table.
    CCodeItem other;
    other.Initialise(db, QString());
    other.setDescription(QStringLiteral("y"));
    other.setParentKey(QStringLiteral("0"));
    other.Commit();
    ItemLanguage::setChoice(*db, other.Key(), QStringLiteral("rust"));
    QCOMPARE(ItemLanguage::choice(*db, other.Key()), QStringLiteral("rust"));
}

void tst_ItemLanguage::ensureTableLeavesTheLibrarysTablesAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Trovella.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(path));
    DbConnectionPtr db = DbConnection::open(path);
    QStringList before;
    {
        sqlite3_stmt* st = nullptr;
        // No filter is needed while ItemLanguages does not exist. The order matches
        // libraryDefinitions(), as the two lists are compared element by element.
        sqlite3_prepare_v2(db->handle(), "SELECT sql FROM sqlite_master ORDER BY name", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            before << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    ItemLanguage::ensureTable(*db);
    ItemLanguage::ensureTable(*db); // twice is once
    db->close();
    Library reopened;
    reopened.close();
    // QFile::copy does not overwrite, so the helper's own file has to go first. The open() after
    // the copy calls ensureTable once more, on a library that already has the table.
    QFile::remove(reopened.path);
    QVERIFY(QFile::copy(path, reopened.path));
    reopened.open();
    QCOMPARE(reopened.libraryDefinitions(), before);
    QCOMPARE(reopened.rows("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ItemLanguages'"), 1);
    // No trigger: a write of another tool to CodeItems never depends on a table of ours.
    QCOMPARE(reopened.rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 0);
}

// whileOpen runs while the test's connection is open, whileClosed after it is closed, and an empty
// value skips that step.
void tst_ItemLanguage::alteredTableIsRepairedAtOpen_data()
{
    // Another tool's change while the program has the library open, and one while it is closed (a
    // trigger on CodeItems is no longer the program's, so it comes from an old version or another tool
    // and can only be undone at the next open).
    QTest::addColumn<QByteArray>("whileOpen");
    QTest::addColumn<QByteArray>("whileClosed");
    // It is 2 where the stored rows must survive the repair and 0 where the change itself
    // destroyed them.
    QTest::addColumn<int>("kept"); // of the two choices

    // The old version's trigger on CodeItems, which made every delete depend on the table.
    const QByteArray oldTrigger = "CREATE TRIGGER ItemLanguagesFollowItems AFTER DELETE ON CodeItems "
                                  "BEGIN DELETE FROM ItemLanguages WHERE ItemID = OLD.ID; END;";
    QTest::newRow("the old version's trigger") << QByteArray() << oldTrigger << 2;
    // SQLite accepts a trigger whose body names a missing table and looks the name up only when
    // the trigger fires. Left in place, this one would make every delete from CodeItems fail.
    QTest::newRow("dropped, the old trigger left")
        << QByteArray("DROP TABLE ItemLanguages;") << oldTrigger << 0;
    QTest::newRow("dropped") << QByteArray("DROP TABLE ItemLanguages;") << QByteArray() << 0;
    QTest::newRow("other columns") << QByteArray(
                                          "DROP TABLE ItemLanguages; CREATE TABLE ItemLanguages (Foo, Bar);")
                                   << oldTrigger << 0;
    // The rows pass through the table Old and come back with the key as text and the language as a
    // blob. As kept is 2, the repair has to convert these values and not just start an empty
    // table.
    QTest::newRow("other types")
        << QByteArray(
               "CREATE TABLE Old AS SELECT * FROM ItemLanguages; DROP TABLE ItemLanguages; "
               "CREATE TABLE ItemLanguages (ItemID TEXT, Language BLOB); "
               "INSERT INTO ItemLanguages SELECT ItemID, CAST(Language AS BLOB) FROM Old; DROP TABLE Old;")
        << QByteArray() << 2;
    // SQLite demands a default other than NULL when a NOT NULL column is added, so the existing
    // rows get 'x'. The choices must survive although the extra column does not.
    QTest::newRow("a column more")
        << QByteArray("ALTER TABLE ItemLanguages ADD COLUMN Extra TEXT NOT NULL DEFAULT 'x';") << QByteArray()
        << 2;
    // The name is taken here, but not by a table. SQLite refuses DROP TABLE on a view, so this
    // case needs a different removal from the others.
    QTest::newRow("a view in its place")
        << QByteArray("DROP TABLE ItemLanguages; CREATE VIEW ItemLanguages AS SELECT 1 AS Foo;") << oldTrigger
        << 0;
    // This trigger has no effect, yet the test expects no triggers at all afterwards, so its body
    // must not decide whether it is removed.
    QTest::newRow("a no-op trigger of the same name")
        << QByteArray()
        << QByteArray(
               "CREATE TRIGGER ItemLanguagesFollowItems AFTER DELETE ON CodeItems BEGIN SELECT 1; END;")
        << 2;
    // RAISE(ABORT) rejects every delete from CodeItems, so both deletes after the repair would
    // fail if it stayed.
    QTest::newRow("a trigger of the same name that refuses deletes")
        << QByteArray()
        << QByteArray("CREATE TRIGGER ItemLanguagesFollowItems BEFORE DELETE ON CodeItems "
                      "BEGIN SELECT RAISE(ABORT, 'no'); END;")
        << 2;
    // The table keeps its proper shape and is merely empty, so the lost choices cannot come back.
    QTest::newRow("rows deleted") << QByteArray("DELETE FROM ItemLanguages;") << QByteArray() << 0;
    // Neither 9999 nor -5 is the ID of an item, so the repair must remove these two rows and keep
    // those of a and b.
    QTest::newRow("rows of items that are gone")
        << QByteArray("INSERT INTO ItemLanguages VALUES (9999, 'c'), (-5, 'go');") << QByteArray() << 2;
}

// Another tool changed the table (or an old version left its trigger): what the program is doing at the
// time goes on, the next open repairs the table, and then neither the program's writes nor another
// tool's fail.
void tst_ItemLanguage::alteredTableIsRepairedAtOpen()
{
    QFETCH(QByteArray, whileOpen);
    QFETCH(QByteArray, whileClosed);
    QFETCH(int, kept);
    Library lib;
    const QString a = lib.addItem(QStringLiteral("0"));
    const QString b = lib.addItem(QStringLiteral("0"));
    const QString deletedWhileOpen = lib.addItem(QStringLiteral("0"));
    const QString deletedAfter = lib.addItem(QStringLiteral("0"));
    const QString deletedElsewhere = lib.addItem(QStringLiteral("0"));
    ItemLanguage::setChoice(*lib.db, a, QStringLiteral("python"));
    ItemLanguage::setChoice(*lib.db, b, QStringLiteral("rust"));
    // Gives the delete below a language row to clear as well, in a table that may by then be gone
    // or have other columns.
    ItemLanguage::setChoice(*lib.db, deletedWhileOpen, QStringLiteral("c"));

    if (!whileOpen.isEmpty())
        otherProgram(lib.path, whileOpen.constData());
    // While the program runs: the table is no reason to refuse a delete, nor to fail showing an item.
    CodeLibrary(lib.db).deleteSubtree({deletedWhileOpen.toLongLong()});
    // The result is ignored because it depends on the data row; what counts is that the call does
    // not throw.
    ItemLanguage::choice(*lib.db, a);
    lib.close();
    if (!whileClosed.isEmpty())
        otherProgram(lib.path, whileClosed.constData());

    // The helper's open() is avoided because ensureTable would recreate a dropped table, and the
    // check that it stays away would fail.
    lib.db = DbConnection::open(lib.path);
    ItemLanguage::checkTable(*lib.db);
    QCOMPARE(lib.rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 0);
    // A dropped table stays away until the first choice.
    const QString shape = lib.text("SELECT sql FROM sqlite_master WHERE name = 'ItemLanguages'");
    QVERIFY(shape.isEmpty() == !lib.db->tableExists(ItemLanguage::TableName));
    // Without the table the query would not compile and rows() would return -1 instead of 0.
    if (!shape.isEmpty())
        QCOMPARE(
            lib.rows("SELECT COUNT(*) FROM ItemLanguages WHERE ItemID NOT IN (SELECT ID FROM CodeItems)"), 0);
    // Each choice still present counts as 1. A sum of 1 would mean a partial repair and matches no
    // data row.
    QCOMPARE(int(!ItemLanguage::choice(*lib.db, a).isEmpty()) +
                 int(!ItemLanguage::choice(*lib.db, b).isEmpty()),
             kept);
    if (kept == 2) {
        QCOMPARE(ItemLanguage::choice(*lib.db, a), QStringLiteral("python"));
        QCOMPARE(ItemLanguage::choice(*lib.db, b), QStringLiteral("rust"));
    }

    // The program's writes.
    ItemLanguage::setChoice(*lib.db, a, QStringLiteral("go"));
    QCOMPARE(ItemLanguage::choice(*lib.db, a), QStringLiteral("go"));
    // By now setChoice has created the table if it was missing, so every data row must end with
    // this definition. SQLite keeps the statement's text, so even a change of spacing where the
    // table is created has to be repeated here.
    QCOMPARE(
        lib.text("SELECT sql FROM sqlite_master WHERE name = 'ItemLanguages'"),
        QStringLiteral("CREATE TABLE ItemLanguages (ItemID INTEGER PRIMARY KEY, Language TEXT NOT NULL)"));
    CodeLibrary(lib.db).deleteSubtree({deletedAfter.toLongLong()});
    // Another tool's.
    otherProgram(lib.path,
                 QStringLiteral("DELETE FROM CodeItems WHERE ID = %1").arg(deletedElsewhere).toUtf8());
    otherProgram(lib.path, "INSERT INTO CodeItems (ParentID, Description) VALUES (0, 'from elsewhere')");
    // Five items were added, three were deleted at different moments and one was inserted from
    // outside: 5 - 3 + 1 = 3.
    QCOMPARE(lib.rows("SELECT COUNT(*) FROM CodeItems"), 3);

    // Once repaired, an open writes nothing.
    lib.close();
    QFile file(lib.path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Opened without the helper again, so the comparison covers the open and checkTable alone.
    lib.db = DbConnection::open(lib.path);
    ItemLanguage::checkTable(*lib.db);
    lib.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == before);
}

void tst_ItemLanguage::choiceSurvivesCloseAndOpen()
{
    Library lib;
    const QString a = lib.addItem(QStringLiteral("0"));
    const QString b = lib.addItem(QStringLiteral("0"));
    ItemLanguage::setChoice(*lib.db, a, QStringLiteral("python"));
    ItemLanguage::setChoice(*lib.db, b, QStringLiteral("sql"));
    ItemLanguage::setChoice(*lib.db, b, QStringLiteral("go")); // replaces
    lib.close();
    lib.open();
    QCOMPARE(ItemLanguage::choice(*lib.db, a), QStringLiteral("python"));
    QCOMPARE(ItemLanguage::choice(*lib.db, b), QStringLiteral("go"));
    // Three calls for two items leave two rows, which shows that the second choice for b replaced
    // the first and did not add to it.
    QCOMPARE(lib.rows("SELECT COUNT(*) FROM ItemLanguages"), 2);
}

void tst_ItemLanguage::choiceBackToTheGuess()
{
    Library lib;
    const QString a = lib.addItem(QStringLiteral("0"));
    ItemLanguage::setChoice(*lib.db, a, QStringLiteral("python"));
    // An empty language withdraws the choice. The row is deleted, not kept with an empty text,
    // hence the count of 0 below.
    ItemLanguage::setChoice(*lib.db, a, QString());
    QCOMPARE(ItemLanguage::choice(*lib.db, a), QString());
    QCOMPARE(lib.rows("SELECT COUNT(*) FROM ItemLanguages"), 0);
}

void tst_ItemLanguage::unknownChoicesAreRefusedOrIgnored()
{
    Library lib;
    const QString a = lib.addItem(QStringLiteral("0"));
    QVERIFY_THROWS_EXCEPTION(TrovellaError, ItemLanguage::setChoice(*lib.db, a, QStringLiteral("cobol")));
    // The language is a known one here, so the exception must come from the key, which is not a
    // plain number.
    QVERIFY_THROWS_EXCEPTION(
        TrovellaError, ItemLanguage::setChoice(*lib.db, QStringLiteral("1 or 1=1"), QStringLiteral("c")));
    // A row for an item that is not there would never go: none is written.
    ItemLanguage::setChoice(*lib.db, QStringLiteral("999"), QStringLiteral("c"));
    // Covers all three calls above: two threw and the third found no item, and none may leave a
    // row behind.
    QCOMPARE(lib.rows("SELECT COUNT(*) FROM ItemLanguages"), 0);
    // Another tool's text in the table shows the guess.
    otherProgram(lib.path,
                 QStringLiteral("INSERT INTO ItemLanguages VALUES (%1, 'klingon')").arg(a).toUtf8());
    // Reading is lenient where writing is strict: an unknown stored language and a malformed key
    // both give an empty string, without an exception.
    QCOMPARE(ItemLanguage::choice(*lib.db, a), QString());
    QCOMPARE(ItemLanguage::choice(*lib.db, QStringLiteral("not a key")), QString());
}

void tst_ItemLanguage::subtreeDeleteTakesTheChoicesAlong_data()
{
    // Selects the branch in the test: "records" deletes through CodeLibrary, and any other value
    // takes the SQL path.
    QTest::addColumn<QString>("how");
    QTest::newRow("record objects in one transaction") << "records";
    QTest::newRow("another program's plain SQL") << "sql";
}

void tst_ItemLanguage::subtreeDeleteTakesTheChoicesAlong()
{
    QFETCH(QString, how);
    Library lib;
    const QString top = lib.addItem(QStringLiteral("0"));
    const QString child = lib.addItem(top);
    const QString grandchild = lib.addItem(child);
    // Stands outside the deleted chain as a control: of four choices, exactly this one must
    // remain.
    const QString other = lib.addItem(QStringLiteral("0"));
    for (const QString& key : {top, child, grandchild, other})
        ItemLanguage::setChoice(*lib.db, key, QStringLiteral("c"));

    if (how == QLatin1String("records")) {
        // The keys of the whole chain are passed, not just the top one.
        CodeLibrary(lib.db).deleteSubtree({top.toLongLong(), child.toLongLong(), grandchild.toLongLong()});
        // On this path the rows must go together with the items, without waiting for a reopen.
        QCOMPARE(lib.rows("SELECT COUNT(*) FROM ItemLanguages"), 1);
    } else {
        // With no trigger on CodeItems, a plain delete leaves the three language rows behind.
        otherProgram(lib.path, QStringLiteral("DELETE FROM CodeItems WHERE ID IN (%1, %2, %3)")
                                   .arg(top, child, grandchild)
                                   .toUtf8());
        // Their rows are no choice; the next open removes them.
        QCOMPARE(ItemLanguage::choice(*lib.db, top), QString());
        lib.close();
        lib.open();
        ItemLanguage::checkTable(*lib.db);
    }

    QCOMPARE(lib.rows("SELECT COUNT(*) FROM ItemLanguages"), 1);
    QCOMPARE(ItemLanguage::choice(*lib.db, other), QStringLiteral("c"));
    // A new item that gets a freed number starts without the old choice.
    QCOMPARE(ItemLanguage::choice(*lib.db, grandchild), QString());
}

// Writes two records into memory and imports them below an item that already has a choice, then
// checks that the import neither changes that choice nor stores new ones.
void tst_ItemLanguage::importKeepsTheChoicesAndGuessesTheNewItems()
{
    Library lib;
    const QString target = lib.addItem(QStringLiteral("0"), QStringLiteral("plain words"));
    ItemLanguage::setChoice(*lib.db, target, QStringLiteral("markdown"));

    QByteArray bytes;
    {
        QBuffer device(&bytes);
        device.open(QIODevice::WriteOnly);
        ExchangeWriter writer(device);
        // The count goes ahead of the records and has to match the number written below.
        writer.writeCount(2);
        ExchangeRecord first;
        first.description = QStringLiteral("script");
        first.itemKey = QStringLiteral("1");
        first.parentKey = QStringLiteral("0");
        first.code = QStringLiteral("#!/bin/sh\necho hi\n");
        writer.writeRecord(first);
        ExchangeRecord second;
        second.description = QStringLiteral("query");
        second.itemKey = QStringLiteral("2");
        // Refers to the itemKey of the first record, so the query is nested under the script.
        // These keys link records within the exchange data; the keys in the library are reported
        // during the import.
        second.parentKey = QStringLiteral("1");
        second.code = QStringLiteral("SELECT name FROM people WHERE id = 1;\n");
        writer.writeRecord(second);
        // Flushed while the buffer is still in scope, so that bytes is complete before the import
        // reads it.
        writer.flush();
    }
    QStringList added;
    {
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        CodeLibrary::ImportProgress progress;
        // Collects the keys in the order in which records are reported; expected relies on that
        // order to pair each item with its language.
        progress.recordDone = [&](qint32, const ExchangeRecord&, const QString& key) { added << key; };
        CodeLibrary(lib.db).importRecords(device, target, progress);
    }

    QCOMPARE(added.size(), 2);
    QCOMPARE(ItemLanguage::choice(*lib.db, target), QStringLiteral("markdown"));
    // The one row belongs to target, so a guessed language is not written to the table.
    QCOMPARE(lib.rows("SELECT COUNT(*) FROM ItemLanguages"), 1);
    // The imported items have no choice: they are shown in the language their code is guessed to be.
    const QStringList expected = {QStringLiteral("shell"), QStringLiteral("sql")};
    for (int i = 0; i < added.size(); ++i) {
        QCOMPARE(ItemLanguage::choice(*lib.db, added.at(i)), QString());
        CCodeItem item;
        item.Initialise(lib.db, added.at(i));
        // The guess is made from the code read back from the library, so this also shows that the
        // text came through the import: the shebang line gives shell and the SELECT gives sql.
        QCOMPARE(LanguageGuess::guess(item.Code()), expected.at(i));
    }
}

void tst_ItemLanguage::compactionKeepsTheChoices()
{
    Library lib;
    const QString a = lib.addItem(QStringLiteral("0"));
    const QString b = lib.addItem(QStringLiteral("0"));
    ItemLanguage::setChoice(*lib.db, a, QStringLiteral("yaml"));
    ItemLanguage::setChoice(*lib.db, b, QStringLiteral("lua"));
    // Compaction works on the file by its path, so the connection is closed first and a new one is
    // opened afterwards.
    lib.close();
    DbConnection::compactInPlace(lib.path, lib.dir.filePath(QStringLiteral("scratch.mdb")));
    lib.open();
    QCOMPARE(ItemLanguage::choice(*lib.db, a), QStringLiteral("yaml"));
    QCOMPARE(ItemLanguage::choice(*lib.db, b), QStringLiteral("lua"));
    // Together with the two checks above, this shows that compaction neither loses nor duplicates
    // rows.
    QCOMPARE(lib.rows("SELECT COUNT(*) FROM ItemLanguages"), 2);
}

// Supplies a main() with a core application only, so the tests run without a display. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ItemLanguage)
#include "tst_itemlanguage.moc"
