#pragma once
// SIGTERM and SIGINT for a program with an event loop. Each signal writes a byte that the loop reads
// through readDescriptor() and answers as its "Exit" (so a normal close saves what it saves). A
// program that has not ended a few seconds after the first signal (its main thread busy, or its
// close waiting on something) is ended from a thread of its own: the last words run there, and
// the process then ends by the signal, as an unhandled one would end it.
#include <chrono>
#include <functional>
#include <memory>

class QObject;
class QSocketNotifier;

namespace vx {

class TerminationSignals {
public:
    // Installs the handlers and the watch. False when that cannot be done: the signals then keep
    // their default action, which ends the program at once.
    static bool install(std::chrono::milliseconds grace);
    // Without the watch: for a program that ends only when its work in progress is done (the
    // Gateway's service finishes the update it runs).
    static bool installWithoutWatch();
    // The descriptor that holds one byte per signal; -1 before install().
    static int readDescriptor();
    // Reads the byte of one signal, without waiting; the signal's number, or 0 when none was there.
    static int take();
    // Calls onSignal in context's thread for each signal taken; null before install().
    static std::unique_ptr<QSocketNotifier> notifier(QObject* context, std::function<void()> onSignal);
    // Run on the watch's thread when the grace is over, at most lastWordsTime long: only work that
    // is safe beside a busy main thread (settings writes, which hold their own lock, file removals).
    // Empty: none.
    static void setLastWords(std::function<void(int signal)> lastWords);
    // Puts the default actions back (a part of the program with nothing to save on a signal).
    static void restoreDefaults();

    static constexpr std::chrono::milliseconds lastWordsTime{700};
};

} // namespace vx
