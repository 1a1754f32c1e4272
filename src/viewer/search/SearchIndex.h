#pragma once
// The search index of a data source: a tree file shaped like the source's "Catalog.man" whose
// nodes carry in `Action` the date stamp of the indexed package, "|" and the lower-cased text of
// the document. The index run works on a snapshot of what it needs (paths and the catalogue's
// ids), never on the main window's trees, so it can run on a worker thread; it returns the texts
// to copy into the catalogue, which the main thread applies.
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace vx {
class ProgressSink;
class TQueltTree;
} // namespace vx

namespace vx::viewer {

// Source ids with rules of their own.
inline constexpr char kPhotoSourceId[] = "7";
inline constexpr char kDataSheetSourceId[] = "9";

// The stamp of an index text: the package's file time as "mm dd, yyyy, hh:nn:ss" (21 characters).
inline constexpr int kIndexStampLength = 21;
QString formatIndexStamp(TDateTime fileTime);
// stamp + "|" + the text, lower-cased.
QString indexAction(const QString& stamp, const QString& text);
// The document text of an index `Action` (from character 23 on); empty when not indexed.
QString indexText(const QString& action);

// FAppDataDir + "Search Indexes\" + name + ".idx", through the checked join: nothing when the
// source's folder name is no plain name.
std::optional<QString> searchIndexPath(const QString& appDataDir, const QString& sourceName);
// The index of the earlier structure, "Search Indexes\" + name + ".dat".
std::optional<QString> legacySearchIndexPath(const QString& appDataDir, const QString& sourceName);

// Dates the index before the manifest (its time minus one day), so that the next run re-checks
// every document. False when the time could not be set.
bool markIndexStale(const QString& indexPath, const QString& manifestPath);
// Index time at or after the manifest's: the re-index pass is skipped.
bool indexIsCurrent(const QString& indexPath, const QString& manifestPath);

// What one run needs, taken on the main thread when the run starts.
struct IndexSnapshot {
    QString indexPath;          // the .idx file
    QString manifestPath;       // FSourceDir + "Catalog.man"
    QString sourceDir;          // FSourceDir
    QString sourceId;           // Record_ID of the selected source; empty when none is selected
    QStringList treeIds;        // Record_IDs of the catalogue tree's nodes, in tree order
    quint64 treeGeneration = 0; // which loaded tree the ids came from (checked when applying)
    // The texts are wanted in the catalogue tree (a search is coming). Without, a run that finds
    // the index's texts current leaves them in the index file, unread (textsDeferred).
    bool wantTexts = true;
};

struct IndexRunResult {
    // Per entry of treeIds: the index node's `Action`, or nothing when the id is not in the index
    // or the copy pass did not reach it.
    std::vector<std::optional<QString>> texts;
    bool stopped = false;
    bool verified = false;      // the copy pass ran to its end (or the source has no texts)
    bool textsDeferred = false; // verified, but the texts stayed in the index file (no copy pass)
    bool loadFailed = false;    // the index did not load and was replaced by the manifest's copy
    bool saved = false;         // the index file was written
    int packagesOpened = 0;     // packages whose text was read
    int reindexed = 0;          // index nodes that got a new text
    QString error;              // what went wrong, for logs; empty when nothing did
    quint64 treeGeneration = 0;
};

// Hooks of a run; all optional. The status calls carry the status format (holding one "%d" for
// the percentage, or none) and the percentage.
struct IndexRunHooks {
    std::function<void(const QString& format, int percent)> status;
    // The save begins ("Saving Index File, Please Wait..." in the stop notice).
    std::function<void()> saving;
    // Pauses of the run (100 ms after the replacement copy); tests may shorten them.
    std::function<void(int ms)> sleep;
    ProgressSink* progress = nullptr; // also told the status texts and percentages
    // Set when the index is about to be rebuilt anyway: the run saves nothing.
    const std::atomic<bool>* discardChanges = nullptr;
    // Counts the packages opened, readable while the run goes on.
    std::atomic<int>* opened = nullptr;
    // Threads that read packages beside the run's own during the re-index pass; -1: a few, by the
    // machine's cores. The texts are the same with any number: each is applied in node order.
    int readers = -1;
};

// One index run over the snapshot. The stop flag is polled before each node of the reshape,
// re-index and copy passes.
IndexRunResult runIndex(const IndexSnapshot& snapshot, const std::atomic<bool>& stop, const IndexRunHooks& hooks = {});

// The text of one package for the index, or nothing when the package has no such member.
// dataSheetSource: the ".idx" member unchanged; dataSheetCaption: ".idx", converted; else ".html".
// A huge member costs neither the run nor every later search its size: only its first
// kIndexMemberBytes are read and the text keeps its first kIndexTextLength characters (logged).
inline constexpr qint64 kIndexMemberBytes = 16 * 1024 * 1024;
inline constexpr qsizetype kIndexTextLength = 4 * 1024 * 1024;
std::optional<QString> readIndexText(const QString& packagePath, const QString& fileName, bool dataSheetSource,
                                     bool dataSheetCaption);

// Copies the texts of a finished run into the tree's `Action`s when the tree still holds the ids
// the snapshot was taken from. Returns False when the tree changed (nothing is copied).
bool applyIndexTexts(TQueltTree& tree, const IndexSnapshot& snapshot, const IndexRunResult& result);

// The Record_IDs of a tree in order.
QStringList treeRecordIds(const TQueltTree& tree);

// Index creation by the data-source switch: when the index file is missing, the folder
// "Search Indexes" is created and the freshly loaded catalogue saved as the index, dated stale.
// False when it had to be created and could not be.
bool createSearchIndexIfMissing(TQueltTree& tree, const QString& indexPath, const QString& manifestPath);
// The index of the earlier structure: deleted when present; True when there was one (the caller
// tells the user with legacyIndexNotice).
bool removeLegacySearchIndex(const QString& legacyPath);

// Rebuild: the manifest with every `Action` cleared, saved as the index and dated stale. False when
// the manifest did not load, the index could not be written or dated.
bool rebuildSearchIndexFile(const QString& manifestPath, const QString& indexPath);

// A data source of "Catalogs.dat" in a data-sources folder, found by its Record_ID, its folder
// name or its caption (letter case ignored for the names).
struct CatalogSource {
    QString id;
    QString folder; // without the backslash
    QString caption;
};
std::optional<CatalogSource> findCatalogSource(const QString& dataSourcesDir, const QString& nameOrId);
// "Catalog.man" loaded as the data-source switch leaves `Tree`: every `Action` cleared.
bool loadCatalogueForSearch(const QString& manifestPath, TQueltTree& tree);

// Texts of the index run and its commands.
namespace IndexTexts {
inline const QString Loading = QStringLiteral("Loading the Search Index...");
inline const QString Updating = QStringLiteral("Updating the Search Index, %d%% completed");
inline const QString Verifying = QStringLiteral("Verifing the Search Index, %d%% completed");
inline const QString Saving = QStringLiteral("Saving the Search Index...");
inline const QString SavingNotice = QStringLiteral("Saving Index File, Please Wait...");
inline const QString ClosingNotice = QStringLiteral("Closing Indexing Service, Please Wait...");
inline const QString ClosingFailed = QStringLiteral("Closing Indexing Services Failed!");
} // namespace IndexTexts

// A status format with its percentage, as the hint shows it ("%d" replaced, "%%" as "%").
QString formatIndexerStatus(const QString& format, int percent);

// The hint of "Rebuild Search Index...": when the index was last written and its size.
QString rebuildMenuHint(const QString& indexPath);

QString rebuildWhileRunningQuestion(const QString& sourceName);
QString rebuildQuestion(const QString& sourceName);
QString rebuildFailedMessage(const QString& sourceName);
QString legacyIndexNotice(const QString& sourceName);

} // namespace vx::viewer
