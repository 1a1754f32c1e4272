/*
 * Decides when a scheduled update is due and fires it from a timer. isDue passes through each of
 * its gates in order: updates enabled, prompt not declined today, no update yet today, today's
 * weekday ticked, time reached, and no prompt recorded today. TUpdateScheduler first ticks after
 * 500 ms and then every kIntervalMs. It stops the timer while checking and restarts it on every
 * exit path except an open menu.
 */
#include "UpdateSchedule.h"

#include "common/scUtils.h"
#include "update/UpdateSettings.h"

#include <QTimer>

#include <cmath>

namespace vx::viewer {

namespace {
const QString kAutoUpdate = QStringLiteral("Auto Update");
}

QString UpdateSchedule::weekdayName(TDateTime day) {
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // The table starts at Sunday, so a DayOfWeek of 1 gives "Sunday".
    return QString::fromLatin1(names[(DayOfWeek(day) - 1) % 7]);
}

QString UpdateSchedule::promptText(double updateTime) {
    return QStringLiteral("The scheduler is set to check for updates today at ") +
           FormatDateText(QStringLiteral("h:nn am/pm"), true, updateTime) +
           QStringLiteral(".\r\n\r\nStart the Update Service and check for updates now?");
}

bool UpdateSchedule::isDue(TDateTime now, const UpdateSettings& s, const ScheduleState& state) {
    // A TDateTime counts days, with the time of day as the fraction; flooring it gives midnight
    // today.
    const TDateTime today = std::floor(now);
    if (!state.updatesEnabled)
        return false;
    if (today == std::floor(state.promptDeclinedDate))
        return false;
    // Without a stored date the build date counts. A run already made today makes the update not
    // due.
    if (!(today > s.readFloat(QStringLiteral("Update"), QStringLiteral("Last Update Performed"), state.buildDate)))
        return false;
    if (!s.readBool(kAutoUpdate, weekdayName(now), false))
        return false;
    // Compared to the millisecond: the stored 08:00 lies a fraction of a millisecond after it.
    const double time = s.readFloat(kAutoUpdate, QStringLiteral("Auto Update Time"), kDefaultUpdateTime);
    // For example, 08:00 is 1/3 day, which rounds to 28800000 ms. Rounding both sides keeps a
    // stored value a hair over 08:00 from delaying the run until the next tick.
    if (std::llround((now - today) * 86400000.0) < std::llround(time * 86400000.0))
        return false;
    // With no prompt date stored, the default of ten days back counts as never prompted.
    return today > s.readFloat(kAutoUpdate, QStringLiteral("Auto Update Prompt"), today - 10);
}

TUpdateScheduler::TUpdateScheduler(UpdateSettings* settings, SchedulerHost* host, QObject* parent)
    : QObject(parent), m_settings(settings), m_host(host ? host : &m_defaultHost), m_timer(new QTimer(this)) {
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &TUpdateScheduler::TimerUpdateScheduleTimer);
}

void TUpdateScheduler::start() {
    m_timer->start();
}

void TUpdateScheduler::stop() {
    m_timer->stop();
}

void TUpdateScheduler::TimerUpdateScheduleTimer() {
    // With a menu open the tick is skipped, and the timer keeps running at its current interval.
    if (m_host->menuOpen())
        return;
    m_timer->stop();
    m_timer->setInterval(kIntervalMs);
    const TDateTime now = Now();
    m_state.updatesEnabled = m_host->updatesEnabled();
    if (!m_settings || !UpdateSchedule::isDue(now, *m_settings, m_state)) {
        m_timer->start();
        return;
    }
    if (m_settings->readBool(kAutoUpdate, QStringLiteral("Prompt First"), false)) {
        // A busy window is asked again shortly by the timer; no wait here outlives the window.
        if (!m_host->toolbarEnabled() || m_host->indexerRunning()) {
            // The window is retried sooner than kIntervalMs. An enabled toolbar with a busy
            // indexer takes kIndexerRetryMs; a disabled toolbar takes kBusyRetryMs.
            m_timer->start(m_host->toolbarEnabled() ? kIndexerRetryMs : kBusyRetryMs);
            return;
        }
        const double time = m_settings->readFloat(kAutoUpdate, QStringLiteral("Auto Update Time"), kDefaultUpdateTime);
        if (!m_host->askToRun(UpdateSchedule::promptText(time))) {
            // Declining is recorded both in memory and in the settings, so neither this session
            // nor a later one asks again today.
            m_state.promptDeclinedDate = std::floor(now);
            m_settings->writeFloat(kAutoUpdate, QStringLiteral("Auto Update Prompt"), std::floor(now));
            m_timer->start(kIntervalMs);
            return;
        }
    }
    m_host->runUpdate();
    m_timer->start(kIntervalMs);
}

} // namespace vx::viewer
