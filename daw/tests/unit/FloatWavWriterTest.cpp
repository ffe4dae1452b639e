#include "PlaybackTestSupport.h"

#include "daw/render/FloatWavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include <csignal>
#include <sys/resource.h>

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

// Where the library's file keeps its samples: after its data chunk's header.
size_t dataOffset (const juce::MemoryBlock& wav)
{
    for (size_t at = 12; at + 8 <= wav.getSize();)
    {
        const auto* p = static_cast<const char*> (wav.getData()) + at;
        const auto size = juce::ByteOrder::littleEndianInt (p + 4);
        if (std::memcmp (p, "data", 4) == 0)
            return at + 8;
        at += 8 + size + (size & 1);
    }
    return wav.getSize();
}

std::uint32_t u32At (const juce::MemoryBlock& b, size_t at)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + at);
}
std::uint16_t u16At (const juce::MemoryBlock& b, size_t at)
{
    return juce::ByteOrder::littleEndianShort (static_cast<const char*> (b.getData()) + at);
}

// A file written in pieces of any size holds, to the byte, the samples the
// library writes of the same samples (a NaN's, an infinity's, a signed
// zero's, a subnormal's bits among them, and values far beyond -1..1: a
// float file keeps what the mix held), under the header a float file should
// have: its format chunk with the size of its extension (none), and a fact
// chunk with the number of frames.
TEST (FloatWavWriterTest, WritesTheLibrarysSamplesUnderAFloatFilesHeader)
{
    TempFolder tmp;
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        std::vector<int> writes;
        std::uint64_t expected = 0; // the frames the file's room is taken for
    } cases[] = {
        { "stereo, nothing written", 2, 48000.0, {} },
        { "stereo, one frame", 2, 44100.0, { 1 } },
        { "stereo, pieces not a multiple of four", 2, 48000.0, { 3, 5, 1024, 0, 7 } },
        { "stereo, a large piece after small ones", 2, 96000.0, { 7, 262144, 4 } },
        { "mono", 1, 22050.0, { 5, 4096, 3 } },
        { "a rate with a fraction", 2, 44100.5, { 9 } },
        // The room taken ahead never shows: a file of fewer frames (a
        // render cut short) ends with its last one, one of more grows.
        { "room taken for as many as written", 2, 48000.0, { 1000, 39 }, 1039 },
        { "room taken for more than written", 2, 48000.0, { 3, 1024 }, 500000 },
        { "room taken for more than written, nothing written", 1, 48000.0, {}, 4096 },
        { "room taken for fewer than written", 2, 48000.0, { 7, 262144 }, 10 },
    };
    const float special[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -0.0f, std::numeric_limits<float>::denorm_min(), -1.0f, 1.0e30f, 3.5f, -2.25f };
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
                samples.setSample (ch, i, i % 97 < 8 ? special[i % 97] : random.nextFloat() * 4.0f - 2.0f);

        const auto file = tmp.file ("out.wav");
        juce::String error;
        auto w = FloatWavWriter::create (file, c.rate, c.channels, error, c.expected);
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
        const auto library = libraryWav (samples, c.rate, c.writes);
        const auto theirs = dataOffset (library);
        const auto dataBytes = (size_t) frames * (size_t) c.channels * 4;
        ASSERT_EQ (theirs + dataBytes, library.getSize());
        ASSERT_EQ (written.getSize(), (size_t) FloatWavWriter::kHeaderBytes + dataBytes);
        EXPECT_EQ (std::memcmp (static_cast<const char*> (written.getData()) + FloatWavWriter::kHeaderBytes,
                                static_cast<const char*> (library.getData()) + theirs, dataBytes),
                   0);

        // The header, field by field.
        const auto* bytes = static_cast<const char*> (written.getData());
        EXPECT_EQ (std::memcmp (bytes, "RIFF", 4), 0);
        EXPECT_EQ (u32At (written, 4), written.getSize() - 8);
        EXPECT_EQ (std::memcmp (bytes + 8, "WAVEJUNK", 8), 0);
        const size_t fmt = 20 + u32At (written, 16);
        ASSERT_EQ (std::memcmp (bytes + fmt, "fmt ", 4), 0);
        EXPECT_EQ (u32At (written, fmt + 4), 18u);
        EXPECT_EQ (u16At (written, fmt + 8), 3) << "IEEE float";
        EXPECT_EQ (u16At (written, fmt + 10), c.channels);
        EXPECT_EQ (u32At (written, fmt + 12), (std::uint32_t) (int) c.rate);
        EXPECT_EQ (u32At (written, fmt + 16), (std::uint32_t) (int) (c.channels * 4 * c.rate));
        EXPECT_EQ (u16At (written, fmt + 20), c.channels * 4);
        EXPECT_EQ (u16At (written, fmt + 22), 32);
        EXPECT_EQ (u16At (written, fmt + 24), 0) << "no extension";
        ASSERT_EQ (std::memcmp (bytes + fmt + 26, "fact", 4), 0);
        EXPECT_EQ (u32At (written, fmt + 30), 4u);
        EXPECT_EQ (u32At (written, fmt + 34), (std::uint32_t) frames);
        ASSERT_EQ (std::memcmp (bytes + fmt + 38, "data", 4), 0);
        EXPECT_EQ (u32At (written, fmt + 42), dataBytes);
        EXPECT_EQ (fmt + 46, (size_t) FloatWavWriter::kHeaderBytes);

        // Read back, every sample is the one written, bit for bit.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::MemoryInputStream (written, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, frames);
        EXPECT_TRUE (reader->usesFloatingPointData);
        juce::AudioBuffer<float> back (c.channels, std::max (1, frames));
        ASSERT_TRUE (reader->read (&back, 0, frames, 0, true, c.channels > 1));
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_EQ (std::memcmp (back.getReadPointer (ch), samples.getReadPointer (ch), (size_t) frames * 4), 0);
    }
}

// An outside reader (sox) takes the file without a warning about its header.
// (sox itself limits what it reads of a float file to full scale: the
// samples here stay below it.)
TEST (FloatWavWriterTest, AnOutsideReaderTakesTheHeaderWithoutWarning)
{
    TempFolder tmp;
    const auto file = tmp.file ("loud.wav");
    juce::String error;
    auto w = FloatWavWriter::create (file, 48000.0, 2, error);
    ASSERT_NE (w, nullptr) << error;
    juce::AudioBuffer<float> samples (2, 4800);
    for (int i = 0; i < samples.getNumSamples(); ++i)
    {
        const float s = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0);
        samples.setSample (0, i, s);
        samples.setSample (1, i, -s);
    }
    ASSERT_TRUE (w->write (samples.getArrayOfReadPointers(), 0, samples.getNumSamples()));
    ASSERT_TRUE (w->finish());

    juce::ChildProcess sox;
    ASSERT_TRUE (sox.start (juce::StringArray { "sox", "-V2", file.getFullPathName(), "-n", "stat" },
                            juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        << "is sox installed (scripts/bootstrap)?";
    const auto said = sox.readAllProcessOutput();
    EXPECT_FALSE (said.containsIgnoreCase ("WARN")) << said;
    EXPECT_TRUE (said.contains ("Length (seconds)")) << said;
    EXPECT_TRUE (said.contains ("0.100000")) << said;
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
        // The RIFF size counts all but its first 8 bytes.
        { 2, (0xffffffffull - (FloatWavWriter::kHeaderBytes - 8)) / 8, false },    // the largest plain file
        { 2, (0xffffffffull - (FloatWavWriter::kHeaderBytes - 8)) / 8 + 1, true }, // its RIFF size would wrap round
        { 2, 0x100000000ull / 8, true },
        { 1, 3'000'000'000ull, true },
        { 2, 1ull << 31, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((juce::int64) c.frames) + " frames of " + juce::String (c.channels));
        const auto header = FloatWavWriter::header (c.channels, 48000.0, c.frames);
        EXPECT_EQ (std::memcmp (header.data(), c.rf64 ? "RF64" : "RIFF", 4), 0);
        if (c.rf64)
        {
            // The 64-bit sizes and the number of frames, in the ds64 chunk.
            juce::MemoryBlock h (header.data(), header.size());
            EXPECT_EQ (std::memcmp (header.data() + 12, "ds64", 4), 0);
            EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (header.data() + 20), c.frames * (std::uint64_t) c.channels * 4 + FloatWavWriter::kHeaderBytes - 8);
            EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (header.data() + 28), c.frames * (std::uint64_t) c.channels * 4);
            EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (header.data() + 36), c.frames);
            EXPECT_EQ (std::memcmp (header.data() + 96, "fact", 4), 0);
            EXPECT_EQ (u32At (h, 104), c.frames > 0xffffffffull ? 0xffffffffu : (std::uint32_t) c.frames);
        }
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

// The frames are written behind the calls that give them: a write that fails
// there (here the file reaching the process's size limit, as a full disk
// would) fails a later write() and finish(), never passes for written.
TEST (FloatWavWriterTest, AWriteThatFailsBehindTheCallsFailsTheFile)
{
    TempFolder tmp;
    rlimit before {};
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN); // the failing write answers EFBIG instead
    rlimit small = before;
    small.rlim_cur = 1 << 16;
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
    juce::String error;
    auto w = FloatWavWriter::create (tmp.file ("limited.wav"), 48000.0, 2, error, 1 << 20);
    bool wrote = w != nullptr;
    juce::AudioBuffer<float> samples (2, 4096);
    samples.clear();
    // Far past the limit, a block at a time, until a call hears of it.
    for (int k = 0; wrote && k < 1000; ++k)
        wrote = w->write (samples.getArrayOfReadPointers(), 0, samples.getNumSamples());
    const bool finished = w != nullptr && w->finish();
    w.reset();
    ::setrlimit (RLIMIT_FSIZE, &before);
    std::signal (SIGXFSZ, oldHandler);
    ASSERT_FALSE (error.isNotEmpty()) << error;
    EXPECT_FALSE (wrote);
    EXPECT_FALSE (finished);
}

} // namespace
