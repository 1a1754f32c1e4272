/*
 * Lists how the old INI settings and statistics files map onto the Viewer's registry settings, and
 * runs the imports. Each row pairs an INI section and key with a registry section and name, then
 * gives a value kind, a default and sometimes a conversion tag such as kLegacyDayNumber. The rows
 * go with a ViewerTarget to importLegacyRows, and ViewerTarget forwards each read, write and
 * delete to the registry routines. settingsRows() joins the row groups in a fixed order; the
 * statistics import also copies counter sections through a callback.
 */
#include "LegacyImport.h"

#include "common/KVIniFiles.h"
#include "common/RegUtils.h"

#include <vector>

namespace vx::viewer {

namespace {

using Kind = LegacyKind;
using Row = LegacyRow;

// The Viewer's settings key through its registry routines.
class ViewerTarget : public LegacySettingsTarget {
public:
    // Each method forwards to the registry routine of the same purpose; readString gives an empty
    // string when the value is absent.
    bool exists(const QString& section, const QString& name) const override { return RegValueExists(section, name); }
    QString readString(const QString& section, const QString& name) const override {
        return ReadRegString(section, name, QString());
    }
    void writeString(const QString& section, const QString& name, const QString& value) override {
        WriteRegString(section, name, value);
    }
    void writeValues(const LegacyValues& values) override { WriteRegValues(values); }
    void deleteValue(const QString& section, const QString& name) override { DeleteRegValue(section, name); }
};

// "App Settings" and the root values.
std::vector<Row> windowRows(const LegacyDefaults& d) {
    // root is an empty QString, so rows that name it as their registry section write at the top of
    // the settings key rather than in a section.
    const QString app = QStringLiteral("App Settings");
    const QString upd = QStringLiteral("Update");
    const QString root;
    // Rows with an empty INI pair, such as Application Directory, have no INI key to read and
    // carry d.programFolder or d.appDataDefault as their default. Several names change on the way:
    // TreePanelWidth becomes Tree Panel Width, and Last Message becomes Last Message ID.
    return {
        {upd, "ProgramID", root, "ID", Kind::Text, ""},
        {"", "", root, "Application Directory", Kind::Text, d.programFolder},
        {"", "", root, "Application Data Directory", Kind::Text, d.appDataDefault},
        {upd, "DataStorageDirectory", root, "Data Sources Directory", Kind::Text, ""},
        {app, "Maximized", app, "Maximized", Kind::Bool, "0"},
        {app, "Left", app, "Left", Kind::Integer, "50"},
        {app, "Top", app, "Top", Kind::Integer, "50"},
        {app, "Width", app, "Width", Kind::Integer, "1160"},
        {app, "Height", app, "Height", Kind::Integer, "780"},
        {app, "TreePanelWidth", app, "Tree Panel Width", Kind::Integer, "260"},
        {app, "Start Date", app, "Start Date", Kind::Integer, "32874", kLegacyDayNumber},
        {app, "Display Popup Hints", app, "Display Popup Hints", Kind::Bool, "1"},
        {app, "AutoSize Toolbar Images", app, "Auto Size Toolbar Images", Kind::AutoSize, "0"},
        {app, "Toolbar Image Size", app, "Toolbar Image Size", Kind::Integer, "64"},
        {app, "Reflected Toolbar Images", app, "Reflected Toolbar Images", Kind::Bool, "1"},
        {app, "Show Toolbar Captions", app, "Show Toolbar Captions", Kind::Bool, "1"},
        {app, "Run Days", app, "Run Days", Kind::Integer, "1"},
        {app, "Run Time", app, "Run Time", Kind::Float, "0"},
        {app, "ProgressBarThreshold", app, "Progress Bar Threshold", Kind::Integer, "10"},
        {app, "LookupByNamePanelHeight", app, "Lookup By Name Panel Height", Kind::Integer, "250"},
        {app, "LookupByNamePanelWidth", app, "Lookup By Name Panel Width", Kind::Integer, "550"},
        {app, "SkinApp", app, "Skin App", Kind::Integer, "4"},
        {app, "SkinHue", app, "Skin Hue", Kind::Integer, "-2"},
        {app, "SkinSaturation", app, "Skin Saturation", Kind::Integer, "-50"},
        {app, "ExtendedBorders", app, "Extended Borders", Kind::Bool, "1"},
        // Read back by its readers as "Do Highlight Updated".
        {app, "DoHighlightUpdated", app, "Do Highlight Updated", Kind::Bool, "1"},
        {app, "SearchHighlightColor", app, "Search Highlight Color", Kind::Integer, "128"},
        {app, "AutoIncQuoteItems", app, "Auto Inc Quote Items", Kind::Bool, "1"},
        {app, "Location", app, "Location", Kind::Text, ""},
        {app, "Latitude", app, "Latitude", Kind::Text, ""},
        {app, "Longitude", app, "Longitude", Kind::Text, ""},
        {app, "ForceArial", app, "Force Arial", Kind::Bool, "0"},
        {app, "PDFFilePath", app, "PDF File Path", Kind::Text, ""},
        {app, "Last Message", app, "Last Message ID", Kind::Integer, "1"},
        {app, "SavePhotosDirectory", app, "Save Photos Directory", Kind::Text, ""},
        {app, "SavePhotosFilter", app, "Save Photos Filter", Kind::Integer, "1"},
        {app, "SaveQuotesDirectory", app, "Save Quotes Directory", Kind::Text, ""},
    };
}

// The quote window and the update settings.
std::vector<Row> quoteAndUpdateRows(const LegacyDefaults& d) {
    // The Sales Quote window keeps its section name on both sides, but several keys are renamed:
    // PreparedByName becomes Prepared By, and ValidQuote becomes Valid For.
    const QString upd = QStringLiteral("Update");
    const QString sq = QStringLiteral("Sales Quote");
    // InternetPath defaults to d.updateBaseUrl, and LastUpdatePerformed defaults to d.buildDate
    // passed through legacyNumber. The proxy rows use the IfSet kinds, with the CipherIfSet kind
    // for the proxy user name and password.
    return {
        {sq, "Left", sq, "Left", Kind::Integer, "0"},
        {sq, "Top", sq, "Top", Kind::Integer, "0"},
        {sq, "Height", sq, "Height", Kind::Integer, "600"},
        {sq, "Width", sq, "Width", Kind::Integer, "856"},
        {sq, "QuoteTemplate", sq, "Quote Template", Kind::Text, "Quote Template.HTML"},
        {sq, "QuoteTemplateVersion", sq, "Quote Template Version", Kind::Integer, "1"},
        {sq, "PreparedByName", sq, "Prepared By", Kind::Text, ""},
        {sq, "ValidQuote", sq, "Valid For", Kind::Text, "For 14 Days"},
        {sq, "QuoteDescription", sq, "Quote Description", Kind::Text, ""},
        {sq, "SalesTaxPercentage", sq, "Sales Tax Percentage", Kind::Float, "0"},
        {sq, "Freight", sq, "Freight", Kind::Float, "0"},
        {sq, "MiscLabel", sq, "Misc Label", Kind::Text, "Misc."},
        {sq, "Misc", sq, "Misc", Kind::Float, "0"},
        {sq, "Author", sq, "Author", Kind::Text, ""},
        {sq, "CompanyInfo", sq, "Company Info", Kind::Text, ""},
        {upd, "SendStatsResponse", upd, "Send Stats Response", Kind::Text, ""},
        {upd, "InternetPath", upd, "Internet Path", Kind::Text, d.updateBaseUrl},
        {upd, "InternetUpdate", upd, "Internet Update", Kind::Bool, "1"},
        {upd, "LastUpdatePerformed", upd, "Last Update Performed", Kind::Float, legacyNumber(d.buildDate),
         kLegacyDateTime},
        {upd, "AlternateFileLocation", upd, "Alternate File Location", Kind::Text, ""},
        {upd, "AutoConfigure", upd, "Auto Configure", Kind::Bool, "1"},
        {upd, "MaxLogFiles", upd, "Max Log Files", Kind::Integer, "10", kLegacyCount},
        {upd, "ProxyServer", upd, "Proxy Server", Kind::TextIfSet, ""},
        {upd, "ProxyPort", upd, "Proxy Port", Kind::PortIfSet, "", kLegacyPort},
        {upd, "ProxyUsername", upd, "Proxy User Name", Kind::CipherIfSet, ""},
        {upd, "ProxyPassword", upd, "Proxy Password", Kind::CipherIfSet, ""},
    };
}

// The search, image viewer and error-log settings.
std::vector<Row> searchAndErrorLogRows() {
    // Needs no defaults from the caller. INI and registry section names differ here: Search
    // Settings goes to Search, ImageViewer goes to Image Viewer, and LogErrors moves from App
    // Settings to Error Log.
    const QString app = QStringLiteral("App Settings");
    const QString img = QStringLiteral("ImageViewer");
    const QString iv = QStringLiteral("Image Viewer");
    const QString ss = QStringLiteral("Search Settings");
    const QString srch = QStringLiteral("Search");
    const QString el = QStringLiteral("Error Log");
    // The find dialog's position moves from FindDialogTop and FindDialogLeft in Search Settings to
    // Top and Left in a Find section. The SMTP password uses the Cipher kind, unlike the proxy
    // rows' CipherIfSet.
    return {
        {ss, "SearchData", srch, "Search Text", Kind::Text, ""},
        {ss, "SearchFromDate", srch, "Search From Date", Kind::Integer, "38737", kLegacyDateTime},
        {ss, "SearchToDate", srch, "Search To Date", Kind::Integer, "38737", kLegacyDateTime},
        {ss, "SearchType", srch, "Search Type", Kind::Integer, "0"},
        {ss, "DoNotSearch", srch, "Do Not Search", Kind::Text, ""},
        {ss, "DoFindAfterSearch", srch, "Do Find After Search", Kind::Bool, "1"},
        {ss, "FindDialogTop", "Find", "Top", Kind::Integer, "0"},
        {ss, "FindDialogLeft", "Find", "Left", Kind::Integer, "0"},
        {img, "Left", iv, "Left", Kind::Integer, "0"},
        {img, "Top", iv, "Top", Kind::Integer, "0"},
        {img, "Height", iv, "Height", Kind::Integer, "600"},
        {img, "Width", iv, "Width", Kind::Integer, "800"},
        {app, "LogErrors", el, "Log Errors", Kind::Bool, "0"},
        {el, "Error Sending", el, "Error Sending", Kind::Integer, "1"},
        {el, "SMTPHost", el, "SMTP Host", Kind::Text, ""},
        {el, "SMTPPort", el, "SMTP Port", Kind::Integer, "0", kLegacyPort},
        {el, "UserName", el, "User Name", Kind::Text, ""},
        {el, "Password", el, "Password", Kind::Cipher, ""},
        {el, "From", el, "From", Kind::Text, ""},
    };
}

// Joins the groups in this order: window rows, quote and update rows, one row per weekday, the
// auto-update, pricing and favourites-window rows, one row per listed favourite source, then the
// search and error-log rows.
std::vector<Row> settingsRows(const LegacyDefaults& d) {
    const QString app = QStringLiteral("App Settings");
    const QString ip = QStringLiteral("Internet Pricing");
    const QString fav = QStringLiteral("Favorites");
    std::vector<Row> rows = windowRows(d);
    const std::vector<Row> update = quoteAndUpdateRows(d);
    rows.insert(rows.end(), update.begin(), update.end());
    // Each weekday becomes a Bool row with the day's name as key on both sides, moving from
    // AutoUpdate to Auto Update with default 0.
    for (const QString& day : QStringList{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
        rows.push_back({"AutoUpdate", day, "Auto Update", day, Kind::Bool, "0"});
    // AutoUpdatePrompt defaults to d.today minus 10 passed through legacyNumber; for example,
    // 45000.5 gives 44990.5. Show Pricing Notice moves from App Settings to Internet Pricing, and
    // DealerPercentage is renamed Discount Percentage.
    const std::vector<Row> rest = {
        {"AutoUpdate", "AutoUpdateTime", "Auto Update", "Auto Update Time", Kind::Float,
         legacyNumber(d.defaultUpdateTime), kLegacyTimeOfDay},
        {"AutoUpdate", "PromptFirst", "Auto Update", "Prompt First", Kind::Bool, "0"},
        {"AutoUpdate", "AutoUpdatePrompt", "Auto Update", "Auto Update Prompt", Kind::Float, legacyNumber(d.today - 10),
         kLegacyDateTime},
        {ip, "Left", ip, "Left", Kind::Integer, "0"},
        {ip, "Top", ip, "Top", Kind::Integer, "0"},
        {ip, "ExchangeRate", ip, "Exchange Rate", Kind::Float, "1"},
        {ip, "DealerPercentage", ip, "Discount Percentage", Kind::Float, "0"},
        {ip, "CurrencyExchange", ip, "Currency Exchange", Kind::Bool, "0"},
        {ip, "Recent", ip, "Recent", Kind::Text, ""},
        {ip, "FileVersion", ip, "File Version", Kind::Integer, "0", kLegacyCount},
        {app, "Show Pricing Notice", ip, "Show Pricing Notice", Kind::Bool, "0"},
        {fav, "Left", fav, "Left", Kind::Integer, "0"},
        {fav, "Top", fav, "Top", Kind::Integer, "0"},
        {fav, "Height", fav, "Height", Kind::Integer, "172"},
        {fav, "Width", fav, "Width", Kind::Integer, "432"},
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    // One Text row per source name, with the same section and key on both sides.
    for (const QString& source :
         QStringList{"Worldwide Tessels", "U.S. Tessels", "Canada English Tessels",
                     "Europe, Middle East and Africa Tessels", "Worldwide Product Data Sheets", "Product Photos"})
        rows.push_back({fav, source, fav, source, Kind::Text, ""});
    const std::vector<Row> tail = searchAndErrorLogRows();
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

// The statistics rows move User Data into Stats\User Data. Date and App Version have no INI pair
// and carry today's day number and d.fileVersion.
std::vector<Row> statisticsRows(const LegacyDefaults& d) {
    const QString ud = QStringLiteral("User Data");
    const QString st = QStringLiteral("Stats\\User Data");
    // DateOf keeps only the whole-day part; for example, 45000.75 becomes the text 45000.
    const QString today = QString::number(qint64(DateOf(d.today)));
    return {
        {ud, "ID", st, "ID", Kind::Text, ""},
        {ud, "Start Date", st, "Start Date", Kind::Integer, today, kLegacyDayNumber},
        {ud, "OS", st, "OS", Kind::Text, ""},
        {ud, "Skin", st, "Skin", Kind::Integer, "4"},
        {"", "", st, "Date", Kind::Integer, today},
        {ud, "Location", st, "Location", Kind::Text, ""},
        {ud, "Latitude", st, "Latitude", Kind::Text, ""},
        {ud, "Longitude", st, "Longitude", Kind::Text, ""},
        {ud, "Search Data", st, "Search Data", Kind::Text, ""},
        {ud, "Average Run Time", st, "Average Run Time", Kind::Float, "0"},
        {ud, "Update Connection", st, "Update Connection", Kind::Text, ""},
        {"", "", st, "App Version", Kind::Text, d.fileVersion},
    };
}

} // namespace

bool ImportIniSettings(const QString& path, const LegacyDefaults& defaults) {
    // Returns importLegacyRows' result for the settings rows built from defaults.
    ViewerTarget target;
    return importLegacyRows(path, settingsRows(defaults), target);
}

bool ImportStatisticsFile(const QString& path, const LegacyDefaults& defaults) {
    ViewerTarget target;
    // Besides the rows, every key of these counter sections is copied as text; the same list is
    // also passed as the last argument.
    const QStringList counted{"Searches", "Finds", "Sales Quotes", "Views-Prints-Exports", "Help Finds"};
    return importLegacyRows(
        path, statisticsRows(defaults), target,
        [&counted](const TKVIniFile& ini, LegacyValues& values) {
            // For example, a key Foo=3 in INI section Searches becomes the value Foo with text 3
            // in Stats\Searches.
            for (const QString& section : counted) {
                QStringList keys;
                ini.ReadSection(section, keys);
                for (const QString& key : keys) {
                    settingstext::SectionValue v;
                    v.section = QStringLiteral("Stats\\") + section;
                    v.name = key;
                    v.text = ini.ReadString(section, key, QString());
                    values.push_back(v);
                }
            }
        },
        counted);
}

LegacyImportOutcome importLegacyFile(const QString& path, const std::function<bool(const QString&)>& importer,
                                     const std::function<bool(const QString&)>& remove) {
    // A fresh ViewerTarget is made for this call. The path and the importer and remove callbacks
    // go straight to vx::importLegacyFile, whose outcome is returned.
    ViewerTarget target;
    return vx::importLegacyFile(path, target, importer, remove);
}

} // namespace vx::viewer
