// The arena the read-ahead rings take their frames from, and the pool of
// small objects the audio thread reads every block.
#include "daw/rt/LargePageArena.h"

#include "daw/rt/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <vector>

using daw::LargePageArena;

namespace
{

std::uintptr_t address (const LargePageArena::Block& b)
{
    return reinterpret_cast<std::uintptr_t> (b.data());
}

// Looks at all `size()` bytes, so the padding added by rounding up must be zero too, not just the
// bytes asked for. It dereferences `data()`, which is why the tests assert that pointer is not
// null first.
bool allZero (const LargePageArena::Block& b)
{
    const auto* p = static_cast<const unsigned char*> (b.data());
    return std::all_of (p, p + b.size(), [] (unsigned char c) { return c == 0; });
}

TEST (RtLargePageArena, BlocksAreWholeSmallPagesZeroedApartAndTheFirstStartsOnAHugePage)
{
    // Sizes around the rounding, a read-ahead ring's (two seconds of stereo
    // at 48 kHz) and one larger than a chunk, which gets a chunk of its own.
    struct Case
    {
        const char* what;
        std::size_t asked, expected;
    };
    // `expected` is `asked` rounded up to whole 4096-byte pages. The ring asks for 96000 * 2 * 4 =
    // 768000 bytes, which is 187.5 pages, so it gets 188 * 4096 = 770048.
    const Case cases[] = {
        { "one byte", 1, 4096 },
        { "a small page", 4096, 4096 },
        { "just over one", 4097, 8192 },
        { "a ring", 96000 * 2 * sizeof (float), 770048 },
        { "over a chunk", LargePageArena::kChunkBytes + 1, LargePageArena::kChunkBytes + 4096 },
    };
    LargePageArena arena;
    // Keeps every block alive until the overlap and total checks below. Declared after the arena,
    // so the blocks are destroyed, and given back, before it.
    std::vector<LargePageArena::Block> blocks;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto b = arena.allocate (c.asked);
        ASSERT_NE (b.data(), nullptr);
        EXPECT_TRUE (b.inChunk());
        EXPECT_EQ (b.size(), c.expected);
        EXPECT_EQ (address (b) % LargePageArena::kBlockAlign, 0u);
        EXPECT_TRUE (allZero (b));
        // Only the first block is held to the huge-page boundary; the small ones after it share
        // its chunk and start wherever the previous one ended.
        if (blocks.empty())
        {
            EXPECT_EQ (address (b) % LargePageArena::kPageBytes, 0u) << "a chunk starts on a huge page";
        }
        // Written to the last byte; the others must not see it.
        std::memset (b.data(), 0xA5, b.size());
        blocks.push_back (std::move (b));
    }
    // Each pair is compared once as half-open ranges, so blocks that merely touch pass.
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j)
            EXPECT_TRUE (address (blocks[i]) + blocks[i].size() <= address (blocks[j])
                         || address (blocks[j]) + blocks[j].size() <= address (blocks[i]))
                << "blocks " << i << " and " << j << " overlap";

    const auto s = arena.getStats();
    EXPECT_EQ (s.chunks, 2) << "the small blocks share a chunk, the large one has its own";
    // Used bytes count the rounded sizes, not the sizes asked for.
    EXPECT_EQ (s.usedBytes, 4096u + 4096u + 8192u + 770048u + LargePageArena::kChunkBytes + 4096u);
    EXPECT_EQ (s.heapBlocks, 0);
}

TEST (RtLargePageArena, FreedBlocksMergeAndAreHandedOutAgainZeroed)
{
    LargePageArena arena;
    // Already a whole number of pages (188), so no rounding comes between neighbours and the exact
    // offsets below hold. All three rings must fit one chunk.
    constexpr std::size_t ring = 770048;
    auto a = arena.allocate (ring), b = arena.allocate (ring), c = arena.allocate (ring);
    const auto at = address (a);
    EXPECT_EQ (address (b), at + ring);
    EXPECT_EQ (address (c), at + 2 * ring);
    std::memset (a.data(), 1, ring);
    std::memset (b.data(), 2, ring);

    // Freed in either order, the two neighbours are one hole again.
    b.release();
    // Assigning an empty block releases the one held, just as `release()` does.
    a = {};
    EXPECT_EQ (a.data(), nullptr);
    // `c` is still live, so the hole in front of it is exactly two rings long. Had the two pieces
    // stayed separate, neither could hold this request and it would land elsewhere.
    auto both = arena.allocate (2 * ring);
    EXPECT_EQ (address (both), at) << "the two holes merged into one at the first's place";
    EXPECT_TRUE (allZero (both)) << "what the last owners wrote is gone";

    // A moved block is given back once, by its new owner.
    auto moved = std::move (c);
    EXPECT_EQ (c.data(), nullptr);
    // Two rings in `both` and one in `moved`: the move itself neither frees nor counts the block
    // again.
    EXPECT_EQ (arena.getStats().usedBytes, 3 * ring);
    moved.release();
    both.release();
    const auto s = arena.getStats();
    EXPECT_EQ (s.usedBytes, 0u);
    EXPECT_EQ (s.chunks, 1) << "one empty chunk is kept for the next blocks";
}

TEST (RtLargePageArena, EmptyChunksBeyondOneGoBackToTheSystem)
{
    // Two chunks' worth of blocks, all freed: one chunk stays mapped.
    LargePageArena arena;
    // One page over half a chunk: two of them need `kChunkBytes` + 8192 bytes, so each block has
    // to open its own chunk.
    const std::size_t big = LargePageArena::kChunkBytes / 2 + 4096;
    std::vector<LargePageArena::Block> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.push_back (arena.allocate (big));
    EXPECT_EQ (arena.getStats().chunks, 3) << "two such blocks do not fit one chunk";
    blocks.clear();
    EXPECT_EQ (arena.getStats().chunks, 1);
    EXPECT_EQ (arena.getStats().usedBytes, 0u);
    auto again = arena.allocate (big);
    EXPECT_TRUE (again.inChunk());
    EXPECT_EQ (arena.getStats().chunks, 1) << "the kept chunk serves the next block";
}

TEST (RtLargePageArena, WithoutMappedChunksBlocksComeFromTheHeap)
{
    LargePageArena arena;
    // Must come before the first allocation, while the arena has no chunk that could serve it.
    arena.setMappingRefused (true);
    auto b = arena.allocate (10000);
    ASSERT_NE (b.data(), nullptr);
    EXPECT_FALSE (b.inChunk());
    // The heap path rounds the same way: 10000 bytes become three pages, 12288.
    EXPECT_EQ (b.size(), 12288u);
    EXPECT_EQ (address (b) % LargePageArena::kBlockAlign, 0u);
    EXPECT_TRUE (allZero (b));
    std::memset (b.data(), 7, b.size());
    EXPECT_EQ (arena.getStats().heapBlocks, 1);
    EXPECT_EQ (arena.getStats().chunks, 0);
    b.release();
    EXPECT_EQ (arena.getStats().heapBlocks, 0);

    // Once chunks can be mapped again, blocks come from them.
    arena.setMappingRefused (false);
    // The temporary block lives to the end of the statement, so it is still held when asked where
    // it lies, and is released straight after.
    EXPECT_TRUE (arena.allocate (10000).inChunk());
}

} // namespace

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// `Bytes` sets the payload and `Align` the alignment, which also rounds up the size: 100 bytes
// aligned to 64 take 128.
template <std::size_t Bytes, std::size_t Align = alignof (std::max_align_t)>
struct alignas (Align) Object : daw::InLargePages
{
    unsigned char bytes[Bytes];
};

// The virtual destructor makes `delete` through a `Base*` use the size of the complete object.
// Without it the pool could be told the wrong size.
struct Base : daw::InLargePages
{
    virtual ~Base() = default;
    int value = 1;
};
struct Derived final : Base
{
    // Makes `Derived` far larger than `Base`, so that mixing up their sizes would put the piece
    // among those of another size.
    unsigned char more[1000] {};
};

// Runs one type through new, delete and new again. The object count is shared by the whole
// program, so only differences from `before` are compared.
template <typename T>
void checkPlace (const char* what, bool expectPool)
{
    SCOPED_TRACE (what);
    const auto before = daw::InLargePages::getNumObjects();
    auto* a = new T();
    auto* b = new T();
    EXPECT_EQ (daw::InLargePages::isInPool (a), expectPool);
    EXPECT_EQ (daw::InLargePages::getNumObjects() - before, expectPool ? 2u : 0u);
    if (expectPool)
    {
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (a) % daw::InLargePages::kAlign, 0u);
        EXPECT_GE (reinterpret_cast<std::uintptr_t> (b) - reinterpret_cast<std::uintptr_t> (a), sizeof (T))
            << "objects made one after another lie one after another";
    }
    std::memset (a->bytes, 0x5A, sizeof (a->bytes));
    // Taken before the delete, since the pointer may not be used afterwards.
    const auto placeOfA = reinterpret_cast<std::uintptr_t> (a);
    delete a;
    // Nothing is allocated between the delete and this line, and `b` is still live, so the piece
    // just freed is the one expected back. The ordinary heap promises no such reuse, hence the
    // condition below.
    auto* c = new T();
    if (expectPool)
    {
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (c), placeOfA) << "a freed piece serves the next object of its size";
    }
    delete b;
    delete c;
    EXPECT_EQ (daw::InLargePages::getNumObjects(), before);
}
} // namespace

TEST (RtLargePageArena, SmallObjectsComeFromThePoolSideBySideAndOthersFromTheHeap)
{
    if (sanitized)
        GTEST_SKIP() << "built with a sanitizer, every object comes from the ordinary heap";
    checkPlace<Object<8>> ("a few bytes", true);
    checkPlace<Object<200>> ("a node", true);
    checkPlace<Object<100, 64>> ("aligned to a line", true);
    checkPlace<Object<daw::InLargePages::kMaxBytes>> ("the largest the pool takes", true);
    checkPlace<Object<daw::InLargePages::kMaxBytes + 1>> ("larger", false);
    // Takes 128 bytes like the 64-aligned case above, so only the alignment sends it to the heap.
    checkPlace<Object<100, 128>> ("aligned beyond a line", false);

    // Deleted through its base, an object gives back the piece of its own size.
    const auto before = daw::InLargePages::getNumObjects();
    Base* d = new Derived();
    EXPECT_TRUE (daw::InLargePages::isInPool (d));
    const auto placeOfD = reinterpret_cast<std::uintptr_t> (d);
    delete d;
    auto* again = new Derived();
    // Cast to `Base*` so that both addresses are of the same subobject. Getting the same place
    // back shows the piece was filed under the size of `Derived`.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (static_cast<Base*> (again)), placeOfD);
    delete again;
    EXPECT_EQ (daw::InLargePages::getNumObjects(), before);
}

TEST (RtLargePageArena, AnObjectFromThePoolCountsAsAnAllocation)
{
    // The audio thread's tests count allocations: one from the pool is one too.
    delete new Object<300>(); // its piece is then on the free list: no other allocation below
    const auto before = daw::testing::AllocationCounter::count();
    Object<300>* p = nullptr;
    {
        // Needs a name: an unnamed temporary would be destroyed before the `new` it is meant to
        // cover. The inner scope keeps the checks and the delete outside.
        const daw::testing::AllocationCounter::ScopedArm arm;
        p = new Object<300>();
    }
    // No skip for sanitizer builds is needed here: from the pool or from the heap, the object
    // counts as one.
    EXPECT_EQ (daw::testing::AllocationCounter::count() - before, 1);
    delete p;
}
