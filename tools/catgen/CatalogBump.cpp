// The bump: new versions, new items and removed items in an existing tree.
#include "GeneratorParts.h"

#include "platform/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>

namespace vx::catgen {

using namespace detail;

namespace {

// info points into kSources; dirty marks a tree whose manifest must be saved and whose list entry
// must get the new total and date.
struct LoadedSource {
    const SourceInfo* info = nullptr;
    QString manifestPath;
    TreeStream tree;
    bool dirty = false;
};

// Fails both when the file cannot be read and when its stream does not parse within kTreeLimits;
// error is set only when non-null, and out may be partly filled on failure.
bool loadTree(const QString& path, TreeStream& out, QString* error) {
    QByteArray bytes;
    const TreeFileResult r = readTreeFileBytes(path, bytes);
    if (!r.ok() || !readTreeStream(bytes, out, defaultTreeClassCheck, kTreeLimits).ok) {
        if (error)
            *error = "cannot read the tree file " + path;
        return false;
    }
    return true;
}

bool saveTree(const QString& path, const TreeStream& tree, const QDateTime& when, QString* error) {
    // The time given becomes the written file's date; the version text is always "1.0".
    return writeTreeFileBytes(path, writeTreeStream(tree), "1.0", error, when);
}

// Depth-first, in tree order; only leaves with a record are taken. skipFirst drops only the very
// first top-level node, never one deeper. The pointers point into the vectors, so adding or
// erasing nodes can invalidate them.
void collectLeaves(std::vector<TreeStreamNode>& nodes, std::vector<TreeStreamNode*>& out, bool skipFirst) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (skipFirst && i == 0)
            continue; // the catalogue home page
        if (nodes[i].children.empty()) {
            if (nodes[i].record)
                out.push_back(&nodes[i]);
        } else {
            collectLeaves(nodes[i].children, out, false);
        }
    }
}

// Folders whose children are all leaves, outside the retired products.
void collectSeriesFolders(std::vector<TreeStreamNode>& nodes, std::vector<TreeStreamNode*>& out) {
    for (TreeStreamNode& n : nodes) {
        if (n.children.empty() || !n.record)
            continue;
        // Column 0 holds the record ID; folders with IDs 9000 to 9999 are skipped together with
        // everything under them.
        const int id = n.record->value(0).toInt();
        if (id >= 9000 && id < 10000)
            continue;
        // A folder with some subfolders is not taken itself; the search goes into its children,
        // and its own leaves are ignored.
        const bool allLeaves = std::all_of(n.children.begin(), n.children.end(),
                                           [](const TreeStreamNode& c) { return c.children.empty(); });
        if (allLeaves)
            out.push_back(&n);
        else
            collectSeriesFolders(n.children, out);
    }
}

// Removes the leaves marked for removal and the folders they leave empty.
void pruneRemoved(std::vector<TreeStreamNode>& nodes, const std::set<const TreeStreamNode*>& removed) {
    // Walking backwards means erasing index i moves only later elements, so the remaining nodes
    // keep the addresses held in removed. A folder emptied by pruning is erased too, and this can
    // cascade up to the top level.
    for (size_t i = nodes.size(); i-- > 0;) {
        TreeStreamNode& n = nodes[i];
        if (!n.children.empty()) {
            pruneRemoved(n.children, removed);
            if (n.children.empty())
                nodes.erase(nodes.begin() + qsizetype(i));
        } else if (removed.count(&n)) {
            nodes.erase(nodes.begin() + qsizetype(i));
        }
    }
}

// Sums column 13 of every leaf record, the first top-level node included.
qint64 packageBytes(std::vector<TreeStreamNode>& nodes) {
    std::vector<TreeStreamNode*> leaves;
    collectLeaves(nodes, leaves, false);
    qint64 total = 0;
    for (const TreeStreamNode* n : leaves)
        total += n->record->value(13).toLongLong();
    return total;
}

// A new version of a package: the same members with a revision note, a new date and comment.
// In a Gateway's folder the package is what it mirrors: the served package (whose size the
// manifest names) with its index member made again; servedSize receives that size.
bool republish(const QString& path, const QueltRecord& record, bool gatewayIndex, qint64* servedSize, QString* error) {
    // Every member is read before anything is written, so a failed read leaves the package
    // unchanged.
    ZipReader reader;
    if (!reader.open(path)) {
        if (error)
            *error = "cannot open the package " + path;
        return false;
    }
    const QDateTime when = zipTime(record.Last_Modified);
    QList<ZipMember> members;
    const QList<ZipEntryInfo> entries = reader.entries();
    for (int i = 0; i < entries.size(); ++i) {
        auto data = reader.readAt(i);
        if (!data) {
            if (error)
                *error = "cannot read " + entries[i].name + " in " + path;
            return false;
        }
        QByteArray bytes = *data;
        if (entries[i].name.compare(record.Primary_Filename, Qt::CaseInsensitive) == 0 &&
            record.Primary_Filename.endsWith(".html", Qt::CaseInsensitive)) {
            // For version 3 this writes "Revised: version 3, " plus the US date, inserted before
            // the last "</body>" or appended when there is none.
            const QByteArray note = "<p class=\"note\">Revised: version " + QByteArray::number(record.Version) + ", " +
                                    usDate(record.Last_Modified).toLatin1() + ".</p>\r\n";
            const qsizetype at = bytes.lastIndexOf("</body>");
            bytes.insert(at >= 0 ? at : bytes.size(), note);
        }
        // The Gateway's index of the old version is no part of the served package.
        if (gatewayIndex && entries[i].name.contains(".idx", Qt::CaseInsensitive))
            continue;
        // Each member keeps its name and stored flag but gets the record's new modification time.
        members << ZipMember{entries[i].name, bytes, entries[i].stored, when};
    }
    reader.close();
    const QString comment = packageComment(record.Last_Modified, record.Version);
    // A plain package is rewritten in place, and servedSize, which must not be null, receives the
    // new file size.
    if (!gatewayIndex) {
        if (!writeZipFile(path, members, comment, error))
            return false;
        *servedSize = QFileInfo(path).size();
        return true;
    }
    // For a Gateway the served size is that of the package built in memory without the index; the
    // file written then also gets a new index member, so it is larger than servedSize.
    const QByteArray served = writeZipData(members, comment, error);
    *servedSize = served.size();
    return !served.isEmpty() &&
           writeZipFile(path, withGatewayIndex(members, QFileInfo(path).fileName()), comment, error);
}

} // namespace

bool bumpCatalogue(const QString& rootFolder, const BumpOptions& options, BumpResult* result, QString* error) {
    Layout layout;
    const QString serverBase = QDir(rootFolder).absoluteFilePath(kCatalogBase);
    // A server layout has catalogs.dat under kCatalogBase; otherwise Catalogs.dat must be in the
    // root folder itself.
    if (QFileInfo::exists(serverBase + "/catalogs.dat")) {
        layout.server = true;
        layout.root = serverBase;
    } else if (QFileInfo::exists(QDir(rootFolder).absoluteFilePath("Catalogs.dat"))) {
        layout.root = QDir(rootFolder).absolutePath();
        // A Gateway's data folder holds "Clients".
        layout.gateway = QFileInfo(QDir(rootFolder).absoluteFilePath("Clients")).isDir();
    } else {
        if (error)
            *error = "no generated catalogue in " + rootFolder;
        return false;
    }
    if (options.changed < 0 || options.added < 0 || options.removed < 0) {
        if (error)
            *error = "counts must not be negative";
        return false;
    }
    // A source without a manifest file is skipped; a manifest that cannot be read stops the whole
    // bump before anything changes.
    std::vector<LoadedSource> loaded;
    for (const SourceInfo& s : kSources) {
        LoadedSource l;
        l.info = &s;
        l.manifestPath = layout.manifestPath(s);
        if (!QFileInfo::exists(l.manifestPath))
            continue;
        if (!loadTree(l.manifestPath, l.tree, error))
            return false;
        loaded.push_back(std::move(l));
    }
    // Every item but the home pages, in a seeded order; changed ones first, then removed ones.
    struct Ref {
        size_t source;
        TreeStreamNode* node;
    };
    std::vector<Ref> items;
    TDateTime newest = 0;
    // IDs of 500000 and above count as photo IDs, all others as product IDs; new IDs are the
    // highest seen plus one, so a new product gets at least 10001.
    int maxProduct = 10000, maxPhoto = 500000;
    for (size_t i = 0; i < loaded.size(); ++i) {
        std::vector<TreeStreamNode*> leaves;
        collectLeaves(loaded[i].tree.nodes, leaves, true);
        for (TreeStreamNode* n : leaves) {
            items.push_back({i, n});
            const QueltRecord r = QueltRecord::fromTexts(*n->record);
            newest = std::max(newest, r.Last_Modified);
            const int id = r.Record_ID.toInt();
            if (id >= 500000)
                maxPhoto = std::max(maxPhoto, id);
            else
                maxProduct = std::max(maxProduct, id);
        }
    }
    // The changed and removed items are disjoint slices of items: with 10 items, changed 6 and
    // removed 5 fails here.
    if (options.changed + options.removed > int(items.size())) {
        if (error)
            *error = QString("the catalogue holds only %1 items").arg(items.size());
        return false;
    }
    // The same seed and the same trees choose the same items, so a bump can be repeated.
    Rng rng(options.seed ^ 0xB0B0);
    rng.shuffle(items);
    // Without a date given, the bump is dated seven TDateTime days after the newest item.
    const TDateTime date = options.date.isValid() ? dayOf(options.date) : newest + 7;
    const QDate publish = toQDate(date);

    // New items go into existing product folders: some folder must keep an item after the
    // removals, or the additions below would never find a place. Checked before anything is written.
    if (options.added > 0) {
        std::set<const TreeStreamNode*> leaving;
        // The removed items are items[changed] up to, but not including, items[changed + removed].
        for (int k = options.changed; k < options.changed + options.removed; ++k)
            leaving.insert(items[size_t(k)].node);
        bool room = false;
        for (LoadedSource& l : loaded) {
            std::vector<TreeStreamNode*> folders;
            collectSeriesFolders(l.tree.nodes, folders);
            for (const TreeStreamNode* f : folders)
                for (const TreeStreamNode& c : f->children)
                    room = room || !leaving.count(&c);
        }
        if (!room) {
            if (error)
                *error = "no product folder left to take new items";
            return false;
        }
    }

    // Names come from the manifests: check every chosen one before anything is written.
    for (int k = 0; k < options.changed + options.removed; ++k) {
        const LoadedSource& l = loaded[items[size_t(k)].source];
        const QString name = QueltRecord::fromTexts(*items[size_t(k)].node->record).Filename;
        const auto path = layout.packagePath(*l.info, name);
        if (!path || (k < options.changed && !QFileInfo(*path).isFile())) {
            if (error)
                *error = QString("%1: no package file for \"%2\"").arg(QString::fromLatin1(l.info->localFolder), name);
            return false;
        }
    }

    BumpResult local;
    // Without a result, the lists are collected in a local object and dropped.
    BumpResult& out = result ? *result : local;
    for (int k = 0; k < options.changed; ++k) {
        LoadedSource& l = loaded[items[size_t(k)].source];
        TreeStreamNode* n = items[size_t(k)].node;
        QueltRecord r = QueltRecord::fromTexts(*n->record);
        r.Version += 1;
        r.Last_Modified = date;
        const auto target = layout.packagePath(*l.info, r.Filename);
        if (!target) {
            if (error)
                *error = "not a package name: " + r.Filename;
            return false;
        }
        const QString path = *target;
        // A data sheet's index member comes from the server; a Gateway adds one to the others.
        qint64 served = 0;
        // Data sheets never get the Gateway index here; every other kind does in a Gateway layout.
        if (!republish(path, r, layout.gateway && kindOf(*l.info) != Kind::DataSheet, &served, error))
            return false;
        // The record's Signature takes the served size, which packageBytes later sums for the
        // list.
        r.Signature = QString::number(served);
        *n->record = r.toTexts();
        l.dirty = true;
        out.changed << QString::fromLatin1(l.info->id) + "/" + r.Record_ID;
    }
    std::map<size_t, std::set<const TreeStreamNode*>> removed;
    for (int k = options.changed; k < options.changed + options.removed; ++k) {
        LoadedSource& l = loaded[items[size_t(k)].source];
        const QueltRecord r = QueltRecord::fromTexts(*items[size_t(k)].node->record);
        if (const auto path = layout.packagePath(*l.info, r.Filename)) {
            QFile::remove(*path);
            layout.packageRemoved(*l.info, *path);
        }
        // Grouped per source, so each tree is pruned once.
        removed[items[size_t(k)].source].insert(items[size_t(k)].node);
        l.dirty = true;
        out.removed << QString::fromLatin1(l.info->id) + "/" + r.Record_ID;
    }
    // Pruning runs only after every removal is recorded: erasing nodes earlier would move elements
    // whose addresses are still held in items.
    for (auto& [source, nodes] : removed)
        pruneRemoved(loaded[source].tree.nodes, nodes);

    Options genOptions;
    genOptions.seed = options.seed;
    Generator generator(genOptions, layout);
    // The folder check above ensures some source keeps a series folder, so the retry on a source
    // without folders ends.
    for (int k = 0; k < options.added && !loaded.empty(); ++k) {
        LoadedSource& l = loaded[size_t(rng.below(int(loaded.size())))];
        std::vector<TreeStreamNode*> folders;
        collectSeriesFolders(l.tree.nodes, folders);
        if (folders.empty()) {
            --k;
            continue; // a source without folders takes no new items; others will
        }
        TreeStreamNode* folder = folders[size_t(rng.below(int(folders.size())))];
        const int folderId = folder->record->value(0).toInt();
        // The folder ID gives the product family and series: folder 1203 gives family (203 / 100)
        // = 2 and series (203 % 100) - 1 = 2.
        const int family = (folderId - 1000) / 100;
        const int series = (folderId - 1000) % 100 - 1;
        // New products are never retired and start at version 1 with the bump date.
        Product p = makeProduct(rng, ++maxProduct, publish, family, series);
        p.retired = false;
        p.retiredOn = 0;
        p.lastModified = date;
        p.version = 1;
        Node leaf;
        if (kindOf(*l.info) == Kind::Photo) {
            leaf = generator.photoLeaf(*l.info, p, 0, ++maxPhoto);
            if (!generator.writePhotoPackage(*l.info, p, 0, leaf, error))
                return false;
        } else {
            leaf = generator.documentLeaf(*l.info, p);
            if (!generator.writeDocumentPackage(*l.info, p, leaf, error))
                return false;
        }
        // The new leaf is appended to the chosen folder, whose own date moves to the bump date.
        folder->children.push_back(toStreamNode(leaf));
        QueltRecord fr = QueltRecord::fromTexts(*folder->record);
        fr.Last_Modified = date;
        *folder->record = fr.toTexts();
        l.dirty = true;
        out.added << QString::fromLatin1(l.info->id) + "/" + leaf.record.Record_ID;
    }

    // Manifests, then the list with the new sizes and dates.
    TreeStream list;
    // The list is read only after all packages are written; a failure here, or while saving,
    // leaves earlier writes in place.
    if (!loadTree(layout.listPath(), list, error))
        return false;
    for (LoadedSource& l : loaded) {
        if (!l.dirty)
            continue;
        if (!saveTree(l.manifestPath, l.tree, zipTime(date), error))
            return false;
        // Each dirty source's total is written into every list entry whose column 0 holds that
        // source's ID, with the bump date.
        const qint64 total = packageBytes(l.tree.nodes);
        for (TreeStreamNode& group : list.nodes) {
            for (TreeStreamNode& s : group.children) {
                if (!s.record || s.record->value(0) != QLatin1String(l.info->id))
                    continue;
                QueltRecord r = QueltRecord::fromTexts(*s.record);
                r.Signature = QString::number(total);
                r.Last_Modified = date;
                *s.record = r.toTexts();
            }
        }
    }
    return saveTree(layout.listPath(), list, zipTime(date), error);
}

} // namespace vx::catgen
