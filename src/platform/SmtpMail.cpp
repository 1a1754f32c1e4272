/*
 * Checks, builds and sends one mail message through libcurl's SMTP support. mailProblem refuses
 * header values, host names and addresses that cannot be composed, and parseMailAddresses splits
 * the typed mailbox lists. composeMail turns the message into MIME text, and sendMail runs one
 * libcurl conversation over it, with a second unverified one only in the case described at the
 * retry. The debug callback's Transcript records the STARTTLS exchange so that sendMail can report
 * a MailTls. MailSender runs sendMail on a QThread: the worker writes m_sent, m_error and m_tls,
 * and the finished handler reads them on the object's own thread after the worker has ended.
 */
#include "SmtpMail.h"

#include "Cp1252.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 128)
            return false;
    return true;
}

// Each character must have a Windows-1252 byte according to hasCp1252Byte; an empty text passes.
bool fitsCp1252(const QString& text) {
    for (QChar c : text)
        if (!hasCp1252Byte(c))
            return false;
    return true;
}

// Header values are checked for line breaks before anything is composed (mailProblem).
QByteArray headerText(const QString& text) {
    // ASCII text goes out unchanged; any other text becomes a single UTF-8 Base64 encoded word.
    return isAscii(text) ? text.toLatin1() : "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// Cuts Base64 into lines of 76 characters, each ended by CRLF: 100 characters give a line of 76
// and one of 24, and an empty input gives no line at all.
QByteArray wrapped(const QByteArray& base64) {
    QByteArray out;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        out += base64.mid(i, 76) + "\r\n";
    return out;
}

// A host name or address, nothing that could change the URL it goes into.
bool plainHost(const QString& host) {
    // isLetterOrNumber also accepts non-ASCII letters; "/", "@", "?", "#" and spaces are refused,
    // and an empty host passes here.
    for (QChar c : host)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_') ||
              c == QLatin1Char(':') || c == QLatin1Char('[') || c == QLatin1Char(']')))
            return false;
    return true;
}

// The payload and the read position that readPayload advances across libcurl's repeated calls.
struct Reader {
    QByteArray data;
    qsizetype at = 0;
};

// Copies at most size*count bytes per call and returns 0 once the data is used up, which libcurl
// takes as the end of the upload; a 40000-byte payload read into a 16384-byte buffer goes as
// 16384, 16384, 7232, then 0.
size_t readPayload(char* buffer, size_t size, size_t count, void* user) {
    auto* r = static_cast<Reader*>(user);
    const size_t n = std::min<size_t>(size * count, size_t(r->data.size() - r->at));
    std::memcpy(buffer, r->data.constData() + r->at, n);
    r->at += qsizetype(n);
    return n;
}

// ASCII letters, digits and the listed symbols; the dot is left to plainAddress, which limits
// where it may stand.
bool isAtext(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringLiteral("!#$%&'*+-/=?^_`{|}~").contains(c);
}

// local@domain: a dot-atom local part, a domain of letter-digit-hyphen labels or an address
// literal in brackets. Quoted local parts and non-ASCII addresses are not taken.
bool plainAddress(const QString& a) {
    // The last "@" splits the address, so in "a@b@c" the local part "a@b" fails the atext check
    // later; a missing "@", an empty local part or domain, and more than 254 characters are
    // refused.
    const qsizetype at = a.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || at == a.size() - 1 || a.size() > 254)
        return false;
    const QString local = a.left(at), domain = a.mid(at + 1);
    if (local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.')) || local.contains(QLatin1String("..")))
        return false;
    for (QChar c : local)
        if (!isAtext(c) && c != QLatin1Char('.'))
            return false;
    // An address literal allows only ASCII letters, digits, dots and colons, and "[]" alone is
    // refused by the size check.
    if (domain.startsWith(QLatin1Char('[')) && domain.endsWith(QLatin1Char(']'))) {
        for (QChar c : domain.mid(1, domain.size() - 2))
            if (c.unicode() >= 128 || !(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char(':')))
                return false;
        return domain.size() > 2;
    }
    // Each label has 1 to 63 ASCII letters, digits or hyphens, with no hyphen at either end;
    // "example..com" fails on its empty label, while a domain without a dot such as "localhost"
    // passes.
    for (const QString& label : domain.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) ||
            label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label)
            if (c.unicode() >= 128 || !(c.isLetterOrNumber() || c == QLatin1Char('-')))
                return false;
    }
    return true;
}

// One mailbox as typed: "address", "<address>", "Name <address>" or "\"Name\" <address>".
std::optional<MailAddress> parseMailbox(const QString& part) {
    // The last "<" marks the address, so a "<" in a quoted name does not confuse it.
    const QString text = part.trimmed();
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    // Without angle brackets the whole text must be a bare address, with no display name.
    if (open < 0)
        return plainAddress(text) ? std::optional(MailAddress{QString(), text}) : std::nullopt;
    if (!text.endsWith(QLatin1Char('>')))
        return std::nullopt;
    const QString address = text.mid(open + 1, text.size() - open - 2).trimmed();
    QString name = text.left(open).trimmed();
    // Drops the outer quotes and the backslash of each escape: "\"Last, First\"" gives Last,
    // First. A backslash directly before the closing quote is kept.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'))) {
        QString unquoted;
        for (qsizetype i = 1; i + 1 < name.size(); ++i) {
            if (name[i] == QLatin1Char('\\') && i + 2 < name.size())
                ++i;
            unquoted += name[i];
        }
        name = unquoted;
    } else if (name.contains(QLatin1Char('"')) || name.contains(QLatin1Char('<')) || name.contains(QLatin1Char('>'))) {
        return std::nullopt;
    }
    if (!plainAddress(address))
        return std::nullopt;
    return MailAddress{name, address};
}

// A display name as a header phrase: atoms as they are, other ASCII quoted, anything else as
// UTF-8 encoded words (never inside quotes, each short enough for a header line).
QByteArray phrase(const QString& name) {
    // "Ann Lee" stays as it is; "Lee, Ann" has a comma, which is not atext, so it is quoted, and
    // any quote or backslash in it is escaped.
    if (isAscii(name)) {
        bool atoms = true;
        for (QChar c : name)
            atoms = atoms && (isAtext(c) || c == QLatin1Char(' '));
        if (atoms)
            return name.toLatin1();
        QByteArray quoted = "\"";
        for (QChar c : name) {
            if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
                quoted += '\\';
            quoted += char(c.unicode());
        }
        return quoted + '"';
    }
    QByteArray out;
    QString chunk;
    // Closes the current chunk as one encoded word, separated from the previous word by a space;
    // an empty chunk adds nothing.
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + chunk.toUtf8().toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Whole characters only, surrogate pairs together; 45 bytes make 60 of Base64.
        const qsizetype n = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        // Flushes before a character that would take the chunk past 45 UTF-8 bytes: thirty
        // two-byte characters give one word of 22 characters (44 bytes) and one of 8.
        if ((chunk + name.mid(i, n)).toUtf8().size() > 45)
            flush();
        chunk += name.mid(i, n);
        i += n - 1;
    }
    flush();
    return out;
}

// The name is trimmed, and an empty one leaves only "<address>"; the address is ASCII, having
// passed plainAddress.
QByteArray mailbox(const MailAddress& a) {
    const QString name = a.name.trimmed();
    return name.isEmpty() ? "<" + a.address.toLatin1() + ">" : phrase(name) + " <" + a.address.toLatin1() + ">";
}

} // namespace

std::optional<QList<MailAddress>> parseMailAddresses(const QString& text, QString* bad) {
    QList<MailAddress> list;
    QString part;
    bool quoted = false, bracket = false;
    const auto take = [&]() -> bool {
        if (!part.trimmed().isEmpty()) {
            const auto one = parseMailbox(part);
            if (!one) {
                if (bad)
                    *bad = part.trimmed();
                return false;
            }
            list << *one;
        }
        part.clear();
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes a backslash keeps the next character with it, so an escaped quote does not
        // end the quoted name.
        if (quoted && c == QLatin1Char('\\') && i + 1 < text.size()) {
            part += c;
            part += text[++i];
            continue;
        }
        if (c == QLatin1Char('"') && !bracket)
            quoted = !quoted;
        else if (c == QLatin1Char('<') && !quoted)
            bracket = true;
        else if (c == QLatin1Char('>') && !quoted)
            bracket = false;
        if ((c == QLatin1Char(',') || c == QLatin1Char(';')) && !quoted && !bracket) {
            if (!take())
                return std::nullopt;
            continue;
        }
        part += c;
    }
    // Takes the part after the last separator, or the whole text when there was none.
    if (!take())
        return std::nullopt;
    return list;
}

// Returns the first problem found, in this order. Attachment names may hold no quote because
// composeMail puts them inside quoted parameters. An empty sender or recipient list passes here,
// and sendMail refuses those later.
QString mailProblem(const MailMessage& m) {
    if (hasLineBreak(m.from) || hasLineBreak(m.to) || hasLineBreak(m.subject))
        return QStringLiteral("a mail header value holds a line break");
    for (const MailAttachment& a : m.attachments)
        if (hasLineBreak(a.fileName) || a.fileName.contains(QLatin1Char('"')))
            return QStringLiteral("an attachment name holds a line break or a quote");
    if (!plainHost(m.host))
        return QStringLiteral("the mail server name is not a host name");
    QString bad;
    const auto from = parseMailAddresses(m.from, &bad);
    if (!from)
        return QStringLiteral("the sender address \"%1\" cannot be read").arg(bad);
    if (from->size() > 1)
        return QStringLiteral("the sender is more than one address");
    if (!parseMailAddresses(m.to, &bad))
        return QStringLiteral("the recipient address \"%1\" cannot be read").arg(bad);
    return QString();
}

// Expects a message that mailProblem accepted; a list that cannot be parsed is treated as empty.
// Every part is Base64, and without attachments the text part's headers follow the top-level
// headers directly.
QByteArray composeMail(const MailMessage& m) {
    const QList<MailAddress> from = parseMailAddresses(m.from).value_or(QList<MailAddress>());
    const QList<MailAddress> to = parseMailAddresses(m.to).value_or(QList<MailAddress>());
    QByteArray out;
    out += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    const QString domain = from.isEmpty() ? QStringLiteral("localhost")
                                          : from.first().address.mid(from.first().address.lastIndexOf('@') + 1);
    out += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::Id128) + "@" + domain.toLatin1() + ">\r\n";
    out += "From: " + (from.isEmpty() ? QByteArray("<>") : mailbox(from.first())) + "\r\n";
    QByteArrayList recipients;
    for (const MailAddress& a : to)
        recipients << mailbox(a);
    // Each recipient after the first goes on its own folded continuation line.
    out += "To: " + recipients.join(",\r\n ") + "\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    if (m.highPriority)
        out += "X-Priority: 1\r\n";
    out += "MIME-Version: 1.0\r\n";
    const bool cp1252 = fitsCp1252(m.body);
    const QByteArray text = QByteArray("Content-Type: text/plain; charset=") + (cp1252 ? "windows-1252" : "utf-8") +
                            "\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                            wrapped((cp1252 ? toCp1252(m.body) : m.body.toUtf8()).toBase64());
    if (m.attachments.isEmpty())
        return out + text;
    // A fresh UUID for each message; the hyphen is not in the Base64 alphabet, so no encoded line
    // can look like a boundary line.
    const QByteArray boundary = "vx-" + QUuid::createUuid().toByteArray(QUuid::Id128);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + text;
    for (const MailAttachment& a : m.attachments) {
        // The same encoded name goes into both the Content-Type name and the Content-Disposition
        // filename.
        const QByteArray name = headerText(a.fileName);
        out += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n" + wrapped(a.data.toBase64());
    }
    // The closing delimiter, with a trailing "--", ends the multipart body.
    out += "--" + boundary + "--\r\n";
    return out;
}

namespace {

// What the conversation showed of TLS: whether the client asked for STARTTLS and what the server
// answered. Only "220" starts TLS; any other answer leaves the connection in the clear, and
// libcurl carries on in it when TLS is only tried.
struct Transcript {
    // Set once the client has sent STARTTLS.
    bool asked = false;
    // True from the STARTTLS command until the last line of the server's reply.
    bool awaiting = false;
    // True when that final reply line starts with 220.
    bool began = false;
};

// Runs as libcurl's debug callback, which is only called because CURLOPT_VERBOSE is on: outgoing
// commands arrive as HEADER_OUT and server reply lines as HEADER_IN. It always returns 0, as
// libcurl expects.
int watchConversation(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* t = static_cast<Transcript*>(user);
    const QByteArray text = QByteArray::fromRawData(data, qsizetype(size));
    if (type == CURLINFO_HEADER_OUT && text.toUpper().startsWith("STARTTLS")) {
        t->asked = true;
        t->awaiting = true;
    } else if (type == CURLINFO_HEADER_IN && t->awaiting) {
        // The last line of a reply has a blank (or nothing) after its code, the others a "-".
        for (const QByteArray& line : text.split('\n')) {
            const QByteArray l = line.trimmed();
            // In a reply such as "220-wait" followed by "220 Ready", the first line is skipped as
            // a continuation and the second decides; lines shorter than three characters are
            // ignored.
            if (l.size() < 3 || (l.size() > 3 && l[3] == '-'))
                continue;
            t->awaiting = false;
            t->began = l.startsWith("220");
            break;
        }
    }
    return 0;
}

int checkStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// This computer's name as mail servers want a sender's domain: fully qualified where the name
// resolves to one (the name lookup, as "hostname -f" does). Looked up once: it may wait on DNS.
QString mailHostName() {
    // A function-local static is initialized once, even when several sender threads ask at the
    // same time; later calls return the stored name.
    static const QString name = [] {
        const QString host = QSysInfo::machineHostName();
        // A name that already holds a dot is taken as fully qualified, with no lookup.
        if (host.contains(QLatin1Char('.')))
            return host;
        addrinfo hints{};
        hints.ai_flags = AI_CANONNAME;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        QString canonical;
        if (::getaddrinfo(host.toLocal8Bit().constData(), nullptr, &hints, &found) == 0 && found) {
            if (found->ai_canonname)
                canonical = QString::fromLocal8Bit(found->ai_canonname);
            ::freeaddrinfo(found);
        }
        // "localhost.localdomain" names no computer.
        if (canonical.contains(QLatin1Char('.')) && !canonical.startsWith(QLatin1String("localhost")))
            return canonical;
        return host;
    }();
    return name;
}

} // namespace

// An empty name has no reason. The file is opened and then fstat is taken on the open descriptor:
// a regular file gives an empty reason, a folder gives the EISDIR text, and any other kind (pipe,
// device, socket) gives the EINVAL text.
QString caFileReason(const QString& caFile) {
    if (caFile.isEmpty())
        return QString();
    // Non-blocking: a named pipe in its place must not hold the sender.
    const int fd = ::open(QFile::encodeName(caFile).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (stated && S_ISREG(st.st_mode))
        return QString();
    return QString::fromLocal8Bit(std::strerror(stated && S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
}

QString caFileProblem(const QString& caFile) {
    const QString reason = caFileReason(caFile);
    return reason.isEmpty() ? QString() : QStringLiteral("the CA file \"%1\" cannot be read: %2").arg(caFile, reason);
}

// Keeps only the ASCII letters, digits, hyphens and dots of the host name, so "my_box.lan" becomes
// "mybox.lan". Falls back to "localhost" when nothing remains or the result is no plain address.
// The display name is used as given.
QString madeSender(const QString& displayName, const QString& localPart) {
    const QString host = mailHostName();
    QString clean;
    for (QChar c : host)
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.')))
            clean += c;
    while (clean.startsWith(QLatin1Char('.')) || clean.startsWith(QLatin1Char('-')))
        clean.remove(0, 1);
    while (clean.endsWith(QLatin1Char('.')) || clean.endsWith(QLatin1Char('-')))
        clean.chop(1);
    if (clean.isEmpty() || !plainAddress(localPart + QLatin1Char('@') + clean))
        clean = QStringLiteral("localhost");
    return displayName + QStringLiteral(" <") + localPart + QLatin1Char('@') + clean + QLatin1Char('>');
}

// tls is set to None first, so a failure reports None. The checks run before any connection is
// made, and the payload is composed once for both attempts.
bool sendMail(const MailMessage& m, QString* error, MailTls* tls, const std::atomic<bool>* stop) {
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (tls)
        *tls = MailTls::None;
    if (m.host.isEmpty() || m.to.isEmpty())
        return fail(QStringLiteral("no mail server or recipient"));
    if (const QString problem = mailProblem(m); !problem.isEmpty())
        return fail(problem);
    // A port of 0 or below means 25.
    const int port = m.port > 0 ? m.port : 25;
    const bool implicitTls = m.implicitTls || port == 465;
    // The host passed plainHost, so it cannot add a path, user or query to the URL.
    const QByteArray url = (implicitTls ? "smtps://" : "smtp://") + m.host.toUtf8() + ":" + QByteArray::number(port);
    // The envelope takes the bare addresses: one RCPT per recipient. The null sender is for
    // bounces only; strict servers refuse it from anyone else.
    const QList<MailAddress> senders = parseMailAddresses(m.from).value_or(QList<MailAddress>());
    if (senders.isEmpty())
        return fail(QStringLiteral("no sender address"));
    // The envelope sender is the bare address of the single parsed From mailbox.
    const QByteArray from = "<" + senders.first().address.toLatin1() + ">";
    QByteArrayList rcpt;
    for (const MailAddress& a : parseMailAddresses(m.to).value_or(QList<MailAddress>()))
        rcpt << "<" + a.address.toLatin1() + ">";
    if (rcpt.isEmpty())
        return fail(QStringLiteral("no mail server or recipient"));
    // A log-in needs both fields; with only one set, the message goes without AUTH, using the
    // opportunistic TLS setting.
    const bool credentials = !m.userName.isEmpty() && !m.password.isEmpty();
    const QByteArray user = m.userName.toUtf8(), password = m.password.toUtf8();
    const QByteArray caFile = QFile::encodeName(m.caFile);
    // A CA file that cannot serve: without credentials the certificate goes unchecked, as one that
    // does not verify; a log-in never goes.
    const QString caProblem = caFileProblem(m.caFile);
    // With credentials a CA file that cannot serve ends everything before a connection is made;
    // without them, verified starts false and the first attempt skips certificate checks.
    if (!caProblem.isEmpty() && credentials)
        return fail(caProblem + QStringLiteral(" (a log-in is sent only to a mail server whose certificate verifies)"));
    const QByteArray payload = composeMail(m);
    // Each attempt builds its own easy handle and Reader from position 0, so a retry is a new
    // connection that sends the whole message again.
    const auto attempt = [&](bool verify, Transcript* transcript) {
        CURL* curl = curl_easy_init();
        if (!curl)
            return CURLE_FAILED_INIT;
        Reader reader{payload};
        curl_slist* recipients = nullptr;
        for (const QByteArray& r : rcpt)
            recipients = curl_slist_append(recipients, r.constData());
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        // Limits the handle to SMTP and SMTPS, whatever the URL turns out to be.
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
        // With MAIL_RCPT set, upload mode makes libcurl send the message that readPayload supplies
        // after the envelope.
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m.timeoutSeconds));
        // Keeps libcurl from using signals, which is required when it runs outside the main
        // thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watchConversation);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, transcript);
        // The debug callback that fills the Transcript is only called while verbose mode is on.
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        if (stop) {
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkStop);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, stop);
            // The progress callback is only called once NOPROGRESS is off.
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
        if (verify && !caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        if (credentials) {
            // Credentials need TLS: without it libcurl stops before AUTH and before the message.
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        } else {
            // CURLUSESSL_TRY uses STARTTLS when the server offers it and otherwise goes on in the
            // clear.
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        }
        const CURLcode result = curl_easy_perform(curl);
        // Both the recipient list and the handle are freed whatever the result was.
        curl_slist_free_all(recipients);
        curl_easy_cleanup(curl);
        return result;
    };
    Transcript transcript;
    bool verified = caProblem.isEmpty();
    CURLcode result = attempt(verified, &transcript);
    // A certificate that does not verify (or a CA file whose contents are no certificates) fails
    // at STARTTLS, before the envelope: without credentials the message goes encrypted all the
    // same, as mail servers send to each other.
    if (verified && !credentials && (result == CURLE_PEER_FAILED_VERIFICATION || result == CURLE_SSL_CACERT_BADFILE) &&
        !(stop && *stop)) {
        // Runs once at most, with a fresh Transcript so that the TLS report describes the
        // conversation that actually carried the message.
        verified = false;
        transcript = Transcript();
        result = attempt(false, &transcript);
    }
    if (result != CURLE_OK) {
        QString text = QString::fromUtf8(curl_easy_strerror(result));
        // A stop replaces libcurl's own text for the abort.
        if (result == CURLE_ABORTED_BY_CALLBACK)
            text = QStringLiteral("sending was stopped before the message went");
        else if (result == CURLE_SSL_CACERT_BADFILE && !m.caFile.isEmpty())
            text += QStringLiteral(" (the CA file \"%1\" holds no certificate that can be read)").arg(m.caFile);
        else if (result == CURLE_PEER_FAILED_VERIFICATION)
            text += QStringLiteral(" (the mail server's certificate did not verify; a log-in is sent only to a "
                                   "server whose certificate verifies: set its CA file in the mail settings)");
        return fail(text);
    }
    if (tls) {
        // Implicit TLS or a 220 to STARTTLS means encrypted, and verified tells which attempt
        // carried the message; otherwise Refused means STARTTLS was sent but not accepted, and
        // None means it was never sent.
        if (implicitTls || transcript.began)
            *tls = verified ? MailTls::Verified : MailTls::Unverified;
        else
            *tls = transcript.asked ? MailTls::Refused : MailTls::None;
    }
    return true;
}

MailSender::~MailSender() {
    // The worker's checkStop sees the flag and ends the transfer, so wait() does not last for the
    // whole timeout. The queued finished handler never runs for a destroyed receiver, so no signal
    // comes.
    m_stop = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool MailSender::abort() {
    m_stop = true;
    // True only while a worker exists and has not finished; the result still arrives through
    // finished.
    return m_thread && !m_thread->isFinished();
}

// m_busy is cleared only in the finished handler, so a second send before it has run returns
// false. The message is captured by value, so the caller may change its own copy while the worker
// is sending.
bool MailSender::send(const MailMessage& message) {
    if (m_busy)
        return false;
    m_busy = true;
    m_stop = false;
    m_error.clear();
    m_tls = MailTls::None;
    m_thread = QThread::create([this, message] { m_sent = sendMail(message, &m_error, &m_tls, &m_stop); });
    connect(m_thread, &QThread::finished, this, [this] {
        // deleteLater, because this handler runs in response to a signal from that thread object.
        m_thread->deleteLater();
        m_thread = nullptr;
        m_busy = false;
        emit finished(m_sent, m_error, m_tls);
    });
    m_thread->start();
    return true;
}

} // namespace vx
