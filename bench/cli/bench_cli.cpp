// The command line and the quick-find window at 100k items, each as a ratio to the sqlite3 shell
// running the same query on the same file in the same run (process start included on both sides):
//
//   find RAREWORD     wall clock of `trovella find` / the shell's index query       (limit 1.5, and 50 ms)
//   show ID           wall clock of `trovella show` / the shell's select of the row (limit 1.5)
//   the starts alone  `trovella find --help` and `trovella --version`, for reading the two above
//   add via window    `trovella add` start until the new item is in the window's tree (limit 100 ms)
//   --quick           `trovella --quick` start until the quick-find window shows   (limit 150 ms)
//   quick first hits  a key press in the quick-find window until its hits are listed (limit 50 ms)
//
// usage: bench_cli [items] [cache folder]   (default 100000, the system's temporary folder)

#include "ChannelCommands.h"
#include "CodeTreeModel.h"
#include "LibraryCommands.h"
#include "LibraryLock.h"
#include "LibrarySchema.h"
#include "MedianTime.h"
#include "QuickFind.h"
#include "SearchText.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "frmTrovella.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

namespace {

const QString RareWord = QStringLiteral("zqxararew");

// Words of real code and prose in several scripts.
const char* const Words[] = {
    "return",      "const",     "for",      "while",     "if",     "else",    "std::vector", "QString",
    "getUserName", "buffer",    "index",    "parse",     "socket", "connect", "printf",      "def",
    "self",        "import",    "lambda",   "SELECT",    "FROM",   "WHERE",   "JOIN",        "Größe",
    "Straße",      "Übersicht", "données",  "élève",     "число",  "строка",  "функция",     "配列",
    "文字列",      "関数",      "δεδομένα", "συνάρτηση", "{",      "}",       "();"};

QString text(QRandomGenerator& random, int length, const QString& extra)
{
    QString out = extra;
    while (out.size() < length) {
        out += QString::fromUtf8(Words[random.bounded(int(std::size(Words)))]);
        out += random.bounded(7) == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    out.truncate(length);
    return out;
}

void bind(sqlite3_stmt* st, int i, const QString& v)
{
    sqlite3_bind_text16(st, i, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT);
}

QString makeLibrary(const QString& folder, int items)
{
    const QString path = folder + QStringLiteral("/cli-%1.mdb").arg(items);
    if (QFile::exists(path))
        return path;
    const QString temp = path + QStringLiteral(".part");
    QFile::remove(temp);
    if (!LibrarySchema::createEmptyLibrary(temp))
        qFatal("cannot create %s", qPrintable(temp));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(temp).constData(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO CodeItems(ID, ParentID, Description, Code, Notes, Example) "
                       "VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                       -1, &st, nullptr);
    QRandomGenerator random(11);
    for (int i = 1; i <= items; ++i) {
        sqlite3_bind_int64(st, 1, i);
        // Deep and wide: the first items at the top, the others under a random earlier one.
        sqlite3_bind_int64(st, 2, i <= 40 ? 0 : random.bounded(i - 1) + 1);
        bind(st, 3, text(random, 24, {}));
        bind(st, 4, text(random, 500, i % 500 == 0 ? RareWord + QLatin1Char(' ') : QString()));
        bind(st, 5, text(random, 500, {}));
        bind(st, 6, text(random, 500, {}));
        if (sqlite3_step(st) != SQLITE_DONE)
            qFatal("insert: %s", sqlite3_errmsg(db));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // The index, as a window's first open makes it.
    {
        LibraryLock lock;
        LibraryCommands::openForWriting(temp, lock)->bringSearchIndexUpToDate();
    }
    QFile::rename(temp, path);
    return path;
}

double runMs(const QString& program, const QStringList& arguments, int runs, int expectedExit = 0)
{
    return medianMs(runs, [&] {
        QProcess p;
        p.start(program, arguments);
        if (!p.waitForFinished(60000) || p.exitCode() != expectedExit)
            qFatal("%s %s: exit %d: %s", qPrintable(program), qPrintable(arguments.join(' ')), p.exitCode(),
                   p.readAllStandardError().constData());
    });
}

void report(const char* what, double ms, double limitMs, double maxRatio, double absoluteMs = 0)
{
    const double ratio = ms / limitMs;
    std::printf("%-34s %8.1f ms  shell %7.1f ms  ratio %.2f (limit %.2f)%s\n", what, ms, limitMs, ratio,
                maxRatio, absoluteMs > 0 && ms > absoluteMs ? "  OVER the absolute limit" : "");
}

template <typename Done>
double untilMs(QProcess& p, const QString& program, const QStringList& arguments, Done done)
{
    QElapsedTimer t;
    t.start();
    p.start(program, arguments);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Trovella"));
    QApplication::setApplicationName(QStringLiteral("Trovella"));
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString cache = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString lib = makeLibrary(cache, items);
    const QString program = QStringLiteral(TROVELLA_PROGRAM);
    const QString shell = QStringLiteral("sqlite3");
    constexpr int Runs = 15;
    std::printf("bench_cli: %d items, %s\n", items, qPrintable(lib));

    const double find = runMs(program, {"find", "--library", lib, RareWord}, Runs);
    const double findShell =
        runMs(shell,
              {"-readonly", lib,
               // The index's own expression for the word: its runs of three characters, all required.
               QStringLiteral("SELECT rowid FROM CodeSearchText WHERE CodeSearchText MATCH '%1'")
                   .arg(SearchText::piecesExpression(SearchText::parseQuery(RareWord)))},
              Runs);
    report("find RAREWORD", find, findShell, 1.5, 50);
    const QString id = QString::number(items / 2);
    const double show = runMs(program, {"show", "--library", lib, id}, Runs);
    const double showShell = runMs(
        shell, {"-readonly", lib, QStringLiteral("SELECT Code FROM CodeItems WHERE ID = %1").arg(id)}, Runs);
    report("show ID", show, showShell, 1.5);
    // What the starts cost alone, for reading the two above: the lean program that answers find and
    // show (Qt Core and SQLite loaded and bound, its application object), and through it the window
    // program (--version).
    const double lean = runMs(program, {"find", "--help"}, Runs);
    report("lean program start (find --help)", lean, showShell, 1.5);
    const double start = runMs(program, {"--version"}, Runs);
    report("window program start (--version)", start, showShell, 1.5);

    // A window holding a copy of the library.
    const QString copy = home.filePath(QStringLiteral("window.mdb"));
    QFile::copy(lib, copy);
    SettingsStore::writeText(QStringLiteral("LastDB"), copy);
    SettingsStore::writeBool(QStringLiteral("CompactOnExit"), false);
    SettingsStore::writeBool(QStringLiteral("BackupOnStart"), false);
    SingleInstance instance;
    if (!instance.tryAcquire())
        qFatal("instance lock");
    frmTrovella window;
    InstanceChannel channel;
    ChannelCommands commands(window, channel);
    channel.listen(instance.channelName());
    window.Form_Load();
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents();

    std::vector<double> adds, quicks;
    const double insertShell = runMs(
        shell, {lib + QStringLiteral(".shell"), "CREATE TABLE IF NOT EXISTS t(x); INSERT INTO t VALUES(1)"},
        Runs);
    QFile::remove(lib + QStringLiteral(".shell"));
    const QString codeFile = home.filePath(QStringLiteral("code.txt"));
    {
        QFile f(codeFile);
        f.open(QIODevice::WriteOnly);
        f.write("echo bench\n");
    }
    for (int i = 0; i < Runs; ++i) {
        const int before = window.treeModel()->itemCount();
        QProcess p;
        p.setStandardInputFile(codeFile);
        const double ms = untilMs(p, program, {"add", "--library", copy, "--into", "0", "--name", "bench"},
                                  [&] { return window.treeModel()->itemCount() > before; });
        p.waitForFinished();
        adds.push_back(ms);
    }
    std::sort(adds.begin(), adds.end());
    std::printf("%-34s %8.1f ms  (limit 100 ms; the shell's insert of a row %.1f ms)%s\n",
                "add through the window", adds[adds.size() / 2], insertShell,
                adds[adds.size() / 2] > 100 ? "  OVER" : "");

    for (int i = 0; i < Runs; ++i) {
        if (commands.quickFind()->isVisible())
            commands.quickFind()->close();
        QProcess p;
        quicks.push_back(untilMs(p, program, {"--quick"}, [&] { return commands.quickFind()->isVisible(); }));
        p.waitForFinished();
    }
    std::sort(quicks.begin(), quicks.end());
    std::printf("%-34s %8.1f ms  (limit 150 ms)%s\n", "--quick window shown", quicks[quicks.size() / 2],
                quicks[quicks.size() / 2] > 150 ? "  OVER" : "");

    QuickFind* quick = commands.quickFind();
    const double hits = medianMs(Runs, [&] {
        quick->searchBox()->clear();
        QCoreApplication::processEvents();
        quick->searchBox()->setText(RareWord);
        if (quick->hitList()->count() == 0)
            qFatal("no hits in the quick-find window");
    });
    std::printf("%-34s %8.1f ms  (limit 50 ms)%s\n", "quick first hits", hits, hits > 50 ? "  OVER" : "");
    window.close();
    return 0;
}
