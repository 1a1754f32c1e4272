#include "WritebackStarter.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::viewer {

namespace {

// Waking the thread costs a system call: it is woken for a batch of files, and otherwise looks
// at the queue a few times a second.
constexpr size_t kBatch = 32;
constexpr auto kLookInterval = std::chrono::milliseconds(50);

} // namespace

WritebackStarter::~WritebackStarter() {
    stop();
}

void WritebackStarter::add(const QString& path) {
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(QFile::encodeName(path));
        if (!m_thread.joinable())
            m_thread = std::thread([this] { work(); });
        wake = m_queue.size() == kBatch;
    }
    if (wake)
        m_wake.notify_one();
}

void WritebackStarter::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard lock(m_mutex);
    m_stopping = false;
}

void WritebackStarter::work() {
    for (;;) {
        std::deque<QByteArray> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, kLookInterval, [this] { return m_stopping || m_queue.size() >= kBatch; });
            if (m_stopping)
                return;
            batch.swap(m_queue);
        }
        for (const QByteArray& path : batch) {
            // Never waits on what is no plain file (a pipe put in its place).
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0)
                continue;
            struct stat st {};
            // Starts the writes without waiting for them.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
            ::close(fd);
        }
    }
}

} // namespace vx::viewer
