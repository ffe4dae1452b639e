// Tempo of click tracks.
#include "Fixtures.h"
#include "mir/Algorithm.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mir;
using namespace mir::test;

namespace
{
struct Init
{
    Init() { mir::init(); }
} init;

struct Rhythm
{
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
