/*
 * Builds the preset catalogue from JSON or from a fixed list, then writes a chosen entry into the
 * parameter tree. Each constructor fills the catalogue first and then calls resolveParameters,
 * which turns parameter IDs into pointers; resolved[i] belongs to catalogue[i], and the load paths
 * rely on that match. A load goes either through loadPresetByIndex, which notifies as it writes,
 * or through applyPresetSilently followed later by announcePreset. Both record the index, switch
 * the engine and then set the values, in that order. currentIndex is the one member that changes
 * after construction, and it is atomic.
 */
#include "presets/PresetManager.h"

#include "BinaryData.h"
#include "DravoProcessor.h"
#include "ParameterIDs.h"

namespace
{
// The text written here is what engineTypeFromString reads back to the same type. A document that
// says "piano" is therefore listed as "sampler".
const char* engineText (EngineType type)
{
    switch (type)
    {
        case EngineType::Drums:
            return "drums";
        case EngineType::Sampler:
            return "sampler";
        case EngineType::Synth:
            return "synth";
    }
    return "";
}

Preset makeBuiltIn (const char* id, const char* name, EngineType engine,
                    std::vector<juce::String> instrument, std::vector<juce::String> genre,
                    std::vector<juce::String> character, std::map<juce::String, float> parameters)
{
    Preset p;
    p.id = id;
    p.name = name;
    p.engine = engine;
    p.tags["instrument"] = std::move (instrument);
    p.tags["genre"] = std::move (genre);
    p.tags["character"] = std::move (character);
    p.parameters = std::move (parameters);
    return p;
}

// Uses the first non-empty resource whose name contains "factory_presets". An empty or unreadable
// match is passed over and the search goes on.
std::vector<Preset> loadFactoryPresets()
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        if (! name.contains ("factory_presets"))
            continue;

        int size = 0;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (data == nullptr || size < 1)
            continue;

        bool wasArray = false;
        // Whatever the parser gives is final. A document that is not a JSON array yields an empty
        // catalogue, and the built-in list is not used in its place.
        return PresetManager::parsePresetsFromJSON (juce::String (data, static_cast<size_t> (size)), wasArray);
    }
    return PresetManager::createBuiltInPresets();
}
} // namespace

PresetManager::PresetManager (DravoProcessor& p, juce::AudioProcessorValueTreeState& parameters)
    : processor (p),
      apvts (parameters),
      catalogue (loadFactoryPresets())
{
    // Has to come after the catalogue is filled, since it builds one row of pointers per entry.
    resolveParameters();
}

PresetManager::PresetManager (DravoProcessor& p, juce::AudioProcessorValueTreeState& parameters,
                              const juce::String& documentText)
    : processor (p),
      apvts (parameters)
{
    bool wasArray = false;
    catalogue = parsePresetsFromJSON (documentText, wasArray);
    resolveParameters();
}

// The pointers stored here belong to the parameter tree, so the tree must outlive this manager.
// The engine pointers may stay null when the tree lacks that ID, which is why their users test
// them.
void PresetManager::resolveParameters()
{
    engineSelectParameter = apvts.getParameter (ParameterIDs::engineSelect);
    engineSelectRaw = apvts.getRawParameterValue (ParameterIDs::engineSelect);
    resolved.clear();
    resolved.reserve (catalogue.size());
    for (const auto& preset : catalogue)
    {
        std::vector<ResolvedValue> values;
        values.reserve (preset.parameters.size());
        // An ID the tree does not know is left out, so a row can be shorter than the preset's own
        // map. Every stored parameter pointer is non-null, and the load loops use it without a
        // test.
        for (const auto& [id, value] : preset.parameters)
            if (auto* parameter = apvts.getParameter (id))
                values.push_back ({ parameter, apvts.getRawParameterValue (id), value });
        // Pushed even when empty, because skipping a row would shift all later ones against the
        // catalogue.
        resolved.push_back (std::move (values));
    }
}

juce::String PresetManager::getPresetName (int index) const
{
    if (index < 0 || static_cast<size_t> (index) >= catalogue.size())
        return {};
    return catalogue[static_cast<size_t> (index)].name;
}

juce::String PresetManager::getCurrentPresetId() const
{
    // The catalogue never changes, so handing out the entry's id by index is
    // race-free; the text itself is never written by two threads.
    const int index = currentIndex.load();
    // The index is -1 until a preset is applied or adopted, and that case ends here with an empty
    // id.
    if (index < 0 || static_cast<size_t> (index) >= catalogue.size())
        return {};
    return catalogue[static_cast<size_t> (index)].id;
}

void PresetManager::adoptCurrentPreset (int index) noexcept
{
    // An index outside the catalogue leaves the former preset current.
    if (index >= 0 && static_cast<size_t> (index) < catalogue.size())
        currentIndex.store (index);
}

void PresetManager::loadPresetByIndex (int index)
{
    if (index < 0 || static_cast<size_t> (index) >= catalogue.size())
        return;

    const auto& preset = catalogue[static_cast<size_t> (index)];
    // Stored before any value is sent, so a listener that asks for the current preset during the
    // notifications below already gets the new one.
    currentIndex.store (index);

    processor.switchEngine (static_cast<int> (preset.engine));

    // The engine was switched directly above; this makes the parameter agree with it, so the host
    // and the listeners see the same engine.
    if (engineSelectParameter != nullptr)
        engineSelectParameter->setValueNotifyingHost (
            engineSelectParameter->convertTo0to1 (static_cast<float> (static_cast<int> (preset.engine))));

    // Preset values are in plain units, such as a cutoff of 5000, while the host interface takes
    // 0..1, hence the conversion. Parameters the preset does not list keep the value they had.
    for (const auto& v : resolved[static_cast<size_t> (index)])
        v.parameter->setValueNotifyingHost (v.parameter->convertTo0to1 (v.value));
}

namespace
{
// Stores a value the way the parameter tree would after a notified change:
// the parameter object holds the normalised value, the tree's atomic the
// plain value it denormalises to. Neither store takes a lock.
void storeSilently (juce::RangedAudioParameter& parameter, std::atomic<float>* raw, float plainValue) noexcept
{
    parameter.setValue (parameter.convertTo0to1 (plainValue));
    if (raw != nullptr)
        raw->store (parameter.convertFrom0to1 (parameter.getValue()), std::memory_order_relaxed);
}
} // namespace

// Follows the same order as loadPresetByIndex but works only through the pointers found by
// resolveParameters, so no ID is looked up here. A false result means nothing was touched, and
// there is nothing to announce.
bool PresetManager::applyPresetSilently (int index) noexcept
{
    if (index < 0 || static_cast<size_t> (index) >= catalogue.size())
        return false;

    const auto& preset = catalogue[static_cast<size_t> (index)];
    currentIndex.store (index);
    processor.switchEngine (static_cast<int> (preset.engine));

    if (engineSelectParameter != nullptr)
        storeSilently (*engineSelectParameter, engineSelectRaw, static_cast<float> (static_cast<int> (preset.engine)));
    for (const auto& v : resolved[static_cast<size_t> (index)])
        storeSilently (*v.parameter, v.raw, v.value);
    return true;
}

void PresetManager::announcePreset (int index)
{
    if (index < 0 || static_cast<size_t> (index) >= catalogue.size())
        return;

    // What the parameters hold now, not the preset's own values: the audio
    // thread may have applied a newer preset since it handed this one over
    // (a host stepping through programs faster than this thread comes
    // round), and a late announcement must not put the older values back.
    if (engineSelectParameter != nullptr)
        engineSelectParameter->setValueNotifyingHost (engineSelectParameter->getValue());
    for (const auto& v : resolved[static_cast<size_t> (index)])
        v.parameter->setValueNotifyingHost (v.parameter->getValue());
}

void PresetManager::loadPreset (const juce::String& id)
{
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        // Catalogue ids are not checked for duplicates, so the lowest position wins. An id that is
        // not found leaves the parameters and the current preset as they are.
        if (catalogue[i].id == id)
        {
            loadPresetByIndex (static_cast<int> (i));
            return;
        }
    }
}

// The comparison is exact, and any other text, the empty string included, gives Synth. "Drums"
// with a capital is therefore a synth preset.
EngineType PresetManager::engineTypeFromString (const juce::String& text)
{
    if (text == "drums")
        return EngineType::Drums;
    if (text == "piano" || text == "sampler")
        return EngineType::Sampler;
    return EngineType::Synth;
}

// Gives one entry per array element, in document order, since the position serves as the program
// number. wasArray lets the caller tell an empty array from text that is not an array at all; both
// return an empty list.
std::vector<Preset> PresetManager::parsePresetsFromJSON (const juce::String& text, bool& wasArray)
{
    std::vector<Preset> result;
    const auto parsed = juce::JSON::parse (text);
    wasArray = parsed.isArray();
    if (! wasArray)
        return result;

    for (const auto& element : *parsed.getArray())
    {
        // An element that is not an object still becomes an entry, with empty texts and the Synth
        // engine. Dropping it would renumber the presets behind it.
        Preset p;
        if (auto* object = element.getDynamicObject())
        {
            p.id = object->hasProperty ("id") ? object->getProperty ("id").toString() : juce::String();
            p.name = object->hasProperty ("name") ? object->getProperty ("name").toString() : juce::String();
            p.engine = engineTypeFromString (object->hasProperty ("engine") ? object->getProperty ("engine").toString()
                                                                            : juce::String ("synth"));

            // A missing key gives a void value, whose object pointer is null, so absent and
            // wrongly typed tags are both skipped.
            if (auto* tags = object->getProperty ("tags").getDynamicObject())
            {
                for (const auto& group : tags->getProperties())
                {
                    std::vector<juce::String> list;
                    // A group whose value is not an array keeps its name with an empty list.
                    if (const auto* items = group.value.getArray())
                        for (const auto& item : *items)
                            list.push_back (item.toString());
                    p.tags[group.name.toString()] = std::move (list);
                }
            }

            if (auto* parameters = object->getProperty ("parameters").getDynamicObject())
                for (const auto& parameter : parameters->getProperties())
                    p.parameters[parameter.name.toString()] = static_cast<float> (parameter.value);
        }
        result.push_back (std::move (p));
    }
    return result;
}

// Walks the maps in key order, so the same catalogue gives the same text each time.
juce::String PresetManager::getPresetCatalogAsJSON() const
{
    juce::Array<juce::var> list;
    for (const auto& preset : catalogue)
    {
        // The raw pointer has no owner until it is wrapped in a var below, which counts references
        // and deletes the object with the last one.
        auto* object = new juce::DynamicObject();
        object->setProperty ("id", preset.id);
        object->setProperty ("name", preset.name);
        object->setProperty ("engine", juce::String (engineText (preset.engine)));

        auto* tags = new juce::DynamicObject();
        for (const auto& [group, words] : preset.tags)
        {
            juce::Array<juce::var> items;
            for (const auto& w : words)
                items.add (w);
            tags->setProperty (group, items);
        }
        object->setProperty ("tags", juce::var (tags));
        list.add (juce::var (object));
    }
    if (list.isEmpty())
        return "[]";
    // false asks for line breaks. The 15 is the limit on decimal places and has no effect here, as
    // the list holds nothing but text.
    return juce::JSON::toString (juce::var (list), false, 15);
}

std::vector<Preset> PresetManager::createBuiltInPresets()
{
    using E = EngineType;
    // The order of these calls sets the program numbers: "init_pad" is 0, "warm_pad" is 1 and
    // "acoustic_guitar" is 8. A new entry belongs at the end, or stored program numbers select a
    // different preset.
    std::vector<Preset> p;
    p.push_back (makeBuiltIn ("init_pad", "Init Pad", E::Synth, { "synth", "pad" }, { "pop", "EDM" }, { "clean", "warm" },
                              { { "synth_osc1_wave", 2 }, { "synth_osc1_level", 1 }, { "synth_osc2_level", 0 }, { "synth_osc_mix", 0.5f }, { "synth_filter_cutoff", 5000 }, { "synth_filter_reso", 0.1f }, { "synth_amp_attack", 0.3f }, { "synth_amp_decay", 0.5f }, { "synth_amp_sustain", 0.8f }, { "synth_amp_release", 1 }, { "synth_unison_voices", 1 }, { "synth_unison_detune", 20 }, { "synth_unison_spread", 0.5f }, { "synth_sub_level", 0 }, { "synth_noise_level", 0 } }));
    p.push_back (makeBuiltIn ("warm_pad", "Warm Pad", E::Synth, { "synth", "pad" }, { "ambient", "cinematic" }, { "warm", "lush" },
                              { { "synth_osc1_wave", 2 }, { "synth_osc2_wave", 0 }, { "synth_osc1_level", 0.7f }, { "synth_osc2_level", 0.5f }, { "synth_osc2_detune", 0.1f }, { "synth_osc_mix", 0.4f }, { "synth_filter_cutoff", 2000 }, { "synth_filter_reso", 0.2f }, { "synth_amp_attack", 0.8f }, { "synth_amp_sustain", 0.7f }, { "synth_amp_release", 2 }, { "synth_unison_voices", 4 }, { "synth_unison_detune", 25 }, { "synth_unison_spread", 0.7f }, { "synth_chorus_on", 1 }, { "synth_chorus_mix", 0.5f }, { "synth_reverb_on", 1 }, { "synth_reverb_size", 0.6f }, { "synth_reverb_mix", 0.35f } }));
    p.push_back (makeBuiltIn ("acid_bass", "Acid Bass", E::Synth, { "synth", "bass" }, { "techno", "house" }, { "aggressive", "gritty" },
                              { { "synth_osc1_wave", 3 }, { "synth_osc1_level", 1 }, { "synth_osc2_level", 0 }, { "synth_filter_cutoff", 800 }, { "synth_filter_reso", 0.7f }, { "synth_filter_env_amt", 0.8f }, { "synth_amp_attack", 0.005f }, { "synth_amp_decay", 0.2f }, { "synth_amp_sustain", 0 }, { "synth_amp_release", 0.1f }, { "synth_filt_attack", 0.005f }, { "synth_filt_decay", 0.3f }, { "synth_glide_on", 1 }, { "synth_glide_time", 80 }, { "synth_sub_level", 0.3f } }));
    // drum_kit is a position in DrumKitDefs::kits: 47 is "Starter Kit", and the next two presets
    // use 0 for "Dubstep Riddim A" and 40 for "Trap Kit". Reordering that table means changing
    // these numbers too.
    p.push_back (makeBuiltIn ("starter_kit", "Starter Kit", E::Drums, { "drums", "drumkit" }, { "pop", "EDM", "hip-hop" },
                              { "clean", "punchy", "modern" }, { { "drum_kit", 47 } }));
    p.push_back (makeBuiltIn ("dubstep_riddim_a", "Dubstep Riddim A", E::Drums, { "drums", "drumkit" }, { "dubstep", "riddim", "EDM" },
                              { "heavy", "aggressive", "hard" }, { { "drum_kit", 0 } }));
    p.push_back (makeBuiltIn ("trap_kit", "Trap Kit", E::Drums, { "drums", "drumkit" }, { "trap", "hip-hop", "rap" },
                              { "hard", "punchy", "modern" }, { { "drum_kit", 40 } }));
    p.push_back (makeBuiltIn ("grand_piano", "Grand Piano", E::Sampler, { "piano", "acoustic-piano", "keys" },
                              { "classical", "jazz", "pop" }, { "warm", "clean", "vintage" },
                              { { "sampler_program", 0 }, { "sampler_bank", 0 }, { "sampler_volume", 0.8f }, { "sampler_reverb", 0.3f } }));
    p.push_back (makeBuiltIn ("electric_piano", "Electric Piano", E::Sampler, { "piano", "electric-piano", "keys" },
                              { "pop", "R&B", "jazz" }, { "warm", "smooth", "classic" },
                              { { "sampler_program", 4 }, { "sampler_volume", 0.8f }, { "sampler_reverb", 0.25f } }));
    p.push_back (makeBuiltIn ("acoustic_guitar", "Acoustic Guitar", E::Sampler, { "guitar", "acoustic-guitar" },
                              { "folk", "pop", "country" }, { "warm", "natural", "clean" },
                              { { "sampler_program", 25 }, { "sampler_volume", 0.8f }, { "sampler_reverb", 0.2f } }));
    return p;
}
