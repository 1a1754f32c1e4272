/*
 * Waits for a time or a condition while events are handled. Without an application it only sleeps.
 * With one, each step runs a nested loop that a single-shot timer ends; if that loop cannot run,
 * runNestedLoop handles events until the same timer fires.
 */
#include "EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace vx {

void runNestedLoop(QEventLoop& loop, const std::function<bool()>& over) {
    // A negative result means the loop never ran, so events are handled here until over() reports
    // that the step is done.
    if (loop.exec() >= 0 || !QCoreApplication::instance())
        return;
    while (!over())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void waitForEvents(int ms, const std::function<bool()>& done) {
    constexpr qint64 kStepMs = 25;
    QElapsedTimer clock;
    clock.start();
    if (!QCoreApplication::instance()) {
        for (qint64 left = ms; left > 0 && !(done && done()); left = ms - clock.elapsed())
            QThread::msleep(quint64(done ? qMin(left, kStepMs) : left));
        return;
    }
    // One timer for the whole wait: a timer made per step would outlive its step.
    QTimer step;
    step.setSingleShot(true);
    step.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&step, &QTimer::timeout, [&fired] { fired = true; });
    for (;;) {
        if (done && done())
            return;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return;
        QEventLoop loop;
        QObject::connect(&step, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Reset before each start, so the fallback waits for this step's own timeout.
        fired = false;
        step.start(int(done ? qMin(left, kStepMs) : left));
        runNestedLoop(loop, [&fired] { return fired; });
    }
}

} // namespace vx
