/*
 * Tests the trovella command line by running the real program as a child process and checking its
 * exit code, its two output streams and what it leaves in the library. Each test starts from a
 * small library that init() fills, and a second SQLite connection of the test's own looks at or
 * changes the data beside the program. Tests of the running window put the window and its channel
 * in this process, so the event loop has to turn while the child waits for an answer. Others fork
 * by hand, where a pipe must stay full, a signal must be seen or another user must connect. The
 * test executable also starts itself with --hold-lock, to play an instance that keeps the lock and
 * gives no answer.
 */
#include "Channel.h"
#include "ChannelCommands.h"
#include "CodeLibrary.h"
#include "CodeTreeModel.h"
#include "LibraryLock.h"
#include "LibrarySchema.h"
#include "MainWindowFixture.h"
#include "SingleInstance.h"
#include "TestEnvironment.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <poll.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one run of the program left behind. An exitCode of -1 stands for a program that did not
// start, crashed, or was killed after the time limit, so a comparison with a real exit code fails
// in those cases too.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The real program, as a shell runs it; the event loop keeps running while it does, so a window of
// this process can answer it.
Run program(const QStringList& arguments, const QByteArray& input = {}, const QStringList& env = {})
{
    // QTest::qWait in the loop below does three jobs: it sends the input, it collects the output
    // so that a child with much to say is not stuck on a full pipe, and it lets a RunningWindow in
    // this process serve the child's request. A plain waitForFinished would leave such a window
    // deaf until the time ran out.
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Each entry is NAME=value, split at the first equals sign: "A=b=c" sets A to "b=c". It
    // replaces a variable of the same name taken over from this process.
    for (const QString& pair : env)
        e.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(TROVELLA_PROGRAM), arguments);
    if (!p.waitForStarted())
        return {};
    // Commands that read standard input, such as add, need its end to know the text is complete,
    // so the channel is closed even when the input is empty.
    p.write(input);
    p.closeWriteChannel();
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning && t.elapsed() < 60000)
        QTest::qWait(5);
    // After 60 seconds the child is killed, so one that hangs fails its own test and does not stop
    // the whole run. A kill counts as a crash exit, which becomes -1 below.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    Run r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The search index, as a window's open builds it.
void buildIndex(const QString& path)
{
    // The lock lives as long as this function, so the library is free again when the caller starts
    // the program. A failed QVERIFY here marks the test as failed but returns from this helper,
    // not from the test.
    LibraryLock lock;
    QVERIFY(CodeLibrary::open(path, lock)->bringSearchIndexUpToDate());
}

// A raw connection beside the program's own, to set up data, to hold transactions open and to
// count rows without going through the code under test. As a temporary, as in
// Sql(m_lib).count(...), it is closed at the end of the full expression and holds no lock
// afterwards.
class Sql
{
public:
    explicit Sql(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &m_db); }
    ~Sql() { sqlite3_close(m_db); }
    // Inserts one item and returns its row ID, which the tests use as the item's ID; a parent of 0
    // puts it at the top level. The code is taken as bytes, so line ends and odd characters reach
    // the database unchanged. A failed insert ends the whole run, since nothing after it would
    // mean anything.
    qint64 add(qint64 parent, const QString& name, const QByteArray& code, const QString& notes = {})
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db,
                           "insert into CodeItems (ParentID, Description, Code, Notes, Example) values "
                           "(?, ?, ?, ?, '')",
                           -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, parent);
        const QByteArray n = name.toUtf8(), o = notes.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the bound texts need not outlive the
        // call.
        sqlite3_bind_text(st, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, o.constData(), int(o.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert failed: %s", sqlite3_errmsg(m_db));
        sqlite3_finalize(st);
        return sqlite3_last_insert_rowid(m_db);
    }
    // Gives the first column of the first row, or -1 when there is no row or the statement does
    // not compile. A query on a missing table therefore fails a comparison with 0 and does not
    // pass for an empty one.
    qint64 count(const char* sql)
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }
    // False for every error, a busy library included; the tests of locking rely on this to see
    // that a lock was refused.
    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3* m_db = nullptr;
};

// A fingerprint of a folder, to be compared before and after a run. It covers names, modification
// times and file contents, so a rewrite with the same bytes shows as well, and so does a new file
// beside the library, such as a journal. Subfolders count by name and time; their contents are not
// read.
QByteArray folderState(const QString& folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Sorted by name, because the hash depends on the order and the file system promises none.
    // Hidden entries are included so that a dot file left behind is noticed.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        hash.addData(QFile::encodeName(info.fileName()));
        hash.addData(QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
        QFile f(info.filePath());
        if (info.isFile() && f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
    }
    return hash.result();
}

} // namespace

// Qt Test calls the private slots by name: initTestCase() once, init() before each test function
// and each of its data rows, and a function ending in _data to supply the rows of its namesake.
// The temporary folder is shared by all of them, while the library in it is new each time.
class tst_Cli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void commands_data();
    void commands();
    void readers_needNoWindowProgram_data();
    void readers_needNoWindowProgram();
    void add_storesTheTextsExactly();
    void add_withoutAWindow_neverBuildsTheIndex_data();
    void add_withoutAWindow_neverBuildsTheIndex();
    void readers_writeNothing();
    void reader_doesNotWaitForAWriter();
    void readerBlockedOnItsOutput_doesNotHoldTheLibrary_data();
    void readerBlockedOnItsOutput_doesNotHoldTheLibrary();
    void libraryCutShortWhileRead_isOneLineAndExit2();
    void closedPipe_endsQuietly();
    void export_thenImport_givesTheSameTree();
    void otherFormats_exportAndImport_data();
    void otherFormats_exportAndImport();
    void add_throughTheWindow_showsInTheTreeAtOnce();
    void add_whileTheWindowIsBusy_saysBusyAndDoesNothing();
    void import_throughTheWindow();
    void handOver_refusesWhatIsNoLibrary_data();
    void handOver_refusesWhatIsNoLibrary();
    void halfOpenConnections_doNotStopTheChannel();
    void twoStartsAtOnce_bothLibrariesOpen();
    void startWhileTheLockIsHeld_waitsAndStartsItself();
    void folderOfAnotherUser_isNeverUsed();
    void connectionOfAnotherUser_isRefused();

private:
    QTemporaryDir m_dir;
    QString m_lib;
};

void tst_Cli::initTestCase()
{
    // Comes first because program() and startProgram() pass this process's environment on to their
    // children, and childSettings() reads XDG_CONFIG_HOME from the same environment.
    isolateUserFolders();
}

void tst_Cli::init()
{
    // The random number keeps the libraries of different tests apart in the shared folder, so each
    // begins with the same six items and the next free ID is 7, whatever an earlier test added.
    m_lib = m_dir.filePath(QStringLiteral("lib%1.mdb").arg(QRandomGenerator::global()->generate()));
    QVERIFY(LibrarySchema::createEmptyLibrary(m_lib));
    Sql sql(m_lib);
    // The items are chosen for their edge cases: Windows line ends, a child item, accents, two
    // items with one name, and a name that holds the path separator. The IDs at the line ends
    // follow from the order of insertion and are written into many expected results, so a new item
    // belongs at the end, and even there it shifts every expected 7.
    const qint64 shell = sql.add(0, QStringLiteral("Shell"), "echo hello\r\nls -la\r\n");            // 1
    sql.add(shell, QStringLiteral("Loops"), "for i in 1 2 3; do echo \"$i\"; done\n", "loop notes"); // 2
    sql.add(0, QStringLiteral("R\u00e9sum\u00e9"), "printf(\"\u00fcber\");");                        // 3
    sql.add(0, QStringLiteral("Dup"), "first dup");                                                  // 4
    sql.add(0, QStringLiteral("Dup"), "second dup");                                                 // 5
    sql.add(0, QStringLiteral("a > b"), "arrow");                                                    // 6
}

void tst_Cli::commands_data()
{
    // %lib: the library; out is a pattern the whole output must match; err one the error must hold.
    QTest::addColumn<QStringList>("arguments");
    // What the program gets on standard input. The rows of add use it as the code of the new item;
    // the others leave it empty.
    QTest::addColumn<QByteArray>("input");
    // The rows expect 0 for success, 1 for a search without hits and 2 for a request that cannot
    // be carried out, with a message on standard error. A search without hits prints nothing on
    // either stream.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QStringList L{QStringLiteral("--library"), QStringLiteral("%lib")};
    // Items 1 and 2 both hold "echo". The pattern asks for two lines and leaves their order open,
    // so a change in ranking does not break the row.
    QTest::newRow("find: hits") << QStringList{"find"} + L + QStringList{"echo"} << QByteArray() << 0
                                << "(\\d\tShell( > Loops)?\t[^\n]*echo[^\n]*\n){2}"
                                << "";
    QTest::newRow("find: none") << QStringList{"find"} + L + QStringList{"nowhere"} << QByteArray() << 1 << ""
                                << "";
    // "echo" is in items 1 and 2, "done" in item 2 alone, so one line shows that the words are
    // joined by "and".
    QTest::newRow("find: every word") << QStringList{"find"} + L + QStringList{"echo", "done"} << QByteArray()
                                      << 0 << "2\tShell > Loops\t[^\n]*\n"
                                      << "";
    QTest::newRow("find: accents folded") << QStringList{"find"} + L + QStringList{"resume"} << QByteArray()
                                          << 0 << "3\tR\u00e9sum\u00e9\t[^\n]*\n"
                                          << "";
    QTest::newRow("find: --field") << QStringList{"find"} + L + QStringList{"--field", "notes", "loop"}
                                   << QByteArray() << 0 << "2\tShell > Loops\tloop notes\n"
                                   << "";
    // "echo" stands in the code of two items and in no name, so limiting the search to names must
    // turn two hits into none, with exit code 1.
    QTest::newRow("find: --field excludes")
        << QStringList{"find"} + L + QStringList{"--field", "name", "echo"} << QByteArray() << 1 << ""
        << "";
    // Two items match, as the first row shows; the single digit in the pattern accepts either of
    // them as the one that is printed.
    QTest::newRow("find: --limit") << QStringList{"find"} + L + QStringList{"--limit", "1", "echo"}
                                   << QByteArray() << 0 << "\\d\t[^\n]*\n"
                                   << "";
    QTest::newRow("find: --json") << QStringList{"find"} + L + QStringList{"--json", "loop"} << QByteArray()
                                  << 0 << "\\{[^\n]*\"id\":2[^\n]*\"notes\":\"loop notes\"[^\n]*\\}\n"
                                  << "";
    QTest::newRow("find: no words") << QStringList{"find"} + L << QByteArray() << 2 << ""
                                    << "Name the words";
    QTest::newRow("find: bad --limit")
        << QStringList{"find"} + L + QStringList{"--limit", "0", "x"} << QByteArray() << 2 << ""
        << "--limit takes";
    QTest::newRow("find: bad --field")
        << QStringList{"find"} + L + QStringList{"--field", "body", "x"} << QByteArray() << 2 << ""
        << "--field takes";
    // The carriage returns must come through, and no line end may be added: the pattern has to
    // match the whole output.
    QTest::newRow("show: code as stored")
        << QStringList{"show"} + L + QStringList{"1"} << QByteArray() << 0 << "echo hello\r\nls -la\r\n"
        << "";
    QTest::newRow("show: notes") << QStringList{"show"} + L + QStringList{"--notes", "2"} << QByteArray() << 0
                                 << "loop notes"
                                 << "";
    // The dollar sign is escaped for the regular expression, where it would otherwise stand for
    // the end of the text. The item's code holds a plain $i.
    QTest::newRow("show: by path") << QStringList{"show"} + L + QStringList{"Shell > Loops"} << QByteArray()
                                   << 0 << "for i in 1 2 3; do echo \"\\$i\"; done\n"
                                   << "";
    // Split at the separator, this would be a child "b" under "a", which does not exist. The item
    // is found because its whole name is "a > b".
    QTest::newRow("show: a name holding the separator")
        << QStringList{"show"} + L + QStringList{"a > b"} << QByteArray() << 0 << "arrow"
        << "";
    // The expected text holds two line breaks, so commands() asks for exactly three lines on
    // standard error: the message and one line for each candidate.
    QTest::newRow("show: ambiguous path")
        << QStringList{"show"} + L + QStringList{"Dup"} << QByteArray() << 2 << ""
        << "2 items have the path 'Dup'; name one by its ID.\n4\tDup\n5\tDup";
    QTest::newRow("show: no such item")
        << QStringList{"show"} + L + QStringList{"99"} << QByteArray() << 2 << ""
        << "There is no item 99";
    // Quotes inside the code are escaped in JSON. Each run of backslashes here passes through C++
    // and then the regular expression, and ends up matching one backslash and one quote.
    QTest::newRow("show: --json") << QStringList{"show"} + L + QStringList{"--json", "3"} << QByteArray() << 0
                                  << "\\{[^\n]*\"code\":\"printf\\(\\\\\"\u00fcber\\\\\"\\);\"[^\n]*\\}\n"
                                  << "";
    // Siblings are expected by name, the two called Dup by ID, and a child two spaces further in
    // than its parent. This is not the order of insertion, in which Shell came first.
    QTest::newRow("tree") << QStringList{"tree"} + L << QByteArray() << 0
                          << "a > b\t6\nDup\t4\nDup\t5\nR\u00e9sum\u00e9\t3\nShell\t1\n  Loops\t2\n"
                          << "";
    QTest::newRow("tree: --depth") << QStringList{"tree"} + L + QStringList{"--depth", "1"} << QByteArray()
                                   << 0 << "a > b\t6\nDup\t4\nDup\t5\nR\u00e9sum\u00e9\t3\nShell\t1\n"
                                   << "";
    // The one line of output is the new item's ID, so that a script can use it: six items exist,
    // the new one is 7.
    QTest::newRow("add") << QStringList{"add"} + L + QStringList{"--into", "Shell", "--name", "New"}
                         << QByteArray("ls\n") << 0 << "7\n"
                         << "";
    // The byte 0xFF never occurs in UTF-8. The input must be turned down as a whole and not stored
    // with replacement characters.
    QTest::newRow("add: not UTF-8") << QStringList{"add"} + L + QStringList{"--into", "0", "--name", "Bad"}
                                    << QByteArray("\xff\xfe") << 2 << ""
                                    << "not UTF-8";
    QTest::newRow("add: without a name")
        << QStringList{"add"} + L + QStringList{"--into", "0"} << QByteArray("x") << 2 << ""
        << "--name";
    QTest::newRow("add: unknown language")
        << QStringList{"add"} + L + QStringList{"--into", "0", "--name", "N", "--language", "klingon"}
        << QByteArray("x") << 2 << ""
        << "Unknown language 'klingon'";
    QTest::newRow("add: into no item")
        << QStringList{"add"} + L + QStringList{"--into", "42", "--name", "N"} << QByteArray("x") << 2 << ""
        << "There is no item 42";
    QTest::newRow("bad option") << QStringList{"tree", "--frobnicate"} << QByteArray() << 2 << ""
                                << "Unknown option 'frobnicate'";
    QTest::newRow("missing library") << QStringList{"tree", "--library", "/no/such.mdb"} << QByteArray() << 2
                                     << ""
                                     << "There is no library at '/no/such.mdb'.";
    // %text becomes a file that commands() writes with plain text in it: it exists and can be
    // read, but is no database.
    QTest::newRow("not a library") << QStringList{"find", "--library", "%text", "x"} << QByteArray() << 2
                                   << ""
                                   << "is not a Trovella library";
    QTest::newRow("a folder") << QStringList{"show", "--library", "%dir", "1"} << QByteArray() << 2 << ""
                              << "is a folder";
    // The first line is checked word for word, and the rest just has to mention --library, so a
    // reworded help text does not break the row.
    QTest::newRow("--help")
        << QStringList{"find", "--help"} << QByteArray() << 0
        << "Usage: trovella find \\[options\\] WORDS\\.\\.\\.\n[\\s\\S]*--library[\\s\\S]*"
        << "";
}

void tst_Cli::commands()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const QString text = m_dir.filePath(QStringLiteral("text.mdb"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("no database\n");
    // Closed before the program runs, so that the text is out of the buffer and in the file.
    f.close();
    // The paths are known only now, as init() makes a new library for each row; the rows therefore
    // carry placeholders.
    for (QString& a : arguments)
        a.replace(QStringLiteral("%lib"), m_lib)
            .replace(QStringLiteral("%text"), text)
            .replace(QStringLiteral("%dir"), m_dir.path());
    const Run r = program(arguments, input);
    QVERIFY2(r.exitCode == exitCode,
             qPrintable(QString::number(r.exitCode) + QLatin1Char(' ') + QString::fromUtf8(r.err)));
    // anchoredPattern ties the expression to the start and end of the output, so an empty pattern
    // accepts empty output and nothing else.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(out));
    QVERIFY2(pattern.match(QString::fromUtf8(r.out)).hasMatch(), r.out.constData());
    // A row without an error text demands a silent standard error, so a stray warning from a
    // successful command fails the test as well.
    if (err.isEmpty()) {
        QVERIFY2(r.err.isEmpty(), r.err.constData());
    } else {
        QVERIFY2(QString::fromUtf8(r.err).contains(err), r.err.constData());
        // One line, then only an ambiguous path's candidates.
        QCOMPARE(r.err.count('\n'), qsizetype(err.count(QLatin1Char('\n')) + 1));
    }
}

void tst_Cli::readers_needNoWindowProgram_data()
{
    // The program copied alone, without the window program beside it: find and show answer all the
    // same; everything else says in one line what is missing.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // The third column is the text in which the word was found. Here that is the name "Loops",
    // while the same search limited to the notes shows "loop notes".
    QTest::newRow("find") << QStringList{"find", "--library", "%lib", "loop"} << 0
                          << QByteArray("2\tShell > Loops\tLoops\n") << QByteArray();
    QTest::newRow("show") << QStringList{"show", "--library", "%lib", "Shell"} << 0
                          << QByteArray("echo hello\r\nls -la\r\n") << QByteArray();
    QTest::newRow("tree") << QStringList{"tree", "--library", "%lib"} << 2 << QByteArray()
                          << QByteArray("trovella: cannot find trovella-window");
    QTest::newRow("--version") << QStringList{"--version"} << 2 << QByteArray()
                               << QByteArray("trovella: cannot find trovella-window");
}

void tst_Cli::readers_needNoWindowProgram()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QTemporaryDir alone;
    // A folder of its own, so that nothing from the build folder lies beside the copy. QFile::copy
    // takes the permissions along, which keeps the copy executable.
    const QString copy = alone.filePath(QStringLiteral("trovella"));
    QVERIFY(QFile::copy(QStringLiteral(TROVELLA_PROGRAM), copy));
    arguments.replaceInStrings(QStringLiteral("%lib"), m_lib);
    QProcess p;
    p.start(copy, arguments);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), exitCode);
    QCOMPARE(p.readAllStandardOutput(), out);
    const QByteArray told = p.readAllStandardError();
    // Read as: no error expected and none given, or else the expected beginning and exactly one
    // line. What follows the beginning is left open.
    QVERIFY2(err.isEmpty() ? told.isEmpty() : told.startsWith(err) && told.count('\n') == 1,
             told.constData());
}

void tst_Cli::add_storesTheTextsExactly()
{
    // Mixed line ends, a tab, a two-byte and a three-byte character, and no line end at the close:
    // each would be changed by some well-meant conversion between standard input, the database and
    // standard output.
    const QByteArray code = "a\r\nb\n\tc \u00e4\xe2\x82\xac";
    const Run r = program({"add", "--library", m_lib, "--into", "Shell > Loops", "--name", "Exact", "--notes",
                           "N", "--usage", "U", "--language", "python"},
                          code);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("7\n"));
    const Run shown = program({"show", "--library", m_lib, "7"});
    QCOMPARE(shown.out, code);
    QCOMPARE(program({"show", "--library", m_lib, "--usage", "Shell > Loops > Exact"}).out, QByteArray("U"));
    Sql sql(m_lib);
    // ID 2 is Loops, the item that the path "Shell > Loops" names.
    QCOMPARE(sql.count("select ParentID from CodeItems where ID = 7"), 2);
    QCOMPARE(sql.count("select count(*) from ItemLanguages where ItemID = 7 and Language = 'python'"), 1);
    // The new item is found at once.
    QCOMPARE(program({"find", "--library", m_lib, "--field", "code", "\u20ac"}).out.left(2),
             QByteArray("7\t"));
}

void tst_Cli::add_withoutAWindow_neverBuildsTheIndex_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::newRow("no index yet") << false;
    QTest::newRow("an index") << true;
}

void tst_Cli::add_withoutAWindow_neverBuildsTheIndex()
{
    // A command's write waits for no index build: a missing index is the window's to build at its
    // next open; an index there takes the new item in the same transaction.
    QFETCH(bool, indexed);
    if (indexed)
        buildIndex(m_lib);
    QCOMPARE(program({"add", "--library", m_lib, "--into", "0", "--name", "Added"}, "zebraword").exitCode, 0);
    Sql sql(m_lib);
    // As a number, indexed is 0 or 1, the count of tables expected: the add neither creates the
    // index where there was none nor removes one that was there.
    QCOMPARE(sql.count("select count(*) from sqlite_schema where name = 'CodeSearchText'"), qint64(indexed));
    // No row may be left in CodeSearchPending after the command, so the new item is not put off
    // for a later run.
    if (indexed)
        QCOMPARE(sql.count("select count(*) from CodeSearchPending"), 0);
    // The word is found in both rows, so a search has to work without an index too.
    QCOMPARE(program({"find", "--library", m_lib, "zebraword"}).out, QByteArray("7\tAdded\tzebraword\n"));
}

void tst_Cli::readers_writeNothing()
{
    // Another folder for the export, so the library's folder is compared whole.
    QTemporaryDir out;
    const QString folder = QFileInfo(m_lib).absolutePath();
    // An index exists (a window made it) so the readers use it.
    buildIndex(m_lib);
    // Taken after buildIndex(), whose own writing must not count as a change.
    const QByteArray before = folderState(folder);
    QCOMPARE(program({"find", "--library", m_lib, "echo"}).exitCode, 0);
    // Exit code 1 is the proper end of a search without hits. It is run here because a search that
    // finds nothing must leave no trace either.
    QCOMPARE(program({"find", "--library", m_lib, "--json", "--field", "files", "none"}).exitCode, 1);
    QCOMPARE(program({"show", "--library", m_lib, "Shell"}).exitCode, 0);
    QCOMPARE(program({"tree", "--library", m_lib}).exitCode, 0);
    QCOMPARE(program({"export", "--library", m_lib, out.filePath(QStringLiteral("all.trv"))}).exitCode, 0);
    QCOMPARE(folderState(folder), before);
    // A library whose file cannot be written is read all the same.
    QVERIFY(QFile::setPermissions(m_lib, QFileDevice::ReadOwner));
    QCOMPARE(program({"find", "--library", m_lib, "loop"}).exitCode, 0);
    QVERIFY(QFile::setPermissions(m_lib, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(folderState(folder), before);
}

void tst_Cli::reader_doesNotWaitForAWriter()
{
    Sql writer(m_lib);
    // BEGIN IMMEDIATE takes the write reservation at once, without waiting for the first change.
    // With a rollback journal SQLite lets others go on reading until the writer starts to commit.
    QVERIFY(writer.exec("BEGIN IMMEDIATE"));
    // The code of this row is the very word searched for, so the item would turn up in the output
    // if the program could see uncommitted data.
    QVERIFY(
        writer.exec("insert into CodeItems (ParentID, Description, Code) values (0, 'uncommitted', 'echo')"));
    QElapsedTimer t;
    t.start();
    const Run r = program({"find", "--library", m_lib, "echo"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.out.contains("uncommitted"));
    // No busy wait behind the writer: the engine's readers need none while it only holds its reservation.
    QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(writer.exec("ROLLBACK"));
}

void tst_Cli::readerBlockedOnItsOutput_doesNotHoldTheLibrary_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("show") << QStringList{"show", "Big"};
    QTest::newRow("find --json") << QStringList{"find", "--json", "bigword"};
}

void tst_Cli::readerBlockedOnItsOutput_doesNotHoldTheLibrary()
{
    // A reader of the output that stops reading (a pager left open) keeps the command in its write; the
    // window must still be able to commit meanwhile.
    QFETCH(QStringList, arguments);
    // A megabyte is many times what the pipe holds, so the program cannot finish writing before
    // somebody reads.
    const QByteArray code = "bigword " + QByteArray(1 << 20, 'x');
    const qint64 id = Sql(m_lib).add(0, QStringLiteral("Big"), code);
    QVERIFY(id > 0);
    // The command's name is taken off the front and the library option put in behind it: "show",
    // "Big" becomes the program, show, --library, the path, Big.
    QByteArrayList args{TROVELLA_PROGRAM, arguments.takeFirst().toUtf8(), "--library",
                        QFile::encodeName(m_lib)};
    for (const QString& a : arguments)
        args << a.toUtf8();
    // Built before the fork, since the child should do nothing but plain system calls until it
    // runs the program. The pointers lead into args, which must not change from here on.
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    QVERIFY(::pipe(out) == 0);
    // Forked by hand because QProcess would keep emptying the pipe, and the point here is that
    // nobody reads. The parent closes its copy of the writing end, as the read loop further down
    // would otherwise never see the end of the output.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The pipe full: the command is in its write.
    int waiting = 0;
    // FIONREAD tells how many bytes lie unread in the pipe. At 65536 the usual pipe is full and
    // the program is stuck in its write, which is the state to be tested; looking any earlier
    // might catch it before it has read the library.
    QTRY_VERIFY_WITH_TIMEOUT(::ioctl(out[0], FIONREAD, &waiting) == 0 && waiting >= 65536, 30000);
    {
        Sql writer(m_lib);
        // Without a busy timeout a COMMIT that meets a reader's lock fails at once, so the result
        // tells directly whether the program still holds one.
        QVERIFY(writer.exec("PRAGMA busy_timeout = 0"));
        QVERIFY(writer.exec("BEGIN IMMEDIATE"));
        QVERIFY(writer.exec("update CodeItems set Notes = 'changed' where ID = 1"));
        QVERIFY2(writer.exec("COMMIT"), "the blocked reader holds the library");
    }
    QByteArray got;
    char buffer[65536];
    // Emptying the pipe lets the program finish. The loop ends when the program has closed its
    // end.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    // The change made in the meantime must not disturb the command: it still ends normally with
    // exit code 0.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A long run of x can come only from the big item, so the output was delivered and not just
    // cut off without an error.
    QVERIFY(got.contains(QByteArray(1000, 'x')));
}

void tst_Cli::libraryCutShortWhileRead_isOneLineAndExit2()
{
    // Another program cuts the library short while find is between two hits (its output waits for its
    // reader): a line on standard error and exit 2, never a crash.
    Sql sql(m_lib);
    // Three hits of a megabyte each: the output of the first one fills the pipe, so there is still
    // something to be read from the library when the file is cut.
    for (int i = 0; i < 3; ++i)
        QVERIFY(sql.add(0, QStringLiteral("Big%1").arg(i), "bigword " + QByteArray(1 << 20, 'x')) > 0);
    QByteArray program = TROVELLA_PROGRAM, find = "find", json = "--json", library = "--library",
               path = QFile::encodeName(m_lib), word = "bigword";
    // exec wants pointers to changeable characters, so each word has its own QByteArray, which
    // must live until the fork. The local name program hides the helper function of that name in
    // this test.
    char* argv[] = {program.data(), find.data(), json.data(), library.data(),
                    path.data(),    word.data(), nullptr};
    int out[2], err[2];
    QVERIFY(::pipe(out) == 0 && ::pipe(err) == 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    int waiting = 0;
    // A full pipe shows that the first hit is being written, so the cut falls in the middle of the
    // search and not before the library is opened.
    QTRY_VERIFY_WITH_TIMEOUT(::ioctl(out[0], FIONREAD, &waiting) == 0 && waiting >= 65536, 30000);
    // The file stays where it is and keeps its first 65536 bytes. Its beginning still looks like a
    // library, while the pages holding most of the data are gone.
    QVERIFY(::truncate(QFile::encodeName(m_lib).constData(), 65536) == 0);
    char buffer[65536];
    // What was printed before the cut does not matter. It has to be read off so that the program
    // goes on and runs into the missing part.
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::close(out[0]);
    QByteArray told;
    // Standard error is read after standard output has ended. That cannot lock up as long as the
    // message is short, since one line fits in the pipe.
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, n);
    ::close(err[0]);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    // The signal number is there for the message; it has a meaning only when the check fails, that
    // is, when a signal ended the program.
    QVERIFY2(WIFEXITED(status), qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), 2);
    QVERIFY2(told.startsWith("trovella find: ") && told.count('\n') == 1, told.constData());
}

void tst_Cli::closedPipe_endsQuietly()
{
    {
        Sql sql(m_lib);
        // One transaction for all 20000 rows; without it each insert would be committed to disk by
        // itself.
        sql.exec("BEGIN");
        // Enough lines to overflow the pipe many times over, so the program is still writing when
        // head has its one line and closes its end.
        for (int i = 0; i < 20000; ++i)
            sql.add(0, QStringLiteral("item %1").arg(i), "echo many");
        sql.exec("COMMIT");
    }
    for (const char* command : {"tree", "find"}) {
        QProcess p;
        // bash is needed for PIPESTATUS, which gives the program's own exit code where the
        // pipeline's would be that of head. A program ended by the broken pipe signal would show
        // there as 128 + 13 = 141 and fail the check for 0.
        p.start(QStringLiteral("bash"),
                {QStringLiteral("-c"),
                 QStringLiteral("'%1' %2 --library '%3' %4 | head -1; exit ${PIPESTATUS[0]}")
                     .arg(QStringLiteral(TROVELLA_PROGRAM), QLatin1String(command), m_lib,
                          QLatin1String(qstrcmp(command, "find") == 0 ? "--limit 100000 echo" : ""))});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.readAllStandardError(), QByteArray());
        QCOMPARE(p.readAllStandardOutput().count('\n'), 1);
        QCOMPARE(p.exitCode(), 0);
    }
}

void tst_Cli::export_thenImport_givesTheSameTree()
{
    // Given without an ending on purpose: the export has to add .trv itself, which the next check
    // looks for.
    const QString file = m_dir.filePath(QStringLiteral("shell"));
    QCOMPARE(program({"export", "--library", m_lib, "--from", "Shell", file}).exitCode, 0);
    QVERIFY(QFile::exists(file + QStringLiteral(".trv")));
    QCOMPARE(
        program({"import", "--library", m_lib, "--into", "R\u00e9sum\u00e9", file + QStringLiteral(".trv")})
            .exitCode,
        0);
    const Run tree = program({"tree", "--library", m_lib});
    // Shell and Loops come back as 7 and 8, one level deeper under item 3. The originals keep
    // their IDs 1 and 2.
    QVERIFY2(tree.out.contains("R\xc3\xa9sum\xc3\xa9\t3\n  Shell\t7\n    Loops\t8\n"), tree.out.constData());
    QCOMPARE(program({"show", "--library", m_lib, "R\u00e9sum\u00e9 > Shell"}).out,
             QByteArray("echo hello\r\nls -la\r\n"));
    // Nothing of a refused import stays.
    const Run refused =
        program({"import", "--library", m_lib, "--into", "Dup", file + QStringLiteral(".trv")});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("2 items have the path 'Dup'"), refused.err.constData());
    // The file does not exist, which must also end with 2 and change nothing.
    QCOMPARE(program({"import", "--library", m_lib, m_dir.filePath(QStringLiteral("none.trv"))}).exitCode, 2);
    // Six items from init() and two imported. The two refused imports have added none.
    QCOMPARE(Sql(m_lib).count("select count(*) from CodeItems"), 8);
}

void tst_Cli::otherFormats_exportAndImport_data()
{
    // Options for the export alone. The import gets none, so it has to find out the format from
    // the path, the folder included.
    QTest::addColumn<QStringList>("exportOptions");
    QTest::addColumn<QString>("name");
    QTest::newRow("markdown by its name") << QStringList{} << "shell.md";
    QTest::newRow("folder by --format") << QStringList{"--format", "folder"} << "shell";
    QTest::newRow("vscode by its name") << QStringList{} << "shell.code-snippets";
    QTest::newRow("exchange by --format trv") << QStringList{"--format", "trv"} << "shell.trv";
}

void tst_Cli::otherFormats_exportAndImport()
{
    QFETCH(QStringList, exportOptions);
    QFETCH(QString, name);
    QTemporaryDir out;
    const QString path = out.filePath(name);
    const Run exported = program(QStringList{"export", "--library", m_lib, "--from", "Shell"} +
                                 exportOptions + QStringList{path});
    QVERIFY2(exported.exitCode == 0, exported.err.constData());
    QVERIFY(QFileInfo::exists(path));
    const qint64 before = Sql(m_lib).count("select count(*) from CodeItems");
    const Run imported = program({"import", "--library", m_lib, "--into", "R\u00e9sum\u00e9", path});
    QVERIFY2(imported.exitCode == 0, imported.err.constData());
    // Asks for more items than before and not for a certain number, so the check fits each of the
    // four formats.
    QVERIFY(Sql(m_lib).count("select count(*) from CodeItems") > before);
    // The loop's code came back.
    const Run found = program({"find", "--library", m_lib, "--field", "code", "do echo"});
    // One line for the original Loops and at least one for its copy, which shows that the code
    // made the journey and not just the names.
    QVERIFY2(found.out.count('\n') >= 2, found.out.constData());
    // A format the command line does not know is refused before anything is read.
    const Run refused = program({"import", "--library", m_lib, "--format", "pdf", path});
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.contains("--format takes"), refused.err.constData());
}

namespace {

// A window of this process holding the library, reachable over the channel as a started program's is.
struct RunningWindow
{
    SingleInstance instance;
    std::unique_ptr<frmTrovella> window;
    std::unique_ptr<InstanceChannel> channel;
    std::unique_ptr<ChannelCommands> commands;

    explicit RunningWindow(const QString& library)
    {
        // Written before the window starts, because the window takes the library to open from the
        // settings.
        SettingsStore::writeText(QStringLiteral("LastDB"), library);
        SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
        // qFatal and not QVERIFY: a failed check in a constructor would just leave the
        // constructor, and the test would go on with a null window.
        if (!instance.tryAcquire())
            qFatal("instance lock held");
        window = startExposedWindow();
        channel = std::make_unique<InstanceChannel>();
        commands = std::make_unique<ChannelCommands>(*window, *channel);
        if (!channel->listen(instance.channelName()))
            qFatal("cannot listen");
    }
    ~RunningWindow()
    {
        // The window deletes its children, so the pointer gives up its ownership first; otherwise
        // the object would be deleted twice.
        commands.release(); // a child of the window
        window->close();
    }
};

} // namespace

void tst_Cli::add_throughTheWindow_showsInTheTreeAtOnce()
{
    ProgramFolder folder;
    // Added before the window opens the library, so the window loads the parent together with the
    // rest.
    const qint64 top = Sql(folder.library).add(0, QStringLiteral("Top"), "top");
    // Declared before the window and therefore destroyed after it, so it is still there while the
    // window closes.
    ScriptedInteraction interaction;
    RunningWindow running(folder.library);
    QVERIFY(running.window->library());
    const Run r = program({"add", "--library", folder.library, "--into", "Top", "--name", "From the shell"},
                          "echo shell\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Text that is no number gives 0, which the next check turns down.
    const qint64 id = r.out.trimmed().toLongLong();
    QVERIFY(id > 0);
    // In the tree as soon as the command has ended, under its parent.
    QVERIFY(running.window->treeModel()->contains(id));
    QCOMPARE(running.window->treeModel()->description(id), QStringLiteral("From the shell"));
    QCOMPARE(running.window->treeModel()->parentItemId(id), top);
    QCOMPARE(running.window->library()->itemCode(id), QStringLiteral("echo shell\n"));
    // The window still holds its library: a second program could not have opened it.
    QVERIFY(interaction.messages.isEmpty());
}

void tst_Cli::add_whileTheWindowIsBusy_saysBusyAndDoesNothing()
{
    ProgramFolder folder;
    ScriptedInteraction interaction;
    RunningWindow running(folder.library);
    QDialog dialog(running.window.get());
    dialog.setModal(true);
    dialog.show();
    // The request may come only after Qt treats the dialog as modal; an earlier one would find the
    // window free and be carried out.
    QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);
    const qint64 before = Sql(folder.library).count("select count(*) from CodeItems");
    // The extra variable is set for this child alone. The last add of the test runs without it and
    // must succeed.
    const Run r = program({"add", "--library", folder.library, "--into", "0", "--name", "Later"}, "x",
                          {QStringLiteral("TROVELLA_CHANNEL_WAIT_MS=300")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("busy"), r.err.constData());
    dialog.close();
    // Nothing was done, neither now nor once the dialog is gone.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QCOMPARE(Sql(folder.library).count("select count(*) from CodeItems"), before);
    // Free again: the next one is done.
    QCOMPARE(program({"add", "--library", folder.library, "--into", "0", "--name", "Now"}, "x").exitCode, 0);
    QCOMPARE(Sql(folder.library).count("select count(*) from CodeItems"), before + 1);
}

void tst_Cli::import_throughTheWindow()
{
    // Exported from the library of init() while no window is running, so the file holds its six
    // items, the number expected in the tree at the end.
    const QString file = m_dir.filePath(QStringLiteral("all.trv"));
    QCOMPARE(program({"export", "--library", m_lib, file}).exitCode, 0);
    ProgramFolder folder;
    ScriptedInteraction interaction;
    RunningWindow running(folder.library);
    const Run r = program({"import", "--library", folder.library, file});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(running.window->treeModel()->itemCount(), 6);
}

void tst_Cli::handOver_refusesWhatIsNoLibrary_data()
{
    // The raw bytes sent over the socket, each row ending in the line break that closes a request.
    // Paths in a request are percent-encoded, so %2F is a slash and %00 a NUL byte.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("random bytes") << QByteArray("\x01\xff garbage \x80\n") << "refused";
    QTest::newRow("old plain path") << QByteArray("%2Ftmp%2Fx.mdb\n") << "refused";
    QTest::newRow("NUL in the path") << QByteArray("{\"v\":1,\"cmd\":\"open\",\"path\":\"%2Ftmp%00.mdb\"}\n")
                                     << "refused";
    // The file is there and can be read, so the refusal has to come from looking at what it is and
    // not from a failed open.
    QTest::newRow("no library there")
        << QByteArray("{\"v\":1,\"cmd\":\"open\",\"path\":\"%2Fetc%2Fpasswd\"}\n") << "refused";
    // Has a reason of its own, "version", so that a program of another version can tell this case
    // from a bad request.
    QTest::newRow("another version") << QByteArray("{\"v\":99,\"cmd\":\"open\",\"path\":\"x\"}\n")
                                     << "version";
}

void tst_Cli::handOver_refusesWhatIsNoLibrary()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, reason);
    ProgramFolder folder;
    ScriptedInteraction interaction;
    RunningWindow running(folder.library);
    // The connection itself is remembered and not just the path, so a library closed and opened
    // again would be noticed.
    const DbConnectionPtr before = running.window->database();
    QLocalSocket socket;
    socket.connectToServer(running.instance.channelName());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(line);
    // A refusal may be an answer, a closed connection or both, so each of these ends the wait. The
    // second wait then makes sure that a whole line has arrived.
    QTRY_VERIFY(socket.state() != QLocalSocket::ConnectedState || socket.bytesAvailable() > 0);
    QTRY_VERIFY(socket.canReadLine() || socket.state() != QLocalSocket::ConnectedState);
    QByteArray last;
    // Only the last line is judged; the server may have sent others before it. Without any line
    // the reason stays empty and the comparison fails.
    while (socket.canReadLine())
        last = socket.readLine();
    QCOMPARE(QJsonDocument::fromJson(last).object().value(QStringLiteral("reason")).toString(), reason);
    // The open library stays open, the settings unchanged.
    QCOMPARE(running.window->database(), before);
    QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), folder.library);
    QVERIFY(interaction.messages.isEmpty());
}

void tst_Cli::halfOpenConnections_doNotStopTheChannel()
{
    ProgramFolder folder;
    const QString other = folder.path(QStringLiteral("other.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(other));
    ScriptedInteraction interaction;
    RunningWindow running(folder.library);
    // Many more than the channel serves at once, each a request without its end, then silence.
    std::vector<std::unique_ptr<QLocalSocket>> stalled;
    // Three times the limit, so the places stay taken even after the first of them have been
    // freed.
    for (int i = 0; i < 3 * Channel::Server::MaxConnections; ++i) {
        auto s = std::make_unique<QLocalSocket>();
        s->connectToServer(running.instance.channelName());
        // Neither the string nor the object is closed and no line break follows, so the server has
        // to go on waiting for the rest.
        s->write("{\"v\":1,\"cmd\":\"open\",\"path\":\"");
        stalled.push_back(std::move(s));
    }
    QCoreApplication::processEvents();
    // The stalled ones are closed in time, and a real start (which asks again while it is not let in)
    // is answered.
    bool opened = false;
    // handOff waits for an answer that the window in this thread must give, so it runs in a thread
    // of its own while the wait below keeps the event loop going. The loop gives up after 20
    // seconds, before the 30 allowed for it here.
    QThread* client = QThread::create([&] {
        QElapsedTimer t;
        t.start();
        while (!opened && t.elapsed() < 20000)
            opened = InstanceChannel::handOff(running.instance.channelName(), other);
    });
    client->start();
    QTRY_VERIFY_WITH_TIMEOUT(client->isFinished(), 30000);
    // Deleted only after it has finished, as a QThread must not be destroyed while it runs. The
    // result is read after that point too.
    delete client;
    QVERIFY(opened);
    QCOMPARE(running.window->currentLibraryPath(), other);
    // Asks that every stalled connection is closed by the server, and not just enough of them to
    // let the real one in. Five idle periods leave room for those that had to queue for a place.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(stalled.begin(), stalled.end(),
                    [](const auto& s) { return s->state() != QLocalSocket::ConnectedState; }),
        Channel::Server::IdleTimeoutMs * 5);

    // The socket file taken away (a cleaner of the runtime folder, another program): listened for again.
    const QByteArray socketPath = QFile::encodeName(running.instance.channelName());
    // Removing the file does not close the listening socket, but nobody can reach it by its name
    // any more. The server has to notice this and create the file again.
    QCOMPARE(::unlink(socketPath.constData()), 0);
    QVERIFY(!QFileInfo::exists(running.instance.channelName()));
    const QString back = folder.path(QStringLiteral("back.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(back));
    bool reached = false;
    // The early attempts may fail while the file is missing, so this loop too asks again until the
    // window answers.
    QThread* again = QThread::create([&] {
        QElapsedTimer t;
        t.start();
        while (!reached && t.elapsed() < 20000)
            reached = InstanceChannel::handOff(running.instance.channelName(), back);
    });
    again->start();
    QTRY_VERIFY_WITH_TIMEOUT(again->isFinished(), 30000);
    delete again;
    QVERIFY(reached);
    QCOMPARE(running.window->currentLibraryPath(), back);
}

namespace {

// Where the started programs keep their settings. The tests read this file from outside to learn
// what a program in another process has opened.
QString childSettings()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Trovella/Trovella.conf");
}

// True when the raw settings text holds each of the given texts, under whatever key. A file that
// does not exist yet gives false, so this can be polled while a program is starting.
bool settingsHold(const QStringList& texts)
{
    QFile f(childSettings());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString all = QString::fromUtf8(f.readAll());
    return std::all_of(texts.begin(), texts.end(), [&all](const QString& t) { return all.contains(t); });
}

// Returns at once, without waiting for the start, so two programs can be started side by side; the
// caller waits for waitForStarted() itself. Unlike program(), it is meant for a window that stays
// open.
std::unique_ptr<QProcess> startProgram(const QStringList& arguments)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p->setProcessEnvironment(e);
    p->start(QStringLiteral(TROVELLA_PROGRAM), arguments);
    return p;
}

void endProgram(QProcess& p)
{
    // Killed and not asked to close, since the test is over and a window without a user would not
    // end by itself.
    p.kill();
    p.waitForFinished();
}

} // namespace

void tst_Cli::twoStartsAtOnce_bothLibrariesOpen()
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.mdb")), b = dir.filePath(QStringLiteral("b.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(a));
    QVERIFY(LibrarySchema::createEmptyLibrary(b));
    // Removed so that paths from an earlier test cannot answer for this one.
    QFile::remove(childSettings());
    auto first = startProgram({a});
    auto second = startProgram({b});
    QVERIFY(first->waitForStarted() && second->waitForStarted());
    // One of them runs on, the other handed its library over and ended; both libraries were opened.
    QTRY_VERIFY_WITH_TIMEOUT(
        first->state() == QProcess::NotRunning || second->state() == QProcess::NotRunning, 60000);
    // Which of the two wins the lock is left to chance, so the roles are found out afterwards.
    // Should both have ended, first counts as the ended one and the check that the other still
    // runs fails.
    QProcess& ended = first->state() == QProcess::NotRunning ? *first : *second;
    QProcess& running = &ended == first.get() ? *second : *first;
    QCOMPARE(ended.exitCode(), 0);
    // Both paths in the one settings file show that the library handed over was opened as well and
    // not lost with the program that ended.
    QTRY_VERIFY_WITH_TIMEOUT(settingsHold({a, b}), 60000);
    QCOMPARE(running.state(), QProcess::Running);
    endProgram(running);
}

void tst_Cli::startWhileTheLockIsHeld_waitsAndStartsItself()
{
    QTemporaryDir dir;
    const QString lib = dir.filePath(QStringLiteral("late.mdb"));
    QVERIFY(LibrarySchema::createEmptyLibrary(lib));
    QFile::remove(childSettings());
    // An instance that holds the lock and does not answer: one busy with its exit compaction.
    QProcess holder;
    // This same test executable, which main() turns into the lock holder when it sees --hold-lock.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock")});
    QVERIFY(holder.waitForReadyRead(30000));
    // The line is printed once the lock is held and the socket listens, so the program started
    // next is sure to meet both.
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));
    auto late = startProgram({lib});
    QVERIFY(late->waitForStarted());
    // It asks, and asks again while no answer comes; it neither ends nor starts on its own ...
    int asked = 0;
    // readAll takes the new output away each time, so the count is added up over the attempts. Two
    // requests are needed to show that the program asks again.
    QTRY_VERIFY_WITH_TIMEOUT((asked += int(holder.readAll().count("asked"))) >= 2, 60000);
    QCOMPARE(late->state(), QProcess::Running);
    // While the lock is held by another, the library must not show up in the settings, as that
    // would mean it had been opened.
    QVERIFY(!settingsHold({lib}));
    // ... and once the other is gone it starts itself with its library.
    holder.closeWriteChannel();
    // The holder quits when its input ends, and with its process the lock is given up.
    QVERIFY(holder.waitForFinished(30000));
    // Looks for the key as well as the path: the library has to be the one that was last opened,
    // not just mentioned somewhere.
    QTRY_VERIFY_WITH_TIMEOUT(settingsHold({QStringLiteral("LastDB=") + lib}), 60000);
    QCOMPARE(late->state(), QProcess::Running);
    endProgram(*late);
}

void tst_Cli::folderOfAnotherUser_isNeverUsed()
{
    QTemporaryDir base;
    // A folder of ours that others may enter is closed first.
    const QString own = base.filePath(QStringLiteral("trovella"));
    QVERIFY(QDir().mkdir(own));
    // Set with chmod, because the mode of a new folder is cut down by the umask and might not come
    // out open.
    QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    Channel::Place p = Channel::place(QStringLiteral("trovella.lock"), base.path());
    QCOMPARE(p.folder, own);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(own).constData(), &st), 0);
    // Place() has to take the access of group and others away, 0777 becoming 0700, and still use
    // the folder, since it belongs to this user.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // Only root may give a file away. Run as anyone else, the test keeps the part above and skips
    // the rest.
    if (::getuid() != 0)
        QSKIP("making another user's folder needs root");
    QCOMPARE(::chown(QFile::encodeName(own).constData(), 65534, 65534), 0);
    // The same call as before with just the owner changed, so a different answer can come from
    // nothing else.
    p = Channel::place(QStringLiteral("trovella.lock"), base.path());
    QVERIFY(p.folder != own);
    QVERIFY(!p.lockPath.startsWith(own));
    // A symbolic link in its place is no folder of ours either.
    QVERIFY(QDir(own).removeRecursively());
    // The link leads to a folder that exists and can be written, so following it would work.
    // Neither the folder nor the lock may be placed by way of it.
    QVERIFY(QFile::link(QStringLiteral("/tmp"), own));
    p = Channel::place(QStringLiteral("trovella.lock"), base.path());
    QVERIFY(!p.lockPath.startsWith(own));
}

void tst_Cli::connectionOfAnotherUser_isRefused()
{
    if (::getuid() != 0)
        QSKIP("connecting as another user needs root");
    QTemporaryDir dir;
    // A QTemporaryDir is closed to other users. Opening it, and the socket file below, makes sure
    // that the connection gets through to the server, so the refusal tested is the server's own
    // and not that of the file system.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString name = dir.filePath(QStringLiteral("t.socket"));
    Channel::Server server;
    QSignalSpy requests(&server, &Channel::Server::requestReceived);
    QVERIFY(server.listen(name));
    QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0777), 0);
    // The child's verdict comes through a pipe: the toolkit may reap children itself.
    int verdict[2];
    QCOMPARE(::pipe(verdict), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(verdict[0]);
        // Sends one character as the verdict and leaves by _exit, so that the destructors and exit
        // handlers copied from the parent do not run. '0' is the wanted result; '3', '4' and '6'
        // mean that changing the user, connecting or writing failed, and '5' that the server
        // answered.
        auto finish = [&verdict](char code) {
            [[maybe_unused]] const auto written = ::write(verdict[1], &code, 1);
            ::_exit(0);
        };
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            finish('3');
        // Plain system calls: the child of a Qt program touches no Qt object.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure was zeroed and one byte is left out of the copy, so the path ends in a
        // zero even when it is cut.
        std::strncpy(address.sun_path, QFile::encodeName(name).constData(), sizeof address.sun_path - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            finish('4');
        const char request[] = "{\"v\":1,\"cmd\":\"ping\"}\n";
        // One less than the size, so the terminating zero of the string is not sent as part of the
        // request.
        if (::write(fd, request, sizeof request - 1) < 0)
            finish('6');
        // Refused: closed without a word.
        pollfd wait{fd, POLLIN, 0};
        char buffer[64];
        // A closed connection makes poll return and read give 0 bytes, which counts as no answer,
        // and so does silence for 10 seconds. Any byte received counts as one.
        const bool answered = ::poll(&wait, 1, 10000) == 1 && ::read(fd, buffer, sizeof buffer) > 0;
        finish(answered ? '5' : '0');
    }
    ::close(verdict[1]);
    char code = 0;
    pollfd done{verdict[0], POLLIN, 0};
    // poll is asked without waiting, so that between attempts the event loop runs and the server
    // in this process can deal with the connection. A blocking read would keep it from ever doing
    // so.
    QTRY_VERIFY_WITH_TIMEOUT(::poll(&done, 1, 0) == 1, 20000);
    // The parent has closed its writing end, so a child that died without a verdict gives an end
    // of file, 0 bytes, and fails here at once.
    QCOMPARE(::read(verdict[0], &code, 1), ssize_t(1));
    ::close(verdict[0]);
    QCOMPARE(code, '0');
    // Beyond the missing answer, the request must not have been passed on inside the server
    // either.
    QCOMPARE(requests.count(), 0);
}

int main(int argc, char** argv)
{
    // A stand-in for an instance that holds the lock without answering, until its input closes.
    if (argc >= 2 && qstrcmp(argv[1], "--hold-lock") == 0) {
        // Handled before any test object exists: this process needs an event loop but no window.
        // The exit codes 3 and 4 tell a lock that was not free from a socket that could not be
        // opened.
        QCoreApplication app(argc, argv);
        SingleInstance instance;
        if (!instance.tryAcquire())
            return 3;
        // It listens, as an instance does, but answers nothing: each request is told on its output.
        QLocalServer server;
        // A socket file left over from an earlier process would make listen fail. Having the lock
        // already means that no running instance is using it.
        QLocalServer::removeServer(instance.channelName());
        if (!server.listen(instance.channelName()))
            return 4;
        QObject::connect(&server, &QLocalServer::newConnection, [&server] {
            // Takes every waiting connection and leaves it open without reading. The sockets
            // belong to the server and stay until it goes, so the other side sees a connection
            // that is accepted and then silent.
            while (server.nextPendingConnection()) {
                std::fputs("asked\n", stdout);
                // Output to a pipe is held back until the buffer is full, so without the flush the
                // test would wait in vain for the line.
                std::fflush(stdout);
            }
        });
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&app] {
            char buffer[16];
            // Zero is the end of the input, which the test brings about by closing its writing
            // side, and a negative value an error; both end the process. Bytes that do arrive are
            // read and dropped.
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                app.quit();
        });
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        return app.exec();
    }
    // The full QApplication, since several tests show a real window and a dialog in this process.
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    tst_Cli test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_cli.moc"
