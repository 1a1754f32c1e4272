#pragma once
// Starts the disk writes of staged packages while the run still downloads. The install step
// renames each staged package over its installed one, and the file system writes a renamed-over
// file's data out before that rename can complete (so that a crash never leaves an empty package
// under its final name); started early, on a thread of its own, those writes overlap with the
// transfers instead of holding up the install step. Only reads the files: a file renamed or
// removed meanwhile is passed over.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vx::viewer {

class WritebackStarter {
public:
    WritebackStarter() = default;
    ~WritebackStarter();
    WritebackStarter(const WritebackStarter&) = delete;
    WritebackStarter& operator=(const WritebackStarter&) = delete;

    // Queues a file whose data is to be written out.
    void add(const QString& path);
    // Drops what is still queued and ends the thread; the renames write those files themselves.
    void stop();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vx::viewer
