/*
 * Keeps running totals of time run and of days run in the settings. They are read once at start
 * and rewritten on every one-minute tick, together with their average.
 */
#include "RunTimeBook.h"

#include "common/RegUtils.h"
#include "common/ViewerSettingNames.h"

namespace vx::viewer {

namespace S = viewersettings;

RunTimeBook RunTimeBook::load(TDateTime today) {
    RunTimeBook book;
    book.runDay = DateOf(today);
    book.runDays = ReadRegInteger(S::kAppSection, S::kRunDays.name, S::kRunDays.fallback);
    book.runTime = ReadRegFloat(S::kAppSection, S::kRunTime.name, S::kRunTime.fallback);
    return book;
}

void RunTimeBook::tick(TDateTime today) {
    // 1/1440 of a day is one minute. The values are written before the day check, so a new day's
    // reset to 0 reaches the settings only on the next tick.
    runTime += 1.0 / (24 * 60);
    WriteRegInteger(S::kAppSection, S::kRunDays.name, runDays);
    WriteRegFloat(S::kAppSection, S::kRunTime.name, runTime);
    WriteRegFloat(S::kAppSection, S::kAverageRunTime.name, averageRunTime());
    WriteRegFloat(S::kUserDataSection, S::kAverageRunTime.name, averageRunTime());
    if (DateOf(today) > runDay) {
        ++runDays;
        runDay = DateOf(today);
        runTime = 0;
    }
}

} // namespace vx::viewer
