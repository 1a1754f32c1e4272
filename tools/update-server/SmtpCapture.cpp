/*
 * Runs a small SMTP server on a background thread that serves one client at a time. start loads
 * the optional TLS context, binds a loopback listener and spawns run, which polls for clients and
 * hands each to serve until it ends. Connection wraps the socket and, after a handshake, an
 * OpenSSL session; it buffers input and copies every byte read before TLS into the shared plain
 * log. serve walks the SMTP dialogue, checking envelope addresses with envelopePath and storing
 * mails, logins and refused lines under m_mutex, from which the accessors return copies. stop sets
 * the flag both loops check, joins the thread and only then closes the listener and frees the
 * context.
 */
#include "SmtpCapture.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstring>
#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx {

// One client: plain socket, or TLS over it once STARTTLS (or implicit TLS) has begun.
struct SmtpCapture::Connection {
    int fd = -1;
    // Owned here and freed by the destructor; stays null on a plain connection, which is how every
    // branch tells TLS from plaintext.
    SSL* ssl = nullptr;
    // The server's stop flag, read by receive before each wait so a pending stop ends the
    // connection.
    const std::atomic<bool>* stop = nullptr;
    // Bytes received but not yet returned as an item; what follows one item stays here for the
    // next call.
    QByteArray buffer;
    // The server's shared plain-text log, appended to only under the mutex below.
    QByteArray* plainLog = nullptr;
    std::mutex* mutex = nullptr;

    // The socket itself is not closed here; run closes it after serve returns.
    ~Connection() {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
    }
    // True when the send call wrote anything; MSG_NOSIGNAL turns a write to a closed plain socket
    // into an error instead of a SIGPIPE.
    bool say(const QByteArray& text) {
        if (ssl)
            return SSL_write(ssl, text.constData(), int(text.size())) > 0;
        return ::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL) > 0;
    }
    // ssl is set even when the handshake fails, so the destructor still frees the session.
    bool startTls(SSL_CTX* context) {
        buffer.clear(); // nothing sent before the handshake counts afterwards
        ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        return SSL_accept(ssl) == 1;
    }
    // One item up to `end` (a line, or in DATA the message up to the lone "."); nothing on a
    // closed or silent connection.
    std::optional<QByteArray> receive(const QByteArray& end) {
        // SSL_pending covers bytes OpenSSL has already decrypted, which poll on the raw socket
        // cannot see. Without this check a complete line waiting inside OpenSSL would block for
        // the whole 5000 ms wait.
        while (!buffer.contains(end)) {
            if (!(ssl && SSL_pending(ssl) > 0)) {
                pollfd p{fd, POLLIN, 0};
                if (*stop || ::poll(&p, 1, 5000) <= 0)
                    return std::nullopt;
            }
            char chunk[4096];
            const int n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : int(::recv(fd, chunk, sizeof chunk, 0));
            // A closed socket, a read error or a buffer already over 64 MiB ends the item with
            // nothing, and serve then ends the connection.
            if (n <= 0 || buffer.size() > 64 * 1024 * 1024)
                return std::nullopt;
            buffer.append(chunk, n);
            // Only plaintext reads are logged; after STARTTLS the log receives nothing more from
            // this client.
            if (!ssl) {
                std::lock_guard<std::mutex> lock(*mutex);
                plainLog->append(chunk, n);
            }
        }
        // The item excludes its end marker. For example, the buffer "EHLO a\r\nMAIL" with end
        // "\r\n" yields "EHLO a" and keeps "MAIL".
        const qsizetype at = buffer.indexOf(end);
        QByteArray item = buffer.left(at);
        buffer.remove(0, at + end.size());
        return item;
    }
};

SmtpCapture::~SmtpCapture() {
    stop();
}

// Read by start, so it must be called before start for TLS to be offered.
void SmtpCapture::setCertificate(const QString& certFile, const QString& keyFile, bool implicitTls) {
    m_certFile = certFile;
    m_keyFile = keyFile;
    m_implicitTls = implicitTls;
}

// Port 0 lets the system choose; port() then reports the port actually bound.
bool SmtpCapture::start(quint16 port, QString* error) {
    // Failure closes the listener but leaves any TLS context for stop, also run by the destructor,
    // to free.
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    };
    // Without a certificate no context exists, and serve then offers neither STARTTLS nor implicit
    // TLS.
    if (!m_certFile.isEmpty()) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        // Stored before loading so that stop frees the context even when the certificate or key
        // fails to load.
        m_tls = context;
        if (!context || SSL_CTX_use_certificate_chain_file(context, QFile::encodeName(m_certFile).constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, QFile::encodeName(m_keyFile).constData(), SSL_FILETYPE_PEM) != 1)
            return fail(QStringLiteral("cannot load the certificate %1").arg(m_certFile));
    }
    // A failed socket call is caught by the m_listen < 0 test together with bind below.
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Only loopback clients can connect.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // getsockname reads back the port the system picked when 0 was asked for.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
    m_port = ntohs(addr.sin_port);
    // Cleared so a server can be started again after a stop.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// The thread is joined first, so serve no longer uses the listener or the context when they are
// closed and freed. A client waiting in receive can delay the join by up to its 5000 ms wait;
// SSL_CTX_free accepts the null of a plain server.
void SmtpCapture::stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
    SSL_CTX_free(static_cast<SSL_CTX*>(m_tls));
    m_tls = nullptr;
}

// Returns copies taken under the lock, so callers may read while the server thread appends.
QList<CapturedMail> SmtpCapture::mails() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mails;
}

QList<CapturedLogin> SmtpCapture::logins() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logins;
}

QByteArray SmtpCapture::plainText() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plain;
}

// Clients are served one after another on this thread; others wait in the listen backlog of 8
// until the current one ends.
void SmtpCapture::run() {
    // A client that drops during the TLS handshake makes OpenSSL write to a closed socket: the
    // write fails here instead of ending the whole process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // The 100 ms wait bounds how long an idle server takes to notice stop.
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

namespace {

// "MAIL FROM:<path> [parameters]" or "RCPT TO:<path> [parameters]": the path in its brackets when
// it is one plain address (or empty, for the sender); nothing otherwise.
std::optional<QByteArray> envelopePath(const QByteArray& line, const QByteArray& keyword, bool emptyAllowed) {
    // mid(5) skips the verb and its space. For example, "MAIL FROM:<a@b> SIZE=10" leaves
    // "FROM:<a@b> SIZE=10", and the keyword test upper-cases only this text, so keyword must be
    // given in capitals.
    const QByteArray rest = line.mid(5).trimmed();
    if (!rest.toUpper().startsWith(keyword))
        return std::nullopt;
    const QByteArray arg = rest.mid(keyword.size()).trimmed();
    if (!arg.startsWith('<'))
        return std::nullopt;
    const qsizetype close = arg.indexOf('>');
    // After '>' only the end of the line or a space before parameters is allowed, so "<a@b>x" is
    // refused.
    if (close < 0 || (close + 1 < arg.size() && arg[close + 1] != ' '))
        return std::nullopt;
    const QByteArray path = arg.mid(1, close - 1);
    if (path.isEmpty())
        return emptyAllowed ? std::optional(QByteArray("<>")) : std::nullopt;
    const qsizetype at = path.lastIndexOf('@');
    // The last '@' needs at least one character before and after it, so "@b" and "a@" are refused.
    if (at <= 0 || at == path.size() - 1)
        return std::nullopt;
    for (char ch : path) {
        const unsigned char u = static_cast<unsigned char>(ch);
        // Spaces, control characters, non-ASCII bytes and the listed specials all refuse the path.
        if (u <= ' ' || u >= 127 || std::strchr("<>(),;\\\"", ch))
            return std::nullopt;
    }
    return "<" + path + ">";
}

} // namespace

// Refused lines from every connection are kept in arrival order under the shared lock.
void SmtpCapture::refuse(const QByteArray& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refused.append(line);
}

QList<QByteArray> SmtpCapture::refused() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refused;
}

// The 5 s timeouts bound blocking reads and writes, including those inside SSL_accept and
// SSL_read, which do not go through receive's poll.
void SmtpCapture::serve(int client) {
    // A stalled handshake must not hold the server.
    timeval timeout{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    auto* context = static_cast<SSL_CTX*>(m_tls);
    Connection c;
    c.fd = client;
    c.stop = &m_stop;
    c.plainLog = &m_plain;
    c.mutex = &m_mutex;
    // With implicit TLS the handshake comes before the greeting, and a failed handshake ends the
    // connection without a word.
    if (context && m_implicitTls && !c.startTls(context))
        return;
    if (!c.say("220 127.0.0.1 varnex capture ESMTP\r\n"))
        return;
    // Trims before decoding so stray spaces around a base64 reply do not spoil it.
    const auto decoded = [](const QByteArray& base64) { return QByteArray::fromBase64(base64.trimmed()); };
    CapturedMail mail;
    while (auto line = c.receive("\r\n")) {
        // Only the first four characters, upper-cased, pick the command, so "ehlo" works too;
        // STARTTLS is then matched against the whole line.
        const QByteArray verb = line->left(4).toUpper();
        if (verb == "EHLO") {
            // Continuation lines use "250-" and the closing 8BITMIME line "250 ". STARTTLS is
            // offered only with a context and only before TLS has begun.
            QByteArray reply = "250-127.0.0.1\r\n";
            if (context && !c.ssl)
                reply += "250-STARTTLS\r\n";
            if (!m_auth.isEmpty())
                reply += "250-AUTH " + m_auth + "\r\n";
            c.say(reply + "250 8BITMIME\r\n");
        } else if (verb == "STAR" && line->toUpper() == "STARTTLS" && context && !c.ssl) {
            c.say("220 Ready to start TLS\r\n");
            if (!c.startTls(context))
                return;
            // Any sender or recipients given before the handshake are dropped, so a mail counts
            // only what was said inside TLS.
            mail = {};
        } else if (verb == "AUTH" && !m_auth.isEmpty()) {
            // A missing word reads as empty through value(), which selects the prompting paths
            // below.
            const QList<QByteArray> words = line->split(' ');
            CapturedLogin login;
            login.mechanism = words.value(1).toUpper();
            login.overTls = c.ssl != nullptr;
            // Only mechanisms named in m_auth are taken; a refusal leaves the connection open for
            // another command.
            if (!m_auth.split(' ').contains(login.mechanism)) {
                c.say("504 Unrecognized authentication type\r\n");
                continue;
            }
            // PLAIN takes its response on the AUTH line or after an empty 334 challenge. The
            // decoded text "authzid\0user\0password" splits into parts 1 and 2.
            if (login.mechanism == "PLAIN") {
                QByteArray response = words.value(2);
                if (response.isEmpty()) {
                    c.say("334 \r\n");
                    auto next = c.receive("\r\n");
                    if (!next)
                        return;
                    response = *next;
                }
                const QList<QByteArray> parts = decoded(response).split('\0');
                login.user = parts.value(1);
                login.password = parts.value(2);
            } else {
                // Every offered mechanism other than PLAIN follows the LOGIN exchange: the user on
                // the AUTH line or after the first challenge, then the password after the second.
                QByteArray user = words.value(2);
                if (user.isEmpty()) {
                    c.say("334 VXNlcm5hbWU6\r\n");
                    auto next = c.receive("\r\n");
                    if (!next)
                        return;
                    user = *next;
                }
                c.say("334 UGFzc3dvcmQ6\r\n");
                auto password = c.receive("\r\n");
                if (!password)
                    return;
                login.user = decoded(user);
                login.password = decoded(*password);
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Any credentials are accepted and recorded; the reply is always success.
                m_logins.append(login);
            }
            c.say("235 Authentication successful\r\n");
        } else if (verb == "HELO" || verb == "NOOP") {
            c.say("250 OK\r\n");
        } else if (verb == "RSET") {
            mail = {};
            c.say("250 OK\r\n");
        } else if (verb == "MAIL") {
            // Refused as a real server refuses it: a display name, a list, a second bracket.
            const auto path = envelopePath(*line, "FROM:", true);
            if (!path) {
                refuse(*line);
                c.say("501 5.1.7 Bad sender address syntax\r\n");
                continue;
            }
            mail.from = *path;
            c.say("250 OK\r\n");
        } else if (verb == "RCPT") {
            const auto path = envelopePath(*line, "TO:", false);
            if (!path) {
                refuse(*line);
                c.say("501 5.1.3 Bad recipient address syntax\r\n");
                continue;
            }
            mail.to.append(*path);
            c.say("250 OK\r\n");
        } else if (verb == "DATA" && mail.to.isEmpty()) {
            c.say("503 5.5.1 No valid recipients\r\n");
        } else if (verb == "DATA") {
            c.say("354 End with <CRLF>.<CRLF>\r\n");
            // The added "\r\n" lets a message that is only ".\r\n" match the end marker, and
            // mid(2) strips it again. For example, "Hi\r\n.\r\n" becomes "\r\nHi\r\n.\r\n", whose
            // item "\r\nHi" yields "Hi".
            c.buffer.prepend("\r\n");
            auto data = c.receive("\r\n.\r\n");
            if (!data)
                return;
            mail.data = data->mid(2);
            mail.overTls = c.ssl != nullptr;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_mails.append(mail);
                if (!m_folder.isEmpty()) {
                    QDir().mkpath(m_folder);
                    // The number is the mail count after appending, over all connections, so the
                    // first message becomes "mail-1.eml".
                    QFile f(QDir(m_folder).filePath(QStringLiteral("mail-%1.eml").arg(m_mails.size())));
                    if (f.open(QIODevice::WriteOnly))
                        f.write(mail.data);
                }
            }
            mail = {};
            c.say("250 OK queued\r\n");
        } else if (verb == "QUIT") {
            c.say("221 Bye\r\n");
            return;
        } else {
            // Any other command gets 502, and the loop goes on until the client quits, goes silent
            // for 5 s or the server stops.
            c.say("502 Command not implemented\r\n");
        }
    }
}

} // namespace vx
