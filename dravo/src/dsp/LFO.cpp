#include "dsp/LFO.h"

#include <atomic>
#include <cmath>

namespace
{
std::atomic<std::uint32_t> sharedRandomState { 0x2545F491u };
}

std::int32_t LFO::nextSharedRandom() noexcept
{
    // xorshift32 advanced with a CAS loop, so concurrent voices of several
    // plug-in instances each get their own draw without a lock.
    auto current = sharedRandomState.load (std::memory_order_relaxed);
    std::uint32_t next;
    do
    {
        next = current;
        next ^= next << 13;
        next ^= next >> 17;
        next ^= next << 5;
    } while (! sharedRandomState.compare_exchange_weak (current, next, std::memory_order_relaxed));

    return static_cast<std::int32_t> (next & 0x7fffffffu);
}

float LFO::newRandomValue() noexcept
{
    return 2.0f * (static_cast<float> (nextSharedRandom()) / 2147483647.0f) - 1.0f;
}

void LFO::reset() noexcept
{
    phase = 0.0;
    randomValue = 0.0f;
    previousRandomValue = 0.0f;
}

void LFO::skip (int samples) noexcept
{
    for (int i = 0; i < samples; ++i)
        advance();
}

void LFO::advance() noexcept
{
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;

    // A rate far above the sample rate (or a bad value) must not leave the
    // phase outside 0..1.
    if (! (phase >= 0.0 && phase < 1.0))
    {
        phase -= std::floor (phase);
        if (! (phase >= 0.0 && phase < 1.0))
            phase = 0.0;
    }
}

float LFO::process() noexcept
{
    const bool cycleEnds = phase + increment >= 1.0;
    const auto p = phase;

    float out = 0.0f;
    // Without depth a voice's LFOs only keep their phase: the shape is not
    // worth a sine per sample. The random shapes still draw, so the shared
    // generator's sequence does not depend on the depths.
    const bool silent = depth == 0.0f;

    switch (shape)
    {
        case Shape::Sine:
            if (! silent)
                out = static_cast<float> (std::sin (2.0 * M_PI * p));
            break;
        case Shape::Triangle:
            out = static_cast<float> (2.0 * std::abs (2.0 * p - 1.0) - 1.0);
            break;
        case Shape::Saw:
            out = static_cast<float> (2.0 * p - 1.0);
            break;
        case Shape::Square:
            out = p < 0.5 ? 1.0f : -1.0f;
            break;
        case Shape::SampleAndHold:
            if (cycleEnds)
                randomValue = newRandomValue();
            out = randomValue;
            break;
        case Shape::SmoothRandom:
            out = previousRandomValue + static_cast<float> (p) * (randomValue - previousRandomValue);
            if (cycleEnds)
            {
                previousRandomValue = randomValue;
                randomValue = newRandomValue();
            }
            break;
        default:
            out = 0.0f;
            break;
    }

    advance();
    return out * depth;
}
