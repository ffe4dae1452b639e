#include "Views/Utils/AppLookAndFeel.h"
#include "Views/Utils/Theme.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
float luminance (juce::Colour c)
{
    return 0.2126f * c.getFloatRed() + 0.7152f * c.getFloatGreen() + 0.0722f * c.getFloatBlue();
}

// How far the most distinct pixel of a part of an image lies from a
// colour in luminance (0..1): what the drawn text stands out by.
float contrast (const juce::Image& image, juce::Rectangle<int> area, juce::Colour base)
{
    float best = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = std::max (best, std::abs (luminance (image.getPixelAt (x, y)) - luminance (base)));
    return best;
}
} // namespace

// A file chooser's rows on the dark list: the size and the date read as
// clearly as a secondary label (JUCE draws them in a fixed dark grey, all
// but invisible there), on a plain row and on the highlight.
TEST (AppLookAndFeel, FileRowsShowTheSizeAndDateReadablyOnTheDarkList)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    AppLookAndFeel look;
    juce::TimeSliceThread thread ("file list");
    juce::DirectoryContentsList contents (nullptr, thread);
    juce::FileListComponent list (contents);
    const int width = 600, height = 22;
    const auto background = look.findColour (juce::ListBox::backgroundColourId);
    for (const bool selected : { false, true })
    {
        juce::Image row (juce::Image::RGB, width, height, true);
        {
            juce::Graphics g (row);
            g.fillAll (background);
            look.drawFileBrowserRow (g, width, height, juce::File(), "Take 1.wav", nullptr, "1.2 KB", "18 Dec 2026 02:53", false, selected, 0, list);
        }
        const auto base = selected ? look.findColour (juce::DirectoryContentsDisplayComponent::highlightColourId) : background;
        // The right two fifths of the text: the size and the date columns.
        const juce::Rectangle<int> details (width - (width - height - 10) * 2 / 5 - 4, 0, (width - height - 10) * 2 / 5, height);
        const auto shown = contrast (row, details, base);
        EXPECT_GT (shown, 0.3f) << (selected ? "selected" : "plain") << ": the details stand out by " << shown;
        EXPECT_GT (contrast (row, { height + 6, 0, 80, height }, base), 0.45f) << "the name in white";
    }
}

// A menu row with a colour of its own ("Delete Track" in red) shows it
// plainly and under the pointer alike: a menu opened at the pointer has its
// first row highlighted at once. Rows without one keep the highlight.
TEST (AppLookAndFeel, AMenuRowKeepsItsOwnColourWhenHighlighted)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    AppLookAndFeel look;
    const juce::Colour red (0xffff453a);
    struct Case
    {
        bool highlighted;
        const juce::Colour* colour;
        const char* what;
    };
    const Case cases[] { { false, &red, "plain red row" }, { true, &red, "highlighted red row" }, { true, nullptr, "highlighted plain row" } };
    for (const auto& c : cases)
    {
        juce::Image row (juce::Image::RGB, 200, 24, true);
        {
            juce::Graphics g (row);
            g.fillAll (look.findColour (juce::PopupMenu::backgroundColourId));
            look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, c.highlighted, false, false, "Delete Track", {}, nullptr, c.colour);
        }
        // The reddest pixel of the row: the text, or the highlight behind it.
        float reddest = 0.0f;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 200; ++x)
            {
                const auto p = row.getPixelAt (x, y);
                reddest = std::max (reddest, p.getFloatRed() - std::max (p.getFloatGreen(), p.getFloatBlue()));
            }
        if (c.colour != nullptr)
            EXPECT_GT (reddest, 0.5f) << c.what;
        else
            EXPECT_LT (reddest, 0.2f) << c.what;
    }
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), theme::colours::accent) << "the highlight of other rows stays";
}
