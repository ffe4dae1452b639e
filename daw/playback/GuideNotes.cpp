/*
 * Turns requests for preview notes into MIDI for a track's instruments. GuideNotes finds or makes
 * the track's state, and play and turnOff record in its slots what should sound, then raise a
 * version counter. On the audio thread, addChanges compares the slots with what it has already
 * sent and emits the difference. The slot writes are relaxed, so they must come before the release
 * increment of the version, which the audio thread reads with acquire.
 */
#include "daw/playback/GuideNotes.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Track.h"
#include "daw/playback/TransportControl.h"

#include <algorithm>
#include <cmath>

namespace daw
{

namespace
{
// Keeps a sounding slot nonzero even at velocity 0 with a trigger count of 0, since zero means
// silence.
constexpr std::uint16_t soundingBit = 0x8000;
}

//==============================================================================
TrackGuideNotes::~TrackGuideNotes() { stopTimer(); }

// Plain load and store are enough because only the message thread writes the slots. numSounding
// moves only when a slot goes between zero and nonzero, so replaying a note leaves it unchanged.
// Callers raise the version afterwards.
void TrackGuideNotes::setSlot (int slot, std::uint16_t value) noexcept
{
    const auto old = wanted[(size_t) slot].load (std::memory_order_relaxed);
    numSounding += (value != 0 ? 1 : 0) - (old != 0 ? 1 : 0);
    wanted[(size_t) slot].store (value, std::memory_order_relaxed);
}

void TrackGuideNotes::play (int midiChannel, int note, int velocity, bool stopOthersFirst, bool autorelease)
{
    if (midiChannel < 1 || midiChannel > 16 || note < 0 || note > 127)
        return;
    if (stopOthersFirst)
        for (int s = 0; s < numSlots; ++s)
            if (wanted[(size_t) s].load (std::memory_order_relaxed) != 0)
                setSlot (s, 0);
    triggers = (std::uint16_t) ((triggers + 1) & 0x7f);
    // With the trigger count at 1, channel 2, note 60 at velocity 100 puts 0x80E4 in slot 188.
    setSlot (slotOf (midiChannel, note), (std::uint16_t) (soundingBit | (triggers << 7) | std::clamp (velocity, 0, 127)));
    // The audio thread sees the slots once it sees the new version.
    version.fetch_add (1, std::memory_order_release);
    if (autorelease)
    {
        // The track has one deadline, so each auto-released trigger pushes back the end of the
        // notes before it.
        releaseDeadlineMs = juce::Time::getMillisecondCounterHiRes() + autoReleaseMs;
        startTimer (autoReleaseMs);
    }
}

void TrackGuideNotes::turnOff (int midiChannel)
{
    if (midiChannel < 0 || midiChannel > 16)
        return;
    // Channel 2 covers slots 128 to 255; channel 0 covers the whole table.
    const int first = midiChannel == 0 ? 0 : slotOf (midiChannel, 0);
    const int end = midiChannel == 0 ? numSlots : first + 128;
    bool changed = false;
    for (int s = first; s < end; ++s)
        if (wanted[(size_t) s].load (std::memory_order_relaxed) != 0)
        {
            setSlot (s, 0);
            changed = true;
        }
    if (changed)
        version.fetch_add (1, std::memory_order_release);
    if (numSounding == 0)
        stopTimer();
}

int TrackGuideNotes::getVelocity (int midiChannel, int note) const noexcept
{
    if (midiChannel < 1 || midiChannel > 16 || note < 0 || note > 127)
        return -1;
    const auto v = wanted[(size_t) slotOf (midiChannel, note)].load (std::memory_order_relaxed);
    // Velocity 0 is a valid answer for a sounding note, so silence is told by the whole slot being
    // zero.
    return v == 0 ? -1 : (int) (v & 0x7f);
}

void TrackGuideNotes::timerCallback()
{
    // A timer's first call can come early (by up to the timer thread's last
    // wait), so the deadline decides, and an early call waits for the rest.
    const double left = releaseDeadlineMs - juce::Time::getMillisecondCounterHiRes();
    if (left > 0.0)
    {
        // Rounded up, so that 0.3 ms left waits 1 ms instead of none.
        startTimer (std::max (1, (int) std::ceil (left)));
        return;
    }
    stopTimer();
    turnOff (0);
}

void TrackGuideNotes::addChanges (juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    // Read before the slots: a change made during the scan leaves seenVersion behind the counter,
    // so the next block scans again.
    const auto v = version.load (std::memory_order_acquire);
    if (v == seenVersion)
        return;

    // Replacing 40 sounding notes with 40 others sends 40 note-offs and 24 note-ons in this block,
    // and the remaining 16 note-ons in the next.
    int budget = maxChangesPerBlock;
    auto noteOff = [&] (int slot) {
        const juce::uint8 bytes[] { (juce::uint8) (0x80 | (slot / 128)), (juce::uint8) (slot % 128), 0 };
        midi.addEvent (bytes, 3, sampleOffset);
        --budget;
    };
    auto noteOn = [&] (int slot, std::uint16_t value) {
        const juce::uint8 bytes[] { (juce::uint8) (0x90 | (slot / 128)), (juce::uint8) (slot % 128),
                                    (juce::uint8) (value & 0x7f) };
        midi.addEvent (bytes, 3, sampleOffset);
        --budget;
    };

    bool complete = true;
    // Note-offs first, so that a note played again, or one that takes the
    // place of the notes stopped for it, finds them ended.
    for (int s = 0; s < numSlots && complete; ++s)
    {
        const auto had = sent[(size_t) s];
        if (had == 0 || wanted[(size_t) s].load (std::memory_order_relaxed) == had)
            continue;
        if (budget < 1)
        {
            complete = false;
            break;
        }
        noteOff (s);
        // Recorded as silent at once, so the second pass sees only a note-on left to send for a
        // replayed note.
        sent[(size_t) s] = 0;
    }
    for (int s = 0; s < numSlots && complete; ++s)
    {
        // Read again: the message thread may have moved on since the first pass.
        const auto want = wanted[(size_t) s].load (std::memory_order_relaxed);
        const auto had = sent[(size_t) s];
        if (want == had)
            continue;
        // A slot still sounding here changed after the first pass. Its note-off and note-on must
        // fit together, or both wait.
        const int needed = (had != 0 ? 1 : 0) + (want != 0 ? 1 : 0);
        if (budget < needed)
        {
            complete = false;
            break;
        }
        if (had != 0)
            noteOff (s);
        if (want != 0)
            noteOn (s, want);
        sent[(size_t) s] = want;
    }
    // Whatever did not fit, or changed meanwhile, is picked up next block.
    if (complete)
        seenVersion = v;
}

//==============================================================================
GuideNotes::GuideNotes (TransportControl& t) : transport (t) { transport.edit.addListener (this); }

GuideNotes::~GuideNotes() { transport.edit.removeListener (this); }

// The map holds pointers, so a state keeps its address when adding tracks rehashes the table.
TrackGuideNotes& GuideNotes::getFor (EditItemID track)
{
    auto& slot = tracks[track];
    if (slot == nullptr)
        slot = std::make_unique<TrackGuideNotes>();
    return *slot;
}

const TrackGuideNotes* GuideNotes::find (EditItemID track) const
{
    const auto it = tracks.find (track);
    return it != tracks.end() ? it->second.get() : nullptr;
}

void GuideNotes::playGuideNote (AudioTrack& track, int note, int midiChannel, int velocity, bool stopOtherFirst,
                                bool forceNote, bool autorelease)
{
    if (! forceNote && transport.isPlaying())
        return;
    transport.ensureContextAllocated (false);
    getFor (track.itemID).play (midiChannel, note, velocity, stopOtherFirst, autorelease);
}

void GuideNotes::turnOffGuideNotes (AudioTrack& track, int midiChannel)
{
    // Looks the track up without getFor, so that turning off notes never creates state.
    if (const auto it = tracks.find (track.itemID); it != tracks.end())
        it->second->turnOff (midiChannel);
}

void GuideNotes::trackRemoved (Track& track)
{
    // The entry stays in the map after its notes end, because render graphs may still point at it.
    if (const auto it = tracks.find (track.itemID); it != tracks.end())
        it->second->turnOff (0);
}

} // namespace daw
