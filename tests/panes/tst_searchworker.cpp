// The search worker: answers in the thread that asked, the latest search wins, its reads let the
// window's commits in, and it lets the library file go.

#include "SearchIndex.h"
#include "SearchLibrary.h"
#include "SearchWorker.h"
#include "StorageValues.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

QList<qint64> ids(const LibrarySearch::Result& result)
{
    QList<qint64> out;
    for (const auto& hit : result.hits)
        out.append(hit.id);
    std::sort(out.begin(), out.end());
    return out;
}

LibrarySearch::Result resultOf(const QSignalSpy& spy, int i)
{
    return spy.at(i).at(2).value<LibrarySearch::Result>();
}

} // namespace

class tst_SearchWorker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }
    void answersArrive_data();
    void answersArrive();
    void onlyTheLatestAnswerArrives();
    void aCommitGetsInDuringAScan();
    void letsTheFileGo();
    void aLockedLibraryIsWaitedFor_data();
    void aLockedLibraryIsWaitedFor();
    void readsOnlyTheWindowsFile();
    void followsTheLibrary();
};

void tst_SearchWorker::answersArrive_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::newRow("with the index") << true;
    QTest::newRow("without an index") << false;
}

void tst_SearchWorker::answersArrive()
{
    QFETCH(bool, indexed);
    SearchLibrary lib;
    lib.fillSample();
    if (indexed)
        SearchIndex(*lib.db).bringUpToDate();
    SearchWorker worker;
    worker.setLibraryPath(lib.path);
    QSignalSpy finished(&worker, &SearchWorker::finished);
    QSignalSpy failed(&worker, &SearchWorker::failed);
    const quint64 generation = worker.search(QStringLiteral("UserName"));
    QVERIFY(finished.wait(60000));
    QCOMPARE(finished.at(0).at(0).toULongLong(), generation);
    QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("UserName"));
    const auto result = resultOf(finished, 0);
    QCOMPARE(result.usedIndex, indexed);
    QCOMPARE(ids(result), QList<qint64>{2});
    QCOMPARE(result.hits[0].field, LibrarySearch::Field::Code);
    QVERIFY(!result.hits[0].snippet.isEmpty());
    // An empty query answers too, with nothing.
    worker.search(QStringLiteral(" \" "));
    QVERIFY(finished.wait(60000));
    QVERIFY(resultOf(finished, 1).hits.isEmpty());
    QCOMPARE(failed.size(), 0);
}

void tst_SearchWorker::onlyTheLatestAnswerArrives()
{
    SearchLibrary lib;
    lib.fillSample();
    lib.fillLarge(5000, 100);
    SearchWorker worker;
    worker.setLibraryPath(lib.path);
    QSignalSpy finished(&worker, &SearchWorker::finished);
    worker.search(QStringLiteral("needle")); // a scan: no index
    worker.search(QStringLiteral("resume"));
    const quint64 latest = worker.search(QStringLiteral("lookup"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(finished.at(0).at(0).toULongLong(), latest);
    QCOMPARE(ids(resultOf(finished, 0)), QList<qint64>{2});
    // A search given up delivers nothing, even when it had finished its reading.
    worker.search(QStringLiteral("needle"));
    worker.cancel();
    const quint64 after = worker.search(QStringLiteral("snake"));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
    QCOMPARE(finished.at(1).at(0).toULongLong(), after);
    QCOMPARE(ids(resultOf(finished, 1)), QList<qint64>{3});
}

// A rollback journal makes a commit wait for every reader: the scan must not hold its read for
// longer than the window's busy timeout.
void tst_SearchWorker::aCommitGetsInDuringAScan()
{
    SearchLibrary lib;
    lib.fillLarge(3000);
    SearchWorker worker;
    worker.setIdleCloseMs(24 * 3600 * 1000);
    worker.setLibraryPath(lib.path);
    QSignalSpy finished(&worker, &SearchWorker::finished);
    QSignalSpy failed(&worker, &SearchWorker::failed);
    // The scan is held between two of its pieces, where it holds no lock, until the writes are done.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    int pieces = 0;
    worker.setBetweenPiecesHook([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (++pieces != 2)
            return;
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    worker.search(QStringLiteral("needle"));
    {
        std::unique_lock<std::mutex> lock(mutex);
        QVERIFY(changed.wait_for(lock, std::chrono::minutes(2), [&] { return held; }));
    }
    QVERIFY(finished.isEmpty());
    for (int i = 1; i <= 3; ++i) {
        try {
            DbTransaction trans(*lib.db);
            lib.db->execute(QStringLiteral("INSERT INTO CodeItems(ID, ParentID, Description, Code) "
                                           "VALUES(%1, 0, 'added', 'needle')")
                                .arg(1000000 + i));
            trans.commit();
        } catch (const TrovellaError& e) {
            QFAIL(qPrintable(QStringLiteral("write %1 failed: %2").arg(i).arg(e.description())));
        }
    }
    QCoreApplication::processEvents();
    QVERIFY(finished.isEmpty()); // still scanning: the writes came in meanwhile
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), 60000);
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(2).toString()));
    const auto result = resultOf(finished, 0);
    QVERIFY(!result.usedIndex);
    QVERIFY(result.hits.size() >= 30);
    worker.setBetweenPiecesHook({});
}

void tst_SearchWorker::letsTheFileGo()
{
    SearchLibrary lib;
    lib.fillSample();
    const DbConnectionPtr mine = lib.db;
    mine->close();
    lib.db.reset();
    QCOMPARE(SearchLibrary::descriptorsOn(lib.path), 0);
    {
        SearchWorker worker;
        worker.setIdleCloseMs(24 * 3600 * 1000);
        worker.setLibraryPath(lib.path);
        QSignalSpy finished(&worker, &SearchWorker::finished);
        worker.search(QStringLiteral("lookup"));
        QVERIFY(finished.wait(60000));
        QVERIFY(SearchLibrary::descriptorsOn(lib.path) > 0); // kept open for the next search
        worker.stop();
        QCOMPARE(SearchLibrary::descriptorsOn(lib.path), 0);
        // Compacting in place replaces the file: nothing of the worker's is left to hold the old one.
        DbConnection::compactInPlace(lib.path, lib.dir.filePath(QStringLiteral("scratch.mdb")));
        // A later search opens the new file; idle, the worker lets it go by itself.
        worker.setIdleCloseMs(0);
        worker.search(QStringLiteral("snake"));
        QVERIFY(finished.wait(60000));
        QCOMPARE(ids(resultOf(finished, 1)), QList<qint64>{3});
        QTRY_COMPARE_WITH_TIMEOUT(SearchLibrary::descriptorsOn(lib.path), 0, 60000);
        worker.setIdleCloseMs(24 * 3600 * 1000);
        worker.search(QStringLiteral("quotes"));
        QVERIFY(finished.wait(60000));
        QVERIFY(SearchLibrary::descriptorsOn(lib.path) > 0);
    } // destroyed
    QCOMPARE(SearchLibrary::descriptorsOn(lib.path), 0);
}

void tst_SearchWorker::aLockedLibraryIsWaitedFor_data()
{
    QTest::addColumn<QString>("lock");
    QTest::newRow("another program writes (BEGIN IMMEDIATE)") << "BEGIN IMMEDIATE";
    QTest::newRow("another program holds it all (BEGIN EXCLUSIVE)") << "BEGIN EXCLUSIVE";
}

void tst_SearchWorker::aLockedLibraryIsWaitedFor()
{
    QFETCH(QString, lock);
    SearchLibrary lib;
    lib.fillSample();
    SearchWorker worker;
    worker.setLibraryPath(lib.path);
    QSignalSpy finished(&worker, &SearchWorker::finished);
    QSignalSpy failed(&worker, &SearchWorker::failed);
    QSignalSpy waiting(&worker, &SearchWorker::waiting);
    lib.exec(lock);
    worker.search(QStringLiteral("lookup"));
    if (lock == QLatin1String("BEGIN IMMEDIATE")) {
        // A writer that has not committed yet leaves the library readable.
        QVERIFY(finished.wait(60000));
        QCOMPARE(ids(resultOf(finished, 0)), QList<qint64>{2});
        lib.exec(QStringLiteral("COMMIT"));
        QCOMPARE(failed.size(), 0);
        return;
    }
    QVERIFY(waiting.wait(60000));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(finished.size(), 0);
    lib.exec(QStringLiteral("COMMIT"));
    QVERIFY(finished.wait(60000)); // once it can be read, without a new search
    QCOMPARE(ids(resultOf(finished, 0)), QList<qint64>{2});
    QCOMPARE(failed.size(), 0);
}

void tst_SearchWorker::readsOnlyTheWindowsFile()
{
    SearchLibrary lib;
    lib.fillSample();
    SearchLibrary other;
    other.exec(
        QStringLiteral("INSERT INTO CodeItems(ID, ParentID, Description) VALUES(40, 0, 'Lookup two')"));
    SearchWorker worker;
    worker.setIdleCloseMs(0);
    worker.setLibrary(lib.path, fromDb(lib.db->fileIdentity()));
    QSignalSpy finished(&worker, &SearchWorker::finished);
    QSignalSpy failed(&worker, &SearchWorker::failed);
    // The library and its folder made read-only: reading needs neither.
    QVERIFY(QFile::setPermissions(lib.path, QFileDevice::ReadOwner));
    worker.search(QStringLiteral("lookup"));
    QVERIFY(finished.wait(60000));
    QCOMPARE(ids(resultOf(finished, 0)), QList<qint64>{2});
    QVERIFY(QFile::setPermissions(lib.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QTRY_COMPARE_WITH_TIMEOUT(SearchLibrary::descriptorsOn(lib.path), 1, 60000); // the worker let it go
    // Another file put in the library's place is not searched.
    const QString aside = lib.path + QStringLiteral(".aside");
    QVERIFY(QFile::rename(lib.path, aside));
    QVERIFY(QFile::copy(other.path, lib.path));
    worker.search(QStringLiteral("lookup"));
    QVERIFY(failed.wait(60000));
    QVERIFY2(failed.at(0).at(2).toString().contains(QStringLiteral("taken the place")),
             qPrintable(failed.at(0).at(2).toString()));
    QCOMPARE(finished.size(), 1);
}

void tst_SearchWorker::followsTheLibrary()
{
    SearchLibrary first;
    first.fillSample();
    SearchLibrary second;
    second.exec(
        QStringLiteral("INSERT INTO CodeItems(ID, ParentID, Description) VALUES(40, 0, 'Lookup two')"));
    SearchWorker worker;
    worker.setIdleCloseMs(24 * 3600 * 1000);
    QSignalSpy finished(&worker, &SearchWorker::finished);
    worker.search(QStringLiteral("lookup")); // no library yet: nothing
    QVERIFY(finished.wait(60000));
    QVERIFY(resultOf(finished, 0).hits.isEmpty());
    worker.setLibraryPath(first.path);
    worker.search(QStringLiteral("lookup"));
    QVERIFY(finished.wait(60000));
    QCOMPARE(ids(resultOf(finished, 1)), QList<qint64>{2});
    worker.setLibraryPath(second.path);
    worker.search(QStringLiteral("lookup"));
    QVERIFY(finished.wait(60000));
    QCOMPARE(ids(resultOf(finished, 2)), QList<qint64>{40});
    QCOMPARE(SearchLibrary::descriptorsOn(first.path), 1); // the test's own connection
}

QTEST_GUILESS_MAIN(tst_SearchWorker)
#include "tst_searchworker.moc"
