#pragma once
// A mail server on 127.0.0.1 for tests and the demo: it takes every message (no TLS, no log-in
// offered) and keeps it, in memory and, with a folder set, as "mail-N.eml" files. It runs on a
// thread of its own, so a client may block the thread that started it.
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
};

class SmtpCapture {
public:
    SmtpCapture() = default;
    ~SmtpCapture();
    SmtpCapture(const SmtpCapture&) = delete;
    SmtpCapture& operator=(const SmtpCapture&) = delete;

    void setFolder(const QString& folder) { m_folder = folder; }
    bool start(quint16 port = 0, QString* error = nullptr);
    void stop();
    quint16 port() const { return m_port; }
    QList<CapturedMail> mails() const;

private:
    void run();
    void serve(int client);

    QString m_folder;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QList<CapturedMail> m_mails;
};

} // namespace vx
