#include "GatewayUpdateRun.h"

#include "GatewayStats.h"
#include "PackageComments.h"
#include "gateway/Log.h"

#include "BuildSettings.h"
#include "catalog/PackageComment.h"
#include "catalog/TreeStream.h"
#include "common/KVIniFiles.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/PlainZip.h"
#include "platform/Signature.h"
#include "platform/WorkFolders.h"
#include "platform/ZipArchive.h"
#include "update/DataSources.h"
#include "update/FolderListing.h"
#include "update/LogNodes.h"
#include "update/StagedTreeWrites.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateRunFiles.h"
#include "update/UpdateSettingNames.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <tuple>
#include <utility>

#include <sys/stat.h>

namespace vx::gateway {

const QString kGatewayStaged = QStringLiteral("staged");
const QString kGatewayComponent = QStringLiteral("component");
const QString kGatewayInstall = QStringLiteral("install");
const QString kGatewayInstallMove = QStringLiteral("install-move");
const QString kGatewayLogSaved = QStringLiteral("log-saved");

namespace {

const QString kUpdate = QStringLiteral("Update");
const QString kApplication = QStringLiteral("Application");
const QString kInfoSection = QStringLiteral("Application 7.0");
const QString kUnsuccessful = QStringLiteral("Download was unsuccessful");
const QString kBaseVersion = QStringLiteral("7.0.0.0");
const QString kStoppedCaption = QStringLiteral("Update stopped: the update server cannot be reached.");
constexpr TDateTime kEarliestDate = 36161.0;
// The index member is a search text read once per data sheet: the fastest level packs it within
// about one per cent of the highest.
constexpr int kIndexMemberLevel = 1;
// How long a loop over a manifest's items may keep the event loop waiting.
constexpr qint64 kMessagesEveryMs = 5;
// Fetched packages being indexed and staged at once, each on a worker of its own.
constexpr size_t kPackagesInFlight = 2;

bool newerVersion(const QString& a, const QString& b) {
    try {
        return CompareVersions(a, b) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

bool carriesErrorMark(const TDCTreeNode* node) {
    return node->HasOwnFont() && node->GetFont().Color == kLogErrorColor;
}

// The leaves' ids of a list in tree order, each followed by "|".
QString leafIds(const TQueltTree& tree) {
    QString ids;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        if (!n->GetFirstChild())
            ids += recordId(n) + QLatin1Char('|');
    return ids;
}

// loadTree that keeps the file's tree stream, to tell whether a tree to be saved is the same.
bool loadTreeKeepingStream(TQueltTree& tree, const QString& path, QByteArray& stream) {
    try {
        return readTreeFileBytes(path, stream).ok() && tree.LoadFromStream(stream).ok;
    } catch (const std::exception&) {
        return false;
    }
}

// The tree stream of a manifest without one run's decisions (`Download`, `Action`): two manifests
// with the same such stream describe the same catalogue and the same subscriptions.
QByteArray streamWithoutDecisions(TQueltTree& tree) {
    QList<std::pair<bool, QString>> kept;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        if (TQueltTreeNode* q = AsQuelt(n)) {
            kept.emplace_back(q->Download, std::exchange(q->Action, QString()));
            q->Download = false;
        }
    const QByteArray stream = tree.SaveToStream();
    qsizetype i = 0;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        if (TQueltTreeNode* q = AsQuelt(n))
            std::tie(q->Download, q->Action) = std::move(kept[i++]);
    return stream;
}

} // namespace

std::optional<QString> normalisedPackageName(const QString& fileName, const QString& recordId) {
    bool ok = false;
    const int id = recordId.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    return (id > 6 ? base.toUpper() : base.toLower()) + QStringLiteral(".KV");
}

GatewayUpdateRun::GatewayUpdateRun(const GatewayContext& context, GatewayRunHost* host)
    : m_context(context), m_host(host ? host : &m_defaultHost),
      m_engine(std::make_unique<TUpdateEngine>(context.engine, UpdateProfile::gatewayProfile())),
      m_stagedWrites(std::make_unique<StagedTreeWrites>([](const StagedTreeWrites::Result& r) {
          qCWarning(lcGateway) << "cannot stage the manifest" << r.path << r.error;
      })) {
    m_engine->setLog(&m_log);
    m_engine->checkpoint = [this](const QString& point) { checkpoint(point); };
    m_catalogs.SetCheckBoxesType(ctAll);
    LoadCatalogs();
}

GatewayUpdateRun::~GatewayUpdateRun() = default;

int GatewayUpdateRun::maxLogFiles() const {
    return settings() ? settings()->readInteger(kUpdate, updatesettings::kMaxLogFiles.name,
                                                updatesettings::kMaxLogFiles.fallback)
                      : updatesettings::kMaxLogFiles.fallback;
}

bool GatewayUpdateRun::LoadCatalogs() {
    m_catalogs.Items().Clear();
    const QString path = placedFile(m_context.engine.dataSourcesDir, QStringLiteral("Catalogs.dat"));
    if (isRegularFile(path) && loadTree(m_catalogs, path))
        return true;
    m_catalogs.Items().Clear();
    return false;
}

void GatewayUpdateRun::checkpoint(const QString& point) {
    if (m_observer)
        m_observer(point);
}

void GatewayUpdateRun::failWhenNotCancelled() {
    if (!m_engine->cancelled())
        m_failed = true;
}

QString GatewayUpdateRun::stagingFile(const QString& name) const {
    return toNativeFolder(m_context.engine.tempDir) + name;
}

QString GatewayUpdateRun::statsUrl() const {
    if (!m_context.statsUrl.isEmpty())
        return m_context.statsUrl;
    return QStringLiteral("http://") + QString::fromLatin1(StatisticsServerHost) + QStringLiteral("/tavro/tavrou.dll");
}

void GatewayUpdateRun::selectLogNode(TDCTreeNode* node) {
    m_log.SetSelected(node);
    m_host->logNodeSelected(node);
}

TDCTreeNode* GatewayUpdateRun::addLogChild(TDCTreeNode* parent, const QString& caption, const QString& action,
                                           int image) {
    return addLogNode(m_log, parent, caption, action, image);
}

void GatewayUpdateRun::BeginLog(TDateTime start) {
    m_start = start;
    m_log.Items().Clear();
    m_engine->setCurrentNode(nullptr);
    selectLogNode(addLogChild(nullptr,
                              QStringLiteral(" Update started on ") + FormatDateText(kLogRunDateFormat, true, start),
                              QString(), kLogImageRun));
}

void GatewayUpdateRun::ConfigureGatewayProxy() {
    m_engine->ConfigureUpdateLocation();
}

bool GatewayUpdateRun::GatewayFetchCatalogManifest(const QString& localFolder) {
    return m_engine->FetchSourceManifest(localFolder);
}

bool GatewayUpdateRun::RunGatewayUpdate() {
    TUpdateEngine& e = *m_engine;
    e.BeginRun();
    m_failed = false;
    m_requested = 0;
    m_staged = 0;
    m_indexNs = 0;
    m_indexStamp = ZipStamp::of(QDateTime::currentDateTime());
    // The last run's comment store; what its writes reported is not this run's.
    m_stagedWrites->finish();
    m_comments = PackageComments(m_context.engine.appDataDir.isEmpty() ? QString()
                                                                       : toNativeFolder(m_context.engine.appDataDir) +
                                                                             QStringLiteral("Package Comments.txt"));
    e.setLogStatus(m_host->logStatus());
    const QString staging = toNativePath(m_context.engine.tempDir);
    QDir().mkpath(staging);
    emptyFolderNoFollow(staging);
    RemoveStagedUpdateFiles(m_context.engine.dataSourcesDir, QString());
    e.ProcessMessages();
    try {
        ConfigureGatewayProxy();
        if (e.location().isEmpty()) {
            addLogChild(nullptr, QStringLiteral("Update is not configured?"),
                        QStringLiteral("Update Aborted ") + FormatDateText(kLogRunDateFormat, true, Now()),
                        kLogImageNotAvailable);
            m_failed = true;
            return false;
        }
        e.listChanged = UpdateGatewayCatalogList();
        e.updaterFetched = ProcessGatewayInfoFile();
        // The statistics go even after a cancel, through a client of their own: their errors
        // never mark the log nor end the run.
        m_statsClient = e.sideClient();
        m_statsUnreachable = false;
        try {
            if (settings()) {
                SendGatewayStats(*m_statsClient, statsUrl(), m_context.engine.dataSourcesDir, *settings(), Now(),
                                 &m_statsUnreachable);
            }
        } catch (const std::exception& ex) {
            qCWarning(lcGateway) << "gateway statistics:" << ex.what();
        }
        UpdateGatewayCatalogs();
        RotateUpdateLogs(m_context.engine.appDataDir, maxLogFiles(), QStringLiteral("*.pbl"));
        if (e.serverUnreachable() && !e.cancelled()) {
            TDCTreeNode* stopped = addLogChild(nullptr, kStoppedCaption, QString(), kLogErrorImage);
            markLogNodeFailed(stopped, e.lastFailure());
            selectLogNode(stopped);
            m_failed = true;
        }
        setLogNodeAction(m_log.Items().GetFirstNode(), bytesTransferredText(e.bytesTransferred()));
    } catch (const std::exception& ex) {
        qCWarning(lcGateway) << "run ended early:" << ex.what();
        m_failed = true;
    }
    // A failure that a later success of another file does not excuse stays in the log.
    for (TDCTreeNode* n = m_log.Items().GetFirstNode(); n; n = n->GetNext())
        if (carriesErrorMark(n))
            m_failed = true;
    return !m_failed;
}

bool GatewayUpdateRun::UpdateGatewayCatalogList() {
    TUpdateEngine& e = *m_engine;
    const QString fetched = stagingFile(QStringLiteral("Catalogs.dat"));
    TQueltTree server;
    bool loaded = false;
    if (!e.FetchTreeFile(e.location() + QStringLiteral("catalogs.dat"), fetched, server, &loaded) || !loaded) {
        // A run that could not fetch the list reached no update location: it says so and fails.
        if (!e.cancelled()) {
            TDCTreeNode* node = addLogChild(nullptr, QStringLiteral("Catalogs.dat"),
                                            QStringLiteral("Unable to download the data source list!"), kLogErrorImage);
            markLogNodeFailed(node, e.lastFailure());
            selectLogNode(node);
        }
        failWhenNotCancelled();
        return false;
    }
    TQueltTree installed;
    QByteArray installedStream;
    const QString installedPath = placedFile(m_context.engine.dataSourcesDir, QStringLiteral("Catalogs.DAT"));
    if (isRegularFile(installedPath) && !loadTreeKeepingStream(installed, installedPath, installedStream))
        installedStream.clear();
    const QString L = leafIds(installed);
    QHash<QString, TDCTreeNode*> installedLeaves;
    for (TDCTreeNode* n = installed.Items().GetLastNode(); n; n = n->GetPrev())
        if (!n->GetFirstChild())
            installedLeaves.insert(recordId(n), n); // the first in tree order wins
    server.SetCheckBoxesType(ctAll);
    for (TDCTreeNode* n = server.Items().GetFirstNode(); n; n = n->GetNext()) {
        n->SetNodeType(ntCheckBox);
        n->SetState(cbUnchecked);
        TQueltTreeNode* q = AsQuelt(n);
        if (!q || n->GetFirstChild())
            continue;
        const TDCTreeNode* twin = installedLeaves.value(q->Record_ID);
        const TQueltTreeNode* t = AsQuelt(twin);
        if (t && twin->GetChecked()) {
            n->SetState(cbChecked);
            q->Last_Modified = Today();
            q->Discontinued = t->Discontinued;
            q->Discontinued_Date = t->Discontinued_Date;
        }
    }
    // A merged list the installed one already holds (a second run on one day) is not staged again.
    const QByteArray stream = server.SaveToStream();
    QString error;
    if (stream != installedStream &&
        !writeTreeFileBytes(toNativeFolder(m_context.engine.dataSourcesDir) + QStringLiteral("Catalogs.~dat"), stream,
                            QStringLiteral("1.0"), &error))
        qCWarning(lcGateway) << "cannot stage the data-source list:" << error;
    return leafIds(server) != L;
}

TDCTreeNode* GatewayUpdateRun::componentNode(const QString& caption, const QString& action, int image) {
    TDCTreeNode* node = addLogChild(m_log.Items().GetFirstNode(), caption, action, image);
    selectLogNode(node);
    node->Collapse(true);
    m_engine->Wait(250);
    return node;
}

bool GatewayUpdateRun::fetchComponent(const QString& serverName, const QString& finalPath, ProgressSink* label) {
    if (!m_engine->FetchAndPlace(serverName, finalPath, label))
        return false;
    checkpoint(kGatewayComponent);
    return true;
}

bool GatewayUpdateRun::fetchSignedProgram(const QString& serverName, const QString& finalPath) {
    TUpdateEngine& e = *m_engine;
    const QString exe = stagingFile(QFileInfo(finalPath).fileName());
    const QString sig = signatureFileName(exe);
    const QString key =
        m_context.updaterPublicKeyHex.isEmpty() ? QString::fromLatin1(SigningPublicKey) : m_context.updaterPublicKeyHex;
    bool ok = e.FetchFile(e.location() + serverName, exe, m_host->logStatus()) &&
              e.FetchFile(e.location() + signatureFileName(serverName), sig, m_host->logStatus());
    // A program is mirrored only with a signature of the publisher's key.
    if (ok && verifyFileSignature(exe, key) != SignatureCheck::Valid) {
        qCWarning(lcGateway) << serverName << "does not verify; not mirrored";
        ok = false;
    }
    if (ok) {
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        // The signature first: a Viewer copying in between refuses the pair instead of taking a
        // program with a signature not its own.
        ok = atomicReplace(sig, signatureFileName(finalPath)) && atomicReplace(exe, finalPath);
    }
    QFile::remove(exe);
    QFile::remove(sig);
    if (ok)
        checkpoint(kGatewayComponent);
    return ok;
}

bool GatewayUpdateRun::ProcessGatewayInfoFile() {
    TUpdateEngine& e = *m_engine;
    UpdateSettings* s = settings();
    const QString data = toNativeFolder(m_context.engine.dataSourcesDir);
    e.Wait(500);
    const QString infoPath = stagingFile(QStringLiteral("Info.Tavro"));
    if (!e.FetchFile(e.location() + QStringLiteral("info.tavro"), infoPath)) {
        failWhenNotCancelled();
        return false;
    }
    bool result = false;
    auto readSetting = [&](const QString& section, const QString& name, const QString& fallback) {
        return s ? s->readString(section, name, fallback) : fallback;
    };
    try {
        TKVIniFile info(infoPath);
        const QString own = e.ownVersion();

        // The gateway's own updater.
        const QString gatewayVersion = info.ReadString(kInfoSection, QStringLiteral("Varnex Gateway"), kBaseVersion);
        if (newerVersion(gatewayVersion, own)) {
            TDCTreeNode* node =
                componentNode(QStringLiteral("Quelt Varnex Gateway Updater version ") + gatewayVersion,
                              QStringLiteral("Gateway Updater - Version ") + gatewayVersion, kLogImageUpdater);
            if (fetchSignedProgram(QStringLiteral("tavrogatewayupdater.exe"),
                                   data + QStringLiteral("TavroGatewayUpdater.exe"))) {
                result = true;
            } else {
                info.WriteString(kInfoSection, QStringLiteral("Varnex Gateway"), own);
                info.WriteString(kApplication, QStringLiteral("Varnex Gateway"), programProductVersion());
                setLogNodeAction(node, kUnsuccessful);
                failWhenNotCancelled();
            }
        }

        // The Viewers' updater.
        const QString localUpdater = isRegularFile(placedFile(data, QStringLiteral("TavroUpdater.exe")))
                                         ? readSetting(kApplication, QStringLiteral("Varnex"), kBaseVersion)
                                         : kBaseVersion;
        const QString serverUpdater = info.ReadString(kInfoSection, QStringLiteral("Varnex"), kBaseVersion);
        if (!e.cancelled() && newerVersion(serverUpdater, localUpdater)) {
            TDCTreeNode* node =
                componentNode(QStringLiteral("Quelt Varnex Updater version ") + serverUpdater,
                              QStringLiteral("Varnex Updater - Version ") + serverUpdater, kLogImageUpdater);
            if (fetchSignedProgram(QStringLiteral("tavroupdater.exe"),
                                   placedFile(data, QStringLiteral("TavroUpdater.exe")))) {
                if (s)
                    s->writeString(kApplication, QStringLiteral("Varnex"), serverUpdater);
            } else {
                info.WriteString(kInfoSection, QStringLiteral("Varnex"), localUpdater);
                info.WriteString(kApplication, QStringLiteral("Varnex"),
                                 readSetting(kApplication, QStringLiteral("Varnex"), QStringLiteral("7.0")));
                setLogNodeAction(node, kUnsuccessful);
                failWhenNotCancelled();
            }
        }

        // The help archive; versions compare part by part ("7.0.0.10" is above "7.0.0.9").
        const QString helpPath = placedFile(data, QStringLiteral("Tavro_Help.KV"));
        const QString localHelp = isRegularFile(helpPath)
                                      ? readSetting(kApplication, QStringLiteral("Help Version"), kBaseVersion)
                                      : kBaseVersion;
        const QString serverHelp = info.ReadString(kInfoSection, QStringLiteral("Varnex Help"), kBaseVersion);
        if (!e.cancelled() && newerVersion(serverHelp, localHelp)) {
            TDCTreeNode* node = componentNode(
                QStringLiteral("Quelt Varnex Help version ") + serverHelp,
                localHelp == kBaseVersion
                    ? QStringLiteral("Varnex Help Document was missing.  Downloaded Version ") + serverHelp
                    : QStringLiteral("Updated from version ") + localHelp + QStringLiteral(" to Version ") + serverHelp,
                kLogImageHelp);
            if (fetchComponent(QStringLiteral("tavro_help.kv"), helpPath, m_host->logStatus())) {
                if (s)
                    s->writeString(kApplication, QStringLiteral("Help Version"), serverHelp);
            } else {
                info.WriteString(kInfoSection, QStringLiteral("Varnex Help"), localHelp);
                info.WriteString(kApplication, QStringLiteral("Varnex Help"),
                                 readSetting(kApplication, QStringLiteral("Help Version"), kBaseVersion));
                setLogNodeAction(node, kUnsuccessful);
                failWhenNotCancelled();
            }
        }

        // The price list.
        const QString pricePath = placedFile(data, QStringLiteral("IPL.KV"));
        const qint32 localPrices =
            isRegularFile(pricePath)
                ? (s ? s->readInteger(QStringLiteral("Internet Pricing"), QStringLiteral("File Version"), 495) : 495)
                : 0;
        const qint32 serverPrices = info.ReadInteger(kInfoSection, QStringLiteral("Internet Price List"), 495);
        if (!e.cancelled() && localPrices < serverPrices) {
            TDCTreeNode* node = componentNode(
                QStringLiteral("Internet Price List Updated"),
                localPrices == 0 ? QStringLiteral("Internet Priice List file was missing.  Downloaded Version ") +
                                       QString::number(serverPrices)
                                 : QStringLiteral("Updated from version ") + QString::number(localPrices) +
                                       QStringLiteral(" to version ") + QString::number(serverPrices),
                kLogImagePriceList);
            if (fetchComponent(QStringLiteral("ipl.kv"), pricePath, m_host->logStatus())) {
                if (s)
                    s->writeInteger(QStringLiteral("Internet Pricing"), QStringLiteral("File Version"), serverPrices);
            } else {
                info.WriteInteger(kInfoSection, QStringLiteral("Internet Price List"), localPrices);
                info.WriteInteger(kApplication, QStringLiteral("Internet Price List"), localPrices);
                setLogNodeAction(node, kUnsuccessful);
                failWhenNotCancelled();
            }
        }

        // The spelling dictionary, only when missing.
        const QString dictionary = placedFile(data, QStringLiteral("american.adm"));
        if (!e.cancelled() && !isRegularFile(dictionary) &&
            !fetchComponent(QStringLiteral("american.adm"), dictionary, m_host->logStatus()))
            failWhenNotCancelled();

        // The driver's flag survives the server's copy of the file.
        std::optional<bool> problem = m_configurationProblem;
        const QString installedInfo = placedFile(data, QStringLiteral("Info.Tavro"));
        if (!problem && isRegularFile(installedInfo)) {
            TKVIniFile installed(installedInfo);
            if (installed.ValueExists(kInfoSection, QStringLiteral("Configuration Problem")))
                problem = installed.ReadBool(kInfoSection, QStringLiteral("Configuration Problem"), false);
        }
        if (problem)
            info.WriteBool(kInfoSection, QStringLiteral("Configuration Problem"), *problem);
        info.SetEncrypted(true);
        info.UpdateFile();
        QString error;
        if (atomicReplace(infoPath, installedInfo, &error))
            checkpoint(kGatewayComponent);
        else
            qCWarning(lcGateway) << "cannot place the information file:" << error;
    } catch (const std::exception& ex) {
        qCWarning(lcGateway) << "information step:" << ex.what();
        failWhenNotCancelled();
    }
    return result;
}

void GatewayUpdateRun::UpdateGatewayCatalogs() {
    // Groups are never processed as sources.
    for (TDCTreeNode* n = m_catalogs.Items().GetFirstNode(); n; n = n->GetNext())
        if (n->GetFirstChild())
            n->SetState(cbUnchecked);
    m_engine->ProcessMessages();
    TDCTreeNode* logRoot = m_log.Items().GetFirstNode();
    QSet<QString> taken; // a source listed twice is mirrored once
    for (TDCTreeNode* n = m_catalogs.Items().GetFirstNode(); n; n = n->GetNext()) {
        if (m_engine->cancelled() || n->GetFirstChild() || !n->GetChecked())
            continue;
        if (const TQueltTreeNode* q = AsQuelt(n); q && !takeSourceOnce(taken, q->Filename))
            continue;
        processSource(n, logRoot);
    }
    downloadSelected();
    // Nothing staged may be left in writing (the install step follows).
    m_stagedWrites->finish();
    // Written while the run ends.
    m_stagedWrites->run([this] {
        QString error;
        if (!m_comments.save(&error))
            qCWarning(lcGateway) << "cannot keep the package comments:" << error;
    });
}

void GatewayUpdateRun::processSource(TDCTreeNode* sourceNode, TDCTreeNode* logRoot) {
    TUpdateEngine& e = *m_engine;
    TQueltTreeNode* source = AsQuelt(sourceNode);
    if (!source)
        return;
    emptyFolderNoFollow(toNativePath(m_context.engine.tempDir));
    const QString display = sourceFolderName(source->Filename).remove(QLatin1Char('\\'));
    TDCTreeNode* logNode = addLogChild(logRoot, display, QString(), -1);
    selectLogNode(logNode);
    e.ProcessMessages();
    const bool keepRetired = source->Discontinued;
    const TDateTime keepSince = DateOf(source->Discontinued_Date);
    const std::optional<QString> folder = checkedJoin(m_context.engine.dataSourcesDir, display);
    if (!folder) {
        qCWarning(lcGateway) << "refused data-source folder" << source->Filename;
        setLogNodeAction(logNode, QStringLiteral("Refused folder name"));
        source->Last_Modified = Today();
        return;
    }
    if (!QFileInfo(*folder).isDir())
        QDir().mkpath(*folder);
    const QString F = *folder + QLatin1Char('/');
    const QString serverFolder = serverFolderByRecordId(source->Record_ID).value_or(source->Filename);
    e.setCurrentServerFolder(serverFolder);

    TQueltTree fresh;
    fresh.SetCheckBoxesType(ctAll);
    bool freshLoaded = false;
    if (!e.FetchTreeFile(e.location() + serverFolder + QStringLiteral("catalog.man"),
                         F + QStringLiteral("Catalog.~man"), fresh, &freshLoaded)) {
        setLogNodeAction(logNode, QStringLiteral("Unable to download the catlog file!"));
        logNode->SetImageIndex(kLogImageNotAvailable);
        logNode->SetSelectedIndex(kLogImageNotAvailable);
        selectLogNode(logNode);
        failWhenNotCancelled();
        source->Last_Modified = Today();
        return;
    }

    QList<QPair<QString, QString>> refused; // caption, name
    QByteArray installedStream;             // the installed manifest's tree stream
    TQueltTree old;
    bool fetchesAny = false;
    try {
        if (!freshLoaded)
            throw std::runtime_error("the fetched manifest does not load");
        QSet<QString> unsubscribed;
        const QString installed = placedFile(F, QStringLiteral("Catalog.man"));
        if (isRegularFile(installed) && loadTreeKeepingStream(old, installed, installedStream)) {
            for (TDCTreeNode* n = old.Items().GetFirstNode(); n; n = n->GetNext())
                if (const TQueltTreeNode* q = AsQuelt(n); q && !q->Subscribe_To)
                    unsubscribed.insert(q->Record_ID);
        } else {
            old.Items().Clear();
            installedStream.clear();
        }
        fresh.SetAutoCheck(true);
        // From the last node to the first: a folder is reached after its children and overrides them.
        for (TDCTreeNode* n = fresh.Items().GetLastNode(); n; n = n->GetPrev()) {
            TQueltTreeNode* q = AsQuelt(n);
            if (!q)
                continue;
            q->Download = false;
            // Whole ids: "12" is not unsubscribed by "123".
            q->Subscribe_To = !unsubscribed.contains(q->Record_ID);
            if (q->Last_Modified < kEarliestDate)
                q->Last_Modified = kEarliestDate;
            if (q->Discontinued && q->Discontinued_Date < kEarliestDate)
                q->Discontinued_Date = kEarliestDate;
            if (q->Discontinued && (!keepRetired || q->Discontinued_Date < keepSince))
                q->Subscribe_To = false;
            if (n->GetFirstChild()) {
                if (!q->Subscribe_To) {
                    for (TDCTreeNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) {
                        if (TQueltTreeNode* cq = AsQuelt(c))
                            cq->Subscribe_To = false;
                        c->SetState(cbUnchecked);
                    }
                }
            } else {
                n->SetNodeType(ntCheckBox);
                n->SetState(q->Subscribe_To ? cbChecked : cbUnchecked);
            }
        }

        const QMultiHash<QString, TDCTreeNode*> oldIndex = indexByRecordId(old);
        if (ProgressSink* bar = m_host->logProgress()) {
            bar->setText(QStringLiteral("Checking Files..."));
            bar->setTotal(fresh.GetCount());
            bar->setPosition(1);
            bar->setBarVisible(true);
        }
        const FolderListing onDisk(F);
        int position = 1;
        // The log window and a cancel are served at least every few milliseconds, not once per
        // item: a source has thousands, and a pass through the event loop costs more than a
        // decision.
        QElapsedTimer sinceMessages;
        sinceMessages.start();
        for (TDCTreeNode* n = fresh.Items().GetLastNode(); n; n = n->GetPrev()) {
            TQueltTreeNode* q = AsQuelt(n);
            if (e.cancelled() || n->GetFirstChild() || !q || !q->Subscribe_To)
                continue;
            if (ProgressSink* bar = m_host->logProgress())
                bar->setPosition(++position);
            if (!isSafeName(q->Filename)) {
                qCWarning(lcGateway) << "refused package name" << q->Filename << "in" << display;
                refused << qMakePair(n->Text(), q->Filename);
                continue;
            }
            struct stat info {};
            if (const std::optional<QString> name = onDisk.find(q->Filename, &info)) {
                const QString P = F + *name;
                int oldVersion = 0;
                const QList<TDCTreeNode*> olds = oldIndex.values(q->Record_ID);
                if (!olds.isEmpty()) {
                    const TQueltTreeNode* o = AsQuelt(olds.last()); // the first in tree order
                    oldVersion = o->Version;
                    if (m_comments.comment(P, info) != packageCommentText(o->Last_Modified, o->Version)) {
                        q->Download = true;
                        q->Action = QStringLiteral("File Version/Date Timestamp different that current file ") +
                                    QString::number(q->Version) + QLatin1Char(' ');
                    }
                }
                if (oldVersion < q->Version) {
                    q->Download = true;
                    q->Action = QStringLiteral("File Version Update - from ") + QString::number(oldVersion) +
                                QStringLiteral(" to ") + QString::number(q->Version) + QLatin1Char(' ');
                }
            } else {
                q->Download = true;
                q->Action = QStringLiteral("New File - Version ") + QString::number(q->Version) + QLatin1Char(' ');
            }
            fetchesAny = fetchesAny || q->Download;
            if (sinceMessages.hasExpired(kMessagesEveryMs)) {
                e.ProcessMessages();
                sinceMessages.restart();
            }
        }
    } catch (const std::exception& ex) {
        qCWarning(lcGateway) << "deciding" << display << ":" << ex.what();
        failWhenNotCancelled();
    }
    if (ProgressSink* bar = m_host->logProgress()) {
        bar->setBarVisible(false);
        bar->setText(QString());
    }
    // With nothing to fetch, a manifest equal to the installed one apart from the decisions of the
    // run that installed it has nothing new for the Viewers (they make their own decisions):
    // nothing is staged and nothing installed. The second pass fetches only through a staged
    // manifest, so one is staged whenever a package is to be fetched.
    const QString staged = F + QStringLiteral("Catalog.~man");
    const QByteArray stream = fresh.SaveToStream();
    const bool sameAsInstalled =
        !fetchesAny && !installedStream.isEmpty() &&
        (stream == installedStream || streamWithoutDecisions(fresh) == streamWithoutDecisions(old));
    if (!sameAsInstalled || !QFile::remove(staged))
        // Packed and written while the next source's manifest and then the packages are in
        // transfer; the second pass reads it back from memory.
        m_stagedWrites->write(staged, stream, QStringLiteral("1.0"), true);
    for (TDCTreeNode* n = fresh.Items().GetLastNode(); n;) {
        TDCTreeNode* prev = n->GetPrev();
        const TQueltTreeNode* q = AsQuelt(n);
        if (!n->GetFirstChild() && !(q && q->Download))
            n->Delete();
        n = prev;
    }
    e.ProcessMessages();
    for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n; n = n->GetNextSibling())
        CopyNodeToLog(m_log, n, logNode);
    logNode->Collapse(true);
    logNode->Expand(false);
    m_host->logRecount(countUpdatedFiles(m_log));
    selectLogNode(logNode);
    if (fresh.GetCount() == 0)
        selectLogNode(
            addLogChild(logNode, QStringLiteral("All subscribed to files are current!"), QString(), kLogImageCurrent));
    logRefusedNames(m_log, logNode, refused);
    source->Last_Modified = Today();
}

bool GatewayUpdateRun::loadStagedManifest(TQueltTree& manifest, const QString& path) {
    if (const std::optional<StagedTreeWrites::Result> staged = m_stagedWrites->written(path); staged && staged->ok) {
        try {
            return manifest.LoadFromStream(staged->stream).ok;
        } catch (const std::exception&) {
            return false;
        }
    }
    return loadTree(manifest, path);
}

struct GatewayUpdateRun::WriteBack {
    int version = -1;
    TDateTime date = kEarliestDate;
};

void GatewayUpdateRun::writeBack(TQueltTree& manifest, const QString& folder, const TDCTreeNode* logNode) {
    const TQueltTreeNode* item = AsQuelt(logNode);
    if (!item)
        return;
    WriteBack found;
    if (const std::optional<QString> P = findInFolder(folder, item->Filename); P && isRegularFile(*P)) {
        if (!testZipFile(*P)) {
            // A package that fails its test is no package: the next run fetches it as new.
            QFile::remove(*P);
        } else {
            // A comment that does not read keeps the package under version 0, so the next run
            // compares it again.
            const QString comment = readZipComment(*P);
            found.version = 0;
            const qsizetype dot = comment.indexOf(QLatin1Char('.'));
            TDateTime date = 0;
            if (dot >= 0 && comment.size() >= 8 &&
                TryEncodeDate(comment.mid(4, 4).toInt(), comment.mid(0, 2).toInt(), comment.mid(2, 2).toInt(), date)) {
                bool ok = false;
                const int version = comment.mid(dot + 1, 3).toInt(&ok);
                found.version = ok ? version : 1;
                found.date = date;
            }
        }
    }
    for (TDCTreeNode* n = manifest.Items().GetLastNode(); n;) {
        TDCTreeNode* prev = n->GetPrev();
        TQueltTreeNode* q = AsQuelt(n);
        if (q) {
            q->Download = false;
            if (q->Record_ID == item->Record_ID) {
                if (found.version < 0) {
                    while (prev && prev->HasAsParent(n))
                        prev = prev->GetPrev();
                    n->Delete();
                } else {
                    q->Last_Modified = found.date;
                    q->Version = found.version;
                }
            }
        }
        n = prev;
    }
}

void GatewayUpdateRun::downloadSelected() {
    TUpdateEngine& e = *m_engine;
    e.ProcessMessages();
    const int total = qMax(1, countUpdatedFiles(m_log));
    if (ProgressSink* bar = m_host->logProgress()) {
        bar->setTotal(total);
        bar->setPosition(0);
        bar->setBarVisible(true);
    }
    int k = 0;
    QString folderPath;
    QString serverFolder;
    TQueltTree manifest;
    bool writtenBack = false;
    // The staged manifest changes only where an entry is written back.
    auto saveManifest = [&] {
        if (folderPath.isEmpty() || !std::exchange(writtenBack, false))
            return;
        QString error;
        if (!manifest.SaveToFile(folderPath + QStringLiteral("Catalog.~man"), QStringLiteral("1.0"), &error))
            qCWarning(lcGateway) << "cannot write back the manifest in" << folderPath << error;
    };
    // stagedKey: the staged package's key, read where it was written.
    auto finish = [&](TDCTreeNode* node, bool ok, const FileKey& stagedKey, const QString& comment) {
        if (ok) {
            // The staged file keeps its inode, size and time when the install step renames it.
            m_comments.remember(stagedKey, comment);
            ++m_staged;
            checkpoint(kGatewayStaged);
            return;
        }
        // A file that arrived but failed its check would otherwise look fetched.
        if (!e.cancelled() && !carriesErrorMark(node))
            markLogNodeFailed(node, kLogCheckFailed);
        writeBack(manifest, folderPath, node);
        writtenBack = true;
    };
    // A fetched package gets its index member and goes under its staged name on a worker while
    // the next ones are in transfer: that work (a new file included) costs more than a transfer,
    // so two workers share it. The run goes on with the packages' results (staged, or written
    // back) in the order they were fetched.
    struct Placing {
        TDCTreeNode* node = nullptr;
        QString download;
        QString staged;
        QString comment;
        FileKey stagedKey;
        std::future<bool> done;
    };
    std::deque<std::unique_ptr<Placing>> placing;
    QThreadPool worker;
    worker.setMaxThreadCount(kPackagesInFlight);
    // Takes the oldest results until at most `keep` packages are still being placed.
    auto settleUntil = [&](size_t keep) {
        while (placing.size() > keep) {
            const std::unique_ptr<Placing> p = std::move(placing.front());
            placing.pop_front();
            const bool ok = p->done.get();
            finish(p->node, ok, p->stagedKey, p->comment);
        }
    };
    auto settle = [&] { settleUntil(0); };
    for (TDCTreeNode* node = m_log.Items().GetFirstNode(); node; node = node->GetNext()) {
        if (!e.cancelled()) {
            markLogNodeActive(node);
            e.setCurrentNode(node);
        }
        const TQueltTreeNode* q = AsQuelt(node);
        if (node->GetLevel() == 1 && node->GetFirstChild()) {
            settle();
            saveManifest();
            manifest.Items().Clear();
            const std::optional<QString> joined = checkedJoin(m_context.engine.dataSourcesDir, node->Text());
            folderPath = joined ? *joined + QLatin1Char('/') : QString();
            const QString folder = node->Text() + QLatin1Char('\\');
            serverFolder = serverFolderByFolderNoCase(folder).value_or(folder);
            e.setCurrentServerFolder(serverFolder);
            if (!folderPath.isEmpty() && !loadStagedManifest(manifest, folderPath + QStringLiteral("Catalog.~man")))
                folderPath.clear(); // nothing staged to write back into
            continue;
        }
        if (node->GetFirstChild() || !q || q->Filename.size() < 7 || folderPath.isEmpty())
            continue;
        if (e.cancelled()) {
            settle();
            if (ProgressSink* bar = m_host->logProgress()) {
                bar->setBarVisible(false);
                bar->setText(QStringLiteral("Canceling the Update..."));
            }
            writeBack(manifest, folderPath, node);
            writtenBack = true;
            continue;
        }
        // The server is gone: the rest is not fetched, says so and is written back.
        if (e.serverUnreachable()) {
            settle();
            markLogNodeFailed(node, kErrNotFetched);
            writeBack(manifest, folderPath, node);
            writtenBack = true;
            continue;
        }
        ++k;
        if (ProgressSink* bar = m_host->logProgress())
            bar->setPosition(k);
        m_host->setDownloadingText(QString::number(k) + QStringLiteral(" of ") + QString::number(total));
        const std::optional<QString> download = checkedJoin(m_context.engine.tempDir, q->Filename);
        const std::optional<QString> staged = checkedJoin(folderPath, stagedPackageName(q->Filename));
        if (!download || !staged) {
            settle();
            finish(node, false, FileKey(), QString());
            continue;
        }
        ++m_requested;
        e.setLogVisible(m_host->logVisible());
        const QString source = e.location() + serverFolder + q->Filename;
        bool viaFile = false;
        std::optional<QByteArray> bytes = e.FetchPackageData(source, m_host->logStatus(), &viaFile);
        if (bytes) {
            // A file listed twice (an item under two folders) is never written by two workers.
            const bool again = std::any_of(placing.cbegin(), placing.cend(), [&](const auto& other) {
                return other->download == *download || other->staged == *staged;
            });
            settleUntil(again ? 0 : kPackagesInFlight - 1);
            Placing* p = placing.emplace_back(std::make_unique<Placing>()).get();
            p->node = node;
            p->download = *download;
            p->staged = *staged;
            auto promise = std::make_shared<std::promise<bool>>();
            p->done = promise->get_future();
            worker.start([this, promise, p, name = q->Filename, data = std::move(*bytes)] {
                bool ok = false;
                try {
                    ok = PlaceFetchedPackage(data, p->download, p->staged, [&](QByteArray& package) {
                        return indexPackage(package, name, &p->comment);
                    });
                    if (ok)
                        p->stagedKey = fileKey(p->staged);
                } catch (const std::exception& ex) {
                    qCWarning(lcGateway) << "cannot stage" << name << ":" << ex.what();
                }
                promise->set_value(ok);
            });
        } else {
            settle();
            // The share, or a package too large to hold: fetched through a file, here.
            QString comment;
            const bool ok =
                viaFile && e.FetchPackage(
                               source, *download, *staged, m_host->logStatus(),
                               [&](QByteArray& package) { return indexPackage(package, q->Filename, &comment); },
                               packageSizeOf(node));
            finish(node, ok, ok ? fileKey(*staged) : FileKey(), comment);
        }
    }
    settle();
    saveManifest();
    if (ProgressSink* bar = m_host->logProgress())
        bar->setBarVisible(false);
    if (TDCTreeNode* last = m_log.Items().GetLastNode())
        selectLogNode(last);
    m_host->setDownloadingText(QString());
}

void GatewayUpdateRun::FinishLog() {
    const QString when = FormatDateText(kLogRunDateFormat, true, Now());
    if (m_engine->cancelled()) {
        selectLogNode(addLogChild(nullptr, QStringLiteral("Update canceled by the user."),
                                  QStringLiteral("Canceled ") + when, kLogImageRun));
        return;
    }
    TDCTreeNode* end = addLogChild(nullptr, QStringLiteral(" Update completed on ") + when,
                                   logNodeAction(m_log.Items().GetFirstNode()), kLogImageRun);
    selectLogNode(end);
    if (ProgressSink* status = m_host->logStatus())
        status->setText(end->Text());
}

QStringList GatewayUpdateRun::ForwardClientStatistics() {
    // A statistics server the gateway's own upload did not reach is not tried again this run.
    if (!settings() || m_statsUnreachable || m_engine->cancelled())
        return {};
    if (!m_statsClient)
        m_statsClient = m_engine->sideClient();
    try {
        return ForwardClientStats(*m_statsClient, statsUrl(), m_context.engine.dataSourcesDir, *settings(), Now());
    } catch (const std::exception& ex) {
        qCWarning(lcGateway) << "client statistics:" << ex.what();
        return {};
    }
}

QString GatewayUpdateRun::SaveLog(QString* error) {
    const QString path = SaveUpdateLog(m_log, m_context.engine.appDataDir, m_start, error);
    if (!path.isEmpty())
        checkpoint(kGatewayLogSaved);
    return path;
}

void GatewayUpdateRun::FinalizeData() {
    m_stagedWrites->finish();
    checkpoint(kGatewayInstall);
    const QString data = toNativeFolder(m_context.engine.dataSourcesDir);
    const QString stagedList = data + QStringLiteral("Catalogs.~dat");
    if (isRegularFile(stagedList)) {
        QString error;
        if (atomicReplace(stagedList, placedFile(data, QStringLiteral("Catalogs.dat")), &error))
            checkpoint(kGatewayInstallMove);
        else
            qCWarning(lcGateway) << "cannot install the data-source list:" << error;
    }
    for (TDCTreeNode* n = m_catalogs.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (!q || n->GetFirstChild())
            continue;
        try {
            installSource(q->Filename, q->Record_ID);
        } catch (const std::exception& ex) {
            qCWarning(lcGateway) << "install of" << q->Filename << ":" << ex.what();
        }
    }
}

bool GatewayUpdateRun::indexPackage(QByteArray& package, const QString& packageName, QString* comment) {
    QElapsedTimer clock;
    clock.start();
    const bool added = addIndexMember(package, packageName, comment);
    m_indexNs += clock.nsecsElapsed();
    return added;
}

bool GatewayUpdateRun::addIndexMember(QByteArray& package, const QString& packageName, QString* comment) {
    // Most packages are plain archives, checked and extended here without libzip; others take the
    // general zip layer.
    PlainZip plain;
    ZipReader zip;
    const bool isPlain = plain.parse(package);
    if (!isPlain && !zip.openData(package))
        return false;
    *comment = isPlain ? plain.comment() : zip.comment();
    QStringList names;
    if (isPlain) {
        for (const PlainZip::Entry& e : plain.entries())
            names << e.name;
    } else {
        names = zip.names();
    }
    for (const QString& name : std::as_const(names))
        if (name.toLower().contains(QStringLiteral(".idx")))
            return true;
    const qsizetype dot = packageName.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot < 0 ? packageName : packageName.left(dot)).toLower();
    const QString htmlName = base + QStringLiteral(".html");
    const std::optional<QByteArray> html = isPlain ? plain.read(plain.indexOf(htmlName)) : zip.read(htmlName);
    QString text;
    if (html) {
        text = fromCp1252(*html);
        HtmlToText(text);
    }
    const QString indexName = base + QStringLiteral(".idx");
    QByteArray indexed;
    if (isPlain) {
        indexed = plain.withMember(indexName, toCp1252(text), kIndexMemberLevel, m_indexStamp);
        if (PlainZip check; !check.parse(indexed))
            indexed.clear();
    }
    QString error;
    if (indexed.isEmpty())
        indexed = zipDataWithMember(package, ZipMember{indexName, toCp1252(text), false, QDateTime()}, &error);
    if (indexed.isEmpty()) {
        qCWarning(lcGateway) << "cannot add the index member to" << packageName << error;
        return false;
    }
    package = indexed;
    return true;
}

void GatewayUpdateRun::installSource(const QString& filename, const QString& recordId) {
    const std::optional<QString> folder = checkedJoin(m_context.engine.dataSourcesDir, sourceFolderName(filename));
    if (!folder || !QFileInfo(*folder).isDir())
        return;
    const QString F = *folder + QLatin1Char('/');
    // One unsorted listing of the folder serves both steps: a source folder holds thousands of
    // packages. Moves go in name order, so that of two names differing only in case the same one
    // lands last as before.
    QStringList staged;
    QSet<QString> packages;
    for (QDirIterator it(F, QDir::Files); it.hasNext();) {
        it.next();
        const QString name = it.fileName();
        if (name.endsWith(QStringLiteral(".~KV"), Qt::CaseInsensitive))
            staged << name;
        else if (name.endsWith(QStringLiteral(".kv"), Qt::CaseInsensitive))
            packages.insert(name);
    }
    staged.sort(Qt::CaseInsensitive);
    // Packages first, the manifest that names them last.
    const FolderListing installed(F);
    for (const QString& name : std::as_const(staged)) {
        const QString plain = name.left(name.size() - 4) + QStringLiteral(".KV");
        const QString finalName = normalisedPackageName(plain, recordId).value_or(plain);
        // Over the installed file whatever its letter case; the renaming below fixes the case.
        const QString target = installed.path(finalName).value_or(F + finalName);
        QString error;
        if (atomicReplace(F + name, target, &error)) {
            packages.insert(QFileInfo(target).fileName());
            checkpoint(kGatewayInstallMove);
        } else {
            qCWarning(lcGateway) << "cannot install" << name << error;
        }
    }
    const QString stagedManifest = F + QStringLiteral("Catalog.~man");
    if (isRegularFile(stagedManifest)) {
        QString error;
        if (atomicReplace(stagedManifest, placedFile(F, QStringLiteral("Catalog.man")), &error))
            checkpoint(kGatewayInstallMove);
        else
            qCWarning(lcGateway) << "cannot install the manifest of" << F << error;
    }
    QList<std::pair<QString, QString>> renames; // name, wanted name
    for (const QString& name : std::as_const(packages))
        if (const std::optional<QString> wanted = normalisedPackageName(name, recordId); wanted && *wanted != name)
            renames.emplace_back(name, *wanted);
    std::sort(renames.begin(), renames.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    for (const auto& [name, wanted] : std::as_const(renames)) {
        // Renamed over a file of the wanted name: two letter cases never stay side by side.
        QString error;
        if (!atomicReplace(F + name, F + wanted, &error))
            qCWarning(lcGateway) << "cannot rename" << name << error;
    }
}

} // namespace vx::gateway
