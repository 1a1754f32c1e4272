/*
 * Turns a finished run into the administrator's report mail. BuildNotificationMail renders the
 * run's log tree as a subject and a CR LF body. NotificationMessage reads the "Update" section of
 * the settings to decide whether a mail goes at all, and fills in the connection, sender and
 * addressee. It leaves the subject and body to BuildNotificationMail. mailTlsNote turns the way a
 * test message travelled into a paragraph of text.
 */
#include "GatewayMail.h"

#include "BuildSettings.h"
#include "GatewaySettings.h"
#include "catalog/QueltTree.h"
#include "common/KVCipher.h"
#include "gateway/Log.h"
#include "update/LogNodes.h"
#include "update/UpdateRunFiles.h"
#include "update/UpdateSettings.h"

#include <QStringList>

#include <exception>

namespace vx::gateway {

namespace {

const QString kUpdate = QStringLiteral("Update");

} // namespace

NotificationMail BuildNotificationMail(const TQueltTree& log, bool failed, const QString& filesText) {
    NotificationMail mail;
    // Without text from the caller, the count is taken from the log; for example, 12 counted files
    // gives "12 Updated or New Files". The count appears only in the success subject.
    const QString files = filesText.isEmpty()
                              ? QString::number(countUpdatedFiles(log)) + QStringLiteral(" Updated or New Files")
                              : filesText;
    // The subject of a failed run carries no file count.
    mail.subject = failed ? QStringLiteral("Quelt Varnex Gateway - Error Updating")
                          : QStringLiteral("Quelt Varnex Gateway - Successful Update (") + files + QStringLiteral(")");
    const QString separator = QStringLiteral("  ") + QChar(0x2014) + QStringLiteral("  ");
    // The first walk only finds the last node, so the second walk can tell the opening and closing
    // nodes apart from the entries between them.
    const TDCTreeNode* first = log.Items().GetFirstNode();
    const TDCTreeNode* last = nullptr;
    for (const TDCTreeNode* n = first; n; n = n->GetNext())
        last = n;
    QStringList lines;
    for (const TDCTreeNode* n = first; n; n = n->GetNext()) {
        const int level = n->GetLevel();
        // Each top-level node (level 0 or 1) is preceded by an empty line, which sets the log's
        // sections apart.
        if (level <= 1)
            lines.append(QString());
        // Each level indents by two spaces, so a level-3 node starts with six spaces.
        QString line = QString(level * 2, QLatin1Char(' ')) + n->Text();
        const QString action = logNodeAction(n).trimmed();
        // Only childless nodes with an action get the file name and the bracketed action. Headers,
        // and the log's opening and closing lines, stay as plain text.
        if (n != first && n != last && !n->GetFirstChild() && !action.isEmpty()) {
            const auto* q = AsQuelt(n);
            // A node with no Quelt view, or with no file name, still gets its action.
            if (q && !q->Filename.isEmpty())
                line += QStringLiteral(" [") + q->Filename + QLatin1Char(']');
            line += separator + QLatin1Char('[') + action + QLatin1Char(']');
        }
        lines.append(line);
    }
    // An empty line goes in before the last line, setting the closing node apart. With a single
    // line, the empty line comes first.
    if (!lines.isEmpty())
        lines.insert(lines.size() - 1, QString());
    for (const QString& line : lines)
        mail.body += line + QStringLiteral("\r\n");
    return mail;
}

std::optional<MailMessage> NotificationMessage(const UpdateSettings& s, bool failed) {
    // With notifications off, nothing else is read.
    if (!s.readBool(kUpdate, QStringLiteral("Send Notifications"), false))
        return std::nullopt;
    MailMessage m;
    m.host = s.readString(kUpdate, QStringLiteral("SMTP Host"), QString());
    m.port = s.readInteger(kUpdate, QStringLiteral("SMTP Port"), 25);
    m.userName = s.readString(kUpdate, QStringLiteral("User Name"), QString());
    // A password that cannot be read logs in with nothing.
    m.password = DecryptStoredText(s.readString(kUpdate, QStringLiteral("Password"), QString()));
    // The user name and password go together. If either is empty, both are cleared and the mail
    // goes without logging in.
    if (m.userName.isEmpty() || m.password.isEmpty()) {
        m.userName.clear();
        m.password.clear();
    }
    m.from = s.readString(kUpdate, QStringLiteral("From"), QString());
    if (m.from.trimmed().isEmpty()) {
        m.from = madeSender(kMadeSenderName, kMadeSenderLocal);
        qCInfo(lcGateway) << "no sender address is set; the report goes from" << m.from;
    }
    m.caFile = s.readString(kUpdate, kSmtpCaFile.name, QString()).trimmed();
    m.to = s.readString(kUpdate, QStringLiteral("To"), QString());
    // Only a failed run's message is marked high priority.
    m.highPriority = failed;
    const bool each = s.readBool(kUpdate, QStringLiteral("Each Update"), false);
    // For example, with "Each Update" off, a failed run with port 0 gives no message even when
    // "Only On Errors" is ticked.
    const bool onErrors = s.readBool(kUpdate, QStringLiteral("Only On Errors"), false) && failed && !m.host.isEmpty() &&
                          m.port > 0 && !m.to.isEmpty();
    if (!each && !onErrors)
        return std::nullopt;
    return m;
}

QString mailTlsNote(MailTls tls, const QString& caProblem) {
    // A known CA-file problem replaces the general advice to set the CA file.
    if (tls == MailTls::Unverified && !caProblem.isEmpty())
        return QStringLiteral("\r\n\r\nThe message went encrypted, but the mail server's certificate could not be "
                              "verified: ") +
               caProblem + QStringLiteral(". A log-in would be refused.");
    // Every note starts with two CR LF pairs, so it follows the message as a paragraph of its own.
    switch (tls) {
    case MailTls::Verified:
        return QStringLiteral("\r\n\r\nThe message went encrypted; the mail server's certificate was verified.");
    case MailTls::Unverified:
        return QStringLiteral("\r\n\r\nThe message went encrypted, but the mail server's certificate could not be "
                              "verified. A log-in would be refused: set the CA File of the mail server to trust it.");
    case MailTls::Refused:
        return QStringLiteral("\r\n\r\nThe message went unencrypted: the mail server offers STARTTLS but refused to "
                              "start it.");
    // None falls through to the closing return, which also serves any value outside the four
    // cases.
    case MailTls::None:
        break;
    }
    return QStringLiteral("\r\n\r\nThe message went unencrypted: the mail server offers no STARTTLS.");
}

} // namespace vx::gateway
