/*
 * Passes short MIDI messages by value through preallocated slots: push copies bytes and time in,
 * pop copies them out.
 */
#include "daw/rt/TimedMidiFifo.h"

#include <algorithm>

namespace daw
{

juce::MidiMessage TimedMidiFifo::Item::toMessage() const
{
    // A default Item has size 0 but still yields one byte.
    auto m = juce::MidiMessage (bytes.data(), std::max (1, size));
    m.setTimeStamp (time);
    return m;
}

bool TimedMidiFifo::push (const juce::MidiMessage& m, double time) noexcept
{
    // Sysex longer than a slot's three bytes is refused too.
    if (m.getRawDataSize() > 3 || m.getRawDataSize() < 1)
        return false;
    int s1, n1, s2, n2;
    fifo.prepareToWrite (1, s1, n1, s2, n2);
    if (n1 + n2 < 1)
        return false;
    auto& it = items[(size_t) (n1 > 0 ? s1 : s2)];
    it.time = time;
    it.size = m.getRawDataSize();
    for (int i = 0; i < it.size; ++i)
        it.bytes[(size_t) i] = m.getRawData()[i];
    // Publishes the slot, so it must be filled first.
    fifo.finishedWrite (1);
    return true;
}

bool TimedMidiFifo::pop (Item& out) noexcept
{
    int s1, n1, s2, n2;
    fifo.prepareToRead (1, s1, n1, s2, n2);
    if (n1 + n2 < 1)
        return false;
    out = items[(size_t) (n1 > 0 ? s1 : s2)];
    // Lets push reuse the slot, so the copy comes first.
    fifo.finishedRead (1);
    return true;
}

} // namespace daw
