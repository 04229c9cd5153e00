// Storing and exporting a 500 MB file through CFileObject, against `cp` + `sync` of the same file, in the
// same run. Each direction runs in a child process of its own, which also reports its peak memory above what
// it held before the transfer.

#include "CFileObject.h"
#include "LibrarySchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// The LL suffix makes the product a 64-bit one: 524,288,000 bytes.
constexpr qint64 FileSize = 500LL * 1024 * 1024;

// VmRSS or VmHWM of this process in KiB.
qint64 statusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The key includes its colon. For "VmRSS:", a line such as "VmRSS:   40000 kB" is cut after
    // the key, trimmed and split at the blank, which leaves 40000. Without a matching line the
    // result is -1.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The child: one transfer, then "seconds peak-KiB-above-baseline".
int runChild(const QString& what, const QString& library, const QString& file)
{
    auto db = DbConnection::open(library);
    // Taken with the library already open, so what the connection holds by then is part of the
    // baseline.
    const qint64 base = statusKiB("VmRSS:");
    QElapsedTimer t;
    t.start();
    if (what == QLatin1String("store")) {
        CFileObject f;
        f.Initialise(db, QString());
        // The export branch asks for the object with key 1, so it needs a library in which the
        // store has put its file as the first object.
        f.setCodeID(QStringLiteral("1"));
        f.setStoredFile(file);
        f.Commit();
    } else {
        CFileObject f;
        f.Initialise(db, QStringLiteral("1"));
        f.SaveToFile(file);
    }
    const double seconds = t.elapsed() / 1000.0;
    // VmHWM is the highest value since the process began, which is why each transfer needs its own
    // process. A baseline of 40,000 KiB and a peak of 52,288 print 12288. child() parses this
    // line, so nothing else may go to standard output.
    std::printf("%.3f %lld\n", seconds, statusKiB("VmHWM:") - base);
    return 0;
}

double timeCommand(const QString& program, const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    // execute() waits for the program and gives a negative value when it cannot start or crashes,
    // so one test covers these and a failing exit code.
    if (QProcess::execute(program, args) != 0)
        qFatal("%s failed", qPrintable(program));
    return t.elapsed() / 1000.0;
}

std::pair<double, double> child(const QString& what, const QString& library, const QString& file)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), what, library, file});
    // -1 switches off the default limit of 30 seconds, which a slow disk could exceed.
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("child %s failed: %s", qPrintable(what), p.readAllStandardError().constData());
    const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
    // The output "1.234 12288" becomes 1.234 seconds and 12.0 MiB.
    return {out.value(0).toDouble(), out.value(1).toDouble() / 1024.0};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Five arguments are the program, --child and its three values. Tested before anything is set
    // up, so a child never makes a source file of its own.
    if (args.size() == 5 && args[1] == QLatin1String("--child"))
        return runChild(args[2], args[3], args[4]);

    // Source, copies and library all lie under the current folder, so start the program on the
    // disk to be measured.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench_files-XXXXXX"));
    const QString source = dir.filePath(QStringLiteral("source.bin"));
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(source));
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 x = 12345;
        // The size must be a multiple of the 1 MiB block, here 500 of them; otherwise the file
        // would come out longer than FileSize and the check at the end would fail.
        for (qint64 written = 0; written < FileSize; written += block.size()) {
            for (int i = 0; i < block.size(); ++i) {
                // Unsigned arithmetic wraps at 32 bits. The fixed start value gives the same file
                // in each run, and the top byte is taken because the low bits of such a generator
                // repeat quickly.
                x = x * 1664525u + 1013904223u;
                block[i] = char(x >> 24);
            }
            f.write(block);
        }
    }
    // Puts the source on disk first, so that writing it back does not fall into the first timed
    // copy.
    QProcess::execute(QStringLiteral("sync"), {source});

    const QString library = dir.filePath(QStringLiteral("Trovella.mdb"));

    // The machines are noisy: each figure is the best of three rounds.
    double cpSync = 1e9, store = 1e9, cp = 1e9, exportSeconds = 1e9, storeMiB = 0, exportMiB = 0;
    for (int round = 0; round < 3; ++round) {
        const QString copy = dir.filePath(QStringLiteral("copy.bin"));
        const QString out = dir.filePath(QStringLiteral("out.bin"));
        QFile::remove(copy);
        QFile::remove(out);
        QFile::remove(library);
        LibrarySchema::createEmptyLibrary(library);
        // The shell gets the paths as $0 and $1, so blanks in them do no harm. With && a failed cp
        // also fails the command and ends the run.
        cpSync =
            std::min(cpSync, timeCommand(QStringLiteral("sh"),
                                         {QStringLiteral("-c"),
                                          QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), source, copy}));
        const auto [s, sMiB] = child(QStringLiteral("store"), library, source);
        store = std::min(store, s);
        // Times keep the best round, but memory keeps the worst one.
        storeMiB = std::max(storeMiB, sMiB);
        QFile::remove(copy);
        // The export flushes its file before it takes the old one's place, as cp + sync does.
        cp = std::min(cp, timeCommand(QStringLiteral("sh"),
                                      {QStringLiteral("-c"),
                                       QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), source, copy}));
        // Reads what this round's store has put into the library, so the two children cannot
        // change places.
        const auto [e, eMiB] = child(QStringLiteral("export"), library, out);
        exportSeconds = std::min(exportSeconds, e);
        exportMiB = std::max(exportMiB, eMiB);
    }

    // Looks at the file of the last round, and at its size only.
    if (QFileInfo(dir.filePath(QStringLiteral("out.bin"))).size() != FileSize)
        qFatal("the exported file has the wrong size");
    std::printf(
        "bench_files: store %.2f s vs cp+sync %.2f s, ratio %.2f (target <= 2); peak memory +%.1f MiB\n",
        store, cpSync, store / cpSync, storeMiB);
    std::printf(
        "bench_files: export %.2f s vs cp+sync %.2f s, ratio %.2f (target <= 1.5); peak memory +%.1f MiB "
        "(target < 64)\n",
        exportSeconds, cp, exportSeconds / cp, exportMiB);
    return 0;
}
