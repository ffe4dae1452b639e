#pragma once
// Spectra of 512 values in dB on a skewed frequency scale: of one block on
// demand (SignalProcessing::processFFT), and of the audio passing through
// the "FFT" plug-in, which the master can hold.
#include "daw/plugins/Plugin.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

class SignalProcessing
{
public:
    static constexpr int numFrequencyBuckets = 512;
    static constexpr int fftOrder = 10, fftSize = 1 << fftOrder;

    /** The spectrum of samples 0..1023 (Hann window, not normalised); the
        samples are not changed. */
    static std::vector<float> processFFT (const float* samples);

    /** The magnitudes of a 1024-point transform (bins 0..512) to the 512
        buckets: bucket b shows bin (1 - (1 - b/512)^0.2) * 512, in dB below
        the transform's full scale, within [-100, 0]. */
    static void mapToBuckets (const float* magnitudes, float* buckets);
};

/** Passes its audio through delayed by 1024 samples, the length of its
    analysis window, and reports that latency so tracks stay aligned; every
    256 samples it analyses the latest 1024 inputs of each channel. Each
    channel has its own delay line (up to maxChannels); the left spectrum is
    channel 0's, the right one channel 1's (a mono signal leaves it as it is). Readers copy the spectra
    without locks while the audio thread writes them. */
class FFTPlugin : public daw::Plugin
{
public:
    static constexpr const char* xmlTypeName = "FFT";
    static constexpr int maxChannels = 32, hop = 256;

    explicit FFTPlugin (const daw::PluginCreationInfo&);
    ~FFTPlugin() override;

    juce::String getName() const override { return "FFT Processor"; }
    juce::String getSelectableDescription() { return getName(); }
    juce::String getPluginType() override { return xmlTypeName; }
    juce::String getShortName (int) override { return TRANS ("FFT"); }
    void initialise (const daw::PluginInitialisationInfo&) override;
    void deinitialise() override {}
    void applyToBuffer (const daw::PluginRenderContext&) override;
    bool needsConstantBufferSize() override { return false; }
    double getLatencySeconds() override { return SignalProcessing::fftSize / sampleRate.load(); }
    int getNumOutputChannelsGivenInputs (int numInputs) override { return juce::jmin (numInputs, maxChannels); }

    std::vector<float> getFFTValuesL() const { return copy (spectrumL); }
    std::vector<float> getFFTValuesR() const { return copy (spectrumR); }

private:
    using Spectrum = std::array<std::atomic<float>, SignalProcessing::numFrequencyBuckets>;
    struct Channel
    {
        std::array<float, SignalProcessing::fftSize> ring {};
        int position = 0;
        int sinceHop = 0;
    };

    std::vector<Channel> channels;
    Spectrum spectrumL, spectrumR;
    juce::dsp::FFT fft { SignalProcessing::fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) SignalProcessing::fftSize, juce::dsp::WindowingFunction<float>::hann, false };
    std::atomic<double> sampleRate { 44100.0 };

    void analyse (const Channel&, Spectrum&);
    static std::vector<float> copy (const Spectrum&);
};

namespace daw
{
class PluginManager;
}

namespace zorvi
{
/** Makes "FFT" plug-ins FFTPlugins. */
void registerSpectrumAnalyser (daw::PluginManager&);
} // namespace zorvi
