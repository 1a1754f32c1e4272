#pragma once
// The decisions an update run makes on the fetched data-source list and on a subscribed source's
// fetched manifest against the installed one: which items stay subscribed, which packages are fetched and why
// (`Download`, `Action`), and whether the manifest is staged at all. The Viewer's and the Gateway's rules differ; both
// live here, free of the runs' windows and transfers.
#include "catalog/QueltTree.h"
#include "platform/DateTime.h"
#include "update/UpdateRunFiles.h"

#include <QByteArray>
#include <QMultiHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace vx {

class FolderListing;

// 1 January 1999: no item's date lies before it.
constexpr TDateTime kEarliestItemDate = 36161.0;

// The Viewer's data-source list merged with the server's: what the server no longer lists goes,
// new groups and sources come in (a source unchecked); true when something came in.
bool mergeViewerSourceList(TQueltTree& local, const TQueltTree& server);

// The old manifest's node for a new one: same Record_ID and same parent.
TDCTreeNode* findOldEntry(const RecordIndex& index, TDCTreeNode* node);

// The Viewer. Both manifests with their check states: the installed one (null: none) from its
// subscriptions, the fetched one wholly subscribed and nothing decided.
void setViewerCheckStates(TQueltTree& fresh, TQueltTree* installed);
// The subscriptions carried over from the installed manifest, the dates raised to the earliest,
// and a wholly checked or unchecked folder's state passed to its children.
void carryViewerSubscriptions(TQueltTree& fresh, const RecordIndex& oldIndex);
// One subscribed package: new (written: none), a newer version than an old entry's, or a file on
// disk older than the item.
void decideViewerPackage(TQueltTreeNode& item, std::optional<TDateTime> written, const RecordIndex& oldIndex);
// Whether the fetched manifest is staged: something is to be fetched and it differs.
bool viewerStagesManifest(const TQueltTree& fresh, const TQueltTree& installed);
// The install step: items whose package was not staged (failed, cancelled, not chosen) keep their
// old entries, so that the manifest states what the disk holds; true when fresh changed.
bool keepUnstagedEntries(TQueltTree& fresh, const FolderListing& files, const RecordIndex& oldIndex);

// The Gateway. The server's list as check boxes: a source checked in the installed list stays
// checked, with its retirement and today as its time.
void takeGatewaySubscriptions(TQueltTree& server, const TQueltTree& installed, TDateTime today);
// The ids the installed manifest no longer subscribes to.
QSet<QString> unsubscribedIds(const TQueltTree& installed);
// Subscriptions from the last node to the first (a folder overrides its children): unsubscribed
// ids, and retired items unless the source keeps those retired since keepSince.
void setGatewaySubscriptions(TQueltTree& fresh, const QSet<QString>& unsubscribed, bool keepRetired,
                             TDateTime keepSince);
// One subscribed package: new (not present), a newer version than its first old entry's, or an
// installed package whose comment (asked only when there is an old entry) is not the old entry's.
void decideGatewayPackage(TQueltTreeNode& item, bool present, const TQueltTreeNode* oldEntry,
                          const std::function<QString()>& installedComment);
// With nothing to fetch, a manifest equal to the installed one (its tree stream, or apart from
// the decisions of the run that installed it) has nothing new: it is not staged.
bool gatewayManifestUnchanged(TQueltTree& fresh, const QByteArray& freshStream, TQueltTree& installed,
                              const QByteArray& installedStream, bool fetchesAny);
// The common case of gatewayManifestUnchanged without streaming the fresh manifest on its own: a
// fresh manifest without decisions that, given the installed one's decisions, streams as the
// installed file does. True only where gatewayManifestUnchanged is true; false where it cannot
// tell (then ask gatewayManifestUnchanged). installedStream: the installed file's tree stream.
bool gatewayManifestUnchangedQuickly(TQueltTree& fresh, TQueltTree& installed, const QByteArray& installedStream,
                                     bool fetchesAny);

} // namespace vx
