#pragma once
// The favourites of one data source without their window: the stored list of ids, the entries
// shown beside them, add, remove and move, and where the floating window goes.
#include "viewer/pages/PageSettingNames.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {
class TQueltTree;
class TQueltTreeNode;
} // namespace vx

namespace vx::viewer {

inline const QString kFavoritesSection = pagesettings::kFavoritesSection;

struct FavoriteEntry {
    QString id;      // Record_ID, kept with the line so equal captions stay apart
    QString caption; // the node's caption, or the id itself when the tree has no such node
    bool found = false;
    bool operator==(const FavoriteEntry&) const = default;
};

class FavoritesList {
public:
    // The stored value: ids, each followed by ",". Blank pieces are skipped.
    static QStringList ParseStored(const QString& value);
    // Fills the entries from the stored value against the tree (first node with the id).
    void Load(const QString& stored, const TQueltTree& tree);
    // Every id in list order, each followed by ","; ids missing from the tree stay until removed.
    QString StoredText() const;

    const QList<FavoriteEntry>& entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    QStringList captions() const;

    // Appends the node unless its id is listed; the index of its line (-1 for a node without id).
    int Add(const TQueltTreeNode* node);
    // Deletes a line; the line to select afterwards (the one before, else the first; -1 when empty).
    int Remove(int index);
    // Moves a line to the place of the line at to (count or more: to the end); its new index.
    int Move(int from, int to);
    // The first node of the tree with the entry's id; null for a raw id.
    static TQueltTreeNode* NodeOf(const FavoriteEntry& entry, const TQueltTree& tree);

private:
    QList<FavoriteEntry> m_entries;
};

// The source name the list is stored under: the selected source's file name without "\".
QString FavoritesSourceName(const QString& sourceFilename);

// Where the floating window opens.
struct FavoritesPlacementInput {
    std::optional<int> left, top, width, height; // stored values
    QPoint defaultTopLeft;                       // bottom left of the main window's Find Text button
    QRect screen;                                // the main window's monitor
};
inline constexpr int kFavoritesMinWidth = 425;
inline constexpr int kFavoritesMinHeight = 175;
QRect FavoritesPlacement(const FavoritesPlacementInput& in);

} // namespace vx::viewer
