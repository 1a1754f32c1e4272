#pragma once
// The switch of the catalogue tree to another data source, without a window: the manifest load,
// its repair (a damaged manifest and its index deleted, a new one fetched), the subscription prune
// with the source's highlights, the start-up item and folders, and the per-source start-up values
// of the tree's popup menu. The window shows what it returns; where the window must act in the
// middle of the switch, the switch asks it through SourceSwitchHost.
#include "catalog/QueltTree.h"

#include <QList>
#include <QString>

#include <functional>

namespace vx::viewer {

class ViewerSession;

// What the window does at the switch's steps; each may stay empty.
struct SourceSwitchHost {
    // The source is the current one now: the window shows that it loads.
    std::function<void(const QString& name)> loading;
    // A message at this point of the switch (a replaced manifest).
    std::function<void(const QString& text)> notice;
    // The catalogue is in: the tree's events come back and the history starts empty.
    std::function<void()> catalogueShown;
    // The start-up item: its source is selected, or the item in the tree.
    std::function<void(const QString& sourceId, const QString& itemId)> goToItem;
    // A selection the program makes itself (empty: the tree selects the node).
    std::function<void(TDCTreeNode* node)> select;
    // The search page and the index thread: a running search is cancelled and the thread
    // stopped before the tree changes.
    std::function<void()> cancelSearch;
    std::function<bool()> indexerRunning;
    std::function<void()> stopIndexer;
    // The source has no search index yet: it is made from the freshly loaded catalogue.
    std::function<void(const QString& name)> createSearchIndex;
    // An index of the earlier structure is deleted and the user told.
    std::function<void(const QString& name)> deleteEarlierIndex;
};

// The kind of node picked in the data-source list.
enum class SourcePick { Broken, Group, Source };

// May the list's selection move to a node (CatalogsChanging)?
struct SourceLeave {
    bool allow = true;
    QString message; // shown whether allowed or not; empty: none
};

struct SourceSwitchResult {
    bool available = false;   // false: no catalogue, the tree stays empty
    QString name;             // the folder name (FSourceName)
    bool partial = false;     // some items are not subscribed
    bool warnPartial = false; // the partial-list warning is due (after finish)
};

// One line of the Data Source menus.
struct SourceMenuEntry {
    bool separator = false; // before a group (none before the very first node)
    QString caption;        // the source's folder name without backslashes
    int index = -1;         // the node's absolute index in the list
    bool checked = false;   // the selected source
};

// The start-up values of the current source for a node of its tree.
struct StartupMarks {
    bool expand = false; // "Expand When Opening"
    bool select = false; // "Select When Opening"
};

class SourceSwitch {
public:
    explicit SourceSwitch(ViewerSession& session) : m_s(session) {}

    static SourcePick pick(const TQueltTreeNode* selected);
    // The source's folder name: its Filename without trailing backslashes.
    static QString folderName(const QString& filename);
    static QString unavailableText(const QString& name);
    static QString brokenText();
    // The Data Source menus' lines for the list, in tree order.
    static QList<SourceMenuEntry> menuEntries(const TQueltTree& catalogs);

    // A running search is cancelled and the index thread stopped; a source without a manifest
    // gets one fetched (local data only).
    SourceLeave mayPick(const TQueltTreeNode* node, const SourceSwitchHost& host);
    // Keeps (or empties) the highlights of the loaded source.
    void keepHighlights();
    // Makes source the current one and loads its catalogue: pruned, highlighted, the start-up
    // item selected and its folders expanded.
    SourceSwitchResult open(const TQueltTreeNode& source, const SourceSwitchHost& host);
    // After the window's own steps: an index of the earlier structure goes, the announcement
    // shows, the tree takes its colour and the partial-list warning is decided.
    void finish(SourceSwitchResult& result, const SourceSwitchHost& host);

    // "Do Not Show This Message Again" of the partial-list warning.
    static void silencePartialListWarning();

    StartupMarks startupMarks(const TQueltTreeNode* node) const;
    // An item other than node is the one selected on opening.
    bool otherStartupItem(const TQueltTreeNode* node) const;
    void setSelectUponOpening(const TQueltTreeNode* node, bool on);
    void setExpandUponOpening(const TQueltTreeNode* node, bool on);

private:
    bool loadManifest(const QString& folder, const QString& manifest, const QString& sourceFilename,
                      const SourceSwitchHost& host);
    bool reloadManifest(const QString& folder, const QString& manifest, const QString& sourceFilename);
    void clearActions(const QString& manifest);
    bool prune();
    void selectStartItem(const QString& sourceId, const SourceSwitchHost& host);
    void expandStartupFolders();
    QString startupValue(QLatin1String suffix) const;

    ViewerSession& m_s;
};

} // namespace vx::viewer
