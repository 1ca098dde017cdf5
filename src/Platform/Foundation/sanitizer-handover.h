#pragma once

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

// Marks a hand-over between threads that passes through Qt (its event queue), whose
// synchronisation the thread sanitizer cannot see, as Qt is not built with it: what a thread
// did before handOver(token) happens before what another thread does after a later
// takeOver(token) with the same token. The receiving side takes over before it reads anything
// handed over. Nothing in a build without the sanitizer.
inline void handOver(const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void *>(token));
#else
    (void)token;
#endif
}

inline void takeOver(const void *token)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void *>(token));
#else
    (void)token;
#endif
}

} // namespace platform
