#pragma once
// Plays one MIDI clip: its notes and controllers, turned into timeline
// sample positions on the message thread when the graph is built, cut to
// the clip's range and repeated over its loop. On the audio thread it only
// copies the events of a block into the track's MIDI buffer.
#include "daw/playback/SampleTime.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace daw
{

class MidiClip;
class TempoSequence;

// Which notes a track's instrument is holding, so a jump or a stop can end them.
struct HeldNotes
{
    std::bitset<16 * 128> on;
    void noteOn (int ch, int note) noexcept { on.set ((size_t) ((ch - 1) * 128 + note)); }
    void noteOff (int ch, int note) noexcept { on.reset ((size_t) ((ch - 1) * 128 + note)); }
    // Adds note-offs for every held note at sampleOffset and forgets them.
    void releaseAll (juce::MidiBuffer& midi, int sampleOffset) noexcept;
};

class MidiClipNode
{
public:
    struct Event
    {
        SamplePosition sample = 0; // timeline sample
        std::array<std::uint8_t, 3> bytes {};
        int size = 0;
    };

    // Message thread, or a thread it waits for: this only reads the clip and
    // the tempo sequence. Only events inside the clip's samples are kept;
    // notes still sounding at its end are ended on its last sample.
    MidiClipNode (const MidiClip&, const TempoSequence&, double sampleRate, int midiChannel = 1);
    // For graphs made without a model clip (and for tests).
    MidiClipNode (std::vector<Event> sortedEvents, SamplePosition clipStart, SamplePosition clipEnd);

    // Adds the events of the timeline samples [blockStart, blockStart + numSamples).
    void render (SamplePosition blockStart, int numSamples, juce::MidiBuffer& midi, int sampleOffset,
                 HeldNotes& held) const noexcept;

    SamplePosition getStart() const noexcept { return start; }
    SamplePosition getEnd() const noexcept { return end; }
    const std::vector<Event>& getEvents() const noexcept { return events; }

private:
    std::vector<Event> events;
    SamplePosition start = 0, end = 0;
};

} // namespace daw
