// The channel strip's geometry: the dB readout and the scale come from the
// one fader law, so a label stands where the engine applies its level.
#include "Layout/Mixer/ChannelStripLayout.h"
#include "Utils/FaderLaw.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST (ChannelStripLayout, AShortStripShowsTheScaleLabelsThatDoNotOverlap)
{
    constexpr float labelHeight = 12.0f;
    const auto& all = scaleTicks();
    // Meter areas of the mixer page down to the docked mixer's short strips.
    for (const auto areaHeight : { 400.0f, 240.0f, 120.0f, 70.0f, 45.0f })
    {
        SCOPED_TRACE (areaHeight);
        const auto travel = FaderTravel::forMeterArea (areaHeight);
        const auto shown = legibleScaleTicks (travel, labelHeight);
        ASSERT_FALSE (shown.empty());
        EXPECT_STREQ (shown.back().label, all.back().label) << "the bottom of the scale always reads";
        // Unity reads wherever it stands a label's height above the bottom.
        const bool unityFits = travel.yForLevelDb (-100.0f) - travel.yForLevelDb (0.0f) >= labelHeight;
        EXPECT_EQ (std::any_of (shown.begin(), shown.end(), [] (const ScaleTick& t) { return t.levelDb == 0.0f; }), unityFits);
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_GE (travel.yForLevelDb (shown[i].levelDb) - travel.yForLevelDb (shown[i - 1].levelDb), labelHeight)
                << shown[i - 1].label << " and " << shown[i].label << " overlap";
        // Only a label that would stand on a shown one is left out.
        for (const auto& tick : all)
        {
            const auto y = travel.yForLevelDb (tick.levelDb);
            const bool isShown = std::any_of (shown.begin(), shown.end(), [&] (const ScaleTick& t) { return t.levelDb == tick.levelDb; });
            const bool collides = std::any_of (shown.begin(), shown.end(), [&] (const ScaleTick& t) {
                return t.levelDb != tick.levelDb && std::abs (travel.yForLevelDb (t.levelDb) - y) < labelHeight;
            });
            EXPECT_NE (isShown, collides) << tick.label;
        }
    }
    EXPECT_EQ (legibleScaleTicks (FaderTravel::forMeterArea (400.0f), labelHeight).size(), all.size()) << "a tall strip shows the whole scale";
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

TEST (ChannelStripLayout, ADraggedStripLandsOnTheStripItIsOverWithinTheList)
{
    const auto pitch = stripPitch;
    struct Case
    {
        int dragged;
        float translation;
        int count, over, target;
    };
    for (const auto& c : { Case { 2, 1.5f * pitch, 4, 3, 3 },   // one and a half strips right
                           Case { 2, 1.5f * pitch, 3, 3, 2 },   // past the last of three: no move
                           Case { 1, -3.0f * pitch, 5, -2, 0 }, // far left: the first place
                           Case { 1, 0.4f * pitch, 5, 1, 1 },   // less than a strip: stays
                           Case { 1, -0.6f * pitch, 5, 0, 0 },  // any way left: the strip before
                           Case { 0, 9.0f * pitch, 3, 9, 2 },   // far right: the last place
                           Case { 4, 0.0f, 3, 4, 4 } })         // the list shrank under the drag: nothing moves
    {
        SCOPED_TRACE (testing::Message() << c.dragged << " by " << c.translation << " of " << c.count);
        EXPECT_EQ (stripDropIndex (c.dragged, c.translation), c.over);
        EXPECT_EQ (stripReorderTarget (c.dragged, c.translation, c.count), c.target);
    }
}

TEST (ChannelStripLayout, ADraggedPluginTargetsTheSlotItReachesWithinTheChain)
{
    struct Case
    {
        int dragged;
        float translation;
        int count;
        std::optional<int> target;
    };
    for (const auto& c : { Case { 0, 29.0f, 3, std::nullopt }, // less than one pitch down stays
                           Case { 0, 30.0f, 3, 1 },
                           Case { 1, -1.0f, 3, 0 },              // any move up is the slot above
                           Case { 0, -40.0f, 3, std::nullopt },  // none above the first
                           Case { 0, 500.0f, 3, 2 },             // past the last: the last
                           Case { 2, -500.0f, 3, 0 },            // past the first: the first
                           Case { 0, 90.0f, 1, std::nullopt } }) // a chain of one never moves
    {
        SCOPED_TRACE (testing::Message() << c.dragged << " by " << c.translation << " of " << c.count);
        EXPECT_EQ (pluginDropIndex (c.dragged, c.translation, c.count, 30.0f), c.target);
    }
    EXPECT_EQ (pluginDropIndex (0, 22.0f, 2, 22.0f), 1) << "the header's slots are 22 points apart";
    EXPECT_EQ (pluginDropIndex (0, std::nanf (""), 2, 22.0f), std::nullopt);
}

TEST (ChannelStripLayout, AStripStacksItsPartsAndItsVolumeSectionHoldsTheMetersOnTheFadersTravel)
{
    // 94 by 600, the page open: name, plug-ins, routing, pan, volume section, type row, colour bar.
    const auto f = stripFrames (94, 600, true, true);
    EXPECT_EQ (f.name, (Frame { 0, 0, 94, 20 }));
    EXPECT_EQ (f.colourBar, (Frame { 4, 594, 86, 6 }));
    EXPECT_EQ (f.typeRow, (Frame { 6, 572, 82, 14 }));
    EXPECT_EQ (f.volumeSection, (Frame { 0, 174, 94, 390 })) << "what is left less the pan row and 120 for the rest";
    EXPECT_EQ (f.panSlider, (Frame { 18, 151, 58, 14 }));
    EXPECT_EQ (f.io, (Frame { 0, 88, 94, 52 }));
    EXPECT_EQ (f.plugins, (Frame { 0, 28, 94, 60 }));
    // The docked mixer: no plug-ins nor menus; the volume section within 120 and 400.
    const auto docked = stripFrames (94, 300, false, true);
    EXPECT_EQ (docked.plugins, Frame {});
    EXPECT_EQ (docked.io, Frame {});
    EXPECT_EQ (docked.volumeSection.height, 120);
    EXPECT_EQ (stripFrames (94, 2000, true, false).volumeSection.height, 400);

    // A volume section 240 high: the bars span the fader's travel (20 to 220), where the scale's ticks stand.
    const auto v = volumeFrames (94, 240);
    EXPECT_TRUE (v.showsMeters);
    EXPECT_EQ (v.meterArea, (Frame { 48, 0, 46, 240 }));
    EXPECT_EQ (v.meters, (Frame { 54, 20, 20, 200 }));
    EXPECT_EQ (v.fader, (Frame { 24, 0, 56, 240 }));
    EXPECT_EQ (v.buttons, (Frame { 14, 184, 16, 56 }));
    const auto travel = FaderTravel::forMeterArea ((float) v.meterArea.height);
    EXPECT_EQ ((int) travel.top, v.meters.y);
    EXPECT_EQ ((int) travel.height, v.meters.height);
    EXPECT_FALSE (volumeFrames (94, 16).showsMeters) << "16 points or less: no meters";

    const auto mono = meterBars (200, true), stereo = meterBars (200, false);
    EXPECT_FALSE (mono.stereo);
    EXPECT_EQ (mono.left, (Frame { 0, 0, 6, 200 }));
    EXPECT_EQ (stereo.right, (Frame { 8, 0, 6, 200 }));

    // A row of three strips in a page 1600 wide: a pitch apart, then the drop area.
    const auto row = stripRowFrames (3, 1600, 500, 30);
    ASSERT_EQ (row.strips.size(), 3u);
    EXPECT_EQ (row.strips[2], (Frame { 6 + 2 * 97, 4, 94, 492 }));
    EXPECT_EQ (row.dropArea, (Frame { 6 + 3 * 97, 4, 500, 492 }));
    EXPECT_EQ (row.rowWidth, 1600);
    EXPECT_EQ (stripRowFrames (20, 1600, 500, 30).rowWidth, 6 + 20 * 97 + 506) << "wider than the page: it scrolls";
    EXPECT_FALSE (stripRowFrames (0, 1600, 500, 30).showsDropArea);
}
