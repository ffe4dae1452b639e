/*
 * Records a mono mix of the passing audio in a ring and turns it into a dB curve on request.
 * applyToBuffer writes the ring and moves writePosition, leaving the audio as it is;
 * getSpectrumData copies the ring from that position, windows and transforms the copy, and reads
 * it at log-spaced frequencies. The two share only atomics, so neither waits for the other.
 */
#include "core/SpectrumProbe.h"

#include <cmath>
#include <vector>

namespace zorvi
{
const char* SpectrumProbePlugin::xmlTypeName = "spectrumProbe";

SpectrumProbePlugin::SpectrumProbePlugin (const daw::PluginCreationInfo& info) : daw::Plugin (info)
{
    // The header gives the ring no values; with silence here, a spectrum read before the first
    // block shows the -90 dB floor.
    for (auto& s : sampleRing)
        s.store (0.0f, std::memory_order_relaxed);
}

SpectrumProbePlugin::~SpectrumProbePlugin() { notifyListenersOfDeletion(); }

void SpectrumProbePlugin::initialise (const daw::PluginInitialisationInfo& info) { lastSampleRate.store ((float) info.sampleRate); }

void SpectrumProbePlugin::applyToBuffer (const daw::PluginRenderContext& rc)
{
    if (! isEnabled() || rc.destBuffer == nullptr)
        return;
    const auto& b = *rc.destBuffer;
    const int n = juce::jmin (rc.bufferNumSamples, b.getNumSamples() - rc.bufferStartSample);
    const int channels = b.getNumChannels();
    int w = writePosition.load (std::memory_order_relaxed);
    for (int k = 0; k < n; ++k)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += b.getSample (c, rc.bufferStartSample + k);
        sampleRing[(size_t) w].store (channels > 0 ? sum / (float) channels : 0.0f, std::memory_order_relaxed);
        w = (w + 1) % ringSize;
    }
    writePosition.store (w, std::memory_order_relaxed);
}

void SpectrumProbePlugin::getSpectrumData (float* out, int n, double sampleRate)
{
    std::vector<float> work ((size_t) ringSize * 2, 0.0f);
    const int w = writePosition.load (std::memory_order_relaxed);
    // writePosition names the oldest sample, so starting there puts the ring in time order for the
    // window.
    for (int j = 0; j < ringSize; ++j)
        work[(size_t) j] = sampleRing[(size_t) ((w + j) % ringSize)].load (std::memory_order_relaxed);
    analysisWindow.multiplyWithWindowingTable (work.data(), (size_t) ringSize);
    analysisFFT.performFrequencyOnlyForwardTransform (work.data());
    if (! (sampleRate > 0.0))
        sampleRate = lastSampleRate.load();
    if (n < 1 || out == nullptr)
        return;
    auto freq = [n] (int i) { return std::pow (10.0, 1.30103 + 3.0 * i / n); };
    for (int i = 0; i < n; ++i)
    {
        const double p = freq (i) * ringSize / sampleRate;
        const double width = i < n - 1 ? (freq (i + 1) - freq (i)) * ringSize / sampleRate : 0.05 * p;
        double m;
        if (width <= 1.5)
        {
            // The cap at 2047 keeps k + 1 within the 2049 bins from 0 Hz to half the rate. At 48
            // kHz, 20 Hz is p = 1.71: 29% of bin 1 and 71% of bin 2.
            const int k = juce::jlimit (0, 2047, (int) p);
            m = work[(size_t) k] + (p - k) * (work[(size_t) k + 1] - work[(size_t) k]);
        }
        else
        {
            const int lo = juce::jlimit (0, 2048, (int) (p - width / 2));
            int hi = juce::jlimit (0, 2048, (int) (p + width / 2));
            if (hi <= lo)
                hi = lo + 1;
            double sum = 0.0;
            for (int k = lo; k <= hi; ++k)
                sum += (double) work[(size_t) k] * work[(size_t) k];
            m = std::sqrt (sum / (hi - lo + 1));
        }
        // 20 * log10 (4096) is 72.2472, so a magnitude equal to the FFT size reads 0 dB.
        const double dB = (m > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (m)) : -100.0) - 72.2472;
        out[i] = (float) juce::jlimit (-90.0, 0.0, dB);
    }
}

void registerSpectrumProbe (daw::PluginManager& pm) { pm.createBuiltInType<SpectrumProbePlugin>(); }
} // namespace zorvi
