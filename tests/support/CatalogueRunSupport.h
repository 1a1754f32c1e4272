#pragma once
// What the update-run tests of the Viewer and the Gateway share: a generated catalogue, digests
// and staged files of a folder, the packages that differ from the server's, nginx on 127.0.0.1.
// The test program defines VARNEX_TEST_KEYS and VARNEX_NGINX_SERVE.
#include "CatalogGenerator.h"
#include "Sandbox.h"
#include "UpdateServer.h"

#include <gtest/gtest.h>

#include "catalog/QueltTree.h"
#include "common/KVIniFiles.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/ZipArchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <functional>
#include <map>

namespace vxtest {

inline QByteArray testKeyFile(const char* name) {
    QFile f(QStringLiteral(VARNEX_TEST_KEYS) + "/" + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

inline vx::catgen::Options catalogueOptions(int documents = 40) {
    vx::catgen::Options o;
    o.documents = documents;
    o.textKb = 1;
    o.signingKey = *vx::parseHexBytes(testKeyFile("varnex-sign.key"), vx::kEd25519KeySize);
    return o;
}

// Every file below a folder by its path relative to it, with a digest of its bytes.
inline std::map<QString, QByteArray> folderDigests(const QString& root, const QString& suffix = QString()) {
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!suffix.isEmpty() && !path.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out[QDir(root).relativeFilePath(path)] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }
    return out;
}

// Files whose names carry a "~" (staged files of a run).
inline QStringList stagedFiles(const QString& root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).fileName().contains('~'))
            out << path;
    }
    return out;
}

// A mirrored package holds what the server's holds: the same comment and every member byte for
// byte; the mirror may add members of its own (the Gateway's ".idx").
inline bool packageHoldsServerPackage(const QByteArray& mirrored, const QByteArray& served) {
    vx::ZipReader local;
    vx::ZipReader server;
    if (!local.openData(mirrored) || !server.openData(served) || local.comment() != server.comment())
        return false;
    for (const QString& name : server.names())
        if (!local.read(name) || *local.read(name) != *server.read(name))
            return false;
    return true;
}

// Subscribed packages of the installed manifests that differ from the server's or are missing.
// Installed files are found without regard to letter case; mirror: compared by
// packageHoldsServerPackage, else byte for byte.
inline QStringList packagesDifferingFromServer(const QString& data, const QString& catalogBase, bool mirror = false) {
    QStringList differing;
    int count = 0;
    const vx::catgen::SourceInfo* sources = vx::catgen::sources(count);
    for (int i = 0; i < count; ++i) {
        const QString local = data + "/" + QLatin1String(sources[i].localFolder);
        vx::TQueltTree manifest;
        if (!manifest.LoadFromFile(local + "/Catalog.man").ok())
            continue;
        for (vx::TDCTreeNode* n = manifest.Items().GetFirstNode(); n; n = n->GetNext()) {
            const vx::TQueltTreeNode* q = vx::AsQuelt(n);
            if (!q || n->GetFirstChild() || !q->Subscribe_To || q->Filename.size() <= 6)
                continue;
            const QByteArray served =
                readFile(catalogBase + "/" + QLatin1String(sources[i].serverFolder) + "/" + q->Filename.toLower());
            const QByteArray installed = readFile(vx::findInFolder(local, q->Filename).value_or(QString()));
            const bool same = mirror ? packageHoldsServerPackage(installed, served) : installed == served;
            if (served.isEmpty() || !same)
                differing << QLatin1String(sources[i].localFolder) + "/" + q->Filename;
        }
    }
    return differing;
}

// Debian's nginx serving a folder on 127.0.0.1 for the life of the object (not started when nginx
// is missing).
class NginxServer {
public:
    explicit NginxServer(const QString& root) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        QProcess p;
        p.start("bash", {VARNEX_NGINX_SERVE, root, QString::number(m_port)});
        if (p.waitForFinished(20000) && p.exitCode() == 0)
            m_state = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    ~NginxServer() {
        if (!m_state.isEmpty())
            QProcess::execute("bash", {VARNEX_NGINX_SERVE, "stop", m_state});
    }
    bool running() const { return !m_state.isEmpty(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

private:
    quint16 m_port = 0;
    QString m_state;
};

// Changes a value of the served information file (both spellings the server holds).
inline void setServedInfo(const QString& catalogBase, const QString& key, const QString& value) {
    for (const char* name : {"/Info.Tavro", "/info.tavro"}) {
        vx::TKVIniFile ini(catalogBase + QLatin1String(name));
        ini.WriteString("Application 7.0", key, value);
        ini.SetEncrypted(true);
        ini.UpdateFile();
    }
}

// A command-line driver run to its end.
struct ToolResult {
    bool crashed = false; // ended by a signal
    int exitCode = -1;
    QByteArray out;
};

// A command-line run whose list step reaches no server (a refused port, then a server page in
// place of the list) fails with the cause in its log and a non-zero exit.
inline void expectListFailuresExitNonZero(vx::UpdateServer& server, const std::function<ToolResult()>& run) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* cause;
    } cases[] = {
        {"refused port", [&server] { ASSERT_TRUE(server.setRefusing(true)); }, "  (Error - Host Unavailable!)"},
        {"server page",
         [&server] {
             server.addFault({"*/catalogs.dat", vx::FaultKind::HtmlPage, 0, -1});
         },
         "  (Error - File check failed!)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const ToolResult result = run();
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
        EXPECT_TRUE(result.out.contains("result: failed")) << result.out.toStdString();
        EXPECT_TRUE(
            result.out.contains(QByteArray("Catalogs.dat [Unable to download the data source list!") + c.cause + ']'))
            << result.out.toStdString();
        ASSERT_TRUE(server.setRefusing(false));
        server.clearFaults();
    }
}
inline ToolResult runProgram(const QString& program, const QStringList& args, int timeoutMs = 90000) {
    QProcess p;
    p.start(program, args);
    ToolResult r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    return r;
}

// Copies a folder tree (files and folders).
inline bool copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + "/" + QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

} // namespace vxtest
