/*
 * Offers word-valued plug-in settings through a pair of callbacks, so that callers can read and
 * store them without knowing the plug-in's class. A caller gets the list for a plug-in, finds a
 * setting by key, turns the user's word into one of the listed values and hands that value to
 * store, which does no checking of its own.
 */
#include "hosting/ChoiceSettings.h"

#include "daw/plugins/BuiltInEffects.h"

namespace zorvi
{
std::vector<ChoiceSetting> choiceSettingsOf (daw::Plugin& plugin)
{
    std::vector<ChoiceSetting> out;
    if (auto* filter = dynamic_cast<daw::LowPassPlugin*> (&plugin))
    {
        // The filter is high-pass only for exactly "highpass"; any other
        // stored word plays low-pass.
        juce::ReferenceCountedObjectPtr<daw::LowPassPlugin> held (filter);
        out.push_back ({ "mode", "Mode", { "lowpass", "highpass" }, [held] { return held->isLowPass() ? juce::String ("lowpass") : juce::String ("highpass"); }, [held] (const juce::String& value) {
                             // The first test writes the word even when it equals the default, so
                             // that it is stored explicitly; after that, storing the same word
                             // again changes nothing.
                             if (held->mode.isUsingDefault() || held->mode.get() != value)
                                 held->mode = value; } });
    }
    return out;
}

const ChoiceSetting* findChoiceSetting (const std::vector<ChoiceSetting>& settings, const juce::String& key, bool ignoringCase)
{
    // Exact matches are tried over all settings first, so a looser match on an earlier setting
    // can't hide an exact one further on.
    for (const auto& s : settings)
        if (s.id == key || s.name == key)
            return &s;
    if (ignoringCase)
        for (const auto& s : settings)
            if (s.id.equalsIgnoreCase (key) || s.name.equalsIgnoreCase (key))
                return &s;
    return nullptr;
}

juce::String choiceValueNamed (const ChoiceSetting& setting, const juce::String& word)
{
    // People and models write "high-pass" and "High Pass" for "highpass".
    const auto bare = [] (const juce::String& w) { return w.removeCharacters (" -_").toLowerCase(); };
    const auto asked = bare (word);
    for (const auto& v : setting.values)
        if (bare (v) == asked)
            return v;
    return {};
}

ordered_json describeChoiceSetting (const ChoiceSetting& setting)
{
    ordered_json o;
    o["name"] = setting.name.toStdString();
    o["paramId"] = setting.id.toStdString();
    ordered_json values = ordered_json::array();
    for (const auto& v : setting.values)
        values.push_back (v.toStdString());
    o["values"] = std::move (values);
    o["defaultValue"] = setting.values[0].toStdString();
    return o;
}
} // namespace zorvi
