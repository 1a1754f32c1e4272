#pragma once
// The run-time statistics: every minute the program runs adds to "Run Time"; a new day counts into
// "Run Days" and starts the time again. "Average Run Time" is the time divided by the days.
#include "platform/DateTime.h"

namespace vx::viewer {

struct RunTimeBook {
    TDateTime runDay = 0; // FRunDay
    int runDays = 0;      // FRunDays
    double runTime = 0;   // FRunTime, days

    // FormCreate: today, "Run Days" (0), "Run Time" (0).
    static RunTimeBook load(TDateTime today);
    // One minute (RunDateTimerTimer). A failed write raises and skips the day check.
    void tick(TDateTime today);
    double averageRunTime() const { return runDays > 0 ? runTime / runDays : runTime; }
};

} // namespace vx::viewer
