/*
 * Hands searches from the calling thread to one worker thread and brings each answer back through
 * the event loop. A search takes a new number from a shared counter; the worker compares the
 * number its request carries with that counter before it reads, between pieces and once more at
 * delivery, so an overtaken search falls silent wherever it has got to. One mutex and condition
 * variable guard the single request slot and the stop flag. The thread starts with the first
 * search that has something to read, and stop() joins it.
 */
#include "SearchWorker.h"

#include "SearchReader.h"
#include "SearchText.h"
#include "StorageValues.h"
#include "TrovellaError.h"

#include <QPointer>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sqlite3.h>

namespace {

// Carries copies of the library's path and identity, so the worker never reads the fields that
// belong to the main thread.
struct Request
{
    quint64 generation = 0;
    QString path;
    LibraryFileIdentity identity;
    QString text;
    int limit = SearchWorker::DefaultLimit;
};

// A library locked for longer than the connection's busy timeout (a long import's commit) is tried
// again until it can be read or the search is given up; after this many tries the window is told that
// the search waits.
constexpr int QuietBusyAttempts = 2;

} // namespace

struct SearchWorker::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Request> request; // the one waiting; a newer one replaces it
    bool stopping = false;
    // Atomic because the worker compares it between pieces without taking the mutex.
    std::atomic<quint64> latest{0};
    // The running read's counterpart of stopping, which only the wait looks at, under the mutex.
    std::atomic<bool> quit{false};
    std::atomic<int> idleCloseMs{SearchWorker::IdleCloseMs};
    QString path; // main thread only
    LibraryFileIdentity identity;
    QThread* thread = nullptr;
    // Apart from mutex, so that a slow hook does not hold up search() or cancel().
    std::mutex hookMutex;
    std::function<void()> betweenPieces;
};

SearchWorker::SearchWorker(QObject* parent) : QObject(parent), d(std::make_shared<Shared>())
{
    qRegisterMetaType<LibrarySearch::Result>();
}

SearchWorker::~SearchWorker()
{
    stop();
}

bool SearchWorker::hasWords(const QString& userText)
{
    return !SearchText::parseQuery(userText).isEmpty();
}

void SearchWorker::setLibraryPath(const QString& path)
{
    setLibrary(path, {});
}

// Setting the same library again leaves a running search alone. On a change the old connection is
// not closed here: the worker closes it at the next request for another file, or when its idle
// time runs out.
void SearchWorker::setLibrary(const QString& path, const LibraryFileIdentity& identity)
{
    if (path == d->path && identity == d->identity)
        return;
    d->path = path;
    d->identity = identity;
    cancel();
}

// Waits for a hook call in progress, so the former hook no longer runs once this returns.
void SearchWorker::setBetweenPiecesHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(d->hookMutex);
    d->betweenPieces = std::move(hook);
}

QString SearchWorker::libraryPath() const
{
    return d->path;
}

void SearchWorker::setIdleCloseMs(int ms)
{
    // With 0 the connection closes as soon as the worker finds no request waiting.
    d->idleCloseMs = qMax(0, ms);
}

quint64 SearchWorker::generation() const
{
    return d->latest.load();
}

void SearchWorker::cancel()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->request.reset();
    // Silences the running search and answers already queued: with search 4 running this makes 5,
    // and whatever arrives for 4 no longer matches.
    ++d->latest;
}

quint64 SearchWorker::search(const QString& userText, int limit)
{
    quint64 generation;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Taken before the text is looked at, so that an empty query also gives up the running
        // search.
        generation = ++d->latest;
        d->request.reset();
    }
    if (d->path.isEmpty() || SearchText::parseQuery(userText).isEmpty()) {
        deliver(generation, userText, {});
        return generation;
    }
    ensureThread();
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->request = Request{generation, d->path, d->identity, userText, limit};
    }
    d->wake.notify_one();
    return generation;
}

// Called from both threads. Being queued, the signal comes in this object's thread, and after
// search() has returned the number it belongs to.
void SearchWorker::deliver(quint64 generation, const QString& userText, const LibrarySearch::Result& result)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, userText, result] {
            // Compared again here because a newer search may have begun while the call sat in the
            // queue.
            if (generation == d->latest.load())
                Q_EMIT finished(generation, userText, result);
        },
        Qt::QueuedConnection);
}

void SearchWorker::deliverFailure(quint64 generation, const QString& userText, const QString& description)
{
    QMetaObject::invokeMethod(
        this,
        [this, generation, userText, description] {
            if (generation == d->latest.load())
                Q_EMIT failed(generation, userText, description);
        },
        Qt::QueuedConnection);
}

void SearchWorker::ensureThread()
{
    if (d->thread)
        return;
    // No thread exists at this point, so no lock is needed. A former stop() left both flags set,
    // and the new thread would end at its first wait.
    d->quit = false;
    d->stopping = false;
    const std::shared_ptr<Shared> shared = d;
    // Using this in the thread is sound because the destructor's stop() joins it first.
    d->thread = QThread::create([this, shared] {
        SearchReader::Handle db;
        QString openPath;
        LibraryFileIdentity openIdentity;
        auto close = [&] {
            db.reset();
            openPath.clear();
        };
        for (;;) {
            Request r;
            {
                std::unique_lock<std::mutex> lock(shared->mutex);
                const auto ready = [&] { return shared->stopping || shared->request.has_value(); };
                if (db) {
                    // Idle for a while: let the file go until the next search.
                    if (!shared->wake.wait_for(lock, std::chrono::milliseconds(shared->idleCloseMs.load()),
                                               ready)) {
                        // Closing the file must not keep search() or cancel() waiting for the
                        // mutex. With db empty, the next round waits without a time limit.
                        lock.unlock();
                        close();
                        continue;
                    }
                } else {
                    shared->wake.wait(lock, ready);
                }
                if (shared->stopping)
                    break;
                r = *shared->request;
                shared->request.reset();
            }
            const auto givenUp = [&] { return shared->quit.load() || shared->latest.load() != r.generation; };
            if (givenUp())
                continue;
            const auto betweenPieces = [&] {
                {
                    std::lock_guard<std::mutex> lock(shared->hookMutex);
                    if (shared->betweenPieces)
                        shared->betweenPieces();
                }
                return givenUp();
            };
            // The identity counts too: another file may now lie at the same path.
            if (db && (openPath != r.path || openIdentity != r.identity))
                close();
            const quint64 generation = r.generation;
            QMetaObject::invokeMethod(
                this,
                [this, shared, generation] {
                    if (generation == shared->latest.load())
                        Q_EMIT started(generation);
                },
                Qt::QueuedConnection);
            for (int attempt = 1;; ++attempt) {
                try {
                    if (!db) {
                        db = SearchReader::open(r.path, toDb(r.identity));
                        openPath = r.path;
                        openIdentity = r.identity;
                    }
                    SearchIndex index(db.get());
                    const auto result = index.find(SearchText::parseQuery(r.text), r.limit, betweenPieces);
                    // Asked once more, since the search may have been overtaken after its last
                    // piece.
                    if (!result.cancelled && !givenUp())
                        deliver(r.generation, r.text, result);
                    break;
                } catch (const TrovellaError& e) {
                    // Busy: another connection's commit outlasted the busy timeout; the connection is
                    // sound, and the search waits as any reader would.
                    const bool busy = SearchReader::isBusy(e);
                    // After any other error the connection is not trusted again; the next search
                    // opens a new one.
                    if (!busy)
                        close();
                    if (givenUp())
                        break;
                    if (busy) {
                        // Equality, not "at least", so the window is told once: try 1 is silent,
                        // try 2 reports, later ones are silent again.
                        if (attempt == QuietBusyAttempts)
                            QMetaObject::invokeMethod(
                                this,
                                [this, shared, generation] {
                                    if (generation == shared->latest.load())
                                        Q_EMIT waiting(generation);
                                },
                                Qt::QueuedConnection);
                        continue;
                    }
                    deliverFailure(r.generation, r.text, e.description());
                    break;
                } catch (const std::exception& e) {
                    // An exception leaving the thread's function would end the program.
                    close();
                    deliverFailure(r.generation, r.text, QString::fromLocal8Bit(e.what()));
                    break;
                }
            }
        }
        // Closed on the thread that used it, before the wait in stop() returns.
        close();
    });
    d->thread->setObjectName(QStringLiteral("search"));
    d->thread->start();
}

void SearchWorker::stop()
{
    if (!d->thread)
        return;
    {
        // Set under the mutex, or the worker could test the flag, miss the notification and sleep
        // on. The lock must be gone before the join below, as the worker needs it to leave its
        // wait.
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
        d->request.reset();
        ++d->latest;
    }
    d->quit = true;
    d->wake.notify_one();
    d->thread->wait();
    delete d->thread;
    d->thread = nullptr;
}
