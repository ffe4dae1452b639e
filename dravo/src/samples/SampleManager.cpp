/*
 * Decodes the embedded drum sounds into float buffers and finds the one a kit's pad plays. The
 * first prepare fills two parallel vectors, buffers and rates, both indexed by sample number. The
 * getters translate kit and pad into that index through the kit table, and the loaded flag guards
 * every lookup.
 */
#include "samples/SampleManager.h"

#include "samples/DrumKitDefs.h"

SampleManager::SampleManager()
{
    formatManager.registerBasicFormats();
}

void SampleManager::prepare (double)
{
    // The host rate does not change the decoding: every sample keeps its own
    // rate and the drum voice converts at playback.
    if (! isLoaded())
        loadDrumSamples();
}

void SampleManager::loadDrumSamples()
{
    // The flag drops before the vectors are touched, so a lookup starting during a reload gets no
    // index.
    loaded.store (false, std::memory_order_release);
    drumSamples.clear();
    drumSampleRates.clear();
    // Every slot starts as a null buffer at 44100 Hz, so a sample skipped below keeps its index
    // and the later ones do not shift.
    drumSamples.resize (DrumKitDefs::numSamples);
    drumSampleRates.assign (DrumKitDefs::numSamples, 44100.0);

    for (int i = 0; i < DrumKitDefs::numSamples; ++i)
    {
        const char* data = DrumKitDefs::getSampleData (i);
        const int size = DrumKitDefs::getSampleSize (i);

        if (data == nullptr || size == 0)
        {
            DBG ("DrumKitDefs: null sample at index " << i);
            continue;
        }

        double rate = 44100.0;
        auto buffer = loadFromBinaryData (data, size, rate);
        if (buffer == nullptr)
        {
            DBG ("DrumKitDefs: failed to decode sample at index " << i);
            continue;
        }

        drumSamples[static_cast<size_t> (i)] = std::move (buffer);
        drumSampleRates[static_cast<size_t> (i)] = rate;
    }

    loaded.store (true, std::memory_order_release);
}

std::unique_ptr<juce::AudioBuffer<float>> SampleManager::loadFromBinaryData (const char* data, int size, double& sampleRate)
{
    if (data == nullptr || size <= 0)
        return nullptr;

    // The false means the stream reads the caller's bytes without copying them; they need to last
    // only until this call returns.
    auto stream = std::make_unique<juce::MemoryInputStream> (data, static_cast<size_t> (size), false);
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return nullptr;

    const auto frames = static_cast<int> (juce::jmin<juce::int64> (reader->lengthInSamples, std::numeric_limits<int>::max()));
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (static_cast<int> (reader->numChannels), frames);
    buffer->clear();
    reader->read (buffer.get(), 0, frames, 0, true, true);
    // The rate is written only on success; after a null return the caller's value is unchanged.
    sampleRate = reader->sampleRate;
    return buffer;
}

int SampleManager::sampleIndexFor (int kit, int pad) const noexcept
{
    if (kit < 0 || kit >= DrumKitDefs::numKits || pad < 0 || pad >= DrumKitDefs::numPads)
        return -1;

    if (! isLoaded())
        return -1;

    const int index = DrumKitDefs::kits[static_cast<size_t> (kit)].sampleIndices[static_cast<size_t> (pad)];
    if (index < 0 || index >= static_cast<int> (drumSamples.size()))
        return -1;
    return index;
}

// Returns null for a bad kit or pad, before loading, and for a sample that failed to decode. The
// manager keeps ownership.
const juce::AudioBuffer<float>* SampleManager::getDrumSample (int kit, int pad) const noexcept
{
    const int index = sampleIndexFor (kit, pad);
    return index < 0 ? nullptr : drumSamples[static_cast<size_t> (index)].get();
}

double SampleManager::getDrumSampleRate (int kit, int pad) const noexcept
{
    const int index = sampleIndexFor (kit, pad);
    return index < 0 ? 44100.0 : drumSampleRates[static_cast<size_t> (index)];
}
