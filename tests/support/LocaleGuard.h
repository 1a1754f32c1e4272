#pragma once
// Restores the English locale values when a test that changed them ends.
#include "platform/LocaleSource.h"

namespace vxtest {

struct LocaleGuard {
    ~LocaleGuard() { vx::setLocaleValues(vx::LocaleValues::english()); }
};

} // namespace vxtest
