#pragma once
// Writes staged tree files (a source's "Catalog.~man") on a thread of its own while the run goes
// on with the next source and the downloads: packing and the wait for the disk stay off the run's
// thread. The tree's stream is taken on the caller's thread, so the tree itself is never shared.
// The run waits for every write before it installs anything.
#include "FolderListing.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::viewer {

class StagedTreeWriter {
public:
    struct Result {
        QString path;
        bool ok = false;
        QString error;
        FileKey key; // of the file as written
    };

    StagedTreeWriter() = default;
    ~StagedTreeWriter();
    StagedTreeWriter(const StagedTreeWriter&) = delete;
    StagedTreeWriter& operator=(const StagedTreeWriter&) = delete;

    // Queues a tree file: the stream of TDCCustomTreeView::SaveToStream and the archive comment.
    void write(const QString& path, QByteArray stream, const QString& comment);
    // Waits for every queued write; their results in queue order, once.
    std::vector<Result> finish();

private:
    struct Job {
        QString path;
        QByteArray stream;
        QString comment;
    };
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    std::vector<Result> m_results;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vx::viewer
