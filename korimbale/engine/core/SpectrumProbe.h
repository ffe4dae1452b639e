#pragma once
// "spectrumProbe": a plug-in that passes its audio through unchanged and
// keeps the latest 4096 channel-averaged samples, from which the message
// thread reads a log-spaced spectrum in dB (the equaliser editor draws it).
// The ring is shared through relaxed atomics: a snapshot may mix two blocks,
// which a display accepts, and the audio thread never waits.
#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginManager.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace zorvi
{
class SpectrumProbePlugin : public daw::Plugin
{
public:
    static const char* xmlTypeName;
    static constexpr int ringSize = 4096;

    explicit SpectrumProbePlugin (const daw::PluginCreationInfo&);
    ~SpectrumProbePlugin() override;

    juce::String getName() const override { return "Spectrum Probe"; }
    juce::String getSelectableDescription() override { return getName(); }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const daw::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const daw::PluginRenderContext&) override;
    bool needsConstantBufferSize() override { return false; }

    /** Message thread: n values in dB, each within [-90, 0], for log-spaced
        bins from 20 Hz towards 20 kHz; a rate of 0 or below uses the one
        the probe was prepared at. */
    void getSpectrumData (float* out, int n, double sampleRate);

private:
    juce::dsp::FFT analysisFFT { 12 };
    juce::dsp::WindowingFunction<float> analysisWindow { (size_t) ringSize, juce::dsp::WindowingFunction<float>::blackmanHarris, true };
    std::array<std::atomic<float>, ringSize> sampleRing;
    std::atomic<int> writePosition { 0 };
    std::atomic<float> lastSampleRate { 44100.0f };
};

void registerSpectrumProbe (daw::PluginManager&);
} // namespace zorvi
