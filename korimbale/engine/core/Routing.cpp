// Track inputs and outputs: descriptions, device lists, choices, setters.
//
// A track's inputs are the input device instances that target it; the edit
// engine keeps those targets in the Edit, so they are saved with the session.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/TransportControl.h"

using zorvi::ordered_json;

#define ROUTE_LOG(method, msg) ZORVI_LOG ("ZorviEngine: " method "() - " << msg)

namespace
{
// The ids of the devices feeding a track: from the Edit's state, and from the
// playback context's instances that target it.
juce::StringArray inputTargetsFor (daw::Edit& edit, const std::string& trackId)
{
    const auto id = daw::EditItemID::fromString (juce::String (trackId));
    auto ids = daw::EditInputDevices (edit).getDeviceIDsForTargetTrack (id);
    for (auto* i : daw::getAllInputDevices (edit))
        if (i != nullptr && i->getTargets().contains (id))
            ids.addIfNotAlreadyThere (i->owner.getDeviceID());
    return ids;
}

void clearAllInputs (daw::Edit& edit, const std::string& trackId)
{
    daw::EditInputDevices (edit).clearAllInputs (daw::EditItemID::fromString (juce::String (trackId)), &edit.getUndoManager());
}

// Makes the device's instance feed the track (and only it). The track's old
// inputs are cleared only once the instance is there; false with the reason
// logged otherwise.
bool addInputTarget (daw::Edit& edit, daw::InputDevice& device, const std::string& trackId, int channel)
{
    auto* ctx = daw::getCurrentPlaybackContext (edit);
    auto* instance = ctx != nullptr ? ctx->getInputFor (&device) : nullptr;
    const char* kind = device.isMidi() ? "MIDI" : "wave";
    if (instance == nullptr)
    {
        ZORVI_LOG ("ZorviEngine: setInputForTrack() - Could not get input instance for " << kind << " input device: " << device.getName());
        return false;
    }
    clearAllInputs (edit, trackId);
    const auto result = instance->setTarget (daw::EditItemID::fromString (juce::String (trackId)), true, &edit.getUndoManager(), channel);
    if (result.failed())
    {
        ZORVI_LOG ("ZorviEngine: setInputForTrack() - Failed to set " << kind << " input device: " << result.getErrorMessage());
        return false;
    }
    return true;
}

ordered_json channelSetJson (const juce::AudioChannelSet& set)
{
    ordered_json j;
    j["description"] = set.getDescription().toStdString();
    j["size"] = set.size();
    return j;
}

bool isFirstStereoPair (const daw::WaveOutputDevice& d)
{
    return d.getChannels().size() == 2 && d.getLeftChannel() == 0 && d.getRightChannel() == 1;
}

// Where a track's audio finally leaves: follows tracks feeding tracks to the last one.
daw::Track& endOfOutputChain (daw::Track& t)
{
    auto* current = &t;
    for (int guard = 0; guard < 1000; ++guard)
    {
        auto* next = current->getOutput().getDestinationTrack();
        if (next == nullptr)
            break;
        current = next;
    }
    return *current;
}

std::string dumpAndLog (const ordered_json& j, const char* method)
{
    auto text = zorvi::writeJson (j);
    ZORVI_LOG ("ZorviEngine: " << method << "() - Returning JSON: " << juce::String (text));
    return text;
}

// One entry of the available-inputs or available-outputs lists. Input channels
// also carry the label and selector that setInputForTrack takes back.
template <typename WaveDevice>
ordered_json describeWaveDevice (const WaveDevice& w, bool withInputSelectors)
{
    ordered_json e;
    e["name"] = w.getName().toStdString();
    e["deviceID"] = w.getDeviceID().toStdString();
    e["enabled"] = w.isEnabled();
    e["deviceType"] = "wave";
    e["channelCount"] = w.getChannels().size();
    e["isStereoPair"] = w.isStereoPair();
    e["channels"] = ordered_json::array();
    for (auto& c : w.getChannels())
    {
        ordered_json ch;
        ch["indexInDevice"] = c.indexInDevice;
        ch["channelType"] = juce::AudioChannelSet::getAbbreviatedChannelTypeName (c.channel).toStdString();
        if (withInputSelectors)
        {
            ch["label"] = ("Input " + juce::String (c.indexInDevice + 1)).toStdString();
            ch["selector"] = (w.getDeviceID() + "#" + juce::String (c.indexInDevice)).toStdString();
        }
        e["channels"].push_back (ch);
    }
    return e;
}

// One MIDI entry of the same lists.
template <typename MidiDevice>
ordered_json describeMidiDevice (const MidiDevice& m, bool isDefault)
{
    ordered_json e;
    e["name"] = m.getName().toStdString();
    e["deviceID"] = m.getDeviceID().toStdString();
    e["enabled"] = m.isEnabled();
    e["deviceType"] = "midi";
    e["isDefault"] = isDefault;
    return e;
}

} // namespace

//==============================================================================
daw::WaveInputDevice* ZorviEngine::findWaveInputMatching (const juce::String& selectorIn, int& channel)
{
    channel = -1;
    auto* dm = getDeviceManager();
    const auto selector = selectorIn.trim();
    if (dm == nullptr || selector.isEmpty())
        return nullptr;
    const auto devices = dm->getWaveInputDevices();

    if (selector.contains ("#"))
    {
        const auto devicePart = selector.upToLastOccurrenceOf ("#", false, false).trim();
        const auto numberPart = selector.fromLastOccurrenceOf ("#", false, false).trim();
        const int n = numberPart.getIntValue();
        if (numberPart.isNotEmpty() && n >= 0 && devicePart.isNotEmpty())
        {
            daw::WaveInputDevice* match = nullptr;
            for (auto* d : devices)
            {
                const auto id = d->getDeviceID(), name = d->getName();
                if (id.equalsIgnoreCase (devicePart) || name.equalsIgnoreCase (devicePart)
                    || id.containsIgnoreCase (devicePart) || name.containsIgnoreCase (devicePart)
                    || devicePart.containsIgnoreCase (id) || devicePart.containsIgnoreCase (name))
                {
                    match = d;
                    break;
                }
            }
            if (match != nullptr && n < (int) match->getChannels().size())
            {
                channel = n;
                return match;
            }
        }
    }

    for (auto* d : devices)
        for (auto& c : d->getChannels())
            if (c.indexInDevice >= 0
                && ((d->getDeviceID() + "#" + juce::String (c.indexInDevice)).equalsIgnoreCase (selector)
                    || ("Input " + juce::String (c.indexInDevice + 1)).equalsIgnoreCase (selector)))
            {
                channel = c.indexInDevice;
                return d;
            }

    if (selector.toLowerCase().startsWith ("input"))
    {
        const auto rest = selector.substring (5).trim();
        const int n = rest.getIntValue();
        if (rest.isNotEmpty() && n > 0)
            for (auto* d : devices)
                for (auto& c : d->getChannels())
                    if (c.indexInDevice + 1 == n)
                    {
                        channel = n - 1;
                        return d;
                    }
    }
    return nullptr;
}

//==============================================================================
std::string ZorviEngine::getInputForTrack (const char* trackId)
{
    ZORVI_TRACE();
    if (! zorvi::isEmptyText (trackId) && getEdit() != nullptr)
        ROUTE_LOG ("getInputForTrack", "Looking for track with ID: " << zorvi::textOf (trackId));
    auto* track = lookupAudioTrack (trackId, "ZorviEngine: getInputForTrack() - ");
    if (track == nullptr)
        return "{}";
    auto& edit = *getEdit();
    auto& dm = *getDeviceManager();
    daw::getTransport (edit).ensureContextAllocated (false);

    const auto id = zorvi::idText (*track);
    const auto targets = inputTargetsFor (edit, id);
    ROUTE_LOG ("getInputForTrack", "Found " << targets.size() << " input device instances for track: " << juce::String (id));

    ordered_json wave = nullptr, midi = nullptr;
    for (auto& deviceID : targets)
    {
        if (auto* w = dm.findWaveInputDevice (deviceID))
        {
            ROUTE_LOG ("getInputForTrack", "Input device instance: " << w->getName() << " (ID: " << deviceID << ", type: 0)");
            wave = ordered_json::object();
            wave["name"] = w->getName().toStdString();
            wave["enabled"] = w->isEnabled();
            wave["deviceType"] = "wave";
        }
        else if (auto m = dm.findMidiInputDevice (deviceID))
        {
            ROUTE_LOG ("getInputForTrack", "Input device instance: " << m->getName() << " (ID: " << deviceID
                                                                     << ", type: " << (int) m->getDeviceType() << ")");
            midi = ordered_json::object();
            midi["name"] = m->getName().toStdString();
            midi["enabled"] = m->isEnabled();
            midi["deviceType"] = "midi";
        }
    }
    if (wave.is_null())
        ROUTE_LOG ("getInputForTrack", "No wave input device assigned to track");
    if (midi.is_null())
        ROUTE_LOG ("getInputForTrack", "No MIDI input device assigned to track");

    ordered_json j;
    j["waveInput"] = wave;
    j["midiInput"] = midi;
    j["maxInputs"] = track->getMaxNumOfInputs();
    j["hasLiveInputs"] = ! targets.isEmpty();
    if (auto it = inputBusMap.find (id); it != inputBusMap.end())
    {
        j["busInput"]["busName"] = it->second;
        j["busInput"]["isAuxTrack"] = zorvi::isAuxTrack (*track);
        ROUTE_LOG ("getInputForTrack", "Track has bus input: " << juce::String (it->second) << " (isAuxTrack: "
                                                               << (zorvi::isAuxTrack (*track) ? 1 : 0) << ")");
    }
    else
        j["busInput"] = nullptr;
    ROUTE_LOG ("getInputForTrack", "Successfully retrieved input info for track: " << juce::String (id));
    return dumpAndLog (j, "getInputForTrack");
}

std::string ZorviEngine::getOutputForTrack (const char* trackId)
{
    ZORVI_TRACE();
    auto* track = lookupAudioTrack (trackId, "ZorviEngine: getOutputForTrack() - ");
    if (track == nullptr)
        return "{}";
    auto& dm = *getDeviceManager();
    auto& end = endOfOutputChain (*track);
    const auto id = zorvi::idText (*track);

    const auto deviceID = end.getOutput().getOutputDeviceID();
    daw::OutputDevice* device = nullptr;
    if (end.getOutput().outputsToDefaultDevice())
        device = dm.getDefaultWaveOutDevice();
    else if (auto* w = dm.findWaveOutputDevice (deviceID))
        device = w;
    else
        for (auto* m : dm.getMidiOutDevices())
            if (m != nullptr && m->getDeviceID() == deviceID)
                device = m;

    ordered_json j;
    if (device != nullptr)
    {
        auto& d = j["outputDevice"];
        d["name"] = device->getName().toStdString();
        d["alias"] = device->getAlias().toStdString();
        d["deviceID"] = device->getDeviceID().toStdString();
        d["enabled"] = device->isEnabled();
        d["deviceType"] = device->isMidi() ? "midi" : "wave";
        if (auto* w = dynamic_cast<daw::WaveOutputDevice*> (device))
        {
            d["isStereoPair"] = w->isStereoPair();
            d["channelCount"] = w->getChannels().size();
            d["channelSet"] = channelSetJson (w->getChannelSet());
        }
    }
    else
    {
        j["outputDevice"] = nullptr;
        ROUTE_LOG ("getOutputForTrack", "No output device found");
    }

    auto* dest = track->getOutput().getDestinationTrack();
    const auto outName = dest != nullptr ? dest->getName() : device != nullptr ? device->getName()
                                                                               : juce::String();
    j["outputLevel"]["outputDeviceID"] = track->getOutput().getOutputDeviceID().toStdString();
    j["outputLevel"]["outputName"] = outName.toStdString();
    j["outputLevel"]["descriptiveOutputName"] =
        (dest != nullptr                                        ? "Track: " + outName
         : device != nullptr && device->getAlias().isNotEmpty() ? device->getAlias()
                                                                : outName)
            .toStdString();

    if (auto it = outputBusMap.find (id); it != outputBusMap.end())
    {
        j["busOutput"]["busName"] = it->second;
        j["busOutput"]["isAuxTrack"] = zorvi::isAuxTrack (*track);
        ROUTE_LOG ("getOutputForTrack", "Track has bus output: " << juce::String (it->second) << " (isAuxTrack: "
                                                                 << (zorvi::isAuxTrack (*track) ? 1 : 0) << ")");
    }
    else
        j["busOutput"] = nullptr;
    ROUTE_LOG ("getOutputForTrack", "Successfully retrieved output info for track: " << juce::String (id));
    return dumpAndLog (j, "getOutputForTrack");
}

std::string ZorviEngine::getAvailableInputs()
{
    ZORVI_TRACE();
    auto* dm = getDeviceManager();
    if (dm == nullptr)
    {
        ROUTE_LOG ("getAvailableInputs", "Engine not ready");
        return "[]";
    }
    ordered_json list = ordered_json::array();
    const auto waves = dm->getWaveInputDevices();
    ROUTE_LOG ("getAvailableInputs", "Found " << (int) waves.size() << " wave input devices");
    for (auto* w : waves)
    {
        ROUTE_LOG ("getAvailableInputs", "Wave input device: " << w->getName());
        list.push_back (describeWaveDevice (*w, true));
    }
    const auto midis = dm->getMidiInDevices();
    ROUTE_LOG ("getAvailableInputs", "Found " << (int) midis.size() << " MIDI input devices");
    const auto defaultIn = dm->getDefaultMidiInDevice();
    for (auto& m : midis)
    {
        if (m == nullptr)
            continue;
        ROUTE_LOG ("getAvailableInputs", "MIDI input device: " << m->getName());
        list.push_back (describeMidiDevice (*m, m == defaultIn));
    }
    ROUTE_LOG ("getAvailableInputs", "Returning JSON with " << (int) list.size() << " entries");
    return zorvi::writeJson (list);
}

std::string ZorviEngine::getAvailableOutputs()
{
    ZORVI_TRACE();
    auto* dm = getDeviceManager();
    if (dm == nullptr)
    {
        ROUTE_LOG ("getAvailableOutputs", "Engine not ready");
        return "[]";
    }
    ordered_json list = ordered_json::array();
    const auto waves = dm->getWaveOutputDevices();
    ROUTE_LOG ("getAvailableOutputs", "Found " << (int) waves.size() << " wave output devices");
    for (auto* w : waves)
    {
        ROUTE_LOG ("getAvailableOutputs", "Wave output device: " << w->getName());
        list.push_back (describeWaveDevice (*w, false));
    }
    const auto midis = dm->getMidiOutDevices();
    ROUTE_LOG ("getAvailableOutputs", "Found " << (int) midis.size() << " MIDI output devices");
    auto* defaultOut = dm->getDefaultMidiOutDevice();
    for (auto* m : midis)
    {
        if (m == nullptr)
            continue;
        ROUTE_LOG ("getAvailableOutputs", "MIDI output device: " << m->getName());
        list.push_back (describeMidiDevice (*m, m == defaultOut));
    }
    ROUTE_LOG ("getAvailableOutputs", "Returning JSON with " << (int) list.size() << " entries");
    return zorvi::writeJson (list);
}

std::string ZorviEngine::getAvailableInputsForTrack (const char* trackId)
{
    ZORVI_TRACE();
    auto* track = lookupAudioTrack (trackId, "ZorviEngine: getAvailableInputsForTrack() - ");
    if (track == nullptr)
        return "[]";
    auto& dm = *getDeviceManager();
    const auto id = zorvi::idText (*track);
    ordered_json list = ordered_json::array();
    auto add = [&] (const std::string& name, const std::string& deviceID, bool enabled, const char* type) {
        ordered_json e;
        e["name"] = name;
        e["deviceID"] = deviceID;
        e["enabled"] = enabled;
        e["deviceType"] = type;
        list.push_back (e);
    };
    for (auto* w : dm.getWaveInputDevices())
    {
        ROUTE_LOG ("getAvailableInputsForTrack", "Wave input device: " << w->getName() << " (ID: " << w->getDeviceID()
                                                                       << ", enabled: " << zorvi::boolText (w->isEnabled()) << ")");
        add (w->getName().toStdString(), w->getDeviceID().toStdString(), w->isEnabled(), "wave");
    }
    for (auto& m : dm.getMidiInDevices())
        if (m != nullptr)
        {
            ROUTE_LOG ("getAvailableInputsForTrack", "MIDI input device: " << m->getName() << " (ID: " << m->getDeviceID()
                                                                           << ", enabled: " << zorvi::boolText (m->isEnabled()) << ")");
            add (m->getName().toStdString(), m->getDeviceID().toStdString(), m->isEnabled(), "midi");
        }
    if (zorvi::isAuxTrack (*track))
    {
        add ("None", "none", true, "bus");
        add ("Master", "master", true, "bus");
        for (auto& [name, b] : busMap)
            if (b.enabled)
                add (name, b.busId, true, "bus");
        ROUTE_LOG ("getAvailableInputsForTrack", "Added bus options for aux track: " << juce::String (id));
    }
    ROUTE_LOG ("getAvailableInputsForTrack", "Found " << (int) list.size() << " available input devices for track: " << juce::String (id));
    return dumpAndLog (list, "getAvailableInputsForTrack");
}

std::string ZorviEngine::getAvailableOutputsForTrack (const char* trackId)
{
    ZORVI_TRACE();
    auto* track = lookupAudioTrack (trackId, "ZorviEngine: getAvailableOutputsForTrack() - ");
    if (track == nullptr)
        return "[]";
    auto& dm = *getDeviceManager();
    const auto id = zorvi::idText (*track);
    ordered_json list = ordered_json::array();
    for (auto* w : dm.getWaveOutputDevices())
    {
        if (! isFirstStereoPair (*w))
        {
            ROUTE_LOG ("getAvailableOutputsForTrack", "Skipping non-stereo output device: " << w->getName() << " (channels: "
                                                                                            << (int) w->getChannels().size() << ")");
            continue;
        }
        ROUTE_LOG ("getAvailableOutputsForTrack", "Wave output device: " << w->getName() << " (ID: " << w->getDeviceID()
                                                                         << ", enabled: " << zorvi::boolText (w->isEnabled()) << ")");
        ordered_json e;
        e["name"] = w->getName().toStdString();
        e["alias"] = w->getAlias().toStdString();
        e["deviceID"] = w->getDeviceID().toStdString();
        e["enabled"] = w->isEnabled();
        e["deviceType"] = "wave";
        e["isStereoPair"] = w->isStereoPair();
        e["channelCount"] = w->getChannels().size();
        e["channelSet"] = channelSetJson (w->getChannelSet());
        list.push_back (e);
    }
    for (auto* m : dm.getMidiOutDevices())
        if (m != nullptr)
        {
            ROUTE_LOG ("getAvailableOutputsForTrack", "MIDI output device: " << m->getName() << " (ID: " << m->getDeviceID()
                                                                             << ", enabled: " << zorvi::boolText (m->isEnabled()) << ")");
            ordered_json e;
            e["name"] = m->getName().toStdString();
            e["alias"] = m->getAlias().toStdString();
            e["deviceID"] = m->getDeviceID().toStdString();
            e["enabled"] = m->isEnabled();
            e["deviceType"] = "midi";
            list.push_back (e);
        }
    if (zorvi::isAuxTrack (*track))
        ROUTE_LOG ("getAvailableOutputsForTrack", "Aux track - only hardware outputs available: " << juce::String (id));
    else
    {
        auto add = [&] (const std::string& name, const std::string& deviceID) {
            ordered_json e;
            e["name"] = name;
            e["alias"] = name;
            e["deviceID"] = deviceID;
            e["enabled"] = true;
            e["deviceType"] = "bus";
            list.push_back (e);
        };
        add ("None", "none");
        add ("Master", "master");
        for (auto& [name, b] : busMap)
            if (b.enabled)
                add (name, b.busId);
        ROUTE_LOG ("getAvailableOutputsForTrack", "Added bus options for regular track: " << juce::String (id));
    }
    ROUTE_LOG ("getAvailableOutputsForTrack", "Found " << (int) list.size() << " available output devices for track: " << juce::String (id));
    return dumpAndLog (list, "getAvailableOutputsForTrack");
}

//==============================================================================
void ZorviEngine::setInputForTrack (const char* trackId, const char* inputText)
{
    ZORVI_TRACE();
    if (getEdit() != nullptr && ! zorvi::isEmptyText (trackId) && inputText == nullptr)
    {
        ROUTE_LOG ("setInputForTrack", "Invalid input provided");
        return;
    }
    auto* track = lookupAudioTrack (trackId, "ZorviEngine: setInputForTrack() - ");
    if (track == nullptr)
        return;
    auto& edit = *getEdit();
    auto& dm = *getDeviceManager();
    const auto input = zorvi::textOf (inputText);
    const auto id = zorvi::idText (*track);
    ROUTE_LOG ("setInputForTrack", "Setting input for track " << juce::String (id) << " to: " << input);

    int channel = -1;
    auto* resolved = findWaveInputMatching (input, channel);
    if (resolved != nullptr && channel >= 0)
        ROUTE_LOG ("setInputForTrack", "Resolved channel selector '" << input << "' -> device: " << resolved->getName()
                                                                     << " (ID: " << resolved->getDeviceID() << ", channelIndex: " << channel << ")");

    if (input.isEmpty() || input == "None")
    {
        clearAllInputs (edit, id);
        ROUTE_LOG ("setInputForTrack", "Cleared all inputs for track: " << juce::String (id));
        return;
    }
    if (zorvi::isAuxTrack (*track))
    {
        if (busMap.count (input.toStdString()) != 0)
        {
            clearAllInputs (edit, id);
            inputBusMap[id] = input.toStdString();
            ROUTE_LOG ("setInputForTrack", "Set aux track '" << juce::String (id) << "' to receive from bus: " << input);
            return;
        }
        if (input == "Master")
        {
            clearAllInputs (edit, id);
            inputBusMap[id] = "Master";
            ROUTE_LOG ("setInputForTrack", "Set aux track '" << juce::String (id) << "' to receive from Master bus");
            return;
        }
    }

    auto& transport = daw::getTransport (edit);
    transport.ensureContextAllocated (false);
    if (transport.getCurrentPlaybackContext() == nullptr)
    {
        // The track keeps the input it had: nothing new could be set.
        ROUTE_LOG ("setInputForTrack", "Could not get playback context");
        return;
    }

    for (auto* w : dm.getWaveInputDevices())
    {
        const bool match = resolved != nullptr ? w == resolved : (w->getName() == input || w->getDeviceID() == input);
        if (! match)
            continue;
        ROUTE_LOG ("setInputForTrack", "Found wave input device: " << input << " (currently enabled: "
                                                                   << zorvi::boolText (w->isEnabled()) << ", device ID: " << w->getDeviceID() << ")");
        const auto channels = w->getChannels();
        const auto deviceID = w->getDeviceID();
        w->setEnabled (true);
        if (! channels.empty())
            dm.setWaveInChannelsEnabled (channels, true);

        // Open the device's own channels on the audio device (not channels from 0 up).
        auto& adm = dm.getAudioDeviceManager();
        auto setup = adm.getAudioDeviceSetup();
        bool missing = false;
        for (auto& c : channels)
            missing = missing || ! setup.inputChannels[c.indexInDevice];
        if (missing)
        {
            setup.useDefaultInputChannels = false;
            for (auto& c : channels)
                setup.inputChannels.setBit (c.indexInDevice);
            const auto error = adm.setAudioDeviceSetup (setup, true);
            if (error.isNotEmpty())
                ROUTE_LOG ("setInputForTrack", "ERROR: Failed to configure AudioDeviceManager input channels: " << error);
            else
                ROUTE_LOG ("setInputForTrack", "Successfully configured AudioDeviceManager: "
                                                   << adm.getAudioDeviceSetup().inputChannels.countNumberOfSetBits() << " input channel(s) now enabled");
        }
        else
            ROUTE_LOG ("setInputForTrack", "AudioDeviceManager already has sufficient input channels enabled");

        // The device lists may have been rebuilt: work from the id from here on.
        auto* again = dm.findWaveInputDevice (deviceID);
        if (again != nullptr)
            again->setMonitorMode (daw::InputDevice::MonitorMode::automatic);
        if (again == nullptr || ! addInputTarget (edit, *again, id, resolved != nullptr ? channel : 0))
            return;
        ROUTE_LOG ("setInputForTrack", "Set wave input device '" << input << "' for track: " << juce::String (id)
                                                                 << " (monitor mode: automatic, target set successfully)");
        transport.restartPlayback();
        return;
    }

    for (auto& m : dm.getMidiInDevices())
    {
        if (m == nullptr)
            continue;
        const auto alias = m->getAlias();
        if (! (m->getName() == input || m->getDeviceID() == input || (alias.isNotEmpty() && alias == input)))
            continue;
        ROUTE_LOG ("setInputForTrack", "Found MIDI input device: " << input << " (currently enabled: "
                                                                   << zorvi::boolText (m->isEnabled()) << ", device ID: " << m->getDeviceID() << ")");
        m->setEnabled (true);
        m->setMonitorMode (daw::InputDevice::MonitorMode::automatic);
        ROUTE_LOG ("setInputForTrack", "Enabled MIDI input device '" << input << "' and set monitor mode to automatic (will only play when armed)");
        if (! addInputTarget (edit, *m, id, 0))
            return;
        ROUTE_LOG ("setInputForTrack", "Set MIDI input device '" << input << "' for track: " << juce::String (id));
        transport.restartPlayback();
        return;
    }

    // An unknown name leaves the track's inputs as they were.
    ROUTE_LOG ("setInputForTrack", "Input device '" << input << "' not found for track: " << juce::String (id));
}

void ZorviEngine::setOutputForTrack (const char* trackId, const char* outputText)
{
    ZORVI_TRACE();
    if (getEdit() != nullptr && ! zorvi::isEmptyText (trackId) && outputText == nullptr)
    {
        ROUTE_LOG ("setOutputForTrack", "Invalid output provided");
        return;
    }
    auto* track = lookupAudioTrack (trackId, "ZorviEngine: setOutputForTrack() - ");
    if (track == nullptr)
        return;
    auto& dm = *getDeviceManager();
    const auto output = zorvi::textOf (outputText);
    const auto id = zorvi::idText (*track);
    ROUTE_LOG ("setOutputForTrack", "Setting output for track " << juce::String (id) << " to: " << output);

    if (zorvi::isAuxTrack (*track) && (busMap.count (output.toStdString()) != 0 || output == "Master"))
    {
        ROUTE_LOG ("setOutputForTrack", "Aux tracks cannot output to busses. Rejected output: " << output);
        return;
    }
    if (output.isEmpty() || output == "None")
    {
        track->getOutput().setOutputToDefaultDevice (false);
        ROUTE_LOG ("setOutputForTrack", "Set to default output for track: " << juce::String (id));
        return;
    }
    for (auto* w : dm.getWaveOutputDevices())
        if (w->getName() == output)
        {
            track->getOutput().setOutputToDeviceID (w->getDeviceID());
            ROUTE_LOG ("setOutputForTrack", "Set wave output device '" << output << "' for track: " << juce::String (id));
            return;
        }
    for (auto* m : dm.getMidiOutDevices())
        if (m != nullptr && m->getName() == output)
        {
            track->getOutput().setOutputToDeviceID (m->getDeviceID());
            ROUTE_LOG ("setOutputForTrack", "Set MIDI output device '" << output << "' for track: " << juce::String (id));
            return;
        }
    ROUTE_LOG ("setOutputForTrack", "Output device '" << output << "' not found for track: " << juce::String (id));
}
