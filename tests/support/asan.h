#pragma once

// TRASOMAT_ASAN is defined in builds with AddressSanitizer, clang's and gcc's.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRASOMAT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TRASOMAT_ASAN 1
#endif
