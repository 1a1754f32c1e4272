#pragma once
// Mail relays that real mail servers sometimes are, written by hand on a plain socket of
// 127.0.0.1: one that offers STARTTLS and then answers it "454 4.7.0 TLS not available" (and takes
// the message in the clear all the same), and one that takes the connection and never says a word.
// Every line a client sent is kept, in order, for the test to read.
#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxtest {

class HandMadeRelay {
public:
    enum class Kind { RefusesStartTls, Silent };

    // auth: mechanisms offered after EHLO ("PLAIN LOGIN"), empty for none.
    explicit HandMadeRelay(Kind kind, QByteArray auth = {}) : m_kind(kind), m_auth(std::move(auth)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~HandMadeRelay() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    HandMadeRelay(const HandMadeRelay&) = delete;
    HandMadeRelay& operator=(const HandMadeRelay&) = delete;

    quint16 port() const { return m_port; } // 0: no socket
    int connections() const { return m_connections; }
    // The client's lines without their CR LF, the message's own lines included.
    QList<QByteArray> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    // The messages taken (after the final ".").
    int messages() const { return m_messages; }

private:
    // Waits for data on fd while the relay runs; false when it stops or the peer went.
    bool readable(int fd) const {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, 50);
            if (n > 0)
                return true;
            if (n < 0)
                return false;
        }
        return false;
    }
    void run() {
        while (readable(m_listen)) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++m_connections;
            if (m_kind == Kind::Silent) {
                // Holds the connection, reads what comes and answers nothing.
                char buffer[512];
                while (readable(client) && ::read(client, buffer, sizeof buffer) > 0) {
                }
            } else {
                serve(client);
            }
            ::close(client);
        }
    }
    static bool say(int fd, const QByteArray& text) {
        return ::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL) == text.size();
    }
    void serve(int fd) {
        if (!say(fd, "220 relay.example.test ESMTP hand-made\r\n"))
            return;
        QByteArray pending;
        bool data = false;
        while (true) {
            const qsizetype end = pending.indexOf("\r\n");
            if (end < 0) {
                char buffer[4096];
                if (!readable(fd))
                    return;
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                pending.append(buffer, qsizetype(n));
                continue;
            }
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 2);
            {
                std::lock_guard lock(m_mutex);
                m_lines << line;
            }
            if (data) {
                if (line == ".") {
                    data = false;
                    ++m_messages;
                    say(fd, "250 2.0.0 Ok: queued\r\n");
                }
                continue;
            }
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "EHLO") {
                QByteArray reply = "250-relay.example.test\r\n250-STARTTLS\r\n";
                if (!m_auth.isEmpty())
                    reply += "250-AUTH " + m_auth + "\r\n";
                say(fd, reply + "250 8BITMIME\r\n");
            } else if (verb == "HELO" || verb == "MAIL" || verb == "RCPT" || verb == "RSET" || verb == "NOOP") {
                say(fd, "250 2.0.0 Ok\r\n");
            } else if (verb == "STAR") {
                say(fd, "454 4.7.0 TLS not available\r\n");
            } else if (verb == "DATA") {
                data = true;
                say(fd, "354 End data with <CR><LF>.<CR><LF>\r\n");
            } else if (verb == "QUIT") {
                say(fd, "221 2.0.0 Bye\r\n");
                return;
            } else {
                say(fd, "502 5.5.2 Error: command not recognized\r\n");
            }
        }
    }

    Kind m_kind;
    QByteArray m_auth;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_messages{0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_lines;
};

} // namespace vxtest
