// Track inputs and outputs: descriptions, device lists, choices, setters.
//
// A track's inputs are the input device instances that target it; the edit
// engine keeps those targets in the Edit, so they are saved with the session.
#include "ZorviEngine.h"

#include "core/BusRegistry.h"
#include "core/DeviceJson.h"
#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include "daw/model/DisconnectedOutput.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/TransportControl.h"

using zorvi::ordered_json;

namespace
{
// The ids of the devices feeding a track: from the Edit's state, and from the
// playback context's instances that target it.
juce::StringArray inputTargetsFor (daw::Edit& edit, const std::string& trackId)
{
    // The two sources can name the same device, so an id from the playback context is added just
    // when the Edit's state has not given it already. Without a context the second source may add
    // nothing, which is why getInputForTrack asks for one before calling this.
    const auto id = daw::EditItemID::fromString (juce::String (trackId));
    auto ids = daw::EditInputDevices (edit).getDeviceIDsForTargetTrack (id);
    for (auto* i : daw::getAllInputDevices (edit))
        if (i != nullptr && i->getTargets().contains (id))
            ids.addIfNotAlreadyThere (i->owner.getDeviceID());
    return ids;
}

void clearAllInputs (daw::Edit& edit, const std::string& trackId)
{
    // Goes through the Edit's undo manager, as the later setTarget does, so a change of input can
    // be undone together with the loss of the old one.
    daw::EditInputDevices (edit).clearAllInputs (daw::EditItemID::fromString (juce::String (trackId)), &edit.getUndoManager());
}

// Makes the device's instance feed the track (and only it, unless the other
// tracks it feeds keep it). The track's old inputs are cleared only once the
// instance is there; false with the reason logged otherwise.
bool addInputTarget (daw::Edit& edit, daw::InputDevice& device, const std::string& trackId, int channel, bool keepOtherTracks)
{
    const auto prefix = zorvi::methodPrefix ("setInputForTrack");
    // An input instance belongs to the playback context, not to the device, so a missing context
    // and a device without an instance end in the same refusal. Up to that point the track has not
    // been touched.
    auto* ctx = daw::getCurrentPlaybackContext (edit);
    auto* instance = ctx != nullptr ? ctx->getInputFor (&device) : nullptr;
    const char* kind = device.isMidi() ? "MIDI" : "wave";
    if (instance == nullptr)
    {
        ZORVI_LOG (prefix << "Could not get input instance for " << kind << " input device: " << device.getName());
        return false;
    }
    clearAllInputs (edit, trackId);
    // The negated flag decides what happens to the device's other targets: with keepOtherTracks
    // false the device moves to this track, with true it feeds this track as well. The channel is
    // handed on as given; setMidiInput passes 0.
    const auto result = instance->setTarget (daw::EditItemID::fromString (juce::String (trackId)), ! keepOtherTracks, &edit.getUndoManager(), channel);
    if (result.failed())
    {
        ZORVI_LOG (prefix << "Failed to set " << kind << " input device: " << result.getErrorMessage());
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

// Accepts just the pair on channels 0 and 1, in that order. A pair on channels 2 and 3, a mono
// device or a swapped pair gives false.
bool isFirstStereoPair (const daw::WaveOutputDevice& d)
{
    return d.getChannels().size() == 2 && d.getLeftChannel() == 0 && d.getRightChannel() == 1;
}

// Where a track's audio finally leaves: follows tracks feeding tracks to the last one.
daw::Track& endOfOutputChain (daw::Track& t)
{
    auto* current = &t;
    // The bound ends the walk even if tracks were to feed each other in a circle; the track
    // reached after 1000 steps is then returned. A track that feeds no other track is its own end.
    for (int guard = 0; guard < 1000; ++guard)
    {
        auto* next = current->getOutput().getDestinationTrack();
        if (next == nullptr)
            break;
        current = next;
    }
    return *current;
}

// Serialises once, so the text in the log is exactly the text the caller gets.
std::string dumpAndLog (const ordered_json& j, const char* method)
{
    auto text = zorvi::writeJson (j);
    ZORVI_LOG_RETURNED_JSON (zorvi::methodPrefix (method), text);
    return text;
}

// One entry of the available-inputs or available-outputs lists. Input channels
// also carry the label and selector that setInputForTrack takes back.
template <typename WaveDevice>
ordered_json describeWaveDevice (const WaveDevice& w, bool withInputSelectors)
{
    auto e = zorvi::describeDevice (w, "wave");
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
            // The label counts from 1 and the selector from 0: channel index 2 of a device with id
            // "X" gets "Input 3" and "X#2". findWaveInputMatching builds the same two strings to
            // compare against, so a change of format has to be made in both places. The label does
            // not name the device, so when several devices hold the same index it finds the first
            // one in the list.
            ch["label"] = ("Input " + juce::String (c.indexInDevice + 1)).toStdString();
            ch["selector"] = (w.getDeviceID() + "#" + juce::String (c.indexInDevice)).toStdString();
        }
        e["channels"].push_back (ch);
    }
    return e;
}

} // namespace

//==============================================================================
daw::WaveInputDevice* ZorviEngine::findWaveInputMatching (const juce::String& selectorIn, int& channel)
{
    // Reset first, so that every null return leaves -1; a channel is stored just before the
    // matching device is returned. The attempts run from the "device#channel" form over the exact
    // labels and selectors to a lenient "input N".
    channel = -1;
    auto* dm = getDeviceManager();
    const auto selector = selectorIn.trim();
    if (dm == nullptr || selector.isEmpty())
        return nullptr;
    const auto devices = dm->getWaveInputDevices();

    if (selector.contains ("#"))
    {
        // Splits at the last "#", because a device's name may contain one itself: "Mic #2#1" gives
        // device "Mic #2" and channel 1.
        const auto devicePart = selector.upToLastOccurrenceOf ("#", false, false).trim();
        const auto numberPart = selector.fromLastOccurrenceOf ("#", false, false).trim();
        const int n = numberPart.getIntValue();
        if (numberPart.isNotEmpty() && n >= 0 && devicePart.isNotEmpty())
        {
            daw::WaveInputDevice* match = nullptr;
            for (auto* d : devices)
            {
                // Names and ids count as a match when they are equal or when either contains the
                // other, whatever the case, so a shortened or extended device name still finds its
                // device. The first device in list order that fits ends the search, even if a
                // later one fits more closely.
                const auto id = d->getDeviceID(), name = d->getName();
                if (id.equalsIgnoreCase (devicePart) || name.equalsIgnoreCase (devicePart)
                    || id.containsIgnoreCase (devicePart) || name.containsIgnoreCase (devicePart)
                    || devicePart.containsIgnoreCase (id) || devicePart.containsIgnoreCase (name))
                {
                    match = d;
                    break;
                }
            }
            // A number that is not below the channel count does not fail the lookup, it falls
            // through to the exact comparison. For a lone pair "X" on device channels 2 and 3,
            // "X#2" is not below the size of 2, yet the next loop finds it as the selector of
            // index 2.
            if (match != nullptr && n < (int) match->getChannels().size())
            {
                channel = n;
                return match;
            }
        }
    }

    // Compares with the very strings describeWaveDevice hands out, ignoring case. "Input 3" is the
    // channel whose index is 2.
    for (auto* d : devices)
        for (auto& c : d->getChannels())
            if (c.indexInDevice >= 0
                && ((d->getDeviceID() + "#" + juce::String (c.indexInDevice)).equalsIgnoreCase (selector)
                    || ("Input " + juce::String (c.indexInDevice + 1)).equalsIgnoreCase (selector)))
            {
                channel = c.indexInDevice;
                return d;
            }

    // Catches spellings the exact pass misses, such as "input3": the five letters are cut off, the
    // rest reads as 3, and the channel with index 2 is returned. Text without a leading number,
    // such as "Input device", reads as 0 and is turned down here, so the caller can still try it
    // as a device name.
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

namespace
{
// Every wave and MIDI device of one direction, as getAvailableInputs and
// getAvailableOutputs list them.
std::string availableDevices (daw::DeviceManager* dm, zorvi::Direction direction, const char* method)
{
    const auto prefix = zorvi::methodPrefix (method);
    // An empty array rather than an empty text, so the caller can parse the answer in this case
    // too.
    if (dm == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return "[]";
    }
    const bool input = direction == zorvi::Direction::input;
    const char* side = input ? "input" : "output";
    ordered_json list = ordered_json::array();
    // Generic lambdas, since the input and output lists hold different device types. The direction
    // flag reaches describeWaveDevice so that labels and selectors appear for inputs alone.
    auto addWaves = [&] (const auto& waves) {
        ZORVI_LOG (prefix << "Found " << (int) waves.size() << " wave " << side << " devices");
        for (auto* w : waves)
        {
            ZORVI_LOG (prefix << "Wave " << side << " device: " << w->getName());
            list.push_back (describeWaveDevice (*w, input));
        }
    };
    auto addMidis = [&] (const auto& midis, const auto& defaultDevice) {
        ZORVI_LOG (prefix << "Found " << (int) midis.size() << " MIDI " << side << " devices");
        for (auto& m : midis)
        {
            if (m == nullptr)
                continue;
            ZORVI_LOG (prefix << "MIDI " << side << " device: " << m->getName());
            // The default device is recognised by comparing pointers, so the default must be
            // fetched from the same device manager as the list.
            list.push_back (zorvi::describeMidiDevice (*m, m == defaultDevice));
        }
    };
    if (input)
    {
        addWaves (dm->getWaveInputDevices());
        addMidis (dm->getMidiInDevices(), dm->getDefaultMidiInDevice());
    }
    else
    {
        addWaves (dm->getWaveOutputDevices());
        addMidis (dm->getMidiOutDevices(), dm->getDefaultMidiOutDevice());
    }
    ZORVI_LOG (prefix << "Returning JSON with " << (int) list.size() << " entries");
    return zorvi::writeJson (list);
}

// The bus a track is linked to in one direction, as the "busInput" or
// "busOutput" field of its routing document (null without a link).
void addBusLink (ordered_json& j, const char* key, const zorvi::BusRegistry::Links& links, const daw::Track& track,
                 const juce::String& prefix, const char* linkText)
{
    // The links are keyed by the track's id text and hold the bus name. The key is written even
    // without a link, as null, so a reader of the document finds the field in either case.
    const auto id = zorvi::idText (track);
    auto it = links.find (id);
    if (it == links.end())
    {
        j[key] = nullptr;
        return;
    }
    j[key]["busName"] = it->second;
    j[key]["isAuxTrack"] = zorvi::isAuxTrack (track);
    ZORVI_LOG (prefix << linkText << zorvi::loggableName (it->second) << " (isAuxTrack: " << (zorvi::isAuxTrack (track) ? 1 : 0) << ")");
}
} // namespace

//==============================================================================
std::string ZorviEngine::getInputForTrack (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getInputForTrack");
    // Logged just when there is an id and an Edit to look in; in the other cases the lookup below
    // is left to deal with the missing piece.
    if (! zorvi::isEmptyText (trackId) && getEdit() != nullptr)
        ZORVI_LOG (prefix << "Looking for track with ID: " << zorvi::textOf (trackId));
    auto* track = lookupAudioTrack (trackId, prefix.toStdString());
    if (track == nullptr)
        return "{}";
    // The dereferences rest on the lookup having returned null when there is no Edit or device
    // manager, so they have to stay below the check of the track.
    auto& edit = *getEdit();
    auto& dm = *getDeviceManager();
    // Has to come before inputTargetsFor, which also reads the device instances that live in the
    // playback context.
    daw::getTransport (edit).ensureContextAllocated (false);

    const auto id = zorvi::idText (*track);
    const auto targets = inputTargetsFor (edit, id);
    ZORVI_LOG (prefix << "Found " << targets.size() << " input device instances for track: " << juce::String (id));

    // Both start as JSON null and stay so when no device of that kind feeds the track. If several
    // of one kind do, each replaces the object before it, so the document shows the last one in
    // the list of ids.
    ordered_json wave = nullptr, midi = nullptr;
    for (auto& deviceID : targets)
    {
        if (auto* w = dm.findWaveInputDevice (deviceID))
        {
            ZORVI_LOG (prefix << "Input device instance: " << w->getName() << " (ID: " << deviceID << ", type: 0)");
            wave = ordered_json::object();
            wave["name"] = w->getName().toStdString();
            wave["enabled"] = w->isEnabled();
            wave["deviceType"] = "wave";
            // What a take of this input holds: 1 (mono) or 2 (a stereo pair).
            wave["channels"] = (int) w->getChannels().size();
        }
        else if (auto m = dm.findMidiInputDevice (deviceID))
        {
            ZORVI_LOG (prefix << "Input device instance: " << m->getName() << " (ID: " << deviceID
                              << ", type: " << (int) m->getDeviceType() << ")");
            midi = ordered_json::object();
            midi["name"] = m->getName().toStdString();
            midi["enabled"] = m->isEnabled();
            midi["deviceType"] = "midi";
        }
    }
    if (wave.is_null())
        ZORVI_LOG (prefix << "No wave input device assigned to track");
    if (midi.is_null())
        ZORVI_LOG (prefix << "No MIDI input device assigned to track");

    ordered_json j;
    j["waveInput"] = wave;
    j["midiInput"] = midi;
    j["maxInputs"] = track->getMaxNumOfInputs();
    // Counts ids, not devices found: an id that the device manager cannot resolve still makes this
    // true while both input fields above are null.
    j["hasLiveInputs"] = ! targets.isEmpty();
    addBusLink (j, "busInput", buses->links (zorvi::Direction::input), *track, zorvi::methodPrefix ("getInputForTrack"),
                "Track has bus input: ");
    ZORVI_LOG (prefix << "Successfully retrieved input info for track: " << juce::String (id));
    return dumpAndLog (j, "getInputForTrack");
}

std::string ZorviEngine::getOutputForTrack (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getOutputForTrack");
    auto* track = lookupAudioTrack (trackId, prefix.toStdString());
    if (track == nullptr)
        return "{}";
    auto& dm = *getDeviceManager();
    // Two views are reported. "outputDevice" and "disconnected" describe the end of the chain,
    // where the audio leaves, while "outputLevel" describes the track's own setting. If track A
    // feeds track B, the device is B's, but the output name is "B" and the descriptive one "Track:
    // B".
    auto& end = endOfOutputChain (*track);
    const auto id = zorvi::idText (*track);

    const auto deviceID = end.getOutput().getOutputDeviceID();
    daw::OutputDevice* device = nullptr;
    // The default output is asked for first and resolves to the default wave device. Otherwise the
    // stored id is looked up among the wave devices and, if none has it, among the MIDI outputs;
    // an id that none of them has leaves the device null.
    if (end.getOutput().outputsToDefaultDevice())
        device = dm.getDefaultWaveOutDevice();
    else if (auto* w = dm.findWaveOutputDevice (deviceID))
        device = w;
    else
        for (auto* m : dm.getMidiOutDevices())
            if (m != nullptr && m->getDeviceID() == deviceID)
                device = m;

    ordered_json j;
    // Runs after the search and overrides it, so whatever device was resolved, a disconnected end
    // is reported as having none.
    if (daw::isOutputDisconnected (end))
        device = nullptr;
    if (device != nullptr)
    {
        auto& d = j["outputDevice"];
        d["name"] = device->getName().toStdString();
        d["alias"] = device->getAlias().toStdString();
        d["deviceID"] = device->getDeviceID().toStdString();
        d["enabled"] = device->isEnabled();
        d["deviceType"] = device->isMidi() ? "midi" : "wave";
        // Channel details exist for wave devices alone, so for a MIDI output these three fields
        // are absent rather than null.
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
        ZORVI_LOG (prefix << "No output device found");
    }

    auto* dest = track->getOutput().getDestinationTrack();
    // The track fed directly wins over the device at the end of the chain. With neither, the name
    // is an empty text, not null.
    const auto outName = dest != nullptr ? dest->getName() : device != nullptr ? device->getName()
                                                                               : juce::String();
    j["outputLevel"]["outputDeviceID"] = track->getOutput().getOutputDeviceID().toStdString();
    j["outputLevel"]["outputName"] = outName.toStdString();
    // Chosen in this order: a destination track with "Track: " in front, then the device's alias
    // if it has one, then the plain name worked out above.
    j["outputLevel"]["descriptiveOutputName"] =
        (dest != nullptr                                        ? "Track: " + outName
         : device != nullptr && device->getAlias().isNotEmpty() ? device->getAlias()
                                                                : outName)
            .toStdString();

    addBusLink (j, "busOutput", buses->links (zorvi::Direction::output), *track, zorvi::methodPrefix ("getOutputForTrack"),
                "Track has bus output: ");
    // Also when the track feeds one whose output is disconnected: nothing of it is heard.
    j["disconnected"] = daw::isOutputDisconnected (end);
    ZORVI_LOG (prefix << "Successfully retrieved output info for track: " << juce::String (id));
    return dumpAndLog (j, "getOutputForTrack");
}

// Asks about no track, so buses are not in this list; getAvailableInputsForTrack adds them for aux
// tracks. With no device manager the answer is an empty array.
std::string ZorviEngine::getAvailableInputs()
{
    ZORVI_TRACE();
    return availableDevices (getDeviceManager(), zorvi::Direction::input, "getAvailableInputs");
}

std::string ZorviEngine::getAvailableOutputs()
{
    ZORVI_TRACE();
    return availableDevices (getDeviceManager(), zorvi::Direction::output, "getAvailableOutputs");
}

// Gives a flatter list than getAvailableInputs: each entry has the same four fields whether it is
// a wave device, a MIDI device or a bus, and there are no channels or selectors.
std::string ZorviEngine::getAvailableInputsForTrack (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getAvailableInputsForTrack");
    auto* track = lookupAudioTrack (trackId, prefix.toStdString());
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
        ZORVI_LOG (prefix << "Wave input device: " << w->getName() << " (ID: " << w->getDeviceID()
                          << ", enabled: " << zorvi::boolText (w->isEnabled()) << ")");
        add (w->getName().toStdString(), w->getDeviceID().toStdString(), w->isEnabled(), "wave");
    }
    for (auto& m : dm.getMidiInDevices())
        if (m != nullptr)
        {
            ZORVI_LOG (prefix << "MIDI input device: " << m->getName() << " (ID: " << m->getDeviceID()
                              << ", enabled: " << zorvi::boolText (m->isEnabled()) << ")");
            add (m->getName().toStdString(), m->getDeviceID().toStdString(), m->isEnabled(), "midi");
        }
    // Just aux tracks can take their input from a bus, as in routeInputToTrack. That setter
    // compares with the names "None" and "Master" and with bus names, not with the lowercase ids
    // in "deviceID", so it is the name of such an entry that has to be sent back.
    if (zorvi::isAuxTrack (*track))
    {
        add ("None", "none", true, "bus");
        add ("Master", "master", true, "bus");
        for (auto& [name, b] : buses->buses())
            if (b.enabled)
                add (name, b.busId, true, "bus");
        ZORVI_LOG (prefix << "Added bus options for aux track: " << juce::String (id));
    }
    ZORVI_LOG (prefix << "Found " << (int) list.size() << " available input devices for track: " << juce::String (id));
    return dumpAndLog (list, "getAvailableInputsForTrack");
}

// Lists hardware outputs first and then, for tracks that are not aux tracks, the bus choices. An
// unknown track gives an empty array.
std::string ZorviEngine::getAvailableOutputsForTrack (const char* trackId)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("getAvailableOutputsForTrack");
    auto* track = lookupAudioTrack (trackId, prefix.toStdString());
    if (track == nullptr)
        return "[]";
    auto& dm = *getDeviceManager();
    const auto id = zorvi::idText (*track);
    ordered_json list = ordered_json::array();
    for (auto* w : dm.getWaveOutputDevices())
    {
        // Offers just the pair on channels 0 and 1. Mono outputs and further pairs, such as
        // channels 2 and 3, are left out here though getAvailableOutputs lists them.
        // setOutputForTrack does not repeat this test, so it accepts such a device by name.
        if (! isFirstStereoPair (*w))
        {
            ZORVI_LOG (prefix << "Skipping non-stereo output device: " << w->getName() << " (channels: "
                              << (int) w->getChannels().size() << ")");
            continue;
        }
        ZORVI_LOG (prefix << "Wave output device: " << w->getName() << " (ID: " << w->getDeviceID()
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
            ZORVI_LOG (prefix << "MIDI output device: " << m->getName() << " (ID: " << m->getDeviceID()
                              << ", enabled: " << zorvi::boolText (m->isEnabled()) << ")");
            ordered_json e;
            e["name"] = m->getName().toStdString();
            e["alias"] = m->getAlias().toStdString();
            e["deviceID"] = m->getDeviceID().toStdString();
            e["enabled"] = m->isEnabled();
            e["deviceType"] = "midi";
            list.push_back (e);
        }
    // Keeps the menu in step with setOutputForTrack, which turns down "Master" and bus names for
    // an aux track. A change of that rule has to be made in both places.
    if (zorvi::isAuxTrack (*track))
        ZORVI_LOG (prefix << "Aux track - only hardware outputs available: " << juce::String (id));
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
        // Disabled buses are left out of the menu. The name comes from the registry's key and the
        // id from the bus itself.
        for (auto& [name, b] : buses->buses())
            if (b.enabled)
                add (name, b.busId);
        ZORVI_LOG (prefix << "Added bus options for regular track: " << juce::String (id));
    }
    ZORVI_LOG (prefix << "Found " << (int) list.size() << " available output devices for track: " << juce::String (id));
    return dumpAndLog (list, "getAvailableOutputsForTrack");
}

//==============================================================================
namespace
{
// An aux track takes its input from a bus (or the master) by name; true
// when the name was one.
bool setAuxInputFromBus (daw::Edit& edit, zorvi::BusRegistry& buses, const std::string& id, const juce::String& input,
                         const juce::String& prefix)
{
    // Decides before it changes anything: on false the inputs and links are as they were, and the
    // caller goes on to look for a device of that name. On true the device inputs are cleared, so
    // the track does not hear a device and the bus at once, and the link replaces any earlier one
    // for this track. Keeping the links in the session is left to the caller.
    const bool bus = buses.contains (input.toStdString());
    if (! bus && input != "Master")
        return false;
    clearAllInputs (edit, id);
    buses.links (zorvi::Direction::input)[id] = input.toStdString();
    if (bus)
        ZORVI_LOG (prefix << "Set aux track '" << juce::String (id) << "' to receive from bus: " << zorvi::loggableName (input));
    else
        ZORVI_LOG (prefix << "Set aux track '" << juce::String (id) << "' to receive from Master bus");
    return true;
}

// Opens the device's own channels on the audio device (not channels from 0 up).
void openInputChannels (daw::DeviceManager& dm, const std::vector<daw::ChannelIndex>& channels, const juce::String& prefix)
{
    // Works on a copy of the current setup and applies it just when a needed channel is closed,
    // since applying a setup can reopen the audio device and interrupt the sound.
    auto& adm = dm.getAudioDeviceManager();
    auto setup = adm.getAudioDeviceSetup();
    bool missing = false;
    for (auto& c : channels)
        missing = missing || ! setup.inputChannels[c.indexInDevice];
    if (! missing)
    {
        ZORVI_LOG (prefix << "AudioDeviceManager already has sufficient input channels enabled");
        return;
    }
    // With the default flag set, JUCE picks the input channels itself and the bits set below would
    // not count. Bits are added and none are cleared: with channels 0 and 1 open and a device on 2
    // and 3, channels 0 to 3 end up open, so other tracks keep their inputs.
    setup.useDefaultInputChannels = false;
    for (auto& c : channels)
        setup.inputChannels.setBit (c.indexInDevice);
    // The manager reports failure as a text, empty on success. A failure is logged and not passed
    // on, so setWaveInput continues to set the target. The count logged afterwards is read back
    // from the manager, so it tells what was really opened.
    const auto error = adm.setAudioDeviceSetup (setup, true);
    if (error.isNotEmpty())
        ZORVI_LOG (prefix << "ERROR: Failed to configure AudioDeviceManager input channels: " << error);
    else
        ZORVI_LOG (prefix << "Successfully configured AudioDeviceManager: " << adm.getAudioDeviceSetup().inputChannels.countNumberOfSetBits()
                          << " input channel(s) now enabled");
}

/** What setInputForTrack was asked for, once the track is known. */
struct InputRequest
{
    // routeInputToTrack fills this struct by position, so the order of the fields counts. The two
    // references tie a request to the call that made it; it is not meant to be stored.
    daw::Edit& edit;
    daw::DeviceManager& dm;
    std::string trackId;
    juce::String input;
    /** The wave device (and its channel) a channel selector named, if any. */
    daw::WaveInputDevice* resolved;
    // Stays -1 when no selector was resolved, and is read just when `resolved` is set.
    int channel;
    juce::String prefix;
    /** The device goes on feeding the tracks it fed (a new MIDI track gets
        "All MIDI Ins" beside the tracks that have it). */
    bool keepOtherTracks = false;
};

// The wave input the request names feeds the track, its channels open;
// false when no wave device has that name.
bool setWaveInput (const InputRequest& r, daw::TransportControl& transport)
{
    for (auto* w : r.dm.getWaveInputDevices())
    {
        // A resolved selector picks its device by pointer, because text such as "Input 2" is no
        // device's name. Otherwise the text must equal the name or id exactly, including case.
        const bool match = r.resolved != nullptr ? w == r.resolved : (w->getName() == r.input || w->getDeviceID() == r.input);
        if (! match)
            continue;
        ZORVI_LOG (r.prefix << "Found wave input device: " << r.input << " (currently enabled: " << zorvi::boolText (w->isEnabled())
                            << ", device ID: " << w->getDeviceID() << ")");
        // Copied while the device is known to exist; the calls below may rebuild the device lists,
        // after which `w` may no longer be valid. For the same reason each path after a match
        // returns, so the loop never steps on through an old list.
        const auto channels = w->getChannels();
        const auto deviceID = w->getDeviceID();
        w->setEnabled (true);
        if (! channels.empty())
            r.dm.setWaveInChannelsEnabled (channels, true);
        openInputChannels (r.dm, channels, r.prefix);

        // The device lists may have been rebuilt: work from the id from here on.
        auto* again = r.dm.findWaveInputDevice (deviceID);
        if (again != nullptr)
            again->setMonitorMode (daw::InputDevice::MonitorMode::automatic);
        // True means that the name belonged to a wave device, not that the target was set. That
        // keeps the caller from trying MIDI devices and from logging the name as not found. A
        // device chosen by its plain name uses channel 0.
        if (again == nullptr || ! addInputTarget (r.edit, *again, r.trackId, r.resolved != nullptr ? r.channel : 0, r.keepOtherTracks))
            return true;
        ZORVI_LOG (r.prefix << "Set wave input device '" << r.input << "' for track: " << juce::String (r.trackId)
                            << " (monitor mode: automatic, target set successfully)");
        // Comes last, once the target is in place, so that playback restarts with the new input
        // and is left alone when setting it failed.
        transport.restartPlayback();
        return true;
    }
    return false;
}

// The MIDI input the request names (by name, id or alias) feeds the track;
// false when no MIDI device has that name.
bool setMidiInput (const InputRequest& r, daw::TransportControl& transport)
{
    for (auto& m : r.dm.getMidiInDevices())
    {
        if (m == nullptr)
            continue;
        // Unlike a wave input, a MIDI device can also be named by its alias. There is no channel
        // to choose, so selectors play no part here.
        const auto alias = m->getAlias();
        if (! (m->getName() == r.input || m->getDeviceID() == r.input || (alias.isNotEmpty() && alias == r.input)))
            continue;
        ZORVI_LOG (r.prefix << "Found MIDI input device: " << r.input << " (currently enabled: " << zorvi::boolText (m->isEnabled())
                            << ", device ID: " << m->getDeviceID() << ")");
        m->setEnabled (true);
        m->setMonitorMode (daw::InputDevice::MonitorMode::automatic);
        ZORVI_LOG (r.prefix << "Enabled MIDI input device '" << r.input << "' and set monitor mode to automatic (will only play when armed)");
        // As in setWaveInput, a failure still returns true because the name was found;
        // addInputTarget has logged the reason, and playback is not restarted.
        if (! addInputTarget (r.edit, *m, r.trackId, 0, r.keepOtherTracks))
            return true;
        ZORVI_LOG (r.prefix << "Set MIDI input device '" << r.input << "' for track: " << juce::String (r.trackId));
        transport.restartPlayback();
        return true;
    }
    return false;
}

// The track a routing setter changes; null, with the refusal logged, for a
// choice that is missing (a null text, where an Edit and a track id are
// there) or a track the lookup refuses.
daw::AudioTrack* routingTarget (ZorviEngine& engine, const char* trackId, const char* choice, const char* what, const juce::String& prefix)
{
    // Null and empty differ: null is refused here, while an empty text passes and means "no input"
    // or "default output" to the setters. When the Edit or the track id is missing as well, the
    // lookup is left to report that, as the more basic problem.
    if (engine.getEdit() != nullptr && ! zorvi::isEmptyText (trackId) && choice == nullptr)
    {
        ZORVI_LOG (prefix << "Invalid " << what << " provided");
        return nullptr;
    }
    return engine.lookupAudioTrack (trackId, prefix.toStdString());
}
} // namespace

// The device is taken away from other tracks it fed; callers that want it shared use
// routeInputToTrack with true.
void ZorviEngine::setInputForTrack (const char* trackId, const char* inputText)
{
    routeInputToTrack (trackId, inputText, false);
}

void ZorviEngine::routeInputToTrack (const char* trackId, const char* inputText, bool keepOtherTracks)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setInputForTrack");
    auto* track = routingTarget (*this, trackId, inputText, "input", prefix);
    if (track == nullptr)
        return;
    // Holds the track's id as text rather than the track itself, the form that the input targets
    // and bus links are looked up by. The device and channel start out unresolved.
    InputRequest r { *getEdit(), *getDeviceManager(), zorvi::idText (*track), zorvi::textOf (inputText), nullptr, -1, prefix, keepOtherTracks };
    ZORVI_LOG (prefix << "Setting input for track " << juce::String (r.trackId) << " to: " << zorvi::loggableName (r.input));

    // Fills the channel in the request as a side effect. Null is no error here: the text may still
    // be "None", a bus, a MIDI device or a wave device's plain name, and the steps below try those
    // in turn.
    r.resolved = findWaveInputMatching (r.input, r.channel);
    if (r.resolved != nullptr && r.channel >= 0)
        ZORVI_LOG (prefix << "Resolved channel selector '" << zorvi::loggableName (r.input) << "' -> device: " << r.resolved->getName()
                          << " (ID: " << r.resolved->getDeviceID() << ", channelIndex: " << r.channel << ")");

    // Handled before the playback context is needed, so inputs can be cleared even when no context
    // can be had.
    if (r.input.isEmpty() || r.input == "None")
    {
        clearAllInputs (r.edit, r.trackId);
        ZORVI_LOG (prefix << "Cleared all inputs for track: " << juce::String (r.trackId));
        return;
    }
    // Buses are tried before devices, so on an aux track a bus wins over a device of the same
    // name. A name that is no bus falls through, which lets an aux track take a hardware input
    // too.
    if (zorvi::isAuxTrack (*track) && setAuxInputFromBus (r.edit, *buses, r.trackId, r.input, prefix))
    {
        // The link was written to the bus registry, not to the Edit's input targets, so it takes
        // this extra step.
        keepBusLinksInSession();
        return;
    }

    auto& transport = daw::getTransport (r.edit);
    // addInputTarget finds the device's instance through the context, so one must be there before
    // any device is tried.
    transport.ensureContextAllocated (false);
    if (transport.getCurrentPlaybackContext() == nullptr)
    {
        // The track keeps the input it had: nothing new could be set.
        ZORVI_LOG (prefix << "Could not get playback context");
        return;
    }
    // The order matters: the MIDI devices are searched just when no wave device matched, so a wave
    // input wins when both have the same name.
    if (setWaveInput (r, transport) || setMidiInput (r, transport))
        return;

    // An unknown name leaves the track's inputs as they were.
    ZORVI_LOG (prefix << "Input device '" << zorvi::loggableName (r.input) << "' not found for track: " << juce::String (r.trackId));
}

void ZorviEngine::setOutputForTrack (const char* trackId, const char* outputText)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("setOutputForTrack");
    auto* track = routingTarget (*this, trackId, outputText, "output", prefix);
    if (track == nullptr)
        return;
    auto& dm = *getDeviceManager();
    // Compared below as it stands, with case and spaces, so "none" is not "None" and would be
    // looked up as a device name.
    const auto output = zorvi::textOf (outputText);
    const auto id = zorvi::idText (*track);
    ZORVI_LOG (prefix << "Setting output for track " << juce::String (id) << " to: " << zorvi::loggableName (output));

    // Refused before anything is changed, so the aux track keeps its current output and any link
    // it has.
    if (zorvi::isAuxTrack (*track) && (buses->contains (output.toStdString()) || output == "Master"))
    {
        ZORVI_LOG (prefix << "Aux tracks cannot output to busses. Rejected output: " << zorvi::loggableName (output));
        return;
    }
    // Every output this menu gives is the track's route from now on: a bus
    // link would go on naming a bus the track no longer plays through (and
    // an aux track taking that bus later would pull the track back), so the
    // link goes with the change, in its undo step.
    // "No Output", the menus' own word for none at all, sends the track's
    // audio nowhere (not to the master, not into a render) until another
    // output is chosen; "None" and "" give it its default output.
    if (output == "No Output")
    {
        // Each branch that changes the output drops the bus link first, and does so inside the
        // branch: an unknown name must not cost the track its link.
        forgetOutputBusLink (id);
        daw::disconnectOutput (*track);
        ZORVI_LOG (prefix << "Disconnected the output of track: " << juce::String (id));
        return;
    }
    if (output.isEmpty() || output == "None")
    {
        forgetOutputBusLink (id);
        track->getOutput().setOutputToDefaultDevice (false);
        ZORVI_LOG (prefix << "Set to default output for track: " << juce::String (id));
        return;
    }
    // Outputs are matched by name alone, not by id or alias as inputs may be, though it is the id
    // that is stored. Wave devices come first, so one of them wins over a MIDI output of the same
    // name.
    for (auto* w : dm.getWaveOutputDevices())
        if (w->getName() == output)
        {
            forgetOutputBusLink (id);
            track->getOutput().setOutputToDeviceID (w->getDeviceID());
            ZORVI_LOG (prefix << "Set wave output device '" << output << "' for track: " << juce::String (id));
            return;
        }
    for (auto* m : dm.getMidiOutDevices())
        if (m != nullptr && m->getName() == output)
        {
            forgetOutputBusLink (id);
            track->getOutput().setOutputToDeviceID (m->getDeviceID());
            ZORVI_LOG (prefix << "Set MIDI output device '" << output << "' for track: " << juce::String (id));
            return;
        }
    // Reached with nothing changed: the track keeps both its output and its bus link.
    ZORVI_LOG (prefix << "Output device '" << zorvi::loggableName (output) << "' not found for track: " << juce::String (id));
}
