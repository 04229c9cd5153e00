#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <utility>

namespace Faults {

struct ChildResult
{
    bool killed = false; // ended by a signal (SIGKILL from the shim or from us)
    int exitCode = -1;
    QString output;
};

inline QProcessEnvironment childEnvironment(const QList<std::pair<QString, QString>>& vars)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v :
         {"TROVELLA_FAULT", "TROVELLA_FAULT_TRACK", "TROVELLA_FAULT_END", "TROVELLA_FAULT_DROP_SYNC"})
        env.remove(QString::fromLatin1(v));
    for (const auto& [k, v] : vars)
        env.insert(k, v);
    return env;
}

// Runs the child to its end (or its death) and collects what it printed.
inline ChildResult runChild(const QStringList& args, const QList<std::pair<QString, QString>>& vars = {})
{
    QProcess p;
    p.setProcessEnvironment(childEnvironment(vars));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(FAULT_CHILD_PATH), args);
    ChildResult r;
    if (!p.waitForStarted(30000) || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.output = QStringLiteral("child did not finish: ") + p.errorString();
        return r;
    }
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return r;
}

} // namespace Faults
