#include "ViewerUpdateRun.h"

#include "PackageTimes.h"
#include "WritebackStarter.h"
#include "update/FolderListing.h"

#include "BuildSettings.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/WorkFolders.h"
#include "platform/ZipArchive.h"
#include "update/LogNodes.h"
#include "update/ManifestDecisions.h"
#include "update/StagedTreeWrites.h"
#include "update/UpdateLogFiles.h"
#include "update/UsageStats.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>

namespace vx::viewer {

Q_LOGGING_CATEGORY(lcRun, "vx.update.run")

namespace {

const QString kUpdate = QStringLiteral("Update");
// Longest stretch of work between two turns of the event loop in long loops over nodes.
constexpr int kPumpIntervalMs = 20;

TQueltTreeNode* quelt(TDCTreeNode* node) {
    return AsQuelt(node);
}

UpdateRunPolicy::Rules viewerRules() {
    UpdateRunPolicy::Rules r;
    r.category = &lcRun;
    r.componentPoint = kRunStaged;
    r.cancelImage = kLogErrorImage;
    r.manifestMissing = QStringLiteral("Unable to download the catalog file!");
    return r;
}

} // namespace

struct ViewerUpdateRun::SourceManifests {
    TQueltTree fresh; // the staged manifest as saved, with the decisions
    FileKey freshKey; // of "Catalog.~man" as saved (kept by its rename to "Catalog.man")
    std::unique_ptr<TQueltTree> old = std::make_unique<TQueltTree>(); // the installed manifest as read
    QString oldPath;
    FileKey oldKey;
    RecordIndex oldIndex;
    // The packages' times as the check read them, by name (none: no such file), and whether the
    // install step has since moved or removed anything in the folder.
    PackageTimes written;
    bool changedOnDisk = false;
};

ViewerUpdateRun::ViewerUpdateRun(const ViewerUpdateContext& context, UpdateRunHost* host)
    : UpdateRun(context.engine, UpdateProfile::viewer(), *this, viewerRules(), host ? host : &m_defaultHost),
      m_context(context), m_host(host ? host : &m_defaultHost), m_writeback(std::make_unique<WritebackStarter>()),
      m_stagedWriter(std::make_unique<StagedTreeWrites>()) {}

ViewerUpdateRun::~ViewerUpdateRun() = default;

int ViewerUpdateRun::maxLogFiles() const {
    return settings() ? settings()->readInteger(kUpdate, QStringLiteral("Max Log Files"), m_context.maxLogFilesFallback)
                      : m_context.maxLogFilesFallback;
}

void ViewerUpdateRun::startInstalledReads() {
    TQueltTree list;
    list.SetCheckBoxesType(ctAll);
    if (!loadTree(list, placedFile(dataDir(), QStringLiteral("Catalogs.dat"))))
        return;
    QStringList folders;
    for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (!q || n->GetFirstChild() || !n->GetChecked())
            continue;
        if (const std::optional<QString> folder = checkedJoin(dataDir(), sourceFolderName(q->Filename)))
            folders << *folder + QLatin1Char('/');
    }
    m_installedReader = std::make_unique<InstalledManifestReader>(folders);
}

void ViewerUpdateRun::RemoveStagedLeftovers() {
    RemoveStagedUpdateFiles(dataDir(), appDataDir());
}

bool ViewerUpdateRun::RunUpdate() {
    TUpdateEngine& e = engine();
    m_manifests.clear();
    m_mergedList.clear();
    m_packageFolders.clear();
    beginRun();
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
            selectLogNode(addNotConfiguredRoot());
            fileNumber(QStringLiteral("Service is not configured..."));
            e.Wait(1000);
            return true;
        }
        vx::bestEffort(lcRun(), "statistics", [&] {
            if (e.internetMode()) {
                QString url = m_context.statsUrl;
                if (url.isEmpty())
                    url = QStringLiteral("http://") + QString::fromLatin1(StatisticsServerHost) +
                          QStringLiteral("/tavro/tavrou.dll");
                // Through a client of their own: their failures are no failures of the update.
                SendStatsToServer(*e.sideClient(), url, tempDir());
            } else if (!settings() || settings()->readBool(kUpdate, QStringLiteral("Upload Stats to Gateway"), true)) {
                UploadStatsToGateway(tempDir(), m_context.networkData, false,
                                     [this] { return m_host->askIgnoreStatsWarning(); });
            }
        });
        leftovers.get();
        m_listFailed = false;
        try {
            e.listChanged = UpdateCatalogList();
        } catch (const std::exception& ex) {
            qCWarning(lcRun) << "data-source list:" << ex.what();
        }
        if (m_listFailed && !e.cancelled()) {
            listNotFetched();
            result = false;
        }
        try {
            e.updaterFetched = ProcessInfoFile();
        } catch (const std::exception& ex) {
            qCWarning(lcRun) << "information file:" << ex.what();
        }
        UpdateSubscribedSources();
        m_installedReader.reset();
        if (stoppedUnreachable())
            result = false;
        // A file this computer could not write (a full disk) fails the run.
        if (!e.localWriteError().isEmpty())
            result = false;
        RotateUpdateLogs(appDataDir(), maxLogFiles());
        noteBytesTransferred();
    } catch (const std::exception& ex) {
        qCWarning(lcRun) << "run ended early:" << ex.what();
        result = false;
    }
    return result;
}

bool ViewerUpdateRun::UpdateCatalogList() {
    TUpdateEngine& e = engine();
    TQueltTree server;
    TQueltTree local;
    bool serverLoaded = false;
    if (!e.FetchTreeFile(e.location() + QStringLiteral("Catalogs.dat"), tempDir() + QStringLiteral("Catalogs.dat"),
                         server, &serverLoaded) ||
        !serverLoaded) {
        m_listFailed = true;
        return false;
    }
    if (!loadTree(local, placedFile(dataDir(), QStringLiteral("Catalogs.dat"))))
        return false;

    const bool added = mergeViewerSourceList(local, server);
    // Handed to the sources' step in memory; that step stages it, with their new times.
    if (local.GetCount() > 0)
        m_mergedList = local.SaveToStream();
    if (added) {
        fileNumber(QStringLiteral("New Content Group Available..."));
        e.Wait(500);
    }
    return added;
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
    TDCTreeNode* logRoot = log().Items().GetFirstNode();
    try {
        QSet<QString> taken; // a source listed twice is updated once
        for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
            if (cancelled() || n->GetFirstChild() || !n->GetChecked())
                continue;
            const TQueltTreeNode* q = AsQuelt(n);
            if (q && !takeSourceOnce(taken, q->Filename))
                continue;
            processSource(n, logRoot);
        }
        downloadSelected();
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
    if (!list.SaveToFile(dataDir() + QStringLiteral("Catalogs.~dat"), QStringLiteral("1.0"), &error)) {
        qCWarning(lcRun) << "cannot stage the data-source list:" << error;
        listNotStaged(error);
    }
}

TQueltTree& ViewerUpdateRun::beginSource(SourceCheck& check) {
    const QString& F = check.folder;
    // A source listed twice: its manifest is fetched again only once the first one is written.
    if (m_stagedWrites.contains(F + QStringLiteral("Catalog.~man")))
        finishStagedWrites();
    // The installed manifest and the times of the packages it names were read on the reader's
    // worker while the run fetched; a source it was not given is read now, while the new manifest
    // arrives.
    m_installedRead = {};
    if (m_installedReader)
        m_installedRead = m_installedReader->take(F);
    if (!m_installedRead.valid())
        m_installedRead = std::async(std::launch::async, [F] { return InstalledManifest::read(F); });
    // The check of the fetched manifest loads it: that load is the one step 7 needs.
    m_checking = std::make_unique<SourceManifests>();
    return m_checking->fresh;
}

void ViewerUpdateRun::sourceRefused(SourceCheck& check) {
    markLogNodeFailed(check.logNode, kUnsafeNameError);
}

void ViewerUpdateRun::decide(SourceCheck& check) {
    TUpdateEngine& e = engine();
    SourceManifests& manifests = *m_checking;
    const QString& F = check.folder;
    const QString installed = placedFile(F, QStringLiteral("Catalog.man"));
    TQueltTree& fresh = manifests.fresh;
    // Read again when the installed manifest was replaced since.
    std::unique_ptr<InstalledManifest> read = m_installedRead.get();
    if (!read || read->key != fileKey(installed))
        read = InstalledManifest::read(F);
    manifests.old = std::move(read->tree);
    TQueltTree& old = *manifests.old;
    bool loaded = false;
    try {
        // 7: both manifests with their check states.
        if (!check.freshLoaded)
            throw std::runtime_error("the fetched manifest does not load");
        loaded = true;
        if (read->loaded) {
            manifests.oldPath = installed;
            manifests.oldKey = read->key;
        }
        setViewerCheckStates(fresh, read->loaded ? &old : nullptr);
        // 8, 9: carry the subscriptions over; the old manifest is indexed once.
        manifests.oldIndex = indexByRecordId(old);
        carryViewerSubscriptions(fresh, manifests.oldIndex);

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
        manifests.written.add(read->knownNames, read->knownTimes);
        const std::vector<std::optional<TDateTime>> times = manifests.written.inDecisionOrder(fresh, F);
        // The window is kept alive between nodes, a few times a second rather than per node.
        QElapsedTimer sincePump;
        sincePump.start();
        int index = count;
        size_t taken = 0;
        for (TDCTreeNode* n = fresh.Items().GetLastNode(); n; n = n->GetPrev()) {
            --index;
            if (!isDecidedPackage(n))
                continue;
            const std::optional<TDateTime> written = times[taken++];
            if (e.cancelled())
                continue;
            TQueltTreeNode* q = quelt(n);
            if (ProgressSink* bar = m_host->logProgress())
                bar->setPosition(count - index);
            if (ProgressSink* bar = m_host->mainProgress())
                bar->setPosition(count - index);
            if (!isSafeName(q->Filename)) {
                qCWarning(lcRun) << "refused package name" << q->Filename;
                check.refused << qMakePair(n->Text(), q->Filename);
                continue;
            }
            decideViewerPackage(*q, written, manifests.oldIndex);
            // The label shows only when the window is kept alive, so its text is made for that.
            if (sincePump.hasExpired(kPumpIntervalMs)) {
                m_host->setDownloadingText(QString::number(count - index + 1) + QStringLiteral(" of ") +
                                           QString::number(count));
                e.ProcessMessages();
                sincePump.restart();
            }
        }
    } catch (const std::exception& ex) {
        qCWarning(lcRun) << "deciding" << check.display << ":" << ex.what();
    }
    // 12: keep the fetched manifest with its carried subscriptions and decisions; packed and
    // written while the run goes on, its key kept once it is on disk.
    if (loaded && viewerStagesManifest(fresh, old)) {
        const QString staged = F + QStringLiteral("Catalog.~man");
        m_stagedWriter->write(staged, fresh.SaveToStream(), QStringLiteral("1.0"));
        m_stagedWrites.insert(staged);
    }
    m_host->setDownloadingText(QString());
    if (ProgressSink* bar = m_host->logProgress())
        bar->setBarVisible(false);
}

void ViewerUpdateRun::sourceFailed(SourceCheck& check) {
    (void)check;
    m_installedRead = {};
}

void ViewerUpdateRun::sourceDone(SourceCheck& check, bool current) {
    // 15: nothing to fetch: no manifest to install.
    if (current) {
        QFile::remove(check.folder + QStringLiteral("Catalog.~man"));
        m_checking->freshKey = FileKey();
    }
    m_manifests[check.folder] = std::move(m_checking);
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

void ViewerUpdateRun::packageRequested(const QString& folder) {
    m_packageFolders.insert(folder);
}

void ViewerUpdateRun::packageStaged(const PackagePlacer::Placed& placed) {
    m_writeback->add(placed.staged);
}

void ViewerUpdateRun::downloadsDone() {
    finishStagedWrites();
}

void ViewerUpdateRun::InstallUpdatedFiles() {
    m_selectedId = m_host->selectedSourceRecordId();
    installUpdatedFiles();
}

void ViewerUpdateRun::beforeInstall() {
    m_writeback->stop();
    finishStagedWrites();
}

void ViewerUpdateRun::listInstalled() {
    m_host->reloadDataSourceList(m_selectedId);
}

const TQueltTree* ViewerUpdateRun::sourcesToInstall(TQueltTree& scratch) {
    m_busy = m_host->mainWindowBusy();
    return loadTree(scratch, placedFile(dataDir(), QStringLiteral("Catalogs.dat"))) ? &scratch : nullptr;
}

void ViewerUpdateRun::afterInstall() {
    try {
        RecordUpdatedHighlights();
    } catch (const std::exception& ex) {
        qCWarning(lcRun) << "highlights:" << ex.what();
    }
    m_busy.reset();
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

void ViewerUpdateRun::installSource(const TQueltTreeNode& source) {
    const bool selected = !m_selectedId.isEmpty() && source.Record_ID == m_selectedId;
    const std::optional<QString> folder = checkedJoin(dataDir(), sourceFolderName(source.Filename));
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
            RecordIndex loadedIndex;
            const RecordIndex* oldIndex = &loadedIndex;
            if (isRegularFile(installedManifest)) {
                if (known && known->oldKey.valid() && known->oldPath == installedManifest &&
                    known->oldKey == fileKey(installedManifest)) {
                    oldIndex = &known->oldIndex;
                } else {
                    loadTree(loadedOld, installedManifest);
                    loadedIndex = indexByRecordId(loadedOld);
                }
            }
            const bool changed = keepUnstagedEntries(*fresh, files, *oldIndex);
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
            checkpoint(kRunInstallMove);
        else
            qCWarning(lcRun) << "cannot install" << name << error;
    }
    if (manifestStaged) {
        QString error;
        if (atomicReplace(stagedManifest, installedManifest, &error))
            checkpoint(kRunInstallMove);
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
    TQueltTree list;
    if (!settings() || !loadTree(list, placedFile(dataDir(), QStringLiteral("Catalogs.dat"))))
        return;
    for (TDCTreeNode* n = list.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* source = AsQuelt(n);
        if (!source || n->GetFirstChild())
            continue;
        const QString name = sourceFolderName(source->Filename);
        const std::optional<QString> folder = checkedJoin(dataDir(), name);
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
        const PackageTimes* written = known && !known->changedOnDisk ? &known->written : nullptr;
        std::optional<FolderListing> files;
        for (TDCTreeNode* m = manifest->Items().GetFirstNode(); m; m = m->GetNext()) {
            const TQueltTreeNode* q = AsQuelt(m);
            if (!q || !q->Download)
                continue;
            bool present = false;
            if (const std::optional<TDateTime>* time = written ? written->find(q->Filename) : nullptr) {
                present = time->has_value();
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
