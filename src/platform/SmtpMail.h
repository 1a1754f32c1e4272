#pragma once
// Mail through an SMTP server (libcurl). STARTTLS is used when the server offers it. User name and
// password are only ever sent over an encrypted connection whose certificate verified: STARTTLS,
// or TLS from the start (port 465 or `implicitTls`); a server without either gets nothing, not
// even the message. Without credentials STARTTLS is opportunistic, as between mail servers: a
// certificate that does not verify still encrypts, and the sender is told so.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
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
    QString caFile;             // certificates to trust instead of the system's (a relay's own)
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

// How the message travelled.
enum class MailTls {
    None,       // in the clear: the server offered no STARTTLS
    Refused,    // in the clear: the server offered STARTTLS but refused it (only without credentials)
    Verified,   // encrypted, the server's certificate verified
    Unverified, // encrypted, the certificate did not verify (only without credentials)
};

// Why a CA file cannot serve (it does not exist, is a folder, cannot be read), naming the file;
// empty when it can or when none is set. Without credentials such a file is taken as an
// unverified certificate is; with them nothing is sent.
QString caFileProblem(const QString& caFile);
// The reason alone, such as "No such file or directory".
QString caFileReason(const QString& caFile);

// The sender made when none is set, such as "Quelt Varnex Gateway <gateway@host.example.com>":
// the display name, the local part and this computer's fully qualified name (the bare host name
// when it has none).
QString madeSender(const QString& displayName, const QString& localPart);

// Sends the message; false with the reason when it did not go. tls tells how it went. A stop flag
// that turns true ends the conversation within about a second: the message is not sent.
bool sendMail(const MailMessage& message, QString* error = nullptr, MailTls* tls = nullptr,
              const std::atomic<bool>* stop = nullptr);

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
    // Ends the message on its way, unsent, within about a second; true when one was on its way.
    // It still reports by signal. Destroying the sender ends it too, without the signal.
    bool abort();

signals:
    void finished(bool sent, const QString& error, vx::MailTls tls);

private:
    class QThread* m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    bool m_busy = false;
    bool m_sent = false;
    QString m_error;
    MailTls m_tls = MailTls::None;
};

} // namespace vx
