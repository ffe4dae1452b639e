// Quantisation grids: choosing one by name, and pulling beats onto it.

#include "daw/model/QuantisationType.h"

#include <gtest/gtest.h>

namespace daw::test
{
namespace
{

TEST (ModelQuantisation, TypeIsChosenByDigitsAndSlashFromTheCoarsestGrid)
{
    struct Case
    {
        const char* text;
        const char* type;
    };
    // The rows show that words around the digits and slash don't matter, that "1/4" comes back
    // under its full name, and that a grid not on offer, such as 1/5, turns quantisation off and
    // doesn't pick a neighbour.
    const Case cases[] = {
        { "1 beat", "1 beat" },
        { "1/2 beat", "1/2 beat" },
        { "1/4", "1/4 beat" },
        { "quarter 1/8", "1/8 beat" },
        { "1/9 beat", "1/9 beat" },
        { "1/64 beat", "1/64 beat" },
        { "1/5 beat", "(none)" },
        { "", "(none)" },
        { "beat", "(none)" },
        { "(none)", "(none)" },
        { "2 beats", "(none)" },
    };

    for (const auto& c : cases)
    {
        // A new object per row, so a text that matches nothing can't pass on the previous row's
        // type.
        QuantisationType q;
        q.setType (c.text);
        EXPECT_EQ (q.getType(), c.type) << c.text;
        EXPECT_EQ (q.isEnabled(), juce::String (c.type) != "(none)") << c.text;
    }

    EXPECT_EQ (QuantisationType::getTypeNames().size(), 13);
}

TEST (ModelQuantisation, RoundingMovesByTheProportion)
{
    struct Case
    {
        const char* type;
        float proportion;
        double beat, nearest, up;
    };
    // With a proportion of 0.5, beat 1.1 goes half way to its line: towards 1.0 gives 1.05, and up
    // towards 1.25 gives 1.175. Up means later in time, not away from zero, so -0.3 goes up to
    // 0.0.
    const Case cases[] = {
        { "1/4 beat", 1.0f, 1.1, 1.0, 1.25 },
        { "1/4 beat", 1.0f, 1.2, 1.25, 1.25 },
        { "1/4 beat", 1.0f, 1.25, 1.25, 1.25 }, // on a line: stays
        { "1/4 beat", 0.5f, 1.1, 1.05, 1.175 },
        { "1/4 beat", 0.0f, 1.1, 1.1, 1.1 },
        { "1 beat", 1.0f, 2.5, 3.0, 3.0 }, // halves go up
        { "1/3 beat", 1.0f, 0.3, 1.0 / 3.0, 1.0 / 3.0 },
        { "1/2 beat", 1.0f, -0.3, -0.5, 0.0 },
        { "(none)", 1.0f, 1.1, 1.1, 1.1 },
    };

    for (const auto& c : cases)
    {
        QuantisationType q;
        q.setType (c.type);
        q.setProportion (c.proportion);
        // A tolerance, because a third of a beat has no exact double.
        EXPECT_NEAR (q.roundBeatToNearest (BeatPosition::fromBeats (c.beat)).inBeats(), c.nearest, 1e-12) << c.type << " " << c.beat;
        EXPECT_NEAR (q.roundBeatUp (BeatPosition::fromBeats (c.beat)).inBeats(), c.up, 1e-12) << c.type << " " << c.beat;
    }

    QuantisationType q;
    q.setProportion (7.0f);
    EXPECT_EQ (q.getProportion(), 1.0f);
    // NaN compares false with both ends of a range, so a plain clamp would let it through. Zero is
    // expected, which leaves beats where they are.
    q.setProportion (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (q.getProportion(), 0.0f);
}

} // namespace
} // namespace daw::test
