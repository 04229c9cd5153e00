/*
 * Checks that searching through the index and scanning the stored items directly give the same
 * answers. Inputs pass through parseQuery, and the resulting query goes to both find and scan of
 * one SearchIndex over a database filled by plain SQL. The scan serves as the reference, so most
 * search tests compare two live results, while small samples also have fixed expected IDs. The
 * index answers only after bringUpToDate has built it; edits made later are noted as pending until
 * indexPending takes them in. The tests change, damage or roll back that state between the calls,
 * each in a library of its own.
 */
#include "LibraryFixture.h"
#include "LiteralQueries.h"
#include "SearchIndex.h"
#include "SearchQueryHarness.h"
#include "SearchText.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <sqlite3.h>

namespace {

// Sorting makes the comparison independent of ranking, so tests that care about order must read
// the hits themselves. Repeated IDs are kept: an item listed twice makes a comparison fail.
QList<qint64> ids(const SearchIndex::Result& result)
{
    QList<qint64> out;
    for (const auto& hit : result.hits)
        out.append(hit.id);
    std::sort(out.begin(), out.end());
    return out;
}

// Items that show each way a text can be found; IDs 1..8.
void fillSample(LibraryFixture& lib)
{
    // The expected IDs in the data rows depend on these exact texts. Item 7 has NULL in every text
    // column and item 8 has nothing searchable of its own, so item 8 can be found only through its
    // files. Changing a word here can add a hit to a row that looks unrelated.
    lib.exec("INSERT INTO CodeItems(ID, ParentID, Description, Code, Notes, Example) VALUES"
             "(1, 0, 'Résumé builder', 'void build();', NULL, NULL),"
             "(2, 1, 'Lookup', 'User* getUserNameById(int id);', 'cached', 'getUserNameById(7)'),"
             "(3, 1, 'Snake case', 'int user_name = 0;', 'C style', NULL),"
             "(4, 0, 'Quotes', 'say \"hello world\" twice', 'a * b - c', 'NEAR (x) AND y'),"
             "(5, 0, 'Short', 'x = a + b', 'ab', 'go'),"
             "(6, 0, 'Mixed line ends', 'one\r\ntwo\nthree\rfour', 'ÄRGER über Öl', NULL),"
             "(7, 0, NULL, NULL, NULL, NULL),"
             "(8, 0, 'Files only', '', '', '')");
    // Both names belong to item 8. The accented one is why a search for "resume" gives 1 and 8,
    // which shows that file names are folded like the items' texts.
    lib.exec("INSERT INTO CodeFiles(CodeID, Description) VALUES(8, 'diagram-résumé.png'), (8, 'notes.txt')");
}

} // namespace

// Qt Test runs the slots in the order declared here and feeds a slot from the one with the same
// name plus _data. A test that fetches a column therefore needs its partner to have added it under
// that name and type.
class tst_Search : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the folders are set apart before any
    // library is created.
    void initTestCase() { isolateUserFolders(); }

    void foldForSearch_data();
    void foldForSearch();
    void parseQuery_data();
    void parseQuery();
    void findsWhatTheScanFinds_data();
    void findsWhatTheScanFinds();
    void everyInputIsTakenLiterally_data();
    void everyInputIsTakenLiterally();
    void changesByAnotherToolAreFound();
    void buildIsAllOrNothing();
    void damagedOrOlderIndexIsBuiltAnew_data();
    void damagedOrOlderIndexIsBuiltAnew();
    void hitDescribesTheFirstMatch();
    void aWordInMostItemsListsTheNamedOnesFirst();
    void realTextAnswersAsTheScanInOrder();
    void fuzzCorpus_data();
    void fuzzCorpus();
};

void tst_Search::foldForSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("ascii case") << "getUserNameById"
                                << "getusernamebyid";
    QTest::newRow("accents") << QStringLiteral("Résumé ÄRGER") << "resume arger";
    // The mark is a separate UTF-16 unit and vanishes, so 7 units fold to 6. The folded text can
    // be shorter than the original.
    QTest::newRow("combining accent") << QStringLiteral("Re\u0301sume") << "resume";
    // One ligature character becomes two letters, so 3 units fold to 4. The folded text can also
    // be longer, and positions in it can't be used directly in the original.
    QTest::newRow("ligature") << QStringLiteral("\uFB01le") << "file";
    // The literal is split because a hexadecimal escape takes in every hex digit after it: written
    // together, \x01d would be one character and the "d" would be lost.
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x01"
                                                          "d")
                                        << "a b c d";
    // The emoji is a surrogate pair, so this text has 5 UTF-16 units and needs 5 origins, not 4.
    QTest::newRow("cjk and emoji stay")
        << QStringLiteral("漢字 \U0001F600") << QStringLiteral("漢字 \U0001F600");
}

void tst_Search::foldForSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(SearchText::foldForSearch(text), folded);
    // The second overload must give the same text and also one origin for each UTF-16 unit of it.
    // The origins may repeat, as when one character folds to two, but may not go backwards.
    std::vector<int> origins;
    QCOMPARE(SearchText::foldForSearch(text, origins), folded);
    QCOMPARE(int(origins.size()), folded.size());
    QVERIFY(std::is_sorted(origins.begin(), origins.end()));
}

void tst_Search::parseQuery_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("terms");
    QTest::newRow("words") << "User  Name" << QStringList{"user", "name"};
    QTest::newRow("phrase") << "\"hello World\" x" << QStringList{"hello world", "x"};
    QTest::newRow("lone quote runs to the end") << "a \"b c" << QStringList{"a", "b c"};
    QTest::newRow("quote alone") << "\"" << QStringList{};
    // Nothing is dropped or treated as syntax; the colon stays part of "or:" and the words are
    // only folded to lower case.
    QTest::newRow("operators are characters")
        << "* - NEAR AND ( ) OR:" << QStringList{"*", "-", "near", "and", "(", ")", "or:"};
    QTest::newRow("quotes split words") << "a\"b\"c" << QStringList{"a", "b", "c"};
    // Repeats are compared after folding, so three spellings that differ only in case leave one
    // term.
    QTest::newRow("repeated term once") << "abc ABC Abc" << QStringList{"abc"};
    QTest::newRow("blank") << " \t\r\n" << QStringList{};
    QTest::newRow("control characters separate") << QStringLiteral("ab\x01"
                                                                   "cd")
                                                 << QStringList{"ab", "cd"};
}

void tst_Search::parseQuery()
{
    QFETCH(QString, input);
    QFETCH(QStringList, terms);
    // The list is compared as it stands, so the terms must also keep the order in which they were
    // typed.
    QCOMPARE(SearchText::parseQuery(input).terms, terms);
}

void tst_Search::findsWhatTheScanFinds_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("accent folded") << "resume" << QList<qint64>{1, 8};
    // Item 3 holds "user_name", which doesn't contain "username": the underscore counts as a
    // character.
    QTest::newRow("part of an identifier") << "UserName" << QList<qint64>{2};
    QTest::newRow("underscore part") << "user_na" << QList<qint64>{3};
    // The terms may match in different fields of one item: "lookup" is in the description of item
    // 2 and "cached" in its notes.
    QTest::newRow("all words anywhere") << "lookup cached" << QList<qint64>{2};
    // Each word has a match, in item 2 and item 3, but no single item holds both, so the result is
    // empty.
    QTest::newRow("words in different items") << "lookup snake" << QList<qint64>{};
    QTest::newRow("phrase") << "\"hello world\"" << QList<qint64>{4};
    QTest::newRow("phrase order matters") << "\"world hello\"" << QList<qint64>{};
    QTest::newRow("operators literally") << "near (x) and" << QList<qint64>{4};
    // Item 2 has a star and a "b" but no minus, and item 8 has a minus in a file name but no star.
    // Only item 4 has all three, so dropping any punctuation term would add hits.
    QTest::newRow("star and minus") << "* b -" << QList<qint64>{4};
    QTest::newRow("short terms") << "ab go" << QList<qint64>{5};
    QTest::newRow("one character") << "+" << QList<qint64>{5};
    QTest::newRow("file names") << "diagram" << QList<qint64>{8};
    QTest::newRow("upper-case accents") << QStringLiteral("ärger öl") << QList<qint64>{6};
    // These are two separate terms, so the line feed between them in item 6 doesn't matter.
    QTest::newRow("across a line end") << "two three" << QList<qint64>{6};
    QTest::newRow("no match") << "zebra" << QList<qint64>{};
}

void tst_Search::findsWhatTheScanFinds()
{
    QFETCH(QString, input);
    QFETCH(QList<qint64>, expected);
    LibraryFixture lib;
    fillSample(lib);
    SearchIndex index(*lib.db);
    const auto query = SearchText::parseQuery(input);

    // The scan is checked against the fixed IDs first, which makes it a sound reference for the
    // index. The limit of 100 is far above the 8 items, so neither list is cut.
    const auto scanned = index.scan(query, 100);
    QCOMPARE(ids(scanned), expected);
    QVERIFY(!scanned.usedIndex);
    QCOMPARE(ids(index.find(query, 100)), expected); // no index yet: the scan answers

    index.bringUpToDate();
    QVERIFY(index.exists());
    QCOMPARE(index.pendingCount(), 0);
    const auto found = index.find(query, 100);
    // Without this check the test would also pass if find had quietly fallen back to the scan.
    QVERIFY(found.usedIndex);
    QCOMPARE(ids(found), expected);
}

void tst_Search::everyInputIsTakenLiterally_data()
{
    addLiteralQueryRows();
}

void tst_Search::everyInputIsTakenLiterally()
{
    QFETCH(QString, input);
    LibraryFixture lib;
    fillSample(lib);
    SearchIndex index(*lib.db);
    index.bringUpToDate();
    const auto query = SearchText::parseQuery(input);
    // Long pasted text must not turn into an unbounded number of conditions, so the parser has to
    // keep to its limit for the 10 kB rows too.
    QVERIFY(query.terms.size() <= SearchText::MaxTerms);
    try {
        // With 8 items and a limit of 50 both answers are complete, and comparing them as sets is
        // enough. An input without terms must also get the same answer from both.
        QCOMPARE(ids(index.find(query, 50)), ids(index.scan(query, 50)));
    } catch (const TrovellaError& e) {
        QFAIL(qPrintable(e.description()));
    }
    // One of the inputs is an SQL statement that drops this table; the count shows that the text
    // was never run.
    QCOMPARE(lib.scalar("SELECT count(*) FROM CodeItems"), 8);
}

void tst_Search::changesByAnotherToolAreFound()
{
    LibraryFixture lib;
    fillSample(lib);
    SearchIndex index(*lib.db);
    index.bringUpToDate();
    // Plain SQL on the program's connection, past the record layer: its triggers note the items.
    // (Another program's writes run no trigger of the program's; tst_codelibrary_search finds them by
    // the items' fingerprints.)
    lib.exec("UPDATE CodeItems SET Code = 'quokka' WHERE ID = 3");
    // Item 2 must stay out of the pending count below, since only its parent changes.
    lib.exec("UPDATE CodeItems SET ParentID = 5 WHERE ID = 2"); // a move changes no text
    lib.exec("INSERT INTO CodeItems(ID, ParentID, Description) VALUES(20, 0, 'Quokka notes')");
    lib.exec("DELETE FROM CodeItems WHERE ID = 4");
    // A changed file name makes its owner, item 8, pending, because the name is part of what is
    // searched for that item.
    lib.exec("UPDATE CodeFiles SET Description = 'quokka.png' WHERE Description = 'notes.txt'");
    QCOMPARE(index.pendingCount(), 4); // 3, 20, 4, 8
    const QStringList inputs{"quokka", "user_name", "hello", "notes", "lookup"};
    // "quokka" must stay first: it is the input searched while the four items are pending. The
    // first indexPending empties the list, so the later inputs check the index after it has been
    // updated, including that deleted and replaced words are gone.
    for (const QString& input : inputs) {
        const auto query = SearchText::parseQuery(input);
        // Taken once for both comparisons, since indexPending changes the index and not the items'
        // texts.
        const auto expected = ids(index.scan(query, 100));
        QCOMPARE(ids(index.find(query, 100)), expected); // noted items read as they are
        index.indexPending();
        QCOMPARE(index.pendingCount(), 0);
        QCOMPARE(ids(index.find(query, 100)), expected);
    }
    QCOMPARE(ids(index.find(SearchText::parseQuery(u"quokka"), 100)), (QList<qint64>{3, 8, 20}));
}

void tst_Search::buildIsAllOrNothing()
{
    LibraryFixture lib;
    fillSample(lib);
    SearchIndex index(*lib.db);
    {
        // The transaction is never committed, so leaving the block undoes the whole build. This
        // needs bringUpToDate to work inside a transaction that is already open.
        DbTransaction trans(*lib.db);
        index.bringUpToDate();
        QVERIFY(index.exists());
    } // rolled back
    QVERIFY(!index.exists());
    // The master table lists tables, indexes and triggers alike, so a leftover of any kind whose
    // name starts with CodeSearch is caught.
    QCOMPARE(lib.scalar("SELECT count(*) FROM sqlite_master WHERE name LIKE 'CodeSearch%'"), 0);
    // Without an index every item counts as pending, which here means all 8.
    QCOMPARE(index.pendingCount(), 8);

    QList<qint64> seen;
    QList<qint64> totals;
    index.bringUpToDate([&](qint64 done, qint64 total) { seen.append(done), totals.append(total); });
    // This must come first: all_of is true for an empty list, and last() needs an element. Both
    // lists grow together, so checking one is enough.
    QVERIFY(!totals.isEmpty());
    QVERIFY(std::all_of(totals.begin(), totals.end(), [](qint64 t) { return t == 8; }));
    // Progress has to end at the total, 8 of 8.
    QCOMPARE(seen.last(), 8);
}

void tst_Search::damagedOrOlderIndexIsBuiltAnew_data()
{
    // Each row is one SQL statement that spoils a finished index in a different place: its stored
    // pages, its recorded state, a trigger or the table itself.
    QTest::addColumn<QString>("damage");
    QTest::newRow("index pages overwritten")
        << "UPDATE CodeSearchText_data SET block = randomblob(length(block))";
    QTest::newRow("older format") << "UPDATE CodeSearchState SET Value = '0'";
    QTest::newRow("a trigger dropped by another tool") << "DROP TRIGGER CodeSearch_ItemChanged";
    QTest::newRow("index table gone") << "DROP TABLE CodeSearchText";
}

void tst_Search::damagedOrOlderIndexIsBuiltAnew()
{
    QFETCH(QString, damage);
    LibraryFixture lib;
    fillSample(lib);
    SearchIndex index(*lib.db);
    index.bringUpToDate();
    // The damage comes after a complete build and before the edit below. An index kept by mistake
    // would lack "wombat", while the other two words show that the unchanged items are indexed
    // again as well.
    lib.exec(damage.toUtf8().constData());
    lib.exec("UPDATE CodeItems SET Notes = 'wombat' WHERE ID = 5");
    index.bringUpToDate();
    QVERIFY(index.exists());
    for (const QString& input :
         {QStringLiteral("wombat"), QStringLiteral("resume"), QStringLiteral("lookup")}) {
        const auto query = SearchText::parseQuery(input);
        const auto found = index.find(query, 100);
        // A correct answer isn't enough here, since the scan could give it; the rebuilt index
        // itself must have answered.
        QVERIFY(found.usedIndex);
        QCOMPARE(ids(found), ids(index.scan(query, 100)));
    }
}

void tst_Search::hitDescribesTheFirstMatch()
{
    LibraryFixture lib;
    fillSample(lib);
    lib.exec(
        "UPDATE CodeItems SET Code = 'line one\nsecond line calls getUserNameById here\nthird' WHERE ID = 2");
    SearchIndex index(*lib.db);
    index.bringUpToDate();
    const auto result = index.find(SearchText::parseQuery(u"USERNAME"), 10);
    // Item 2 has the name in its code and in its example, yet gives one hit, described by the
    // code.
    QCOMPARE(result.hits.size(), 1);
    const auto& hit = result.hits.first();
    QCOMPARE(hit.field, SearchIndex::Field::Code);
    // The text up to and including "getUser" has 34 characters, and "User" begins 4 before its
    // end, at 30. The position counts from the start of the whole field, not of the line.
    QCOMPARE(hit.position, int(QStringLiteral("line one\nsecond line calls getUser").size()) - 4);
    // The snippet is the line that holds the match, without its neighbours or line ends.
    QCOMPARE(hit.snippet, QStringLiteral("second line calls getUserNameById here"));
    QCOMPARE(hit.marks.size(), 1);
    // A mark is a start and an end offset within the snippet, the end excluded: here 21 and 29.
    // The marked text keeps the original capitals although the query was typed in others.
    QCOMPARE(hit.snippet.mid(hit.marks[0].first, hit.marks[0].second - hit.marks[0].first),
             QStringLiteral("UserName"));
}

void tst_Search::aWordInMostItemsListsTheNamedOnesFirst()
{
    LibraryFixture lib;
    // 3,000 items hold "widget" in their code; every 500th also in its name.
    lib.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
             "INSERT INTO CodeItems(ID, ParentID, Description, Code) SELECT i, 0, "
             "CASE WHEN i % 500 = 0 THEN 'Widget ' || i ELSE 'item ' || i END, 'make widget ' || i FROM n");
    SearchIndex index(*lib.db);
    index.bringUpToDate();
    const auto query = SearchText::parseQuery(u"widget");
    const auto first = index.find(query, 10);
    QVERIFY(first.usedIndex);
    // 3,000 items match and 10 are asked for, so the result must say that it was cut.
    QVERIFY(first.moreHits);
    QCOMPARE(first.hits.size(), 10);
    // 3,000 / 500 gives six items with the word in their name: 500, 1000 and so on up to 3000.
    // They must lead in ID order although thousands of lower IDs match in the code, so the limit
    // can't simply be applied to the first matches met.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(first.hits[i].id, qint64(500 * (i + 1)));
        QCOMPARE(first.hits[i].field, SearchIndex::Field::Description);
    }
    QCOMPARE(first.hits[6].field, SearchIndex::Field::Code);
    // A limit above the 3,000 matches gives the complete list, with nothing left over.
    const auto all = index.find(query, 5000);
    QVERIFY(!all.moreHits);
    QCOMPARE(ids(all), ids(index.scan(query, 5000)));
}

// Real text: the project's own sources and documents, with notes in several scripts and stored files'
// names; for words, parts of words, phrases and pairs drawn from it, the index answers what a scan
// answers, in the same order, before and after another tool's changes.
void tst_Search::realTextAnswersAsTheScanInOrder()
{
    // Files are read in name order, so the same sources give the same items and queries on each
    // run. An unreadable file is passed over; the count below makes sure that enough text remains.
    QStringList texts;
    const QDir top(QStringLiteral(TROVELLA_SOURCE_DIR));
    for (const QString& folder :
         {QStringLiteral("src/storage"), QStringLiteral("src/panes"), QStringLiteral("docs")}) {
        const QDir dir(top.filePath(folder));
        for (const QString& name :
             dir.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.md")},
                           QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                texts.append(QString::fromUtf8(f.readAll()));
        }
    }
    QFile readme(top.filePath(QStringLiteral("README.md")));
    if (readme.open(QIODevice::ReadOnly))
        texts.append(QString::fromUtf8(readme.readAll()));
    QVERIFY(texts.size() > 10);
    const QStringList scripts = {QStringLiteral("Сохраняет файл библиотеки; поиск читает каждый элемент"),
                                 QStringLiteral("Зберігає файл бібліотеки, пошук"),
                                 QStringLiteral("検索は各項目を読みます。ファイルを保存する"),
                                 QStringLiteral("搜索读取每个项目，保存文件"),
                                 QStringLiteral("검색은 모든 항목을 읽습니다"),
                                 QStringLiteral("Η αναζήτηση διαβάζει κάθε στοιχείο"),
                                 QStringLiteral("البحث يقرأ كل عنصر"),
                                 QStringLiteral("Straße, Größe, naïve café, ÆØÅ"),
                                 QStringLiteral("emoji 😀 𝒳 music 𝄞 end")};
    LibraryFixture lib;
    QString all;
    int id = 0;
    for (const QString& text : texts) {
        // Each step of 1,400 characters makes one item: 900 of code, 350 of notes and 150 of
        // example. At most 600 items are made, which bounds the time as the sources grow.
        for (qsizetype at = 0; at < text.size() && id < 600; at += 1400) {
            ++id;
            const QString code = text.mid(at, 900);
            // Every 8th item takes its notes from the scripts. As 8 and 9 share no factor, each of
            // the 9 texts gets its turn: item 8 takes entry 8, item 16 entry 7, item 24 entry 6.
            const QString notes = id % 8 == 0 ? scripts[id % scripts.size()] : text.mid(at + 900, 350);
            const QString usage = text.mid(at + 1250, 150);
            const QString description = code.section(QLatin1Char('\n'), 0, 0).left(60);
            // The queries are later drawn from this text. The spaces keep the last word of one
            // field from joining the first of the next.
            all +=
                description + QLatin1Char(' ') + code + QLatin1Char(' ') + notes + QLatin1Char(' ') + usage;
            QVERIFY(sqlite3_exec(lib.handle(), "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(lib.handle(),
                               "INSERT INTO CodeItems(ID, ParentID, Description, Code, Notes, Example) "
                               "VALUES(?1, 0, ?2, ?3, ?4, ?5)",
                               -1, &st, nullptr);
            sqlite3_bind_int64(st, 1, id);
            const QString fields[] = {description, code, notes, usage};
            // SQLite takes the length in bytes, hence twice the UTF-16 units. SQLITE_TRANSIENT
            // makes it copy the text, so the strings need not outlive the call.
            for (int c = 0; c < 4; ++c)
                sqlite3_bind_text16(st, 2 + c, fields[c].utf16(), int(fields[c].size() * 2),
                                    SQLITE_TRANSIENT);
            QCOMPARE(sqlite3_step(st), SQLITE_DONE);
            sqlite3_finalize(st);
            if (id % 20 == 0) {
                // 5% with a stored file, named after a word of the text or in another script.
                const QString name =
                    (id % 40 == 0 ? scripts[id % scripts.size()].left(8) : code.left(12).simplified()) +
                    QStringLiteral(".txt");
                sqlite3_prepare_v2(lib.handle(),
                                   "INSERT INTO CodeFiles(CodeID, Description, File) VALUES(?1, ?2, x'00')",
                                   -1, &st, nullptr);
                sqlite3_bind_int64(st, 1, id);
                sqlite3_bind_text16(st, 2, name.utf16(), int(name.size() * 2), SQLITE_TRANSIENT);
                QCOMPARE(sqlite3_step(st), SQLITE_DONE);
                sqlite3_finalize(st);
            }
            QVERIFY(sqlite3_exec(lib.handle(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK);
        }
    }
    QVERIFY(id > 100);
    // The queries: words spread over the texts, parts of others, pairs and phrases of neighbours, the
    // scripts' words.
    const QStringList words = all.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList inputs;
    // About 30 samples per loop: 3,000 words give a step of 100, with the loops starting at 0, 50
    // and 33. The minimum of 1 keeps the loops moving when there are few words.
    const qsizetype step = qMax<qsizetype>(1, words.size() / 30);
    for (qsizetype i = 0; i + 1 < words.size(); i += step)
        inputs.append(words[i]);
    // Drops the first letter and keeps up to four, so "identifier" gives "dent", a match inside a
    // word. A one-letter word gives an empty input, which both searches must also treat alike.
    for (qsizetype i = step / 2; i + 1 < words.size(); i += step)
        inputs.append(words[i].mid(1, 4));
    // Stopping one word early keeps words[i + 1] in range. Each pair is asked twice, as two free
    // terms and as a phrase.
    for (qsizetype i = step / 3; i + 1 < words.size(); i += 2 * step) {
        inputs.append(words[i] + QLatin1Char(' ') + words[i + 1]);
        QString phrase = words[i] + QLatin1Char(' ') + words[i + 1];
        // A quote inside would end the phrase early and change what is being tested.
        phrase.remove(QLatin1Char('"'));
        inputs.append(QLatin1Char('"') + phrase + QLatin1Char('"'));
    }
    // The Japanese and Chinese texts have no spaces, so each is searched whole as one long term.
    for (const QString& text : scripts)
        inputs += text.split(QLatin1Char(' '));
    SearchIndex index(*lib.db);
    index.bringUpToDate();
    // A failed check returns from this lambda only: the test is marked as failed, and the later
    // stages still run.
    auto compare = [&](const char* when) {
        for (const QString& input : inputs) {
            const auto query = SearchText::parseQuery(input);
            const auto found = index.find(query, 100);
            const auto scanned = index.scan(query, 100);
            // Unlike ids(), these lists keep the order of the hits, so ranking is compared too.
            QList<qint64> a, b;
            for (const auto& h : found.hits)
                a.append(h.id);
            for (const auto& h : scanned.hits)
                b.append(h.id);
            // When a list was cut at 100, only the number of hits is compared; order and identity
            // are checked for complete lists.
            if (!found.moreHits && !scanned.moreHits)
                QVERIFY2(a == b, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(when), input)));
            else
                QVERIFY2(found.hits.size() == scanned.hits.size(), qPrintable(input));
        }
    };
    compare("built");
    // Another tool changes texts, file names and items: noted, then indexed.
    lib.exec(QStringLiteral("UPDATE CodeItems SET Code = Notes, Notes = Code WHERE ID % 7 = 0"));
    lib.exec(QStringLiteral("UPDATE CodeFiles SET Description = 'swapped ' || Description WHERE ID % 2 = 0"));
    // Some items are hit twice: item 77 first has its code and notes swapped and is then deleted.
    // The deletion must win.
    lib.exec(QStringLiteral("DELETE FROM CodeItems WHERE ID % 11 = 0"));
    // Runs before indexPending, while the index still holds the former texts and find has to make
    // up the difference.
    compare("noted");
    index.indexPending();
    compare("indexed again");
}

// What the query fuzzer once found stays fixed; the harness aborts on a failure or a disagreement.
void tst_Search::fuzzCorpus_data()
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(TROVELLA_SEARCH_CORPUS_DIR));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    // An empty or misplaced corpus folder fails here, where otherwise there would be no rows and
    // nothing tested.
    QVERIFY2(!files.isEmpty(), qPrintable(corpus.path()));
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << corpus.filePath(file);
}

void tst_Search::fuzzCorpus()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw bytes go in undecoded, and the harness does the checking, so nothing is compared
    // here.
    SearchQueryHarness::run(file.readAll());
}

// Starts the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_Search)
#include "tst_search.moc"
