// The read-ahead thread: each client's slices as often as it asks and no
// more often, a removal that waits for the client's slice in progress, the
// clients after a removed one still served; and a playing ring topped up
// from its file in whole blocks, not a block of the audio thread's at a time.
#include "daw/playback/ReadAheadReader.h"
#include "daw/playback/ReadAheadThread.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Counts its slices, notes when each began, and asks for `waitMs` after the
// first `quickCalls` (which ask for none).
struct Counting final : juce::TimeSliceClient
{
    explicit Counting (int waitMs, int quickCalls = 0) : waitMs (waitMs),
                                                         quickCalls (quickCalls) {}
    int useTimeSlice() override
    {
        const int n = calls.fetch_add (1) + 1;
        {
            const std::lock_guard<std::mutex> l (lock);
            starts.push_back (Clock::now());
        }
        return n <= quickCalls ? 0 : waitMs;
    }
    std::vector<Clock::time_point> startsSoFar()
    {
        const std::lock_guard<std::mutex> l (lock);
        return starts;
    }
    const int waitMs, quickCalls;
    std::atomic<int> calls { 0 };
    std::mutex lock;
    std::vector<Clock::time_point> starts;
};

using daw::test::pumpMessagesUntil;

TEST (ReadAheadThread, EachClientHasItsSlicesAsOftenAsItAsksAndNoMoreOften)
{
    daw::ReadAheadThread thread ("read-ahead");
    thread.startThread();
    Counting eager (60000, 200); // 200 slices at once, then one a minute
    Counting paced (30);         // one every 30 ms
    Counting patient (60000);    // one a minute
    thread.addTimeSliceClient (&eager);
    thread.addTimeSliceClient (&paced);
    thread.addTimeSliceClient (&patient);
    thread.addTimeSliceClient (&paced); // a second add changes nothing
    EXPECT_EQ (thread.getNumClients(), 3);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return eager.calls.load() > 200 && paced.calls.load() >= 5; }));
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (eager.calls.load(), 201) << "after its quick ones it waits its minute";
    EXPECT_EQ (patient.calls.load(), 1);
    const auto starts = paced.startsSoFar();
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE (starts[i] - starts[i - 1], 30ms) << "slice " << i;
    thread.stopThread (2000);
}

TEST (ReadAheadThread, ARemovalWaitsForTheClientsSliceAndNoSliceFollowsIt)
{
    struct Slow final : juce::TimeSliceClient
    {
        int useTimeSlice() override
        {
            ++calls;
            inSlice = true;
            while (! release.load())
                std::this_thread::sleep_for (1ms);
            inSlice = false;
            return 0;
        }
        std::atomic<int> calls { 0 };
        std::atomic<bool> inSlice { false }, release { false };
    };
    daw::ReadAheadThread thread ("read-ahead");
    thread.startThread();
    Slow slow;
    Counting after (0);
    thread.addTimeSliceClient (&slow);
    thread.addTimeSliceClient (&after);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slow.inSlice.load(); }));

    std::atomic<bool> removed { false };
    std::thread remover ([&] {
        thread.removeTimeSliceClient (&slow);
        removed = true;
    });
    std::this_thread::sleep_for (50ms);
    EXPECT_FALSE (removed.load()) << "returned while the slice still ran";
    slow.release = true;
    remover.join();
    EXPECT_FALSE (slow.inSlice.load());
    const int calls = slow.calls.load();
    EXPECT_EQ (thread.getNumClients(), 1);

    // The client after it is still served; the removed one never again.
    const int afterCalls = after.calls.load();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return after.calls.load() > afterCalls + 100; }));
    EXPECT_EQ (slow.calls.load(), calls);
    thread.stopThread (2000);
}

// A stereo source of `frames` frames that counts its reads and their lengths.
class CountingSource final : public juce::AudioFormatReader
{
public:
    explicit CountingSource (juce::int64 frames) : juce::AudioFormatReader (nullptr, "counting")
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        lengthInSamples = frames;
        numChannels = 2;
        usesFloatingPointData = true;
    }
    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int numSamples) override
    {
        reads.fetch_add (1);
        // Reads that stop at the file's end are as long as what is left.
        if (start + numSamples < lengthInSamples)
            shortest.store (std::min (shortest.load(), numSamples));
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                {
                    const float v = 0.5f * (float) std::sin (0.001 * (double) (start + i) * (ch + 1));
                    std::memcpy (dest[ch] + startOffset + i, &v, sizeof (float));
                }
        return true;
    }
    std::atomic<int> reads { 0 };
    std::atomic<int> shortest { 1 << 30 };
};

TEST (ReadAheadThread, APlayingRingIsToppedUpInWholeBlocks)
{
    constexpr juce::int64 frames = 48000 * 20;
    auto source = std::make_unique<CountingSource> (frames);
    auto* counted = source.get();
    daw::ReadAheadThread thread ("read-ahead");
    thread.startThread();
    daw::ReadAheadReader ahead (std::move (source), &thread, 2.0);
    ahead.primeAt (0);

    // Six seconds of 128-frame blocks, twenty times as fast as they play. A
    // block the ring does not hold yet is asked for again until it comes:
    // run on past it, the player would move the ring on and what it had read
    // ahead would be read again, so the count below would follow the
    // machine's load rather than how the ring is topped up.
    std::vector<float> left (128), right (128);
    float* dest[] = { left.data(), right.data() };
    constexpr int blocks = 48000 * 6 / 128;
    int wrong = 0;
    for (int b = 0; b < blocks; ++b)
    {
        const auto start = (juce::int64) b * 128;
        for (int tries = 0; ! ahead.read (start, 128, dest); ++tries)
        {
            ASSERT_LT (tries, 5000) << "block " << b << " never came";
            std::this_thread::sleep_for (1ms);
        }
        for (int i = 0; i < 128; ++i)
            wrong += left[(size_t) i] != 0.5f * (float) std::sin (0.001 * (double) (start + i) * 1)
                     || right[(size_t) i] != 0.5f * (float) std::sin (0.001 * (double) (start + i) * 2);
        if (b % 20 == 0)
            std::this_thread::sleep_for (2ms);
    }
    EXPECT_EQ (wrong, 0) << "every block played its own frames";
    EXPECT_GE (counted->shortest.load(), daw::ReadAheadReader::kReadBlockFrames);
    // Eight seconds' frames at most (what was played and the ring ahead of it), in blocks of 16384.
    EXPECT_LE (counted->reads.load(), 48000 * 8 / daw::ReadAheadReader::kReadBlockFrames + 2);
    thread.stopThread (2000);
}

TEST (ReadAheadThread, PrimingKeepsWhatTheReaderThreadHasReadThere)
{
    // The reader thread fills the ring as soon as the reader is made; priming
    // where that already holds reads none of it again, and anywhere else
    // starts over there.
    struct Case
    {
        const char* what;
        juce::int64 frame;
        int mostNewReads; // after the ring was full (five blocks of its two seconds)
    };
    const Case cases[] = {
        { "at the ring's first frame", 0, 0 },
        { "inside what the ring holds", 20000, 2 }, // topped up past the frames passed over
        { "past the ring", 48000 * 10, 96000 / daw::ReadAheadReader::kReadBlockFrames + 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto source = std::make_unique<CountingSource> (48000 * 20);
        auto* counted = source.get();
        daw::ReadAheadThread thread ("read-ahead");
        thread.startThread();
        daw::ReadAheadReader ahead (std::move (source), &thread, 2.0);
        const int full = 96000 / daw::ReadAheadReader::kReadBlockFrames;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return counted->reads.load() >= full; }));
        std::this_thread::sleep_for (50ms);
        const int before = counted->reads.load();
        ASSERT_EQ (before, full);

        ahead.primeAt (c.frame);
        std::vector<float> left (128), right (128);
        float* dest[] = { left.data(), right.data() };
        ASSERT_TRUE (ahead.read (c.frame, 128, dest)) << "primed, its first block is there";
        int wrong = 0;
        for (int i = 0; i < 128; ++i)
            wrong += left[(size_t) i] != 0.5f * (float) std::sin (0.001 * (double) (c.frame + i) * 1);
        EXPECT_EQ (wrong, 0);
        std::this_thread::sleep_for (50ms);
        EXPECT_LE (counted->reads.load() - before, c.mostNewReads);
        thread.stopThread (2000);
    }
}

} // namespace
