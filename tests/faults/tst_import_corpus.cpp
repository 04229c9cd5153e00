// Every file of the import fuzzer's corpus through the whole import, with the normal compiler, on every
// test run: the seeds and every input that once broke a rule stay checked.

#include "ImportHarness.h"
#include "TestEnvironment.h"

#include <QDirIterator>
#include <QtTest>

class tst_import_corpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { isolateUserFolders(); }

    void corpusFile_data()
    {
        QTest::addColumn<QString>("path");
        QDirIterator it(QStringLiteral(TROVELLA_IMPORT_CORPUS_DIR), QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
        }
    }

    // The harness aborts the process when a rule is broken; here it only has to come back.
    void corpusFile()
    {
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const ImportHarness::Outcome outcome = ImportHarness::run(f.readAll());
        qInfo("%s", outcome.refused ? qPrintable(QStringLiteral("refused: ") + outcome.error)
                                    : qPrintable(QStringLiteral("imported %1").arg(outcome.imported)));
    }

    // The seeds that pin the import's own rules.
    void knownOutcomes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("imported");
        QTest::newRow("a parent named before it is read") << "parent-later" << true << 0;
        QTest::newRow("an item that is its own parent") << "self-parent" << true << 0;
        QTest::newRow("an item key twice") << "duplicate-key" << true << 0;
        QTest::newRow("texts past 32768 bytes stay whole") << "long-texts" << false << 2;
        QTest::newRow("thirty levels") << "deep-chain" << false << 30;
        QTest::newRow("the first record's parent is ignored") << "first-names-missing-parent" << false << 2;
        QTest::newRow("texts holding NUL characters") << "nul-in-texts" << false << 1;
    }

    void knownOutcomes()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QFETCH(int, imported);
        QFile f(QStringLiteral(TROVELLA_IMPORT_CORPUS_DIR "/") + name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const ImportHarness::Outcome outcome = ImportHarness::run(f.readAll());
        QCOMPARE(outcome.refused, refused);
        if (!refused)
            QCOMPARE(outcome.imported, imported);
    }
};

QTEST_GUILESS_MAIN(tst_import_corpus)
#include "tst_import_corpus.moc"
