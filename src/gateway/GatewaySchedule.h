#pragma once
// When the Gateway's schedule starts a run: at most once a day, on the ticked weekdays, at the
// first tick at or after the set time. A run writes its start into "Last Update Performed", so a
// manual run earlier that day counts as the day's run.
#include "platform/DateTime.h"

#include <QString>

namespace vx {
class UpdateSettings;
}

namespace vx::gateway {

namespace GatewaySchedule {

// The English name of the weekday ("Sunday" ... "Saturday"), whatever the locale.
QString weekdayName(TDateTime date);
bool isDue(TDateTime now, const UpdateSettings& settings);

// The schedule timer: the first tick 5 s after start, then every minute; opening the tray menu
// makes it 10 s, the settings dialog 5 s.
constexpr int kFirstTickMs = 5000;
constexpr int kTickMs = 60000;
constexpr int kMenuTickMs = 10000;
constexpr int kSettingsTickMs = 5000;

} // namespace GatewaySchedule

} // namespace vx::gateway
