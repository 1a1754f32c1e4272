#pragma once
// Backs a large fresh buffer with memory in one call instead of one page fault per 4 KB as it is
// first written: on virtual machines each fault costs tens of microseconds, more than filling
// the page. Where the system cannot, nothing happens and the pages come on first use as always.
#include <cstddef>

namespace vx {

void prefault(void* data, std::size_t size);

} // namespace vx
