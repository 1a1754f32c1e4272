#pragma once
// A setting's name with its default, as the headers of setting names declare them.
#include <QLatin1String>

namespace vx {

struct BoolSetting {
    QLatin1String name;
    bool fallback;
};
struct IntegerSetting {
    QLatin1String name;
    int fallback;
};
struct FloatSetting {
    QLatin1String name;
    double fallback;
};
struct TextSetting {
    QLatin1String name; // empty by default
};

} // namespace vx
