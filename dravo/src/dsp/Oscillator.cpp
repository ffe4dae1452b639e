#include "dsp/Oscillator.h"

#include "dsp/WavetableData.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every reader of the phase relies on 0 <= phase < 1. Frequency modulation can
// drive the increment negative or past a whole cycle, so the wrap is a floor,
// and a non-finite phase restarts the cycle.
inline double wrapPhase (double p) noexcept
{
    if (p >= 0.0 && p < 1.0)
        return p;
    p -= std::floor (p);
    return (p >= 0.0 && p < 1.0) ? p : 0.0;
}

inline float safePosition (float position) noexcept
{
    return position >= 0.0f ? std::min (position, 1.0f) : 0.0f; // NaN gives 0
}

inline int sampleIndex (double phase, int size) noexcept
{
    const float sp = static_cast<float> (phase) * static_cast<float> (size);
    const int i = static_cast<int> (sp) % size;
    return i < 0 ? i + size : i;
}
} // namespace

void Oscillator::advance() noexcept
{
    const double dt = static_cast<double> (frequency) / sampleRate;
    phase += dt;
    if (phase >= 1.0)
        phase -= 1.0;
    phase = wrapPhase (phase);
}

float Oscillator::polyBLEP (double t) const noexcept
{
    const double dt = static_cast<double> (frequency) / sampleRate;
    if (t < dt)
    {
        const double u = t / dt;
        return static_cast<float> (2.0 * u - u * u - 1.0);
    }
    if (t > 1.0 - dt)
    {
        const double u = (t - 1.0) / dt;
        return static_cast<float> (u * u + 2.0 * u + 1.0);
    }
    return 0.0f;
}

float Oscillator::process() noexcept
{
    if (waveform == Wavetable)
        return processWavetable();

    const double p = phase;
    float out = 0.0f;

    switch (waveform)
    {
        case Sine:
            out = static_cast<float> (std::sin (6.283185307179586 * p));
            break;
        case Triangle:
            out = static_cast<float> (2.0 * std::abs (2.0 * p - 1.0) - 1.0);
            break;
        case Saw:
            out = static_cast<float> (2.0 * p - 1.0) - polyBLEP (p);
            break;
        case Square:
            out = (p < 0.5 ? 1.0f : -1.0f) + polyBLEP (p) - polyBLEP (std::fmod (p + 0.5, 1.0));
            break;
        case Wavetable:
        default:
            out = 0.0f;
            break;
    }

    advance();
    return out;
}

float Oscillator::processWavetable() noexcept
{
    auto& store = WavetableData::getInstance();
    const float pos = safePosition (wavetablePosition);
    float result = 0.0f;

    auto bilinear = [] (float s00, float s01, float s10, float s11, float sf, float ff) noexcept {
        const float a = std::fma (sf, s01 - s00, s00);
        const float b = std::fma (sf, s11 - s10, s10);
        return std::fma (ff, b - a, a);
    };

    if (WavetableData::isCustomTable (wavetableIndex))
    {
        const DynamicTable* table = store.getCustomTable (wavetableIndex);
        const bool usable = table != nullptr && table->frameSize > 0 && table->numFrames > 0
                            && table->data.size() >= static_cast<size_t> (DynamicTable::numMipLevels)
                                                         * static_cast<size_t> (table->numFrames)
                                                         * static_cast<size_t> (table->frameSize);
        if (! usable)
        {
            const auto& fallback = store.getBuiltInTable (0);
            const int m = WavetableData::getMipLevel (frequency, sampleRate, WavetableData::builtInFrameSize);
            result = fallback.getSample (m, 0, sampleIndex (phase, WavetableData::builtInFrameSize));
        }
        else
        {
            const int N = table->frameSize;
            const int F = table->numFrames;
            const int m = WavetableData::getMipLevel (frequency, sampleRate, N);
            const float fp = pos * static_cast<float> (F - 1);
            const int f0 = std::clamp (static_cast<int> (fp), 0, F - 1);
            const int f1 = std::min (f0 + 1, F - 1);
            const float ff = fp - static_cast<float> (f0);
            const float sp = static_cast<float> (phase) * static_cast<float> (N);
            const int i0 = sampleIndex (phase, N);
            const int i1 = (i0 + 1) % N;
            const float sf = sp - std::floor (sp);
            result = bilinear (table->getSample (m, f0, i0), table->getSample (m, f0, i1),
                               table->getSample (m, f1, i0), table->getSample (m, f1, i1), sf, ff);
        }
    }
    else
    {
        const auto& table = store.getBuiltInTable (wavetableIndex);
        constexpr int N = WavetableData::builtInFrameSize;
        const int m = WavetableData::getMipLevel (frequency, sampleRate, N);
        const float fp = pos * 31.0f;
        const int f0 = std::clamp (static_cast<int> (fp), 0, 31);
        const int f1 = std::min (f0 + 1, 31);
        const float ff = fp - static_cast<float> (f0);
        const float sp = static_cast<float> (phase) * static_cast<float> (N);
        const int i0 = sampleIndex (phase, N);
        const int i1 = (i0 + 1) % N;
        const float sf = sp - std::floor (sp);
        result = bilinear (table.getSample (m, f0, i0), table.getSample (m, f0, i1),
                           table.getSample (m, f1, i0), table.getSample (m, f1, i1), sf, ff);
    }

    advance();
    return result;
}
