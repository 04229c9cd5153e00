// Import of folders, Markdown and VS Code snippet files, export of subtrees as such, and their round
// trips, on real libraries in a temporary folder.

#include "CodeLibrary.h"
#include "FileName.h"
#include "FormatsInternal.h"
#include "LibraryCommands.h"
#include "LibraryFormats.h"
#include "LibraryLock.h"
#include "LibrarySchema.h"
#include "ScratchRegistry.h"
#include "TestEnvironment.h"
#include "TrovellaError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QProcess>

#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace LibraryFormats;

namespace {

// A new, empty library in a temporary folder of its own, open for as long as the object lives.
// Tests reach the code under test through library and check the outcome through column(), which
// asks the database itself and not the import or export being tested.
class Library
{
public:
    Library()
    {
        path = dir.filePath(QStringLiteral("lib.mdb"));
        // Later code dereferences library without asking, so a library that cannot be created ends
        // the whole run here instead of crashing in some test further on.
        if (!LibrarySchema::createEmptyLibrary(path))
            qFatal("cannot create %s", qPrintable(path));
        library = std::make_unique<CodeLibrary>(DbConnection::open(path));
    }

    // Runs the statement and joins the first column of its rows with '|', in the order the rows
    // arrive, so a query on several rows needs an "order by" to be compared. No row gives an empty
    // string, and so does a statement SQLite cannot prepare: st stays null and the step returns no
    // row. A value is read up to its first NUL, which is why dump() takes code as hex.
    QString column(const QString& sql) const
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(library->connection()->handle(), sql.toUtf8().constData(), -1, &st, nullptr);
        QStringList values;
        while (sqlite3_step(st) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return values.join(QLatin1Char('|'));
    }
    qint64 count(const QString& table) const
    {
        return column(QStringLiteral("select count(*) from ") + table).toLongLong();
    }
    // The description goes into the SQL between plain quotes, so it must hold no single quote.
    // Items that share the description come back joined with '|', as column() joins them.
    QString codeOf(const QString& description) const
    {
        return column(QStringLiteral("select Code from CodeItems where Description = '%1'").arg(description));
    }

    // Every item of the subtree in the tree's order, with its texts, language and stored files, one line
    // each, for comparing two libraries.
    QStringList dump(const QString& key = QStringLiteral("0")) const
    {
        // Lines carry the depth and not the key, as the same tree gets other keys in another
        // library. Two dumps are equal when shape, order, texts, languages and stored files all
        // agree.
        QStringList lines;
        Internal::SubtreeWalk walk(*library, key);
        for (const auto& entry : walk.entries()) {
            const auto item = walk.read(entry);
            QStringList files;
            for (const auto& file : library->storedFiles(item.key))
                files << file.sDescription + QLatin1Char('=') +
                             column(QStringLiteral("select hex(File) from CodeFiles where ID = ") + file.sId);
            // The order in which files were stored is not part of the comparison, so it is
            // levelled out here.
            files.sort();
            // The depth is filled in first, then the six texts in a single call. A single call
            // replaces its markers in one pass, so a "%3" inside a description or a note stays as
            // it is; chained calls would replace it.
            lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                         .arg(item.depth)
                         .arg(item.description, QString::fromLatin1(item.code.toHex()), item.notes,
                              item.usage, item.language, files.join(QLatin1Char(',')));
        }
        return lines;
    }

    // Members are destroyed in reverse order: the library is let go before this folder is removed
    // with the database file in it. Keep dir declared ahead of library.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<CodeLibrary> library;
};

// Creates missing parent folders and replaces a file that is there, as opening with WriteOnly
// truncates it. It returns void because QVERIFY2 leaves a function with a bare return; a failed
// open is recorded against the running test, while the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Adds one item under the given parent, 0 being the top level, and returns its key. The key is
// read only after Commit(), and what the tests call usage goes through setExample() into the
// Example column.
qint64 addItem(Library& lib, qint64 parent, const QString& description, const QString& code,
               const QString& notes = {}, const QString& usage = {})
{
    CCodeItem item;
    item.Initialise(lib.library->connection(), QString());
    item.setDescription(description);
    item.setCode(code);
    item.setNotes(notes);
    item.setExample(usage);
    item.setParentKey(QString::number(parent));
    item.Commit();
    return item.Key().toLongLong();
}

// Every name in a folder as the file system's bytes (Qt's listing leaves out those it cannot decode).
QList<QByteArray> namesIn(const QByteArray& folder)
{
    QList<QByteArray> names;
    // A folder that cannot be opened gives an empty list, which the callers' comparison with an
    // expected name then reports.
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names << QByteArray(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// Only the last part of the path is compared, so a name asked for should occur once in the tree
// the test builds.
bool isSkipped(const ImportReport& report, const QString& fileName)
{
    for (const Skipped& s : report.skipped)
        if (QFileInfo(s.path).fileName() == fileName)
            return true;
    return false;
}

} // namespace

// Qt Test calls the private slots in the order declared, with initTestCase() ahead of them all. A
// slot whose name ends in _data fills the table for the slot of the same name without it, which
// then runs once for each row.
class tst_LibraryFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void formatOfPath_data();
    void formatOfPath();
    void importFolder();
    void importFolderHostile();
    void importFolderLongNames();
    void importFolderCancelledAddsNothing();
    void exportFolderRefusesFilledFolder();
    void exportsKeepATargetNameThatIsNotUtf8_data();
    void exportsKeepATargetNameThatIsNotUtf8();
    void exportFolderKilledLeavesNoFolder_data();
    void exportFolderKilledLeavesNoFolder();
    void folderRoundTrip_data();
    void folderRoundTrip();
    void folderRoundTripDeepAndWide_data();
    void folderRoundTripDeepAndWide();
    void importMarkdown();
    void importMarkdownAsNoteToolsWriteIt_data();
    void importMarkdownAsNoteToolsWriteIt();
    void importMarkdownRefused_data();
    void importMarkdownRefused();
    void importMarkdownLarge_data();
    void importMarkdownLarge();
    void markdownRoundTrip_data();
    void markdownRoundTrip();
    void markdownRoundTripDeep();
    void importVsCode();
    void importVsCodeMemberByMember();
    void importVsCodeInvalid_data();
    void importVsCodeInvalid();
    void importVsCodeManySnippets();
    void vsCodeRoundTrip();
    void importReadsTheFormatNamed_data();
    void importReadsTheFormatNamed();
    void importFolderWithoutEnd_data();
    void importFolderWithoutEnd();
    void importFolderKeepsNamesThatAreNoUtf8();
};

void tst_LibraryFormats::formatOfPath_data()
{
    // Format travels as an int so that -1 can stand for "no format" in the same column.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format"); // -1: none
    QTest::newRow("md") << "notes.md" << int(Format::Markdown);
    QTest::newRow("markdown upper") << "NOTES.MARKDOWN" << int(Format::Markdown);
    QTest::newRow("code-snippets") << "my.code-snippets" << int(Format::VsCode);
    QTest::newRow("language json") << "python.json" << int(Format::VsCode);
    QTest::newRow("trv") << "x.trv" << int(Format::Exchange);
    QTest::newRow("other") << "x.txt" << -1;
}

void tst_LibraryFormats::formatOfPath()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    // Nothing exists at this path, so the answer can rest on the name alone. The folder asked
    // about below is the opposite case: it is there on disk, and its being a folder decides.
    const auto answer = LibraryFormats::formatOfPath(QStringLiteral("/nonexistent/") + name);
    QCOMPARE(answer ? int(*answer) : -1, format);
    QTemporaryDir dir;
    QCOMPARE(LibraryFormats::formatOfPath(dir.path()), std::optional<Format>(Format::Folder));
}

void tst_LibraryFormats::importFolder()
{
    Library lib;
    QTemporaryDir src;
    const QString root = src.filePath(QStringLiteral("scripts"));
    writeFile(root + QStringLiteral("/sort.py"), "def sort(x):\n    return sorted(x)\n");
    writeFile(root + QStringLiteral("/Makefile"), "all:\n\tcc -o x x.c\n");
    writeFile(root + QStringLiteral("/README.md"), "My scripts.\n");
    // The length is given because the bytes hold NULs; without it the array would end after the
    // first eight. 8 bytes, then 4, then "IHDR" make 16.
    writeFile(root + QStringLiteral("/logo.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // 0xE9 and 0xEF followed by plain letters are not valid UTF-8, so this file only comes in as
    // text if the import falls back to a one-byte encoding. The expected text below also pins that
    // CR LF is kept.
    writeFile(root + QStringLiteral("/legacy.txt"), "caf\xe9 na\xefve\r\n");
    writeFile(root + QStringLiteral("/sub/deep.c"), "int main(void) { return 0; }");
    writeFile(root + QStringLiteral("/.git/config"), "[core]\n");
    writeFile(root + QStringLiteral("/.hidden.sh"), "echo\n");

    const ImportReport report = importPath(*lib.library, root, QStringLiteral("0"));
    // README.md adds no item, as its text becomes the notes of the folder's item. logo.png is
    // counted as a stored file, and the two hidden entries are skipped, .git together with what is
    // in it.
    QCOMPARE(report.items, 6); // scripts, sort.py, Makefile, legacy.txt, sub, deep.c
    QCOMPARE(report.storedFiles, 1);
    QVERIFY(isSkipped(report, QStringLiteral(".git")));
    QVERIFY(isSkipped(report, QStringLiteral(".hidden.sh")));
    QCOMPARE(lib.column(QStringLiteral("select Notes from CodeItems where Description = 'scripts'")),
             QStringLiteral("My scripts.\n"));
    QCOMPARE(lib.column(QStringLiteral("select ParentID from CodeItems where Description = 'scripts'")),
             QStringLiteral("0"));
    QCOMPARE(lib.codeOf(QStringLiteral("legacy.txt")), QString::fromUtf8("caf\u00e9 na\u00efve\r\n"));
    QCOMPARE(lib.codeOf(QStringLiteral("deep.c")), QStringLiteral("int main(void) { return 0; }"));
    QCOMPARE(lib.column(QStringLiteral("select Description from CodeFiles")), QStringLiteral("logo.png"));
    QCOMPARE(lib.column(
                 QStringLiteral("select c.Description from CodeFiles f join CodeItems c on c.ID = f.CodeID")),
             QStringLiteral("scripts"));
    // The order is by bytes, where capitals come before small letters: Makefile, deep.c,
    // legacy.txt, sort.py. The two folder items have no language and so add no row.
    QCOMPARE(lib.column(
                 QStringLiteral("select l.Language from ItemLanguages l join CodeItems c on c.ID = l.ItemID "
                                "order by c.Description")),
             QStringLiteral("makefile|c|plain|python"));

    // With hidden entries asked for.
    Library lib2;
    const ImportReport all = importPath(*lib2.library, root, QStringLiteral("0"), ImportOptions{true});
    // The 6 from before, and .hidden.sh, .git and .git/config.
    QCOMPARE(all.items, 9);
    QVERIFY(all.skipped.isEmpty());
}

// Entries that could make an import loop, hang, leave its folder or fill the memory. Each must be
// reported as skipped while the rest of the folder still comes in.
void tst_LibraryFormats::importFolderHostile()
{
    Library lib;
    QTemporaryDir src;
    const QString root = src.filePath(QStringLiteral("hostile"));
    writeFile(root + QStringLiteral("/ok.txt"), "fine\n");
    // A link straight to the root; "up" below leads to a folder in the middle of the tree. An
    // import that followed either would meet the same entries again and again.
    QVERIFY(QFile::link(root, root + QStringLiteral("/loop")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b")));
    QVERIFY(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/a/b/up")));
    QVERIFY(QFile::link(QStringLiteral("/etc"), root + QStringLiteral("/outside")));
    QVERIFY(QFile::link(root + QStringLiteral("/nothing"), root + QStringLiteral("/dangling")));
    // A link to a file inside the imported folder is the one kind followed: it becomes an item
    // with the code of its target, as checked below.
    QVERIFY(QFile::link(root + QStringLiteral("/ok.txt"), root + QStringLiteral("/inside.txt")));
    // Opening a pipe for reading blocks until somebody writes to it, so an import that opened this
    // one like a file would hang the test, not fail it.
    QCOMPARE(::mkfifo(QFile::encodeName(root + QStringLiteral("/fifo")).constData(), 0600), 0);
    {
        // Sparse: 2 GB on paper, nothing on disk.
        QFile big(root + QStringLiteral("/big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // The factor is a qint64 because 2 * 1024 * 1024 * 1024 is 2,147,483,648, one more than a
        // 32-bit int can hold.
        QVERIFY(big.resize(qint64(2) * 1024 * 1024 * 1024));
    }
    {
        // Sparse too: too large for an item's code, so stored with the folder's item, never read whole.
        QFile large(root + QStringLiteral("/large.txt"));
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(qint64(20) * 1024 * 1024));
    }
    writeFile(root + QStringLiteral("/locked.txt"), "secret\n");
    // With all permissions taken away the file cannot be opened, except by root, whom file modes
    // do not stop. Hence the check of the user id before the skip is expected.
    QFile::setPermissions(root + QStringLiteral("/locked.txt"), QFileDevice::Permissions());

    const ImportReport report = importPath(*lib.library, root, QStringLiteral("0"));
    QVERIFY(isSkipped(report, QStringLiteral("loop")));
    QVERIFY(isSkipped(report, QStringLiteral("up")));
    QVERIFY(isSkipped(report, QStringLiteral("outside")));
    QVERIFY(isSkipped(report, QStringLiteral("dangling")));
    QVERIFY(isSkipped(report, QStringLiteral("fifo")));
    QVERIFY(isSkipped(report, QStringLiteral("big.bin")));
    if (::geteuid() != 0)
        QVERIFY(isSkipped(report, QStringLiteral("locked.txt")));
    QVERIFY(!isSkipped(report, QStringLiteral("inside.txt")));
    QCOMPARE(lib.codeOf(QStringLiteral("inside.txt")), QStringLiteral("fine\n"));
    // 20 * 1024 * 1024 = 20,971,520 bytes. As the only row in the table it also shows that nothing
    // of big.bin was stored.
    QCOMPARE(lib.column(QStringLiteral("select Description || ':' || length(File) from CodeFiles")),
             QStringLiteral("large.txt:20971520"));
    QVERIFY(!importSummary(report).isEmpty());

    // A folder that holds the open library: the library is not stored in itself.
    Library inside;
    const QString folder = QFileInfo(inside.path).absolutePath();
    const ImportReport own = importPath(*inside.library, folder, QStringLiteral("0"));
    QVERIFY(isSkipped(own, QStringLiteral("lib.mdb")));
    QCOMPARE(inside.count(QStringLiteral("CodeFiles")), 0);

    // Not a folder at all.
    QVERIFY_THROWS_EXCEPTION(TrovellaError, importPath(*lib.library, root + QStringLiteral("/nope"), "0"));
}

// A description holds at most 50 characters. A name of exactly 50 stays whole, a longer one is
// cut, and the report counts the cuts for items and stored files together.
void tst_LibraryFormats::importFolderLongNames()
{
    Library lib;
    QTemporaryDir src;
    const QString root = src.filePath(QStringLiteral("names"));
    // 46 + 4 = 50 characters, right at the limit. The two names below have 60 + 4 = 64.
    const QString fifty = QString(46, QLatin1Char('x')) + QStringLiteral(".txt");
    const QString longName = QString(60, QLatin1Char('y')) + QStringLiteral(".txt");
    const QString longBinary = QString(60, QLatin1Char('z')) + QStringLiteral(".bin");
    writeFile(root + QLatin1Char('/') + fifty, "a");
    writeFile(root + QLatin1Char('/') + longName, "b");
    writeFile(root + QLatin1Char('/') + longBinary, QByteArray("\0\1", 2));
    const ImportReport report = importPath(*lib.library, root, QStringLiteral("0"));
    QCOMPARE(report.shortened, 2);
    QCOMPARE(lib.codeOf(fifty), QStringLiteral("a"));
    // Looked up by its code, since the description is what the import has changed.
    const QString shortened =
        lib.column(QStringLiteral("select Description from CodeItems where Code = 'b'"));
    QCOMPARE(shortened.size(), 50);
    // The full name is not lost: it is written into the item's notes.
    QVERIFY(lib.column(QStringLiteral("select Notes from CodeItems where Code = 'b'")).contains(longName));
    const QString stored = lib.column(QStringLiteral("select Description from CodeFiles"));
    QCOMPARE(stored.size(), 50);
    // The cut is made ahead of the extension, so a stored file keeps its type.
    QVERIFY(stored.endsWith(QStringLiteral(".bin")));
}

// An import that is cancelled half way has to take back what it already added, leaving only the
// item that was there before.
void tst_LibraryFormats::importFolderCancelledAddsNothing()
{
    Library lib;
    addItem(lib, 0, QStringLiteral("Existing"), QStringLiteral("x"));
    QTemporaryDir src;
    for (int i = 0; i < 50; ++i)
        writeFile(src.filePath(QStringLiteral("f%1.txt").arg(i)), "text\n");
    std::atomic_bool cancel = false;
    Progress progress;
    progress.cancel = &cancel;
    // The flag is raised after 20 steps of an import of 50 files, so the import is under way when
    // it stops. A flag set from the start would not show that items already added are removed.
    progress.stepDone = [&](qint64 done) {
        if (done == 20)
            cancel = true;
    };
    try {
        importPath(*lib.library, src.path(), QStringLiteral("0"), {}, progress);
        // QFAIL records the failure and returns; it throws nothing, so the handler below sees only
        // what the import threw.
        QFAIL("no failure");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), Cancelled);
    }
    QCOMPARE(lib.count(QStringLiteral("CodeItems")), 1);
}

// A folder export takes a target that does not exist or is an empty folder. A filled folder or a
// file is refused and left as it was.
void tst_LibraryFormats::exportFolderRefusesFilledFolder()
{
    Library lib;
    const qint64 id = addItem(lib, 0, QStringLiteral("A"), QStringLiteral("a"));
    QTemporaryDir out;
    writeFile(out.filePath(QStringLiteral("full/x")), "x");
    QVERIFY_THROWS_EXCEPTION(TrovellaError, exportSubtree(*lib.library, QString::number(id), Format::Folder,
                                                          out.filePath(QStringLiteral("full"))));
    QCOMPARE(QDir(out.filePath(QStringLiteral("full"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("x")});
    // A file is no folder.
    QVERIFY_THROWS_EXCEPTION(TrovellaError, exportSubtree(*lib.library, QString::number(id), Format::Folder,
                                                          out.filePath(QStringLiteral("full/x"))));
    // An empty folder is taken; nothing is left beside it.
    QVERIFY(QDir().mkpath(out.filePath(QStringLiteral("empty"))));
    exportSubtree(*lib.library, QString::number(id), Format::Folder, out.filePath(QStringLiteral("empty")));
    QVERIFY(QFile::exists(out.filePath(QStringLiteral("empty/A.txt"))));
    // The two entries are "full" and "empty". Hidden ones are listed too, because a folder export
    // builds its tree in a hidden folder beside the target, which must be gone by now.
    QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 2);

    // Cancelled: nothing at the target, nothing beside it.
    std::atomic_bool cancel = true;
    Progress progress;
    progress.cancel = &cancel;
    QVERIFY_THROWS_EXCEPTION(TrovellaError, exportSubtree(*lib.library, QString::number(id), Format::Folder,
                                                          out.filePath(QStringLiteral("new")), progress));
    QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(), 2);
}

void tst_LibraryFormats::exportsKeepATargetNameThatIsNotUtf8_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("exchange file") << QStringLiteral("trv");
    QTest::newRow("Markdown") << QStringLiteral("md");
    QTest::newRow("VS Code snippets") << QStringLiteral("code-snippets");
    QTest::newRow("folder") << QStringLiteral("folder");
}

// Each export writes the very name it was given as the file system's bytes, a second time in place of
// the first, and nothing under a name Qt would make of it; and the library under such a name is refused
// as a target.
void tst_LibraryFormats::exportsKeepATargetNameThatIsNotUtf8()
{
    QFETCH(QString, format);
    Library lib;
    const qint64 id = addItem(lib, 0, QStringLiteral("A"), QStringLiteral("int a;"));
    QTemporaryDir out;
    // 0xFF and 0xFE occur nowhere in valid UTF-8, so no ordinary conversion to a QString and back
    // yields these bytes again. FileName::decode makes a string that the exports must turn back
    // into exactly them.
    const QByteArray bytes = QFile::encodeName(out.path()) + "/bad\xFF\xFE." + format.toLatin1();
    const QString target = FileName::decode(bytes);
    const bool folder = format == QLatin1String("folder");
    // The files are exported twice, the second time over the first. A folder gets one round only,
    // as its target is then filled and would be refused.
    for (int round = 0; round < (folder ? 1 : 2); ++round) {
        if (format == QLatin1String("trv")) {
            // The exchange format has a writer of its own instead of exportSubtree(): the items
            // are written first, then finish() and commit() follow in that order.
            CodeLibrary::ExchangeExport file(*lib.library, target, 1);
            file.writeItem(QString::number(id), QStringLiteral("ROOT"));
            file.finish();
            file.commit();
        } else {
            exportSubtree(*lib.library, QString::number(id),
                          folder                          ? Format::Folder
                          : format == QLatin1String("md") ? Format::Markdown
                                                          : Format::VsCode,
                          target);
        }
        // Asked of the system with the raw bytes, so that no conversion by Qt can hide a file
        // written under a slightly different name.
        struct stat st;
        QCOMPARE(::stat(bytes.constData(), &st), 0);
        QCOMPARE(S_ISDIR(st.st_mode), folder);
        QVERIFY(folder || st.st_size > 0);
        // Exactly one entry: neither a temporary file nor a second spelling of the name is left
        // beside the target.
        QCOMPARE(namesIn(QFile::encodeName(out.path())),
                 QList<QByteArray>{bytes.mid(bytes.lastIndexOf('/') + 1)});
    }
    if (folder)
        QCOMPARE(::access(QByteArray(bytes + "/A.txt").constData(), F_OK), 0);

    // The library itself under such a name, reached by that name.
    const QString library = FileName::decode(QFile::encodeName(out.path()) + "/lib\xFF.mdb");
    QVERIFY(LibrarySchema::createEmptyLibrary(library));
    LibraryLock lock;
    const auto open = CodeLibrary::open(library, lock);
    // Two targets are refused while the library is open: its own file and the lock file beside it,
    // named with a leading dot and ".lock". Either, if overwritten, would harm the library in use.
    for (const QString& own :
         {library, FileName::decode(QFile::encodeName(out.path()) + "/.lib\xFF.mdb.lock")})
        QVERIFY_THROWS_EXCEPTION(TrovellaError,
                                 exportSubtree(*open, QStringLiteral("0"), Format::Markdown, own));
}

void tst_LibraryFormats::exportFolderKilledLeavesNoFolder_data()
{
    // The library has 30 groups of 9 items, and each group is an item itself: 30 * 10 = 300, so
    // 300 is the last one. No step reports 0, so that row runs to its end.
    QTest::addColumn<int>("killAt"); // the item after which the export is killed; 0: not killed
    QTest::newRow("first item") << 1;
    QTest::newRow("middle") << 150;
    QTest::newRow("last item") << 300;
    QTest::newRow("not killed") << 0;
}

// A kill at any item leaves no folder at the target: only the hidden one beside it, which the next
// start's cleanup removes.
void tst_LibraryFormats::exportFolderKilledLeavesNoFolder()
{
    QFETCH(int, killAt);
    Library lib;
    {
        // One transaction around the 300 items; outside one, SQLite gives each writing statement a
        // transaction of its own.
        DbTransaction transaction(*lib.library->connection());
        for (int i = 0; i < 30; ++i) {
            const qint64 group = addItem(lib, 0, QStringLiteral("group %1").arg(i), QString());
            for (int j = 0; j < 9; ++j)
                addItem(lib, group, QStringLiteral("item %1").arg(j),
                        QStringLiteral("code %1 %2\n").arg(i).arg(j));
        }
        transaction.commit();
    }
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("export"));
    // The export runs in a child process because SIGKILL cannot be caught: no destructor and no
    // handler gets a chance to tidy up, as when the program is killed from outside.
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            // The child opens the file anew, since an SQLite connection must not be used across a
            // fork().
            CodeLibrary library(DbConnection::open(lib.path));
            Progress progress;
            progress.stepDone = [&](qint64 done) {
                if (done == killAt)
                    ::kill(::getpid(), SIGKILL);
            };
            exportSubtree(library, QStringLiteral("0"), Format::Folder, target, progress);
        } catch (...) {
            _exit(2);
        }
        // _exit() runs no destructors and no exit handlers. A return would let the child's copies
        // of the QTemporaryDir objects delete the folders the parent still needs. Status 2 above
        // marks an export that threw.
        _exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    const QStringList visible = QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // A function and not a list, as the folder is read again after the cleanup has changed it.
    // With hidden entries included, it sees what the plain listing above leaves out.
    const auto everything = [&] {
        return QDir(out.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    if (killAt > 0) {
        QVERIFY(WIFSIGNALED(status));
        QVERIFY2(visible.isEmpty(), qPrintable(visible.join(QLatin1Char(' '))));
        const QStringList left = everything();
        QCOMPARE(left.size(), 1);
        // The unfinished folder is named after the target, "export", behind a dot, with
        // ".partial-" and a further part after it. The cleanup reports the paths it removed, here
        // just this one.
        QVERIFY(left.first().startsWith(QStringLiteral(".export.partial-")));
        QCOMPARE(ScratchRegistry::removeLeftovers(), QStringList{out.filePath(left.first())});
        QVERIFY2(everything().isEmpty(), qPrintable(everything().join(QLatin1Char(' '))));
        return;
    }
    QCOMPARE(everything(), QStringList{QStringLiteral("export")});
    // The marker by which an unfinished folder is known must not stay in a finished export: the
    // next import would meet it as a file, and the cleanup, asked right after, must not claim the
    // folder.
    QVERIFY(!QFile::exists(target + QLatin1Char('/') + ScratchRegistry::folderMarkerName()));
    QVERIFY(ScratchRegistry::removeLeftovers().isEmpty());
    QVERIFY(QFileInfo(target).isDir());
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QCOMPARE(visible, QStringList{QStringLiteral("export")});
    Library back;
    importPath(*back.library, target, QStringLiteral("0"));
    QCOMPARE(back.dump(), lib.dump());
}

// Descriptions and codes that a file name or a text file cannot simply take over. Each must come
// back unchanged, so the export has to find another name and the import has to restore the
// description.
void tst_LibraryFormats::folderRoundTrip_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("code");
    // As a path, ".." would lead out of the export's folder; the slash in the next row would split
    // one name into two.
    QTest::newRow("dot dot") << ".."
                             << "x\n";
    QTest::newRow("slash") << "a/b"
                           << "x\n";
    QTest::newRow("CON") << "CON"
                         << "x\n";
    // The import leaves out hidden entries unless asked, and the round trip does not ask. The file
    // therefore needs a name without the leading dot, while the description keeps it.
    QTest::newRow("leading dot") << ".profile"
                                 << "export A=1\n";
    // Right at the limit of a description. The test adds a sibling of the same name, so telling
    // the two files apart must not cost either description a character.
    QTest::newRow("50 characters") << QString(50, QLatin1Char('n')) << "x\n";
    QTest::newRow("emoji") << QString::fromUtf8("snake \U0001F40D") << "print()\n";
    QTest::newRow("right-to-left") << QString::fromUtf8("\u05e9\u05dc\u05d5\u05dd") << "x\n";
    QTest::newRow("CR LF") << "crlf"
                           << "a\r\nb\r\n";
    QTest::newRow("no final newline") << "nofinal"
                                      << "a\nb";
    QTest::newRow("fence inside") << "fence"
                                  << "```\ncode\n```\n";
    // The length is given because the conversion would otherwise stop at the NUL and yield just
    // "a".
    QTest::newRow("NUL") << "nul" << QString::fromUtf8("a\0b", 3);
    QTest::newRow("empty code") << "empty"
                                << "";
}

// Exports a small tree as a folder, imports it into an empty library and compares the dumps. Top
// holds the item under test, a sibling with the same description, and Folder with its Child: 5
// items.
void tst_LibraryFormats::folderRoundTrip()
{
    QFETCH(QString, description);
    QFETCH(QString, code);
    Library lib;
    const qint64 top = addItem(lib, 0, QStringLiteral("Top"), QStringLiteral("top code\n"),
                               QStringLiteral("top notes"), QStringLiteral("top usage"));
    const qint64 odd =
        addItem(lib, top, description, code, QStringLiteral("notes of it\n"), QStringLiteral("use it"));
    // Two siblings of one description cannot share a file name. The export has to tell them apart,
    // and the import has to give both the same description again, in the same order.
    addItem(lib, top, description, QStringLiteral("clash\n"));
    const qint64 folder = addItem(lib, top, QStringLiteral("Folder"), QString());
    addItem(lib, folder, QStringLiteral("Child"), QStringLiteral("int x;\n"));
    {
        // One stored file belongs to an item with code and one to an item that has only a child,
        // as the two may need different places in the folder. The source folder is gone at the end
        // of this block, so the export can take the bytes only from the library.
        QTemporaryDir files;
        writeFile(files.filePath(QStringLiteral("data.bin")), QByteArray("\0\1\2\3", 4));
        lib.library->storeFile(QString::number(odd), files.filePath(QStringLiteral("data.bin")));
        lib.library->storeFile(QString::number(folder), files.filePath(QStringLiteral("data.bin")));
    }
    const QStringList before = lib.dump();

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("export"));
    const ExportReport exported = exportSubtree(*lib.library, QString::number(top), Format::Folder, target);
    QCOMPARE(exported.items, 5);
    QCOMPARE(exported.storedFiles, 2);

    Library back;
    const ImportReport imported = importPath(*back.library, target, QStringLiteral("0"));
    QCOMPARE(imported.items, 5);
    QCOMPARE(imported.storedFiles, 2);
    QVERIFY2(imported.skipped.isEmpty(), qPrintable(imported.skipped.value(0).path));
    // The target is called "export", yet no item of that name appears: an exported folder comes
    // back as the subtree it was made from, without a level for the folder itself.
    QCOMPARE(back.dump(), before);

    // The whole library: its top items are the folder's entries.
    const QString whole = out.filePath(QStringLiteral("whole"));
    exportSubtree(*lib.library, QStringLiteral("0"), Format::Folder, whole);
    Library back2;
    importPath(*back2.library, whole, QStringLiteral("0"));
    // Top is the library's only top item, so exporting everything from key 0 must give the same
    // tree as exporting Top.
    QCOMPARE(back2.dump(), before);
}

// The depth counts the chain from "r" downwards, and the width is the number of items below its
// end. The first row is a chain of 1,000 with one more item under it, the second a single root
// with 10,000 children.
void tst_LibraryFormats::folderRoundTripDeepAndWide_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("width");
    QTest::newRow("1,000 levels") << 1000 << 1;
    QTest::newRow("10,000 items") << 1 << 10000;
}

void tst_LibraryFormats::folderRoundTripDeepAndWide()
{
    QFETCH(int, depth);
    QFETCH(int, width);
    Library lib;
    {
        DbTransaction transaction(*lib.library->connection());
        qint64 parent = addItem(lib, 0, QStringLiteral("r"), QStringLiteral("root\n"));
        for (int d = 1; d < depth; ++d)
            parent = addItem(lib, parent, QStringLiteral("d"), QStringLiteral("level %1\n").arg(d));
        for (int w = 0; w < width; ++w)
            addItem(lib, parent, QStringLiteral("item %1").arg(w), QStringLiteral("code %1\n").arg(w));
        transaction.commit();
    }
    const QStringList before = lib.dump();
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("t"));
    exportSubtree(*lib.library, QStringLiteral("0"), Format::Folder, target);
    Library back;
    const ImportReport report = importPath(*back.library, target, QStringLiteral("0"));
    QVERIFY(report.skipped.isEmpty());
    QCOMPARE(back.dump(), before);
}

// Headings become items, nested by their level. The first code block of a section becomes the
// item's code, and the remaining text, further code blocks included, its notes.
void tst_LibraryFormats::importMarkdown()
{
    Library lib;
    QTemporaryDir src;
    const QString path = src.filePath(QStringLiteral("notes.md"));
    // The text ahead of the first heading gets an item named after the file, "notes". It ranks as
    // a first-level heading, so "# Sorting" stands beside it and not under it.
    writeFile(path, "Intro text.\n\n"
                    "# Sorting\n\nHow to sort.\n\n"
                    "## Quick sort\n\n```python\ndef q(x):\n    pass\n```\n\nFast.\n\n```c\nint x;\n```\n\n"
                    "### Partition\n\n~~~\npart\n~~~\n\n"
                    "## Merge sort ##\n\n```cpp\nvoid m();\n```\n"
                    "# Other\n\n    # indented code, no heading\n");
    const ImportReport report = importPath(*lib.library, path, QStringLiteral("0"));
    QCOMPARE(report.items, 6);
    // Keys count up from 1 in an empty library, so the parents can be read off: Quick sort lies
    // under 2 (Sorting), Partition under 3 (Quick sort), and Merge sort is back under 2. The
    // closing "##" of its heading is not part of the name.
    QCOMPARE(lib.column(QStringLiteral("select Description || ':' || ParentID from CodeItems order by ID")),
             QStringLiteral("notes:0|Sorting:0|Quick sort:2|Partition:3|Merge sort:2|Other:0"));
    QCOMPARE(lib.column(QStringLiteral("select Notes from CodeItems where Description = 'notes'")),
             QStringLiteral("Intro text."));
    QCOMPARE(lib.codeOf(QStringLiteral("Quick sort")), QStringLiteral("def q(x):\n    pass"));
    QCOMPARE(lib.column(QStringLiteral("select Notes from CodeItems where Description = 'Quick sort'")),
             QStringLiteral("Fast.\n\n```c\nint x;\n```"));
    QCOMPARE(lib.codeOf(QStringLiteral("Partition")), QStringLiteral("part"));
    // Only the block taken as code sets the language. Partition's fence names none, and the C
    // block of Quick sort stayed in the notes, so two rows remain.
    QCOMPARE(lib.column(
                 QStringLiteral("select l.Language from ItemLanguages l join CodeItems c on c.ID = l.ItemID "
                                "order by c.ID")),
             QStringLiteral("python|cpp"));
    // Four spaces make the line an indented code block and not a heading. As the section has no
    // other block, it becomes the code, with the indentation removed.
    QCOMPARE(lib.codeOf(QStringLiteral("Other")), QStringLiteral("# indented code, no heading"));
}

void tst_LibraryFormats::importMarkdownAsNoteToolsWriteIt_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("tree");      // description:parent key, in the order read
    QTest::addColumn<QStringList>("items"); // description | code | notes
    // The title names the item for the file and is dropped from the front matter; what else is in
    // there opens the notes as a yaml block. Both headings are second-level ones, so they go below
    // that item.
    QTest::newRow("front matter with tags, no top heading")
        << QByteArray(
               "---\ntitle: Sorting algorithms\ntags: [algorithms, python]\naliases:\n  - sorting\n---\n\n"
               "Notes on sorting.\n\n## Quick sort\n\n```python\ndef q(x): pass\n```\n\n"
               "## Merge sort\n\nSee below.\n\n    def m(x):\n\n        return x\n\nStable.\n")
        << "Sorting algorithms:0|Quick sort:1|Merge sort:1"
        << QStringList{
               "Sorting algorithms||```yaml\ntags: [algorithms, python]\naliases:\n  - sorting\n```\n\n"
               "Notes on sorting.",
               "Quick sort|def q(x): pass|", "Merge sort|def m(x):\n\n    return x|See below.\n\nStable."};
    // The heading already gives an item with this name, so the title makes no second one. In this
    // case the title line stays in the yaml block along with the others.
    QTest::newRow("front matter and a top heading")
        << QByteArray("---\nlayout: post\ntitle: \"Shell tricks\"\ndate: 2023-01-02\n---\n# Shell "
                      "tricks\n\nProse.\n")
        << "Shell tricks:0"
        << QStringList{"Shell tricks||```yaml\nlayout: post\ntitle: \"Shell tricks\"\ndate: "
                       "2023-01-02\n```\n\nProse."};
    // "..." closes front matter as well as "---" does. With the title taken out nothing is left,
    // so the notes start without an empty yaml block.
    QTest::newRow("front matter with a title only, no heading")
        << QByteArray("---\ntitle: 'Just a title'\n...\nSome text.\n") << "Just a title:0"
        << QStringList{"Just a title||Some text."};
    // A line of "=" makes the text above it a first-level heading, a line of "-" a second-level
    // one, even where that text runs over two lines, which are joined with a space. Deeply
    // indented lines inside a list belong to the list and are not code, and "***" is a rule that
    // stays in the notes.
    QTest::newRow("setext headings, nested lists, a table")
        << QByteArray(
               "Tools\n=====\n\nIntro.\n\nGrep\n----\n\n- a list\n- nested:\n    - deeper item\n\n"
               "        still the list\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nTwo lines\nof title\n---\n"
               "    code of it\n\n***\n")
        << "Tools:0|Grep:1|Two lines of title:1"
        << QStringList{"Tools||Intro.",
                       "Grep||- a list\n- nested:\n    - deeper item\n\n        still the list\n\n"
                       "| a | b |\n|---|---|\n| 1 | 2 |",
                       "Two lines of title|code of it|***"};
    // The opening "---" is never closed, so it is ordinary text and is kept in the notes. Without
    // a title or a heading the item is named after the file, x.md.
    QTest::newRow("a rule on the first line, no front matter")
        << QByteArray("---\nnot front matter, never closed\n\n    indented\n") << "x:0"
        << QStringList{"x|indented|---\nnot front matter, never closed"};
}

// Files as common note tools export them: front matter is no junk in the notes, setext headings are
// headings, an indented code block is code, lists and tables stay prose.
void tst_LibraryFormats::importMarkdownAsNoteToolsWriteIt()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, tree);
    QFETCH(QStringList, items);
    Library lib;
    QTemporaryDir src;
    const QString path = src.filePath(QStringLiteral("x.md"));
    writeFile(path, bytes);
    importPath(*lib.library, path, QStringLiteral("0"));
    QCOMPARE(lib.column(QStringLiteral("select Description || ':' || ParentID from CodeItems order by ID")),
             tree);
    QCOMPARE(lib.column(QStringLiteral(
                 "select Description || '|' || Code || '|' || Notes from CodeItems order by ID")),
             items.join(QLatin1Char('|')));
}

void tst_LibraryFormats::importMarkdownRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The length is needed for the NUL in the middle: 4 bytes of heading, the NUL, 0xE9 and the
    // newline make 7. In importFolder() a lone 0xE9 is accepted as old text; together with a NUL
    // it is refused here.
    QTest::newRow("NUL and no UTF-8") << QByteArray("# a\n\0\xe9\n", 7);
    QTest::newRow("undecodable") << QByteArray("# a\n\x81\x8d\x90\n");
}

// A refused file must leave the library as it was, although its first line is a good heading.
void tst_LibraryFormats::importMarkdownRefused()
{
    QFETCH(QByteArray, bytes);
    Library lib;
    QTemporaryDir src;
    writeFile(src.filePath(QStringLiteral("x.md")), bytes);
    QVERIFY_THROWS_EXCEPTION(TrovellaError,
                             importPath(*lib.library, src.filePath(QStringLiteral("x.md")), "0"));
    QCOMPARE(lib.count(QStringLiteral("CodeItems")), 0);
}

void tst_LibraryFormats::importMarkdownLarge_data()
{
    QTest::addColumn<int>("sections");
    QTest::addColumn<int>("items"); // -1: refused
    QTest::newRow("100 MB in 10,000 sections") << 10000 << 10000;
    QTest::newRow("100 MB under one heading") << 1 << -1;
}

// A file of 100 MB: read a section at a time, or refused whole when one section is too large for an item.
void tst_LibraryFormats::importMarkdownLarge()
{
    QFETCH(int, sections);
    QFETCH(int, items);
    QTemporaryDir src;
    const QString path = src.filePath(QStringLiteral("large.md"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const qint64 total = 100LL * 1024 * 1024;
        // 63 bytes and a newline make 64. The text has five letters of two bytes each, so a line
        // counts 59 characters, which matters for the sum checked at the end.
        const QByteArray line = QByteArray("int value = 42; // \xc3\xa9t\xc3\xa9 \xd0\xbc\xd0\xb8\xd1\x80 ")
                                    .leftJustified(63, 'x') +
                                '\n';
        // For 10,000 sections this is 104,857,600 / 10,000 = 10,485 bytes, and the loop below goes
        // on until a section reaches it: 164 lines of code after the heading and the fence. With
        // one section, the whole 100 MB fall to a single item.
        const qint64 perSection = total / sections;
        for (int i = 0; i < sections; ++i) {
            QByteArray section = "# Section " + QByteArray::number(i) + "\n\n```c\n";
            while (section.size() < perSection)
                section += line;
            section += "```\n\n";
            file.write(section);
        }
    }
    Library lib;
    if (items < 0) {
        QVERIFY_THROWS_EXCEPTION(TrovellaError, importPath(*lib.library, path, QStringLiteral("0")));
        QCOMPARE(lib.count(QStringLiteral("CodeItems")), 0);
        return;
    }
    const ImportReport report = importPath(*lib.library, path, QStringLiteral("0"));
    QCOMPARE(report.items, items);
    QCOMPARE(lib.count(QStringLiteral("CodeItems")), items);
    // length() counts characters for text: 164 lines of 59 make some 9,676 a section and about
    // 96.8 million in all. The bound lies below that and shows that the code came in whole, not
    // just the headings.
    QVERIFY(lib.column(QStringLiteral("select sum(length(Code)) from CodeItems")).toLongLong() > 90'000'000);
}

void tst_LibraryFormats::markdownRoundTrip_data()
{
    folderRoundTrip_data();
    // A "#" at the end of a heading line reads as the closing mark of the heading and would be
    // dropped, unless the export protects it.
    QTest::newRow("notes like a heading") << "hashes #"
                                          << "x\n";
}

// Names, code, languages and notes come back; stored files are no part of a Markdown file.
void tst_LibraryFormats::markdownRoundTrip()
{
    QFETCH(QString, description);
    QFETCH(QString, code);
    if (description.startsWith(QLatin1Char('.')) && description != QLatin1String(".profile"))
        return; // ".." is a heading like any other; covered by the folder's table
    Library lib;
    const qint64 top = addItem(lib, 0, QStringLiteral("Top"), QStringLiteral("top code\n"),
                               QStringLiteral("top notes"), QStringLiteral("top usage"));
    // Each line of these notes means something in Markdown when written as it is: a heading, a
    // fence, an underline that turns the line above into a heading, an indented block. The usage
    // text ends in such an underline too. All of it has to return as plain notes and usage.
    addItem(
        lib, top, description, code,
        QStringLiteral("# not a heading\n**Usage**\n\\ backslash\n```\nfenced # in notes\n```\nend\n"
                       "like a setext heading\n---\nand\n===\n\n    indented # in notes\n    **Usage**\n"),
        QStringLiteral("use it\n=="));
    // No code, and notes that would read as an indented code block.
    const qint64 folder = addItem(lib, top, QStringLiteral("Folder"), QString(),
                                  QStringLiteral("text\n\n    indented, not code\n"));
    addItem(lib, folder, QStringLiteral("Child"), QStringLiteral("int x;\n"));
    const QStringList before = lib.dump();

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("export.md"));
    QCOMPARE(exportSubtree(*lib.library, QString::number(top), Format::Markdown, target).items, 4);
    Library back;
    const ImportReport imported = importPath(*back.library, target, QStringLiteral("0"));
    QCOMPARE(imported.items, 4);
    // The whole dump can be compared because this tree, unlike the folder's, has no stored files,
    // which the format would leave behind.
    QCOMPARE(back.dump(), before);
}

// Markdown has six levels of headings, so the nesting of a chain of 1,000 items has to be carried
// by the export in some further way that the import understands.
void tst_LibraryFormats::markdownRoundTripDeep()
{
    Library lib;
    {
        DbTransaction transaction(*lib.library->connection());
        qint64 parent = 0;
        for (int d = 0; d < 1000; ++d)
            parent =
                addItem(lib, parent, QStringLiteral("level %1").arg(d), QStringLiteral("code %1\n").arg(d));
        transaction.commit();
    }
    const QStringList before = lib.dump();
    QTemporaryDir out;
    exportSubtree(*lib.library, QStringLiteral("0"), Format::Markdown,
                  out.filePath(QStringLiteral("deep.md")));
    Library back;
    importPath(*back.library, out.filePath(QStringLiteral("deep.md")), QStringLiteral("0"));
    QCOMPARE(back.dump(), before);
}

// Snippet files are JSON with comments and trailing commas. The file's name gives the language,
// python here, unless a snippet's scope names another.
void tst_LibraryFormats::importVsCode()
{
    Library lib;
    QTemporaryDir src;
    const QString path = src.filePath(QStringLiteral("python.json"));
    // The "//" inside the description is text and not a comment, so comments cannot be cut out
    // without regard to strings. "Broken" has no body and is the one entry skipped.
    writeFile(path,
              "// user snippets\n{\n"
              "  /* a block\n comment */\n"
              "  \"For loop\": {\n    \"prefix\": [\"for\", \"fori\"],\n"
              "    \"body\": [\"for ${1:i} in range($2):\", \"\\t$0\"],\n"
              "    \"description\": \"A loop // not a comment\",\n  },\n"
              "  \"Shell\": { \"prefix\": \"sh\", \"body\": \"echo $HOME\", \"scope\": \"shellscript\" },\n"
              "  \"Broken\": { \"prefix\": \"b\" },\n"
              "}\n");
    const ImportReport report = importPath(*lib.library, path, QStringLiteral("0"));
    QCOMPARE(report.items, 2);
    QCOMPARE(report.skipped.size(), 1);
    // The lines of the body are joined with newlines. Placeholders such as ${1:i} and $0 are kept
    // as written, so an export can give them back.
    QCOMPARE(lib.codeOf(QStringLiteral("For loop")), QStringLiteral("for ${1:i} in range($2):\n\t$0"));
    // Several prefixes go into Example, one on each line; the description becomes the notes.
    QCOMPARE(lib.column(QStringLiteral(
                 "select Example || '/' || Notes from CodeItems where Description = 'For loop'")),
             QStringLiteral("for\nfori/A loop // not a comment"));
    QCOMPARE(lib.column(
                 QStringLiteral("select l.Language from ItemLanguages l join CodeItems c on c.ID = l.ItemID "
                                "order by c.Description")),
             QStringLiteral("python|shell"));
}

// Read a member at a time: of two snippets of one name the later wins, as in the editor, and an error
// names the line of the member it is in.
void tst_LibraryFormats::importVsCodeMemberByMember()
{
    Library lib;
    QTemporaryDir src;
    const QString path = src.filePath(QStringLiteral("x.code-snippets"));
    // The later "b" replaces the text of the earlier one but keeps its place ahead of "a". An
    // empty list as body is a snippet with empty code, other than a missing body, which is
    // skipped.
    writeFile(path, "{\n  \"b\": { \"body\": \"first\" },\n  \"a\": { \"body\": [] },\n"
                    "  \"b\": { \"body\": \"second\" }\n}\n");
    QCOMPARE(importPath(*lib.library, path, QStringLiteral("0")).items, 2);
    QCOMPARE(lib.column(QStringLiteral("select Description || '=' || Code from CodeItems order by ID")),
             QStringLiteral("b=second|a="));
    // This overwrites the first file. "a" is good and read before the fault in the third line, yet
    // the count at the end is still the 2 of the first import: a failing file adds none of its
    // snippets.
    writeFile(path, "{\n  \"a\": { \"body\": \"x\" },\n  \"b\": { \"body\": nope }\n}\n");
    try {
        importPath(*lib.library, path, QStringLiteral("0"));
        QFAIL("imported");
    } catch (const TrovellaError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("line 3")), e.what());
    }
    QCOMPARE(lib.count(QStringLiteral("CodeItems")), 2);
}

// Files that are no snippet file as a whole. Where a single bad entry is skipped, as in
// importVsCode(), these are refused with nothing added.
void tst_LibraryFormats::importVsCodeInvalid_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("cut short") << QByteArray("{ \"a\": { \"body\": \"x\" ");
    QTest::newRow("not an object") << QByteArray("[1, 2]");
    // The comment runs to the end of the file, so the object is never closed.
    QTest::newRow("unclosed comment") << QByteArray("{ /* \"a\": {\"body\": \"x\"} }");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not UTF-8") << QByteArray("{ \"\xff\": {} }");
}

void tst_LibraryFormats::importVsCodeInvalid()
{
    QFETCH(QByteArray, bytes);
    Library lib;
    QTemporaryDir src;
    writeFile(src.filePath(QStringLiteral("x.code-snippets")), bytes);
    QVERIFY_THROWS_EXCEPTION(TrovellaError,
                             importPath(*lib.library, src.filePath(QStringLiteral("x.code-snippets")), "0"));
    QCOMPARE(lib.count(QStringLiteral("CodeItems")), 0);
}

void tst_LibraryFormats::importVsCodeManySnippets()
{
    Library lib;
    QTemporaryDir src;
    QByteArray json = "{";
    // The names all differ; equal ones would replace each other and bring the count below 100,000.
    // The comma goes ahead of each member but the first.
    for (int i = 0; i < 100000; ++i)
        json += QByteArray(i ? "," : "") + "\"snippet " + QByteArray::number(i) +
                "\": {\"prefix\": \"p\", \"body\": [\"line " + QByteArray::number(i) + "\"]}\n";
    json += "}";
    writeFile(src.filePath(QStringLiteral("many.code-snippets")), json);
    const ImportReport report =
        importPath(*lib.library, src.filePath(QStringLiteral("many.code-snippets")), "0");
    QCOMPARE(report.items, 100000);
    QCOMPARE(lib.count(QStringLiteral("CodeItems")), 100000);
}

// Snippet files are flat, so the tree cannot come back and the dumps are not compared. The test
// looks at single items instead.
void tst_LibraryFormats::vsCodeRoundTrip()
{
    Library lib;
    const qint64 top = addItem(lib, 0, QStringLiteral("Group"), QString());
    // Quotes, a backslash, a tab and a final newline need escaping in JSON or are easily lost when
    // the code is split into lines.
    addItem(lib, top, QStringLiteral("Loop"), QStringLiteral("for ${1:i} in x:\n\t\"$0\"\\\n"),
            QStringLiteral("notes"), QStringLiteral("for\nloop"));
    addItem(lib, top, QStringLiteral("Loop"), QStringLiteral("again"));
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("x.code-snippets"));
    const ExportReport report = exportSubtree(*lib.library, QString::number(top), Format::VsCode, target);
    QCOMPARE(report.items, 2);
    // "Group" has no code to make a snippet of and is left out. Here skipped is a number, whereas
    // the import's report holds a list.
    QCOMPARE(report.skipped, 1);
    Library back;
    importPath(*back.library, target, QStringLiteral("0"));
    QCOMPARE(back.codeOf(QStringLiteral("Loop")), QStringLiteral("for ${1:i} in x:\n\t\"$0\"\\\n"));
    QCOMPARE(back.column(QStringLiteral("select Example from CodeItems where Description = 'Loop'")),
             QStringLiteral("for\nloop"));
    // Two members of one name would overwrite each other on reading, so the export numbers the
    // second.
    QCOMPARE(back.codeOf(QStringLiteral("Loop (2)")), QStringLiteral("again"));
}

void tst_LibraryFormats::importReadsTheFormatNamed_data()
{
    QTest::addColumn<QString>("input"); // in the source folder; "fifo" is a named pipe, "folder" a folder
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format"); // as the command line names it
    QTest::addColumn<int>("items");      // -1: refused
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("error"); // what the description says after the path

    const QByteArray markdown = "# Loop\n\n```sh\nfor i in 1 2; do echo $i; done\n```\n";
    // Both inputs give an item "Loop" whose code begins with the same words, so one check serves
    // the two formats.
    const QByteArray snippets = R"({"Loop": {"prefix": "for", "body": ["for i in 1 2; do", "done"]}})";
    QTest::newRow("markdown in a .txt") << "loop.txt" << markdown << "markdown" << 1 << 0 << "";
    QTest::newRow("vscode in a .txt") << "loop.txt" << snippets << "vscode" << 1 << 0 << "";
    QTest::newRow("folder named for a file")
        << "loop.md" << markdown << "folder" << -1 << int(ErrorNumber::FileFailure)
        << " is a file, not a folder; a folder import reads a folder.";
    // The folder holds a loop.md that could be imported, which shows that the import does not turn
    // to the folder's contents on its own.
    QTest::newRow("markdown named for a folder")
        << "folder" << QByteArray() << "markdown" << -1 << int(ErrorNumber::FileFailure)
        << " is a folder, not a file.";
    QTest::newRow("vscode named for a markdown file")
        << "loop.md" << markdown << "vscode" << -1 << int(ErrorNumber::ExchangeFormat)
        << " is no snippet file";
    QTest::newRow("markdown named for a pipe")
        << "fifo" << QByteArray() << "markdown" << -1 << int(ErrorNumber::FileFailure)
        << " is no regular file (a named pipe, a device or a socket).";
}

// The format the user names is the one read, whatever the name of the file says.
void tst_LibraryFormats::importReadsTheFormatNamed()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    QFETCH(int, items);
    QFETCH(int, errorNumber);
    QFETCH(QString, error);

    Library lib;
    QTemporaryDir src;
    const QString path = src.filePath(input);
    // For the pipe and the folder the bytes column is not used. As no one writes to the pipe, an
    // import that opened it plainly would wait for ever, so it has to be refused by its kind.
    if (input == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (input == QLatin1String("folder"))
        writeFile(path + QStringLiteral("/loop.md"), "# Loop\n");
    else
        writeFile(path, bytes);
    try {
        const LibraryCommands::Imported imported = LibraryCommands::importFile(*lib.library, path, format, 0);
        // A row that should be refused but is not fails here, as no import returns -1.
        QCOMPARE(imported.imported, items);
        QCOMPARE(lib.column(QStringLiteral("select Description from CodeItems")), QStringLiteral("Loop"));
        QVERIFY(lib.codeOf(QStringLiteral("Loop")).startsWith(QStringLiteral("for i in 1 2; do")));
    } catch (const TrovellaError& e) {
        // Reaching the handler is right only for rows marked -1; for the others the message of the
        // exception becomes the message of the failure.
        QVERIFY2(items < 0, qPrintable(e.description()));
        QCOMPARE(e.number(), errorNumber);
        QVERIFY2(e.description().contains(QLatin1Char('"') + path + QLatin1Char('"') + error),
                 qPrintable(e.description()));
        QCOMPARE(lib.count(QStringLiteral("CodeItems")), 0);
    }
}

void tst_LibraryFormats::importFolderWithoutEnd_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("reason"); // of the one entry skipped
    QTest::newRow("a bind mount of the folder inside it") << "bind"
                                                          << "is a link back to a folder that holds it";
    QTest::newRow("a path longer than the system takes") << "deep"
                                                         << "lies too deep: its path is longer than";
}

// A folder that goes on without end, or past what a path can name, is read as far as it can be, and
// what is left out is said for what it is.
void tst_LibraryFormats::importFolderWithoutEnd()
{
    QFETCH(QString, shape);
    QFETCH(QString, reason);
    Library lib;
    QTemporaryDir src;
    const QString root = src.filePath(QStringLiteral("root"));
    writeFile(root + QStringLiteral("/ok.txt"), "fine\n");
    // The checks below leave the test with a return, so the undoing sits in a destructor. It is
    // declared after src and therefore runs first: the mount is gone before QTemporaryDir deletes
    // the folder, which would otherwise walk into the mounted copy. An empty member means there is
    // nothing to undo.
    struct Cleanup
    {
        QByteArray mount;
        QString tree;
        ~Cleanup()
        {
            if (!mount.isEmpty())
                ::umount2(mount.constData(), MNT_DETACH);
            if (!tree.isEmpty()) // deeper than the paths QDir can remove
                QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), tree});
        }
    } cleanup;
    qint64 items = 0;
    if (shape == QLatin1String("bind")) {
        QVERIFY(QDir().mkpath(root + QStringLiteral("/sub/loop")));
        const QByteArray loop = QFile::encodeName(root + QStringLiteral("/sub/loop"));
        // A bind mount shows the root again inside itself without being a symbolic link, so
        // looking for links does not find it; the import has to notice that it is in the same
        // folder once more.
        if (::mount(QFile::encodeName(root).constData(), loop.constData(), nullptr, MS_BIND, nullptr) != 0)
            QSKIP("a folder cannot be mounted here (needs root)");
        cleanup.mount = loop;
        items = 3; // root, ok.txt, sub
    } else {
        cleanup.tree = root;
        const QByteArray name(200, 'x');
        // The folders are made one inside the other through open descriptors, each call naming
        // only one part. A full path could not be used, as the system refuses it from PATH_MAX on.
        int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        qsizetype length = QFile::encodeName(root).size();
        items = 2;
        // 25 levels of 201 bytes, name and separator, make 5,025, which is past the 4,096 of
        // PATH_MAX on Linux wherever the root lies.
        for (int level = 0; level < 25 && fd >= 0; ++level) {
            QCOMPARE(::mkdirat(fd, name.constData(), 0700), 0);
            const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
            length += 1 + name.size();
            // PATH_MAX counts the closing NUL, so a usable path is shorter than it. With a root of
            // 30 bytes, level 20 ends at 30 + 20 * 201 = 4,050 and is expected as an item, level
            // 21 at 4,251 is not: 22 items with the root and ok.txt.
            if (length < PATH_MAX)
                ++items;
        }
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    const ImportReport report = importPath(*lib.library, root, QStringLiteral("0"));
    QCOMPARE(report.items, items);
    QCOMPARE(lib.count(QStringLiteral("CodeItems")), items);
    // One entry only: the import does not go into the folder it gives up on, so nothing below it
    // is reported.
    QCOMPARE(report.skipped.size(), 1);
    QVERIFY2(report.skipped.first().reason.startsWith(reason), qPrintable(report.skipped.first().reason));
}

// Names in the legacy code page, as old archives hold them: Qt's listing would drop them without a word.
void tst_LibraryFormats::importFolderKeepsNamesThatAreNoUtf8()
{
    Library lib;
    QTemporaryDir src;
    const QByteArray root = QFile::encodeName(src.filePath(QStringLiteral("old")));
    QCOMPARE(::mkdir(root.constData(), 0700), 0);
    QCOMPARE(::mkdir(QByteArray(root + "/dir\xff").constData(), 0700), 0);
    // Opens by raw bytes, as the names are not to pass through a QString. It returns a bool
    // instead of checking for itself, so that the QVERIFY in the test ends the test when a file
    // could not be made.
    const auto write = [](const QByteArray& path, const QByteArray& bytes) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        if (fd >= 0)
            ::close(fd);
        return written;
    };
    QVERIFY(write(root + "/caf\xe9.txt", "latin\n"));
    QVERIFY(write(root + "/dir\xff/in.txt", "inner\n"));
    QVERIFY(write(root + "/b\xe9.bin", QByteArray("\0\1bin", 5)));

    const ImportReport report = importPath(*lib.library, QFile::decodeName(root), QStringLiteral("0"));
    QVERIFY(report.skipped.isEmpty());
    // The folder "old", its text file, the folder in it and in.txt. The binary file is stored with
    // the item of "old" and not counted here.
    QCOMPARE(report.items, 4);
    QCOMPARE(report.storedFiles, 1);
    // A name that is not UTF-8 is read as one byte for each character: 0xE9 becomes é and 0xFF
    // becomes ÿ. The files are still opened under their raw names, as the code checked below
    // shows.
    QCOMPARE(lib.column(QStringLiteral("select Description from CodeItems order by ID")),
             QString::fromUtf8("old|caf\u00e9.txt|dir\u00ff|in.txt"));
    QCOMPARE(lib.codeOf(QString::fromUtf8("caf\u00e9.txt")), QStringLiteral("latin\n"));
    // The hex is the five bytes written above, 00 01 62 69 6E, so the content arrives unchanged
    // whatever became of the name.
    QCOMPARE(lib.column(QStringLiteral("select Description || ':' || hex(File) from CodeFiles")),
             QString::fromUtf8("b\u00e9.bin:000162696E"));
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc file follows because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_LibraryFormats)
#include "tst_libraryformats.moc"
