/*
 * Caches, per package file name, the write time a check found, or no time when the file was
 * absent, so that the decisions and the highlights reuse a single lookup. add stores times that
 * were already read. inDecisionOrder walks a manifest and reads from the folder only the names it
 * has not seen, in one batch, and keeps them. find then answers from the cache alone.
 */
#include "PackageTimes.h"

#include "catalog/QueltTree.h"
#include "update/FolderListing.h"

namespace vx::viewer {

bool isDecidedPackage(const TDCTreeNode* node) {
    const TQueltTreeNode* q = AsQuelt(node);
    // node must not be null, since it is dereferenced before the cast; a node that is not a Quelt
    // node is never decided.
    return !node->GetFirstChild() && q && q->Subscribe_To;
}

// times must hold at least names.size() entries; a repeated name keeps the later time.
void PackageTimes::add(const QStringList& names, const std::vector<std::optional<TDateTime>>& times) {
    m_times.reserve(m_times.size() + names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        m_times.insert(names[i], times[size_t(i)]);
}

std::vector<std::optional<TDateTime>> PackageTimes::inDecisionOrder(const TQueltTree& manifest, const QString& folder) {
    std::vector<std::optional<TDateTime>> times;
    std::vector<size_t> newAt; // where the times of newNames go
    QStringList newNames;
    for (TDCTreeNode* n = manifest.Items().GetLastNode(); n; n = n->GetPrev()) {
        if (!isDecidedPackage(n))
            continue;
        const QString& name = AsQuelt(n)->Filename;
        const auto known = m_times.constFind(name);
        if (known == m_times.cend()) {
            newAt.push_back(times.size());
            newNames << name;
        }
        // An unknown name gets a placeholder here that the batch read below fills in. For A, B, C
        // with only A known, the walk from the last node gives [?, ?, tA], then [tC, tB, tA].
        times.push_back(known == m_times.cend() ? std::nullopt : *known);
    }
    // writtenAll must return one entry per name, in the same order, because newTimes is indexed by
    // newAt.
    const std::vector<std::optional<TDateTime>> newTimes = FolderListing(folder).writtenAll(newNames);
    for (qsizetype i = 0; i < newNames.size(); ++i) {
        times[newAt[size_t(i)]] = newTimes[size_t(i)];
        m_times.insert(newNames[i], newTimes[size_t(i)]);
    }
    return times;
}

const std::optional<TDateTime>* PackageTimes::find(const QString& name) const {
    const auto it = m_times.constFind(name);
    // The pointer refers into the hash, so a later add or inDecisionOrder, which insert into it,
    // may invalidate it.
    return it == m_times.cend() ? nullptr : &*it;
}

} // namespace vx::viewer
