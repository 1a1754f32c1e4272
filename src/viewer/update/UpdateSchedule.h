#pragma once
// The update scheduler: at most one run a day, on the chosen weekdays, at or after the chosen
// time, optionally after a question. The decision is a pure function of the clock, the settings
// and two facts of the main window; the timer asks it once a minute.
#include "platform/DateTime.h"

#include <QObject>
#include <QString>

class QTimer;

namespace vx {
class UpdateSettings;
}

namespace vx::viewer {

struct ScheduleState {
    bool updatesEnabled = true;       // the Update button is shown (the data is not network-stored)
    TDateTime promptDeclinedDate = 0; // FPromptDeclinedDate: the day the question was declined
    TDateTime buildDate = 0;          // FBuildDate: "Last Update Performed" when never written
};

// "Auto Update Time" when not set: 08:00.
constexpr double kDefaultUpdateTime = 0.333333333335759;

struct UpdateSchedule {
    // Conditions a-f of the scheduler's tick, in their order.
    static bool isDue(TDateTime now, const UpdateSettings& settings, const ScheduleState& state);
    // "Sunday" ... "Saturday".
    static QString weekdayName(TDateTime day);
    // The question of a scheduled run.
    static QString promptText(double updateTime);
};

// What the scheduler needs of the main window; safe defaults.
class SchedulerHost {
public:
    virtual ~SchedulerHost() = default;
    virtual bool menuOpen() const { return false; }
    virtual bool updatesEnabled() const { return true; }
    virtual bool toolbarEnabled() const { return true; }
    virtual bool indexerRunning() const { return false; }
    // The question with its 10-second countdown; true for OK (or the countdown running out).
    virtual bool askToRun(const QString& text) {
        (void)text;
        return true;
    }
    // btnUpdateClick with the scheduler as sender.
    virtual void runUpdate() {}
};

class TUpdateScheduler : public QObject {
    Q_OBJECT
public:
    TUpdateScheduler(UpdateSettings* settings, SchedulerHost* host, QObject* parent = nullptr);

    QTimer* timer() const { return m_timer; }
    void start();
    void stop();
    // One tick (the timer's handler).
    void TimerUpdateScheduleTimer();

    TDateTime promptDeclinedDate() const { return m_state.promptDeclinedDate; }
    // After each run: a day long past, so a declined question does not block the next run.
    void clearPromptDeclinedDate() { m_state.promptDeclinedDate = 30000.0; }
    void setBuildDate(TDateTime date) { m_state.buildDate = date; }

    // Re-arm intervals while the window is busy (the toolbar disabled or the index thread running).
    static constexpr int kBusyRetryMs = 1000;
    static constexpr int kIndexerRetryMs = 2000;
    static constexpr int kIntervalMs = 60000;

private:
    UpdateSettings* m_settings;
    SchedulerHost m_defaultHost;
    SchedulerHost* m_host;
    QTimer* m_timer;
    ScheduleState m_state;
};

} // namespace vx::viewer
