// The loopback update server, driven by a real HTTP client on 127.0.0.1.
#include "UpdateServer.h"
#include "HttpClient.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

using vxtest::httpGet;
using vxtest::httpRequest;

namespace {

// The bytes after the 200 filler letters include a zero byte and a byte above 0x7f, so every
// equality check on a body fails if the server treats the file as text or stops at a zero. The
// package is 4 + 200 + 3 = 207 bytes, the length later announced to the client.
const QByteArray kPackage = QByteArray("PK\x03\x04", 4) + QByteArray(200, 'z') + QByteArray("\x00\xff\x10", 3);

// Each test gets a fresh tree under the sandbox and a server started on it. Only "server/products"
// is served, so "server/outside.txt" lies one level above the root and must stay unreachable.
class UpdateServerTest : public testing::Test {
protected:
    void SetUp() override {
        auto* box = vxtest::Sandbox::current();
        m_root = box->path("server");
        box->writeFile("server/products/tessels/tavro_catalogs/Catalogs.dat", "catalogue list");
        box->writeFile("server/products/tessels/tavro_catalogs/worldwide_tessels/catalog.man", "manifest");
        box->writeFile("server/products/tessels/tavro_catalogs/worldwide_tessels/a100.kv", kPackage);
        box->writeFile("server/outside.txt", "outside");
        // The served root is "products", so a URL path such as
        // "/tessels/tavro_catalogs/catalogs.dat" maps to
        // "server/products/tessels/tavro_catalogs/Catalogs.dat" once letter case is ignored.
        m_server.setRoot(m_root + "/products");
        QString error;
        // Port 0 is passed, and the tests reach the server only through port() and baseUrl(). A
        // failed start aborts the test with the server's error text.
        ASSERT_TRUE(m_server.start(0, &error)) << error.toStdString();
        // m_base ends with a slash, so relative names such as "catalogs.dat" are simply appended
        // to it.
        m_base = m_server.baseUrl() + "tessels/tavro_catalogs/";
    }

    // Sends raw bytes and returns everything until the server closes or 2 s pass.
    QByteArray rawExchange(const QByteArray& request) {
        // A raw socket bypasses QNetworkAccessManager, which would normalise or reject the
        // malformed and path-escaping requests these tests need to send.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.port());
        EXPECT_TRUE(socket.waitForConnected(2000));
        socket.write(request);
        socket.waitForBytesWritten(2000);
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        // Reads in 200 ms slices so that the connection state is checked often. A reply with
        // "Connection: close" ends the loop as soon as the server hangs up; without it the loop
        // waits the full 2 s.
        while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 2000) {
            if (socket.waitForReadyRead(200))
                answer += socket.readAll();
        }
        // A final read collects bytes that arrived together with the disconnect, after the last
        // wait returned.
        return answer + socket.readAll();
    }

    QString m_root;
    QString m_base;
    vx::UpdateServer m_server;
    // Declared after m_server, so it is destroyed first, before the server it talks to goes away.
    QNetworkAccessManager m_http;
};

TEST_F(UpdateServerTest, ServesFilesWithoutRegardToLetterCase) {
    struct Case {
        const char* path;
        int status;
        QByteArray body;
    } cases[] = {
        {"catalogs.dat", 200, "catalogue list"},
        {"CATALOGS.DAT", 200, "catalogue list"},
        {"Worldwide_Tessels/Catalog.man", 200, "manifest"},
        {"worldwide_tessels/A100.KV", 200, kPackage},
        {"worldwide_tessels/missing.kv", 404, {}},
        {"worldwide_tessels", 404, {}}, // folders are not served
    };
    // SCOPED_TRACE labels each failure with the path of the case, because all cases share one
    // test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = httpGet(m_http, m_base + QString::fromUtf8(c.path));
        EXPECT_EQ(result.status, c.status);
        // Only successful cases compare bodies, since the text of a 404 reply is not fixed here.
        if (c.status == 200) {
            EXPECT_EQ(result.body, c.body);
        }
    }
    // HEAD must report the same 200 as GET but carry no body.
    const auto head = httpRequest(m_http, QNetworkRequest(QUrl(m_base + "catalogs.dat")), "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
}

TEST_F(UpdateServerTest, ServesLargeFilesToParallelClientsIntact) {
    QByteArray big;
    for (int i = 0; i < 300000; ++i)
        big += char('a' + i % 23) + QByteArray::number(i % 7);
    vxtest::Sandbox::current()->writeFile("server/products/tessels/big.kv", big);
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 12; ++i)
        replies.append(m_http.get(QNetworkRequest(QUrl(m_server.baseUrl() + "Tessels/BIG.kv"))));
    // Counts the replies still running. The last one to finish ends the loop, and the 20 s timer
    // ends it anyway if some reply hangs; that reply then fails the checks below.
    int open = replies.size();
    QEventLoop loop;
    for (QNetworkReply* reply : replies)
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--open == 0)
                loop.quit();
        });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    for (QNetworkReply* reply : replies) {
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        EXPECT_TRUE(reply->readAll() == big);
        reply->deleteLater();
    }
    // The count pattern is lower case while the requests used "Tessels/BIG.kv", so the log match
    // ignores case. Twelve entries show that every parallel request was logged on its own.
    EXPECT_EQ(m_server.requestCount("*/big.kv"), 12);
}

TEST_F(UpdateServerTest, RefusesPathsThatLeaveTheRoot) {
    // Plain "..", a percent-encoded dot pair, an encoded slash and an encoded backslash each try
    // to climb above the root. Each must get 404, and "outside", the file's content, must never
    // appear.
    for (const QByteArray& target :
         {QByteArray("/../outside.txt"), QByteArray("/%2e%2e/outside.txt"),
          QByteArray("/tessels/..%2f..%2foutside.txt"), QByteArray("/tessels%5c..%5c..%5coutside.txt")}) {
        SCOPED_TRACE(target.toStdString());
        const QByteArray answer = rawExchange("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 404")) << answer.left(40).toStdString();
        EXPECT_FALSE(answer.contains("outside"));
    }
}

TEST_F(UpdateServerTest, AnswersMalformedRequestsWithoutServing) {
    // 400 is expected for a request line that does not parse, 411 for a chunked POST that has no
    // Content-Length, and 405 for a method the server does not offer.
    EXPECT_TRUE(rawExchange("NONSENSE\r\n\r\n").startsWith("HTTP/1.1 400"));
    EXPECT_TRUE(
        rawExchange("POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n").startsWith("HTTP/1.1 411"));
    EXPECT_TRUE(rawExchange("DELETE /tessels/tavro_catalogs/catalogs.dat HTTP/1.1\r\nConnection: close\r\n\r\n")
                    .startsWith("HTTP/1.1 405"));
}

TEST_F(UpdateServerTest, KeepsConnectionsAliveBetweenRequests) {
    // Both requests go out in one write. The first leaves the connection open, and the second asks
    // the server to close it, which lets rawExchange return without waiting 2 s. Two full answers
    // prove that the server reads the second request from the same connection.
    const QByteArray one = "GET /tessels/tavro_catalogs/catalogs.dat HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray two = "GET /tessels/tavro_catalogs/catalogs.dat HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const QByteArray answer = rawExchange(one + two);
    EXPECT_EQ(answer.count("HTTP/1.1 200 OK"), 2);
    EXPECT_EQ(answer.count("catalogue list"), 2);
}

TEST_F(UpdateServerTest, FaultModesBehaveAsNamed) {
    struct Case {
        const char* name;
        vx::FaultKind kind;
        qint64 cutAfter;
        QNetworkReply::NetworkError error; // NoError also stands for "an HTTP status arrived"
        int status;
        const char* bodyMarker; // expected in the body; nullptr for none
        // The status expected in the server's own log, which can differ from what the client sees:
        // a dropped connection logs 0 and a cut transfer logs 200.
        int loggedStatus;
    } cases[] = {
        {"404 page", vx::FaultKind::NotFoundHtml, 0, QNetworkReply::ContentNotFoundError, 404, "<html>", 404},
        {"404 plain", vx::FaultKind::NotFoundPlain, 0, QNetworkReply::ContentNotFoundError, 404, "Not Found", 404},
        {"html page", vx::FaultKind::HtmlPage, 0, QNetworkReply::NoError, 200, "<html>", 200},
        {"truncated", vx::FaultKind::Truncate, 5, QNetworkReply::RemoteHostClosedError, 200, nullptr, 200},
        {"dropped", vx::FaultKind::Drop, 0, QNetworkReply::RemoteHostClosedError, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and the log are cleared per case, so log.last() below belongs to this case and
        // not to the catalogs.dat request that ends the previous one.
        m_server.clearFaults();
        m_server.clearRequests();
        // The pattern says "A100.kv" while the URL says "a100.kv", so fault patterns match
        // regardless of letter case.
        m_server.addFault({"*/A100.kv", c.kind, c.cutAfter, -1});
        const auto result = httpGet(m_http, m_base + "worldwide_tessels/a100.kv");
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.status, c.status);
        if (c.bodyMarker) {
            EXPECT_TRUE(result.body.contains(c.bodyMarker)) << result.body.toStdString();
        }
        if (c.kind == vx::FaultKind::NotFoundPlain) {
            EXPECT_FALSE(result.body.contains("<html>"));
        }
        if (c.kind == vx::FaultKind::Truncate) {
            // With cutAfter 5, the body holds exactly the first 5 of the 207 package bytes before
            // the server closes the connection.
            EXPECT_EQ(result.body, kPackage.left(5));
        }
        const auto log = m_server.requests();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last().status, c.loggedStatus);
        // Other paths are untouched.
        EXPECT_EQ(httpGet(m_http, m_base + "catalogs.dat").body, "catalogue list");
    }
}

TEST_F(UpdateServerTest, StallOutlastsTheClientsTimeOut) {
    m_server.addFault({"*.man", vx::FaultKind::Stall, 0, -1});
    QElapsedTimer clock;
    clock.start();
    // The third argument shortens the client's wait to 300 ms. Finishing well under 5 s shows that
    // the client gave up, not the server, and the stalled request is logged with status 0.
    const auto result = httpGet(m_http, m_base + "worldwide_tessels/catalog.man", 300);
    EXPECT_NE(result.error, QNetworkReply::NoError);
    EXPECT_TRUE(result.body.isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    ASSERT_EQ(m_server.requestCount("*.man"), 1);
    EXPECT_EQ(m_server.requests().last().status, 0);
    // The server itself stays responsive while a connection stalls.
    EXPECT_EQ(httpGet(m_http, m_base + "catalogs.dat").status, 200);
}

TEST_F(UpdateServerTest, StallAfterSomeBytesKeepsTheTransferOpen) {
    m_server.addFault({"*.kv", vx::FaultKind::StallAfter, 7, -1});
    QNetworkRequest request(QUrl(m_base + "worldwide_tessels/a100.kv"));
    // The server sends 7 bytes and then goes silent, so only this 400 ms transfer time-out ends
    // the reply.
    request.setTransferTimeout(400);
    QNetworkReply* reply = m_http.get(request);
    qint64 received = 0;
    qint64 total = 0;
    QObject::connect(reply, &QNetworkReply::downloadProgress, [&](qint64 done, qint64 size) {
        received = done;
        total = size;
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(reply->isFinished());
    EXPECT_NE(reply->error(), QNetworkReply::NoError); // ended by the client's time-out
    EXPECT_EQ(received, 7);
    // size comes from the announced length, 207, while only 7 bytes arrive, so the server sends
    // its headers in full before it stalls.
    EXPECT_EQ(total, kPackage.size()); // the full length was announced
    reply->deleteLater();
    EXPECT_EQ(m_server.requests().last().bytes, 7);
}

TEST_F(UpdateServerTest, FaultWithACountAppliesThatOftenOnly) {
    // With a count of 2, the first two matching requests get the 404 page and the third gets the
    // real file. All three are logged.
    m_server.addFault({"*.kv", vx::FaultKind::NotFoundHtml, 0, 2});
    EXPECT_EQ(httpGet(m_http, m_base + "worldwide_tessels/a100.kv").status, 404);
    EXPECT_EQ(httpGet(m_http, m_base + "worldwide_tessels/a100.kv").status, 404);
    const auto third = httpGet(m_http, m_base + "worldwide_tessels/a100.kv");
    EXPECT_EQ(third.status, 200);
    EXPECT_EQ(third.body, kPackage);
    EXPECT_EQ(m_server.requestCount("*/A100.KV"), 3);
}

TEST_F(UpdateServerTest, RefusedPortAndReopening) {
    // A connection kept alive from before goes down with the server.
    EXPECT_EQ(httpGet(m_http, m_base + "catalogs.dat").status, 200);
    // setRefusing reports whether the switch worked. While refusing, a new connection is refused
    // outright instead of getting an HTTP error.
    ASSERT_TRUE(m_server.setRefusing(true));
    EXPECT_EQ(httpGet(m_http, m_base + "catalogs.dat").error, QNetworkReply::ConnectionRefusedError);
    ASSERT_TRUE(m_server.setRefusing(false));
    EXPECT_EQ(httpGet(m_http, m_base + "catalogs.dat").body, "catalogue list");
}

TEST_F(UpdateServerTest, ProxyRefusesWithoutCredentialsAndServesWithThem) {
    // The password contains a colon, the character that separates user and password in the
    // credentials, so the server must keep the whole text after the user name.
    m_server.setProxyCredentials("agent", "s3cret:pw");
    // A ".invalid" host never resolves, so this URL can only be answered by the server acting as a
    // proxy.
    const QString url = "http://updates.example.invalid/tessels/tavro_catalogs/catalogs.dat";

    QNetworkAccessManager anonymous;
    anonymous.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", m_server.port()));
    EXPECT_EQ(httpGet(anonymous, url).error, QNetworkReply::ProxyAuthenticationRequiredError);

    QNetworkAccessManager wrong;
    wrong.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", m_server.port(), "agent", "guess"));
    EXPECT_EQ(httpGet(wrong, url).error, QNetworkReply::ProxyAuthenticationRequiredError);

    QNetworkAccessManager right;
    right.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", m_server.port(), "agent", "s3cret:pw"));
    const auto served = httpGet(right, url);
    EXPECT_EQ(served.error, QNetworkReply::NoError);
    EXPECT_EQ(served.body, "catalogue list");

    const auto log = m_server.requests();
    ASSERT_FALSE(log.isEmpty());
    // A proxied request carries the absolute URL as its target. The log keeps that target and also
    // the path alone, as the checks on the last entry show.
    EXPECT_TRUE(log.first().target.startsWith("http://updates.example.invalid/"));
    // The first entry is the anonymous attempt, answered with 407. The wrong password also gets
    // 407, and only the last entry is served.
    EXPECT_EQ(log.first().status, 407);
    EXPECT_EQ(log.last().status, 200);
    EXPECT_EQ(log.last().path, "/tessels/tavro_catalogs/catalogs.dat");

    // Without the proxy mode the same server answers directly again.
    m_server.clearProxy();
    EXPECT_EQ(httpGet(m_http, m_base + "catalogs.dat").status, 200);
}

TEST_F(UpdateServerTest, StatisticsUploadIsCapturedByteForByte) {
    const QString captures = vxtest::Sandbox::current()->path("captures");
    m_server.setCaptureFolder(captures);
    // A body the client built by hand, every byte value included.
    QByteArray content = "ABC123.zip\r\n";
    // The content holds every byte value from 0 to 255, among them CR, LF and '-', so any parsing
    // that splits on line ends or boundaries would change it.
    for (int i = 0; i < 256; ++i)
        content += char(i);
    const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"ABC123.zip\"; filename=\"Varnex.dat\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n" +
                            content + "\r\n--XyZ--\r\n";
    QNetworkRequest request(QUrl(m_server.baseUrl() + "tavro/tavrou.dll"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=XyZ");
    request.setHeader(QNetworkRequest::UserAgentHeader, "Quelt Varnex");
    const auto result = httpRequest(m_http, request, "POST", body);
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(result.body.startsWith("Success"));

    const auto uploads = m_server.uploads();
    ASSERT_EQ(uploads.size(), 1);
    // The raw body, the saved file and the single parsed part must each match the sent bytes
    // exactly. The first capture is named "upload-0001.bin" in the capture folder.
    EXPECT_EQ(uploads[0].body, body);
    EXPECT_EQ(vxtest::readFile(uploads[0].savedPath), body);
    EXPECT_EQ(uploads[0].savedPath, captures + "/upload-0001.bin");
    ASSERT_EQ(uploads[0].parts.size(), 1);
    EXPECT_EQ(uploads[0].parts[0].name, "ABC123.zip");
    EXPECT_EQ(uploads[0].parts[0].fileName, "Varnex.dat");
    EXPECT_EQ(uploads[0].parts[0].content, content);
    // Request headers are kept in the log and can be looked up by name.
    EXPECT_EQ(m_server.requests().last().header("User-Agent"), "Quelt Varnex");
}

TEST_F(UpdateServerTest, StatisticsUploadFromQtMultipartAndOtherReplies) {
    // QHttpMultiPart picks its own boundary, so the server must read it from the Content-Type
    // header rather than expect "XyZ".
    auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   "form-data; name=\"Gateway - G1.zip\"; filename=\"Gateway Stats.dat\"");
    part.setBody("Gateway - G1.zip\r\n504B0304");
    multi->append(part);
    // Replaces the default "Success" text with the body every later upload is answered with.
    m_server.setStatsReply("Failure: busy");
    // The script path in upper case must still be recognised as the upload address.
    QNetworkRequest request(QUrl(m_server.baseUrl() + "TAVRO/TAVROU.DLL"));
    QNetworkReply* reply = m_http.post(request, multi);
    // Parenting the multipart to the reply keeps it alive while the reply sends it, and frees it
    // together with the reply.
    multi->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(reply->readAll(), "Failure: busy");
    reply->deleteLater();
    const auto uploads = m_server.uploads();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(uploads[0].savedPath.isEmpty()); // no capture folder: kept in memory only
    ASSERT_EQ(uploads[0].parts.size(), 1);
    EXPECT_EQ(uploads[0].parts[0].name, "Gateway - G1.zip");
    EXPECT_EQ(uploads[0].parts[0].fileName, "Gateway Stats.dat");
    EXPECT_EQ(uploads[0].parts[0].content, "Gateway - G1.zip\r\n504B0304");
    // A GET of the script is no upload.
    EXPECT_EQ(httpGet(m_http, m_server.baseUrl() + "tavro/tavrou.dll").status, 405);
}

TEST_F(UpdateServerTest, ClockAnswersTheSetTime) {
    // The set time is echoed as given, followed by CRLF: 46000.75 becomes "46000.75\r\n" and the
    // whole number 45291 becomes "45291\r\n", with no decimals.
    m_server.setServerTime(46000.75);
    const auto result = httpGet(m_http, m_server.baseUrl() + "tavro/tavrou.dll/DateTime");
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "46000.75\r\n");
    m_server.setServerTime(45291);
    EXPECT_EQ(httpGet(m_http, m_server.baseUrl() + "Tavro/TavroU.dll/datetime").body, "45291\r\n");
}

// The client reads the geocoder's reply line by line: the first line holding a key, from the key
// to the line's end, cut before an end marker.
QString valueAfter(const QByteArray& reply, const QString& key, const QString& end = {}) {
    // Example: for the line `"code": 200,` and the key `"code":`, the value is " 200,"; callers
    // then strip the comma and spaces to get "200". With no line holding the key, an empty string
    // is returned.
    for (const QString& line : QString::fromUtf8(reply).split('\n')) {
        const qsizetype at = line.indexOf(key);
        if (at < 0)
            continue;
        QString value = line.mid(at + key.size());
        if (!end.isEmpty() && value.contains(end))
            value = value.left(value.indexOf(end));
        return value;
    }
    return {};
}

TEST_F(UpdateServerTest, GeocoderAnswersCannedRepliesByQuery) {
    const vx::GeoPlace place{"Harrowgate, OR 97301, USA",
                             "US",
                             "USA",
                             "OR",
                             "Harrowgate",
                             "97301",
                             "12 Quarry Lane",
                             6,
                             "-123.0351",
                             "44.9429"};
    m_server.addGeocodeReply("Harrowgate, OR", vx::UpdateServer::geocodeReply("Harrowgate, OR", place));
    // The query is in lower case and uses '+' for the space, yet it must find the reply added
    // under "Harrowgate, OR".
    const QString url = m_server.baseUrl() + "maps/geo?q=harrowgate,+or&sensor=false&key=k-1";
    const auto result = httpGet(m_http, url);
    EXPECT_EQ(result.status, 200);
    const QByteArray& r = result.body;
    EXPECT_EQ(valueAfter(r, "\"code\":").remove(',').trimmed(), "200");
    // No end marker is given, so the comma after the closing quote stays in the value. Only the
    // quotes are removed, which leaves the trailing ','.
    EXPECT_EQ(valueAfter(r, "\"address\":").remove('"').trimmed(), "Harrowgate, OR 97301, USA,");
    EXPECT_EQ(valueAfter(r, "\"CountryNameCode\":", ",").remove('"').trimmed(), "US");
    // The key includes the closing quote and colon, so the "CountryNameCode" line does not match
    // `"CountryName":`.
    EXPECT_EQ(valueAfter(r, "\"CountryName\":", ",").remove('"').trimmed(), "USA");
    EXPECT_EQ(valueAfter(r, "\"AdministrativeAreaName\":", ",").remove('"').trimmed(), "OR");
    EXPECT_EQ(valueAfter(r, "\"LocalityName\":", ",").remove('"').trimmed(), "Harrowgate");
    // The address line sits inside a JSON array, so quotes, brackets and braces are stripped
    // before comparing.
    EXPECT_EQ(valueAfter(r, "\"AddressLine\":", ",").remove(QRegularExpression("[\"\\[\\]}]")).trimmed(),
              "12 Quarry Lane");
    EXPECT_EQ(valueAfter(r, "\"PostalCodeNumber\":", ",").remove(QRegularExpression("[\"}]")).trimmed(), "97301");
    EXPECT_EQ(valueAfter(r, "\"Accuracy\":", "}").trimmed(), "6");
    // Coordinates come longitude first and latitude second, the same order as the last two fields
    // of the place.
    EXPECT_EQ(valueAfter(r, "\"coordinates\": [", "]").remove('"').split(',').value(0).trimmed(), "-123.0351");
    EXPECT_EQ(valueAfter(r, "\"coordinates\": [", "]").remove('"').split(',').value(1).trimmed(), "44.9429");

    // An unknown place: a status other than 200 and no coordinates.
    const auto unknown = httpGet(m_http, m_server.baseUrl() + "maps/geo?q=Nowhere+At+All&sensor=false&key=k");
    // A query with no canned reply gets status code 602 and no coordinates. After
    // setDefaultGeocodeReply, such queries get that text instead.
    EXPECT_EQ(valueAfter(unknown.body, "\"code\":").remove(',').trimmed(), "602");
    EXPECT_FALSE(unknown.body.contains("coordinates"));
    m_server.setDefaultGeocodeReply("{\n  \"Status\": {\n    \"code\": 620,\n  }\n}\n");
    EXPECT_TRUE(httpGet(m_http, m_server.baseUrl() + "maps/geo?q=x").body.contains("620"));
}

TEST(UpdateServerGeocoder, RepliesInAsciiWithEscapesAsTheServiceWrites) {
    // The client maps escapes (backslash, "U", four hex digits) back to letters; raw UTF-8 would bypass its table.
    const vx::GeoPlace place{QString::fromUtf8("Z\u00fcrich, Schweiz"),
                             "CH",
                             "Schweiz",
                             "ZH",
                             QString::fromUtf8("Z\u00fcrich"),
                             "8001",
                             QString::fromUtf8("Stra\u00dfe \"7\" \\ Hof"),
                             4,
                             "8.54",
                             "47.37"};
    // Every byte of the reply must be below 0x80. Non-ASCII letters appear as backslash-u escapes
    // with upper-case hex, and quotes and backslashes are escaped as in JSON.
    const QByteArray reply = vx::UpdateServer::geocodeReply(QString::fromUtf8("Z\u00fcrich"), place);
    for (char c : reply)
        EXPECT_LT(uchar(c), 0x80) << reply.constData();
    EXPECT_EQ(valueAfter(reply, "\"address\":").remove('"').trimmed(), "Z\\u00FCrich, Schweiz,");
    EXPECT_EQ(valueAfter(reply, "\"LocalityName\":", ",").remove('"').trimmed(), "Z\\u00FCrich");
    EXPECT_TRUE(reply.contains("\"AddressLine\": [\"Stra\\u00DFe \\\"7\\\" \\\\ Hof\"]")) << reply.constData();
    EXPECT_TRUE(reply.contains("\"name\": \"Z\\u00FCrich\""));
}

TEST_F(UpdateServerTest, RequestLogCountsRequests) {
    httpGet(m_http, m_base + "catalogs.dat");
    httpGet(m_http, m_base + "worldwide_tessels/catalog.man");
    httpGet(m_http, m_base + "worldwide_tessels/nothing.man");
    const auto log = m_server.requests();
    ASSERT_EQ(log.size(), 3);
    // toLine gives the method, path, status and body length: "catalogue list" is 14 bytes.
    EXPECT_EQ(log[0].toLine(), "GET /tessels/tavro_catalogs/catalogs.dat 200 14");
    EXPECT_EQ(log[2].status, 404);
    // Both ".man" requests count, the found one and the 404, so counts cover failed requests too.
    // The upper-case folder pattern matches the same two.
    EXPECT_EQ(m_server.requestCount("*.man"), 2);
    EXPECT_EQ(m_server.requestCount("*/WORLDWIDE_TESSELS/*"), 2);
    m_server.clearRequests();
    // Called with no pattern, requestCount counts every logged request.
    EXPECT_EQ(m_server.requestCount(), 0);
}

TEST(UpdateServerProgram, PrintsItsAddressServesAndLogs) {
    auto* box = vxtest::Sandbox::current();
    box->writeFile("root/Info.Tavro", "[Application]\r\nVarnex=7.0\r\n");
    QProcess process;
    // "*.kv=404plain@1" names a fault kind and a count after '@'. "--log" asks for the request
    // lines in a file, which the test reads after the program exits.
    process.start(VARNEX_UPDATE_SERVER_PROGRAM, {box->path("root"), "--time", "45000.5", "--fault", "*.kv=404plain@1",
                                                 "--log", box->path("requests.log")});
    ASSERT_TRUE(process.waitForStarted(5000));
    QByteArray first;
    // Standard output is read until the first full line, which carries the address the program
    // listens on.
    while (!first.contains('\n') && process.waitForReadyRead(5000))
        first += process.readAllStandardOutput();
    const auto match = QRegularExpression("at (http://127\\.0\\.0\\.1:\\d+/)").match(QString::fromUtf8(first));
    ASSERT_TRUE(match.hasMatch()) << first.toStdString();
    const QString base = match.captured(1);
    QNetworkAccessManager http;
    EXPECT_EQ(httpGet(http, base + "info.tavro").body, "[Application]\r\nVarnex=7.0\r\n");
    EXPECT_EQ(httpGet(http, base + "tavro/tavrou.dll/DateTime").body, "45000.5\r\n");
    EXPECT_EQ(httpGet(http, base + "x.kv").status, 404);
    // terminate asks the program to quit. An exit code of 0 and a complete log show that it shut
    // down in an orderly way.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray log = vxtest::readFile(box->path("requests.log"));
    // 27 is the length of "[Application]\r\nVarnex=7.0\r\n": 13 + 2 + 10 + 2.
    EXPECT_TRUE(log.contains("GET /info.tavro 200 27\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("GET /x.kv 404"));
}

TEST(UpdateServerProgram, RejectsBadArguments) {
    // Each set must be rejected with exit code 2: no root, a missing root, an unknown fault kind,
    // a proxy setting without a colon, a TLS setting with no key part after a comma, and TLS files
    // that do not exist.
    for (const QStringList& args :
         {QStringList{}, QStringList{"/no/such/folder"}, QStringList{".", "--fault", "*.kv=explode"},
          QStringList{".", "--proxy", "nocolon"}, QStringList{".", "--smtp-port", "0", "--smtp-tls", "cert-only.pem"},
          QStringList{".", "--smtp-port", "0", "--smtp-tls", "/no/such.pem,/no/such.key"}}) {
        QProcess process;
        process.start(VARNEX_UPDATE_SERVER_PROGRAM, args);
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), 2) << args.join(' ').toStdString();
    }
}

} // namespace
