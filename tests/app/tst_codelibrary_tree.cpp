// The tree's data commands of the application layer, on a library of plain SQL rows.

#include "CodeLibrary.h"
#include "LibrarySchema.h"
#include "TempLibrary.h"
#include "TrovellaError.h"

#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

// Alpha(1): Beta(2): Delta(4); Charlie(3); Echo(5). Beta and Delta have a bookmark and a stored file.
class Library : public TempLibrary
{
public:
    Library() : TempLibrary(QStringLiteral("lib.mdb"))
    {
        // The rows below go in as plain SQL, so the starting state doesn't depend on the commands
        // being tested.
        library = std::make_unique<CodeLibrary>(db);
        exec(QStringLiteral("insert into CodeItems (ID, ParentID, Description, Code) values "
                            "(1, 0, 'Alpha', 'a'), (2, 1, 'Beta', 'b'), (3, 1, 'Charlie', 'c'), "
                            "(4, 2, 'Delta', 'd'), (5, 0, 'Echo', 'e')"));
        // Echo gets a bookmark but no file. Its 5 must still be listed after Beta and Delta are
        // deleted, which shows that the delete keeps to the given IDs.
        exec(QStringLiteral(
            "insert into Bookmarks (CodeID, Description) values (2, 'b'), (4, 'd'), (5, 'e')"));
        exec(QStringLiteral("insert into CodeFiles (CodeID, Description) values (2, 'b.txt'), (4, 'd.txt')"));
    }

    // "ID:ParentID:Description" of every item, then the CodeIDs of bookmarks and files.
    QString rows() const
    {
        return column(QStringLiteral("select ID || ':' || ParentID || ':' || Description from CodeItems "
                                     "order by ID")) +
               QStringLiteral(" | ") +
               column(QStringLiteral("select CodeID from Bookmarks order by CodeID")) +
               QStringLiteral(" | ") + column(QStringLiteral("select CodeID from CodeFiles order by CodeID"));
    }

    // Returns the first column of each result row, joined by spaces; no rows give an empty string.
    // It reads through the library's own connection, so changes in a still open transaction would
    // show up too. That is why the tests also check transactionDepth().
    QString column(const QString& sql) const
    {
        sqlite3_stmt* st = nullptr;
        // The temporary from toUtf8() lives until the end of this statement, which is long enough
        // because SQLite compiles the text during the call.
        sqlite3_prepare_v2(library->connection()->handle(), sql.toUtf8().constData(), -1, &st, nullptr);
        QStringList values;
        // The text pointer is valid only until the next step, so each value is copied into a
        // QString at once.
        while (sqlite3_step(st) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return values.join(QLatin1Char(' '));
    }

    std::unique_ptr<CodeLibrary> library;
};

// Three parts split by " | ": items, bookmark CodeIDs, file CodeIDs. It must match both the
// inserts in Library and the format of rows().
const QString Before = QStringLiteral("1:0:Alpha 2:1:Beta 3:1:Charlie 4:2:Delta 5:0:Echo | 2 4 5 | 2 4");

} // namespace

class tst_CodeLibraryTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changes_data();
    void changes();
    void failures_changeNothing_data();
    void failures_changeNothing();
    void itemCode_isTheCode();
};

// The first word of a command picks the call in changes(), the rest are IDs.
void tst_CodeLibraryTree::changes_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("after");
    QTest::newRow("add at the top level")
        << "add 0"
        << "1:0:Alpha 2:1:Beta 3:1:Charlie 4:2:Delta 5:0:Echo 6:0:New Code item | 2 4 5 | 2 4";
    QTest::newRow("add under a leaf")
        << "add 4"
        << "1:0:Alpha 2:1:Beta 3:1:Charlie 4:2:Delta 5:0:Echo 6:4:New Code item | 2 4 5 | 2 4";
    // Only the ID is given here; changes() supplies the new name, whose umlaut also tests the way
    // through UTF-8 and back.
    QTest::newRow("rename") << "rename 3"
                            << "1:0:Alpha 2:1:Beta 3:1:Ärger 4:2:Delta 5:0:Echo | 2 4 5 | 2 4";
    // Only Beta's ParentID changes, from 1 to 5. Delta stays 4:2 and so moves along with its
    // parent.
    QTest::newRow("move one row, its subtree follows")
        << "move 2 5"
        << "1:0:Alpha 2:5:Beta 3:1:Charlie 4:2:Delta 5:0:Echo | 2 4 5 | 2 4";
    QTest::newRow("move to the top level")
        << "move 4 0"
        << "1:0:Alpha 2:1:Beta 3:1:Charlie 4:0:Delta 5:0:Echo | 2 4 5 | 2 4";
    // The space after the last bar stays in the expected text, because an empty file list still
    // follows the separator.
    QTest::newRow("delete a subtree with its bookmarks and files") << "delete 2 4"
                                                                   << "1:0:Alpha 3:1:Charlie 5:0:Echo | 5 | ";
    // A command without IDs splits into one word, so deleteSubtree() gets an empty list.
    QTest::newRow("delete nothing") << "delete" << Before;
}

void tst_CodeLibraryTree::changes()
{
    QFETCH(QString, command);
    QFETCH(QString, after);
    Library lib;
    // Checks the starting rows first, so a mistake in the setup isn't taken for a failed command.
    QCOMPARE(lib.rows(), Before);
    const QStringList words = command.split(QLatin1Char(' '));
    CodeLibrary& library = *lib.library;
    if (words[0] == QLatin1String("add")) {
        // The highest ID in the setup is 5, so the new item is expected to be 6.
        QCOMPARE(library.addItem(words[1].toLongLong()), qint64(6));
    } else if (words[0] == QLatin1String("rename")) {
        library.renameItem(words[1].toLongLong(), QStringLiteral("Ärger"));
    } else if (words[0] == QLatin1String("move")) {
        library.moveItem(words[1].toLongLong(), words[2].toLongLong());
    } else {
        std::vector<qint64> ids;
        for (qsizetype i = 1; i < words.size(); ++i)
            ids.push_back(words[i].toLongLong());
        library.deleteSubtree(ids);
    }
    QCOMPARE(lib.rows(), after);
    QCOMPARE(library.connection()->transactionDepth(), 0);
}

void tst_CodeLibraryTree::failures_changeNothing_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("rename a missing item") << "rename";
    QTest::newRow("move a missing item") << "move";
    // The trigger fires only for ID 4, so Beta can be deleted before Delta stops the command.
    QTest::newRow("delete fails at its last row") << "delete";
    QTest::newRow("no library open") << "closed";
}

void tst_CodeLibraryTree::failures_changeNothing()
{
    QFETCH(QString, command);
    Library lib;
    // The last row of the subtree cannot go: the rows before it must come back.
    lib.exec(QStringLiteral("create trigger KeepDelta before delete on CodeItems when old.ID = 4 "
                            "begin select raise(abort, 'kept by the test'); end"));
    // Unchanged rows alone would also pass if a command silently did nothing; the flag demands an
    // exception.
    bool failed = false;
    try {
        if (command == QLatin1String("rename"))
            lib.library->renameItem(99, QStringLiteral("x"));
        else if (command == QLatin1String("move"))
            lib.library->moveItem(99, 1);
        else if (command == QLatin1String("delete"))
            lib.library->deleteSubtree({2, 4});
        else
            CodeLibrary(nullptr).addItem(0);
    } catch (const TrovellaError& e) {
        failed = true;
        QVERIFY(!e.description().isEmpty());
    }
    QVERIFY(failed);
    QCOMPARE(lib.rows(), Before);
    // A failed command must also end its transaction, not just restore the rows.
    QCOMPARE(lib.library->connection()->transactionDepth(), 0);
}

void tst_CodeLibraryTree::itemCode_isTheCode()
{
    Library lib;
    // Delta's code is "d" and its description "Delta", so returning the wrong column would fail.
    QCOMPARE(lib.library->itemCode(4), QStringLiteral("d"));
}

QTEST_GUILESS_MAIN(tst_CodeLibraryTree)
#include "tst_codelibrary_tree.moc"
