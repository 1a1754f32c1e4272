#pragma once
// The data-source list "Catalogs.DAT" (load, repair, prune, the default list) and the catalogue of
// one source as the user sees it (subscription prune, highlights, the per-source id lists).
#include "catalog/QueltTree.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vx::viewer {

// Repairs of a loaded list: the data-sheets group moves up one place towards absolute index 5, a
// missing source "9" is added under it, an empty group takes the first source "9". True when
// anything changed (the list is then saved).
bool repairDataSourceList(TQueltTree& list, TDateTime today);
// Removes every leaf that is not checked, and so every group whose sources are all unchecked.
void pruneUncheckedSources(TQueltTree& list);

struct DataSourceListLoad {
    bool deletedBroken = false;    // the file did not load and was deleted
    bool repairSaveFailed = false; // a repaired list could not be saved (the file stays)
    bool wroteDefault = false;     // the stored default list was written
    bool defaultFailed = false;    // writing it failed: the interface is disabled
    bool dataSourcesDirMissing = false;
};

// Loads "Catalogs.DAT" of the data-sources folder into list, repaired and pruned; an empty result
// writes storedList (the default list's file bytes) and checks the sources that hold a
// "Catalog.man".
DataSourceListLoad loadDataSourceList(TQueltTree& list, const QString& dataSourcesDir, const QByteArray& storedList,
                                      TDateTime today);

// The source's folder below the data-sources folder; nothing when the name is not a plain name.
std::optional<QString> sourceFolderPath(const QString& dataSourcesDir, const QString& filename);

// Ids kept as text ("Highlighted", "Startup ... - Expanded"): split into whole ids at commas,
// blanks and line breaks, so "12" never matches "112".
QStringList splitIds(const QString& text);
bool containsId(const QString& text, const QString& id);
// "Expand Upon Opening": removes the ids (whole ones), or adds id and then its ancestors' ids.
QString removeIds(const QString& list, const QStringList& ids);
QString addExpandedIds(const QString& list, const QString& id, const QStringList& ancestorIds);
// The clean-up after either: no ",,", no lone ",", no leading ",", no trailing "," past 5 characters.
QString tidyIdList(QString list);

// The highlight store of a source: the ids of its Search_Match nodes, one per line.
QString highlightStoreText(const TQueltTree& tree);

struct CataloguePruneOptions {
    QString sourceDir;           // FSourceDir (packages of deleted nodes live here)
    bool deletePackages = false; // local data only
    bool doHighlight = true;     // "Do Highlight Updated"
    QString highlightText;       // "Highlighted" / source
    TColor highlightColor = 128;
};
struct CataloguePruneResult {
    bool partial = false;
    QStringList deletedFiles; // packages removed from the disk
};
// Drops every node that is not subscribed or has neither a primary file nor children; deletes the
// packages only the dropped nodes named (plain names below sourceDir); replaces en and em dashes in
// captions; marks the highlighted ids and their ancestors.
CataloguePruneResult pruneCatalogue(TQueltTree& tree, const CataloguePruneOptions& options);

} // namespace vx::viewer
