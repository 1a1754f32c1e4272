#pragma once
// Files and trees both update runs handle the same way: installed files placed by others found
// without regard to case, staged names, the leftovers of a killed run, and small tree helpers.
#include "platform/Paths.h"
#include <QHash>
#include <QSet>

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace vx {

class TDCTreeNode;
class TQueltTree;

bool isRegularFile(const QString& path);
// True when path is a regular file holding exactly these bytes: a file a run would write again
// unchanged is left alone, with its inode and time.
bool holdsBytes(const QString& path, const QByteArray& bytes);
// The installed file of a name placed by others, found without regard to case; the name as given
// when none exists.
QString placedFile(const QString& folder, const QString& name);

// Loads a tree file; false on any error (the tree may then be partly filled).
bool loadTree(TQueltTree& tree, const QString& path);
QString recordId(const TDCTreeNode* node);
// Folder name of a data source (its Filename without the trailing "\").
QString sourceFolderName(const QString& filename);
// The staged name of a package: its extension changed to ".~KV".
QString stagedPackageName(const QString& filename);
// The number of log nodes that carry a Filename with image 1 or 3 (the log window's "Files").
int countUpdatedFiles(const TQueltTree& log);
// A string as a hash key, hashed as the integers its text fills: within a run's check Qt's own
// string hash took several times as long for the short names and ids of a manifest, and some
// twenty times for one under eight characters. Equal as the strings are.
struct TextKey {
    QString text;
    TextKey() = default;
    TextKey(const QString& s) : text(s) {} // lookups by a plain string
    friend bool operator==(const TextKey& a, const TextKey& b) noexcept;
};
size_t qHash(const TextKey& key, size_t seed = 0) noexcept;

// A manifest's nodes by Record_ID.
using RecordIndex = QMultiHash<TextKey, TDCTreeNode*>;
// Index of a manifest by Record_ID, in tree order.
RecordIndex indexByRecordId(const TQueltTree& tree);
// The first node of each record id in tree order.
QHash<TextKey, TDCTreeNode*> firstByRecordId(const TQueltTree& tree);

// Screens of a raw file name (`size` bytes) before it is decoded: whether it holds a byte outside
// ASCII, and whether it ends with `tail` in any ASCII letter case.
bool rawNameHasNonAscii(const char* name, size_t size);
bool rawNameEndsWith(const char* name, size_t size, const char* tail);

// A source of the data-source list taken by a run: true the first time its folder (letter case
// aside) comes up, false for a second listing of the same folder.
bool takeSourceOnce(QSet<QString>& taken, const QString& filename);
// The size a package node's manifest gives it (its Signature); 0 when it gives none.
qint64 packageSizeOf(const TDCTreeNode* node);
// One node per package name a source's manifest held and the checked join refused, under the
// source's log node: the item's caption, "Refused file name \"" + name + "\"", image 10.
void logRefusedNames(TQueltTree& log, TDCTreeNode* sourceNode, const QList<QPair<QString, QString>>& refused);

// Removes what a killed run left: "Catalogs.~dat", each source's "Catalog.~man" and "*.~KV", and
// the half-written files of replaces cut short (in the data folder, its sources and appDataDir).
// Staged files of a killed run belong to manifests that were never installed.
void RemoveStagedUpdateFiles(const QString& dataDir, const QString& appDataDir);

} // namespace vx
