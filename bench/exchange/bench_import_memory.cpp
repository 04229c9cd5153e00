// Peak memory of an import against the size of its file's keys. Writes two exchange files of the same
// records, one with item and parent keys of 65,535 bytes and one with short keys, imports each in a
// process of its own (the main window's record loop into a new library, in one transaction) and prints
// each import's peak resident memory (the child's ru_maxrss) and the difference between them. The
// largest record of the long-key file is about 128 KiB, so the difference should stay a few MB, far
// from the file's size.
//
// A third import reads the long-key file through a device that cannot seek: the key map must then keep
// every key as text, which shows what holding the keys costs.
//
//   bench_import_memory [megabytes of the long-key file, default 1024] [folder for the files]

#include "CodeLibrary.h"
#include "Database.h"
#include "ExchangeFile.h"
#include "LibrarySchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int LongKeyBytes = 65535;

QString key(qint32 id, bool longKeys)
{
    const QString number = QString::number(id);
    if (!longKeys)
        return QStringLiteral("k") + number;
    return QString(LongKeyBytes - number.size(), QLatin1Char('k')) + number;
}

// Record i's parent is record i / 2 (the first one's is "0"): every key but the last half's is a
// parent of later records, so the map must be able to find them all.
void writeFile(const QString& path, qint32 records, bool longKeys)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    ExchangeWriter writer(file);
    writer.writeCount(records);
    ExchangeRecord record;
    for (qint32 i = 1; i <= records; ++i) {
        record.description = QStringLiteral("Item %1").arg(i);
        record.itemKey = key(i, longKeys);
        record.parentKey = i == 1 ? QStringLiteral("0") : key(i / 2, longKeys);
        record.code = QStringLiteral("x = %1;").arg(i);
        writer.writeRecord(record);
    }
    writer.flush();
}

// Reads a file as a pipe would give it: no size, no seeking.
class SequentialFile : public QIODevice
{
public:
    explicit SequentialFile(const QString& path) : m_file(path) {}
    bool open(OpenMode mode) override { return m_file.open(mode) && QIODevice::open(mode); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 size) override { return m_file.read(data, size); }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
};

void importIn(const QString& path, const QString& libraryPath, bool sequential)
{
    LibrarySchema::createEmptyLibrary(libraryPath);
    DbConnectionPtr db = DbConnection::open(libraryPath);
    QFile file(path);
    SequentialFile pipe(path);
    QIODevice& device = sequential ? static_cast<QIODevice&>(pipe) : file;
    if (!device.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const qint32 imported = CodeLibrary(db).importRecords(device, QStringLiteral("0")).imported;
    db->close();
    std::printf("    imported %d records\n", imported);
}

// Peak resident memory of the import in a child process, in KiB.
long childPeak(const QString& path, const QString& libraryPath, bool sequential)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        int argc = 1;
        char name[] = "bench_import_memory";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        try {
            importIn(path, libraryPath, sequential);
        } catch (...) {
            std::fprintf(stderr, "the import failed\n");
            std::fflush(stdout);
            _exit(1);
        }
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("the import of %s did not end well", qPrintable(path));
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-import-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/bench-import-XXXXXX"));
    if (!dir.isValid())
        qFatal("no folder for the files");
    // Two 65,535-byte keys and some 30 bytes more per record.
    const qint32 records = qint32(megabytes * 1024 * 1024 / (2 * LongKeyBytes + 40));
    const QString longFile = dir.filePath(QStringLiteral("long.trv"));
    const QString shortFile = dir.filePath(QStringLiteral("short.trv"));
    writeFile(longFile, records, true);
    writeFile(shortFile, records, false);
    std::printf("import memory: %d records; long-key file %lld bytes, short-key file %lld bytes\n", records,
                QFileInfo(longFile).size(), QFileInfo(shortFile).size());

    const long shortPeak = childPeak(shortFile, dir.filePath(QStringLiteral("a.mdb")), false);
    std::printf("  short keys:                      peak %8.1f MiB\n", shortPeak / 1024.0);
    const long longPeak = childPeak(longFile, dir.filePath(QStringLiteral("b.mdb")), false);
    std::printf("  long keys:                       peak %8.1f MiB\n", longPeak / 1024.0);
    const long keptPeak = childPeak(longFile, dir.filePath(QStringLiteral("c.mdb")), true);
    std::printf("  long keys, kept (cannot seek):   peak %8.1f MiB\n", keptPeak / 1024.0);
    std::printf("  long keys over short keys: %+.1f MiB (limit +64 MiB), ratio to limit %.2f\n",
                (longPeak - shortPeak) / 1024.0, (longPeak - shortPeak) / 1024.0 / 64.0);
    std::printf("  keys kept in memory would cost: %+.1f MiB\n", (keptPeak - shortPeak) / 1024.0);
    return 0;
}
