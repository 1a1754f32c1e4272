/*
 * Carries a later start's request to the first running Viewer over a local socket. The sender
 * frames the request with startupFrame() and waits in sendStartupRequest() for one answer byte.
 * The receiver, once claim() wins the InstanceLock, accepts connections in onNewConnection() and
 * assembles each frame in onReadyRead(). It then runs the handler, or parks the request in
 * m_waiting until setHandler() supplies one. A "vxDone" property marks a socket whose frame has
 * been consumed, and release() closes the server and aborts the parked sockets.
 */
#include "InstanceChannel.h"

#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtEndian>

namespace vx::viewer {

namespace {

constexpr int kHeaderSize = 8;
const char kSocketName[] = "varnex-viewer";

} // namespace

QString instanceSocketPath(QString* error) {
    return vx::instanceSocketPath(QLatin1String(kSocketName), error);
}

// For example, kind 3 with the 52-byte payload gives 03 00 00 00 34 00 00 00, followed by the
// payload.
QByteArray startupFrame(quint32 kind, const QByteArray& payload) {
    QByteArray out(kHeaderSize, '\0');
    qToLittleEndian<quint32>(kind, out.data());
    qToLittleEndian<quint32>(quint32(payload.size()), out.data() + 4);
    return out + payload;
}

SendResult sendStartupRequest(const QString& socketPath, quint32 kind, const TStartupRequest& request, int timeoutMs) {
    // One deadline covers connecting, writing and reading, and connecting gets at most 2000 ms of
    // it. Only a failed connect means NotRunning, and any byte counts as Answered, including a 0
    // for an ignored frame.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(std::min<qint64>(deadline.remainingTime(), 2000))))
        return SendResult::NotRunning;
    socket.write(startupFrame(kind, request.toBytes()));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return SendResult::NoAnswer;
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return SendResult::NoAnswer;
    }
    return SendResult::Answered;
}

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), m_path(std::move(socketPath)) {}

InstanceChannel::~InstanceChannel() {
    if (m_server)
        m_server->close(); // removes the socket file
}

bool InstanceChannel::instanceAnswers(const QString& socketPath) {
    return InstanceLock::instanceAnswers(socketPath);
}

bool InstanceChannel::listening() const {
    return m_server && m_server->isListening();
}

InstanceChannel::Claim InstanceChannel::claim(int lookDelayMs) {
    // The lock is parented to the channel, so on First it stays alive with the server it owns; the
    // other outcomes delete it.
    auto* lock = new InstanceLock(m_path, this);
    switch (lock->claim(lookDelayMs)) {
    case InstanceLock::Claim::First:
        break;
    case InstanceLock::Claim::Running:
        delete lock;
        return Claim::Running;
    case InstanceLock::Claim::Failed:
        delete lock;
        return Claim::Failed;
    }
    m_server = lock->server();
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    return Claim::First;
}

void InstanceChannel::release() {
    m_handler = {};
    if (m_server) {
        m_server->close(); // removes the socket file
        m_server = nullptr;
    }
    // Their senders see no answer rather than a request taken and never carried out.
    for (const Waiting& w : std::exchange(m_waiting, {}))
        if (w.socket)
            w.socket->abort();
}

void InstanceChannel::setHandler(Handler handler) {
    m_handler = std::move(handler);
    // The list is taken out before the loop, so it is already empty while the handlers run.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& w : waiting)
        handle(w.socket, w.kind, w.request);
}

void InstanceChannel::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        // A connection with no complete frame is dropped after m_readTimeoutMs, unless its request
        // sits in m_waiting.
        QTimer::singleShot(m_readTimeoutMs, this, [this, guard] {
            if (!guard)
                return;
            for (const Waiting& w : m_waiting)
                if (w.socket == guard)
                    return; // complete, waiting for the handler
            guard->abort();
        });
        // Bytes may have arrived before readyRead was connected, so they are read now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void InstanceChannel::onReadyRead(QLocalSocket* socket) {
    // Once the frame is consumed, any further bytes are drained and ignored.
    if (socket->property("vxDone").toBool()) {
        socket->readAll();
        return;
    }
    if (socket->bytesAvailable() < kHeaderSize)
        return;
    // The header is peeked, not read, so nothing is consumed until the whole 8 + 52 bytes are
    // there. A size field other than 52 is answered with 0.
    const QByteArray head = socket->peek(kHeaderSize);
    const quint32 kind = qFromLittleEndian<quint32>(head.constData());
    const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
    if (size != quint32(TStartupRequest::kSize)) {
        socket->setProperty("vxDone", true);
        socket->readAll();
        answer(socket, 0);
        return;
    }
    if (socket->bytesAvailable() < kHeaderSize + TStartupRequest::kSize)
        return;
    socket->read(kHeaderSize);
    const auto request = TStartupRequest::fromBytes(socket->read(TStartupRequest::kSize));
    socket->setProperty("vxDone", true);
    if (!m_handler) {
        m_waiting.append({socket, kind, *request});
        return;
    }
    handle(socket, kind, *request);
}

void InstanceChannel::handle(QLocalSocket* socket, quint32 kind, const TStartupRequest& request) {
    // The handler may lead to the socket's deletion, for example when its sender hung up, so the
    // answer is written only if the socket still exists.
    QPointer<QLocalSocket> guard(socket);
    if (m_handler)
        m_handler(kind, request);
    if (guard)
        answer(guard, 1);
}

void InstanceChannel::answer(QLocalSocket* socket, char byte) {
    socket->write(&byte, 1);
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace vx::viewer
