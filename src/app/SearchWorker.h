#pragma once

#include "LibraryFileIdentity.h"
#include "LibrarySearch.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// Runs searches of a library in a thread of its own, on its own connection to the library file (a
// connection is used by one thread only), so that no key press waits for one. The latest search wins:
// starting one gives up the one running, and the answer of an older search never arrives.
//
// The connection only reads, and only the file the window opened (its identity, given with the path):
// a read-only library is searched, another program's write transaction does not keep the search out (a
// commit's moment of exclusive lock is waited for, as a reader waits, for as long as it lasts), and a
// file put in the library's place is never read.
//
// Its reads are short (the index answers in milliseconds; a scan of the texts reads in pieces of a
// few milliseconds), so a commit of the window's connection waits at most one piece; a search given
// up stops after the piece it is in. The connection is closed when the worker has been idle for
// IdleCloseMs, when the library changes, and by stop(): afterwards the file is not held at all.
class SearchWorker : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultLimit = 200;
    static constexpr int IdleCloseMs = 2000;

    // Whether userText holds anything to search for (a text of blanks answers nothing at once).
    static bool hasWords(const QString& userText);

    explicit SearchWorker(QObject* parent = nullptr);
    // stop()
    ~SearchWorker() override;

    // The library the next searches read; empty for none (a search then answers nothing at once).
    // A search running on another library is given up.
    void setLibraryPath(const QString& path);
    // The same, reading only the file of that identity (LibrarySession's openedIdentity).
    void setLibrary(const QString& path, const LibraryFileIdentity& identity);
    QString libraryPath() const;

    // Starts a search of userText (taken literally, see hasWords) and returns its number;
    // the one running is given up. An empty query answers at once with no hits, as every search
    // answers: through finished or failed, in this thread, by the event loop.
    quint64 search(const QString& userText, int limit = DefaultLimit);
    // Gives up the running search: nothing arrives for it.
    void cancel();
    // Gives up the running search, closes the connection and ends the thread; returns when the file is
    // no longer held. A later search starts again.
    void stop();

    // How long the connection stays open after a search (IdleCloseMs unless set); from the next search.
    void setIdleCloseMs(int ms);

    // The number of the latest search (0 before the first).
    quint64 generation() const;

    // For tests: called on the worker's thread between the pieces of every read (no lock held then).
    void setBetweenPiecesHook(std::function<void()> hook);

Q_SIGNALS:
    // The worker has begun reading for the search (its connection may be opening).
    void started(quint64 generation);
    void finished(quint64 generation, const QString& userText, const LibrarySearch::Result& result);
    // The library could not be read (locked by another program for long, gone, damaged): the
    // description says why, for the status bar.
    void failed(quint64 generation, const QString& userText, const QString& description);
    // Another program holds the library locked for longer than a moment: the search waits for it and
    // answers once the library can be read.
    void waiting(quint64 generation);

private:
    struct Shared;
    std::shared_ptr<Shared> d;
    void ensureThread();
    void deliver(quint64 generation, const QString& userText, const LibrarySearch::Result& result);
    void deliverFailure(quint64 generation, const QString& userText, const QString& description);
};

Q_DECLARE_METATYPE(LibrarySearch::Result)
