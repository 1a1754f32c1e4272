#include "Prefault.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vx {

void prefault(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // From the page the buffer starts in; the pages are filled as a write would, their bytes untouched.
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = std::uintptr_t(data) & ~(page - 1);
    const std::uintptr_t end = std::uintptr_t(data) + size;
    if (size > 0)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE); // older kernels: EINVAL
#else
    (void)data;
    (void)size;
#endif
}

} // namespace vx
