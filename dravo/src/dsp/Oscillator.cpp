/*
 * Reads one wavetable sample per call, blending two neighbouring samples in each of two
 * neighbouring frames, and then moves the phase on. The mip level comes from the frequency, the
 * frame pair from the wavetable position and the sample pair from the phase. A custom table that
 * is missing or too small is replaced by the first built-in one, so a voice keeps sounding.
 */
#include "dsp/Oscillator.h"

#include "dsp/WavetableData.h"

#include <algorithm>
#include <cmath>

namespace
{
inline float safePosition (float position) noexcept
{
    return position >= 0.0f ? std::min (position, 1.0f) : 0.0f; // NaN gives 0
}

inline int sampleIndex (double phase, int size) noexcept
{
    // A phase just under 1 can round to 1.0f, so with a size of 256 this gives 256, which the
    // remainder turns into 0 instead of an index past the frame.
    const float sp = static_cast<float> (phase) * static_cast<float> (size);
    const int i = static_cast<int> (sp) % size;
    return i < 0 ? i + size : i;
}
} // namespace

float Oscillator::processWavetable() noexcept
{
    auto& store = WavetableData::getInstance();
    const float pos = safePosition (wavetablePosition);
    float result = 0.0f;

    // Blends along the samples within each frame first, then between the two frames.
    auto bilinear = [] (float s00, float s01, float s10, float s11, float sf, float ff) noexcept {
        const float a = std::fma (sf, s01 - s00, s00);
        const float b = std::fma (sf, s11 - s10, s10);
        return std::fma (ff, b - a, a);
    };

    if (WavetableData::isCustomTable (wavetableIndex))
    {
        const DynamicTable* table = store.getCustomTable (wavetableIndex);
        // The size check covers every mip level, so no level, frame or sample index worked out
        // below can pass the end of the data.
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
            // On the last frame both indices are the same, so position 1 reads no frame beyond it.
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
        // Position 0.5 gives 15.5: frames 15 and 16 in equal parts.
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

    // Reached from the fallback too, so the phase keeps its pace whichever table was read.
    advance();
    return result;
}
