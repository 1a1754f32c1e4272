#include "ViewerSession.h"

#include "DataSourceList.h"

#include "BuildSettings.h"
#include "DataAccess.h"
#include "LegacyImport.h"

#include "common/KVCipher.h"
#include "common/RegUtils.h"
#include "common/VersionInfo.h"
#include "common/ViewerSettingNames.h"
#include "common/scUtils.h"
#include "platform/LocaleSource.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"
#include "update/UpdateSettingNames.h"
#include "viewer/quotes/PriceListLoads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer {

namespace {

const QString kApp = viewersettings::kAppSection;
const QString kUserData = viewersettings::kUserDataSection;

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Reads swallow a value stored with another type: the fallback counts.
template <typename F, typename T> T tryRead(F read, T fallback) {
    try {
        return read();
    } catch (...) {
        return fallback;
    }
}

bool readBool(const QString& section, const QString& name, bool fallback) {
    return tryRead([&] { return ReadRegBool(section, name, fallback); }, fallback);
}
int readInt(const QString& section, const QString& name, int fallback) {
    return tryRead([&] { return ReadRegInteger(section, name, fallback); }, fallback);
}
double readFloat(const QString& section, const QString& name, double fallback) {
    return tryRead([&] { return ReadRegFloat(section, name, fallback); }, fallback);
}
QString readText(const QString& section, const QString& name) {
    return tryRead([&] { return ReadRegString(section, name, QString()); }, QString());
}

} // namespace

void ViewerEnvironment::wait(int ms) const {
    if (waiter)
        waiter(ms, {});
    else
        pumpingWait(ms, {});
}

ViewerSession::ViewerSession(ViewerEnvironment environment) : m_env(std::move(environment)) {
    if (m_env.updateServerHost.isEmpty())
        m_env.updateServerHost = QString::fromLatin1(UpdateServerHost);
    if (m_env.statisticsServerHost.isEmpty())
        m_env.statisticsServerHost = QString::fromLatin1(StatisticsServerHost);
    if (m_env.signingPublicKey.isEmpty())
        m_env.signingPublicKey = QString::fromLatin1(SigningPublicKey);
    if (m_env.crashReportRecipient.isEmpty())
        m_env.crashReportRecipient = QString::fromLatin1(CrashReportRecipient);
    if (m_env.programFile.isEmpty())
        m_env.programFile = QCoreApplication::applicationFilePath();
    RegisterQueltTreeNode();
    FUpdateBaseURL =
        QStringLiteral("http://") + m_env.updateServerHost + QStringLiteral("/products/tessels/tavro_catalogs/");
    FDefaultUpdateTime = QStringLiteral("0.333333333335759");
    static ViewerRegistrySettings settings;
    UpdateContext context;
    context.updateBaseUrl = FUpdateBaseURL;
    context.settings = &settings;
    m_engine = std::make_unique<TUpdateEngine>(context);
    if (m_env.waiter)
        m_engine->setWaiter(m_env.waiter);
    // The inputs are read when a load starts, on the main thread.
    m_priceLoads = std::make_unique<quotes::PriceListLoads>(
        [this] { return quotes::PriceLoadInputs::fromSettings(FAppDataDir, FDataSourcesDir, FNetworkData, nullptr); });
}

ViewerSession::~ViewerSession() = default;

quotes::PriceTablePtr ViewerSession::priceTable() const {
    return m_priceLoads->table();
}

void ViewerSession::requestPriceLists() {
    // Without both folders the files would be looked for (and the cache written) in the current
    // directory.
    if (FAppDataDir.isEmpty() || FDataSourcesDir.isEmpty())
        return;
    m_priceLoads->request();
}

bool ViewerSession::prepareFolders() {
    FAppDir = withSlash(QFileInfo(m_env.programFile).absolutePath());
    FDocumentsDir = withSlash(specialFolderPath(SpecialFolder::Documents)) + QStringLiteral("Quelt Varnex/");
    QDir().mkpath(FDocumentsDir + QStringLiteral("Quotes"));
    QDir().mkpath(FDocumentsDir + QStringLiteral("Photos"));
    // Private folders of their own stand in for "Tavro\" and "Tavro HF\" under the temporary folder.
    const bool ok = m_temp.create();
    FTempDir = m_temp.path();
    if (m_headerFooter.create())
        FHeaderFooterDir = m_headerFooter.path();
    return ok && m_temp.exists();
}

void ViewerSession::takeMonetarySeparators() {
    LocaleValues values = localeValues();
    values.decimalSeparator =
        values.monetaryDecimalSeparator.isNull() ? QLatin1Char('.') : values.monetaryDecimalSeparator;
    values.thousandSeparator =
        values.monetaryThousandSeparator.isNull() ? QLatin1Char(',') : values.monetaryThousandSeparator;
    setLocaleValues(values);
}

void ViewerSession::readVersion() {
    TProjInfo info;
    info.setEXEName(m_env.programFile);
    info.Refresh();
    fileVersion = info.FileVersion();
    productVersion = info.ProductVersion();
    FBuildDate = QString::number(qint64(ParseLongDate(info.Comments(), 40911)));
}

void ViewerSession::importLegacySettings() {
    FAppDataDir = withSlash(specialFolderPath(SpecialFolder::CommonAppData)) + QStringLiteral("Quelt Varnex/");
    const auto found = findInFolder(FAppDataDir, QStringLiteral("Varnex.ini"));
    if (!found)
        return;
    LegacyDefaults d;
    d.programFolder = FAppDir;
    d.appDataDefault = FAppDataDir;
    d.updateBaseUrl = FUpdateBaseURL;
    d.buildDate = FBuildDate.toDouble();
    d.today = Now();
    d.fileVersion = fileVersion;
    importLegacyFile(*found, [d](const QString& p) { return ImportIniSettings(p, d); });
}

CrashReportSettings ViewerSession::crashReportSettings() {
    const QString el = QStringLiteral("Error Log");
    CrashReportSettings s;
    s.logErrors = readBool(el, QStringLiteral("Log Errors"), false);
    s.subject = QStringLiteral("Quelt Varnex Bug Report - ") + productVersion + QStringLiteral(" (") + fileVersion +
                QStringLiteral(")");
    // Kept beside the settings (the folder the settings name), not in the work folder that every
    // update run empties.
    QString folder = readText(QString(), viewersettings::kApplicationDataDirectory.name);
    if (folder.isEmpty())
        folder = FAppDataDir;
    if (s.logErrors && !folder.isEmpty() && QFileInfo(toNativePath(folder)).isDir()) {
        s.exportFile = QDir(toNativePath(folder)).filePath(QStringLiteral("Registry Settings.txt"));
        ExportRegistrySettings(QStringLiteral("Software\\Quelt Varnex"), s.exportFile);
    }
    s.sending = readInt(el, QStringLiteral("Error Sending"), 1);
    s.smtpHost = readText(el, QStringLiteral("SMTP Host"));
    s.smtpPort = readInt(el, QStringLiteral("SMTP Port"), 0);
    s.userName = readText(el, QStringLiteral("User Name"));
    const QString stored = readText(el, QStringLiteral("Password"));
    s.password = tryRead([&] { return DecryptText(QLatin1String(TextKeyString) + stored); }, QString());
    s.from = readText(el, QStringLiteral("From"));
    crashReports = s;
    return s;
}

bool ViewerSession::checkDataAccess() {
    try {
        WriteRegString(QString(), viewersettings::kApplicationDirectory.name, FAppDir);
    } catch (...) {
    }
    FAppDataDir = readText(QString(), viewersettings::kApplicationDataDirectory.name);
    FDataSourcesDir = readText(QString(), viewersettings::kDataSourcesDirectory.name);
    const DataAccessResult r = vx::viewer::checkDataAccess(FAppDataDir, FDataSourcesDir);
    FNetworkData = r.networkData;
    FDataAccessOK = r.ok;
    UpdateContext context = m_engine->context();
    context.appDataDir = FAppDataDir;
    context.dataSourcesDir = FDataSourcesDir;
    context.tempDir = FTempDir;
    const Waiter waiter = m_env.waiter;
    m_engine = std::make_unique<TUpdateEngine>(context);
    if (waiter)
        m_engine->setWaiter(waiter);
    return FDataAccessOK;
}

void ViewerSession::readDisplaySettings() {
    try {
        DeleteRegValue(kApp, QStringLiteral("Display Poup Hints"));
    } catch (...) {
    }
    displayPopupHints = readBool(kApp, QStringLiteral("Display Popup Hints"), false);
    FShowToolbarCaptions = readBool(kApp, QStringLiteral("Show Toolbar Captions"), true);
    FAutoSizeToolbar = readBool(kApp, QStringLiteral("Auto Size Toolbar Images"), true);
    FToolbarImageSize = readInt(kApp, QStringLiteral("Toolbar Image Size"), 64);
    FReflectedToolbar = readBool(kApp, QStringLiteral("Reflected Toolbar Images"), true);
    runTime = tryRead([] { return RunTimeBook::load(Now()); }, RunTimeBook{DateOf(Now()), 0, 0});
    try {
        const LocaleValues locale = localeValues();
        WriteRegString(kApp, QStringLiteral("Regional Settings"), locale.countryName);
        WriteRegString(kApp, QStringLiteral("Regional Settings Language Name"), locale.languageName);
        WriteRegString(kApp, QStringLiteral("Operating System"), GetWindowsVersionName());
    } catch (...) {
    }
    FProgressThreshold = readInt(kApp, QStringLiteral("Progress Bar Threshold"), 10);
    FHighlightColor = readInt(kApp, QStringLiteral("Search Highlight Color"), 128);
    FLargerFonts = readBool(kApp, QStringLiteral("Larger Fonts"), false);
    maximized = readBool(kApp, QStringLiteral("Maximized"), false);
    formTransitions = readBool(kApp, QStringLiteral("Form Transitions"), true);
    FPromptDeclinedDate = 30000;
    lookupPanelHeight = readInt(kApp, QStringLiteral("Lookup By Name Panel Height"), 250);
    lookupPanelWidth = readInt(kApp, QStringLiteral("Lookup By Name Panel Width"), 550);
    const QString doc = QStringLiteral("Doc Settings");
    FMarginLeft = readFloat(doc, QStringLiteral("Margin Left"), 0.6);
    FMarginTop = readFloat(doc, QStringLiteral("Margin Top"), 0);
    FMarginRight = readFloat(doc, QStringLiteral("Margin Right"), 0);
    FMarginBottom = readFloat(doc, QStringLiteral("Margin Bottom"), 0.15);
    extendedBorders = readBool(kApp, QStringLiteral("Extended Borders"), true);
    skinApp = readBool(kApp, QStringLiteral("Skin App"), true) && !IsRunningOnWine();
}

StoredGeometry ViewerSession::storedGeometry() const {
    const auto value = [](const char* name) -> std::optional<int> {
        const QString n = QLatin1String(name);
        if (!tryRead([&] { return RegValueExists(kApp, n); }, false))
            return std::nullopt;
        return tryRead([&] { return std::optional<int>(ReadRegInteger(kApp, n, 0)); }, std::optional<int>());
    };
    return {value("Left"), value("Top"), value("Width"), value("Height"), value("Tree Panel Width")};
}

void ViewerSession::importLegacyStatistics() {
    if (FAppDataDir.isEmpty())
        return;
    const auto found = findInFolder(toNativePath(FAppDataDir), QStringLiteral("Varnex.DAT"));
    if (!found)
        return;
    LegacyDefaults d;
    d.today = Now();
    d.fileVersion = fileVersion;
    importLegacyFile(*found, [d](const QString& p) { return ImportStatisticsFile(p, d); });
}

void ViewerSession::recordStatistics() {
    try {
        if (ReadRegString(QString(), QStringLiteral("ID"), QString()).isEmpty())
            WriteInstallationID(QStringLiteral("Quelt Varnex"));
        const int today = int(DateOf(Now()));
        WriteRegString(kUserData, QStringLiteral("ID"), ReadRegString(QString(), QStringLiteral("ID"), QString()));
        if (readInt(kUserData, QStringLiteral("Start Date"), 0) == 0)
            WriteRegInteger(kUserData, QStringLiteral("Start Date"), today);
        WriteRegString(kUserData, QStringLiteral("OS"), GetWindowsVersionName());
        WriteRegString(kUserData, QStringLiteral("App Version"), fileVersion);
        WriteRegInteger(kUserData, QStringLiteral("Skin"), readInt(kApp, QStringLiteral("Skin App"), 1));
        WriteRegInteger(kUserData, QStringLiteral("Date"), today);
        WriteRegString(kUserData, QStringLiteral("Update Connection"),
                       readBool(updatesettings::kSection, updatesettings::kInternetUpdate.name,
                                updatesettings::kInternetUpdate.fallback)
                           ? QStringLiteral("Internet")
                           : QStringLiteral("Gateway"));
    } catch (...) {
    }
}

DataSourceListLoad ViewerSession::loadDataSourceList(const QByteArray& storedList) {
    listLoad = vx::viewer::loadDataSourceList(Catalogs, FDataSourcesDir, storedList, Today());
    return listLoad;
}

TQueltTreeNode* ViewerSession::startupSource() {
    for (int i = 0; i < Catalogs.GetCount(); ++i) {
        TQueltTreeNode* node = Catalogs.GetItem(i);
        if (!node || node->HasChildren())
            continue;
        const auto sourceFolder = sourceFolderPath(FDataSourcesDir, node->Filename);
        if (sourceFolder && findInFolder(*sourceFolder, QStringLiteral("Catalog.man")))
            return node;
    }
    return nullptr;
}

void ViewerSession::deleteLeftoverUpdater() {
    for (const QString& folder : {FAppDir, FAppDataDir}) {
        if (folder.isEmpty())
            continue;
        const auto found = findInFolder(toNativePath(folder), kUpdaterFileName);
        if (!found)
            continue;
        QFile::remove(*found);
        QFile::remove(*found + QStringLiteral(".sig"));
        for (int i = 0; i < 11 && QFileInfo::exists(*found); ++i)
            m_env.wait(250);
    }
}

void ViewerSession::deleteRetiredSettings() {
    try {
        DeleteRegKey(QStringLiteral("\\Popup"));
    } catch (...) {
    }
    try {
        DeleteRegKey(QStringLiteral("\\Find"));
    } catch (...) {
    }
    try {
        DeleteRegValue(kApp, QStringLiteral("Alt Click Zoom"));
    } catch (...) {
    }
}

void ViewerSession::saveWindowLayout(WindowStateKind state, const QRect& normalFrame, int treePanelWidth) {
    try {
        if (state == WindowStateKind::Normal) {
            WriteRegInteger(kApp, QStringLiteral("Left"), normalFrame.x());
            WriteRegInteger(kApp, QStringLiteral("Top"), normalFrame.y());
            WriteRegInteger(kApp, QStringLiteral("Width"), normalFrame.width());
            WriteRegInteger(kApp, QStringLiteral("Height"), normalFrame.height());
            WriteRegBool(kApp, QStringLiteral("Maximized"), false);
        } else if (state == WindowStateKind::Maximized) {
            WriteRegBool(kApp, QStringLiteral("Maximized"), true);
        }
        WriteRegInteger(kApp, QStringLiteral("Tree Panel Width"), treePanelWidth);
    } catch (...) {
    }
}

void ViewerSession::removeWorkFolders() {
    m_temp.remove();
    m_headerFooter.remove();
    try {
        WriteRegInteger(kApp, QStringLiteral("Lookup By Name Panel Height"), lookupPanelHeight);
        WriteRegInteger(kApp, QStringLiteral("Lookup By Name Panel Width"), lookupPanelWidth);
    } catch (...) {
    }
}

UpdaterCheck ViewerSession::checkUpdater() const {
    if (FAppDataDir.isEmpty())
        return {};
    return checkUpdaterOnClose(FAppDataDir, fileVersion, m_env.signingPublicKey);
}

} // namespace vx::viewer
