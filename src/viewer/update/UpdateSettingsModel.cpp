/*
 * Backs the update settings dialog without a window of its own. load() reads the source list from
 * Catalogs.DAT into m_list and the schedule, connection and proxy fields from UpdateSettings into
 * values. The dialog's handlers then reorder and tick sources, fetch or delete their manifests and
 * run connection tests. accept() writes values and the list back, and cancel() restores the proxy
 * credentials captured at load. Every message goes through show(). With networkData set, damaged
 * files are kept, manifests are neither fetched nor saved, and unticked sources keep their
 * folders.
 */
#include "UpdateSettingsModel.h"

#include "BuildSettings.h"
#include "common/KVCipher.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/WorkFolders.h"
#include "update/ConnectionTest.h"
#include "update/SubscriptionRules.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateSettingNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <climits>
#include <cmath>

namespace vx::viewer {

// Caption of every message show() raises; the header declares it extern so the other settings
// dialogs share it.
const QString kSettingsCaption = QStringLiteral("Quelt Varnex");

const QString UpdateSettingsModel::kNoSourceMessage =
    QStringLiteral("You must select at least one content group to subscribe to.");
const QString UpdateSettingsModel::kAutoConfigured =
    QStringLiteral("Your settings have been automatically configured.");
const QString UpdateSettingsModel::kAutoConfigureFailed =
    QStringLiteral("Your settings could not be automatically configured. Try manually configuring your settings.");
const QString UpdateSettingsModel::kTestSucceeded = QStringLiteral("Connection test successful.");
const QString UpdateSettingsModel::kTestFailed =
    QStringLiteral("Connection test failed! Enter new settings, or try to auto configure your settings.");

namespace {

const QString kListName = QStringLiteral("Catalogs.DAT");
const QString kManifest = QStringLiteral("Catalog.man");
const QString kAutoUpdate = QStringLiteral("Auto Update");
const QString kUserData = QStringLiteral("Stats\\User Data");
// Sunday first, so index i matches values.weekdays[i] and the setting name written for that day.
const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// There is no bounds check; the only callers are the 0..6 loops in load() and accept().
QString weekday(int i) {
    return QString::fromLatin1(kWeekdays[i]);
}

// The file's real name in the folder, or the name it gets.
QString fileIn(const QString& folder, const QString& name) {
    // An existing file is used under the path findInFolder returns. Otherwise the native folder
    // plus the name is returned, whether or not such a file exists, so callers can create it
    // there.
    if (const auto found = findInFolder(folder, name))
        return *found;
    return toNativeFolder(folder) + name;
}

} // namespace

UpdateSettingsModel::UpdateSettingsModel(const SettingsDialogContext& context) : m_context(context) {}

// Without a MessageBoxes nothing is shown and defaultButton comes back. The delete question in
// CatalogsCheckClick defaults to mbNo, so it then counts as No.
int UpdateSettingsModel::show(const QString& text, MsgType type, int buttons, int defaultButton) {
    if (!m_context.messages)
        return defaultButton;
    return m_context.messages->Show(kSettingsCaption, text, type, buttons, defaultButton);
}

bool UpdateSettingsModel::load() {
    using namespace updatesettings;
    UpdateSettings* s = m_context.settings;
    // Captured first, before anything can fail, so cancel() writes back exactly what was stored
    // when the dialog opened.
    m_openingCredentials = storedCredentials();
    // Emptied first so a second load() does not append to the nodes of the first.
    m_list.Items().Clear();
    const auto path = findInFolder(toNativePath(m_context.dataSourcesDir), kListName);
    // Records only that the file is present, even when it then fails to load.
    m_listExisted = path.has_value();
    if (path) {
        const TreeFileResult loaded = m_list.LoadFromFile(*path);
        if (!loaded.ok()) {
            m_list.Items().Clear();
            // Only a list that is itself damaged goes; a passing read error or a list on a share
            // that others keep leaves it alone.
            const bool damaged =
                loaded.status == TreeFileStatus::ZipTestFailed || loaded.status == TreeFileStatus::StreamError;
            if (damaged && !m_context.networkData)
                QFile::remove(*path);
            // False keeps the dialog closed; values are left unread.
            return false;
        }
        // Walks top-level nodes only. The first whose Record_ID is "8" and whose absolute index is
        // not 5 moves in front of its previous sibling, once. Such a node with no previous sibling
        // stays where it is.
        for (TDCTreeNode* n = m_list.Items().GetFirstNode(); n; n = n->GetNextSibling()) {
            const TQueltTreeNode* q = AsQuelt(n);
            if (q && q->Record_ID == QLatin1String("8") && n->GetAbsoluteIndex() != 5 && n->GetPrevSibling()) {
                n->MoveTo(n->GetPrevSibling(), naInsert);
                break;
            }
        }
        // GetNext visits groups and their sources alike, so this pass touches every node of the
        // list.
        for (TDCTreeNode* n = m_list.Items().GetFirstNode(); n; n = n->GetNext()) {
            // A group is bold whatever the file says, as the run's merge makes it.
            if (!n->Parent()) {
                TDCFont bold = n->GetFont();
                bold.Styles |= TDCFont::fsBold;
                n->SetFont(bold);
                continue;
            }
            // Every source has its box, whatever the file says: without one it could never be
            // added or dropped.
            n->SetNodeType(ntCheckBox);
            // Retirement dates below 36161 are raised to 36161; later dates are kept as stored.
            if (TQueltTreeNode* q = AsQuelt(n); q && q->Discontinued_Date < 36161)
                q->Discontinued_Date = 36161;
        }
    }
    // Without settings only the list is loaded; values keep their defaults and the load still
    // succeeds.
    if (!s)
        return true;
    UpdateSettingsValues& v = values;
    // One bool per day, read under the day's name and false when absent.
    for (int i = 0; i < 7; ++i)
        v.weekdays[i] = s->readBool(kAutoUpdate, weekday(i), false);
    v.updateTime = s->readFloat(kAutoUpdate, QStringLiteral("Auto Update Time"), m_context.defaultUpdateTime);
    v.promptFirst = s->readBool(kAutoUpdate, QStringLiteral("Prompt First"), false);
    // Shown only as text. When "Last Update Performed" was never written, the build date from the
    // context stands in.
    v.lastUpdateText =
        FormatDateText(QStringLiteral("dddd - mmmm d^, yyyy \"at\" h:nn AM/PM"), true,
                       s->readFloat(kSection, QStringLiteral("Last Update Performed"), m_context.buildDate));
    v.internetUpdate = s->readBool(kSection, kInternetUpdate.name, kInternetUpdate.fallback);
    v.alternateLocation = s->readString(kSection, kAlternateFileLocation.name, QString());
    v.autoConfigure = s->readBool(kSection, kAutoConfigure.name, kAutoConfigure.fallback);
    v.proxyServer = s->readString(kSection, kProxyServer.name, QString());
    // INT_MIN marks a missing "Proxy Port", which leaves the box empty instead of showing a
    // number. A stored 8080 gives "8080".
    const qint32 port = s->readInteger(kSection, kProxyPort.name, INT_MIN);
    v.proxyPort = port == INT_MIN ? QString() : QString::number(port);
    v.releaseCandidate = s->readBool(kSection, QStringLiteral("Latest Release Candidate"), false);
    return true;
}

std::optional<QString> UpdateSettingsModel::sourceFolder(const TDCTreeNode* source) const {
    const TQueltTreeNode* q = AsQuelt(source);
    // Groups and nodes that are not Quelt nodes have no folder.
    if (!q || !source->Parent())
        return std::nullopt;
    QString name = q->Filename;
    // Trailing separators are chopped, so a Filename of "Maps\\" is joined as "Maps".
    while (name.endsWith(QLatin1Char('\\')) || name.endsWith(QLatin1Char('/')))
        name.chop(1);
    // A plain name only: never the data-sources folder itself or anything outside it.
    return checkedJoin(m_context.dataSourcesDir, name);
}

bool UpdateSettingsModel::showSubscriptionsButton(const TDCTreeNode* node) const {
    return canSelect(node) && node->GetChecked() && sourceFolder(node).has_value();
}

void UpdateSettingsModel::moveUp(TDCTreeNode* node) {
    if (!canMoveUp(node))
        return;
    // Inserting before the previous sibling swaps the two: in A,B,C moving B up gives B,A,C.
    node->MoveTo(node->GetPrevSibling(), naInsert);
    subscriptionsChanged = true;
}

void UpdateSettingsModel::moveDown(TDCTreeNode* node) {
    if (!canMoveDown(node))
        return;
    // canMoveDown guarantees next is non-null. For A,B,C, moving A inserts it before C, giving
    // B,A,C. When next is last, node is placed with naAdd relative to next instead.
    TDCTreeNode* next = node->GetNextSibling();
    if (TDCTreeNode* after = next->GetNextSibling())
        node->MoveTo(after, naInsert);
    else
        node->MoveTo(next, naAdd);
    subscriptionsChanged = true;
}

bool UpdateSettingsModel::dropOnto(TDCTreeNode* source, TDCTreeNode* target) {
    // The move is refused without change for a group, for a drop onto itself and for a drop across
    // groups.
    if (!canSelect(source) || !canSelect(target) || source == target || source->Parent() != target->Parent())
        return false;
    // The source lands before the target: dropping C on A in A,B,C gives C,A,B.
    source->MoveTo(target, naInsert);
    subscriptionsChanged = true;
    return true;
}

bool UpdateSettingsModel::anyChecked() const {
    // Only sources count; a checked top-level group does not satisfy okCheck.
    for (TDCTreeNode* n = m_list.Items().GetFirstNode(); n; n = n->GetNext())
        if (n->Parent() && n->GetChecked())
            return true;
    return false;
}

QString UpdateSettingsModel::groupCaption(const TDCTreeNode* source) const {
    // Empty for a null node or a group.
    return source && source->Parent() ? source->Parent()->Text() : QString();
}

bool UpdateSettingsModel::fetchManifest(TDCTreeNode* source, bool wait) {
    const TQueltTreeNode* q = AsQuelt(source);
    if (!q || !m_context.engine)
        return false;
    // The optional 250 ms pause comes before the busy cursor; the cursor wraps only the fetch
    // itself.
    if (wait && m_context.wait)
        m_context.wait(250);
    if (m_context.busy)
        m_context.busy(true);
    const bool ok = m_context.engine->FetchSourceManifest(q->Filename);
    if (m_context.busy)
        m_context.busy(false);
    return ok;
}

void UpdateSettingsModel::CatalogsCheckClick(TDCTreeNode* node) {
    if (!canSelect(node))
        return;
    // Set before the folder check, so ticking a source without a usable folder still marks the
    // subscriptions as changed.
    subscriptionsChanged = true;
    const auto folder = sourceFolder(node);
    if (!folder)
        return;
    const QString manifest = fileIn(*folder, kManifest);
    const QString caption = node->Text();
    // Ticked: an existing manifest only brings a notice for the node at absolute index 4. A
    // missing one brings a warning on shared data, otherwise a folder and a fetch after the pause.
    if (node->GetChecked()) {
        if (QFileInfo::exists(manifest)) {
            if (node->GetAbsoluteIndex() == 4)
                show(caption +
                         QStringLiteral(" is a subset of Worldwide Tessels.\r\n\r\nNot all Worldwide Tessels "
                                        "have been localized for ") +
                         caption + QStringLiteral("."),
                     MsgType::Information);
        } else if (m_context.networkData) {
            show(QStringLiteral("A valid catalog file could not be found for ") + groupCaption(node) +
                     QStringLiteral(" - ") + caption + QStringLiteral("?"),
                 MsgType::Warning);
        } else {
            QDir().mkpath(*folder);
            if (!fetchManifest(node, true))
                show(QStringLiteral("A valid catalog file could not be downloaded for ") + groupCaption(node) +
                         QStringLiteral(" - ") + caption + QStringLiteral("?"),
                     MsgType::Warning);
        }
        return;
    }
    // Unticked: with shared data, a missing folder, or a folder that is a symbolic link,
    // everything stays and no question is asked.
    if (m_context.networkData || !QFileInfo(*folder).isDir() || QFileInfo(*folder).isSymLink())
        return;
    const int answer = show(QStringLiteral("Delete the \"") + caption + QStringLiteral("\" data files?"),
                            MsgType::Confirmation, mbYes | mbNo, mbNo);
    if (answer == mbYes) {
        // Errors are ignored: what could not go stays.
        emptyFolderNoFollow(*folder);
        // rmdir removes only an empty folder, so a folder still holding anything stays.
        QDir().rmdir(*folder);
        // The source's folder name also names its search index, "<name>.idx" in the "Search
        // Indexes" folder, which is removed with the data.
        const QString name = QFileInfo(*folder).fileName();
        if (const auto indexes = findInFolder(toNativePath(m_context.appDataDir), QStringLiteral("Search Indexes")))
            if (const auto index = findInFolder(*indexes, name + QStringLiteral(".idx")))
                QFile::remove(*index);
    } else if (QFileInfo::exists(manifest)) {
        const QString old = fileIn(*folder, QStringLiteral("Catalog.old"));
        // Answering No keeps the data but renames Catalog.man to Catalog.old, replacing any older
        // one. The source then has no manifest until it is ticked again and fetched anew.
        MoveFileOverwrite(manifest, old);
    }
}

bool UpdateSettingsModel::holdsInfoFile(const QString& folder) {
    // A blank or all-space folder fails without touching the disk.
    if (folder.trimmed().isEmpty())
        return false;
    return findInFolder(toNativePath(folder), QStringLiteral("Info.Tavro")).has_value();
}

bool UpdateSettingsModel::warnInvalidLocation(const QString& folder) {
    if (holdsInfoFile(folder))
        return false;
    show(QStringLiteral("This path does not point to a valid location for Quelt Varnex Data Files."), MsgType::Warning);
    return true;
}

UpdateSettingsModel::OkCheck UpdateSettingsModel::okCheck() {
    // The location is checked only when internet update is off. It is checked before the ticks, so
    // with both faults only the location warning appears.
    if (!values.internetUpdate && !holdsInfoFile(values.alternateLocation)) {
        show(QStringLiteral("This Alternate File Location does not point to a valid location for Quelt Varnex Data "
                            "Files."),
             MsgType::Warning);
        return OkCheck::BadAlternateLocation;
    }
    if (!anyChecked()) {
        show(kNoSourceMessage, MsgType::Warning);
        return OkCheck::NoSourceChecked;
    }
    return OkCheck::Ok;
}

int UpdateSettingsModel::portNumber(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // Spaces are trimmed. Text that is not a whole number, such as "" or "80a", gives 80; " 8080 "
    // gives 8080.
    return ok ? port : 80;
}

void UpdateSettingsModel::accept(TDateTime now) {
    (void)now;
    using namespace updatesettings;
    UpdateSettings* s = m_context.settings;
    if (!s)
        return;
    const UpdateSettingsValues& v = values;
    s->writeBool(kSection, QStringLiteral("Latest Release Candidate"), v.releaseCandidate);
    s->writeBool(kSection, kInternetUpdate.name, v.internetUpdate);
    s->writeString(kSection, kAlternateFileLocation.name, v.alternateLocation);
    s->writeBool(kSection, kAutoConfigure.name, v.autoConfigure);
    s->writeString(kSection, kProxyServer.name, v.proxyServer);
    s->writeInteger(kSection, kProxyPort.name, portNumber(v.proxyPort));
    for (int i = 0; i < 7; ++i)
        s->writeBool(kAutoUpdate, weekday(i), v.weekdays[i]);
    // Only the fraction of a day is stored: an updateTime of 45000.75 is written as 0.75, that is
    // 18:00.
    s->writeFloat(kAutoUpdate, QStringLiteral("Auto Update Time"), v.updateTime - std::floor(v.updateTime));
    s->writeBool(kAutoUpdate, QStringLiteral("Prompt First"), v.promptFirst);
    s->writeString(kUserData, QStringLiteral("Update Connection"),
                   v.internetUpdate ? QStringLiteral("Internet") : QStringLiteral("Gateway"));
    // Runs on every OK, keeping as many logs as the stored maximum allows.
    PruneUpdateLogs(m_context.appDataDir, s->readInteger(kSection, kMaxLogFiles.name, kMaxLogFiles.fallback));
    const bool updatesShown = !s->readBool(kSection, QStringLiteral("Network Stored Data"), false);
    // The list is saved only when the settings do not mark the data as network-stored and it has
    // nodes. An empty list leaves the old file untouched.
    if (updatesShown && m_list.GetCount() > 0) {
        const QString folder = toNativePath(m_context.dataSourcesDir);
        // The data-sources folder may not exist yet; SaveToFile needs it first.
        QDir().mkpath(folder);
        m_list.SaveToFile(fileIn(folder, kListName), QStringLiteral("1.0"));
    }
}

ProxyCredentials UpdateSettingsModel::storedCredentials() const {
    // Without an engine the credentials are empty.
    if (m_context.engine)
        return m_context.engine->storedProxyCredentials();
    return ProxyCredentials();
}

void UpdateSettingsModel::saveCredentials(const ProxyCredentials& credentials) {
    using namespace updatesettings;
    if (!m_context.settings)
        return;
    // Both parts pass through EncryptStoredText before they are written.
    m_context.settings->writeString(kSection, kProxyUserName.name, EncryptStoredText(credentials.user));
    m_context.settings->writeString(kSection, kProxyPassword.name, EncryptStoredText(credentials.password));
}

void UpdateSettingsModel::cancel() {
    // Writes back the credentials read at load, undoing any saveCredentials made while the dialog
    // was open.
    saveCredentials(m_openingCredentials);
}

bool UpdateSettingsModel::testFetch(const HttpProxySetting& proxy) {
    if (!m_context.engine)
        return false;
    // A test of its own: the stored credentials are offered again at the first challenge.
    m_context.engine->BeginRun();
    THttpClient& http = m_context.engine->http();
    const HttpProxySetting before = http.proxy();
    const bool ok = FetchCatalogListTest(http, proxy, m_context.updateBaseUrl, m_context.tempDir, m_context.busy);
    // The client's earlier proxy is restored, so the tested proxy stays only in the dialog.
    http.setProxy(before);
    return ok;
}

bool UpdateSettingsModel::autoConfigureTest() {
    HttpProxySetting proxy;
    // Preconfigured mode with port 80; the message tells the outcome either way.
    proxy.mode = HttpProxySetting::Preconfigured;
    proxy.port = 80;
    const bool ok = testFetch(proxy);
    show(ok ? kAutoConfigured : kAutoConfigureFailed, ok ? MsgType::Information : MsgType::Error);
    return ok;
}

bool UpdateSettingsModel::connectionTest(const QString& server, const QString& port) {
    HttpProxySetting proxy;
    proxy.mode = HttpProxySetting::Manual;
    proxy.server = server.trimmed();
    // The server is trimmed and the port goes through portNumber, so a blank port tests port 80.
    proxy.port = portNumber(port);
    const bool ok = testFetch(proxy);
    show(ok ? kTestSucceeded : kTestFailed, ok ? MsgType::Information : MsgType::Error);
    return ok;
}

std::optional<QString> UpdateSettingsModel::subscriptionManifest(TDCTreeNode* source) {
    const auto folder = sourceFolder(source);
    if (!folder)
        return std::nullopt;
    const QString manifest = fileIn(*folder, kManifest);
    // An existing manifest is returned as is, without fetching.
    if (QFileInfo::exists(manifest))
        return manifest;
    if (m_context.networkData) {
        show(QStringLiteral("A valid catalog file could not be found for ") + groupCaption(source) +
                 QStringLiteral(" - ") + source->Text() + QStringLiteral("?"),
             MsgType::Warning);
        return std::nullopt;
    }
    QDir().mkpath(*folder);
    // A reported success is not enough: the manifest must also exist afterwards.
    if (!fetchManifest(source, false) || !QFileInfo::exists(fileIn(*folder, kManifest))) {
        show(QStringLiteral("A valid catalog file could not be downloaded for ") + groupCaption(source) +
                 QStringLiteral(" - ") + source->Text() + QStringLiteral("?"),
             MsgType::Warning);
        return std::nullopt;
    }
    // Looked up again, so the caller gets the name under which the fetched file was actually
    // stored.
    return fileIn(*folder, kManifest);
}

QString UpdateSettingsModel::subscriptionsCaption(TDCTreeNode* source) const {
    // Absolute indexes above 4 get the plain caption; the others get " Tessels" inserted.
    if (source->GetAbsoluteIndex() > 4)
        return source->Text() + QStringLiteral(" - File Subcriptions...");
    return source->Text() + QStringLiteral(" Tessels - File Subcriptions...");
}

bool UpdateSettingsModel::retiredByDateAllowed(const TDCTreeNode* source) {
    // False for a null node and for the one source named here; true for every other source.
    return source && source->Text() != QLatin1String("Worldwide Product Data Sheets");
}

bool UpdateSettingsModel::loadSubscriptions(TQueltTree& tree, const QString& manifest) {
    tree.Items().Clear();
    const TreeFileResult loaded = tree.LoadFromFile(manifest);
    if (!loaded.ok()) {
        tree.Items().Clear();
        // Same rule as load(): only a damaged manifest goes, and never from shared data.
        const bool damaged =
            loaded.status == TreeFileStatus::ZipTestFailed || loaded.status == TreeFileStatus::StreamError;
        if (damaged && !m_context.networkData)
            QFile::remove(manifest);
        return false;
    }
    tree.FullCollapse();
    // Collapsed first, then the ticks are taken from the manifest's records.
    SubscriptionRules::takeTicks(tree);
    return true;
}

bool UpdateSettingsModel::saveSubscriptions(TQueltTree& tree, const QString& manifest) {
    // The ticks go back and subscriptionsChanged is set before the save check. Shared or empty
    // trees therefore still mark a change and return false.
    SubscriptionRules::giveTicks(tree);
    subscriptionsChanged = true;
    tree.FullCollapse();
    if (m_context.networkData || tree.GetCount() == 0)
        return false;
    return tree.SaveToFile(manifest, QStringLiteral("1.0"));
}

} // namespace vx::viewer
