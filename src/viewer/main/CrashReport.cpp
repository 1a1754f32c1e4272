/*
 * Builds the text of a crash report and sends it out in the configured mode. Whenever mailing is
 * off or fails, the report falls back to a file in the documents folder. Modes 2 and 3 try SMTP
 * first and then save; mode 1 saves and builds a mailto link that points the user at the saved
 * file. Reports left by a fatal signal wait in a file of the application data folder.
 * deliverPendingCrashReport sends them the same way at the next start and deletes that file once
 * it was mailed or saved.
 */
#include "CrashReport.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/SmtpMail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUrlQuery>

namespace vx::viewer {

namespace {

const QString kReproduce =
    QStringLiteral("Please enter information as to what was happening just priort to the error.");

// An empty name or a file that cannot be opened yields no bytes, and callers then add neither the
// attachment nor the appended section.
QByteArray exportBytes(const CrashReportSettings& s) {
    QFile f(s.exportFile);
    return !s.exportFile.isEmpty() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns the saved path, or an empty string with error set when the write fails; error is left
// alone on success, so an earlier mailing error survives.
QString save(const CrashReportSettings& s, const QString& body, const QString& documentsDir, TDateTime when,
             QString* error) {
    const QString folder = toNativePath(documentsDir);
    QDir().mkpath(folder);
    const QString name =
        QStringLiteral("Bug Report ") + toQDateTime(when).toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")) + ".txt";
    QByteArray text = s.subject.toUtf8() + "\r\n\r\n" + body.toUtf8();
    const QByteArray exported = exportBytes(s);
    if (!exported.isEmpty())
        text += "\r\n\r\n--- Registry Settings.txt ---\r\n" + exported;
    const QString path = QDir(folder).filePath(name);
    if (!atomicWriteFile(path, text, 0600)) {
        if (error)
            *error = QStringLiteral("cannot save %1").arg(path);
        return QString();
    }
    return path;
}

} // namespace

QString crashReportBody(const CrashReportSettings& s, const QString& className, const QString& message,
                        TDateTime when) {
    return kReproduce + QStringLiteral("\r\n\r\nTime: ") + toQDateTime(when).toString(Qt::ISODate) +
           QStringLiteral("\r\nException: ") + className + QStringLiteral("\r\nMessage: ") + message +
           QStringLiteral("\r\n");
}

CrashReportOutcome deliverCrashReport(const CrashReportSettings& s, const QString& body, const QString& recipient,
                                      const QString& documentsDir, TDateTime when) {
    CrashReportOutcome out;
    // Modes 0 and 1, or an empty recipient, go straight to saving.
    const bool mail = !recipient.isEmpty() && (s.sending == 2 || s.sending == 3);
    if (mail) {
        MailMessage m;
        m.to = recipient;
        // The null sender is for bounces: strict servers refuse a report sent from it.
        m.from =
            s.from.trimmed().isEmpty() ? madeSender(QStringLiteral("Quelt Varnex"), QStringLiteral("varnex")) : s.from;
        m.subject = s.subject;
        m.body = body;
        const QByteArray exported = exportBytes(s);
        if (!exported.isEmpty())
            m.attachments.append({QStringLiteral("Registry Settings.txt"), exported});
        // Mode 2 uses the configured server and credentials; mode 3 uses the text after the last
        // "@", and with no "@" the whole recipient becomes the host.
        if (s.sending == 2) {
            m.host = s.smtpHost;
            m.port = s.smtpPort;
            m.userName = s.userName;
            m.password = s.password;
        } else {
            // Straight to the recipient's own server: the part after "@" takes mail on port 25.
            m.host = recipient.mid(recipient.lastIndexOf(QLatin1Char('@')) + 1);
        }
        if (sendMail(m, &out.error)) {
            out.how = CrashDelivery::Mailed;
            return out;
        }
    }
    // Reached in modes 0 and 1 and on every failed mailing; out.how stays Saved unless the mode 1
    // branch below applies.
    out.savedFile = save(s, body, documentsDir, when, &out.error);
    // The mailto link is built only when the file was saved, since its body names that file; with
    // no recipient, mode 1 acts like mode 0.
    if (s.sending == 1 && !recipient.isEmpty() && !out.savedFile.isEmpty()) {
        out.how = CrashDelivery::MailClient;
        QUrl url(QStringLiteral("mailto:") + recipient);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("subject"), s.subject);
        query.addQueryItem(QStringLiteral("body"),
                           QStringLiteral("Please attach the saved report: ") + toSystemPath(out.savedFile));
        url.setQuery(query);
        out.mailtoUrl = url.toString(QUrl::FullyEncoded);
    }
    return out;
}

QString pendingCrashReportPath(const QString& appDataDir) {
    if (appDataDir.isEmpty())
        return QString();
    return QDir(toNativePath(appDataDir)).filePath(QStringLiteral("Pending Bug Report.txt"));
}

std::optional<CrashReportOutcome> deliverPendingCrashReport(const CrashReportSettings& settings,
                                                            const QString& appDataDir, const QString& recipient,
                                                            const QString& documentsDir, TDateTime now) {
    const QString path = pendingCrashReportPath(appDataDir);
    if (path.isEmpty() || !settings.logErrors || !QFileInfo::exists(path))
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString body = QString::fromUtf8(f.readAll());
    f.close();
    CrashReportOutcome out = deliverCrashReport(settings, body, recipient, documentsDir, now);
    // A failed save keeps the waiting file for the next start.
    if (out.how == CrashDelivery::Mailed || !out.savedFile.isEmpty())
        QFile::remove(path);
    return out;
}

} // namespace vx::viewer
