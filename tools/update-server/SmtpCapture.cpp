#include "SmtpCapture.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx {

SmtpCapture::~SmtpCapture() {
    stop();
}

bool SmtpCapture::start(quint16 port, QString* error) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port);
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(addr.sin_port);
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void SmtpCapture::stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
}

QList<CapturedMail> SmtpCapture::mails() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mails;
}

void SmtpCapture::run() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client >= 0) {
            serve(client);
            ::close(client);
        }
    }
}

void SmtpCapture::serve(int client) {
    const auto say = [client](const char* text) { return ::send(client, text, std::strlen(text), MSG_NOSIGNAL) > 0; };
    QByteArray buffer;
    // One line (or, in DATA, the message up to the lone "."); empty on a closed connection.
    const auto receive = [&](const QByteArray& end) -> std::optional<QByteArray> {
        while (!buffer.contains(end)) {
            pollfd p{client, POLLIN, 0};
            if (m_stop || ::poll(&p, 1, 5000) <= 0)
                return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0 || buffer.size() > 64 * 1024 * 1024)
                return std::nullopt;
            buffer.append(chunk, n);
        }
        const qsizetype at = buffer.indexOf(end);
        QByteArray item = buffer.left(at);
        buffer.remove(0, at + end.size());
        return item;
    };
    if (!say("220 127.0.0.1 varnex capture ESMTP\r\n"))
        return;
    CapturedMail mail;
    while (auto line = receive("\r\n")) {
        const QByteArray verb = line->left(4).toUpper();
        if (verb == "EHLO") {
            say("250-127.0.0.1\r\n250 8BITMIME\r\n");
        } else if (verb == "HELO" || verb == "NOOP") {
            say("250 OK\r\n");
        } else if (verb == "RSET") {
            mail = {};
            say("250 OK\r\n");
        } else if (verb == "MAIL") {
            mail.from = line->mid(line->indexOf(':') + 1).trimmed();
            say("250 OK\r\n");
        } else if (verb == "RCPT") {
            mail.to.append(line->mid(line->indexOf(':') + 1).trimmed());
            say("250 OK\r\n");
        } else if (verb == "DATA") {
            say("354 End with <CRLF>.<CRLF>\r\n");
            buffer.prepend("\r\n");
            auto data = receive("\r\n.\r\n");
            if (!data)
                return;
            mail.data = data->mid(2);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_mails.append(mail);
            if (!m_folder.isEmpty()) {
                QDir().mkpath(m_folder);
                QFile f(QDir(m_folder).filePath(QStringLiteral("mail-%1.eml").arg(m_mails.size())));
                if (f.open(QIODevice::WriteOnly))
                    f.write(mail.data);
            }
            mail = {};
            say("250 OK queued\r\n");
        } else if (verb == "QUIT") {
            say("221 Bye\r\n");
            return;
        } else {
            say("502 Command not implemented\r\n");
        }
    }
}

} // namespace vx
