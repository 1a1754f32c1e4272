#pragma once
// The run report the Gateway mails to its administrator: subject and body from the log tree, and
// whether the mail settings ask for one.
#include "platform/SmtpMail.h"

#include <QString>

#include <optional>

namespace vx {
class TQueltTree;
class UpdateSettings;
} // namespace vx

namespace vx::gateway {

struct NotificationMail {
    QString subject;
    QString body; // CR LF lines; the separator is an em dash (0x97 in Windows-1252)
};

// filesText: the log window's count ("N Updated or New Files"); empty: counted from the log.
NotificationMail BuildNotificationMail(const TQueltTree& log, bool failed, const QString& filesText = QString());

// The message the settings ask for after a run, without subject and body; nothing when no mail
// goes. "Each Update" sends whatever the other settings hold (an empty host is tried and fails);
// "Only On Errors" needs a failed run, a host, a port and an addressee.
// An empty "From" (stored by an older version) sends from a made sender, logged; the relay's
// certificates come from "SMTP CA File".
std::optional<MailMessage> NotificationMessage(const UpdateSettings& settings, bool failed);

// How a sent message travelled, as a paragraph for the mail test's message; caProblem: why the CA
// file could not serve (caFileProblem).
QString mailTlsNote(MailTls tls, const QString& caProblem = QString());

} // namespace vx::gateway
