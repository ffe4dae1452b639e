#pragma once

#include "engine/SoundEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <vector>

class DravoProcessor;

// One factory preset. Both maps keep their keys in ascending character order,
// so a preset's parameters are always applied in ascending ID order.
struct Preset
{
    juce::String id;
    juce::String name;
    EngineType engine = EngineType::Synth;
    std::map<juce::String, std::vector<juce::String>> tags;
    std::map<juce::String, float> parameters;
};

// The factory preset catalogue (position = program number) and the one place
// that applies a preset to the parameters. The catalogue is filled in the
// constructor and never changes afterwards, so any thread may read it.
class PresetManager
{
public:
    // Reads the embedded factory document; without one, the built-in list.
    PresetManager (DravoProcessor& processor, juce::AudioProcessorValueTreeState& parameters);

    // Builds the catalogue from the given document text instead (the same
    // rules as the embedded document).
    PresetManager (DravoProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                   const juce::String& documentText);

    size_t getNumPresets() const noexcept { return catalogue.size(); }
    juce::String getPresetName (int index) const;
    const std::vector<Preset>& getPresetCatalog() const noexcept { return catalogue; }

    // The id of the preset applied last; empty until the first load.
    juce::String getCurrentPresetId() const;
    // Its catalogue position, or -1.
    int getCurrentPresetIndex() const noexcept { return currentIndex.load(); }

    // Applies the entry at `index`: engine, "engine_select", then each listed
    // parameter in ascending ID order, each with host notification, so it
    // belongs to the message thread (notifying takes the listeners' lock).
    // Out-of-range indices do nothing. The engine change is carried out by the
    // processor at its next block.
    void loadPresetByIndex (int index);
    // Applies the first entry whose id is `id` (case-sensitive).
    void loadPreset (const juce::String& id);

    // The audio thread's form of loadPresetByIndex: switches the engine and
    // stores every value where the engines and the parameter objects read it,
    // without notifying anyone (listeners take locks and may allocate). The
    // host and the editor are told afterwards, on the message thread, through
    // announcePreset. Out-of-range indices do nothing; answers whether it applied.
    bool applyPresetSilently (int index) noexcept;
    // Message thread: reports the parameters the preset at `index` sets to the
    // host and to every listener, as a load would have, with the values they
    // hold now (a newer preset may have been applied since).
    void announcePreset (int index);

    // Makes `index` the current preset without applying it (a restored state
    // whose values already are what the user had).
    void adoptCurrentPreset (int index) noexcept;

    // The catalogue without parameter values, as multi-line JSON.
    juce::String getPresetCatalogAsJSON() const;

    static EngineType engineTypeFromString (const juce::String& text);
    static std::vector<Preset> parsePresetsFromJSON (const juce::String& text, bool& wasArray);
    static std::vector<Preset> createBuiltInPresets();

private:
    void resolveParameters();

    struct ResolvedValue
    {
        juce::RangedAudioParameter* parameter;
        std::atomic<float>* raw;
        float value;
    };

    DravoProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Preset> catalogue;
    // Per preset, its parameters looked up once, so loading needs no lookup.
    std::vector<std::vector<ResolvedValue>> resolved;
    juce::RangedAudioParameter* engineSelectParameter = nullptr;
    std::atomic<float>* engineSelectRaw = nullptr;
    std::atomic<int> currentIndex { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
