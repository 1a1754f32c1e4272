#pragma once
// A data-source folder as one update run sees it. The folder is opened once; a file is looked up
// by its exact name relative to the open folder, and the folder's names are listed (one readdir,
// no per-entry stat for plain files) only when a name has to be found without regard to case:
// packages placed by others may differ in case. A run looks up every package of a source, so a
// lookup must not walk the whole path or list the folder again.
#include "common/scUtils.h"
#include "platform/FileKey.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct stat;

namespace vx {

class FolderListing {
public:
    explicit FolderListing(const QString& folder);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The folder with a trailing "/".
    const QString& folder() const { return m_folder; }
    // The name on disk of a regular file: the exact name first, then one that differs only in
    // case; nothing when there is none or the name is unsafe.
    std::optional<QString> find(const QString& name) const;
    // find() that also gives the file's stat.
    std::optional<QString> find(const QString& name, struct stat* st) const;
    // find() joined to the folder.
    std::optional<QString> path(const QString& name) const;
    // When the file of find() was last written (local time).
    std::optional<TDateTime> written(const QString& name) const;
    // written() for many names at once, in their order. A run asks this for every package of a
    // source: the files are looked up on a few threads, since each lookup mostly waits on the
    // system call.
    std::vector<std::optional<TDateTime>> writtenAll(const QStringList& names) const;
    // True when a regular file has exactly this name.
    bool hasExactly(const QString& name) const;
    // The same from the folder's listing, for many names at once (the listing is read once, so
    // it does not see later changes).
    bool listedExactly(const QString& name) const;
    // find() from the listing: the exact name, else one that differs only in case.
    std::optional<QString> listed(const QString& name) const;
    // The regular files whose names end in suffix (any case), sorted by name without regard to
    // case.
    QStringList endingWith(const QString& suffix) const;
    // The regular files' names (links to them included), in directory order, read afresh, of only
    // the names maybe lets through: it sees each raw name first, so that a folder of thousands of
    // files wanted by none costs no decoding.
    QStringList namesWhere(const std::function<bool(const char*)>& maybe) const;

private:
    // The name on disk that differs from name only in case, from the listing.
    std::optional<QString> resolveOtherCase(const QString& name, struct stat* st) const;
    bool statExact(const QString& name, struct stat* st) const;
    // The listing and its two indexes, each made when first needed.
    void list() const;
    const QSet<QString>& exactNames() const;
    const QHash<QString, QString>& foldedNames() const;

    QString m_folder;
    int m_fd = -1;
    mutable bool m_listed = false;
    mutable bool m_exactIndexed = false;
    mutable bool m_foldedIndexed = false;
    mutable QStringList m_names; // regular files, in directory order
    mutable QSet<QString> m_exact;
    mutable QHash<QString, QString> m_folded; // lower case -> name on disk
};

} // namespace vx
