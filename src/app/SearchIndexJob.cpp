#include "SearchIndexJob.h"

#include "SearchIndexBuild.h"
#include "StorageValues.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

struct SearchIndexJob::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool woken = false;
    std::atomic<bool> cancel{false};
    std::atomic<int> pollMs{30000};
    QThread* thread = nullptr;
};

SearchIndexJob::SearchIndexJob(QObject* parent) : QObject(parent), d(std::make_shared<Shared>())
{
    qRegisterMetaType<SearchIndexOutcome>();
}

SearchIndexJob::~SearchIndexJob()
{
    stop();
}

bool SearchIndexJob::isRunning() const
{
    return d->thread != nullptr;
}

void SearchIndexJob::setPollMs(int ms)
{
    d->pollMs = qMax(10, ms);
}

void SearchIndexJob::wake()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->woken = true;
    }
    d->wake.notify_all();
}

bool SearchIndexJob::isSmall(const QString& path)
{
    return SearchIndexBuild::isSmall(path);
}

SearchIndexJob::Outcome SearchIndexJob::checkNow(const QString& path, const LibraryFileIdentity& identity)
{
    return SearchIndexBuild::run(path, toDb(identity));
}

void SearchIndexJob::start(const QString& path, const LibraryFileIdentity& fileIdentity, bool checkFirst)
{
    const DbFileIdentity identity = toDb(fileIdentity);
    stop();
    d->stopping = false;
    d->cancel = false;
    const std::shared_ptr<Shared> shared = d;
    QPointer<SearchIndexJob> self(this);
    d->woken = false;
    d->thread = QThread::create([shared, self, path, identity, checkFirst] {
        const auto cancelled = [&] { return shared->cancel.load(); };
        auto report = [&](const SearchIndexBuild::Outcome& o) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, shared, o] {
                    if (self && !shared->cancel.load())
                        Q_EMIT self->outcome(o);
                },
                Qt::QueuedConnection);
        };
        qint64 lastReported = -1;
        const auto progress = [&](qint64 done, qint64 total) {
            // A few hundred signals for a whole build, not one for each piece.
            if (total > 0 && lastReported >= 0 && (done - lastReported) * 200 < total && done != total)
                return;
            lastReported = done;
            QMetaObject::invokeMethod(
                self.data(),
                [self, shared, done, total] {
                    if (self && !shared->cancel.load())
                        Q_EMIT self->progress(done, total);
                },
                Qt::QueuedConnection);
        };
        // Read before the first check: what another program writes while that check or build runs is
        // looked for again afterwards.
        qint64 counter = SearchIndexBuild::changeCounter(path);
        SearchIndexBuild::Outcome last;
        if (checkFirst) {
            last = SearchIndexBuild::run(path, identity, progress, cancelled);
            if (last.kind != SearchIndexBuild::Outcome::Cancelled)
                report(last);
        }
        // Another program that drops or changes the index's tables changes the schema: looked at every
        // SchemaLookMs, so that what it broke is made again within moments (the program's own writes
        // fail while the triggers' table is missing).
        constexpr int SchemaLookMs = 2000;
        qint64 schema = SearchIndexBuild::schemaVersion(path);
        // Another program's changes to the items are noted by nothing: when the file changed since the
        // last full check (the window's own commits change it too), the items are compared with the
        // index's fingerprints of them, at most a fifth of the time, so that a large library's check
        // does not run without pause while the window saves typed text.
        QElapsedTimer sinceFull;
        sinceFull.start();
        qint64 fullMs = 0;
        qint64 waited = 0;
        for (;;) {
            bool periodic = false;
            {
                std::unique_lock<std::mutex> lock(shared->mutex);
                const int pause = qMin(SchemaLookMs, shared->pollMs.load());
                const bool woken = shared->wake.wait_for(lock, std::chrono::milliseconds(pause),
                                                         [&] { return shared->stopping || shared->woken; });
                if (shared->stopping)
                    return;
                shared->woken = false;
                waited += pause;
                periodic = !woken && waited >= shared->pollMs.load();
                if (!woken && waited < shared->pollMs.load()) {
                    lock.unlock();
                    const qint64 now = SearchIndexBuild::schemaVersion(path);
                    const bool written =
                        SearchIndexBuild::changeCounter(path) != counter && sinceFull.elapsed() >= 4 * fullMs;
                    if (now == schema && !written)
                        continue;
                    periodic = written;
                    if (now != schema)
                        last.kind = SearchIndexBuild::Outcome::Ready; // look again, whatever happened before
                    schema = now;
                }
                waited = 0;
            }
            // A build that could not run is tried again at the next start, or when the library changed
            // in a way the poll sees (the index made ready by another instance is simply used).
            if (last.kind != SearchIndexBuild::Outcome::Ready)
                continue;
            const qint64 counterNow = SearchIndexBuild::changeCounter(path);
            const bool full = periodic && counterNow != counter;
            QElapsedTimer took;
            took.start();
            const SearchIndexBuild::Outcome now =
                SearchIndexBuild::run(path, identity, progress, cancelled,
                                      full ? SearchIndexBuild::Check::Full : SearchIndexBuild::Check::Quick);
            if (now.kind == SearchIndexBuild::Outcome::Cancelled)
                return;
            if (now.kind != SearchIndexBuild::Outcome::Ready || now.built || now.indexed > 0 || now.repaired)
                report(now);
            last = now;
            schema = SearchIndexBuild::schemaVersion(path);
            if (full || counter < 0) {
                counter = SearchIndexBuild::changeCounter(path);
                fullMs = took.elapsed();
                sinceFull.restart();
            }
        }
    });
    d->thread->setObjectName(QStringLiteral("search index"));
    d->thread->start(QThread::LowPriority);
}

void SearchIndexJob::stop()
{
    if (!d->thread)
        return;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
    }
    d->cancel = true;
    d->wake.notify_all();
    d->thread->wait();
    delete d->thread;
    d->thread = nullptr;
}
