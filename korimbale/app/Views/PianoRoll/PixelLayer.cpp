/*
 * Gathers many small rectangles in an image by blending premultiplied pixels directly, then puts
 * the image on screen in one call. A frame runs begin(), then the fills, then drawOnto(), which
 * gives up the pixel access the fills need; a fill after that does nothing until the next begin().
 * Every rectangle passes through fillPixels(), which clips it to the image. StackedBars sorts
 * overlapping bars per column first and hands over runs that no longer overlap.
 */
#include "PixelLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korimbale
{

void PixelLayer::begin (int width, int height, float pixelScale, std::optional<juce::Colour> opaqueBackground)
{
    // A scale of zero, below zero, infinite or NaN becomes 1, because drawOnto() divides by it.
    scale = pixelScale > 0.0f && std::isfinite (pixelScale) ? pixelScale : 1.0f;
    width = std::max (width, 1);
    height = std::max (height, 1);
    const auto format = opaqueBackground ? juce::Image::RGB : juce::Image::ARGB;
    // The old access points into the old image's pixels, so it goes before the image may be
    // replaced. An image of the same size and format is kept with its last frame still in it,
    // which is why both branches below overwrite every pixel.
    pixelsInUse.reset();
    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height || image.getFormat() != format)
        image = juce::Image (format, width, height, false);
    pixelsInUse = std::make_unique<juce::Image::BitmapData> (image, juce::Image::BitmapData::readWrite);
    // Transparent has to be written as zeros, since blending a transparent colour would leave the
    // last frame standing.
    if (! opaqueBackground)
        for (int y = 0; y < pixelsInUse->height; ++y)
            std::memset (pixelsInUse->getLinePointer (y), 0, (size_t) pixelsInUse->width * (size_t) pixelsInUse->pixelStride);
    else
        fillPixels (image.getBounds(), opaqueBackground->withAlpha (1.0f));
}

juce::Rectangle<int> PixelLayer::pixelsOf (juce::Rectangle<float> points) const
{
    // Each edge is rounded by itself, not the size, so rectangles that touch in points also touch
    // in pixels. At scale 2, x from 1.2 to 2.9 becomes 2.4 to 5.8, then 2 to 6.
    return (points * scale).toNearestIntEdges();
}

template <typename Pixel>
void PixelLayer::blendInto (juce::Rectangle<int> pixels, juce::PixelARGB source, bool opaque)
{
    // The rows are written without a bounds check, so the rectangle must already lie inside the
    // image.
    const auto& data = *pixelsInUse;
    Pixel solid;
    solid.set (source);
    const int w = pixels.getWidth();
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
    {
        auto* line = reinterpret_cast<Pixel*> (data.getPixelPointer (pixels.getX(), y));
        if (opaque)
            std::fill (line, line + w, solid);
        else
            for (int x = 0; x < w; ++x)
                line[x].blend (source);
    }
}

void PixelLayer::fillPixels (juce::Rectangle<int> pixels, juce::Colour colour)
{
    pixels = pixels.getIntersection (image.getBounds());
    if (pixels.isEmpty() || colour.isTransparent() || pixelsInUse == nullptr)
        return;
    if (image.getFormat() == juce::Image::RGB)
        blendInto<juce::PixelRGB> (pixels, colour.getPixelARGB(), colour.isOpaque());
    else
        blendInto<juce::PixelARGB> (pixels, colour.getPixelARGB(), colour.isOpaque());
}

void PixelLayer::fill (juce::Rectangle<float> points, juce::Colour colour)
{
    auto pixels = pixelsOf (points);
    // A rectangle that rounds to nothing still gets one pixel, so very short notes stay visible.
    pixels.setSize (std::max (pixels.getWidth(), 1), std::max (pixels.getHeight(), 1));
    fillPixels (pixels, colour);
}

void PixelLayer::outline (juce::Rectangle<float> points, float thickness, juce::Colour colour)
{
    auto r = pixelsOf (points);
    r.setSize (std::max (r.getWidth(), 1), std::max (r.getHeight(), 1));
    const auto t = std::max (1, (int) std::lround (thickness * scale));
    // With no room for a hollow middle the whole rectangle is filled once; separate edges would
    // overlap and blend twice.
    if (r.getWidth() <= 2 * t || r.getHeight() <= 2 * t)
    {
        fillPixels (r, colour);
        return;
    }
    fillPixels (r.withHeight (t), colour);
    fillPixels (r.withTop (r.getBottom() - t), colour);
    // The sides leave out the strips already drawn at top and bottom, so a translucent colour does
    // not darken at the corners.
    fillPixels ({ r.getX(), r.getY() + t, t, r.getHeight() - 2 * t }, colour);
    fillPixels ({ r.getRight() - t, r.getY() + t, t, r.getHeight() - 2 * t }, colour);
}

void PixelLayer::drawOnto (juce::Graphics& g)
{
    pixelsInUse.reset();
    if (! image.isValid())
        return;
    g.setOpacity (1.0f);
    if (scale == 1.0f)
        g.drawImageAt (image, 0, 0);
    else
        g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale));
}

//==============================================================================
void StackedBars::begin (int count, int bottom)
{
    columns.assign ((size_t) std::max (count, 0), Column {});
    bottomPixel = bottom;
}

void StackedBars::add (int left, int right, int top)
{
    left = std::max (left, 0);
    right = std::min (right, (int) columns.size());
    top = std::min (top, bottomPixel);
    for (int c = left; c < right; ++c)
    {
        auto& column = columns[(size_t) c];
        // The tops kept ascending: the tallest bars first.
        int at = column.count;
        // With tops 10, 30, 50, 70 and a new 20, the search stops at index 1; the loop below
        // shifts 30 and 50 along, 70 drops out, and 10, 20, 30, 50 remain.
        while (at > 0 && column.tops[(size_t) at - 1] > top)
            --at;
        // Four bars at least as tall are already kept, so this one is left out.
        if (at >= depth)
            continue;
        const int kept = std::min (column.count, depth - 1);
        for (int i = kept; i > at; --i)
            column.tops[(size_t) i] = column.tops[(size_t) i - 1];
        column.tops[(size_t) at] = top;
        column.count = std::min (column.count + 1, depth);
    }
}

void StackedBars::drawOnto (PixelLayer& layer, juce::Colour colour, float alpha) const
{
    std::array<juce::Colour, depth> layers;
    float clear = 1.0f;
    for (int i = 0; i < depth; ++i)
    {
        // What shows through shrinks with each layer: at alpha 0.5 the opacities are 0.5, 0.75,
        // 0.875 and 0.9375.
        clear *= 1.0f - alpha;
        layers[(size_t) i] = colour.withAlpha (1.0f - clear);
    }
    // Neighbouring columns with the same bars are filled together.
    const auto same = [] (const Column& a, const Column& b) {
        return a.count == b.count && std::equal (a.tops.begin(), a.tops.begin() + a.count, b.tops.begin());
    };
    for (size_t c = 0; c < columns.size();)
    {
        const auto& column = columns[c];
        size_t end = c + 1;
        while (end < columns.size() && same (columns[end], column))
            ++end;
        for (int i = 0; i < column.count; ++i)
        {
            const int from = column.tops[(size_t) i];
            // Each band ends where the next bar starts, so no pixel is filled twice. Tops 10 and
            // 30 over a bottom of 50 give 10 to 30 with one layer's opacity and 30 to 50 with two
            // layers'.
            const int to = i + 1 < column.count ? column.tops[(size_t) i + 1] : bottomPixel;
            if (to > from)
                layer.fillPixels ({ (int) c, from, (int) (end - c), to - from }, layers[(size_t) i]);
        }
        c = end;
    }
}

} // namespace korimbale
