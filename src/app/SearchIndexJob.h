#pragma once

#include "LibraryFileIdentity.h"
#include "SearchIndexOutcome.h"

#include <QObject>
#include <QString>
#include <memory>

// Keeps the open library's search index built and current from a thread of its own (see
// SearchIndexBuild): started once the window shows its library, it checks the index, builds it when
// needed while the window is used, then looks every few seconds for what the window's commands left to
// it (a large import's items) and for an index that went wrong meanwhile. Stopped before the library
// is closed, compacted or replaced: it then no longer holds the file.
class SearchIndexJob : public QObject
{
    Q_OBJECT
public:
    using Outcome = SearchIndexOutcome;

    explicit SearchIndexJob(QObject* parent = nullptr);
    ~SearchIndexJob() override; // stop()

    // Starts on the library at path, of that identity (the window's file); a job running is stopped first.
    // checkFirst false: the caller has just checked (checkNow), the job only looks later.
    void start(const QString& path, const LibraryFileIdentity& identity, bool checkFirst = true);
    // Whether the library at path is small enough for checkNow to take a moment only (well under a
    // second): the window then runs it before it shows the library.
    static bool isSmall(const QString& path);
    // The check and build the job runs, here and now (SearchIndexBuild::run).
    static Outcome checkNow(const QString& path, const LibraryFileIdentity& identity);
    // Looks now instead of at the end of the pause (after a command that may have left items to it).
    void wake();
    // Gives up what runs (the library keeps what was committed, which is always consistent) and returns
    // when the thread has let the file go.
    void stop();
    bool isRunning() const;

    // How long the job waits between two looks at a current index (30 s unless set, or until woken).
    void setPollMs(int ms);

Q_SIGNALS:
    // A build runs: items read so far of total.
    void progress(qint64 done, qint64 total);
    // The outcome of a check or a build (Ready also after each catch-up that had anything to do).
    void outcome(const SearchIndexOutcome& outcome);

private:
    struct Shared;
    std::shared_ptr<Shared> d;
};
