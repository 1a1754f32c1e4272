/*
 * Switches the session's catalogue tree to another data source. It first checks whether the
 * data-source list may move. It then loads the source's manifest, and when that load fails it
 * deletes the manifest and index and fetches a new one. Next it prunes the tree against the
 * subscription and picks the start-up item and folders. All state lives in the shared
 * ViewerSession and the settings, and SourceSwitchHost callbacks let the window act during the
 * switch. The manifests and packages of shared (network) data are never deleted, rewritten or
 * refetched.
 */
#include "SourceSwitch.h"

#include "viewer/main/DataSourceList.h"
#include "viewer/main/Log.h"
#include "viewer/main/ViewerSession.h"

#include "common/RegUtils.h"
#include "common/ViewerSettingNames.h"
#include "platform/Paths.h"
#include "platform/Result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer {

namespace vs = viewersettings;

namespace {

const QString kManifest = QStringLiteral("Catalog.man");
constexpr TColor kPaleYellow = 0x00EEFFFF; // RGB 255, 255, 238 as $00BBGGRR
constexpr TColor kWhite = 0x00FFFFFF;

// The folder name is appended straight to FAppDataDir, with no separator added.
QString indexFolder(const ViewerSession& s) {
    return s.folders().FAppDataDir + QStringLiteral("Search Indexes");
}

} // namespace

// A null node, or one without a Record_ID, is Broken. A node with children or items is a Group
// even when it has a Filename.
SourcePick SourceSwitch::pick(const TQueltTreeNode* selected) {
    if (!selected || selected->Record_ID.isEmpty())
        return SourcePick::Broken;
    return selected->HasChildren() || selected->GetCount() > 0 ? SourcePick::Group : SourcePick::Source;
}

// Only trailing backslashes go, so a name ending in two backslashes loses both. Inner backslashes
// stay.
QString SourceSwitch::folderName(const QString& filename) {
    QString name = filename;
    while (name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    return name;
}

QString SourceSwitch::unavailableText(const QString& name) {
    return QStringLiteral("A valid catalog file is not available for \"") + name + QStringLiteral("\"?");
}

QString SourceSwitch::brokenText() {
    return QStringLiteral("An unexpected error has occured and it is reccommended that you restart the software.");
}

// A group node (one with items or with no Filename) adds only a separator, and none at index 0.
// For [group, A, group, B] the result is A, separator, B. Captions lose every backslash, not just
// the trailing ones.
QList<SourceMenuEntry> SourceSwitch::menuEntries(const TQueltTree& catalogs) {
    QList<SourceMenuEntry> out;
    for (int i = 0; i < catalogs.GetCount(); ++i) {
        const TQueltTreeNode* n = catalogs.GetItem(i);
        if (!n)
            continue;
        if (n->GetCount() > 0 || n->Filename.isEmpty()) {
            if (i > 0)
                out.append({true, QString(), i, false});
            continue;
        }
        out.append({false, QString(n->Filename).remove(QLatin1Char('\\')), i, n == catalogs.GetSelected()});
    }
    return out;
}

SourceLeave SourceSwitch::mayPick(const TQueltTreeNode* node, const SourceSwitchHost& host) {
    ViewerSession& s = m_s;
    // Waits up to ten times 250 ms (2.5 s) for the search to stop, then goes on whether it stopped
    // or not.
    if (s.guards().FSearching) {
        if (host.cancelSearch)
            host.cancelSearch();
        for (int i = 0; i < 10; ++i) {
            s.env().wait(250);
            if (!s.guards().FSearching)
                break;
        }
    }
    if (host.indexerRunning && host.indexerRunning()) {
        if (host.stopIndexer)
            host.stopIndexer();
        // An index thread that is still running refuses the move, with no message.
        if (host.indexerRunning())
            return {false, QString()};
    }
    if (!node || node->Filename.isEmpty())
        return {}; // a group
    const QString name = folderName(node->Filename);
    const auto folder = sourceFolderPath(s.folders().FDataSourcesDir, node->Filename);
    // A folder that holds the manifest allows the move silently. A missing manifest is fetched
    // only for local data, and a successful fetch allows the move with a notice. A failed fetch,
    // shared data or no usable folder refuses the move with the unavailable text.
    if (folder && findInFolder(*folder, kManifest))
        return {};
    // Shared data is someone else's: nothing is fetched over it.
    if (folder && !s.folders().FNetworkData && s.updateEngine().FetchSourceManifest(node->Filename))
        return {true, QStringLiteral("The catalog file for \"") + name +
                          QStringLiteral("\" was currupt and a new file has been downloaded. Subscription settings "
                                         "for the file will need to be set again.\r\n\r\nClick \"Update\", \"Update "
                                         "Settings\" to configure the subscription settings.")};
    return {false, unavailableText(name)};
}

void SourceSwitch::keepHighlights() {
    ViewerSession& s = m_s;
    // Nothing is stored when the tree is empty or there is no current source. With the keep
    // setting off, an empty string is written, which drops the source's stored highlights.
    if (s.Tree.GetCount() == 0 || s.source().FSourceName.isEmpty())
        return;
    bestEffort(lcViewer(), "keeping the highlights", [&] {
        const bool keep =
            ReadRegBool(vs::kAppSection, vs::kKeepFilesHighlighted.name, vs::kKeepFilesHighlighted.fallback);
        WriteRegString(vs::kHighlightedSection, s.source().FSourceName, keep ? highlightStoreText(s.Tree) : QString());
    });
}

SourceSwitchResult SourceSwitch::open(const TQueltTreeNode& source, const SourceSwitchHost& host) {
    ViewerSession& s = m_s;
    SourceSwitchResult r;
    r.name = folderName(source.Filename);
    const auto folder = sourceFolderPath(s.folders().FDataSourcesDir, source.Filename);
    // openSource gets an empty folder when the name yields no folder path. It runs before
    // host.loading, so the source is already current when the window is told.
    s.openSource(folder ? *folder + QLatin1Char('/') : QString(), r.name, source.Record_ID.toInt());
    if (host.loading)
        host.loading(r.name);
    // A folder name that is not a plain name reaches no file.
    const auto manifest = folder ? findInFolder(*folder, kManifest) : std::nullopt;
    // With no manifest the tree is emptied, yet a source that has a folder is still reported
    // available. A manifest that neither loads nor reloads returns at once with available false,
    // which skips favourites and the start-up item.
    if (!manifest) {
        s.Tree.Items().Clear();
    } else if (!loadManifest(*folder, *manifest, source.Filename, host)) {
        s.Tree.Items().Clear();
        return r;
    } else {
        r.partial = prune();
    }
    if (!folder)
        return r;
    r.available = true;
    if (s.env().loadFavorites)
        s.env().loadFavorites(r.name);
    if (host.catalogueShown)
        host.catalogueShown();
    bestEffort(lcViewer(), "selecting the start-up item", [&] {
        selectStartItem(source.Record_ID, host);
        expandStartupFolders();
    });
    return r;
}

bool SourceSwitch::loadManifest(const QString& folder, const QString& manifest, const QString& sourceFilename,
                                const SourceSwitchHost& host) {
    ViewerSession& s = m_s;
    // A load error reported in TreeFileResult becomes a failed Result that carries the manifest
    // path. Either kind of failure empties the tree again before the repair.
    const Result loaded = attempt(lcViewer(), "loading the manifest", [&] {
        s.Tree.Items().Clear();
        const TreeFileResult r = s.Tree.LoadFromFile(manifest);
        return r.ok() ? Result::success() : Result::failure(manifest + QStringLiteral(": ") + r.error);
    });
    if (loaded.ok()) {
        if (s.display().FLargerFonts)
            s.applyTreeFontSize();
        clearActions(manifest);
        // A search index is built only when no "<source name>.idx" file exists in the index
        // folder.
        if (host.createSearchIndex &&
            !QFileInfo::exists(indexFolder(s) + QLatin1Char('/') + s.source().FSourceName + QStringLiteral(".idx")))
            host.createSearchIndex(s.source().FSourceName);
        if (s.env().clearSearchHighlights)
            s.env().clearSearchHighlights();
        return true;
    }
    s.Tree.Items().Clear();
    // The notice goes out only when the repair succeeded. A failed repair returns false without a
    // message.
    if (!reloadManifest(folder, manifest, sourceFilename))
        return false;
    if (host.notice)
        host.notice(QStringLiteral("The catalog file for \"") + s.source().FSourceName +
                    QStringLiteral("\" was currupt and a new file has be downloaded. Subscription settings for the "
                                   "file will need to be set again.\r\n\r\nClick \"Update\", \"Settings and "
                                   "Preferences\" to adjust the subscription settings."));
    return true;
}

// A manifest that does not load goes with the source's index, and a new one is fetched (local
// data only).
bool SourceSwitch::reloadManifest(const QString& folder, const QString& manifest, const QString& sourceFilename) {
    ViewerSession& s = m_s;
    // Shared data returns false before anything is deleted. For local data the damaged manifest
    // and the source's index are deleted first, so after a failed fetch neither file remains.
    if (s.folders().FNetworkData)
        return false;
    QFile::remove(manifest);
    if (const auto idx = checkedJoin(indexFolder(s), s.source().FSourceName + QStringLiteral(".idx")))
        QFile::remove(*idx);
    if (!s.updateEngine().FetchSourceManifest(sourceFilename))
        return false;
    const auto again = findInFolder(folder, kManifest);
    if (!again || !s.Tree.LoadFromFile(*again).ok())
        return false;
    if (s.display().FLargerFonts)
        s.applyTreeFontSize();
    return true;
}

void SourceSwitch::clearActions(const QString& manifest) {
    ViewerSession& s = m_s;
    // The file is rewritten only when at least one Action was cleared, so a manifest with no
    // actions is not saved again.
    bool hadAction = false;
    for (int i = 0; i < s.Tree.GetCount(); ++i) {
        TQueltTreeNode* n = s.Tree.GetItem(i);
        if (n && !n->Action.isEmpty()) {
            hadAction = true;
            n->Action.clear();
        }
    }
    // Shared data keeps its manifest: the cleared actions stay in memory.
    if (hadAction && !s.folders().FNetworkData)
        s.Tree.SaveToFile(manifest, QStringLiteral("1.0"));
}

bool SourceSwitch::prune() {
    ViewerSession& s = m_s;
    bool partial = false;
    bestEffort(lcViewer(), "pruning the catalogue", [&] {
        {
            // The inner block ends update's scope before the tree is collapsed and coloured.
            TTreeUpdate update(s.Tree.Items());
            CataloguePruneOptions o;
            o.sourceDir = s.source().FSourceDir;
            o.deletePackages = !s.folders().FNetworkData;
            o.doHighlight =
                ReadRegBool(vs::kAppSection, vs::kDoHighlightUpdated.name, vs::kDoHighlightUpdated.fallback);
            o.highlightText = ReadRegString(vs::kHighlightedSection, s.source().FSourceName, QString());
            o.highlightColor = s.display().FHighlightColor;
            partial = pruneCatalogue(s.Tree, o).partial;
        }
        s.Tree.FullCollapse();
        s.Tree.SetColor(kWhite);
    });
    return partial;
}

void SourceSwitch::selectStartItem(const QString& sourceId, const SourceSwitchHost& host) {
    ViewerSession& s = m_s;
    const auto goTo = [&] {
        if (host.goToItem)
            host.goToItem(s.source().FStartupSourceId, s.source().FStartupItemId);
    };
    // The order of precedence is: a pending start-up item, then the source's stored default
    // (passed through requestStartItem before goTo), then the tree's first node.
    if (!s.source().FStartupItemId.isEmpty()) {
        goTo();
    } else if (const QString def = startupValue(vs::kStartupDefaultSuffix); !def.isEmpty()) {
        s.requestStartItem(sourceId, def);
        goTo();
    } else if (TDCTreeNode* first = s.Tree.Items().GetFirstNode()) {
        if (host.select)
            host.select(first);
        else
            s.Tree.SetSelected(first);
    }
    // Looked for in its own source, found or not: a pending item does not outlive the switch.
    if (s.source().FStartupSourceId == sourceId)
        s.clearStartItem();
}

void SourceSwitch::expandStartupFolders() {
    ViewerSession& s = m_s;
    const QString expanded = startupValue(vs::kStartupExpandedSuffix);
    // Only nodes with items whose Record_ID is in the stored list are expanded. An empty list
    // leaves the tree as prune collapsed it.
    if (expanded.isEmpty())
        return;
    for (int i = 0; i < s.Tree.GetCount(); ++i) {
        TQueltTreeNode* n = s.Tree.GetItem(i);
        if (n && n->GetCount() > 0 && containsId(expanded, n->Record_ID))
            n->Expand(false);
    }
}

void SourceSwitch::finish(SourceSwitchResult& r, const SourceSwitchHost& host) {
    ViewerSession& s = m_s;
    if (host.deleteEarlierIndex)
        host.deleteEarlierIndex(r.name);
    // rmdir removes the index folder only when it is empty, so any indexes in it stay.
    QDir().rmdir(indexFolder(s));
    if (s.env().showAnnouncement)
        s.env().showAnnouncement();
    s.Tree.SetColor(r.partial ? kPaleYellow : kWhite);
    // The warning is due only for a partial list with no menu open, a non-empty Location setting
    // and the warning setting still on. silencePartialListWarning turns that last one off.
    r.warnPartial = r.partial && !s.guards().FMenuOpen &&
                    !ReadRegString(vs::kAppSection, vs::kLocation.name, QString()).isEmpty() &&
                    ReadRegBool(vs::kAppSection, vs::kPartialListWarning.name, vs::kPartialListWarning.fallback);
}

void SourceSwitch::silencePartialListWarning() {
    WriteRegBool(vs::kAppSection, vs::kPartialListWarning.name, false);
}

// The key is the current source's name plus a suffix in the start-up section, so each source keeps
// its own values.
QString SourceSwitch::startupValue(QLatin1String suffix) const {
    return ReadRegString(vs::kStartupSection, m_s.source().FSourceName + suffix, QString());
}

StartupMarks SourceSwitch::startupMarks(const TQueltTreeNode* node) const {
    const QString id = node ? node->Record_ID : QString();
    return {containsId(startupValue(vs::kStartupExpandedSuffix), id),
            containsId(startupValue(vs::kStartupDefaultSuffix), id)};
}

bool SourceSwitch::otherStartupItem(const TQueltTreeNode* node) const {
    const QString def = startupValue(vs::kStartupDefaultSuffix);
    // When a default is stored, a null node counts as other, so the result is true.
    return !def.isEmpty() && (!node || def != node->Record_ID);
}

void SourceSwitch::setSelectUponOpening(const TQueltTreeNode* node, bool on) {
    // Turning off, or a null node, writes an empty string, which clears the default.
    WriteRegString(vs::kStartupSection, m_s.source().FSourceName + vs::kStartupDefaultSuffix,
                   on && node ? node->Record_ID : QString());
}

void SourceSwitch::setExpandUponOpening(const TQueltTreeNode* node, bool on) {
    const ViewerSession& s = m_s;
    QString v = startupValue(vs::kStartupExpandedSuffix);
    bestEffort(lcViewer(), "changing the expanded folders", [&] {
        // Turning off removes the folder and every folder in its subtree, found by absolute index:
        // a node at 5 with 3 descendants checks indexes 6 to 8. Turning on adds the node together
        // with its ancestors' ids.
        if (node && !on) {
            // The folder and every folder below it.
            QStringList ids{node->Record_ID};
            const int last = node->GetAbsoluteIndex() + node->DescendantCount();
            for (int i = node->GetAbsoluteIndex() + 1; i <= last && i < s.Tree.GetCount(); ++i)
                if (const TQueltTreeNode* d = s.Tree.GetItem(i); d && d->GetCount() > 0)
                    ids.append(d->Record_ID);
            v = removeIds(v, ids);
        } else if (node) {
            QStringList ancestors;
            for (const TDCTreeNode* p = node->Parent(); p; p = p->Parent())
                if (const TQueltTreeNode* q = AsQuelt(p))
                    ancestors.append(q->Record_ID);
            v = addExpandedIds(v, node->Record_ID, ancestors);
        }
    });
    // The list is tidied and written even when node is null or the change did not complete; v then
    // still holds the stored list.
    WriteRegString(vs::kStartupSection, s.source().FSourceName + vs::kStartupExpandedSuffix, tidyIdList(v));
}

} // namespace vx::viewer
