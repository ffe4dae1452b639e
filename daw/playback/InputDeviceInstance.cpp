/*
 * Keeps an input's routing in the Edit's ValueTree and turns it into queued MIDI while playing.
 * Targets and record flags are looked up in the tree on each call, so the tree is the one source
 * for routing. The MIDI thread doesn't read the tree: refreshFlags boils targets, record flags and
 * monitor mode down to two atomics that handleIncomingMidiMessage tests. A change to any of those
 * therefore has to be followed by refreshFlags, as the setters here do. The free function and
 * EditInputDevices at the end ask the same questions from the track's side.
 */
#include "daw/playback/InputDeviceInstance.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Edit.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"

namespace daw
{

namespace
{
// These strings are the saved format: with one changed, entries in existing sessions would no
// longer be found.
const juce::Identifier inputDevicesTag ("INPUTDEVICES"), inputDeviceTag ("INPUTDEVICE"), targetTag ("TARGET"),
    deviceIDAttr ("deviceID"), idAttr ("id"), indexAttr ("index"), armedAttr ("armed");
}

//==============================================================================
InputDeviceInstance::InputDeviceInstance (InputDevice& d, EditPlaybackContext& c) : owner (d),
                                                                                    context (c),
                                                                                    edit (c.edit),
                                                                                    keepOwnerAlive (d.weak_from_this().lock()) {}
InputDeviceInstance::~InputDeviceInstance() = default;

juce::ValueTree InputDeviceInstance::getState (bool create) const
{
    auto all = edit.state.getChildWithName (inputDevicesTag);
    if (! all.isValid())
    {
        if (! create)
            return {};
        all = juce::ValueTree (inputDevicesTag);
        // Added without the undo manager, as is the device's own entry below, so undoing setTarget
        // takes back the target but leaves these empty containers.
        edit.state.appendChild (all, nullptr);
    }
    auto mine = all.getChildWithProperty (deviceIDAttr, owner.getDeviceID());
    if (! mine.isValid() && create)
    {
        mine = juce::ValueTree (inputDeviceTag);
        mine.setProperty (deviceIDAttr, owner.getDeviceID(), nullptr);
        all.appendChild (mine, nullptr);
    }
    return mine;
}

juce::ValueTree InputDeviceInstance::getTargetState (EditItemID track) const
{
    auto s = getState (false);
    return s.isValid() ? s.getChildWithProperty (idAttr, track.toString()) : juce::ValueTree();
}

juce::Array<EditItemID> InputDeviceInstance::getTargets() const
{
    juce::Array<EditItemID> r;
    // Children of another type, or whose id doesn't parse to a valid one, are skipped rather than
    // reported.
    if (auto s = getState (false); s.isValid())
        for (auto t : s)
            if (t.hasType (targetTag))
                if (auto id = EditItemID::fromString (t[idAttr].toString()); id.isValid())
                    r.add (id);
    return r;
}

juce::Result InputDeviceInstance::setTarget (EditItemID track, bool moveToTrack, juce::UndoManager* um,
                                             std::optional<int> index)
{
    // Checks every target, not just this track, because moveToTrack may take the device away from
    // a track it is recording into.
    if (isRecording())
        return juce::Result::fail ("The input is recording");
    auto* t = findTrackForID (edit, track);
    if (t == nullptr || ! t->isAudioTrack())
        return juce::Result::fail ("No audio track with ID: " + track.toString());

    auto s = getState (true);
    // Runs backwards because each removal shifts the later children down. An entry already there
    // for this track stays, and keeps its armed flag.
    if (moveToTrack)
        for (int i = s.getNumChildren(); --i >= 0;)
            if (s.getChild (i)[idAttr].toString() != track.toString())
                s.removeChild (i, um);
    auto target = getTargetState (track);
    if (! target.isValid())
    {
        target = juce::ValueTree (targetTag);
        // The new element isn't in the Edit yet, so these two need no undo step; appending it
        // complete is the step that undo reverses.
        target.setProperty (idAttr, track.toString(), nullptr);
        target.setProperty (armedAttr, false, nullptr);
        s.appendChild (target, um);
    }
    // Also applies to a target that already existed: calling without an index sets it back to 0.
    target.setProperty (indexAttr, index.value_or (0), um);
    if (auto* m = dynamic_cast<MidiInputDeviceInstance*> (this))
        m->refreshFlags();
    return juce::Result::ok();
}

juce::Result InputDeviceInstance::removeTarget (EditItemID track, juce::UndoManager* um)
{
    // Only this track matters here, so a device recording into one track can still be removed from
    // another. Removing a target that doesn't exist succeeds.
    if (isRecording (track))
        return juce::Result::fail ("The input is recording");
    if (auto t = getTargetState (track); t.isValid())
        t.getParent().removeChild (t, um);
    if (auto* m = dynamic_cast<MidiInputDeviceInstance*> (this))
        m->refreshFlags();
    return juce::Result::ok();
}

bool InputDeviceInstance::isRecordingEnabled (EditItemID track) const
{
    // A target without the armed property reads as not armed, since an absent property converts to
    // false.
    auto t = getTargetState (track);
    return t.isValid() && (bool) t[armedAttr];
}

void InputDeviceInstance::setRecordingEnabled (EditItemID track, bool b)
{
    // Does nothing for a track the device doesn't feed. Arming is not an undoable step.
    if (auto t = getTargetState (track); t.isValid())
        t.setProperty (armedAttr, b, nullptr);
    if (auto* m = dynamic_cast<MidiInputDeviceInstance*> (this))
        m->refreshFlags();
}

bool InputDeviceInstance::isRecording (EditItemID track) const
{
    // Worked out afresh on each call, so arming a target while the transport already records makes
    // this true at once.
    return context.transport.isRecording() && isRecordingEnabled (track);
}

bool InputDeviceInstance::isRecording() const
{
    for (auto id : getTargets())
        if (isRecording (id))
            return true;
    return false;
}

bool InputDeviceInstance::isMonitoring (EditItemID track) const
{
    // Comes before the mode, so even "on" lets a track hear only a device that feeds it.
    if (! getTargetState (track).isValid())
        return false;
    switch (owner.getMonitorMode())
    {
        case InputDevice::MonitorMode::on:
            return true;
        case InputDevice::MonitorMode::automatic:
            return isRecordingEnabled (track);
        case InputDevice::MonitorMode::off:
            break;
    }
    return false;
}

//==============================================================================
MidiInputDeviceInstance::MidiInputDeviceInstance (MidiInputDevice& d, EditPlaybackContext& c)
    : InputDeviceInstance (d, c),
      midiDevice (d)
{
    // Flags are set before listening starts, so the first message already meets the right ones.
    refreshFlags();
    midiDevice.addListener (this);
}

MidiInputDeviceInstance::~MidiInputDeviceInstance()
{
    // Must happen while the queues and flags still exist, as the callback uses them; members are
    // destroyed after this body.
    midiDevice.removeListener (this);
}

void MidiInputDeviceInstance::refreshFlags()
{
    // Gathered in locals and stored once, so the MIDI thread never sees a passing false. The flags
    // cover the whole device: with two targets and one armed, armed is true.
    bool anyArmed = false, anyMonitored = false;
    for (auto id : getTargets())
    {
        anyArmed = anyArmed || isRecordingEnabled (id);
        anyMonitored = anyMonitored || isMonitoring (id);
    }
    armed.store (anyArmed);
    monitored.store (anyMonitored);
}

TimedMidiFifo& MidiInputDeviceInstance::getRecordingNotes (EditItemID track)
{
    // All armed tracks share one queue, so notes popped through one track are gone for the others.
    return isRecordingEnabled (track) ? recordingNotes : none;
}

std::vector<TimedMidiFifo::Item> MidiInputDeviceInstance::takeCapturedMessages()
{
    std::vector<TimedMidiFifo::Item> r;
    TimedMidiFifo::Item it;
    // Empties the queue, so a second call returns only what arrived since.
    while (captured.pop (it))
        r.push_back (it);
    return r;
}

void MidiInputDeviceInstance::handleIncomingMidiMessage (MidiInputDevice&, const juce::MidiMessage& m)
{
    // MIDI thread (one message at a time): nothing here waits or allocates.
    if (monitored.load (std::memory_order_relaxed))
        live.push (m, 0.0);
    if (armed.load (std::memory_order_relaxed) && context.isRecordingNow())
    {
        // Estimated once so that a note carries the same time in both queues. Captured takes every
        // kind of message, such as controllers, while recordingNotes takes notes alone.
        const double t = context.estimatePositionNow();
        captured.push (m, t);
        if (m.isNoteOnOrOff())
            recordingNotes.push (m, t);
    }
}

//==============================================================================
std::vector<int> WaveInputDeviceInstance::getDeviceChannels() const
{
    std::vector<int> r;
    // Numbers are positions in the device, not in this input: an input made of channels 2 and 3
    // gives {2, 3}.
    for (const auto& c : waveDevice.getChannels())
        r.push_back (c.indexInDevice);
    return r;
}

//==============================================================================
std::vector<InputDeviceInstance*> getAllInputDevices (Edit& edit)
{
    if (auto* ctx = getCurrentPlaybackContext (edit))
        return ctx->getAllInputs();
    return {};
}

std::vector<InputDeviceInstance*> EditInputDevices::getDevicesForTargetTrack (EditItemID track) const
{
    std::vector<InputDeviceInstance*> r;
    for (auto* in : getAllInputDevices (edit))
        if (in->getTargets().contains (track))
            r.push_back (in);
    return r;
}

juce::StringArray EditInputDevices::getDeviceIDsForTargetTrack (EditItemID track) const
{
    juce::StringArray r;
    // Reads the tree alone, so devices without an instance are listed too. With no inputs element
    // the loop simply has nothing to visit.
    for (auto dev : edit.state.getChildWithName (inputDevicesTag))
        if (dev.getChildWithProperty (idAttr, track.toString()).isValid())
            r.add (dev[deviceIDAttr].toString());
    return r;
}

void EditInputDevices::clearAllInputs (EditItemID track, juce::UndoManager* um)
{
    for (auto dev : edit.state.getChildWithName (inputDevicesTag))
        for (int i = dev.getNumChildren(); --i >= 0;)
            if (dev.getChild (i)[idAttr].toString() == track.toString())
                dev.removeChild (i, um);
    // The targets were removed from the tree directly, not through removeTarget, so the MIDI
    // instances still hold their old flags until re-read here.
    for (auto* in : getAllInputDevices (edit))
        if (auto* m = dynamic_cast<MidiInputDeviceInstance*> (in))
            m->refreshFlags();
}

} // namespace daw
