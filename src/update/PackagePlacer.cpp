/*
 * Prepares and places fetched packages on a pool of at most m_capacity workers while the caller
 * goes on fetching. Each start overload ends in place, which queues a Pending entry whose future a
 * worker fulfils with the finished Placed record. makeRoom must come before each start, so that
 * m_pending stays below capacity and no path is written by two workers at once; settle hands
 * results back strictly in start order.
 */
#include "PackagePlacer.h"

#include "UpdateEngine.h"
#include "platform/PlainZip.h"
#include "update/Log.h"

#include <algorithm>

namespace vx {

// A capacity of zero is raised to one, and the pool gets one thread per slot, so a package started
// within capacity finds a worker at once.
PackagePlacer::PackagePlacer(size_t inFlight) : m_capacity(std::max<size_t>(1, inFlight)) {
    m_worker.setMaxThreadCount(int(m_capacity));
}

// Settles every pending package oldest first and drops the results, so no worker is still placing
// once the placer is gone.
PackagePlacer::~PackagePlacer() {
    while (settle())
        ;
}

std::vector<PackagePlacer::Placed> PackagePlacer::makeRoom(const QString& download, const QString& staged) {
    // Sharing a path with any package in flight means waiting for all of them, because results can
    // only be taken oldest first.
    const bool shared = std::any_of(m_pending.cbegin(), m_pending.cend(), [&](const Pending& p) {
        return p.placed.download == download || p.placed.staged == staged;
    });
    // Otherwise it settles just enough to leave one free slot: with capacity 3 and 3 pending it
    // settles one, and with 2 pending it settles none.
    const size_t keep = shared ? 0 : m_capacity - 1;
    std::vector<Placed> settled;
    while (m_pending.size() > keep)
        settled.push_back(*settle());
    return settled;
}

void PackagePlacer::start(TDCTreeNode* node, const QString& download, const QString& staged, QByteArray bytes,
                          std::function<bool(QByteArray&)> prepare) {
    // A preparation that takes no note is wrapped to ignore the note pointer; an empty one stays
    // empty, so no preparation runs.
    Prepare noted;
    if (prepare)
        noted = [prepare = std::move(prepare)](QByteArray& data, QString*) { return prepare(data); };
    start(node, download, staged, std::move(bytes), std::move(noted));
}

void PackagePlacer::start(TDCTreeNode* node, const QString& download, const QString& staged, QByteArray bytes,
                          Prepare prepare) {
    place(Placed{node, download, staged, false, FileKey(), QString(), QString()}, std::move(bytes), std::move(prepare),
          false);
}

void PackagePlacer::startUntested(TDCTreeNode* node, const QString& source, const QString& download,
                                  const QString& staged, QByteArray bytes, Prepare prepare) {
    place(Placed{node, download, staged, false, FileKey(), QString(), QString(), source}, std::move(bytes),
          std::move(prepare), true);
}

void PackagePlacer::startTestedByPreparation(TDCTreeNode* node, const QString& source, const QString& download,
                                             const QString& staged, QByteArray bytes, TestingPrepare prepare) {
    place(Placed{node, download, staged, false, FileKey(), QString(), QString(), source}, std::move(bytes), {}, true,
          std::move(prepare));
}

void PackagePlacer::place(Placed placed, QByteArray bytes, Prepare prepare, bool test, TestingPrepare testing) {
    Q_ASSERT(isNativePath(placed.download) && isNativePath(placed.staged));
    Q_ASSERT(m_pending.size() < m_capacity); // else it waits for a worker
    auto promise = std::make_shared<std::promise<Placed>>();
    Pending& pending = m_pending.emplace_back();
    pending.placed = std::move(placed);
    pending.done = promise->get_future();
    // The worker works on its own copy of the record, so the deque's entry is touched only on the
    // caller's thread.
    m_worker.start([promise, placed = pending.placed, data = std::move(bytes), prepare = std::move(prepare), test,
                    testing = std::move(testing)]() mutable {
        try {
            if (testing) {
                // Nothing from the testing preparation marks a failed test, false leaves the
                // package unwritten and not ok, and true places it.
                const std::optional<bool> prepared = testing(data, &placed.note);
                placed.failedTest = !prepared;
                if (prepared && *prepared) {
                    placed.ok =
                        PlaceFetchedPackage(std::move(data), placed.download, placed.staged, {}, &placed.writeError);
                    if (placed.ok)
                        placed.stagedKey = fileKey(placed.staged);
                }
            } else if (test && !testZipData(data)) {
                placed.failedTest = true;
            } else {
                std::function<bool(QByteArray&)> step;
                if (prepare)
                    step = [&](QByteArray& b) { return prepare(b, &placed.note); };
                placed.ok =
                    PlaceFetchedPackage(std::move(data), placed.download, placed.staged, step, &placed.writeError);
                if (placed.ok)
                    placed.stagedKey = fileKey(placed.staged);
            }
        } catch (const std::exception& ex) {
            qCWarning(lcUpdate) << "cannot stage" << placed.staged << ":" << ex.what();
            placed.ok = false;
        }
        promise->set_value(std::move(placed));
    });
}

std::optional<PackagePlacer::Placed> PackagePlacer::settle() {
    if (m_pending.empty())
        return std::nullopt;
    // Blocks until the oldest package's worker has fulfilled its promise.
    Pending pending = std::move(m_pending.front());
    m_pending.pop_front();
    return pending.done.get();
}

} // namespace vx
