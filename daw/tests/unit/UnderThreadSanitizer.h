#pragma once
// Defines KORIMBALE_UNDER_TSAN in a build with ThreadSanitizer, for the few
// checks its runtime makes untrue (it takes locks and joins threads of its
// own where the program does not).
#if defined(__SANITIZE_THREAD__)
#define KORIMBALE_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORIMBALE_UNDER_TSAN 1
#endif
#endif
