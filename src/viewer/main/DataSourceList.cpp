/*
 * Loads, repairs and prunes the data-source list, and writes the stored default list when nothing
 * usable remains. Also holds the per-source id lists and the catalogue prune. loadDataSourceList
 * clears the tree, loads the file, runs repairDataSourceList and pruneUncheckedSources, and falls
 * back to the default only when the tree ends up empty. The id-list helpers all split text through
 * splitIds, so ids compare whole. pruneCatalogue walks a catalogue from its end, deletes
 * unsubscribed or empty nodes and their orphaned packages, then rewrites dashes and marks
 * highlights.
 */
#include "DataSourceList.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "viewer/main/Log.h"
#include "viewer/search/SearchEngine.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace vx::viewer {

namespace {

const QString kListName = QStringLiteral("Catalogs.DAT");

// Returns the first row in tree order with that id, or null.
TQueltTreeNode* findById(TQueltTree& list, const QString& id) {
    for (int i = 0; i < list.GetCount(); ++i)
        if (TQueltTreeNode* n = list.GetItem(i); n && n->Record_ID == id)
            return n;
    return nullptr;
}

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

bool repairDataSourceList(TQueltTree& list, TDateTime today) {
    bool changed = false;
    // Read once: when the list starts without a "9", only the first group handled gets a new one,
    // because the check below then finds it.
    const bool hasNine = findById(list, QStringLiteral("9")) != nullptr;
    QList<TQueltTreeNode*> groups;
    // Collected from the last row up, so groups are handled from the bottom of the list.
    for (int i = list.GetCount() - 1; i >= 0; --i)
        if (TQueltTreeNode* n = list.GetItem(i); n && n->Record_ID == QLatin1String("8"))
            groups.append(n);
    for (TQueltTreeNode* group : groups) {
        // Only further down than its place: a group already above it stays where it is.
        if (group->GetAbsoluteIndex() > 5 && group->GetPrevSibling()) {
            // Moves the group before its previous sibling, one place per load.
            group->MoveTo(group->GetPrevSibling(), naInsert);
            changed = true;
        }
        if (!hasNine && !findById(list, QStringLiteral("9"))) {
            TQueltTreeNode* nine = list.AddChild(nullptr, QStringLiteral("Worldwide Product Data Sheets"));
            nine->SetParentFont(true);
            nine->SetNodeType(ntCheckBox);
            nine->Record_ID = QStringLiteral("9");
            nine->Version = 1;
            nine->Filename = QStringLiteral("Worldwide Product Data Sheets\\");
            nine->Last_Modified = today;
            nine->Discontinued = true;
            nine->Discontinued_Date = 36161;
            nine->MoveTo(group, naAddChild);
            TDCFont plain = nine->GetFont();
            plain.Styles = 0;
            nine->SetFont(plain);
            changed = true;
        }
        // An empty group takes the first "9" in row order, moved out of wherever it sat.
        if (group->GetCount() == 0) {
            if (TQueltTreeNode* nine = findById(list, QStringLiteral("9"))) {
                nine->MoveTo(group, naAddChild);
                changed = true;
            }
        }
    }
    return changed;
}

void pruneUncheckedSources(TQueltTree& list) {
    // Backwards, so a group emptied by deleting its leaves is visited after them, and goes too
    // when it is itself unchecked.
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        TDCTreeNode* n = list.Items().GetItem(i);
        if (n && n->GetCount() == 0 && !n->GetChecked())
            n->Delete();
    }
}

std::optional<QString> sourceFolderPath(const QString& dataSourcesDir, const QString& filename) {
    QString name = filename;
    // Trailing separators are stripped: "Worldwide Product Data Sheets\\" joins as "Worldwide
    // Product Data Sheets".
    while (name.endsWith(QLatin1Char('\\')) || name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const auto joined = checkedJoin(toNativePath(dataSourcesDir), name);
    if (!joined)
        return std::nullopt;
    // Uses the on-disk spelling when one matches without regard to case, else the joined path as
    // written.
    return resolveCaseInsensitive(*joined).value_or(*joined);
}

DataSourceListLoad loadDataSourceList(TQueltTree& list, const QString& dataSourcesDir, const QByteArray& storedList,
                                      TDateTime today) {
    DataSourceListLoad out;
    const QString folder = toNativePath(dataSourcesDir);
    // Cleared first, so every early return leaves an empty list.
    list.Items().Clear();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        out.dataSourcesDirMissing = true;
        return out;
    }
    if (const auto path = findInFolder(folder, kListName)) {
        // A file that does not load is deleted, so that the default list replaces it below.
        if (!list.LoadFromFile(*path).ok()) {
            list.Items().Clear();
            QFile::remove(*path);
            out.deletedBroken = true;
        } else {
            try {
                // A list that cannot be saved is still the user's list: it stays on the disk.
                if (repairDataSourceList(list, today) && !list.SaveToFile(*path, QStringLiteral("1.0")))
                    out.repairSaveFailed = true;
                pruneUncheckedSources(list);
            } catch (...) {
                logCaught("repairing the data-source list");
                list.Items().Clear();
                QFile::remove(*path);
                out.deletedBroken = true;
            }
        }
    }
    // A list that is non-empty after repair and pruning stands. One that is empty here (no file, a
    // broken file, or every source unchecked) is replaced by the default.
    if (list.GetCount() > 0) {
        boldGroups(list);
        return out;
    }
    const QString target = withSlash(folder) + kListName;
    if (storedList.isEmpty() || !atomicWriteFile(target, storedList) || !list.LoadFromFile(target).ok()) {
        list.Items().Clear();
        out.defaultFailed = true;
        return out;
    }
    out.wroteDefault = true;
    for (int i = 0; i < list.GetCount(); ++i) {
        TQueltTreeNode* n = list.GetItem(i);
        // Only leaf sources with a file name are checked, and only when their folder holds
        // "Catalog.man".
        if (!n || n->HasChildren() || n->Filename.isEmpty())
            continue;
        const auto sourceFolder = sourceFolderPath(folder, n->Filename);
        if (sourceFolder && findInFolder(*sourceFolder, QStringLiteral("Catalog.man")))
            n->SetChecked(true);
    }
    list.SaveToFile(target, QStringLiteral("1.0"));
    boldGroups(list);
    return out;
}

QStringList splitIds(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // Example: "12, 112\r\n7" gives 12, 112 and 7; runs of separators leave no empty ids.
    return text.split(separators, Qt::SkipEmptyParts);
}

bool containsId(const QString& text, const QString& id) {
    // An empty id never matches.
    return !id.isEmpty() && splitIds(text).contains(id);
}

// Example: removeIds("3,12,112", {"12"}) gives "3,112".
QString removeIds(const QString& list, const QStringList& ids) {
    QStringList kept;
    for (const QString& id : splitIds(list))
        if (!ids.contains(id))
            kept.append(id);
    return tidyIdList(kept.join(QLatin1Char(',')));
}

// Example: addExpandedIds("4", "12", {"8", "4"}) gives "4,12,8"; ids already present are not added
// again.
QString addExpandedIds(const QString& list, const QString& id, const QStringList& ancestorIds) {
    QString v = list;
    if (v.isEmpty())
        v = id;
    else if (!containsId(v, id))
        v += QLatin1Char(',') + id;
    for (const QString& a : ancestorIds)
        if (!containsId(v, a))
            v += QLatin1Char(',') + a;
    return tidyIdList(v);
}

QString tidyIdList(QString v) {
    // Example: ",,3,," collapses to ",3,", loses its leading comma to become "3,", and keeps the
    // trailing one because it is only 2 characters; "12,34," (6 characters) becomes "12,34".
    while (v.contains(QLatin1String(",,")))
        v.replace(QLatin1String(",,"), QLatin1String(","));
    if (v == QLatin1String(","))
        v.clear();
    if (v.startsWith(QLatin1Char(',')))
        v.remove(0, 1);
    if (v.endsWith(QLatin1Char(',')) && v.size() > 5)
        v.chop(1);
    return v;
}

QString highlightStoreText(const TQueltTree& tree) {
    QStringList ids;
    // In row order, and only for nodes that have an id.
    for (int i = 0; i < tree.GetCount(); ++i)
        if (const TQueltTreeNode* n = tree.GetItem(i); n && n->Search_Match && !n->Record_ID.isEmpty())
            ids.append(n->Record_ID);
    return ids.join(QLatin1String("\r\n"));
}

namespace {

// Pre-order: the node's own file name first, then those of its whole subtree, which Delete removes
// with it.
void collectPackages(TDCTreeNode* node, QStringList& out) {
    if (const TQueltTreeNode* q = AsQuelt(node); q && !q->Filename.isEmpty())
        out.append(q->Filename);
    for (TDCTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling())
        collectPackages(c, out);
}

} // namespace

CataloguePruneResult pruneCatalogue(TQueltTree& tree, const CataloguePruneOptions& options) {
    CataloguePruneResult out;
    QStringList dropped;
    // From the last row to the first, each node after its subtree, by links: a deletion only
    // removes rows after the one visited, and no lookup by index has to rebuild after it.
    int index = tree.GetCount() - 1;
    TDCNodeRef at(&tree, tree.Items().GetLastNode());
    while (index >= 0) {
        if (!at) {
            // A handler deleted the next node to visit: find it by its row.
            index = qMin(index, tree.GetCount() - 1);
            if (index < 0)
                break;
            at = tree.Items().GetItem(index);
        }
        TDCTreeNode* node = at;
        // The previous node is taken before the deletion, so the walk continues from a node that
        // survives it.
        at = node->GetPrev();
        --index;
        TQueltTreeNode* n = AsQuelt(node);
        if (!n)
            continue;
        // Any unsubscribed node marks the catalogue partial before it is dropped.
        if (!n->Subscribe_To)
            out.partial = true;
        // A node is kept when it is subscribed and has a primary file or children.
        if (n->Subscribe_To && (!n->Primary_Filename.isEmpty() || n->HasChildren() || n->GetCount() > 0))
            continue;
        if (options.deletePackages)
            collectPackages(n, dropped);
        n->Delete();
    }
    if (options.deletePackages && !dropped.isEmpty()) {
        // Holds the file names of the surviving nodes, compared without case: a package still
        // named by a kept node stays on the disk.
        QSet<QString> stillNamed;
        for (TDCTreeNode* node = tree.Items().GetFirstNode(); node; node = node->GetNext())
            if (const TQueltTreeNode* n = AsQuelt(node))
                stillNamed.insert(n->Filename.toLower());
        // Listed once: most dropped items were never fetched, and a lookup per name would list
        // the folder again for each.
        const FolderEntries folder(toNativePath(options.sourceDir));
        for (const QString& name : dropped) {
            // Only plain names: a manifest must not reach a file outside the source's folder.
            if (stillNamed.contains(name.toLower()) || !isSafeName(name))
                continue;
            if (const auto file = folder.find(name); file && QFileInfo(*file).isFile()) {
                if (QFile::remove(*file))
                    out.deletedFiles.append(*file);
            }
        }
    }
    // The highlight ids are split once into a set for the lookups below.
    const QSet<QString> highlighted = [&] {
        const QStringList ids = splitIds(options.highlightText);
        return QSet<QString>(ids.begin(), ids.end());
    }();
    for (TDCTreeNode* node = tree.Items().GetLastNode(); node; node = node->GetPrev()) {
        TQueltTreeNode* n = AsQuelt(node);
        if (!n)
            continue;
        QString caption = n->Text();
        // En and em dashes in captions become plain hyphens; the text is set only when it changes.
        if (caption.contains(QChar(0x2013)) || caption.contains(QChar(0x2014))) {
            caption.replace(QChar(0x2013), QLatin1Char('-')).replace(QChar(0x2014), QLatin1Char('-'));
            n->SetText(caption);
        }
        if (options.doHighlight && !n->Record_ID.isEmpty() && highlighted.contains(n->Record_ID)) {
            markHighlighted(n, options.highlightColor);
        }
    }
    return out;
}

} // namespace vx::viewer
