// Tempo of click tracks.
#include "Fixtures.h"
#include "mir/Algorithm.h"
#include "mir/Frames.h"
#include "mir/OnsetEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mir;
using namespace mir::test;

namespace
{
// Checks tempo, beat times and silence handling on synthetic click tracks, then compares the
// shared framing helpers with their plain counterparts. The static object below runs the library's
// set-up before main, so the tests can create algorithms by name. The tempo tests go through one
// helper that binds a fresh extractor to a result struct, while the last two demand exact
// equality, with no tolerance.
struct Init
{
    Init() { mir::init(); }
} init;

struct Rhythm
{
    // Starting at -1 makes an output that is never written fail the tests, which expect 0 for
    // silence and more than 0 for clicks.
    Real bpm = -1, confidence = -1;
    Signal ticks, estimates, intervals;
};

Rhythm rhythmOf (Signal& s)
{
    Rhythm r;
    auto x = create ("RhythmExtractor2013");
    x->input ("signal").set (s);
    x->output ("bpm").set (r.bpm);
    x->output ("confidence").set (r.confidence);
    x->output ("ticks").set (r.ticks);
    x->output ("estimates").set (r.estimates);
    x->output ("bpmIntervals").set (r.intervals);
    x->compute();
    return r;
}
} // namespace

TEST (RhythmExtractor2013, FindsTheTempoOfClickTracks)
{
    for (double bpm : { 60.0, 75.0, 90.0, 100.0, 120.0, 135.0, 150.0, 165.0, 180.0 })
    {
        auto s = clickTrack (bpm, 16.0);
        const auto r = rhythmOf (s);
        EXPECT_NEAR (r.bpm, bpm, bpm * 0.01) << bpm << " bpm";
        EXPECT_GE (r.ticks.size(), 10u) << bpm;
        // Adding one to the intervals, not subtracting one from the ticks, avoids unsigned
        // wrap-around if there are no ticks.
        EXPECT_EQ (r.intervals.size() + 1, r.ticks.size());
        EXPECT_GT (r.confidence, 0.0f);
    }
}

TEST (RhythmExtractor2013, BeatsSitOnTheClicks)
{
    auto s = clickTrack (120.0, 12.0, 0.25);
    const auto r = rhythmOf (s);
    for (auto t : r.ticks)
    {
        // Adding 10, a whole number of 0.5 s beats, keeps fmod's argument positive for a tick
        // before the first click. A tick at 0.24 gives 9.99, so phase 0.49, and the min below
        // turns that into 0.01 from the click.
        const double phase = std::fmod (t - 0.25 + 10.0, 0.5);
        EXPECT_LT (std::min (phase, 0.5 - phase), 0.03) << t;
    }
}

TEST (RhythmExtractor2013, SilenceHasNoTempo)
{
    for (double seconds : { 0.0, 0.5, 10.0 })
    {
        Signal s ((size_t) (seconds * 44100.0), 0.0f);
        const auto r = rhythmOf (s);
        EXPECT_EQ (r.bpm, 0.0f) << seconds;
        EXPECT_LT (r.ticks.size(), 2u);
    }
}

TEST (RhythmExtractor2013, OnsetEnvelopeIsAlikeOnAnyNumberOfThreads)
{
    // Sharing the frames out over threads must change no value.
    Signal longer = clickTrack (120.0, 30.0, 0.1), shortOne = clickTrack (120.0, 0.1), none;
    for (Signal* s : { &longer, &shortOne, &none })
    {
        const auto one = detail::onsetEnvelope (*s, 44100.0, 1);
        EXPECT_EQ (one.size(), detail::centredFrameCount (s->size(), 1024, 256));
        for (unsigned workers : { 2u, 3u, 7u, 16u })
            EXPECT_EQ (detail::onsetEnvelope (*s, 44100.0, workers), one) << s->size() << " samples on " << workers << " threads";
    }
}

TEST (Frames, AreCutAsTheFrameCutterCutsThem)
{
    // The analyses that share their frames out over threads cut them by
    // hand: they must be the frame cutter's centred frames, one for one.
    Signal longer = clickTrack (120.0, 3.0, 0.1), one (1, 0.5f), few (100, 0.25f), none;
    // Besides overlapping and adjoining frames, this covers an odd size (5/3) and a hop longer
    // than the frame (2/7), which skips samples.
    for (auto [size, hop] : { std::pair { 1024, 256 }, { 4096, 4096 }, { 4096, 2048 }, { 5, 3 }, { 2, 7 } })
        for (Signal* s : { &longer, &one, &few, &none })
        {
            SCOPED_TRACE (std::to_string (size) + "/" + std::to_string (hop) + " over " + std::to_string (s->size()) + " samples");
            auto cutter = create ("FrameCutter", { { "frameSize", size }, { "hopSize", hop } });
            Signal frame, cut;
            cutter->input ("signal").set (*s);
            cutter->output ("frame").set (frame);
            size_t k = 0;
            // An empty frame marks the end, so k finishes as the number of frames cut.
            for (cutter->compute(); ! frame.empty(); cutter->compute(), ++k)
            {
                detail::centredFrame (*s, k, size, hop, cut);
                ASSERT_EQ (cut, frame) << "frame " << k;
            }
            EXPECT_EQ (detail::centredFrameCount (s->size(), size, hop), k);
        }
}
