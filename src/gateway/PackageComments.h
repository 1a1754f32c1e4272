#pragma once
// The archive comments of the mirrored packages, remembered between runs: a run with nothing new
// compares the comment of every subscribed package with its manifest, and opening a thousand
// packages for a few bytes each costs more than the rest of that run. A comment is taken from the
// store only for the very file it was read from (device, inode, size and modification time to the
// nanosecond); any other file is read. The store is private to the Gateway, written whole by one
// rename, and a damaged one counts as empty.
#include "platform/FileKey.h"

#include <QHash>
#include <QString>

#include <optional>

struct stat;

namespace vx::gateway {

class PackageComments {
public:
    using Key = FileKey;

    // The store's file; empty: nothing is kept between runs.
    explicit PackageComments(const QString& storePath = QString());

    // The comment of the regular file at path (described by info, from stat), read when the store
    // does not know this file.
    QString comment(const QString& path, const struct stat& info);
    // The same for name in folder (ending in "/"): the path is made only when the file is read.
    QString comment(const QString& folder, const QString& name, const struct stat& info);
    // Notes the comment of a file just written (a staged package).
    void remember(const QString& path, const QString& comment);
    // The same for the file known by its key (from fileKey, on any thread); an invalid key is
    // passed over.
    void remember(const Key& key, const QString& comment);
    // Writes the files looked up or noted since the store was read; the others are forgotten.
    bool save(QString* error = nullptr);
    // False when save() would leave the store as it is (a run with nothing new).
    bool needsSave() const;

private:
    void load();

    QString m_storePath;
    bool m_loaded = false;
    bool m_storeRead = false; // the store's file was read as a store
    struct Stored {
        QString comment;
        bool used = false;
    };
    // Notes a stored entry as used by this run.
    const QString& use(Stored& stored);

    QHash<Key, Stored> m_stored;
    qsizetype m_storedUsed = 0; // stored entries used
    // The comments used that the store does not hold as they are (read from a file, or noted);
    // they take precedence over the stored entries.
    QHash<Key, QString> m_used;
};

} // namespace vx::gateway
