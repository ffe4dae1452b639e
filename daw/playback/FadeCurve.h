#pragma once
// Gain of clip fades as playback applies them: the shapes are the model's
// (AudioFadeCurve), so what is drawn and what is heard agree. Stored numbers
// outside 1..4 play linear, so an unexpected value never silences a clip.
#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Clip.h"

#include <algorithm>

namespace daw
{

// Gain of a fade-in at x in [0, 1] (0 = start of the fade, 1 = full level).
// A fade-out uses the same shape mirrored: fadeCurveGain(type, 1 - x).
inline float fadeCurveGain (int type, double x) noexcept
{
    const auto t = AudioFadeCurve::isValidType (type) ? (AudioFadeCurve::Type) type : AudioFadeCurve::linear;
    return AudioFadeCurve::alphaToGain ((float) std::clamp (x, 0.0, 1.0), t);
}

} // namespace daw
