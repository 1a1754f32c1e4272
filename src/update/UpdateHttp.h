#pragma once
// The HTTP client of the update engine: one synchronous GET into a file or into memory, or one
// multipart POST, while the event loop keeps running (so a cancel button can abort it). Sends the
// program's agent and no-cache headers, uses the system's or a manual proxy, and reports the
// failure events the update log marks: connection lost, host unreachable, HTTP status, time-out.
// Built on libcurl: one handle per client, kept between transfers so the connection stays open,
// driven by the calling thread's event loop.
#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vx {

enum class HttpEvent {
    ConnectionLost,  // the connection broke during the transfer
    HostUnreachable, // the host or proxy could not be reached
    HttpError,       // the server answered with a status outside 2xx
    WaitTimeout,     // nothing moved within the time-out
};

// How requests reach the server.
struct HttpProxySetting {
    enum Mode { Direct, Preconfigured, Manual };
    Mode mode = Direct;
    QString server; // Manual only
    int port = 80;
};

struct ProxyCredentials {
    QString user;
    QString password;
    bool transferOnly = false; // typed by the user: not kept for later transfers
    bool isEmpty() const { return user.isEmpty() && password.isEmpty(); }
};

struct HttpResult {
    bool ok = false; // a complete 2xx answer
    int status = 0;  // HTTP status, 0 when none arrived
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool aborted = false;  // ended by abort()
    QByteArray body;       // memory transfers and POST answers
    qint64 bytes = 0;      // body bytes received
    bool tooLarge = false; // a memory transfer ended at its size limit
    // The server (or the proxy) took the connection: a failure after that is no sign of a server
    // that has gone away.
    bool reachedServer = false;
    // The answer could not be written here (the system's message, such as a full disk): no fault
    // of the server.
    QString writeError;
    // getKeeping: the bytes written to the destination, when the answer was complete and stayed
    // within the limit.
    std::optional<QByteArray> fileBody;
};

// The proxy a request to url takes with the system's settings: http_proxy, https_proxy (for https
// addresses, falling back to http_proxy) and no_proxy from the environment. Empty: direct.
// Credentials written into the proxy address come back through user and password.
struct SystemProxy {
    QString url; // "scheme://host:port", port 8080 when the variable names none
    QString user;
    QString password;
};
std::optional<SystemProxy> systemProxyFor(const QUrl& url);

class THttpClient : public QObject {
    Q_OBJECT
public:
    explicit THttpClient(QObject* parent = nullptr);
    ~THttpClient() override;

    void setAgent(const QString& agent) { m_agent = agent; }
    QString agent() const { return m_agent; }
    // Time-out in ms (default 20000) for connecting and for every wait for data: it restarts
    // whenever data moves.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }
    void setProxy(const HttpProxySetting& proxy);
    HttpProxySetting proxy() const { return m_proxy; }

    // Events; each may be empty.
    std::function<void(qint64 received, qint64 total)> onProgress;
    std::function<void(HttpEvent event, int status)> onError;
    // The end of every transfer that was started, after onError: the answer's text is in
    // result.body when the answer is complete (empty otherwise).
    std::function<void(const HttpResult& result)> onDone;
    // The proxy refused the credentials of the attempt (empty on the first challenge). Credentials
    // to try again with, or nothing to let the request fail.
    std::function<std::optional<ProxyCredentials>(const ProxyCredentials& refused)> onProxyChallenge;

    // GET url into destination (written beside it and moved over it only when the whole answer
    // arrived with a 2xx status; a failed transfer leaves no file behind). Empty destination:
    // the answer stays in memory (HttpResult::body).
    HttpResult get(const QUrl& url, const QString& destination = QString());
    // GET url into destination as get does, keeping a copy of the bytes (HttpResult::fileBody)
    // while they stay within maxKept, so that a check need not read the file again. With maxBytes
    // set, an answer that grows beyond it ends the transfer (tooLarge) and leaves no file.
    HttpResult getKeeping(const QUrl& url, const QString& destination, qint64 maxKept, qint64 maxBytes = -1);
    // GET url into memory, ended (tooLarge) when the answer grows beyond maxBytes.
    HttpResult getData(const QUrl& url, qint64 maxBytes);
    // POST one file field as multipart form data.
    HttpResult postFile(const QUrl& url, const QByteArray& fieldName, const QByteArray& fileName,
                        const QByteArray& content);
    // Ends the transfer in progress (from an event handler while get or post waits).
    void abort();
    bool busy() const { return m_busy; }
    // Whether the last transfer that ended reached the server (HttpResult::reachedServer); read
    // by onError handlers.
    bool lastReachedServer() const { return m_lastReachedServer; }

    struct Transfer;

private:
    HttpResult run(const QUrl& url, const QString& destination, bool post, qint64 maxBytes = -1, qint64 maxKept = -1);
    void watchSocket(int socket, int what);
    void socketActivity(int socket, int flags);
    void curlTimeout();
    void takeMessages();
    // curl's data: the answer's body and header lines.
    size_t takeBody(const char* data, size_t length);
    size_t takeHeader(const char* data, size_t length);
    // The transfer in progress with its time-out restarted; null once it ended.
    Transfer* movingTransfer();

    struct Curl;
    std::unique_ptr<Curl> m_curl;
    QString m_agent = QStringLiteral("Quelt Varnex");
    int m_timeoutMs = 20000;
    HttpProxySetting m_proxy;
    bool m_busy = false;
    bool m_lastReachedServer = false;
    Transfer* m_transfer = nullptr;
    // Credentials the proxy took and that later transfers offer at once.
    ProxyCredentials m_kept;
    QByteArray m_keptProxy; // the proxy that took them
    std::shared_ptr<bool> m_alive;
};

// Classifies a failed reply as one of the events; nothing for an abort or a clean answer.
std::optional<HttpEvent> classifyHttpFailure(QNetworkReply::NetworkError error, int status);
// A transfer that never reached the server: host unavailable or time-out (an HTTP error or a
// connection lost after an answer began is none).
bool isConnectionFailure(HttpEvent event);
bool isConnectionFailure(const HttpResult& result);

} // namespace vx
