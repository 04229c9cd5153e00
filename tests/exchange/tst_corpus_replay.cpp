// Replays every file of the exchange reader's fuzz corpus, so what the fuzzer once found stays fixed
// without needing clang.

#include "ExchangeReaderHarness.h"

#include <QDir>
#include <QFile>
#include <QTest>

class tst_CorpusReplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replay_data();
    void replay();
};

void tst_CorpusReplay::replay_data()
{
    QTest::addColumn<QString>("path");
    const QDir corpus(QStringLiteral(TROVELLA_FUZZ_CORPUS_DIR));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), qPrintable(corpus.path()));
    for (const QString& file : files)
        QTest::newRow(qPrintable(file)) << corpus.filePath(file);
}

void tst_CorpusReplay::replay()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The harness aborts on a broken rule; a clean refusal or a clean read both pass.
    const ExchangeReaderHarness::Outcome outcome = ExchangeReaderHarness::run(file.readAll());
    if (outcome.refused)
        QVERIFY(!outcome.error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_CorpusReplay)
#include "tst_corpus_replay.moc"
