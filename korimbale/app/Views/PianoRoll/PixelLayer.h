#pragma once
// An image a view draws many small rectangles into with its own loop, then
// puts on screen in one call. The renderer's fillRect walks its clip region
// and edge tables for every call; for thousands of notes or velocity bars a
// frame that was most of the paint. Blending premultiplied colours "over" is
// associative, so a layer of rectangles drawn over the background looks as
// the same rectangles drawn one by one onto it.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace korimbale
{

class PixelLayer
{
public:
    /** Cleared at `width` x `height` device pixels, with `scale` device
        pixels to a point: to transparent, or to an opaque background (the
        layer then has no alpha and goes on screen as a plain copy). */
    void begin (int width, int height, float scale, std::optional<juce::Colour> opaqueBackground = std::nullopt);

    /** A rectangle in points, its edges on whole device pixels, blended over
        what the layer holds. */
    void fill (juce::Rectangle<float> points, juce::Colour colour);
    /** The outline of a rectangle `thickness` points wide, inside it. */
    void outline (juce::Rectangle<float> points, float thickness, juce::Colour colour);

    /** The layer drawn at the component's origin; it ends the frame. */
    void drawOnto (juce::Graphics&);

    /** The device-pixel rectangle a rectangle in points covers. */
    juce::Rectangle<int> pixelsOf (juce::Rectangle<float> points) const;

    int width() const noexcept { return image.getWidth(); }
    float pixelScale() const noexcept { return scale; }

    /** Blends a run of device pixels. */
    void fillPixels (juce::Rectangle<int> pixels, juce::Colour colour);

private:
    template <typename Pixel>
    void blendInto (juce::Rectangle<int> pixels, juce::PixelARGB source, bool opaque);

    juce::Image image;
    // Held from begin() to drawOnto(): one per frame, not one per rectangle
    // (each tells the image's listeners when it goes).
    std::unique_ptr<juce::Image::BitmapData> pixelsInUse;
    float scale = 1.0f;
};

/** Bars of one colour and opacity that overlap in columns, as the velocity
    lane draws them: each column remembers the tops of the tallest few bars
    over it, and is then filled from each of those tops down with the opacity
    that many layers of the bar's colour give. Beyond `depth` layers the
    difference is below an 8-bit step. */
class StackedBars
{
public:
    static constexpr int depth = 4;

    void begin (int columns, int bottom);
    /** A bar over device columns [left, right) from `top` to the bottom. */
    void add (int left, int right, int top);
    void drawOnto (PixelLayer&, juce::Colour colour, float alpha) const;

private:
    struct Column
    {
        std::array<int, depth> tops;
        int count = 0;
    };
    std::vector<Column> columns;
    int bottomPixel = 0;
};

} // namespace korimbale
