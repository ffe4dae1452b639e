#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace daw
{

// A fixed-size single-producer, single-consumer queue of short MIDI messages
// stamped with Edit time. Neither side allocates or locks.
class TimedMidiFifo
{
public:
    struct Item
    {
        double time = 0.0;
        std::array<juce::uint8, 3> bytes {};
        int size = 0;
        juce::MidiMessage toMessage() const;
    };

    explicit TimedMidiFifo (int capacity = 2048) : fifo (capacity),
                                                   items ((size_t) capacity) {}

    // False (the message dropped) when full.
    bool push (const juce::MidiMessage&, double time) noexcept;
    bool pop (Item&) noexcept;
    int getNumReady() const noexcept { return fifo.getNumReady(); }
    void clear() noexcept { fifo.reset(); }

private:
    juce::AbstractFifo fifo;
    std::vector<Item> items;
};

} // namespace daw
