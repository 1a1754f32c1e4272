/*
 * Runs a loopback HTTP test server on a thread of its own. UpdateServer owns a QThread and a
 * Worker moved onto it, and every setting, fault, request record and upload lives in one State
 * shared by both under one mutex. The Worker splits each connection's buffered bytes into requests
 * by the header end and Content-Length and hands each to serve. serve normalizes the target, asks
 * answer for a Response and writes it, recording the result through finish. answer applies the
 * proxy check and then the first armed matching fault, and route serves the stats, clock and
 * geocoding paths before falling back to files under the root. stop, also run by the destructor,
 * shuts the Worker down on its own thread before deleting it.
 */
#include "UpdateServer.h"

#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/Wildcard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <unordered_map>

namespace vx {

namespace {

// A buffer holding more than this without a blank line ending the headers is answered with 431.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// A Content-Length above 256 MiB is answered with 413 before any body is read.
constexpr qsizetype kMaxBodyBytes = 256 * 1024 * 1024;

// Matched without regard to case against the decoded request path, so "/TAVRO/TAVROU.DLL" reaches
// the same handler.
const QString kStatsPath = QStringLiteral("/tavro/tavrou.dll");
const QString kClockPath = QStringLiteral("/tavro/tavrou.dll/DateTime");
const QString kGeoPath = QStringLiteral("/maps/geo");

// Statuses outside this list still get a reason phrase, the word "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 407:
        return "Proxy Authentication Required";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    }
    return "Status";
}

QByteArray htmlPage(int status, const QByteArray& title, const QByteArray& text) {
    return "<html>\r\n<head><title>" + QByteArray::number(status) + " " + title + "</title></head>\r\n<body>\r\n<h1>" +
           title + "</h1>\r\n<p>" + text + "</p>\r\n</body>\r\n</html>\r\n";
}

// The suffix is compared in lower case; anything unlisted, or no suffix, is served as
// application/octet-stream.
QByteArray contentTypeFor(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "html" || suffix == "htm")
        return "text/html";
    if (suffix == "txt" || suffix == "ini")
        return "text/plain";
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    if (suffix == "png")
        return "image/png";
    if (suffix == "gif")
        return "image/gif";
    return "application/octet-stream";
}

// "q=Some+Place" -> "some place": the key that canned geocoder replies are found by.
QString geocodeKey(const QString& query) {
    QString text = query;
    text.replace('+', ' ');
    return text.simplified().toLower();
}

// Only the first "q=" pair counts. '+' becomes a space before percent-decoding, so "q=a+b%2Bc"
// yields "a b+c".
QString geocodeQuery(const QByteArray& rawQuery) {
    for (const QByteArray& pair : rawQuery.split('&')) {
        if (pair.startsWith("q=")) {
            QByteArray value = pair.mid(2);
            value.replace('+', ' ');
            return QUrl::fromPercentEncoding(value);
        }
    }
    return {};
}

// A JSON string as the geocoding service writes it: plain ASCII, every other character as a
// backslash-u escape with four hexadecimal digits (the client turns the Latin ones back into
// letters through its escape table).
QByteArray jsonText(const QString& text) {
    QByteArray out = "\"";
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20 || u > 0x7E) {
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0').toUpper();
        } else {
            out += char(u);
        }
    }
    return out + '"';
}

// The flags are set only by faults: stall and drop send nothing, and endless replaces the body
// with stream.
struct Response {
    int status = 200;
    QByteArray contentType = "text/plain";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;
    // -1 sends the whole body; otherwise only this many body bytes follow a Content-Length that
    // still gives the full size.
    qint64 cutAfter = -1;  // Truncate, StallAfter
    bool holdOpen = false; // StallAfter: after the cut the connection stays open, silent
    bool stall = false;
    bool drop = false;
    bool endless = false; // Endless, EndlessChunked: bytes until the client closes
    bool chunked = false;
};

} // namespace

// The first header of that name regardless of case; absent and empty headers both give an empty
// value.
QByteArray RequestRecord::header(const QByteArray& name) const {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// One line such as "GET /a 200 123": method, target as sent, status and body bytes written.
QString RequestRecord::toLine() const {
    return QString::fromLatin1(method) + ' ' + QString::fromLatin1(target) + ' ' + QString::number(status) + ' ' +
           QString::number(bytes);
}

// Returns nothing unless the type is multipart/form-data with a boundary parameter, whose
// surrounding quotes are removed. Parsing stops at the closing "--" delimiter or at the first
// malformed part, keeping the parts found before it.
QList<FormPart> parseMultipartForm(const QByteArray& body, const QByteArray& contentType) {
    QList<FormPart> parts;
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data"))
        return parts;
    QByteArray boundary;
    for (QByteArray param : contentType.split(';')) {
        param = param.trimmed();
        if (param.toLower().startsWith("boundary=")) {
            boundary = param.mid(9);
            if (boundary.size() >= 2 && boundary.startsWith('"') && boundary.endsWith('"'))
                boundary = boundary.mid(1, boundary.size() - 2);
        }
    }
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // "--boundary--" closes the form; nothing after it is read.
        if (body.mid(pos, 2) == "--")
            break;
        // A part's headers start after the line break following its delimiter.
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            break;
        // Content ends right before "\r\n--boundary", so the line break belongs to the delimiter
        // and not to the content.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            break;
        FormPart part;
        // Header lines are split at '\n' and trimmed, which also removes each '\r'; lines without
        // a colon are skipped.
        for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-type")
                part.contentType = value;
            if (name != "content-disposition")
                continue;
            for (QByteArray param : value.split(';')) {
                param = param.trimmed();
                const qsizetype eq = param.indexOf('=');
                if (eq < 0)
                    continue;
                QByteArray v = param.mid(eq + 1).trimmed();
                if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
                    v = v.mid(1, v.size() - 2);
                const QByteArray key = param.left(eq).trimmed().toLower();
                if (key == "name")
                    part.name = v;
                else if (key == "filename")
                    part.fileName = v;
            }
        }
        part.content = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(part);
        // Skips the "\r\n" so the search lands on the same delimiter, which the loop then steps
        // past.
        pos = next + 2;
        pos = body.indexOf(delimiter, pos);
    }
    return parts;
}

// Everything the server thread and its callers share, under one lock.
struct UpdateServer::State {
    mutable QMutex mutex;
    QString root;
    QString captureFolder;
    QByteArray statsReply = "Success";
    std::optional<TDateTime> serverTime;
    // Keyed by geocodeKey, so replies are found regardless of case, '+' signs and repeated spaces
    // in the query.
    std::map<QString, QByteArray> geocodeReplies;
    QByteArray defaultGeocodeReply;
    // Checked in order on every request; the first armed fault whose mask matches the path wins.
    QList<Fault> faults;
    std::optional<QByteArray> proxyAuthorization; // the expected "Basic ..." value
    std::function<void(const RequestRecord&)> sink;
    // Every request answered or refused, in completion order; refused ones carry only their status
    // and bytes.
    QList<RequestRecord> requests;
    QList<StatsUpload> uploads;
    quint16 port = 0;
    bool running = false;
    // True while setRefusing keeps the listener closed.
    bool refusing = false;
};

// Lives on the server thread: the listening socket and its connections.
class UpdateServer::Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    // The QTcpServer is made once and reused, so setRefusing can listen again after closeListener.
    // Port 0 picks a free port.
    bool listen(quint16 port, QString* error) {
        if (!m_server) {
            m_server = new QTcpServer(this);
            QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { acceptAll(); });
        }
        if (!m_server->listen(QHostAddress::LocalHost, port)) {
            if (error)
                *error = m_server->errorString();
            return false;
        }
        return true;
    }
    quint16 serverPort() const { return m_server ? m_server->serverPort() : 0; }
    void closeListener() {
        if (m_server)
            m_server->close();
    }
    void shutdown() {
        closeListener();
        dropConnections();
    }
    // Signals are cut before aborting so neither readFrom nor the queued disconnected handler runs
    // for an entry being cleared.
    void dropConnections() {
        for (auto& [socket, conn] : m_connections) {
            QObject::disconnect(socket, nullptr, this, nullptr);
            socket->abort();
            socket->deleteLater();
        }
        m_connections.clear();
    }

private:
    // buffer holds bytes not yet parsed into a request. Once stalled or closing is set, further
    // input is read and discarded.
    struct Connection {
        QByteArray buffer;
        bool stalled = false;
        bool closing = false;
    };

    void acceptAll() {
        // Drains every pending connection, since one signal may stand for several.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            m_connections[socket] = Connection{};
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            // Queued: a socket may disconnect inside readFrom (abort, close), which still holds its entry.
            QObject::connect(
                socket, &QTcpSocket::disconnected, this,
                [this, socket] {
                    // The entry may already be gone through dropConnections, which deletes the
                    // socket itself.
                    const auto it = m_connections.find(socket);
                    if (it == m_connections.end())
                        return;
                    m_connections.erase(it);
                    socket->deleteLater();
                },
                Qt::QueuedConnection);
        }
    }

    // Loops so that pipelined requests in one read are all served; it returns when a request is
    // still incomplete.
    void readFrom(QTcpSocket* socket) {
        auto it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        Connection& conn = it->second;
        if (conn.stalled || conn.closing) {
            socket->readAll();
            return;
        }
        conn.buffer += socket->readAll();
        while (!conn.stalled && !conn.closing) {
            const qsizetype headerEnd = conn.buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0) {
                if (conn.buffer.size() > kMaxHeaderBytes)
                    refuse(socket, conn, 431);
                return;
            }
            RequestRecord record;
            const QList<QByteArray> lines = conn.buffer.left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            // The request line must have exactly three words, the last beginning "HTTP/1.";
            // anything else closes the connection with 400.
            if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
                refuse(socket, conn, 400);
                return;
            }
            record.method = requestLine[0];
            record.target = requestLine[1];
            // A header line without a colon, or starting with one, is ignored; names and values
            // are trimmed.
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    record.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
            }
            // Bodies are read only by Content-Length, so any Transfer-Encoding is refused with
            // 411.
            if (!record.header("Transfer-Encoding").isEmpty()) {
                refuse(socket, conn, 411);
                return;
            }
            bool ok = true;
            const QByteArray lengthText = record.header("Content-Length");
            // An absent length means no body. For example, "abc" and "-5" get 400, while a length
            // above kMaxBodyBytes gets 413.
            const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
            if (!ok || length < 0 || length > kMaxBodyBytes) {
                refuse(socket, conn, ok && length > 0 ? 413 : 400);
                return;
            }
            // Waits for the rest of the body; the whole header is parsed again on the next read.
            if (conn.buffer.size() < headerEnd + 4 + length)
                return;
            const QByteArray body = conn.buffer.mid(headerEnd + 4, length);
            conn.buffer.remove(0, headerEnd + 4 + length);

            const QByteArray connectionHeader = record.header("Connection").toLower();
            // HTTP/1.1 stays open unless Connection says close; HTTP/1.0 closes unless it says
            // keep-alive.
            const bool keepAlive = requestLine[2] == "HTTP/1.1" ? !connectionHeader.contains("close")
                                                                : connectionHeader.contains("keep-alive");
            serve(socket, conn, record, body, keepAlive);
        }
    }

    // Always closes after answering, because the stream cannot be trusted past a bad request. The
    // record has no method or target, only the status and body size.
    void refuse(QTcpSocket* socket, Connection& conn, int status) {
        Response response;
        response.status = status;
        response.body = reasonPhrase(status) + "\r\n";
        RequestRecord record;
        record.status = status;
        record.bytes = response.body.size();
        send(socket, conn, response, false, false);
        finish(record);
    }

    // Content-Length always gives the whole body, even when cutAfter shortens what follows, so a
    // client can see the reply is short. A HEAD reply announces that same length with no body.
    void send(QTcpSocket* socket, Connection& conn, const Response& response, bool headOnly, bool keepAlive) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) +
                          "\r\nServer: varnex-update-server\r\nContent-Type: " + response.contentType +
                          "\r\nContent-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto& h : response.extraHeaders)
            head += h.first + ": " + h.second + "\r\n";
        // A cut reply closes the connection unless holdOpen keeps it open and silent.
        const bool close = !keepAlive || (response.cutAfter >= 0 && !response.holdOpen);
        head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        socket->write(head);
        if (!headOnly)
            socket->write(response.cutAfter >= 0 ? response.body.left(response.cutAfter) : response.body);
        if (response.holdOpen) {
            conn.stalled = true;
        } else if (close) {
            conn.closing = true;
            socket->disconnectFromHost();
        }
    }

    // An answer that never ends: headers, then blocks whenever the socket has room for more.
    void stream(QTcpSocket* socket, Connection& conn, bool chunked) {
        QByteArray head =
            "HTTP/1.1 200 OK\r\nServer: varnex-update-server\r\nContent-Type: application/octet-stream\r\n";
        head += chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: 1000000000000\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        conn.stalled = true; // no further request on this connection is read
        constexpr qsizetype kBlock = 64 * 1024;
        QByteArray block(kBlock, 'x');
        if (chunked)
            block = QByteArray::number(kBlock, 16) + "\r\n" + block + "\r\n";
        auto feed = [socket, block] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * kBlock)
                socket->write(block);
        };
        // The socket is the connection's context, so the refill ends with the socket.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
        feed();
    }

    // The sink is called outside the lock, so it may call UpdateServer methods that take the same
    // non-recursive mutex; it runs on the server thread.
    void finish(const RequestRecord& record) {
        std::function<void(const RequestRecord&)> sink;
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->requests.append(record);
            sink = m_state->sink;
        }
        if (sink)
            sink(record);
    }

    void serve(QTcpSocket* socket, Connection& conn, RequestRecord& record, const QByteArray& body, bool keepAlive) {
        // Origin form "/a/b?q" or, through the proxy, absolute form "http://host/a/b?q".
        QByteArray rawPath = record.target;
        if (!rawPath.startsWith('/')) {
            const QUrl url = QUrl::fromEncoded(rawPath);
            rawPath = url.isValid() ? url.path(QUrl::FullyEncoded).toLatin1() : QByteArray();
            const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
            if (!query.isEmpty())
                rawPath += '?' + query;
            if (!rawPath.startsWith('/'))
                rawPath.prepend('/');
        }
        const qsizetype q = rawPath.indexOf('?');
        record.query = q >= 0 ? rawPath.mid(q + 1) : QByteArray();
        record.path = QUrl::fromPercentEncoding(q >= 0 ? rawPath.left(q) : rawPath);

        const Response response = answer(record, body);
        // Status 0 records that nothing was sent back.
        record.status = response.stall || response.drop ? 0 : response.status;
        const bool headOnly = record.method == "HEAD";
        if (response.endless) {
            stream(socket, conn, response.chunked);
        } else if (response.stall) {
            conn.stalled = true;
        } else if (response.drop) {
            conn.closing = true;
            socket->abort();
        } else {
            // Bytes count body bytes actually written: none for HEAD, and the cut length when a
            // fault shortens the reply.
            record.bytes = headOnly                 ? 0
                           : response.cutAfter >= 0 ? qMin(response.cutAfter, qint64(response.body.size()))
                                                    : response.body.size();
            send(socket, conn, response, headOnly, keepAlive);
        }
        finish(record);
    }

    // The lock is released before route, which takes the same mutex again; holding it would
    // deadlock the non-recursive QMutex.
    Response answer(const RequestRecord& record, const QByteArray& body) {
        Response response;
        QMutexLocker lock(&m_state->mutex);
        // With credentials set, every request needs the exact header, origin-form ones too; an
        // absent header reads as empty and gets 407.
        if (m_state->proxyAuthorization && record.header("Proxy-Authorization") != *m_state->proxyAuthorization) {
            response.status = 407;
            response.contentType = "text/html";
            response.body = htmlPage(407, "Proxy Authentication Required", "Credentials are needed.");
            response.extraHeaders.append(
                qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"Varnex test proxy\"")));
            return response;
        }
        for (Fault& fault : m_state->faults) {
            // A fault with times 0 is spent. A positive count is used up one request at a time,
            // and a negative count never reaches 0, so that fault never runs out.
            if (fault.times == 0 || !matchesMask(record.path, fault.pattern))
                continue;
            if (fault.times > 0)
                --fault.times;
            if (fault.kind != FaultKind::Truncate && fault.kind != FaultKind::StallAfter)
                return faultResponse(fault);
            // The real answer with its full length announced, cut short.
            lock.unlock();
            Response cut = route(record, body);
            // A negative cut becomes 0, sending the headers and no body.
            cut.cutAfter = qMax<qint64>(0, fault.cutAfter);
            cut.holdOpen = fault.kind == FaultKind::StallAfter;
            return cut;
        }
        lock.unlock();
        return route(record, body);
    }

    // The stats path accepts only POST, and every other path only GET and HEAD, each answered
    // otherwise with 405.
    Response route(const RequestRecord& record, const QByteArray& body) {
        Response response;
        QMutexLocker lock(&m_state->mutex);
        const QString& path = record.path;
        if (path.compare(kStatsPath, Qt::CaseInsensitive) == 0) {
            if (record.method != "POST")
                return methodNotAllowed();
            StatsUpload upload;
            upload.body = body;
            upload.contentType = record.header("Content-Type");
            upload.parts = parseMultipartForm(body, upload.contentType);
            if (!m_state->captureFolder.isEmpty()) {
                QDir().mkpath(m_state->captureFolder);
                // Files are numbered from the upload count plus one, four digits wide, so the
                // first upload is "upload-0001.bin".
                upload.savedPath =
                    QDir(m_state->captureFolder)
                        .filePath(QStringLiteral("upload-%1.bin").arg(m_state->uploads.size() + 1, 4, 10, QChar('0')));
                QSaveFile file(upload.savedPath);
                // A failed save leaves savedPath empty, but the upload is still recorded and
                // answered.
                if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit())
                    upload.savedPath.clear();
            }
            m_state->uploads.append(upload);
            response.body = m_state->statsReply;
            return response;
        }
        if (record.method != "GET" && record.method != "HEAD")
            return methodNotAllowed();
        if (path.compare(kClockPath, Qt::CaseInsensitive) == 0) {
            // The set server time, or Now() when none is set, as FloatToDotStr text followed by
            // CRLF.
            response.body = FloatToDotStr(m_state->serverTime.value_or(Now())).toLatin1() + "\r\n";
            return response;
        }
        if (path.compare(kGeoPath, Qt::CaseInsensitive) == 0) {
            const QString query = geocodeQuery(record.query);
            const auto it = m_state->geocodeReplies.find(geocodeKey(query));
            // A reply stored for the query wins, then the default reply if one is set, then a
            // generated failure reply.
            response.body = it != m_state->geocodeReplies.end()       ? it->second
                            : !m_state->defaultGeocodeReply.isEmpty() ? m_state->defaultGeocodeReply
                                                                      : UpdateServer::geocodeFailure(query);
            response.contentType = "text/javascript; charset=UTF-8";
            return response;
        }
        // The root is copied so the file read below runs without holding the lock.
        const QString root = m_state->root;
        lock.unlock();
        return fileResponse(root, path);
    }

    static Response methodNotAllowed() {
        Response response;
        response.status = 405;
        response.body = "Method Not Allowed\r\n";
        return response;
    }

    static Response faultResponse(const Fault& fault) {
        Response response;
        switch (fault.kind) {
        case FaultKind::NotFoundHtml:
            response.status = 404;
            response.contentType = "text/html";
            response.body = htmlPage(404, "Not Found", "The requested URL was not found on this server.");
            break;
        case FaultKind::NotFoundPlain:
            response.status = 404;
            response.body = "Not Found\r\n";
            break;
        case FaultKind::HtmlPage:
            response.contentType = "text/html";
            response.body =
                htmlPage(200, "Service Notice", "The catalogue server is being serviced. Please try again later.");
            break;
        case FaultKind::Truncate: // handled by the caller
        case FaultKind::StallAfter:
            break;
        case FaultKind::Stall:
            response.stall = true;
            break;
        case FaultKind::Drop:
            response.drop = true;
            break;
        case FaultKind::Endless:
        case FaultKind::EndlessChunked:
            response.endless = true;
            response.chunked = fault.kind == FaultKind::EndlessChunked;
            break;
        }
        return response;
    }

    // Each path segment must pass isSafeName and exist in the folder reached so far. An empty
    // root, the root itself or a folder gives 404, and a file that cannot be opened gives 403.
    Response fileResponse(const QString& root, const QString& path) {
        Response notFound;
        notFound.status = 404;
        notFound.body = "Not Found\r\n";
        if (root.isEmpty())
            return notFound;
        QString current = root;
        for (const QString& segment : path.split('/', Qt::SkipEmptyParts)) {
            // Names from the request become paths only when harmless, found without regard to case.
            if (!isSafeName(segment))
                return notFound;
            const auto found = findInFolder(current, segment);
            if (!found)
                return notFound;
            current = *found;
        }
        const QFileInfo info(current);
        if (current == root || !info.isFile())
            return notFound;
        QFile file(current);
        if (!file.open(QIODevice::ReadOnly)) {
            Response forbidden;
            forbidden.status = 403;
            forbidden.body = "Forbidden\r\n";
            return forbidden;
        }
        Response response;
        response.body = file.readAll();
        response.contentType = contentTypeFor(current);
        // Formatted in the C locale so day and month names stay English whatever the system's
        // language.
        const QString modified =
            QLocale::c().toString(info.lastModified().toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
        response.extraHeaders.append(qMakePair(QByteArray("Last-Modified"), modified.toLatin1()));
        return response;
    }

    std::shared_ptr<State> m_state;
    QTcpServer* m_server = nullptr;
    std::unordered_map<QTcpSocket*, Connection> m_connections;
};

UpdateServer::UpdateServer() : m_state(std::make_shared<State>()) {}

UpdateServer::~UpdateServer() {
    stop();
}

// The blocking call waits until listen has run on the worker thread, so ok, chosen and error,
// captured by reference, are set when it returns. A failure tears the new thread down again
// through stop.
bool UpdateServer::start(quint16 port, QString* error) {
    if (isRunning()) {
        if (error)
            *error = QStringLiteral("already running");
        return false;
    }
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("update-server"));
    m_worker = new Worker(m_state);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    bool ok = false;
    quint16 chosen = 0;
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            ok = m_worker->listen(port, error);
            chosen = m_worker->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        stop();
        return false;
    }
    QMutexLocker lock(&m_state->mutex);
    m_state->port = chosen;
    m_state->running = true;
    m_state->refusing = false;
    return true;
}

// Does nothing when not started. The sockets belong to the worker thread, so shutdown must run
// there before the thread quits. Settings, records and uploads in the State survive for a later
// start.
void UpdateServer::stop() {
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    m_worker = nullptr;
    delete m_thread;
    m_thread = nullptr;
    QMutexLocker lock(&m_state->mutex);
    m_state->running = false;
}

bool UpdateServer::isRunning() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->running;
}

quint16 UpdateServer::port() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->port;
}

QString UpdateServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

void UpdateServer::setRoot(const QString& folder) {
    QMutexLocker lock(&m_state->mutex);
    // Kept absolute and cleaned; fileResponse compares the resolved path with this exact form to
    // refuse the root itself.
    m_state->root = QDir::cleanPath(QDir(folder).absolutePath());
}

QString UpdateServer::root() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->root;
}

void UpdateServer::setCaptureFolder(const QString& folder) {
    QMutexLocker lock(&m_state->mutex);
    m_state->captureFolder = folder;
}

void UpdateServer::setStatsReply(const QByteArray& text) {
    QMutexLocker lock(&m_state->mutex);
    m_state->statsReply = text;
}

void UpdateServer::setServerTime(TDateTime time) {
    QMutexLocker lock(&m_state->mutex);
    m_state->serverTime = time;
}

void UpdateServer::clearServerTime() {
    QMutexLocker lock(&m_state->mutex);
    m_state->serverTime.reset();
}

void UpdateServer::addGeocodeReply(const QString& query, const QByteArray& body) {
    QMutexLocker lock(&m_state->mutex);
    m_state->geocodeReplies[geocodeKey(query)] = body;
}

void UpdateServer::setDefaultGeocodeReply(const QByteArray& body) {
    QMutexLocker lock(&m_state->mutex);
    m_state->defaultGeocodeReply = body;
}

void UpdateServer::addFault(const Fault& fault) {
    QMutexLocker lock(&m_state->mutex);
    m_state->faults.append(fault);
}

void UpdateServer::clearFaults() {
    QMutexLocker lock(&m_state->mutex);
    m_state->faults.clear();
}

void UpdateServer::setProxyCredentials(const QString& user, const QString& password) {
    QMutexLocker lock(&m_state->mutex);
    // The header a proxy client must send: "Basic " and the base64 of "user:password" in UTF-8.
    m_state->proxyAuthorization = "Basic " + (user + ':' + password).toUtf8().toBase64();
}

void UpdateServer::clearProxy() {
    QMutexLocker lock(&m_state->mutex);
    m_state->proxyAuthorization.reset();
}

// False before start. Refusing closes the listener and aborts open connections, so clients are
// refused at connect. Resuming listens again on the same port; if that fails the state is
// unchanged and false is returned.
bool UpdateServer::setRefusing(bool refusing) {
    if (!m_worker)
        return false;
    quint16 port = 0;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->refusing == refusing)
            return true;
        port = m_state->port;
    }
    bool ok = true;
    QMetaObject::invokeMethod(
        m_worker,
        [&] {
            if (refusing) {
                m_worker->closeListener();
                m_worker->dropConnections();
            } else {
                ok = m_worker->listen(port, nullptr);
            }
        },
        Qt::BlockingQueuedConnection);
    if (ok) {
        QMutexLocker lock(&m_state->mutex);
        m_state->refusing = refusing;
    }
    return ok;
}

void UpdateServer::setLogSink(std::function<void(const RequestRecord&)> sink) {
    QMutexLocker lock(&m_state->mutex);
    m_state->sink = std::move(sink);
}

QList<RequestRecord> UpdateServer::requests() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->requests;
}

// Counts recorded requests with the same mask matching that faults use.
int UpdateServer::requestCount(const QString& pathMask) const {
    QMutexLocker lock(&m_state->mutex);
    int count = 0;
    for (const RequestRecord& r : m_state->requests)
        if (matchesMask(r.path, pathMask))
            ++count;
    return count;
}

void UpdateServer::clearRequests() {
    QMutexLocker lock(&m_state->mutex);
    m_state->requests.clear();
}

QList<StatsUpload> UpdateServer::uploads() const {
    QMutexLocker lock(&m_state->mutex);
    return m_state->uploads;
}

// AddressLine appears only when the place has one. Coordinates come longitude first, then
// latitude, then 0, copied as given.
QByteArray UpdateServer::geocodeReply(const QString& query, const GeoPlace& place) {
    // The service's layout: one key per line except the address details, which come on one line
    // with the accuracy last; readers of this reply look for keys line by line.
    QByteArray details = "{\"Country\": {";
    if (!place.addressLine.isEmpty())
        details += "\"AddressLine\": [" + jsonText(place.addressLine) + "],";
    details += "\"CountryNameCode\": " + jsonText(place.countryCode) +
               ",\"CountryName\": " + jsonText(place.countryName) +
               ",\"AdministrativeArea\": {\"AdministrativeAreaName\": " + jsonText(place.adminArea) +
               ",\"Locality\": {\"LocalityName\": " + jsonText(place.locality) +
               ",\"PostalCode\": {\"PostalCodeNumber\": " + jsonText(place.postalCode) +
               "}}}},\"Accuracy\": " + QByteArray::number(place.accuracy) + "}";
    return "{\n"
           "  \"name\": " +
           jsonText(query) +
           ",\n"
           "  \"Status\": {\n"
           "    \"code\": 200,\n"
           "    \"request\": \"geocode\"\n"
           "  },\n"
           "  \"Placemark\": [ {\n"
           "    \"id\": \"p1\",\n"
           "    \"address\": " +
           jsonText(place.address) +
           ",\n"
           "    \"AddressDetails\": " +
           details +
           ",\n"
           "    \"Point\": {\n"
           "      \"coordinates\": [ " +
           place.longitude.toLatin1() + ", " + place.latitude.toLatin1() +
           ", 0 ]\n"
           "    }\n"
           "  } ]\n"
           "}\n";
}

// Only the query and the status code, with no Placemark.
QByteArray UpdateServer::geocodeFailure(const QString& query, int code) {
    return "{\n"
           "  \"name\": " +
           jsonText(query) +
           ",\n"
           "  \"Status\": {\n"
           "    \"code\": " +
           QByteArray::number(code) +
           ",\n"
           "    \"request\": \"geocode\"\n"
           "  }\n"
           "}\n";
}

} // namespace vx
