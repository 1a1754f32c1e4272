#include "GatewayLegacyImport.h"

#include "GatewaySession.h"

#include "platform/Paths.h"

#include <vector>

namespace vx::gateway {

namespace {

using Kind = LegacyKind;
using Row = LegacyRow;

// The Gateway's settings key through its registry component.
class GatewayTarget : public LegacySettingsTarget {
public:
    explicit GatewayTarget(GatewaySettings& settings) : m_s(settings) {}
    bool exists(const QString& section, const QString& name) const override {
        return m_s.reg().ValueExists(section, name);
    }
    QString readString(const QString& section, const QString& name) const override {
        return m_s.readString(section, name, QString());
    }
    void writeString(const QString& section, const QString& name, const QString& value) override {
        m_s.writeString(section, name, value);
    }
    void writeValues(const LegacyValues& values) override { m_s.reg().WriteValues(values); }
    void deleteValue(const QString& section, const QString& name) override { m_s.deleteValue(section, name); }

private:
    GatewaySettings& m_s;
};

QString dayNumber(TDateTime when) {
    return QString::number(qint64(DateOf(when)));
}

std::vector<Row> iniRows(const GatewayLegacyDefaults& d) {
    const QString root;
    const QString app = QStringLiteral("Application");
    const QString upd = QStringLiteral("Update");
    const QString au = QStringLiteral("AutoUpdate");
    const QString ip = QStringLiteral("Internet Pricing");
    std::vector<Row> rows = {
        {upd, "ProgramID", root, "ID", Kind::Text, ""},
        {"", "", root, "Application Directory", Kind::Text, d.programFolder},
        {"", "", root, "Application Data Directory", Kind::Text, d.appDataDefault},
        {upd, "DataStorageDirectory", root, "Data Sources Directory", Kind::Text, ""},
        {app, "Start Date", app, "Start Date", Kind::Integer, dayNumber(d.today), kLegacyDayNumber},
        {app, "Location", app, "Location", Kind::Text, ""},
        {app, "Latitude", app, "Latitude", Kind::Text, ""},
        {app, "Longitude", app, "Longitude", Kind::Text, ""},
        {app, "Service", app, "Service", Kind::Bool, "0"},
        {app, "Varnex", app, "Varnex", Kind::Text, ""},
        {app, "Help Version", app, "Help Version", Kind::Text, ""},
        {upd, "LastUpdatePerformed", upd, "Last Update Performed", Kind::Float, kDefaultLastUpdate, kLegacyDateTime},
        {upd, "AutoConfigure", upd, "Auto Configure", Kind::Bool, "1"},
        {upd, "ProxyServer", upd, "Proxy Server", Kind::TextIfSet, ""},
        {upd, "ProxyPort", upd, "Proxy Port", Kind::PortIfSet, "", kLegacyPort},
        {upd, "ProxyUsername", upd, "Proxy User Name", Kind::CipherIfSet, ""},
        {upd, "ProxyPassword", upd, "Proxy Password", Kind::CipherIfSet, ""},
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
    for (const char* day : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        rows.push_back({au, QLatin1String(day), QStringLiteral("Auto Update"), QLatin1String(day), Kind::Bool, "0"});
    rows.push_back(
        {au, "AutoUpdateTime", "Auto Update", "Auto Update Time", Kind::Float, kDefaultUpdateTime, kLegacyTimeOfDay});
    rows.push_back({ip, "FileVersion", ip, "File Version", Kind::Integer, "0", kLegacyCount});
    return rows;
}

std::vector<Row> statsRows(const GatewayLegacyDefaults& d) {
    const QString ud = QStringLiteral("Stats\\User Data");
    const QString today = dayNumber(d.today);
    return {
        {ud, "ID", ud, "ID", Kind::Text, ""},
        {ud, "Start Date", ud, "Start Date", Kind::Integer, today, kLegacyDayNumber},
        {ud, "OS", ud, "OS", Kind::Text, ""},
        {"", "", ud, "Date", Kind::Integer, today},
        {ud, "SendNotifications", ud, "Send Notifications", Kind::Text, ""},
        {ud, "Location", ud, "Location", Kind::Text, ""},
        {ud, "Latitude", ud, "Latitude", Kind::Text, ""},
        {ud, "Longitude", ud, "Longitude", Kind::Text, ""},
        {ud, "Clients", ud, "Clients", Kind::IntegerText, "0", kLegacyCount},
        {"", "", ud, "App Version", Kind::Text, d.fileVersion},
    };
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
    try {
        pending = settings.readBool(kPendingSection, kPendingName, false);
    } catch (const std::exception&) {
    }
    if (!dat && !pending)
        return report;
    if (dat && (ini || pending))
        report.dat =
            importLegacyFile(*dat, target, [&](const QString& p) { return ImportGatewayStats(p, settings, defaults); });
    // Remembered only while a failed file waits; one that went meanwhile needs nothing more.
    const bool waits = dat && report.dat == LegacyImportOutcome::Failed;
    try {
        if (waits)
            settings.writeBool(kPendingSection, kPendingName, true);
        else if (pending)
            settings.deleteValue(kPendingSection, kPendingName);
    } catch (const std::exception&) {
    }
    return report;
}

} // namespace vx::gateway
