// Offline readers take a 16-bit WAV file's frames where the page cache
// holds them: only a file whose header and frames agree with the reader,
// and a file cut short by another program while it is mapped reads as
// silence from the cut on instead of ending the process.
#include "PlaybackTestSupport.h"

#include "daw/model/SndfileAudioFormat.h"
#include "daw/playback/MappedPcm16File.h"
#include "daw/playback/ReadAheadReader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

using namespace daw;
using namespace daw::test;

namespace
{
constexpr double rate = 48000.0;

// Frame n of channel c: a value of its own for every frame and channel.
float sampleAt (int c, int n) { return (float) ((n * 37 + c * 5003) % 60001 - 30000) / 32768.0f; }

juce::File writeFile (const juce::File& f, juce::AudioFormat& format, int channels, int bits, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int n = 0; n < frames; ++n)
            b.setSample (c, n, sampleAt (c, n));
    f.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> w (
        format.createWriterFor (f.createOutputStream().release(), rate, (unsigned) channels, bits, {}, 0));
    w->writeFromAudioSampleBuffer (b, 0, frames);
    return f;
}

std::unique_ptr<ReadAheadReader> offlineReader (const juce::File& f)
{
    juce::AudioFormatManager formats;
    registerAudioFileFormats (formats);
    return std::make_unique<ReadAheadReader> (ReadAheadReader::openBuffered (formats, f), nullptr);
}

// Reads [0, frames) through the reader in blocks of 1000 (as a render does).
juce::AudioBuffer<float> readAll (ReadAheadReader& r, int frames)
{
    juce::AudioBuffer<float> out (2, frames);
    for (int at = 0; at < frames; at += 1000)
    {
        const int n = std::min (1000, frames - at);
        float* dest[2] = { out.getWritePointer (0, at), out.getWritePointer (1, at) };
        EXPECT_TRUE (r.read (at, n, dest));
    }
    return out;
}

// Reads [from, to) through both readers in pieces of 700 frames every 613
// (so that pieces cross the file's start and end), and expects the same
// floats in each of the first `channels` channels.
void expectReadsAlike (ReadAheadReader& expected, ReadAheadReader& actual, juce::int64 from, juce::int64 to, int channels)
{
    juce::AudioBuffer<float> a (2, 700), b (2, 700);
    for (juce::int64 at = from; at < to; at += 613)
    {
        a.clear();
        b.clear();
        float* da[2] = { a.getWritePointer (0), a.getWritePointer (1) };
        float* db[2] = { b.getWritePointer (0), b.getWritePointer (1) };
        ASSERT_TRUE (expected.read (at, 700, da));
        ASSERT_TRUE (actual.read (at, 700, db));
        for (int ch = 0; ch < channels; ++ch)
            ASSERT_EQ (0, std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 700)) << "at " << at;
    }
}
} // namespace

TEST (MappedPcm16File, MapsOnlyA16BitWavFileThatHoldsWhatTheReaderReads)
{
    TempFolder tmp;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    constexpr int frames = 30000;
    struct Case
    {
        const char* what;
        juce::AudioFormat& format;
        int channels, bits;
        int askChannels;
        juce::int64 askFrames;
        bool maps;
    };
    const Case cases[] = {
        { "16-bit stereo", wav, 2, 16, 2, frames, true },
        { "16-bit mono", wav, 1, 16, 1, frames, true },
        { "fewer frames than held", wav, 2, 16, 2, frames - 1000, true },
        { "24-bit", wav, 2, 24, 2, frames, false },
        { "32-bit float", wav, 2, 32, 2, frames, false },
        { "other channels", wav, 2, 16, 1, frames, false },
        { "more frames than held", wav, 2, 16, 2, frames + 1, false },
        { "not a WAV file", aiff, 2, 16, 2, frames, false },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto f = writeFile (tmp.file ("f" + juce::String (index++) + c.format.getFileExtensions()[0]), c.format,
                                  c.channels, c.bits, frames);
        auto m = MappedPcm16File::open (f, c.askChannels, c.askFrames);
        ASSERT_EQ (m != nullptr, c.maps);
        if (m == nullptr)
            continue;
        EXPECT_EQ (m->getNumFrames(), c.askFrames);
        EXPECT_FALSE (m->wasCut());
        // Each sample is the integer of the float the file's reader gives.
        const auto read = readAll (*offlineReader (f), frames);
        int wrong = 0;
        for (int n = 0; n < (int) c.askFrames; ++n)
            for (int ch = 0; ch < c.channels; ++ch)
                wrong += (float) m->getFrames()[(size_t) n * (size_t) c.channels + (size_t) ch] / 32768.0f != read.getSample (ch, n);
        EXPECT_EQ (wrong, 0);
    }
}

// The render reads a mapped file as it read the file through read calls:
// the same floats, and silence outside the file.
TEST (MappedPcm16File, AnOfflineReaderReadsTheSameFramesMappedAsThroughReadCalls)
{
    TempFolder tmp;
    juce::WavAudioFormat wav;
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto f = writeFile (tmp.file ("s" + juce::String (channels) + ".wav"), wav, channels, 16, 25000);
        auto copied = offlineReader (f);
        auto mapped = offlineReader (f);
        ASSERT_TRUE (mapped->readMapped (f));
        // From before the start to past the end.
        expectReadsAlike (*copied, *mapped, -1500, 26000, channels);
    }
}

// Whether the process holds the file: mapped, or open under its name.
bool processHolds (const juce::File& f)
{
    const auto path = f.getFullPathName();
    if (juce::File ("/proc/self/maps").loadFileAsString().contains (path))
        return true;
    for (const auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles | juce::File::findDirectories, false))
        if (fd.getLinkedTarget().getFullPathName() == path)
            return true;
    return false;
}

// A render's readers give their files back on the render's thread once it
// is done: every kind of offline reader lets go of its file, and what is
// read through it after that is silence, never the file's old pages.
TEST (MappedPcm16File, AClosedOfflineReaderLetsGoOfItsFileAndReadsSilence)
{
    TempFolder tmp;
    juce::WavAudioFormat wav;
    constexpr int frames = 25000;
    struct Case
    {
        const char* what;
        int bits;
        std::function<std::unique_ptr<ReadAheadReader> (const juce::File&)> open;
    };
    const Case cases[] = {
        { "16-bit, read calls", 16, [] (const juce::File& f) { return offlineReader (f); } },
        { "16-bit, mapped", 16,
          [] (const juce::File& f) {
              auto r = offlineReader (f);
              EXPECT_TRUE (r->readMapped (f));
              return r;
          } },
        { "16-bit, mapped from its header", 16,
          [] (const juce::File& f) { return std::make_unique<ReadAheadReader> (MappedPcm16File::openWav (f)); } },
        { "24-bit, its format reader", 24, [] (const juce::File& f) { return offlineReader (f); } },
    };
    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto f = writeFile (tmp.file ("closed" + juce::String (index++) + ".wav"), wav, 2, c.bits, frames);
        auto reader = c.open (f);
        ASSERT_NE (reader, nullptr);
        const auto before = readAll (*reader, frames);
        EXPECT_GT (before.getMagnitude (0, frames), 0.5f);
        EXPECT_TRUE (processHolds (f));

        reader->closeFile();
        EXPECT_FALSE (processHolds (f));
        EXPECT_EQ (reader->getMappedFile(), nullptr);
        EXPECT_FALSE (reader->wasCut());
        const auto after = readAll (*reader, frames);
        EXPECT_EQ (after.getMagnitude (0, frames), 0.0f);
        reader->closeFile(); // twice is once
    }
}

// Another program truncates the file in the middle of a render: the frames
// that are gone read as 0, the rest as before, and the process goes on.
TEST (MappedPcm16File, AFileCutShortWhileMappedReadsAsSilenceFromTheCut)
{
    TempFolder tmp;
    juce::WavAudioFormat wav;
    constexpr int frames = 200000, kept = 50000;
    const auto f = writeFile (tmp.file ("cut.wav"), wav, 2, 16, frames);
    const auto other = writeFile (tmp.file ("other.wav"), wav, 2, 16, frames);
    auto reader = offlineReader (f);
    auto untouched = offlineReader (other);
    ASSERT_TRUE (reader->readMapped (f));
    ASSERT_TRUE (untouched->readMapped (other));
    const auto before = readAll (*reader, kept);

    const auto dataStart = f.getSize() - (juce::int64) frames * 4;
    ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) (dataStart + (juce::int64) kept * 4)), 0);

    const auto after = readAll (*reader, frames);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (0, std::memcmp (before.getReadPointer (ch), after.getReadPointer (ch), sizeof (float) * kept));
        EXPECT_EQ (after.findMinMax (ch, kept, frames - kept), juce::Range<float>()) << "silence from the cut on";
    }
    EXPECT_TRUE (reader->wasCut());
    const auto whole = readAll (*untouched, frames);
    EXPECT_EQ (0, std::memcmp (whole.getReadPointer (1), readAll (*offlineReader (other), frames).getReadPointer (1), sizeof (float) * frames))
        << "another mapping is untouched";
    EXPECT_FALSE (untouched->wasCut());

    // A file cut before it is mapped is not mapped for more than it holds.
    EXPECT_EQ (MappedPcm16File::open (f, 2, frames), nullptr);
    EXPECT_NE (MappedPcm16File::open (f, 2, kept), nullptr);
}

namespace
{
void put16 (juce::MemoryOutputStream& o, int v) { o.writeShort ((short) v); }
void put32 (juce::MemoryOutputStream& o, std::uint32_t v) { o.writeInt ((int) v); }

// A 16-bit PCM WAV file written byte by byte, with what varies in the wild:
// an odd-sized chunk (and its pad byte) before the data, the extensible
// header, a data size in the header other than what follows.
struct WavBytes
{
    int channels = 2, frames = 20000;
    std::uint32_t rate = 48000;
    int bits = 16;
    bool extensible = false, oddChunkFirst = false;
    std::int64_t claimedExtraBytes = 0; // the header's data size beyond what is written

    juce::File write (const juce::File& f) const
    {
        juce::MemoryOutputStream o;
        o.write ("RIFF", 4);
        put32 (o, 0); // a size nothing reads
        o.write ("WAVE", 4);
        if (oddChunkFirst)
        {
            o.write ("LIST", 4);
            put32 (o, 5);
            o.write ("INFOx", 5);
            o.writeByte (0);
        }
        const int blockAlign = channels * bits / 8;
        o.write ("fmt ", 4);
        put32 (o, extensible ? 40 : 16);
        put16 (o, extensible ? 0xfffe : 1);
        put16 (o, channels);
        put32 (o, rate);
        put32 (o, rate * (std::uint32_t) blockAlign);
        put16 (o, blockAlign);
        put16 (o, bits);
        if (extensible)
        {
            put16 (o, 22);
            put16 (o, bits);
            put32 (o, 0);
            const unsigned char pcmGuid[16] { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
            o.write (pcmGuid, 16);
        }
        o.write ("data", 4);
        const auto bytes = (std::int64_t) frames * blockAlign;
        put32 (o, (std::uint32_t) (bytes + claimedExtraBytes));
        for (int n = 0; n < frames; ++n)
            for (int c = 0; c < channels; ++c)
            {
                const int v = (int) std::lround (sampleAt (c, n) * 32768.0f);
                if (bits == 16)
                    put16 (o, v);
                else
                {
                    o.writeByte (0);
                    put16 (o, v);
                }
            }
        f.replaceWithData (o.getData(), o.getDataSize());
        return f;
    }
};
} // namespace

// Offline, a 16-bit WAV file is mapped from its own header with no format
// reader: only where that header agrees with the file, and then it reads
// the same floats as the format reader gives, silence outside the file
// included.
TEST (MappedPcm16File, AWavFileMappedFromItsHeaderReadsAsItsFormatReaderReadsIt)
{
    TempFolder tmp;
    struct Case
    {
        const char* what;
        WavBytes wav;
        const char* name;
        bool maps;
    };
    const auto with = [] (auto change) {
        WavBytes w;
        change (w);
        return w;
    };
    const Case cases[] = {
        { "stereo", {}, "a.wav", true },
        { "mono", with ([] (WavBytes& w) { w.channels = 1; }), "b.wav", true },
        { "six channels, extensible", with ([] (WavBytes& w) { w.channels = 6; w.extensible = true; }), "c.wav", true },
        { "an odd chunk before the data", with ([] (WavBytes& w) { w.oddChunkFirst = true; }), "d.WAV", true },
        { "another rate", with ([] (WavBytes& w) { w.rate = 44100; }), "e.bwf", true },
        { "a header claiming more than the file", with ([] (WavBytes& w) { w.claimedExtraBytes = 4000; }), "f.wav", false },
        { "24-bit", with ([] (WavBytes& w) { w.bits = 24; }), "g.wav", false },
        { "no rate", with ([] (WavBytes& w) { w.rate = 0; }), "h.wav", false },
        { "nine channels", with ([] (WavBytes& w) { w.channels = 9; }), "i.wav", false },
        { "not named a WAV file", {}, "j.aif", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto f = c.wav.write (tmp.file (c.name));
        auto m = MappedPcm16File::openWav (f);
        ASSERT_EQ (m != nullptr, c.maps);
        if (m == nullptr)
            continue;
        EXPECT_EQ (m->getNumChannels(), c.wav.channels);
        EXPECT_EQ (m->getSampleRate(), (double) c.wav.rate);
        EXPECT_EQ (m->getNumFrames(), c.wav.frames);
        ReadAheadReader alone (std::move (m));
        auto throughFormat = offlineReader (f);
        ASSERT_NE (throughFormat, nullptr);
        EXPECT_EQ (alone.getNumChannels(), throughFormat->getNumChannels());
        EXPECT_EQ (alone.getSampleRate(), throughFormat->getSampleRate());
        EXPECT_EQ (alone.getLengthInFrames(), throughFormat->getLengthInFrames());
        // From well before the start to well past the end.
        expectReadsAlike (*throughFormat, alone, -9000, c.wav.frames + 9000, alone.getNumChannels());
    }
}

// The files that once broke a WAV reader: every one of them has a header
// that claims what the file does not hold (frames past its end, no data, a
// count of channels no frame has) or another format, so none is mapped from
// its header; the format reader takes them, as before.
TEST (MappedPcm16File, HostileWavFilesAreNotMappedFromTheirHeaders)
{
    const auto folder = juce::File (KORIMBALE_FUZZ_REGRESSION_DIR).getChildFile ("audio");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    ASSERT_GE (files.size(), 9);
    for (const auto& f : files)
        EXPECT_EQ (MappedPcm16File::openWav (f), nullptr) << f.getFileName();
}

// A render's read-ahead reads a mapped file again through a descriptor of
// its own, found by name: only the file that was mapped, where it lies in
// the file, and not one put under its name since.
TEST (MappedPcm16File, KnowsItsOwnFileAgainButNotOnePutUnderItsNameSince)
{
    TempFolder tmp;
    juce::WavAudioFormat wav;
    const auto f = writeFile (tmp.file ("mapped.wav"), wav, 2, 16, 30000);
    for (const bool fromHeader : { true, false })
    {
        SCOPED_TRACE (fromHeader ? "mapped from its header" : "mapped for a reader");
        auto m = fromHeader ? MappedPcm16File::openWav (f) : MappedPcm16File::open (f, 2, 30000);
        ASSERT_NE (m, nullptr);
        EXPECT_EQ (m->getFile(), f);
        // The frames' place in the file: the bytes there are the first frame.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (f.loadFileAsData (bytes));
        ASSERT_GT ((std::int64_t) bytes.getSize(), m->getFramesOffset() + 4);
        EXPECT_EQ (0, std::memcmp (static_cast<const char*> (bytes.getData()) + m->getFramesOffset(), m->getFrames(), 4));

        const int same = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        EXPECT_TRUE (m->isSameFile (same));
        ::close (same);
        EXPECT_FALSE (m->isSameFile (-1));
        const int again = m->openAgain();
        EXPECT_TRUE (m->isSameFile (again));
        ::close (again);

        // Another file moved over its name: the mapping keeps the one it had.
        const auto other = writeFile (tmp.file ("other.wav"), wav, 2, 16, 30000);
        const auto kept = tmp.file ("kept.wav");
        ASSERT_TRUE (f.copyFileTo (kept));
        ASSERT_TRUE (other.moveFileTo (f));
        const int replaced = ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        EXPECT_FALSE (m->isSameFile (replaced));
        ::close (replaced);
        EXPECT_EQ (m->openAgain(), -1);
        m.reset();
        ASSERT_TRUE (kept.moveFileTo (f));
    }
}

namespace
{
// Whether `call` returns without anyone writing to the named pipe: it runs
// on a thread of its own, given a generous while; past that the pipe gets
// writers until the thread ends, so a failing test still ends.
bool endsWithoutAWriter (const juce::File& pipe, const std::function<void()>& call)
{
    std::atomic<bool> ended { false };
    std::thread t ([&] {
        call();
        ended.store (true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! ended.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const bool answered = ended.load();
    while (! ended.load())
    {
        if (const int w = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); w >= 0)
            ::close (w);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    t.join();
    return answered;
}
} // namespace

// What lies under a sound file's name may be a named pipe or a device: it
// is never mapped, the mapped file is never opened again through it, and
// none of that waits for a writer.
TEST (MappedPcm16File, ANamedPipeOrADeviceUnderItsNameIsNeitherMappedNorWaitedFor)
{
    TempFolder tmp;
    juce::WavAudioFormat wav;
    const auto pipe = tmp.file ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto device = tmp.file ("zero.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));

    for (const auto& f : { pipe, device })
    {
        SCOPED_TRACE (f.getFileName());
        std::unique_ptr<MappedPcm16File> fromHeader, forReader;
        EXPECT_TRUE (endsWithoutAWriter (pipe, [&] {
            fromHeader = MappedPcm16File::openWav (f);
            forReader = MappedPcm16File::open (f, 2, 100);
        }));
        EXPECT_EQ (fromHeader, nullptr);
        EXPECT_EQ (forReader, nullptr);
    }

    // A mapped file whose name a pipe takes while it is mapped.
    const auto f = writeFile (tmp.file ("mapped.wav"), wav, 2, 16, 30000);
    auto m = MappedPcm16File::openWav (f);
    ASSERT_NE (m, nullptr);
    const auto swapped = tmp.file ("swapped");
    ASSERT_EQ (::mkfifo (swapped.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (std::rename (swapped.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
    int again = -2;
    EXPECT_TRUE (endsWithoutAWriter (f, [&] { again = m->openAgain(); }));
    EXPECT_EQ (again, -1);
    if (again >= 0)
        ::close (again);
    EXPECT_EQ (m->getFrames()[0], -30000) << "the mapping keeps the file it had";
}
