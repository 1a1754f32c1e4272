/*
 * FavoritesList holds one source's favourites as entries of id, caption and a found flag. Load
 * turns the stored comma text into entries by looking each id up in the tree. The editing calls
 * change the list and return the line to select, and StoredText turns the list back into the
 * stored form. NodeOf finds a node by the same first-match rule as Load, and FavoritesPlacement
 * clamps the floating window's stored geometry.
 */
#include "viewer/pages/Favorites.h"

#include "catalog/QueltTree.h"

#include <QHash>

namespace vx::viewer {

QStringList FavoritesList::ParseStored(const QString& value) {
    QStringList ids;
    QString v = value;
    // CR LF is replaced before CR and LF alone, so that each line break becomes one separator.
    // "12,\r\n34,,  ," gives 12 and 34.
    v.replace(QLatin1String("\r\n"), QLatin1String(","));
    v.replace(QLatin1Char('\n'), QLatin1Char(','));
    v.replace(QLatin1Char('\r'), QLatin1Char(','));
    // Kept pieces are not trimmed, so " 12" keeps its blank and will not match id "12".
    for (const QString& piece : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!piece.trimmed().isEmpty())
            ids.append(piece);
    return ids;
}

void FavoritesList::Load(const QString& stored, const TQueltTree& tree) {
    m_entries.clear();
    const QStringList ids = ParseStored(stored);
    if (ids.isEmpty())
        return;
    QHash<QString, const TQueltTreeNode*> first;
    for (int i = 0; i < tree.GetCount(); ++i)
        if (const TQueltTreeNode* n = tree.GetItem(i); n && !n->Record_ID.isEmpty() && !first.contains(n->Record_ID))
            first.insert(n->Record_ID, n);
    for (const QString& id : ids) {
        const TQueltTreeNode* n = first.value(id);
        // An id missing from the tree stays, with the id as caption and found false. An id stored
        // twice gives two entries.
        m_entries.append({id, n ? n->Text() : id, n != nullptr});
    }
}

QString FavoritesList::StoredText() const {
    QString out;
    for (const FavoriteEntry& e : m_entries)
        out += e.id + QLatin1Char(',');
    return out;
}

QStringList FavoritesList::captions() const {
    QStringList out;
    for (const FavoriteEntry& e : m_entries)
        out.append(e.caption);
    return out;
}

int FavoritesList::Add(const TQueltTreeNode* node) {
    // An id containing "," would split into several ids when it is read back, so it is refused.
    if (!node || node->Record_ID.isEmpty() || node->Record_ID.contains(QLatin1Char(',')))
        return -1;
    for (int i = 0; i < count(); ++i)
        if (m_entries[i].id == node->Record_ID)
            return i;
    m_entries.append({node->Record_ID, node->Text(), true});
    return count() - 1;
}

int FavoritesList::Remove(int index) {
    if (index < 0 || index >= count())
        return isEmpty() ? -1 : 0;
    m_entries.removeAt(index);
    if (isEmpty())
        return -1;
    return index > 0 ? index - 1 : 0;
}

int FavoritesList::Move(int from, int to) {
    // An invalid from moves nothing and is returned unchanged.
    if (from < 0 || from >= count())
        return from;
    if (to < 0)
        to = 0;
    if (to >= count())
        to = count() - 1;
    m_entries.move(from, to);
    return to;
}

TQueltTreeNode* FavoritesList::NodeOf(const FavoriteEntry& entry, const TQueltTree& tree) {
    for (int i = 0; i < tree.GetCount(); ++i)
        if (TQueltTreeNode* n = tree.GetItem(i); n && n->Record_ID == entry.id)
            return n;
    return nullptr;
}

QString FavoritesSourceName(const QString& sourceFilename) {
    QString name = sourceFilename;
    name.remove(QLatin1Char('\\'));
    return name;
}

QRect FavoritesPlacement(const FavoritesPlacementInput& in) {
    const int width = std::max(in.width.value_or(kFavoritesMinWidth), kFavoritesMinWidth);
    const int height = std::max(in.height.value_or(kFavoritesMinHeight), kFavoritesMinHeight);
    int left = in.left.value_or(in.defaultTopLeft.x());
    int top = in.top.value_or(in.defaultTopLeft.y());
    if (in.screen.isValid()) {
        // Kept on the main window's monitor, whichever it is.
        if (left > in.screen.right() + 1 - width)
            left = in.screen.right() + 1 - width;
        if (top > in.screen.bottom() + 1 - height)
            top = in.screen.bottom() + 1 - height;
        if (left < in.screen.left())
            left = in.defaultTopLeft.x();
        if (top < in.screen.top())
            top = in.defaultTopLeft.y();
    } else {
        if (left < 0)
            left = in.defaultTopLeft.x();
        if (top < 0)
            top = in.defaultTopLeft.y();
    }
    return {left, top, width, height};
}

} // namespace vx::viewer
