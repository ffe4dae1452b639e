// The factory presets of the three engines play at comparable levels: a chord
// at velocity 100 through the whole processor (master volume at its default),
// measured per preset as its loudest 100 ms of RMS, in dB of full scale.
//
// Measured: the engines' medians lie at -12.5 (drums), -11.7 (SoundFont) and
// -9.3 dB (synth); the quietest preset (Foley Kit B) at -21.6 dB, the
// loudest (Distorted Pad, whose hard clipper puts out full scale on every
// voice) at +4.4 dB. Stereo Grand, once 17 dB below the synth presets,
// lies 6.4 dB below their median.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace dravotest;

namespace
{
constexpr int windowSamples = int (sampleRate / 10);
constexpr int heldSamples = int (sampleRate);     // the chord is held a second
constexpr int totalSamples = 3 * heldSamples / 2; // and its release heard

// C4, E4 and G4; for the drum kits the kick, the snare and the closed hat.
constexpr std::array<int, 3> melodicChord { 60, 64, 67 };
constexpr std::array<int, 3> drumChord { 36, 37, 40 };

double loudestWindowDb (DravoProcessor& p, const std::array<int, 3>& chord)
{
    juce::AudioBuffer<float> block (2, blockSize);
    std::vector<double> power; // per sample, the mean of both channels
    power.reserve (size_t (totalSamples));
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        juce::MidiBuffer midi;
        for (const int note : chord)
        {
            if (start == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, juce::uint8 (100)), 0);
            if (start <= heldSamples && heldSamples < start + blockSize)
                midi.addEvent (juce::MidiMessage::noteOff (1, note), heldSamples - start);
        }
        p.processBlock (block, midi);
        for (int i = 0; i < blockSize; ++i)
            power.push_back (0.5 * (double (block.getSample (0, i)) * block.getSample (0, i) + double (block.getSample (1, i)) * block.getSample (1, i)));
    }
    double sum = 0.0, loudest = 0.0;
    for (size_t i = 0; i < power.size(); ++i)
    {
        sum += power[i];
        if (i >= size_t (windowSamples))
            sum -= power[i - size_t (windowSamples)];
        loudest = std::max (loudest, sum);
    }
    return 10.0 * std::log10 (std::max (loudest / windowSamples, 1e-20));
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

TEST (FactoryPresetLevels, TheEnginesPresetsLieWithinAFewDecibelsOfEachOther)
{
    auto p = makeProcessor();
    const auto& catalogue = p->getPresetManager().getPresetCatalog();
    ASSERT_EQ (catalogue.size(), 227u);

    std::array<std::vector<double>, 3> levels; // by engine: drums, sampler, synth
    double stereoGrand = 0.0;
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        // A fresh start for each preset: no tail of the one before.
        p->prepareToPlay (sampleRate, blockSize);
        p->setCurrentProgram (int (i));
        renderBlocks (*p, 2);
        const auto& preset = catalogue[i];
        const double db = loudestWindowDb (*p, preset.engine == EngineType::Drums ? drumChord : melodicChord);
        levels[size_t (preset.engine)].push_back (db);
        if (preset.id == "stereo_grand")
            stereoGrand = db;
        EXPECT_GT (db, -24.0) << preset.name;
        EXPECT_LT (db, 6.0) << preset.name;
    }

    std::vector<double> medians;
    for (const auto& engine : levels)
    {
        ASSERT_FALSE (engine.empty());
        medians.push_back (median (engine));
    }
    const auto [quietest, loudest] = std::minmax_element (medians.begin(), medians.end());
    EXPECT_LE (*loudest - *quietest, 4.0) << "drums " << medians[0] << ", sampler " << medians[1] << ", synth " << medians[2];
    EXPECT_LE (medians[size_t (EngineType::Synth)] - stereoGrand, 7.0) << stereoGrand;
}
