#pragma once

#include "../../Models/PeakList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace korimbale
{

/** One channel's envelope across the view, from the engine's peak values
    reduced to the pixels shown. Takes no clicks unless drag selection is
    on; then a drag or a click reports a range in seconds from the clip's
    start (a click: two seconds around it, cut at the clip's ends). */
class WaveformView : public juce::Component
{
public:
    WaveformView (PeakList data, juce::Colour colour, float clipDuration, bool allowDragSelection = false);
    void paint (juce::Graphics&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    std::function<void (float start, float end)> onSelectionChanged;

    /** The filled outline of one channel's values in a box. */
    static juce::Path envelope (const std::vector<float>& values, juce::Rectangle<float> box);

protected:
    float timeAt (float x) const;
    float clipDuration;
    bool dragging = false;
    float dragStart = 0.0f;

private:
    PeakList data;
    juce::Colour colour;
};

/** Two channels: the left in the upper half, the right in the lower, with
    a separator line between them. */
class StereoWaveformView final : public WaveformView
{
public:
    StereoWaveformView (PeakList left, PeakList right, juce::Colour leftColour, juce::Colour rightColour, float clipDuration,
                        bool allowDragSelection = false);
    void paint (juce::Graphics&) override;

private:
    PeakList left, right;
    juce::Colour leftColour, rightColour;
};

} // namespace korimbale
