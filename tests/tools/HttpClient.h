#pragma once
// A blocking fetch through a real QNetworkAccessManager, for tests against servers on 127.0.0.1.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace vxtest {

struct HttpResult {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// Runs one request to its end with the event loop running; timeoutMs is the client's transfer time-out.
inline HttpResult httpRequest(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& method = "GET",
                              const QByteArray& body = {}, int timeoutMs = 5000) {
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = method == "GET"    ? manager.get(request)
                           : method == "HEAD" ? manager.head(request)
                           : method == "POST" ? manager.post(request, body)
                                              : manager.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A safety net so that a broken server fails the test instead of hanging it.
    QTimer::singleShot(timeoutMs + 10000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    HttpResult result;
    result.error = reply->isFinished() ? reply->error() : QNetworkReply::UnknownNetworkError;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->abort();
    reply->deleteLater();
    return result;
}

inline HttpResult httpGet(QNetworkAccessManager& manager, const QString& url, int timeoutMs = 5000) {
    return httpRequest(manager, QNetworkRequest(QUrl(url)), "GET", {}, timeoutMs);
}

} // namespace vxtest
