/*
 * Backs the Gateway's settings dialog. load() pauses the schedule timer, reads the data-source
 * list from the session's data folder, and fills the public values, location state and proxy
 * credentials from the store. btnOKClick() checks the edited values, and accept() writes them
 * back, deletes the folders of sources unticked with Yes, and hands the list to the runner. The
 * proxy-test, service, location-verify and test-mail buttons act at once through the session
 * runner's engine and the driver. Every message goes through show(), and finish() or the
 * destructor drops the mail-test connection.
 */
#include "GatewaySettingsModel.h"

#include "BuildSettings.h"
#include "GatewayDriver.h"
#include "GatewayMail.h"
#include "GatewayRunner.h"
#include "GatewaySchedule.h"
#include "GatewaySession.h"
#include "GatewaySettings.h"
#include "gateway/Log.h"

#include "common/KVCipher.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/ServiceControl.h"
#include "platform/SpecialFolders.h"
#include "platform/WorkFolders.h"
#include "update/ConnectionTest.h"
#include "update/UpdateEngine.h"
#include "update/UpdateRunFiles.h"
#include "update/UpdateSettingNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>

namespace vx::gateway {

// Caption of every message box shown through show().
const QString GatewaySettingsModel::kCaption = QStringLiteral("Quelt Varnex Gateway");
const QString GatewaySettingsModel::kNoSourceMessage =
    QStringLiteral("You must select at least one content group to subscribe to.");
const QString GatewaySettingsModel::kLocationPrompt =
    QStringLiteral("Please enter your location and then click the \"Verify\" button.\r\n\r\n"
                   "If you connect to the internet through a proxy you will need to\r\n"
                   "adjust your connection setting before verifying your location\r\n"
                   "or the verify will fail.");
const QString GatewaySettingsModel::kMailSent = QStringLiteral("Message sent!");
const QString GatewaySettingsModel::kMailUnreachable =
    QStringLiteral("Specified SMTP server is unreachable.\r\n\nPlease check your Internet connection\r\n"
                   "or specify another SMTP host or/and port.");
const QString GatewaySettingsModel::kMailLost = QStringLiteral("Connection Lost!");
const QString GatewaySettingsModel::kMailMissing =
    QStringLiteral("You must enter the SMTP Host, SMTP Port\r\nand the To field must be filled in.");
const QString GatewaySettingsModel::kMailBusy = QStringLiteral("Sevice is busy. Please Wait");

namespace {

// Store sections used by load() and accept(), and the file names of the catalog list and of a
// source's manifest.
const QString kApplication = QStringLiteral("Application");
const QString kUpdate = QStringLiteral("Update");
const QString kAutoUpdate = QStringLiteral("Auto Update");
const QString kListName = QStringLiteral("Catalogs.dat");
const QString kManifest = QStringLiteral("Catalog.man");
// Indexed 0 to 6 from Sunday; each name is also the store key of that day's auto-update flag.
const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// The geocoder's reply is small; anything longer is not one.
constexpr qint64 kReplyCap = 64 * 1024;

// i must be 0 to 6; load() and accept() loop over exactly that range.
QString weekday(int i) {
    return QString::fromLatin1(kWeekdays[i]);
}

// Only these two statuses count as a damaged file that gets removed; failures with any other
// status leave the file on disk.
bool isTreeDamaged(const TreeFileResult& result) {
    return result.status == TreeFileStatus::ZipTestFailed || result.status == TreeFileStatus::StreamError;
}

// The name of a source's folder from its Filename ("US\" gives "US").
QString folderName(const TQueltTreeNode* q) {
    // A null node yields an empty name; repeated trailing separators of either kind are all
    // removed.
    QString name = q ? q->Filename : QString();
    while (name.endsWith(QLatin1Char('\\')) || name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name;
}

} // namespace

// The geocoder host and key come from build settings, and wait defaults to Delay; busy is not set
// here.
GatewaySettingsModel::GatewaySettingsModel(GatewaySession& session, GatewayDriver* driver, MessageBoxes* messages,
                                           QObject* parent)
    : QObject(parent), m_session(session), m_driver(driver), m_messages(messages) {
    geocoderHost = QString::fromLatin1(GeocoderHost);
    geocoderKey = QString::fromLatin1(GeocoderKey);
    wait = [](int ms) { Delay(ms); };
}

// Only disconnects the mail-test handler; unlike finish(), it does not restart the schedule timer.
GatewaySettingsModel::~GatewaySettingsModel() {
    FormClose();
}

// Without message boxes every question takes its default button, e.g. CatalogsCheckClick then gets
// mbNo and queues no deletion.
int GatewaySettingsModel::show(const QString& text, MsgType type, int buttons, int defaultButton) {
    if (!m_messages)
        return defaultButton;
    return m_messages->Show(kCaption, text, type, buttons, defaultButton);
}

// Null when the session has no runner; each caller checks for that before using the engine.
TUpdateEngine* GatewaySettingsModel::engine() const {
    GatewayRunner* runner = m_session.runner();
    return runner ? &runner->run().engine() : nullptr;
}

// The trimmed data folder in native form, or an empty string when the entry is blank.
QString GatewaySettingsModel::dataFolderNative() const {
    return values.dataFolder.trimmed().isEmpty() ? QString() : toNativeFolder(values.dataFolder.trimmed());
}

// Resumes the schedule but stops its timer and resets it to the first-tick interval, so no tick
// fires while settings are edited; finish() starts the timer again.
bool GatewaySettingsModel::load() {
    if (m_driver) {
        m_driver->ResumeSchedule();
        m_driver->TimerUpdateSchedule().stop();
        m_driver->TimerUpdateSchedule().setInterval(GatewaySchedule::kFirstTickMs);
    }
    m_list.Items().Clear();
    // Without a session data folder, or without the list file in it, the list stays empty and
    // loading goes on.
    if (!m_session.dataDir().isEmpty()) {
        if (const auto path = findInFolder(m_session.dataDir(), kListName)) {
            const TreeFileResult loaded = m_list.LoadFromFile(*path);
            // A list that fails to load ends the dialog at once: the partial list is cleared and
            // finish() restarts the timer before false is returned.
            if (!loaded.ok()) {
                m_list.Items().Clear();
                // A passing read error keeps the list; only one that is itself damaged goes.
                if (isTreeDamaged(loaded))
                    QFile::remove(*path);
                finish();
                return false;
            }
            boldGroups(m_list);
        }
    }
    GatewaySettings& s = m_session.settings();
    GatewaySettingsValues& v = values;
    v.location = s.readString(kApplication, QStringLiteral("Location"), QString());
    v.latitude = s.readString(kApplication, QStringLiteral("Latitude"), QString());
    v.longitude = s.readString(kApplication, QStringLiteral("Longitude"), QString());
    // A stored location counts as verified and as already prompted, so btnOKClick() accepts it
    // without asking; an empty one starts unverified.
    location = Location();
    if (!v.location.isEmpty()) {
        location.verified = true;
        location.shownBefore = true;
    }
    // The session's data folder is used if set; otherwise the default folder under common
    // application data is offered.
    v.dataFolder = m_session.dataDir().isEmpty() ? defaultDataFolder() : m_session.dataDir();
    for (int i = 0; i < 7; ++i)
        v.weekdays[i] = s.readBool(kAutoUpdate, weekday(i), false);
    v.updateTime = s.readFloat(kAutoUpdate, QStringLiteral("Auto Update Time"), StrToFloatAny(kDefaultUpdateTime));
    // The last update time is only shown as text; accept() never writes it back.
    v.lastUpdateText = FormatDateText(
        QStringLiteral("dddd - mmmm d^, yyyy \"at\" h:nn AM/PM"), true,
        s.readFloat(kUpdate, QStringLiteral("Last Update Performed"), StrToFloatAny(kDefaultLastUpdate)));
    v.autoConfigure = s.readBool(kUpdate, QStringLiteral("Auto Configure"), true);
    v.proxyServer = s.readString(kUpdate, QStringLiteral("Proxy Server"), QString());
    // Ports are held as text for editing; accept() turns them back into numbers through
    // portNumber() with the same defaults, 80 and 25.
    v.proxyPort = QString::number(s.readInteger(kUpdate, QStringLiteral("Proxy Port"), 80));
    v.runAsService = s.readBool(kApplication, QStringLiteral("Service"), false);
    // The proxy credentials and the mail password are stored encrypted; accept() encrypts them
    // again.
    credentials.user = DecryptStoredText(s.readString(kUpdate, QStringLiteral("Proxy User Name"), QString()));
    credentials.password = DecryptStoredText(s.readString(kUpdate, QStringLiteral("Proxy Password"), QString()));
    v.sendNotifications = s.readBool(kUpdate, QStringLiteral("Send Notifications"), false);
    v.eachUpdate = s.readBool(kUpdate, QStringLiteral("Each Update"), true);
    v.smtpHost = s.readString(kUpdate, QStringLiteral("SMTP Host"), QString());
    v.smtpPort = QString::number(s.readInteger(kUpdate, QStringLiteral("SMTP Port"), 25));
    v.userName = s.readString(kUpdate, QStringLiteral("User Name"), QString());
    v.password = DecryptStoredText(s.readString(kUpdate, QStringLiteral("Password"), QString()));
    v.from = s.readString(kUpdate, QStringLiteral("From"), QString());
    v.to = s.readString(kUpdate, QStringLiteral("To"), QString());
    v.caFile = s.readString(kUpdate, kSmtpCaFile.name, QString());
    // Deletion choices from an earlier opening of the dialog never carry over.
    m_deleteOnOk.clear();
    return true;
}

void GatewaySettingsModel::finish() {
    FormClose();
    if (m_driver)
        m_driver->TimerUpdateSchedule().start();
}

// Only checks that systemctl is on the search path, not whether the unit exists.
bool GatewaySettingsModel::serviceAvailable() const {
    return !QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty();
}

// Configuring needs a selectable source node with a non-empty Filename.
bool GatewaySettingsModel::configureEnabled(const TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    return q && canSelect(node) && !q->Filename.isEmpty();
}

// Empty when the node is not a source or the session has no data folder; otherwise checkedJoin
// decides whether the joined path is returned.
std::optional<QString> GatewaySettingsModel::sourceFolder(const TDCTreeNode* source) const {
    const TQueltTreeNode* q = AsQuelt(source);
    const QString data = m_session.dataDir();
    if (!q || data.isEmpty())
        return std::nullopt;
    // A plain name only: never the data folder itself, ".." or anything outside it.
    return checkedJoin(data, folderName(q));
}

// Any state other than unchecked withdraws a queued deletion. Unticking asks about deleting data
// only when the source's folder is a real directory and not a link. Nothing is deleted here;
// accept() does that.
void GatewaySettingsModel::CatalogsCheckClick(TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    if (!q || !canSelect(node))
        return;
    if (node->State() != cbUnchecked) {
        m_deleteOnOk.remove(q->Record_ID);
        return;
    }
    const auto folder = sourceFolder(node);
    if (!folder || !QFileInfo(*folder).isDir() || QFileInfo(*folder).isSymLink())
        return;
    const int answer = show(QStringLiteral("Delete the \"") + node->Text() + QStringLiteral("\" data files?"),
                            MsgType::Confirmation, mbYes | mbNo, mbNo);
    if (answer == mbYes)
        m_deleteOnOk.insert(q->Record_ID);
}

// A source is listed only while it is still unticked when asked, so ticking it again after
// answering Yes also drops it.
QStringList GatewaySettingsModel::pendingDeletions() const {
    QStringList out;
    for (TDCTreeNode* n = m_list.Items().GetFirstNode(); n; n = n->GetNext())
        if (const TQueltTreeNode* q = AsQuelt(n); q && m_deleteOnOk.contains(q->Record_ID) && n->State() == cbUnchecked)
            if (const auto folder = sourceFolder(n))
                out << *folder;
    return out;
}

// A node without a parent never counts, even when ticked.
bool GatewaySettingsModel::anySourceTicked() const {
    for (TDCTreeNode* n = m_list.Items().GetFirstNode(); n; n = n->GetNext())
        if (canSelect(n) && n->Parent() && n->State() == cbChecked)
            return true;
    return false;
}

// Only warns; btnOKClick() does not repeat this check, so the dialog can still close with no
// source ticked.
void GatewaySettingsModel::AtLeastOneDatasourc() {
    if (!anySourceTicked())
        show(kNoSourceMessage, MsgType::Warning);
}

// Returns the path of the source's manifest, fetching it through the engine when the folder has
// none. The folder is created first so the fetch has somewhere to write, and busy brackets the
// fetch. Any failure, including having no runner, shows one warning naming the group and the
// source, and returns nothing.
std::optional<QString> GatewaySettingsModel::subscriptionManifest(TDCTreeNode* source) {
    const TQueltTreeNode* q = AsQuelt(source);
    if (!q)
        return std::nullopt;
    const auto folder = sourceFolder(source);
    const QString failed = QStringLiteral("A valid catalog file could not be downloaded for ") +
                           (source->Parent() ? source->Parent()->Text() : QString()) + QStringLiteral(" - ") +
                           source->Text() + QStringLiteral("?");
    if (!folder) {
        show(failed, MsgType::Warning);
        return std::nullopt;
    }
    if (const auto found = findInFolder(*folder, kManifest))
        return *found;
    TUpdateEngine* e = engine();
    if (busy)
        busy(true);
    QDir().mkpath(*folder);
    bool ok = false;
    if (e)
        ok = e->FetchSourceManifest(q->Filename);
    if (busy)
        busy(false);
    // The file is looked up again after fetching, so a fetch reported as successful that left no
    // manifest still fails.
    const auto fetched = findInFolder(*folder, kManifest);
    if (!ok || !fetched) {
        show(failed, MsgType::Warning);
        return std::nullopt;
    }
    return *fetched;
}

// Backslashes are removed wherever they are, e.g. Filename "US\" gives "US Subscription Settings".
QString GatewaySettingsModel::subscriptionsCaption(const TDCTreeNode* source) const {
    QString name = AsQuelt(source) ? AsQuelt(source)->Filename : QString();
    name.remove(QLatin1Char('\\'));
    return name + QStringLiteral(" Subscription Settings");
}

// A node that is not a source gives a default choice.
SubscriptionChoice GatewaySettingsModel::choiceOf(const TDCTreeNode* source) {
    const TQueltTreeNode* q = AsQuelt(source);
    if (!q)
        return {};
    return SubscriptionChoice{q->Discontinued, q->Discontinued_Date};
}

// The node takes the dialog's choice, and the manifest is fully collapsed before it is saved;
// SaveToFile's result is returned.
bool GatewaySettingsModel::saveSubscriptions(TDCTreeNode* source, const SubscriptionChoice& choice,
                                             TQueltTree& manifest, const QString& path) {
    if (TQueltTreeNode* q = AsQuelt(source)) {
        q->Discontinued = choice.keepRetired;
        q->Discontinued_Date = choice.keepSince;
    }
    manifest.FullCollapse();
    return manifest.SaveToFile(path, QStringLiteral("1.0"));
}

// An unreadable manifest or a cancelled dialog returns false without touching the node.
bool GatewaySettingsModel::btnModifyClick(TDCTreeNode* source, const SubscriptionDialog& dialog) {
    const auto path = subscriptionManifest(source);
    if (!path)
        return false;
    TQueltTree manifest;
    const TreeFileResult loaded = manifest.LoadFromFile(*path);
    if (!loaded.ok()) {
        // Fetched again the next time.
        if (isTreeDamaged(loaded))
            QFile::remove(*path);
        return false;
    }
    const auto choice = dialog(subscriptionsCaption(source), manifest, choiceOf(source));
    if (!choice)
        return false;
    return saveSubscriptions(source, *choice, manifest, *path);
}

// Trims the text and ends it with exactly one separator: a backslash only when the text has
// backslashes and no slashes, otherwise a slash. For example, "C:\Data\\" gives "C:\Data\", "a/b\"
// gives "a/b/", and "///" gives "/". A blank text also gives "/".
QString GatewaySettingsModel::oneTrailingSeparator(const QString& folder) {
    QString t = folder.trimmed();
    const QChar separator =
        t.contains(QLatin1Char('\\')) && !t.contains(QLatin1Char('/')) ? QLatin1Char('\\') : QLatin1Char('/');
    while (t.endsWith(QLatin1Char('\\')) || t.endsWith(QLatin1Char('/')))
        t.chop(1);
    return t.isEmpty() && !folder.trimmed().isEmpty() ? QString(separator) : t + separator;
}

// Under the common application-data folder, with a trailing slash.
QString GatewaySettingsModel::defaultDataFolder() const {
    return specialFolderPath(SpecialFolder::CommonAppData) + QStringLiteral("/Quelt Varnex Gateway/Catalogs/");
}

// Normalises the folder when the field is left; a blank field falls back to the session's app-data
// folder, then to the default.
QString GatewaySettingsModel::DataStorageDirectoryExit(const QString& text) const {
    if (!text.trimmed().isEmpty())
        return oneTrailingSeparator(text);
    if (!m_session.appDataDir().isEmpty())
        return m_session.appDataDir();
    return defaultDataFolder();
}

// A blank folder never holds the list.
bool GatewaySettingsModel::holdsCatalogList(const QString& folder) {
    return !folder.trimmed().isEmpty() && findInFolder(toNativeFolder(folder.trimmed()), kListName).has_value();
}

bool GatewaySettingsModel::plausibleLocation(const QString& text) {
    return LocationCheck::plausible(text);
}

// Checks run in a fixed order, and the first failure returns its field. Mail settings are checked
// only when notifications are on, then the CA file, then the location, then the data folder. Only
// the data-folder check can be passed over, by answering OK.
GatewaySettingsModel::OkCheck GatewaySettingsModel::btnOKClick() {
    GatewaySettingsValues& v = values;
    if (v.sendNotifications) {
        if (v.smtpHost.trimmed().isEmpty()) {
            show(QStringLiteral("You must set the SMTP Host in order to receieve Notification messages."),
                 MsgType::Warning);
            return OkCheck::SmtpHost;
        }
        // A port that is not a number gives 0 and fails, and so does a negative one.
        if (portNumber(v.smtpPort, 0) <= 0) {
            show(QStringLiteral("You must enter a valid SMTP Port in order to receieve Notification messages."),
                 MsgType::Warning);
            return OkCheck::SmtpPort;
        }
        // Each address of the lists is checked; the message names the one that cannot be read.
        QString bad;
        const auto to = parseMailAddresses(v.to, &bad);
        // Both an unreadable list (null) and an empty list fail; only the unreadable case appends
        // the address.
        if (!to || to->isEmpty()) {
            show(QStringLiteral("You must enter a valid To email address in order to receieve Notification messages.") +
                     (to ? QString() : QStringLiteral("\r\n\r\nThis address cannot be read: ") + bad),
                 MsgType::Warning);
            return OkCheck::SmtpTo;
        }
        const auto from = parseMailAddresses(v.from, &bad);
        // An empty sender would be the null sender of bounces, which strict servers refuse.
        if (from && from->isEmpty()) {
            show(QStringLiteral("You must enter a From email address in order to send Notification messages."),
                 MsgType::Warning);
            return OkCheck::SmtpFrom;
        }
        // A From list that cannot be read, or that names more than one address, fails here.
        if (!from || from->size() > 1) {
            show(QStringLiteral("You must enter one valid From email address in order to send Notification messages.") +
                     (from ? QString() : QStringLiteral("\r\n\r\nThis address cannot be read: ") + bad),
                 MsgType::Warning);
            return OkCheck::SmtpFrom;
        }
    }
    // A CA file that cannot be read would leave every report's certificate unchecked (and stop
    // every report that logs in).
    if (const QString caFile = v.caFile.trimmed(); !caFile.isEmpty()) {
        if (const QString reason = caFileReason(caFile); !reason.isEmpty()) {
            show(QStringLiteral("The CA File of the mail server cannot be read:\r\n\r\n") + caFile +
                     QStringLiteral("\r\n\r\n") + reason +
                     QStringLiteral("\r\n\r\nChoose a file of certificates (PEM), or leave the field empty to "
                                    "trust the system's certificates."),
                 MsgType::Warning);
            return OkCheck::SmtpCaFile;
        }
    }
    // An unverified location passes only once the prompt has been shown and the text looks like a
    // place. Showing the prompt sets shownBefore, so a second OK with a plausible text goes
    // through.
    if (!location.verified && !(location.shownBefore && plausibleLocation(v.location))) {
        show(QStringLiteral("Enter your location and verify it or enter a valid \r\nCity, Country and then click the "
                            "OK button."),
             MsgType::Information);
        location.shownBefore = true;
        return OkCheck::Location;
    }
    // The folder is normalised before the check and stays normalised in values.
    v.dataFolder = oneTrailingSeparator(v.dataFolder);
    if (holdsCatalogList(v.dataFolder))
        return OkCheck::Ok;
    // A folder without the list asks first: OK keeps it anyway, and Cancel returns DataFolder.
    const int answer =
        show(QStringLiteral("The Data Storage Directory does contain a valid \"Catalogs.DAT\" file!\r\n\r\n"
                            "If you continue then the update service will not work correctly."),
             MsgType::Confirmation, mbOK | mbCancel, mbOK);
    return answer == mbOK ? OkCheck::Ok : OkCheck::DataFolder;
}

// The whole trimmed text must parse as an integer, e.g. " 587 " gives 587, while "25a" or "" gives
// the fallback.
int GatewaySettingsModel::portNumber(const QString& text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Order: the data folder is created, queued deletions run, the list is saved, settings are
// written, then the session applies the folders and the runner takes the list.
void GatewaySettingsModel::accept() {
    GatewaySettings& s = m_session.settings();
    GatewaySettingsValues& v = values;
    v.dataFolder = oneTrailingSeparator(v.dataFolder);
    const QString data = dataFolderNative();
    if (!data.isEmpty())
        QDir().mkpath(data);
    // The files of sources unticked with Yes go now; a name that is not a plain folder below the
    // data folder, or a link, is never followed.
    for (const QString& folder : pendingDeletions()) {
        const QFileInfo info(folder);
        // A queued folder that has gone, has become a link, or equals the data folder itself is
        // skipped.
        if (!info.isDir() || info.isSymLink() || toNativeFolder(folder) == data)
            continue;
        // The contents go first because rmdir only removes an empty directory; if anything
        // remains, the folder stays.
        emptyFolderNoFollow(folder);
        QDir().rmdir(folder);
    }
    m_deleteOnOk.clear();
    // An empty list is never written over the file; a save failure is only logged.
    if (!data.isEmpty() && m_list.GetCount() > 0) {
        QString error;
        if (!m_list.SaveToFile(placedFile(data, kListName), QStringLiteral("1.0"), &error))
            qCWarning(lcGateway) << "cannot save the data-source list:" << error;
    }
    // Written with an empty section name rather than into one of the named sections.
    s.writeString(QString(), QStringLiteral("Data Sources Directory"), v.dataFolder);
    // Internet Update is always stored as on.
    s.writeBool(kUpdate, QStringLiteral("Internet Update"), true);
    s.writeBool(kUpdate, QStringLiteral("Auto Configure"), v.autoConfigure);
    s.writeString(kUpdate, QStringLiteral("Proxy Server"), v.proxyServer);
    s.writeInteger(kUpdate, QStringLiteral("Proxy Port"), portNumber(v.proxyPort, 80));
    s.writeString(kUpdate, QStringLiteral("Proxy User Name"), EncryptStoredText(credentials.user));
    s.writeString(kUpdate, QStringLiteral("Proxy Password"), EncryptStoredText(credentials.password));
    for (int i = 0; i < 7; ++i)
        s.writeBool(kAutoUpdate, weekday(i), v.weekdays[i]);
    // Only the fractional part is kept, e.g. 2.75 stores 0.75.
    s.writeFloat(kAutoUpdate, QStringLiteral("Auto Update Time"), v.updateTime - std::floor(v.updateTime));
    s.writeBool(kUpdate, QStringLiteral("Send Notifications"), v.sendNotifications);
    s.writeBool(kUpdate, QStringLiteral("Each Update"), v.eachUpdate);
    // Only On Errors is always stored as the opposite of Each Update.
    s.writeBool(kUpdate, QStringLiteral("Only On Errors"), !v.eachUpdate);
    s.writeString(kUpdate, QStringLiteral("SMTP Host"), v.smtpHost);
    s.writeInteger(kUpdate, QStringLiteral("SMTP Port"), portNumber(v.smtpPort, 25));
    s.writeString(kUpdate, QStringLiteral("User Name"), v.userName);
    s.writeString(kUpdate, QStringLiteral("Password"), EncryptStoredText(v.password));
    s.writeString(kUpdate, QStringLiteral("From"), v.from);
    s.writeString(kUpdate, QStringLiteral("To"), v.to);
    s.writeString(kUpdate, kSmtpCaFile.name, v.caFile.trimmed());
    // The user-data section gets one text for the choice: Turned Off, Each Update or Only On
    // Errors.
    s.writeString(kUserDataSection, QStringLiteral("Send Notifications"),
                  !v.sendNotifications ? QStringLiteral("Turned Off")
                  : v.eachUpdate       ? QStringLiteral("Each Update")
                                       : QStringLiteral("Only On Errors"));
    // The location and coordinates go to both sections.
    for (const QString& section : {kApplication, kUserDataSection}) {
        s.writeString(section, QStringLiteral("Location"), v.location);
        s.writeString(section, QStringLiteral("Latitude"), v.latitude);
        s.writeString(section, QStringLiteral("Longitude"), v.longitude);
    }
    // The run's list in memory takes the dialog's; a new data folder gets a run of its own.
    m_session.applyFolders();
    // Only a non-empty list replaces the runner's catalogs, copied through a stream.
    if (GatewayRunner* runner = m_session.runner()) {
        if (m_list.GetCount() > 0)
            runner->run().catalogs().LoadFromStream(m_list.SaveToStream());
    }
    // The location is read back from the store rather than from values; with a location stored and
    // a data folder set, the configuration problem is written with false.
    if (!s.readString(kApplication, QStringLiteral("Location"), QString()).isEmpty() && !data.isEmpty())
        WriteConfigurationProblem(data, false);
}

// False without a runner; the engine's update location is configured first, then the list is
// test-fetched into the staging folder with busy passed along.
bool GatewaySettingsModel::testFetch(const HttpProxySetting& proxy) {
    TUpdateEngine* e = engine();
    if (!e)
        return false;
    e->ConfigureUpdateLocation();
    // The client keeps the proxy under test until the next run configures it again.
    return FetchCatalogListTest(e->http(), proxy, e->location(), m_session.stagingDir(), busy);
}

// Tests a fetch with the preconfigured proxy and reports the outcome; nothing is stored here.
bool GatewaySettingsModel::rdoAutoConfigProxyClick() {
    HttpProxySetting proxy;
    proxy.mode = HttpProxySetting::Preconfigured;
    proxy.port = 80;
    const bool ok = testFetch(proxy);
    if (ok)
        show(QStringLiteral("Your settings have been automatically configured."), MsgType::Information);
    else
        show(QStringLiteral(
                 "Your settings could not be automatically configured. Try manually configuring your settings."),
             MsgType::Error);
    return ok;
}

// The server is trimmed, and a port that is not a number is tested as 80.
bool GatewaySettingsModel::btnTestConnectionClick(const QString& server, const QString& port) {
    HttpProxySetting proxy;
    proxy.mode = HttpProxySetting::Manual;
    proxy.server = server.trimmed();
    proxy.port = portNumber(port, 80);
    const bool ok = testFetch(proxy);
    if (ok)
        show(QStringLiteral("Connection test successful."), MsgType::Information);
    else
        show(QStringLiteral("Connection test failed! Enter new settings, or try to auto configure your settings."),
             MsgType::Error);
    return ok;
}

namespace {

// The program with its arguments as a list (no shell); true when it ran and ended with 0.
bool runAndWait(const QString& program, const QStringList& arguments, QString* output) {
    // Output and errors are merged into one text, and input is the null device, so a program that
    // reads input gets end-of-file at once.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Runs from the program's own folder.
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    process.start(program, arguments);
    // Allows 30 s to start and 120 s to finish; on timeout the process is killed and its error
    // string becomes the output.
    if (!process.waitForStarted(30000) || !process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(1000);
        if (output)
            *output = process.errorString();
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // A crash counts as failure even with exit code 0.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// With no systemctl on the path the program name is empty, the start fails and false is returned.
bool serviceEnabled() {
    return runAndWait(
        QStandardPaths::findExecutable(QStringLiteral("systemctl")),
        {QStringLiteral("--user"), QStringLiteral("is-enabled"), QString::fromLatin1(kGatewayServiceName)}, nullptr);
}

} // namespace

// Installs or removes the service by running the program itself with -install or -uninstall and
// -silent, then checks that systemctl's enabled state agrees. The Service flag and values change
// only on success; a failure shows the program's output.
bool GatewaySettingsModel::RunAsAServiceClick(bool on) {
    if (busy)
        busy(true);
    if (wait)
        wait(50);
    // programPath, when set, replaces the running executable.
    const QString program = programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath;
    QString output;
    bool ok = false;
    if (on) {
        ok = runAndWait(program, {QStringLiteral("-install"), QStringLiteral("-silent")}, &output);
        if (wait)
            wait(50);
        ok = ok && serviceEnabled();
    } else {
        // Removal first stops the unit if it is installed; a stop failure is only logged.
        ServiceControl control(ServiceUnit{QString::fromLatin1(kGatewayServiceName),
                                           QString::fromLatin1(kGatewayServiceDescription), program});
        // A unit that is not running stops at once; its removal below is what counts.
        if (control.installed())
            logIfFailed(lcGateway(), "stopping the service", control.stop());
        if (wait) {
            wait(3000);
            wait(2000);
        }
        ok = runAndWait(program, {QStringLiteral("-uninstall"), QStringLiteral("-silent")}, &output);
        // Removal counts only once systemctl no longer reports the unit as enabled.
        ok = ok && !serviceEnabled();
    }
    if (busy)
        busy(false);
    if (!ok) {
        show((on ? QStringLiteral("The Gateway service could not be installed.")
                 : QStringLiteral("The Gateway service could not be removed.")) +
                 (output.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + output),
             MsgType::Error);
        return false;
    }
    m_session.settings().writeBool(kApplication, QStringLiteral("Service"), on);
    values.runAsService = on;
    return true;
}

// Any edit resets verification through edited() and makes Verify the default button.
void GatewaySettingsModel::edit_LocationChange(const QString& text) {
    values.location = text;
    location.edited();
    location.buttonDefault = true;
}

// Ignored while a lookup runs; with ctrl the text is accepted through bypass() without a lookup.
void GatewaySettingsModel::btn_VerifyClick(bool ctrl) {
    if (location.running)
        return;
    location.focus = Location::None;
    if (ctrl) {
        location.bypass();
        location.buttonDefault = false;
        emit locationChanged();
        return;
    }
    TUpdateEngine* e = engine();
    if (geocoderHost.isEmpty() || !e) {
        // No geocoder configured: nothing is sent, the answer is that of an empty reply.
        ShowVerifyResult(GeocodeReply());
        return;
    }
    e->ConfigureUpdateLocation();
    THttpClient& http = e->http();
    // The client's agent is cleared for the geocoder request and restored afterwards.
    const QString agent = http.agent();
    http.setAgent(QString());
    // running is set before the blocking transfer, so a Verify click during it returns at once.
    location.running = true;
    location.buttonEnabled = false;
    emit locationChanged();
    // The transfer runs on this thread; its wait keeps the window alive.
    const HttpResult result =
        http.getData(QUrl(GeocodeQuery::requestUrl(geocoderHost, values.location, geocoderKey)), kReplyCap);
    http.setAgent(agent);
    location.running = false;
    location.buttonEnabled = true;
    // A failed transfer parses as an empty text, the same as an empty reply.
    ShowVerifyResult(GeocodeReply::parse(result.ok ? QString::fromUtf8(result.body) : QString()));
}

// Yes is the default, so without message boxes the location is accepted.
void GatewaySettingsModel::askToAccept(const QString& question) {
    location.answer(show(question, MsgType::Confirmation, mbYes | mbNo, mbYes) == mbYes);
}

// take() updates the location text and coordinates from the reply and says which case applies;
// every case clears the default-button flag and signals the change.
void GatewaySettingsModel::ShowVerifyResult(const GeocodeReply& reply) {
    switch (location.take(reply, values.location, values.latitude, values.longitude)) {
    case LocationCheck::Reply::Verified:
        break;
    case LocationCheck::Reply::CoordinatesOnly:
        // A text too short to be a place stays unverified without a question.
        if (plausibleLocation(values.location)) {
            location.status = QStringLiteral("Unable to verify the location.");
            location.buttonEnabled = false;
            askToAccept(QStringLiteral("Unable to verify the location entered!\r\n\r\n"
                                       "Would you like to use this location and continue?"));
        }
        break;
    // No result at all always asks, whatever the text.
    case LocationCheck::Reply::Nothing:
        askToAccept(LocationCheck::kUnverifiedQuestion);
        break;
    }
    location.buttonDefault = false;
    emit locationChanged();
}

// Hands the message to the driver and returns whether it was sent off; the outcome arrives later
// through the sender's finished signal.
bool GatewaySettingsModel::SendTestMessageBtnClick() {
    const GatewaySettingsValues& v = values;
    if (v.smtpHost.trimmed().isEmpty() || v.smtpPort.trimmed().isEmpty() || v.to.trimmed().isEmpty()) {
        show(kMailMissing, MsgType::Warning);
        return false;
    }
    // Without a driver, the busy message is shown as well.
    if (!m_driver || m_driver->acSendMail().busy()) {
        show(kMailBusy, MsgType::Information);
        return false;
    }
    MailSender& sender = m_driver->acSendMail();
    // The handler is connected once and kept until FormClose(), so repeated tests do not stack
    // handlers.
    if (!m_mailConnection)
        m_mailConnection =
            connect(&sender, &MailSender::finished, this, [this](bool sent, const QString& error, MailTls tls) {
                QString text = kMailSent;
                if (sent)
                    text += mailTlsNote(tls, m_testCaProblem);
                if (!sent) {
                    // The error text decides: one mentioning resolve or connect is reported as
                    // unreachable.
                    const bool unreachable = error.contains(QLatin1String("resolve"), Qt::CaseInsensitive) ||
                                             error.contains(QLatin1String("connect"), Qt::CaseInsensitive);
                    // Anything else ended the conversation; the reason tells what (a server without TLS
                    // gets no password).
                    text = unreachable ? kMailUnreachable : kMailLost + QStringLiteral("\r\n\r\n") + error;
                }
                show(text, sent ? MsgType::Information : MsgType::Error);
                emit mailTestFinished(sent, text);
            });
    MailMessage m;
    m.host = v.smtpHost.trimmed();
    m.port = portNumber(v.smtpPort, 25);
    // Credentials are used only when both the user name and the password are set.
    if (!v.userName.isEmpty() && !v.password.isEmpty()) {
        m.userName = v.userName;
        m.password = v.password;
    }
    // A blank From uses a sender made from the fixed display name and local part.
    m.from = v.from.trimmed().isEmpty() ? madeSender(kMadeSenderName, kMadeSenderLocal) : v.from;
    m.to = v.to;
    // The driver's CA file, when it has one, overrides the dialog's field.
    m.caFile = m_driver->mailCaFile().isEmpty() ? v.caFile.trimmed() : m_driver->mailCaFile();
    m.subject = QStringLiteral("Quelt Varnex Gateway - SMTP Test Email");
    m.body = QStringLiteral("This is a test email to verify the SMTP notification messaging service from the Quelt "
                            "Varnex Gateway.");
    if (const QString problem = mailProblem(m); !problem.isEmpty()) {
        // An address that cannot be read is named; anything else is the server's name.
        show(problem.contains(QLatin1String("address")) ? QStringLiteral("The message cannot be sent: ") + problem + '.'
                                                        : kMailUnreachable,
             MsgType::Error);
        return false;
    }
    // Recorded for the finished handler's TLS note.
    m_testCaProblem = caFileProblem(m.caFile);
    return m_driver->sendTestMessage(m);
}

// A second call does nothing, since the handle is reset after disconnecting.
void GatewaySettingsModel::FormClose() {
    if (m_mailConnection) {
        disconnect(m_mailConnection);
        m_mailConnection = {};
    }
}

} // namespace vx::gateway
