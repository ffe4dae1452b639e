// The channels of the audio devices and their stereo pairs.
#include "SettingsViewModel.h"

#include "../Utils/Log.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace korimbale
{
namespace
{
// Turns the engine's JSON lists of inputs and outputs into channel entries, groups them for
// display and sends stereo pair changes back to the engine. Parsing accepts several spellings of
// each key, drops entries that look like MIDI or virtual devices, and lets a channel inherit what
// its device says. loadAudioChannels fills the two published lists. Grouping works on a copy, so
// those lists keep single channels. A stereo change is checked, handed to the engine and, once
// accepted, followed by a full reload, so the lists show the engine's answer and not the request.
constexpr TypeLog log ("SettingsViewModel: ");

using Json = json::Json;
using Direction = AudioChannelInfo::Direction;

using Keys = std::initializer_list<const char*>;
constexpr Keys deviceNameKeys { "name", "channelName", "label", "title", "inputName", "outputName" };
constexpr Keys channelNameKeys { "name", "channelName", "label", "title" };
constexpr Keys deviceTypeKeys { "deviceType", "ioType", "kind" };
constexpr Keys deviceIdKeys { "deviceId", "deviceID", "id", "uid" };
constexpr Keys enabledKeys { "enabled", "isEnabled", "active", "isActive" };
constexpr Keys defaultKeys { "isDefault", "default", "is_default" };
constexpr Keys canSetDefaultKeys { "canSetDefault", "settableDefault", "canBeDefault", "setAsDefault" };
constexpr Keys stereoKeys { "isStereoPair", "stereoPair", "stereo", "isStereo" };

// Goes through juce::String so that case is changed per character of the UTF-8 text, not per byte.
std::string lower (std::string s)
{
    return juce::String::fromUTF8 (s.c_str()).toLowerCase().toStdString();
}

// The order of the keys is the priority. A key holding something other than text is passed over
// and the next spelling is tried, but an empty string counts as found.
std::optional<std::string> firstText (const Json& object, Keys keys)
{
    for (const auto* key : keys)
        if (const auto it = object.find (key); it != object.end() && it->is_string())
            return it->get<std::string>();
    return std::nullopt;
}

// Empty means that no key gave a usable answer, which callers can tell from a plain false. A null
// or an unknown word such as "maybe" does not end the search: the next spelling is tried.
std::optional<bool> optionalBoolValue (const Json& object, Keys keys)
{
    for (const auto* key : keys)
    {
        const auto it = object.find (key);
        if (it == object.end())
            continue;
        if (it->is_boolean())
            return it->get<bool>();
        if (it->is_number())
            return it->get<double>() != 0.0;
        if (it->is_string())
        {
            const auto t = lower (it->get<std::string>());
            if (t == "true" || t == "1" || t == "yes")
                return true;
            if (t == "false" || t == "0" || t == "no")
                return false;
        }
    }
    return std::nullopt;
}

bool boolValue (const Json& object, Keys keys)
{
    return optionalBoolValue (object, keys).value_or (false);
}

// Asks only whether a key is present, whatever its value.
bool holdsAnyKey (const Json& object, Keys keys)
{
    return std::any_of (keys.begin(), keys.end(), [&object] (const char* key) { return object.contains (key); });
}

/** An index the channel lists keep: an integer, or a number's integer value. */
std::optional<std::int64_t> indexIn (const Json& object, Keys keys, bool numbersToo)
{
    for (const auto* key : keys)
    {
        const auto it = object.find (key);
        if (it == object.end())
            continue;
        if (it->is_number_integer())
            return it->get<std::int64_t>();
        // A fraction is cut off, so 2.9 gives 2. The bound lies just under the 64-bit limit of
        // about 9.22e18, because converting a double outside the integer's range is undefined
        // behaviour.
        if (numbersToo && it->is_number_float() && std::isfinite (it->get<double>()) && std::abs (it->get<double>()) < 9.0e18)
            return (std::int64_t) it->get<double>();
    }
    return std::nullopt;
}

// A recognised device type settles the matter before the name is looked at: type "audio" keeps a
// device named "Virtual Cable", which would be dropped with no type or an unknown one.
bool isAudioChannel (const std::string& name, const std::optional<std::string>& deviceType)
{
    if (deviceType)
    {
        const auto type = lower (juce::String::fromUTF8 (deviceType->c_str()).trim().toStdString());
        if (type == "midi")
            return false;
        if (type == "wave" || type == "audio" || type.find ("coreaudio") != std::string::npos)
            return true;
    }
    const auto n = lower (name);
    return n.find ("midi") == std::string::npos && n.find ("virtual") == std::string::npos && n.find ("mpk") == std::string::npos;
}

Direction directionOf (const Json& device, Direction fallback)
{
    for (const auto* key : { "type", "direction" })
        if (const auto it = device.find (key); it != device.end() && it->is_string())
        {
            const auto t = lower (it->get<std::string>());
            // "out" is tested before "in" because "in" hides in other words: "Main Out" contains
            // both and must become an output. Text with neither leaves the decision to the next
            // key, then to the fallback.
            if (t.find ("out") != std::string::npos)
                return Direction::output;
            if (t.find ("in") != std::string::npos)
                return Direction::input;
        }
    return fallback;
}

std::string directionText (Direction d)
{
    return std::string (AudioChannelInfo::toText (d));
}

std::string numbered (Direction d, std::int64_t index)
{
    return (d == Direction::output ? "Output " : "Input ") + std::to_string (index);
}

// Appends one entry per channel, or a single entry for the whole device when it has no usable
// channel list.
void addDevice (const Json& device, Direction fallback, std::vector<AudioChannelInfo>& out)
{
    const auto deviceName = firstText (device, deviceNameKeys).value_or ("Unknown");
    if (! isAudioChannel (deviceName, firstText (device, deviceTypeKeys)))
        return;
    const auto direction = directionOf (device, fallback);
    const bool enabled = boolValue (device, enabledKeys), isDefault = boolValue (device, defaultKeys), canSetDefault = boolValue (device, canSetDefaultKeys);
    const auto deviceId = firstText (device, deviceIdKeys);
    // Kept optional, so an entry can still say that the engine gave no stereo answer at all.
    const auto deviceStereo = optionalBoolValue (device, stereoKeys);

    const auto channels = device.find ("channels");
    // One element that is not an object rules out the whole list, and the device is then added as
    // a single entry.
    const bool hasChannels = channels != device.end() && channels->is_array() && ! channels->empty()
                             && std::all_of (channels->begin(), channels->end(), [] (const Json& c) { return c.is_object(); });
    if (! hasChannels)
    {
        out.emplace_back (directionText (direction) + "_" + deviceName, deviceName, direction, enabled, isDefault, canSetDefault, deviceId,
                          indexIn (device, { "channelIndex", "indexInDevice" }, false), deviceStereo);
        return;
    }
    for (const auto& channel : *channels)
    {
        const auto channelName = firstText (channel, channelNameKeys).value_or (deviceName);
        const auto index = indexIn (channel, { "indexInDevice", "channelIndex" }, true);
        const auto stereo = optionalBoolValue (channel, stereoKeys);
        const auto trimmed = juce::String::fromUTF8 (channelName.c_str()).trim().toStdString();
        // A channel that has no name of its own, or only repeats the device's, is numbered from
        // one: index 0 of an input becomes "Input 1". Without an index the device name has to do.
        const auto label = ! trimmed.empty() && trimmed != deviceName ? trimmed : index ? numbered (direction, *index + 1)
                                                                                        : deviceName;
        // A key that is present but unreadable gives false here, not the device's value. Stereo
        // differs: an unreadable value there falls back to the device's answer.
        const auto flag = [&channel] (Keys keys, bool inherited) { return holdsAnyKey (channel, keys) ? boolValue (channel, keys) : inherited; };
        // The index makes the id when there is one. The fallback hashes the label, and std::hash
        // promises equal results only within one run of the program, so such an id means nothing
        // in a later run.
        const auto id = directionText (direction) + "_" + deviceName + "_"
                        + (index ? std::to_string (*index) : std::to_string (std::hash<std::string> {}(label)));
        out.emplace_back (id, label, direction, flag (enabledKeys, enabled), flag (defaultKeys, isDefault), flag (canSetDefaultKeys, canSetDefault), deviceId,
                          index, stereo ? stereo : deviceStereo);
    }
}
} // namespace

std::vector<AudioChannelInfo> SettingsViewModel::parseAudioChannels (const std::string& jsonText, Direction defaultDirection)
{
    // Empty text is what loadAudioChannels passes when the engine gives no list, so it returns an
    // empty result without logging.
    if (jsonText.empty() || ! juce::CharPointer_UTF8::isValidString (jsonText.data(), (int) jsonText.size()))
        return {};
    const auto doc = json::parse (jsonText);
    if (! doc || (! doc->is_array() && ! doc->is_object()))
    {
        log ("Failed to parse audio channels JSON: " + juce::String (doc ? "neither an array nor an object" : "not JSON"));
        return {};
    }
    // Points into doc, which must stay alive until the loop below has finished.
    const Json* entries = nullptr;
    if (doc->is_array())
        entries = &*doc;
    else
        for (const auto* key : { "channels", defaultDirection == Direction::input ? "inputs" : "outputs" })
            if (const auto it = doc->find (key); it != doc->end() && it->is_array())
            {
                // The first key holding an array wins, even an empty one: with "channels": [] the
                // "inputs" or "outputs" list is not consulted.
                entries = &*it;
                break;
            }
    std::vector<AudioChannelInfo> out;
    if (entries == nullptr)
        return out;
    for (const auto& entry : *entries)
    {
        if (entry.is_string())
        {
            const auto name = entry.get<std::string>();
            const auto n = lower (name);
            // The same three words as in isAudioChannel, so a change to one belongs in the other.
            if (n.find ("midi") != std::string::npos || n.find ("virtual") != std::string::npos || n.find ("mpk") != std::string::npos)
                continue;
            // A bare name counts as enabled but has no device id or index, so it is never grouped
            // into a pair and setStereoPair turns it down.
            out.emplace_back (directionText (defaultDirection) + "_" + name, name, defaultDirection, true, false, false, std::nullopt, std::nullopt, std::nullopt);
        }
        else if (entry.is_object())
            addDevice (entry, defaultDirection, out);
    }
    return out;
}

void SettingsViewModel::loadAudioChannels()
{
    const auto bindings = engine();
    if (bindings == nullptr)
    {
        log ("No engine available for audio channel list");
        availableAudioInputChannels.set ({});
        availableAudioOutputChannels.set ({});
        return;
    }
    // The direction passed is only a fallback: an entry that states its own keeps it.
    availableAudioInputChannels = parseAudioChannels (bindings->getAvailableInputs().value_or (""), Direction::input);
    availableAudioOutputChannels = parseAudioChannels (bindings->getAvailableOutputs().value_or (""), Direction::output);
    log ("Loaded channels - inputs: " + juce::String ((int) availableAudioInputChannels->size())
         + ", outputs: " + juce::String ((int) availableAudioOutputChannels->size()));
}

std::vector<AudioChannelInfo> SettingsViewModel::groupStereoPairsForDisplay (std::vector<AudioChannelInfo> channels)
{
    // Pairing looks only at direct neighbours, so channels must first be ordered by device and
    // then index. Those without an index come first: 3, none, 0, 1 becomes none, 0, 1, 3. The id
    // breaks ties.
    std::stable_sort (channels.begin(), channels.end(), [] (const AudioChannelInfo& a, const AudioChannelInfo& b) {
        const auto& da = a.deviceId ? *a.deviceId : std::string();
        const auto& db = b.deviceId ? *b.deviceId : std::string();
        if (da != db)
            return da < db;
        if (a.channelIndex != b.channelIndex)
            return ! a.channelIndex || (b.channelIndex && *a.channelIndex < *b.channelIndex);
        return a.id < b.id;
    });
    std::vector<AudioChannelInfo> shown;
    for (std::size_t i = 0; i < channels.size(); ++i)
    {
        const auto& c = channels[i];
        // Pairs start only at even indexes, and both halves must be flagged stereo on the same
        // device. With 0 to 3 all flagged, the result is "1 + 2" and "3 + 4", never "2 + 3". A
        // flagged channel whose partner is absent or not flagged is shown alone.
        const bool opensPair = c.isStereoPair == true && c.deviceId && c.channelIndex && *c.channelIndex >= 0 && *c.channelIndex % 2 == 0
                               && i + 1 < channels.size() && channels[i + 1].isStereoPair == true && channels[i + 1].deviceId == c.deviceId
                               && channels[i + 1].channelIndex == *c.channelIndex + 1;
        if (! opensPair)
        {
            shown.push_back (c);
            continue;
        }
        const auto& next = channels[i + 1];
        const auto index = *c.channelIndex;
        // The entry keeps the device id, direction and lower index, which is all setStereoPair
        // needs to address the pair. It is enabled only if both halves are, but default if either
        // is.
        shown.emplace_back (directionText (c.direction) + "_" + *c.deviceId + "_pair_" + std::to_string (index),
                            (c.direction == Direction::output ? "Output " : "Input ") + std::to_string (index + 1) + " + " + std::to_string (index + 2),
                            c.direction, c.isEnabled && next.isEnabled, c.isDefault || next.isDefault, c.canSetDefault || next.canSetDefault, c.deviceId,
                            index, true);
        // Steps over the second half, which the pair entry already covers.
        ++i;
    }
    return shown;
}

void SettingsViewModel::setTreatInputChannelAsStereoPair (const AudioChannelInfo& channel, bool isStereoPair)
{
    setStereoPair (channel, isStereoPair, Direction::input);
}

void SettingsViewModel::setTreatOutputChannelAsStereoPair (const AudioChannelInfo& channel, bool isStereoPair)
{
    setStereoPair (channel, isStereoPair, Direction::output);
}

void SettingsViewModel::setStereoPair (const AudioChannelInfo& channel, bool isStereoPair, Direction direction)
{
    // A channel of the other direction is ignored without a log line.
    if (channel.direction != direction)
        return;
    const juce::String which (direction == Direction::input ? "input" : "output");
    // The engine is told which channel to change by device id and index, so an entry lacking
    // either cannot be sent.
    if (! channel.deviceId || channel.deviceId->empty())
        return log ("Missing deviceId for " + which + " channel '" + utf8 (channel.name) + "'");
    if (! channel.channelIndex)
        return log ("Missing channelIndex for " + which + " channel '" + utf8 (channel.name) + "'");
    // The engine counts channels in 32 bits: a larger index never reaches it.
    if (*channel.channelIndex < 0 || *channel.channelIndex > std::numeric_limits<int>::max())
        return log ("The channel index of " + which + " channel '" + utf8 (channel.name) + "' is out of range");
    const auto bindings = engine();
    if (bindings == nullptr)
        return log ("No engine available for stereo pair toggle");
    const auto index = (int) *channel.channelIndex;
    const bool applied = direction == Direction::input ? bindings->setAudioInputChannelStereoPair (*channel.deviceId, index, isStereoPair)
                                                       : bindings->setAudioOutputChannelStereoPair (*channel.deviceId, index, isStereoPair);
    // A refusal returns before the tracking, the reload and the notification, leaving the
    // published lists as they were.
    if (! applied)
        return log (juce::String (direction == Direction::input ? "Failed to set input stereo pair for deviceId=" : "Failed to set stereo pair for deviceId=")
                    + utf8 (*channel.deviceId) + " channelIndex=" + juce::String (index) + " stereo=" + (isStereoPair ? "true" : "false"));
    services.analytics.track ("audio_channel_stereo_pair_toggled",
                              { { "channel_name", channel.name }, { "direction", directionText (direction) }, { "is_stereo_pair", isStereoPair } });
    loadAudioChannels();
    // After the reloaded lists are out, so observers see them.
    services.scheduler.post (weakSelf.bind ([] (SettingsViewModel& self) { self.postDeviceChanged(); }));
}

} // namespace korimbale
