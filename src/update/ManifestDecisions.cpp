/*
 * Decides, for the Viewer and the Gateway, what an update run does with a fresh manifest tree. It
 * merges the server's source list into the local one and carries check states and subscriptions
 * over from the installed tree. It marks packages for download with an Action text, and tells
 * whether the manifest differs enough to be written. Old entries are found through a RecordIndex
 * keyed by Record_ID. A run's decisions live only in each record's Download and Action fields. The
 * comparison helpers strip or swap those fields out and always put them back before returning.
 */
#include "ManifestDecisions.h"

#include "catalog/PackageComment.h"
#include "common/scUtils.h"
#include "update/FolderListing.h"
#include "update/LogNodes.h"
#include "update/UpdateRunFiles.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <tuple>
#include <utility>

namespace vx {

namespace {

// Keeps the visible check state and the record's Subscribe_To in agreement.
void setCheckState(TDCTreeNode* node, TCheckBoxState state, bool subscribe) {
    node->SetState(state);
    if (TQueltTreeNode* q = AsQuelt(node))
        q->Subscribe_To = subscribe;
}

// comment == packageCommentText(date, version), without making the text: a run with nothing new
// asks this of every subscribed package. The date's digits are kept from the last call, since a
// manifest's items mostly share a few dates.
bool isPackageComment(const QString& comment, TDateTime date, int version) {
    // These caches are per thread, so parallel callers never share a half-written digit buffer.
    thread_local TDateTime lastDate = -1;
    thread_local char16_t lastDigits[9] = {};
    thread_local bool lastPlain = false;
    if (date != lastDate) {
        int year = 0, month = 0, day = 0;
        DecodeDate(date, year, month, day);
        // The fast path needs every field to fit its fixed width. Otherwise the full text is built
        // and compared.
        lastPlain = year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99;
        // Month, day and a four-digit year, then '.'. For example, a date of 9 July 2012 gives
        // "07092012.", and version 3 is then matched against "07092012.3".
        const char16_t digits[] = {
            char16_t(u'0' + month / 10),     char16_t(u'0' + month % 10),  char16_t(u'0' + day / 10),
            char16_t(u'0' + day % 10),       char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
            char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10),   u'.'};
        std::copy(std::begin(digits), std::end(digits), lastDigits);
        lastDate = date;
    }
    if (!lastPlain)
        return comment == packageCommentText(date, version);
    char number[16];
    const auto [end, error] = std::to_chars(number, number + sizeof number, version);
    const qsizetype numberSize = end - number;
    // Checking the length first keeps both loops inside the comment's characters.
    if (error != std::errc() || comment.size() != 9 + numberSize)
        return false;
    const QChar* c = comment.constData();
    for (int i = 0; i < 9; ++i)
        if (c[i].unicode() != lastDigits[i])
            return false;
    for (qsizetype i = 0; i < numberSize; ++i)
        if (c[9 + i].unicode() != char16_t(number[i]))
            return false;
    return true;
}

// The comparison text of a manifest: caption, Record_ID, Version, Last_Modified of every node.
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

void markForDownload(TQueltTreeNode& item, const QString& action) {
    item.Download = true;
    item.Action = action;
}

QString versionUpdateAction(int from, int to) {
    return QStringLiteral("File Version Update - from ") + QString::number(from) + QStringLiteral(" to ") +
           QString::number(to) + QLatin1Char(' ');
}

QString newFileAction(int version) {
    return QStringLiteral("New File - Version ") + QString::number(version) + QLatin1Char(' ');
}

bool hasDecisions(const TQueltTree& tree) {
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        if (const TQueltTreeNode* q = AsQuelt(n); q && (q->Download || !q->Action.isEmpty()))
            return true;
    return false;
}

// The tree stream of a manifest without one run's decisions (`Download`, `Action`): two manifests
// with the same such stream describe the same catalogue and the same subscriptions.
QByteArray streamWithoutDecisions(TQueltTree& tree) {
    QList<std::pair<bool, QString>> kept;
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        if (TQueltTreeNode* q = AsQuelt(n)) {
            // Each record's Action is moved out and cleared, and its Download is saved in kept,
            // then reset.
            kept.emplace_back(q->Download, std::exchange(q->Action, QString()));
            q->Download = false;
        }
    const QByteArray stream = tree.SaveToStream();
    qsizetype i = 0;
    // A second walk in the same order pairs kept[i] with the same record, restoring both fields.
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
        if (TQueltTreeNode* q = AsQuelt(n))
            std::tie(q->Download, q->Action) = std::move(kept[i++]);
    return stream;
}

} // namespace

bool mergeViewerSourceList(TQueltTree& local, const TQueltTree& server) {
    QSet<QString> serverIds;
    for (TDCTreeNode* n = server.Items().GetFirstNode(); n; n = n->GetNext())
        serverIds.insert(recordId(n));
    // Walking back from the last node, with prev taken before any delete, so a deletion never
    // leaves the walk on a freed node. Nodes already being deleted are skipped.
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
        // A server root missing locally becomes a new bold group in the window text colour. It is
        // registered at once so its children, met later in tree order, can find it.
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
        // A child goes under the local node holding its server parent's record id. When no such
        // node exists, the child is not added.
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
        // The group turns bold, and the new entry takes its font from the group.
        TDCFont bold = group->GetFont();
        bold.Styles |= TDCFont::fsBold;
        group->SetFont(bold);
        source->SetParentFont(true);
        localIds.insert(s->Record_ID, source);
    }
    return added;
}

TDCTreeNode* findOldEntry(const RecordIndex& index, TDCTreeNode* node) {
    // A key's entries come newest insertion first and the index was built in tree order: the last
    // match met is the first in tree order. Walked in place, without a list per lookup.
    TDCTreeNode* found = nullptr;
    const auto [first, last] = index.equal_range(recordId(node));
    for (auto it = first; it != last; ++it)
        if (HasSameParent(node, *it))
            found = *it;
    return found;
}

void setViewerCheckStates(TQueltTree& fresh, TQueltTree* installed) {
    if (installed) {
        TQueltTree& old = *installed;
        old.SetCheckBoxesType(ctAll);
        for (TDCTreeNode* n = old.Items().GetFirstNode(); n; n = n->GetNext()) {
            // Folders start unchecked.
            if (n->GetFirstChild()) {
                n->SetState(cbUnchecked);
            } else {
                // Leaves below a folder start unchecked (the folders' unchecking reaches them); a
                // subscribed leaf is checked; folder states follow below.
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
    // Every fresh node starts checked and subscribed with no download. carryViewerSubscriptions
    // then unchecks what the old tree says.
    for (TDCTreeNode* n = fresh.Items().GetLastNode(); n; n = n->GetPrev()) {
        n->SetState(cbChecked);
        if (TQueltTreeNode* q = AsQuelt(n)) {
            q->Subscribe_To = true;
            q->Download = false;
        }
    }
    fresh.SetAutoCheck(true);
}

void carryViewerSubscriptions(TQueltTree& fresh, const RecordIndex& oldIndex) {
    for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n; n = n->GetNext()) {
        TQueltTreeNode* q = AsQuelt(n);
        if (!q)
            continue;
        if (TDCTreeNode* o = findOldEntry(oldIndex, n)) {
            // An entry unchecked in the old tree is unchecked here. So is an entry whose old entry
            // is not unchecked but whose fresh parent is checked or grayed while the parent's
            // record is not subscribed.
            if (o->State() == cbUnchecked) {
                setCheckState(n, cbUnchecked, false);
            } else if (TDCTreeNode* p = n->Parent()) {
                const TQueltTreeNode* pq = AsQuelt(p);
                if (p->State() != cbUnchecked && pq && !pq->Subscribe_To)
                    setCheckState(n, cbUnchecked, false);
            }
        }
        // Dates earlier than kEarliestItemDate are raised to it.
        if (q->Discontinued && q->Discontinued_Date < kEarliestItemDate)
            q->Discontinued_Date = kEarliestItemDate;
        if (q->Last_Modified < kEarliestItemDate)
            q->Last_Modified = kEarliestItemDate;
    }
    // A folder whose state is not grayed pushes it onto its direct children. Folders come before
    // their contents in this walk, so a parent's state reaches nested folders before they push it
    // further down. Grayed folders leave their children as they are.
    for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n; n = n->GetNext()) {
        if (!n->GetFirstChild() || n->State() == cbGrayed)
            continue;
        const TCheckBoxState state = n->State();
        for (TDCTreeNode* c = n->GetFirstChild(); c; c = c->GetNextSibling())
            setCheckState(c, state, state == cbChecked);
    }
}

void decideViewerPackage(TQueltTreeNode& item, std::optional<TDateTime> written, const RecordIndex& oldIndex) {
    // No written time means the file is not on disk, so it is fetched as a new file.
    if (!written) {
        markForDownload(item, newFileAction(item.Version));
        return;
    }
    // In tree order, the oldest insertion first (the index lists a key's newest first).
    QVarLengthArray<TDCTreeNode*, 4> olds;
    const auto [first, last] = oldIndex.equal_range(item.Record_ID);
    for (auto it = first; it != last; ++it)
        olds.append(*it);
    // The walk runs from the end, so entries are taken in tree order. A later mark replaces an
    // earlier Action, so "out of date" wins over a version update.
    for (qsizetype i = olds.size() - 1; i >= 0; --i) {
        const TQueltTreeNode* o = AsQuelt(olds[i]);
        if (!o)
            continue;
        if (!olds[i]->GetFirstChild() && o->Version < item.Version)
            markForDownload(item, versionUpdateAction(o->Version, item.Version));
        // The file must be written more than a day before its modification date. For example,
        // written on day 100 with Last_Modified 101.5 gives 101 < 101.5, so it is out of date.
        if (DateOf(*written) + 1 < item.Last_Modified)
            markForDownload(item, QStringLiteral("File on disk is out of date"));
    }
}

bool viewerStagesManifest(const TQueltTree& fresh, const TQueltTree& installed) {
    // One with nothing to fetch would be dropped again (the log gets no node), so it is not written.
    bool anyToFetch = false;
    for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n && !anyToFetch; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        anyToFetch = q && q->Download;
    }
    return anyToFetch && (fresh.GetCount() > 0 || manifestSignature(fresh) != manifestSignature(installed));
}

bool keepUnstagedEntries(TQueltTree& fresh, const FolderListing& files, const RecordIndex& oldIndex) {
    bool changed = false;
    for (TDCTreeNode* n = fresh.Items().GetFirstNode(); n; n = n->GetNext()) {
        TQueltTreeNode* q = AsQuelt(n);
        if (!q || n->GetFirstChild())
            continue;
        // A package whose staged file is listed keeps the run's decision.
        if (files.listedExactly(stagedPackageName(q->Filename)))
            continue;
        if (q->Download) {
            q->Download = false;
            changed = true;
        }
        const TQueltTreeNode* o = AsQuelt(findOldEntry(oldIndex, n));
        // Otherwise the download is dropped, and the entry takes back the installed version and
        // date, so it shows what is actually on disk.
        if (o && (q->Version != o->Version || q->Last_Modified != o->Last_Modified)) {
            q->Version = o->Version;
            q->Last_Modified = o->Last_Modified;
            changed = true;
        }
    }
    return changed;
}

void takeGatewaySubscriptions(TQueltTree& server, const TQueltTree& installed, TDateTime today) {
    QHash<QString, TDCTreeNode*> installedLeaves;
    // The walk runs backwards, so the earliest leaf in tree order overwrites later ones with the
    // same id.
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
        // Only a checked installed twin subscribes the server entry. Its date becomes today, and
        // its discontinuation is copied.
        if (t && twin->GetChecked()) {
            n->SetState(cbChecked);
            q->Last_Modified = today;
            q->Discontinued = t->Discontinued;
            q->Discontinued_Date = t->Discontinued_Date;
        }
    }
}

// Folders are included, so an unsubscribed folder's id is found too.
QSet<QString> unsubscribedIds(const TQueltTree& installed) {
    QSet<QString> ids;
    for (TDCTreeNode* n = installed.Items().GetFirstNode(); n; n = n->GetNext())
        if (const TQueltTreeNode* q = AsQuelt(n); q && !q->Subscribe_To)
            ids.insert(q->Record_ID);
    return ids;
}

void setGatewaySubscriptions(TQueltTree& fresh, const QSet<QString>& unsubscribed, bool keepRetired,
                             TDateTime keepSince) {
    fresh.SetAutoCheck(true);
    // From the last node to the first: a folder is reached after its children and overrides them.
    for (TDCTreeNode* n = fresh.Items().GetLastNode(); n; n = n->GetPrev()) {
        TQueltTreeNode* q = AsQuelt(n);
        if (!q)
            continue;
        q->Download = false;
        // Whole ids: "12" is not unsubscribed by "123".
        q->Subscribe_To = !unsubscribed.contains(q->Record_ID);
        if (q->Last_Modified < kEarliestItemDate)
            q->Last_Modified = kEarliestItemDate;
        if (q->Discontinued && q->Discontinued_Date < kEarliestItemDate)
            q->Discontinued_Date = kEarliestItemDate;
        // A retired item stays subscribed only when keepRetired is set and it was discontinued on
        // or after keepSince.
        if (q->Discontinued && (!keepRetired || q->Discontinued_Date < keepSince))
            q->Subscribe_To = false;
        if (n->GetFirstChild()) {
            // An unsubscribed folder unchecks and unsubscribes its direct children, overriding
            // what their own pass set.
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
}

void decideGatewayPackage(TQueltTreeNode& item, bool present, const TQueltTreeNode* oldEntry,
                          const std::function<QString()>& installedComment) {
    if (!present) {
        markForDownload(item, newFileAction(item.Version));
        return;
    }
    int oldVersion = 0;
    // installedComment is called only when an installed entry exists. A missing entry compares as
    // version 0, so version 1 gives "from 0 to 1".
    if (oldEntry) {
        oldVersion = oldEntry->Version;
        if (!isPackageComment(installedComment(), oldEntry->Last_Modified, oldEntry->Version))
            markForDownload(item, QStringLiteral("File Version/Date Timestamp different that current file ") +
                                      QString::number(item.Version) + QLatin1Char(' '));
    }
    // This mark can replace the "different" Action set just above.
    if (oldVersion < item.Version)
        markForDownload(item, versionUpdateAction(oldVersion, item.Version));
}

bool gatewayManifestUnchanged(TQueltTree& fresh, const QByteArray& freshStream, TQueltTree& installed,
                              const QByteArray& installedStream, bool fetchesAny) {
    // A run that fetches anything, or has no installed stream, is never treated as unchanged.
    if (fetchesAny || installedStream.isEmpty())
        return false;
    if (freshStream == installedStream)
        return true;
    // Streams of trees with different numbers of nodes never match.
    if (fresh.GetCount() != installed.GetCount())
        return false;
    // A manifest without decisions streams as it is: its stream is not made again.
    const QByteArray freshPlain = hasDecisions(fresh) ? streamWithoutDecisions(fresh) : freshStream;
    return freshPlain == streamWithoutDecisions(installed);
}

bool gatewayManifestUnchangedQuickly(TQueltTree& fresh, TQueltTree& installed, const QByteArray& installedStream,
                                     bool fetchesAny) {
    // Here false only means equality could not be shown quickly, under these narrower conditions.
    if (fetchesAny || installedStream.isEmpty() || fresh.GetCount() != installed.GetCount() || hasDecisions(fresh))
        return false;
    // The fresh manifest, carrying no decisions, lends the installed one's node by node and is
    // streamed once: a stream equal to the installed file's is a tree equal to the installed one,
    // so the two are equal apart from the decisions.
    const auto lend = [&] {
        TDCTreeNode* f = fresh.Items().GetFirstNode();
        TDCTreeNode* i = installed.Items().GetFirstNode();
        for (; f && i; f = f->GetNext(), i = i->GetNext()) {
            TQueltTreeNode* fq = AsQuelt(f);
            TQueltTreeNode* iq = AsQuelt(i);
            if (fq && iq) {
                std::swap(fq->Download, iq->Download);
                std::swap(fq->Action, iq->Action);
            }
        }
    };
    lend();
    // The destructor swaps again, since swapping twice restores both trees. The restore also
    // happens if streaming throws.
    struct SwapBack {
        decltype(lend)& again;
        ~SwapBack() { again(); }
    } back{lend};
    // The stream is taken while fresh holds the installed tree's decisions. The swap back happens
    // after the comparison.
    return fresh.SaveToStream() == installedStream;
}

} // namespace vx
