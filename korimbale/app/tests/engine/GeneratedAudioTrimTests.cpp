// Generated audio trimmed to the wanted length on the real engine: WAV and
// MP3 sources written by the test, read as the tracks play them.
#include "EngineBindings.h"
#include "Utils/Json.h"
#include "ViewModels/GeneratedAudioFiles.h"
#include "daw/model/SndfileAudioFormat.h"
#include "support/EncodedAudio.h"
#include "tests/unit/EditingTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <limits>

using namespace korimbale;

namespace
{
// Members are destroyed in reverse order, so the bridge goes before the data home, and the folder
// that holds their files goes last.
struct GeneratedAudioTrim : ::testing::Test
{
    zorvi::test::TempFolder tmp;
    std::unique_ptr<zorvi::test::PrivateDataHome> home;
    std::shared_ptr<ZorviEngineBindings> bridge;
    juce::File temporary;

    void SetUp() override
    {
        home = std::make_unique<zorvi::test::PrivateDataHome> (tmp.dir.getChildFile ("data"));
        bridge = zorvi::bridge::makeEngineBindings (zorvi::test::nullDeviceOptions (tmp.dir));
        ASSERT_NE (bridge, nullptr);
        // A folder apart from the sources, so that whatever appears in it was written by a trim.
        temporary = tmp.dir.getChildFile ("temporary");
        ASSERT_TRUE (temporary.createDirectory());
    }

    /** Every sample of a file as the engine's readers give it. */
    static juce::AudioBuffer<float> samplesOf (const juce::File& file, double& rate)
    {
        juce::AudioFormatManager formats;
        daw::registerAudioFileFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        // An ASSERT cannot be used in a function that returns a value, so the null reader is
        // handled by hand: the failure is recorded, the buffer comes back empty and the rate keeps
        // the caller's value.
        EXPECT_NE (reader, nullptr) << file.getFullPathName();
        if (reader == nullptr)
            return {};
        rate = reader->sampleRate;
        juce::AudioBuffer<float> all ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&all, 0, (int) reader->lengthInSamples, 0, true, true);
        return all;
    }
};
} // namespace

// Each source lasts 3 s, longer than both wanted lengths, so every pass really cuts. The two
// differ in rate, channel count and encoding.
TEST_F (GeneratedAudioTrim, WavAndMp3AreCutExactlyToTheSampleAndTheSourceStays)
{
    const struct
    {
        const char* name;
        const char* muxer;
        const char* encoder;
        int rate;
        int channels;
    } sources[] = {
        { "take.wav", "wav", "pcm_s16le", 44100, 2 },
        { "take.mp3", "mp3", "libmp3lame", 48000, 1 },
    };
    for (const auto& s : sources)
    {
        SCOPED_TRACE (s.name);
        const auto source = tmp.dir.getChildFile (s.name);
        ASSERT_EQ (test::encodeSine (source, s.muxer, s.encoder, s.rate, s.channels, 3.0), "");
        const auto sourceSize = source.getSize();
        double sourceRate = 0.0;
        const auto original = samplesOf (source, sourceRate);
        ASSERT_EQ (sourceRate, s.rate);

        for (const double seconds : { 1.25, 2.0 })
        {
            const auto trimmed = generatedAudio::trimAudioFile (*bridge, source, seconds, temporary);
            // The message is built only when the assertion fails, which is when the variant holds
            // the reason as a string.
            ASSERT_TRUE (std::holds_alternative<juce::File> (trimmed)) << std::get<std::string> (trimmed);
            const auto file = std::get<juce::File> (trimmed);
            // The name comes from the source's stem, so take.wav and take.mp3 both give
            // take_trimmed.wav and each later trim has to replace the file before it.
            EXPECT_EQ (file, temporary.getChildFile (juce::File (s.name).getFileNameWithoutExtension() + "_trimmed.wav"));
            double rate = 0.0;
            const auto cut = samplesOf (file, rate);
            EXPECT_EQ (rate, s.rate);
            ASSERT_EQ (cut.getNumChannels(), s.channels);
            // For example 1.25 s is 55125 frames at 44100 Hz and 60000 at 48000 Hz. This and the
            // channel check are fatal because the loop below indexes both buffers by these sizes.
            ASSERT_EQ (cut.getNumSamples(), (int) std::llround (seconds * s.rate)) << "a second trim replaces the first";
            float largest = 0.0f;
            for (int c = 0; c < s.channels; ++c)
                for (int i = 0; i < cut.getNumSamples(); ++i)
                    largest = std::max (largest, std::abs (cut.getSample (c, i) - original.getSample (c, i)));
            // The cut is compared with the decoded source, not with an ideal sine, so MP3's own
            // loss plays no part. A shift by one frame or any rounding on writing would show.
            EXPECT_EQ (largest, 0.0f) << "the very samples the tracks play";
        }
        EXPECT_EQ (source.getSize(), sourceSize);
        // Only names that start with a dot are looked for, since the finished WAV rightly stays in
        // this folder.
        EXPECT_TRUE (temporary.findChildFiles (juce::File::findFiles, false, ".*").isEmpty()) << "no part file is left";
    }
}

TEST_F (GeneratedAudioTrim, AFileNoLongerThanWantedIsUsedAsItIsAndFailuresLeaveNothing)
{
    const auto source = tmp.dir.getChildFile ("short.wav");
    ASSERT_EQ (test::encodeSine (source, "wav", "pcm_s16le", 44100, 1, 1.0), "");
    // The source is exactly 1 s long, so 1.0 tests the boundary and 45.0 a length far past the
    // end. Both must give back the source itself, not a copy.
    for (const double seconds : { 1.0, 45.0 })
    {
        const auto kept = generatedAudio::trimAudioFile (*bridge, source, seconds, temporary);
        ASSERT_TRUE (std::holds_alternative<juce::File> (kept));
        EXPECT_EQ (std::get<juce::File> (kept), source);
    }

    const auto notAudio = tmp.dir.getChildFile ("page.mp3");
    ASSERT_TRUE (notAudio.replaceWithText ("<html>not found</html>"));
    const auto refused = generatedAudio::trimAudioFile (*bridge, notAudio, 0.5, temporary);
    ASSERT_TRUE (std::holds_alternative<std::string> (refused));
    EXPECT_NE (std::get<std::string> (refused).find ("cannot read page.mp3 as audio"), std::string::npos) << std::get<std::string> (refused);

    const auto missing = generatedAudio::trimAudioFile (*bridge, tmp.dir.getChildFile ("gone.wav"), 0.5, temporary);
    ASSERT_TRUE (std::holds_alternative<std::string> (missing));
    // The folder is shared by the whole test, so an empty one shows that neither the two kept
    // takes nor the two failures wrote to it.
    EXPECT_TRUE (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*") == 0);
}

TEST_F (GeneratedAudioTrim, ALengthNoFrameCountHoldsIsRefusedWithItsReasonAndWritesNothing)
{
    const auto source = tmp.dir.getChildFile ("take.wav");
    ASSERT_EQ (test::encodeSine (source, "wav", "pcm_s16le", 44100, 1, 2.0), "");
    // At 44100 Hz, 1e308 s overflows a double to infinity, 1e15 s is about 4.4e19 frames, beyond a
    // signed 64-bit count, and 1e-9 s is far below one frame. Infinity, NaN and negative lengths
    // share a reason of their own.
    const struct
    {
        double seconds;
        const char* reason;
    } rows[] = {
        { 1.0e308, "more than a file can hold" },
        { 1.0e15, "more than a file can hold" },
        { 1.0e-9, "less than one sample" },
        { std::numeric_limits<double>::infinity(), "No length to trim to" },
        { std::numeric_limits<double>::quiet_NaN(), "No length to trim to" },
        { -1.0, "No length to trim to" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.seconds);
        const auto target = temporary.getChildFile ("cut.wav");
        // Asks the bridge directly, with a target named here. No answer or one that does not parse
        // becomes an empty value, which fails the check for "error" below instead of throwing.
        const auto answer = json::parse (bridge->trimAudioFileToWav (source.getFullPathName().toStdString(), target.getFullPathName().toStdString(), row.seconds)
                                             .value_or (""))
                                .value_or (json::Json());
        ASSERT_TRUE (answer.contains ("error")) << answer.dump();
        EXPECT_NE (answer["error"].get<std::string>().find (row.reason), std::string::npos) << answer.dump();
        EXPECT_FALSE (target.exists());
        EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "no part file either";

        // The same length through the helper, which picks its own target: the refusal has to come
        // back as the string alternative, not as a file.
        const auto trimmed = generatedAudio::trimAudioFile (*bridge, source, row.seconds, temporary);
        EXPECT_TRUE (std::holds_alternative<std::string> (trimmed)) << "the flows keep the untrimmed take";
    }
}
