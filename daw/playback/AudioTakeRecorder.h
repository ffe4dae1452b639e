#pragma once
// One audio take: the blocks of one wave input while the transport records,
// written to a WAV file of their own.
//
// The audio thread copies each block into a ring made before the take
// starts and goes on; a writer thread of the take empties the ring into the
// file. Every flush interval (at most a second) the writer rewrites the
// header for what it has written and syncs the file, so a crash or a kill
// leaves a file that is valid up to the last flush. When the ring is full
// the audio thread drops the block and counts it; the writer puts the same
// number of silent frames in its place, so what follows keeps its time.
// Past 4 GB the file becomes RF64.
#include "daw/playback/SampleTime.h"
#include "daw/rt/SpscRing.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace daw
{

class AudioTakeRecorder
{
public:
    struct Options
    {
        juce::File folder;
        // The file is named after this, with " 2", " 3" ... until it names no file.
        juce::String baseName = "Take";
        // Device channels of the input (one for mono, two for a stereo pair).
        std::vector<int> deviceChannels;
        double sampleRate = 44100.0;
        // What the ring holds before the writer must have taken some out.
        double ringSeconds = 4.0;
        int flushIntervalMs = 500;
        // Frames per peak of the live waveform.
        int framesPerPeak = 1024;
    };

    // Message thread. Null, with the reason in error, when the folder can't
    // be made or written or the file can't be opened; nothing is left behind.
    static std::unique_ptr<AudioTakeRecorder> start (const Options&, juce::String& error);
    ~AudioTakeRecorder();

    AudioTakeRecorder (const AudioTakeRecorder&) = delete;
    AudioTakeRecorder& operator= (const AudioTakeRecorder&) = delete;

    // Audio thread: frames [start, start + numFrames) of the device inputs,
    // the first of them sounding at timeline sample firstSample. Never
    // waits, allocates or locks.
    void push (const float* const* inputs, int numInputs, int start, int numFrames, SamplePosition firstSample) noexcept;

    // Message thread, once the audio thread no longer pushes: writes what is
    // left, closes the file and stops the writer. Answers the file's state.
    juce::Result finish();

    const juce::File& getFile() const noexcept { return file; }
    int getNumChannels() const noexcept { return (int) options.deviceChannels.size(); }
    double getSampleRate() const noexcept { return options.sampleRate; }
    int getFramesPerPeak() const noexcept { return options.framesPerPeak; }
    // The timeline sample of the first frame (-1 before any arrived).
    SamplePosition getFirstSample() const noexcept { return firstSample.load (std::memory_order_acquire); }
    // Frames the audio thread could not hand over (written as silence).
    juce::int64 getDroppedFrames() const noexcept { return dropped.load(); }
    // Frames in the file, silence for dropped ones included.
    juce::int64 getFramesWritten() const noexcept { return framesWritten.load(); }
    // Whether writing failed (a full disk, for instance); the file holds what came before.
    bool hasWriteFailed() const noexcept { return writeFailed.load(); }

    // Any thread: the peaks (0..1, one per channel and framesPerPeak frames)
    // from index `from` on, channel by channel.
    std::vector<std::vector<float>> getPeaks (size_t from = 0) const;

private:
    explicit AudioTakeRecorder (const Options&);
    class Writer;

    // Writer thread.
    bool drain();
    void writeFrames (const float* const* data, int numFrames);
    void flushFile();

    Options options;
    juce::File file;
    juce::FileOutputStream* stream = nullptr; // owned by the writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<Writer> thread;

    SpscRing<float> ring;
    // Gaps (position in pushed frames, length), in the order they happened.
    SpscRing<double> gaps;
    std::atomic<SamplePosition> firstSample { -1 };
    std::atomic<juce::int64> dropped { 0 }, framesWritten { 0 };
    std::atomic<bool> writeFailed { false };

    // Audio thread only.
    juce::int64 pushed = 0, pendingGap = 0, pendingGapAt = 0;
    std::vector<const float*> channelPointers;

    // Writer thread only.
    juce::int64 consumed = 0;
    juce::AudioBuffer<float> scratch;
    double lastFlushMs = 0.0;
    std::vector<float> peakNow;
    int peakFill = 0;

    mutable std::mutex peakLock; // writer and readers of the peaks, never the audio thread
    std::vector<std::vector<float>> peaks;
};

} // namespace daw
