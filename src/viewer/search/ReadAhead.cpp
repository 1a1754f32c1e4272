#include "ReadAhead.h"

#include <QThread>

#include <algorithm>

namespace vx::viewer {

ReadAhead::ReadAhead(size_t count, std::function<void(size_t)> read, const std::atomic<bool>& stop, int threads)
    : m_read(std::move(read)), m_done(count), m_stop(stop) {
    if (threads < 0)
        threads = std::clamp(QThread::idealThreadCount() - 1, 0, kMaxThreads);
    // A few reads are not worth a thread.
    if (count < kWindow)
        threads = 0;
    for (int t = 0; t < threads; ++t)
        m_threads.emplace_back([this] {
            while (claimAndRead(true)) {
            }
        });
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(m_mutex);
        m_leaving = true;
    }
    m_moved.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

bool ReadAhead::take(size_t k) {
    {
        const std::lock_guard lock(m_mutex);
        m_taken = k;
    }
    m_moved.notify_all();
    while (!m_done[k].load(std::memory_order_acquire)) {
        if (claimAndRead(false))
            continue;
        {
            // Unclaimed with the window open means a stop: no thread will begin it.
            const std::lock_guard lock(m_mutex);
            if (m_next <= k)
                return false;
        }
        m_done[k].wait(false, std::memory_order_acquire);
    }
    return true;
}

// Claims the next unclaimed read and does it; false when there is none to claim (for a thread:
// when it should end).
bool ReadAhead::claimAndRead(bool wait) {
    size_t k = 0;
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_leaving || m_next >= m_done.size() || m_stop.load(std::memory_order_relaxed))
                return false;
            if (m_next < m_taken + kWindow)
                break;
            if (!wait)
                return false;
            m_moved.wait(lock);
        }
        k = m_next++;
    }
    m_read(k);
    m_done[k].store(true, std::memory_order_release);
    m_done[k].notify_all();
    return true;
}

} // namespace vx::viewer
