// The transport seen from its users: the system proxy from the environment, the reply handlers
// other steps bind for a while, failures as log events and replies into memory.
#include "UpdateTestSupport.h"

#include "BuildSettings.h"
#include "catalog/QueltTree.h"
#include "common/KVCipher.h"
#include "common/scUtils.h"
#include "platform/LocaleSource.h"
#include "update/UsageStats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <ctime>

using namespace vxtest;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
public:
    ~EnvironmentGuard() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }
    void set(const char* name, const QByteArray& value) {
        save(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Clears every proxy variable, so the machine's own settings take no part.
    void clearProxies() {
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"})
            set(name, QByteArray());
    }

private:
    void save(const char* name) {
        for (const auto& entry : m_saved)
            if (entry.first == name)
                return;
        m_saved.emplace_back(QByteArray(name),
                             qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

TEST(SystemProxy, ReadsTheEnvironmentAsTheSystemDoes) {
    struct Case {
        const char* name;
        const char* http;
        const char* https;
        const char* noProxy;
        const char* url;
        const char* proxy; // empty: direct
        const char* user;
        const char* password;
    } cases[] = {
        {"none", nullptr, nullptr, nullptr, "http://host/a", "", "", ""},
        {"http", "http://proxy:3128", nullptr, nullptr, "http://host/a", "http://proxy:3128", "", ""},
        {"default port", "proxy.corp", nullptr, nullptr, "http://host/a", "http://proxy.corp:8080", "", ""},
        {"https own", "http://p1:1", "http://p2:2", nullptr, "https://host/a", "http://p2:2", "", ""},
        {"https falls back", "http://p1:1", nullptr, nullptr, "https://host/a", "http://p1:1", "", ""},
        {"http ignores https", nullptr, "http://p2:2", nullptr, "http://host/a", "", "", ""},
        {"credentials", "http://ag%40ent:s%3Acret@proxy:3128", nullptr, nullptr, "http://host/a", "http://proxy:3128",
         "ag@ent", "s:cret"},
        {"no_proxy host", "http://proxy:1", nullptr, "other, host", "http://HOST/a", "", "", ""},
        {"no_proxy domain", "http://proxy:1", nullptr, ".example.com", "http://www.example.com/a", "", "", ""},
        {"no_proxy not a suffix", "http://proxy:1", nullptr, "ample.com", "http://www.example.com/a", "http://proxy:1",
         "", ""},
        {"no_proxy star", "http://proxy:1", nullptr, "*", "http://host/a", "", "", ""},
        {"socks", "socks5://proxy", nullptr, nullptr, "http://host/a", "socks5://proxy:1080", "", ""},
        {"unknown scheme", "ftp://proxy:21", nullptr, nullptr, "http://host/a", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentGuard env;
        env.clearProxies();
        env.set("http_proxy", c.http ? QByteArray(c.http) : QByteArray());
        env.set("https_proxy", c.https ? QByteArray(c.https) : QByteArray());
        env.set("no_proxy", c.noProxy ? QByteArray(c.noProxy) : QByteArray());
        const auto proxy = vx::systemProxyFor(QUrl(QString::fromLatin1(c.url)));
        EXPECT_EQ(proxy ? proxy->url : QString(), QString::fromLatin1(c.proxy));
        EXPECT_EQ(proxy ? proxy->user : QString(), QString::fromLatin1(c.user));
        EXPECT_EQ(proxy ? proxy->password : QString(), QString::fromLatin1(c.password));
    }
    // The upper-case HTTP_PROXY may come from a request header in a CGI environment: never read.
    EnvironmentGuard env;
    env.clearProxies();
    env.set("HTTP_PROXY", "http://planted:1");
    EXPECT_FALSE(vx::systemProxyFor(QUrl("http://host/a")).has_value());
}

class SystemProxyTest : public UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        m_env.clearProxies();
        serve("a100.kv", m_package);
        m_engine->credentialsPrompt = [this](const vx::ProxyCredentials&) {
            ++m_prompts;
            return std::optional<vx::ProxyCredentials>();
        };
    }
    QString proxyUrl(const QString& credentials = {}) const {
        return "http://" + credentials + "127.0.0.1:" + QString::number(m_server.port());
    }
    EnvironmentGuard m_env;
    const QByteArray m_package = packageBytes();
    int m_prompts = 0;
};

TEST_F(SystemProxyTest, PreconfiguredModeTakesTheProxyFromTheEnvironment) {
    ASSERT_EQ(m_engine->http().proxy().mode, vx::HttpProxySetting::Preconfigured);
    struct Case {
        const char* name;
        bool proxied; // the request line carries the absolute address only through a proxy
        const char* noProxy;
        vx::HttpProxySetting::Mode mode;
    } cases[] = {
        {"through the proxy", true, nullptr, vx::HttpProxySetting::Preconfigured},
        {"bypassed host", false, "localhost,127.0.0.1", vx::HttpProxySetting::Preconfigured},
        {"direct mode ignores the environment", false, nullptr, vx::HttpProxySetting::Direct},
    };
    m_env.set("http_proxy", proxyUrl().toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_env.set("no_proxy", c.noProxy ? QByteArray(c.noProxy) : QByteArray());
        vx::HttpProxySetting setting;
        setting.mode = c.mode;
        m_engine->http().setProxy(setting);
        m_server.clearRequests();
        ASSERT_TRUE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
        ASSERT_EQ(m_server.requests().size(), 1);
        EXPECT_EQ(m_server.requests()[0].target.startsWith("http://"), c.proxied);
    }
}

TEST_F(SystemProxyTest, CredentialsInTheProxyAddressAnswerTheChallenge) {
    m_server.setProxyCredentials("agent", "s3cret");
    m_env.set("http_proxy", proxyUrl("agent:s3cret@").toUtf8());
    m_engine->setLocation("http://catalog.example.invalid/tessels/tavro_catalogs/", true);
    EXPECT_TRUE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
    EXPECT_EQ(readFile(local("a100.kv")), m_package);
    EXPECT_EQ(m_prompts, 0);
    // Wrong ones: the stored credentials are tried (none here), then the dialog, which cancels.
    m_env.set("http_proxy", proxyUrl("agent:wrong@").toUtf8());
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("b.kv")));
    EXPECT_EQ(m_prompts, 4);
}

class TransferWaitTest : public UpdateFixture {};

TEST_F(TransferWaitTest, AnAnswerThatArrivesWhileAWindowWaitsIsNoTimeOut) {
    // A question to the user (a nested loop, longer than the time-out) opens while the file arrives.
    m_engine->http().setTimeout(300);
    const QByteArray package = packageBytes();
    serve("a100.kv", package);
    bool asked = false;
    m_server.setLogSink([&asked](const vx::RequestRecord&) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&asked] {
                asked = true;
                QEventLoop question;
                QTimer::singleShot(900, &question, &QEventLoop::quit);
                question.exec();
            },
            Qt::QueuedConnection);
    });
    const vx::HttpResult result = m_engine->http().get(QUrl(m_base + "a100.kv"), local("a100.kv"));
    m_server.setLogSink({});
    EXPECT_TRUE(asked);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.error, QNetworkReply::NoError);
    EXPECT_EQ(readFile(local("a100.kv")), package);
}

TEST_F(SystemProxyTest, CredentialsOneProxyTookAreNeverSentToAnother) {
    vx::WriteRegString("Update", "Proxy User Name", vx::EncryptText(QString::fromLatin1(vx::TextKeyString) + "agent"));
    vx::WriteRegString("Update", "Proxy Password", vx::EncryptText(QString::fromLatin1(vx::TextKeyString) + "s3cret"));
    m_server.setProxyCredentials("agent", "s3cret");
    m_env.set("http_proxy", proxyUrl().toUtf8());
    m_engine->setLocation("http://catalog.example.invalid/tessels/tavro_catalogs/", true);
    ASSERT_TRUE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("a100.kv")));
    EXPECT_FALSE(m_server.requests().last().header("Proxy-Authorization").isEmpty());
    // The environment now names another proxy, which wants credentials of its own.
    vx::UpdateServer other;
    other.setRoot(Sandbox::current()->path("server/products"));
    ASSERT_TRUE(other.start());
    other.setProxyCredentials("someone", "else");
    m_env.set("http_proxy", ("http://127.0.0.1:" + QString::number(other.port())).toUtf8());
    EXPECT_FALSE(m_engine->FetchFile(m_engine->location() + "a100.kv", local("b.kv")));
    ASSERT_FALSE(other.requests().isEmpty());
    for (const vx::RequestRecord& request : other.requests()) {
        EXPECT_TRUE(request.target.startsWith("http://catalog.example.invalid/"));
        EXPECT_NE(request.header("Proxy-Authorization"), "Basic " + QByteArray("agent:s3cret").toBase64());
    }
    EXPECT_EQ(m_prompts, 4); // the dialog is asked, and cancels, at each attempt
}

// The handlers that the updater download, the packager, the remote-assistance request and the
// location check bind for a while.
class HttpHandlersTest : public UpdateFixture {
protected:
    vx::THttpClient& http() { return m_engine->http(); }
};

TEST_F(HttpHandlersTest, SecondProgressHandlerFillsTheWindowsLabelAndBar) {
    const QByteArray package = packageBytes(QByteArray(200000, 'p'));
    serve("TavroUpdater.exe", package);
    RecordingSink window, logStatus;
    vx::TQueltTree log;
    m_engine->setLog(&log);
    m_engine->setLogStatus(&logStatus);
    http().onProgress = [&](qint64 received, qint64 total) { m_engine->acHTTPProgress2(&window, received, total); };
    ASSERT_TRUE(http().get(QUrl(m_base + "tavroupdater.exe"), local("TavroUpdater.exe")).ok);
    const QString size = vx::FormatThousands(package.size());
    ASSERT_FALSE(window.texts.empty());
    EXPECT_EQ(window.texts.back(), "Downloaded " + size + " of " + size + " bytes (100%)");
    EXPECT_EQ(window.range, 100);
    EXPECT_EQ(window.position_, 100);
    EXPECT_TRUE(logStatus.texts.empty()); // the log's handler is not bound meanwhile
    m_engine->RestoreHttpHandlers();
    ASSERT_TRUE(http().get(QUrl(m_base + "tavroupdater.exe"), local("TavroUpdater.exe")).ok);
    EXPECT_EQ(logStatus.texts.back(), "Downloaded " + size + " of " + size + " bytes (100%)");
}

TEST_F(HttpHandlersTest, ThirdProgressHandlerEndsTheTransferWhenThePackagerIsCancelled) {
    serve("big.kv", packageBytes(QByteArray(4000000, 'x')));
    RecordingSink packager;
    bool cancelled = false;
    http().onProgress = [&](qint64 received, qint64 total) {
        m_engine->acHTTPProgress3(
            &packager, [&] { return cancelled; }, received, total);
        cancelled = true; // the packager's cancel button, pressed after the first block
    };
    const vx::HttpResult result = http().get(QUrl(m_base + "big.kv"), local("big.kv"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.aborted);
    EXPECT_LT(result.bytes, 4000000);
    EXPECT_FALSE(QFileInfo::exists(local("big.kv")));
    ASSERT_EQ(packager.texts.size(), 2u); // the block after the cancel ends the transfer
    EXPECT_TRUE(packager.texts.front().startsWith("Downloaded "));
    EXPECT_TRUE(packager.texts.front().contains(
        " of " + vx::FormatThousands(packageBytes(QByteArray(4000000, 'x')).size()) + " bytes ("));
}

TEST_F(HttpHandlersTest, SecondUnreachableHandlerShowsTheConnectionMessageAndMarksNothing) {
    QStringList shown;
    m_engine->showMessage = [&](const QString& text) { shown << text; };
    vx::TQueltTree log;
    m_engine->setLog(&log);
    vx::TQueltTreeNode* node = log.AddChild(nullptr, "Updater");
    m_engine->setCurrentNode(node);
    m_engine->setHostUnreachableHandler([this] { m_engine->acHTTPHostUnreachable2(); });
    ASSERT_TRUE(m_server.setRefusing(true));
    EXPECT_FALSE(http().get(QUrl(m_base + "tavroupdater.exe"), local("TavroUpdater.exe")).ok);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], "Unabled to connect to remote assistance.\r\n\r\nCheck your connection settings or ask your "
                        "network\r\nto verify your connection to the internet.");
    EXPECT_EQ(node->Action, "");
    // Back to the usual handler: the log is marked and nothing is shown.
    m_engine->RestoreHttpHandlers();
    EXPECT_FALSE(http().get(QUrl(m_base + "tavroupdater.exe"), local("TavroUpdater.exe")).ok);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(node->Action, "  (Error - Host Unavailable!)");
    ASSERT_TRUE(m_server.setRefusing(false));
}

TEST_F(HttpHandlersTest, DoneHandlerKeepsTheWholeReplyText) {
    serve("geo.txt", "200,4,\r\nSpringfield, IL\r\n-89.65,39.78,0\r\n\xe9");
    http().onDone = [this](const vx::HttpResult& reply) { m_engine->acHTTPDone(reply); };
    ASSERT_TRUE(http().get(QUrl(m_base + "geo.txt")).ok);
    EXPECT_EQ(m_engine->FHttpReplyText, QString::fromUtf8("200,4,\r\nSpringfield, IL\r\n-89.65,39.78,0\r\n\u00e9"));
    // A failed request leaves no earlier reply behind to be read as this one's.
    EXPECT_FALSE(http().get(QUrl(m_base + "missing.txt")).ok);
    EXPECT_EQ(m_engine->FHttpReplyText, "");
    m_engine->RestoreHttpHandlers();
    serve("other.txt", "other");
    ASSERT_TRUE(http().get(QUrl(m_base + "other.txt")).ok);
    EXPECT_EQ(m_engine->FHttpReplyText, "");
}

TEST_F(HttpHandlersTest, ServerTimeHandlerReadsTheFirstLineTheLocalesWay) {
    http().onDone = [this](const vx::HttpResult& reply) { m_engine->acHTTPDTDone(reply); };
    struct Case {
        const char* name;
        QByteArray reply; // empty: a 404
        bool german;
        double time;
    } cases[] = {
        {"dot", "40123.5625\r\nsecond line 1.5\r\n", false, 40123.5625},
        {"dot in a comma locale", "40123.5625\r\n", true, 40123.5625},
        {"whole number", "40123", false, 40123},
        {"comma in a dot locale", "40123,5625", false, 0},
        {"comma in a comma locale", "40123,5625", true, 40123.5625},
        {"two dots", "40123.5.1", true, 0},
        {"text", "Service Unavailable", false, 0},
        {"nothing", "", false, 0},
    };
    const vx::LocaleValues saved = vx::localeValues();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vx::setLocaleValues(c.german ? vx::LocaleValues::german() : vx::LocaleValues::english());
        m_engine->serverTime = -1;
        if (!c.reply.isEmpty())
            serve("clock.txt", c.reply);
        else
            QFile::remove(Sandbox::current()->path("server/products/tessels/tavro_catalogs/clock.txt"));
        http().get(QUrl(m_base + "clock.txt"));
        EXPECT_DOUBLE_EQ(m_engine->serverTime, c.time);
    }
    vx::setLocaleValues(saved);
}

} // namespace

namespace {

TEST(HttpEvents, FailuresMapOntoTheLogEvents) {
    using E = QNetworkReply::NetworkError;
    struct Case {
        E error;
        int status;
        std::optional<vx::HttpEvent> event;
    } cases[] = {
        {E::NoError, 200, std::nullopt},
        {E::ContentNotFoundError, 404, vx::HttpEvent::HttpError},
        {E::NoError, 302, vx::HttpEvent::HttpError},
        {E::ProxyAuthenticationRequiredError, 407, vx::HttpEvent::HttpError},
        {E::ConnectionRefusedError, 0, vx::HttpEvent::HostUnreachable},
        {E::HostNotFoundError, 0, vx::HttpEvent::HostUnreachable},
        {E::RemoteHostClosedError, 0, vx::HttpEvent::ConnectionLost},
        {E::TimeoutError, 0, vx::HttpEvent::WaitTimeout},
        {E::OperationCanceledError, 0, std::nullopt}, // the user's abort
    };
    for (const Case& c : cases)
        EXPECT_EQ(vx::classifyHttpFailure(c.error, c.status), c.event) << int(c.error) << " " << c.status;
}

class HttpClientTest : public UpdateFixture {};

TEST_F(HttpClientTest, GetIntoMemoryKeepsNoFile) {
    serve("info.txt", "reply text\r\n");
    vx::THttpClient client;
    const vx::HttpResult ok = client.get(QUrl(m_base + "info.txt"));
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "reply text\r\n");
    int events = 0;
    client.onError = [&](vx::HttpEvent event, int status) {
        ++events;
        EXPECT_EQ(event, vx::HttpEvent::HttpError);
        EXPECT_EQ(status, 404);
    };
    const vx::HttpResult missing = client.get(QUrl(m_base + "missing.txt"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.body.isEmpty()); // an error page is no answer
    EXPECT_EQ(events, 1);
    // A memory transfer ends at its limit, as no failure of the server's.
    const vx::HttpResult whole = client.getData(QUrl(m_base + "info.txt"), 12);
    EXPECT_TRUE(whole.ok);
    EXPECT_EQ(whole.body, "reply text\r\n");
    const vx::HttpResult cut = client.getData(QUrl(m_base + "info.txt"), 11);
    EXPECT_FALSE(cut.ok);
    EXPECT_TRUE(cut.tooLarge);
    EXPECT_TRUE(cut.body.isEmpty());
    EXPECT_EQ(events, 1);
}

TEST_F(HttpClientTest, GetKeepingHoldsTheFilesBytesWithinItsLimit) {
    serve("a.kv", "twelve bytes");
    struct Case {
        const char* name;
        const char* path;
        qint64 limit;
        bool ok;
        std::optional<QByteArray> kept;
    } cases[] = {
        {"within the limit", "a.kv", 12, true, QByteArray("twelve bytes")},
        {"beyond it: the file alone", "a.kv", 11, true, std::nullopt},
        {"missing: neither", "b.kv", 100, false, std::nullopt},
    };
    vx::THttpClient client;
    for (const Case& c : cases) {
        const QString target = local(QStringLiteral("kept-%1.kv").arg(c.limit));
        const vx::HttpResult result = client.getKeeping(QUrl(m_base + QString::fromUtf8(c.path)), target, c.limit);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.fileBody, c.kept) << c.name;
        EXPECT_TRUE(result.body.isEmpty()) << c.name;
        EXPECT_EQ(QFileInfo::exists(target), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(readFile(target), "twelve bytes") << c.name;
        }
    }
}

// The client waits for a quick answer without turning the event loop; a later one must not hold
// events up: a timer due during the wait fires before the transfer ends, however it ends.
TEST_F(HttpClientTest, EventsKeepFlowingWhileAnAnswerIsAwaited) {
    serve("quick.txt", "at once");
    serve("late.txt", "never sent");
    m_server.addFault({"*/late.txt", vx::FaultKind::Stall, 0, -1});
    struct Case {
        const char* name;
        const char* path;
        bool ok;
    } cases[] = {
        {"answered at once", "quick.txt", true},
        {"no answer until the time-out", "late.txt", false},
        {"answered at once after a failure", "quick.txt", true},
    };
    vx::THttpClient client;
    client.setTimeout(400);
    for (const Case& c : cases) {
        bool fired = false;
        QElapsedTimer clock;
        clock.start();
        qint64 firedAt = -1;
        QTimer::singleShot(50, [&] {
            fired = true;
            firedAt = clock.elapsed();
        });
        const vx::HttpResult result = client.get(QUrl(m_base + QString::fromUtf8(c.path)));
        const qint64 endedAt = clock.elapsed();
        EXPECT_EQ(result.ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(result.body, "at once") << c.name;
        } else {
            EXPECT_EQ(result.error, QNetworkReply::TimeoutError) << c.name;
            ASSERT_TRUE(fired) << c.name;
            EXPECT_LT(firedAt, endedAt - 100) << c.name; // well before the time-out ended the wait
        }
        // The timer of an answer that came at once fires afterwards, not lost.
        QEventLoop rest;
        QTimer::singleShot(100, &rest, &QEventLoop::quit);
        rest.exec();
        EXPECT_TRUE(fired) << c.name;
    }
}

// A server on 127.0.0.1 that answers every request with its headers at once and then the body
// in pieces, one every gapMs, sending only the first `sent` of them and keeping the connection
// open after that.
class TricklingServer {
public:
    TricklingServer(int pieces, int sent, int gapMs) : m_pieces(pieces), m_sent(sent), m_gapMs(gapMs) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/trickle.bin").arg(m_server.serverPort()); }
    QByteArray body() const { return QByteArray(m_pieces * kPiece, 'x'); }

private:
    static constexpr int kPiece = 100;
    void answer(QTcpSocket* socket) {
        if (!socket->readAll().contains("\r\n\r\n"))
            return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_pieces * kPiece) + "\r\n\r\n");
        auto* timer = new QTimer(socket);
        auto count = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, count] {
            if (*count >= m_sent) {
                timer->stop();
                return;
            }
            ++*count;
            socket->write(QByteArray(kPiece, 'x'));
        });
        timer->start(m_gapMs);
    }
    QTcpServer m_server;
    int m_pieces, m_sent, m_gapMs;
};

// A server on 127.0.0.1 that answers each request on a kept connection and, a moment after the
// first answer, closes that connection or sends stray bytes on it while it is idle.
class IdleConnectionServer {
public:
    explicit IdleConnectionServer(bool close) : m_close(close) {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/kept.txt").arg(m_server.serverPort()); }
    int connections = 0;

private:
    void answer(QTcpSocket* socket) {
        if (!socket->readAll().contains("\r\n\r\n"))
            return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
        const bool close = m_close;
        QTimer::singleShot(50, socket, [socket, close] {
            if (close)
                socket->disconnectFromHost();
            else
                socket->write("stray bytes after the answer");
        });
    }
    QTcpServer m_server;
    bool m_close;
};

TEST(HttpKeptConnection, AnIdleConnectionThatChangesCostsNothingAndAClosedOneIsReplaced) {
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed by the server" : "stray bytes");
        IdleConnectionServer server(close);
        vx::THttpClient client;
        client.setTimeout(2000);
        ASSERT_EQ(client.get(QUrl(server.url())).body, "hello");
        // While the connection lies idle and the server acts on it, the event loop must not spin.
        timespec before{}, after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        QEventLoop idle;
        QTimer::singleShot(300, &idle, &QEventLoop::quit);
        idle.exec();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        const double cpuMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
        EXPECT_LT(cpuMs, 100.0);
        if (!close)
            continue;
        // The next request does not fail on the closed connection: it goes over a new one.
        const vx::HttpResult again = client.get(QUrl(server.url()));
        EXPECT_TRUE(again.ok);
        EXPECT_EQ(again.body, "hello");
        EXPECT_EQ(server.connections, 2);
    }
}

TEST(HttpTimeOut, CountsFromTheLastDataThatMoved) {
    struct Case {
        const char* name;
        int pieces, sent, gapMs;
        bool ok;
    } cases[] = {
        // The whole body takes three times the time-out, but no gap comes near it.
        {"steady trickle", 9, 9, 100, true},
        // Data moved for longer than the time-out, then stopped: the time-out still ends it.
        {"trickle, then silence", 9, 6, 100, false},
    };
    for (const Case& c : cases) {
        TricklingServer server(c.pieces, c.sent, c.gapMs);
        vx::THttpClient client;
        client.setTimeout(300);
        std::optional<vx::HttpEvent> event;
        client.onError = [&event](vx::HttpEvent e, int) { event = e; };
        QElapsedTimer clock;
        clock.start();
        const vx::HttpResult result = client.get(QUrl(server.url()));
        EXPECT_EQ(result.ok, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(result.body, server.body()) << c.name;
            EXPECT_FALSE(event) << c.name;
        } else {
            EXPECT_EQ(result.error, QNetworkReply::TimeoutError) << c.name;
            EXPECT_EQ(event, vx::HttpEvent::WaitTimeout) << c.name;
            // Not before the time-out has passed since the last piece.
            EXPECT_GE(clock.elapsed(), c.sent * c.gapMs + 250) << c.name;
        }
    }
}

} // namespace
