// Wavetable store and loader.
#include "dsp/Oscillator.h"
#include "dsp/WavetableData.h"
#include "dsp/WavetableLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
// Amplitude of harmonic h in one 256-sample built-in frame (sine projection).
double harmonic (const WavetableData::Table& t, int level, int frame, int h)
{
    double sum = 0.0;
    for (int i = 0; i < 256; ++i)
        sum += t.getSample (level, frame, i) * std::sin (2.0 * M_PI * h * i / 256.0);
    // A sine of amplitude 1 multiplied by itself sums to 128 over 256 samples, so 2 / 256 scales
    // the result to 1. The sign is kept, and a pure cosine part would not show.
    return sum * 2.0 / 256.0;
}

// Projects on sine and cosine and combines both, so the result does not depend on phase and is
// never negative. Meant for harmonics strictly between 0 and size / 2: at 0 the scaling would
// return twice the constant part.
double harmonicOf (const float* frame, int size, int h)
{
    double s = 0.0, c = 0.0;
    for (int i = 0; i < size; ++i)
    {
        s += frame[i] * std::sin (2.0 * M_PI * h * i / size);
        c += frame[i] * std::cos (2.0 * M_PI * h * i / size);
    }
    return std::hypot (s, c) * 2.0 / size;
}

struct TempDir
{
    // The directory is removed in the destructor, which also runs when a failed ASSERT returns
    // from the test early.
    TempDir() : dir (juce::File::createTempFile ("dravo-wt")) { dir.createDirectory(); }
    ~TempDir() { dir.deleteRecursively(); }
    juce::File dir;
};

// Writes a test file from a function called as sample (channel, index).
juce::File writeWav (const juce::File& dir, const juce::String& name, int length, int channels,
                     const std::function<float (int, int)>& sample)
{
    auto file = dir.getChildFile (name);
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, sample (c, i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    // With 32 bits JUCE writes WAV samples as floats, so values come back without being rounded to
    // integer steps.
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), 44100.0, static_cast<unsigned> (channels), 32, {}, 0));
    EXPECT_NE (w, nullptr);
    // A created writer owns the stream and deletes it. Releasing the pointer here keeps the stream
    // from being deleted twice.
    stream.release();
    w->writeFromAudioSampleBuffer (b, 0, length);
    // The writer is destroyed on return, which completes and closes the file before the caller
    // opens it.
    return file;
}
} // namespace

TEST (DspWavetableStore, BuiltInTablesFollowTheirFormulas)
{
    auto& store = WavetableData::getInstance();
    EXPECT_EQ (&store, &WavetableData::getInstance());

    const char* names[] = { "Digital", "PWM", "Vowel", "Bell", "Organ", "Strings", "Growl", "Ethereal" };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (store.getTableName (i), names[i]);
    // A negative index falls back to table 0 instead of reading before the list.
    EXPECT_EQ (store.getTableName (-3), "Digital");

    // Frame 0 of Digital, Organ and Bell is a pure sine at every level.
    for (int table : { 0, 4, 3 })
        for (int m = 0; m < 4; ++m)
        {
            // Entries 64 and 192 are a quarter and three quarters of the 256-sample cycle, where a
            // sine has its peak and its trough.
            EXPECT_NEAR (store.getBuiltInTable (table).getSample (m, 0, 64), 1.0f, 1e-5f) << table;
            EXPECT_NEAR (store.getBuiltInTable (table).getSample (m, 0, 192), -1.0f, 1e-5f) << table;
        }

    const auto& strings = store.getBuiltInTable (5);
    EXPECT_NEAR (harmonic (strings, 0, 0, 1), 1.0, 1e-4);
    EXPECT_NEAR (harmonic (strings, 0, 0, 2), 0.5, 1e-4);
    EXPECT_NEAR (harmonic (strings, 0, 0, 3), 0.0, 1e-4);
    // Harmonic 3 is absent from the first frame, yet harmonic 64 is present in the last, so the
    // spectrum widens along the table.
    EXPECT_GT (std::abs (harmonic (strings, 0, 31, 64)), 1e-3);

    const auto& growl = store.getBuiltInTable (6);
    // 1 / 9 is 1 / 3 squared, and the 0.0625 checked for harmonic 2 in the last frame is 1 / 16.
    EXPECT_NEAR (harmonic (growl, 0, 0, 3), 1.0 / 9.0, 1e-4);
    EXPECT_NEAR (harmonic (growl, 0, 31, 1), 1.0, 1e-4);
    EXPECT_NEAR (harmonic (growl, 0, 31, 2), 0.0625, 1e-4);

    const auto& vowel = store.getBuiltInTable (2);
    // The fundamental is nearly silent in this frame while harmonic 6 is strong, so a plain
    // falling series would fail here.
    EXPECT_LT (std::abs (harmonic (vowel, 0, 0, 1)), 1e-3);
    EXPECT_NEAR (harmonic (vowel, 0, 0, 6), 0.297, 2e-3);

    // Mip levels drop harmonics: level 3 keeps 8.
    const auto& digital = store.getBuiltInTable (0);
    // Harmonic n has amplitude 1 / n in this frame. At level 3 harmonic 20 is gone, while harmonic
    // 8, the last one kept, has its full 1 / 8.
    EXPECT_NEAR (harmonic (digital, 0, 31, 20), 1.0 / 20.0, 1e-4);
    EXPECT_NEAR (harmonic (digital, 3, 31, 20), 0.0, 1e-4);
    EXPECT_NEAR (harmonic (digital, 3, 31, 8), 1.0 / 8.0, 1e-4);

    const auto& bell = store.getBuiltInTable (3);
    // The first and last levels of this table must match sample for sample, so dropping harmonics
    // changes nothing here.
    for (int f = 0; f < 32; ++f)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (bell.getSample (0, f, i), bell.getSample (3, f, i));
}

TEST (DspWavetableStore, MipLevelChoice)
{
    // The level rises with the table samples passed per output sample: 440 * 256 / 44100 is about
    // 2.55 and gives 2, a 2048-sample frame makes it about 20.4 and gives 3, and 100 Hz makes it
    // about 0.58 and gives 0. NaN ends at the last level, which is still a valid index.
    EXPECT_EQ (WavetableData::getMipLevel (440.0f, 44100.0, 256), 2);
    EXPECT_EQ (WavetableData::getMipLevel (440.0f, 44100.0, 2048), 3);
    EXPECT_EQ (WavetableData::getMipLevel (100.0f, 44100.0, 256), 0);
    EXPECT_EQ (WavetableData::getMipLevel (std::numeric_limits<float>::quiet_NaN(), 44100.0, 256), 3);
}

TEST (DspWavetableStore, CustomTablesAreNumberedByArrival)
{
    auto& store = WavetableData::getInstance();
    // Other tests may have added tables to the shared store, so the expected indices are counted
    // from this number.
    const int before = store.getNumTables();
    EXPECT_EQ (store.getCustomTable (before), nullptr);
    EXPECT_EQ (store.getTableName (before), "Digital");
    // Index 7 is a built-in table, which getCustomTable does not return.
    EXPECT_EQ (store.getCustomTable (7), nullptr);

    DynamicTable a;
    a.name = "First";
    a.allocate();
    DynamicTable b;
    b.name = "Second";
    b.frameSize = 128;
    b.numFrames = 3;
    b.allocate();

    const int ia = store.addCustomTable (std::move (a));
    const int ib = store.addCustomTable (std::move (b));
    EXPECT_EQ (ia, before);
    EXPECT_EQ (ib, before + 1);
    EXPECT_EQ (store.getNumTables(), before + 2);
    EXPECT_EQ (store.getTableName (ib), "Second");
    ASSERT_NE (store.getCustomTable (ib), nullptr);
    // Four levels of 3 frames with 128 samples each, 1536 in all.
    EXPECT_EQ (store.getCustomTable (ib)->data.size(), 4u * 3u * 128u);
}

TEST (DspWavetableStore, ReadersNeverSeeAHalfBuiltTable)
{
    auto& store = WavetableData::getInstance();
    const int first = store.getNumTables();
    std::atomic<bool> done { false };
    // The reader thread counts its failures here, and the main thread checks the total once the
    // thread has ended.
    std::atomic<int> bad { 0 };

    std::thread reader ([&] {
        Oscillator o;
        o.setWaveform (Oscillator::Wavetable);
        o.setFrequency (300.0f);
        while (! done.load())
        {
            // The count is read first: each index below it must already lead to a finished table,
            // even while the other thread keeps adding.
            const int n = store.getNumTables();
            for (int i = first; i < n; ++i)
            {
                const auto* t = store.getCustomTable (i);
                // A table with k frames is filled with the value k, so a wrong data size or a
                // first sample that differs from numFrames reveals a table seen before it was
                // complete.
                if (t == nullptr || t->data.size() != 4u * static_cast<size_t> (t->numFrames) * static_cast<size_t> (t->frameSize)
                    || t->getSample (0, 0, 0) != static_cast<float> (t->numFrames))
                    ++bad;
                o.setWavetableIndex (i);
                if (! std::isfinite (o.process()))
                    ++bad;
            }
        }
    });

    for (int k = 1; k <= 100; ++k)
    {
        DynamicTable t;
        t.frameSize = 64;
        t.numFrames = k;
        t.allocate();
        // The data must be in place before addCustomTable, because the reader may pick the table
        // up as soon as the count rises.
        std::fill (t.data.begin(), t.data.end(), static_cast<float> (k));
        store.addCustomTable (std::move (t));
    }
    // The flag ends the reader's loop; join must come before bad is read, or a late failure could
    // be missed.
    done = true;
    reader.join();
    EXPECT_EQ (bad.load(), 0);
    EXPECT_EQ (store.getNumTables(), first + 100);
}

TEST (DspWavetableLoader, FrameSizeFromTheFileLength)
{
    struct Case
    {
        int length;
        int frameSize;
        int frames;
        const char* error;
    };
    // 614400 samples would be 300 frames of 2048, above the 256 seen as the maximum, so 4096 is
    // used and gives 150. 1052672 is too long even for that, at 257 frames, so it stays at 2048
    // and is cut to 256 frames. From 3000 samples one frame of 2048 is kept and the other 952 are
    // dropped. 63 samples give a different error from 64.
    const Case cases[] = {
        { 65536, 2048, 32, nullptr },
        { 256, 256, 1, nullptr },
        { 512, 256, 2, nullptr },
        { 153600, 2048, 75, nullptr },
        { 614400, 4096, 150, nullptr },
        { 3000, 2048, 1, nullptr },
        { 1052672, 2048, 256, nullptr },
        { 64, 0, 0, "Could not detect valid wavetable frames." },
        { 100, 0, 0, "Could not detect valid wavetable frames." },
        { 128, 0, 0, "Could not detect valid wavetable frames." },
        { 63, 0, 0, "WAV file too short for a wavetable." },
    };

    TempDir tmp;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        // The ramp gives neighbouring samples different values, so a frame cut at the wrong offset
        // shows up in the check of the last frame.
        auto file = writeWav (tmp.dir, "len" + juce::String (c.length) + ".wav", c.length, 1,
                              [] (int, int i) { return static_cast<float> (i % 1000) / 1000.0f; });
        DynamicTable table;
        // A marker text: a successful load must leave the error string as it was.
        juce::String error = "unchanged";
        const bool ok = WavetableLoader::loadFromWav (file, table, error);
        if (c.error == nullptr)
        {
            ASSERT_TRUE (ok) << error;
            EXPECT_EQ (error, "unchanged");
            EXPECT_EQ (table.frameSize, c.frameSize);
            EXPECT_EQ (table.numFrames, c.frames);
            EXPECT_EQ (table.name, "len" + juce::String (c.length));
            // Level 0 is the file, frame by frame.
            const int last = c.frames - 1;
            // For 512 samples the last frame is 1, so entry 5 is file sample 261 and has to be
            // 0.261.
            EXPECT_FLOAT_EQ (table.getSample (0, last, 5), static_cast<float> ((last * c.frameSize + 5) % 1000) / 1000.0f);
        }
        else
        {
            EXPECT_FALSE (ok);
            EXPECT_EQ (error, c.error);
            // A failed load must not leave a half-changed table behind; 256 is the frame size a
            // new DynamicTable starts with.
            EXPECT_EQ (table.frameSize, 256); // untouched
            EXPECT_TRUE (table.data.empty());
        }
    }
}

TEST (DspWavetableLoader, UnreadableFilesAndStereo)
{
    TempDir tmp;
    DynamicTable table;
    juce::String error;
    EXPECT_FALSE (WavetableLoader::loadFromWav (tmp.dir.getChildFile ("missing.wav"), table, error));
    EXPECT_EQ (error, "Could not read WAV file.");

    auto text = tmp.dir.getChildFile ("text.wav");
    text.replaceWithText ("this is not a sound file at all, just some words to fill the bytes");
    // Cleared so that the message left by the missing file cannot satisfy the next check.
    error = {};
    EXPECT_FALSE (WavetableLoader::loadFromWav (text, table, error));
    EXPECT_EQ (error, "Could not read WAV file.");

    // The channels differ on purpose: taking the left one gives 0.25, while averaging both would
    // give -0.25.
    auto stereo = writeWav (tmp.dir, "Pad Sweep.wav", 512, 2, [] (int c, int) { return c == 0 ? 0.25f : -0.75f; });
    ASSERT_TRUE (WavetableLoader::loadFromWav (stereo, table, error));
    EXPECT_EQ (table.name, "Pad Sweep");
    // 512 samples make two frames of 256, so this reads from the second frame.
    EXPECT_FLOAT_EQ (table.getSample (0, 1, 100), 0.25f);
}

TEST (DspWavetableLoader, MipLevelsRemoveHighHarmonics)
{
    DynamicTable t;
    t.frameSize = 2048;
    t.numFrames = 2;
    t.allocate();
    for (int i = 0; i < 2048; ++i)
    {
        // A constant frame checks that the filtering keeps the part at 0 Hz at each level.
        t.getFrame (0, 0)[i] = 0.4f; // DC
        t.getFrame (0, 1)[i] = std::sin (2.0f * 3.1415927f * 300.0f * static_cast<float> (i) / 2048.0f);
    }
    // Derives the lower-bandwidth levels from level 0, so that level has to be filled first.
    WavetableLoader::generateMipLevels (t);

    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 2048; i += 97)
            ASSERT_NEAR (t.getSample (m, 0, i), 0.4f, 1e-4f) << m;

    // Harmonic 300 falls between two limits: level 1 still has to keep it whole, while levels 2
    // and 3 have to remove it.
    EXPECT_NEAR (harmonicOf (t.getFrame (1, 1), 2048, 300), 1.0, 1e-3);
    EXPECT_NEAR (harmonicOf (t.getFrame (2, 1), 2048, 300), 0.0, 1e-3);
    EXPECT_NEAR (harmonicOf (t.getFrame (3, 1), 2048, 300), 0.0, 1e-3);
    // Level 0 is the source and must come out of the generation unchanged.
    EXPECT_NEAR (harmonicOf (t.getFrame (0, 1), 2048, 300), 1.0, 1e-3);
}
