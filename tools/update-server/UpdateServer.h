#pragma once
// A loopback stand-in for the catalogue, statistics and geocoding servers, for tests and the demo.
// It serves a folder over HTTP on 127.0.0.1 (paths matched without regard to letter case), takes
// the statistics upload, answers the clock and geocoder requests, and can misbehave on purpose
// (fault modes, a proxy that wants credentials, a closed port). It runs on its own thread, so a
// test may block in an event loop of its own while a request is served.
#include "platform/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QThread;

namespace vx {

enum class FaultKind {
    NotFoundHtml,   // 404 with an HTML error page
    NotFoundPlain,  // 404 with a plain-text body
    HtmlPage,       // 200 with an HTML page in place of the file
    Truncate,       // the file's headers and its first cutAfter bytes, then the connection closes
    Stall,          // no answer at all; the connection stays open until the client gives up
    StallAfter,     // the file's headers and its first cutAfter bytes, then nothing more; stays open
    Drop,           // the connection is closed at once without an answer
    Endless,        // 200 announcing 10^12 bytes, then bytes without end until the client gives up
    EndlessChunked, // 200 in chunks that never end
};

struct Fault {
    QString pattern; // file mask over the request path ("*" and "?"), letters without regard to case
    FaultKind kind = FaultKind::NotFoundHtml;
    qint64 cutAfter = 0; // Truncate, StallAfter: body bytes sent before the answer stops
    int times = -1;      // how many matching requests it applies to; -1 for all
};

// One served request, as the request log keeps it.
struct RequestRecord {
    QByteArray method;
    QByteArray target; // as the request line carried it (absolute form through the proxy)
    QString path;      // decoded path, without the query
    QByteArray query;
    int status = 0;   // 0 when no answer was sent (Stall, Drop)
    qint64 bytes = 0; // body bytes sent
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;
    // "GET /path 200 1234"
    QString toLine() const;
};

// One part of a multipart form body.
struct FormPart {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray content;
};

// One statistics upload as received.
struct StatsUpload {
    QByteArray body;        // the request body, byte for byte
    QByteArray contentType; // the request's Content-Type
    QString savedPath;      // where the body was stored (empty without a capture folder)
    QList<FormPart> parts;  // the body's form parts, when it parses as multipart form data
};

// A canned geocoder answer for one place.
struct GeoPlace {
    QString address;
    QString countryCode;
    QString countryName;
    QString adminArea;
    QString locality;
    QString postalCode;
    QString addressLine;
    int accuracy = 4;
    QString longitude;
    QString latitude;
};

// Splits a multipart/form-data body by the boundary named in contentType; empty when it is not one.
QList<FormPart> parseMultipartForm(const QByteArray& body, const QByteArray& contentType);

class UpdateServer {
public:
    UpdateServer();
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    // Listens on 127.0.0.1; port 0 lets the system choose. False with a reason when it cannot.
    bool start(quint16 port = 0, QString* error = nullptr);
    void stop();
    bool isRunning() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT/"
    QString baseUrl() const;

    // Configuration; may change at any time, from any thread.
    void setRoot(const QString& folder);
    QString root() const;
    // Every statistics upload is stored there as "upload-0001.bin", ... (created when missing).
    void setCaptureFolder(const QString& folder);
    void setStatsReply(const QByteArray& text); // default "Success"
    void setServerTime(TDateTime time);         // the clock's answer
    void clearServerTime();                     // back to the local clock
    void addGeocodeReply(const QString& query, const QByteArray& body);
    void setDefaultGeocodeReply(const QByteArray& body); // for queries without a reply of their own
    void addFault(const Fault& fault);
    void clearFaults();
    // Proxy mode: every request needs "Proxy-Authorization: Basic" with these credentials, else 407.
    void setProxyCredentials(const QString& user, const QString& password);
    void clearProxy();
    // A refusing server closes its port and its open connections, as a server that went down
    // (new connections are refused), and opens the same port again when it stops refusing.
    bool setRefusing(bool refusing);
    // Called on the server's thread after each request; it must not call start, stop or setRefusing.
    void setLogSink(std::function<void(const RequestRecord&)> sink);

    // What happened.
    QList<RequestRecord> requests() const;
    int requestCount(const QString& pathMask = QStringLiteral("*")) const;
    void clearRequests();
    QList<StatsUpload> uploads() const;

    // Canned geocoder replies in the service's line layout.
    static QByteArray geocodeReply(const QString& query, const GeoPlace& place);
    static QByteArray geocodeFailure(const QString& query, int code = 602);

    struct State;

private:
    std::shared_ptr<State> m_state;
    QThread* m_thread = nullptr;
    class Worker;
    Worker* m_worker = nullptr;
};

} // namespace vx
