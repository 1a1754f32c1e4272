#include "PackagePlacer.h"

#include "UpdateEngine.h"
#include "update/Log.h"

namespace vx {

PackagePlacer::PackagePlacer() {
    m_worker.setMaxThreadCount(1);
}

PackagePlacer::~PackagePlacer() {
    settle();
}

void PackagePlacer::start(TDCTreeNode* node, const QString& download, const QString& staged, QByteArray bytes,
                          std::function<bool(QByteArray&)> prepare) {
    Q_ASSERT(!m_pending);
    if (m_pending)
        m_done.wait(); // never two in flight
    auto promise = std::make_shared<std::promise<bool>>();
    m_done = promise->get_future();
    m_pending = Placed{node, staged, false};
    m_worker.start([promise, download, staged, data = std::move(bytes), prepare = std::move(prepare)] {
        bool ok = false;
        try {
            ok = PlaceFetchedPackage(data, download, staged, prepare);
        } catch (const std::exception& ex) {
            qCWarning(lcUpdate) << "cannot stage" << staged << ":" << ex.what();
        }
        promise->set_value(ok);
    });
}

std::optional<PackagePlacer::Placed> PackagePlacer::settle() {
    if (!m_pending)
        return std::nullopt;
    Placed placed = *std::exchange(m_pending, std::nullopt);
    placed.ok = m_done.get();
    return placed;
}

} // namespace vx
