#pragma once
// A 32-bit float WAV file of one or two channels, written by the render's
// own file thread. The bytes are those juce::WavAudioFormatWriter writes for
// the same samples (the same header, padded to one size so it can turn into
// RF64 in place), so a file reads the same anywhere either way; what differs
// is the cost, and the switch to RF64, taken here as soon as the RIFF size
// would not fit in 32 bits (see header). The library's writer interleaves a
// sample at a time, one channel after the other, into a block of its own,
// slowly enough that a large render waited for its file thread at the end;
// here the channels are interleaved four frames at a time (the figures:
// bench/RESULTS.md).
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

namespace daw
{

class FloatWavWriter
{
public:
    static constexpr int kHeaderBytes = 104;
    using Header = std::array<std::uint8_t, (size_t) kHeaderBytes>;

    // Creates (or empties) `file` and writes the header of an empty file.
    // Null with a message when it cannot be written.
    static std::unique_ptr<FloatWavWriter> create (const juce::File& file, double sampleRate, int numChannels,
                                                   juce::String& error);
    ~FloatWavWriter(); // closes the file as it is

    // numSamples frames of channels[0 .. numChannels), from `start` of each.
    bool write (const float* const* channels, int start, int numSamples) noexcept;
    // Writes the header for what was written and closes the file; false if
    // any of it (or an earlier write) failed.
    bool finish() noexcept;

    // The header of a file of `frames` frames.
    static Header header (int numChannels, double sampleRate, std::uint64_t frames) noexcept;

private:
    FloatWavWriter() = default;
    bool writeAll (const char* bytes, size_t count) noexcept;

    int fd = -1;
    int channels = 0;
    double rate = 0;
    std::uint64_t frames = 0;
    bool failed = false;
    juce::HeapBlock<char> block; // a write's interleaved bytes
    size_t blockBytes = 0;
};

} // namespace daw
