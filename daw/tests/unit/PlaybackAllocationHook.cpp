// Replaces the global allocation functions of this test program with ones
// that count allocations on a thread while daw::testing::AllocationCounter is
// armed there. Unarmed, they only forward to malloc and free.
#include "daw/rt/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Asks malloc for at least one byte, because malloc (0) may return null and here null has to mean
// failure. The attempt is counted before malloc runs, so one that fails counts too.
void* allocate (std::size_t n)
{
    daw::testing::AllocationCounter::noteAllocation();
    if (void* p = std::malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t n, std::align_val_t al)
{
    daw::testing::AllocationCounter::noteAllocation();
    const auto a = static_cast<std::size_t> (al);
    // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 100
    // bytes at alignment 64 become (100 + 63) / 64 * 64 = 128, and 0 bytes become 64.
    if (void* p = std::aligned_alloc (a, ((n == 0 ? 1 : n) + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t n) { return allocate (n); }
void* operator new[] (std::size_t n) { return allocate (n); }
// Goes through allocate so that these calls are counted as well. The exception must be caught
// here, since one leaving a noexcept function ends the program.
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (n);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (n);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t n, std::align_val_t a) { return allocateAligned (n, a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allocateAligned (n, a); }
// Memory from both malloc and aligned_alloc is released with free, so the sized and aligned forms
// can ignore their extra arguments. Releases are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
