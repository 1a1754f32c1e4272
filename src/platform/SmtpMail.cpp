#include "SmtpMail.h"

#include "Cp1252.h"

#include <QDateTime>
#include <QThread>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>

namespace vx {

namespace {

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 128)
            return false;
    return true;
}

bool fitsCp1252(const QString& text) {
    for (QChar c : text)
        if (!hasCp1252Byte(c))
            return false;
    return true;
}

// Header values are checked for line breaks before anything is composed (mailProblem).
QByteArray headerText(const QString& text) {
    return isAscii(text) ? text.toLatin1() : "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray wrapped(const QByteArray& base64) {
    QByteArray out;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        out += base64.mid(i, 76) + "\r\n";
    return out;
}

// A host name or address, nothing that could change the URL it goes into.
bool plainHost(const QString& host) {
    for (QChar c : host)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_') ||
              c == QLatin1Char(':') || c == QLatin1Char('[') || c == QLatin1Char(']')))
            return false;
    return true;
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

QString mailProblem(const MailMessage& m) {
    if (hasLineBreak(m.from) || hasLineBreak(m.to) || hasLineBreak(m.subject))
        return QStringLiteral("a mail header value holds a line break");
    for (const MailAttachment& a : m.attachments)
        if (hasLineBreak(a.fileName) || a.fileName.contains(QLatin1Char('"')))
            return QStringLiteral("an attachment name holds a line break or a quote");
    if (!plainHost(m.host))
        return QStringLiteral("the mail server name is not a host name");
    return QString();
}

QByteArray composeMail(const MailMessage& m) {
    QByteArray out;
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "From: <" + headerText(m.from) + ">\r\n";
    out += "To: <" + headerText(m.to) + ">\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    if (m.highPriority)
        out += "X-Priority: 1\r\n";
    out += "MIME-Version: 1.0\r\n";
    const bool cp1252 = fitsCp1252(m.body);
    const QByteArray text = QByteArray("Content-Type: text/plain; charset=") + (cp1252 ? "windows-1252" : "utf-8") +
                            "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                            wrapped((cp1252 ? toCp1252(m.body) : m.body.toUtf8()).toBase64());
    if (m.attachments.isEmpty())
        return out + text;
    const QByteArray boundary = "vx-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + text;
    for (const MailAttachment& a : m.attachments) {
        const QByteArray name = headerText(a.fileName);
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
    if (const QString problem = mailProblem(m); !problem.isEmpty())
        return fail(problem);
    CURL* curl = curl_easy_init();
    if (!curl)
        return fail(QStringLiteral("no mail client"));
    const int port = m.port > 0 ? m.port : 25;
    const bool implicitTls = m.implicitTls || port == 465;
    const QByteArray url = (implicitTls ? "smtps://" : "smtp://") + m.host.toUtf8() + ":" + QByteArray::number(port);
    const QByteArray from = "<" + m.from.toUtf8() + ">";
    const QByteArray to = "<" + m.to.toUtf8() + ">";
    const QByteArray user = m.userName.toUtf8(), password = m.password.toUtf8();
    const QByteArray caFile = m.caFile.toUtf8();
    Reader reader{composeMail(m)};
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (!m.userName.isEmpty() && !m.password.isEmpty()) {
        // Credentials need TLS: without it libcurl stops before AUTH and before the message.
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

MailSender::~MailSender() {
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool MailSender::send(const MailMessage& message) {
    if (m_busy)
        return false;
    m_busy = true;
    m_error.clear();
    m_thread = QThread::create([this, message] { m_sent = sendMail(message, &m_error); });
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->deleteLater();
        m_thread = nullptr;
        m_busy = false;
        emit finished(m_sent, m_error);
    });
    m_thread->start();
    return true;
}

} // namespace vx
