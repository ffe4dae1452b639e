#include "daw/playback/MidiClipNode.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Clip.h"
#include "daw/model/MidiList.h"
#include "daw/model/TempoSequence.h"

#include <algorithm>
#include <cmath>

namespace daw
{

void HeldNotes::releaseAll (juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    if (on.none())
        return;
    for (size_t i = 0; i < on.size(); ++i)
        if (on.test (i))
        {
            const auto ch = (int) (i / 128) + 1, note = (int) (i % 128);
            const std::uint8_t msg[3] = { (std::uint8_t) (0x80 | (ch - 1)), (std::uint8_t) note, 0 };
            midi.addEvent (msg, 3, sampleOffset);
        }
    on.reset();
}

namespace
{
constexpr int kMaxLoopRepeats = 4096;

// An event while the node is made: its time in seconds orders events that
// fall in the same sample.
struct TimedEvent
{
    double time = 0.0;
    MidiClipNode::Event event;
};

TimedEvent makeEvent (double t, SamplePosition sample, const juce::MidiMessage& m)
{
    TimedEvent e;
    e.time = t;
    e.event.sample = sample;
    e.event.size = std::min (3, m.getRawDataSize());
    for (int i = 0; i < e.event.size; ++i)
        e.event.bytes[(size_t) i] = m.getRawData()[i];
    return e;
}

size_t keyOf (const MidiClipNode::Event& e) { return (size_t) ((e.bytes[0] & 0x0f) * 128 + (e.bytes[1] & 0x7f)); }
bool isNoteOn (const MidiClipNode::Event& e) { return (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] > 0; }
bool isNoteOff (const MidiClipNode::Event& e)
{
    const auto status = e.bytes[0] & 0xf0;
    return status == 0x80 || (status == 0x90 && e.bytes[2] == 0);
}
} // namespace

MidiClipNode::MidiClipNode (const MidiClip& clip, const TempoSequence& tempo, double sampleRate, int midiChannel)
{
    const auto pos = clip.getPosition();
    start = firstSampleAtOrAfter (pos.getStart().inSeconds(), sampleRate);
    end = std::max (start, firstSampleAtOrAfter (pos.getEnd().inSeconds(), sampleRate));
    const double contentStartBeat = clip.getContentStartBeat().inBeats();
    const double startBeat = tempo.toBeats (pos.getStart()).inBeats();
    const double endBeat = tempo.toBeats (pos.getEnd()).inBeats();

    const auto seq = clip.getSequence().exportToPlaybackMessages (midiChannel);

    // Beats from the content start at which the clip's timeline begins and ends.
    const double fromBeat = startBeat - contentStartBeat;
    const double toBeat = endBeat - contentStartBeat;

    std::vector<TimedEvent> timed;
    timed.reserve (seq.size() + 16);
    auto addRange = [&] (double contentFrom, double contentTo, double shiftBeats) {
        // Events in [contentFrom, contentTo) of the content, moved by shiftBeats;
        // notes still on at the range's end are ended on its last sample.
        std::bitset<16 * 128> on;
        for (const auto& m : seq)
        {
            const double b = m.getTimeStamp();
            if (b < contentFrom || b >= contentTo)
                continue;
            const double t = tempo.toTime (BeatPosition::fromBeats (contentStartBeat + b + shiftBeats)).inSeconds();
            timed.push_back (makeEvent (t, sampleContaining (t, sampleRate), m));
            if (m.isNoteOn())
                on.set ((size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber()));
            else if (m.isNoteOff())
                on.reset ((size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber()));
        }
        const double endTime = tempo.toTime (BeatPosition::fromBeats (contentStartBeat + contentTo + shiftBeats)).inSeconds();
        for (size_t i = 0; i < on.size(); ++i)
            if (on.test (i))
                timed.push_back (makeEvent (endTime - 1.0e-9, firstSampleAtOrAfter (endTime, sampleRate) - 1,
                                            juce::MidiMessage::noteOff ((int) (i / 128) + 1, (int) (i % 128))));
    };

    if (clip.isLooping())
    {
        const double loopStart = clip.getLoopStartBeats().inBeats();
        const double loopLen = clip.getLoopLengthBeats().inBeats();
        // A looped clip plays its loop range over and over from the clip's start,
        // `offset` into the first repeat.
        double playedFrom = fromBeat; // beats of loop time at the clip start
        int repeats = 0;
        for (double at = 0.0; at < toBeat - fromBeat && repeats < kMaxLoopRepeats; ++repeats)
        {
            const double inLoop = std::fmod (std::max (0.0, playedFrom + at), loopLen);
            const double span = std::min (loopLen - inLoop, (toBeat - fromBeat) - at);
            addRange (loopStart + inLoop, loopStart + inLoop + span, (fromBeat + at) - (loopStart + inLoop));
            at += span;
        }
    }
    else
    {
        addRange (fromBeat, toBeat, 0.0);
    }

    // The beats decide what belongs to the clip. An event the conversion
    // puts a hair before the clip's first sample sounds on it; one that lands
    // on the sample after the clip is the next clip's.
    timed.erase (std::remove_if (timed.begin(), timed.end(), [this] (const TimedEvent& e) { return e.event.sample >= end; }),
                 timed.end());
    for (auto& e : timed)
        e.event.sample = std::max (e.event.sample, start);
    const auto earlier = [] (const TimedEvent& a, const TimedEvent& b) {
        return a.event.sample != b.event.sample ? a.event.sample < b.event.sample : a.time < b.time;
    };
    // Mostly in order already, and then a sort would change nothing.
    if (! std::is_sorted (timed.begin(), timed.end(), earlier))
        std::stable_sort (timed.begin(), timed.end(), earlier);

    // Pair note-ons with offs; end whatever is still on at the clip's end.
    std::bitset<16 * 128> held;
    events.reserve (timed.size() + 16);
    std::vector<bool> taken (timed.size(), false);
    for (size_t i = 0; i < timed.size();)
    {
        size_t j = i;
        while (j < timed.size() && timed[j].event.sample == timed[i].event.sample)
            ++j;
        // Within one sample the notes that were already sounding end first,
        // so a key that ends and starts again there keeps its new note
        // however the two times compare in their last bits.
        for (size_t k = i; k < j; ++k)
            if (const auto& e = timed[k].event; isNoteOff (e) && held.test (keyOf (e)))
            {
                held.reset (keyOf (e));
                events.push_back (e);
                taken[k] = true;
            }
        for (size_t k = i; k < j; ++k)
        {
            if (taken[k])
                continue;
            const auto& e = timed[k].event;
            const auto idx = keyOf (e);
            if (isNoteOn (e))
            {
                if (held.test (idx)) // retrigger: end the previous one first
                {
                    Event off = e;
                    off.bytes[0] = (std::uint8_t) (0x80 | (e.bytes[0] & 0x0f));
                    off.bytes[2] = 0;
                    events.push_back (off);
                }
                held.set (idx);
            }
            else if (isNoteOff (e))
            {
                if (! held.test (idx))
                    continue;
                held.reset (idx);
            }
            events.push_back (e);
        }
        i = j;
    }
    for (size_t i = 0; i < held.size(); ++i)
        if (held.test (i))
        {
            Event off;
            off.sample = std::max (start, end - 1);
            off.bytes = { (std::uint8_t) (0x80 | (i / 128)), (std::uint8_t) (i % 128), 0 };
            off.size = 3;
            events.push_back (off);
        }
}

MidiClipNode::MidiClipNode (std::vector<Event> sortedEvents, SamplePosition clipStart, SamplePosition clipEnd)
    : events (std::move (sortedEvents)),
      start (clipStart),
      end (clipEnd)
{
}

void MidiClipNode::render (SamplePosition blockStart, int numSamples, juce::MidiBuffer& midi, int sampleOffset,
                           HeldNotes& held) const noexcept
{
    const SamplePosition blockEnd = blockStart + numSamples;
    if (blockEnd <= start || blockStart >= end || events.empty())
        return;
    auto it = std::lower_bound (events.begin(), events.end(), blockStart,
                                [] (const Event& e, SamplePosition s) { return e.sample < s; });
    for (; it != events.end() && it->sample < blockEnd; ++it)
    {
        midi.addEvent (it->bytes.data(), it->size, sampleOffset + (int) (it->sample - blockStart));
        const auto status = it->bytes[0] & 0xf0;
        const int ch = (it->bytes[0] & 0x0f) + 1;
        if (status == 0x90 && it->bytes[2] > 0)
            held.noteOn (ch, it->bytes[1]);
        else if (status == 0x80 || status == 0x90)
            held.noteOff (ch, it->bytes[1]);
    }
}

} // namespace daw
