/*
 * Writes queued tree files on one worker thread, which the first write starts. The queue and the
 * results share m_mutex. finish waits on m_idle until the queue is empty and no job is in hand,
 * then hands the results over once. The destructor sets m_stopping and joins, so queued jobs are
 * still written.
 */
#include "StagedTreeWriter.h"

#include "catalog/TreeStream.h"

namespace vx::viewer {

StagedTreeWriter::~StagedTreeWriter() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // Whatever is queued is still written: a staged file is never left half-way.
    if (m_thread.joinable())
        m_thread.join();
}

void StagedTreeWriter::write(const QString& path, QByteArray stream, const QString& comment) {
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back({path, std::move(stream), comment});
        // The thread stays joinable until destruction, so later writes, even after finish, reuse
        // the same worker.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
    }
    m_wake.notify_one();
}

std::vector<StagedTreeWriter::Result> StagedTreeWriter::finish() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    return std::exchange(m_results, {});
}

void StagedTreeWriter::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, nothing left
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        // m_busy is set before unlocking, so finish cannot see an empty queue and return while
        // this job is still writing.
        m_busy = true;
        lock.unlock();
        Result result;
        result.path = job.path;
        try {
            result.ok = writeTreeFileBytes(job.path, job.stream, job.comment, &result.error);
        } catch (const std::exception& ex) {
            result.error = QString::fromLocal8Bit(ex.what());
        }
        if (result.ok)
            result.key = fileKey(job.path);
        lock.lock();
        m_results.push_back(std::move(result));
        m_busy = false;
        // Waiters are woken only when the last queued job is done.
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

} // namespace vx::viewer
