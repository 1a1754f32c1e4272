/*
 * Imports settings and statistics from the old INI files into the gateway's settings key. Each
 * import builds a table of rows, each pairing an INI entry with a settings entry, its kind and its
 * default text, and hands it to importLegacyRows with a target writing into the settings' registry
 * component. importGatewayLegacyFiles finds both files, imports the ini first and then the dat.
 * Across starts it keeps a pending flag in the settings for a dat whose import failed.
 */
#include "GatewayLegacyImport.h"

#include "GatewaySession.h"

#include "gateway/Log.h"
#include "platform/Paths.h"
#include "platform/Result.h"

#include <vector>

namespace vx::gateway {

namespace {

using Kind = LegacyKind;
using Row = LegacyRow;

// The Gateway's settings key through its registry component.
struct GatewayTarget : LegacyStoreTarget<TKVReg> {
    explicit GatewayTarget(GatewaySettings& settings) : LegacyStoreTarget(settings.reg()) {}
};

// DateOf drops the time of day, so noon on day N and midnight on day N both give "N".
QString dayNumber(TDateTime when) {
    return QString::number(qint64(DateOf(when)));
}

std::vector<Row> iniRows(const GatewayLegacyDefaults& d) {
    const QString app = QStringLiteral("Application");
    const QString upd = QStringLiteral("Update");
    const QString ip = QStringLiteral("Internet Pricing");
    const std::vector<Row> start = {
        {app, "Start Date", app, "Start Date", Kind::Integer, dayNumber(d.today), kLegacyDayNumber},
    };
    const std::vector<Row> application = {
        {app, "Service", app, "Service", Kind::Bool, "0"},
        {app, "Varnex", app, "Varnex", Kind::Text, ""},
        {app, "Help Version", app, "Help Version", Kind::Text, ""},
        {upd, "LastUpdatePerformed", upd, "Last Update Performed", Kind::Float, kDefaultLastUpdate, kLegacyDateTime},
        {upd, "AutoConfigure", upd, "Auto Configure", Kind::Bool, "1"},
    };
    const std::vector<Row> mail = {
        {upd, "SendStatsResponse", upd, "Send Stats Response", Kind::Text, ""},
        {upd, "SendNotifications", upd, "Send Notifications", Kind::Bool, "1"},
        {upd, "SMTPHost", upd, "SMTP Host", Kind::Text, ""},
        {upd, "SMTPPort", upd, "SMTP Port", Kind::Integer, "25", kLegacyPort},
        {upd, "UserName", upd, "User Name", Kind::Text, ""},
        {upd, "Password", upd, "Password", Kind::Cipher, ""},
        {upd, "From", upd, "From", Kind::Text, ""},
        {upd, "To", upd, "To", Kind::Text, ""},
        {upd, "EachUpdate", upd, "Each Update", Kind::Bool, "0"},
        {upd, "OnlyOnErrors", upd, "Only On Errors", Kind::Bool, "0"},
    };
    const std::vector<Row> pricing = {
        {ip, "FileVersion", ip, "File Version", Kind::Integer, "0", kLegacyCount},
    };
    // Shared row groups for folders, location, proxy and auto-update come from the common import
    // code, joined with the gateway's own groups.
    return joinRows({legacyFolderRows(d.programFolder, d.appDataDefault), start, legacyLocationRows(app, app),
                     application, legacyProxyRows(), mail, legacyAutoUpdateRows(kDefaultUpdateTime), pricing});
}

std::vector<Row> statsRows(const GatewayLegacyDefaults& d) {
    const QString ud = QStringLiteral("Stats\\User Data");
    const QString today = dayNumber(d.today);
    const std::vector<Row> notices = {
        {"", "", ud, "Date", Kind::Integer, today},
        {ud, "SendNotifications", ud, "Send Notifications", Kind::Text, ""},
    };
    const std::vector<Row> clients = {
        {ud, "Clients", ud, "Clients", Kind::IntegerText, "0", kLegacyCount},
        {"", "", ud, "App Version", Kind::Text, d.fileVersion},
    };
    return joinRows({legacyStatsIdentityRows(ud, ud, today), notices, legacyLocationRows(ud, ud), clients});
}

const QString kPendingSection = QStringLiteral("Legacy Import");
const QString kPendingName = QStringLiteral("Gateway.dat Pending");

} // namespace

bool ImportGatewayIni(const QString& path, GatewaySettings& settings, const GatewayLegacyDefaults& defaults) {
    GatewayTarget target(settings);
    return importLegacyRows(path, iniRows(defaults), target);
}

bool ImportGatewayStats(const QString& path, GatewaySettings& settings, const GatewayLegacyDefaults& defaults) {
    GatewayTarget target(settings);
    return importLegacyRows(path, statsRows(defaults), target);
}

GatewayLegacyReport importGatewayLegacyFiles(const QString& appDataDir, GatewaySettings& settings,
                                             const GatewayLegacyDefaults& defaults) {
    GatewayLegacyReport report;
    GatewayTarget target(settings);
    const auto ini = findInFolder(appDataDir, QStringLiteral("Gateway.ini"));
    const auto dat = findInFolder(appDataDir, QStringLiteral("Gateway.dat"));
    report.iniFound = ini.has_value();
    report.datFound = dat.has_value();
    if (ini)
        report.ini =
            importLegacyFile(*ini, target, [&](const QString& p) { return ImportGatewayIni(p, settings, defaults); });
    bool pending = false;
    // If reading the flag does not complete, pending stays false and the dat is treated as never
    // having failed.
    bestEffort(lcGateway(), "reading the pending statistics import",
               [&] { pending = settings.readBool(kPendingSection, kPendingName, false); });
    // Neither a dat file nor a pending flag: nothing more to do.
    if (!dat && !pending)
        return report;
    // The dat is imported only beside an ini found this start, or when an earlier failure left the
    // flag. A dat alone with no flag keeps report.dat at Skipped.
    if (dat && (ini || pending))
        report.dat =
            importLegacyFile(*dat, target, [&](const QString& p) { return ImportGatewayStats(p, settings, defaults); });
    // Remembered only while a failed file waits; one that went meanwhile needs nothing more.
    const bool waits = dat && report.dat == LegacyImportOutcome::Failed;
    bestEffort(lcGateway(), "remembering the pending statistics import", [&] {
        // The flag is set only after a failed dat import. It is cleared when it was set and the
        // dat then imported, was skipped, or is gone.
        if (waits)
            settings.writeBool(kPendingSection, kPendingName, true);
        else if (pending)
            settings.deleteValue(kPendingSection, kPendingName);
    });
    return report;
}

} // namespace vx::gateway
