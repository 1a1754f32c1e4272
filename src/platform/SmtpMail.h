#pragma once
// Mail through an SMTP server (libcurl). STARTTLS is used when the server offers it, and the
// server's certificate is always verified. User name and password are only ever sent over an
// encrypted connection: STARTTLS, or TLS from the start (port 465 or `implicitTls`); a server
// without either gets nothing, not even the message.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vx {

struct MailAttachment {
    QString fileName;
    QByteArray data;
};

// One mailbox: an optional display name and the bare address.
struct MailAddress {
    QString name;
    QString address; // local@domain, ASCII
};

// A mailbox list as people type it: addresses alone, "Name <address>", "\"Last, First\"
// <address>", separated by "," or ";". Nothing when a part cannot be read; bad then holds that
// part as typed. An empty text is an empty list.
std::optional<QList<MailAddress>> parseMailAddresses(const QString& text, QString* bad = nullptr);

struct MailMessage {
    QString host;
    int port = 25;              // 0: 25
    bool implicitTls = false;   // TLS from the first byte; always so on port 465
    QString userName, password; // log-in only when both are set
    QString caFile;             // certificates to trust instead of the system's (tests)
    QString from, to;           // a mailbox; a mailbox list (parseMailAddresses)
    QString subject, body;
    bool highPriority = false; // "X-Priority: 1"
    QList<MailAttachment> attachments;
    int timeoutSeconds = 30;
};

// Why the message cannot be composed (a header value with a line break, a bad host name, an
// address that cannot be read, named), or empty when it can.
QString mailProblem(const MailMessage& message);

// The message as it goes over the wire: Date, Message-ID, From and To (display names encoded
// outside the angle brackets), Subject, the body (Windows-1252 when every character
// has a byte there, UTF-8 otherwise) and one part per attachment.
QByteArray composeMail(const MailMessage& message);

// Sends the message; false with the reason when it did not go.
bool sendMail(const MailMessage& message, QString* error = nullptr);

// Sends on a worker thread and reports by signal, so a slow server never blocks the caller's
// event loop. One message at a time.
class MailSender : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MailSender() override;
    // False when a message is still on its way.
    bool send(const MailMessage& message);
    bool busy() const { return m_busy; }

signals:
    void finished(bool sent, const QString& error);

private:
    class QThread* m_thread = nullptr;
    bool m_busy = false;
    bool m_sent = false;
    QString m_error;
};

} // namespace vx
