#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace daw
{

/** A level in decibels; -100 means silence. */
struct DbTimePair
{
    juce::uint32 time = 0;
    float dB = -100.0f;
};

/**
    Measures the peak level of the audio that passes through it and hands it
    to its clients (meters). The audio thread calls processBuffer; each client
    keeps the highest level since it was last read, which any thread reads
    and clears with getAndClearAudioLevel. Nothing here locks or allocates on
    the audio thread: clients are registered in a fixed table of atomics.
*/
class LevelMeasurer
{
public:
    static constexpr int maxChannels = 8;
    static constexpr int maxClients = 32;

    class Client
    {
    public:
        Client() { reset(); }

        /** The highest level on a channel since the last read, then forgets it. */
        DbTimePair getAndClearAudioLevel (int channel) noexcept;
        /** The same without clearing. */
        float getAudioLevel (int channel) const noexcept;
        void reset() noexcept;
        /** The number of channels last measured. */
        int getNumChannelsUsed() const noexcept { return numChannelsUsed.load (std::memory_order_relaxed); }

        // Called by the measurer on the audio thread.
        void updateAudioLevel (int channel, float dB) noexcept;
        void setNumChannelsUsed (int n) noexcept { numChannelsUsed.store (n, std::memory_order_relaxed); }

    private:
        std::array<std::atomic<float>, maxChannels> levels;
        std::atomic<int> numChannelsUsed { 0 };
    };

    /** What a block's level is: its peak, or its RMS. */
    enum class Mode
    {
        peak = 0,
        RMS = 1
    };

    LevelMeasurer() = default;
    ~LevelMeasurer();

    /** Any thread; takes effect from the next block. */
    void setMode (Mode m) noexcept { mode.store (m, std::memory_order_relaxed); }
    Mode getMode() const noexcept { return mode.load (std::memory_order_relaxed); }

    /** Any thread. Answers false when the table is full. */
    bool addClient (Client&);
    void removeClient (Client&);
    bool hasClient (const Client&) const;
    int getNumClients() const;

    /** Audio thread: measures samples [start, start + n) of every channel. */
    void processBuffer (const juce::AudioBuffer<float>&, int start, int numSamples) noexcept;
    /** Audio thread: measures raw channel pointers, each channel as if
        multiplied by its gain (when gains are given). A peak so scaled is
        exactly the peak of the scaled samples. */
    void processChannels (const float* const* channels, int numChannels, int numSamples,
                          const float* gains = nullptr) noexcept;

    /** Audio thread: hands on the peaks of a block measured elsewhere (the
        largest magnitude of each channel), each scaled by its gain when gains
        are given: the same as processChannels over that block in peak mode. */
    void processPeaks (const float* peaks, int numChannels, const float* gains = nullptr) noexcept;

    void clear() noexcept;

    // Whether any client reads the levels now (a render's own copy of an
    // Edit has none: its meters' levels go nowhere).
    bool hasClients() const noexcept { return numClients.load (std::memory_order_relaxed) > 0; }

private:
    void publish (float* levels, int numChannels, const float* gains) noexcept;

    // How many slots hold a client: with none, a block's levels go nowhere
    // and the table is not looked at.
    std::atomic<int> numClients { 0 };
    std::array<std::atomic<Client*>, maxClients> clients {};
    std::atomic<Mode> mode { Mode::peak };
};

} // namespace daw
