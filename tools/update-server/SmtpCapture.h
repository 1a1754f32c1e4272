#pragma once
// A mail server on 127.0.0.1 for tests and the demo: it takes every message and keeps it, in
// memory and, with a folder set, as "mail-N.eml" files. By default it offers neither TLS nor a
// log-in; with a certificate it offers STARTTLS (or speaks TLS from the first byte), and it can
// offer AUTH PLAIN and LOGIN, accepting any credentials and recording them with whether they came
// inside TLS. Everything a client sent before TLS is kept, so tests can show what went in the
// clear. It runs on a thread of its own, so a client may block the thread that started it.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace vx {

struct CapturedMail {
    QByteArray from;
    QList<QByteArray> to;
    QByteArray data; // the message without the closing "."
    bool overTls = false;
};

struct CapturedLogin {
    QByteArray mechanism; // "PLAIN" or "LOGIN"
    QByteArray user, password;
    bool overTls = false;
};

class SmtpCapture {
public:
    SmtpCapture() = default;
    ~SmtpCapture();
    SmtpCapture(const SmtpCapture&) = delete;
    SmtpCapture& operator=(const SmtpCapture&) = delete;

    void setFolder(const QString& folder) { m_folder = folder; }
    // PEM certificate chain and key: STARTTLS is offered (or, with implicitTls, every connection
    // starts with TLS).
    void setCertificate(const QString& certFile, const QString& keyFile, bool implicitTls = false);
    // Mechanisms offered after EHLO, such as "PLAIN LOGIN"; empty offers no log-in.
    void setAuthMechanisms(const QByteArray& mechanisms) { m_auth = mechanisms; }
    bool start(quint16 port = 0, QString* error = nullptr);
    void stop();
    quint16 port() const { return m_port; }
    QList<CapturedMail> mails() const;
    QList<CapturedLogin> logins() const;
    // Every byte clients sent before TLS began, over all connections.
    QByteArray plainText() const;
    // The MAIL and RCPT commands refused for their syntax (a real server refuses them too).
    QList<QByteArray> refused() const;

private:
    struct Connection;
    void run();
    void serve(int client);
    void refuse(const QByteArray& line);

    QString m_folder;
    QString m_certFile, m_keyFile;
    bool m_implicitTls = false;
    QByteArray m_auth;
    void* m_tls = nullptr; // SSL_CTX
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<CapturedMail> m_mails;
    QList<QByteArray> m_refused;
    QList<CapturedLogin> m_logins;
    QByteArray m_plain;
};

} // namespace vx
