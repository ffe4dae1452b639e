// Reading audio files from outside through the engine's formats: the samples
// of every format it takes, lengths that the file's data really holds, no
// reader for files with nothing to play, and reads that never allocate.

#include "ModelTestSupport.h"

#include "daw/model/AudioFile.h"
#include "daw/model/SndfileAudioFormat.h"
#include "daw/rt/AllocationCounter.h"
#include "daw/playback/ReadAheadReader.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace daw::test
{
namespace
{

constexpr double rate = 44100.0;

float sampleAt (int channel, int frame) { return 0.5f * std::sin (0.01f * (float) frame * (float) (channel + 1)); }

juce::AudioBuffer<float> testSignal (int channels, int frames)
{
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, sampleAt (c, i));
    return b;
}

bool writeWithJuce (juce::AudioFormat& format, const juce::File& f, int channels, int frames, int bits)
{
    // JUCE's file output stream appends to a file that exists, so an earlier version has to go
    // first.
    f.deleteFile();
    auto out = f.createOutputStream();
    if (out == nullptr)
        return false;
    // The writer owns the stream only once it has been made. Until then the unique_ptr keeps it
    // and frees it on the early return; releasing it before the null check would leak it.
    std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (out.get(), rate, (unsigned) channels, bits, {}, 0));
    if (w == nullptr)
        return false;
    out.release();
    const auto signal = testSignal (channels, frames);
    // The writer is destroyed on return, which completes the header and closes the file, so
    // callers can read it straight away.
    return w->writeFromAudioSampleBuffer (signal, 0, frames);
}

bool writeWithSndfile (const juce::File& f, int format, int channels, int frames)
{
    SF_INFO info {};
    info.samplerate = (int) rate;
    info.channels = channels;
    info.format = format;
    auto* file = sf_open (f.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    std::vector<float> interleaved ((size_t) (channels * frames));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = sampleAt (c, i);
    // Counts frames, not single samples, so the result is compared with frames whatever the number
    // of channels.
    const auto written = sf_writef_float (file, interleaved.data(), frames);
    // Closing finishes the header, so it comes before the return that tells the caller the file is
    // ready.
    sf_close (file);
    return written == frames;
}

class ModelAudioFormatTest : public ModelTest
{
protected:
    ScopedTempDir tmp;
    juce::AudioFormatManager& formats() { return engine.getAudioFileFormatManager(); }

    std::unique_ptr<juce::AudioFormatReader> open (const juce::File& f)
    {
        // The manager hands over a raw pointer that the caller owns, or null when none of its
        // formats takes the file.
        return std::unique_ptr<juce::AudioFormatReader> (formats().createReaderFor (f));
    }
};

TEST_F (ModelAudioFormatTest, EveryFormatTheEngineTakesReadsItsSamples)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
        // The largest error allowed per sample, just above one step of the format: 16 bits step by
        // about 0.00003 against 0.0001, 24 bits by about 0.0000001 against 0.000001. Float files
        // must match exactly. A value above 0.01 also marks the format as lossy.
        float tolerance;
    };
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    constexpr int frames = 20000;
    const Case cases[] = {
        { "a.wav", [&] (auto& f) { return writeWithJuce (wav, f, 2, frames, 16); }, 1.0e-4f },
        { "b.wav", [&] (auto& f) { return writeWithJuce (wav, f, 1, frames, 24); }, 1.0e-6f },
        { "c.wav", [&] (auto& f) { return writeWithJuce (wav, f, 2, frames, 32); }, 0.0f },
        { "d.aiff", [&] (auto& f) { return writeWithJuce (aiff, f, 2, frames, 16); }, 1.0e-4f },
        { "e.flac", [&] (auto& f) { return writeWithJuce (flac, f, 2, frames, 24); }, 1.0e-6f },
        { "f.ogg", [&] (auto& f) { return writeWithJuce (ogg, f, 2, frames, 16); }, 0.05f },
        { "g.mp3", [&] (auto& f) { return writeWithSndfile (f, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, frames); }, 0.1f },
        { "h.w64", [&] (auto& f) { return writeWithSndfile (f, SF_FORMAT_W64 | SF_FORMAT_FLOAT, 2, frames); }, 0.0f },
        { "i.caf", [&] (auto& f) { return writeWithSndfile (f, SF_FORMAT_CAF | SF_FORMAT_PCM_24, 1, frames); }, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        const auto file = tmp.dir.getChildFile (c.name);
        ASSERT_TRUE (c.write (file)) << c.name;
        auto reader = open (file);
        ASSERT_NE (reader, nullptr) << c.name;
        EXPECT_EQ (reader->sampleRate, rate) << c.name;
        const bool lossy = c.tolerance > 0.01f;
        // 2400 frames are about 54 ms at 44100 Hz.
        if (lossy) // decoders may add a little padding
            EXPECT_NEAR ((double) reader->lengthInSamples, frames, 2400.0) << c.name;
        else
            EXPECT_EQ (reader->lengthInSamples, frames) << c.name;

        juce::AudioBuffer<float> got ((int) reader->numChannels, frames);
        // A lossy file may come out shorter than what was written, so the read asks for no more
        // than the reader has.
        ASSERT_TRUE (reader->read (&got, 0, (int) std::min<juce::int64> (frames, reader->lengthInSamples), 0, true, true)) << c.name;
        if (lossy)
            continue; // an encoder's delay shifts the signal
        float worst = 0.0f;
        for (int ch = 0; ch < got.getNumChannels(); ++ch)
            for (int i = 0; i < frames; ++i)
                worst = std::max (worst, std::abs (got.getSample (ch, i) - sampleAt (ch, i)));
        EXPECT_LE (worst, c.tolerance) << c.name;
    }

    // Writing still goes through JUCE's WAV writer, which the renderer asks for.
    EXPECT_NE (dynamic_cast<juce::WavAudioFormat*> (formats().findFormatForFileExtension ("wav")), nullptr);
    EXPECT_EQ (formats().getDefaultFormat(), formats().findFormatForFileExtension ("wav"));
}

/** A WAV whose data chunk claims far more frames than the file holds. */
juce::File lyingWav (const juce::File& dir, int framesHeld, juce::uint32 framesClaimed)
{
    juce::WavAudioFormat wav;
    const auto f = dir.getChildFile ("lying.wav");
    EXPECT_TRUE (writeWithJuce (wav, f, 2, framesHeld, 16));
    juce::MemoryBlock data;
    f.loadFileAsData (data);
    auto* bytes = static_cast<char*> (data.getData());
    // Starts behind the 12 bytes of "RIFF", size and "WAVE", and stops while a tag and its size
    // still fit. The chunk is searched for because other chunks may come before it.
    for (size_t i = 12; i + 8 <= data.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
        {
            // A stereo frame of 16 bits takes 4 bytes, so 50 million frames become 200,000,000,
            // which still fits 32 bits. WAV sizes are little-endian, hence the swap on big-endian
            // machines.
            const auto claimed = juce::ByteOrder::swapIfBigEndian (framesClaimed * 4u);
            std::memcpy (bytes + i + 4, &claimed, 4);
            break;
        }
    f.replaceWithData (data.getData(), data.getSize());
    return f;
}

TEST_F (ModelAudioFormatTest, ALengthIsWhatTheFileReallyHolds)
{
    // The header claims 50 million frames; the file holds 11.
    const auto wav = lyingWav (tmp.dir, 11, 50000000u);
    auto reader = open (wav);
    ASSERT_NE (reader, nullptr);
    // The file holds 11 × 4 = 44 bytes of samples, and the length must come from those and not
    // from the chunk's size field.
    EXPECT_EQ (reader->lengthInSamples, 11);
    EXPECT_EQ (AudioFile (engine, wav).getLengthInSamples(), 11);

    // A compressed file cut off in the middle holds only what it still decodes.
    juce::FlacAudioFormat flac;
    const auto whole = tmp.dir.getChildFile ("whole.flac");
    ASSERT_TRUE (writeWithJuce (flac, whole, 2, 200000, 16));
    juce::MemoryBlock data;
    whole.loadFileAsData (data);
    const auto cut = tmp.dir.getChildFile ("cut.flac");
    cut.replaceWithData (data.getData(), data.getSize() / 2);

    auto cutReader = open (cut);
    ASSERT_NE (cutReader, nullptr);
    EXPECT_LT (cutReader->lengthInSamples, 200000);
    // The cut is made in bytes, and compressed blocks differ in size, so the exact frame count
    // isn't known. The lower bound rules out a reader that gives up on the whole file.
    EXPECT_GT (cutReader->lengthInSamples, 50000);
    juce::AudioBuffer<float> all (2, (int) cutReader->lengthInSamples);
    EXPECT_TRUE (cutReader->read (&all, 0, all.getNumSamples(), 0, true, true)) << "every frame it claims can be read";
    // The last frame is compared with the signal, as a length that is too long would end in
    // silence or leftovers instead.
    EXPECT_NEAR (all.getSample (1, all.getNumSamples() - 1), sampleAt (1, all.getNumSamples() - 1), 1.0e-4f);
}

TEST_F (ModelAudioFormatTest, AFileWrittenAgainIsReadAgainEvenWithinTheSameSecond)
{
    // Mono 2000 frames and stereo 1000 frames of 16 bits: the same size on
    // disk. Only the time tells the two versions apart, and the second is
    // written 300 ms after the first, within the same second.
    juce::WavAudioFormat wav;
    const auto f = tmp.dir.getChildFile ("again.wav");
    ASSERT_TRUE (writeWithJuce (wav, f, 1, 2000, 16));
    const auto sizeBefore = f.getSize();
    timespec stamps[2] {};
    stamps[0].tv_sec = stamps[1].tv_sec = 1700000000;
    stamps[0].tv_nsec = stamps[1].tv_nsec = 100 * 1000 * 1000;
    // Sets the access and modification times by hand, so the result doesn't depend on when the
    // test runs or how fast it is.
    ASSERT_EQ (::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), stamps, 0), 0);
    // This first look matters: anything the engine remembers about the path now describes the mono
    // version and would be wrong after the rewrite.
    EXPECT_EQ (AudioFile (engine, f).getNumChannels(), 1);

    ASSERT_TRUE (writeWithJuce (wav, f, 2, 1000, 16));
    // Both versions carry 4000 bytes of samples. If the sizes differed, the size alone could give
    // the change away and the test would prove nothing about the time.
    ASSERT_EQ (f.getSize(), sizeBefore);
    stamps[0].tv_nsec = stamps[1].tv_nsec = 400 * 1000 * 1000;
    ASSERT_EQ (::utimensat (AT_FDCWD, f.getFullPathName().toRawUTF8(), stamps, 0), 0);
    const AudioFile again (engine, f);
    EXPECT_EQ (again.getNumChannels(), 2);
    EXPECT_EQ (again.getLengthInSamples(), 1000);

    // A folder, or nothing at the path, is no audio file.
    EXPECT_FALSE (AudioFile (engine, tmp.dir).isValid());
    EXPECT_FALSE (AudioFile (engine, tmp.dir.getChildFile ("gone.wav")).isValid());
}

TEST_F (ModelAudioFormatTest, FilesWithNothingToPlayGiveNoReader)
{
    juce::MemoryOutputStream header;
    // Writes a chunk's head only: four letters and a little-endian size. The size is whatever the
    // caller claims, whether or not content follows.
    auto chunk = [&] (const char* id, juce::uint32 size) {
        header.write (id, 4);
        header.writeInt ((int) size);
    };
    // A format chunk claiming 242 channels, and data for none of them.
    chunk ("RIFF", 36 + 8);
    header.write ("WAVE", 4);
    chunk ("fmt ", 16);
    header.writeShort (1);
    header.writeShort (242);
    header.writeInt (44100);
    header.writeInt (44100 * 242 * 2);
    header.writeShort (242 * 2);
    header.writeShort (16);
    // Claims 1000 frames of 242 × 2 = 484 bytes each, 484,000 bytes in all, and the file ends
    // right here. The header is well formed, so only a look at the data itself shows that there is
    // nothing to play.
    chunk ("data", 242 * 2 * 1000);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "empty", {} },
        { "not audio", juce::MemoryBlock ("this is no audio file at all", 28) },
        { "channels but no frames", header.getMemoryBlock() },
    };
    for (const auto& c : cases)
    {
        const auto f = tmp.dir.getChildFile ("nothing.wav");
        // All cases use the same .wav name, so the extension promises audio each time and only the
        // content can turn the file down.
        f.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        EXPECT_EQ (open (f), nullptr) << c.what;
        EXPECT_FALSE (AudioFile (engine, f).isValid()) << c.what;
    }
}

TEST_F (ModelAudioFormatTest, HostileFilesThatBrokeJucesReaderAnswerQuickly)
{
    // Found by fuzzing JUCE's WAV reader: metadata chunks claiming huge counts
    // (a 4 GB allocation, hangs), a channel mask with an invalid value, and
    // headers claiming far more frames than the files hold.
    const auto folder = juce::File (KORIMBALE_FUZZ_REGRESSION_DIR).getChildFile ("audio");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
    // Without this an empty or missing folder would let the loop run zero times and the test pass.
    ASSERT_GE (files.size(), 9);
    for (const auto& f : files)
    {
        // Both answers are accepted: no reader at all, or one whose length is true and can be read
        // to the end.
        if (auto reader = open (f))
        {
            // With at least one byte per sample, a file can't hold more samples than it has bytes.
            EXPECT_LE (reader->lengthInSamples * reader->numChannels, f.getSize()) << f.getFileName();
            juce::AudioBuffer<float> all ((int) reader->numChannels, (int) reader->lengthInSamples);
            EXPECT_TRUE (reader->read (&all, 0, all.getNumSamples(), 0, true, true)) << f.getFileName();
        }
    }
}

TEST_F (ModelAudioFormatTest, ReadsNeitherAllocateNorGoWrongFromABackgroundThread)
{
    juce::WavAudioFormat wav;
    const auto f = tmp.dir.getChildFile ("play.wav");
    constexpr int frames = 96000;
    ASSERT_TRUE (writeWithJuce (wav, f, 2, frames, 24));

    auto reader = open (f);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> block (2, 512);
    {
        // Counting is on only inside this block. The reader and the buffer are made before it, so
        // their allocations don't count, only those of the reads.
        const daw::testing::AllocationCounter::ScopedArm arm;
        daw::testing::AllocationCounter::reset();
        // Reads 512 frames at 0, 4000 and so on up to 92000, 24 reads in all. The gaps make each
        // one after the first a seek, so jumping is covered as well as reading.
        for (int start = 0; start < frames; start += 4000)
            reader->read (&block, 0, 512, start, true, true);
        EXPECT_EQ (daw::testing::AllocationCounter::count(), 0);
    }

    // Through the read-ahead of playback, on its own thread.
    ReadAheadThread thread ("read-ahead");
    thread.startThread();
    // Takes over the reader, so the local pointer is empty from here on. The thread is declared
    // first and so outlives the object that uses it.
    ReadAheadReader ahead (std::move (reader), &thread, 1.0);
    EXPECT_EQ (ahead.getLengthInFrames(), frames);
    ahead.primeAt (1000);
    std::vector<float> left (256), right (256);
    float* dest[] = { left.data(), right.data() };
    bool served = false;
    // A read returns false while its frames aren't loaded yet, instead of waiting for them. The
    // loop gives the thread up to 200 × 5 ms, about a second.
    for (int attempt = 0; attempt < 200 && ! served; ++attempt)
    {
        served = ahead.read (1000, 256, dest);
        if (! served)
            juce::Thread::sleep (5);
    }
    ASSERT_TRUE (served);
    // The right channel is checked from frame 1000 on, so a wrong start or a mixed-up channel
    // shows at once.
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR (right[(size_t) i], sampleAt (1, 1000 + i), 1.0e-6f) << i;
    // Stopped while the read-ahead object is still alive, so the thread isn't at work on it when
    // it is destroyed.
    thread.stopThread (2000);
}

} // namespace
} // namespace daw::test
