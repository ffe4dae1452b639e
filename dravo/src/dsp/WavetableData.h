#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A custom wavetable made from a user's sound file: 4 mip levels of
// numFrames single-cycle frames of frameSize samples, level-major.
struct DynamicTable
{
    static constexpr int numMipLevels = 4;

    int frameSize = 256;
    int numFrames = 32;
    std::vector<float> data;
    juce::String name;

    // Sizes data to exactly 4 levels x numFrames x frameSize, all 0.
    void allocate();

    // Unchecked: callers keep all three indices in range.
    float getSample (int mipLevel, int frame, int index) const noexcept
    {
        return data[(static_cast<size_t> (mipLevel) * static_cast<size_t> (numFrames) + static_cast<size_t> (frame))
                        * static_cast<size_t> (frameSize)
                    + static_cast<size_t> (index)];
    }

    float* getFrame (int mipLevel, int frame) noexcept
    {
        return data.data() + (static_cast<size_t> (mipLevel) * static_cast<size_t> (numFrames) + static_cast<size_t> (frame)) * static_cast<size_t> (frameSize);
    }

    const float* getFrame (int mipLevel, int frame) const noexcept
    {
        return const_cast<DynamicTable*> (this)->getFrame (mipLevel, frame);
    }
};

// The one process-wide store of wavetables: 8 built-in tables (global indices
// 0..7) computed at first use, then custom tables (8 and up) in arrival order.
//
// Custom tables are published lock-free: a table is fully built, moved into
// its own heap allocation and only then made visible through an atomic slot,
// so the audio thread looks tables up without ever taking a lock, and a table
// once visible never moves or goes away while the store lives.
class WavetableData
{
public:
    static constexpr int numBuiltInTables = 8;
    static constexpr int numMipLevels = 4;
    static constexpr int builtInFrames = 32;
    static constexpr int builtInFrameSize = 256;
    static constexpr int maxCustomTables = 4096;
    // The oscillators' table parameters reach global index 63: a table past
    // it could never be chosen (its oscillator would silently play table 63
    // instead), so the plug-in adds none past it (see addReachableTable).
    static constexpr int maxReachableIndex = 63;

    struct Table
    {
        std::vector<float> data; // level, frame, sample
        juce::String name;

        float getSample (int mipLevel, int frame, int index) const noexcept
        {
            return data[(static_cast<size_t> (mipLevel) * builtInFrames + static_cast<size_t> (frame)) * builtInFrameSize
                        + static_cast<size_t> (index)];
        }
    };

    static WavetableData& getInstance();

    const Table& getBuiltInTable (int index) const noexcept;
    static bool isCustomTable (int index) noexcept { return index >= numBuiltInTables; }

    // Null when no custom table has that index. Lock-free, audio-thread safe.
    const DynamicTable* getCustomTable (int index) const noexcept;

    static int getMipLevel (float frequency, double sampleRate, int frameSize) noexcept;

    int getNumTables() const noexcept;
    juce::String getTableName (int index) const;

    // Takes the table over and returns its global index (8 for the first).
    // Message thread. Returns -1 only when the store is full.
    int addCustomTable (DynamicTable&& table);

    // addCustomTable for a table the table parameters can reach: -1, and
    // nothing added, once the next index would lie past maxReachableIndex.
    int addReachableTable (DynamicTable&& table);

    // What a person is told when a table is not added because no index the
    // parameters reach is free.
    static juce::String storeFullMessage();

    static void additiveSynth (float* output, int harmonicLimit, const float* amplitudes, int numAmplitudes) noexcept;

    WavetableData (const WavetableData&) = delete;
    WavetableData& operator= (const WavetableData&) = delete;

private:
    WavetableData();
    void generateTables();

    // A generator fills amplitudes[0..63] (harmonics 1..64) for morph value t.
    template <typename AmplitudeLaw>
    void generateAdditive (Table& table, AmplitudeLaw&& law);

    void generateDigital();
    void generatePWM();
    void generateVowel();
    void generateBell();
    void generateOrgan();
    void generateStrings();
    void generateGrowl();
    void generateEthereal();

    std::array<Table, numBuiltInTables> tables;

    std::mutex customTablesMutex; // serialises writers only
    std::vector<std::unique_ptr<DynamicTable>> ownedCustomTables;
    std::unique_ptr<std::atomic<const DynamicTable*>[]> customSlots;
    std::atomic<int> numCustomTables { 0 };
};
