// The address checker's marks, for memory this program hands out from
// blocks of its own (tile slabs, mapped pictures): bytes outside any block
// in use are marked, so that the checker reports a touch of them as it
// would past the end of a block of the C library. Without the checker
// these do nothing.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KP_ADDRESS_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KP_ADDRESS_CHECK 1
#endif
#endif

#ifdef KP_ADDRESS_CHECK
#include <sanitizer/asan_interface.h>
#endif

namespace kp::addresscheck {

// Whether the checker is built in.
#ifdef KP_ADDRESS_CHECK
inline constexpr bool kOn = true;
#else
inline constexpr bool kOn = false;
#endif

inline void Mark(const void* at, size_t bytes) {
#ifdef KP_ADDRESS_CHECK
  ASAN_POISON_MEMORY_REGION(at, bytes);
#else
  (void)at, (void)bytes;
#endif
}

inline void Clear(const void* at, size_t bytes) {
#ifdef KP_ADDRESS_CHECK
  ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
  (void)at, (void)bytes;
#endif
}

// Whether a touch of the byte would be reported (always false without the
// checker).
inline bool Marked(const void* at) {
#ifdef KP_ADDRESS_CHECK
  return __asan_address_is_poisoned(at) != 0;
#else
  (void)at;
  return false;
#endif
}

}  // namespace kp::addresscheck
