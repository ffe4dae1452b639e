#pragma once
// Delay lines: a circular history read at whole, fractional (cubic) or
// linearly interpolated delays.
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

/** A ring of the last `length` samples, read with linear interpolation. */
struct DelayBuffer
{
    int length = 45;
    float sampleRate = 44100.0f;
    int writeIndex = 0;
    std::vector<float> samples = std::vector<float> (45, 0.0f);

    /** Message thread: sized for `seconds` at `rate`, cleared. */
    void prepare (float rate, float seconds);
    /** d samples back (at least 1), fractional. */
    float read (float d) const noexcept;
    void write (float x) noexcept
    {
        samples[(size_t) writeIndex] = x;
        if (++writeIndex >= length)
            writeIndex = 0;
    }
};
} // namespace daw::dsp
