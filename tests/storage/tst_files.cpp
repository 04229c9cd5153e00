// Stored files: bytes in and out exactly, in pieces, with clear failures for bad paths.

#include "CFileObject.h"
#include "LibraryFixture.h"
#include "TestEnvironment.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fills the buffer from a xorshift generator, so the same size and seed always give the same bytes
// and a test can call it again instead of keeping a copy. The bytes follow no simple repeat, so a
// lost, doubled or misplaced piece shows up in a comparison. With one seed, a shorter pattern is
// the beginning of a longer one.
QByteArray pattern(qint64 size, int seed = 1)
{
    QByteArray b(size, Qt::Uninitialized);
    // The state must not start at zero: the shifts and xors would keep it there and every byte
    // would be 0. The small seeds used here stay clear of that.
    quint32 x = 2463534242u + seed;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

// Replaces whatever the file held. The QFile closes when the function ends, so the bytes have left
// its buffer before a test stores or compares the file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that cannot be opened and an empty file both give an empty array, so a test that may
// expect no bytes has to check separately that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Feeds the file through the digest as a stream, so large files need not be held in memory. An
// empty file still gives a 32-byte digest; only a file that cannot be opened gives an empty array.
QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Initialising with an empty key starts a new record; Commit inserts it, and only then does Key
// return the new row's key. If Commit throws, the error goes on to the test and no key is
// returned.
QString store(const DbConnectionPtr& db, const QString& path, const QString& codeId = QStringLiteral("1"))
{
    CFileObject file;
    file.Initialise(db, QString());
    file.setCodeID(codeId);
    file.setStoredFile(path);
    file.Commit();
    return file.Key();
}

// Every name in a folder, hidden ones too.
QStringList entriesOf(const QString& folder)
{
    // The hidden and system filters matter: a scratch file with a leading dot would otherwise go
    // unseen. Sorting lets two listings be compared whatever order the folder returns.
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// A disk that fills up after a given size, for this process: writes beyond it fail with EFBIG (the
// signal that would end the process is ignored meanwhile). Works as root too, and needs no mount.
struct FileSizeLimit
{
    // Both the soft and the hard limit as found, put back by the destructor.
    rlimit old{};
    void (*oldHandler)(int) = SIG_DFL;

    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        // The signal is ignored before the limit drops; in the other order, a write in between
        // could end the process.
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        // Only the soft limit is lowered, because a process without privileges could not raise the
        // hard one again. The soft limit may not exceed the hard one, hence the minimum.
        limit.rlim_cur = std::min(bytes, old.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit is lifted while the signal is still ignored,
    // and only then does the old handler return.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
};

} // namespace

// Tests that need a library build their own LibraryFixture and count on codefiles being empty at
// the start: several queries have no where clause, and some name ID 1 or 2 directly.
class tst_Files : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the isolation is in place before any
    // library is made.
    void initTestCase() { isolateUserFolders(); }

    // Qt Test pairs a test with the function of the same name plus _data and runs it once per row,
    // so both names must change together.
    void roundTrip_data();
    void roundTrip();
    void hundredMegabytes();
    void exportOverLongerFile();
    void exportWithoutRowDoesNothing();
    void exportFailures();
    void failedExportLeavesTheOldFile_data();
    void failedExportLeavesTheOldFile();
    void exportKeepsModeAndFollowsLinks();
    void descriptionFromPath_data();
    void descriptionFromPath();
    void datesAndLoad();
    void replacingContentsKeepsDates();
    void staleObjectKeepsReplacedContents();
    void badStoredFileAddsNoRow_data();
    void badStoredFileAddsNoRow();
    void longDescriptionAddsNoRow();
    void longNameReplacingContentsKeepsTheRow();
    void overLimitAddsNoRow();
    void nullsFailToRead();
    void deleteTouchesOnlyItsRow();
};

void tst_Files::roundTrip_data()
{
    QTest::addColumn<qint64>("size");
    // Besides empty and one byte, the sizes sit one below, on and one above 16384, then at twice
    // that and at 50000, which is no multiple of it. The loop variable is qint64 because the
    // streamed value must match the column's type.
    for (qint64 size : {0, 1, 16383, 16384, 16385, 32768, 50000})
        QTest::newRow(qPrintable(QString::number(size))) << size;
}

void tst_Files::roundTrip()
{
    QFETCH(qint64, size);
    LibraryFixture f;
    const QString in = f.dir.filePath(QStringLiteral("in.bin"));
    const QByteArray bytes = pattern(size);
    writeFile(in, bytes);
    const QString key = store(f.db, in);
    QCOMPARE(f.scalar("select length(File) from codefiles"), size);
    // Checks that even an empty file is stored as a blob and not as null. It also gives the length
    // above its meaning: SQLite counts bytes for a blob but characters for text.
    QCOMPARE(f.scalar("select typeof(File) = 'blob' from codefiles"), 1);

    CFileObject file;
    file.Initialise(f.db, key);
    const QString out = f.dir.filePath(QStringLiteral("out.bin"));
    QVERIFY(file.SaveToFile(out));
    // Needed for size 0, where readFile would return the same empty array for a missing file.
    QVERIFY(QFileInfo::exists(out));
    QCOMPARE(readFile(out), bytes);
}

// Stores and exports 100 x 1048576 + 4 = 104857604 bytes, comparing digests so that neither file
// is read into memory whole by the test.
void tst_Files::hundredMegabytes()
{
    LibraryFixture f;
    const QString in = f.dir.filePath(QStringLiteral("big.bin"));
    {
        // The inner block closes the file, and so flushes it, before store reads it.
        QFile file(in);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Each megabyte has its own seed, so pieces swapped or written twice would change the
        // digest.
        for (int i = 0; i < 100; ++i)
            QCOMPARE(file.write(pattern(1 << 20, i)), qint64(1 << 20));
        QCOMPARE(file.write("tail"), qint64(4)); // not a whole number of pieces
    }
    const QString key = store(f.db, in);
    const QString out = f.dir.filePath(QStringLiteral("big.out"));
    CFileObject file;
    file.Initialise(f.db, key);
    file.SaveToFile(out);
    // Comparing sizes first also catches a missing export, which would report size 0.
    QCOMPARE(QFileInfo(out).size(), QFileInfo(in).size());
    QCOMPARE(hashOf(out), hashOf(in));
}

// The target starts with 100000 bytes and must end with exactly 5; an export that wrote over the
// beginning without cutting the rest would leave 99995 old bytes behind.
void tst_Files::exportOverLongerFile()
{
    LibraryFixture f;
    const QString in = f.dir.filePath(QStringLiteral("short.txt"));
    writeFile(in, "short");
    const QString key = store(f.db, in);
    const QString out = f.dir.filePath(QStringLiteral("long.txt"));
    writeFile(out, pattern(100000));
    CFileObject file;
    file.Initialise(f.db, key);
    file.SaveToFile(out);
    QCOMPARE(readFile(out), QByteArray("short"));
}

// A key with no row is not an error: SaveToFile returns false, and the target must not even be
// created.
void tst_Files::exportWithoutRowDoesNothing()
{
    LibraryFixture f;
    CFileObject file;
    file.Initialise(f.db, QStringLiteral("42"));
    const QString out = f.dir.filePath(QStringLiteral("none.bin"));
    QVERIFY(!file.SaveToFile(out));
    QVERIFY(!QFileInfo::exists(out));
}

void tst_Files::exportFailures()
{
    LibraryFixture f;
    const QString in = f.dir.filePath(QStringLiteral("a.txt"));
    writeFile(in, "abc");
    const QString key = store(f.db, in);
    CFileObject file;
    file.Initialise(f.db, key);
    // The parent folder does not exist, and the export has to report that instead of creating it.
    // The next case names a folder itself as the target.
    QVERIFY_TROVELLA_ERROR(file.SaveToFile(f.dir.filePath(QStringLiteral("nofolder/a.txt"))),
                           ErrorNumber::FileFailure, "CFileObject::CFileObject_SaveToFile");
    QVERIFY_TROVELLA_ERROR(file.SaveToFile(f.dir.path()), ErrorNumber::FileFailure,
                           "CFileObject::CFileObject_SaveToFile");
    QCOMPARE(readFile(in), QByteArray("abc"));
    // The library it reads from, and a pipe, which would block the export if it were opened.
    const QByteArray library = readFile(f.path);
    // The target here is the database file the bytes come from, so replacing it would destroy the
    // library. The comparison afterwards shows that the refusal came before any byte changed.
    QVERIFY_TROVELLA_ERROR(file.SaveToFile(f.path), ErrorNumber::FileFailure,
                           "CFileObject::CFileObject_SaveToFile");
    QCOMPARE(readFile(f.path), library);
    const QString pipe = f.dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY_TROVELLA_ERROR(file.SaveToFile(pipe), ErrorNumber::FileFailure,
                           "CFileObject::CFileObject_SaveToFile");
    // A failure of the engine keeps the engine's source in front.
    CFileObject bad;
    // Initialise accepts this text as it stands. The key is rejected only when SaveToFile needs
    // the row, which is why the source named is GetAttributes and not the export.
    bad.Initialise(f.db, QStringLiteral("1 or 1=1"));
    QVERIFY_TROVELLA_ERROR(bad.SaveToFile(f.dir.filePath(QStringLiteral("x"))), ErrorNumber::InvalidKey,
                           "CFileObject:GetAttributes");
}

// Both rows run into the same size limit; they differ in whether there is an old file to preserve
// or a name that must stay unused.
void tst_Files::failedExportLeavesTheOldFile_data()
{
    QTest::addColumn<bool>("oldFile");
    QTest::newRow("over an existing file") << true;
    QTest::newRow("to a new name") << false;
}

void tst_Files::failedExportLeavesTheOldFile()
{
    QFETCH(bool, oldFile);
    LibraryFixture f;
    const QString in = f.dir.filePath(QStringLiteral("stored.bin"));
    // 2400256 bytes is more than twice the 1048576 allowed below, so the export fails partway,
    // after many bytes could already have been written.
    writeFile(in, pattern(2400256));
    const QString key = store(f.db, in);
    const QString out = f.dir.filePath(QStringLiteral("precious.bin"));
    // Another seed and another size than the stored file, so even a partly overwritten target
    // differs from the old one.
    const QByteArray old = pattern(2000000, 2);
    if (oldFile)
        writeFile(out, old);
    // Taken once the library, the input and any old file are in place, so the only thing that
    // could change the listing is the export.
    const QStringList before = entriesOf(f.dir.path());

    CFileObject file;
    file.Initialise(f.db, key);
    try {
        // The limit lives only inside the try block. Unwinding destroys it before the catch body
        // runs, so the checks and Qt's own output are not limited.
        FileSizeLimit full(1 << 20);
        file.SaveToFile(out);
        QFAIL("written past the limit");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), ErrorNumber::FileFailure);
        QCOMPARE(e.source(), QStringLiteral("CFileObject::CFileObject_SaveToFile"));
        // The message has to name the path the caller asked for, not that of some scratch file.
        QVERIFY2(e.description().contains(out), qPrintable(e.description()));
    }
    QCOMPARE(QFileInfo::exists(out), oldFile);
    if (oldFile)
        QCOMPARE(readFile(out), old);
    QCOMPARE(entriesOf(f.dir.path()), before); // no scratch file stays behind

    // The same object is used again: a failed export must not leave it unable to export.
    QVERIFY(file.SaveToFile(out)); // with room again it goes through
    QCOMPARE(hashOf(out), hashOf(in));
    QStringList after = before;
    if (!oldFile)
        after << QStringLiteral("precious.bin");
    // The new name was added at the end, while entriesOf returns sorted names.
    after.sort();
    QCOMPARE(entriesOf(f.dir.path()), after);
}

void tst_Files::exportKeepsModeAndFollowsLinks()
{
    LibraryFixture f;
    const QString in = f.dir.filePath(QStringLiteral("in.txt"));
    writeFile(in, "new contents");
    const QString key = store(f.db, in);
    CFileObject file;
    file.Initialise(f.db, key);
    // stat follows links, so for a link this would be the mode of its target. A failed call gives
    // 0, which matches none of the modes expected below.
    auto modeOf = [](const QString& path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(0);
    };

    // The umask can only be read by setting it, so it is set to 0 for a moment and put straight
    // back. It belongs to the whole process.
    const mode_t umask = ::umask(0);
    ::umask(umask);
    const QString fresh = f.dir.filePath(QStringLiteral("fresh.txt"));
    QVERIFY(file.SaveToFile(fresh));
    // A new file gets the mode an ordinary create would give, for example 0644 with a umask of
    // 022. A private scratch file moved into place with mode 0600 would fail here.
    QCOMPARE(modeOf(fresh), mode_t(0666 & ~umask));

    const QString kept = f.dir.filePath(QStringLiteral("kept.txt"));
    writeFile(kept, "old");
    // 0640 differs from the 0644 that a umask of 022 gives new files, so a replaced file that lost
    // its old mode is noticed.
    QCOMPARE(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    QVERIFY(file.SaveToFile(kept));
    QCOMPARE(readFile(kept), QByteArray("new contents"));
    QCOMPARE(modeOf(kept), mode_t(0640));

    // The file a link points to gets the bytes; the link stays a link.
    const QString link = f.dir.filePath(QStringLiteral("link.txt"));
    writeFile(f.dir.filePath(QStringLiteral("real.txt")), "old");
    // The link holds a relative name, which is resolved from the link's own folder and not from
    // the working directory.
    QCOMPARE(::symlink("real.txt", QFile::encodeName(link).constData()), 0);
    QVERIFY(file.SaveToFile(link));
    // Renaming a finished file over the link itself would turn it into a plain file and leave
    // real.txt with its old bytes.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(f.dir.filePath(QStringLiteral("real.txt"))), QByteArray("new contents"));
}

// These paths are only text; no such file has to exist. The dotted folders check that a dot before
// the last slash is not taken for the start of an extension.
void tst_Files::descriptionFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("description");
    QTest::newRow("with extension") << "/docs/report.txt"
                                    << "report.txt";
    QTest::newRow("no extension") << "/docs/Makefile"
                                  << "Makefile";
    QTest::newRow("dotted folder") << "/my.docs/readme"
                                   << "readme";
    QTest::newRow("dotted folder, own extension") << "/my.docs/notes.md"
                                                  << "notes.md";
    QTest::newRow("two dots") << "/a/archive.tar.gz"
                              << "archive.tar.gz";
    QTest::newRow("hidden") << "/home/u/.bashrc"
                            << ".bashrc";
}

void tst_Files::descriptionFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, description);
    QCOMPARE(CFileObject::descriptionFromPath(path), description);
    CFileObject file;
    // With no database and no file at the path, setting the stored file and asking for its
    // description must still work for a new record.
    file.Initialise(nullptr, QString());
    file.setStoredFile(path);
    QCOMPARE(file.Description(), description);
}

void tst_Files::datesAndLoad()
{
    LibraryFixture f;
    const QString in = f.dir.filePath(QStringLiteral("dated.txt"));
    writeFile(in, "x");
    // Whole seconds, so the comparison after loading is exact even where fractions of a second are
    // not kept.
    const QDateTime modified(QDate(2019, 5, 6), QTime(7, 8, 9));
    {
        QFile file(in);
        // setFileTime needs an open file. It comes after the contents were written, since a later
        // write would move the modification time again.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    // One second of slack on each side allows for a stored time without fractions, which could
    // otherwise appear to lie before the call.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString key = store(f.db, in, QStringLiteral("7"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    // A second object, so the values come from the row and not from what the storing object still
    // remembers.
    CFileObject file;
    file.Initialise(f.db, key);
    QCOMPARE(file.CodeID(), QStringLiteral("7"));
    QCOMPARE(file.Description(), QStringLiteral("dated.txt"));
    QCOMPARE(file.fileDateTime(), modified);
    QVERIFY(file.dateAdded() >= before && file.dateAdded() <= after);
}

void tst_Files::replacingContentsKeepsDates()
{
    LibraryFixture f;
    const QString first = f.dir.filePath(QStringLiteral("first.txt"));
    writeFile(first, "first");
    const QString key = store(f.db, first);
    // Makes sure the date is really filled; otherwise comparing it before and after could succeed
    // on two nulls.
    const qint64 rowDates = f.scalar("select count(*) from codefiles where OrigDateTime is not null");
    QCOMPARE(rowDates, 1);
    {
        auto set = f.db->openRecordset(QStringLiteral("select * from codefiles where id = ?"), {dbKey(key)});
        const QVariant orig = set->value(QStringLiteral("OrigDateTime"));
        const QVariant added = set->value(QStringLiteral("DateAdded"));
        set->close();

        const QString second = f.dir.filePath(QStringLiteral("second.bin"));
        writeFile(second, pattern(20000));
        {
            QFile s(second);
            QVERIFY(s.open(QIODevice::ReadWrite));
            // A date far from that of the first file, so an update that took over the new file's
            // time could not pass unnoticed.
            QVERIFY(s.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(1, 1, 1)),
                                  QFileDevice::FileModificationTime));
        }
        CFileObject file;
        file.Initialise(f.db, key);
        file.setStoredFile(second);
        // Setting a file on a record that already has a row marks it as changed, so Commit updates
        // that row. The count at the end confirms that none was added.
        QCOMPARE(file.state(), RecordState::Changed);
        file.Commit();

        auto again =
            f.db->openRecordset(QStringLiteral("select * from codefiles where id = ?"), {dbKey(key)});
        QCOMPARE(again->value(QStringLiteral("OrigDateTime")), orig);
        QCOMPARE(again->value(QStringLiteral("DateAdded")), added);
        QCOMPARE(again->value(QStringLiteral("Description")).toString(), QStringLiteral("second.bin"));
        QCOMPARE(again->fieldSize(QStringLiteral("File")), 20000);
    }
    QCOMPARE(f.scalar("select count(*) from codefiles"), 1);
}

// Two objects share one row. The one loaded earlier changes only CodeID, and its Commit must not
// write back the description or contents it saw before the other object replaced them.
void tst_Files::staleObjectKeepsReplacedContents()
{
    LibraryFixture f;
    const QString first = f.dir.filePath(QStringLiteral("first.txt"));
    writeFile(first, "first");
    const QString key = store(f.db, first);
    CFileObject stale;
    stale.Initialise(f.db, key);
    // This call makes the object read the row now. Without it the read could happen after the
    // replacement, and the object would not be stale.
    QCOMPARE(stale.Description(), QStringLiteral("first.txt")); // read before the contents were replaced
    const QString second = f.dir.filePath(QStringLiteral("second.bin"));
    writeFile(second, pattern(20000));
    CFileObject other;
    other.Initialise(f.db, key);
    other.setStoredFile(second);
    other.Commit();
    stale.setCodeID(QStringLiteral("5"));
    stale.Commit();
    // One row must carry both changes: the code from the stale object and the name from the other.
    QCOMPARE(f.scalar("select count(*) from codefiles where CodeID = 5 and Description = 'second.bin'"), 1);
    const QString out = f.dir.filePath(QStringLiteral("out.bin"));
    QVERIFY(stale.SaveToFile(out));
    QCOMPARE(readFile(out), pattern(20000));
}

void tst_Files::badStoredFileAddsNoRow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("number");
    QTest::newRow("missing") << "missing" << int(ErrorNumber::FileNotFound);
    QTest::newRow("folder") << "folder" << int(ErrorNumber::FileFailure);
    QTest::newRow("unreadable") << "unreadable" << int(ErrorNumber::FileFailure);
}

void tst_Files::badStoredFileAddsNoRow()
{
    QFETCH(QString, kind);
    QFETCH(int, number);
    // The effective user decides file access, so that is the one tested for root.
    if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("root reads every file, so an unreadable file cannot be made here");
    LibraryFixture f;
    // The default path is never created, which is all the "missing" case needs.
    QString path = f.dir.filePath(QStringLiteral("missing.txt"));
    if (kind == QLatin1String("folder")) {
        path = f.dir.filePath(QStringLiteral("folder.d"));
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("folder.d")));
    } else if (kind == QLatin1String("unreadable")) {
        path = f.dir.filePath(QStringLiteral("secret.txt"));
        writeFile(path, "secret");
        QFile::setPermissions(path, QFileDevice::WriteOwner);
    }
    CFileObject file;
    file.Initialise(f.db, QString());
    file.setCodeID(QStringLiteral("1"));
    // The setters stand outside the try block: a bad path is accepted here and reported only by
    // Commit, when the file is read.
    file.setStoredFile(path);
    try {
        file.Commit();
        QFAIL("stored");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), number);
        QCOMPARE(e.source(), QStringLiteral("CFileObject::InsertObject"));
        QVERIFY2(e.description().contains(QFileInfo(path).fileName()), qPrintable(e.description()));
    }
    // After the failure the object is as it was before Commit: still new and without a key, so it
    // does not claim a row that was never added.
    QCOMPARE(file.state(), RecordState::New);
    QVERIFY(file.Key().isEmpty());
    QCOMPARE(f.scalar("select count(*) from codefiles"), 0);
}

void tst_Files::longDescriptionAddsNoRow()
{
    LibraryFixture f;
    // 47 letters plus the 4 characters of ".txt" make 51, one more than the limit of 50.
    const QString in =
        f.dir.filePath(QString(47, QLatin1Char('n')) + QStringLiteral(".txt")); // 51 characters
    writeFile(in, "x");
    CFileObject file;
    file.Initialise(f.db, QString());
    file.setCodeID(QStringLiteral("1"));
    file.setStoredFile(in);
    // The object keeps the full name; it is not cut to fit, and the refusal comes at Commit.
    QCOMPARE(file.Description().size(), 51);
    QVERIFY_TROVELLA_ERROR(file.Commit(), SQLITE_CONSTRAINT_CHECK, "CFileObject::InsertObject");
    QCOMPARE(f.scalar("select count(*) from codefiles"), 0);
    // The failed object is still a new record, so committing it again repeats the insert and gives
    // the complete message to compare.
    try {
        file.Commit();
    } catch (const TrovellaError& e) {
        QCOMPARE(e.description(),
                 QStringLiteral("The file name \"") + file.Description() +
                     QStringLiteral("\" has 51 characters; names of more than 50 characters "
                                    "cannot be stored. Rename the file, or a copy of it, and add "
                                    "it again."));
    }
}

// The same 51-character name as above, but on an existing row, so the error comes from
// UpdateObject and the old name and contents must both survive.
void tst_Files::longNameReplacingContentsKeepsTheRow()
{
    LibraryFixture f;
    const QString first = f.dir.filePath(QStringLiteral("first.txt"));
    writeFile(first, "first");
    const QString key = store(f.db, first);
    const QString longer = f.dir.filePath(QString(47, QLatin1Char('n')) + QStringLiteral(".txt"));
    writeFile(longer, "second");
    CFileObject file;
    file.Initialise(f.db, key);
    file.setStoredFile(longer);
    try {
        file.Commit();
        QFAIL("stored");
    } catch (const TrovellaError& e) {
        QCOMPARE(e.number(), qint32(SQLITE_CONSTRAINT_CHECK));
        QCOMPARE(e.source(), QStringLiteral("CFileObject::UpdateObject"));
        QVERIFY2(e.description().startsWith(QStringLiteral("The file name \"") +
                                            QFileInfo(longer).fileName() +
                                            QStringLiteral("\" has 51 characters;")),
                 qPrintable(e.description()));
    }
    // A fresh object reads what the row holds, while the failed one still carries the rejected
    // name.
    CFileObject again;
    again.Initialise(f.db, key);
    QCOMPARE(again.Description(), QStringLiteral("first.txt"));
    const QString out = f.dir.filePath(QStringLiteral("out.txt"));
    QVERIFY(again.SaveToFile(out));
    QCOMPARE(readFile(out), QByteArray("first"));
}

void tst_Files::overLimitAddsNoRow()
{
    LibraryFixture f;
    const QString in = f.dir.filePath(QStringLiteral("big.bin"));
    writeFile(in, pattern(5000));
    // Lowers SQLite's length limit on this connection only, so 5000 bytes are already too many and
    // no huge file is needed. It is set after the fixture has built the library.
    sqlite3_limit(f.db->handle(), SQLITE_LIMIT_LENGTH, 4096);
    CFileObject file;
    file.Initialise(f.db, QString());
    file.setCodeID(QStringLiteral("1"));
    file.setStoredFile(in);
    QVERIFY_TROVELLA_ERROR(file.Commit(), ErrorNumber::FileTooLarge, "CFileObject::InsertObject");
    QCOMPARE(f.scalar("select count(*) from codefiles"), 0);
}

void tst_Files::nullsFailToRead()
{
    LibraryFixture f;
    f.exec(
        "insert into codefiles (CodeID, Description, OrigDateTime) values (1, 'x', '2020-01-01 00:00:00')");
    CFileObject file;
    file.Initialise(f.db, QStringLiteral("1"));
    // Description itself is filled with 'x', yet asking for it fails: GetAttributes reads more of
    // the row than the one value requested. Initialise, outside the check, does not report it.
    QVERIFY_TROVELLA_ERROR(file.Description(), 94, "CFileObject:GetAttributes");
}

// Stores the same file twice, so the rows differ in little but their ID, and a delete that matched
// on anything looser would remove both.
void tst_Files::deleteTouchesOnlyItsRow()
{
    LibraryFixture f;
    const QString in = f.dir.filePath(QStringLiteral("a.txt"));
    writeFile(in, "a");
    const QString first = store(f.db, in);
    store(f.db, in);
    CFileObject file;
    file.Initialise(f.db, first);
    // Delete only marks the object; the row goes at Commit. In between, setters refuse changes, as
    // the next check shows.
    file.Delete();
    QVERIFY_TROVELLA_ERROR(file.setCodeID(QStringLiteral("2")), ErrorNumber::RecordAboutToBeDeleted,
                           "CFileObject::SetStateForLet");
    file.Commit();
    QCOMPARE(file.state(), RecordState::Deleted);
    QCOMPARE(f.scalar("select count(*) from codefiles"), 1);
    // The count alone would also fit if the wrong row had gone; this shows that the second one is
    // left.
    QCOMPARE(f.scalar("select count(*) from codefiles where ID = 2"), 1);
}

// Supplies a main with a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_Files)
#include "tst_files.moc"
