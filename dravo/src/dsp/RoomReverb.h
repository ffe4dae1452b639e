#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// The instrument's room: eight damped feedback combs in parallel and four
// all-passes in series per side, the right side's lines a little longer for
// width. It takes juce::Reverb's parameters and gives its output sample for
// sample (presets saved with that reverb sound as they did), at a fraction of
// the cost: its lines wrap with a compare where that one divides sixteen times
// a sample.
class RoomReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    RoomReverb();

    /** New levels, room and damping; they ramp over 10 ms. */
    void setParameters (const Parameters&);
    const Parameters& getParameters() const noexcept { return parameters; }

    /** Sizes the lines for the rate (allocates: not on the audio thread) and
        empties them; the gains jump to their targets. */
    void setSampleRate (double sampleRate);
    /** Empties the lines. */
    void reset() noexcept;

    void processStereo (float* left, float* right, int numSamples) noexcept;
    void processMono (float* samples, int numSamples) noexcept;

    // The same rounding of tiny values the reference applies on Intel
    // processors, so both give the same samples.
    static void undenormalise (float& x) noexcept
    {
#if JUCE_INTEL
        x += 0.1f;
        x -= 0.1f;
#else
        juce::ignoreUnused (x);
#endif
    }

private:
    static constexpr int numCombs = 8, numAllPasses = 4;

    struct Comb
    {
        std::vector<float> line;
        int index = 0;
        float last = 0.0f;

        void resize (int size);
        void clear() noexcept;
    };

    struct AllPass
    {
        std::vector<float> line;
        int index = 0;

        void resize (int size);
        void clear() noexcept;
    };

    void updateDamping() noexcept;

    Parameters parameters;
    float gain = 0.015f;
    std::array<std::array<Comb, numCombs>, 2> combs;
    std::array<std::array<AllPass, numAllPasses>, 2> allPasses;
    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
};
