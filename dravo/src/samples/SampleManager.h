#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <vector>

// The decoded drum samples, by sample index, and the lookup of the sample a
// pad of a kit plays.
//
// The embedded samples never change, so they are decoded once, by the first
// prepare; later prepares keep the same buffers. Pointers handed out (to the
// drum voices and the editor's waveform view) therefore stay valid for the
// life of the store instead of dangling after a host re-prepares.
class SampleManager
{
public:
    SampleManager();

    void prepare (double sampleRate);
    void loadDrumSamples();
    std::unique_ptr<juce::AudioBuffer<float>> loadFromBinaryData (const char* data, int size, double& sampleRate);

    const juce::AudioBuffer<float>* getDrumSample (int kit, int pad) const noexcept;
    double getDrumSampleRate (int kit, int pad) const noexcept;

    bool isLoaded() const noexcept { return loaded.load (std::memory_order_acquire); }

private:
    int sampleIndexFor (int kit, int pad) const noexcept;

    juce::AudioFormatManager formatManager;
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> drumSamples;
    std::vector<double> drumSampleRates;

    // Set once the vectors are complete; lookups from other threads (the
    // editor) see no sample before that instead of a half-built store.
    std::atomic<bool> loaded { false };
};
