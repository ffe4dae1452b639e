#pragma once
// Settings of the engine's own plug-ins that take one of a few words rather
// than a number, and that no automatable parameter carries: the low/high-pass
// filter's "mode". The plug-in documents describe, report and set them
// beside the parameters, so they are read and set like any other setting;
// the plug-in's state keeps them, so sessions save them as before.
#include "core/EngineJson.h"

#include "daw/plugins/Plugin.h"

#include <functional>
#include <vector>

namespace zorvi
{
struct ChoiceSetting
{
    juce::String id, name;
    /** The words the setting takes, the default first. */
    juce::StringArray values;
    /** The word that plays now (a stored word the plug-in does not know
        plays as the default, and is reported as what plays). */
    std::function<juce::String()> current;
    /** Stores one of the values, through the Edit's undo manager. */
    std::function<void (const juce::String&)> store;
};

/** The plug-in's choice settings; none for most plug-ins. */
std::vector<ChoiceSetting> choiceSettingsOf (daw::Plugin&);

/** The setting a document's key names: its id, or its name (ignoring case when asked). */
const ChoiceSetting* findChoiceSetting (const std::vector<ChoiceSetting>&, const juce::String& key, bool ignoringCase);

/** The value among the setting's own that a word names, ignoring case; empty when none. */
juce::String choiceValueNamed (const ChoiceSetting&, const juce::String& word);

/** Its entry in a plug-in type's description: {"name", "paramId", "values", "defaultValue"}. */
ordered_json describeChoiceSetting (const ChoiceSetting&);
} // namespace zorvi
