/*
 * Checks where a tooltip of 140 by 32 is placed around an anchor on a 1000 by 800 screen.
 */
#include "Views/Utils/InstantHelp.h"

#include <gtest/gtest.h>

using namespace korimbale;

TEST (InstantTooltipPlacement, BelowTheAnchorFlippedAboveAtTheBottomAndKeptInsideAtTheSides)
{
    const juce::Rectangle<int> screen (0, 0, 1000, 800);
    const juce::Point<int> size (140, 32);
    struct Case
    {
        juce::Rectangle<int> anchor;
        juce::Point<int> expected;
        const char* what;
    };
    const Case cases[] = {
        { { 400, 100, 100, 20 }, { 380, 126 }, "centred, 6 below" },
        { { 400, 770, 100, 20 }, { 380, 732 }, "near the bottom: 6 above" },
        { { 0, 100, 20, 20 }, { 6, 126 }, "near the left edge: 6 inside" },
        { { 980, 100, 20, 20 }, { 854, 126 }, "near the right edge: 6 inside" },
    };
    // Centred means 450 - 70 = 380. Near the bottom, 790 + 6 + 32 passes 800, so y becomes 770 - 6
    // - 32 = 732. On the right, x stops at 1000 - 140 - 6 = 854.
    for (const auto& c : cases)
        EXPECT_EQ (instantTooltipPosition (c.anchor, size, screen), c.expected) << c.what;
    EXPECT_EQ (instantTooltipPosition ({ 400, 100, 10, 10 }, { 1100, 32 }, screen).x, 1000 - 1100 - 6) << "too wide: the right edge wins";
}
