#pragma once
// Paths inside the system use "\" (records, settings, messages) and are converted at the file-system
// boundary only. Names from outside (server lists, manifests, zip entries, documents, settings
// files) become paths only through checkedJoin.
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace vx {

// "\" and "/" both become "/" (the form the file system takes).
QString toNativePath(const QString& path);
// "/" becomes "\" (the form the system keeps in records, settings and messages).
QString toSystemPath(const QString& path);
// A folder in the file system's form with one trailing "/" ("" gives "/").
QString toNativeFolder(const QString& folder);

// True when the name is a single, harmless file or folder name: not empty, not "." or "..", no
// "/" or "\", no drive part ("C:"), no NUL and no other control characters.
bool isSafeName(const QString& name);

// folder + name when the name is safe (see isSafeName), else nothing. The result is in native form
// with "/" between folder and name; the folder may be given in either form.
std::optional<QString> checkedJoin(const QString& folder, const QString& name);

// Finds an existing file or folder whose path matches without regard to letter case, component
// by component below the longest prefix that exists exactly. Returns the real native path, or
// nothing when no such entry exists. Exact matches win over case-insensitive ones.
std::optional<QString> resolveCaseInsensitive(const QString& path);

// Like resolveCaseInsensitive for one name inside a folder; the name must be safe.
std::optional<QString> findInFolder(const QString& folder, const QString& name);

// The entries of one folder, listed once, for many lookups that match as findInFolder does (the
// exact name first, then without regard to letter case). Entries made or removed after the
// listing are not seen.
class FolderEntries {
public:
    explicit FolderEntries(const QString& folder);
    // The real native path of the entry matching name (which must be safe), or nothing.
    std::optional<QString> find(const QString& name) const;
    // What the lister itself creates or removes in the folder afterwards.
    void add(const QString& name);
    void remove(const QString& name);

private:
    QString m_folder;
    QSet<QString> m_exact;
    QHash<QString, QString> m_folded; // case-folded name -> the first entry in name order
};

} // namespace vx
