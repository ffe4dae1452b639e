// The arena the read-ahead rings take their frames from.
#include "daw/rt/LargePageArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using daw::LargePageArena;

namespace
{

std::uintptr_t address (const LargePageArena::Block& b)
{
    return reinterpret_cast<std::uintptr_t> (b.data());
}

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
    const Case cases[] = {
        { "one byte", 1, 4096 },
        { "a small page", 4096, 4096 },
        { "just over one", 4097, 8192 },
        { "a ring", 96000 * 2 * sizeof (float), 770048 },
        { "over a chunk", LargePageArena::kChunkBytes + 1, LargePageArena::kChunkBytes + 4096 },
    };
    LargePageArena arena;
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
        if (blocks.empty())
        {
            EXPECT_EQ (address (b) % LargePageArena::kPageBytes, 0u) << "a chunk starts on a huge page";
        }
        // Written to the last byte; the others must not see it.
        std::memset (b.data(), 0xA5, b.size());
        blocks.push_back (std::move (b));
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j)
            EXPECT_TRUE (address (blocks[i]) + blocks[i].size() <= address (blocks[j])
                         || address (blocks[j]) + blocks[j].size() <= address (blocks[i]))
                << "blocks " << i << " and " << j << " overlap";

    const auto s = arena.getStats();
    EXPECT_EQ (s.chunks, 2) << "the small blocks share a chunk, the large one has its own";
    EXPECT_EQ (s.usedBytes, 4096u + 4096u + 8192u + 770048u + LargePageArena::kChunkBytes + 4096u);
    EXPECT_EQ (s.heapBlocks, 0);
}

TEST (RtLargePageArena, FreedBlocksMergeAndAreHandedOutAgainZeroed)
{
    LargePageArena arena;
    constexpr std::size_t ring = 770048;
    auto a = arena.allocate (ring), b = arena.allocate (ring), c = arena.allocate (ring);
    const auto at = address (a);
    EXPECT_EQ (address (b), at + ring);
    EXPECT_EQ (address (c), at + 2 * ring);
    std::memset (a.data(), 1, ring);
    std::memset (b.data(), 2, ring);

    // Freed in either order, the two neighbours are one hole again.
    b.release();
    a = {};
    EXPECT_EQ (a.data(), nullptr);
    auto both = arena.allocate (2 * ring);
    EXPECT_EQ (address (both), at) << "the two holes merged into one at the first's place";
    EXPECT_TRUE (allZero (both)) << "what the last owners wrote is gone";

    // A moved block is given back once, by its new owner.
    auto moved = std::move (c);
    EXPECT_EQ (c.data(), nullptr);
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
    arena.setMappingRefused (true);
    auto b = arena.allocate (10000);
    ASSERT_NE (b.data(), nullptr);
    EXPECT_FALSE (b.inChunk());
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
    EXPECT_TRUE (arena.allocate (10000).inChunk());
}

} // namespace
