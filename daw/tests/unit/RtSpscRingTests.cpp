// The single-producer, single-consumer ring under the read-ahead reader.
#include "daw/rt/SpscRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

using daw::SpscRing;

namespace
{

std::vector<float> ramp (int from, int n)
{
    std::vector<float> v ((size_t) n);
    std::iota (v.begin(), v.end(), (float) from);
    return v;
}

TEST (RtSpscRing, WritesPeeksAndDiscardsAcrossTheWrapWithinItsCapacity)
{
    // One ring of capacity 8, driven through a sequence of steps; after each
    // the frames ready and the free space must be what the step implies.
    // The same with its frames in ordinary memory and in the large-page arena.
    for (const bool largePages : { false, true })
    {
        SCOPED_TRACE (largePages ? "in large pages" : "in ordinary memory");
        SpscRing<float> ring;
        ring.setSize (1, 8, largePages);
        EXPECT_EQ (ring.isInLargePages(), largePages);
        struct Step
        {
            const char* what;
            int write, discard; // frames offered / freed in this step
            int written, ready, free;
        };
        const Step steps[] = {
            { "fill part", 5, 0, 5, 5, 3 },
            { "more than fits", 6, 0, 3, 8, 0 },
            { "full ring takes nothing", 1, 0, 0, 8, 0 },
            { "free some", 0, 6, 0, 2, 6 },
            { "write over the wrap", 6, 0, 6, 8, 0 },
            { "discard more than ready frees only those", 0, 20, 0, 0, 8 },
        };
        int nextValue = 0, oldest = 0;
        for (const auto& s : steps)
        {
            SCOPED_TRACE (s.what);
            auto src = ramp (nextValue, std::max (1, s.write));
            const float* chans[] = { src.data() };
            const int wrote = s.write > 0 ? ring.write (chans, 1, s.write) : 0;
            EXPECT_EQ (wrote, s.written);
            nextValue += wrote;
            ring.discard (s.discard);
            oldest = std::min (oldest + s.discard, nextValue);
            EXPECT_EQ (ring.getNumReady(), s.ready);
            EXPECT_EQ (ring.getFreeSpace(), s.free);
            // The frames ready are exactly the values written, oldest first.
            std::vector<float> out ((size_t) s.ready + 1, -1.0f);
            float* dest[] = { out.data() };
            ASSERT_TRUE (ring.peek (0, s.ready, dest, 1));
            for (int i = 0; i < s.ready; ++i)
                EXPECT_EQ (out[(size_t) i], (float) (oldest + i));
            EXPECT_EQ (out[(size_t) s.ready], -1.0f) << "nothing beyond the frames asked for is written";
        }
    }
}

TEST (RtSpscRing, PeekRefusesFramesThatAreNotReadyAndChannelsRepeatTheLastOne)
{
    SpscRing<float> ring (2, 16);
    auto left = ramp (0, 10), right = ramp (100, 10);
    const float* stereo[] = { left.data(), right.data() };
    ASSERT_EQ (ring.write (stereo, 2, 10), 10);

    std::array<float, 4> a {}, b {}, c {};
    float* three[] = { a.data(), b.data(), c.data() };
    ASSERT_TRUE (ring.peek (6, 4, three, 3));
    EXPECT_EQ (a[0], 6.0f);
    EXPECT_EQ (b[3], 109.0f);
    EXPECT_EQ (c[0], 106.0f) << "a third destination channel repeats the ring's last";

    a.fill (-1.0f);
    EXPECT_FALSE (ring.peek (7, 4, three, 1)) << "one frame past the ready ones";
    EXPECT_FALSE (ring.peek (-1, 2, three, 1));
    EXPECT_EQ (a[0], -1.0f) << "a refused peek leaves the destination alone";

    // A mono source feeds both channels of a stereo ring.
    SpscRing<float> wide (2, 4);
    auto mono = ramp (7, 2);
    const float* one[] = { mono.data() };
    ASSERT_EQ (wide.write (one, 1, 2), 2);
    float* two[] = { a.data(), b.data() };
    ASSERT_TRUE (wide.peek (0, 2, two, 2));
    EXPECT_EQ (a[1], 8.0f);
    EXPECT_EQ (b[1], 8.0f);

    wide.reset();
    EXPECT_EQ (wide.getNumReady(), 0);
    EXPECT_EQ (wide.getFreeSpace(), 4);
}

TEST (RtSpscRing, TwoThreadsPassEveryFrameOnceAndInOrder)
{
    // A producer writes a counting sequence in uneven chunks while the
    // consumer reads it in other uneven chunks: every value arrives once, in
    // order, on both channels. (Built with ThreadSanitizer, this also shows
    // the two sides never touch the same frame at once.)
    constexpr int total = 400000;
    for (const bool largePages : { false, true })
    {
        SCOPED_TRACE (largePages ? "in large pages" : "in ordinary memory");
        SpscRing<float> ring;
        ring.setSize (2, 1000, largePages);
        std::atomic<bool> failed { false };

        std::thread producer ([&] {
            std::vector<float> l (97), r (97);
            int next = 0;
            while (next < total && ! failed)
            {
                const int n = std::min ({ 1 + next % 97, total - next });
                for (int i = 0; i < n; ++i)
                {
                    l[(size_t) i] = (float) (next + i);
                    r[(size_t) i] = -(float) (next + i);
                }
                const float* chans[] = { l.data(), r.data() };
                const int wrote = ring.write (chans, 2, n);
                next += wrote;
                if (wrote == 0)
                    std::this_thread::yield();
            }
        });

        std::vector<float> l (131), r (131);
        int expected = 0;
        while (expected < total && ! failed)
        {
            const int want = 1 + expected % 131;
            const int n = std::min (want, ring.getNumReady());
            if (n == 0)
            {
                std::this_thread::yield();
                continue;
            }
            float* dest[] = { l.data(), r.data() };
            if (! ring.peek (0, n, dest, 2))
                failed = true;
            for (int i = 0; i < n; ++i)
                if (l[(size_t) i] != (float) (expected + i) || r[(size_t) i] != -(float) (expected + i))
                    failed = true;
            ring.discard (n);
            expected += n;
        }
        producer.join();
        EXPECT_FALSE (failed) << "a frame arrived out of order or torn near " << expected;
        EXPECT_EQ (expected, total);
        EXPECT_EQ (ring.getNumReady(), 0);
    }
}

TEST (RtSpscRing, ResizingMovesTheFramesBetweenOrdinaryMemoryAndLargePages)
{
    // A ring set to another size or storage starts empty and zeroed either
    // way, and a ring leaving the arena gives its block back.
    const auto usedBefore = daw::LargePageArena::shared().getStats().usedBytes;
    SpscRing<float> ring (2, 64);
    for (const bool largePages : { true, false, true })
    {
        SCOPED_TRACE (largePages ? "to large pages" : "to ordinary memory");
        auto v = ramp (1, 64);
        const float* src[] = { v.data(), v.data() };
        ASSERT_EQ (ring.write (src, 2, 64), 64);
        ring.setSize (2, 128, largePages);
        EXPECT_EQ (ring.isInLargePages(), largePages);
        EXPECT_EQ (ring.getNumReady(), 0);
        EXPECT_EQ (ring.getFreeSpace(), 128);
        // Every frame of both channels, in the one or two pieces they lie in.
        for (int ch = 0; ch < 2; ++ch)
            for (int offset = 0, run = 0; offset < 128; offset += run)
            {
                const float* at = ring.placeOf (ch, offset, run);
                run = std::min (run, 128 - offset);
                EXPECT_TRUE (std::all_of (at, at + run, [] (float x) { return x == 0.0f; })) << "channel " << ch;
            }
        EXPECT_EQ (daw::LargePageArena::shared().getStats().usedBytes - usedBefore, largePages ? 4096u : 0u);
    }
}

} // namespace
