#pragma once
// An input device as one Edit's playback sees it: which tracks it feeds
// (its targets), whether it records into each, what it captures while the
// transport records, and the notes it has just played (for live display).
//
// Targets and record flags live in the Edit's INPUTDEVICES element:
//   <INPUTDEVICE deviceID="..."><TARGET id="<track id>" index="0" armed="1"/></INPUTDEVICE>
// so they are saved with the session; setTarget goes through the undo manager.
#include "daw/model/EditItemID.h"
#include "daw/model/TimeTypes.h"
#include "daw/devices/DeviceManager.h"
#include "daw/rt/TimedMidiFifo.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace daw
{

class Edit;
class EditPlaybackContext;

class InputDeviceInstance
{
public:
    InputDeviceInstance (InputDevice&, EditPlaybackContext&);
    virtual ~InputDeviceInstance();

    InputDevice& owner;
    EditPlaybackContext& context;
    Edit& edit;

private:
    // The device outlives the instance, even once a rescan took it off the
    // device manager's list (empty for a device nobody holds shared).
    std::shared_ptr<InputDevice> keepOwnerAlive;

public:
    juce::Array<EditItemID> getTargets() const;
    // Feeds the track; with moveToTrack the device leaves its other tracks.
    // Refused while the device records, or for a track that is not an audio track.
    juce::Result setTarget (EditItemID track, bool moveToTrack, juce::UndoManager*, std::optional<int> index = {});
    juce::Result removeTarget (EditItemID track, juce::UndoManager*);

    bool isRecordingEnabled (EditItemID track) const;
    void setRecordingEnabled (EditItemID track, bool);
    // Recording into this track right now (the transport records and the target is armed).
    bool isRecording (EditItemID track) const;
    bool isRecording() const;

    // Whether the track's instrument hears the device now (monitor mode "on",
    // or "automatic" while the track is armed).
    bool isMonitoring (EditItemID track) const;

protected:
    juce::ValueTree getState (bool create) const;
    juce::ValueTree getTargetState (EditItemID) const;
};

class MidiInputDeviceInstance final : public InputDeviceInstance, private MidiInputDevice::Listener
{
public:
    MidiInputDeviceInstance (MidiInputDevice&, EditPlaybackContext&);
    ~MidiInputDeviceInstance() override;

    // The note-ons and note-offs recorded into a track since last popped,
    // stamped with Edit seconds (one reader, the message thread). A track the
    // device does not record into has an empty queue.
    TimedMidiFifo& getRecordingNotes (EditItemID track);

    // Audio thread: live messages for the instruments of the monitored targets.
    TimedMidiFifo& getLiveQueue() noexcept { return live; }

    // Message thread, when recording stops: everything captured meanwhile.
    std::vector<TimedMidiFifo::Item> takeCapturedMessages();

    // Message thread: re-reads targets, record flags and monitor mode for the MIDI thread.
    void refreshFlags();

private:
    void handleIncomingMidiMessage (MidiInputDevice&, const juce::MidiMessage&) override;

    MidiInputDevice& midiDevice;
    TimedMidiFifo live { 1024 }, captured { 16384 }, recordingNotes { 2048 }, none { 1 };
    std::atomic<bool> armed { false }, monitored { false };
};

// A wave input: the Edit's recording of it is an audio take per armed
// target (AudioTakeRecorder), started and finished by the playback context.
class WaveInputDeviceInstance final : public InputDeviceInstance
{
public:
    WaveInputDeviceInstance (WaveInputDevice& d, EditPlaybackContext& c) : InputDeviceInstance (d, c),
                                                                           waveDevice (d) {}

    WaveInputDevice& getWaveDevice() const noexcept { return waveDevice; }
    // The device channels a take of this input records, in order.
    std::vector<int> getDeviceChannels() const;

private:
    WaveInputDevice& waveDevice;
};

// The input instances of the Edit's playback context (none without one).
std::vector<InputDeviceInstance*> getAllInputDevices (Edit&);

// The inputs of an Edit as its saved state holds them, with or without a
// playback context.
class EditInputDevices
{
public:
    explicit EditInputDevices (Edit& e) : edit (e) {}

    // Instances (of the current playback context) that feed the track.
    std::vector<InputDeviceInstance*> getDevicesForTargetTrack (EditItemID track) const;
    // Ids of the devices that feed the track, from the Edit's state.
    juce::StringArray getDeviceIDsForTargetTrack (EditItemID track) const;
    // No input feeds the track any more (undoable).
    void clearAllInputs (EditItemID track, juce::UndoManager*);

private:
    Edit& edit;
};

} // namespace daw
