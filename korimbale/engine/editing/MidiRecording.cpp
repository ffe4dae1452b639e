// MIDI inputs of tracks, arming, transport recording, and the MIDI input
// device list.
#include "editing/MidiRecording.h"

#include "ZorviEngine.h"

#include "core/DeviceJson.h"
#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/Guarded.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/TransportControl.h"

namespace
{

// Log text only: the ids joined as in "12, 15". An input with no targets gives "(none)", so the
// "targets: " part of a log line is not left blank.
juce::String targetsText (const daw::InputDeviceInstance& in)
{
    juce::StringArray ids;
    for (auto& id : in.getTargets())
        ids.add (id.toString());
    return ids.isEmpty() ? juce::String ("(none)") : ids.joinIntoString (", ");
}
// A track is armed when an input targeting it records into it.
template <typename Instances>
bool anyInputRecordsInto (const Instances& instances, daw::EditItemID id)
{
    // Both conditions are needed. An input may record into some other track it targets, so its
    // recording flag is asked for this id and not for the input as a whole. Null entries are
    // skipped, and no inputs at all means not armed.
    for (auto* in : instances)
        if (in != nullptr && in->getTargets().contains (id) && in->isRecordingEnabled (id))
            return true;
    return false;
}

// Exact, case-sensitive match on the device's name. If two devices share a name, the first in the
// manager's list wins. The result is a shared pointer, so the device stays alive for as long as
// the caller holds it.
std::shared_ptr<daw::MidiInputDevice> findMidiInput (daw::DeviceManager& dm, const juce::String& name)
{
    for (auto& d : dm.getMidiInDevices())
        if (d != nullptr && d->getName() == name)
            return d;
    return nullptr;
}

// The MIDI input a caller names; null, with the refusal logged, without a
// device manager, a name, or a device of that name.
std::shared_ptr<daw::MidiInputDevice> namedMidiInput (daw::DeviceManager* dm, const char* deviceName, const juce::String& prefix)
{
    // The manager is tested first because findMidiInput takes it by reference. Each refusal logs
    // its own reason, so callers simply return false on null and add no message.
    if (dm == nullptr)
    {
        ZORVI_LOG (prefix << "Engine not ready");
        return nullptr;
    }
    if (zorvi::isEmptyText (deviceName))
    {
        ZORVI_LOG (prefix << "Invalid device name provided");
        return nullptr;
    }
    const auto name = zorvi::textOf (deviceName);
    auto device = findMidiInput (*dm, name);
    if (device == nullptr)
        ZORVI_LOG (prefix << "Device not found: " << name);
    return device;
}
} // namespace

// Common end of setupMidiRecording and setupVirtualMidiRecording. A null device is the signal for
// "virtual" and makes this method pick the default MIDI input itself; otherwise the given device
// is used. The steps build on each other: enable the device, get the playback context, find the
// device's instance in it, target the track, then switch recording on for that track. The first
// step that fails logs its reason and ends the call with false.
bool ZorviEngine::setupRecordingInput (const char* trackId, std::shared_ptr<daw::MidiInputDevice> device, const char* method, const juce::String& name)
{
    auto* edit = getEdit();
    // The edit is dereferenced only after this lookup has given a track; keep that order.
    auto* track = lookupAudioTrack (trackId, zorvi::methodPrefix (method).toStdString());
    if (track == nullptr)
        return false;
    auto& transport = daw::getTransport (*edit);
    // Has to be remembered now, because the virtual branch fills in device and the null that
    // marked the case is gone by the time the last log line is chosen.
    const bool isVirtual = device == nullptr;
    if (isVirtual)
    {
        transport.ensureContextAllocated (false);
        if (transport.getCurrentPlaybackContext() == nullptr)
        {
            ZORVI_LOG (zorvi::methodPrefix (method) << "Could not get playback context");
            return false;
        }
        // The device parameter is reused from here on, so the rest of the method treats a default
        // input exactly like a named one.
        device = getDeviceManager()->getDefaultMidiInDevice();
        if (device == nullptr)
        {
            ZORVI_LOG (zorvi::methodPrefix (method) << "No default MIDI input device found");
            return false;
        }
        ZORVI_LOG (zorvi::methodPrefix (method) << "Found default MIDI input device: " << device->getName());
    }
    // This comes before the steps that can still fail, so a later false may leave the device
    // enabled and in automatic monitoring.
    device->setEnabled (true);
    device->setMonitorMode (daw::InputDevice::MonitorMode::automatic);
    // For a named device this is the first request for a context. For the virtual case it repeats
    // the earlier one, so the pointer used below is the one current after the device was enabled,
    // not one read before it.
    transport.ensureContextAllocated (false);
    auto* context = transport.getCurrentPlaybackContext();
    if (context == nullptr)
    {
        ZORVI_LOG (zorvi::methodPrefix (method) << "Could not get playback context");
        return false;
    }
    // The device itself belongs to the device manager's list, while the targets and the recording
    // flag are held per instance in this context. That is why everything below goes through the
    // instance.
    auto* instance = context->getInputFor (device.get());
    if (instance == nullptr)
    {
        ZORVI_LOG (zorvi::methodPrefix (method) << "Could not get input instance for device: " << device->getName());
        return false;
    }
    // The target must be set before recording is switched on: toggleTrackArm and isTrackArmed only
    // consider inputs whose targets contain the track. The edit's undo manager is handed over with
    // the change.
    const auto result = instance->setTarget (track->itemID, true, &edit->getUndoManager());
    if (result.failed())
    {
        ZORVI_LOG (zorvi::methodPrefix (method) << "Failed to set target for MIDI device: " << result.getErrorMessage());
        return false;
    }
    // Leaves the track armed in the sense of anyInputRecordsInto, so a following armTrack call
    // toggles it off.
    instance->setRecordingEnabled (track->itemID, true);
    if (isVirtual)
        ZORVI_LOG (zorvi::methodPrefix (method) << "Successfully set up virtual MIDI recording for track: " << zorvi::textOf (trackId) << " with device: " << device->getName());
    else
        ZORVI_LOG (zorvi::methodPrefix (method) << "Successfully set up MIDI recording for track " << zorvi::textOf (trackId) << " with device " << name);
    return true;
}

// Checks go from cheap to costly: the id, the device name, the track, then the device. With both
// an unknown track and an unknown device, it is the track that gets reported.
bool ZorviEngine::setupMidiRecording (const char* trackId, const char* midiInputDeviceName)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "setting up MIDI recording", false, [&] {
        if (! trackIdCanBeLookedUp (trackId, zorvi::methodPrefix ("setupMidiRecording")))
            return false;
        if (zorvi::isEmptyText (midiInputDeviceName))
        {
            ZORVI_LOG (zorvi::methodPrefix ("setupMidiRecording") << "Invalid MIDI input device name provided");
            return false;
        }
        const auto name = zorvi::textOf (midiInputDeviceName);
        ZORVI_LOG (zorvi::methodPrefix ("setupMidiRecording") << "Setting up MIDI recording for track " << zorvi::textOf (trackId) << " with device: " << name);
        // The pointer is not kept, as setupRecordingInput looks the track up again. This early
        // lookup only makes a bad track refuse before the device search.
        if (lookupAudioTrack (trackId, zorvi::methodPrefix ("setupMidiRecording").toStdString()) == nullptr)
            return false;
        auto device = findMidiInput (*getDeviceManager(), name);
        // A null must not reach setupRecordingInput. There it means "virtual", so a misspelt
        // device name would quietly record from the default input instead of being refused.
        if (device == nullptr)
        {
            ZORVI_LOG (zorvi::methodPrefix ("setupMidiRecording") << "MIDI input device not found: " << name);
            return false;
        }
        return setupRecordingInput (trackId, device, "setupMidiRecording", name);
    });
}

bool ZorviEngine::setupVirtualMidiRecording (const char* trackId)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "setting up virtual MIDI recording", false, [&] {
        if (! trackIdCanBeLookedUp (trackId, zorvi::methodPrefix ("setupVirtualMidiRecording")))
            return false;
        ZORVI_LOG (zorvi::methodPrefix ("setupVirtualMidiRecording") << "Setting up virtual MIDI recording for track: " << zorvi::textOf (trackId));
        // The null device selects the default MIDI input. The name stays empty because the virtual
        // log line reads it from the device that was found.
        return setupRecordingInput (trackId, nullptr, "setupVirtualMidiRecording", {});
    });
}

// The track id is checked and logged, but not passed to the transport: recording starts on the
// edit's transport as a whole. Which inputs record into which track is decided beforehand, by the
// setup methods or armTrack.
bool ZorviEngine::startMidiRecording (const char* trackId)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "starting MIDI recording", false, [&] {
        if (! trackIdCanBeLookedUp (trackId, zorvi::methodPrefix ("startMidiRecording")))
            return false;
        auto& transport = daw::getTransport (*getEdit());
        transport.record (false, true);
        // Answer what the transport did, not what was asked of it.
        if (! transport.isRecording())
        {
            ZORVI_LOG (zorvi::methodPrefix ("startMidiRecording") << "The transport did not start recording");
            return false;
        }
        ZORVI_LOG (zorvi::methodPrefix ("startMidiRecording") << "Started MIDI recording for track: " << zorvi::textOf (trackId));
        return true;
    });
}

// Mirror of startMidiRecording. It stops the edit's one transport, so recording ends for the other
// tracks as well, whichever id was given.
bool ZorviEngine::stopMidiRecording (const char* trackId)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "stopping MIDI recording", false, [&] {
        if (! trackIdCanBeLookedUp (trackId, zorvi::methodPrefix ("stopMidiRecording")))
            return false;
        auto& transport = daw::getTransport (*getEdit());
        transport.stop (false, false, true);
        // As with starting, the answer comes from the transport's state after the call. Stopping
        // when nothing was being recorded therefore still answers true.
        if (transport.isRecording())
        {
            ZORVI_LOG (zorvi::methodPrefix ("stopMidiRecording") << "The transport is still recording");
            return false;
        }
        ZORVI_LOG (zorvi::methodPrefix ("stopMidiRecording") << "Stopped MIDI recording for track: " << zorvi::textOf (trackId));
        return true;
    });
}

// The id is ignored, hence the unnamed parameter: the answer is about the edit's transport and is
// the same for every track. False also stands for "no edit yet", and only the log tells the two
// apart.
bool ZorviEngine::isMidiRecording (const char*)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "checking recording status", false, [&] {
        if (getEdit() == nullptr)
        {
            ZORVI_LOG (zorvi::methodPrefix ("isMidiRecording") << "Engine or edit not ready");
            return false;
        }
        const bool recording = daw::getTransport (*getEdit()).isRecording();
        ZORVI_LOG (zorvi::methodPrefix ("isMidiRecording") << "Recording status: " << zorvi::boolText (recording));
        return recording;
    });
}

namespace zorvi
{
// Flips the armed state of the track over all inputs that target it, and returns the state
// afterwards. False is thus the normal answer to a disarm, and also the answer when no input
// targets the track. Inputs are not filtered by kind here.
bool toggleTrackArm (daw::Edit& edit, daw::AudioTrack& track, const char* trackId)
{
    return zorvi::guardedCall ("while ", "arming track", false, [&] {
        const auto prefix = zorvi::methodPrefix ("armTrack");
        const auto id = track.itemID;
        const auto instances = daw::getAllInputDevices (edit);
        // Decided once, before the loop changes anything, so all matching inputs end up alike.
        // With two inputs of which one records, arm is false and both are switched off; the next
        // call finds none recording and switches both on. Deciding per input would just swap the
        // two.
        const bool arm = ! anyInputRecordsInto (instances, id);
        int count = 0;
        for (auto* in : instances)
        {
            if (in == nullptr || ! in->getTargets().contains (id))
                continue;
            ++count;
            ZORVI_LOG (prefix << "Matching input instance " << count << " (device: " << in->owner.getName() << ", targets: " << targetsText (*in)
                              << ", recording enabled for this track: " << zorvi::boolText (in->isRecordingEnabled (id)) << ")");
            if (arm)
            {
                // Arming also makes sure the device is enabled and monitors automatically.
                // Disarming touches neither, since these settings belong to the device and other
                // tracks may be using it; it clears only this track's recording flag.
                in->owner.setEnabled (true);
                in->owner.setMonitorMode (daw::InputDevice::MonitorMode::automatic);
                in->setRecordingEnabled (id, true);
                ZORVI_LOG (prefix << "Armed input instance for track: " << zorvi::textOf (trackId) << " (verified: " << zorvi::boolText (in->isRecordingEnabled (id)) << ")");
            }
            else
            {
                in->setRecordingEnabled (id, false);
                ZORVI_LOG (prefix << "Disarmed input instance for track: " << zorvi::textOf (trackId) << " (verified: " << zorvi::boolText (! in->isRecordingEnabled (id)) << ")");
            }
        }
        // Without a targeting input there is nothing to arm. The setup methods are what give a
        // track such an input, so they have to come first.
        if (count == 0)
        {
            ZORVI_LOG (prefix << "No input instances found targeting track: " << zorvi::textOf (trackId) << " (found " << (int) instances.size() << " input instances total)");
            return false;
        }
        // Read back from the instances instead of returning arm, so the caller learns what really
        // took effect. The log shows both values in case they differ.
        const bool now = anyInputRecordsInto (instances, id);
        ZORVI_LOG (prefix << "Track " << zorvi::textOf (trackId) << " is now " << (now ? "armed" : "disarmed") << " (expected: " << (arm ? "armed" : "disarmed") << ")");
        return now;
    });
}

// Same rule as anyInputRecordsInto, written out so that each input looked at can be logged. If the
// rule changes, change both, or armTrack and isArmed will disagree.
bool isTrackArmed (daw::Edit& edit, daw::AudioTrack& track, const char* trackId)
{
    return zorvi::guardedCall ("while ", "checking armed state", false, [&] {
        const auto prefix = zorvi::methodPrefix ("isArmed");
        const auto id = track.itemID;
        const auto instances = daw::getAllInputDevices (edit);
        ZORVI_LOG (prefix << "Checking " << (int) instances.size() << " input instances for track: " << zorvi::textOf (trackId));
        int matching = 0;
        for (auto* in : instances)
        {
            if (in == nullptr || ! in->getTargets().contains (id))
                continue;
            ++matching;
            const bool enabled = in->isRecordingEnabled (id);
            ZORVI_LOG (prefix << "Found input instance targeting track " << zorvi::textOf (trackId) << " (device: " << in->owner.getName() << ", targets: "
                              << targetsText (*in) << ", recording enabled: " << zorvi::boolText (enabled) << ")");
            // One recording input is enough, so the rest are not looked at. The count in the last
            // log line is still complete, because that line is reached only after the whole list
            // was walked.
            if (enabled)
            {
                ZORVI_LOG (prefix << "Track " << zorvi::textOf (trackId) << " is armed");
                return true;
            }
        }
        ZORVI_LOG (prefix << "Track " << zorvi::textOf (trackId) << " is not armed (found " << matching << " matching input instances out of "
                          << (int) instances.size() << " total)");
        return false;
    });
}
} // namespace zorvi

// The lookup's refusal is logged in the guard too, as it was before.
bool ZorviEngine::armTrack (const char* trackId)
{
    ZORVI_TRACE();
    auto* track = zorvi::guardedCall ("while ", "arming track", (daw::AudioTrack*) nullptr,
                                      [&] { return lookupAudioTrack (trackId, zorvi::methodPrefix ("armTrack").toStdString()); });
    // This toggles: calling it twice brings back the state before. The && keeps the edit from
    // being dereferenced when no track was found.
    return track != nullptr && zorvi::toggleTrackArm (*getEdit(), *track, trackId);
}

bool ZorviEngine::isArmed (const char* trackId)
{
    ZORVI_TRACE();
    auto* track = zorvi::guardedCall ("while ", "checking armed state", (daw::AudioTrack*) nullptr,
                                      [&] { return lookupAudioTrack (trackId, zorvi::methodPrefix ("isArmed").toStdString()); });
    // False covers both an unknown track and one that is not armed.
    return track != nullptr && zorvi::isTrackArmed (*getEdit(), *track, trackId);
}

std::string ZorviEngine::getAvailableMidiInputDevices()
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "getting MIDI input devices", std::string ("[]"), [&] {
        auto* dm = getDeviceManager();
        if (dm == nullptr)
        {
            ZORVI_LOG (zorvi::methodPrefix ("getAvailableMidiInputDevices") << "Engine not ready");
            return std::string ("[]");
        }
        const auto def = dm->getDefaultMidiInDevice();
        // Started as an explicit array so that a machine with no MIDI inputs gives an empty list
        // and not a JSON null.
        auto list = zorvi::ordered_json::array();
        // The default is recognised by comparing pointers, not names, so a second device of the
        // same name is not marked too. If there is no default, no entry is marked, as null devices
        // are skipped.
        for (auto& d : dm->getMidiInDevices())
            if (d != nullptr)
                list.push_back (zorvi::describeMidiDevice (*d, d == def));
        ZORVI_LOG (zorvi::methodPrefix ("getAvailableMidiInputDevices") << "Found " << (int) list.size() << " MIDI input devices");
        return zorvi::writeJson (list, 15);
    });
}

bool ZorviEngine::enableMidiInputDevice (const char* deviceName, bool enabled)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "enabling MIDI device", false, [&] {
        const auto prefix = zorvi::methodPrefix ("enableMidiInputDevice");
        auto d = namedMidiInput (getDeviceManager(), deviceName, prefix);
        if (d == nullptr)
            return false;
        // Acts on the device itself, so the change holds for every track that uses this input.
        d->setEnabled (enabled);
        ZORVI_LOG (prefix << "Set device '" << zorvi::textOf (deviceName) << "' enabled: " << zorvi::boolText (enabled));
        return true;
    });
}

// An unknown device, an empty name and a disabled device all answer false; the log gives the
// reason.
bool ZorviEngine::isMidiInputDeviceEnabled (const char* deviceName)
{
    ZORVI_TRACE();
    return zorvi::guardedCall ("while ", "checking MIDI device status", false, [&] {
        const auto prefix = zorvi::methodPrefix ("isMidiInputDeviceEnabled");
        auto d = namedMidiInput (getDeviceManager(), deviceName, prefix);
        if (d == nullptr)
            return false;
        ZORVI_LOG (prefix << "Device '" << zorvi::textOf (deviceName) << "' enabled: " << zorvi::boolText (d->isEnabled()));
        return d->isEnabled();
    });
}

//==============================================================================
// Live MIDI. The ranges are checked as unsigned numbers, so a negative value
// is refused like one above the range; a velocity is checked last.
bool ZorviEngine::injectLiveMidi (const char* trackId, const char* method, const char* activity, std::initializer_list<LiveMidiRange> ranges,
                                  const float* velocity, bool needDevice, const std::function<juce::MidiMessage()>& makeMessage,
                                  const juce::String& sentText)
{
    // Shared path of the send methods below. They supply the limits, the message and the log text;
    // this method does the checking and the sending. The order is track id, ranges, velocity,
    // track lookup, and only then the message.
    return zorvi::guardedCall ("while ", activity, false, [&] {
        const auto prefix = zorvi::methodPrefix (method);
        if (! trackIdCanBeLookedUp (trackId, prefix))
            return false;
        // The first value out of range ends the call, so ranges are reported in the order the
        // caller lists them. For a limit of 15, a value of 15 passes, 16 is refused, and -1 turns
        // into 4294967295 and is refused as well; the log still prints it as -1.
        for (auto& r : ranges)
            if ((unsigned) r.value > (unsigned) r.limit)
            {
                ZORVI_LOG (prefix << r.refusal << r.value);
                return false;
            }
        // Asked as "inside the range" so that NaN, which fails every
        // comparison, is refused too.
        if (velocity != nullptr && ! (*velocity >= 0.0f && *velocity <= 1.0f))
        {
            ZORVI_LOG (prefix << "Invalid velocity: " << *velocity);
            return false;
        }
        // The track only has to exist. The message below goes to the default MIDI input, not to
        // this track, so where it is heard depends on what that input targets.
        if (lookupAudioTrack (trackId, prefix.toStdString()) == nullptr)
            return false;
        // Built through a callback so that JUCE's message functions see only values that have
        // passed the checks. The callbacks capture the sender's arguments by reference, which is
        // fine because they run before the sender returns.
        const auto message = makeMessage();
        auto* dm = getDeviceManager();
        if (needDevice)
        {
            auto device = dm->getDefaultMidiInDevice();
            if (device == nullptr)
            {
                ZORVI_LOG (prefix << "No default MIDI input device found");
                return false;
            }
            ZORVI_LOG (prefix << "Injecting MIDI to device: " << device->getName() << " (enabled: " << (device->isEnabled() ? "true" : "false") << ")");
        }
        // Without a default device this delivers nothing; only a note-on asks.
        dm->injectMIDIMessageToDefaultDevice (message);
        ZORVI_LOG (prefix << sentText);
        return true;
    });
}

// Channels are 0..15 here and 1..16 in JUCE, hence the + 1 in all send methods: channel 0 goes out
// as JUCE channel 1. The velocity is a fraction from 0 to 1, not 0..127, and this is the one
// sender that requires a default device.
bool ZorviEngine::sendMidiNoteOn (const char* trackId, int channel, int noteNumber, float velocity)
{
    ZORVI_TRACE();
    return injectLiveMidi (
        trackId, "sendMidiNoteOn", "sending MIDI note on",
        { { channel, 15, "Invalid MIDI channel: " }, { noteNumber, 127, "Invalid note number: " } }, &velocity, true,
        [&] { return juce::MidiMessage::noteOn (channel + 1, noteNumber, velocity); },
        juce::String ("Sent MIDI note on: channel=") + juce::String (channel) + ", note=" + juce::String (noteNumber) + ", velocity=" + juce::String (velocity));
}

// Passes no velocity and does not insist on a device, so true means the message was handed over,
// not that something received it.
bool ZorviEngine::sendMidiNoteOff (const char* trackId, int channel, int noteNumber)
{
    ZORVI_TRACE();
    return injectLiveMidi (
        trackId, "sendMidiNoteOff", "sending MIDI note off",
        { { channel, 15, "Invalid MIDI channel: " }, { noteNumber, 127, "Invalid note number: " } }, nullptr, false,
        [&] { return juce::MidiMessage::noteOff (channel + 1, noteNumber); },
        juce::String ("Sent MIDI note off: channel=") + juce::String (channel) + ", note=" + juce::String (noteNumber));
}

// Three ranges, checked as channel, controller, value. All 128 controller numbers are let through,
// including 120 to 127, which MIDI reserves for channel mode messages such as all notes off.
bool ZorviEngine::sendMidiControlChange (const char* trackId, int channel, int controllerNumber, int value)
{
    ZORVI_TRACE();
    return injectLiveMidi (
        trackId, "sendMidiControlChange", "sending MIDI CC",
        { { channel, 15, "Invalid MIDI channel: " }, { controllerNumber, 127, "Invalid controller number: " }, { value, 127, "Invalid controller value: " } },
        nullptr, false, [&] { return juce::MidiMessage::controllerEvent (channel + 1, controllerNumber, value); },
        juce::String ("Sent MIDI CC: channel=") + juce::String (channel) + ", controller=" + juce::String (controllerNumber) + ", value=" + juce::String (value));
}

// Programs count from 0 here, as on the wire. Many instruments show them from 1, so program 0 is
// the one displayed as 1.
bool ZorviEngine::sendMidiProgramChange (const char* trackId, int channel, int programNumber)
{
    ZORVI_TRACE();
    return injectLiveMidi (
        trackId, "sendMidiProgramChange", "sending MIDI program change",
        { { channel, 15, "Invalid MIDI channel: " }, { programNumber, 127, "Invalid program number: " } }, nullptr, false,
        [&] { return juce::MidiMessage::programChange (channel + 1, programNumber); },
        juce::String ("Sent MIDI program change: channel=") + juce::String (channel) + ", program=" + juce::String (programNumber));
}

// The value is the raw 14-bit position, 0..16383, with 8192 as the centre (no bend). It is not a
// signed offset: a caller with -8192..8191 has to add 8192 first, or its negative values are
// refused.
bool ZorviEngine::sendMidiPitchBend (const char* trackId, int channel, int pitchBendValue)
{
    ZORVI_TRACE();
    return injectLiveMidi (
        trackId, "sendMidiPitchBend", "sending MIDI pitch bend",
        { { channel, 15, "Invalid MIDI channel: " }, { pitchBendValue, 16383, "Invalid pitch bend value: " } }, nullptr, false,
        [&] { return juce::MidiMessage::pitchWheel (channel + 1, pitchBendValue); },
        juce::String ("Sent MIDI pitch bend: channel=") + juce::String (channel) + ", value=" + juce::String (pitchBendValue));
}
