/*
 * Runs queued tree-file writes and plain jobs one at a time on a single worker thread, which
 * starts with the first queued job. A write's result goes into m_results in queue order, and
 * m_lastWrite maps each path to the index its latest write will get there. This lets written wait
 * for just that result, and finish waits for everything and resets the indices. The mutex guards
 * the queue, the results and both maps; the worker drops it while a job runs.
 */
#include "StagedTreeWrites.h"

#include "catalog/TreeStream.h"

namespace vx {

StagedTreeWrites::StagedTreeWrites(Report failed) : m_failed(std::move(failed)) {}

StagedTreeWrites::~StagedTreeWrites() {
    {
        const std::lock_guard lock(m_mutex);
        // The worker returns only once the queue is empty, so whatever is already queued is still
        // written before the join.
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void StagedTreeWrites::write(const QString& path, QByteArray stream, const QString& comment, bool keepStream) {
    queue(Job{path, std::move(stream), comment, keepStream, {}});
}

void StagedTreeWrites::run(std::function<void()> job) {
    queue(Job{{}, {}, {}, false, std::move(job)});
}

void StagedTreeWrites::queue(Job job) {
    {
        const std::lock_guard lock(m_mutex);
        // Only writes count toward m_writesQueued, because jobs add no result; the index then
        // matches the result's later position in m_results.
        if (!job.run)
            m_lastWrite.insert(job.path, m_writesQueued++);
        m_queue.push_back(std::move(job));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
    }
    m_wake.notify_one();
}

std::optional<StagedTreeWrites::Result> StagedTreeWrites::written(const QString& path) {
    std::unique_lock lock(m_mutex);
    const auto last = m_lastWrite.constFind(path);
    if (last == m_lastWrite.cend())
        return std::nullopt;
    const size_t index = *last;
    // Waits until the results reach this write's index, which the single worker fills in queue
    // order.
    m_done.wait(lock, [&] { return m_results.size() > index; });
    return m_results[index];
}

std::vector<StagedTreeWrites::Result> StagedTreeWrites::finish() {
    std::unique_lock lock(m_mutex);
    // m_busy covers a job already taken off the queue, so an empty queue alone does not end the
    // wait.
    m_done.wait(lock, [this] { return m_queue.empty() && !m_busy; });
    m_lastWrite.clear();
    // The indices start again at zero because m_results is handed out empty.
    m_writesQueued = 0;
    return std::exchange(m_results, {});
}

StagedTreeWrites::Result StagedTreeWrites::writeFile(Job& job) const {
    Result result;
    result.path = job.path;
    try {
        result.ok = writeTreeFileBytes(job.path, job.stream, job.comment, &result.error);
    } catch (const std::exception& ex) {
        result.error = QString::fromUtf8(ex.what());
    }
    if (result.ok) {
        result.key = fileKey(job.path);
        if (job.keepStream)
            result.stream = std::move(job.stream);
    } else if (m_failed) {
        m_failed(result);
    }
    return result;
}

void StagedTreeWrites::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, nothing left
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        std::optional<Result> result;
        if (job.run)
            job.run();
        else
            result = writeFile(job);
        // The stream is freed before the lock is taken again, so a large stream that is not kept
        // never holds up the run's thread.
        job = {}; // a stream not kept is let go off the lock
        lock.lock();
        if (result)
            m_results.push_back(std::move(*result));
        m_busy = false;
        m_done.notify_all();
    }
}

} // namespace vx
