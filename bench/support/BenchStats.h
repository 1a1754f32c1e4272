#pragma once
// Small figures shared by the benchmarks.
#include <algorithm>
#include <vector>

namespace vxbench {

// The median of the rounds' times: one slow round on a shared machine does not move it.
inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace vxbench
