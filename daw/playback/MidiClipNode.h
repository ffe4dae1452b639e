#pragma once
// Plays one MIDI clip: its notes and controllers, turned into timeline
// seconds on the message thread when the graph is built, cut to the clip's
// range and repeated over its loop. On the audio thread it only copies the
// events of a block into the track's MIDI buffer.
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
        double time = 0.0; // Edit seconds
        std::array<std::uint8_t, 3> bytes {};
        int size = 0;
    };

    // Message thread. Events at or after the clip's end are dropped and notes
    // still sounding there are ended at the end.
    MidiClipNode (const MidiClip&, const TempoSequence&, int midiChannel = 1);
    // For graphs made without a model clip (and for tests).
    MidiClipNode (std::vector<Event> sortedEvents, double clipStart, double clipEnd);

    // Adds the events of [t0, t0 + n / rate) at their sample positions.
    void render (double t0, int numSamples, double sampleRate, juce::MidiBuffer& midi, int sampleOffset,
                 HeldNotes& held) const noexcept;

    double getStart() const noexcept { return start; }
    double getEnd() const noexcept { return end; }
    const std::vector<Event>& getEvents() const noexcept { return events; }

private:
    std::vector<Event> events;
    double start = 0.0, end = 0.0;
};

} // namespace daw
