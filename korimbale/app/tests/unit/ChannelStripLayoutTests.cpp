// The channel strip's geometry: the dB readout and the scale come from the
// one fader law, so a label stands where the engine applies its level.
#include "Layout/Mixer/ChannelStripLayout.h"
#include "Utils/FaderLaw.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korimbale;
using namespace korimbale::mixerLayout;

TEST (ChannelStripLayout, TheReadoutIsTheFaderLawsLevel)
{
    struct Case
    {
        float position;
        const char* readout;
    };
    for (const auto& c : { Case { 0.0f, "-100.0" }, Case { -0.5f, "-100.0" }, Case { defaultFaderPosition, "0.0" }, Case { 1.0f, "6.0" },
                           Case { std::exp (-0.6f), "-6.0" }, Case { 0.5f, "-7.9" } })
        EXPECT_EQ (levelReadout (c.position), c.readout) << c.position;
    EXPECT_EQ (positionValue (0.5f), "0.500000");
    EXPECT_EQ (positionValue (defaultFaderPosition), "0.740818");
}

TEST (ChannelStripLayout, ScaleTicksStandWhereTheLawPutsTheirLevels)
{
    const auto travel = FaderTravel::forMeterArea (240.0f);
    EXPECT_FLOAT_EQ (travel.top, 20.0f);
    EXPECT_FLOAT_EQ (travel.height, 200.0f);
    const auto& ticks = scaleTicks();
    ASSERT_EQ (ticks.size(), 7u);
    EXPECT_STREQ (ticks.front().label, "+6");
    EXPECT_FLOAT_EQ (travel.yForLevelDb (6.0f), 20.0f) << "+6 dB at the top of the travel";
    EXPECT_FLOAT_EQ (travel.yForLevelDb (-100.0f), 220.0f) << "-inf at the bottom";
    // Unity where the engine's fader applies 0 dB.
    EXPECT_NEAR (travel.yForLevelDb (0.0f), 20.0f + 200.0f * (1.0f - defaultFaderPosition), 1e-3f);
    for (std::size_t i = 1; i < ticks.size(); ++i)
    {
        EXPECT_GT (travel.yForLevelDb (ticks[i].levelDb), travel.yForLevelDb (ticks[i - 1].levelDb)) << ticks[i].label;
        // A knob on the tick's y reads the tick's level.
        const auto p = travel.positionForY (travel.yForLevelDb (ticks[i].levelDb));
        if (ticks[i].levelDb > -100.0f)
            EXPECT_NEAR (levelDbForFaderPosition (p), ticks[i].levelDb, 1e-3f) << ticks[i].label;
    }
}

TEST (ChannelStripLayout, TheFaderClampsToItsTravel)
{
    const auto travel = FaderTravel::forMeterArea (240.0f);
    EXPECT_FLOAT_EQ (travel.positionForY (10.0f), 1.0f);
    EXPECT_FLOAT_EQ (travel.positionForY (300.0f), 0.0f);
    EXPECT_FLOAT_EQ (travel.positionForY (120.0f), 0.5f);
    EXPECT_FLOAT_EQ (travel.yForPosition (0.75f), 70.0f);
    EXPECT_FLOAT_EQ (FaderTravel::forMeterArea (30.0f).height, 0.0f);
    EXPECT_FLOAT_EQ (FaderTravel::forMeterArea (30.0f).positionForY (25.0f), 0.0f) << "no travel, nothing to move";
}

TEST (ChannelStripLayout, PanFollowsThePointerAndLinkedFadersClamp)
{
    EXPECT_EQ (panForX (150.0f, 200.0f), std::optional<float> (0.5f));
    EXPECT_EQ (panForX (100.0f, 200.0f), std::optional<float> (0.0f));
    EXPECT_EQ (panForX (260.0f, 200.0f), std::optional<float> (1.0f));
    EXPECT_EQ (panForX (-10.0f, 200.0f), std::optional<float> (-1.0f));
    EXPECT_EQ (panForX (5.0f, 0.0f), std::nullopt);
    EXPECT_NEAR (linkedFaderPosition (0.2f, 0.5f, 0.6f), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ (linkedFaderPosition (0.95f, 0.5f, 0.6f), 1.0f);
    EXPECT_FLOAT_EQ (linkedFaderPosition (0.05f, 0.5f, 0.3f), 0.0f);
}
