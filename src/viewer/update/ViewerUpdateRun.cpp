#include "ViewerUpdateRun.h"

#include "InfoFile.h"
#include "SignedProgram.h"
#include "WritebackStarter.h"
#include "update/FolderListing.h"

#include "BuildSettings.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/LocaleSource.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/WorkFolders.h"
#include "platform/ZipArchive.h"
#include "update/DataSources.h"
#include "update/LogNodes.h"
#include "update/PackagePlacer.h"
#include "update/StagedTreeWrites.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateRunFiles.h"
#include "update/UsageStats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

#include <atomic>
#include <future>
#include <thread>

namespace vx::viewer {

Q_LOGGING_CATEGORY(lcRun, "varnex.update.run")

const QString kCheckpointStaged = QStringLiteral("staged");
const QString kCheckpointInstall = QStringLiteral("install");
const QString kCheckpointInstallMove = QStringLiteral("install-move");
const QString kCheckpointLogSaved = QStringLiteral("log-saved");

namespace {

const QString kUpdate = QStringLiteral("Update");
const QString kUnsafeName = QStringLiteral("  (Error - Unsafe file name!)");
const QString kStoppedCaption = QStringLiteral("Update stopped: the update server cannot be reached.");
constexpr TDateTime kEarliestDate = 36161.0;
// Longest stretch of work between two turns of the event loop in long loops over nodes.
constexpr int kPumpIntervalMs = 20;

TQueltTreeNode* quelt(TDCTreeNode* node) {
    return AsQuelt(node);
}

// The comparison text of step 12: caption, Record_ID, Version, Last_Modified of every node.
QString manifestSignature(const TQueltTree& tree) {
    QString text;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        text += n->Text() + QLatin1Char('|') + (q ? q->Record_ID : QString()) + QLatin1Char('|') +
                QString::number(q ? q->Version : 0) + QLatin1Char('|') + FloatToDotStr(q ? q->Last_Modified : 0) +
                QLatin1Char('\n');
    }
    return text;
}

// The old manifest's node for a new one: same Record_ID and same parent.
TDCTreeNode* findOldEntry(const QMultiHash<QString, TDCTreeNode*>& index, TDCTreeNode* node) {
    const QList<TDCTreeNode*> found = index.values(recordId(node));
    // values() lists the newest insertion first; the index was built in tree order.
    for (qsizetype i = found.size() - 1; i >= 0; --i)
        if (HasSameParent(node, found[i]))
            return found[i];
    return nullptr;
}

void setCheckState(TDCTreeNode* node, TCheckBoxState state, bool subscribe) {
    node->SetState(state);
    if (TQueltTreeNode* q = AsQuelt(node))
        q->Subscribe_To = subscribe;
}

// Whether a node stays when a manifest is cut down to what is to be fetched: a leaf marked for
// download, or a node with such a leaf below it.
bool keepsDownload(const TDCTreeNode* node) {
    if (!node->GetFirstChild()) {
        const TQueltTreeNode* q = AsQuelt(node);
        return q && q->Download;
    }
    for (const TDCTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        if (keepsDownload(c))
            return true;
    return false;
}

// Copies what is to be fetched below node into the log under logParent, as the manifest pruned
// to it would be copied; the manifest itself stays whole for the install step.
void copyDownloadsToLog(TQueltTree& log, const TDCTreeNode* node, TDCTreeNode* logParent) {
    if (!keepsDownload(node))
        return;
    TDCTreeNode* copy = CopyNodeToLog(log, node, logParent, false);
    for (const TDCTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        copyDownloadsToLog(log, c, copy);
}

} // namespace

struct ViewerUpdateRun::SourceManifests {
    TQueltTree fresh; // the staged manifest as saved, with the decisions
    FileKey freshKey; // of "Catalog.~man" as saved (kept by its rename to "Catalog.man")
    std::unique_ptr<TQueltTree> old = std::make_unique<TQueltTree>(); // the installed manifest as read
    QString oldPath;
    FileKey oldKey;
    QMultiHash<QString, TDCTreeNode*> oldIndex;
    // The packages' times as the check read them, by name (none: no such file), and whether the
    // install step has since moved or removed anything in the folder.
    QHash<QString, std::optional<TDateTime>> written;
    bool changedOnDisk = false;
};

struct ViewerUpdateRun::InstalledRead {
    std::unique_ptr<TQueltTree> old = std::make_unique<TQueltTree>();
    FileKey key; // of "Catalog.man" as read
    bool loaded = false;
    QStringList knownNames; // the packages the installed manifest names
    std::vector<std::optional<TDateTime>> knownTimes;
};

// Reads source folders in the order the run checks them, one after another on one thread; a
// folder is taken once. The reads only look: nothing on disk changes.
class ViewerUpdateRun::InstalledReader {
public:
    explicit InstalledReader(const QStringList& folders) {
        std::vector<std::pair<QString, std::promise<std::unique_ptr<InstalledRead>>>> work;
        for (const QString& folder : folders) {
            if (m_reads.count(folder))
                continue;
            std::promise<std::unique_ptr<InstalledRead>> promise;
            m_reads.emplace(folder, promise.get_future());
            work.emplace_back(folder, std::move(promise));
        }
        m_thread = std::thread([this, work = std::move(work)]() mutable {
            for (auto& [folder, promise] : work) {
                std::unique_ptr<InstalledRead> read;
                if (!m_stop) {
                    try {
                        read = readInstalled(folder);
                    } catch (const std::exception& ex) {
                        qCWarning(lcRun) << "reading" << folder << ":" << ex.what();
                    }
                }
                promise.set_value(std::move(read));
            }
        });
    }
    ~InstalledReader() {
        m_stop = true;
        m_thread.join();
    }
    InstalledReader(const InstalledReader&) = delete;
    InstalledReader& operator=(const InstalledReader&) = delete;

    // The folder's read, waiting for it; a future of nothing when the folder was not asked for
    // or was taken already.
    std::future<std::unique_ptr<InstalledRead>> take(const QString& folder) {
        const auto it = m_reads.find(folder);
        if (it == m_reads.end())
            return {};
        std::future<std::unique_ptr<InstalledRead>> read = std::move(it->second);
        m_reads.erase(it);
        return read;
    }

private:
    std::map<QString, std::future<std::unique_ptr<InstalledRead>>> m_reads;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

ViewerUpdateRun::ViewerUpdateRun(const ViewerUpdateContext& context, UpdateRunHost* host)
    : m_context(context), m_host(host ? host : &m_defaultHost),
      m_engine(std::make_unique<TUpdateEngine>(context.engine)), m_writeback(std::make_unique<WritebackStarter>()),
      m_stagedWriter(std::make_unique<StagedTreeWrites>()) {
    m_engine->setLog(&m_log);
    m_engine->checkpoint = [this](const QString& point) { checkpoint(point); };
}

ViewerUpdateRun::~ViewerUpdateRun() = default;

void ViewerUpdateRun::setCheckpointObserver(std::function<void(const QString&)> observer) {
    m_observer = std::move(observer);
}

void ViewerUpdateRun::checkpoint(const QString& point) {
    if (m_observer)
        m_observer(point);
}

void ViewerUpdateRun::fileNumber(const QString& text) {
    m_host->setFileNumberText(text);
}

int ViewerUpdateRun::maxLogFiles() const {
    return settings() ? settings()->readInteger(kUpdate, QStringLiteral("Max Log Files"), m_context.maxLogFilesFallback)
                      : m_context.maxLogFilesFallback;
}

QString ViewerUpdateRun::publicKeyHex() const {
    return programKeyHex(m_context.updaterPublicKeyHex);
}

void ViewerUpdateRun::selectLogNode(TDCTreeNode* node) {
    m_log.SetSelected(node);
    m_host->logNodeSelected(node);
}

void ViewerUpdateRun::addRootNode(const QString& caption, const QString& action, int image) {
    selectLogNode(addLogNode(m_log, nullptr, caption, action, image));
}

void ViewerUpdateRun::addFailureRoot(const QString& caption, const QString& action, const QString& cause) {
    TDCTreeNode* node = addLogNode(m_log, nullptr, caption, action, kLogErrorImage);
    markLogNodeFailed(node, cause);
    selectLogNode(node);
}

TDCTreeNode* ViewerUpdateRun::addLogChild(TDCTreeNode* parent, const QString& caption, const QString& action,
                                          int image) {
    return addLogNode(m_log, parent, caption, action, image);
}

void ViewerUpdateRun::BeginLog(TDateTime start) {
    m_start = start;
    m_log.Items().Clear();
    m_engine->setCurrentNode(nullptr);
    addRootNode(QStringLiteral(" Update started on ") + FormatDateText(kLogRunDateFormat, true, start), QString(),
                kLogImageRun);
}

std::unique_ptr<ViewerUpdateRun::InstalledRead> ViewerUpdateRun::readInstalled(const QString& folder) {
    auto read = std::make_unique<InstalledRead>();
    TQueltTree& old = *read->old;
    const QString installed = placedFile(folder, QStringLiteral("Catalog.man"));
    // Known by its key before it is read: a file replaced meanwhile is read again later.
    read->key = fileKey(installed);
    read->loaded = read->key.valid() && loadTree(old, installed);
    if (!read->loaded)
        old.Items().Clear();
    for (TDCTreeNode* n = old.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (q && !n->GetFirstChild())
            read->knownNames << q->Filename;
    }
    read->knownTimes = FolderListing(folder).writtenAll(read->knownNames);
    return read;
}

void ViewerUpdateRun::startInstalledReads() {
    const QString data = toNativeFolder(m_context.engine.dataSourcesDir);
    TQueltTree list;
    list.SetCheckBoxesType(ctAll);
    if (!loadTree(list, placedFile(data, QStringLiteral("Catalogs.dat"))))
        return;
    QStringList folders;
    for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (!q || n->GetFirstChild() || !n->GetChecked())
            continue;
        if (const std::optional<QString> folder =
                checkedJoin(m_context.engine.dataSourcesDir, sourceFolderName(q->Filename)))
            folders << *folder + QLatin1Char('/');
    }
    m_installedReader = std::make_unique<InstalledReader>(folders);
}

void ViewerUpdateRun::RemoveStagedLeftovers() {
    RemoveStagedUpdateFiles(m_context.engine.dataSourcesDir, m_context.engine.appDataDir);
}

bool ViewerUpdateRun::RunUpdate() {
    TUpdateEngine& e = *m_engine;
    e.BeginRun();
    m_manifests.clear();
    m_mergedList.clear();
    m_packageFolders.clear();
    m_staged = 0;
    m_requested = 0;
    e.setLogStatus(m_host->logStatus());
    const QString temp = toNativePath(m_context.engine.tempDir);
    QDir().mkpath(temp);
    emptyFolderNoFollow(temp);
    // Staged files of a killed run belong to manifests that were never installed. They go while
    // the statistics are sent (which write nothing there), before anything is staged.
    std::future<void> leftovers = std::async(std::launch::async, [this] { RemoveStagedLeftovers(); });
    // The sources' installed manifests and package times are read while the run fetches.
    startInstalledReads();
    e.ProcessMessages();
    bool result = true;
    try {
        e.Wait(50);
        e.ConfigureUpdateLocation();
        if (e.location().isEmpty()) {
            m_installedReader.reset();
            addRootNode(QStringLiteral("Update is not configured?"),
                        QStringLiteral("Update Aborted ") + FormatDateText(kLogRunDateFormat, true, Now()),
                        kLogImageNotAvailable);
            fileNumber(QStringLiteral("Service is not configured..."));
            e.Wait(1000);
            return true;
        }
        try {
            if (e.internetMode()) {
                QString url = m_context.statsUrl;
                if (url.isEmpty())
                    url = QStringLiteral("http://") + QString::fromLatin1(StatisticsServerHost) +
                          QStringLiteral("/tavro/tavrou.dll");
                // Through a client of their own: their failures are no failures of the update.
                SendStatsToServer(*e.sideClient(), url, temp);
            } else if (!settings() || settings()->readBool(kUpdate, QStringLiteral("Upload Stats to Gateway"), true)) {
                UploadStatsToGateway(temp, m_context.networkData, false,
                                     [this] { return m_host->askIgnoreStatsWarning(); });
            }
        } catch (const std::exception& ex) {
            qCWarning(lcRun) << "statistics:" << ex.what();
        }
        leftovers.get();
        m_listFailed = false;
        try {
            e.listChanged = UpdateCatalogList();
        } catch (const std::exception& ex) {
            qCWarning(lcRun) << "data-source list:" << ex.what();
        }
        // A run that could not fetch the list reached no update location: it says so and fails.
        if (m_listFailed && !e.cancelled()) {
            addFailureRoot(QStringLiteral("Catalogs.dat"), QStringLiteral("Unable to download the data source list!"),
                           e.lastFailure());
            result = false;
        }
        try {
            e.updaterFetched = ProcessInfoFile();
        } catch (const std::exception& ex) {
            qCWarning(lcRun) << "information file:" << ex.what();
        }
        UpdateSubscribedSources();
        m_installedReader.reset();
        if (e.serverUnreachable() && !e.cancelled()) {
            addFailureRoot(kStoppedCaption, QString(), e.lastFailure());
            result = false;
        }
        RotateUpdateLogs(m_context.engine.appDataDir, maxLogFiles());
        if (TQueltTreeNode* first = quelt(m_log.Items().GetFirstNode()))
            first->Action = bytesTransferredText(e.bytesTransferred());
    } catch (const std::exception& ex) {
        qCWarning(lcRun) << "run ended early:" << ex.what();
        result = false;
    }
    return result;
}

bool ViewerUpdateRun::UpdateCatalogList() {
    TUpdateEngine& e = *m_engine;
    const QString temp = toNativeFolder(m_context.engine.tempDir);
    const QString data = toNativeFolder(m_context.engine.dataSourcesDir);
    TQueltTree server;
    TQueltTree local;
    bool serverLoaded = false;
    if (!e.FetchTreeFile(e.location() + QStringLiteral("Catalogs.dat"), temp + QStringLiteral("Catalogs.dat"), server,
                         &serverLoaded) ||
        !serverLoaded) {
        m_listFailed = true;
        return false;
    }
    if (!loadTree(local, placedFile(data, QStringLiteral("Catalogs.dat"))))
        return false;

    QSet<QString> serverIds;
    for (TDCTreeNode* n = server.Items().GetFirstNode(); n; n = n->GetNext())
        serverIds.insert(recordId(n));
    for (TDCTreeNode* n = local.Items().GetLastNode(); n;) {
        TDCTreeNode* prev = n->GetPrev();
        if (!serverIds.contains(recordId(n)) && !n->IsDeleting()) {
            // Deleting a group takes its children; step back past them first.
            while (prev && prev->HasAsParent(n))
                prev = prev->GetPrev();
            n->Delete();
        }
        n = prev;
    }

    bool added = false;
    QHash<QString, TDCTreeNode*> localIds;
    for (TDCTreeNode* n = local.Items().GetFirstNode(); n; n = n->GetNext())
        localIds.insert(recordId(n), n);
    for (TDCTreeNode* n = server.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* s = AsQuelt(n);
        if (!s || localIds.contains(s->Record_ID))
            continue;
        if (!n->Parent()) {
            added = true;
            TQueltTreeNode* group = local.AddChild(nullptr, n->Text());
            group->Record_ID = s->Record_ID;
            TDCFont font = local.Font();
            font.Color = TDCColors::clWindowText;
            font.Styles |= TDCFont::fsBold;
            group->SetFont(font);
            localIds.insert(s->Record_ID, group);
            continue;
        }
        added = true;
        TDCTreeNode* group = localIds.value(recordId(n->Parent()));
        if (!group)
            continue;
        TQueltTreeNode* source = local.AddChild(group, n->Text());
        source->SetNodeType(ntCheckBox);
        source->SetState(cbUnchecked);
        source->Record_ID = s->Record_ID;
        source->Version = s->Version;
        source->Filename = s->Filename;
        source->Last_Modified = s->Last_Modified;
        source->Discontinued = s->Discontinued;
        source->Discontinued_Date = s->Discontinued_Date;
        TDCFont bold = group->GetFont();
        bold.Styles |= TDCFont::fsBold;
        group->SetFont(bold);
        source->SetParentFont(true);
        localIds.insert(s->Record_ID, source);
    }
    // Handed to the sources' step in memory; that step stages it, with their new times.
    if (local.GetCount() > 0)
        m_mergedList = local.SaveToStream();
    if (added) {
        fileNumber(QStringLiteral("New Content Group Available..."));
        e.Wait(500);
    }
    return added;
}

bool ViewerUpdateRun::fetchComponent(const QString& serverName, const QString& finalPath, ProgressSink* label) {
    if (!m_engine->FetchAndPlace(serverName, finalPath, label))
        return false;
    checkpoint(kCheckpointStaged);
    return true;
}

bool ViewerUpdateRun::fetchUpdater(const QString& serverName) {
    TUpdateEngine& e = *m_engine;
    const QString temp = toNativeFolder(m_context.engine.tempDir);
    const QString appData = toNativeFolder(m_context.engine.appDataDir);
    const QString exe = temp + QStringLiteral("TavroUpdater.exe");
    const QString sig = signatureFileName(exe);
    const bool ok = e.FetchFile(e.location() + serverName, exe, m_host->logStatus()) &&
                    e.FetchFile(e.location() + serverName + QStringLiteral(".sig"), sig, m_host->logStatus());
    if (!ok) {
        QFile::remove(exe);
        QFile::remove(sig);
        return false;
    }
    // A program from the server is kept only with a signature of the publisher's key.
    if (!placeSignedProgram(exe, appData + QStringLiteral("TavroUpdater.exe"), publicKeyHex())) {
        qCWarning(lcRun) << "updater signature does not verify or the updater could not be placed";
        return false;
    }
    checkpoint(kCheckpointStaged);
    return true;
}

bool ViewerUpdateRun::ProcessInfoFile() {
    TUpdateEngine& e = *m_engine;
    UpdateSettings* s = settings();
    const QString temp = toNativeFolder(m_context.engine.tempDir);
    const QString data = toNativeFolder(m_context.engine.dataSourcesDir);
    const QString appData = toNativeFolder(m_context.engine.appDataDir);
    e.Wait(500);
    if (!e.FetchFile(e.location() + QStringLiteral("info.tavro"), temp + QStringLiteral("Info.Tavro")))
        return false;
    bool result = false;
    TDCTreeNode* first = m_log.Items().GetFirstNode();
    try {
        TInfoFile info(temp + QStringLiteral("Info.Tavro"));
        info.dropGatewayVersion();

        // The updater program.
        const QString release = info.updaterVersion();
        const QString candidate = info.releaseCandidateVersion();
        const QString own = e.ownVersion();
        const bool wantsCandidates = s && s->readBool(kUpdate, QStringLiteral("Latest Release Candidate"), false);
        auto newer = [](const QString& a, const QString& b) { return CompareVersions(a, b) == 1; };
        auto updaterStep = [&](const QString& caption, const QString& version, const QString& serverName,
                               const QString& failText) {
            TDCTreeNode* node = addLogChild(
                first, caption + version, QStringLiteral("Application Updater - Version ") + version, kLogImageUpdater);
            fileNumber(QStringLiteral("Downloading application update..."));
            selectLogNode(node);
            node->Collapse(true);
            e.Wait(250);
            if (fetchUpdater(serverName)) {
                result = true;
            } else {
                info.setUpdaterVersion(own);
                setLogNodeAction(node, failText);
            }
        };
        if (newer(release, own)) {
            updaterStep(QStringLiteral("Quelt Varnex Updater version "), release, QStringLiteral("TavroUpdater.exe"),
                        QStringLiteral("Download was unsuccessful"));
        } else if ((newer(own, release) || wantsCandidates) && newer(candidate, own)) {
            updaterStep(QStringLiteral("Quelt Varnex Release Candidate Updater version "), candidate,
                        QStringLiteral("RCTavroUpdater.exe"),
                        QStringLiteral("Download of Release Candidate was unsuccessful"));
        }

        // The help archive.
        const QString helpPath = placedFile(data, QStringLiteral("Tavro_Help.KV"));
        QString installedHelp = QStringLiteral("1.0.0.0");
        if (isRegularFile(helpPath))
            installedHelp = readZipComment(helpPath);
        const QString serverHelp = info.helpVersion();
        bool helpNewer = false;
        try {
            helpNewer = newer(serverHelp, installedHelp);
        } catch (const std::exception&) {
            helpNewer = true; // an archive without a version comment is replaced
        }
        if (helpNewer && !e.cancelled()) {
            const QString action =
                installedHelp == QLatin1String("1.0.0.0")
                    ? QStringLiteral("Varnex Help Document was missing.  Downloaded Version ") + serverHelp
                    : QStringLiteral("Updated from version ") + installedHelp + QStringLiteral(" to Version ") +
                          serverHelp;
            TDCTreeNode* node =
                addLogChild(first, QStringLiteral("Quelt Varnex Help version ") + serverHelp, action, kLogImageHelp);
            fileNumber(QStringLiteral("Downloading Help File update..."));
            selectLogNode(node);
            node->Collapse(true);
            e.Wait(250);
            if (fetchComponent(QStringLiteral("Tavro_Help.KV"), helpPath, m_host->logStatus())) {
                if (s)
                    s->writeString(QStringLiteral("App Settings"), QStringLiteral("Help Version"), serverHelp);
                m_host->closeHelpWindow();
            } else {
                info.setHelpVersion(installedHelp);
                setLogNodeAction(node, QStringLiteral("Download was unsuccessful"));
            }
        }

        // The price list.
        const QString pricePath = placedFile(data, QStringLiteral("IPL.KV"));
        qint32 installedPrices = 0;
        if (isRegularFile(pricePath))
            installedPrices =
                s ? s->readInteger(QStringLiteral("Internet Pricing"), QStringLiteral("File Version"), 495) : 495;
        const qint32 serverPrices = info.priceListNumber();
        if (installedPrices < serverPrices && !e.cancelled()) {
            const QString action = installedPrices == 0
                                       ? QStringLiteral("Internet Priice List file was missing.  Downloaded Version ") +
                                             QString::number(serverPrices)
                                       : QStringLiteral("Updated from version ") + QString::number(installedPrices) +
                                             QStringLiteral(" to version ") + QString::number(serverPrices);
            TDCTreeNode* node =
                addLogChild(first, QStringLiteral("Internet Price List Updated"), action, kLogImagePriceList);
            fileNumber(QStringLiteral("Downloading Internet Price List update..."));
            selectLogNode(node);
            node->Collapse(true);
            e.Wait(250);
            const QString staged = temp + QStringLiteral("IPL.KV");
            if (e.FetchFile(e.location() + QStringLiteral("IPL.KV"), staged, m_host->logStatus()) &&
                atomicReplace(staged, pricePath)) {
                checkpoint(kCheckpointStaged);
                if (s) {
                    s->writeInteger(QStringLiteral("Internet Pricing"), QStringLiteral("File Version"), serverPrices);
                    s->writeInteger(QStringLiteral("Internet Pricing"), QStringLiteral("Downloaded On"),
                                    qint32(DateOf(Now())));
                }
                QFile::remove(placedFile(data, QStringLiteral("IPL.PLF")));
                QFile::remove(placedFile(appData, QStringLiteral("IPL.PLF")));
            } else {
                QFile::remove(staged);
                info.setPriceListNumber(installedPrices);
                setLogNodeAction(node, QStringLiteral("Download was unsuccessful"));
            }
        }

        // The spelling dictionary, only when missing; an empty one is missing too.
        const QString dictionary = placedFile(appData, QStringLiteral("american.adm"));
        if (QFileInfo(dictionary).size() <= 0) {
            const QString shipped = placedFile(data, QStringLiteral("american.adm"));
            if (QFileInfo(shipped).size() > 0) {
                QDir().mkpath(appData);
                atomicReplace(shipped, dictionary);
            } else {
                fetchComponent(QStringLiteral("american.adm"), dictionary, nullptr);
            }
        }

        QString error;
        if (info.saveEnciphered(&error))
            atomicReplace(temp + QStringLiteral("Info.Tavro"), data + QStringLiteral("Info.Tavro"));
        else
            qCWarning(lcRun) << "cannot save the information file:" << error;
    } catch (const std::exception& ex) {
        qCWarning(lcRun) << "information step:" << ex.what();
    }
    return result;
}

void ViewerUpdateRun::UpdateSubscribedSources() {
    TQueltTree list;
    list.SetCheckBoxesType(ctAll);
    // The list the list step merged; without one there is nothing to do.
    try {
        if (m_mergedList.isEmpty() || !list.LoadFromStream(m_mergedList).ok)
            list.Items().Clear();
    } catch (const std::exception& ex) {
        qCWarning(lcRun) << "merged data-source list:" << ex.what();
        list.Items().Clear();
    }
    TDCTreeNode* logRoot = m_log.Items().GetFirstNode();
    try {
        QSet<QString> taken; // a source listed twice is updated once
        for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
            if (m_engine->cancelled() || n->GetFirstChild() || !n->GetChecked())
                continue;
            const TQueltTreeNode* q = AsQuelt(n);
            if (q && !takeSourceOnce(taken, q->Filename))
                continue;
            processSource(n, logRoot);
        }
        downloadSelected(list);
    } catch (...) {
        // The merged list is installed all the same.
        stageList(list);
        throw;
    }
    stageList(list);
}

void ViewerUpdateRun::stageList(TQueltTree& list) {
    if (list.GetCount() == 0)
        return;
    QString error;
    if (!list.SaveToFile(toNativeFolder(m_context.engine.dataSourcesDir) + QStringLiteral("Catalogs.~dat"),
                         QStringLiteral("1.0"), &error))
        qCWarning(lcRun) << "cannot stage the data-source list:" << error;
}

void ViewerUpdateRun::processSource(TDCTreeNode* sourceNode, TDCTreeNode* logRoot) {
    TUpdateEngine& e = *m_engine;
    TQueltTreeNode* source = quelt(sourceNode);
    if (!source)
        return;
    emptyFolderNoFollow(toNativePath(m_context.engine.tempDir));
    e.setCurrentServerFolder(source->Filename);
    const QString display = sourceFolderName(source->Filename);
    TDCTreeNode* logNode = addLogChild(logRoot, display, QString(), -1);
    selectLogNode(logNode);
    fileNumber(QStringLiteral("Checking ") + display + QStringLiteral("..."));
    e.ProcessMessages();

    const std::optional<QString> folder = checkedJoin(m_context.engine.dataSourcesDir, display);
    if (!folder) {
        markLogNodeFailed(logNode, kUnsafeName);
        source->Last_Modified = Now();
        return;
    }
    // A source listed twice: its manifest is fetched again only once the first one is written.
    if (m_stagedWrites.contains(*folder + QStringLiteral("/Catalog.~man")))
        finishStagedWrites();
    QDir().mkpath(*folder);
    const QString F = *folder + QLatin1Char('/');
    QString serverFolder = source->Filename;
    if (e.internetMode())
        serverFolder = serverFolderByRecordId(source->Record_ID).value_or(source->Filename);

    // The installed manifest and the times of the packages it names were read on the reader's
    // worker while the run fetched; a source it was not given is read now, while the new manifest
    // arrives.
    const QString installed = placedFile(F, QStringLiteral("Catalog.man"));
    std::future<std::unique_ptr<InstalledRead>> installedRead;
    if (m_installedReader)
        installedRead = m_installedReader->take(F);
    if (!installedRead.valid())
        installedRead = std::async(std::launch::async, [F] { return readInstalled(F); });

    // The check of the fetched manifest loads it: that load is the one step 7 needs.
    auto manifests = std::make_unique<SourceManifests>();
    TQueltTree& fresh = manifests->fresh;
    bool freshLoaded = false;
    if (!e.FetchTreeFile(e.location() + serverFolder + QStringLiteral("Catalog.man"),
                         F + QStringLiteral("Catalog.~man"), fresh, &freshLoaded)) {
        setLogNodeAction(logNode, QStringLiteral("Unable to download the catalog file!"));
        logNode->SetImageIndex(kLogImageNotAvailable);
        logNode->SetSelectedIndex(kLogImageNotAvailable);
        selectLogNode(logNode);
        source->Last_Modified = Now();
        return;
    }
    // Read again when the installed manifest was replaced since.
    std::unique_ptr<InstalledRead> read = installedRead.get();
    if (!read || read->key != fileKey(installed))
        read = readInstalled(F);
    manifests->old = std::move(read->old);
    TQueltTree& old = *manifests->old;
    const bool oldLoaded = read->loaded;
    const FileKey installedKey = read->key;

    bool loaded = false;
    QList<QPair<QString, QString>> refused; // caption, name
    try {
        // 7: both manifests with their check states.
        if (!freshLoaded)
            throw std::runtime_error("the fetched manifest does not load");
        loaded = true;
        if (oldLoaded) {
            manifests->oldPath = installed;
            manifests->oldKey = installedKey;
            old.SetCheckBoxesType(ctAll);
            for (TDCTreeNode* n = old.Items().GetFirstNode(); n; n = n->GetNext()) {
                if (n->GetFirstChild()) {
                    n->SetState(cbUnchecked);
                } else {
                    // Leaves below a folder start unchecked (the folders' unchecking reaches
                    // them); a subscribed leaf is checked; folder states follow below.
                    const TQueltTreeNode* q = AsQuelt(n);
                    if (q && q->Subscribe_To)
                        n->SetState(cbChecked);
                    else if (n->Parent())
                        n->SetState(cbUnchecked);
                }
            }
            old.SetAutoCheck(true);
        }
        fresh.SetCheckBoxesType(ctAll);
        for (TDCTreeNode* n = fresh.Items().GetLastNode(); n; n = n->GetPrev()) {
            n->SetState(cbChecked);
            if (TQueltTreeNode* q = AsQuelt(n)) {
                q->Subscribe_To = true;
                q->Download = false;
            }
        }
        fresh.SetAutoCheck(true);

        // 8: carry the subscriptions over; the old manifest is indexed once.
        manifests->oldIndex = indexByRecordId(old);
        const QMultiHash<QString, TDCTreeNode*>& oldIndex = manifests->oldIndex;
        for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n; n = n->GetNext()) {
            TQueltTreeNode* q = quelt(n);
            if (!q)
                continue;
            if (TDCTreeNode* o = findOldEntry(oldIndex, n)) {
                if (o->State() == cbUnchecked) {
                    setCheckState(n, cbUnchecked, false);
                } else if (TDCTreeNode* p = n->Parent()) {
                    const TQueltTreeNode* pq = AsQuelt(p);
                    if (p->State() != cbUnchecked && pq && !pq->Subscribe_To)
                        setCheckState(n, cbUnchecked, false);
                }
            }
            if (q->Discontinued && q->Discontinued_Date < kEarliestDate)
                q->Discontinued_Date = kEarliestDate;
            if (q->Last_Modified < kEarliestDate)
                q->Last_Modified = kEarliestDate;
        }
        // 9: a folder that is wholly checked or unchecked passes its state to its children.
        for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n; n = n->GetNext()) {
            if (!n->GetFirstChild() || n->State() == cbGrayed)
                continue;
            const TCheckBoxState state = n->State();
            for (TDCTreeNode* c = n->GetFirstChild(); c; c = c->GetNextSibling())
                setCheckState(c, state, state == cbChecked);
        }

        // 10, 11: decide, from the last node to the first.
        m_host->setDownloadingText(QString());
        const int count = fresh.GetCount();
        if (ProgressSink* bar = m_host->logProgress()) {
            bar->setText(QStringLiteral("Checking for new or updated files..."));
            bar->setTotal(count - 1);
            bar->setBarVisible(true);
        }
        if (ProgressSink* bar = m_host->mainProgress())
            bar->setTotal(count - 1);
        // The packages' times: those the installed manifest names were read meanwhile, the
        // others are read now, all at once.
        auto decided = [](TDCTreeNode* n) {
            const TQueltTreeNode* q = AsQuelt(n);
            return !n->GetFirstChild() && q && q->Subscribe_To;
        };
        QHash<QString, std::optional<TDateTime>> writtenTimes;
        writtenTimes.reserve(read->knownNames.size());
        for (qsizetype i = 0; i < read->knownNames.size(); ++i)
            writtenTimes.insert(read->knownNames[i], read->knownTimes[size_t(i)]);
        QStringList newNames;
        for (TDCTreeNode* n = fresh.Items().GetLastNode(); n; n = n->GetPrev())
            if (decided(n) && !writtenTimes.contains(quelt(n)->Filename))
                newNames << quelt(n)->Filename;
        const std::vector<std::optional<TDateTime>> newTimes = FolderListing(F).writtenAll(newNames);
        for (qsizetype i = 0; i < newNames.size(); ++i)
            writtenTimes.insert(newNames[i], newTimes[size_t(i)]);
        // The window is kept alive between nodes, a few times a second rather than per node.
        QElapsedTimer sincePump;
        sincePump.start();
        int index = count;
        for (TDCTreeNode* n = fresh.Items().GetLastNode(); n; n = n->GetPrev()) {
            --index;
            if (!decided(n))
                continue;
            if (e.cancelled())
                continue;
            TQueltTreeNode* q = quelt(n);
            const std::optional<TDateTime> onDiskWritten = writtenTimes.value(q->Filename);
            if (ProgressSink* bar = m_host->logProgress())
                bar->setPosition(count - index);
            if (ProgressSink* bar = m_host->mainProgress())
                bar->setPosition(count - index);
            if (!isSafeName(q->Filename)) {
                qCWarning(lcRun) << "refused package name" << q->Filename;
                refused << qMakePair(n->Text(), q->Filename);
                continue;
            }
            if (!onDiskWritten) {
                q->Download = true;
                q->Action = QStringLiteral("New File - Version ") + QString::number(q->Version) + QLatin1Char(' ');
            } else {
                const TDateTime written = *onDiskWritten;
                const QList<TDCTreeNode*> olds = oldIndex.values(q->Record_ID);
                for (qsizetype i = olds.size() - 1; i >= 0; --i) {
                    const TQueltTreeNode* o = AsQuelt(olds[i]);
                    if (!o)
                        continue;
                    if (!olds[i]->GetFirstChild() && o->Version < q->Version) {
                        q->Download = true;
                        q->Action = QStringLiteral("File Version Update - from ") + QString::number(o->Version) +
                                    QStringLiteral(" to ") + QString::number(q->Version) + QLatin1Char(' ');
                    }
                    if (DateOf(written) + 1 < q->Last_Modified) {
                        q->Download = true;
                        q->Action = QStringLiteral("File on disk is out of date");
                    }
                }
            }
            // The label shows only when the window is kept alive, so its text is made for that.
            if (sincePump.hasExpired(kPumpIntervalMs)) {
                m_host->setDownloadingText(QString::number(count - index + 1) + QStringLiteral(" of ") +
                                           QString::number(count));
                e.ProcessMessages();
                sincePump.restart();
            }
        }
        manifests->written = std::move(writtenTimes);
    } catch (const std::exception& ex) {
        qCWarning(lcRun) << "deciding" << display << ":" << ex.what();
    }

    // 12: keep the fetched manifest with its carried subscriptions and decisions. One with nothing
    // to fetch is dropped again at 15 (13 leaves no node), so it is not written at all.
    bool anyToFetch = false;
    for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n && !anyToFetch; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        anyToFetch = q && q->Download;
    }
    if (loaded && anyToFetch && (fresh.GetCount() > 0 || manifestSignature(fresh) != manifestSignature(old))) {
        // Packed and written while the run goes on; its key is kept once it is on disk.
        const QString staged = F + QStringLiteral("Catalog.~man");
        m_stagedWriter->write(staged, fresh.SaveToStream(), QStringLiteral("1.0"));
        m_stagedWrites.insert(staged);
    }
    // 13, 14: only what is to be fetched goes into the log; the manifest stays whole for the
    // install step.
    m_host->setDownloadingText(QString());
    if (ProgressSink* bar = m_host->logProgress())
        bar->setBarVisible(false);
    e.ProcessMessages();
    TDCTreeNode* L = logNode;
    for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n; n = n->GetNextSibling())
        copyDownloadsToLog(m_log, n, L);
    L->Collapse(true);
    L->Expand(false);
    m_host->logRecount(countUpdatedFiles(m_log));
    selectLogNode(L);
    // 15: nothing to fetch: the installed manifest stays in use.
    if (!L->GetFirstChild()) {
        TDCTreeNode* current =
            addLogChild(L, QStringLiteral("All subscribed to files are current!"), QString(), kLogImageCurrent);
        selectLogNode(current);
        QFile::remove(F + QStringLiteral("Catalog.~man"));
        manifests->freshKey = FileKey();
    }
    logRefusedNames(m_log, L, refused);
    source->Last_Modified = Now();
    m_manifests[F] = std::move(manifests);
}

void ViewerUpdateRun::finishStagedWrites() {
    const QString name = QStringLiteral("Catalog.~man");
    for (const StagedTreeWrites::Result& r : m_stagedWriter->finish()) {
        if (!r.ok) {
            qCWarning(lcRun) << "cannot stage the manifest" << r.path << r.error;
            continue;
        }
        if (SourceManifests* known = manifestsOf(r.path.left(r.path.size() - name.size())))
            known->freshKey = r.key;
    }
    m_stagedWrites.clear();
}

void ViewerUpdateRun::downloadSelected(TQueltTree& list) {
    TUpdateEngine& e = *m_engine;
    const QString temp = toNativeFolder(m_context.engine.tempDir);
    e.ProcessMessages();
    const int total = qMax(1, countUpdatedFiles(m_log));
    if (ProgressSink* bar = m_host->logProgress()) {
        bar->setTotal(total);
        bar->setBarVisible(true);
    }
    if (ProgressSink* bar = m_host->mainProgress())
        bar->setTotal(total);
    e.setCurrentServerFolder(QString());
    auto finish = [&](TDCTreeNode* node, bool ok, const QString& staged) {
        if (ok) {
            ++m_staged;
            m_writeback->add(staged);
            checkpoint(kCheckpointStaged);
        } else if (!e.cancelled() && !(node->HasOwnFont() && node->GetFont().Color == kLogErrorColor)) {
            // A file that arrived but failed its check (a server page in its place) would
            // otherwise look fetched.
            markLogNodeFailed(node, kLogCheckFailed);
        }
    };
    // A fetched package is written and moved under its staged name on a worker while the next
    // one is in transfer. Its result counts once that transfer has ended.
    PackagePlacer placer;
    auto settle = [&] {
        if (const std::optional<PackagePlacer::Placed> placed = placer.settle())
            finish(placed->node, placed->ok, placed->staged);
    };
    int k = 0;
    QString folderPath;
    QString serverFolder;
    for (TDCTreeNode* node = m_log.Items().GetFirstNode(); node; node = node->GetNext()) {
        if (!e.cancelled()) {
            markLogNodeActive(node);
            e.setCurrentNode(node);
            m_host->logNodeReached(node);
        }
        const TQueltTreeNode* q = AsQuelt(node);
        if (node->GetLevel() == 1 && node->GetFirstChild()) {
            fileNumber(QStringLiteral("Updating ") + node->Text());
            const QString folder = node->Text() + QLatin1Char('\\');
            const std::optional<QString> joined = checkedJoin(m_context.engine.dataSourcesDir, node->Text());
            folderPath = joined ? *joined + QLatin1Char('/') : QString();
            serverFolder = folder;
            if (e.internetMode())
                serverFolder = serverFolderByFolderNoCase(folder).value_or(folder);
            e.setCurrentServerFolder(serverFolder);
            continue;
        }
        if (node->GetFirstChild() || !q || q->Filename.size() <= 6 || e.cancelled() || folderPath.isEmpty())
            continue;
        // The server is gone: the rest is not fetched, and says so.
        if (e.serverUnreachable()) {
            markLogNodeFailed(node, kErrNotFetched);
            continue;
        }
        const std::optional<QString> download = checkedJoin(temp, q->Filename);
        const std::optional<QString> staged = checkedJoin(folderPath, stagedPackageName(q->Filename));
        if (!download || !staged) {
            markLogNodeFailed(node, kUnsafeName);
            continue;
        }
        ++k;
        if (ProgressSink* bar = m_host->logProgress())
            bar->setPosition(k);
        if (ProgressSink* bar = m_host->mainProgress())
            bar->setPosition(k);
        const QString counter = QString::number(k) + QStringLiteral(" of ") + QString::number(total);
        fileNumber(counter);
        m_host->setDownloadingText(counter);
        ++m_requested;
        m_packageFolders.insert(folderPath);
        // A copy the user watches goes slowly enough to follow; a hidden one at full speed.
        e.setLogVisible(m_host->logVisible());
        const QString source = e.location() + serverFolder + q->Filename;
        bool viaFile = false;
        std::optional<QByteArray> bytes = e.FetchPackageData(source, m_host->logStatus(), &viaFile);
        settle();
        // A cancel that came with the previous package stops the run before this one is placed,
        // as it stopped it before this one's transfer when nothing was in flight.
        if (e.cancelled())
            continue;
        if (bytes) {
            placer.start(node, *download, *staged, std::move(*bytes));
        } else {
            // The share, or a package too large to hold: fetched through a file, here.
            finish(node,
                   viaFile && e.FetchPackage(source, *download, *staged, m_host->logStatus(), {}, packageSizeOf(node)),
                   *staged);
        }
    }
    settle();
    if (ProgressSink* bar = m_host->logProgress())
        bar->setBarVisible(false);
    if (TDCTreeNode* last = m_log.Items().GetLastNode())
        selectLogNode(last);
    fileNumber(QString());
    m_host->setDownloadingText(QString());
    finishStagedWrites();
}

void ViewerUpdateRun::FinishLog() {
    const QString when = FormatDateText(kLogRunDateFormat, true, Now());
    if (m_engine->cancelled()) {
        addRootNode(QStringLiteral("Update canceled by the user."), QStringLiteral("Canceled ") + when, kLogErrorImage);
        fileNumber(QStringLiteral("Update Canceled!"));
        return;
    }
    fileNumber(QStringLiteral("Verifying Files..."));
    const QString bytesText = logNodeAction(m_log.Items().GetFirstNode());
    addRootNode(QStringLiteral(" Update completed on ") + when, bytesText, kLogImageRun);
    fileNumber(QStringLiteral("Update completed!"));
}

QString ViewerUpdateRun::SaveLog(QString* error) {
    const QString path = SaveUpdateLog(m_log, m_context.engine.appDataDir, m_start, error);
    if (!path.isEmpty())
        checkpoint(kCheckpointLogSaved);
    return path;
}

void ViewerUpdateRun::InstallUpdatedFiles() {
    m_writeback->stop();
    finishStagedWrites();
    checkpoint(kCheckpointInstall);
    const QString data = toNativeFolder(m_context.engine.dataSourcesDir);
    const QString selectedId = m_host->selectedSourceRecordId();
    const QString stagedList = data + QStringLiteral("Catalogs.~dat");
    if (isRegularFile(stagedList)) {
        // Renamed over the old list: a kill leaves one whole list, never none.
        QString error;
        if (atomicReplace(stagedList, placedFile(data, QStringLiteral("Catalogs.dat")), &error)) {
            checkpoint(kCheckpointInstallMove);
            m_host->reloadDataSourceList(selectedId);
        } else {
            qCWarning(lcRun) << "cannot install the data-source list:" << error;
        }
    }
    m_host->setMainWindowBusy(true);
    TQueltTree list;
    if (loadTree(list, placedFile(data, QStringLiteral("Catalogs.dat")))) {
        for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
            if (n->GetFirstChild())
                continue;
            const TQueltTreeNode* q = AsQuelt(n);
            if (!q)
                continue;
            try {
                installSource(q->Filename, !selectedId.isEmpty() && q->Record_ID == selectedId, selectedId);
            } catch (const std::exception& ex) {
                qCWarning(lcRun) << "install of" << q->Filename << ":" << ex.what();
            }
        }
    }
    try {
        RecordUpdatedHighlights();
    } catch (const std::exception& ex) {
        qCWarning(lcRun) << "highlights:" << ex.what();
    }
    m_host->setMainWindowBusy(false);
}

ViewerUpdateRun::SourceManifests* ViewerUpdateRun::manifestsOf(const QString& folder) const {
    const auto it = m_manifests.find(folder);
    return it == m_manifests.end() ? nullptr : it->second.get();
}

const TQueltTree* ViewerUpdateRun::knownManifest(const QString& folder, const QString& path) const {
    SourceManifests* known = manifestsOf(folder);
    if (!known)
        return nullptr;
    const FileKey key = fileKey(path);
    if (!key.valid())
        return nullptr;
    if (key == known->freshKey)
        return &known->fresh;
    if (key == known->oldKey)
        return known->old.get();
    return nullptr;
}

void ViewerUpdateRun::installSource(const QString& filename, bool selected, const QString& selectedId) {
    (void)selectedId;
    const std::optional<QString> folder = checkedJoin(m_context.engine.dataSourcesDir, sourceFolderName(filename));
    if (!folder || !QFileInfo(*folder).isDir())
        return;
    const QString F = *folder + QLatin1Char('/');
    const bool reopen = selected ? m_host->selectedItemNeedsReopen(F) : false;
    const QString stagedManifest = F + QStringLiteral("Catalog.~man");
    const QString installedManifest = placedFile(F, QStringLiteral("Catalog.man"));
    const FolderListing files(F);
    const bool manifestStaged = files.hasExactly(QStringLiteral("Catalog.~man"));

    if (manifestStaged) {
        // Items not staged (failed, cancelled, not chosen) keep their old entries: the manifest
        // states what the disk holds, and the next run fetches what is still missing. The
        // manifests the check read and wrote are used again while the files are unchanged.
        SourceManifests* known = manifestsOf(F);
        const FileKey stagedKey = fileKey(stagedManifest);
        TQueltTree loadedFresh;
        TQueltTree* fresh = nullptr;
        if (known && known->freshKey.valid() && known->freshKey == stagedKey)
            fresh = &known->fresh;
        else if (loadTree(loadedFresh, stagedManifest))
            fresh = &loadedFresh;
        if (fresh) {
            TQueltTree loadedOld;
            QMultiHash<QString, TDCTreeNode*> loadedIndex;
            const QMultiHash<QString, TDCTreeNode*>* oldIndex = &loadedIndex;
            if (isRegularFile(installedManifest)) {
                if (known && known->oldKey.valid() && known->oldPath == installedManifest &&
                    known->oldKey == fileKey(installedManifest)) {
                    oldIndex = &known->oldIndex;
                } else {
                    loadTree(loadedOld, installedManifest);
                    loadedIndex = indexByRecordId(loadedOld);
                }
            }
            bool changed = false;
            for (TDCTreeNode* n = fresh->Items().GetFirstNode(); n; n = n->GetNext()) {
                TQueltTreeNode* q = quelt(n);
                if (!q || n->GetFirstChild())
                    continue;
                if (files.listedExactly(stagedPackageName(q->Filename)))
                    continue;
                if (q->Download) {
                    q->Download = false;
                    changed = true;
                }
                const TQueltTreeNode* o = AsQuelt(findOldEntry(*oldIndex, n));
                if (o && (q->Version != o->Version || q->Last_Modified != o->Last_Modified)) {
                    q->Version = o->Version;
                    q->Last_Modified = o->Last_Modified;
                    changed = true;
                }
            }
            QString error;
            if (changed && !fresh->SaveToFile(stagedManifest, QStringLiteral("1.0"), &error))
                qCWarning(lcRun) << "cannot write back the manifest of" << F << error;
            if (known && fresh == &known->fresh && changed)
                known->freshKey = error.isEmpty() ? fileKey(stagedManifest) : FileKey();
        }
    }

    // Packages first, the manifest that names them last; "last found first" as the folder sorts.
    // A folder this run checked, staged no manifest into and fetched no package into holds no
    // staged package (a killed run's were removed at the start): it is not listed.
    SourceManifests* checked = manifestsOf(F);
    const bool nothingStaged = checked && !manifestStaged && !m_packageFolders.contains(F);
    const QStringList stagedPackages = nothingStaged ? QStringList() : files.endingWith(QStringLiteral(".~KV"));
    if (checked && (manifestStaged || !stagedPackages.isEmpty() || selected))
        checked->changedOnDisk = true;
    for (qsizetype i = stagedPackages.size() - 1; i >= 0; --i) {
        const QString& name = stagedPackages[i];
        const QString finalName = name.left(name.size() - 4) + QStringLiteral(".KV");
        const QString target = F + files.listed(finalName).value_or(finalName);
        QString error;
        if (atomicReplace(F + name, target, &error))
            checkpoint(kCheckpointInstallMove);
        else
            qCWarning(lcRun) << "cannot install" << name << error;
    }
    if (manifestStaged) {
        QString error;
        if (atomicReplace(stagedManifest, installedManifest, &error))
            checkpoint(kCheckpointInstallMove);
        else
            qCWarning(lcRun) << "cannot install the manifest of" << F << error;
    }
    if (selected) {
        if (!m_context.networkData)
            removeUnsubscribedPackages(F, installedManifest);
        m_host->reloadCatalogue(installedManifest, reopen);
    }
}

void ViewerUpdateRun::removeUnsubscribedPackages(const QString& folder, const QString& manifestPath) {
    TQueltTree loaded;
    const TQueltTree* tree = knownManifest(folder, manifestPath);
    if (!tree) {
        if (!loadTree(loaded, manifestPath))
            return;
        tree = &loaded;
    }
    QSet<QString> kept;
    QStringList removed;
    for (TDCTreeNode* n = tree->Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (!q || q->Filename.isEmpty())
            continue;
        const bool gone = !q->Subscribe_To || (!n->GetFirstChild() && q->Primary_Filename.isEmpty());
        if (gone)
            removed << q->Filename;
        else
            kept.insert(q->Filename.toLower());
    }
    const FolderListing files(folder);
    for (const QString& name : removed) {
        if (kept.contains(name.toLower()))
            continue;
        if (const auto path = files.path(name))
            QFile::remove(*path);
    }
}

void ViewerUpdateRun::RecordUpdatedHighlights() {
    const QString data = toNativeFolder(m_context.engine.dataSourcesDir);
    TQueltTree list;
    if (!settings() || !loadTree(list, placedFile(data, QStringLiteral("Catalogs.dat"))))
        return;
    for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* source = AsQuelt(n);
        if (!source || n->GetFirstChild())
            continue;
        const QString name = sourceFolderName(source->Filename);
        const std::optional<QString> folder = checkedJoin(m_context.engine.dataSourcesDir, name);
        if (!folder)
            continue;
        const QString path = placedFile(*folder, QStringLiteral("Catalog.man"));
        if (!isRegularFile(path))
            continue;
        // The manifest this run installed or checked is not read again.
        TQueltTree loaded;
        const TQueltTree* manifest = knownManifest(*folder + QLatin1Char('/'), path);
        if (!manifest) {
            if (!loadTree(loaded, path))
                continue;
            manifest = &loaded;
        }
        QStringList ids;
        // What the check found on disk holds while the install step changed nothing there; the
        // folder is listed only for what it did not look up.
        const SourceManifests* known = manifestsOf(*folder + QLatin1Char('/'));
        const QHash<QString, std::optional<TDateTime>>* written =
            known && !known->changedOnDisk ? &known->written : nullptr;
        std::optional<FolderListing> files;
        for (TDCTreeNode* m = manifest->Items().GetFirstNode(); m; m = m->GetNext()) {
            const TQueltTreeNode* q = AsQuelt(m);
            if (!q || !q->Download)
                continue;
            bool present = false;
            if (written && written->contains(q->Filename)) {
                present = written->value(q->Filename).has_value();
            } else {
                if (!files)
                    files.emplace(*folder);
                present = files->listed(q->Filename).has_value();
            }
            if (present)
                ids << q->Record_ID;
        }
        settings()->writeString(QStringLiteral("Highlighted"), name, ids.join(QStringLiteral("\r\n")));
    }
}

} // namespace vx::viewer
