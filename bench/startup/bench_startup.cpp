// The program's start against the sqlite3 shell reading the tree's columns of the same file:
//   libraries of 10,000, 100,000 and 1,000,000 items in a random tree (each item's parent drawn from
//   the items before it), 500-byte code, notes and usage texts each, made once with SQL and kept in
//   bench-data/ beside this executable (the same files bench_model uses);
//   the program is build/trovella LIBRARY on the offscreen platform, timed from its start until it
//   reports the window shown, the tree filled and the event loop idle (TROVELLA_QUIT_WHEN_IDLE);
//   the limit is `sqlite3 LIBRARY "select ID, ParentID, Description from CodeItems" >/dev/null`;
//   per-item cost from 100,000 to 1,000,000 items; the program's peak memory (its VmHWM, from wait4).
// Run: build/bench_startup [--sizes 10000,100000] [--runs N]
//      build/bench_startup --files A.mdb,B.mdb [--runs N]
//   the second form times the start on the given libraries instead (e.g. bench_search's, whose search
//   index is ready or still to be built), each run on a fresh copy, so that the program's writes (the
//   index's background build) never change the file the next run starts from; the median against the
//   1 s the window may take to show.

#include "../TreeLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const ShellStatement = "select ID, ParentID, Description from CodeItems";

struct Run
{
    double ms = 0;     // until the program said it was idle, or the shell ended
    qint64 peakKb = 0; // the process's peak resident memory
};

// Runs argv; stops the clock when its standard output shows marker (or, for a null marker, at its end,
// its output going to /dev/null) and answers its peak memory from wait4.
Run runProcess(const QList<QByteArray>& argv, const char* marker)
{
    int out[2];
    if (pipe(out) != 0)
        qFatal("pipe");
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    QElapsedTimer t;
    t.start();
    const pid_t pid = fork();
    if (pid == 0) {
        // The shell writes to /dev/null, as on the command line; the program's one line comes back.
        dup2(marker ? out[1] : open("/dev/null", O_WRONLY), STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    Run run;
    QByteArray line;
    char buffer[65536];
    bool seen = marker == nullptr;
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (!seen) {
            line.append(buffer, n);
            if (line.contains(marker)) {
                run.ms = double(t.nsecsElapsed()) / 1e6;
                seen = true;
            }
        }
    }
    close(out[0]);
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    if (marker == nullptr)
        run.ms = double(t.nsecsElapsed()) / 1e6;
    if (!seen || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s did not finish as expected (status %d)", argv.first().constData(), status);
    run.peakKb = usage.ru_maxrss;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{10000, 100000, 1000000};
    QStringList files;
    int runs = 5;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& s : args[i + 1].split(QLatin1Char(',')))
                sizes << s.toInt();
        } else if (args[i] == QLatin1String("--files")) {
            files = args[i + 1].split(QLatin1Char(','));
        } else if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        }
    }
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        qFatal("the sqlite3 shell is needed (Debian package sqlite3)");

    // Settings, lock and runtime files of the benchmark's own; no backup at start, no compaction at exit.
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("config/Trovella"));
    QDir().mkpath(config);
    {
        QFile conf(config + QStringLiteral("/Trovella.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            qFatal("cannot write the settings");
        conf.write("[Settings]\nBackupAtStart=False\nCompactOnExit=False\nSaveFormLayout=False\n");
    }
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) // QT_QPA_PLATFORM=xcb under xvfb-run for a real server
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TROVELLA_QUIT_WHEN_IDLE", "1");

    if (!files.isEmpty()) {
        std::printf(
            "start until the window is shown with its tree filled and the program idle, against 1000 ms "
            "(median of %d, each on a fresh copy)\n",
            runs);
        const QString work = home.filePath(QStringLiteral("work.mdb"));
        for (const QString& file : files) {
            std::vector<double> times;
            for (int r = 0; r < runs; ++r) {
                QFile::remove(work);
                if (!QFile::copy(file, work))
                    qFatal("cannot copy %s", qPrintable(file));
                ::sync();
                times.push_back(
                    runProcess({QByteArray(TROVELLA_PROGRAM), QFile::encodeName(work)}, "trovella: idle").ms);
            }
            std::sort(times.begin(), times.end());
            const double median = times[times.size() / 2];
            std::printf("  %s: %.0f ms (%.0f..%.0f): ratio %.2f (target <= 1)\n", qPrintable(file), median,
                        times.front(), times.back(), median / 1000);
            std::fflush(stdout);
        }
        QFile::remove(work);
        return 0;
    }
    std::printf("start until the tree is filled and the program idle, against the sqlite3 shell reading "
                "\"%s\" (best of %d)\n",
                ShellStatement, runs);
    std::printf("%9s %12s %12s %8s %12s\n", "items", "program ms", "shell ms", "ratio", "peak MB");
    QList<double> perItem;
    for (int n : sizes) {
        const QByteArray path = QFile::encodeName(treeLibrary(n));
        Run best;
        best.ms = 1e30;
        double shell = 1e30;
        qint64 peak = 0;
        for (int r = 0; r < runs; ++r) {
            const Run program = runProcess({QByteArray(TROVELLA_PROGRAM), path}, "trovella: idle");
            best.ms = std::min(best.ms, program.ms);
            peak = std::max(peak, program.peakKb);
            shell =
                std::min(shell, runProcess({QFile::encodeName(sqlite3), path, ShellStatement}, nullptr).ms);
        }
        std::printf("%9d %12.1f %12.1f %8.2f %12.1f\n", n, best.ms, shell, best.ms / shell,
                    double(peak) / 1024);
        perItem << best.ms / n;
    }
    const qsizetype k100 = sizes.indexOf(100000);
    const qsizetype k1m = sizes.indexOf(1000000);
    if (k100 >= 0 && k1m >= 0)
        std::printf("per-item cost from 100,000 to 1,000,000 items: %.2fx\n", perItem[k1m] / perItem[k100]);
    return 0;
}
