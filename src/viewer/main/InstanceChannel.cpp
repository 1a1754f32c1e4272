#include "InstanceChannel.h"

#include "common/scUtils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace vx::viewer {

namespace {

constexpr int kHeaderSize = 8;
const char kSocketName[] = "varnex-viewer";

enum class Probe { Answers, Refused, Missing, Other };

Probe probe(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(2000)) {
        socket.abort();
        return Probe::Answers;
    }
    switch (socket.error()) {
    case QLocalSocket::ConnectionRefusedError:
        return Probe::Refused;
    case QLocalSocket::ServerNotFoundError:
        return Probe::Missing;
    default:
        return Probe::Other;
    }
}

// A folder of our own: made with 0700 when missing; an existing one must be a real folder owned by
// this user that nobody else can write into.
bool ensurePrivateFolder(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        if (error)
            *error = QStringLiteral("%1 is not a folder of this user").arg(path);
        return false;
    }
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        if (error)
            *error = QStringLiteral("cannot make %1 private").arg(path);
        return false;
    }
    return true;
}

} // namespace

QString instanceSocketPath(QString* error) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QLatin1String(kSocketName));
    QString temp = qEnvironmentVariable("TMPDIR");
    if (temp.isEmpty())
        temp = QStringLiteral("/tmp");
    const QString folder = QDir(temp).filePath(QStringLiteral("varnex-%1").arg(::getuid()));
    if (!ensurePrivateFolder(folder, error))
        return QString();
    return QDir(folder).filePath(QLatin1String(kSocketName));
}

QByteArray startupFrame(quint32 kind, const QByteArray& payload) {
    QByteArray out(kHeaderSize, '\0');
    qToLittleEndian<quint32>(kind, out.data());
    qToLittleEndian<quint32>(quint32(payload.size()), out.data() + 4);
    return out + payload;
}

SendResult sendStartupRequest(const QString& socketPath, quint32 kind, const TStartupRequest& request, int timeoutMs) {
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
    return probe(socketPath) == Probe::Answers;
}

bool InstanceChannel::listening() const {
    return m_server && m_server->isListening();
}

InstanceChannel::Claim InstanceChannel::claim(int lookDelayMs) {
    if (m_path.isEmpty())
        return Claim::Failed;
    if (instanceAnswers(m_path))
        return Claim::Running;
    Delay(lookDelayMs);
    if (instanceAnswers(m_path))
        return Claim::Running;

    QLockFile lock(m_path + QLatin1String(".lock"));
    if (!lock.tryLock(10000))
        return Claim::Failed;
    const Probe seen = probe(m_path);
    if (seen == Probe::Answers)
        return Claim::Running;
    if (seen == Probe::Other)
        return Claim::Running; // a socket that neither answers nor refuses belongs to someone alive
    if (seen == Probe::Refused)
        QLocalServer::removeServer(m_path); // left by an instance that died
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        const bool taken = server->serverError() == QAbstractSocket::AddressInUseError;
        delete server;
        return taken ? Claim::Running : Claim::Failed;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    return Claim::First;
}

void InstanceChannel::setHandler(Handler handler) {
    m_handler = std::move(handler);
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& w : waiting)
        handle(w.socket, w.kind, w.request);
}

void InstanceChannel::onNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(m_readTimeoutMs, this, [this, guard] {
            if (!guard)
                return;
            for (const Waiting& w : m_waiting)
                if (w.socket == guard)
                    return; // complete, waiting for the handler
            guard->abort();
        });
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void InstanceChannel::onReadyRead(QLocalSocket* socket) {
    if (socket->property("vxDone").toBool()) {
        socket->readAll();
        return;
    }
    if (socket->bytesAvailable() < kHeaderSize)
        return;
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
