#include "ViewerSession.h"

#include "DataSourceList.h"

#include "BuildSettings.h"
#include "DataAccess.h"
#include "LegacyImport.h"
#include "Log.h"

#include "common/KVCipher.h"
#include "common/RegUtils.h"
#include "common/VersionInfo.h"
#include "common/ViewerSettingNames.h"
#include "common/scUtils.h"
#include "platform/LocaleSource.h"
#include "platform/Paths.h"
#include "platform/Result.h"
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
    T value = fallback;
    vx::attempt(lcViewer(), "reading a setting", [&] { value = read(); });
    return value;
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
    m_program.FUpdateBaseURL =
        QStringLiteral("http://") + m_env.updateServerHost + QStringLiteral("/products/tessels/tavro_catalogs/");
    m_program.FDefaultUpdateTime = QStringLiteral("0.333333333335759");
    static ViewerRegistrySettings settings;
    UpdateContext context;
    context.updateBaseUrl = m_program.FUpdateBaseURL;
    context.settings = &settings;
    m_engine = std::make_unique<TUpdateEngine>(context);
    if (m_env.waiter)
        m_engine->setWaiter(m_env.waiter);
    // The inputs are read when a load starts, on the main thread.
    m_priceLoads = std::make_unique<quotes::PriceListLoads>([this] {
        return quotes::PriceLoadInputs::fromSettings(m_folders.FAppDataDir, m_folders.FDataSourcesDir,
                                                     m_folders.FNetworkData, nullptr);
    });
}

ViewerSession::~ViewerSession() = default;

quotes::PriceTablePtr ViewerSession::priceTable() const {
    return m_priceLoads->table();
}

void ViewerSession::requestPriceLists() {
    // Without both folders the files would be looked for (and the cache written) in the current
    // directory.
    if (m_folders.FAppDataDir.isEmpty() || m_folders.FDataSourcesDir.isEmpty())
        return;
    m_priceLoads->request();
}

bool ViewerSession::prepareFolders() {
    m_folders.FAppDir = withSlash(QFileInfo(m_env.programFile).absolutePath());
    m_folders.FDocumentsDir = withSlash(specialFolderPath(SpecialFolder::Documents)) + QStringLiteral("Quelt Varnex/");
    QDir().mkpath(m_folders.FDocumentsDir + QStringLiteral("Quotes"));
    QDir().mkpath(m_folders.FDocumentsDir + QStringLiteral("Photos"));
    // Private folders of their own stand in for "Tavro\" and "Tavro HF\" under the temporary folder.
    const bool ok = m_temp.create();
    m_folders.FTempDir = m_temp.path();
    if (m_headerFooter.create())
        m_folders.FHeaderFooterDir = m_headerFooter.path();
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
    m_program.fileVersion = info.FileVersion();
    m_program.productVersion = info.ProductVersion();
    m_program.FBuildDate = QString::number(qint64(ParseLongDate(info.Comments(), 40911)));
}

void ViewerSession::importLegacySettings() {
    m_folders.FAppDataDir =
        withSlash(specialFolderPath(SpecialFolder::CommonAppData)) + QStringLiteral("Quelt Varnex/");
    const auto found = findInFolder(m_folders.FAppDataDir, QStringLiteral("Varnex.ini"));
    if (!found)
        return;
    LegacyDefaults d;
    d.programFolder = m_folders.FAppDir;
    d.appDataDefault = m_folders.FAppDataDir;
    d.updateBaseUrl = m_program.FUpdateBaseURL;
    d.buildDate = m_program.FBuildDate.toDouble();
    d.today = Now();
    d.fileVersion = m_program.fileVersion;
    importLegacyFile(*found, [d](const QString& p) { return ImportIniSettings(p, d); });
}

CrashReportSettings ViewerSession::crashReportSettings() {
    const QString el = QStringLiteral("Error Log");
    CrashReportSettings s;
    s.logErrors = readBool(el, QStringLiteral("Log Errors"), false);
    s.subject = QStringLiteral("Quelt Varnex Bug Report - ") + m_program.productVersion + QStringLiteral(" (") +
                m_program.fileVersion + QStringLiteral(")");
    // Kept beside the settings (the folder the settings name), not in the work folder that every
    // update run empties.
    QString folder = readText(QString(), viewersettings::kApplicationDataDirectory.name);
    if (folder.isEmpty())
        folder = m_folders.FAppDataDir;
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
    m_crashReports = s;
    return s;
}

bool ViewerSession::checkDataAccess() {
    vx::attempt(lcViewer(), "writing the program folder",
                [&] { WriteRegString(QString(), viewersettings::kApplicationDirectory.name, m_folders.FAppDir); });
    m_folders.FAppDataDir = readText(QString(), viewersettings::kApplicationDataDirectory.name);
    m_folders.FDataSourcesDir = readText(QString(), viewersettings::kDataSourcesDirectory.name);
    const DataAccessResult r = vx::viewer::checkDataAccess(m_folders.FAppDataDir, m_folders.FDataSourcesDir);
    m_folders.FNetworkData = r.networkData;
    m_folders.FDataAccessOK = r.ok;
    UpdateContext context = m_engine->context();
    context.appDataDir = m_folders.FAppDataDir;
    context.dataSourcesDir = m_folders.FDataSourcesDir;
    context.tempDir = m_folders.FTempDir;
    const Waiter waiter = m_env.waiter;
    m_engine = std::make_unique<TUpdateEngine>(context);
    if (waiter)
        m_engine->setWaiter(waiter);
    return m_folders.FDataAccessOK;
}

void ViewerSession::readDisplaySettings() {
    vx::attempt(lcViewer(), "deleting the misspelt hints value",
                [&] { DeleteRegValue(kApp, QStringLiteral("Display Poup Hints")); });
    m_display.displayPopupHints = readBool(kApp, QStringLiteral("Display Popup Hints"), false);
    m_display.FShowToolbarCaptions = readBool(kApp, QStringLiteral("Show Toolbar Captions"), true);
    m_display.FAutoSizeToolbar = readBool(kApp, QStringLiteral("Auto Size Toolbar Images"), true);
    m_display.FToolbarImageSize = readInt(kApp, QStringLiteral("Toolbar Image Size"), 64);
    m_display.FReflectedToolbar = readBool(kApp, QStringLiteral("Reflected Toolbar Images"), true);
    m_runTime = tryRead([] { return RunTimeBook::load(Now()); }, RunTimeBook{DateOf(Now()), 0, 0});
    vx::attempt(lcViewer(), "writing the regional settings", [&] {
        const LocaleValues locale = localeValues();
        WriteRegString(kApp, QStringLiteral("Regional Settings"), locale.countryName);
        WriteRegString(kApp, QStringLiteral("Regional Settings Language Name"), locale.languageName);
        WriteRegString(kApp, QStringLiteral("Operating System"), GetWindowsVersionName());
    });
    m_display.FProgressThreshold = readInt(kApp, QStringLiteral("Progress Bar Threshold"), 10);
    m_display.FHighlightColor = readInt(kApp, QStringLiteral("Search Highlight Color"), 128);
    m_display.FLargerFonts = readBool(kApp, QStringLiteral("Larger Fonts"), false);
    m_display.maximized = readBool(kApp, QStringLiteral("Maximized"), false);
    m_display.formTransitions = readBool(kApp, QStringLiteral("Form Transitions"), true);
    m_promptDeclinedDate = 30000;
    m_display.lookupPanelHeight = readInt(kApp, QStringLiteral("Lookup By Name Panel Height"), 250);
    m_display.lookupPanelWidth = readInt(kApp, QStringLiteral("Lookup By Name Panel Width"), 550);
    const QString doc = QStringLiteral("Doc Settings");
    m_display.FMarginLeft = readFloat(doc, QStringLiteral("Margin Left"), 0.6);
    m_display.FMarginTop = readFloat(doc, QStringLiteral("Margin Top"), 0);
    m_display.FMarginRight = readFloat(doc, QStringLiteral("Margin Right"), 0);
    m_display.FMarginBottom = readFloat(doc, QStringLiteral("Margin Bottom"), 0.15);
    m_display.extendedBorders = readBool(kApp, QStringLiteral("Extended Borders"), true);
    m_display.skinApp = readBool(kApp, QStringLiteral("Skin App"), true) && !IsRunningOnWine();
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
    if (m_folders.FAppDataDir.isEmpty())
        return;
    const auto found = findInFolder(toNativePath(m_folders.FAppDataDir), QStringLiteral("Varnex.DAT"));
    if (!found)
        return;
    LegacyDefaults d;
    d.today = Now();
    d.fileVersion = m_program.fileVersion;
    importLegacyFile(*found, [d](const QString& p) { return ImportStatisticsFile(p, d); });
}

void ViewerSession::recordStatistics() {
    vx::attempt(lcViewer(), "recording the statistics", [&] {
        if (ReadRegString(QString(), QStringLiteral("ID"), QString()).isEmpty())
            WriteInstallationID(QStringLiteral("Quelt Varnex"));
        const int today = int(DateOf(Now()));
        WriteRegString(kUserData, QStringLiteral("ID"), ReadRegString(QString(), QStringLiteral("ID"), QString()));
        if (readInt(kUserData, QStringLiteral("Start Date"), 0) == 0)
            WriteRegInteger(kUserData, QStringLiteral("Start Date"), today);
        WriteRegString(kUserData, QStringLiteral("OS"), GetWindowsVersionName());
        WriteRegString(kUserData, QStringLiteral("App Version"), m_program.fileVersion);
        WriteRegInteger(kUserData, QStringLiteral("Skin"), readInt(kApp, QStringLiteral("Skin App"), 1));
        WriteRegInteger(kUserData, QStringLiteral("Date"), today);
        WriteRegString(kUserData, QStringLiteral("Update Connection"),
                       readBool(updatesettings::kSection, updatesettings::kInternetUpdate.name,
                                updatesettings::kInternetUpdate.fallback)
                           ? QStringLiteral("Internet")
                           : QStringLiteral("Gateway"));
    });
}

DataSourceListLoad ViewerSession::loadDataSourceList(const QByteArray& storedList) {
    m_listLoad = vx::viewer::loadDataSourceList(Catalogs, m_folders.FDataSourcesDir, storedList, Today());
    return m_listLoad;
}

TQueltTreeNode* ViewerSession::startupSource() {
    for (int i = 0; i < Catalogs.GetCount(); ++i) {
        TQueltTreeNode* node = Catalogs.GetItem(i);
        if (!node || node->HasChildren())
            continue;
        const auto sourceFolder = sourceFolderPath(m_folders.FDataSourcesDir, node->Filename);
        if (sourceFolder && findInFolder(*sourceFolder, QStringLiteral("Catalog.man")))
            return node;
    }
    return nullptr;
}

void ViewerSession::deleteLeftoverUpdater() {
    for (const QString& folder : {m_folders.FAppDir, m_folders.FAppDataDir}) {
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
    vx::attempt(lcViewer(), "deleting the retired popup settings", [&] { DeleteRegKey(QStringLiteral("\\Popup")); });
    vx::attempt(lcViewer(), "deleting the retired find settings", [&] { DeleteRegKey(QStringLiteral("\\Find")); });
    vx::attempt(lcViewer(), "deleting the retired zoom value",
                [&] { DeleteRegValue(kApp, QStringLiteral("Alt Click Zoom")); });
}

void ViewerSession::saveWindowLayout(WindowStateKind state, const QRect& normalFrame, int treePanelWidth) {
    vx::attempt(lcViewer(), "saving the window layout", [&] {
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
    });
}

void ViewerSession::removeWorkFolders() {
    m_temp.remove();
    m_headerFooter.remove();
    vx::attempt(lcViewer(), "saving the lookup panel size", [&] {
        WriteRegInteger(kApp, QStringLiteral("Lookup By Name Panel Height"), m_display.lookupPanelHeight);
        WriteRegInteger(kApp, QStringLiteral("Lookup By Name Panel Width"), m_display.lookupPanelWidth);
    });
}

UpdaterCheck ViewerSession::checkUpdater() const {
    if (m_folders.FAppDataDir.isEmpty())
        return {};
    return checkUpdaterOnClose(m_folders.FAppDataDir, m_program.fileVersion, m_env.signingPublicKey);
}

void ViewerSession::setDataFolders(const QString& appDataDir, const QString& dataSourcesDir) {
    m_folders.FAppDataDir = appDataDir;
    m_folders.FDataSourcesDir = dataSourcesDir;
}

void ViewerSession::setDocumentsFolder(const QString& documentsDir) {
    m_folders.FDocumentsDir = documentsDir;
}

void ViewerSession::setNetworkData(bool networkData) {
    m_folders.FNetworkData = networkData;
}

void ViewerSession::applyPreferences(bool largerFonts, int progressThreshold) {
    m_display.FLargerFonts = largerFonts;
    m_display.FProgressThreshold = progressThreshold;
}

void ViewerSession::setLargerFonts(bool largerFonts) {
    m_display.FLargerFonts = largerFonts;
}

void ViewerSession::setToolbarLook(bool captions, bool reflected, bool autoSize, int imageSize) {
    m_display.FShowToolbarCaptions = captions;
    m_display.FReflectedToolbar = reflected;
    m_display.FAutoSizeToolbar = autoSize;
    m_display.FToolbarImageSize = imageSize;
}

void ViewerSession::setMargins(double left, double top, double right, double bottom) {
    m_display.FMarginLeft = left;
    m_display.FMarginTop = top;
    m_display.FMarginRight = right;
    m_display.FMarginBottom = bottom;
}

void ViewerSession::openSource(const QString& sourceDir, const QString& sourceName, int sourceNumber) {
    m_source.FSourceDir = sourceDir;
    m_source.FSourceName = sourceName;
    m_source.FSourceNumber = sourceNumber;
}

void ViewerSession::setDiscontinued(bool discontinued) {
    m_source.FDiscontinued = discontinued;
}

void ViewerSession::requestStartItem(const QString& sourceId, const QString& itemId) {
    m_source.FStartupSourceId = sourceId;
    m_source.FStartupItemId = itemId;
}

void ViewerSession::clearStartItem() {
    requestStartItem(QString(), QString());
}

void ViewerSession::setPageLoading(bool loading) {
    m_guards.FPageLoading = loading;
}

void ViewerSession::setMenuOpen(bool open) {
    m_guards.FMenuOpen = open;
}

void ViewerSession::setSearching(bool searching) {
    m_guards.FSearching = searching;
}

void ViewerSession::setUpdateRunning(bool running) {
    m_guards.FUpdateRunning = running;
}

void ViewerSession::beginUpdateRun() {
    m_guards.updateRunActive = true;
}

void ViewerSession::endUpdateRun() {
    m_guards.updateRunActive = false;
    m_guards.FUpdateRunning = false;
}

void ViewerSession::beginClose() {
    m_guards.FClosing = true;
}

void ViewerSession::disableInterface() {
    m_guards.FInterfaceDisabled = true;
}

void ViewerSession::enableInterface() {
    m_guards.FInterfaceDisabled = false;
}

void ViewerSession::beginActivation() {
    m_guards.FFirstActivation = true;
}

void ViewerSession::activated() {
    m_guards.FFirstActivation = false;
}

void ViewerSession::startRunDay(TDateTime now) {
    m_runTime.runDay = DateOf(now);
}

void ViewerSession::tickRunTime(TDateTime now) {
    m_runTime.tick(now);
}

void ViewerSession::resetPromptDeclined() {
    m_promptDeclinedDate = 30000.0;
}

} // namespace vx::viewer
