#pragma once
// The support services of the Help and Links menus without windows: the three prepared mails,
// the office-hours verdict of a remote-assistance request, the server clock and the configured
// remote-assistance command.
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

namespace vx {
class MessageBoxes;
class TUpdateEngine;
} // namespace vx

namespace vx::viewer {

// Where support is reached; build settings with neutral defaults, replaceable by tests.
struct SupportSettings {
    QString mailAddress;     // the support mailbox
    QString website;         // the product's page (VX_Website)
    QString supportWebsite;  // the support organisation's site (the About box)
    QString moreInformation; // the maker's information page
    QString officeCity;      // where the support office is
    QString providerName;    // shown in the About box
    QStringList providerAddress;
    static SupportSettings fromBuild();
};

// The mails: every field percent-encoded, so a caption with "&" or "&cc=" stays inside the body.
QString ContentErrorMail(const QString& address, const QString& sourceName, const QString& caption,
                         const QString& recordId, int version, TDateTime lastModified);
QString ApplicationErrorMail(const QString& address, const QString& fileVersion, const QString& releasedOn);
QString FeatureRequestMail(const QString& address, const QString& fileVersion);

// Support hours at the office: week days, 8:30 to 17:30.
enum class OfficeVerdict { Unknown, WeekEnd, OutsideHours, Available };
OfficeVerdict OfficeVerdictAt(TDateTime officeTime);
// The question the user answers before the session is requested (T = 0: time unknown).
QString RemoteAssistanceQuestion(TDateTime officeTime, const QString& officeCity);
inline const QString kRemoteAssistanceHint = QStringLiteral("Availble 8:30 am to 5:30 pm Central Time Zone (GMT -6)");
inline const QString kRemoteAssistanceChecking =
    QStringLiteral("Checking Remote Assistance availability.\r\n\r\nPlease Wait...");
inline const QString kRemoteAssistanceStartFailed = QStringLiteral("Unable to start Varnex Remote Assistant?");

// The office's clock from the statistics server ("/tavro/tavrou.dll/DateTime"), through the
// engine's HTTP client with the update settings' proxy; 0 when none was read. An unreachable host
// shows the engine's connect message.
TDateTime RequestOfficeTime(TUpdateEngine& engine, const QString& statisticsHost);

// "App Settings"\"Remote Assistance Command": a program and its arguments (quotes group words),
// started without a shell; nothing else is passed to it. False when none is set or it does not
// start.
inline const QString kRemoteAssistanceCommand = QStringLiteral("Remote Assistance Command");
bool StartRemoteAssistance(const QString& command);

// The menu command after the loading notice: the clock, the question, and on Yes the command
// (an error box when it does not start). True when the command was started.
bool RequestRemoteAssistance(TUpdateEngine& engine, const QString& statisticsHost, const QString& officeCity,
                             const QString& command, MessageBoxes* boxes);

} // namespace vx::viewer
