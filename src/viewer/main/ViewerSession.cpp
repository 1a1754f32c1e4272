/*
 * Holds the Viewer's state that needs no window: its folders, version, display settings, open
 * source, busy guards, update engine and price-list loads. It reads and writes these in the
 * settings store, mostly through bestEffort, so a failing read logs and keeps its fallback and a
 * failing write is logged and skipped. The startup steps depend on each other.
 * importLegacySettings uses the program folder from prepareFolders and the version and build date
 * from readVersion. checkDataAccess rebuilds the update engine with the temporary folder that
 * prepareFolders made. The nested guard classes set a flag or counter for a scope and undo it when
 * the scope ends.
 */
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

namespace S = viewersettings;
const QString kApp = viewersettings::kAppSection;
const QString kUserData = viewersettings::kUserDataSection;

// Appends '/' unless the text already ends in one. A backslash ending is not recognised, and an
// empty folder becomes "/".
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Reads swallow a value stored with another type: the fallback counts.
template <typename F, typename T> T tryRead(F read, T fallback) {
    // value starts as the fallback and is replaced only when read returns normally. A throw is
    // logged by bestEffort and leaves the fallback.
    T value = fallback;
    vx::bestEffort(lcViewer(), "reading a setting", [&] { value = read(); });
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
bool readSetting(const QString& section, const BoolSetting& setting) {
    return readBool(section, setting.name, setting.fallback);
}
int readSetting(const QString& section, const IntegerSetting& setting) {
    return readInt(section, setting.name, setting.fallback);
}
double readSetting(const QString& section, const FloatSetting& setting) {
    return readFloat(section, setting.name, setting.fallback);
}
QString readText(const QString& section, const QString& name) {
    return tryRead([&] { return ReadRegString(section, name, QString()); }, QString());
}

} // namespace

// Emits changed after every edit made through change or set.
void ViewerStateModel::change(const std::function<void(ViewerState&)>& change) {
    change(m_state);
    emit changed();
}

void ViewerStateModel::set(bool ViewerState::*field, bool value) {
    m_state.*field = value;
    emit changed();
}

// Unlike change and set, this copies the three flags without emitting changed, so observers see
// them only at the next change.
void ViewerStateModel::takeGuards(bool interfaceDisabled, bool networkData, bool mainWindowBusy) {
    m_state.interfaceDisabled = interfaceDisabled;
    m_state.networkData = networkData;
    m_state.mainWindowBusy = mainWindowBusy;
}

QString ViewerSession::selectedSourceId() const {
    // Empty when nothing is selected or AsQuelt gives null.
    const TQueltTreeNode* n = AsQuelt(Catalogs.GetSelected());
    return n ? n->Record_ID : QString();
}

// Without message boxes the text is dropped. Otherwise it is shown in one OK box.
void ViewerSession::showMessage(const QString& text, MsgType type) const {
    if (MessageBoxes* boxes = m_env.messages)
        boxes->Show(QStringLiteral("Quelt Varnex"), text, type, mbOK, mbOK);
}

void ViewerEnvironment::wait(int ms) const {
    // A waiter from the environment does the wait; otherwise pumpingWait does.
    if (waiter)
        waiter(ms, {});
    else
        pumpingWait(ms, {});
}

// Empty environment fields are filled from the build settings. The program file defaults to the
// running executable, whose version block readVersion reads.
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
    // The update context keeps a pointer to this object, so it is static and outlives every engine
    // built from the context, including the one checkDataAccess rebuilds.
    static ViewerRegistrySettings settings;
    UpdateContext context;
    context.updateBaseUrl = m_program.FUpdateBaseURL;
    context.settings = &settings;
    // This first engine has only the base address and the settings. Its folders are added when
    // checkDataAccess replaces it.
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
    // The Quotes and Photos subfolders are made under the documents folder, and a failed mkpath is
    // not checked.
    m_folders.FDocumentsDir = withSlash(specialFolderPath(SpecialFolder::Documents)) + QStringLiteral("Quelt Varnex/");
    QDir().mkpath(m_folders.FDocumentsDir + QStringLiteral("Quotes"));
    QDir().mkpath(m_folders.FDocumentsDir + QStringLiteral("Photos"));
    // Private folders of their own stand in for "Tavro\" and "Tavro HF\" under the temporary folder.
    const bool ok = m_temp.create();
    m_folders.FTempDir = m_temp.path();
    // If the header/footer folder cannot be made, FHeaderFooterDir keeps its earlier value, and
    // the result ignores it. Only the temporary folder decides the result.
    if (m_headerFooter.create())
        m_folders.FHeaderFooterDir = m_headerFooter.path();
    return ok && m_temp.exists();
}

void ViewerSession::takeMonetarySeparators() {
    LocaleValues values = localeValues();
    // The general separators are replaced by the monetary ones, with '.' and ',' used when the
    // locale gives none.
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
    // FAppDataDir is set to the common application-data default even when no legacy file exists.
    // checkDataAccess later replaces it with the stored value.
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
    // d is captured by value, so the import sees the defaults as they were set here.
    importLegacyFile(*found, [d](const QString& p) { return ImportIniSettings(p, d); });
}

CrashReportSettings ViewerSession::crashReportSettings() {
    const QString el = S::kErrorLogSection;
    CrashReportSettings s;
    s.logErrors = readSetting(el, S::kLogErrors);
    s.subject = QStringLiteral("Quelt Varnex Bug Report - ") + m_program.productVersion + QStringLiteral(" (") +
                m_program.fileVersion + QStringLiteral(")");
    // Kept beside the settings (the folder the settings name), not in the work folder that every
    // update run empties.
    QString folder = readText(QString(), viewersettings::kApplicationDataDirectory.name);
    // When no folder is stored, the application data folder is used. The export runs only when
    // error logging is on and the folder exists.
    if (folder.isEmpty())
        folder = m_folders.FAppDataDir;
    if (s.logErrors && !folder.isEmpty() && QFileInfo(toNativePath(folder)).isDir()) {
        s.exportFile = QDir(toNativePath(folder)).filePath(QStringLiteral("Registry Settings.txt"));
        ExportRegistrySettings(QStringLiteral("Software\\Quelt Varnex"), s.exportFile);
    }
    s.sending = readSetting(el, S::kErrorSending);
    s.smtpHost = readText(el, S::kSmtpHost.name);
    s.smtpPort = readSetting(el, S::kSmtpPort);
    s.userName = readText(el, S::kSmtpUserName.name);
    const QString stored = readText(el, S::kSmtpPassword.name);
    // The stored password is decrypted with the key text put in front of it. A throw leaves the
    // password empty.
    s.password = tryRead([&] { return DecryptText(QLatin1String(TextKeyString) + stored); }, QString());
    s.from = readText(el, S::kSmtpFrom.name);
    // The result is cached in m_crashReports as well as returned.
    m_crashReports = s;
    return s;
}

bool ViewerSession::checkDataAccess() {
    vx::bestEffort(lcViewer(), "writing the program folder",
                   [&] { WriteRegString(QString(), viewersettings::kApplicationDirectory.name, m_folders.FAppDir); });
    m_folders.FAppDataDir = readText(QString(), viewersettings::kApplicationDataDirectory.name);
    m_folders.FDataSourcesDir = readText(QString(), viewersettings::kDataSourcesDirectory.name);
    // Folders that are not stored are read as empty and passed on as such.
    const DataAccessResult r = vx::viewer::checkDataAccess(m_folders.FAppDataDir, m_folders.FDataSourcesDir);
    m_folders.FNetworkData = r.networkData;
    m_folders.FDataAccessOK = r.ok;
    // The old engine's context is copied, so the base address and the settings pointer carry over
    // and only the folders change. The new engine does not carry the old one's waiter, so the
    // waiter is set again.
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
    vx::bestEffort(lcViewer(), "deleting the misspelt hints value",
                   [&] { DeleteRegValue(kApp, S::kMisspeltPopupHints); });
    m_display.displayPopupHints = readSetting(kApp, S::kDisplayPopupHints);
    m_display.FShowToolbarCaptions = readSetting(kApp, S::kShowToolbarCaptions);
    m_display.FAutoSizeToolbar = readSetting(kApp, S::kAutoSizeToolbarImages);
    m_display.FToolbarImageSize = readSetting(kApp, S::kToolbarImageSize);
    m_display.FReflectedToolbar = readSetting(kApp, S::kReflectedToolbarImages);
    // When the run-time book cannot be loaded, it starts for today with both counts at 0.
    m_runTime = tryRead([] { return RunTimeBook::load(Now()); }, RunTimeBook{DateOf(Now()), 0, 0});
    vx::bestEffort(lcViewer(), "writing the regional settings", [&] {
        const LocaleValues locale = localeValues();
        WriteRegString(kApp, S::kRegionalSettings.name, locale.countryName);
        WriteRegString(kApp, S::kRegionalLanguageName.name, locale.languageName);
        WriteRegString(kApp, S::kOperatingSystem.name, GetWindowsVersionName());
    });
    m_display.FProgressThreshold = readSetting(kApp, S::kProgressBarThreshold);
    m_display.FHighlightColor = readSetting(kApp, S::kSearchHighlightColor);
    m_display.FLargerFonts = readSetting(kApp, S::kLargerFonts);
    // The tree font is applied here only when larger fonts are on.
    if (m_display.FLargerFonts)
        applyTreeFontSize();
    m_display.maximized = readSetting(kApp, S::kMaximized);
    m_display.formTransitions = readSetting(kApp, S::kFormTransitions);
    m_promptDeclinedDate = 30000;
    m_display.lookupPanelHeight = readSetting(kApp, S::kLookupPanelHeight);
    m_display.lookupPanelWidth = readSetting(kApp, S::kLookupPanelWidth);
    const QString doc = S::kDocSection;
    m_display.FMarginLeft = readSetting(doc, S::kMarginLeft);
    m_display.FMarginTop = readSetting(doc, S::kMarginTop);
    m_display.FMarginRight = readSetting(doc, S::kMarginRight);
    m_display.FMarginBottom = readSetting(doc, S::kMarginBottom);
    m_display.extendedBorders = readSetting(kApp, S::kExtendedBorders);
    // Skinning stays off under Wine whatever the setting says.
    m_display.skinApp = readSetting(kApp, S::kSkinApp) && !IsRunningOnWine();
}

StoredGeometry ViewerSession::storedGeometry() const {
    // Each value is nullopt when the setting is missing or cannot be read, so a stored 0 can be
    // told apart from no value.
    const auto value = [](QLatin1String name) -> std::optional<int> {
        const QString n = name;
        if (!tryRead([&] { return RegValueExists(kApp, n); }, false))
            return std::nullopt;
        return tryRead([&] { return std::optional<int>(ReadRegInteger(kApp, n, 0)); }, std::optional<int>());
    };
    // The order is left, top, width, height, then tree panel width.
    return {value(S::kLeft.name), value(S::kTop.name), value(S::kWidth.name), value(S::kHeight.name),
            value(S::kTreePanelWidth.name)};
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
    // One bestEffort covers the whole block, so the first failing step skips all the later writes.
    vx::bestEffort(lcViewer(), "recording the statistics", [&] {
        // An installation id is created only when the root section has none. It is then copied
        // into the user data section.
        if (ReadRegString(QString(), S::kInstallationId.name, QString()).isEmpty())
            WriteInstallationID(QStringLiteral("Quelt Varnex"));
        const int today = int(DateOf(Now()));
        WriteRegString(kUserData, S::kInstallationId.name,
                       ReadRegString(QString(), S::kInstallationId.name, QString()));
        // The start date is written once, while the stored value is still 0. Later runs only
        // refresh the other statistics.
        if (readSetting(kUserData, S::kStartDate) == 0)
            WriteRegInteger(kUserData, S::kStartDate.name, today);
        WriteRegString(kUserData, S::kStatsOs.name, GetWindowsVersionName());
        WriteRegString(kUserData, S::kStatsAppVersion.name, m_program.fileVersion);
        // The skin statistic counts as 1 when the App setting is absent.
        WriteRegInteger(kUserData, S::kStatsSkin.name, readInt(kApp, S::kSkinApp.name, 1));
        WriteRegInteger(kUserData, S::kStatsDate.name, today);
        WriteRegString(kUserData, S::kStatsUpdateConnection.name,
                       readBool(updatesettings::kSection, updatesettings::kInternetUpdate.name,
                                updatesettings::kInternetUpdate.fallback)
                           ? QStringLiteral("Internet")
                           : QStringLiteral("Gateway"));
    });
}

DataSourceListLoad ViewerSession::loadDataSourceList(const QByteArray& storedList) {
    // The result is kept in m_listLoad as well as returned.
    m_listLoad = vx::viewer::loadDataSourceList(Catalogs, m_folders.FDataSourcesDir, storedList, Today());
    return m_listLoad;
}

TQueltTreeNode* ViewerSession::startupSource() {
    // Returns the first childless node in tree order whose source folder holds Catalog.man. Null
    // nodes and nodes with children are skipped, and null is returned when no node qualifies.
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
    // Both the program folder and the application data folder are cleaned, and an empty folder
    // name is skipped.
    for (const QString& folder : {m_folders.FAppDir, m_folders.FAppDataDir}) {
        if (folder.isEmpty())
            continue;
        const auto found = findInFolder(toNativePath(folder), kUpdaterFileName);
        if (!found)
            continue;
        QFile::remove(*found);
        QFile::remove(*found + QStringLiteral(".sig"));
        // Waits up to 11 × 250 ms = 2750 ms for the removal to take effect. A file that remains is
        // left in place after the last wait.
        for (int i = 0; i < 11 && QFileInfo::exists(*found); ++i)
            m_env.wait(250);
    }
}

void ViewerSession::deleteRetiredSettings() {
    // Each deletion has its own bestEffort, so one failure does not skip the others.
    vx::bestEffort(lcViewer(), "deleting the retired popup settings", [&] { DeleteRegKey(S::kRetiredPopupKey); });
    vx::bestEffort(lcViewer(), "deleting the retired find settings", [&] { DeleteRegKey(S::kRetiredFindKey); });
    vx::bestEffort(lcViewer(), "deleting the retired zoom value", [&] { DeleteRegValue(kApp, S::kAltClickZoom); });
}

void ViewerSession::saveWindowLayout(WindowStateKind state, const QRect& normalFrame, int treePanelWidth) {
    vx::bestEffort(lcViewer(), "saving the window layout", [&] {
        // A normal window stores its frame and clears Maximized. A maximized one stores only the
        // flag, which keeps the last normal frame. Any other state writes only the tree panel
        // width.
        if (state == WindowStateKind::Normal) {
            WriteRegInteger(kApp, S::kLeft.name, normalFrame.x());
            WriteRegInteger(kApp, S::kTop.name, normalFrame.y());
            WriteRegInteger(kApp, S::kWidth.name, normalFrame.width());
            WriteRegInteger(kApp, S::kHeight.name, normalFrame.height());
            WriteRegBool(kApp, S::kMaximized.name, false);
        } else if (state == WindowStateKind::Maximized) {
            WriteRegBool(kApp, S::kMaximized.name, true);
        }
        WriteRegInteger(kApp, S::kTreePanelWidth.name, treePanelWidth);
    });
}

void ViewerSession::removeWorkFolders() {
    // The work folders are removed before the panel size is saved, and a failed save is only
    // logged.
    m_temp.remove();
    m_headerFooter.remove();
    vx::bestEffort(lcViewer(), "saving the lookup panel size", [&] {
        WriteRegInteger(kApp, S::kLookupPanelHeight.name, m_display.lookupPanelHeight);
        WriteRegInteger(kApp, S::kLookupPanelWidth.name, m_display.lookupPanelWidth);
    });
}

UpdaterCheck ViewerSession::checkUpdater() const {
    // Without an application data folder, the result is the default: decision None and an empty
    // path.
    if (m_folders.FAppDataDir.isEmpty())
        return {};
    return checkUpdaterOnClose(m_folders.FAppDataDir, m_program.fileVersion, m_env.signingPublicKey);
}

TDateTime ViewerSession::lastUpdatePerformed() const {
    const double fallback = m_program.FBuildDate.toDouble();
    // The build date is the fallback when no update time is stored or the read fails.
    return tryRead([&] { return ReadRegFloat(updatesettings::kSection, S::kLastUpdatePerformed, fallback); }, fallback);
}

QString ViewerSession::startupDefaultItem() const {
    // The value name is the open source's name followed by the suffix, so each source keeps its
    // own default item.
    return readText(S::kStartupSection, m_source.FSourceName + S::kStartupDefaultSuffix);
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
    setLargerFonts(largerFonts);
    m_display.FProgressThreshold = progressThreshold;
}

void ViewerSession::setLargerFonts(bool largerFonts) {
    // Does nothing when the value is unchanged, so the tree is not refreshed for nothing.
    if (m_display.FLargerFonts == largerFonts)
        return;
    m_display.FLargerFonts = largerFonts;
    applyTreeFontSize();
}

void ViewerSession::applyTreeFontSize() {
    // Font heights in pixels at 96 dots per inch: 10 points and 8 points.
    const qint32 height = m_display.FLargerFonts ? -13 : -11;
    TDCFont font = Tree.Font();
    font.Height = height;
    Tree.SetFont(font);
    // Each node's own height is set as well as the tree's font, and null items are skipped.
    for (int i = 0; i < Tree.GetCount(); ++i)
        if (TDCTreeNode* n = Tree.GetItem(i))
            n->SetFontHeight(height);
}

void ViewerSession::setToolbarLook(bool captions, bool reflected, bool autoSize, int imageSize) {
    m_display.FShowToolbarCaptions = captions;
    m_display.FReflectedToolbar = reflected;
    m_display.FAutoSizeToolbar = autoSize;
    m_display.FToolbarImageSize = imageSize;
}

void ViewerSession::setSkin(bool skinApp, bool extendedBorders) {
    m_display.skinApp = skinApp;
    m_display.extendedBorders = extendedBorders;
}

void ViewerSession::setHintsAndTransitions(bool popupHints, bool formTransitions) {
    m_display.displayPopupHints = popupHints;
    m_display.formTransitions = formTransitions;
}

void ViewerSession::setHighlightColor(int color) {
    const TColor old = m_display.FHighlightColor;
    m_display.FHighlightColor = color;
    // The colour is stored even when unchanged. Recolouring runs only on a change and touches only
    // own-font nodes whose colour equals the old highlight. For example, going from red to blue
    // turns only the red own-font nodes blue and leaves other colours alone.
    if (old == color)
        return;
    for (int i = 0; i < Tree.GetCount(); ++i)
        if (TDCTreeNode* n = Tree.GetItem(i); n && n->HasOwnFont() && n->GetFont().Color == old)
            n->SetFontColor(color);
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

// Sets FPageLoading for the guard's lifetime. end can clear it early, and the destructor then
// clears it again, which changes nothing.
ViewerSession::PageLoading::PageLoading(ViewerSession& session) : m_session(session) {
    m_session.m_guards.FPageLoading = true;
}

ViewerSession::PageLoading::~PageLoading() {
    end();
}

void ViewerSession::PageLoading::end() {
    m_session.endPageLoading();
}

void ViewerSession::endPageLoading() {
    m_guards.FPageLoading = false;
}

// Sets mainWindowBusy for the guard's lifetime and clears it in the destructor.
ViewerSession::MainWindowBusy::MainWindowBusy(ViewerSession& session) : m_session(session) {
    m_session.m_guards.mainWindowBusy = true;
}

ViewerSession::MainWindowBusy::~MainWindowBusy() {
    m_session.m_guards.mainWindowBusy = false;
}

// Uses a counter rather than a flag, so nested guards keep the toolbar closed until the outermost
// one ends.
ViewerSession::ToolbarClosed::ToolbarClosed(ViewerSession& session) : m_session(session) {
    ++m_session.m_guards.toolbarClosed;
}

ViewerSession::ToolbarClosed::~ToolbarClosed() {
    --m_session.m_guards.toolbarClosed;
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
    // Ending a run clears FUpdateRunning as well, so a finished run cannot still show as running.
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
    // Only the date part of now is kept.
    m_runTime.runDay = DateOf(now);
}

void ViewerSession::tickRunTime(TDateTime now) {
    m_runTime.tick(now);
}

void ViewerSession::resetPromptDeclined() {
    // Sets the same value that readDisplaySettings sets when the settings are read.
    m_promptDeclinedDate = 30000.0;
}

} // namespace vx::viewer
