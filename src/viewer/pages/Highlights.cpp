/*
 * Clears and sets highlight marks on the nodes of a TQueltTree and steps to the next or previous
 * marked leaf. Each Highlight command first clears every mark, then marks nodes through
 * markHighlighted while a TTreeUpdate on the tree's items lives, and returns how many it marked.
 * The stepping functions find a mark by Search_Match together with the highlight colour.
 */
#include "viewer/pages/Highlights.h"

#include "catalog/QueltTree.h"
#include "update/UpdateLogFiles.h"
#include "viewer/search/SearchEngine.h"

#include <QSet>

namespace vx::viewer {

void ClearHighlights(TQueltTree& tree) {
    // Each command calls this before creating its own TTreeUpdate, so the two never overlap.
    TTreeUpdate update(tree.Items());
    for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext()) {
        // Only nodes with their own font are reset, to style 0 and colour 0.
        if (n->HasOwnFont()) {
            TDCFont font = n->GetFont();
            font.Styles = 0;
            font.Color = 0;
            n->SetFont(font);
        }
        // Search_Match is turned off on every quelt node, whether or not it has its own font.
        if (TQueltTreeNode* q = AsQuelt(n))
            q->Search_Match = false;
    }
}

namespace {

bool stopsAt(const TQueltTreeNode* n, TColor color) {
    // A leaf whose colour has changed since it was marked is passed over.
    return n && n->GetCount() == 0 && n->Search_Match && n->GetFont().Color == color;
}

} // namespace

int NextHighlighted(const TQueltTree& tree, int selectedIndex, TColor color) {
    // A selectedIndex of -1 (no selection) starts the search at 0.
    for (int i = std::max(selectedIndex + 1, 0); i < tree.GetCount(); ++i)
        if (stopsAt(tree.GetItem(i), color))
            return i;
    return -1;
}

int PreviousHighlighted(const TQueltTree& tree, int selectedIndex, TColor color) {
    // An index past the end starts from the last node; 0 or -1 finds nothing.
    for (int i = std::min(selectedIndex, tree.GetCount()) - 1; i >= 0; --i)
        if (stopsAt(tree.GetItem(i), color))
            return i;
    return -1;
}

int HighlightDownloaded(TQueltTree& tree, TColor color) {
    ClearHighlights(tree);
    int marked = 0;
    TTreeUpdate update(tree.Items());
    for (int i = tree.GetCount() - 1; i >= 0; --i)
        if (TQueltTreeNode* n = tree.GetItem(i); n && n->Download) {
            markHighlighted(n, color);
            ++marked;
        }
    return marked;
}

int HighlightFromLog(TQueltTree& tree, const TQueltTree& log, TColor color) {
    ClearHighlights(tree);
    QSet<QString> ids;
    for (int i = 0; i < log.GetCount(); ++i)
        if (const TQueltTreeNode* n = log.GetItem(i); n && n->GetCount() == 0 && !n->Record_ID.isEmpty())
            ids.insert(n->Record_ID.toLower());
    int marked = 0;
    TTreeUpdate update(tree.Items());
    // Nodes of any level match. An empty id set marks nothing.
    for (int i = 0; i < tree.GetCount() && !ids.isEmpty(); ++i)
        if (TQueltTreeNode* n = tree.GetItem(i); n && ids.contains(n->Record_ID.toLower())) {
            markHighlighted(n, color);
            ++marked;
        }
    return marked;
}

int HighlightFromLogFile(TQueltTree& tree, const QString& path, TColor color) {
    TQueltTree log;
    // An empty path or a log that does not load clears the marks and returns -1, which is distinct
    // from 0 marked.
    if (path.isEmpty() || !LoadUpdateLog(log, path)) {
        ClearHighlights(tree);
        return -1;
    }
    return HighlightFromLog(tree, log, color);
}

QString NewestUpdateLog(const QString& appDataDir) {
    const QStringList logs = SortedUpdateLogFiles(appDataDir);
    // The last file of the sorted list is the newest.
    return logs.isEmpty() ? QString() : logs.last();
}

int HighlightRecent(TQueltTree& tree, int days, TDateTime today, TColor color) {
    ClearHighlights(tree);
    // For example, 7 days at noon of day D gives midnight of D - 7; nodes modified strictly after
    // that are marked.
    const TDateTime since = DateOf(today) - days;
    int marked = 0;
    TTreeUpdate update(tree.Items());
    for (int i = 0; i < tree.GetCount(); ++i)
        if (TQueltTreeNode* n = tree.GetItem(i); n && n->Last_Modified > since) {
            markHighlighted(n, color);
            ++marked;
        }
    return marked;
}

int HighlightNewProducts(TQueltTree& tree, TColor color) {
    ClearHighlights(tree);
    int marked = 0;
    TTreeUpdate update(tree.Items());
    for (int i = 0; i < tree.GetCount(); ++i)
        if (TQueltTreeNode* n = tree.GetItem(i); n && n->GetCount() == 0 && n->Version == 1) {
            markHighlighted(n, color);
            ++marked;
        }
    return marked;
}

} // namespace vx::viewer
