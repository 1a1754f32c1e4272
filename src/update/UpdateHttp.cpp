#include "UpdateHttp.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QRandomGenerator>

#include <QTimer>
#include <cstdio>

namespace vx {

namespace {

// The system's proxy settings for every request ("preconfigured").
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return QNetworkProxyFactory::systemProxyForQuery(query);
    }
};

// A download written beside its destination and renamed over it when complete. Unlike QSaveFile
// it does not sync every file to disk: a staged download lost in a crash is fetched again.
class StagedFile {
public:
    explicit StagedFile(const QString& destination) : m_destination(destination) {}
    ~StagedFile() { cancel(); }

    bool open() {
        const QFileInfo info(m_destination);
        for (int attempt = 0; attempt < 8; ++attempt) {
            m_file.setFileName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".~") +
                               QString::number(QRandomGenerator::global()->generate64(), 36));
            // New files get the usual mode (0666 less the umask), so a shared data folder stays readable.
            if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return true;
        }
        return false;
    }
    qint64 write(const QByteArray& data) { return m_file.write(data); }
    bool commit() {
        if (!m_file.isOpen())
            return false;
        const bool flushed = m_file.flush();
        m_file.close();
        if (!flushed || m_file.error() != QFileDevice::NoError) {
            cancel();
            return false;
        }
        if (std::rename(QFile::encodeName(m_file.fileName()).constData(),
                        QFile::encodeName(m_destination).constData()) != 0) {
            cancel();
            return false;
        }
        m_done = true;
        return true;
    }
    void cancel() {
        if (m_done || m_file.fileName().isEmpty())
            return;
        m_file.close();
        QFile::remove(m_file.fileName());
        m_done = true;
    }

private:
    QString m_destination;
    QFile m_file;
    bool m_done = false;
};

} // namespace

std::optional<HttpEvent> classifyHttpFailure(QNetworkReply::NetworkError error, int status) {
    if (status != 0 && (status < 200 || status > 299))
        return HttpEvent::HttpError;
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::OperationCanceledError:
        return std::nullopt;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::SslHandshakeFailedError:
        return HttpEvent::HostUnreachable;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpEvent::WaitTimeout;
    default:
        return HttpEvent::ConnectionLost;
    }
}

THttpClient::THttpClient(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // Credentials of the update server's proxy are our business; the system keeps none for us.
    m_manager->setAutoDeleteReplies(false);
    connect(m_manager, &QNetworkAccessManager::proxyAuthenticationRequired, this, &THttpClient::proxyAuthentication);
}

THttpClient::~THttpClient() {
    if (m_reply)
        m_reply->abort();
}

void THttpClient::setProxy(const HttpProxySetting& proxy) {
    m_proxy = proxy;
    switch (proxy.mode) {
    case HttpProxySetting::Preconfigured:
        m_manager->setProxyFactory(new SystemProxyFactory);
        break;
    case HttpProxySetting::Manual:
        // A manual proxy without a server name cannot be used; go direct as the system would.
        m_manager->setProxyFactory(nullptr);
        m_manager->setProxy(proxy.server.trimmed().isEmpty()
                                ? QNetworkProxy(QNetworkProxy::NoProxy)
                                : QNetworkProxy(QNetworkProxy::HttpProxy, proxy.server.trimmed(), quint16(proxy.port)));
        break;
    case HttpProxySetting::Direct:
        m_manager->setProxyFactory(nullptr);
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    }
}

QNetworkRequest THttpClient::makeRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_agent);
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Redirects are followed unless they lead from https to http, as the system's client does.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

HttpResult THttpClient::get(const QUrl& url, const QString& destination) {
    if (m_reply)
        return HttpResult{};
    return run(m_manager->get(makeRequest(url)), destination);
}

HttpResult THttpClient::postFile(const QUrl& url, const QByteArray& fieldName, const QByteArray& fileName,
                                 const QByteArray& content) {
    if (m_reply)
        return HttpResult{};
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"") + fieldName + "\"; filename=\"" + fileName + "\"");
    part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    part.setBody(content);
    multi->append(part);
    QNetworkReply* reply = m_manager->post(makeRequest(url), multi);
    multi->setParent(reply);
    return run(reply, QString());
}

void THttpClient::abort() {
    m_abortRequested = true;
    if (m_reply)
        m_reply->abort();
}

HttpResult THttpClient::run(QNetworkReply* reply, const QString& destination) {
    HttpResult result;
    m_reply = reply;
    m_abortRequested = false;
    m_challenged = false;
    m_given = ProxyCredentials{};
    m_transferCredentials = false;

    std::optional<StagedFile> file;
    bool writeFailed = false;
    if (!destination.isEmpty()) {
        file.emplace(destination);
        if (!file->open()) {
            reply->abort();
            reply->deleteLater();
            m_reply.clear();
            result.error = QNetworkReply::UnknownContentError;
            return result;
        }
    }

    // The time-out counts from the request and restarts whenever data moves.
    bool timedOut = false;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(m_timeoutMs);
    connect(&idle, &QTimer::timeout, reply, [&] {
        timedOut = true;
        reply->abort();
    });
    auto takeData = [&] {
        const QByteArray chunk = reply->readAll();
        result.bytes += chunk.size();
        if (file) {
            if (!writeFailed && file->write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
            }
        } else {
            result.body += chunk;
        }
    };
    connect(reply, &QNetworkReply::readyRead, this, [&] {
        idle.start();
        // An error answer is no file: its body is never written to the destination.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status <= 299)
            takeData();
        else
            reply->readAll();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 received, qint64 total) {
        idle.start();
        if (onProgress)
            onProgress(received, total);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [&](qint64, qint64) { idle.start(); });

    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();

    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    if (result.status >= 200 && result.status <= 299 && reply->bytesAvailable() > 0)
        takeData();
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const bool complete = reply->header(QNetworkRequest::ContentLengthHeader).isNull() || result.bytes >= declared;
    result.aborted = m_abortRequested && !timedOut;
    if (timedOut)
        result.error = QNetworkReply::TimeoutError;
    else if (result.error == QNetworkReply::NoError && !complete)
        result.error = QNetworkReply::RemoteHostClosedError;
    result.ok = result.error == QNetworkReply::NoError && result.status >= 200 && result.status <= 299 && !writeFailed;
    if (result.ok && file)
        result.ok = file->commit();
    else if (file)
        file->cancel();

    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    m_reply.clear();
    if (m_transferCredentials) {
        // Credentials typed for this transfer are not kept for later ones.
        m_manager->clearAccessCache();
        m_transferCredentials = false;
    }

    if (!result.ok && !result.aborted && !writeFailed && onError) {
        if (const auto event = classifyHttpFailure(result.error, result.status))
            onError(*event, result.status);
    }
    return result;
}

void THttpClient::proxyAuthentication(const QNetworkProxy& proxy, QAuthenticator* authenticator) {
    ProxyCredentials refused =
        m_challenged ? m_given : ProxyCredentials{authenticator->user(), authenticator->password()};
    if (!m_challenged && refused.isEmpty())
        refused = ProxyCredentials{proxy.user(), proxy.password()};
    m_challenged = true;
    if (!onProxyChallenge)
        return;
    const auto answer = onProxyChallenge(refused);
    if (!answer)
        return; // the request fails with the proxy's refusal
    m_given = *answer;
    m_transferCredentials = m_transferCredentials || answer->transferOnly;
    authenticator->setUser(answer->user);
    authenticator->setPassword(answer->password);
}

} // namespace vx
