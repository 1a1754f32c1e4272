/*
 * Converts between a fraction of a day and a QTime, rounding to the millisecond: 0.75 gives 18:00,
 * and a value that rounds to 24:00 wraps to 00:00.
 */
#include "TimeOfDay.h"

#include <cmath>

namespace vx {

QTime toQTime(TDateTime value) {
    const double fraction = value - std::floor(value);
    return QTime(0, 0).addMSecs(int(std::llround(fraction * kMsPerDay)) % int(kMsPerDay));
}

TDateTime fromQTime(const QTime& time) {
    return time.msecsSinceStartOfDay() / kMsPerDay;
}

} // namespace vx
