/*
 * Builds the built-in wavetables once, when the single store is first asked for, and keeps the
 * tables added later beside them. Most built-in tables come from a law that fills harmonic levels
 * for each frame, which generateAdditive turns into waveforms with fewer harmonics at each higher
 * mip level. Custom tables are published through atomic slots and a count, so readers find them
 * without taking the lock that adders hold. Built-in indices come first and custom ones follow, in
 * the order they were added.
 */
#include "dsp/WavetableData.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.1415927f;
constexpr int numHarmonics = 64;
} // namespace

void DynamicTable::allocate()
{
    // Negative dimensions count as 0 and give an empty table rather than a huge size.
    data.assign (static_cast<size_t> (numMipLevels) * static_cast<size_t> (std::max (0, numFrames))
                     * static_cast<size_t> (std::max (0, frameSize)),
                 0.0f);
}

WavetableData& WavetableData::getInstance()
{
    // Built by the first caller, who pays for all the allocation and synthesis, so that call
    // belongs outside the audio thread.
    static WavetableData instance;
    return instance;
}

WavetableData::WavetableData()
    : customSlots (new std::atomic<const DynamicTable*>[maxCustomTables])
{
    // Relaxed is enough, since no other thread can reach the store until its constructor has
    // finished.
    for (int i = 0; i < maxCustomTables; ++i)
        customSlots[i].store (nullptr, std::memory_order_relaxed);

    for (auto& t : tables)
        t.data.assign (static_cast<size_t> (numMipLevels * builtInFrames * builtInFrameSize), 0.0f);

    ownedCustomTables.reserve (64);
    generateTables();
}

void WavetableData::generateTables()
{
    generateDigital();
    tables[0].name = "Digital";
    generatePWM();
    tables[1].name = "PWM";
    generateVowel();
    tables[2].name = "Vowel";
    generateBell();
    tables[3].name = "Bell";
    generateOrgan();
    tables[4].name = "Organ";
    generateStrings();
    tables[5].name = "Strings";
    generateGrowl();
    tables[6].name = "Growl";
    generateEthereal();
    tables[7].name = "Ethereal";
}

void WavetableData::additiveSynth (float* output, int harmonicLimit, const float* amplitudes, int numAmplitudes) noexcept
{
    // The smaller of the two limits keeps the sum within the amplitude array; amplitudes[0] is the
    // fundamental.
    const int count = std::min (harmonicLimit, numAmplitudes);
    for (int i = 0; i < builtInFrameSize; ++i)
    {
        const float x = static_cast<float> (i) / static_cast<float> (builtInFrameSize);
        float sum = 0.0f;
        for (int h = 1; h <= count; ++h)
            sum += amplitudes[h - 1] * std::sin (twoPi * static_cast<float> (h) * x);
        output[i] = sum;
    }
}

template <typename AmplitudeLaw>
void WavetableData::generateAdditive (Table& table, AmplitudeLaw&& law)
{
    float amps[numHarmonics];
    for (int f = 0; f < builtInFrames; ++f)
    {
        // Runs from 0 on frame 0 to 1 on frame 31.
        const float t = static_cast<float> (f) / 31.0f;
        // Some laws set only part of the harmonics, so levels left from the previous frame would
        // otherwise sound in this one.
        std::fill (std::begin (amps), std::end (amps), 0.0f);
        law (amps, t, f);

        for (int m = 0; m < numMipLevels; ++m)
        {
            // Samples lie together by frame, and frames by mip level.
            float* out = table.data.data() + (static_cast<size_t> (m) * builtInFrames + static_cast<size_t> (f)) * builtInFrameSize;
            // Level 0 keeps 64 harmonics, level 1 keeps 32 and level 3 keeps 8.
            additiveSynth (out, numHarmonics >> m, amps, numHarmonics);
        }
    }
}

void WavetableData::generateDigital()
{
    generateAdditive (tables[0], [] (float* a, float t, int) {
        a[0] = 1.0f;
        // Morphs from a pure sine to the 1/h levels of a saw.
        for (int h = 2; h <= numHarmonics; ++h)
            a[h - 1] = t * (1.0f / static_cast<float> (h));
    });
}

void WavetableData::generatePWM()
{
    generateAdditive (tables[1], [] (float* a, float t, int) {
        // The duty goes from 5 to 50 percent. At 50 the even harmonics vanish, as for h = 2 the
        // sine is taken of pi.
        const float d = 0.05f + 0.45f * t;
        for (int h = 1; h <= numHarmonics; ++h)
        {
            const auto hf = static_cast<float> (h);
            a[h - 1] = (2.0f / (hf * pi)) * std::sin (hf * pi * d);
        }
    });
}

void WavetableData::generateVowel()
{
    generateAdditive (tables[2], [] (float* a, float t, int) {
        const float first[3] = { 730.0f, 1090.0f, 2440.0f };
        const float last[3] = { 270.0f, 2290.0f, 3010.0f };
        for (int h = 1; h <= numHarmonics; ++h)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                // Three peaks slide from the first set of centres to the last. At t = 0 harmonic 6
                // lies at 780, half a width from 730, and takes about 0.88 from that peak.
                const float centre = first[k] + t * (last[k] - first[k]);
                const float u = (130.0f * static_cast<float> (h) - centre) / 100.0f;
                sum += std::exp (-0.5f * u * u);
            }
            a[h - 1] = sum / 3.0f;
        }
    });
}

void WavetableData::generateBell()
{
    // Ratios that are not whole numbers cannot go through additiveSynth, so this table sums its
    // own sines.
    const float ratios[4] = { 1.0f, 2.76f, 5.4f, 8.93f };
    auto& table = tables[3];
    for (int m = 0; m < numMipLevels; ++m)
    {
        const float limit = 256.0f / static_cast<float> (1 << (m + 1));
        for (int f = 0; f < builtInFrames; ++f)
        {
            const float t = static_cast<float> (f) / 31.0f;
            float* out = table.data.data() + (static_cast<size_t> (m) * builtInFrames + static_cast<size_t> (f)) * builtInFrameSize;
            for (int k = 0; k < builtInFrameSize; ++k)
            {
                const float x = static_cast<float> (k) / 256.0f;
                float s = std::sin (twoPi * x);
                for (int p = 2; p <= 4; ++p)
                    if (ratios[p - 1] < limit)
                        s += t * (1.0f / static_cast<float> (p)) * std::sin (twoPi * ratios[p - 1] * x);
                out[k] = s;
            }
        }
    }
}

void WavetableData::generateOrgan()
{
    generateAdditive (tables[4], [] (float* a, float t, int) {
        const int harmonics[7] = { 1, 2, 3, 4, 5, 6, 8 };
        const float levels[7] = { 1.0f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f };
        a[0] = 1.0f;
        // Harmonic 7 is not listed and keeps the zero it was given before the law ran.
        for (int i = 1; i < 7; ++i)
            a[harmonics[i] - 1] = t * levels[i];
    });
}

void WavetableData::generateStrings()
{
    generateAdditive (tables[5], [] (float* a, float t, int) {
        // Harmonics join one after another, from 2 on the first frame to all 64 on the last.
        const int n = static_cast<int> (t * 62.0f) + 2;
        for (int j = 0; j < std::min (n, numHarmonics); ++j)
            a[j] = (1.0f / static_cast<float> (j + 1)) * (1.0f + 0.3f * t * std::sin (0.7f * static_cast<float> (j)));
    });
}

void WavetableData::generateGrowl()
{
    generateAdditive (tables[6], [] (float* a, float t, int) {
        float maxAbs = 0.0f;
        for (int h = 1; h <= numHarmonics; ++h)
        {
            const auto hf = static_cast<float> (h);
            a[h - 1] = (h % 2 == 1) ? (1.0f / (hf * hf)) * (1.0f + 3.0f * t * std::sqrt (hf))
                                    : 0.5f * t / hf;
            maxAbs = std::max (maxAbs, std::abs (a[h - 1]));
        }
        // Brings the strongest harmonic to 1. On the last frame the fundamental is 4 and harmonic
        // 2 is 0.25, which become 1 and 0.0625.
        if (maxAbs > 0.0f)
            for (int j = 0; j < numHarmonics; ++j)
                a[j] /= maxAbs;
    });
}

void WavetableData::generateEthereal()
{
    generateAdditive (tables[7], [] (float* a, float t, int f) {
        a[0] = 1.0f;
        a[1] = 0.5f * (1.0f - 0.5f * t);
        for (int h = 3; h <= numHarmonics; h += 2)
        {
            const auto hf = static_cast<float> (h);
            // The sine depends on the frame number, so the odd harmonics come and go across the
            // table; its negative half is cut to silence.
            a[h - 1] = std::max (0.0f, t * std::sin (0.2f * static_cast<float> (f) + 0.5f * hf)) * (0.8f / hf);
        }
    });
}

const WavetableData::Table& WavetableData::getBuiltInTable (int index) const noexcept
{
    return tables[static_cast<size_t> (std::clamp (index, 0, numBuiltInTables - 1))];
}

const DynamicTable* WavetableData::getCustomTable (int index) const noexcept
{
    // The count is read before the slot, and its acquire pairs with the release in addCustomTable,
    // so an index below it finds a published table.
    const int n = index - numBuiltInTables;
    if (n < 0 || n >= numCustomTables.load (std::memory_order_acquire))
        return nullptr;
    return customSlots[n].load (std::memory_order_acquire);
}

int WavetableData::getMipLevel (float frequency, double sampleRate, int frameSize) noexcept
{
    // Table samples passed per output sample: 440 Hz at 44.1 kHz with 256 samples gives about
    // 2.55, so level 2. NaN fails every compare and ends at level 3.
    const float r = frequency / (static_cast<float> (sampleRate) / static_cast<float> (frameSize));
    if (r < 1.0f)
        return 0;
    if (r < 2.0f)
        return 1;
    if (r < 4.0f)
        return 2;
    return 3;
}

int WavetableData::getNumTables() const noexcept
{
    return numBuiltInTables + numCustomTables.load (std::memory_order_acquire);
}

juce::String WavetableData::getTableName (int index) const
{
    if (index < numBuiltInTables)
        return getBuiltInTable (index).name;

    if (auto* t = getCustomTable (index))
        return t->name;

    // An index without a table gets the first built-in name.
    return tables[0].name;
}

juce::String WavetableData::storeFullMessage()
{
    // The last reachable index is itself usable, hence the 1.
    return "Dravo holds " + juce::String (maxReachableIndex + 1 - numBuiltInTables) + " wavetables of your own at most, and that many are loaded.";
}

int WavetableData::addReachableTable (DynamicTable&& table)
{
    // Only the message thread adds tables, so the count cannot move between
    // the look and the add.
    if (getNumTables() > maxReachableIndex)
        return -1;
    // Returns the new index. A refused table is not moved from, so the caller still has it.
    return addCustomTable (std::move (table));
}

int WavetableData::addCustomTable (DynamicTable&& table)
{
    const std::lock_guard<std::mutex> lock (customTablesMutex);

    // The lock already orders the adders among themselves, so a relaxed read sees the latest
    // count.
    const int n = numCustomTables.load (std::memory_order_relaxed);
    if (n >= maxCustomTables)
        return -1;

    // Growth of this vector moves only the owning pointers, so table addresses already handed to
    // readers stay valid.
    ownedCustomTables.push_back (std::make_unique<DynamicTable> (std::move (table)));
    customSlots[n].store (ownedCustomTables.back().get(), std::memory_order_release);
    // The count goes up last; raised earlier, it would let a reader fetch a slot that is still
    // null.
    numCustomTables.store (n + 1, std::memory_order_release);
    return numBuiltInTables + n;
}
