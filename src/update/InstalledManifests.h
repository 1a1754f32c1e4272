#pragma once
// The installed manifest of a source folder and the times of the packages it names, read on a
// worker of their own while a run fetches: the reads only look, nothing on disk changes.
#include "catalog/QueltTree.h"
#include "platform/DateTime.h"
#include "platform/FileKey.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vx {

struct InstalledManifest {
    std::unique_ptr<TQueltTree> tree = std::make_unique<TQueltTree>();
    FileKey key; // of "Catalog.man" as read
    bool loaded = false;
    QStringList knownNames; // the packages the installed manifest names
    std::vector<std::optional<TDateTime>> knownTimes;

    // Reads folder's (native, trailing "/") "Catalog.man" and the times of its packages.
    static std::unique_ptr<InstalledManifest> read(const QString& folder);
};

// Reads source folders in the order the run checks them, one after another on one thread; a
// folder is taken once.
class InstalledManifestReader {
public:
    explicit InstalledManifestReader(const QStringList& folders);
    ~InstalledManifestReader();
    InstalledManifestReader(const InstalledManifestReader&) = delete;
    InstalledManifestReader& operator=(const InstalledManifestReader&) = delete;

    // The folder's read, waiting for it; a future of nothing when the folder was not asked for
    // or was taken already.
    std::future<std::unique_ptr<InstalledManifest>> take(const QString& folder);

private:
    std::map<QString, std::future<std::unique_ptr<InstalledManifest>>> m_reads;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace vx
