// The code tree model under QCoreApplication: every test runs QAbstractItemModelTester alongside.

#include "CodeLibrary.h"
#include "CodeTreeModel.h"
#include "Database.h"
#include "LibrarySchema.h"
#include "TempLibrary.h"
#include "TrovellaError.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>
#include <sqlite3.h>

namespace {

// A library of its own in a temporary folder, with rows written by plain SQL.
struct Library : TempLibrary
{
    // Passes its arguments straight on to addItem and returns the ID the tests then use to find
    // the node. Tests whose expectations name an ID outright pass one, such as lib.add(3, "deep",
    // 5), which also lets a row name a parent that is written later; the others take the ID that
    // comes back.
    qint64 add(qint64 parent, const QString& description, qint64 id = -1) const
    {
        return addItem(parent, description, id);
    }
};

// The model under test with the tester watching every change.
struct Tree
{
    // The locale is fixed so that expected orders do not depend on the machine's settings. A test
    // that needs another locale sets it again before its fill.
    Tree() { model.setSortLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Must stay declared before tester: members are built in this order and destroyed in reverse,
    // so the tester gets a finished model and is gone before the model is.
    CodeTreeModel model;
    // The QtTest mode turns a broken model rule into a failure of the running test. The tester
    // also asks for rows whenever the model changes, so a test that depends on rows not having
    // been asked for has to use a bare CodeTreeModel.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

// Builds the expected key by hand instead of asking keyOf, so the model is compared with something
// independent of it. key(7) is "C7"; key(0) is "C0", which is the tag of top-level items but not
// the root's own key, "ROOT".
QString key(qint64 id)
{
    return QLatin1Char('C') + QString::number(id);
}

// The keys of a node's children, in the tree's order.
QString childKeys(const CodeTreeModel& model, const QModelIndex& parent)
{
    QStringList keys;
    for (int r = 0; r < model.rowCount(parent); ++r)
        keys << model.index(r, 0, parent).data(CodeTreeModel::KeyRole).toString();
    // One string holds both the number and the order of the children: items 4 and 2 give "C4,C2",
    // and a node without children gives an empty string.
    return keys.join(QLatin1Char(','));
}

// Like childKeys, but with the display texts as a list, for tests where captions matter more than
// IDs. Rows are read through index(), so the result is the order a view would show.
QStringList childTexts(const CodeTreeModel& model, const QModelIndex& parent)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(parent); ++r)
        texts << model.index(r, 0, parent).data().toString();
    return texts;
}

// The name of the picture for the collapsed state, not an icon; no icon provider is needed to
// check it.
QString image(const QModelIndex& index)
{
    return index.data(CodeTreeModel::ImageRole).toString();
}

// Empty when no separate picture has been set for the expanded state, which is how a fill leaves a
// node.
QString expandedImage(const QModelIndex& index)
{
    return index.data(CodeTreeModel::ExpandedImageRole).toString();
}

// Counts every signal a change can send.
struct Announcements
{
    // The spies count from construction on, so create this after the fill and any other
    // preparation; otherwise their signals would be counted with those of the change under test.
    explicit Announcements(CodeTreeModel& m)
        : inserted(&m, &QAbstractItemModel::rowsInserted), removed(&m, &QAbstractItemModel::rowsRemoved),
          moved(&m, &QAbstractItemModel::rowsMoved), changed(&m, &QAbstractItemModel::dataChanged),
          reset(&m, &QAbstractItemModel::modelReset), moveRequested(&m, &CodeTreeModel::moveRequested),
          moveRefused(&m, &CodeTreeModel::moveRefused), renameRequested(&m, &CodeTreeModel::renameRequested)
    {}
    // The sum lets a test prove silence with a single comparison to 0, or prove that one expected
    // signal came without any other beside it.
    qsizetype total() const
    {
        return inserted.size() + removed.size() + moved.size() + changed.size() + reset.size() +
               moveRequested.size() + moveRefused.size() + renameRequested.size();
    }
    // Members are initialized in the order declared here, whatever the constructor's list says;
    // keep both in the same order when adding a spy, and add it to total() too.
    QSignalSpy inserted, removed, moved, changed, reset, moveRequested, moveRefused, renameRequested;
};

} // namespace

// Qt Test runs the private slots in the order declared. A slot ending in _data is not a test of
// its own: it fills the table for the slot of the same name without the ending, which then runs
// once per row. Each test builds its own library and model, so none depends on what an earlier one
// left behind.
class tst_CodeTreeModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyLibrary_showsTheBoldRootOnly();
    void fill_placesTagsAndImages();
    void fill_orphansDuplicatesAndCircles();
    void fill_failureKeepsTheTree();
    void fill_readsEveryKindOfValue_data();
    void fill_readsEveryKindOfValue();
    void sort_byLocaleWithoutCase_data();
    void sort_byLocaleWithoutCase();
    void sort_whenRowsAreFirstNeeded_data();
    void sort_whenRowsAreFirstNeeded();
    void keys_lookUpNodes_data();
    void keys_lookUpNodes();

    void addItem_placesInOrder();
    void renameItem_movesAmongSiblings();
    void removeSubtree_removesOneRow();
    void moveSubtree_movesWithImages();
    void changes_refusedChangeNothing_data();
    void changes_refusedChangeNothing();
    void expandCollapse_images();
    void labelEdit_asksTheWindow();
    void walks_inExportOrder();

    void drag_mimeRoundTrip();
    void drop_refused_data();
    void drop_refused();

    void deepChain_withoutRecursion();
};

// Follows the model through its three empty states: before a fill there is not even a root, after
// filling from an empty library there is a root without children, and clear() takes the root away
// again.
void tst_CodeTreeModel::emptyLibrary_showsTheBoldRootOnly()
{
    Library lib;
    Tree t;
    QCOMPARE(t.model.rowCount(), 0); // nothing before the first fill
    // fill returns the problems it met as text, so an empty string means that each row found its
    // place.
    QCOMPARE(t.model.fill(CodeLibrary(lib.db).treeRows()), QString());
    QCOMPARE(t.model.rowCount(), 1);
    const QModelIndex root = t.model.rootIndex();
    QCOMPARE(root.data().toString(), QStringLiteral("Code Library"));
    QCOMPARE(root.data(CodeTreeModel::KeyRole).toString(), QStringLiteral("ROOT"));
    // The root has no parent to name, so its tag is an invalid value rather than an empty text.
    QVERIFY(!root.data(CodeTreeModel::TagRole).isValid());
    QCOMPARE(image(root), QStringLiteral("VIEWBOOKMARKS"));
    // The root answers to item ID 0, the same number top-level rows carry as their ParentID. That
    // is why 0 can be passed as a parent to addItem and moveSubtree.
    QCOMPARE(root.data(CodeTreeModel::ItemIdRole).toLongLong(), 0);
    QVERIFY(root.data(Qt::FontRole).value<QFont>().bold());
    QVERIFY(!(t.model.flags(root) & Qt::ItemIsDragEnabled));
    QVERIFY(!(t.model.flags(root) & Qt::ItemIsEditable));
    // The root has to accept drops although it cannot be dragged or edited: dropping on it is how
    // an item gets to the top level.
    QVERIFY(t.model.flags(root) & Qt::ItemIsDropEnabled);
    QCOMPARE(t.model.rowCount(root), 0);
    QCOMPARE(t.model.itemCount(), 0);
    t.model.clear();
    QCOMPARE(t.model.rowCount(), 0);
    QVERIFY(!t.model.rootIndex().isValid());
}

// Builds root > Alpha (4) > middle (3) > deep (5), with beta (2) beside Alpha. The IDs are chosen
// so that parents have both lower and higher IDs than their children, which a placement relying on
// ascending IDs would not survive.
void tst_CodeTreeModel::fill_placesTagsAndImages()
{
    Library lib;
    // The deepest row comes first: placement does not depend on the rows' order.
    const qint64 deep = lib.add(3, QStringLiteral("deep"), 5);
    const qint64 beta = lib.add(0, QStringLiteral("beta"), 2);
    const qint64 middle = lib.add(4, QStringLiteral("middle"), 3);
    const qint64 alpha = lib.add(0, QStringLiteral("Alpha"), 4);
    Tree t;
    QCOMPARE(t.model.fill(CodeLibrary(lib.db).treeRows()), QString());
    const QModelIndex root = t.model.rootIndex();
    QCOMPARE(childKeys(t.model, root), key(alpha) + QLatin1Char(',') + key(beta));
    const QModelIndex a = t.model.indexOfItem(alpha);
    QCOMPARE(childKeys(t.model, a), key(middle));
    const QModelIndex m = t.model.indexOfItem(middle);
    QCOMPARE(childKeys(t.model, m), key(deep));
    const QModelIndex dn = t.model.indexOfItem(deep);
    QCOMPARE(dn.parent(), m);
    // The tag is the key made from the row's ParentID: deep has ParentID 3 and so carries "C3".
    QCOMPARE(dn.data(CodeTreeModel::TagRole).toString(), key(middle));
    // A top-level item's tag is "C0", made from the number like any other, and not the root's key
    // "ROOT".
    QCOMPARE(a.data(CodeTreeModel::TagRole).toString(), QStringLiteral("C0"));
    QCOMPARE(dn.data(CodeTreeModel::ItemIdRole).toLongLong(), deep);
    // The fill chooses the picture by whether the node has children: Alpha and middle have some
    // and become FOLDER, deep and beta have none and become CHILD.
    QCOMPARE(image(a), QStringLiteral("FOLDER"));
    QCOMPARE(image(m), QStringLiteral("FOLDER"));
    QCOMPARE(image(dn), QStringLiteral("CHILD"));
    QCOMPARE(image(t.model.indexOfItem(beta)), QStringLiteral("CHILD"));
    // The fill sets no picture for the expanded state; that comes from later expanding, adding or
    // moving.
    QCOMPARE(expandedImage(a), QString());
    QVERIFY(!dn.data(Qt::FontRole).isValid());
    QVERIFY(t.model.flags(dn) & Qt::ItemIsDragEnabled);
    QVERIFY(t.model.flags(dn) & Qt::ItemIsEditable);
    QCOMPARE(t.model.itemCount(), 4);
    QCOMPARE(t.model.parentItemId(deep), middle);
    QCOMPARE(t.model.parentItemId(alpha), 0);
    QCOMPARE(t.model.description(alpha), QStringLiteral("Alpha"));

    // Icons come from the window's provider, asked once per key.
    QVERIFY(!dn.data(Qt::DecorationRole).isValid());
    // Three nodes ask for a picture but only two keys reach the provider: deep asks for CHILD,
    // beta reuses that answer, Alpha asks for FOLDER. The provider returns a null icon, so a null
    // answer has to be remembered as well.
    QStringList asked;
    t.model.setIconProvider([&asked](const QString& sKey) {
        asked << sKey;
        return QIcon();
    });
    dn.data(Qt::DecorationRole);
    t.model.indexOfItem(beta).data(Qt::DecorationRole);
    a.data(Qt::DecorationRole);
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(asked, (QStringList{QStringLiteral("CHILD"), QStringLiteral("FOLDER")}));
}

// Rows whose parents make no sense must still be shown, under the root, and be reported in fill's
// result. The library gets one orphan with a child of its own, one circle of two items with a
// child hanging from it, and one item that is its own parent.
void tst_CodeTreeModel::fill_orphansDuplicatesAndCircles()
{
    Library lib;
    const qint64 good = lib.add(0, QStringLiteral("good"));
    const qint64 orphan = lib.add(99999, QStringLiteral("orphan"));
    const qint64 orphanChild = lib.add(orphan, QStringLiteral("orphan child"));
    const qint64 d = lib.add(0, QStringLiteral("d"));
    const qint64 e = lib.add(d, QStringLiteral("e"));
    // The circle can only be closed by an update, since e's row needs d's ID before d can name e
    // as its parent.
    lib.exec(QStringLiteral("update CodeItems set ParentID = %1 where ID = %2").arg(e).arg(d)); // d <-> e
    const qint64 f = lib.add(d, QStringLiteral("f"));
    const qint64 self = lib.add(0, QStringLiteral("self"));
    lib.exec(QStringLiteral("update CodeItems set ParentID = %1 where ID = %1").arg(self));
    Tree t;
    // The same ID twice keeps the first row, and a row without an ID is left out (a statement: a
    // library's table cannot hold them).
    const QString sProblems = t.model.fill(TreeRows::query(
        *lib.db, QStringLiteral("select ID, ParentID, Description from CodeItems union all "
                                "select %1, 0, 'second good' union all select null, 0, 'no id'")
                     .arg(good)));
    // The rows with a missing value come first in the message, with "; " before the next problem.
    // The count is 1, for the row without an ID; the second row with good's ID is not counted
    // here.
    QVERIFY2(
        sProblems.startsWith(QStringLiteral("1 code item row(s) lack an ID, a ParentID or a Description; ")),
        qPrintable(sProblems));
    QVERIFY2(sProblems.contains(QStringLiteral("Element not found: the parent of 1 code item(s) does not "
                                               "exist, first ") +
                                key(orphan) + QStringLiteral(" (parent C99999)")),
             qPrintable(sProblems));
    // The two groups are d with e, and self alone. f hangs from d but is not its own ancestor, so
    // it adds no group.
    QVERIFY2(sProblems.contains(QStringLiteral("2 group(s) of code items are their own ancestors")),
             qPrintable(sProblems));
    QVERIFY2(sProblems.endsWith(QStringLiteral(". They are shown under the root.")), qPrintable(sProblems));

    const QModelIndex root = t.model.rootIndex();
    // The seven are good, orphan, orphan child, d, e, f and self. The repeated ID and the row
    // without an ID add no node.
    QCOMPARE(t.model.itemCount(), 7);
    QCOMPARE(t.model.description(good), QStringLiteral("good"));
    QCOMPARE(t.model.indexOfItem(good).parent(), root);
    QCOMPARE(t.model.indexOfItem(orphan).parent(), root);
    // Placing a node under the root does not rewrite its tag: it still names the ParentID the row
    // holds, which does not exist in the tree.
    QCOMPARE(t.model.indexOfItem(orphan).data(CodeTreeModel::TagRole).toString(), QStringLiteral("C99999"));
    QCOMPARE(t.model.indexOfItem(orphanChild).parent(), t.model.indexOfItem(orphan));
    QCOMPARE(t.model.indexOfItem(self).parent(), root);
    QCOMPARE(t.model.indexOfItem(self).data(CodeTreeModel::TagRole).toString(), key(self));
    const QModelIndex dn = t.model.indexOfItem(d);
    const QModelIndex en = t.model.indexOfItem(e);
    // Either member of the circle may be the one placed under the root; the other must then be its
    // child. The test leaves the choice open on purpose of neither order being promised, and f
    // stays below d in both cases.
    QVERIFY((dn.parent() == root && en.parent() == dn) || (en.parent() == root && dn.parent() == en));
    QCOMPARE(t.model.indexOfItem(f).parent(), dn);
    // Every node is reachable from the root.
    QCOMPARE(t.model.descendantCount(0), 7);
}

// A fill that cannot read its rows must throw before it touches the tree. The first statement
// names a table that does not exist, the second lacks the ParentID column. The query is part of
// the checked expression, so it does not matter whether the query or the fill throws.
void tst_CodeTreeModel::fill_failureKeepsTheTree()
{
    Library lib;
    const qint64 a = lib.add(0, QStringLiteral("a"));
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    Announcements said(t.model);
    QVERIFY_THROWS_EXCEPTION(
        TrovellaError, t.model.fill(TreeRows::query(*lib.db, QStringLiteral("select * from NoSuchTable"))));
    QVERIFY_THROWS_EXCEPTION(
        TrovellaError,
        t.model.fill(TreeRows::query(*lib.db, QStringLiteral("select ID, Description from CodeItems"))));
    // No signal at all, not even a reset: views keep their selection and expanded nodes when a
    // fill fails.
    QCOMPARE(said.total(), 0);
    QCOMPARE(t.model.itemCount(), 1);
    QVERIFY(t.model.indexOfItem(a).isValid());
}

// Integers and texts come straight from the engine, any other value as the record sets read it; each
// description alone, however its neighbours are encoded.
void tst_CodeTreeModel::fill_readsEveryKindOfValue_data()
{
    // The first three columns are pasted into a select statement, so a text needs its own SQL
    // quotes: 'Sort item 7' is a text while a bare 42 is a number. The remaining columns say what
    // the tree must make of them.
    QTest::addColumn<QString>("id"); // SQL expressions
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint64>("itemId"); // as the tree shows them
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("problem"); // a value missing
    QTest::newRow("ASCII") << "7"
                           << "0"
                           << "'Sort item 7'" << qint64(7) << "C0"
                           << "Sort item 7" << false;
    // U+00FF is the last character of Latin-1, so this row tests the upper edge of that range; the
    // next row goes beyond it.
    QTest::newRow("Latin-1") << "7"
                             << "0"
                             << "'\u00C4rger \u00FF'" << qint64(7) << "C0"
                             << QStringLiteral("\u00C4rger \u00FF") << false;
    QTest::newRow("beyond Latin-1") << "7"
                                    << "0"
                                    << "'d \u03A9\u65E5\u672C'" << qint64(7) << "C0"
                                    << QStringLiteral("d \u03A9\u65E5\u672C") << false;
    // U+1F600 takes two UTF-16 units, a surrogate pair, so the number of units in the text differs
    // from the number of characters.
    QTest::newRow("beyond the BMP") << "7"
                                    << "0"
                                    << "'a \U0001F600 b'" << qint64(7) << "C0"
                                    << QStringLiteral("a \U0001F600 b") << false;
    // FF can never occur in UTF-8, and C3 begins a two-byte character that the text's end cuts
    // off. Each becomes one U+FFFD, while the A and B around them survive.
    QTest::newRow("bad UTF-8") << "7"
                               << "0"
                               << "cast(x'41FF42C3' as text)" << qint64(7) << "C0"
                               << QStringLiteral("A\uFFFDB\uFFFD") << false;
    // A leading byte-order mark is dropped and does not become an invisible first character, which
    // would disturb both sorting and comparison.
    QTest::newRow("byte-order mark") << "7"
                                     << "0"
                                     << "cast(x'EFBBBF41' as text)" << qint64(7) << "C0"
                                     << "A" << false;
    // An empty description is a value like any other and is no problem; compare the next row,
    // where null shows the same empty text but is reported.
    QTest::newRow("empty") << "7"
                           << "0"
                           << "''" << qint64(7) << "C0"
                           << "" << false;
    // A row without a description still gets its node, with an empty text, and is counted in the
    // problems.
    QTest::newRow("no description") << "7"
                                    << "0"
                                    << "null" << qint64(7) << "C0"
                                    << "" << true;
    QTest::newRow("number as description") << "7"
                                           << "0"
                                           << "42" << qint64(7) << "C0"
                                           << "42" << false;
    QTest::newRow("real as description") << "7"
                                         << "0"
                                         << "2.5" << qint64(7) << "C0"
                                         << "2.5" << false;
    // A blob is taken as UTF-8 bytes: C3 A4 is the encoding of U+00E4.
    QTest::newRow("blob as description")
        << "7"
        << "0"
        << "x'C3A4'" << qint64(7) << "C0" << QStringLiteral("\u00E4") << false;
    // An ID stored as text counts as the number it spells, so the node is found as item 7 and not
    // under a separate text key.
    QTest::newRow("text ID") << "'7'"
                             << "0"
                             << "'t'" << qint64(7) << "C0"
                             << "t" << false;
    QTest::newRow("text ParentID") << "7"
                                   << "'0'"
                                   << "'t'" << qint64(7) << "C0"
                                   << "t" << false;
    // The tag keeps the ParentID as written, here "Ctop", even though no item can have that key.
    // Nothing is missing from the row, so the problem column is false; that column covers missing
    // values only.
    QTest::newRow("word as ParentID") << "7"
                                      << "'top'"
                                      << "'t'" << qint64(7) << "Ctop"
                                      << "t" << false;
    // With null there is nothing to put after the prefix, so the tag is a bare "C". The node is
    // shown and the row is reported as incomplete.
    QTest::newRow("no ParentID") << "7"
                                 << "null"
                                 << "'t'" << qint64(7) << "C"
                                 << "t" << true;
}

void tst_CodeTreeModel::fill_readsEveryKindOfValue()
{
    QFETCH(QString, id);
    QFETCH(QString, parent);
    QFETCH(QString, description);
    QFETCH(qint64, itemId);
    QFETCH(QString, tag);
    QFETCH(QString, text);
    QFETCH(bool, problem);
    Library lib;
    Tree t;
    // Neighbours of every kind of text before and after the row.
    const QString sProblems = t.model.fill(TreeRows::query(
        *lib.db,
        QStringLiteral("select 1 as ID, 0 as ParentID, '\u00C4' as Description union all "
                       "select 2, 0, '\u03A9' union all select %1, %2, %3 union all select 9, 0, 'z'")
            .arg(id, parent, description)));
    // Only the start of the message is checked, because the row with an unknown parent may well
    // add other problems that this column does not speak of.
    QCOMPARE(sProblems.startsWith(QStringLiteral("1 code item row(s) lack")), problem);
    // Four in each case: the three neighbours and the tested row, which gets a node even when its
    // ParentID or description is null.
    QCOMPARE(t.model.itemCount(), 4);
    const QModelIndex node = t.model.indexOfItem(itemId);
    QVERIFY(node.isValid());
    QCOMPARE(node.data().toString(), text);
    QCOMPARE(t.model.description(itemId), text);
    QCOMPARE(node.data(CodeTreeModel::TagRole).toString(), tag);
    // The neighbours hold a Latin-1 text, a text beyond Latin-1 and an ASCII text. They must read
    // back unchanged, so the encoding of one description cannot leak into another.
    QCOMPARE(t.model.description(1), QStringLiteral("\u00C4"));
    QCOMPARE(t.model.description(2), QStringLiteral("\u03A9"));
    QCOMPARE(t.model.description(9), QStringLiteral("z"));
}

void tst_CodeTreeModel::sort_byLocaleWithoutCase_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("expected");
    // The words are picked to tell orders apart: by code units the capitals Banana and Zoo would
    // precede apple, and both spellings of Ärger would come after zebra. Zoo and zebra show that
    // the second letter decides before the case of the first.
    const QStringList words{QStringLiteral("Zoo"),   QStringLiteral("ärger"),  QStringLiteral("apple"),
                            QStringLiteral("Ärger"), QStringLiteral("Banana"), QStringLiteral("zebra")};
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << words
                            << QStringList{QStringLiteral("apple"), QStringLiteral("Ärger"),
                                           QStringLiteral("ärger"), QStringLiteral("Banana"),
                                           QStringLiteral("zebra"), QStringLiteral("Zoo")};
    // The C locale orders as English, not by code units.
    QTest::newRow("C") << QLocale::c() << words
                       << QStringList{QStringLiteral("apple"), QStringLiteral("Ärger"),
                                      QStringLiteral("ärger"), QStringLiteral("Banana"),
                                      QStringLiteral("zebra"), QStringLiteral("Zoo")};
    // Swedish puts Ä after Z: the order is the locale's.
    QTest::newRow("Swedish") << QLocale(QLocale::Swedish, QLocale::Sweden) << words
                             << QStringList{QStringLiteral("apple"), QStringLiteral("Banana"),
                                            QStringLiteral("zebra"), QStringLiteral("Zoo"),
                                            QStringLiteral("Ärger"), QStringLiteral("ärger")};
    // Latin letters come before Greek ones. Code units would put U+03A9, the capital omega, before
    // U+03B1, the small alpha; the expected order has them the other way round.
    QTest::newRow("beyond Latin-1") << QLocale(QLocale::English, QLocale::UnitedStates)
                                    << QStringList{QStringLiteral("\u03A9mega"), QStringLiteral("Zeta"),
                                                   QStringLiteral("\u03B1lpha"), QStringLiteral("alpha")}
                                    << QStringList{QStringLiteral("alpha"), QStringLiteral("Zeta"),
                                                   QStringLiteral("\u03B1lpha"),
                                                   QStringLiteral("\u03A9mega")};
    // Equal without case: capitals first, then equal texts in the rows' order.
    QTest::newRow("twins") << QLocale(QLocale::English, QLocale::UnitedStates)
                           << QStringList{QStringLiteral("twin"), QStringLiteral("Twin"),
                                          QStringLiteral("twin"), QStringLiteral("TWIN")}
                           << QStringList{QStringLiteral("TWIN"), QStringLiteral("Twin"),
                                          QStringLiteral("twin"), QStringLiteral("twin")};
}

// Checks the order twice, first as the fill produces it and then as it grows from single additions
// and renames. Both ways must end in the same order, or a tree would look different after the
// library is opened again.
void tst_CodeTreeModel::sort_byLocaleWithoutCase()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, expected);
    Library lib;
    const qint64 parent = lib.add(0, QStringLiteral("parent"));
    QList<qint64> ids;
    for (const QString& caption : captions)
        ids << lib.add(parent, caption);
    Tree t;
    // Replaces the locale Tree has set, before the fill whose children are compared.
    t.model.setSortLocale(locale);
    t.model.fill(CodeLibrary(lib.db).treeRows());
    const QModelIndex p = t.model.indexOfItem(parent);
    QCOMPARE(childTexts(t.model, p), expected);
    // The captions are twin, Twin, twin, TWIN. After TWIN and Twin, rows 2 and 3 must be the first
    // and third caption, ids[0] and ids[2], because equal texts keep the order of their rows.
    // Texts alone could not show a swap of the two.
    if (QTest::currentDataTag() == QByteArray("twins")) {
        // The two "twin" rows keep their rows' order.
        QCOMPARE(t.model.index(2, 0, p).data(CodeTreeModel::ItemIdRole).toLongLong(), ids[0]);
        QCOMPARE(t.model.index(3, 0, p).data(CodeTreeModel::ItemIdRole).toLongLong(), ids[2]);
    }
    // Added and renamed nodes land in the same order.
    t.model.clear();
    // Brings back the parent alone, so its children can be added one by one. The statement relies
    // on the parent, the first row written to this library, having ID 1.
    t.model.fill(TreeRows::query(
        *lib.db, QStringLiteral("select ID, ParentID, Description from CodeItems where ID = 1")));
    // Odd positions are added with their final caption, even ones as "x" and renamed afterwards.
    // With the six words, ärger, Ärger and zebra are placed by addItem, and Zoo, apple and Banana
    // by renameItem.
    for (qsizetype i = 0; i < captions.size(); ++i)
        t.model.addItem(ids[i], parent, i % 2 ? captions[i] : QStringLiteral("x"));
    for (qsizetype i = 0; i < captions.size(); i += 2)
        t.model.renameItem(ids[i], captions[i]);
    // The parent's index is looked up again because clear() and the second fill have made p
    // invalid.
    QCOMPARE(childTexts(t.model, t.model.indexOfItem(parent)), expected);
}

// Children are put in order only when their rows are first needed; whatever asks first, a view, a
// lookup, a change or a walk, finds them in order and is told the right rows.
void tst_CodeTreeModel::sort_whenRowsAreFirstNeeded_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QStringList>("expected"); // the children of p afterwards
    // The rows are written in the order c, a, b; this is what p must show when the first request
    // changes none of its children.
    const QStringList cab{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    QTest::newRow("index") << "index" << cab;
    QTest::newRow("indexOfItem") << "indexOfItem" << cab;
    QTest::newRow("setExpanded") << "setExpanded" << cab;
    QTest::newRow("addItem") << "addItem"
                             << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("bb"),
                                            QStringLiteral("c")};
    QTest::newRow("renameItem") << "renameItem"
                                << QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    QTest::newRow("removeSubtree") << "removeSubtree"
                                   << QStringList{QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("moveSubtree in") << "moveSubtree in"
                                    << QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                   QStringLiteral("c"), QStringLiteral("y")};
    QTest::newRow("moveSubtree out") << "moveSubtree out"
                                     << QStringList{QStringLiteral("a"), QStringLiteral("c")};
    QTest::newRow("subtreeIds") << "subtreeIds" << cab;
}

// Each data row makes a different request the first one that needs the order of p's children.
// Whichever it is, the returned rows and the rows in the signals must already be those of the
// sorted order, since a view acts on them at once.
void tst_CodeTreeModel::sort_whenRowsAreFirstNeeded()
{
    QFETCH(QString, first);
    QFETCH(QStringList, expected);
    Library lib;
    // p: c, a, b (rows in that order); q: z, y
    const qint64 p = lib.add(0, QStringLiteral("p"));
    const qint64 c = lib.add(p, QStringLiteral("c"));
    const qint64 a = lib.add(p, QStringLiteral("a"));
    const qint64 b = lib.add(p, QStringLiteral("b"));
    const qint64 q = lib.add(0, QStringLiteral("q"));
    lib.add(q, QStringLiteral("z"));
    const qint64 y = lib.add(q, QStringLiteral("y"));
    // No tester: it would ask for every row at once.
    CodeTreeModel model;
    // Set by hand because this test does without Tree, whose constructor does it elsewhere.
    model.setSortLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(model.fill(CodeLibrary(lib.db).treeRows()), QString());
    // Counting must work without the order. If it were ever to sort the children, the cases below
    // would no longer test what they claim to.
    QCOMPARE(model.rowCount(model.indexOfItem(p)), 3); // a count alone
    Announcements said(model);
    if (first == QLatin1String("index")) {
        QCOMPARE(model.index(0, 0, model.indexOfItem(p)).data().toString(), QStringLiteral("a"));
    } else if (first == QLatin1String("indexOfItem")) {
        // c was written first but belongs last, so its row is 2; a was written second and gets row
        // 0. Unsorted rows would give 0 and 1.
        QCOMPARE(model.indexOfItem(c).row(), 2);
        QCOMPARE(model.indexOfItem(a).row(), 0);
    } else if (first == QLatin1String("setExpanded")) {
        model.setExpanded(model.indexOfItem(p), true);
        QCOMPARE(said.changed.size(), 1);
    } else if (first == QLatin1String("addItem")) {
        // Between b at row 1 and c, so row 2. The rowsInserted signal carries the parent, the
        // first and the last row, which makes argument 1 the new row.
        QCOMPARE(model.addItem(100, p, QStringLiteral("bb")).row(), 2);
        QCOMPARE(said.inserted.first().at(1).toInt(), 2);
    } else if (first == QLatin1String("renameItem")) {
        QVERIFY(model.renameItem(a, QStringLiteral("d")));
        QCOMPARE(said.moved.size(), 1);
        QCOMPARE(said.moved.first().at(1).toInt(), 0); // from the top
        // rowsMoved gives its target as the row to insert before, counted while the node is still
        // in its old place. Behind three children that is 3, although the node ends up at row 2.
        QCOMPARE(said.moved.first().at(4).toInt(), 3); // to the end
    } else if (first == QLatin1String("removeSubtree")) {
        QVERIFY(model.removeSubtree(b));
        // b is the last of the rows as written but the middle one in order, so the signal has to
        // name row 1.
        QCOMPARE(said.removed.first().at(1).toInt(), 1);
    } else if (first == QLatin1String("moveSubtree in")) {
        QVERIFY(model.moveSubtree(y, p));
        // z was written before y, so row 0 shows that the old parent's children were put in order
        // too before the move was announced.
        QCOMPARE(said.moved.first().at(1).toInt(), 0); // y was first under q
        QCOMPARE(said.moved.first().at(4).toInt(), 3);
        QCOMPARE(childTexts(model, model.indexOfItem(q)), QStringList{QStringLiteral("z")});
    } else if (first == QLatin1String("moveSubtree out")) {
        QVERIFY(model.moveSubtree(b, q));
        QCOMPARE(said.moved.first().at(1).toInt(), 1);
        // Both parents matter here: b leaves row 1 of p's sorted children and enters q before y,
        // which itself was written after z.
        QCOMPARE(said.moved.first().at(4).toInt(), 0); // before y and z
        QCOMPARE(childTexts(model, model.indexOfItem(q)),
                 (QStringList{QStringLiteral("b"), QStringLiteral("y"), QStringLiteral("z")}));
    } else if (first == QLatin1String("subtreeIds")) {
        // The walk starts with the item itself and then takes its children in the tree's order,
        // not in the order of their IDs or rows.
        QCOMPARE(model.subtreeIds(p), (std::vector<qint64>{p, a, b, c}));
    }
    QCOMPARE(childTexts(model, model.indexOfItem(p)), expected);
    // Goes from row to index to ID and back again, so a position remembered from before the
    // sorting or the change would be found out here.
    for (int r = 0; r < model.rowCount(model.indexOfItem(p)); ++r) {
        const QModelIndex child = model.index(r, 0, model.indexOfItem(p));
        QCOMPARE(model.indexOfItem(model.itemIdOf(child)), child);
        QCOMPARE(child.parent(), model.indexOfItem(p));
    }
    // A refill forgets the order: each fill reads the rows afresh.
    QCOMPARE(model.fill(CodeLibrary(lib.db).treeRows()), QString());
    // The changes above touched the model only. The library still has z and y under q, so the
    // refill gives two children even after y has left or b has come.
    QCOMPARE(model.rowCount(model.indexOfItem(q)), 2);
}

// A key counts only in the exact form the model itself would write, except that the root's key may
// be in either case.
void tst_CodeTreeModel::keys_lookUpNodes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("id"); // -1: no node
    QTest::newRow("root") << QStringLiteral("ROOT") << qint64(0);
    QTest::newRow("root in lower case") << QStringLiteral("root") << qint64(0);
    QTest::newRow("item") << QStringLiteral("C7") << qint64(7);
    // "C0" does occur in the tree as the tag of top-level items, but looking it up finds no node;
    // a caller going from a tag to the parent must allow for that.
    QTest::newRow("C0 is not the root's key") << QStringLiteral("C0") << qint64(-1);
    // The number read from "C07" would be 7, and item 7 exists, yet the key is refused because
    // that item's key is "C7".
    QTest::newRow("leading zero") << QStringLiteral("C07") << qint64(-1);
    QTest::newRow("unknown") << QStringLiteral("C8") << qint64(-1);
    QTest::newRow("no prefix") << QStringLiteral("7") << qint64(-1);
    QTest::newRow("text") << QStringLiteral("Cx") << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
}

void tst_CodeTreeModel::keys_lookUpNodes()
{
    QFETCH(QString, key);
    QFETCH(qint64, id);
    Library lib;
    lib.add(0, QStringLiteral("seven"), 7);
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    const QModelIndex index = t.model.indexOfKey(key);
    QCOMPARE(index.isValid(), id >= 0);
    if (id >= 0) {
        QCOMPARE(t.model.itemIdOf(index), id);
        // keyOf answers with the model's own spelling: a lookup of "root" finds the root, whose
        // key reads "ROOT". Inside this test, key is the data column and hides the helper function
        // of that name.
        QCOMPARE(t.model.keyOf(index), id == 0 ? QStringLiteral("ROOT") : key);
    }
}

// addItem only changes the tree. The IDs 10, 11 and 100 upwards have no rows in the library, and
// the model must take them without asking for any.
void tst_CodeTreeModel::addItem_placesInOrder()
{
    Library lib;
    const qint64 leaf = lib.add(0, QStringLiteral("leaf"), 1);
    lib.add(0, QStringLiteral("b"), 2);
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
    // At the top level: the root's image stays.
    QModelIndex added = t.model.addItem(10, 0, QStringLiteral("a"));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(added.row(), 0);
    QCOMPARE(childTexts(t.model, t.model.rootIndex()),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("leaf")}));
    QCOMPARE(image(added), QStringLiteral("CHILD"));
    QCOMPARE(added.data(CodeTreeModel::TagRole).toString(), QStringLiteral("C0"));
    // An ordinary node changes its picture when it gets a first child; the root never does.
    QCOMPARE(image(t.model.rootIndex()), QStringLiteral("VIEWBOOKMARKS"));
    // Under a leaf: the leaf becomes a folder.
    added = t.model.addItem(11, leaf, QStringLiteral("New Code item"));
    QCOMPARE(added.parent(), t.model.indexOfItem(leaf));
    QCOMPARE(added.data(CodeTreeModel::TagRole).toString(), key(leaf));
    QCOMPARE(image(t.model.indexOfItem(leaf)), QStringLiteral("FOLDER"));
    // addItem sets the folder picture for both states, while moveSubtree gives its target
    // OPENFOLDER for the expanded state.
    QCOMPARE(expandedImage(t.model.indexOfItem(leaf)), QStringLiteral("FOLDER"));
    // Many siblings: each lands in its place, the runs grow as needed.
    for (int i = 0; i < 300; ++i)
        t.model.addItem(100 + i, leaf, QStringLiteral("n%1").arg((i * 37) % 300, 3, 10, QLatin1Char('0')));
    // 37 and 300 share no factor, so (i * 37) % 300 takes each value from 0 to 299 once, in
    // scattered order: 0, 37, 74, and at i = 9 it is 33, giving "n033". The zeros in front make
    // the order of the texts that of the numbers.
    const QStringList texts = childTexts(t.model, t.model.indexOfItem(leaf));
    QCOMPARE(texts.size(), 301);
    QStringList sorted = texts;
    // A plain comparison without case serves as the reference here, because the texts are ASCII
    // and no two are equal. It puts "New Code item" last, since digits come before the letter e.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    QCOMPARE(texts, sorted);
    // The two items from the library, "a", "New Code item" and the 300 siblings.
    QCOMPARE(t.model.itemCount(), 304);
}

void tst_CodeTreeModel::renameItem_movesAmongSiblings()
{
    Library lib;
    // The rows get the IDs 1 to 4 in this order, and the rest of the test addresses them by those
    // numbers.
    for (const char* text : {"a", "c", "e", "g"})
        lib.add(0, QString::fromLatin1(text));
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    QSignalSpy moved(&t.model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    const QPersistentModelIndex first = t.model.indexOfItem(1);
    // "a" becomes "f" and goes from row 0 to row 2, between e and g.
    QVERIFY(t.model.renameItem(1, QStringLiteral("f")));
    QCOMPARE(
        childTexts(t.model, t.model.rootIndex()),
        (QStringList{QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g")}));
    // The node must be moved, not removed and inserted again: a removal would make the view's
    // persistent index invalid and lose the selection and the expanded state below it.
    QCOMPARE(moved.size(), 1);
    QCOMPARE(first.row(), 2); // the view's persistent index follows the node
    // Besides the move there is one dataChanged, since the text itself has changed and has to be
    // painted anew.
    QCOMPARE(changed.size(), 1);
    QVERIFY(t.model.renameItem(4, QStringLiteral("B")));
    QCOMPARE(
        childTexts(t.model, t.model.rootIndex()),
        (QStringList{QStringLiteral("B"), QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("f")}));
    QCOMPARE(moved.size(), 2);
    // Texts beyond Latin-1, and back, in place or not.
    QVERIFY(t.model.renameItem(2, QStringLiteral("d \u03A9\u65E5\u672C")));
    // Item 2, formerly "c", still belongs between B and e after the rename, so only its text
    // changes. It is read by both ways of access, which have to agree.
    QCOMPARE(t.model.description(2), QStringLiteral("d \u03A9\u65E5\u672C"));
    QCOMPARE(t.model.indexOfItem(2).data().toString(), QStringLiteral("d \u03A9\u65E5\u672C"));
    // In place: no move. A longer text and many renames reuse the pool.
    QVERIFY(t.model.renameItem(2, QStringLiteral("d")));
    // The count is the one from before both renames of item 2: a new text that keeps its place
    // sends no rowsMoved.
    QCOMPARE(moved.size(), 2);
    for (int i = 0; i < 20000; ++i)
        t.model.renameItem(3, QStringLiteral("e, renamed again and again %1").arg(i));
    // The last of the 20,000 texts must be there, and the neighbours must be unharmed: many
    // renames of one node may not overwrite or shift the texts of the others.
    QCOMPARE(t.model.description(3), QStringLiteral("e, renamed again and again 19999"));
    QCOMPARE(t.model.description(2), QStringLiteral("d"));
    QCOMPARE(t.model.description(4), QStringLiteral("B"));
}

// A whole subtree goes with one rowsRemoved for its top row, as the model's rules ask; views drop
// everything below that row by themselves.
void tst_CodeTreeModel::removeSubtree_removesOneRow()
{
    Library lib;
    const qint64 top = lib.add(0, QStringLiteral("top"));
    const qint64 mid = lib.add(top, QStringLiteral("mid"));
    const qint64 low1 = lib.add(mid, QStringLiteral("low 1"));
    const qint64 low2 = lib.add(mid, QStringLiteral("low 2"));
    const qint64 other = lib.add(0, QStringLiteral("other"));
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    QSignalSpy removed(&t.model, &QAbstractItemModel::rowsRemoved);
    QVERIFY(t.model.removeSubtree(low1));
    // mid still has low 2, so it stays a folder. Only the loss of the last child changes a
    // parent's picture.
    QCOMPARE(image(t.model.indexOfItem(mid)), QStringLiteral("FOLDER"));
    QVERIFY(t.model.removeSubtree(mid));
    // Two calls, two signals: removing mid takes low 2 along without announcing it separately.
    QCOMPARE(removed.size(), 2);
    for (qint64 id : {mid, low1, low2})
        QVERIFY(!t.model.contains(id));
    // The parent left without children shows a leaf.
    QCOMPARE(image(t.model.indexOfItem(top)), QStringLiteral("CHILD"));
    QCOMPARE(t.model.itemCount(), 2);
    // Slots are reused; the IDs may come back.
    const QModelIndex again = t.model.addItem(mid, other, QStringLiteral("mid again"));
    QVERIFY(again.isValid());
    QCOMPARE(again.parent(), t.model.indexOfItem(other));
    // The ID comes back with a new node under another parent. The children the old mid had must
    // not reappear with it.
    QCOMPARE(t.model.rowCount(again), 0);
    // Removing the last top-level item keeps the root's image.
    QVERIFY(t.model.removeSubtree(other));
    QVERIFY(t.model.removeSubtree(top));
    QCOMPARE(t.model.rowCount(t.model.rootIndex()), 0);
    QCOMPARE(image(t.model.rootIndex()), QStringLiteral("VIEWBOOKMARKS"));
}

// Moving treats pictures by its own rules: the parent left behind changes only when it has lost
// its last child, and the target gets a new picture for the expanded state but keeps the collapsed
// one.
void tst_CodeTreeModel::moveSubtree_movesWithImages()
{
    Library lib;
    const qint64 a = lib.add(0, QStringLiteral("a"));
    const qint64 only = lib.add(a, QStringLiteral("only"));
    const qint64 below = lib.add(only, QStringLiteral("below"));
    const qint64 b = lib.add(0, QStringLiteral("b"));
    const qint64 b1 = lib.add(b, QStringLiteral("b1"));
    const qint64 b2 = lib.add(b, QStringLiteral("b2"));
    const qint64 leaf = lib.add(0, QStringLiteral("leaf"));
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    QSignalSpy moved(&t.model, &QAbstractItemModel::rowsMoved);

    // The only child of a: a becomes a leaf in both states; the target opens.
    QVERIFY(t.model.moveSubtree(only, b));
    QCOMPARE(moved.size(), 1);
    // "only" sorts after b1 and b2, so it lands last; a move places the node by its text and not
    // simply at the end.
    QCOMPARE(childKeys(t.model, t.model.indexOfItem(b)),
             QStringList({key(b1), key(b2), key(only)}).join(','));
    // The children travel with the node: below keeps its parent and needs no move of its own.
    QCOMPARE(t.model.indexOfItem(below).parent(), t.model.indexOfItem(only));
    QCOMPARE(image(t.model.indexOfItem(a)), QStringLiteral("CHILD"));
    QCOMPARE(expandedImage(t.model.indexOfItem(a)), QStringLiteral("CHILD"));
    QCOMPARE(expandedImage(t.model.indexOfItem(b)), QStringLiteral("OPENFOLDER"));
    QCOMPARE(image(t.model.indexOfItem(b)), QStringLiteral("FOLDER"));
    // The tag is the fill's: it still names the old parent.
    QCOMPARE(t.model.indexOfItem(only).data(CodeTreeModel::TagRole).toString(), key(a));

    // One of two children: the old parent keeps its images; a leaf target keeps its collapsed image.
    QVERIFY(t.model.moveSubtree(b1, leaf));
    // b has lost b1 but still holds b2 and only, so neither of its pictures changes.
    QCOMPARE(image(t.model.indexOfItem(b)), QStringLiteral("FOLDER"));
    QCOMPARE(expandedImage(t.model.indexOfItem(b)), QStringLiteral("OPENFOLDER"));
    // leaf now has a child and still shows CHILD while collapsed. This differs from addItem, which
    // turns a leaf into a folder in both states.
    QCOMPARE(image(t.model.indexOfItem(leaf)), QStringLiteral("CHILD"));
    QCOMPARE(expandedImage(t.model.indexOfItem(leaf)), QStringLiteral("OPENFOLDER"));

    // To the top level, and onto its own parent (no move at all).
    QVERIFY(t.model.moveSubtree(b2, 0));
    QCOMPARE(t.model.indexOfItem(b2).parent(), t.model.rootIndex());
    QCOMPARE(image(t.model.rootIndex()), QStringLiteral("VIEWBOOKMARKS"));
    const int before = int(moved.size());
    QVERIFY(t.model.moveSubtree(b2, 0));
    // Moving a node to the parent it already has succeeds without any rowsMoved, so callers need
    // not check for it first.
    QCOMPARE(moved.size(), before);
    QCOMPARE(childTexts(t.model, t.model.rootIndex()),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b2"),
                          QStringLiteral("leaf")}));
}

void tst_CodeTreeModel::changes_refusedChangeNothing_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<qint64>("other");
    // The names exist only inside this function; the test itself switches on the bare numbers 0 to
    // 2 and takes anything else as a move. Keep the order here and there the same.
    enum
    {
        Add,
        Rename,
        Remove,
        Move
    };
    QTest::newRow("add an ID the tree has") << int(Add) << qint64(2) << qint64(0);
    QTest::newRow("add under an unknown parent") << int(Add) << qint64(50) << qint64(99);
    // 0 belongs to the root, which is not an item, so it cannot be given to a new one even though
    // 0 is accepted as a parent.
    QTest::newRow("add the root's ID") << int(Add) << qint64(0) << qint64(1);
    QTest::newRow("rename the root") << int(Rename) << qint64(0) << qint64(0);
    QTest::newRow("rename an unknown item") << int(Rename) << qint64(99) << qint64(0);
    QTest::newRow("remove the root") << int(Remove) << qint64(0) << qint64(0);
    QTest::newRow("remove an unknown item") << int(Remove) << qint64(99) << qint64(0);
    QTest::newRow("move under itself") << int(Move) << qint64(1) << qint64(1);
    // Item 3 lies two levels below item 1, so comparing with the direct children would not be
    // enough; the check has to go through all ancestors of the target.
    QTest::newRow("move under its descendant") << int(Move) << qint64(1) << qint64(3);
    QTest::newRow("move under an unknown parent") << int(Move) << qint64(1) << qint64(99);
    QTest::newRow("move the root") << int(Move) << qint64(0) << qint64(1);
}

// The library is the chain 1 > 2 > 3. other is the parent for additions and moves, and has no
// meaning for renames and removals.
void tst_CodeTreeModel::changes_refusedChangeNothing()
{
    QFETCH(int, change);
    QFETCH(qint64, id);
    QFETCH(qint64, other);
    Library lib;
    lib.add(0, QStringLiteral("one"), 1);
    lib.add(1, QStringLiteral("two"), 2);
    lib.add(2, QStringLiteral("three"), 3);
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    Announcements said(t.model);
    bool done = true;
    switch (change) {
    case 0:
        done = t.model.addItem(id, other, QStringLiteral("x")).isValid();
        break;
    case 1:
        done = t.model.renameItem(id, QStringLiteral("x"));
        break;
    case 2:
        done = t.model.removeSubtree(id);
        break;
    default:
        done = t.model.moveSubtree(id, other);
        break;
    }
    QVERIFY(!done);
    // A refusal has to come before any signal. A model that has begun to announce a change must
    // carry it out, or its views lose step with it.
    QCOMPARE(said.total(), 0);
    QCOMPARE(t.model.itemCount(), 3);
    QCOMPARE(t.model.subtreeIds(0), (std::vector<qint64>{1, 2, 3}));
    QCOMPARE(t.model.description(1), QStringLiteral("one"));
}

void tst_CodeTreeModel::expandCollapse_images()
{
    Library lib;
    const qint64 parent = lib.add(0, QStringLiteral("parent"));
    const qint64 leaf = lib.add(parent, QStringLiteral("leaf"));
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    const QPersistentModelIndex p = t.model.indexOfItem(parent);
    t.model.setExpanded(p, true);
    QVERIFY(t.model.isExpanded(p));
    QCOMPARE(expandedImage(p), QStringLiteral("OPENFOLDER"));
    QCOMPARE(changed.size(), 1);
    // The third argument lists the roles that changed. A view may skip repainting icons unless the
    // decoration role is among them.
    QVERIFY(changed.first().at(2).value<QList<int>>().contains(Qt::DecorationRole));
    t.model.setExpanded(p, false);
    // Collapsing shows the ordinary folder again; the picture for the expanded state no longer
    // counts then.
    QCOMPARE(image(p), QStringLiteral("FOLDER"));
    // The root and a leaf keep their pictures.
    t.model.setExpanded(t.model.rootIndex(), true);
    // The root can be expanded like any node, but its picture is its own in both states.
    QCOMPARE(image(t.model.rootIndex()), QStringLiteral("VIEWBOOKMARKS"));
    QCOMPARE(expandedImage(t.model.rootIndex()), QString());
    t.model.setExpanded(t.model.indexOfItem(leaf), true);
    // A node without children does not get an open folder, even when a view reports it as
    // expanded.
    QCOMPARE(expandedImage(t.model.indexOfItem(leaf)), QString());
    t.model.setExpanded(t.model.indexOfItem(leaf), false);
    QCOMPARE(image(t.model.indexOfItem(leaf)), QStringLiteral("CHILD"));

    // The picture follows the state: the expanded image only while expanded.
    auto shown = [&t](const QModelIndex& index) {
        QString sAsked;
        t.model.setIconProvider([&sAsked](const QString& sKey) {
            sAsked = sKey;
            return QIcon();
        });
        index.data(Qt::DecorationRole);
        return sAsked;
    };
    // The lines below expect FOLDER to be asked for again after it was already answered. Since
    // icons are remembered by key, setting a new provider has to forget those of the old one.
    QCOMPARE(shown(p), QStringLiteral("FOLDER"));
    t.model.setExpanded(p, true);
    QCOMPARE(shown(p), QStringLiteral("OPENFOLDER"));
    t.model.setExpanded(p, false);
    QCOMPARE(shown(p), QStringLiteral("FOLDER"));
    QCOMPARE(shown(t.model.rootIndex()), QStringLiteral("VIEWBOOKMARKS"));
    // Sets both pictures of a node directly, without regard to its children: p still has leaf
    // below it and yet shows CHILD.
    QVERIFY(t.model.setImageKeys(p, QStringLiteral("CHILD"), QString()));
    QCOMPARE(image(p), QStringLiteral("CHILD"));
    QCOMPARE(expandedImage(p), QString());
}

// An edit in the view is only a request. setData sends renameRequested and returns false, because
// the text has not changed yet; it changes when renameItem is called after the library has
// accepted the new name.
void tst_CodeTreeModel::labelEdit_asksTheWindow()
{
    Library lib;
    const qint64 a = lib.add(0, QStringLiteral("a"));
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    Announcements said(t.model);
    const QModelIndex index = t.model.indexOfItem(a);
    QVERIFY(!t.model.setData(index, QStringLiteral("renamed")));
    QCOMPARE(said.renameRequested.size(), 1);
    QCOMPARE(said.renameRequested.first().at(0).toLongLong(), a);
    QCOMPARE(said.renameRequested.first().at(1).toString(), QStringLiteral("renamed"));
    QCOMPARE(index.data().toString(), QStringLiteral("a")); // the window renames after the library
    // The root's label, other roles and the values a view clears after a move never ask.
    QVERIFY(!t.model.setData(t.model.rootIndex(), QStringLiteral("x")));
    QVERIFY(!t.model.setData(index, QStringLiteral("x"), CodeTreeModel::KeyRole));
    QVERIFY(!t.model.setData(index, QVariant()));
    // Writing a node's own data back is not an edit either, although that data includes its
    // caption.
    QVERIFY(!t.model.setItemData(index, t.model.itemData(index)));
    QMap<int, QVariant> cleared;
    cleared.insert(Qt::DisplayRole, QVariant());
    cleared.insert(Qt::EditRole, QVariant());
    QVERIFY(!t.model.setItemData(index, cleared));
    // Still the single request from the first setData; none of the attempts since has sent a
    // signal of any kind.
    QCOMPARE(said.total(), 1);
    QCOMPARE(index.data().toString(), QStringLiteral("a"));
}

// The walks go depth first: a node, then each child with everything below it, in the tree's order.
// A parent therefore comes before its children, which an export needs to write them in one pass.
void tst_CodeTreeModel::walks_inExportOrder()
{
    Library lib;
    // r: b (b2, b1 (x)), a
    const qint64 b = lib.add(0, QStringLiteral("b"));
    const qint64 b2 = lib.add(b, QStringLiteral("b2"));
    const qint64 b1 = lib.add(b, QStringLiteral("b1"));
    const qint64 x = lib.add(b1, QStringLiteral("x"));
    const qint64 a = lib.add(0, QStringLiteral("a"));
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    // For 0 the list holds the items only, not the root. For an item, as in the next line, the
    // list begins with the item itself.
    QCOMPARE(t.model.subtreeIds(0), (std::vector<qint64>{a, b, b1, x, b2}));
    QCOMPARE(t.model.subtreeIds(b), (std::vector<qint64>{b, b1, x, b2}));
    QCOMPARE(t.model.subtreeIds(x), (std::vector<qint64>{x}));
    QVERIFY(t.model.subtreeIds(99).empty());
    QCOMPARE(t.model.descendantCount(0), 5);
    QCOMPARE(t.model.descendantCount(b), 3);
    QCOMPARE(t.model.descendantCount(x), 0);
    // An unknown item gives -1, so it can be told from a leaf, which gives 0. subtreeIds shows the
    // same by an empty list, since a known item at least lists itself.
    QCOMPARE(t.model.descendantCount(99), -1);
    QVERIFY(t.model.isWithin(x, b));
    QVERIFY(t.model.isWithin(x, 0));
    // An item counts as within itself; a check against moving under oneself or a descendant
    // therefore needs just one call.
    QVERIFY(t.model.isWithin(b, b));
    QVERIFY(!t.model.isWithin(b, x));
    QVERIFY(!t.model.isWithin(a, b));
    // Being within the root is not taken for granted: an ID the tree does not have is within
    // nothing.
    QVERIFY(!t.model.isWithin(99, 0));
}

void tst_CodeTreeModel::drag_mimeRoundTrip()
{
    Library lib;
    const qint64 a = lib.add(0, QStringLiteral("a"));
    const qint64 b = lib.add(0, QStringLiteral("b"));
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    QCOMPARE(t.model.mimeTypes(), QStringList{QStringLiteral("TrovellaTree")});
    // Copy is for other programs, which take the code as text; the tree itself only moves.
    QCOMPARE(t.model.supportedDragActions(), Qt::MoveAction | Qt::CopyAction);
    QCOMPARE(t.model.supportedDropActions(), Qt::DropActions(Qt::MoveAction));
    // A null result tells the view that there is nothing to drag.
    QVERIFY(!t.model.mimeData({t.model.rootIndex()})); // the root cannot be dragged
    QCOMPARE(t.model.draggedItemId(), -1);

    // The caller owns the data. Its lifetime is also that of the drag, as the end of this test
    // shows.
    std::unique_ptr<QMimeData> data(t.model.mimeData({t.model.indexOfItem(a)}));
    QVERIFY(data);
    const QString sKey = key(a);
    QCOMPARE(data->data(QStringLiteral("TrovellaTree")),
             QByteArray(reinterpret_cast<const char*>(sKey.utf16()), sKey.size() * 2)); // UTF-16LE here
    // Two bytes for the prefix and for each digit, with no terminating zero: the key "C1" takes 4
    // bytes.
    QCOMPARE(data->data(QStringLiteral("TrovellaTree")).size(), 2 * (1 + QString::number(a).size()));
    QCOMPARE(t.model.draggedItemId(), a);
    // Row and column -1 are Qt's way of saying that the drop is on the node itself and not between
    // two of its children.
    QVERIFY(t.model.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, t.model.indexOfItem(b)));
    QCOMPARE(data->formats(), QStringList{QStringLiteral("TrovellaTree")}); // no text without a provider
    // With a provider the drag also offers the item's text, asked for once, when the drag starts; a
    // provider that fails leaves the tree's format alone.
    QList<qint64> asked;
    t.model.setDragTextProvider([&asked](qint64 itemId) {
        asked << itemId;
        if (itemId < 0)
            throw TrovellaError(3021, QStringLiteral("test"), QStringLiteral("no such item"));
        return QStringLiteral("code of %1").arg(itemId);
    });
    QVERIFY(asked.isEmpty());
    data.reset(t.model.mimeData({t.model.indexOfItem(a)}));
    // Asked when the data is made, not when a target reads it. Reading the text in the next line
    // does not ask a second time.
    QCOMPARE(asked, QList<qint64>{a});
    QCOMPARE(data->text(), QStringLiteral("code of %1").arg(a));
    QVERIFY(data->hasFormat(QStringLiteral("TrovellaTree")));
    t.model.setDragTextProvider([](qint64) -> QString {
        throw TrovellaError(3021, QStringLiteral("test"), QStringLiteral("unreadable"));
    });
    data.reset(t.model.mimeData({t.model.indexOfItem(a)}));
    // The exception must not get out of mimeData, or a single unreadable item could not even be
    // moved within the tree. The text is simply not offered.
    QCOMPARE(data->formats(), QStringList{QStringLiteral("TrovellaTree")});
    t.model.setDragTextProvider({});
    data.reset(t.model.mimeData({t.model.indexOfItem(a)}));

    // The window moves the item when asked; the drop then counts as done.
    const QMetaObject::Connection window =
        connect(&t.model, &CodeTreeModel::moveRequested, &t.model,
                [&t](qint64 itemId, qint64 newParentId) { t.model.moveSubtree(itemId, newParentId); });
    QSignalSpy requested(&t.model, &CodeTreeModel::moveRequested);
    // The signal reaches the lambda directly, so moveSubtree has finished before dropMimeData goes
    // on. It can therefore look where the item is now and return whether the move took place.
    QVERIFY(t.model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, t.model.indexOfItem(b)));
    QCOMPARE(requested.size(), 1);
    QCOMPARE(requested.first().at(0).toLongLong(), a);
    QCOMPARE(requested.first().at(1).toLongLong(), b);
    QCOMPARE(t.model.parentItemId(a), b);
    QCOMPARE(t.model.draggedItemId(), -1); // the drop ended the drag

    // Onto its own parent and onto the root: asked as well (the row is updated once either way).
    data.reset(t.model.mimeData({t.model.indexOfItem(a)}));
    // a is already under b. The request is sent all the same, and the drop counts as done because
    // the item is where it was to go.
    QVERIFY(t.model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, t.model.indexOfItem(b)));
    data.reset(t.model.mimeData({t.model.indexOfItem(a)}));
    QVERIFY(t.model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, t.model.rootIndex()));
    QCOMPARE(requested.size(), 3);
    // The root is passed to the window as parent 0, the form moveSubtree takes.
    QCOMPARE(requested.last().at(1).toLongLong(), 0);
    QCOMPARE(t.model.parentItemId(a), 0);

    // A window that fails to move: the drop is not done.
    disconnect(window);
    data.reset(t.model.mimeData({t.model.indexOfItem(a)}));
    // Nobody answers moveRequested now, so a stays at the top level and the drop returns false.
    // The result speaks of the item's place, not of whether the request was sent.
    QVERIFY(!t.model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, t.model.indexOfItem(b)));
    QCOMPARE(t.model.parentItemId(a), 0);
    // The drag ends with its data.
    data.reset(t.model.mimeData({t.model.indexOfItem(a)}));
    // reset() makes the new data before it destroys the old. The end of an older drag's data must
    // therefore leave the newer drag alone, or -1 would stand here.
    QCOMPARE(t.model.draggedItemId(), a);
    data.reset();
    QCOMPARE(t.model.draggedItemId(), -1);
}

// canDrop and the drop itself differ on purpose for an item's own descendants: the view lets the
// user drop there, and only the drop explains why it cannot be done. Everywhere else the refusal
// is already visible while dragging and the drop stays silent.
void tst_CodeTreeModel::drop_refused_data()
{
    QTest::addColumn<QString>("case_");
    QTest::addColumn<bool>("canDrop");    // what the view shows while dragging over the node
    QTest::addColumn<bool>("cycleError"); // the drop shows the failure's description
    QTest::newRow("onto itself") << QStringLiteral("itself") << false << false;
    QTest::newRow("onto a child") << QStringLiteral("child") << true << true;
    QTest::newRow("onto a grandchild") << QStringLiteral("grandchild") << true << true;
    QTest::newRow("onto empty space") << QStringLiteral("space") << false << false;
    QTest::newRow("copy action") << QStringLiteral("copy") << false << false;
    // The bytes are the same as those of a real drag. What counts is that the data belongs to the
    // drag this model has started, since a key from another library could name a different item
    // here.
    QTest::newRow("data from elsewhere in the tree's format") << QStringLiteral("foreign") << false << false;
    QTest::newRow("files from the desktop") << QStringLiteral("files") << false << false;
    QTest::newRow("no data") << QStringLiteral("null") << false << false;
    QTest::newRow("the drag's item was removed") << QStringLiteral("removed") << false << false;
    QTest::newRow("after the library was filled again") << QStringLiteral("refilled") << false << false;
}

// Starts from a drag that would be accepted, top onto other as a move, and lets each case change
// one thing. Whatever is refused is thus refused for that one reason.
void tst_CodeTreeModel::drop_refused()
{
    QFETCH(QString, case_);
    QFETCH(bool, canDrop);
    QFETCH(bool, cycleError);
    Library lib;
    const qint64 top = lib.add(0, QStringLiteral("top"));
    const qint64 child = lib.add(top, QStringLiteral("child"));
    const qint64 grandchild = lib.add(child, QStringLiteral("grandchild"));
    const qint64 other = lib.add(0, QStringLiteral("other"));
    Tree t;
    t.model.fill(CodeLibrary(lib.db).treeRows());
    std::unique_ptr<QMimeData> ours(t.model.mimeData({t.model.indexOfItem(top)}));
    QMimeData foreign;
    foreign.setData(QStringLiteral("TrovellaTree"), ours->data(QStringLiteral("TrovellaTree")));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});

    const QMimeData* data = ours.get();
    QModelIndex target = t.model.indexOfItem(other);
    Qt::DropAction action = Qt::MoveAction;
    if (case_ == QLatin1String("itself"))
        target = t.model.indexOfItem(top);
    else if (case_ == QLatin1String("child"))
        target = t.model.indexOfItem(child);
    else if (case_ == QLatin1String("grandchild"))
        target = t.model.indexOfItem(grandchild);
    else if (case_ == QLatin1String("space"))
        target = QModelIndex();
    else if (case_ == QLatin1String("copy"))
        action = Qt::CopyAction;
    else if (case_ == QLatin1String("foreign"))
        data = &foreign;
    else if (case_ == QLatin1String("files"))
        data = &files;
    else if (case_ == QLatin1String("null"))
        data = nullptr;
    else if (case_ == QLatin1String("removed"))
        t.model.removeSubtree(top);
    else if (case_ == QLatin1String("refilled"))
        t.model.fill(CodeLibrary(lib.db).treeRows());
    // The refill has made every earlier index invalid, so the target is looked up again. Otherwise
    // the case would only repeat the drop onto empty space.
    if (case_ == QLatin1String("refilled"))
        target = t.model.indexOfItem(other);

    // Created after the removal and the refill, whose own signals do not belong to the drop.
    Announcements said(t.model);
    QCOMPARE(t.model.canDropMimeData(data, action, -1, -1, target), canDrop);
    QVERIFY(!t.model.dropMimeData(data, action, -1, -1, target));
    QCOMPARE(said.moveRequested.size(), 0);
    QCOMPARE(said.moveRefused.size(), cycleError ? 1 : 0);
    if (cycleError) {
        QCOMPARE(said.moveRefused.first().at(0).toInt(), CodeTreeModel::CycleError);
        QCOMPARE(said.moveRefused.first().at(1).toString(),
                 QStringLiteral("A code item cannot be moved under itself or one of its own items."));
    }
    // No signal besides the refusal, where there is one: a refused drop neither moves a row nor
    // changes a picture.
    QCOMPARE(said.total(), said.moveRefused.size());
    // In the "removed" case top is gone and has no parent to ask for.
    if (t.model.contains(top))
        QCOMPARE(t.model.parentItemId(top), 0);
    // A refused drop ends the drag just as a successful one does, even though ours still exists
    // here.
    QCOMPARE(t.model.draggedItemId(), -1);
}

// A chain 200,000 levels deep: fill, walks, changes and destruction on the default stack.
void tst_CodeTreeModel::deepChain_withoutRecursion()
{
    // Deep enough that a function calling itself once per level would be likely to exhaust the
    // stack. Any new walk over the tree should use a loop or a list of its own, and belongs in
    // this test.
    constexpr qint64 Depth = 200000;
    Library lib;
    // One statement writes the whole chain: item i has parent i - 1, so item 1 has ParentID 0 and
    // is the only one at the top level.
    lib.exec(QStringLiteral("with recursive c(i) as (select 1 union all select i + 1 from c where i < %1) "
                            "insert into CodeItems (ID, ParentID, Description) "
                            "select i, i - 1, 'level ' || i from c")
                 .arg(Depth));
    {
        Tree t;
        QCOMPARE(t.model.fill(CodeLibrary(lib.db).treeRows()), QString());
        QCOMPARE(t.model.itemCount(), int(Depth));
        QCOMPARE(t.model.descendantCount(0), Depth);
        const std::vector<qint64> ids = t.model.subtreeIds(0);
        QCOMPARE(qint64(ids.size()), Depth);
        QCOMPARE(ids.front(), 1);
        // In a chain each node has one child, so the walk lists the IDs from 1 to Depth and the
        // deepest comes last.
        QCOMPARE(ids.back(), Depth);
        QVERIFY(t.model.isWithin(Depth, 1));
        QVERIFY(!t.model.isWithin(1, Depth));
        QModelIndex deepest = t.model.indexOfItem(Depth);
        int levels = 0;
        for (QModelIndex up = deepest; up.isValid(); up = up.parent())
            ++levels;
        // One more than the number of items, because the way up ends at the root's index, which is
        // valid too.
        QCOMPARE(levels, int(Depth) + 1);
        // A drop of the top onto the bottom is refused by walking up.
        std::unique_ptr<QMimeData> data(t.model.mimeData({t.model.indexOfItem(1)}));
        QSignalSpy refused(&t.model, &CodeTreeModel::moveRefused);
        QVERIFY(!t.model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, deepest));
        QCOMPARE(refused.size(), 1);
        // The lower half moves to the top level, then the upper half goes.
        QVERIFY(!t.model.moveSubtree(1, Depth));
        QVERIFY(t.model.moveSubtree(Depth / 2, 0));
        // Items 100,000 to 200,000 have gone to the top level. Item 1 keeps 2 to 99,999 below it,
        // which is 99,998, or Depth / 2 - 2.
        QCOMPARE(t.model.descendantCount(1), Depth / 2 - 2);
        QVERIFY(t.model.removeSubtree(1));
        // Removing item 1 takes 99,999 items with it, itself included, and leaves 100,001 of the
        // 200,000.
        QCOMPARE(t.model.itemCount(), int(Depth / 2 + 1));
        QCOMPARE(t.model.subtreeIds(Depth / 2).size(), size_t(Depth / 2 + 1));
        // A cycle as deep as the chain: broken once.
        lib.exec(QStringLiteral("update CodeItems set ParentID = %1 where ID = 1").arg(Depth));
        // The changes above never reached the library, so the fill reads the full chain again.
        // With item 1 now below item 200,000 it has no beginning, and a single cut must be enough
        // to hang all of it under the root.
        QVERIFY(t.model.fill(CodeLibrary(lib.db).treeRows()).contains(QStringLiteral("1 group(s)")));
        QCOMPARE(t.model.descendantCount(0), Depth);
    } // destroyed with all its levels
    {
        // The same circle once more on a model without the tester, this time taken down by clear()
        // instead of the destructor.
        CodeTreeModel model;
        model.fill(CodeLibrary(lib.db).treeRows());
        model.clear();
        QCOMPARE(model.rowCount(), 0);
    }
}

// Runs with a QCoreApplication, so no display is needed. Pixmaps are not available that way, so
// the icon providers in these tests return a null QIcon and only note which key was asked for.
QTEST_GUILESS_MAIN(tst_CodeTreeModel)
#include "tst_codetreemodel.moc"
