// The building blocks under the render graph: hand-off, fades, the wave clip
// node, read-ahead, time stretching.
#include "PlaybackTestSupport.h"

#include "daw/playback/DecodedSources.h"
#include "daw/playback/FadeCurve.h"
#include "daw/rt/AllocationCounter.h"
#include "daw/rt/GraphHandoff.h"
#include "daw/playback/ReadAheadReader.h"
#include "daw/playback/TimeStretcher.h"
#include "daw/playback/WaveClipNode.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

using namespace daw;
using namespace daw::test;

namespace
{

struct Tracked
{
    static inline int alive = 0;
    int value;
    explicit Tracked (int v) : value (v) { ++alive; }
    ~Tracked() { --alive; }
};

TEST (PlaybackHandoff, NewestPublishedObjectWinsAndOldOnesAreFreedOnlyByTheMessageSide)
{
    Tracked::alive = 0;
    {
        GraphHandoff<Tracked, 4> h;
        EXPECT_EQ (h.acquire(), nullptr);

        h.publish (std::make_unique<Tracked> (1));
        h.publish (std::make_unique<Tracked> (2)); // 1 was never seen by the audio side: gone at once
        EXPECT_EQ (Tracked::alive, 1);
        ASSERT_NE (h.acquire(), nullptr);
        EXPECT_EQ (h.acquire()->value, 2);

        h.publish (std::make_unique<Tracked> (3));
        EXPECT_EQ (h.acquire()->value, 3);
        EXPECT_EQ (Tracked::alive, 2) << "the audio side must not free the object it let go of";
        h.collectGarbage();
        EXPECT_EQ (Tracked::alive, 1);

        h.clear();
        EXPECT_EQ (h.acquire(), nullptr);
        h.collectGarbage();
        EXPECT_EQ (Tracked::alive, 0);

        h.publish (std::make_unique<Tracked> (4));
        EXPECT_EQ (h.acquire()->value, 4) << "a publish after a clear is not cleared again";
        EXPECT_EQ (h.acquire()->value, 4);
    }
    EXPECT_EQ (Tracked::alive, 0);
}

// The object taking over is shown the one in use just before it (never one
// the audio side did not see), once, while that one is still alive.
TEST (PlaybackHandoff, TheNextObjectMeetsTheOneItReplacesOnce)
{
    GraphHandoff<Tracked, 4> h;
    std::vector<std::pair<int, int>> met;
    auto take = [&] { return h.acquire ([&] (Tracked& next, const Tracked& old) noexcept { met.emplace_back (next.value, old.value); }); };
    h.publish (std::make_unique<Tracked> (1));
    EXPECT_EQ (take()->value, 1); // nothing before it
    h.publish (std::make_unique<Tracked> (2));
    h.publish (std::make_unique<Tracked> (3)); // 2 never seen
    EXPECT_EQ (take()->value, 3);
    EXPECT_EQ (take()->value, 3);
    h.clear();
    EXPECT_EQ (take(), nullptr);
    h.publish (std::make_unique<Tracked> (4));
    EXPECT_EQ (take()->value, 4); // after a clear: nothing to meet
    EXPECT_EQ (met, (std::vector<std::pair<int, int>> { { 3, 1 } }));
}

TEST (PlaybackHandoff, ConcurrentPublishAndAcquireNeverLoseOrDoubleFree)
{
    Tracked::alive = 0;
    {
        GraphHandoff<Tracked> h;
        std::atomic<bool> stop { false };
        std::atomic<long> sum { 0 };
        std::thread audio ([&] {
            while (! stop.load())
                if (auto* t = h.acquire())
                    sum += t->value;
        });
        for (int i = 0; i < 20000; ++i)
            h.publish (std::make_unique<Tracked> (i % 7 + 1));
        while (sum.load() == 0)
            std::this_thread::yield();
        stop = true;
        audio.join();
        // The audio thread may have stopped before it picked up the newest
        // object: that one is still pending, not garbage. Let it be taken up,
        // then only the live object may remain.
        h.collectGarbage();
        h.acquireWithoutAudioThread();
        h.collectGarbage();
        EXPECT_EQ (Tracked::alive, 1);
        EXPECT_GT (sum.load(), 0);
    }
    EXPECT_EQ (Tracked::alive, 0);
}

TEST (PlaybackFades, CurveShapesForEveryStoredType)
{
    struct Case
    {
        int type;
        double mid;
    } cases[] = { { 1, 0.5 }, { 2, 0.75 }, { 3, 0.25 }, { 4, 0.5 }, { 99, 0.5 }, { 0, 0.5 } };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.type);
        EXPECT_FLOAT_EQ (fadeCurveGain (c.type, 0.0), 0.0f);
        EXPECT_FLOAT_EQ (fadeCurveGain (c.type, 1.0), 1.0f);
        EXPECT_NEAR (fadeCurveGain (c.type, 0.5), c.mid, 1e-6);
        EXPECT_FLOAT_EQ (fadeCurveGain (c.type, -3.0), 0.0f);
        EXPECT_FLOAT_EQ (fadeCurveGain (c.type, 7.0), 1.0f);
        for (double x = 0.0; x < 1.0; x += 0.05)
            EXPECT_LE (fadeCurveGain (c.type, x), fadeCurveGain (c.type, x + 0.05));
    }
    // The S-curve starts slower than linear and is symmetric about the middle.
    EXPECT_LT (fadeCurveGain (4, 0.1), 0.1f);
    EXPECT_NEAR (fadeCurveGain (4, 0.2) + fadeCurveGain (4, 0.8), 1.0, 1e-6);
}

struct WaveNodeFixture : ::testing::Test
{
    TempFolder tmp;
    juce::AudioFormatManager formats;
    static constexpr double rate = 44100.0;
    WaveNodeFixture() { formats.registerBasicFormats(); }

    std::unique_ptr<WaveClipNode> make (const WaveClipSettings& s, ReadAheadThread* thread = nullptr, int block = 512)
    {
        juce::String error;
        auto n = WaveClipNode::create (s, formats, thread, error);
        EXPECT_NE (n, nullptr) << error;
        if (n)
            n->prepare (rate, block);
        return n;
    }

    // Renders [t0, t0 + frames / rate) in blocks.
    static juce::AudioBuffer<float> renderSpan (WaveClipNode& n, double t0, int frames, int block = 512)
    {
        juce::AudioBuffer<float> out (2, frames);
        out.clear();
        for (int i = 0; i < frames; i += block)
            n.render (firstSampleAtOrAfter (t0, rate) + i, std::min (block, frames - i), out, i);
        return out;
    }
};

TEST_F (WaveNodeFixture, ClipStartOffsetGainAndLengthPlaceExactFrames)
{
    WaveClipSettings s;
    s.file = writeRamp (tmp.file ("ramp.wav"), rate, 44100);
    s.start = 0.5;
    s.length = 0.25;
    s.offset = 0.1;
    s.gain = 0.5f;
    auto n = make (s);
    auto out = renderSpan (*n, 0.0, 44100);

    const int first = 22050, count = 11025, offsetFrames = 4410;
    for (int i : { 0, 100, first - 1 })
        EXPECT_EQ (out.getSample (0, i), 0.0f) << i;
    for (int i : { 0, 1, 777, count - 1 })
    {
        EXPECT_FLOAT_EQ (out.getSample (0, first + i), 0.5f * (offsetFrames + i) / 100000.0f) << i;
        EXPECT_FLOAT_EQ (out.getSample (1, first + i), out.getSample (0, first + i)) << "mono feeds both sides";
    }
    EXPECT_EQ (out.getSample (0, first + count), 0.0f) << "nothing after the clip's end";
}

TEST_F (WaveNodeFixture, ABlockAClipRunsPastTakesNoPointerPastItsEndAndDoesNotAllocate)
{
    // The clip starts within the block and runs past its end, and the block
    // fills the whole buffer: the silence before the clip is cleared, and
    // after it there is nothing to clear. A pointer asked for at the
    // buffer's end makes JUCE's checked build assert on the audio thread
    // (it logs, and so allocates), once per block.
    WaveClipSettings s;
    s.file = writeRamp (tmp.file ("ramp.wav"), rate, 44100);
    s.start = 100.0 / rate;
    s.length = 0.5;
    auto n = make (s);
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    // The first block reads the file in; the next ones are the audio thread's.
    n->render (0, 512, out, 0, true);
    daw::testing::AllocationCounter::reset();
    {
        daw::testing::AllocationCounter::ScopedArm arm;
        for (int block = 0; block < 8; ++block)
            n->render (block == 0 ? 0 : 512 * block - 412, 512, out, 0, true);
    }
    EXPECT_EQ (daw::testing::AllocationCounter::count(), 0);
    n->render (0, 512, out, 0, true);
    EXPECT_EQ (out.getSample (0, 99), 0.0f);
    EXPECT_NEAR (out.getSample (0, 100), 0.0f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (0, 511), 411.0f / 100000.0f, 1.0e-5f);
}

TEST_F (WaveNodeFixture, FadesFollowTheirCurvesAtBothEnds)
{
    for (int type = 1; type <= 4; ++type)
    {
        SCOPED_TRACE (type);
        WaveClipSettings s;
        s.file = writeWav (tmp.file ("dc.wav"), rate, 1, 44100, [] (int, int) { return 1.0f; });
        s.start = 0.0;
        s.length = 1.0;
        s.fadeIn = 0.1;
        s.fadeOut = 0.2;
        s.fadeInType = type;
        s.fadeOutType = type;
        auto n = make (s);
        auto out = renderSpan (*n, 0.0, 44100);
        for (int i : { 0, 1000, 2205, 4000 })
            EXPECT_NEAR (out.getSample (0, i), fadeCurveGain (type, (i / rate) / 0.1), 1e-5) << i;
        EXPECT_FLOAT_EQ (out.getSample (0, 20000), 1.0f);
        for (int i : { 35280, 40000, 44099 })
            EXPECT_NEAR (out.getSample (0, i), fadeCurveGain (type, (1.0 - i / rate) / 0.2), 1e-5) << i;
    }
}

TEST_F (WaveNodeFixture, LoopedClipRepeatsItsLoopRange)
{
    WaveClipSettings s;
    s.file = writeRamp (tmp.file ("ramp.wav"), rate, 44100);
    s.start = 0.0;
    s.length = 1.0;
    s.looping = true;
    s.loopStart = 0.2;               // frame 8820
    s.loopLength = 0.1;              // 4410 frames
    s.offset = 0.05;                 // starts half way into the loop
    auto n = make (s, nullptr, 300); // blocks that do not line up with the loop
    auto out = renderSpan (*n, 0.0, 20000, 300);
    auto frameAt = [&] (int i) { return (int) std::lround (out.getSample (0, i) * 100000.0f); };
    EXPECT_EQ (frameAt (0), 8820 + 2205);
    EXPECT_EQ (frameAt (2204), 8820 + 4409);
    EXPECT_EQ (frameAt (2205), 8820) << "wraps to the loop start";
    EXPECT_EQ (frameAt (2205 + 4410), 8820);
    EXPECT_EQ (frameAt (2205 + 4410 + 17), 8820 + 17);
}

TEST_F (WaveNodeFixture, FileAtAnotherRateKeepsItsPitchAndDuration)
{
    WaveClipSettings s;
    s.file = writeSine (tmp.file ("sine48k.wav"), 48000.0, 1000.0, 2.0);
    s.start = 0.0;
    s.length = 1.0;
    auto n = make (s);
    auto out = renderSpan (*n, 0.0, 44100);
    EXPECT_NEAR (estimateFrequency (out.getReadPointer (0), 44100, rate), 1000.0, 1.0);
    EXPECT_NEAR (rms (out.getReadPointer (0), 44100), 0.5 / std::sqrt (2.0), 0.01);
}

// A render asks once whether a clip mixes straight from its mapped file over
// a whole stretch, rather than block by block: where it says so, every block
// of the stretch must say so too (a block that would not, read that way,
// would read past the file or miss a fade).
TEST_F (WaveNodeFixture, AStretchThatMixesStraightThroughoutDoesSoInEveryBlock)
{
    constexpr int fileFrames = 44100;
    const auto file = writeWav (
        tmp.file ("stereo16.wav"), rate, 2, fileFrames, [] (int ch, int n) { return 0.25f * (float) std::sin (0.01 * n * (ch + 1)); }, 16);
    struct Case
    {
        const char* what;
        double start, length, offset, fadeIn, fadeOut;
        bool looping;
        bool somewhereThroughout; // some stretch of it is straight throughout
    };
    const Case cases[] {
        { "inside the file", 0.1, 0.8, 0.05, 0.0, 0.0, false, true },
        { "faded at both ends", 0.0, 1.0, 0.0, 0.2, 0.3, false, true },
        { "longer than its file", 0.3, 1.5, 0.0, 0.0, 0.0, false, true },
        { "from near the file's end", 0.0, 0.5, 0.9, 0.0, 0.0, false, true },
        { "looped", 0.0, 1.2, 0.01, 0.0, 0.0, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WaveClipSettings s;
        s.file = file;
        s.start = c.start;
        s.length = c.length;
        s.offset = c.offset;
        s.fadeIn = c.fadeIn;
        s.fadeOut = c.fadeOut;
        s.looping = c.looping;
        s.loopStart = 0.2;
        s.loopLength = 0.3;
        constexpr int block = 512;
        auto n = make (s, nullptr, block);
        ASSERT_NE (n, nullptr);
        int throughout = 0;
        for (SamplePosition first = 0; first < (SamplePosition) (rate * 2.0); first += 3001)
            for (int length : { block, 4096, 16384 })
            {
                if (! n->mixesStraightSharedThroughout (first, length))
                    continue;
                ++throughout;
                for (int at = 0; at < length; at += block)
                    EXPECT_TRUE (n->mixesStraightShared (first + at, std::min (block, length - at))) << first << " + " << at;
            }
        EXPECT_EQ (throughout > 0, c.somewhereThroughout);
        // Not where the fades are.
        if (c.fadeIn > 0.0)
        {
            EXPECT_FALSE (n->mixesStraightSharedThroughout (0, 4096));
        }
        if (c.fadeOut > 0.0)
        {
            EXPECT_FALSE (n->mixesStraightSharedThroughout ((SamplePosition) (rate * (c.start + c.length)) - 4096, 4096));
        }
    }
}

// What a render asks of a range before it mixes it in one pass: the frames
// up to the first block that does not mix straight shared, exactly as block
// by block (never past a fade, the file's end, a loop's jump), however long
// the range and wherever it starts.
TEST_F (WaveNodeFixture, TheFramesThatMixStraightAreThoseOfTheBlocksThatDo)
{
    constexpr int fileFrames = 44100;
    const auto file = writeWav (
        tmp.file ("straight16.wav"), rate, 2, fileFrames, [] (int ch, int n) { return 0.25f * (float) std::sin (0.01 * n * (ch + 1)); }, 16);
    const auto other = writeWav (
        tmp.file ("straight22k.wav"), 22050.0, 2, 22050, [] (int ch, int n) { return 0.25f * (float) std::sin (0.01 * n * (ch + 1)); }, 16);
    struct Case
    {
        const char* what;
        double start, length, offset, fadeIn, fadeOut;
        bool looping, otherRate;
        bool allOfIt; // the whole clip's range mixes straight
    };
    const Case cases[] {
        { "the whole file", 0.0, 1.0, 0.0, 0.0, 0.0, false, false, true },
        { "inside the file", 0.1, 0.8, 0.05, 0.0, 0.0, false, false, true },
        { "faded at both ends", 0.0, 1.0, 0.0, 0.2, 0.3, false, false, false },
        { "longer than its file", 0.3, 1.5, 0.0, 0.0, 0.0, false, false, false },
        { "looped", 0.0, 1.2, 0.01, 0.0, 0.0, true, false, true },
        { "a file at another rate", 0.0, 0.9, 0.0, 0.0, 0.0, false, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        WaveClipSettings s;
        s.file = c.otherRate ? other : file;
        s.start = c.start;
        s.length = c.length;
        s.offset = c.offset;
        s.fadeIn = c.fadeIn;
        s.fadeOut = c.fadeOut;
        s.looping = c.looping;
        s.loopStart = 0.2;
        s.loopLength = 0.3;
        for (int block : { 512, 300 })
        {
            SCOPED_TRACE (block);
            auto n = make (s, nullptr, block);
            ASSERT_NE (n, nullptr);
            auto blockByBlock = [&] (SamplePosition first, juce::int64 length) {
                juce::int64 at = 0;
                while (at < length && n->mixesStraightShared (first + at, (int) std::min<juce::int64> (block, length - at)))
                    at += block;
                return std::min (at, length);
            };
            const auto clipStart = (SamplePosition) (rate * c.start), clipEnd = (SamplePosition) (rate * (c.start + c.length));
            EXPECT_EQ (n->straightSharedFor (clipStart, clipEnd - clipStart, block) == clipEnd - clipStart, c.allOfIt);
            for (SamplePosition first = 0; first < (SamplePosition) (rate * 2.0); first += 7001)
                for (juce::int64 length : { 1, 700, 4096, 30011, 88200 })
                    EXPECT_EQ (n->straightSharedFor (first, length, block), blockByBlock (first, length)) << first << " + " << length;
        }
    }
}

TEST_F (WaveNodeFixture, MissingOrUnreadableFileFailsWithItsPath)
{
    WaveClipSettings s;
    s.file = tmp.file ("nowhere.wav");
    juce::String error;
    EXPECT_EQ (WaveClipNode::create (s, formats, nullptr, error), nullptr);
    EXPECT_TRUE (error.contains ("not found")) << error;
    EXPECT_TRUE (error.contains (s.file.getFullPathName()));

    s.file = tmp.file ("garbage.wav");
    s.file.replaceWithText ("this is no audio");
    error = {};
    EXPECT_EQ (WaveClipNode::create (s, formats, nullptr, error), nullptr);
    EXPECT_TRUE (error.contains ("Unreadable")) << error;
}

TEST_F (WaveNodeFixture, TempoFollowingStretchKeepsPitchAndConsumesTheSourceFaster)
{
    WaveClipSettings s;
    // Pitch marker: 500 Hz for the first 2 s, 1500 Hz after, so how far the
    // source has advanced shows in the output pitch.
    s.file = writeWav (tmp.file ("two-tone.wav"), rate, 1, 44100 * 4, [] (int, int n) {
        const double hz = n < 88200 ? 500.0 : 1500.0;
        return 0.5f * (float) std::sin (2.0 * std::numbers::pi * hz * n / rate);
    });
    s.start = 0.0;
    s.length = 2.0;
    s.speed = 2.0;
    s.keepPitch = true;
    auto n = make (s);
    auto out = renderSpan (*n, 0.0, 88200);
    // First half second of timeline = first second of source: 500 Hz, not 1000.
    EXPECT_NEAR (estimateFrequency (out.getReadPointer (0) + 4410, 13000, rate), 500.0, 15.0);
    // After 1.3 s of timeline the source is at 2.6 s: the second tone.
    EXPECT_NEAR (estimateFrequency (out.getReadPointer (0) + 57330, 13000, rate), 1500.0, 30.0);
}

TEST (PlaybackReadAhead, RealtimeReadsMatchTheFileAndAJumpRecoversAfterAMiss)
{
    TempFolder tmp;
    auto f = writeRamp (tmp.file ("ramp.wav"), 44100.0, 200000, 1000000.0f);
    juce::AudioFormatManager fm;
    fm.registerBasicFormats();
    ReadAheadThread thread ("read-ahead");
    thread.startThread();
    ReadAheadReader r (std::unique_ptr<juce::AudioFormatReader> (fm.createReaderFor (f)), &thread, 1.0);
    r.primeAt (1000);

    std::vector<float> block (256);
    float* dest[1] = { block.data() };
    ASSERT_TRUE (r.read (1000, 256, dest)) << "primed frames are there at once";
    EXPECT_FLOAT_EQ (block[0], 1000 / 1000000.0f);
    EXPECT_FLOAT_EQ (block[255], 1255 / 1000000.0f);

    // Sequential reading keeps up with the reader thread.
    int misses = 0;
    for (juce::int64 pos = 1256; pos < 150000; pos += 256)
    {
        int tries = 0;
        while (! r.read (pos, 256, dest) && ++tries < 200)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        misses += tries;
        ASSERT_LT (tries, 200);
        ASSERT_FLOAT_EQ (block[17], (pos + 17) / 1000000.0f);
    }

    // A jump back misses once, then the reader moves there.
    EXPECT_FALSE (r.read (500, 256, dest));
    int tries = 0;
    while (! r.read (500, 256, dest) && ++tries < 500)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_LT (tries, 500);
    EXPECT_FLOAT_EQ (block[0], 500 / 1000000.0f);
    // Beyond the end of the file reads as silence.
    while (! r.read (199990, 256, dest) && ++tries < 1000)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_FLOAT_EQ (block[5], 199995 / 1000000.0f);
    EXPECT_EQ (block[20], 0.0f);
    thread.stopThread (1000);
}

// A short file is decoded once for every real-time clip of it: the clips
// read the same frames the file holds (0 outside it) at once, a file written
// again is decoded again, a long one is read ahead from the file as before,
// and a copy no clip holds goes.
TEST (PlaybackReadAhead, ShortFilesArePlayedFromOneDecodedCopy)
{
    TempFolder tmp;
    constexpr int length = 30000;
    constexpr float scale = 1000000.0f;
    auto f = writeRamp (tmp.file ("short.wav"), 44100.0, length, scale, 2);
    juce::AudioFormatManager fm;
    fm.registerBasicFormats();
    auto& sources = DecodedSources::shared();
    auto first = sources.get (fm, f);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (sources.get (fm, f), first) << "one copy for every clip of the file";
    EXPECT_GE (sources.bytesHeld(), 2u * length * sizeof (float));

    auto reader = std::make_unique<ReadAheadReader> (first);
    auto& r = *reader;
    EXPECT_TRUE (r.isRealtime());
    EXPECT_EQ (r.getNumChannels(), 2);
    EXPECT_EQ (r.getLengthInFrames(), length);
    r.primeAt (500);
    for (const auto& [start, frames] : { std::pair<juce::int64, int> { 0, 512 }, { 20000, 256 }, { -100, 300 }, { length - 100, 300 }, { length + 9, 64 } })
    {
        SCOPED_TRACE (::testing::Message() << start << " + " << frames);
        std::vector<float> left ((size_t) frames, 9.0f), right ((size_t) frames, 9.0f);
        float* dest[2] = { left.data(), right.data() };
        ASSERT_TRUE (r.read (start, frames, dest)) << "every frame is there at once";
        for (int i = 0; i < frames; ++i)
        {
            const auto frame = start + i;
            const float expected = frame >= 0 && frame < length ? (float) frame / scale : 0.0f;
            ASSERT_FLOAT_EQ (left[(size_t) i], expected) << i;
            ASSERT_FLOAT_EQ (right[(size_t) i], -expected) << i;
        }
        // The mixing pass's form: scaled and added, or written, the same
        // frames; outside the file nothing is added and silence written.
        for (const bool replace : { false, true })
        {
            std::vector<float> l ((size_t) frames, 1.0f), rr ((size_t) frames, 1.0f);
            float* to[2] = { l.data(), rr.data() };
            ASSERT_TRUE (r.addFrames (start, frames, to, 2, 0.5f, replace));
            for (int i = 0; i < frames; ++i)
            {
                const float base = replace ? 0.0f : 1.0f;
                ASSERT_FLOAT_EQ (l[(size_t) i], base + 0.5f * left[(size_t) i]) << i << (replace ? " replaced" : " added");
                ASSERT_FLOAT_EQ (rr[(size_t) i], base + 0.5f * right[(size_t) i]) << i << (replace ? " replaced" : " added");
            }
        }
    }
    EXPECT_EQ (r.getNumMisses(), 0);

    // Written again with other content: a new copy.
    juce::Thread::sleep (5);
    writeRamp (f, 44100.0, length + 10, scale / 2, 2);
    auto second = sources.get (fm, f);
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    EXPECT_EQ (second->frames.getNumSamples(), length + 10);
    EXPECT_FLOAT_EQ (second->frames.getSample (0, 100), 100.0f / (scale / 2));

    // Too long to hold: read ahead from the file, and the node still plays it.
    const auto longFrames = (int) (DecodedSources::perFileBytes / sizeof (float)) + 1;
    auto longFile = writeRamp (tmp.file ("long.wav"), 44100.0, longFrames, scale);
    EXPECT_EQ (sources.get (fm, longFile), nullptr);
    ReadAheadThread thread ("read-ahead");
    thread.startThread();
    WaveClipSettings s;
    s.file = longFile;
    s.length = 1.0;
    juce::String error;
    auto node = WaveClipNode::create (s, fm, &thread, error);
    ASSERT_NE (node, nullptr) << error;
    node.reset();
    thread.stopThread (1000);

    // Copies no clip holds go at the next look-up.
    first.reset();
    second.reset();
    reader.reset();
    auto other = writeRamp (tmp.file ("other.wav"), 44100.0, 100, scale);
    ASSERT_NE (sources.get (fm, other), nullptr);
    EXPECT_EQ (sources.bytesHeld(), 100u * sizeof (float));
}

// Offline reads come from blocks of the file read ahead of them: whatever
// their size, overlap or order, each frame is the file's (0 outside it), in
// both channels of a stereo file.
TEST (PlaybackReadAhead, OfflineReadsMatchTheFileWhateverTheirSizeAndOrder)
{
    TempFolder tmp;
    constexpr int length = 200000;
    constexpr float scale = 1000000.0f;
    auto f = writeRamp (tmp.file ("ramp.wav"), 44100.0, length, scale, 2);
    juce::AudioFormatManager fm;
    fm.registerBasicFormats();
    auto buffered = ReadAheadReader::openBuffered (fm, f);
    ASSERT_NE (buffered, nullptr);
    ReadAheadReader r (std::move (buffered), nullptr);
    ASSERT_EQ (r.getNumChannels(), 2);
    ASSERT_FALSE (r.isRealtime());

    const int block = ReadAheadReader::kOfflineBlockFrames;
    struct Read
    {
        juce::int64 start;
        int frames;
    } reads[] = {
        { 0, 512 },                       // the first block
        { 509, 515 },                     // overlapping the last read, as interpolation does
        { block - 3, 40 },                // across a block's end
        { block - 5, 8 },                 // a step back over it
        { 3 * block + 7, 2 * block + 9 }, // longer than a block
        { 1000, 256 },                    // far back
        { -100, 300 },                    // from before the file's start
        { length - 100, 300 },            // past its end
        { length + 5000, 64 },            // wholly after it
        { 123456, 1 },
    };
    for (const auto& rd : reads)
    {
        SCOPED_TRACE (::testing::Message() << rd.start << " + " << rd.frames);
        std::vector<float> left ((size_t) rd.frames, 9.0f), right ((size_t) rd.frames, 9.0f);
        float* dest[2] = { left.data(), right.data() };
        ASSERT_TRUE (r.read (rd.start, rd.frames, dest));
        for (int i = 0; i < rd.frames; ++i)
        {
            const auto frame = rd.start + i;
            const float expected = frame >= 0 && frame < length ? (float) frame / scale : 0.0f;
            ASSERT_EQ (left[(size_t) i], expected) << i;
            ASSERT_EQ (right[(size_t) i], -expected) << i;
        }
    }
}

} // namespace
