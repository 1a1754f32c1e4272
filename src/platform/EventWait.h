#pragma once
// Waits that keep events flowing. From QCoreApplication::exit() to the end of the main loop (and
// for good in a process that never runs one) Qt's nested event loops return at once; a wait built
// on them would then spin and leave a timer behind at every turn. These wait on the event
// dispatcher instead whenever that happens, so a wait still lasts its time and handles what comes.
#include <functional>

class QEventLoop;

namespace vx {

// Runs `loop` until it is told to quit. While the application quits, handles events until `over`
// says the loop would have ended. Without an application there is nothing to wait for.
void runNestedLoop(QEventLoop& loop, const std::function<bool()>& over);

// Handles events for `ms` milliseconds, or until `done` says so (asked every 25 ms at most).
void waitForEvents(int ms, const std::function<bool()>& done = {});

} // namespace vx
