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
    channel has its own delay line, whatever the number of channels: the
    lines for the first initialChannels are made with the plug-in, and when
    a buffer brings more, the message thread makes room for them and the
    audio thread takes it over at the start of a block, so the audio thread
    never allocates (channels without a line yet stay silent until then).
    The left spectrum is channel 0's, the right one channel 1's (a mono
    signal leaves it as it is). Readers copy the spectra without locks while
    the audio thread writes them. */
class FFTPlugin : public daw::Plugin,
                  private juce::Timer
{
public:
    static constexpr const char* xmlTypeName = "FFT";
    static constexpr int initialChannels = 32, hop = 256;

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
    int getNumOutputChannelsGivenInputs (int numInputs) override { return numInputs; }

    std::vector<float> getFFTValuesL() const { return copy (spectrumL); }
    std::vector<float> getFFTValuesR() const { return copy (spectrumR); }

    /** How many channels have a delay line of their own now. */
    int getNumChannelsHeld() const noexcept { return (int) active.load()->size(); }
    /** Makes the lines that the audio thread asked for (message thread; the
        plug-in's timer calls it). */
    void makeRoomForChannels();

private:
    using Spectrum = std::array<std::atomic<float>, SignalProcessing::numFrequencyBuckets>;
    struct Channel
    {
        std::array<float, SignalProcessing::fftSize> ring {};
        int position = 0;
        int sinceHop = 0;
    };

    using Channels = std::vector<Channel>;
    // The lines the audio thread uses, the bigger set offered to it, and the
    // set it gave up; the message thread makes and frees them.
    std::unique_ptr<Channels> held, retiredSet;
    std::atomic<Channels*> active { nullptr }, offered { nullptr }, retired { nullptr };
    std::atomic<int> channelsWanted { 0 };
    Spectrum spectrumL, spectrumR;
    juce::dsp::FFT fft { SignalProcessing::fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) SignalProcessing::fftSize, juce::dsp::WindowingFunction<float>::hann, false };
    std::atomic<double> sampleRate { 44100.0 };

    void timerCallback() override { makeRoomForChannels(); }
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
