// The automation curve's geometry and editing rules, the file-type rule of
// every drop target with the MIDI drag file reader, the transport row's
// fields and the track header's readouts.
#include "ViewModels/MeterStore.h"
#include "Utils/FaderLaw.h"
#include "Layout/Editor/AutomationCurveGeometry.h"
#include "Layout/Editor/DropFileRules.h"
#include "Layout/Editor/HeaderReadouts.h"
#include "Layout/Transport/TransportRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace korimbale;

namespace
{
// Builds the lane that the geometry tests share. At 100 points per second a width of 1000 covers
// 10 s, and a height of 100 less a 4 point margin at top and bottom leaves 92 points for the value
// range, so the pixel numbers below can be worked out by hand.
AutomationCurveGeometry lane (double width = 1000.0, double height = 100.0, double minValue = 0.0, double maxValue = 1.0)
{
    AutomationCurveGeometry g;
    g.pixelsPerSecond = 100.0f;
    g.width = width;
    g.height = height;
    g.minValue = minValue;
    g.maxValue = maxValue;
    return g;
}
} // namespace

TEST (AutomationCurveGeometry, ValuesMapInsideFourPointMargins)
{
    const auto g = lane();
    EXPECT_EQ (g.yForValue (1.0), 4.0);
    EXPECT_EQ (g.yForValue (0.0), 96.0);
    // y runs downwards: 4 + (1 - 0.5) * 92 = 50.
    EXPECT_EQ (g.yForValue (0.5), 50.0);
    EXPECT_EQ (g.yForValue (7.0), 4.0); // clamped to the range
    EXPECT_EQ (g.valueForY (4.0), 1.0);
    EXPECT_EQ (g.valueForY (98.0), 0.0); // below the margin: the minimum
    EXPECT_EQ (g.xForTime (2.5), 250.0);
    EXPECT_FLOAT_EQ ((float) g.timeForX (250.0), 2.5f);
    auto still = g;
    // A zoom of zero has no time for an x, so the answer is 0 rather than the result of a division
    // by zero.
    still.pixelsPerSecond = 0.0f;
    EXPECT_EQ (still.timeForX (250.0), 0.0);
    // With a range of -1 to 1 the middle of the lane is 0, which shows that the minimum is added
    // back and not taken to be 0.
    const auto pan = lane (1000.0, 100.0, -1.0, 1.0);
    EXPECT_EQ (pan.valueForY (50.0), 0.0);
    // A range of no width does not divide by zero.
    const auto flat = lane (1000.0, 100.0, 0.5, 0.5);
    // The value counts as the bottom of the range, so the line lies on the lower margin.
    EXPECT_EQ (flat.yForValue (0.5), 96.0);
}

TEST (AutomationCurveGeometry, HitTestTakesTheNearestWithin15Points)
{
    const auto g = lane();
    const std::vector<AutomationPoint> points { { 1.0, 0.5 }, { 1.2, 0.5 }, { 5.0, 1.0 } };
    // The points lie at x 100, 120 and 500. This click is 5 from the first and 15 from the second;
    // the next one, at 112, is 12 and 8 away.
    EXPECT_EQ (g.hitTest (105.0, 50.0, points), 0u);
    EXPECT_EQ (g.hitTest (112.0, 50.0, points), 1u);
    EXPECT_EQ (g.hitTest (110.0, 50.0, points), 0u); // a tie goes to the earlier point
    // The third point is at y 4, so this click is 14 points away and hits. The next is exactly 15
    // away and misses: the limit itself is outside.
    EXPECT_EQ (g.hitTest (500.0, 18.0, points), 2u);
    EXPECT_FALSE (g.hitTest (500.0, 19.0, points).has_value());
    EXPECT_FALSE (g.hitTest (0.0, 0.0, {}).has_value());
}

TEST (AutomationCurveGeometry, RubberBandSelectsBoundsIncluded)
{
    const auto g = lane();
    const std::vector<AutomationPoint> points { { 1.0, 0.5 }, { 2.0, 0.5 }, { 3.0, 0.5 }, { 4.0, 0.5 }, { 5.0, 0.0 } };
    // The four numbers are two opposite corners, not an origin and a size, and may come in either
    // order, as when a band is dragged leftwards. Here they span x 100 to 300 and y 50 to 60, so
    // points 0 and 2 lie on the side edges and all three on the top edge.
    EXPECT_EQ (g.pointsInRect (300.0, 60.0, 100.0, 50.0, points), (std::set<std::size_t> { 0, 1, 2 }));
    EXPECT_TRUE (g.pointsInRect (0.0, 0.0, 90.0, 100.0, points).empty());
}

TEST (AutomationCurveGeometry, AGroupMovesByOneOffsetStoppedAtTheFirstEdge)
{
    const auto g = lane();
    const std::vector<AutomationPoint> points { { 1.0, 0.5 }, { 5.0, 0.5 }, { 9.6, 0.5 } };
    // 100 points to the right ask for 1 s, but the last point at 9.6 s has only 0.4 s left before
    // the lane ends at 10 s. The whole group therefore moves by 0.4 s, which keeps the spacing
    // between its points.
    const auto moved = g.movedPoints (100.0, 0.0, { 0, 1, 2 }, points);
    ASSERT_EQ (moved.size(), 3u);
    EXPECT_NEAR (moved[0].second.time, 1.4, 1.0e-5);
    EXPECT_NEAR (moved[2].second.time, 10.0, 1.0e-5);
    // A negative y offset is a drag upwards and raises the value, which stops at the maximum of
    // the range.
    const auto up = g.movedPoints (0.0, -500.0, { 0 }, points);
    EXPECT_DOUBLE_EQ (up[0].second.value, 1.0);
    // The drag asks for -3 s, but the first point can only go back 1 s, so the second goes from 5
    // s to 4 s and not to 2 s.
    const auto left = g.movedPoints (-300.0, 0.0, { 0, 1 }, points);
    EXPECT_NEAR (left[0].second.time, 0.0, 1.0e-6);
    EXPECT_NEAR (left[1].second.time, 4.0, 1.0e-5);
    // Indices past the list are dropped.
    EXPECT_EQ (g.movedPoints (10.0, 0.0, { 7 }, points).size(), 0u);
}

TEST (AutomationCurveGeometry, ADoubleClickNearTheDrawnLineLandsOnIt)
{
    const auto g = lane();
    // A ramp from 0 at 2 s (y 96) to 1 at 4 s (y 4), flat before and after.
    const std::vector<AutomationPoint> ramp { { 2.0, 0.0 }, { 4.0, 1.0 } };
    const struct
    {
        const char* what;
        double x, y;
        std::vector<AutomationPoint> points;
        // The value at which an empty curve draws its flat line. With no points and no value there
        // is no line to land on; the ramp cases leave it out because their points define the line.
        std::optional<double> currentValue;
        // The point expected on the line, or nothing when the click is too far from it. The cases
        // place the limit between 5 and 9 points.
        std::optional<AutomationPoint> added;
    } cases[] = {
        { "on the flat line of an empty curve", 300.0, 50.0, {}, 0.5, AutomationPoint { 3.0, 0.5 } },
        { "5 points below the flat line, taken onto it", 300.0, 55.0, {}, 0.5, AutomationPoint { 3.0, 0.5 } },
        { "9 points off the flat line", 300.0, 59.0, {}, 0.5, std::nullopt },
        { "no line drawn at all", 300.0, 50.0, {}, std::nullopt, std::nullopt },
        { "on the flat start before the first point", 100.0, 94.0, ramp, std::nullopt, AutomationPoint { 1.0, 0.0 } },
        { "on the flat end after the last point", 900.0, 7.0, ramp, std::nullopt, AutomationPoint { 9.0, 1.0 } },
        // Halfway up the ramp (3 s, value 0.5, y 50), 4 points to its right:
        // the nearest place on the line is 4 / sqrt (1 + (200 / 92)^2) from
        // the click, up and right of it.
        { "beside the ramp", 304.0, 50.0, ramp, std::nullopt,
          AutomationPoint { 3.0 + 4.0 / (1.0 + std::pow (92.0 / 200.0, 2.0)) / 100.0,
                            0.5 + 4.0 * (92.0 / 200.0) / (1.0 + std::pow (92.0 / 200.0, 2.0)) / 92.0 } },
        { "away from the ramp", 300.0, 20.0, ramp, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto got = g.pointOnLine (c.x, c.y, c.points, c.currentValue);
        // This has to be an ASSERT: the lines below read c.added whenever got holds a point, which
        // is valid only if both agree. A failure here ends the test, so the remaining cases are
        // not run.
        ASSERT_EQ (got.has_value(), c.added.has_value()) << c.what;
        if (got)
        {
            EXPECT_NEAR (got->time, c.added->time, 1.0e-4) << c.what;
            EXPECT_NEAR (got->value, c.added->value, 1.0e-4) << c.what;
        }
    }
}

TEST (AutomationCurve, ParseTakesArraysOfAtLeastTimeAndValue)
{
    // Bad entries are skipped one by one without losing the rest. The third number of an entry is
    // ignored, [1, "x"] has no numeric value and [2] is too short, so two of the four entries
    // remain.
    EXPECT_EQ (AutomationCurve::parse (R"([[0.5, 0.25, 0], [1, "x"], [2], [3, 1, 1]])"),
               (std::vector<AutomationPoint> { { 0.5, 0.25 }, { 3.0, 1.0 } }));
    // Text that cannot be read gives the same empty list as a curve without points, so a caller
    // cannot tell them apart by the result. A number written as a string, as in the last case, is
    // not converted.
    for (const auto* bad : { "", "[]", "{}", "not json", "[1, 2]", R"([["1", 2]])" })
        EXPECT_TRUE (AutomationCurve::parse (bad).empty()) << bad;
}

TEST (AutomationCurve, CopiesAreRelativeToTheFirstPoint)
{
    const std::vector<AutomationPoint> points { { 0.0, 0.1 }, { 1.0, 0.2 }, { 2.0, 0.3 }, { 3.5, 0.4 } };
    // The first copied point, at 1.0 s, becomes time 0, and the one at 3.5 s becomes 2.5. Values
    // are kept as they are.
    EXPECT_EQ (AutomationCurve::copyRelative ({ 1, 3 }, points), (std::vector<AutomationPoint> { { 0.0, 0.2 }, { 2.5, 0.4 } }));
    EXPECT_TRUE (AutomationCurve::copyRelative ({}, points).empty());
    // An index past the list is skipped, which here leaves nothing to copy.
    EXPECT_TRUE (AutomationCurve::copyRelative ({ 9 }, points).empty());
}

TEST (AutomationCurve, SelectionFollowsThePointsAcrossAReload)
{
    const std::vector<AutomationPoint> selected { { 2.0, 0.3 }, { 4.0, 0.9 } };
    // A point was added in front, so both selected points moved up an index;
    // the engine gives the values back through single precision.
    const std::vector<AutomationPoint> reloaded { { 0.5, 0.1 }, { 1.0, 0.2 }, { 2.0, (double) 0.3f }, { 3.0, 0.5 }, { 4.0, (double) 0.9f } };
    // Points are matched by time and value, not by index, and with a tolerance: 0.3 and (double)
    // 0.3f are different doubles, so an exact comparison would lose the selection after each
    // reload.
    EXPECT_EQ (AutomationCurve::reselect (selected, reloaded), (std::set<std::size_t> { 2, 4 }));
    // A selected point that is gone drops out; two equal points match one each.
    EXPECT_EQ (AutomationCurve::reselect ({ { 2.0, 0.3 }, { 9.0, 0.1 } }, reloaded), (std::set<std::size_t> { 2 }));
    // Each reloaded point can be claimed once. Without that, both selected points would match
    // index 0 and the selection would shrink to one.
    EXPECT_EQ (AutomationCurve::reselect ({ { 1.0, 1.0 }, { 1.0, 1.0 } }, { { 1.0, 1.0 }, { 1.0, 1.0 } }), (std::set<std::size_t> { 0, 1 }));
}

TEST (AutomationCurve, GroupMovesThatCrossANeighbourAreRemovedAndAddedAgain)
{
    const std::vector<AutomationPoint> points { { 1.0, 0.1 }, { 2.0, 0.2 }, { 3.0, 0.3 } };
    // Each entry pairs an index with its new place. The times become 1.5, 2.5 and 3.0, so the
    // order is unchanged and plain moves are enough.
    const auto inPlace = AutomationCurve::planGroupMove (points, { { 0, { 1.5, 0.5 } }, { 1, { 2.5, 0.6 } } });
    EXPECT_EQ (inPlace.moves.size(), 2u);
    EXPECT_TRUE (inPlace.removals.empty());

    // At 2.5 s the first point would pass its neighbour at 2.0 s, so its index would no longer be
    // right. It is taken out and added at the new place instead.
    const auto crossing = AutomationCurve::planGroupMove (points, { { 0, { 2.5, 0.5 } } });
    EXPECT_TRUE (crossing.moves.empty());
    EXPECT_EQ (crossing.removals, (std::vector<std::size_t> { 0 }));
    EXPECT_EQ (crossing.additions, (std::vector<AutomationPoint> { { 2.5, 0.5 } }));

    const auto both = AutomationCurve::planGroupMove (points, { { 0, { 3.5, 0.5 } }, { 1, { 4.5, 0.6 } } });
    // The order matters when removals are applied one after another. Removing index 0 first would
    // shift the second point to index 0 and the third to index 1, and the next removal would take
    // the third, which was not moved.
    EXPECT_EQ (both.removals, (std::vector<std::size_t> { 1, 0 })); // highest index first
    EXPECT_EQ (both.additions.size(), 2u);
}

TEST (DropFileRules, OneRuleForEveryDropTargetWhateverTheCase)
{
    using K = DropFileRules::Kind;
    // Only the extension of the last path component decides. A "midi_" prefix neither makes a .wav
    // a MIDI file nor is needed for a .json, a folder named dir.wav lends nothing to the file in
    // it, and ".wav" alone is a name without an extension.
    struct Case
    {
        const char* name;
        K kind;
    } cases[] = {
        { "loop.wav", K::audio },
        { "LOOP.WAV", K::audio },
        { "a.Mp3", K::audio },
        { "a.aiff", K::audio },
        { "a.aac", K::audio },
        { "a.m4a", K::audio },
        { "a.FLAC", K::audio },
        { "song.mid", K::midiFile },
        { "song.MIDI", K::midiFile },
        { "midi_1234.json", K::midiDragFile },
        { "notes.JSON", K::midiDragFile },
        { "midi_take.wav", K::audio },
        { "a.ogg", K::unsupported },
        { "noextension", K::unsupported },
        { "/dir.wav/file", K::unsupported },
        { ".wav", K::unsupported },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DropFileRules::classify (c.name), c.kind) << c.name;
}

TEST (DropFileRules, MidiDragFileTolerance)
{
    // Of the four notes the second is dropped because its pitch is a string, and the fourth
    // because it has no duration or velocity. The unknown key "extra" does no harm.
    const auto read = DropFileRules::parseMidiDragFile (
        R"({"notes":[{"pitch":60.9,"startTime":0,"duration":0.5,"velocity":100.7},{"pitch":"62","startTime":1,"duration":1,"velocity":90},
                     {"pitch":200,"startTime":1.5,"duration":1,"velocity":-3},{"pitch":64,"startTime":2}],"clipLength":8,"extra":true})");
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->clipLength, 8.0);
    ASSERT_EQ (read->notes.size(), 2u);
    // Fractions are cut, not rounded: 60.9 gives 60 and the velocity of 100.7 gives 100.
    EXPECT_EQ (read->notes[0].pitch, 60);
    EXPECT_EQ (read->notes[0].velocity, 100);
    // Numbers out of range are brought into 0 to 127 and the note is kept, unlike one with a field
    // missing or of the wrong type.
    EXPECT_EQ (read->notes[1].pitch, 127);
    EXPECT_EQ (read->notes[1].velocity, 0);
    // The notes in the file carry no id, so the reader gives them one. rfind with position 0 tests
    // only the start of the string.
    EXPECT_TRUE (read->notes[0].id.rfind ("temp_", 0) == 0);

    // These faults reject the whole file: a top level that is not an object, a missing or mistyped
    // "notes" or "clipLength", or an entry in "notes" that is not an object. An object that lacks
    // fields, as in the next check, costs only that note.
    for (const auto* bad : { "[]", "not json", R"({"notes":[]})", R"({"clipLength":4})", R"({"notes":{},"clipLength":4})",
                             R"({"notes":[1],"clipLength":4})", R"({"notes":[],"clipLength":"4"})", R"({"notes":[],"clipLength":true})" })
        EXPECT_FALSE (DropFileRules::parseMidiDragFile (bad).has_value()) << bad;
    const auto none = DropFileRules::parseMidiDragFile (R"({"notes":[{"pitch":60}],"clipLength":4})");
    ASSERT_TRUE (none.has_value());
    EXPECT_TRUE (none->notes.empty());
}

TEST (DropFileRules, NotesFitTheClipLength)
{
    const std::vector<MidiNote> notes { { 60, 3.9, 1.0, 100 }, { 62, 4.0, 1.0, 100 }, { 64, 0.0, 2.0, 100 } };
    // The first note starts at 3.9 and is cut to the 0.1 left before 4.0. The second starts
    // exactly at the end and is dropped, so fitted[1] is the third note, untouched.
    const auto fitted = DropFileRules::fitToClipLength (notes, 4.0);
    ASSERT_EQ (fitted.size(), 2u);
    EXPECT_NEAR (fitted[0].duration, 0.1, 1.0e-9);
    EXPECT_EQ (fitted[1].duration, 2.0);
    // A length of 0 means no limit here; taken literally it would drop every note.
    EXPECT_EQ (DropFileRules::fitToClipLength (notes, 0.0).size(), 3u);
}

TEST (TransportRules, CountInEntriesCountTheirBeats)
{
    EXPECT_EQ (TransportRules::countInLabel (0), "None");
    EXPECT_EQ (TransportRules::countInLabel (1), "1 beat");
    EXPECT_EQ (TransportRules::countInLabel (2), "2 beats");
    EXPECT_EQ (TransportRules::countInLabel (4), "4 beats");
}

TEST (TransportRules, TempoEntry)
{
    // The accepted range is above 0 and up to 300 inclusive. White space around the number is
    // ignored, but the number must be the whole text, and "nan" and "inf" are refused although
    // common float parsers accept them.
    struct Case
    {
        const char* text;
        std::optional<float> tempo;
    } cases[] = {
        { "128", 128.0f },
        { " 128 \n", 128.0f },
        { "300", 300.0f },
        { "300.1", std::nullopt },
        { "0", std::nullopt },
        { "-5", std::nullopt },
        { "128 BPM", std::nullopt },
        { "", std::nullopt },
        { "99.5", 99.5f },
        { "nan", std::nullopt },
        { "inf", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TransportRules::parseTempo (c.text), c.tempo) << c.text;
    // The readout carries a unit, which the entry rule above refuses, so the two are not inverses.
    EXPECT_EQ (TransportRules::tempoText (128.0f), "128.0 BPM");
}

TEST (TransportRules, TimeSignatureEntry)
{
    using Sig = std::optional<std::pair<int, int>>;
    // The text is split at the slashes and parts that are not whole numbers are ignored; exactly
    // two numbers must remain. So "4//4" and "4/x/4" pass, while "4/4/4" has three and "4" has
    // one. After that the range is checked, which refuses 33 beats and a lower number of 0.
    struct Case
    {
        const char* text;
        Sig sig;
    } cases[] = {
        { "6/8", std::pair { 6, 8 } },
        { "6 / 8", std::pair { 6, 8 } },
        { "4//4", std::pair { 4, 4 } },
        { "4/x/4", std::pair { 4, 4 } },
        { "+3/4", std::pair { 3, 4 } },
        { "4/4/4", std::nullopt },
        { "33/4", std::nullopt },
        { "4/0", std::nullopt },
        { "4", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TransportRules::parseTimeSignature (c.text), c.sig) << c.text;
    // This one must give a usable count for whatever text it gets: 0 is raised to 1, and an upper
    // part that is no number falls back to 4. The lower number does not scale the result.
    EXPECT_EQ (TransportRules::beatsPerBar ("7/8"), 7);
    EXPECT_EQ (TransportRules::beatsPerBar ("0/4"), 1);
    EXPECT_EQ (TransportRules::beatsPerBar ("x/4"), 4);
    EXPECT_EQ (TransportRules::beatsPerBar (""), 4);
}

TEST (TransportRules, TimeReadout)
{
    // Minutes are not carried into hours, so 3725.5 s reads 62:05.50. Rounding has to come before
    // the split into minutes and seconds, or 59.999 would read 0:60.00 instead of 1:00.00. A
    // negative time is formatted by its size with the sign in front.
    struct Case
    {
        float t;
        const char* text;
    } cases[] = { { 0.0f, "0:00.00" }, { 75.25f, "1:15.25" }, { 3725.5f, "62:05.50" }, { NAN, "0:00.00" },
                  // Rounded, not cut: times that a float holds just below their hundredth.
                  { 2.37f, "0:02.37" },
                  { 0.29f, "0:00.29" },
                  { 1.236f, "0:01.24" },
                  { 59.999f, "1:00.00" },
                  { -1.5f, "-0:01.50" } };
    for (const auto& c : cases)
        EXPECT_EQ (TransportRules::timeText (c.t), c.text);
}

TEST (TransportRules, PositionEntryThroughTheTimeSignatureAndTempo)
{
    using P = TransportRules::Position;
    // Bars and beats count from 1, so bar 3 beat 1 is 8 beats in, and at 120 BPM that is 4 s.
    EXPECT_FLOAT_EQ (TransportRules::secondsFor (P { 3, 1, 0 }, MusicalTimeMap::uniform (120.0, 4)), 4.0f);
    // The third part counts quarters of a beat from 0: 4 bars of 3 beats, 1 beat and 3 quarters
    // make 13.75 beats.
    EXPECT_NEAR (TransportRules::secondsFor (P { 5, 2, 3 }, MusicalTimeMap::uniform (90.0, 3)), 13.75 * 60.0 / 90.0, 1.0e-4);
    EXPECT_FLOAT_EQ (TransportRules::secondsFor (P { 1, 2, 0 }, MusicalTimeMap::uniform (120.0, 7)), 0.5f);
    // A tempo of 0 is treated as 1 BPM, so one beat takes 60 s and nothing is divided by zero.
    EXPECT_FLOAT_EQ (TransportRules::secondsFor (P { 1, 2, 0 }, MusicalTimeMap::uniform (0.0, 4)), 60.0f);
    // The beat is limited by the beats per bar and the last part to 0 to 3; each part is limited
    // by itself, with no carry into the next bar.
    EXPECT_EQ (TransportRules::clamped (P { 0, 9, 4 }, 4), (P { 1, 4, 3 }));
    EXPECT_EQ (TransportRules::clamped (P { -3, 0, -1 }, 4), (P { 1, 1, 0 }));
    // And back: the position a time falls in.
    EXPECT_EQ (TransportRules::positionAt (4.0, MusicalTimeMap::uniform (120.0, 4)), (P { 3, 1, 0 }));
    // 3 s at 120 BPM are 6 beats: one full bar of 4 and two more, which is beat 3 of bar 2.
    EXPECT_EQ (TransportRules::positionAt (3.0, MusicalTimeMap::uniform (120.0, 4)), (P { 2, 3, 0 }));
    // This time has no exact binary form. Cutting a result just under 13.75 beats would give part
    // 2, so the way back has to absorb the rounding error.
    EXPECT_EQ (TransportRules::positionAt (13.75 * 60.0 / 90.0, MusicalTimeMap::uniform (90.0, 3)), (P { 5, 2, 3 }));
    EXPECT_EQ (TransportRules::positionAt (0.0, MusicalTimeMap::uniform (120.0, 4)), (P { 1, 1, 0 }));
    EXPECT_EQ (TransportRules::positionAt (-1.0, MusicalTimeMap::uniform (120.0, 4)), (P { 1, 1, 0 }));
    EXPECT_EQ (TransportRules::positionAt (NAN, MusicalTimeMap::uniform (120.0, 4)), (P { 1, 1, 0 }));
    // Text that is not one whole number leaves the shown value in place. A negative number is
    // returned as typed, since limiting the range is the work of clamped().
    struct Case
    {
        const char* typed;
        std::int64_t shown, value;
    } cases[] = { { "5", 1, 5 }, { " 5\n", 1, 5 }, { "", 3, 3 }, { "1.5", 3, 3 }, { "abc", 3, 3 }, { "5.2.1", 3, 3 }, { "-2", 3, -2 } };
    for (const auto& c : cases)
        EXPECT_EQ (TransportRules::partValue (c.typed, c.shown), c.value) << c.typed;
}

TEST (HeaderReadouts, VolumeInDbFromTheFaderLawAndPanAsPlusMinus50)
{
    EXPECT_EQ (HeaderReadouts::volumeText (0.0f), "-100.0");
    EXPECT_EQ (HeaderReadouts::volumeText (1.0f), "6.0");
    char expected[32];
    // The expected text comes from the fader law itself, so the test checks that the readout
    // follows the law without fixing a number for this position.
    std::snprintf (expected, sizeof (expected), "%.1f", (double) levelDbForFaderPosition (0.37f));
    EXPECT_EQ (HeaderReadouts::volumeText (0.37f), expected);
    EXPECT_EQ (HeaderReadouts::volumeText ((float) std::exp (-0.3)), "0.0");
    // The default position reads 0 dB, and so does a position a float's
    // hair under it: never "-0.0".
    EXPECT_EQ (HeaderReadouts::volumeText (defaultFaderPosition), "0.0");
    // Formatting a tiny negative level with one decimal would keep its sign, so the zero needs its
    // own treatment. The next check shows that a level that rounds to -0.1 keeps its minus.
    EXPECT_EQ (HeaderReadouts::volumeText (std::nextafter (defaultFaderPosition, 0.0f)), "0.0");
    EXPECT_EQ (HeaderReadouts::volumeText (0.7370f), "-0.1");
    EXPECT_EQ (HeaderReadouts::panText (0.0f), "0");
    // 0.005 * 50 is 0.25, which rounds to 0 and so shows no side marker.
    EXPECT_EQ (HeaderReadouts::panText (0.005f), "0");
    // The space after the marker also ends the last hex escape; without it the digits 15 would be
    // read as part of that escape.
    EXPECT_EQ (HeaderReadouts::panText (0.3f), "\xe2\x96\xb6 15");
    EXPECT_EQ (HeaderReadouts::panText (-0.5f), "\xe2\x97\x80 -25");
    // Volume follows y, upwards is louder, and 100 points cover the full range: 50 points up add
    // 0.5, and 10 points down take off 0.1.
    EXPECT_EQ (HeaderReadouts::draggedVolume (0.5f, 200.0, 150.0), 1.0f);
    EXPECT_FLOAT_EQ (HeaderReadouts::draggedVolume (0.5f, 200.0, 210.0), 0.4f);
    EXPECT_EQ (HeaderReadouts::draggedVolume (0.5f, 200.0, 900.0), 0.0f);
    // Pan follows x at 100 points per 1.0, so going from -1 to 1 takes 200 points.
    EXPECT_FLOAT_EQ (HeaderReadouts::draggedPan (0.0f, 100.0, 150.0), 0.5f);
    EXPECT_EQ (HeaderReadouts::draggedPan (0.0f, 100.0, -500.0), -1.0f);
    // A header's meter shows the mixer's bars: one law from dB to bar for
    // every meter, the master's included.
    EXPECT_EQ (meterPolling::displayLevel (-100.0f), 0.0f);
    EXPECT_EQ (meterPolling::displayLevel (6.0f), 1.0f);
    // Levels above 6 dB keep the bar full, and NaN leaves it empty, so a bad reading cannot draw
    // outside the meter.
    EXPECT_EQ (meterPolling::displayLevel (20.0f), 1.0f);
    EXPECT_EQ (meterPolling::displayLevel (NAN), 0.0f);
}

#include "Utils/Reactive/ManualScheduler.h"
#include "Layout/Transport/StopButtonClicks.h"

TEST (StopButtonClicks, AClickReturnsToZeroADoubleClickToTheStartMarker)
{
    // Time moves only through advance(), so the double click delay is tested without waiting. The
    // queue and the list are declared before clicks, which refers to both, and so outlive it.
    ManualScheduler queue;
    std::vector<std::optional<float>> stops;
    // Records each stop request in order: nullopt stops at the start marker, and 0.0f goes to
    // zero.
    StopButtonClicks clicks (queue, [&stops] (std::optional<float> t) { stops.push_back (t); });

    clicks.click();
    EXPECT_EQ (stops, (std::vector<std::optional<float>> { std::nullopt })); // stopped at once, at the start marker
    // No second click came within 0.3 s, so the click counts as single and the return to zero
    // follows as a second request.
    queue.advance (0.3);
    EXPECT_EQ (stops, (std::vector<std::optional<float>> { std::nullopt, 0.0f }));

    stops.clear();
    clicks.click();
    queue.advance (0.1);
    // The second click comes after 0.1 s, while the return to zero is still waiting, and cancels
    // it. Advancing a full second afterwards proves that nothing is left in the queue.
    clicks.click();
    queue.advance (1.0);
    // The double click never went to zero: the start marker stays where it was.
    EXPECT_EQ (stops, (std::vector<std::optional<float>> { std::nullopt, std::nullopt }));

    // A third click after the double click starts over.
    stops.clear();
    // If the click count were not reset after a double click, this click would not schedule its
    // own return to zero.
    clicks.click();
    queue.advance (0.3);
    EXPECT_EQ (stops.back(), std::optional<float> (0.0f));
}
