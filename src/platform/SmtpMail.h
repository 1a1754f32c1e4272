#pragma once
// Mail through an SMTP server (libcurl). STARTTLS is used when the server offers it; user name and
// password are only ever sent over an encrypted connection (without STARTTLS they are not sent,
// and the mail fails rather than giving them away).
#include <QByteArray>
#include <QList>
#include <QString>

namespace vx {

struct MailAttachment {
    QString fileName;
    QByteArray data;
};

struct MailMessage {
    QString host;
    int port = 25; // 0: 25
    QString userName, password;
    QString from, to;
    QString subject, body;
    QList<MailAttachment> attachments;
    int timeoutSeconds = 30;
};

// The message as it goes over the wire: headers, a text part and one part per attachment.
QByteArray composeMail(const MailMessage& message);

// Sends the message; false with the reason when it did not go.
bool sendMail(const MailMessage& message, QString* error = nullptr);

} // namespace vx
