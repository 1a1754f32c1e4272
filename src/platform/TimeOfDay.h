#pragma once
// A time of day as the settings keep it (the fraction of a day) and as the time pickers show it.
#include "DateTime.h"

#include <QTime>

namespace vx {

// The time of day of a value (its fraction), and a time of day as a fraction of a day.
QTime toQTime(TDateTime value);
TDateTime fromQTime(const QTime& time);

} // namespace vx
