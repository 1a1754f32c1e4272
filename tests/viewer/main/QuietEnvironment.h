#pragma once
// A session environment for tests without a window: waits return at once.
#include "viewer/main/ViewerEnvironment.h"

namespace vxtest {

inline vx::viewer::ViewerEnvironment quietEnvironment() {
    vx::viewer::ViewerEnvironment env;
    env.waiter = [](int, const std::function<bool()>&) {};
    return env;
}

} // namespace vxtest
