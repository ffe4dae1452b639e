#pragma once
// Guide notes: notes a track plays straight into its instruments (key
// previews and the like), without an input device, so they are heard while
// the transport is stopped and never recorded.
//
// The message thread says which notes should sound; at the start of each
// block the audio thread compares that with what it has already sent and
// adds the difference (note-offs first, then note-ons) to the track's MIDI.
// The two sides share only atomics, so nothing waits or allocates, and
// nothing can be lost: however many changes pile up while no block runs,
// the next block catches up with the latest state, and a note the message
// side turned off always gets its note-off.
//
// The state of each track lives here, in the playback layer, keyed by the
// track's id: the model's AudioTrack stays a view of its element, and the
// state outlives graph rebuilds and playback contexts (a new graph or context
// picks it up where the old one left it).
#include "daw/model/Edit.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace daw
{

class TransportControl;

// One track's guide notes.
class TrackGuideNotes final : private juce::Timer
{
public:
    // How long an auto-released guide note lasts after the track's last trigger.
    static constexpr int autoReleaseMs = 100;
    // Note changes one block passes on at most; the rest follow in the next
    // blocks. Keeps the MIDI of a block inside what the graph reserved for it.
    static constexpr int maxChangesPerBlock = 64;

    TrackGuideNotes() = default;
    ~TrackGuideNotes() override;

    // Message thread. Channel 1..16 and note 0..127 (anything else is
    // ignored); the velocity is limited to 0..127. A note that already sounds
    // is played again (note-off, then note-on).
    void play (int midiChannel, int note, int velocity, bool stopOthersFirst, bool autorelease);
    // The notes that sound on a channel end (0: on every channel).
    void turnOff (int midiChannel);

    // Message thread: the velocity of a guide note that sounds, or -1.
    int getVelocity (int midiChannel, int note) const noexcept;
    int getNumSounding() const noexcept { return numSounding; }
    // The auto-release timer runs (it turns every note off when it fires).
    bool isAutoReleasePending() const { return isTimerRunning(); }

    // Audio thread: adds the changes since the last call, at sampleOffset.
    void addChanges (juce::MidiBuffer&, int sampleOffset) noexcept;

private:
    static constexpr int numSlots = 16 * 128;
    static int slotOf (int midiChannel, int note) noexcept { return (midiChannel - 1) * 128 + note; }
    void timerCallback() override;
    void setSlot (int slot, std::uint16_t value) noexcept;

    // Per channel and note, what should sound: 0 for nothing, else
    // 0x8000 | trigger count (7 bits) << 7 | velocity. The trigger count
    // makes a note played again differ from the one that sounds.
    std::array<std::atomic<std::uint16_t>, numSlots> wanted {};
    // Raised after every change of `wanted`.
    std::atomic<std::uint32_t> version { 0 };

    // Message thread only.
    std::uint16_t triggers = 0;
    int numSounding = 0;
    double releaseDeadlineMs = 0.0; // of the auto-release, on the hi-res millisecond counter

    // Audio thread only: what the instruments have been sent.
    std::array<std::uint16_t, numSlots> sent {};
    std::uint32_t seenVersion = 0;
};

// The guide notes of one Edit's tracks, owned by its transport, which
// installs it as the Edit's GuideNotePlayer.
class GuideNotes final : public GuideNotePlayer, private Edit::Listener
{
public:
    explicit GuideNotes (TransportControl&);
    ~GuideNotes() override;

    // Without forceNote, nothing is played while the transport plays (or
    // counts in, or records). Otherwise the playback context is brought up
    // when there is none, as play() does, so the note is heard.
    void playGuideNote (AudioTrack&, int note, int midiChannel, int velocity, bool stopOtherFirst, bool forceNote,
                        bool autorelease) override;
    void turnOffGuideNotes (AudioTrack&, int midiChannel) override;

    // The track's state, made on first use and kept as long as this object,
    // so render graphs may keep pointing at it.
    TrackGuideNotes& getFor (EditItemID);
    // Null for a track that never had any.
    const TrackGuideNotes* find (EditItemID) const;

private:
    // Notes of a track that leaves the Edit would be cut off from the graph
    // while still sounding in its instruments: they end first.
    void trackRemoved (Track&) override;

    TransportControl& transport;
    std::unordered_map<EditItemID, std::unique_ptr<TrackGuideNotes>> tracks;
};

} // namespace daw
