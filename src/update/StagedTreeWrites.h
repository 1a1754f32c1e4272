#pragma once
// Writes an update run's staged tree files (a source's "Catalog.~man") on one thread of its own
// while the run goes on: packing and the wait for the disk stay off the run's thread. The tree's
// stream is taken on the run's thread, so the tree itself is never shared. One worker, so writes
// to one path land in the order they were asked for. The run waits for every write before it
// installs anything. Every call but the worker's own comes from the run's thread.
#include "platform/FileKey.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vx {

class StagedTreeWrites {
public:
    struct Result {
        QString path;
        bool ok = false;
        QString error;
        FileKey key;       // of the file as written
        QByteArray stream; // the tree stream written, when the write was asked to keep it
    };
    using Report = std::function<void(const Result&)>;

    // failed is called on the worker for each write that fails, as it fails.
    explicit StagedTreeWrites(Report failed = {});
    // Whatever is queued is still written: a staged file is never left half-way.
    ~StagedTreeWrites();
    StagedTreeWrites(const StagedTreeWrites&) = delete;
    StagedTreeWrites& operator=(const StagedTreeWrites&) = delete;

    // Queues a tree file: the stream of the tree's SaveToStream and the archive comment. With
    // keepStream the stream stays in memory with the result, for a reader that would otherwise
    // read the file back.
    void write(const QString& path, QByteArray stream, const QString& comment, bool keepStream = false);
    // Runs job on the worker once everything queued before it is done.
    void run(std::function<void()> job);
    // The result of the last write to path queued since finish(), once that file is written;
    // nothing when there was none. A failed write gives neither stream nor key.
    std::optional<Result> written(const QString& path);
    // Waits for every queued write and job; the writes' results in queue order, once.
    std::vector<Result> finish();

private:
    struct Job {
        QString path;
        QByteArray stream;
        QString comment;
        bool keepStream = false;
        std::function<void()> run; // set: a job, not a write
    };
    void queue(Job job);
    void work();
    Result writeFile(Job& job) const;

    Report m_failed;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done; // a job finished
    std::deque<Job> m_queue;
    std::vector<Result> m_results; // in queue order
    size_t m_writesQueued = 0;
    QHash<QString, size_t> m_lastWrite; // path -> index of its last write in m_results
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vx
