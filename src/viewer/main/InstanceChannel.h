#pragma once
// One Viewer per user: the first instance listens on a local socket in the user's runtime folder,
// a later start finds it there and hands its request over instead of opening a second window.
//
// Frame from the sender: request kind and payload size (32-bit little-endian each), then the
// payload, the 52 bytes of a TStartupRequest. The receiver answers one byte once its handler has
// run (1) or when it ignored the frame (0). Requests that arrive before the handler is set wait.
#include "StartupRequest.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace vx::viewer {

// The socket of this user's Viewer: in XDG_RUNTIME_DIR, or when that is unset in a folder of mode
// 0700 under the temporary folder that belongs to the user. Empty (with the reason) when no safe
// folder can be had.
QString instanceSocketPath(QString* error = nullptr);

QByteArray startupFrame(quint32 kind, const QByteArray& payload);

enum class SendResult { Answered, NoAnswer, NotRunning };
// Sends one request and waits at most timeoutMs for the answer.
SendResult sendStartupRequest(const QString& socketPath, quint32 kind, const TStartupRequest& request,
                              int timeoutMs = 10000);

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,   // this process listens now
        Running, // another instance answers (or won the race)
        Failed,  // no socket could be set up; the program may run without the hand-over
    };
    using Handler = std::function<void(quint32 kind, const TStartupRequest& request)>;

    explicit InstanceChannel(QString socketPath, QObject* parent = nullptr);
    ~InstanceChannel() override;

    QString socketPath() const { return m_path; }
    // Whether an instance accepts connections on the socket.
    static bool instanceAnswers(const QString& socketPath);

    // Look for a running instance, and once more after lookDelayMs (events keep running); when none
    // answers, take the socket under a lock file. A socket left by a killed instance (connection
    // refused) is removed first; listening is the lock, so of two starts at once only one wins.
    Claim claim(int lookDelayMs = 250);
    bool listening() const;

    // Receives the requests; ones that came before are handled now.
    void setHandler(Handler handler);
    // Stops listening (the socket file goes) and drops the requests that wait unhandled: a program
    // whose window has closed answers no later start.
    void release();
    // A connection that sends no complete frame is dropped after this long.
    void setReadTimeout(int ms) { m_readTimeoutMs = ms; }

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void handle(QLocalSocket* socket, quint32 kind, const TStartupRequest& request);
    static void answer(QLocalSocket* socket, char byte);

    QString m_path;
    QLocalServer* m_server = nullptr;
    Handler m_handler;
    struct Waiting {
        QPointer<QLocalSocket> socket; // gone when its sender hung up meanwhile
        quint32 kind;
        TStartupRequest request;
    };
    QList<Waiting> m_waiting;
    int m_readTimeoutMs = 10000;
};

} // namespace vx::viewer
