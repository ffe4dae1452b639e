#pragma once
// Anonymous memory that starts on a huge page's boundary and is advised for
// huge pages (the kernel backs only whole aligned 2 MB pages with one): what
// the huge-page arena's chunks and a render's span buffers are made of.
// Fresh mappings are zero pages, so nothing needs clearing. Maps memory:
// never on the audio thread.
#include <cstddef>

namespace daw
{

// `bytes` rounded up to whole huge pages (LargePageArena::kPageBytes), or
// null when nothing could be mapped.
// `advised`, when given, says whether the kernel took the advice.
void* mapLargePages (std::size_t bytes, bool* advised = nullptr) noexcept;
// Frees what mapLargePages (bytes) gave (null: nothing).
void unmapLargePages (void* base, std::size_t bytes) noexcept;

} // namespace daw
