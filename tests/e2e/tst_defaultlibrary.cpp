// The library a first start makes when none has been remembered: made once, empty, never over a file.
#include "AppPaths.h"
#include "DefaultLibrary.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Checks where the default library belongs and how it is made. The path tests steer AppPaths
// through an overridden program folder or a folder given directly, and the creation tests let
// DefaultLibrary::createIfMissing work inside a temporary folder. This helper then opens the
// result read-only through SQLite itself, so the check neither creates a file nor relies on the
// program's own database code. A file that cannot be opened gives an empty list.
QStringList tablesOf(const QString& path)
{
    QStringList names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "select lower(name) from sqlite_master where type = 'table' and name not like "
                           "'sqlite_%' order by 1",
                           -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    // SQLite can hand back a handle even when opening fails, so the close stands outside the
    // success branch; closing a null handle does nothing.
    sqlite3_close(db);
    return names;
}

} // namespace

class tst_defaultlibrary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }

    void pathIsBesideTheProgram()
    {
        QTemporaryDir dir;
        AppPaths::setProgramDirectoryOverride(dir.path());
        QCOMPARE(DefaultLibrary::path(), dir.filePath(QStringLiteral("Trovella.mdb")));
        AppPaths::setProgramDirectoryOverride(QString());
    }

    void installedProgramKeepsItsFilesInTheDataFolder_data()
    {
        QTest::addColumn<QString>("exeDir");
        QTest::addColumn<bool>("beside");
        QTest::newRow("/usr/bin") << "/usr/bin" << false;
        QTest::newRow("/usr/local/bin") << "/usr/local/bin" << false;
        // Resolves to /usr/bin, so comparing the path as plain text would miss it.
        QTest::newRow("/usr/bin spelled otherwise") << "/usr/lib/../bin/" << false;
        QTest::newRow("/opt") << "/opt" << false;
        QTest::newRow("a folder that is not there") << "/nonexistent/trovella/bin" << false;
        // BUILD is a marker: the test puts a fresh temporary folder in its place, whose path is
        // known only at run time.
        QTest::newRow("a build tree") << "BUILD" << true;
    }

    // Whoever runs it, root too: as root every folder can be written, and the installed program wrote
    // its library into /usr/bin.
    void installedProgramKeepsItsFilesInTheDataFolder()
    {
        QFETCH(QString, exeDir);
        QFETCH(bool, beside);
        QTemporaryDir build;
        if (exeDir == QLatin1String("BUILD"))
            exeDir = build.path();
        QCOMPARE(AppPaths::keepsFilesBesideProgram(exeDir), beside);
    }

    void unwritableFolderIsAnInstalledProgramsFolder()
    {
        // Permission bits do not hold root back, so the folder below would still count as
        // writable.
        if (::geteuid() == 0)
            QSKIP("root writes any folder");
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        QVERIFY(!AppPaths::keepsFilesBesideProgram(dir.path()));
        QFile::setPermissions(dir.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void missingLibraryIsMadeEmpty()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Trovella.mdb"));
        QVERIFY(DefaultLibrary::createIfMissing(path));
        // The names come back in lower case and sorted, so the expected list has to be
        // alphabetical.
        QCOMPARE(tablesOf(path), QStringList({"bookmarks", "codedbversion", "codefiles", "codeitems"}));
        // Hidden files are listed too, so a journal, lock or temporary file left beside the
        // library fails here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Trovella.mdb"});
    }

    // Whatever is there, a library or not, is the user's: it is never replaced or changed.
    void existingFileIsLeftAlone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Trovella.mdb"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a library, but someone's file");
        f.close();
        // True means that a file is there, not that it is a library.
        QVERIFY(DefaultLibrary::createIfMissing(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("not a library, but someone's file"));
    }

    void unwritablePlaceAnswersFalse()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no such folder/Trovella.mdb"));
        // The missing parent folder is not made for the caller; the answer is false and no file
        // appears.
        QVERIFY(!DefaultLibrary::createIfMissing(path));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!DefaultLibrary::createIfMissing(QString()));
    }
};

QTEST_GUILESS_MAIN(tst_defaultlibrary)
#include "tst_defaultlibrary.moc"
