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

MidiClipNode::Event makeEvent (double t, const juce::MidiMessage& m)
{
    MidiClipNode::Event e;
    e.time = t;
    e.size = std::min (3, m.getRawDataSize());
    for (int i = 0; i < e.size; ++i)
        e.bytes[(size_t) i] = m.getRawData()[i];
    return e;
}
} // namespace

MidiClipNode::MidiClipNode (const MidiClip& clip, const TempoSequence& tempo, int midiChannel)
{
    const auto pos = clip.getPosition();
    start = pos.getStart().inSeconds();
    end = pos.getEnd().inSeconds();
    const double contentStartBeat = clip.getContentStartBeat().inBeats();
    const double startBeat = tempo.toBeats (pos.getStart()).inBeats();
    const double endBeat = tempo.toBeats (pos.getEnd()).inBeats();

    const auto seq = clip.getSequence().exportToPlaybackMidiSequence (midiChannel);

    // Beats from the content start at which the clip's timeline begins and ends.
    const double fromBeat = startBeat - contentStartBeat;
    const double toBeat = endBeat - contentStartBeat;

    auto addRange = [&] (double contentFrom, double contentTo, double shiftBeats) {
        // Events in [contentFrom, contentTo) of the content, moved by shiftBeats;
        // notes still on at the range's end are ended there.
        std::bitset<16 * 128> on;
        for (int i = 0; i < seq.getNumEvents(); ++i)
        {
            const auto& m = seq.getEventPointer (i)->message;
            const double b = m.getTimeStamp();
            if (b < contentFrom || b >= contentTo)
                continue;
            const double t = tempo.toTime (BeatPosition::fromBeats (contentStartBeat + b + shiftBeats)).inSeconds();
            events.push_back (makeEvent (t, m));
            if (m.isNoteOn())
                on.set ((size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber()));
            else if (m.isNoteOff())
                on.reset ((size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber()));
        }
        const double endTime = tempo.toTime (BeatPosition::fromBeats (contentStartBeat + contentTo + shiftBeats)).inSeconds();
        for (size_t i = 0; i < on.size(); ++i)
            if (on.test (i))
                events.push_back (makeEvent (endTime - 1.0e-9, juce::MidiMessage::noteOff ((int) (i / 128) + 1, (int) (i % 128))));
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

    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.time < b.time; });

    // Pair note-ons with offs; end whatever is still on at the clip's end.
    std::bitset<16 * 128> held;
    std::vector<Event> fixed;
    fixed.reserve (events.size() + 16);
    for (const auto& e : events)
    {
        const auto status = e.bytes[0] & 0xf0;
        const auto idx = (size_t) ((e.bytes[0] & 0x0f) * 128 + (e.bytes[1] & 0x7f));
        const bool isOn = status == 0x90 && e.bytes[2] > 0;
        const bool isOff = status == 0x80 || (status == 0x90 && e.bytes[2] == 0);
        if (isOn)
        {
            if (held.test (idx)) // retrigger: end the previous one first
            {
                Event off = e;
                off.bytes[0] = (std::uint8_t) (0x80 | (e.bytes[0] & 0x0f));
                off.bytes[2] = 0;
                fixed.push_back (off);
            }
            held.set (idx);
        }
        else if (isOff)
        {
            if (! held.test (idx))
                continue;
            held.reset (idx);
        }
        fixed.push_back (e);
    }
    for (size_t i = 0; i < held.size(); ++i)
        if (held.test (i))
        {
            Event off;
            off.time = std::max (start, end - 1.0e-9);
            off.bytes = { (std::uint8_t) (0x80 | (i / 128)), (std::uint8_t) (i % 128), 0 };
            off.size = 3;
            fixed.push_back (off);
        }
    events = std::move (fixed);
}

MidiClipNode::MidiClipNode (std::vector<Event> sortedEvents, double clipStart, double clipEnd)
    : events (std::move (sortedEvents)),
      start (clipStart),
      end (clipEnd)
{
}

void MidiClipNode::render (double t0, int numSamples, double sampleRate, juce::MidiBuffer& midi, int sampleOffset,
                           HeldNotes& held) const noexcept
{
    const double t1 = t0 + numSamples / sampleRate;
    if (t1 <= start || t0 >= end + 1.0e-6 || events.empty())
        return;
    auto it = std::lower_bound (events.begin(), events.end(), t0,
                                [] (const Event& e, double t) { return e.time < t; });
    for (; it != events.end() && it->time < t1; ++it)
    {
        const int pos = std::clamp ((int) std::floor ((it->time - t0) * sampleRate), 0, numSamples - 1);
        midi.addEvent (it->bytes.data(), it->size, sampleOffset + pos);
        const auto status = it->bytes[0] & 0xf0;
        const int ch = (it->bytes[0] & 0x0f) + 1;
        if (status == 0x90 && it->bytes[2] > 0)
            held.noteOn (ch, it->bytes[1]);
        else if (status == 0x80 || status == 0x90)
            held.noteOff (ch, it->bytes[1]);
    }
}

} // namespace daw
