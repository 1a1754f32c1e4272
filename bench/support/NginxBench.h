#pragma once
// What the benchmarks against nginx on 127.0.0.1 share: a free port, the request paths of its
// access log, and curl fetching a list of paths on one connection as the reference.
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
