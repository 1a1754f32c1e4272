#pragma once
// VX_TEST_ASAN is defined in builds with the address sanitizer, whose shadow memory needs more
// address space than the tests that cap it allow; those tests bound the heap instead
// (limitAddressSpace).
#if defined(__SANITIZE_ADDRESS__)
#define VX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_TEST_ASAN 1
#endif
#endif

#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>

#ifdef VX_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace vxtest {

#ifdef VX_TEST_ASAN
namespace heapbound {
inline size_t held = 0;
inline size_t limit = 0;
inline int code = 0;
inline void onMalloc(const volatile void*, size_t size) {
    held += size;
    if (held > limit)
        _exit(code);
}
inline void onFree(const volatile void* p) {
    const size_t size = __sanitizer_get_allocated_size(const_cast<const void*>(p));
    held = size < held ? held - size : 0;
}
} // namespace heapbound
#endif

// For a forked child of a test: a bound `bytes` above what the process holds now, past which a
// quadratic copy or a runaway recursion ends it. A plain build caps the address space (the
// allocation that crosses it fails); under the address sanitizer, whose shadow memory takes more
// address space than any such cap, the heap is counted instead and the child ends with
// `exitCode` at the allocation that crosses the bound (a runaway recursion ends on the stack's
// guard). The child must be single-threaded. False when the bound cannot be set.
inline bool limitAddressSpace(size_t bytes, size_t inUse, int exitCode) {
#ifdef VX_TEST_ASAN
    (void)inUse;
    heapbound::held = 0;
    heapbound::limit = bytes;
    heapbound::code = exitCode;
    return __sanitizer_install_malloc_and_free_hooks(heapbound::onMalloc, heapbound::onFree) != 0;
#else
    (void)exitCode;
    const rlim_t cap = rlim_t(inUse + bytes);
    const rlimit limit{cap, cap};
    return setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

} // namespace vxtest
