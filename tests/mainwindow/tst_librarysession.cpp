// The window's open library without the window: the open's steps, what a failed open leaves, and what
// is remembered of an open.

#include "MainWindowFixture.h"

#include "FileName.h"
#include "LibraryLock.h"
#include "LibrarySession.h"
#include "RecentLibraries.h"
#include "SettingsStore.h"

#include <QFile>
#include <QtTest>

class tst_LibrarySession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void openForUseRemembersOnlyWhatOpened_data();
    void openForUseRemembersOnlyWhatOpened();
};

void tst_LibrarySession::openForUseRemembersOnlyWhatOpened_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: the program's own empty library
    QTest::addColumn<bool>("opens");
    QTest::newRow("library") << QByteArray() << true;
    QTest::newRow("text file") << QByteArray("not a library\n") << false;
    QTest::newRow("empty file") << QByteArray("") << false;
    // The header of a database with a page count past its end: damaged, refused before any write.
    QTest::newRow("truncated database") << QByteArray("SQLite format 3\0", 16).append(84, '\x10') << false;
}

void tst_LibrarySession::openForUseRemembersOnlyWhatOpened()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, opens);
    ProgramFolder folder;
    const QString before = folder.path(QStringLiteral("before.mdb"));
    SettingsStore::writeText(QStringLiteral("LastDB"), before);
    RecentLibraries::add(before);

    QString path = folder.library;
    if (QTest::currentDataTag() != QByteArray("library")) {
        path = folder.path(QStringLiteral("other.mdb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    LibrarySession session;
    if (opens) {
        const LibrarySession::Opened opened = session.openForUse(path);
        QVERIFY(session.isOpen());
        QCOMPARE(session.openedPath(), path);
        QVERIFY(!opened.version.isEmpty());
        QCOMPARE(opened.repairFailure, QString());
        QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), FileName::toSetting(path));
        QCOMPARE(RecentLibraries::paths().value(0), path);
        session.close();
        session.release();
    } else {
        const QByteArray bytes = content;
        QVERIFY_THROWS_EXCEPTION(TrovellaError, session.openForUse(path));
        // Nothing of the file in use, nothing of it remembered, the file as it was.
        QVERIFY(!session.isOpen());
        QCOMPARE(session.openedPath(), QString());
        QVERIFY(!QFile::exists(LibraryLock::lockFileFor(path)));
        QCOMPARE(SettingsStore::readText(QStringLiteral("LastDB")), before);
        QCOMPARE(RecentLibraries::paths().value(0), before);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
}

QTEST_MAIN(tst_LibrarySession)
#include "tst_librarysession.moc"
