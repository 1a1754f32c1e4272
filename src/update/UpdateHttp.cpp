#include "UpdateHttp.h"

#include "platform/AtomicFile.h"
#include "platform/EventWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace vx {

namespace {

bool isSuccess(long status) {
    return status >= 200 && status <= 299;
}

// The error a status outside 2xx gives, as the system's own client names them.
QNetworkReply::NetworkError statusError(long status) {
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
    case 410:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        break;
    }
    if (status >= 400 && status <= 499)
        return QNetworkReply::UnknownContentError;
    if (status >= 500 && status <= 599)
        return QNetworkReply::UnknownServerError;
    return QNetworkReply::NoError;
}

QNetworkReply::NetworkError curlError(CURLcode code, bool viaProxy) {
    switch (code) {
    case CURLE_OK:
        return QNetworkReply::NoError;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QNetworkReply::ProxyNotFoundError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_COULDNT_CONNECT:
        return viaProxy ? QNetworkReply::ProxyConnectionRefusedError : QNetworkReply::ConnectionRefusedError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_TOO_MANY_REDIRECTS:
        return QNetworkReply::TooManyRedirectsError;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return QNetworkReply::ProtocolUnknownError;
    case CURLE_ABORTED_BY_CALLBACK:
        return QNetworkReply::OperationCanceledError;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QNetworkReply::RemoteHostClosedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

QByteArray environment(const char* name) {
    return qgetenv(name).trimmed();
}

// no_proxy: host names or domain suffixes separated by commas, "*" for every host.
bool bypassesProxy(const QString& host, const QByteArray& list) {
    const QString name = host.toLower();
    for (QByteArray entry : list.split(',')) {
        entry = entry.trimmed().toLower();
        if (entry == "*")
            return true;
        while (entry.startsWith('*') || entry.startsWith('.'))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        const QString suffix = QString::fromLatin1(entry);
        if (name == suffix || name.endsWith(QLatin1Char('.') + suffix))
            return true;
    }
    return false;
}

} // namespace

std::optional<SystemProxy> systemProxyFor(const QUrl& url) {
    QByteArray noProxy = environment("no_proxy");
    if (noProxy.isEmpty())
        noProxy = environment("NO_PROXY");
    if (bypassesProxy(url.host(), noProxy))
        return std::nullopt;
    QByteArray value;
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        value = environment("https_proxy");
        if (value.isEmpty())
            value = environment("HTTPS_PROXY");
    }
    // Only the lower-case name: HTTP_PROXY may come from a request header in a CGI environment.
    if (value.isEmpty())
        value = environment("http_proxy");
    if (value.isEmpty())
        return std::nullopt;
    if (!value.contains("://"))
        value.prepend("http://");
    const QUrl proxy(QString::fromLocal8Bit(value));
    const QString scheme = proxy.scheme().toLower();
    static const QStringList schemes = {QStringLiteral("http"),    QStringLiteral("https"),  QStringLiteral("socks4"),
                                        QStringLiteral("socks4a"), QStringLiteral("socks5"), QStringLiteral("socks5h")};
    if (!proxy.isValid() || proxy.host().isEmpty() || !schemes.contains(scheme))
        return std::nullopt;
    SystemProxy result;
    QString host = proxy.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    result.url = scheme + QStringLiteral("://") + host + QLatin1Char(':') +
                 QString::number(proxy.port(scheme.startsWith(QLatin1String("socks")) ? 1080 : 8080));
    result.user = proxy.userName(QUrl::FullyDecoded);
    result.password = proxy.password(QUrl::FullyDecoded);
    return result;
}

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

bool isConnectionFailure(HttpEvent event) {
    return event == HttpEvent::HostUnreachable || event == HttpEvent::WaitTimeout;
}

bool isConnectionFailure(const HttpResult& result) {
    const std::optional<HttpEvent> event = classifyHttpFailure(result.error, result.status);
    return !result.ok && event && isConnectionFailure(*event);
}

// The libcurl side of a client: the handle kept between transfers, the multi handle that holds
// its connections, and the watches that tie curl's sockets and timer to the event loop.
struct THttpClient::Curl {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    QTimer timer;
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
        bool wantRead = false; // what curl last asked for
    };
    // Kept per socket number until the client ends; curl reuses numbers and a watch serves any
    // socket under its number.
    std::unordered_map<int, Watch> watches;
    bool inCurl = false;

    // A socket curl closes is never watched after: its number may come back for another.
    static int closeSocket(void* self, curl_socket_t socket) {
        auto* c = static_cast<Curl*>(self);
        const auto watch = c->watches.find(int(socket));
        if (watch != c->watches.end()) {
            watch->second.wantRead = false;
            for (QSocketNotifier* notifier : {watch->second.read, watch->second.write})
                if (notifier)
                    notifier->setEnabled(false);
        }
        return ::close(int(socket));
    }

    ~Curl() {
        if (multi && easy)
            curl_multi_remove_handle(multi, easy);
        if (easy)
            curl_easy_cleanup(easy);
        if (multi)
            curl_multi_cleanup(multi);
        curl_slist_free_all(headers);
        // Later: the client may end inside a notifier's own signal.
        for (auto& [socket, watch] : watches) {
            for (QSocketNotifier* notifier : {watch.read, watch.write}) {
                if (notifier) {
                    notifier->setEnabled(false);
                    notifier->deleteLater();
                }
            }
        }
    }
};

// One transfer in progress.
struct THttpClient::Transfer {
    HttpResult result;
    std::optional<StagedFile> file;
    QEventLoop* loop = nullptr;
    // The time-out: the timer runs from the request; data that moves only notes the time, and a
    // timer that fires early is set again for what is left (restarting it for every block of
    // data costs more than the block).
    QTimer idle;
    QElapsedTimer moved;
    bool done = false;
    bool finished = false; // told to end its wait
    CURLcode code = CURLE_OK;
    bool aborted = false;
    bool timedOut = false;
    bool writeFailed = false;
    bool insecureRedirect = false;
    qint64 maxBytes = -1; // the most the body may hold (a memory transfer, or a bounded file transfer)
    qint64 maxKept = -1;  // file transfers: the most kept beside the file
    bool keeping = false; // the copy still holds the whole body
    QByteArray kept;
    qint64 received = 0;                               // bytes of the current answer's body, whatever its status
    std::optional<std::pair<qint64, qint64>> progress; // not yet told: received, total

    void finish() {
        finished = true;
        if (loop)
            loop->quit();
    }
    void touch() { moved.start(); }
    void startIdle(int ms) {
        moved.start();
        idle.start(ms);
    }
};

namespace {

curl_off_t contentLength(CURL* easy) {
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

long responseCode(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

} // namespace

THttpClient::THttpClient(QObject* parent)
    : QObject(parent), m_curl(std::make_unique<Curl>()), m_alive(std::make_shared<bool>(true)) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    Curl& c = *m_curl;
    c.multi = curl_multi_init();
    c.easy = curl_easy_init();
    c.timer.setSingleShot(true);
    connect(&c.timer, &QTimer::timeout, this, [this] { curlTimeout(); });
    // The system's client asks every cache on the way for a fresh copy.
    c.headers = curl_slist_append(c.headers, "Pragma: no-cache");
    c.headers = curl_slist_append(c.headers, "Cache-Control: no-cache");
    // The statistics script answers a POST at once; never wait for a "100 Continue" first.
    c.headers = curl_slist_append(c.headers, "Expect:");

    curl_multi_setopt(
        c.multi, CURLMOPT_SOCKETFUNCTION, +[](CURL*, curl_socket_t socket, int what, void* client, void*) -> int {
            static_cast<THttpClient*>(client)->watchSocket(int(socket), what);
            return 0;
        });
    curl_multi_setopt(c.multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(
        c.multi, CURLMOPT_TIMERFUNCTION, +[](CURLM*, long ms, void* client) -> int {
            QTimer& timer = static_cast<THttpClient*>(client)->m_curl->timer;
            if (ms < 0)
                timer.stop();
            else
                timer.start(int(qMin<long>(ms, 24L * 3600 * 1000)));
            return 0;
        });
    curl_multi_setopt(c.multi, CURLMOPT_TIMERDATA, this);

    CURL* e = c.easy;
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, c.headers);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed unless they lead from https to http (see the header callback).
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 50L);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    curl_easy_setopt(e, CURLOPT_NOPROXY, ""); // the proxy is chosen here, not by curl's environment
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(
        e, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* client) -> size_t {
            return static_cast<THttpClient*>(client)->takeBody(data, size * count);
        });
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &Curl::closeSocket);
    curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &c);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(
        e, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* client) -> size_t {
            return static_cast<THttpClient*>(client)->takeHeader(data, size * count);
        });
}

THttpClient::Transfer* THttpClient::movingTransfer() {
    Transfer* t = m_transfer;
    if (!t || t->aborted || t->timedOut)
        return nullptr;
    t->touch();
    return t;
}

size_t THttpClient::takeBody(const char* data, size_t length) {
    Transfer* t = movingTransfer();
    if (!t)
        return 0;
    CURL* easy = m_curl->easy;
    t->received += qint64(length);
    // An error answer is no file: its body is never written to the destination.
    if (isSuccess(responseCode(easy))) {
        if (t->file && t->maxBytes >= 0 && t->result.bytes + qint64(length) > t->maxBytes) {
            t->result.tooLarge = true;
            t->writeFailed = true;
            t->finish();
            return 0;
        }
        t->result.bytes += qint64(length);
        if (t->file) {
            if (!t->file->write(data, qint64(length))) {
                t->writeFailed = true;
                t->finish();
                return 0;
            }
            if (t->keeping) {
                if (t->kept.size() + qint64(length) <= t->maxKept) {
                    t->kept.append(data, qsizetype(length));
                } else {
                    t->keeping = false;
                    t->kept = QByteArray();
                }
            }
        } else {
            if (t->maxBytes >= 0 && t->result.body.size() + qint64(length) > t->maxBytes) {
                t->result.tooLarge = true;
                t->writeFailed = true;
                t->finish();
                return 0;
            }
            t->result.body.append(data, qsizetype(length));
        }
    }
    // Told once curl is left: a handler may run the event loop or end the transfer.
    t->progress = {t->received, qint64(contentLength(easy))};
    return length;
}

size_t THttpClient::takeHeader(const char* data, size_t length) {
    Transfer* t = movingTransfer();
    if (!t)
        return 0;
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        t->received = 0; // a new answer: a redirect, a proxy's, or the last
    } else if (line.left(9).toLower() == "location:") {
        const long status = responseCode(m_curl->easy);
        char* current = nullptr;
        curl_easy_getinfo(m_curl->easy, CURLINFO_EFFECTIVE_URL, &current);
        const QByteArray target = line.mid(9).trimmed().toLower();
        if (status >= 300 && status <= 399 && current && qstrnicmp(current, "https:", 6) == 0 &&
            target.startsWith("http:")) {
            t->insecureRedirect = true;
            return 0;
        }
    }
    return length;
}

THttpClient::~THttpClient() {
    *m_alive = false;
    if (m_transfer) {
        m_transfer->aborted = true;
        m_transfer->finish();
    }
}

void THttpClient::setProxy(const HttpProxySetting& proxy) {
    const bool same = proxy.mode == m_proxy.mode && proxy.server == m_proxy.server && proxy.port == m_proxy.port;
    m_proxy = proxy;
    // Credentials that one proxy took are never offered to another.
    if (!same)
        m_kept = ProxyCredentials{};
}

HttpResult THttpClient::get(const QUrl& url, const QString& destination) {
    return run(url, destination, false);
}

HttpResult THttpClient::getKeeping(const QUrl& url, const QString& destination, qint64 maxKept, qint64 maxBytes) {
    return run(url, destination, false, maxBytes < 0 ? -1 : maxBytes, qMax<qint64>(0, maxKept));
}

HttpResult THttpClient::getData(const QUrl& url, qint64 maxBytes) {
    return run(url, QString(), false, qMax<qint64>(0, maxBytes));
}

HttpResult THttpClient::postFile(const QUrl& url, const QByteArray& fieldName, const QByteArray& fileName,
                                 const QByteArray& content) {
    if (m_busy)
        return HttpResult{};
    curl_mime* mime = curl_mime_init(m_curl->easy);
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, fieldName.constData());
    curl_mime_filename(part, fileName.constData());
    curl_mime_type(part, "application/octet-stream");
    curl_mime_data(part, content.constData(), size_t(content.size()));
    curl_easy_setopt(m_curl->easy, CURLOPT_MIMEPOST, mime);
    HttpResult result = run(url, QString(), true);
    // The form belongs to no handle: it outlives a client that ended during the transfer.
    curl_mime_free(mime);
    return result;
}

void THttpClient::abort() {
    if (!m_transfer)
        return;
    m_transfer->aborted = true;
    m_transfer->finish();
}

void THttpClient::watchSocket(int socket, int what) {
    Curl::Watch& watch = m_curl->watches[socket];
    const bool read = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool write = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (read && !watch.read) {
        watch.read = new QSocketNotifier(socket, QSocketNotifier::Read);
        connect(watch.read, &QSocketNotifier::activated, this,
                [this, socket] { socketActivity(socket, CURL_CSELECT_IN); });
    }
    if (write && !watch.write) {
        watch.write = new QSocketNotifier(socket, QSocketNotifier::Write);
        connect(watch.write, &QSocketNotifier::activated, this,
                [this, socket] { socketActivity(socket, CURL_CSELECT_OUT); });
    }
    watch.wantRead = read;
    // A kept connection's socket stays watched for reading between transfers: switching the watch
    // off and on again wakes the event loop twice for every transfer. Should the idle socket
    // become readable (the server closed it), the watch goes off then.
    if (watch.read && read)
        watch.read->setEnabled(true);
    if (watch.write)
        watch.write->setEnabled(write);
}

void THttpClient::socketActivity(int socket, int flags) {
    // A handler that runs the event loop from inside curl's callbacks must not re-enter curl;
    // the socket stays ready and is served when the handler returns.
    if (m_curl->inCurl)
        return;
    if (flags == CURL_CSELECT_IN) {
        Curl::Watch& watch = m_curl->watches[socket];
        if (!watch.wantRead) {
            // An idle kept connection: curl finds out what became of it when it next uses it.
            if (watch.read)
                watch.read->setEnabled(false);
            return;
        }
    }
    if (m_transfer)
        m_transfer->touch();
    m_curl->inCurl = true;
    int running = 0;
    curl_multi_socket_action(m_curl->multi, curl_socket_t(socket), flags, &running);
    m_curl->inCurl = false;
    takeMessages();
}

void THttpClient::curlTimeout() {
    if (m_curl->inCurl) {
        m_curl->timer.start(1);
        return;
    }
    m_curl->inCurl = true;
    int running = 0;
    curl_multi_socket_action(m_curl->multi, CURL_SOCKET_TIMEOUT, 0, &running);
    m_curl->inCurl = false;
    takeMessages();
}

void THttpClient::takeMessages() {
    if (m_transfer && m_transfer->progress) {
        const auto [received, total] = *m_transfer->progress;
        m_transfer->progress.reset();
        const std::shared_ptr<bool> alive = m_alive;
        if (onProgress)
            onProgress(received, total);
        if (!*alive)
            return;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_curl->multi, &left)) {
        if (message->msg != CURLMSG_DONE || message->easy_handle != m_curl->easy || !m_transfer)
            continue;
        m_transfer->done = true;
        m_transfer->code = message->data.result;
        // The wait may go on in a window's own loop (a question to the user); the answer is in.
        m_transfer->idle.stop();
        m_transfer->finish();
    }
}

HttpResult THttpClient::run(const QUrl& url, const QString& destination, bool post, qint64 maxBytes, qint64 maxKept) {
    if (m_busy)
        return HttpResult{};
    Transfer t;
    t.maxBytes = maxBytes;
    t.maxKept = destination.isEmpty() ? -1 : maxKept;
    t.keeping = t.maxKept >= 0;
    if (!destination.isEmpty()) {
        t.file.emplace(destination);
        if (!t.file->open()) {
            t.result.error = QNetworkReply::UnknownContentError;
            t.result.writeError = t.file->error();
            return t.result;
        }
    }
    m_busy = true;
    m_transfer = &t;
    const std::shared_ptr<bool> alive = m_alive;
    CURL* easy = m_curl->easy;

    const QByteArray address = url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_agent.toUtf8().constData());
    if (!post)
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);

    // The proxy of this request and the credentials offered to it first.
    QByteArray proxyAddress;
    ProxyCredentials systemCredentials;
    switch (m_proxy.mode) {
    case HttpProxySetting::Direct:
        break;
    case HttpProxySetting::Manual:
        // A manual proxy without a server name cannot be used; go direct as the system would.
        if (!m_proxy.server.trimmed().isEmpty())
            proxyAddress = m_proxy.server.trimmed().toUtf8();
        break;
    case HttpProxySetting::Preconfigured:
        if (const auto system = systemProxyFor(url)) {
            proxyAddress = system->url.toUtf8();
            systemCredentials = ProxyCredentials{system->user, system->password};
        }
        break;
    }
    // Credentials that one proxy took are offered to that proxy only.
    ProxyCredentials given = m_keptProxy == proxyAddress ? m_kept : ProxyCredentials{};
    if (given.isEmpty())
        given = systemCredentials;
    const bool viaProxy = !proxyAddress.isEmpty();
    curl_easy_setopt(easy, CURLOPT_PROXY, proxyAddress.constData());
    curl_easy_setopt(easy, CURLOPT_PROXYPORT, m_proxy.mode == HttpProxySetting::Manual ? long(m_proxy.port) : 0L);
    auto offer = [easy](const ProxyCredentials& credentials) {
        const QByteArray user = credentials.user.toUtf8(), password = credentials.password.toUtf8();
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, credentials.isEmpty() ? nullptr : user.constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, credentials.isEmpty() ? nullptr : password.constData());
    };
    offer(given);

    // The time-out counts from the request and restarts whenever data moves.
    t.idle.setSingleShot(true);
    const int timeoutMs = m_timeoutMs;
    QObject::connect(&t.idle, &QTimer::timeout, [&t, timeoutMs] {
        if (t.done)
            return;
        const qint64 quiet = t.moved.elapsed();
        if (quiet < timeoutMs) {
            t.idle.start(int(timeoutMs - quiet));
            return;
        }
        t.timedOut = true;
        t.finish();
    });

    long connectStatus = 0;
    for (;;) {
        t.done = false;
        t.finished = false;
        t.code = CURLE_OK;
        t.received = 0;
        curl_multi_add_handle(m_curl->multi, easy);
        t.startIdle(m_timeoutMs);
        curlTimeout(); // starts the request without a trip through the event loop
        if (!t.done && !t.aborted && !t.timedOut && !t.writeFailed) {
            QEventLoop loop;
            t.loop = &loop;
            runNestedLoop(loop, [&t] { return t.finished; });
            t.loop = nullptr;
        }
        if (!*alive) {
            t.result.aborted = true;
            t.result.error = QNetworkReply::OperationCanceledError;
            return t.result;
        }
        t.idle.stop();
        curl_multi_remove_handle(m_curl->multi, easy);
        const long status = responseCode(easy);
        connectStatus = 0;
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
        const bool challenged = viaProxy && (status == 407 || connectStatus == 407);
        if (!challenged || !t.done || t.aborted || t.timedOut || t.writeFailed || !onProxyChallenge)
            break;
        const ProxyCredentials refused = given;
        const std::optional<ProxyCredentials> answer = onProxyChallenge(refused);
        if (!*alive) {
            t.result.aborted = true;
            t.result.error = QNetworkReply::OperationCanceledError;
            return t.result;
        }
        // The same credentials again would be refused again.
        if (!answer || t.aborted || (answer->user == refused.user && answer->password == refused.password))
            break;
        given = *answer;
        if (!answer->transferOnly) {
            m_kept = *answer;
            m_keptProxy = proxyAddress;
        }
        offer(given);
        t.result.bytes = 0;
        t.result.body.clear();
        t.kept.clear();
        t.keeping = t.maxKept >= 0;
        if (t.file && !t.file->restart()) {
            t.writeFailed = true;
            break;
        }
    }

    HttpResult& result = t.result;
    result.status = int(responseCode(easy));
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    result.reachedServer = connectedAfter > 0 || result.status != 0 || t.received > 0;
    if (result.status == 0 && connectStatus != 0 && !isSuccess(connectStatus))
        result.status = int(connectStatus); // the proxy refused the tunnel
    if (t.timedOut)
        result.error = QNetworkReply::TimeoutError;
    else if (t.aborted || t.writeFailed)
        result.error = QNetworkReply::OperationCanceledError;
    else if (t.insecureRedirect)
        result.error = QNetworkReply::InsecureRedirectError;
    else if (t.code != CURLE_OK)
        result.error = curlError(t.code, viaProxy);
    else
        result.error = statusError(result.status);
    result.aborted = t.aborted && !t.timedOut;
    result.ok = result.error == QNetworkReply::NoError && isSuccess(result.status) && !t.writeFailed;
    if (t.file) {
        if (result.ok)
            result.ok = t.file->commit();
        else
            t.file->cancel();
        if (!t.result.tooLarge)
            result.writeError = t.file->error();
        if (result.ok && t.keeping)
            result.fileBody = std::move(t.kept);
    }
    if (!result.ok)
        result.body.clear(); // an incomplete answer is no answer
    if (post)
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, nullptr);
    m_transfer = nullptr;
    m_busy = false;
    m_lastReachedServer = result.reachedServer;

    const bool failedOnItsOwn = !result.ok && !result.aborted && !t.writeFailed;
    if (failedOnItsOwn && onError) {
        if (const auto event = classifyHttpFailure(result.error, result.status))
            onError(*event, result.status);
    }
    if (onDone && *alive)
        onDone(result);
    return result;
}

} // namespace vx
