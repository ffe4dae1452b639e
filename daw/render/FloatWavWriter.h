#pragma once
// A 32-bit float WAV file of one or two channels, written by the render's
// own file thread (and one of this writer's, see write()). The samples'
// bytes are those juce::WavAudioFormatWriter writes for the same samples,
// every value as the mix held it (none is limited to -1..1). The header is
// the one a float file should have: its format chunk with the (empty) size
// of its extension, and a fact chunk with the number of frames, which the
// library's writer leaves out and readers warn about; padded to one size
// so it can turn into RF64 in place, as soon as the RIFF size would not fit
// in 32 bits (see header). The library's writer interleaves a sample at a
// time, one channel after the other, into a block of its own; here the
// channels are interleaved frame by frame in runs, and a thread of this
// writer's own writes them, so the render's file thread never waits in the
// system's write while it could interleave the next. Threads: one
// calls create(), write() and finish() (the render's file thread); the
// writer's own only writes.
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace daw
{

class FloatWavWriter
{
public:
    // RIFF, JUNK (room for ds64), fmt, fact and the data chunk's header; or
    // RF64, ds64, the extensible fmt, fact and data, of the same size.
    static constexpr int kJunkBytes = 50;
    static constexpr int kHeaderBytes = 12 + 8 + kJunkBytes + 8 + 18 + 12 + 8;
    using Header = std::array<std::uint8_t, (size_t) kHeaderBytes>;

    // Creates (or empties) `file` and writes the header of an empty file.
    // Null with a message when it cannot be written. With expectedFrames,
    // the file's room for that many is taken at once where the file system
    // can (the writes then find their blocks allocated rather than each
    // reserving its own); finish() cuts the file to what was written.
    static std::unique_ptr<FloatWavWriter> create (const juce::File& file, double sampleRate, int numChannels,
                                                   juce::String& error, std::uint64_t expectedFrames = 0);
    ~FloatWavWriter(); // closes the file as it is

    // numSamples frames of channels[0 .. numChannels), from `start` of each:
    // interleaved here, into one of the writer's staging blocks (made once,
    // then reused), and written from there by the writer's own thread.
    // False once an earlier write failed.
    bool write (const float* const* channels, int start, int numSamples) noexcept;
    // Writes the header for what was written and closes the file; false if
    // any of it (or an earlier write) failed.
    bool finish() noexcept;

    // The header of a file of `frames` frames.
    static Header header (int numChannels, double sampleRate, std::uint64_t frames) noexcept;

private:
    FloatWavWriter() = default;
    bool writeAll (const char* bytes, size_t count) noexcept;
    void writeStaged();
    void stopWriting();

    // Interleaved frames on their way to the file: blocks [first, first +
    // pending) (mod the count) are the file thread's, in order.
    static constexpr int kStagedBlocks = 3;
    static constexpr int kStagedFrames = 32768;
    struct Staged
    {
        float* frames = nullptr;
        juce::HeapBlock<float> owned; // where no huge page could be mapped
        int numFrames = 0;
    };
    std::array<Staged, kStagedBlocks> staged;
    void* stagedMapping = nullptr; // every block's frames, or null
    size_t stagedBytes = 0;
    std::mutex lock;
    std::condition_variable changed;
    int first = 0, pending = 0;
    bool stopping = false;
    std::atomic<bool> writeFailed { false };
    std::thread thread;

    int fd = -1;
    int channels = 0;
    double rate = 0;
    std::uint64_t frames = 0; // written; the writer's thread's until it stops
    bool roomTaken = false;   // the file is as long as the frames expected
};

} // namespace daw
