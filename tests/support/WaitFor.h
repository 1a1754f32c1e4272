#pragma once
// Waits for something another process does (a script removing files), looking every 20 ms, at
// most `ms` milliseconds; the condition's last answer.
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace vxtest {

inline bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (condition())
            return true;
        QThread::msleep(20);
    }
    return condition();
}

} // namespace vxtest
