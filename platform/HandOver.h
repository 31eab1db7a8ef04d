// Marks for ThreadSanitizer a hand-over of data between threads that passes
// through code it does not see (Qt's thread pool and event queue: Qt's
// libraries are not built with it). A Release on one thread just before the
// hand-over and an Acquire on the other thread just after it, on the same
// address, order everything the first thread wrote before the Release before
// everything the second reads after the Acquire. The address only names the
// hand-over: it is neither read nor written, and must not be freed while
// marks on it are pending. Without ThreadSanitizer both are empty.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define MIRVEX_HAND_OVER_MARKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIRVEX_HAND_OVER_MARKS 1
#endif
#endif

#if defined(MIRVEX_HAND_OVER_MARKS)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::handover {

inline void Release([[maybe_unused]] const void* address) noexcept
{
#if defined(MIRVEX_HAND_OVER_MARKS)
    __tsan_release(const_cast<void*>(address));
#endif
}

inline void Acquire([[maybe_unused]] const void* address) noexcept
{
#if defined(MIRVEX_HAND_OVER_MARKS)
    __tsan_acquire(const_cast<void*>(address));
#endif
}

} // namespace platform::handover
