// Audio takes through the engine's methods on the null device's two inputs:
// the start in a folder, the refusal of a folder that can't be written, the
// takes' document, the live peaks and the input's channel count.
#include "EngineTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::test;
using json = nlohmann::ordered_json;

namespace
{
// Records from a null device that the test drives by hand, one block at a time, so no sound
// hardware or real-time clock sets the pace. SetUp opens a session, adds an audio track, gives it
// the first listed input and arms it; the order matters because the input and the arming need the
// track's id. feedBlocks() then supplies the signal once a test has started a recording. Results
// are read back as JSON documents and compared with the clip and the file on disk.
struct EngineAudioRecording : ::testing::Test, NullEngineFixture
{
    EngineAudioRecording() : NullEngineFixture (2, 2) {}

    std::string track;

    // A failed assertion here keeps the test body from running, so the tests can rely on an armed
    // track with an input.
    void SetUp() override
    {
        ASSERT_TRUE (engine->newSession());
        ASSERT_TRUE (engine->newAudioTrack());
        track = daw::getAudioTracks (edit()).getLast()->itemID.toString().toStdString();
        const auto inputs = json::parse (engine->getAvailableInputs());
        ASSERT_FALSE (inputs.empty());
        stereoInput = inputs[0]["name"].get<std::string>();
        stereoChannels = inputs[0]["channelCount"].get<int>();
        engine->setInputForTrack (track.c_str(), stereoInput.c_str());
        ASSERT_TRUE (engine->armTrack (track.c_str()));
    }

    // Both values come from the engine's list of inputs, so the tests compare against the reported
    // channel count rather than a fixed two.
    std::string stereoInput;
    int stereoChannels = 0;

    // Runs n blocks synchronously on the calling thread. The channels get opposite signs, so
    // swapped channels would show. The assertion leaves just this helper, and the calling test
    // goes on.
    void feedBlocks (int n, float value)
    {
        auto* dev = engine->getDeviceManager()->getNullDevice();
        ASSERT_NE (dev, nullptr);
        juce::AudioBuffer<float> in (2, blockSize()), out (2, blockSize());
        for (int i = 0; i < n; ++i)
        {
            in.clear();
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (in.getWritePointer (c), c == 0 ? value : -value, blockSize());
            out.clear();
            dev->processBlock (&in, out);
        }
    }
};
} // namespace

TEST_F (EngineAudioRecording, TheInputDocumentTellsTheInputsOwnChannelCount)
{
    const auto doc = json::parse (engine->getInputForTrack (track.c_str()));
    ASSERT_TRUE (doc["waveInput"].is_object());
    EXPECT_EQ (doc["waveInput"]["channels"], stereoChannels);
}

TEST_F (EngineAudioRecording, ATakeInTheFolderBecomesAClipAndIsListedWithItsFile)
{
    const auto folder = tmp.dir.getChildFile ("My Song").getChildFile ("Recordings");
    ASSERT_TRUE (engine->startRecordingInFolder (folder.getFullPathName().toRawUTF8()));
    EXPECT_TRUE (engine->isPlaying());
    feedBlocks (20, 0.25f);

    // While it records, the live peaks come from the take itself.
    // The take's writer has them once it has flushed, in its own time.
    json peaks;
    // Polls at 10 ms intervals for at most 30 s and leaves as soon as the first channel has a
    // peak. On a timeout the assertion below prints the last document received.
    for (const auto until = juce::Time::getMillisecondCounter() + 30000; juce::Time::getMillisecondCounter() < until;)
    {
        peaks = json::parse (engine->getRecordingPeaks (track.c_str(), 0));
        if (peaks.contains ("peaks") && ! peaks["peaks"][0].empty())
            break;
        juce::Thread::sleep (10);
    }
    ASSERT_TRUE (peaks.contains ("peaks")) << peaks.dump();
    EXPECT_EQ (peaks["channels"], stereoChannels);
    EXPECT_NEAR (peaks["start_time"].get<double>(), 0.0, 1e-9);
    ASSERT_FALSE (peaks["peaks"][0].empty());
    // The input is a constant 0.25, so the first peak has that value however many samples it
    // covers.
    EXPECT_NEAR (peaks["peaks"][0][0].get<double>(), 0.25, 1e-4);
    EXPECT_EQ (json::parse (engine->getRecordingPeaks ("424242", 0)), json::object());

    engine->stop();
    const auto takes = json::parse (engine->getLastRecordingTakes());
    ASSERT_EQ (takes.size(), 1u) << takes.dump();
    EXPECT_EQ (takes[0]["track_id"], track);
    EXPECT_EQ (takes[0]["kind"], "audio");
    EXPECT_EQ (takes[0]["dropped_frames"], 0);
    EXPECT_EQ (takes[0]["problem"], "");
    const juce::File file (takes[0]["file"].get<std::string>());
    EXPECT_EQ (file.getParentDirectory(), folder);
    EXPECT_TRUE (file.existsAsFile());

    auto* t = daw::findTrackForID (edit(), daw::EditItemID::fromString (juce::String (track)));
    auto* audio = dynamic_cast<daw::AudioTrack*> (t);
    ASSERT_NE (audio, nullptr);
    ASSERT_EQ (audio->getClips().size(), 1);
    // Ties the listed take to the edit: its clip id must be that of the one clip on the track.
    EXPECT_EQ (audio->getClips()[0]->itemID.toString().toStdString(), takes[0]["clip_id"].get<std::string>());
    EXPECT_EQ (json::parse (engine->getRecordingPeaks (track.c_str(), 0)), json::object()) << "no take runs now";
}

TEST_F (EngineAudioRecording, AFolderThatCannotBeWrittenOrIsNoPathRefusesTheStart)
{
    const auto plain = tmp.dir.getChildFile ("plain");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    // Three refusals: a folder below a plain file, a relative path and an empty one. Null is tried
    // separately below because a std::string can't be built from it.
    for (const std::string bad : { plain.getChildFile ("Recordings").getFullPathName().toStdString(), std::string ("relative/Recordings"), std::string() })
    {
        SCOPED_TRACE (bad);
        EXPECT_FALSE (engine->startRecordingInFolder (bad.c_str()));
        EXPECT_FALSE (engine->isPlaying());
    }
    EXPECT_FALSE (engine->startRecordingInFolder (nullptr));
    // Blocks run after the refusals, so a transport that had started despite the false answer
    // would have moved the time off zero.
    feedBlocks (4, 0.5f);
    EXPECT_EQ (engine->currentTime(), 0.0f);
}
