// The record objects: lazy loading, the state machine and its errors, inserts, updates and deletes.

#include "CBookmark.h"
#include "CCodeItem.h"
#include "LibraryFixture.h"
#include "TestEnvironment.h"

#include <functional>
#include <sqlite3.h>

namespace {

// Shared by the tests that count reads. It is never reset on its own, so a test sets it to 0 just
// before it installs the trace.
int selectCount = 0;
// A callback for sqlite3_trace_v2. With SQLITE_TRACE_STMT, SQLite calls it as a statement starts
// to run and passes the prepared statement as the third argument.
int countSelects(unsigned, void*, void* stmt, void*)
{
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    // Compares six characters without regard to case, so "SELECT" and "select" both count.
    // sqlite3_sql can return null, hence the first check.
    if (sql && qstrnicmp(sql, "select", 6) == 0)
        ++selectCount;
    return 0;
}

// The counterpart for statements of whatever kind, used by importSequence.
int statementCount = 0;
// Does not look at the text, so inserts, updates and transaction statements count as well. The
// trace must therefore span only the statements under test.
int countStatements(unsigned, void*, void*, void*)
{
    ++statementCount;
    return 0;
}

// Inserts a row through the record object and returns that same object, which now has its key. In
// a new fixture the keys run 1, 2 and so on, which is why the tests can name rows by literal keys.
CCodeItemPtr newItem(const DbConnectionPtr& db, const QString& description, const QString& parent = "0")
{
    auto item = std::make_shared<CCodeItem>();
    item->Initialise(db, QString());
    item->setDescription(description);
    item->setParentKey(parent);
    item->Commit();
    return item;
}

// Binds an object to a key without reading the row, so a key that has no row causes no error here.
// Each call gives a separate object with its own field values, which the tests with two views of
// one row rely on.
CCodeItemPtr itemFor(const DbConnectionPtr& db, const QString& key)
{
    auto item = std::make_shared<CCodeItem>();
    item->Initialise(db, key);
    return item;
}

} // namespace

// Each test builds its own LibraryFixture, so rows and keys never carry over. The states checked
// run from New through Commit to Unchanged, through a setter to Changed, and through Delete and
// Commit to DeletePending and Deleted. Errors are matched by number and by source, the text that
// names where they arose.
class tst_Records : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }

    void newItemInsertsAndGetsKey();
    void newItemNeverReads();
    void emptyParentStoredAsZero();
    void loadsAtMostOnce();
    void keyWithoutRowReadsNothing();
    void nullsReadAsEmpty();
    // Qt Test runs the slot with the _data suffix first and then the test of the same name once
    // for each row it added.
    void setsAfterDeleteRaise_data();
    void setsAfterDeleteRaise();
    void failedInsertKeepsNew();
    void failedUpdateKeepsChanged();
    void loaderFailureHasOwnSource();
    void deleteOrderAndChildrenKept();
    void deleteWithEmptyKeyFails();
    void reinitialiseAfterDelete();
    void longTextRoundTripsWhole();
    void staleObjectKeepsMovedParent();
    void importSequence();

    void bookmarkFromCommittedItem();
    void bookmarkCodeItemGet();
    void bookmarkNullsFailToRead_data();
    void bookmarkNullsFailToRead();
    void bookmarkStateMachine();
    void bookmarkBadItemKeyFailsInsert_data();
    void bookmarkBadItemKeyFailsInsert();
    void bookmarkDeleteTouchesOnlyItsRow();
    void staleBookmarkKeepsMovedItem();
};

// Follows a record from New to Unchanged and checks both the object and the stored row.
void tst_Records::newItemInsertsAndGetsKey()
{
    LibraryFixture f;
    auto item = std::make_shared<CCodeItem>();
    item->Initialise(f.db, QString());
    QCOMPARE(item->state(), RecordState::New);
    QVERIFY(item->Key().isEmpty());
    QCOMPARE(item->ParentKey(), QStringLiteral("0"));
    item->setDescription(QStringLiteral("New Code item"));
    item->setCode(QStringLiteral("int main() {}"));
    QCOMPARE(item->state(), RecordState::New);
    item->Commit();
    QCOMPARE(item->state(), RecordState::Unchanged);
    QCOMPARE(item->Key(), QStringLiteral("1"));
    // The insert fills in the key but does not mark the object as loaded, so the next field access
    // on it reads the row back.
    QVERIFY(!item->isLoaded());
    // Notes and Example were never set, yet must be stored as empty text. A null would fail the
    // comparison with '' and the count would be 0.
    QCOMPARE(f.scalar("select count(*) from codeitems where Description = 'New Code item' and ParentID = 0 "
                      "and Code = 'int main() {}' and Notes = '' and Example = ''"),
             1);
    auto second = newItem(f.db, QStringLiteral("two"), QStringLiteral("1"));
    QCOMPARE(second->Key(), QStringLiteral("2"));
    // A fresh object reads the stored parent, not the value that "second" may still hold.
    QCOMPARE(itemFor(f.db, QStringLiteral("2"))->ParentKey(), QStringLiteral("1"));
}

// With an empty key there is no row to load, so neither getters nor setters may run a select.
void tst_Records::newItemNeverReads()
{
    LibraryFixture f;
    selectCount = 0;
    // Installed after the fixture is set up, so the fixture's own statements are not counted.
    sqlite3_trace_v2(f.db->handle(), SQLITE_TRACE_STMT, countSelects, nullptr);
    CCodeItem item;
    item.Initialise(f.db, QString());
    item.Description();
    item.Code();
    item.setNotes(QStringLiteral("n"));
    // A mask of 0 and a null callback switch the trace off again.
    sqlite3_trace_v2(f.db->handle(), 0, nullptr, nullptr);
    QCOMPARE(selectCount, 0);
}

void tst_Records::emptyParentStoredAsZero()
{
    LibraryFixture f;
    auto item = newItem(f.db, QStringLiteral("a"), QStringLiteral("5"));
    // The setter itself turns the empty key into "0", so the getter shows it before the commit.
    // Left empty, the text could not be stored as a number.
    item->setParentKey(QString());
    QCOMPARE(item->ParentKey(), QStringLiteral("0"));
    item->Commit();
    QCOMPARE(f.scalar("select ParentID from codeitems where ID = 1"), 0);
}

// The first field access loads the whole row and later ones use the values held in the object.
void tst_Records::loadsAtMostOnce()
{
    LibraryFixture f;
    newItem(f.db, QStringLiteral("a"));
    auto item = itemFor(f.db, QStringLiteral("1"));
    selectCount = 0;
    sqlite3_trace_v2(f.db->handle(), SQLITE_TRACE_STMT, countSelects, nullptr);
    QCOMPARE(item->Key(), QStringLiteral("1")); // Key never reads
    QCOMPARE(selectCount, 0);
    // Even a setter loads the row first when the object has a key and is not loaded yet.
    item->setDescription(QStringLiteral("b"));
    // How many selects one load takes is left open. The test only demands at least one here and no
    // more afterwards.
    const int oneRead = selectCount;
    QVERIFY(oneRead > 0);
    item->setCode(QStringLiteral("c"));
    QCOMPARE(item->Description(), QStringLiteral("b"));
    QCOMPARE(item->Notes(), QString());
    sqlite3_trace_v2(f.db->handle(), 0, nullptr, nullptr);
    QCOMPARE(selectCount, oneRead);
    QVERIFY(item->isLoaded());
    QCOMPARE(item->state(), RecordState::Changed);
}

// A missing row is no error on reading: the fields get their defaults and the object counts as
// loaded. Only the update notices that there is nothing to change.
void tst_Records::keyWithoutRowReadsNothing()
{
    LibraryFixture f;
    auto item = itemFor(f.db, QStringLiteral("77"));
    QCOMPARE(item->Description(), QString());
    QCOMPARE(item->ParentKey(), QStringLiteral("0"));
    QVERIFY(item->isLoaded());
    item->setDescription(QStringLiteral("x"));
    QVERIFY_TROVELLA_ERROR(item->Commit(), ErrorNumber::NoCurrentRecord, "CCodeItem::UpdateObject");
    // The failed commit leaves the change pending.
    QCOMPARE(item->state(), RecordState::Changed);
}

void tst_Records::nullsReadAsEmpty()
{
    LibraryFixture f;
    // Inserted with plain SQL to get null columns, since an insert through CCodeItem stores empty
    // text in unset fields.
    f.exec("insert into codeitems (ID) values (1)");
    auto item = itemFor(f.db, QStringLiteral("1"));
    QCOMPARE(item->ParentKey(), QString()); // a null parent reads as empty, not "0"
    // QCOMPARE treats a null QString and an empty one as equal, so this needs a check of its own.
    QVERIFY(!item->ParentKey().isNull());
    QCOMPARE(item->Description(), QString());
    QCOMPARE(item->Code(), QString());
    QCOMPARE(item->Notes(), QString());
    QCOMPARE(item->Example(), QString());
}

// The two rows separate a delete that is only requested from one that has been committed; number
// and text of the error differ.
void tst_Records::setsAfterDeleteRaise_data()
{
    QTest::addColumn<bool>("committed");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description");
    QTest::newRow("delete pending") << false << int(ErrorNumber::RecordAboutToBeDeleted)
                                    << "This Record is About to be deleted";
    QTest::newRow("deleted") << true << int(ErrorNumber::RecordDeleted) << "This record has been deleted";
}

void tst_Records::setsAfterDeleteRaise()
{
    QFETCH(bool, committed);
    QFETCH(int, number);
    QFETCH(QString, description);
    LibraryFixture f;
    newItem(f.db, QStringLiteral("a"));
    auto item = itemFor(f.db, QStringLiteral("1"));
    // Delete only marks the record. The row goes with the Commit below.
    item->Delete();
    QCOMPARE(item->state(), RecordState::DeletePending);
    if (committed) {
        item->Commit();
        QCOMPARE(item->state(), RecordState::Deleted);
    }
    // Pairs each setter with its getter, so one loop covers the five fields. The lambdas capture
    // by reference and must not outlive "item".
    const std::vector<std::pair<std::function<void()>, std::function<QString()>>> setters = {
        {[&] { item->setDescription("d"); }, [&] { return item->Description(); }},
        {[&] { item->setCode("d"); }, [&] { return item->Code(); }},
        {[&] { item->setNotes("d"); }, [&] { return item->Notes(); }},
        {[&] { item->setExample("d"); }, [&] { return item->Example(); }},
        {[&] { item->setParentKey("d"); }, [&] { return item->ParentKey(); }},
    };
    for (const auto& [set, get] : setters) {
        try {
            set();
            // QFAIL records the failure and returns from the test; it does not throw, so the catch
            // below never sees it.
            QFAIL("no error");
        } catch (const TrovellaError& e) {
            QCOMPARE(e.number(), number);
            QCOMPARE(e.description(), description);
            QCOMPARE(e.source(), QStringLiteral("CCodeItem::SetStateForLet"));
        }
        // The text "d" is held even as a parent key, because keys are converted to numbers only on
        // commit.
        QCOMPARE(get(), QStringLiteral("d")); // stored before the state step
    }
    if (committed) // the row is gone: an update says so
        QVERIFY_TROVELLA_ERROR(item->Commit(), ErrorNumber::NoCurrentRecord, "CCodeItem::UpdateObject");
}

// The setter accepts the text and the conversion fails during the insert. No row is written, and
// the object stays New with an empty key, so it still counts as not inserted.
void tst_Records::failedInsertKeepsNew()
{
    LibraryFixture f;
    CCodeItem item;
    item.Initialise(f.db, QString());
    item.setParentKey(QStringLiteral("not a number"));
    try {
        item.Commit();
        QFAIL("inserted");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), ErrorNumber::TypeConversion);
        QCOMPARE(e.source(), QStringLiteral("CCodeItem::InsertObject"));
    }
    QCOMPARE(item.state(), RecordState::New);
    QVERIFY(item.Key().isEmpty());
    QCOMPARE(f.scalar("select count(*) from codeitems"), 0);
}

// One bad field blocks the whole update.
void tst_Records::failedUpdateKeepsChanged()
{
    LibraryFixture f;
    newItem(f.db, QStringLiteral("a"));
    auto item = itemFor(f.db, QStringLiteral("1"));
    item->setParentKey(QStringLiteral("x"));
    item->setDescription(QStringLiteral("b"));
    QVERIFY_TROVELLA_ERROR(item->Commit(), ErrorNumber::TypeConversion, "CCodeItem::UpdateObject");
    QCOMPARE(item->state(), RecordState::Changed);
    // The new description was valid, yet the row still holds 'a': nothing is written in part.
    QCOMPARE(f.scalar("select count(*) from codeitems where Description = 'a'"), 1);
    // Correcting the parent is enough. The description "b" is still pending from before and goes
    // out with this commit.
    item->setParentKey(QStringLiteral("0"));
    item->Commit();
    QCOMPARE(f.scalar("select count(*) from codeitems where Description = 'b'"), 1);
}

// Errors during loading carry a source with a single colon, "CCodeItem:GetAttributes", unlike the
// double colon of the insert and update errors. The comparison is exact, so the difference
// matters.
void tst_Records::loaderFailureHasOwnSource()
{
    LibraryFixture f;
    CCodeItem item;
    // This text would be a valid SQL condition but is not a number, so the load must refuse it as
    // a key and leave the object unloaded.
    item.Initialise(f.db, QStringLiteral("1 or 1=1"));
    QVERIFY_TROVELLA_ERROR(item.Description(), ErrorNumber::InvalidKey, "CCodeItem:GetAttributes");
    QVERIFY(!item.isLoaded());
    f.exec("drop table codeitems");
    // Initialise can be called again on the same object. The key is now well formed, so the load
    // gets as far as the missing table.
    item.Initialise(f.db, QStringLiteral("1"));
    QVERIFY_TROVELLA_ERROR(item.Description(), ErrorNumber::TableNotFound, "CCodeItem:GetAttributes");
}

// Deletes item 1 and checks which rows go with it, and in which order.
void tst_Records::deleteOrderAndChildrenKept()
{
    LibraryFixture f;
    newItem(f.db, QStringLiteral("parent"));
    newItem(f.db, QStringLiteral("child"), QStringLiteral("1"));
    // Bookmarks 1 and 3 and file 1 belong to item 1. Bookmark 2 and file 2 belong to the child and
    // must survive, which gives the counts of 1 below.
    f.exec("insert into Bookmarks (CodeID, Description) values (1, 'm1'), (2, 'm2'), (1, 'm3')");
    f.exec("insert into CodeFiles (CodeID, Description) values (1, 'f1'), (2, 'f2')");
    QStringList order;
    // The lambda captures nothing, so it converts to the plain function pointer SQLite wants. It
    // reaches "order" through the context pointer.
    sqlite3_trace_v2(
        f.db->handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* ctx, void* stmt, void*) {
            // The expanded text has the bound values filled in, so "id = 1" can be compared as
            // text. SQLite allocates the string and the caller has to free it with sqlite3_free.
            char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(stmt));
            static_cast<QStringList*>(ctx)->append(QString::fromUtf8(sql));
            sqlite3_free(sql);
            return 0;
        },
        &order);
    auto item = itemFor(f.db, QStringLiteral("1"));
    item->Delete();
    item->Commit();
    sqlite3_trace_v2(f.db->handle(), 0, nullptr, nullptr);
    // The exact list also shows that deleting does not load the row first, as there is no select
    // in it.
    QCOMPARE(order,
             QStringList({"delete from codeitems where id = 1", "delete from bookmarks where codeid = 1",
                          "delete from codefiles where codeid = 1"}));
    QCOMPARE(item->state(), RecordState::Deleted);
    QCOMPARE(f.scalar("select count(*) from codeitems"), 1);
    QCOMPARE(f.scalar("select ParentID from codeitems where ID = 2"), 1); // the child keeps its row
    QCOMPARE(f.scalar("select count(*) from bookmarks"), 1);
    QCOMPARE(f.scalar("select count(*) from codefiles"), 1);
}

// Delete is accepted on an object without a key; the commit fails when it needs the key. The state
// stays DeletePending and the existing row is untouched.
void tst_Records::deleteWithEmptyKeyFails()
{
    LibraryFixture f;
    newItem(f.db, QStringLiteral("a"));
    CCodeItem item;
    item.Initialise(f.db, QString());
    item.Delete();
    QVERIFY_TROVELLA_ERROR(item.Commit(), ErrorNumber::InvalidKey, "Database");
    QCOMPARE(item.state(), RecordState::DeletePending);
    QCOMPARE(f.scalar("select count(*) from codeitems"), 1);
}

void tst_Records::reinitialiseAfterDelete()
{
    LibraryFixture f;
    newItem(f.db, QStringLiteral("a"));
    CCodeItem item;
    item.Initialise(f.db, QStringLiteral("1"));
    item.Delete();
    item.Commit();
    // Starts the same object afresh: the state is New again and the old description is gone.
    item.Initialise(f.db, QString());
    QCOMPARE(item.state(), RecordState::New);
    QCOMPARE(item.Description(), QString());
    item.setDescription(QStringLiteral("again"));
    item.Commit();
    // The table was empty at this point, but the key of the deleted row 1 is not given out again.
    QCOMPARE(item.Key(), QStringLiteral("2"));
}

// Stores over a million characters twice and changes other fields through separate objects.
void tst_Records::longTextRoundTripsWhole()
{
    LibraryFixture f;
    QString big;
    big.reserve(1 << 20);
    // The loop stops at the first line that reaches 1,048,576 characters. The umlauts and the euro
    // sign take more than one byte in UTF-8, so mixing up characters and bytes would show as a cut
    // or damaged text.
    for (int i = 0; big.size() < (1 << 20); ++i)
        big += QStringLiteral("line %1 äöü €\n").arg(i);
    auto item = newItem(f.db, QStringLiteral("big"));
    item->setCode(big);
    item->setNotes(big);
    item->Commit();
    // A rename and a move afterwards do not cut the texts.
    auto rename = itemFor(f.db, item->Key());
    rename->setDescription(QStringLiteral("renamed"));
    rename->Commit();
    auto move = itemFor(f.db, item->Key());
    move->setParentKey(QStringLiteral("3"));
    move->Commit();
    auto back = itemFor(f.db, item->Key());
    QCOMPARE(back->Code(), big);
    QCOMPARE(back->Notes(), big);
    QCOMPARE(back->Description(), QStringLiteral("renamed"));
    QCOMPARE(back->ParentKey(), QStringLiteral("3"));
}

// Two objects hold the same row and change different fields. A commit must write just what its own
// object changed.
void tst_Records::staleObjectKeepsMovedParent()
{
    LibraryFixture f;
    newItem(f.db, QStringLiteral("target"));
    auto item = newItem(f.db, QStringLiteral("moved"));
    auto pane = itemFor(f.db, item->Key());
    // Reading Code loads the whole row, so "pane" now also holds the old parent "0".
    QCOMPARE(pane->Code(), QString()); // the pane read the row before the drop
    auto drop = itemFor(f.db, item->Key());
    drop->setParentKey(QStringLiteral("1"));
    drop->Commit();
    // Row 2 has parent 1 by now. If this commit wrote back each field it had loaded, the parent
    // would fall back to 0.
    pane->setCode(QStringLiteral("edited after the move"));
    pane->Commit();
    auto back = itemFor(f.db, item->Key());
    QCOMPARE(back->ParentKey(), QStringLiteral("1"));
    QCOMPARE(back->Code(), QStringLiteral("edited after the move"));
}

// Plays the calls of an import and fixes how many statements they cost.
void tst_Records::importSequence()
{
    LibraryFixture f;
    f.db->beginTrans();
    QString previous = QStringLiteral("0");
    // Done before counting starts, so that what is needed to learn the table does not add to the
    // total. No row has the id 0, so nothing is fetched.
    f.db->openRecordset(QStringLiteral("select * from codeitems where id = 0")); // learns the table
    statementCount = 0;
    sqlite3_trace_v2(f.db->handle(), SQLITE_TRACE_STMT, countStatements, nullptr);
    for (int i = 0; i < 5; ++i) {
        CCodeItem item;
        item.Initialise(f.db, QString());
        item.setCode(QStringLiteral("code %1").arg(i));
        item.setDescription(QStringLiteral("item %1").arg(i));
        item.setExample(QString());
        item.setNotes(QString());
        item.Commit();
        // The key exists only after the first commit. The items form a chain in which each one
        // becomes the parent of the next.
        const QString key = item.Key();
        // The object is not loaded after its insert, so this setter causes the read back.
        item.setParentKey(previous);
        item.Commit();
        previous = key;
    }
    // The trace ends before commitTrans and began after beginTrans, so the transaction itself is
    // not part of the count.
    sqlite3_trace_v2(f.db->handle(), 0, nullptr, nullptr);
    // Per item the insert, the read back of the row and the update of its parent: nothing more.
    QCOMPARE(statementCount, 5 * 3);
    f.db->commitTrans();
    QCOMPARE(f.scalar("select count(*) from codeitems"), 5);
    QCOMPARE(f.scalar("select ParentID from codeitems where ID = 5"), 4);
    QCOMPARE(f.scalar("select count(*) from codeitems where Code like 'code %'"), 5);
}

void tst_Records::bookmarkFromCommittedItem()
{
    LibraryFixture f;
    // A first item makes the marked one number 2 while the bookmark gets key 1, so mixing up the
    // two keys would show.
    newItem(f.db, QStringLiteral("first"));
    auto item = newItem(f.db, QStringLiteral("marked"));
    CBookmark mark;
    mark.Initialise(f.db, QString());
    // The item has been committed and so has a key for the bookmark to store.
    mark.setCodeItem(item);
    mark.setDescription(QStringLiteral("look here"));
    mark.Commit();
    QCOMPARE(mark.Key(), QStringLiteral("1"));
    QCOMPARE(mark.state(), RecordState::Unchanged);
    QCOMPARE(f.scalar("select CodeID from bookmarks where ID = 1"), 2);

    CBookmark back;
    back.Initialise(f.db, QStringLiteral("1"));
    QCOMPARE(back.Description(), QStringLiteral("look here"));
    QCOMPARE(back.CodeItemKey(), QStringLiteral("2"));
    // Changing the description alone must leave CodeID at 2.
    back.setDescription(QStringLiteral("changed"));
    back.Commit();
    QCOMPARE(f.scalar("select count(*) from bookmarks where Description = 'changed' and CodeID = 2"), 1);
}

void tst_Records::bookmarkCodeItemGet()
{
    LibraryFixture f;
    newItem(f.db, QStringLiteral("marked"));
    CBookmark fresh;
    fresh.Initialise(f.db, QString());
    QVERIFY(!fresh.CodeItem()); // empty item key: no object

    f.exec("insert into bookmarks (CodeID, Description) values (1, 'm')");
    CBookmark mark;
    mark.Initialise(f.db, QStringLiteral("1"));
    auto a = mark.CodeItem();
    auto b = mark.CodeItem();
    QVERIFY(a && b && a != b); // a new object every time
    QCOMPARE(a->Key(), QStringLiteral("1"));
    QCOMPARE(a->state(), RecordState::Unchanged);
    // Handing out the object does not read the item's row. The Description call below does.
    QVERIFY(!a->isLoaded());
    QCOMPARE(a->Description(), QStringLiteral("marked"));
}

// Each row holds a complete insert that leaves one of the two columns null.
void tst_Records::bookmarkNullsFailToRead_data()
{
    QTest::addColumn<QString>("insert");
    QTest::newRow("null description") << "insert into bookmarks (CodeID) values (1)";
    QTest::newRow("null item") << "insert into bookmarks (Description) values ('m')";
}

// Unlike CCodeItem, a bookmark does not read nulls as empty text. Asking for Description fails
// even if only CodeID is null, because the load reads both columns.
void tst_Records::bookmarkNullsFailToRead()
{
    QFETCH(QString, insert);
    LibraryFixture f;
    f.exec(insert.toUtf8().constData());
    CBookmark mark;
    mark.Initialise(f.db, QStringLiteral("1"));
    QVERIFY_TROVELLA_ERROR(mark.Description(), 94, "CBookmark:GetAttributes");
}

// The bookmark follows the same path as an item from DeletePending to Deleted, with its own class
// name in the error source.
void tst_Records::bookmarkStateMachine()
{
    LibraryFixture f;
    f.exec("insert into bookmarks (CodeID, Description) values (1, 'm')");
    CBookmark mark;
    mark.Initialise(f.db, QStringLiteral("1"));
    mark.Delete();
    try {
        mark.setDescription(QStringLiteral("x"));
        QFAIL("no error");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), ErrorNumber::RecordAboutToBeDeleted);
        QCOMPARE(e.source(), QStringLiteral("CBookmark::SetStateForLet"));
    }
    QCOMPARE(mark.Description(), QStringLiteral("x"));
    // The refused setter has not cancelled the delete, which is carried out here.
    mark.Commit();
    QCOMPARE(mark.state(), RecordState::Deleted);
    QVERIFY_TROVELLA_ERROR(mark.setCodeItemKey(QStringLiteral("1")), ErrorNumber::RecordDeleted,
                           "CBookmark::SetStateForLet");
    // An item behaves differently: after refused setters its commit attempts an update, as
    // setsAfterDeleteRaise shows.
    mark.Commit(); // nothing to do once deleted
    QCOMPARE(mark.state(), RecordState::Deleted);
}

void tst_Records::bookmarkBadItemKeyFailsInsert_data()
{
    QTest::addColumn<QString>("itemKey");
    QTest::newRow("empty") << "";
    QTest::newRow("not a number") << "C12";
}

// The setter stores the text as given and the insert fails to convert it. An empty item key is not
// turned into "0" the way an empty parent key is.
void tst_Records::bookmarkBadItemKeyFailsInsert()
{
    QFETCH(QString, itemKey);
    LibraryFixture f;
    CBookmark mark;
    mark.Initialise(f.db, QString());
    mark.setCodeItemKey(itemKey);
    mark.setDescription(QStringLiteral("m"));
    QVERIFY_TROVELLA_ERROR(mark.Commit(), ErrorNumber::TypeConversion, "CBookmark::InsertObject");
    QCOMPARE(mark.state(), RecordState::New);
    QCOMPARE(f.scalar("select count(*) from bookmarks"), 0);
}

// Both bookmarks point to the same item, so a delete by CodeID in place of the bookmark's own ID
// would remove two rows.
void tst_Records::bookmarkDeleteTouchesOnlyItsRow()
{
    LibraryFixture f;
    newItem(f.db, QStringLiteral("item"));
    f.exec("insert into bookmarks (CodeID, Description) values (1, 'a'), (1, 'b')");
    CBookmark mark;
    mark.Initialise(f.db, QStringLiteral("1"));
    mark.Delete();
    mark.Commit();
    QCOMPARE(f.scalar("select count(*) from bookmarks"), 1);
    QCOMPARE(f.scalar("select count(*) from bookmarks where ID = 2"), 1);
    QCOMPARE(f.scalar("select count(*) from codeitems"), 1);
}

void tst_Records::staleBookmarkKeepsMovedItem()
{
    LibraryFixture f;
    newItem(f.db, QStringLiteral("first"));
    newItem(f.db, QStringLiteral("second"));
    f.exec("insert into bookmarks (CodeID, Description) values (1, 'm')");
    CBookmark stale;
    stale.Initialise(f.db, QStringLiteral("1"));
    QCOMPARE(stale.CodeItemKey(), QStringLiteral("1")); // read before the other change
    CBookmark other;
    other.Initialise(f.db, QStringLiteral("1"));
    other.setCodeItemKey(QStringLiteral("2"));
    other.Commit();
    // "stale" still holds item key 1 while the row has 2. Its commit must write the description
    // and leave CodeID alone.
    stale.setDescription(QStringLiteral("renamed"));
    stale.Commit();
    QCOMPARE(f.scalar("select count(*) from bookmarks where CodeID = 2 and Description = 'renamed'"), 1);
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_Records)
#include "tst_records.moc"
