#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;
class QTimer;

// The per-user channel between starts of the program: one instance holds the lock and listens; a
// second start, a command line or the quick-find shortcut sends it one request and reads its answer.
//
// Both live in a folder of the user's own: $XDG_RUNTIME_DIR/trovella, or /tmp/trovella-UID when there
// is no runtime folder (or its path is too long for a socket's name). The folder is made 0700 and used
// only while it is a real folder owned by the user with no access for others; the peer of every
// connection must be the same user (SO_PEERCRED), on both ends. Nothing another user made is trusted.
//
// The protocol: one JSON object per line, UTF-8, each with "v" (the protocol's version). A request
// has "cmd". The instance answers every request at once with {"state":"received"}; when the request
// has to wait for the window (a dialog is open) it sends {"state":"pending"}; its last line has "ok"
// (true or false) and, when false, "error" (a sentence) and "reason" ("busy", "notHeld", "refused",
// "version", "closing", "failed"). After "pending" the client may send {"cmd":"cancel"}, answered
// either by the request's own answer (it was done meanwhile) or by {"ok":false,"reason":"busy"} (it
// was dropped and nothing was done).
namespace Channel {

constexpr int ProtocolVersion = 1;

struct Place
{
    QString folder;   // empty: no folder of the user's own could be had; see `problem`
    QString lockPath; // folder + "/trovella.lock"
    QString socketPath;
    QString problem; // why there is no place, one sentence
};
// Finds (and makes when missing) the user's own folder. base overrides the runtime folder (tests).
Place place(const QString& lockName = QStringLiteral("trovella.lock"), const QString& base = QString());

// Whether the peer of a connected local socket is this user.
bool peerIsThisUser(QLocalSocket& socket);

// The answer that a request waiting for the window gets in the end. The server keeps it until
// answered; answering after the client left does nothing.
class Reply
{
public:
    Reply() = default;
    void send(const QJsonObject& answer) const;
    // Whether the client still waits (it has neither left nor cancelled).
    bool waiting() const;
    // The client sent "cancel"; answered already.
    bool cancelled() const;
    // Tells the client that the request waits (a dialog is open); once.
    void pending() const;

private:
    friend class Server;
    struct State;
    std::shared_ptr<State> d;
};

QJsonObject answerOk(const QJsonObject& fields = {});
QJsonObject answerFailed(const QString& reason, const QString& error);

class Server : public QObject
{
    Q_OBJECT

public:
    explicit Server(QObject* parent = nullptr);
    ~Server() override;
    // Listens at path; a socket file left there by a crashed instance is replaced (only the holder of
    // the instance lock calls it). Checks every few seconds that it still listens, and listens again.
    bool listen(const QString& path);
    void close();

    // Connections served at once; more are closed at once.
    static constexpr int MaxConnections = 32;
    // A connection that has not sent its whole request within this time is closed.
    static constexpr int IdleTimeoutMs = 3000;
    static constexpr qint64 MaxRequestBytes = 256 * 1024;

Q_SIGNALS:
    // One request of this user; the receiver answers through reply, now or later.
    void requestReceived(const QJsonObject& request, const Channel::Reply& reply);

private:
    void accept();
    void check();
    QLocalServer* m_server = nullptr;
    QTimer* m_watch = nullptr;
    QString m_path;
    int m_connections = 0;
};

// The client: sends request to the instance listening at socketPath and answers its answer, or
// nothing when nobody answered (no instance, or one that closed the connection). waitMs bounds the
// wait once the instance said the request is pending; then the request is cancelled (its answer is the
// instance's answer to the cancel).
std::optional<QJsonObject> send(const QString& socketPath, QJsonObject request, int waitMs = 10000);

// For a start of the program: the lock when this is the only instance; else the running instance's
// answer to request. It retries while another instance holds the lock and does not answer (it is
// starting or closing) until that one answers or is gone, at most giveUpMs.
struct Contact
{
    bool own = false;                  // this process holds the lock now
    std::optional<QJsonObject> answer; // the running instance's answer, when !own
};
Contact contact(QLockFile& lock, const QString& socketPath, const QJsonObject& request, int giveUpMs = 60000,
                int waitMs = 10000);

} // namespace Channel
