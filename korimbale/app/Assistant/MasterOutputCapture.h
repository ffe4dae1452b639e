#pragma once

#include "MasterFigures.h"
#include "ZorviEngineBindings.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korimbale
{

/** The last few seconds of the engine's master output as 16-bit mono at
    16 kHz, for the assistant to listen to, and beside it both channels at
    the device's own rate, which the master's loudness and peaks are read
    from (a 16 kHz left channel has neither the right side nor the top
    octave the person hears).

    The engine's audio thread only copies each block's two channels into a
    FIFO made before the first block (no allocation, no lock, no wait; a
    block that does not fit is dropped and counted). A worker of its own, the
    capture's one serial queue, turns the copies into 16 kHz with a
    band-limited resampler whose state runs on from block to block, and keeps
    the newest `keptSamples` of them: the buffer never grows past that.
    Reads and the emptying of the buffer run on that worker too, after every
    block handed over before them. */
class MasterOutputCapture
{
public:
    static constexpr double targetSampleRate = 16000.0;
    /** Five seconds: the listeners take at most the last four. */
    static constexpr std::size_t keptSamples = 80000;
    /** The stereo window at the device's rate: what a listener reads. */
    static constexpr double keptNativeSeconds = 4.0;
    /** Frames the audio thread can hand over before the worker has taken
        them: more than a second at 192 kHz, though the worker looks every
        10 ms. */
    static constexpr int fifoFrames = 1 << 18;
    static constexpr int fifoBlocks = 4096;

    MasterOutputCapture();
    ~MasterOutputCapture();

    MasterOutputCapture (const MasterOutputCapture&) = delete;
    MasterOutputCapture& operator= (const MasterOutputCapture&) = delete;

    /** The closure to hand to the engine. It keeps only what the audio
        thread touches alive, so it may outlive the capture. */
    ZorviEngineBindings::MasterAudioOutputCallback audioCallback() const;

    /** Whether blocks are taken in; the audio thread reads it without a lock. */
    void setTaking (bool taking) noexcept;
    bool isTaking() const noexcept;

    /** Audio thread: one block of the master output. Dropped while not
        taking, without a left channel, without frames or without a rate;
        without a right channel the left one stands for both. */
    void pushBlock (const float* left, const float* right, std::uint32_t frames, double sampleRate) noexcept;

    /** The newest samples for a request of `seconds` (4 at most, also for a
        request that is no number); none for 0 or less, or when fewer than
        0.4 s have been kept. Waits for the worker: never call it from there. */
    std::optional<std::vector<std::int16_t>> recentSamples (double seconds);

    /** The newest stereo frames at the device's rate for a request of
        `seconds` (4 at most, also for a request that is no number); none
        for 0 or less, or when fewer than 0.4 s have been kept. Waits for the
        worker: never call it from there. */
    std::optional<listen::StereoWindow> recentMasterFrames (double seconds);

    /** Empties both buffers on the worker, after the blocks handed over before. */
    void clear();
    /** Drops the resampler on the worker, after the blocks handed over
        before, so the next block makes a new one. */
    void dropConverter();
    /** Waits until the worker has converted every block handed over before. */
    void flush();
    /** How many samples the buffer holds now (waits for the worker). */
    std::size_t keptSampleCount();

    /** Blocks the audio thread could not hand over because the FIFO was full. */
    long droppedBlocks() const noexcept;

    /** A whole WAV file (integer PCM, 1 channel, 16 kHz, 16 bits) of the samples. */
    static std::vector<std::uint8_t> createWAVData (const std::vector<std::int16_t>& samples);

private:
    struct Input;
    struct Converter;

    /** Runs on the worker after every block handed over before; waits when asked. */
    void onWorker (std::function<void()> work, bool wait);
    void workerLoop();
    /** Converts the blocks handed over, up to the given count of them. */
    void drain (std::uint64_t upTo);
    /** Converts the blocks handed over before any task still waiting. */
    void drainUpToNextTask();
    void convert (const float* frames, int count, double rate);
    void keep (const float* samples, std::size_t count);
    void keepNative (const float* left, const float* right, std::size_t count, double rate);

    std::shared_ptr<Input> input;

    // The worker's: the resampler and the kept samples.
    std::unique_ptr<Converter> converter;
    std::vector<float> block, rightBlock, converted;
    struct NativeWindow
    {
        double rate = 0.0;
        std::vector<float> left, right;
        std::size_t capacity = 0, start = 0, count = 0;
    } native;
    std::vector<std::int16_t> ring;
    std::size_t ringStart = 0, ringCount = 0;
    std::uint64_t drained = 0;

    struct Queued
    {
        std::uint64_t after;
        std::function<void()> work;
    };

    std::mutex queueMutex;
    std::condition_variable wake;
    std::deque<Queued> queue;
    bool stopping = false;
    std::thread worker;
};

} // namespace korimbale
