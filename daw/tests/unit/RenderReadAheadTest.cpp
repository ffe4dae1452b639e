// The window a render's files are read ahead in: what it asks for covers
// what the render reads next, stays a bounded distance ahead of it, never
// goes behind it, and ends with each source.
#include "PlaybackTestSupport.h"
#include "PluginTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/model/Identifiers.h"
#include "daw/playback/PluginGraphAdapter.h"
#include "daw/playback/RenderGraph.h"
#include "daw/plugins/PluginCache.h"
#include "daw/render/RenderReadAhead.h"
#include "daw/render/Renderer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace daw;
using namespace daw::test;

namespace
{

struct WindowCase
{
    std::string name;
    std::vector<ReadAheadWindow::Source> sources;
    juce::int64 ahead, piece, step, total; // the render moves `step` samples at a time up to `total`
};

double frameAt (const ReadAheadWindow::Source& s, SamplePosition t)
{
    return s.frameAtStart + (double) (t - s.start) * s.framesPerSample;
}

TEST (RenderReadAheadWindow, CoversWhatTheRenderReadsNextAndStaysBoundedAhead)
{
    using S = ReadAheadWindow::Source;
    const std::vector<WindowCase> cases {
        { "two stems alike", { S { 0, 10000, 0, 1, 10000 }, S { 0, 10000, 0, 1, 10000 } }, 3000, 1000, 512, 10000 },
        { "a file shorter than one piece", { S { 0, 300, 0, 1, 300 }, S { 0, 5000, 0, 1, 5000 } }, 2000, 1000, 256, 5000 },
        { "a source that ends early, one that starts late",
          { S { 0, 1500, 0, 1, 1500 }, S { 4000, 9000, 0, 1, 5000 } },
          2000,
          700,
          500,
          9000 },
        { "a clip from within its file", { S { 100, 2100, 5000, 1, 8000 } }, 600, 250, 128, 2100 },
        { "a file at half the rate", { S { 0, 8000, 0, 0.5, 4000 } }, 1500, 400, 300, 8000 },
        { "a clip longer than its file", { S { 0, 6000, 0, 1, 2500 } }, 1000, 400, 512, 6000 },
        { "the window narrower than a step", { S { 0, 4000, 0, 1, 4000 } }, 100, 100, 512, 4000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReadAheadWindow w (c.sources, c.ahead, c.piece);
        std::vector<std::vector<int>> asked;
        for (const auto& s : c.sources)
            asked.emplace_back ((size_t) s.numFrames, 0);
        int pieces = 0;
        for (SamplePosition at = 0;; at = std::min<SamplePosition> (at + c.step, c.total))
        {
            while (auto p = w.next (at))
            {
                ++pieces;
                ASSERT_GE (p->source, 0);
                ASSERT_LT (p->source, (int) c.sources.size());
                const auto& s = c.sources[(size_t) p->source];
                ASSERT_GT (p->numFrames, 0);
                ASSERT_GE (p->firstFrame, 0);
                ASSERT_LE (p->firstFrame + p->numFrames, s.numFrames);
                // Never behind the render, never past the window and one piece.
                EXPECT_GE ((double) p->firstFrame, std::floor (frameAt (s, std::max<SamplePosition> (at, s.start))) - 1.0);
                EXPECT_LE ((double) (p->firstFrame + p->numFrames),
                           std::ceil (frameAt (s, std::min<SamplePosition> (at + c.ahead + c.piece, s.end))) + 1.0);
                for (auto f = p->firstFrame; f < p->firstFrame + p->numFrames; ++f)
                    ++asked[(size_t) p->source][(size_t) f];
            }
            // Everything the render reads from here to the window's end is asked for.
            for (size_t i = 0; i < c.sources.size(); ++i)
            {
                const auto& s = c.sources[i];
                const auto from = std::max<SamplePosition> (at, s.start), to = std::min<SamplePosition> (at + c.ahead, s.end);
                for (auto t = from; t < to; ++t)
                {
                    const auto f = (juce::int64) frameAt (s, t);
                    if (f >= 0 && f < s.numFrames)
                    {
                        ASSERT_GT (asked[i][(size_t) f], 0) << "source " << i << " sample " << t << " at " << at;
                    }
                }
            }
            if (at >= c.total)
                break;
        }
        EXPECT_TRUE (w.finished());
        EXPECT_FALSE (w.next (c.total).has_value());
        // Each frame once, but for the frame either side of a piece.
        for (size_t i = 0; i < asked.size(); ++i)
            for (auto n : asked[i])
                EXPECT_LE (n, 2);
        EXPECT_GT (pieces, 0);
    }
}

TEST (RenderReadAheadWindow, AsksForTheSourceFurthestBehindFirst)
{
    using S = ReadAheadWindow::Source;
    ReadAheadWindow w ({ S { 0, 10000, 0, 1, 10000 }, S { 0, 10000, 0, 1, 10000 }, S { 0, 10000, 0, 1, 10000 } }, 4000, 1000);
    std::vector<int> order;
    while (auto p = w.next (0))
        order.push_back (p->source);
    // Round after round of pieces, every file's first before anyone's second.
    ASSERT_EQ (order.size(), 12u);
    for (size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ (order[k], (int) (k % 3));
}

TEST (RenderReadAheadWindow, NothingOnceTheRenderIsPastASource)
{
    using S = ReadAheadWindow::Source;
    ReadAheadWindow w ({ S { 0, 1000, 0, 1, 1000 } }, 500, 100);
    // The render jumped past it (a range that starts later): nothing to read.
    EXPECT_FALSE (w.next (1000).has_value());
    EXPECT_TRUE (w.finished());
}

// The file's pages the page cache holds, by mincore on a mapping of it;
// with `drop`, put out of the cache first (written back, then dropped).
long heldPages (const juce::File& f, bool drop)
{
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd < 0)
        return -1;
    if (drop)
    {
        ::fdatasync (fd);
        ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    struct stat st
    {};
    long n = -1;
    if (::fstat (fd, &st) == 0 && st.st_size > 0)
        if (void* base = ::mmap (nullptr, (size_t) st.st_size, PROT_READ, MAP_SHARED, fd, 0); base != MAP_FAILED)
        {
            const auto page = (size_t)::sysconf (_SC_PAGESIZE);
            std::vector<unsigned char> in (((size_t) st.st_size + page - 1) / page);
            if (::mincore (base, (size_t) st.st_size, in.data()) == 0)
                n = (long) std::count_if (in.begin(), in.end(), [] (unsigned char c) { return (c & 1) != 0; });
            ::munmap (base, (size_t) st.st_size);
        }
    ::close (fd);
    return n;
}

// The graph an offline render would play, with no reader thread of the
// edit's own, so only the read-ahead under test brings pages in.
auto buildRenderGraph (Edit& edit, double rate)
{
    GraphBuildOptions options;
    options.sampleRate = rate;
    options.blockSize = 512;
    options.blocksPerSpan = 64;
    options.readAheadThread = nullptr;
    useEditPlugins (edit, options);
    return RenderGraph::build (edit, options);
}

// A render's sources as the read-ahead finds them in a graph: the mapped
// clips that play on (not a looping one, not a file read through its
// reader), and none at all while the page cache holds their files.
TEST (RenderReadAhead, ReadsTheMappedClipsOfAGraphWhenTheirFilesAreNotInTheCache)
{
    constexpr double rate = 44100.0;
    TempFolder tmp;
    PluginTestEngine pe;
    auto edit = pe.newEdit();
    auto sine = [] (int, int n) { return 0.2f * (float) std::sin (0.01 * n); };
    const auto straight = writeWav (tmp.file ("straight.wav"), rate, 2, (int) rate * 2, sine, 16);
    const auto looped = writeWav (tmp.file ("looped.wav"), rate, 2, (int) rate * 2, sine, 16);
    const auto floats = writeWav (tmp.file ("float.wav"), rate, 2, (int) rate * 2, sine, 32);
    auto add = [&] (const juce::File& f, double start) {
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
        return t->insertWaveClip ("c", f, { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (1.5)), {} });
    };
    add (straight, 0.25);
    add (looped, 0.0)->setLoopRange (TimeRange (TimePosition::fromSeconds (0.5), TimeDuration::fromSeconds (0.25)));
    add (floats, 0.0);

    auto graph = buildRenderGraph (*edit, rate);
    ASSERT_FALSE (graph->hasMissingAudio());
    std::atomic<juce::int64> position { 0 };

    // Just written and read: held, so nothing to read ahead.
    for (const auto& f : { straight, looped, floats })
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
    }
    EXPECT_EQ (RenderReadAhead::make (*graph, rate, position), nullptr);

    for (const auto& f : { straight, looped, floats })
        if (heldPages (f, true) != 0)
            GTEST_SKIP() << "this file system keeps the files in the page cache";
    auto readAhead = RenderReadAhead::make (*graph, rate, position);
    ASSERT_NE (readAhead, nullptr);
    // The window as the render's thread would follow it, copied: the
    // straight clip's frames from its start, and nothing of the others.
    auto window = readAhead->getWindow();
    EXPECT_GE (window.getAheadSamples(), RenderReadAhead::kLeastAheadSamples);
    std::vector<int> asked ((size_t) rate * 2, 0);
    int sources = 0;
    for (SamplePosition at = 0; at < (SamplePosition) (rate * 2); at += 32768)
        while (auto p = window.next (at))
        {
            EXPECT_EQ (p->source, 0);
            sources = std::max (sources, p->source + 1);
            for (auto f = p->firstFrame; f < p->firstFrame + p->numFrames; ++f)
                ++asked[(size_t) f];
        }
    EXPECT_EQ (sources, 1);
    EXPECT_TRUE (window.finished());
    // The clip plays the file's first 1.5 s, from 0.25 s on the timeline.
    EXPECT_EQ (std::count (asked.begin(), asked.begin() + (int) (rate * 1.5), 0), 0);
    EXPECT_EQ (std::count_if (asked.begin() + (int) (rate * 1.5) + 2, asked.end(), [] (int n) { return n > 0; }), 0);
    // Nothing of any file was read by making it.
    for (const auto& f : { straight, looped, floats })
        EXPECT_EQ (heldPages (f, false), 0) << f.getFileName();
    readAhead.reset();
    graph.reset();
}

// Started, the read-ahead reads the files themselves into the cache: what
// the render's first samples play before start() returns, then the rest of
// its window, and nothing of a clip read through its reader.
TEST (RenderReadAhead, StartingReadsTheFirstSamplesBeforeItReturnsThenTheRestOfTheWindow)
{
    constexpr double rate = 44100.0;
    constexpr int frames = (int) rate * 20; // 3.5 MB of 16-bit stereo: several pieces
    TempFolder tmp;
    PluginTestEngine pe;
    auto edit = pe.newEdit();
    auto sine = [] (int, int n) { return 0.2f * (float) std::sin (0.01 * n); };
    const auto first = writeWav (tmp.file ("first.wav"), rate, 2, frames, sine, 16);
    const auto later = writeWav (tmp.file ("later.wav"), rate, 2, frames, sine, 16);
    const auto floats = writeWav (tmp.file ("float.wav"), rate, 2, frames, sine, 32);
    auto add = [&] (const juce::File& f, double start) {
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
        t->insertWaveClip ("c", f, { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (20.0)), {} });
    };
    add (first, 0.0);
    add (later, 10.0); // plays nothing in the first samples
    add (floats, 0.0);

    auto graph = buildRenderGraph (*edit, rate);
    ASSERT_FALSE (graph->hasMissingAudio());
    for (const auto& f : { first, later, floats })
        if (heldPages (f, true) != 0)
            GTEST_SKIP() << "this file system keeps the files in the page cache";
    std::atomic<juce::int64> position { 0 };
    auto readAhead = RenderReadAhead::make (*graph, rate, position);
    ASSERT_NE (readAhead, nullptr);

    constexpr juce::int64 firstSamples = 32768;
    readAhead->start (firstSamples);
    // The file's pages holding the first samples' frames (after its
    // 44-byte header), and only those of the file playing then.
    const long firstPages = (long) ((44 + firstSamples * 4 + 4095) / 4096);
    EXPECT_GE (heldPages (first, false), firstPages);
    EXPECT_EQ (heldPages (floats, false), 0);

    // Then the rest of the window, which holds both files whole with the
    // render still at its start (in the disk's time, bounded here); the
    // float file never.
    ASSERT_GE (readAhead->getWindow().getAheadSamples(), (juce::int64) (rate * 30.0));
    const auto total = (long) ((44 + (juce::int64) frames * 4 + 4095) / 4096);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while ((heldPages (first, false) < total || heldPages (later, false) < total) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_GE (heldPages (first, false), total);
    EXPECT_GE (heldPages (later, false), total);
    EXPECT_EQ (heldPages (floats, false), 0);
    readAhead.reset();
    graph.reset();
}

// Holds a render at a point of its timeline until the test lets it go on,
// so that what the test does to the files meanwhile happens during the
// render. The render's own copy of the plug-in waits; the Edit's never plays.
struct RenderGate
{
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline double atSeconds = 1.0;
    static inline bool reached = false, open = false;
    static inline std::atomic<int> instances { 0 };

    static void reset (double at)
    {
        const std::lock_guard<std::mutex> l (lock);
        atSeconds = at;
        reached = open = false;
    }
    // The render's thread, at each block.
    static void pass (double blockStart)
    {
        std::unique_lock<std::mutex> l (lock);
        if (open || blockStart < atSeconds)
            return;
        reached = true;
        changed.notify_all();
        // Bounded, so a test that fails does not hold the render for good.
        changed.wait_for (l, std::chrono::seconds (60), [] { return open; });
    }
    static bool waitUntilReached()
    {
        std::unique_lock<std::mutex> l (lock);
        return changed.wait_for (l, std::chrono::seconds (60), [] { return reached; });
    }
    static void letGo()
    {
        const std::lock_guard<std::mutex> l (lock);
        open = true;
        changed.notify_all();
    }
};

class RenderGatePlugin final : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "testRenderGate";
    explicit RenderGatePlugin (const PluginCreationInfo& i) : Plugin (i) { ++RenderGate::instances; }
    ~RenderGatePlugin() override
    {
        notifyListenersOfDeletion();
        --RenderGate::instances;
    }
    juce::String getName() const override { return "Render Gate"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext& rc) override
    {
        if (rc.isRendering)
            RenderGate::pass (rc.editTime.getStart().inSeconds());
    }
};

// An Edit of plain tracks (no fader, no meter: the mix is the clips'
// samples), one of them holding the gate, rendered into a float file.
struct GatedRender
{
    static constexpr double rate = 44100.0;
    TempFolder tmp;
    PluginTestEngine pe;
    std::unique_ptr<Edit> edit;

    GatedRender()
    {
        pe.manager->createBuiltInType<RenderGatePlugin>();
        edit = pe.newEdit();
    }
    ~GatedRender()
    {
        RenderGate::letGo();
        pumpMessagesFor (20);
    }
    void addClip (const juce::File& f, double start, double length, bool gated = false)
    {
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
        t->insertWaveClip (f.getFileNameWithoutExtension(), f,
                           { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length)), {} });
        if (gated)
        {
            ASSERT_NE (getPluginList (*t).insertPlugin (juce::ValueTree (IDs::PLUGIN, { { IDs::type, RenderGatePlugin::xmlTypeName } }), 0),
                       nullptr);
        }
    }
    std::shared_ptr<EditRenderer::Handle> start (double seconds, RenderResult& result, std::atomic<bool>& done)
    {
        Renderer::Parameters p (*edit);
        p.destFile = tmp.file ("mix.wav");
        p.time = TimeRange (TimePosition(), TimePosition::fromSeconds (seconds));
        p.bitDepth = 32;
        p.sampleRateForAudio = rate;
        return EditRenderer::render (p, [&result, &done] (const RenderResult& r) {
            result = r;
            done.store (true);
        });
    }
};

// A file the render reads from the disk, replaced by a named pipe while the
// render runs, before the read-ahead first asks for it: the render plays
// the file it opened, and every thread of the read-ahead ends (none waits
// in the pipe's open for a writer that never comes).
TEST (RenderReadAhead, ASourceReplacedByANamedPipeDuringTheRenderHoldsNoThread)
{
    GatedRender r;
    constexpr double rate = GatedRender::rate;
    auto sine = [] (int, int n) { return 0.25f * (float) std::sin (0.02 * n); };
    const auto early = writeWav (r.tmp.file ("early.wav"), rate, 2, (int) rate * 2, sine, 16);
    // Far past the read-ahead's window while the render is held near its start.
    constexpr double lateAt = 150.0;
    const auto late = writeWav (r.tmp.file ("late.wav"), rate, 2, (int) rate, sine, 16);
    r.addClip (early, 0.0, 2.0, true);
    r.addClip (late, lateAt, 1.0);
    for (const auto& f : { early, late })
        if (heldPages (f, true) != 0)
            GTEST_SKIP() << "this file system keeps the files in the page cache";

    RenderGate::reset (1.0);
    RenderResult result;
    std::atomic<bool> done { false };
    auto handle = r.start (lateAt + 1.0, result, done);
    ASSERT_TRUE (RenderGate::waitUntilReached());
    const auto pipe = r.tmp.file ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (std::rename (pipe.getFullPathName().toRawUTF8(), late.getFullPathName().toRawUTF8()), 0);
    const int copies = RenderGate::instances.load();
    RenderGate::letGo();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));
    ASSERT_TRUE (result.succeeded) << result.error;
    // The render's copy of the Edit goes once its thread has ended, read-ahead and all.
    const bool ended = pumpMessagesUntil ([&] { return RenderGate::instances.load() < copies; });
    if (! ended)
    {
        // Let whoever waits in the pipe's open go, so the test itself ends.
        pumpMessagesUntil ([&] {
            if (const int w = ::open (late.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); w >= 0)
                ::close (w);
            return RenderGate::instances.load() < copies;
        });
    }
    EXPECT_TRUE (ended) << "a thread of the render waits in the named pipe's open";
    EXPECT_TRUE (result.cutShort.isEmpty());

    // The export is right: the late clip plays the file the render had opened.
    const auto mix = readWav (result.file);
    ASSERT_GE (mix.getNumSamples(), (int) ((lateAt + 1.0) * rate) - 1);
    const auto at = (int) (lateAt * rate);
    EXPECT_GT (rms (mix.getReadPointer (0) + at + 1000, 10000), 0.1);
    EXPECT_EQ (rms (mix.getReadPointer (0) + at - 20000, 10000), 0.0);
}

// A file cut short by another program while the render reads it: the mix
// holds silence from where it was cut, the render still succeeds, and it
// says which file was cut so the person can be told.
TEST (RenderReadAhead, ASourceCutShortDuringTheRenderIsSilentFromTheCutAndIsReported)
{
    GatedRender r;
    constexpr double rate = GatedRender::rate;
    auto sine = [] (int, int n) { return 0.25f * (float) std::sin (0.02 * n); };
    const auto take = writeWav (r.tmp.file ("take.wav"), rate, 2, (int) rate * 4, sine, 16);
    const auto whole = writeWav (r.tmp.file ("whole.wav"), rate, 2, (int) rate * 4, sine, 16);
    r.addClip (take, 0.0, 4.0, true);

    // Untouched, nothing is reported.
    {
        RenderGate::reset (1.0e9);
        RenderResult result;
        std::atomic<bool> done { false };
        auto handle = r.start (4.0, result, done);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));
        ASSERT_TRUE (result.succeeded) << result.error;
        EXPECT_TRUE (result.cutShort.isEmpty());
    }

    RenderGate::reset (1.0);
    RenderResult result;
    std::atomic<bool> done { false };
    auto handle = r.start (4.0, result, done);
    ASSERT_TRUE (RenderGate::waitUntilReached());
    // Two seconds of the take are left: its header and 2 s of 16-bit stereo.
    constexpr juce::int64 cutFrame = (juce::int64) rate * 2;
    const auto header = take.getSize() - (juce::int64) rate * 4 * 4;
    ASSERT_EQ (::truncate (take.getFullPathName().toRawUTF8(), (off_t) (header + cutFrame * 4)), 0);
    RenderGate::letGo();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done.load(); }));

    ASSERT_TRUE (result.succeeded) << result.error;
    ASSERT_EQ (result.cutShort.size(), 1);
    EXPECT_EQ (result.cutShort[0], take);
    const auto mix = readWav (result.file);
    ASSERT_EQ (mix.getNumSamples(), (int) rate * 4);
    const auto expected = readWav (whole);
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        const auto* got = mix.getReadPointer (c);
        const auto* want = expected.getReadPointer (c);
        int wrongBefore = 0, soundAfter = 0;
        for (juce::int64 n = 0; n < cutFrame; ++n)
            wrongBefore += std::abs (got[n] - want[n]) > 1.0e-4f ? 1 : 0;
        for (juce::int64 n = cutFrame; n < (juce::int64) rate * 4; ++n)
            soundAfter += got[n] != 0.0f ? 1 : 0;
        EXPECT_EQ (wrongBefore, 0) << "the part before the cut plays as it was";
        EXPECT_EQ (soundAfter, 0) << "silence from the cut on";
    }
}

} // namespace
