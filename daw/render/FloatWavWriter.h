#pragma once
// A 32-bit float WAV file of one or two channels, written by the render's
// own file thread. The samples' bytes are those juce::WavAudioFormatWriter
// writes for the same samples, every value as the mix held it (none is
// limited to -1..1). The header is the one a float file should have: its
// format chunk with the (empty) size of its extension, and a fact chunk
// with the number of frames, which the library's writer leaves out and
// readers warn about; padded to one size so it can turn into RF64 in place,
// as soon as the RIFF size would not fit in 32 bits (see header). The
// library's writer interleaves a sample at a time, one channel after the
// other, into a block of its own; here the channels are interleaved several
// frames at a time, so the file thread keeps up with the render.
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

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
