#include "GatewayUpdateRun.h"

#include "GatewayStats.h"
#include "PackageComments.h"
#include "PackageIndex.h"
#include "PackageNames.h"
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
#include "platform/Result.h"
#include "platform/Signature.h"
#include "platform/WorkFolders.h"
#include "platform/ZipArchive.h"
#include "update/DataSources.h"
#include "update/FolderListing.h"
#include "update/LogNodes.h"
#include "update/ManifestDecisions.h"
#include "update/StagedTreeWrites.h"
#include "update/UpdateLogFiles.h"
#include "update/UpdateRunFiles.h"
#include "update/UpdateSettingNames.h"

#include <QDir>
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

// The shared steps' names (UpdateRun.h), and the Gateway's own.
const QString& kGatewayStaged = kRunStaged;
const QString& kGatewayInstall = kRunInstall;
const QString& kGatewayInstallMove = kRunInstallMove;
const QString& kGatewayLogSaved = kRunLogSaved;
const QString kGatewayComponent = QStringLiteral("component");

namespace {

const QString kUpdate = QStringLiteral("Update");
// How long a loop over a manifest's items may keep the event loop waiting.
constexpr qint64 kMessagesEveryMs = 5;
// Fetched packages being indexed and staged at once, each on a worker of its own.
constexpr size_t kPackagesInFlight = 2;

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
    bool loaded = false;
    vx::bestEffort(lcGateway(), "reading a tree file",
                   [&] { loaded = readTreeFileBytes(path, stream).ok() && tree.LoadFromStream(stream).ok; });
    return loaded;
}

UpdateRunPolicy::Rules gatewayRules() {
    UpdateRunPolicy::Rules r;
    r.category = &lcGateway;
    r.componentPoint = kGatewayComponent;
    r.cancelImage = kLogImageRun;
    r.endTextToStatus = true;
    r.manifestMissing = QStringLiteral("Unable to download the catlog file!");
    r.stripFolderSeparators = true;
    r.stampWithTime = false;
    r.packagesInFlight = kPackagesInFlight;
    r.placeAfterCancel = true;
    r.manifestInMemory = true;
    return r;
}

} // namespace

GatewayUpdateRun::GatewayUpdateRun(const GatewayContext& context, GatewayRunHost* host)
    : UpdateRun(context.engine, UpdateProfile::gatewayProfile(), *this, gatewayRules(), host ? host : &m_defaultHost),
      m_context(context), m_host(host ? host : &m_defaultHost),
      m_stagedWrites(std::make_unique<StagedTreeWrites>([](const StagedTreeWrites::Result& r) {
          qCWarning(lcGateway) << "cannot stage the manifest" << r.path << r.error;
      })) {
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
    const QString path = placedFile(dataDir(), QStringLiteral("Catalogs.dat"));
    if (isRegularFile(path) && loadTree(m_catalogs, path))
        return true;
    m_catalogs.Items().Clear();
    return false;
}

void GatewayUpdateRun::failWhenNotCancelled() {
    if (!engine().cancelled())
        m_failed = true;
}

QString GatewayUpdateRun::statsUrl() const {
    if (!m_context.statsUrl.isEmpty())
        return m_context.statsUrl;
    return QStringLiteral("http://") + QString::fromLatin1(StatisticsServerHost) + QStringLiteral("/tavro/tavrou.dll");
}

void GatewayUpdateRun::ConfigureGatewayProxy() {
    engine().ConfigureUpdateLocation();
}

bool GatewayUpdateRun::GatewayFetchCatalogManifest(const QString& localFolder) {
    return engine().FetchSourceManifest(localFolder);
}

bool GatewayUpdateRun::RunGatewayUpdate() {
    TUpdateEngine& e = engine();
    m_failed = false;
    m_indexNs = 0;
    m_indexStamp = ZipStamp::of(QDateTime::currentDateTime());
    // The last run's comment store; what its writes reported is not this run's.
    m_stagedWrites->finish();
    m_comments = PackageComments(
        m_context.engine.appDataDir.isEmpty() ? QString() : appDataDir() + QStringLiteral("Package Comments.txt"));
    beginRun();
    RemoveStagedUpdateFiles(dataDir(), QString());
    e.ProcessMessages();
    try {
        ConfigureGatewayProxy();
        if (e.location().isEmpty()) {
            addNotConfiguredRoot();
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
            if (settings())
                SendGatewayStats(*m_statsClient, statsUrl(), dataDir(), *settings(), Now(), &m_statsUnreachable);
        } catch (const std::exception& ex) {
            qCWarning(lcGateway) << "gateway statistics:" << ex.what();
        }
        UpdateGatewayCatalogs();
        RotateUpdateLogs(appDataDir(), maxLogFiles(), QStringLiteral("*.pbl"));
        if (stoppedUnreachable())
            m_failed = true;
        noteBytesTransferred();
    } catch (const std::exception& ex) {
        qCWarning(lcGateway) << "run ended early:" << ex.what();
        m_failed = true;
    }
    if (!e.localWriteError().isEmpty())
        m_failed = true;
    // A failure that a later success of another file does not excuse stays in the log.
    for (TDCTreeNode* n = log().Items().GetFirstNode(); n; n = n->GetNext())
        if (carriesErrorMark(n))
            m_failed = true;
    return !m_failed;
}

bool GatewayUpdateRun::UpdateGatewayCatalogList() {
    TUpdateEngine& e = engine();
    // Loaded from the bytes: only the merged list is written. Through the staging folder when it is
    // too large to hold.
    const QString source = e.location() + QStringLiteral("catalogs.dat");
    TQueltTree server;
    bool viaFile = false;
    std::optional<bool> fetched = e.FetchTreeData(source, server, &viaFile);
    bool loaded = fetched.value_or(false);
    if (viaFile)
        fetched = e.FetchTreeFile(source, tempDir() + QStringLiteral("Catalogs.dat"), server, &loaded);
    if (!fetched.value_or(false) || !loaded) {
        listNotFetched();
        failWhenNotCancelled();
        return false;
    }
    TQueltTree installed;
    QByteArray installedStream;
    const QString installedPath = placedFile(dataDir(), QStringLiteral("Catalogs.DAT"));
    if (isRegularFile(installedPath) && !loadTreeKeepingStream(installed, installedPath, installedStream))
        installedStream.clear();
    const QString L = leafIds(installed);
    takeGatewaySubscriptions(server, installed, Today());
    // A merged list the installed one already holds (a second run on one day) is not staged again.
    const QByteArray stream = server.SaveToStream();
    QString error;
    if (stream != installedStream &&
        !writeTreeFileBytes(dataDir() + QStringLiteral("Catalogs.~dat"), stream, QStringLiteral("1.0"), &error)) {
        qCWarning(lcGateway) << "cannot stage the data-source list:" << error;
        listNotStaged(error);
    }
    return leafIds(server) != L;
}

void GatewayUpdateRun::UpdateGatewayCatalogs() {
    // Groups are never processed as sources.
    for (TDCTreeNode* n = m_catalogs.Items().GetFirstNode(); n; n = n->GetNext())
        if (n->GetFirstChild())
            n->SetState(cbUnchecked);
    engine().ProcessMessages();
    TDCTreeNode* logRoot = log().Items().GetFirstNode();
    QSet<QString> taken; // a source listed twice is mirrored once
    for (TDCTreeNode* n = m_catalogs.Items().GetFirstNode(); n; n = n->GetNext()) {
        if (engine().cancelled() || n->GetFirstChild() || !n->GetChecked())
            continue;
        if (const TQueltTreeNode* q = AsQuelt(n); q && !takeSourceOnce(taken, q->Filename))
            continue;
        processSource(n, logRoot);
    }
    downloadSelected();
    // Nothing staged may be left in writing (the install step follows).
    m_stagedWrites->finish();
    // Written while the run ends; a store with nothing new starts no writer.
    if (m_comments.needsSave())
        m_stagedWrites->run([this] {
            QString error;
            if (!m_comments.save(&error))
                qCWarning(lcGateway) << "cannot keep the package comments:" << error;
        });
}

TQueltTree& GatewayUpdateRun::beginSource(SourceCheck& check) {
    (void)check;
    m_fresh = std::make_unique<TQueltTree>();
    m_fresh->SetCheckBoxesType(ctAll);
    return *m_fresh;
}

void GatewayUpdateRun::sourceRefused(SourceCheck& check) {
    setLogNodeAction(check.logNode, QStringLiteral("Refused folder name"));
}

void GatewayUpdateRun::sourceFailed(SourceCheck& check) {
    (void)check;
    failWhenNotCancelled();
}

void GatewayUpdateRun::decide(SourceCheck& check) {
    TUpdateEngine& e = engine();
    TQueltTreeNode* source = check.source;
    const QString& F = check.folder;
    const QString& display = check.display;
    TQueltTree& fresh = *m_fresh;
    const bool freshLoaded = check.freshLoaded;
    const bool keepRetired = source->Discontinued;
    const TDateTime keepSince = DateOf(source->Discontinued_Date);
    QList<QPair<QString, QString>>& refused = check.refused;
    QByteArray installedStream; // the installed manifest's tree stream
    TQueltTree old;
    bool fetchesAny = false;
    try {
        if (!freshLoaded)
            throw std::runtime_error("the fetched manifest does not load");
        const QString installed = placedFile(F, QStringLiteral("Catalog.man"));
        if (!isRegularFile(installed) || !loadTreeKeepingStream(old, installed, installedStream)) {
            old.Items().Clear();
            installedStream.clear();
        }
        setGatewaySubscriptions(fresh, unsubscribedIds(old), keepRetired, keepSince);

        const QHash<TextKey, TDCTreeNode*> oldIndex = firstByRecordId(old);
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
            const std::optional<QString> name = onDisk.find(q->Filename, &info);
            // The first in tree order of the installed entries of this id.
            TDCTreeNode* firstOld = name ? oldIndex.value(q->Record_ID) : nullptr;
            decideGatewayPackage(*q, name.has_value(), firstOld ? AsQuelt(firstOld) : nullptr,
                                 [&] { return m_comments.comment(F, *name, info); });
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
    QByteArray stream;
    bool sameAsInstalled = gatewayManifestUnchangedQuickly(fresh, old, installedStream, fetchesAny);
    if (!sameAsInstalled) {
        stream = fresh.SaveToStream();
        sameAsInstalled = gatewayManifestUnchanged(fresh, stream, old, installedStream, fetchesAny);
    }
    // A manifest fetched through a file (the share, or one too large to hold) lies under the staged
    // name without the decisions: it goes, or is written over.
    if (!sameAsInstalled || (QFileInfo::exists(staged) && !QFile::remove(staged))) {
        if (stream.isNull())
            stream = fresh.SaveToStream();
        // Packed and written while the next source's manifest and then the packages are in
        // transfer; the second pass reads it back from memory.
        m_stagedWrites->write(staged, stream, QStringLiteral("1.0"), true);
    }
}

bool GatewayUpdateRun::loadStagedManifest(TQueltTree& manifest, const QString& path) {
    const std::optional<StagedTreeWrites::Result> staged = m_stagedWrites->written(path);
    if (!staged || !staged->ok)
        return loadTree(manifest, path);
    bool loaded = false;
    vx::bestEffort(lcGateway(), "reading a staged manifest",
                   [&] { loaded = manifest.LoadFromStream(staged->stream).ok; });
    return loaded;
}

struct GatewayUpdateRun::WriteBack {
    int version = -1;
    TDateTime date = kEarliestItemDate;
};

void GatewayUpdateRun::writeBack(const TDCTreeNode* logNode) {
    TQueltTree& manifest = m_downloadManifest;
    const QString& folder = m_downloadFolder;
    m_writtenBack = true;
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

void GatewayUpdateRun::folderReached(QString& folder) {
    saveWrittenBack();
    m_downloadManifest.Items().Clear();
    if (!folder.isEmpty() && !loadStagedManifest(m_downloadManifest, folder + QStringLiteral("Catalog.~man")))
        folder.clear(); // nothing staged to write back into
    m_downloadFolder = folder;
}

void GatewayUpdateRun::saveWrittenBack() {
    // The staged manifest changes only where an entry is written back.
    if (m_downloadFolder.isEmpty() || !std::exchange(m_writtenBack, false))
        return;
    QString error;
    if (!m_downloadManifest.SaveToFile(m_downloadFolder + QStringLiteral("Catalog.~man"), QStringLiteral("1.0"),
                                       &error))
        qCWarning(lcGateway) << "cannot write back the manifest in" << m_downloadFolder << error;
}

PackagePlacer::Prepare GatewayUpdateRun::packagePreparation(const QString& filename) {
    return [this, filename](QByteArray& package, QString* comment) {
        return *indexPackage(package, filename, comment, true);
    };
}

PackagePlacer::TestingPrepare GatewayUpdateRun::testingPackagePreparation(const QString& filename) {
    return [this, filename](QByteArray& package, QString* comment) {
        return indexPackage(package, filename, comment, false);
    };
}

void GatewayUpdateRun::packageStaged(const PackagePlacer::Placed& placed) {
    // The staged file keeps its inode, size and time when the install step renames it.
    m_comments.remember(placed.stagedKey, placed.note);
}

void GatewayUpdateRun::packageFailed(TDCTreeNode* node) {
    writeBack(node);
}

void GatewayUpdateRun::packageSkipped(TDCTreeNode* node, Skip why) {
    if (why == Skip::Cancelled) {
        if (ProgressSink* bar = m_host->logProgress()) {
            bar->setBarVisible(false);
            bar->setText(QStringLiteral("Canceling the Update..."));
        }
    }
    writeBack(node);
}

void GatewayUpdateRun::downloadsDone() {
    saveWrittenBack();
    m_downloadFolder.clear();
    m_downloadManifest.Items().Clear();
}

QStringList GatewayUpdateRun::ForwardClientStatistics() {
    // A statistics server the gateway's own upload did not reach is not tried again this run.
    if (!settings() || m_statsUnreachable || engine().cancelled())
        return {};
    if (!m_statsClient)
        m_statsClient = engine().sideClient();
    try {
        return ForwardClientStats(*m_statsClient, statsUrl(), dataDir(), *settings(), Now());
    } catch (const std::exception& ex) {
        qCWarning(lcGateway) << "client statistics:" << ex.what();
        return {};
    }
}

void GatewayUpdateRun::FinalizeData() {
    installUpdatedFiles();
}

void GatewayUpdateRun::beforeInstall() {
    m_stagedWrites->finish();
}

const TQueltTree* GatewayUpdateRun::sourcesToInstall(TQueltTree& scratch) {
    (void)scratch;
    return &m_catalogs;
}

std::optional<bool> GatewayUpdateRun::indexPackage(QByteArray& package, const QString& packageName, QString* comment,
                                                   bool tested) {
    QElapsedTimer clock;
    clock.start();
    const std::optional<bool> added = tested ? addIndexMember(package, packageName, m_indexStamp, comment)
                                             : testAndAddIndexMember(package, packageName, m_indexStamp, comment);
    m_indexNs += clock.nsecsElapsed();
    return added;
}

void GatewayUpdateRun::installSource(const TQueltTreeNode& source) {
    const QString& recordId = source.Record_ID;
    const std::optional<QString> folder = checkedJoin(dataDir(), sourceFolderName(source.Filename));
    if (!folder || !QFileInfo(*folder).isDir())
        return;
    const QString F = *folder + QLatin1Char('/');
    // One unsorted listing of the folder serves both steps: a source folder holds thousands of
    // packages. Hidden files are no packages. Moves go in name order, so that of two names
    // differing only in case the same one lands last as before.
    const PackageNameRules rules(recordId);
    const bool upper = rules.upper();
    QStringList staged;
    QStringList packages;
    for (const QString& name : FolderListing(F).namesWhere([&](const char* name) { return rules.maybeWanted(name); })) {
        if (name.endsWith(QStringLiteral(".~KV"), Qt::CaseInsensitive))
            staged << name;
        else if (name.endsWith(QStringLiteral(".kv"), Qt::CaseInsensitive))
            packages << name;
    }
    staged.sort(Qt::CaseInsensitive);
    // Packages first, the manifest that names them last.
    const FolderListing installed(F);
    QSet<QString> movedIn; // names installed by a move that the listing may not hold
    for (const QString& name : std::as_const(staged)) {
        const QString plain = name.left(name.size() - 4) + QStringLiteral(".KV");
        const QString finalName = normalisedPackageName(plain, recordId).value_or(plain);
        // Over the installed file whatever its letter case; the renaming below fixes the case.
        const QString target = installed.path(finalName).value_or(F + finalName);
        QString error;
        if (atomicReplace(F + name, target, &error)) {
            movedIn.insert(QFileInfo(target).fileName());
            checkpoint(kRunInstallMove);
        } else {
            qCWarning(lcGateway) << "cannot install" << name << error;
        }
    }
    if (!movedIn.isEmpty()) {
        for (const QString& name : std::as_const(packages))
            movedIn.remove(name);
        packages += movedIn.values();
    }
    const QString stagedManifest = F + QStringLiteral("Catalog.~man");
    if (isRegularFile(stagedManifest)) {
        QString error;
        if (atomicReplace(stagedManifest, placedFile(F, QStringLiteral("Catalog.man")), &error))
            checkpoint(kRunInstallMove);
        else
            qCWarning(lcGateway) << "cannot install the manifest of" << F << error;
    }
    if (!rules.renames())
        return;                                 // no id: no name is changed
    QList<std::pair<QString, QString>> renames; // name, wanted name
    for (const QString& name : std::as_const(packages)) {
        if (isNormalPackageName(name, upper))
            continue;
        if (const std::optional<QString> wanted = normalisedPackageName(name, recordId); wanted && *wanted != name)
            renames.emplace_back(name, *wanted);
    }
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
