#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// An engine's handle on one parameter of the processor's tree. The atomic the
// tree hands out lives as long as the tree, so it is looked up once, when the
// engine is built; every block then reads the current value from it.
class ParameterHandle
{
public:
    ParameterHandle() = default;
    ParameterHandle (juce::AudioProcessorValueTreeState& tree, const char* id, float fallback)
        : value (tree.getRawParameterValue (id)),
          defaultValue (fallback) {}

    float get() const noexcept { return value != nullptr ? value->load (std::memory_order_relaxed) : defaultValue; }

    // Integer and switch parameters are truncated toward zero.
    int getInt() const noexcept { return static_cast<int> (get()); }
    bool isOn() const noexcept { return getInt() != 0; }

private:
    std::atomic<float>* value = nullptr;
    float defaultValue = 0.0f;
};
