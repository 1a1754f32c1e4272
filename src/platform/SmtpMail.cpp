#include "SmtpMail.h"

#include <QDateTime>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>

namespace vx {

namespace {

// Header texts never carry a line break, so nobody can add headers through a subject or address.
QByteArray headerText(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    bool ascii = true;
    for (QChar c : t)
        ascii = ascii && c.unicode() < 128;
    return ascii ? t.toUtf8() : "=?UTF-8?B?" + t.toUtf8().toBase64() + "?=";
}

QByteArray wrapped(const QByteArray& base64) {
    QByteArray out;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        out += base64.mid(i, 76) + "\r\n";
    return out;
}

struct Reader {
    QByteArray data;
    qsizetype at = 0;
};

size_t readPayload(char* buffer, size_t size, size_t count, void* user) {
    auto* r = static_cast<Reader*>(user);
    const size_t n = std::min<size_t>(size * count, size_t(r->data.size() - r->at));
    std::memcpy(buffer, r->data.constData() + r->at, n);
    r->at += qsizetype(n);
    return n;
}

} // namespace

QByteArray composeMail(const MailMessage& m) {
    const QByteArray boundary = "vx-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray out;
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "From: <" + headerText(m.from) + ">\r\n";
    out += "To: <" + headerText(m.to) + ">\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out += wrapped(m.body.toUtf8().toBase64());
    for (const MailAttachment& a : m.attachments) {
        const QByteArray name = headerText(a.fileName).replace('"', '\'');
        out += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n" + wrapped(a.data.toBase64());
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

bool sendMail(const MailMessage& m, QString* error) {
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (m.host.isEmpty() || m.to.isEmpty())
        return fail(QStringLiteral("no mail server or recipient"));
    CURL* curl = curl_easy_init();
    if (!curl)
        return fail(QStringLiteral("no mail client"));
    const QByteArray url = "smtp://" + m.host.toUtf8() + ":" + QByteArray::number(m.port > 0 ? m.port : 25);
    const QByteArray from = "<" + headerText(m.from) + ">";
    const QByteArray to = "<" + headerText(m.to) + ">";
    const QByteArray user = m.userName.toUtf8(), password = m.password.toUtf8();
    Reader reader{composeMail(m)};
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!m.userName.isEmpty() && !m.password.isEmpty()) {
        // Credentials need TLS: STARTTLS is required, not merely tried.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    }
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK)
        return fail(QString::fromUtf8(curl_easy_strerror(result)));
    return true;
}

} // namespace vx
