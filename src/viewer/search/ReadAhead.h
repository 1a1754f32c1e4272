#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vx::viewer {

// Runs the reads of a pass ahead of the caller on a few threads. The caller takes them in order
// and does what no thread has claimed yet itself; the threads stay within a window of the caller,
// stop claiming on a stop request and are joined when the object goes.
class ReadAhead {
public:
    // `threads` < 0: one fewer than the cores, at most kMaxThreads.
    ReadAhead(size_t count, std::function<void(size_t)> read, const std::atomic<bool>& stop, int threads);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Waits for read k (the next in order) and says whether it was done. False only after a stop
    // request, when no one had begun it: nothing will do it then.
    bool take(size_t k);

    static constexpr int kMaxThreads = 3;
    static constexpr size_t kWindow = 64;

private:
    bool claimAndRead(bool wait);

    const std::function<void(size_t)> m_read;
    std::vector<std::atomic<bool>> m_done;
    const std::atomic<bool>& m_stop;
    std::mutex m_mutex;
    std::condition_variable m_moved;
    size_t m_next = 0;  // the first read not claimed
    size_t m_taken = 0; // the read the caller waits for or applies
    bool m_leaving = false;
    std::vector<std::thread> m_threads;
};

} // namespace vx::viewer
