// Lengths of audio files and trimmed copies, at each file's own sample rate.
#include "EditingTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvi::test;

namespace
{
// Writes short WAV files at several sample rates and checks the lengths the engine reports and the
// pieces it cuts from them. The engine works in the fixture's temporary folder, and that folder is
// declared first so it is destroyed after the engine. A separate reader opens the results, so
// samples are compared without relying on the engine's own view of a file. Failures are expected
// as plain values: a length of zero or an empty File.
struct TrimFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    // Picks the format with a manager of its own and hands the reader to the caller; the result is
    // null when no basic format can open the file.
    std::unique_ptr<juce::AudioFormatReader> read (const juce::File& f)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (f));
    }
};
} // namespace

TEST_F (TrimFixture, LengthsFollowEachFilesOwnRate)
{
    struct Case
    {
        double rate, seconds;
    };
    for (auto c : { Case { 44100, 1.0 }, Case { 48000, 0.5 }, Case { 22050, 2.0 } })
    {
        const auto f = tmp.dir.getChildFile ("tone" + juce::String ((int) c.rate) + ".wav");
        ASSERT_TRUE (writeSineWav (f, c.rate, c.seconds));
        // Rounded because the product is a double that could fall just under the whole number and
        // lose a sample when truncated; 22050 Hz for 2 s gives 44100.
        const int n = (int) std::lround (c.rate * c.seconds);
        EXPECT_NEAR (engine->getAudioLengthInSeconds (f), c.seconds, 1e-6) << c.rate;
        EXPECT_EQ (engine->getAudioLengthInSamples (f), n) << c.rate;
        EXPECT_FLOAT_EQ (engine->getTrimLength (f), (float) n) << "a whole-file trim at " << c.rate;
    }
}

TEST_F (TrimFixture, UnreadableFilesHaveNoLength)
{
    const auto missing = tmp.dir.getChildFile ("missing.wav");
    const auto junk = tmp.dir.getChildFile ("junk.wav");
    ASSERT_TRUE (junk.replaceWithText ("not audio"));
    // One path has no file and the other holds text under a .wav name, so the suffix alone must
    // not yield a length.
    for (auto& f : { missing, junk })
    {
        EXPECT_EQ (engine->getAudioLengthInSeconds (f), 0.0f) << f.getFileName();
        EXPECT_EQ (engine->getAudioLengthInSamples (f), 0) << f.getFileName();
        EXPECT_EQ (engine->getTrimLength (f), 0.0f) << f.getFileName();
    }
}

TEST_F (TrimFixture, TrimCopiesTheRangeAndStopsAtTheEnd)
{
    const auto src = tmp.dir.getChildFile ("src.wav");
    ASSERT_TRUE (writeSineWav (src, 48000, 1.0));
    auto srcReader = read (src);
    const auto dest = tmp.dir.getChildFile ("out/nested");

    const auto a = engine->trimClip (1000, 4800, src, dest);
    ASSERT_TRUE (a.existsAsFile()) << "the folder is made when missing";
    EXPECT_EQ (a.getFileName(), "trimmed_src.wav");
    auto ra = read (a);
    ASSERT_NE (ra, nullptr);
    EXPECT_EQ (ra->lengthInSamples, 4800);
    EXPECT_EQ (ra->sampleRate, 48000.0);
    EXPECT_EQ (ra->numChannels, 1u);
    juce::AudioBuffer<float> got (1, 4800), want (1, 4800);
    ra->read (&got, 0, 4800, 0, true, false);
    // Reads the source from sample 1000, so sample i of the copy is compared with sample 1000 + i
    // of the original.
    srcReader->read (&want, 0, 4800, 1000, true, false);
    for (int i = 0; i < 4800; i += 97)
        ASSERT_FLOAT_EQ (got.getSample (0, i), want.getSample (0, i)) << i;

    // 47000 + 10000 runs past the 48000 samples of the source, which leaves 1000 to copy.
    const auto b = engine->trimClip (47000, 10000, src, dest);
    ASSERT_TRUE (b.existsAsFile());
    EXPECT_NE (b, a) << "a taken name gets a number";
    EXPECT_EQ (read (b)->lengthInSamples, 1000) << "shortened to the file's end";
}

TEST_F (TrimFixture, BadTrimsAnswerAnEmptyFile)
{
    const auto src = tmp.dir.getChildFile ("src.wav");
    ASSERT_TRUE (writeSineWav (src, 44100, 0.1));
    const auto junk = tmp.dir.getChildFile ("junk.wav");
    ASSERT_TRUE (junk.replaceWithText ("not audio"));
    const auto dest = tmp.dir.getChildFile ("out");
    const auto blocker = tmp.dir.getChildFile ("plain-file");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    struct Case
    {
        const char* what;
        int start, count;
        juce::File source, folder;
    };
    // The source has 44100 * 0.1 = 4410 samples, numbered 0 to 4409, so a start of 4410 is the
    // first that has nothing to copy.
    const std::vector<Case> cases {
        { "missing source", 0, 10, tmp.dir.getChildFile ("none.wav"), dest },
        { "not audio", 0, 10, junk, dest },
        { "negative start", -1, 10, src, dest },
        { "zero count", 0, 0, src, dest },
        { "negative count", 0, -5, src, dest },
        { "start at the end", 4410, 10, src, dest },
        { "start past the end", 100000, 10, src, dest },
        { "folder is a file", 0, 10, src, blocker.getChildFile ("sub") },
    };
    for (auto& c : cases)
        EXPECT_EQ (engine->trimClip (c.start, c.count, c.source, c.folder), juce::File()) << c.what;
    EXPECT_EQ (dest.getNumberOfChildFiles (juce::File::findFiles), 0) << "no partial file left behind";
}
