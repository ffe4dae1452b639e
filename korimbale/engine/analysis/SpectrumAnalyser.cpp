/*
 * Measures spectra of 1024 samples and condenses them to 512 decibel values, either for a block
 * handed in or for audio running through a plug-in. In the plug-in, a ring per channel serves both
 * as delay line and as analysis window. The audio thread writes the spectra into atomics, and the
 * engine's getters copy them out. Larger sets of rings are built on the message thread and handed
 * over through atomic pointers, with the replaced set handed back before it is freed.
 */
#include "analysis/SpectrumAnalyser.h"

#include "ZorviEngine.h"

#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"

#include <cmath>

void SignalProcessing::mapToBuckets (const float* magnitudes, float* buckets)
{
    for (int b = 0; b < numFrequencyBuckets; ++b)
    {
        // The curve gives low bins several buckets and skips bins higher up: bucket 0 shows bin 0,
        // bucket 256 bin 66 and bucket 511 bin 364. Since b stays below 512, the logarithm's
        // argument is at least 1/512 and never 0.
        const float p = 1.0f - std::exp (0.2f * std::log (1.0f - (float) b / (float) numFrequencyBuckets));
        const int bin = juce::jlimit (0, fftSize / 2, (int) (p * (float) fftSize * 0.5f));
        const float m = magnitudes[bin];
        // Zero and NaN are caught before the logarithm and read as the floor.
        const float level = (m == 0.0f || std::isnan (m)) ? -100.0f : std::max (20.0f * std::log10 (std::abs (m)), -100.0f);
        // 60.206 dB is 20 * log10 (1024), so a magnitude of 1024 reads 0 dB and one of 256 about
        // -12 dB. Magnitudes up to about 0.01 end at -100.
        buckets[b] = juce::jlimit (-100.0f, 0.0f, level - 60.205997f);
    }
}

// The caller must provide 1024 readable samples; a null pointer gives an empty vector.
std::vector<float> SignalProcessing::processFFT (const float* samples)
{
    std::vector<float> result;
    if (samples == nullptr)
        return result;
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    // The transform works in place and needs room for twice its size; the second half starts as
    // zeros.
    std::array<float, 2 * fftSize> work {};
    std::copy (samples, samples + fftSize, work.begin());
    window.multiplyWithWindowingTable (work.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (work.data());
    result.resize (numFrequencyBuckets);
    mapToBuckets (work.data(), result.data());
    return result;
}

//==============================================================================
FFTPlugin::FFTPlugin (const daw::PluginCreationInfo& info) : daw::Plugin (info),
                                                             held (std::make_unique<Channels> ((size_t) initialChannels))
{
    active = held.get();
    // Ten times a second the timer looks for a request for more channels and for a set to free.
    startTimer (100);
    // Before the first hop a side reads as silence.
    for (auto& v : spectrumL)
        v.store (-100.0f, std::memory_order_relaxed);
    for (auto& v : spectrumR)
        v.store (-100.0f, std::memory_order_relaxed);
}

// Every set of lines is owned by held or retiredSet.
FFTPlugin::~FFTPlugin() { stopTimer(); }

// One exchange at a time: free the set that came back, then, if more channels are wanted, build a
// larger set and offer it.
void FFTPlugin::makeRoomForChannels()
{
    // What the audio thread gave up is no longer read.
    if (auto* old = retired.exchange (nullptr))
    {
        jassert (old == retiredSet.get());
        juce::ignoreUnused (old);
        retiredSet.reset();
    }
    const int wanted = channelsWanted.load();
    // A filled retiredSet means the last exchange is not finished. This also covers the moment
    // when the audio thread has taken the offer but not yet handed back the old set.
    if (retiredSet != nullptr || offered.load() != nullptr || wanted <= (int) held->size())
        return;
    // The audio thread copies its lines into the new set when it takes it.
    auto bigger = std::make_unique<Channels> ((size_t) wanted);
    // The old set must stay alive here, because active points to it until the audio thread
    // switches. The offer comes last, once the new set is complete and owned by held.
    retiredSet = std::move (held);
    held = std::move (bigger);
    offered = held.get();
}

void FFTPlugin::initialise (const daw::PluginInitialisationInfo& info)
{
    // A rate of 0 or less is ignored, since getLatencySeconds divides by this value.
    if (info.sampleRate > 0)
        sampleRate = info.sampleRate;
}

void FFTPlugin::applyToBuffer (const daw::PluginRenderContext& rc)
{
    if (! isEnabled() || rc.destBuffer == nullptr)
        return;
    auto& buffer = *rc.destBuffer;
    if (auto* bigger = offered.exchange (nullptr))
    {
        auto* old = active.load();
        // Copying rings, positions and hop counters lets the running channels continue without a
        // break; the added ones start with silent rings. The old set is handed back last, because
        // the message thread may free it from then on.
        std::copy (old->begin(), old->end(), bigger->begin());
        active = bigger;
        retired = old;
    }
    auto& channels = *active.load();
    const int numChannels = std::min (buffer.getNumChannels(), (int) channels.size());
    if (buffer.getNumChannels() > numChannels)
    {
        // Lines for these come from the message thread; silent until then.
        if (buffer.getNumChannels() > channelsWanted.load())
            channelsWanted = buffer.getNumChannels();
        for (int c = numChannels; c < buffer.getNumChannels(); ++c)
            buffer.clear (c, rc.bufferStartSample, rc.bufferNumSamples);
    }
    for (int c = 0; c < numChannels; ++c)
    {
        auto& ch = channels[(size_t) c];
        auto* data = buffer.getWritePointer (c, rc.bufferStartSample);
        for (int i = 0; i < rc.bufferNumSamples; ++i)
        {
            // The ring holds the last 1024 inputs: what leaves is what came in
            // 1024 samples ago.
            const float in = data[i];
            data[i] = ch.ring[(size_t) ch.position];
            ch.ring[(size_t) ch.position] = in;
            if (++ch.position == SignalProcessing::fftSize)
                ch.position = 0;
            if (++ch.sinceHop == hop)
            {
                ch.sinceHop = 0;
                // Rings beyond the second channel only delay their audio.
                if (c == 0)
                    analyse (ch, spectrumL);
                else if (c == 1)
                    analyse (ch, spectrumR);
            }
        }
    }
}

// Relies on position having moved past the newest input, so that it marks the oldest. With
// position 300, ring[300..1023] goes to work[0..723] and ring[0..299] follows, which puts the
// inputs in time order for the window.
void FFTPlugin::analyse (const Channel& ch, Spectrum& target)
{
    std::array<float, 2 * SignalProcessing::fftSize> work {};
    const auto split = (size_t) ch.position; // the oldest input
    std::copy (ch.ring.begin() + (ptrdiff_t) split, ch.ring.end(), work.begin());
    std::copy (ch.ring.begin(), ch.ring.begin() + (ptrdiff_t) split, work.begin() + (ptrdiff_t) (ch.ring.size() - split));
    window.multiplyWithWindowingTable (work.data(), (size_t) SignalProcessing::fftSize);
    fft.performFrequencyOnlyForwardTransform (work.data());
    std::array<float, SignalProcessing::numFrequencyBuckets> buckets;
    SignalProcessing::mapToBuckets (work.data(), buckets.data());
    for (size_t b = 0; b < buckets.size(); ++b)
        target[b].store (buckets[b], std::memory_order_relaxed);
}

// Each value is atomic by itself, not the set, so a copy made during a write can mix two
// successive hops.
std::vector<float> FFTPlugin::copy (const Spectrum& s)
{
    std::vector<float> v (s.size());
    for (size_t b = 0; b < s.size(); ++b)
        v[b] = s[b].load (std::memory_order_relaxed);
    return v;
}

void zorvi::registerSpectrumAnalyser (daw::PluginManager& pm) { pm.createBuiltInType<FFTPlugin>(); }

//==============================================================================
namespace
{
// Takes the first match in the master's list order; null without an edit or without such a
// plug-in.
FFTPlugin* firstSpectrumAnalyser (daw::Edit* edit)
{
    if (edit == nullptr)
        return nullptr;
    auto& list = daw::getMasterPluginList (*edit);
    for (int i = 0; i < list.size(); ++i)
        if (auto* p = dynamic_cast<FFTPlugin*> (list[i]))
            return p;
    return nullptr;
}
} // namespace

// An empty vector means there is no analyser on the master, whereas one that has not analysed
// anything yet gives 512 values of -100.
std::vector<float> ZorviEngine::fftDataL()
{
    auto* p = firstSpectrumAnalyser (getEdit());
    return p != nullptr ? p->getFFTValuesL() : std::vector<float>();
}

std::vector<float> ZorviEngine::fftDataR()
{
    auto* p = firstSpectrumAnalyser (getEdit());
    return p != nullptr ? p->getFFTValuesR() : std::vector<float>();
}
