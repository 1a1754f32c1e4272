/*
 * Builds the support features that need no window: mailto addresses with percent-encoded parts, an
 * office-hours verdict and the question text built from it, the office clock fetched through the
 * update engine's HTTP client, and the start of the configured remote-assistance program.
 * RequestRemoteAssistance ties these together. It reads the clock, turns it into a question, and
 * on Yes starts the command.
 */
#include "viewer/main/SupportLinks.h"

#include "BuildSettings.h"
#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "update/UpdateEngine.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace vx::viewer {

// Copies the build constants into a settings value. The provider address is split on ", " with
// empty pieces dropped, so "A, B, , C" gives three lines: A, B and C.
SupportSettings SupportSettings::fromBuild() {
    SupportSettings s;
    s.mailAddress = QString::fromUtf8(SupportMail);
    s.website = QString::fromUtf8(ProductWebsite);
    s.supportWebsite = QString::fromUtf8(SupportWeb);
    s.moreInformation = QString::fromUtf8(MoreInformation);
    s.officeCity = QString::fromUtf8(SupportOfficeCity);
    s.providerName = QString::fromUtf8(SupportName);
    s.providerAddress = QString::fromUtf8(SupportAddress).split(QLatin1String(", "), Qt::SkipEmptyParts);
    return s;
}

namespace {

const QString kBreak = QStringLiteral("\r\n");

// A rule of 70 em dashes that separates the mail's header lines from the text the user is asked to
// write.
QString separator() {
    return QString(70, QChar(0x2014));
}

// Percent-encodes every character outside the unreserved set, so "&", "?", "=", spaces and the CR
// LF breaks cannot end a field early.
QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The address is encoded too, and then "%40" is turned back into "@". So "a@b" becomes "a%40b" and
// then "a@b" again.
QString mail(const QString& address, const QString& subject, const QString& body) {
    return QStringLiteral("mailto:") + encoded(address).replace(QLatin1String("%40"), QLatin1String("@")) +
           QStringLiteral("?Subject=") + encoded(subject) + QStringLiteral("&Body=") + encoded(body);
}

} // namespace

QString ContentErrorMail(const QString& address, const QString& sourceName, const QString& caption,
                         const QString& recordId, int version, TDateTime lastModified) {
    const QString body = sourceName + kBreak + caption + kBreak + QStringLiteral("[ID = ") + recordId +
                         QStringLiteral(",  Version = ") + QString::number(version) + QStringLiteral(",  ") +
                         FormatDateText(QStringLiteral("mmmm d^, yyyy"), true, lastModified) + QStringLiteral("]") +
                         kBreak + separator() + kBreak +
                         QStringLiteral("Enter an explanation of the content error here.");
    return mail(address, QStringLiteral("Quelt Varnex Content Error"), body);
}

QString ApplicationErrorMail(const QString& address, const QString& fileVersion, const QString& releasedOn) {
    const QString body = QStringLiteral("Quelt Varnex version ") + fileVersion + kBreak +
                         QStringLiteral("Released on ") + releasedOn + kBreak + separator() + kBreak +
                         QStringLiteral("Enter an explanation of the application error here.");
    return mail(address, QStringLiteral("Quelt Varnex Application Error"), body);
}

QString FeatureRequestMail(const QString& address, const QString& fileVersion) {
    const QString body =
        QStringLiteral("Quelt Varnex version ") + fileVersion + kBreak + separator() + kBreak +
        QStringLiteral("Enter an explanation here of the application feature or change that you would like.");
    return mail(address, QStringLiteral("Application Feature Request - Quelt Varnex"), body);
}

// A time of exactly 0 means the clock was not read. The hours are judged in minutes since
// midnight: 8:29 gives 509, below 510, so OutsideHours; 17:29 gives 1049 and is Available; 17:30
// gives 1050, which is already outside.
OfficeVerdict OfficeVerdictAt(TDateTime t) {
    if (t == 0)
        return OfficeVerdict::Unknown;
    const int day = DayOfWeek(t); // 1 Sunday ... 7 Saturday
    if (day == 1 || day == 7)
        return OfficeVerdict::WeekEnd;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(t, h, m, s, ms);
    const int minutes = h * 60 + m;
    if (minutes < 8 * 60 + 30 || minutes >= 17 * 60 + 30)
        return OfficeVerdict::OutsideHours;
    return OfficeVerdict::Available;
}

// For Unknown, the text states the hours instead of a time. The other verdicts start with the
// formatted time and city and differ only in the closing lines, where only Available asks to
// request now.
QString RemoteAssistanceQuestion(TDateTime t, const QString& city) {
    const QString again = QStringLiteral("Would you like to continue and try and request remote assistance?");
    const OfficeVerdict verdict = OfficeVerdictAt(t);
    if (verdict == OfficeVerdict::Unknown)
        return QStringLiteral("The current date and time in ") + city +
               QStringLiteral(" was not able to be determined.") + kBreak +
               QStringLiteral("Assistance is availble on week days between 8:30 am and 5:30 pm (-6 GMT).") + kBreak +
               kBreak + again;
    const QString time = FormatDateText(QStringLiteral("h:nn am/pm \"on\" dddd mmmm \"the\" d^, yyyy"), true, t);
    const QString start =
        QStringLiteral("It is currently ") + time + QStringLiteral(" in ") + city + QStringLiteral(" ") + kBreak;
    switch (verdict) {
    case OfficeVerdict::WeekEnd:
        return start + QStringLiteral("and support is only availble on week days.") + kBreak + kBreak + again;
    case OfficeVerdict::OutsideHours:
        return start + QStringLiteral("and support is usualy available only between 8:30 am and 5:30 pm.") + kBreak +
               kBreak + again;
    default:
        return start + QStringLiteral("and support should be available.") + kBreak + kBreak +
               QStringLiteral("Would you like to try and request remote assistance now?");
    }
}

// serverTime is cleared before the request, so a failed reply, which the done handler ignores,
// leaves 0. The caller then sees an unknown time. Both handlers are set only for this request, and
// RestoreHttpHandlers puts the engine's own back afterwards.
TDateTime RequestOfficeTime(TUpdateEngine& engine, const QString& statisticsHost) {
    engine.ConfigureUpdateLocation();
    engine.serverTime = 0;
    engine.http().onDone = [&engine](const HttpResult& reply) {
        if (reply.ok)
            engine.acHTTPDTDone(reply);
    };
    engine.setHostUnreachableHandler([&engine] { engine.acHTTPHostUnreachable2(); });
    const QUrl url(QStringLiteral("http://") + statisticsHost + QStringLiteral("/tavro/tavrou.dll/DateTime"));
    engine.http().get(url);
    engine.RestoreHttpHandlers();
    return engine.serverTime;
}

// QProcess::splitCommand groups quoted words. The first word is the program and the rest are its
// arguments, and a blank command gives no words and so false.
bool StartRemoteAssistance(const QString& command) {
    const QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty())
        return false;
    return QProcess::startDetached(words.first(), words.mid(1));
}

bool RequestRemoteAssistance(TUpdateEngine& engine, const QString& statisticsHost, const QString& officeCity,
                             const QString& command, MessageBoxes* boxes) {
    // The clock is fetched even without message boxes. Without boxes the user cannot be asked, so
    // nothing is started.
    const TDateTime t = RequestOfficeTime(engine, statisticsHost);
    if (!boxes)
        return false;
    const QString caption = QStringLiteral("Quelt Varnex");
    // Yes is the default button. Any other answer ends here with false.
    if (boxes->Show(caption, RemoteAssistanceQuestion(t, officeCity), MsgType::Confirmation, mbYes | mbNo, mbYes) !=
        mbYes)
        return false;
    if (StartRemoteAssistance(command))
        return true;
    boxes->Show(caption, kRemoteAssistanceStartFailed, MsgType::Error, mbOK);
    return false;
}

} // namespace vx::viewer
