#pragma once
// VX_TEST_ASAN is defined in builds with the address sanitizer, whose shadow memory needs more
// address space than the tests that cap it allow.
#if defined(__SANITIZE_ADDRESS__)
#define VX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_TEST_ASAN 1
#endif
#endif
