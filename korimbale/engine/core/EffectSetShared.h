#pragma once

// What the effect set's plug-ins share inside their files: frequency texts,
// channel views of a block, peak levels and the LFO's tempo-sync settings.
#include "core/EffectSetPlugins.h"

namespace zorvi::plugins::effectset
{
inline constexpr float halfPi = 1.5707963267948966f;
inline constexpr float minNote = 15.48682f, maxNote = 135.07623f;

inline juce::String frequencyText (float note) { return juce::String (noteToHz (note), 1) + " Hz"; }
inline float frequencyParse (const juce::String& s) { return hzToNote (s.getFloatValue()); }

/** The block's channels from its start, without a copy. */
inline juce::AudioBuffer<float> channelsOf (juce::AudioBuffer<float>& b, int channels) noexcept
{
    return juce::AudioBuffer<float> (b.getArrayOfWritePointers(), channels, 0, b.getNumSamples());
}

inline float peakDbOf (const juce::AudioBuffer<float>& b, int channel) noexcept
{
    if (b.hasBeenCleared())
        return -100.0f;
    return gainToDb (b.getMagnitude (channel, 0, b.getNumSamples()));
}

inline const TempoSyncInfo& syncEntry (float v) noexcept
{
    static const TempoSyncInfo none;
    const auto& t = TempoSyncInfo::getTempoSyncPosibilities();
    const int i = juce::roundToInt (v);
    return juce::isPositiveAndBelow (i, t.size()) ? t.getReference (i) : none;
}

inline LFO::Parameters lfoSettings (float syncOn, float note, float rateHz)
{
    LFO::Parameters p;
    p.shape = LFO::triangle;
    if (syncOn > 0.5f)
    {
        p.syncInfo = syncEntry (note);
        p.mode = LFO::tempoSynced;
    }
    else
    {
        p.rateHz = rateHz;
        p.mode = LFO::hostLocked;
    }
    return p;
}
} // namespace zorvi::plugins::effectset
