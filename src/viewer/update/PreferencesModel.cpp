/*
 * Backs the Preferences dialog without any widgets. load copies the stored settings into values
 * and snapshots them in m_opening. The setters apply appearance changes live through the host, and
 * cancel undoes only the ones that differ from the snapshot. accept normalises the folders, writes
 * everything back and reports which changes need a rebuild or a restart. verify sends the location
 * to a geocoder over the engine's HTTP client and routes the reply through the LocationCheck state
 * held in location.
 */
#include "PreferencesModel.h"

#include "BuildSettings.h"
#include "common/KVCipher.h"
#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace vx::viewer {

// Shown by leaveDataBox each time the chosen data folder counts as a network folder.
const QString PreferencesModel::kNetworkMessage = QStringLiteral(
    "The selected Data Storage Directory is located on a network drive\r\ntherefor the update service will be "
    "disabled.\r\nThe data sources tree is read only and the data\r\nsources will be loaded from the network drive "
    "when\r\nyou close this dialog box.");
// Shown by accept only when either storage folder was written.
const QString PreferencesModel::kRestartMessage =
    QStringLiteral("You must restart the Varnex for the changes to the data directories to take affect.");
const QString PreferencesModel::kLocationPrompt = QStringLiteral(
    "Please enter your location and then click the \"Verify\" button.\r\n\r\nIf you connect to the internet "
    "through a proxy you will need to\r\ncancel out of the Preferences dialog and open the Update "
    "Settings\r\ndialog and adjust your connection setting before entering your\r\nlocation or the verify will "
    "fail.");

namespace {

const QString kApp = QStringLiteral("App Settings");
const QString kErrorLog = QStringLiteral("Error Log");
// The second section, besides kApp, that receives a verified location on accept.
const QString kUserData = QStringLiteral("Stats\\User Data");
// A geocoder reply is a few hundred bytes; anything far beyond that is not one.
constexpr qint64 kReplyCap = 64 * 1024;

bool sameFolder(const QString& a, const QString& b) {
    // Exactly: a change of letter case names another folder here.
    return toNativeFolder(a) == toNativeFolder(b);
}

// "C:\Data" becomes "C:\Data\", and "/srv/data" becomes "/srv/data/"; a text without any backslash
// gets '/'. Callers replace blank text with a default first.
QString withTrailingSeparator(const QString& folder) {
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + (folder.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/'));
}

} // namespace

PreferencesModel::PreferencesModel(const SettingsDialogContext& context, PreferencesHost* host, bool crashReporterOn)
    : m_context(context), m_host(host ? host : &m_defaultHost), m_crashReporterOn(crashReporterOn) {}

int PreferencesModel::show(const QString& text, MsgType type, int buttons, int defaultButton) {
    // With no message service every question answers with its default button, so askToAccept
    // counts as Yes and the proxy question counts as No.
    if (!m_context.messages)
        return defaultButton;
    return m_context.messages->Show(kSettingsCaption, text, type, buttons, defaultButton);
}

// Without settings, values keep their prior contents except for the three folders; m_opening
// becomes the baseline that cancel and accept compare against.
void PreferencesModel::load() {
    PreferencesValues& v = values;
    if (UpdateSettings* s = m_context.settings) {
        v.progressThreshold = s->readInteger(kApp, QStringLiteral("Progress Bar Threshold"), 10);
        v.skinApp = s->readBool(kApp, QStringLiteral("Skin App"), true);
        v.extendedBorders = s->readBool(kApp, QStringLiteral("Extended Borders"), true);
        v.splashScreen = s->readBool(kApp, QStringLiteral("Display Splash Screen on Startup"), true);
        v.highlightUpdated = s->readBool(kApp, QStringLiteral("Do Highlight Updated"), true);
        v.highlightColor = s->readInteger(kApp, QStringLiteral("Search Highlight Color"), 128);
        v.keepHighlighted = s->readBool(kApp, QStringLiteral("Keep Files Highlighted"), true);
        v.autoIncQuoteItems = s->readBool(kApp, QStringLiteral("Auto Inc Quote Items"), true);
        v.popupHints = s->readBool(kApp, QStringLiteral("Display Popup Hints"), true);
        v.reflectedToolbar = s->readBool(kApp, QStringLiteral("Reflected Toolbar Images"), true);
        v.toolbarCaptions = s->readBool(kApp, QStringLiteral("Show Toolbar Captions"), true);
        v.formTransitions = s->readBool(kApp, QStringLiteral("Form Transitions"), true);
        v.autoSizeToolbar = s->readBool(kApp, QStringLiteral("Auto Size Toolbar Images"), true);
        v.toolbarImageSize = clampImageSize(s->readInteger(kApp, QStringLiteral("Toolbar Image Size"), 64));
        v.largerFonts = s->readBool(kApp, QStringLiteral("Larger Fonts"), false);
        v.forceArial = s->readBool(kApp, QStringLiteral("Force Arial"), false);
        v.location = s->readString(kApp, QStringLiteral("Location"), QString());
        v.latitude = s->readString(kApp, QStringLiteral("Latitude"), QString());
        v.longitude = s->readString(kApp, QStringLiteral("Longitude"), QString());
        // When no value is stored, logging follows whether the crash reporter is on.
        v.logErrors = s->readBool(kErrorLog, QStringLiteral("Log Errors"), m_crashReporterOn);
        // Clamped to the four sending modes 0 to 3, so a stored 7 reads as 3.
        v.errorSending = qBound(0, s->readInteger(kErrorLog, QStringLiteral("Error Sending"), 1), 3);
        v.smtpHost = s->readString(kErrorLog, QStringLiteral("SMTP Host"), QString());
        // Kept as text for the edit box; accept parses it back and falls back to 25.
        v.smtpPort = QString::number(s->readInteger(kErrorLog, QStringLiteral("SMTP Port"), 25));
        v.userName = s->readString(kErrorLog, QStringLiteral("User Name"), QString());
        // Stored enciphered and shown in plain text; accept enciphers it again before writing.
        v.password = DecryptStoredText(s->readString(kErrorLog, QStringLiteral("Password"), QString()));
        v.from = s->readString(kErrorLog, QStringLiteral("From"), QString());
    }
    v.appDir = m_context.appDir;
    v.appFilesDir = m_context.appDataDir;
    v.dataDir = m_context.dataSourcesDir;
    // A stored location counts as already verified, so accept writes it back unless an edit resets
    // the check.
    location = Location();
    location.verified = !v.location.isEmpty();
    m_opening = v;
}

// Each setter stores the value and applies it to the host at once, which is how cancel can undo it
// through the same call.
void PreferencesModel::setSkinApp(bool on) {
    values.skinApp = on;
    m_host->setSkin(on);
}

void PreferencesModel::setExtendedBorders(bool on) {
    values.extendedBorders = on;
    m_host->setExtendedBorders(on);
}

void PreferencesModel::setToolbar(bool captions, bool reflection, bool autoSize, int size) {
    values.toolbarCaptions = captions;
    values.reflectedToolbar = reflection;
    values.autoSizeToolbar = autoSize;
    // Clamped first so that the stored value and the host's layout agree.
    values.toolbarImageSize = clampImageSize(size);
    m_host->applyToolbarLayout(captions, reflection, autoSize, values.toolbarImageSize);
}

void PreferencesModel::setLargeFonts(bool on) {
    if (values.largerFonts == on)
        return;
    values.largerFonts = on;
    m_host->setLargeFonts(on);
}

PreferencesModel::SmtpEnabled PreferencesModel::smtpEnabled() const {
    // Both flags require logging to be on. Mode 2 enables the four client fields and the last
    // field, while mode 3 enables only the last field. With logging off, all six flags are false.
    const bool client = values.logErrors && values.errorSending == 2;
    const bool server = values.logErrors && values.errorSending == 3;
    return {values.logErrors, client, client, client, client, client || server};
}

QString PreferencesModel::sliderHint(int position) {
    if (position > 64)
        return QStringLiteral("Never show the progress bar when loading documents");
    // Each step is 10240 bytes, so position 10 reads 102400 bytes and 64 reads 655360; any
    // position above 64 means never.
    return QStringLiteral("Show the progress bar when loading documents ") + FormatThousands(qint64(position) * 10240) +
           QStringLiteral(" bytes or larger");
}

QString PreferencesModel::defaultAppFilesDir() const {
    return toNativeFolder(specialFolderPath(SpecialFolder::CommonAppData)) + QStringLiteral("Quelt Varnex/");
}

QString PreferencesModel::defaultDataDir() const {
    return defaultAppFilesDir() + QStringLiteral("Catalogs/");
}

// Valid when the folder holds "american.adm", or a "Search Indexes" entry that is a directory;
// blank text is never valid.
bool PreferencesModel::appFilesFolderValid(const QString& folder) {
    if (folder.trimmed().isEmpty())
        return false;
    const QString native = toNativePath(folder);
    if (findInFolder(native, QStringLiteral("american.adm")))
        return true;
    const auto indexes = findInFolder(native, QStringLiteral("Search Indexes"));
    return indexes && QFileInfo(*indexes).isDir();
}

bool PreferencesModel::dataFolderValid(const QString& folder) {
    return !folder.trimmed().isEmpty() && findInFolder(toNativePath(folder), QStringLiteral("Catalogs.dat"));
}

QString PreferencesModel::validityHint(bool valid) {
    return valid ? QStringLiteral("This location appears to be valid.")
                 : QStringLiteral("This location does not appear to be valid.");
}

QString PreferencesModel::leaveAppFilesBox(const QString& text) const {
    const QString t = text.trimmed();
    // Leaving the box blank restores the default folder instead of keeping an empty path.
    return t.isEmpty() ? defaultAppFilesDir() : withTrailingSeparator(t);
}

QString PreferencesModel::leaveDataBox(const QString& text) {
    const QString t = text.trimmed();
    const QString folder = t.isEmpty() ? defaultDataDir() : withTrailingSeparator(t);
    // A "\\" or "//" prefix counts as network without asking the context's test.
    const bool network = folder.startsWith(QLatin1String("\\\\")) || folder.startsWith(QLatin1String("//")) ||
                         (m_context.isNetworkFolder && m_context.isNetworkFolder(folder));
    if (network)
        show(kNetworkMessage, MsgType::Information);
    // Written by OK: Cancel keeps what was stored.
    m_networkStorage = network;
    m_networkDecided = true;
    return folder;
}

void PreferencesModel::removeHeaderFonts(const QString& headerFooterDir) {
    // Removes either font-list prefix from the two header files, whatever its case. The files are
    // read and written as Windows-1252, and one that is missing or unreadable is skipped.
    static const QRegularExpression fonts(QStringLiteral("Futura Lt BT, Futura Lt, |Futura Md BT, Futura Md, "),
                                          QRegularExpression::CaseInsensitiveOption);
    for (const QString& name : {QStringLiteral("Header.html"), QStringLiteral("Help Header.html")}) {
        const auto path = findInFolder(toNativePath(headerFooterDir), name);
        if (!path)
            continue;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = fromCp1252(file.readAll());
        file.close();
        const QString before = text;
        text.remove(fonts);
        // A file is rewritten, atomically, only when a prefix was actually removed.
        if (text != before)
            atomicWriteFile(*path, toCp1252(text));
    }
}

PreferencesModel::Accepted PreferencesModel::accept() {
    Accepted out;
    PreferencesValues& v = values;
    // The folders are normalised even when there are no settings to write, so values always leave
    // here with a trailing separator.
    v.appFilesDir = withTrailingSeparator(v.appFilesDir.trimmed().isEmpty() ? defaultAppFilesDir() : v.appFilesDir);
    v.dataDir = withTrailingSeparator(v.dataDir.trimmed().isEmpty() ? defaultDataDir() : v.dataDir);
    UpdateSettings* s = m_context.settings;
    if (!s)
        return out;
    s->writeInteger(kApp, QStringLiteral("Progress Bar Threshold"), v.progressThreshold);
    s->writeBool(kApp, QStringLiteral("Skin App"), v.skinApp);
    s->writeBool(kApp, QStringLiteral("Extended Borders"), v.extendedBorders);
    s->writeBool(kApp, QStringLiteral("Display Splash Screen on Startup"), v.splashScreen);
    s->writeBool(kApp, QStringLiteral("Do Highlight Updated"), v.highlightUpdated);
    s->writeInteger(kApp, QStringLiteral("Search Highlight Color"), v.highlightColor);
    s->writeBool(kApp, QStringLiteral("Keep Files Highlighted"), v.keepHighlighted);
    s->writeBool(kApp, QStringLiteral("Auto Inc Quote Items"), v.autoIncQuoteItems);
    s->writeBool(kApp, QStringLiteral("Display Popup Hints"), v.popupHints);
    s->writeBool(kApp, QStringLiteral("Reflected Toolbar Images"), v.reflectedToolbar);
    s->writeBool(kApp, QStringLiteral("Show Toolbar Captions"), v.toolbarCaptions);
    s->writeBool(kApp, QStringLiteral("Form Transitions"), v.formTransitions);
    s->writeBool(kApp, QStringLiteral("Auto Size Toolbar Images"), v.autoSizeToolbar);
    s->writeInteger(kApp, QStringLiteral("Toolbar Image Size"), v.toolbarImageSize);
    // The stored value is read before it is overwritten so the change can be detected; the same
    // holds for "Force Arial" below.
    out.largerFontsChanged = s->readBool(kApp, QStringLiteral("Larger Fonts"), false) != v.largerFonts;
    s->writeBool(kApp, QStringLiteral("Larger Fonts"), v.largerFonts);

    s->writeInteger(kErrorLog, QStringLiteral("Error Sending"), v.errorSending);
    s->writeString(kErrorLog, QStringLiteral("SMTP Host"), v.smtpHost);
    bool portOk = false;
    // " 587 " parses as 587, and text that is not a number stores 25.
    const int port = v.smtpPort.trimmed().toInt(&portOk);
    s->writeInteger(kErrorLog, QStringLiteral("SMTP Port"), portOk ? port : 25);
    s->writeString(kErrorLog, QStringLiteral("User Name"), v.userName);
    s->writeString(kErrorLog, QStringLiteral("Password"), EncryptStoredText(v.password));
    s->writeString(kErrorLog, QStringLiteral("From"), v.from);
    s->writeBool(kErrorLog, QStringLiteral("Log Errors"), v.logErrors);
    if (v.logErrors) {
        // After the mail values, so the export shows them; it leaves the credentials out and is
        // the user's alone.
        const QString folder = toNativePath(m_context.appDataDir);
        if (!folder.isEmpty()) {
            // The folder is not created when the data lives on the network; the export then relies
            // on the folder already existing.
            if (!m_context.networkData)
                QDir().mkpath(folder);
            ExportRegistrySettings(QStringLiteral("Software\\Quelt Varnex"),
                                   toNativeFolder(folder) + QStringLiteral("Registry Settings.txt"));
        }
    }

    if (!sameFolder(v.appFilesDir, m_context.appDataDir)) {
        // The empty section name writes to the settings' root; the key is written only when the
        // folder differs from the one in use.
        s->writeString(QString(), QStringLiteral("Application Data Directory"), v.appFilesDir);
        out.storageChanged = true;
    }
    if (!sameFolder(v.dataDir, m_context.dataSourcesDir)) {
        s->writeString(QString(), QStringLiteral("Data Sources Directory"), v.dataDir);
        out.storageChanged = true;
    }
    // Written only when leaveDataBox ran during this dialog, so an unvisited data box leaves the
    // stored flag alone.
    if (m_networkDecided)
        s->writeBool(QStringLiteral("Update"), QStringLiteral("Network Stored Data"), m_networkStorage);

    // Compared with the opening snapshot rather than with the stored value.
    out.highlightColorChanged = v.highlightColor != m_opening.highlightColor;
    if (v.forceArial)
        removeHeaderFonts(m_context.headerFooterDir);
    // An unverified location is never written, even when its text changed.
    if (location.verified) {
        for (const QString& section : {kApp, kUserData}) {
            s->writeString(section, QStringLiteral("Location"), v.location);
            s->writeString(section, QStringLiteral("Latitude"), v.latitude);
            s->writeString(section, QStringLiteral("Longitude"), v.longitude);
        }
    }
    out.forceArialChanged = s->readBool(kApp, QStringLiteral("Force Arial"), false) != v.forceArial;
    s->writeBool(kApp, QStringLiteral("Force Arial"), v.forceArial);
    // Cleared on accept and on cancel alike.
    s->writeBool(kErrorLog, QStringLiteral("Log Errors Prompt"), false);
    if (out.largerFontsChanged || out.forceArialChanged) {
        // Rebuilt with the new fonts when the item opens again.
        for (const QString& name : {QStringLiteral("Header.html"), QStringLiteral("Help Header.html")})
            if (const auto path = findInFolder(toNativePath(m_context.headerFooterDir), name))
                QFile::remove(*path);
    }
    if (out.storageChanged)
        show(kRestartMessage, MsgType::Information);
    return out;
}

// Only the values that differ from the snapshot are reverted, and through the same setters, so the
// host reverts as well; nothing is written except the prompt flag.
void PreferencesModel::cancel() {
    const PreferencesValues& o = m_opening;
    if (values.largerFonts != o.largerFonts)
        setLargeFonts(o.largerFonts);
    if (values.toolbarCaptions != o.toolbarCaptions || values.reflectedToolbar != o.reflectedToolbar ||
        values.autoSizeToolbar != o.autoSizeToolbar || values.toolbarImageSize != o.toolbarImageSize)
        setToolbar(o.toolbarCaptions, o.reflectedToolbar, o.autoSizeToolbar, o.toolbarImageSize);
    if (values.extendedBorders != o.extendedBorders)
        setExtendedBorders(o.extendedBorders);
    if (values.skinApp != o.skinApp)
        setSkinApp(o.skinApp);
    if (m_context.settings)
        m_context.settings->writeBool(kErrorLog, QStringLiteral("Log Errors Prompt"), false);
}

void PreferencesModel::locationEdited(const QString& text) {
    values.location = text;
    // While a check is running the text is recorded, but the check's state is left as it is.
    if (location.running)
        return;
    location.edited();
}

void PreferencesModel::askToAccept(const QString& question) {
    // Yes is the default button, so without a message service the location is accepted.
    location.answer(show(question, MsgType::Confirmation, mbYes | mbNo, mbYes) == mbYes);
}

void PreferencesModel::unverifiedQuestion() {
    askToAccept(LocationCheck::kUnverifiedQuestion);
}

void PreferencesModel::verify(bool ctrl, const QString& geocoderHost, const QString& key) {
    if (location.running)
        return;
    location.focus = Location::None;
    if (ctrl) {
        // With Ctrl held the check is skipped entirely and no request is sent.
        location.bypass();
        return;
    }
    if (geocoderHost.isEmpty() || !m_context.engine) {
        // No service configured: nothing is sent; the user may keep the text as it is.
        unverifiedQuestion();
        return;
    }
    TUpdateEngine& engine = *m_context.engine;
    THttpClient& http = engine.http();
    engine.ConfigureUpdateLocation();
    const QString agent = http.agent();
    // The agent and the progress handler are saved here and restored after the blocking request,
    // so the engine's other requests are unaffected.
    auto progress = http.onProgress;
    http.setAgent(GeocodeQuery::agent());
    THttpClient* client = &http;
    http.onProgress = [client](qint64 received, qint64) {
        // Aborts once more than 64 KiB have arrived; the body is also cut to that size before it
        // is parsed.
        if (received > kReplyCap)
            client->abort();
    };
    // The running flag makes verify and locationEdited return early until the reply has been
    // taken.
    location.running = true;
    location.buttonEnabled = false;
    const HttpResult result = http.get(QUrl(GeocodeQuery::requestUrl(geocoderHost, values.location, key)));
    http.onProgress = progress;
    http.setAgent(agent);
    location.running = false;
    location.buttonEnabled = true;
    // A failed request is parsed as empty text, which then takes the unverified path in takeReply.
    takeReply(GeocodeReply::parse(result.ok ? QString::fromUtf8(result.body.left(kReplyCap)) : QString()));
}

void PreferencesModel::takeReply(const GeocodeReply& reply) {
    const LocationCheck::Reply taken = location.take(reply, values.location, values.latitude, values.longitude);
    if (taken == LocationCheck::Reply::Verified)
        return;
    if (taken == LocationCheck::Reply::CoordinatesOnly) {
        // When the text is not plausible the question is not asked and the location stays
        // unaccepted.
        if (!LocationCheck::plausible(values.location))
            return;
        location.status = QStringLiteral("Unable to verify the location.");
        location.buttonEnabled = false;
        askToAccept(QStringLiteral("The location entered was unable to be verified!\r\n\r\nWould you like to use "
                                   "this location and continue?"));
        return;
    }
    // No is the default button, so without a message service this falls through to the unverified
    // question.
    const int proxy = show(QStringLiteral("The location entered was unable to be verified!\r\n\r\nDo you access the "
                                          "internet using a proxy?"),
                           MsgType::Information, mbYes | mbNo, mbNo);
    if (proxy == mbYes) {
        // Returns without the unverified question, so the user can fix the proxy settings and
        // verify again.
        m_host->openProxySettings();
        return;
    }
    unverifiedQuestion();
}

} // namespace vx::viewer
