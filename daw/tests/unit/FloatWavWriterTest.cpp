#include "PlaybackTestSupport.h"

#include "daw/render/FloatWavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace daw;
using namespace daw::test;

namespace
{

// The library's writer, for what a file of these samples must be.
juce::MemoryBlock libraryWav (const juce::AudioBuffer<float>& samples, double rate, const std::vector<int>& writes)
{
    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (
        wav.createWriterFor (stream, rate, (unsigned int) samples.getNumChannels(), 32, {}, 0));
    EXPECT_NE (w, nullptr);
    if (w == nullptr)
    {
        delete stream;
        return bytes;
    }
    int at = 0;
    for (int n : writes)
    {
        EXPECT_TRUE (w->writeFromAudioSampleBuffer (samples, at, n));
        at += n;
    }
    w.reset(); // completes the header
    return bytes;
}

// A file written in pieces of any size is, to the byte, the file the
// library writes of the same samples: its header, and every sample's bits
// (a NaN's, an infinity's, a signed zero's, a subnormal's among them).
TEST (FloatWavWriterTest, WritesTheLibrarysBytes)
{
    TempFolder tmp;
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        std::vector<int> writes;
    } cases[] = {
        { "stereo, nothing written", 2, 48000.0, {} },
        { "stereo, one frame", 2, 44100.0, { 1 } },
        { "stereo, pieces not a multiple of four", 2, 48000.0, { 3, 5, 1024, 0, 7 } },
        { "stereo, a large piece after small ones", 2, 96000.0, { 7, 262144, 4 } },
        { "mono", 1, 22050.0, { 5, 4096, 3 } },
        { "a rate with a fraction", 2, 44100.5, { 9 } },
    };
    const float special[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -0.0f, std::numeric_limits<float>::denorm_min(), -1.0f, 1.0e30f };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int frames = 0;
        for (int n : c.writes)
            frames += n;
        juce::AudioBuffer<float> samples (c.channels, std::max (1, frames));
        juce::Random random (17);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                samples.setSample (ch, i, i % 97 < 6 ? special[i % 97] : random.nextFloat() * 2.0f - 1.0f);

        const auto file = tmp.file ("out.wav");
        juce::String error;
        auto w = FloatWavWriter::create (file, c.rate, c.channels, error);
        ASSERT_NE (w, nullptr) << error;
        int at = 0;
        for (int n : c.writes)
        {
            ASSERT_TRUE (w->write (samples.getArrayOfReadPointers(), at, n));
            at += n;
        }
        ASSERT_TRUE (w->finish());
        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written));
        const auto expected = libraryWav (samples, c.rate, c.writes);
        ASSERT_EQ (written.getSize(), expected.getSize());
        EXPECT_TRUE (written == expected);
    }
}

// Past 4 GB of samples the sizes go in a ds64 chunk (RF64), and the header
// stays the same size: a reader finds the length, the format and the samples
// where they are. A plain RIFF file while its own size fits in 32 bits.
TEST (FloatWavWriterTest, LargeFilesTakeTheSixtyFourBitHeader)
{
    struct Case
    {
        int channels;
        std::uint64_t frames;
        bool rf64;
    } cases[] = {
        { 2, (0xffffffffull - 96) / 8, false },    // the largest plain file
        { 2, (0xffffffffull - 96) / 8 + 1, true }, // its RIFF size would wrap round
        { 2, 0x100000000ull / 8, true },
        { 1, 3'000'000'000ull, true },
        { 2, 1ull << 31, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((juce::int64) c.frames) + " frames of " + juce::String (c.channels));
        const auto header = FloatWavWriter::header (c.channels, 48000.0, c.frames);
        EXPECT_EQ (std::memcmp (header.data(), c.rf64 ? "RF64" : "RIFF", 4), 0);
        // The header, then a few frames of the data it announces.
        juce::MemoryBlock bytes (header.data(), header.size());
        const float frame[] { 0.25f, -0.5f };
        for (int i = 0; i < 4; ++i)
            bytes.append (frame, sizeof (float) * (size_t) c.channels);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ ((std::uint64_t) reader->lengthInSamples, c.frames);
        EXPECT_EQ ((int) reader->numChannels, c.channels);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        juce::AudioBuffer<float> first (c.channels, 2);
        ASSERT_TRUE (reader->read (&first, 0, 2, 0, true, c.channels > 1));
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (first.getSample (ch, 1), frame[ch]);
    }
}

// A file that takes no bytes, or a format it cannot hold, is refused when it
// is made, with the reason.
TEST (FloatWavWriterTest, AFileThatCannotBeWrittenIsRefused)
{
    TempFolder tmp;
    juce::String error;
    EXPECT_EQ (FloatWavWriter::create (juce::File ("/dev/full"), 48000.0, 2, error), nullptr);
    EXPECT_TRUE (error.contains ("/dev/full")) << error;
    error = {};
    EXPECT_EQ (FloatWavWriter::create (tmp.file ("no/such/folder.wav"), 48000.0, 2, error), nullptr);
    EXPECT_TRUE (error.startsWith ("Cannot write to")) << error;
    error = {};
    EXPECT_EQ (FloatWavWriter::create (tmp.file ("three.wav"), 48000.0, 3, error), nullptr);
    EXPECT_FALSE (error.isEmpty());
}

} // namespace
