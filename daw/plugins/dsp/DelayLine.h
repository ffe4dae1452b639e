#pragma once
// The delay line of the effects: a circular history of one channel, read at
// whole delays, with cubic interpolation, or (as a buffer of a fixed
// length) with linear interpolation.
#include <cstddef>
#include <vector>

namespace daw::dsp
{
/** A circular store of one channel's recent input. Delays count from the
    newest sample (0 = the sample pushed last). */
class SampleHistory
{
public:
    void prepare (int minCapacity);
    void clear() noexcept;
    int capacity() const noexcept { return (int) data.size(); }

    void push (float x) noexcept
    {
        head = (head + 1) & mask;
        data[(std::size_t) head] = x;
    }
    float at (int delay) const noexcept { return data[(std::size_t) ((head - delay) & mask)]; }
    /** Cubic (Hermite) interpolation; delay at least 1. */
    float atFractional (double delay) const noexcept;

private:
    std::vector<float> data;
    int mask = 0, head = 0;
};

/** The last `length` samples of one channel, read with linear
    interpolation: a history whose reads are held within its length. */
struct DelayBuffer
{
    int length = 45;
    float sampleRate = 44100.0f;

    /** Message thread: sized for `seconds` at `rate`, cleared. */
    void prepare (float rate, float seconds);
    /** d samples back (at least 1: the sample written last), fractional. */
    float read (float d) const noexcept;
    void write (float x) noexcept { history.push (x); }

private:
    SampleHistory history;
};
} // namespace daw::dsp
