/*
 * Decides whether the schedule timer starts a run now. It compares the current time with the
 * stored start of the last run, the weekday ticked under "Auto Update" (keyed by weekdayName) and
 * the set time of day.
 */
#include "GatewaySchedule.h"

#include "GatewaySession.h"

#include "common/scUtils.h"
#include "update/UpdateSettings.h"

#include <QtMath>

namespace vx::gateway::GatewaySchedule {

QString weekdayName(TDateTime date) {
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Adding 6 modulo 7 shifts DayOfWeek's value down by one, wrapping 0 to the last entry, so
    // that it indexes the names table.
    return QLatin1String(names[(DayOfWeek(date) + 6) % 7]);
}

bool isDue(TDateTime now, const UpdateSettings& settings) {
    const TDateTime last = settings.readFloat(QStringLiteral("Update"), QStringLiteral("Last Update Performed"),
                                              StrToFloatAny(kDefaultLastUpdate));
    // The negated comparison also returns false when either value is not a number.
    if (!(DateOf(now) > last))
        return false;
    if (!settings.readBool(QStringLiteral("Auto Update"), weekdayName(now), false))
        return false;
    const double at = settings.readFloat(QStringLiteral("Auto Update"), QStringLiteral("Auto Update Time"),
                                         StrToFloatAny(kDefaultUpdateTime));
    // In whole milliseconds: the stored 08:00 lies a hair above 8/24.
    return qRound64(TimeOf(now) * 86400000.0) >= qRound64(TimeOf(at) * 86400000.0);
}

} // namespace vx::gateway::GatewaySchedule
