/*
 * Reads the installed "Catalog.man" of each source folder, plus the written times of the packages
 * it names, on one background thread started by the reader's constructor. Each folder gets a
 * promise, whose future waits in a map until take hands it over and removes it. The destructor
 * sets the stop flag and joins the thread. Folders not yet read then get a null result, so every
 * future is fulfilled.
 */
#include "InstalledManifests.h"

#include "update/FolderListing.h"
#include "update/Log.h"
#include "update/UpdateRunFiles.h"

namespace vx {

std::unique_ptr<InstalledManifest> InstalledManifest::read(const QString& folder) {
    auto read = std::make_unique<InstalledManifest>();
    TQueltTree& old = *read->tree;
    const QString installed = placedFile(folder, QStringLiteral("Catalog.man"));
    // Known by its key before it is read: a file replaced meanwhile is read again later.
    read->key = fileKey(installed);
    // The manifest counts as loaded only when its key is valid and the tree loads. Otherwise the
    // tree is emptied, so knownNames stays empty instead of holding a partly read tree.
    read->loaded = read->key.valid() && loadTree(old, installed);
    if (!read->loaded)
        old.Items().Clear();
    // Only nodes without children are packages. Folders are skipped, so knownNames holds leaf
    // filenames in tree order.
    for (TDCTreeNode* n = old.Items().GetFirstNode(); n; n = n->GetNext()) {
        const TQueltTreeNode* q = AsQuelt(n);
        if (q && !n->GetFirstChild())
            read->knownNames << q->Filename;
    }
    read->knownTimes = FolderListing(folder).writtenAll(read->knownNames);
    return read;
}

InstalledManifestReader::InstalledManifestReader(const QStringList& folders) {
    std::vector<std::pair<QString, std::promise<std::unique_ptr<InstalledManifest>>>> work;
    for (const QString& folder : folders) {
        // A folder listed twice is queued once, since m_reads already holds its future.
        if (m_reads.count(folder))
            continue;
        std::promise<std::unique_ptr<InstalledManifest>> promise;
        m_reads.emplace(folder, promise.get_future());
        work.emplace_back(folder, std::move(promise));
    }
    // m_reads is complete before the thread starts. The worker touches only its own promises and
    // m_stop, never the map.
    m_thread = std::thread([this, work = std::move(work)]() mutable {
        for (auto& [folder, promise] : work) {
            std::unique_ptr<InstalledManifest> read;
            if (!m_stop) {
                try {
                    read = InstalledManifest::read(folder);
                } catch (const std::exception& ex) {
                    qCWarning(lcUpdate) << "reading" << folder << ":" << ex.what();
                }
            }
            // Reached for every folder, even after an exception or a stop. A waiting take
            // therefore never blocks forever.
            promise.set_value(std::move(read));
        }
    });
}

InstalledManifestReader::~InstalledManifestReader() {
    m_stop = true;
    m_thread.join();
}

std::future<std::unique_ptr<InstalledManifest>> InstalledManifestReader::take(const QString& folder) {
    const auto it = m_reads.find(folder);
    // The returned future has no shared state, so callers must check valid() before get().
    if (it == m_reads.end())
        return {};
    std::future<std::unique_ptr<InstalledManifest>> read = std::move(it->second);
    m_reads.erase(it);
    return read;
}

} // namespace vx
