/*
 * Keeps one instance per user by listening on a local socket. instanceSocketPath picks the
 * socket's place, making a private folder under the temporary folder when XDG_RUNTIME_DIR is
 * unset. probeInstanceSocket connects to tell a live owner from a stale or absent socket.
 * InstanceLock::claim probes twice, then probes again and listens while holding a lock file beside
 * the socket; the server belongs to the lock object, whose destructor closes it.
 */
#include "SingleInstance.h"

#include "EventWait.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// A folder of our own: made with 0700 when missing; an existing one must be a real folder owned by
// this user that nobody else can write into.
bool ensurePrivateFolder(const QString& path, QString* error) {
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is let through because the existing entry is checked next; lstat does not follow a
    // symbolic link, so a link at the path fails the folder test.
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
    // Group and other permissions are tightened only after ownership is proven: a folder of mode
    // 0755 becomes 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        if (error)
            *error = QStringLiteral("cannot make %1 private").arg(path);
        return false;
    }
    return true;
}

} // namespace

QString instanceSocketPath(const QString& name, QString* error) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(name);
    QString temp = qEnvironmentVariable("TMPDIR");
    if (temp.isEmpty())
        temp = QStringLiteral("/tmp");
    // The user id keeps users sharing the temporary folder apart, for example "/tmp/varnex-1000"
    // for user 1000.
    const QString folder = QDir(temp).filePath(QStringLiteral("varnex-%1").arg(::getuid()));
    if (!ensurePrivateFolder(folder, error))
        return QString();
    return QDir(folder).filePath(name);
}

SocketProbe probeInstanceSocket(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(2000)) {
        socket.abort();
        return SocketProbe::Answers;
    }
    switch (socket.error()) {
    case QLocalSocket::ConnectionRefusedError:
        return SocketProbe::Refused;
    case QLocalSocket::ServerNotFoundError:
        return SocketProbe::Missing;
    default:
        return SocketProbe::Other;
    }
}

InstanceLock::InstanceLock(QString socketPath, QObject* parent) : QObject(parent), m_path(std::move(socketPath)) {}

InstanceLock::~InstanceLock() {
    if (m_server)
        m_server->close(); // removes the socket file
}

bool InstanceLock::instanceAnswers(const QString& socketPath) {
    return probeInstanceSocket(socketPath) == SocketProbe::Answers;
}

bool InstanceLock::listening() const {
    return m_server && m_server->isListening();
}

InstanceLock::Claim InstanceLock::claim(int lookDelayMs) {
    if (m_path.isEmpty())
        return Claim::Failed;
    if (instanceAnswers(m_path))
        return Claim::Running;
    // The second look catches an instance that had started but was not yet listening at the first.
    waitForEvents(lookDelayMs);
    if (instanceAnswers(m_path))
        return Claim::Running;

    // The lock file serialises the remove-and-listen steps between starts; it is released when
    // claim returns, after listen, so the next start finds the socket answering.
    QLockFile lock(m_path + QLatin1String(".lock"));
    if (!lock.tryLock(10000))
        return Claim::Failed;
    const SocketProbe seen = probeInstanceSocket(m_path);
    if (seen == SocketProbe::Answers || seen == SocketProbe::Other)
        return Claim::Running; // a socket that neither answers nor refuses belongs to someone alive
    if (seen == SocketProbe::Refused)
        QLocalServer::removeServer(m_path); // left by an instance that died
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_path)) {
        // AddressInUseError means another start bound the path between the probe and listen.
        const bool taken = server->serverError() == QAbstractSocket::AddressInUseError;
        delete server;
        return taken ? Claim::Running : Claim::Failed;
    }
    m_server = server;
    return Claim::First;
}

} // namespace vx
