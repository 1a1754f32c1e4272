#pragma once
// What the benchmarks against nginx on 127.0.0.1 share: the server on a free port, the request
// paths of its access log, and curl fetching a list of paths on one connection as the reference.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

namespace vx {

inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The request paths of nginx's access log from line `from` on.
inline QStringList requestedPaths(const QString& state, int from, int* lines) {
    QFile log(state + "/access.log");
    QStringList paths;
    if (!log.open(QIODevice::ReadOnly))
        return paths;
    const QList<QByteArray> all = log.readAll().split('\n');
    int n = 0;
    for (const QByteArray& line : all) {
        if (line.isEmpty())
            continue;
        if (n++ < from)
            continue;
        const int q = line.indexOf('"');
        const QList<QByteArray> request = line.mid(q + 1).split(' ');
        if (request.size() > 1 && request[0] == "GET")
            paths << QString::fromUtf8(request[1]);
    }
    if (lines)
        *lines = n;
    return paths;
}

// nginx serving a folder on a free port of 127.0.0.1 for as long as the object lives.
class NginxBench {
public:
    explicit NginxBench(const QString& root) {
        const quint16 port = freePort();
        QProcess nginx;
        nginx.start("bash", {VARNEX_NGINX_SERVE, root, QString::number(port)});
        if (!nginx.waitForFinished(20000) || nginx.exitCode() != 0) {
            m_error = QString::fromUtf8(nginx.readAllStandardError());
            return;
        }
        m_state = QString::fromUtf8(nginx.readAllStandardOutput()).trimmed();
        m_host = QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
    ~NginxBench() {
        if (m_state.isEmpty())
            return;
        QProcess stop;
        stop.start("bash", {VARNEX_NGINX_SERVE, "stop", m_state});
        stop.waitForFinished(20000);
    }
    NginxBench(const NginxBench&) = delete;
    NginxBench& operator=(const NginxBench&) = delete;

    bool running() const { return !m_state.isEmpty(); }
    QString error() const { return m_error; }
    QString host() const { return m_host; } // "http://127.0.0.1:PORT"
    // The paths requested since the last call (the first call: since the start).
    QStringList requestsSinceLast() { return requestedPaths(m_state, m_lines, &m_lines); }

private:
    QString m_state;
    QString m_host;
    QString m_error;
    int m_lines = 0;
};

// curl fetching the given paths on one connection; its time in ms, negative on failure.
inline double curlFetch(const QString& base, const QStringList& paths, const QString& folder) {
    QDir().mkpath(folder);
    QFile config(folder + "/curl.cfg");
    if (!config.open(QIODevice::WriteOnly))
        return -1;
    int i = 0;
    for (const QString& path : paths) {
        config.write("url = \"" + (base + path).toUtf8() + "\"\n");
        config.write("output = \"" + (folder + "/f" + QString::number(i++)).toUtf8() + "\"\n");
    }
    config.close();
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start("curl", {"-s", "--fail", "-H", "Pragma: no-cache", "-K", config.fileName()});
    const bool ok = curl.waitForFinished(600000) && curl.exitCode() == 0;
    return ok ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

} // namespace vx
