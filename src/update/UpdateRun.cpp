#include "UpdateRun.h"

#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/WorkFolders.h"
#include "update/DataSources.h"
#include "update/LogNodes.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateRunFiles.h"

#include <QDir>

namespace vx {

const QString kRunStaged = QStringLiteral("staged");
const QString kRunInstall = QStringLiteral("install");
const QString kRunInstallMove = QStringLiteral("install-move");
const QString kRunLogSaved = QStringLiteral("log-saved");

namespace {

// A folder of the context in native form with its trailing "/"; an unset one stays empty (no
// step may take it for the root).
QString nativeFolder(const QString& folder) {
    return folder.isEmpty() ? QString() : toNativeFolder(folder);
}

bool carriesErrorMark(const TDCTreeNode* node) {
    return node->HasOwnFont() && node->GetFont().Color == kLogErrorColor;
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

const QString kUnsafeNameError = QStringLiteral("  (Error - Unsafe file name!)");
const QString kInfoNotFetched = QStringLiteral("Unable to download the update information file!");

QString helpUpdateAction(const QString& installed, const QString& server, const QString& missingVersion) {
    if (installed == missingVersion)
        return QStringLiteral("Varnex Help Document was missing.  Downloaded Version ") + server;
    return QStringLiteral("Updated from version ") + installed + QStringLiteral(" to Version ") + server;
}

QString priceListUpdateAction(qint32 installed, qint32 server) {
    if (installed == 0)
        return QStringLiteral("Internet Priice List file was missing.  Downloaded Version ") + QString::number(server);
    return QStringLiteral("Updated from version ") + QString::number(installed) + QStringLiteral(" to version ") +
           QString::number(server);
}

UpdateRun::UpdateRun(const UpdateContext& context, const UpdateProfile& profile, UpdateRunPolicy& policy,
                     const UpdateRunPolicy::Rules& rules, UpdateLogHost* host)
    : m_policy(policy), m_rules(rules), m_logHost(host ? host : &m_defaultHost),
      m_engine(std::make_unique<TUpdateEngine>(context, profile)), m_dataDir(nativeFolder(context.dataSourcesDir)),
      m_tempDir(nativeFolder(context.tempDir)), m_appDataDir(nativeFolder(context.appDataDir)) {
    Q_ASSERT(m_rules.category);
    m_engine->setLog(&m_log);
    m_engine->checkpoint = [this](const QString& point) { checkpoint(point); };
}

UpdateRun::~UpdateRun() = default;

void UpdateRun::checkpoint(const QString& point) {
    if (m_observer)
        m_observer(point);
}

TDateTime UpdateRun::sourceStamp() const {
    return m_rules.stampWithTime ? Now() : Today();
}

void UpdateRun::selectLogNode(TDCTreeNode* node) {
    m_log.SetSelected(node);
    m_logHost->logNodeSelected(node);
}

TDCTreeNode* UpdateRun::addLogChild(TDCTreeNode* parent, const QString& caption, const QString& action, int image) {
    return addLogNode(m_log, parent, caption, action, image);
}

void UpdateRun::addFailureRoot(const QString& caption, const QString& action, const QString& cause) {
    TDCTreeNode* node = addLogNode(m_log, nullptr, caption, action, kLogErrorImage);
    markLogNodeFailed(node, cause);
    selectLogNode(node);
}

TDCTreeNode* UpdateRun::addNotConfiguredRoot() {
    return addLogChild(nullptr, QStringLiteral("Update is not configured?"),
                       QStringLiteral("Update Aborted ") + FormatDateText(kLogRunDateFormat, true, Now()),
                       kLogImageNotAvailable);
}

void UpdateRun::listNotFetched() {
    // A run that could not fetch the list reached no update location: it says so and fails.
    if (!m_engine->cancelled())
        addFailureRoot(QStringLiteral("Catalogs.dat"), QStringLiteral("Unable to download the data source list!"),
                       m_engine->lastFailure());
}

void UpdateRun::listNotStaged(const QString& systemMessage) {
    m_engine->NoteLocalWriteError(systemMessage);
    addFailureRoot(QStringLiteral("Catalogs.dat"), QStringLiteral("Unable to save the data source list!"),
                   localWriteErrorText(systemMessage));
}

bool UpdateRun::stoppedUnreachable() {
    if (!m_engine->serverUnreachable() || m_engine->cancelled())
        return false;
    addFailureRoot(m_engine->serverSilent() ? QStringLiteral("Update stopped: the update server does not answer.")
                                            : QStringLiteral("Update stopped: the update server cannot be reached."),
                   QString(), m_engine->lastFailure());
    return true;
}

void UpdateRun::componentRefused(const QString& caption, const QString& action) {
    // A file refused here (too large, not writable) is told even where a missing one is not.
    if (!m_engine->cancelled() && !m_engine->lastRefusal().isEmpty())
        addFailureRoot(caption, action, m_engine->lastRefusal());
}

int UpdateRun::failedItems() const {
    // The items of the run below the first level; top-level failure nodes tell their own cause.
    int count = 0;
    for (const TDCTreeNode* n = m_log.Items().GetFirstNode(); n; n = n->GetNext())
        if (n->GetLevel() > 0 && carriesErrorMark(n))
            ++count;
    return count;
}

bool UpdateRun::anyFailureMark() const {
    for (const TDCTreeNode* n = m_log.Items().GetFirstNode(); n; n = n->GetNext())
        if (carriesErrorMark(n))
            return true;
    return false;
}

void UpdateRun::noteBytesTransferred() {
    setLogNodeAction(m_log.Items().GetFirstNode(), bytesTransferredText(m_engine->bytesTransferred()));
}

void UpdateRun::BeginLog(TDateTime start) {
    m_start = start;
    m_log.Items().Clear();
    m_engine->setCurrentNode(nullptr);
    selectLogNode(addLogChild(nullptr,
                              QStringLiteral(" Update started on ") + FormatDateText(kLogRunDateFormat, true, start),
                              QString(), kLogImageRun));
}

void UpdateRun::FinishLog(bool failed) {
    const QString when = FormatDateText(kLogRunDateFormat, true, Now());
    if (m_engine->cancelled()) {
        selectLogNode(addLogChild(nullptr, QStringLiteral("Update canceled by the user."),
                                  QStringLiteral("Canceled ") + when, m_rules.cancelImage));
        fileNumber(QStringLiteral("Update Canceled!"));
        return;
    }
    fileNumber(QStringLiteral("Verifying Files..."));
    // A reader of a saved log must not take a run that failed for one that completed, nor one
    // whose items failed for a clean one.
    const int failedCount = failedItems();
    QString caption = (failed ? QStringLiteral(" Update failed on ") : QStringLiteral(" Update completed on ")) + when;
    QString action = logNodeAction(m_log.Items().GetFirstNode());
    if (failedCount > 0) {
        const QString count = QString::number(failedCount) +
                              (failedCount == 1 ? QStringLiteral(" item failed") : QStringLiteral(" items failed"));
        if (!failed)
            caption += QStringLiteral(", ") + count;
        action += (action.isEmpty() ? QString() : QStringLiteral(" ")) + count + QLatin1Char('.');
    }
    TDCTreeNode* end = addLogChild(nullptr, caption, action, failed ? kLogImageNotAvailable : kLogImageRun);
    selectLogNode(end);
    fileNumber(failed ? QStringLiteral("Update failed!") : QStringLiteral("Update completed!"));
    if (ProgressSink* status = m_logHost->logStatus(); status && m_rules.endTextToStatus)
        status->setText(end->Text());
}

QString UpdateRun::SaveLog(QString* error) {
    const QString path = SaveUpdateLog(m_log, m_appDataDir, m_start, error);
    if (!path.isEmpty())
        checkpoint(kRunLogSaved);
    return path;
}

void UpdateRun::beginRun() {
    m_engine->BeginRun();
    m_staged = 0;
    m_requested = 0;
    m_engine->setLogStatus(m_logHost->logStatus());
    QDir().mkpath(m_tempDir);
    emptyFolderNoFollow(m_tempDir);
}

TDCTreeNode* UpdateRun::componentNode(const QString& caption, const QString& action, int image, const QString& status) {
    TDCTreeNode* node = addLogChild(m_log.Items().GetFirstNode(), caption, action, image);
    if (!status.isEmpty())
        fileNumber(status);
    selectLogNode(node);
    node->Collapse(true);
    m_engine->Wait(250);
    return node;
}

bool UpdateRun::fetchComponent(const QString& serverName, const QString& finalPath, ProgressSink* label) {
    if (!m_engine->FetchAndPlace(serverName, finalPath, label))
        return false;
    checkpoint(m_rules.componentPoint);
    return true;
}

void UpdateRun::processSource(TDCTreeNode* sourceNode, TDCTreeNode* logRoot) {
    TUpdateEngine& e = *m_engine;
    SourceCheck check;
    check.source = AsQuelt(sourceNode);
    if (!check.source)
        return;
    TQueltTreeNode* source = check.source;
    emptyFolderNoFollow(m_tempDir);
    check.display = sourceFolderName(source->Filename);
    if (m_rules.stripFolderSeparators)
        check.display.remove(QLatin1Char('\\'));
    check.logNode = addLogChild(logRoot, check.display, QString(), -1);
    TDCTreeNode* logNode = check.logNode;
    selectLogNode(logNode);
    fileNumber(QStringLiteral("Checking ") + check.display + QStringLiteral("..."));
    e.ProcessMessages();

    const std::optional<QString> folder = checkedJoin(m_dataDir, check.display);
    if (!folder) {
        qCWarning(m_rules.category) << "refused data-source folder" << source->Filename;
        m_policy.sourceRefused(check);
        source->Last_Modified = sourceStamp();
        return;
    }
    QDir().mkpath(*folder);
    check.folder = *folder + QLatin1Char('/');
    check.serverFolder = source->Filename;
    if (e.internetMode())
        check.serverFolder = serverFolderByRecordId(source->Record_ID).value_or(source->Filename);
    e.setCurrentServerFolder(check.serverFolder);

    TQueltTree& fresh = m_policy.beginSource(check);
    check.fresh = &fresh;
    const QString manifestUrl = e.location() + check.serverFolder + QStringLiteral("Catalog.man");
    bool viaFile = !m_rules.manifestInMemory;
    std::optional<bool> fetched;
    if (m_rules.manifestInMemory) {
        fetched = e.FetchTreeData(manifestUrl, fresh, &viaFile);
        check.freshLoaded = fetched.value_or(false);
    }
    if (viaFile)
        fetched =
            e.FetchTreeFile(manifestUrl, check.folder + QStringLiteral("Catalog.~man"), fresh, &check.freshLoaded);
    if (!fetched.value_or(false)) {
        setLogNodeAction(logNode, m_rules.manifestMissing);
        logNode->SetImageIndex(kLogImageNotAvailable);
        logNode->SetSelectedIndex(kLogImageNotAvailable);
        // Refused here (too large, not writable): the source says why, and failed.
        if (!e.cancelled() && !e.lastRefusal().isEmpty())
            markLogNodeFailed(logNode, e.lastRefusal());
        selectLogNode(logNode);
        m_policy.sourceFailed(check);
        source->Last_Modified = sourceStamp();
        return;
    }
    m_policy.decide(check);

    // Only what is to be fetched goes into the log; the manifest stays whole for the install step.
    e.ProcessMessages();
    for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n; n = n->GetNextSibling())
        copyDownloadsToLog(m_log, n, logNode);
    logNode->Collapse(true);
    logNode->Expand(false);
    m_logHost->logRecount(countUpdatedFiles(m_log));
    selectLogNode(logNode);
    // Nothing to fetch: the installed manifest stays in use.
    const bool current = !logNode->GetFirstChild();
    if (current)
        selectLogNode(
            addLogChild(logNode, QStringLiteral("All subscribed to files are current!"), QString(), kLogImageCurrent));
    logRefusedNames(m_log, logNode, check.refused);
    source->Last_Modified = sourceStamp();
    m_policy.sourceDone(check, current);
}

PackagePlacer::Placed UpdateRun::fetchAgainTested(const PackagePlacer::Placed& untested) {
    TUpdateEngine& e = *m_engine;
    PackagePlacer::Placed placed = untested;
    placed.failedTest = false;
    placed.ok = false;
    // The fetch marks the package's node, whichever the download step has reached.
    TDCTreeNode* reached = e.currentNode();
    e.setCurrentNode(placed.node);
    bool viaFile = false;
    if (std::optional<QByteArray> bytes = e.FetchPackageData(placed.source, m_logHost->logStatus(), &viaFile)) {
        const TQueltTreeNode* q = AsQuelt(placed.node);
        PackagePlacer::Prepare prepare = q ? m_policy.packagePreparation(q->Filename) : PackagePlacer::Prepare();
        std::function<bool(QByteArray&)> step;
        if (prepare)
            step = [&](QByteArray& b) { return prepare(b, &placed.note); };
        placed.ok = PlaceFetchedPackage(std::move(*bytes), placed.download, placed.staged, step, &placed.writeError);
        if (placed.ok)
            placed.stagedKey = fileKey(placed.staged);
    }
    e.setCurrentNode(reached);
    return placed;
}

void UpdateRun::finishPackage(const PackagePlacer::Placed& fetched) {
    const PackagePlacer::Placed placed = fetched.failedTest ? fetchAgainTested(fetched) : fetched;
    if (placed.ok) {
        ++m_staged;
        m_policy.packageStaged(placed);
        checkpoint(kRunStaged);
        return;
    }
    // A package this computer could not write (a full disk) says so; it is no bad server file.
    if (!placed.writeError.isEmpty()) {
        m_engine->NoteLocalWriteError(placed.writeError);
        if (!carriesErrorMark(placed.node))
            markLogNodeFailed(placed.node, localWriteErrorText(placed.writeError));
    }
    // A file that arrived but failed its check (a server page in its place) would otherwise look
    // fetched.
    if (!m_engine->cancelled() && !carriesErrorMark(placed.node))
        markLogNodeFailed(placed.node, kLogCheckFailed);
    m_policy.packageFailed(placed.node);
}

void UpdateRun::downloadSelected() {
    TUpdateEngine& e = *m_engine;
    UpdateLogHost& host = *m_logHost;
    e.ProcessMessages();
    const int total = qMax(1, countUpdatedFiles(m_log));
    if (ProgressSink* bar = host.logProgress()) {
        bar->setTotal(total);
        bar->setPosition(0);
        bar->setBarVisible(true);
    }
    if (ProgressSink* bar = host.mainProgress())
        bar->setTotal(total);
    e.setCurrentServerFolder(QString());
    // A fetched package is prepared and moved under its staged name on a worker while the next
    // one is in transfer; the run goes on with the results in the order the packages came.
    PackagePlacer placer(m_rules.packagesInFlight);
    auto settle = [&] {
        while (const std::optional<PackagePlacer::Placed> placed = placer.settle())
            finishPackage(*placed);
    };
    auto skip = [&](TDCTreeNode* node, UpdateRunPolicy::Skip why) {
        settle();
        m_policy.packageSkipped(node, why);
    };
    int k = 0;
    QString folderPath;
    QString serverFolder;
    for (TDCTreeNode* node = m_log.Items().GetFirstNode(); node; node = node->GetNext()) {
        if (!e.cancelled()) {
            markLogNodeActive(node);
            e.setCurrentNode(node);
            host.logNodeReached(node);
        }
        const TQueltTreeNode* q = AsQuelt(node);
        if (node->GetLevel() == 1 && node->GetFirstChild()) {
            settle();
            fileNumber(QStringLiteral("Updating ") + node->Text());
            const QString folder = node->Text() + QLatin1Char('\\');
            const std::optional<QString> joined = checkedJoin(m_dataDir, node->Text());
            folderPath = joined ? *joined + QLatin1Char('/') : QString();
            serverFolder = folder;
            if (e.internetMode())
                serverFolder = serverFolderByFolderNoCase(folder).value_or(folder);
            e.setCurrentServerFolder(serverFolder);
            m_policy.folderReached(folderPath);
            continue;
        }
        if (node->GetFirstChild() || !q || q->Filename.size() <= 6 || folderPath.isEmpty())
            continue;
        if (e.cancelled()) {
            skip(node, UpdateRunPolicy::Skip::Cancelled);
            continue;
        }
        // The server is gone: the rest is not fetched, and says so.
        if (e.serverUnreachable()) {
            markLogNodeFailed(node, e.serverSilent() ? kErrNotAnswered : kErrNotFetched);
            skip(node, UpdateRunPolicy::Skip::Unreachable);
            continue;
        }
        const std::optional<QString> download = checkedJoin(m_tempDir, q->Filename);
        const std::optional<QString> staged = checkedJoin(folderPath, stagedPackageName(q->Filename));
        if (!download || !staged) {
            markLogNodeFailed(node, kUnsafeNameError);
            skip(node, UpdateRunPolicy::Skip::Refused);
            continue;
        }
        ++k;
        if (ProgressSink* bar = host.logProgress())
            bar->setPosition(k);
        if (ProgressSink* bar = host.mainProgress())
            bar->setPosition(k);
        const QString counter = QString::number(k) + QStringLiteral(" of ") + QString::number(total);
        fileNumber(counter);
        host.setDownloadingText(counter);
        ++m_requested;
        m_policy.packageRequested(folderPath);
        // A copy the user watches goes slowly enough to follow; a hidden one at full speed.
        e.setLogVisible(host.logVisible());
        const QString source = e.location() + serverFolder + q->Filename;
        bool viaFile = false;
        // Tested on the placer's worker while the next package is in transfer.
        std::optional<QByteArray> bytes = e.FetchPackageData(source, host.logStatus(), &viaFile, false);
        const std::vector<PackagePlacer::Placed> settled =
            bytes ? placer.makeRoom(*download, *staged) : std::vector<PackagePlacer::Placed>();
        for (const PackagePlacer::Placed& placed : settled)
            finishPackage(placed);
        if (!bytes)
            settle();
        // A cancel that came with the previous package stops the run before this one is placed,
        // as it stopped it before this one's transfer when nothing was in flight.
        if (e.cancelled() && !m_rules.placeAfterCancel)
            continue;
        if (bytes) {
            if (PackagePlacer::TestingPrepare testing = m_policy.testingPackagePreparation(q->Filename))
                placer.startTestedByPreparation(node, source, *download, *staged, std::move(*bytes),
                                                std::move(testing));
            else
                placer.startUntested(node, source, *download, *staged, std::move(*bytes),
                                     m_policy.packagePreparation(q->Filename));
            continue;
        }
        PackagePlacer::Prepare prepare = m_policy.packagePreparation(q->Filename);
        // The share, or a package too large to hold: fetched through a file, here.
        PackagePlacer::Placed placed{node, *download, *staged, false, FileKey(), QString(), QString()};
        std::function<bool(QByteArray&)> step;
        if (prepare)
            step = [&](QByteArray& b) { return prepare(b, &placed.note); };
        placed.ok = viaFile && e.FetchPackage(source, *download, *staged, host.logStatus(), step, packageSizeOf(node));
        if (placed.ok)
            placed.stagedKey = fileKey(*staged);
        finishPackage(placed);
    }
    settle();
    m_policy.downloadsDone();
    if (ProgressSink* bar = host.logProgress())
        bar->setBarVisible(false);
    if (TDCTreeNode* last = m_log.Items().GetLastNode())
        selectLogNode(last);
    fileNumber(QString());
    host.setDownloadingText(QString());
}

void UpdateRun::installUpdatedFiles() {
    m_policy.beforeInstall();
    checkpoint(kRunInstall);
    const QString stagedList = m_dataDir + QStringLiteral("Catalogs.~dat");
    if (isRegularFile(stagedList)) {
        // Renamed over the old list: a kill leaves one whole list, never none.
        QString error;
        if (atomicReplace(stagedList, placedFile(m_dataDir, QStringLiteral("Catalogs.dat")), &error)) {
            checkpoint(kRunInstallMove);
            m_policy.listInstalled();
        } else {
            qCWarning(m_rules.category) << "cannot install the data-source list:" << error;
        }
    }
    TQueltTree scratch;
    if (const TQueltTree* sources = m_policy.sourcesToInstall(scratch)) {
        for (TDCTreeNode* n = sources->Items().GetFirstNode(); n; n = n->GetNext()) {
            const TQueltTreeNode* q = AsQuelt(n);
            if (!q || n->GetFirstChild())
                continue;
            try {
                m_policy.installSource(*q);
            } catch (const std::exception& ex) {
                qCWarning(m_rules.category) << "install of" << q->Filename << ":" << ex.what();
            }
        }
    }
    m_policy.afterInstall();
}

} // namespace vx
