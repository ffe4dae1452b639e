// The session's musical time: tempo and time-signature changes read from the
// engine's documents, and the conversions between seconds, beats and bars.
#include "Models/MusicalTimeMap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korimbale;

namespace
{
using Tempos = std::vector<MusicalTimeMap::Tempo>;
using Signatures = std::vector<MusicalTimeMap::Signature>;
} // namespace

// Both readers return an empty optional, not an empty list, when nothing usable is found. Broken
// JSON, an empty string and a wrong top-level type all end that way.
TEST (MusicalTimeMap, TheEnginesDocumentsAreReadDefensively)
{
    // An entry needs a numeric beat and a bpm above zero. In the long row the text beat "8", the
    // bpm 0, the bpm -5, the one-element [16] and the bare "x" each drop out alone, leaving beats
    // 4 and 20.
    struct Curve
    {
        const char* json;
        std::optional<Tempos> tempos;
    } curves[] = {
        { "[[0.0,120.0,0.0]]", Tempos { { 0.0, 120.0 } } },
        { R"([[4,140,0],["8",90,0],[12,0,0],[14,-5,0],[16],"x",[20,100,0]])", Tempos { { 4.0, 140.0 }, { 20.0, 100.0 } } },
        { "[]", std::nullopt },
        { "", std::nullopt },
        { "{}", std::nullopt },
        { "[[0,0,0]]", std::nullopt },
    };
    for (const auto& c : curves)
        EXPECT_EQ (MusicalTimeMap::temposFromCurve (c.json), c.tempos) << c.json;

    // The top-level signature is the fallback, placed at beat 0. A numerator of 3.5 or "3" is
    // refused rather than converted, whereas a start beat is rounded: 7.6 becomes 8.
    struct Document
    {
        const char* json;
        std::optional<Signatures> signatures;
    } documents[] = {
        { R"({"numerator":3,"denominator":4,"signatures":[[0.0,4,4],[8.0,3,4],[14.0,7,8]]})",
          Signatures { { 0.0, 4, 4 }, { 8.0, 3, 4 }, { 14.0, 7, 8 } } },
        // Without a list (or with nothing usable in it): the one signature given.
        { R"({"numerator":6,"denominator":8})", Signatures { { 0.0, 6, 8 } } },
        { R"({"numerator":6,"denominator":8,"signatures":[[0,0,4],[4,"3",4],[8,3.5,4],[2]]})", Signatures { { 0.0, 6, 8 } } },
        // Start beats are whole; a bad entry is skipped, the good ones kept.
        { R"({"numerator":4,"denominator":4,"signatures":[[0,4,4],[7.6,5,4],[9,0,8]]})", Signatures { { 0.0, 4, 4 }, { 8.0, 5, 4 } } },
        { R"({"numerator":"3","denominator":4})", std::nullopt },
        { R"({"numerator":3})", std::nullopt },
        { "[]", std::nullopt },
        { "nope", std::nullopt },
    };
    for (const auto& d : documents)
        EXPECT_EQ (MusicalTimeMap::signaturesFromDocument (d.json), d.signatures) << d.json;
}

TEST (MusicalTimeMap, ChangesAreOrderedTheLaterOfOneBeatWinsAndRepeatsFold)
{
    // Sorted by beat, the tempos read 4:120, 8:100, 8:60, 12:60, 16:90. The earliest moves back to
    // beat 0, the 60 given later for beat 8 replaces 100, and 12 disappears because 60 is already
    // in force.
    const MusicalTimeMap m ({ { 16, 90 }, { 4, 120 }, { 8, 100 }, { 8, 60 }, { 12, 60 } },
                            { { 12, 3, 4 }, { 2, 4, 4 }, { 12, 5, 4 }, { 20, 5, 4 } });
    EXPECT_EQ (m.getTempos(), (Tempos { { 0, 120 }, { 8, 60 }, { 16, 90 } }));
    EXPECT_EQ (m.getSignatures(), (Signatures { { 0, 4, 4 }, { 12, 5, 4 } }));
    // Nothing usable: 120 bpm in 4/4.
    EXPECT_EQ (MusicalTimeMap ({ { 0, -1 } }, { { 0, 0, 4 } }), MusicalTimeMap());
}

TEST (MusicalTimeMap, BarsAreCountedAsTheEngineCountsThem)
{
    // 4/4; 3/4 from beat 8; 7/8 from beat 14; 5/4 from beat 23, inside the
    // 7/8 bar that began at 21, which it cuts to 2 beats.
    const MusicalTimeMap m ({ { 0, 120 } }, { { 0, 4, 4 }, { 8, 3, 4 }, { 14, 7, 8 }, { 23, 5, 4 } });
    // Bars and beats in a position count from zero. beatsPerBar is the numerator in force, so beat
    // 22.5 gives 7 although its bar lasts 2 beats. Before the start the first signature runs
    // backwards: beat -2 is beat 2 of bar -1, which spans -4 to 0.
    struct Case
    {
        double beat;
        MusicalTimeMap::BarBeat position;
        int beatsPerBar;
    } cases[] = {
        { 0.0, { 0, 0.0 }, 4 },
        { 3.5, { 0, 3.5 }, 4 },
        { 4.0, { 1, 0.0 }, 4 },
        { 8.0, { 2, 0.0 }, 3 },
        { 10.75, { 2, 2.75 }, 3 },
        { 11.0, { 3, 0.0 }, 3 },
        { 14.0, { 4, 0.0 }, 7 },
        { 20.0, { 4, 6.0 }, 7 },
        { 22.5, { 5, 1.5 }, 7 },
        { 23.0, { 6, 0.0 }, 5 },
        { 30.0, { 7, 2.0 }, 5 },
        { -2.0, { -1, 2.0 }, 4 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (m.barBeatAt (c.beat), c.position) << c.beat;
        EXPECT_EQ (m.beatsPerBarAt (c.beat), c.beatsPerBar) << c.beat;
        EXPECT_DOUBLE_EQ (m.beatAt (c.position), c.beat) << c.beat;
    }
    const double barStarts[] = { 0, 4, 8, 11, 14, 21, 23, 28 };
    for (std::int64_t bar = 0; bar < 8; ++bar)
        EXPECT_DOUBLE_EQ (m.beatOfBar (bar), barStarts[bar]) << bar;
    EXPECT_DOUBLE_EQ (m.beatsInBar (5), 2.0) << "the bar cut short";
    // The minimum is taken over signatures, not over real bar lengths: beats 14 to 22 give 7 even
    // though the bar from 21 is cut to 2.
    EXPECT_EQ (m.fewestBeatsPerBarBetween (0.0, 12.0), 3);
    EXPECT_EQ (m.fewestBeatsPerBarBetween (14.0, 22.0), 7);
}

TEST (MusicalTimeMap, ATimeWithinATickOfABeatIsOnThatBeat)
{
    using Signature = MusicalTimeMap::Signature;
    constexpr double tick = 1.0 / MusicalTimeMap::ticksPerBeat;
    struct Case
    {
        const char* what;
        MusicalTimeMap map;
        // Beats are seconds times bpm / 60: 15.36 s at 125 BPM is beat 32, so bar 8 in 4/4, or bar
        // 10 beat 2 in 3/4. Without snapping, a time a hair short of beat 32 would read as the end
        // of bar 7.
        double seconds;
        MusicalTimeMap::BarBeat position;
    } cases[] = {
        // Times no binary number holds exactly, kept in single precision as the arrangement keeps them.
        { "125 BPM, bar 9", MusicalTimeMap::uniform (125.0), (double) 15.36f, { 8, 0.0 } },
        { "125 BPM, bar 33", MusicalTimeMap::uniform (125.0), (double) 61.44f, { 32, 0.0 } },
        { "125 BPM in 3/4, beat 32", MusicalTimeMap::uniform (125.0, 3, 4), (double) 15.36f, { 10, 2.0 } },
        { "140 BPM in 6/8, beat 37", MusicalTimeMap::uniform (140.0, 6, 8), (double) (float) (37.0 * 60.0 / 140.0), { 6, 1.0 } },
        { "3/4 from beat 16 at 125 BPM, beat 20", MusicalTimeMap ({ { 0.0, 125.0 } }, { Signature { 0.0, 4, 4 }, Signature { 16.0, 3, 4 } }), (double) 9.6f, { 5, 1.0 } },
        { "a start plus a length", MusicalTimeMap::uniform (125.0), (double) (15.36f + 46.08f), { 32, 0.0 } },
        // Half a tick over is on the beat; one whole tick short is a position of its own.
        { "half a tick after", MusicalTimeMap::uniform (120.0), (32.0 + 0.5 * tick) * 0.5, { 8, 0.0 } },
        { "nine tenths of a tick before", MusicalTimeMap::uniform (120.0), (32.0 - 0.9 * tick) * 0.5, { 8, 0.0 } },
        { "a tick before", MusicalTimeMap::uniform (120.0), (32.0 - tick) * 0.5, { 7, 4.0 - tick } },
        { "a sixteenth before", MusicalTimeMap::uniform (120.0), 31.75 * 0.5, { 7, 3.75 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto at = c.map.barBeatAtSeconds (c.seconds);
        EXPECT_EQ (at.bar, c.position.bar);
        EXPECT_NEAR (at.beat, c.position.beat, 1.0e-9);
    }
    EXPECT_EQ (MusicalTimeMap::onBeatWithinTick (31.9999993), 32.0);
    EXPECT_EQ (MusicalTimeMap::onBeatWithinTick (2.5), 2.5);
    // NaN never equals itself, so it is tested with isnan instead of EXPECT_EQ.
    EXPECT_TRUE (std::isnan (MusicalTimeMap::onBeatWithinTick (std::nan (""))));
    EXPECT_EQ (MusicalTimeMap::onBeatWithinTick (INFINITY), INFINITY);
}

TEST (MusicalTimeMap, SecondsAndBeatsThroughTheTempoSteps)
{
    // Beat 8 falls at 4 s (8 beats of 0.5 s) and beat 12 at 8 s (4 beats of 1 s). From there a
    // beat lasts 0.25 s, which puts beat 16 at 9 s. At the very second of a change the new tempo
    // holds.
    const MusicalTimeMap m ({ { 0, 120 }, { 8, 60 }, { 12, 240 } }, {});
    struct Case
    {
        double beat, seconds, bpm;
    } cases[] = { { 0, 0, 120 }, { 3.5, 1.75, 120 }, { 8, 4, 60 }, { 10.25, 6.25, 60 }, { 12, 8, 240 }, { 16, 9, 240 }, { -2, -1, 120 } };
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (m.secondsAt (c.beat), c.seconds) << c.beat;
        EXPECT_DOUBLE_EQ (m.beatsAt (c.seconds), c.beat) << c.seconds;
        EXPECT_DOUBLE_EQ (m.bpmAt (c.seconds), c.bpm) << c.seconds;
    }
    EXPECT_DOUBLE_EQ (m.secondsAfter (3.0, 3.0), 5.0) << "three beats across the change: two at 120, one at 60";
    // The start is in seconds and the distance in beats: 5 s is beat 9, three beats earlier is
    // beat 6, and that lies at 3 s.
    EXPECT_DOUBLE_EQ (m.secondsAfter (5.0, -3.0), 3.0);
    EXPECT_DOUBLE_EQ (m.highestBpmBetween (0.0, 7.9), 120.0);
    // The range is in seconds and includes its end, so the 240 that begins at exactly 8 s counts.
    EXPECT_DOUBLE_EQ (m.highestBpmBetween (5.0, 8.0), 240.0);
    // Second 5 lies in the step from 4 s to 8 s, whose 60 becomes 90. The result is a separate
    // map; m keeps its own tempos.
    EXPECT_DOUBLE_EQ (m.withTempoAt (5.0, 90.0).bpmAt (5.0), 90.0) << "the tempo in force there changes";
    EXPECT_DOUBLE_EQ (m.withTempoAt (5.0, 90.0).bpmAt (1.0), 120.0);
    EXPECT_TRUE (m.withOneTempo (100.0).hasOneTempo());
}

TEST (MusicalTimeMap, TheGridIsCountedFromEachBarLine)
{
    // 4/4 then 3/4 from beat 8: a whole-note grid lands on 8 and 11, not 12.
    const MusicalTimeMap m ({ { 0, 120 } }, { { 0, 4, 4 }, { 8, 3, 4 } });
    struct Case
    {
        // Grid lines restart at each bar, and the next bar line is a candidate too. With step 4
        // the bar from 8 to 11 offers only 8 and 11, so 9.4 goes to 8 and 9.6 to 11. A beat
        // exactly halfway goes up: 0.5 gives 1.
        double beat, step, nearest;
    } cases[] = {
        { 0.4, 1, 0 },
        { 0.5, 1, 1 },
        { 5.9, 4, 4 },
        { 6.1, 4, 8 },
        { 9.4, 4, 8 },
        { 9.6, 4, 11 },
        { 12.4, 4, 11 },
        { 12.6, 4, 14 },
        { 10.2, 2, 10 },
        { 10.6, 2, 11 },
        { 8.3, 0.25, 8.25 },
        { -0.3, 1, 0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (m.nearestGridBeat (c.beat, c.step), c.nearest) << c.beat << " by " << c.step;
    // One signature of 4 beats: the plain grid from the session's start.
    const auto plain = MusicalTimeMap::uniform (90.0);
    // A step of 0.5 divides the 4-beat bar evenly, so restarting at bar lines changes nothing:
    // 17.25 / 0.5 = 34.5 rounds to 35, which is beat 17.5.
    for (const double beat : { 0.2, 3.4, 5.9, 17.25 })
        EXPECT_DOUBLE_EQ (plain.nearestGridBeat (beat, 0.5), 0.5 * std::round (beat / 0.5)) << beat;
}
