/*
 * Turns SIGTERM and SIGINT into bytes. The handler writes the signal number into a socket pair
 * that the event loop drains through notifier() or take(), and into a pipe that a detached watch
 * thread waits on. installSignals sets both up once. With a grace period it also starts the watch,
 * which sleeps that long after the first signal, runs the last words on one more thread and then
 * ends the process by that signal. The mutex lets setLastWords swap the function while the watch
 * copies it.
 */
#include "platform/TerminationSignals.h"

#include "platform/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vx {

namespace {

int g_loop[2] = {-1, -1};  // one byte per signal for the event loop
int g_watch[2] = {-1, -1}; // the first signal wakes the watch
std::chrono::milliseconds g_grace{0};

std::mutex g_lastWordsMutex;
std::function<void(int)> g_lastWords;

// Runs as the signal handler, so it only calls write and touches errno. errno is restored so that
// the interrupted code sees its own value. A failed write, such as a full buffer or a descriptor
// still -1, is ignored.
void onSignal(int signal) {
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] ssize_t n = ::write(g_loop[1], &byte, 1);
    n = ::write(g_watch[1], &byte, 1);
    errno = saved;
}

// The default action is put back first, so the re-raised signal terminates. If that has not
// happened after a second, the exit status is 128 plus the number: 143 for SIGTERM (15).
[[noreturn]] void endBy(int signal) {
    std::signal(signal, SIG_DFL);
    // Blocked in this thread, the signal ends the process through another one.
    ::kill(::getpid(), signal);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::_exit(128 + signal);
}

// Only the first byte matters. Reads cut short by a signal are retried, and any other read error
// ends the watch without ending the program.
void watch() {
    char byte = 0;
    while (::read(g_watch[0], &byte, 1) != 1) {
        if (errno != EINTR)
            return;
    }
    const int signal = int(static_cast<unsigned char>(byte));
    std::this_thread::sleep_for(g_grace);
    qCWarning(lcPlatform) << "the program did not end within" << g_grace.count() << "ms of signal" << signal
                          << "and is ended";
    std::function<void(int)> lastWords;
    {
        std::lock_guard lock(g_lastWordsMutex);
        lastWords = g_lastWords;
    }
    if (lastWords) {
        // Bounded: the last words may wait on what the busy main thread holds.
        struct Done {
            std::mutex mutex;
            std::condition_variable cv;
            bool done = false;
        };
        // Shared ownership keeps the flag alive for the detached thread, which may still be
        // running when the bounded wait gives up.
        auto done = std::make_shared<Done>();
        std::thread([lastWords, signal, done] {
            lastWords(signal);
            std::lock_guard lock(done->mutex);
            done->done = true;
            done->cv.notify_all();
        }).detach();
        std::unique_lock lock(done->mutex);
        done->cv.wait_for(lock, TerminationSignals::lastWordsTime, [&] { return done->done; });
    }
    endBy(signal);
}

} // namespace

namespace {

bool installSignals(std::optional<std::chrono::milliseconds> grace) {
    // A second call returns true at once: it neither changes the grace nor starts a second watch.
    if (g_loop[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_loop) != 0)
        return false;
    if (::pipe2(g_watch, O_CLOEXEC) != 0) {
        ::close(g_loop[0]);
        ::close(g_loop[1]);
        g_loop[0] = g_loop[1] = -1;
        return false;
    }
    ::fcntl(g_loop[0], F_SETFL, O_NONBLOCK);
    ::fcntl(g_loop[1], F_SETFL, O_NONBLOCK); // a flood of signals is not to block the handler
    ::fcntl(g_watch[1], F_SETFL, O_NONBLOCK);
    if (grace) {
        g_grace = *grace;
        // The watch's thread takes no signal: each reaches a thread that answers it at once.
        sigset_t all, previous;
        sigfillset(&all);
        // A new thread inherits the creating thread's mask. The mask is fully blocked only around
        // the creation and then restored for this thread.
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        std::thread(watch).detach();
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
}

} // namespace

bool TerminationSignals::install(std::chrono::milliseconds grace) {
    return installSignals(grace);
}

bool TerminationSignals::installWithoutWatch() {
    return installSignals(std::nullopt);
}

int TerminationSignals::readDescriptor() {
    return g_loop[0];
}

int TerminationSignals::take() {
    char byte = 0;
    // The read end is non-blocking, so an empty socket yields 0 instead of waiting.
    if (g_loop[0] < 0 || ::read(g_loop[0], &byte, 1) != 1)
        return 0;
    return int(static_cast<unsigned char>(byte));
}

std::unique_ptr<QSocketNotifier> TerminationSignals::notifier(QObject* context, std::function<void()> onSignal) {
    if (g_loop[0] < 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(g_loop[0], QSocketNotifier::Read);
    // Each activation takes one byte. Bytes still queued keep the descriptor readable, so the
    // notifier fires again for them.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, context, [onSignal = std::move(onSignal)] {
        if (take() != 0)
            onSignal();
    });
    return notifier;
}

void TerminationSignals::setLastWords(std::function<void(int)> lastWords) {
    std::lock_guard lock(g_lastWordsMutex);
    g_lastWords = std::move(lastWords);
}

void TerminationSignals::restoreDefaults() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

} // namespace vx
