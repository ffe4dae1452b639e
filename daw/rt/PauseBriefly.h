#pragma once
// A spinning thread's pause between looks at a word another thread will
// change: the processor is told it waits, so a sibling thread on its core
// runs meanwhile and the loop leaves no queue of loads behind.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace daw
{

inline void pauseBriefly() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace daw
