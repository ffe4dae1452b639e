// The piano roll's own rectangle layer against JUCE's renderer: the same
// rectangles, drawn by each onto the same background, give the same pixels;
// stacked velocity bars give what drawing every bar one by one gives.
#include "Views/PianoRoll/PixelLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

using namespace korimbale;

namespace
{
const auto background = juce::Colour (0xff1e1e1e);

/** The largest difference of one colour channel between two images. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs ((int) p.getRed() - (int) q.getRed()), std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                std::abs ((int) p.getBlue() - (int) q.getBlue()) });
        }
    return worst;
}

struct Rect
{
    juce::Rectangle<float> area;
    juce::Colour colour;
    float outline; // 0: filled
};

/** JUCE drawing the rectangles on whole pixels, one call each. */
juce::Image byRenderer (const std::vector<Rect>& rects, int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, false);
    juce::Graphics g (image);
    g.fillAll (background);
    for (const auto& r : rects)
    {
        g.setColour (r.colour);
        const auto pixels = r.area.toNearestIntEdges();
        if (r.outline > 0.0f)
            g.drawRect (pixels, (int) r.outline);
        else
            g.fillRect (pixels);
    }
    return image;
}

/** The layer drawing the same, opaque or transparent over the background. */
juce::Image byLayer (const std::vector<Rect>& rects, int w, int h, bool opaque)
{
    PixelLayer layer;
    layer.begin (w, h, 1.0f, opaque ? std::optional<juce::Colour> (background) : std::nullopt);
    for (const auto& r : rects)
        if (r.outline > 0.0f)
            layer.outline (r.area, r.outline, r.colour);
        else
            layer.fill (r.area, r.colour);
    juce::Image image (juce::Image::RGB, w, h, false);
    juce::Graphics g (image);
    g.fillAll (background);
    layer.drawOnto (g);
    return image;
}
} // namespace

TEST (PixelLayer, OverlappingRectanglesLookAsTheRendererDrawsThem)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> pos (-20.0f, 200.0f), size (2.0f, 60.0f);
    std::uniform_int_distribution<int> channel (0, 255);
    std::vector<Rect> rects;
    for (int i = 0; i < 300; ++i)
        rects.push_back ({ { pos (random), pos (random), size (random), size (random) },
                           juce::Colour ((juce::uint8) channel (random), (juce::uint8) channel (random), (juce::uint8) channel (random),
                                         (juce::uint8) channel (random)),
                           i % 5 == 0 ? (float) (1 + i % 2) : 0.0f });
    // Rectangles of two points and more (the layer gives a thinner one a
    // pixel, the renderer nothing), their edges rounded the same way by
    // both; opaque and translucent, outlined and filled, partly outside.
    const auto expected = byRenderer (rects, 180, 160);
    EXPECT_LE (largestDifference (byLayer (rects, 180, 160, true), expected), 2);
    EXPECT_LE (largestDifference (byLayer (rects, 180, 160, false), expected), 2);
}

TEST (PixelLayer, StackedBarsLookAsEveryBarDrawnOverTheLast)
{
    const auto colour = juce::Colour (0xff4aa3df);
    struct Case
    {
        const char* what;
        std::vector<std::array<int, 3>> bars; // left, width, top
    };
    const Case cases[] = {
        { "apart", { { 2, 10, 30 }, { 20, 10, 50 } } },
        { "two overlapping", { { 2, 10, 30 }, { 6, 10, 50 } } },
        { "a short one in front of a tall one", { { 10, 10, 70 }, { 12, 10, 10 } } },
        { "many in one column", { { 5, 10, 60 }, { 5, 10, 40 }, { 5, 10, 20 }, { 5, 10, 10 }, { 5, 10, 55 }, { 5, 10, 5 }, { 5, 10, 33 } } },
        { "past the edges", { { -6, 10, 20 }, { 75, 10, 40 } } },
    };
    for (const auto& c : cases)
    {
        juce::Image expected (juce::Image::RGB, 80, 80, false);
        {
            juce::Graphics g (expected);
            g.fillAll (background);
            g.setColour (colour.withAlpha (0.8f));
            for (const auto& b : c.bars)
                g.fillRect (b[0], b[2], b[1], 80 - b[2]);
        }
        PixelLayer layer;
        layer.begin (80, 80, 1.0f);
        StackedBars bars;
        bars.begin (80, 80);
        for (const auto& b : c.bars)
            bars.add (b[0], b[0] + b[1], b[2]);
        bars.drawOnto (layer, colour, 0.8f);
        juce::Image drawn (juce::Image::RGB, 80, 80, false);
        juce::Graphics g (drawn);
        g.fillAll (background);
        layer.drawOnto (g);
        // Beyond four layers the bars are opaque to within an 8-bit step.
        EXPECT_LE (largestDifference (drawn, expected), 2) << c.what;
    }
}

TEST (PixelLayer, ALayerAtTwiceThePixelsCoversTheSamePoints)
{
    PixelLayer layer;
    layer.begin (200, 200, 2.0f, background);
    layer.fill ({ 10.0f, 20.0f, 30.0f, 5.0f }, juce::Colours::white);
    juce::Image image (juce::Image::RGB, 100, 100, false);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    layer.drawOnto (g);
    EXPECT_EQ (image.getPixelAt (25, 22).getBrightness(), 1.0f);
    EXPECT_LT (image.getPixelAt (25, 27).getBrightness(), 0.2f);
    EXPECT_LT (image.getPixelAt (45, 22).getBrightness(), 0.2f);
}
