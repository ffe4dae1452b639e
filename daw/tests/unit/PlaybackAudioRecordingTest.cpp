// Audio takes: the null device's inputs, driven block by block, recorded
// through the take's ring and writer into WAV files that become clips.
#include "LatentTestPlugin.h"
#include "PlaybackTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/playback/AudioTakeRecorder.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/rt/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace daw;
using namespace daw::test;
using daw::test::delayElement;
using daw::test::TestDelayPlugin;
using daw::testing::AllocationCounter;

namespace
{

// Frame n of the input, channel c: a ramp that tells each frame apart.
float inputSample (int c, juce::int64 n)
{
    // Frame 25,000 gives 0.25 on channel 0 and -0.25 on channel 1, so swapped channels show up as
    // well as shifted frames. The ramp repeats after 100,000 frames, and a shift by exactly that
    // much would go unseen.
    return (c == 0 ? 1.0f : -1.0f) * (float) (n % 100000) / 100000.0f;
}

// The reader takes over the released stream, and the final true has the stream deleted if no
// reader can be made. The result is null when the file is no WAV, so callers check it first.
std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (f.createInputStream().release(), true));
}

// Sets up an edit with one track armed for the stereo input of a null device. No device thread
// runs: time moves on only when a test hands over a block, so frame counts are exact.
struct AudioRecording : ::testing::Test
{
    TempFolder tmp;
    Engine engine { "AudioRecordingTest" };
    std::shared_ptr<DeviceManager> devices;
    std::unique_ptr<Edit> edit;
    AudioTrack::Ptr track;
    // Borrowed from the playback context and used only in SetUp. A test that rebuilds playback
    // shouldn't rely on it afterwards.
    WaveInputDeviceInstance* input = nullptr;
    double rate = 0;
    int block = 0;
    // runBlocks moves this on and the ramp is computed from it. Setting it to 0 just before
    // recording makes frame n of the input equal inputSample (c, n).
    juce::int64 fed = 0; // input frames handed to the device so far

    void SetUp() override
    {
        // Leaves out hardware and MIDI devices, so the result doesn't depend on the machine that
        // runs the tests.
        DeviceManager::Options o;
        o.useHardwareDeviceTypes = false;
        o.useNullDevice = true;
        o.scanMidiDevices = false;
        devices = std::make_shared<DeviceManager> (o);
        devices->initialise (2, 2);
        auto& adm = devices->getAudioDeviceManager();
        auto setup = adm.getAudioDeviceSetup();
        // With the default choice switched off, the two channels set below are the ones opened.
        setup.useDefaultInputChannels = false;
        setup.inputChannels.clear();
        setup.inputChannels.setRange (0, 2, true);
        // setAudioDeviceSetup returns an error text, and empty means success.
        ASSERT_TRUE (adm.setAudioDeviceSetup (setup, true).isEmpty());
        // Lets pending messages run before the wave inputs are counted.
        pumpMessagesFor (20);
        ASSERT_GE (devices->getNumWaveInDevices(), 1);
        // Done before the edit gets its playback context, so that the one input instance covers
        // both channels. The check of getDeviceChannels below relies on it.
        devices->getWaveInDevice (0)->setStereoPair (true);
        engine.setDeviceManager (devices);
        // Rate and block size are taken from the device and not assumed, so expected lengths are
        // written in terms of them.
        rate = devices->getSampleRate();
        block = devices->getBlockSize();
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
        track = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
        track->setName ("Vocal");

        auto& transport = getTransport (*edit);
        // The context has to exist before its inputs can be looked up.
        transport.ensureContextAllocated();
        input = dynamic_cast<WaveInputDeviceInstance*> (transport.getCurrentPlaybackContext()->getInputFor (devices->getWaveInDevice (0)));
        ASSERT_NE (input, nullptr);
        ASSERT_EQ (input->getDeviceChannels(), (std::vector<int> { 0, 1 }));
        // The input needs a target track before it can be armed for that track.
        ASSERT_TRUE (input->setTarget (track->itemID, true, nullptr).wasOk());
        input->setRecordingEnabled (track->itemID, true);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when an assertion ended SetUp early, hence the null
        // checks. The transport stops first, then the edit goes, and the devices close last, so
        // nothing plays into a closed device.
        if (edit != nullptr)
            getTransport (*edit).stop();
        edit.reset();
        if (devices != nullptr)
            devices->closeDevices();
        pumpMessagesFor (10);
    }

    // Runs n blocks of the device with the ramp on its two inputs.
    void runBlocks (int n)
    {
        juce::AudioBuffer<float> in (2, block), out (2, block);
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < block; ++k)
                    in.setSample (c, k, inputSample (c, fed + k));
            fed += block;
            out.clear();
            // A failed assertion leaves only this helper, not the test that called it, so later
            // checks may fail as a result.
            ASSERT_TRUE (devices->getNullDevice()->processBlock (&in, out));
        }
    }

    std::vector<juce::File> wavsIn (const juce::File& folder) const
    {
        auto found = folder.findChildFiles (juce::File::findFiles, false, "*.wav");
        std::vector<juce::File> r (found.begin(), found.end());
        // The order in which a folder is listed isn't fixed, so the files are sorted by path.
        std::sort (r.begin(), r.end());
        return r;
    }
};

TEST_F (AudioRecording, AnArmedInputBecomesAWaveClipAtTheRecordStartHoldingEveryFrame)
{
    const auto folder = tmp.file ("Recordings"); // made by the take
    auto& transport = getTransport (*edit);
    transport.setRecordingFolder (folder);
    transport.setPosition (TimePosition::fromSeconds (1.0));
    runBlocks (2); // the seek is taken
    // The two blocks above have used up part of the ramp. Starting again makes frame 0 of the file
    // frame 0 of the ramp.
    fed = 0;
    ASSERT_TRUE (transport.record().wasOk());
    runBlocks (40);
    transport.stop();

    auto* ctx = transport.getCurrentPlaybackContext();
    ASSERT_EQ (ctx->getLastTakes().size(), 1u);
    const auto& take = ctx->getLastTakes()[0];
    EXPECT_TRUE (take.isAudio);
    EXPECT_EQ (take.track, track->itemID);
    EXPECT_EQ (take.droppedFrames, 0);
    EXPECT_TRUE (take.problem.isEmpty()) << take.problem;
    EXPECT_EQ (take.file.getParentDirectory(), folder);
    EXPECT_EQ (take.file.getFileName(), juce::String ("Vocal Take.wav"));

    auto reader = openWav (take.file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, rate);
    // The file has to hold the 40 blocks exactly, with nothing missing at the start or lost in the
    // ring at the stop.
    ASSERT_EQ (reader->lengthInSamples, 40 * block);
    juce::AudioBuffer<float> got (2, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    // The frames chosen lie where errors tend to show: both sides of the first block boundary, the
    // middle of a later block, and the very last frame. The values are compared exactly, so the
    // file must keep the floats without rounding them to integers.
    for (int c = 0; c < 2; ++c)
        for (int n : { 0, 1, block - 1, block, 17 * block + 5, 40 * block - 1 })
            EXPECT_EQ (got.getSample (c, n), inputSample (c, n)) << "channel " << c << " frame " << n;

    auto clips = track->getClips();
    ASSERT_EQ (clips.size(), 1);
    auto* clip = dynamic_cast<WaveAudioClip*> (clips[0].get());
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->itemID, take.clip);
    // The start may be off by one frame at most, since 1.0 s need not fall exactly on a frame the
    // transport uses.
    EXPECT_NEAR (clip->getPosition().getStart().inSeconds(), 1.0, 1.0 / rate) << "the null device reports no latency";
    EXPECT_NEAR (clip->getPosition().getLength().inSeconds(), 40.0 * block / rate, 1e-9);
    EXPECT_EQ (clip->getCurrentSourceFile(), take.file);
}

TEST_F (AudioRecording, TheCountInIsNotRecordedAndTheTakeStartsWhereTheTimelineMoves)
{
    auto& transport = getTransport (*edit);
    transport.setRecordingFolder (tmp.dir);
    edit->setCountInMode (Edit::CountIn::oneBeat);
    fed = 0;
    ASSERT_TRUE (transport.record().wasOk());
    const auto countIn = (juce::int64) std::llround (0.5 * rate); // one beat at 120 bpm
    // Rounds the count-in down to whole blocks and adds ten, so some nine to ten blocks are left
    // to record. At 44,100 Hz with blocks of 512 the count-in is 22,050 frames, which gives 43 +
    // 10 = 53 blocks and a file of 27,136 - 22,050 = 5,086 frames.
    const int blocks = (int) (countIn / block) + 10;
    runBlocks (blocks);
    transport.stop();

    const auto& takes = transport.getCurrentPlaybackContext()->getLastTakes();
    ASSERT_EQ (takes.size(), 1u);
    auto reader = openWav (takes[0].file);
    ASSERT_NE (reader, nullptr);
    // The count-in need not end on a block boundary. In that case the take has to begin inside a
    // block, and whole blocks alone would give the wrong length.
    EXPECT_EQ (reader->lengthInSamples, blocks * (juce::int64) block - countIn);
    juce::AudioBuffer<float> got (2, 4);
    reader->read (&got, 0, 4, 0, true, true);
    EXPECT_EQ (got.getSample (0, 0), inputSample (0, countIn)) << "the first frame after the count-in";
    auto clips = track->getClips();
    ASSERT_EQ (clips.size(), 1);
    // The timeline stands still during the count-in, so the clip starts at 0 and not half a second
    // in.
    EXPECT_NEAR (clips[0]->getPosition().getStart().inSeconds(), 0.0, 1e-9);
}

TEST_F (AudioRecording, ATakeNeverReplacesAFileOfTheSameName)
{
    const auto existing = tmp.file ("Vocal Take.wav");
    // The name is the one the first take on this track would get. The content is plain text, so an
    // overwrite or an append would show.
    ASSERT_TRUE (existing.replaceWithText ("not audio, and not to be touched"));
    auto& transport = getTransport (*edit);
    transport.setRecordingFolder (tmp.dir);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (transport.record().wasOk());
        runBlocks (4);
        transport.stop();
    }
    EXPECT_EQ (existing.loadFileAsString(), juce::String ("not audio, and not to be touched"));
    const auto files = wavsIn (tmp.dir);
    // The text file and two takes. Numbering goes on from the taken name, so the takes get 2 and
    // 3.
    ASSERT_EQ (files.size(), 3u);
    EXPECT_TRUE (tmp.file ("Vocal Take 2.wav").existsAsFile());
    EXPECT_TRUE (tmp.file ("Vocal Take 3.wav").existsAsFile());
    EXPECT_EQ (track->getClips().size(), 2);
}

TEST_F (AudioRecording, AFolderThatCannotBeWrittenRefusesTheStartAndLeavesNothing)
{
    // A folder under a plain file can't be made, whoever the user is.
    const auto plain = tmp.file ("plain");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    auto& transport = getTransport (*edit);
    transport.setRecordingFolder (plain.getChildFile ("Recordings"));
    // The failure has to come from record() itself, before the transport moves, and its message
    // has to name the folder.
    const auto result = transport.record();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("Recordings")) << result.getErrorMessage();
    EXPECT_FALSE (transport.isRecording());
    EXPECT_FALSE (transport.isPlaying());
    // Blocks run after the refusal would move the position if playback had started in spite of it.
    runBlocks (4);
    EXPECT_EQ (transport.getPosition().inSeconds(), 0.0);
    transport.stop();
    EXPECT_EQ (track->getClips().size(), 0);
    // The one entry left is the plain file: no folder and no partly written take.
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (AudioRecording, ADiscardedTakeLeavesNoFileAndNoClip)
{
    auto& transport = getTransport (*edit);
    transport.setRecordingFolder (tmp.dir);
    ASSERT_TRUE (transport.record().wasOk());
    runBlocks (4);
    // Passing true discards the take: its file is removed and no clip is made, although blocks
    // were recorded.
    transport.stop (true);
    EXPECT_TRUE (wavsIn (tmp.dir).empty());
    EXPECT_EQ (track->getClips().size(), 0);
}

TEST_F (AudioRecording, WithoutAFolderTheArmedInputWritesNothingAndSaysSo)
{
    auto& transport = getTransport (*edit);
    ASSERT_TRUE (transport.record().wasOk()) << "MIDI may still record";
    runBlocks (4);
    transport.stop();
    const auto& takes = transport.getCurrentPlaybackContext()->getLastTakes();
    // The armed input still reports a take, with an empty file and the reason in `problem`, so
    // that a caller can tell the user why no clip appeared.
    ASSERT_EQ (takes.size(), 1u);
    EXPECT_EQ (takes[0].file, juce::File());
    EXPECT_EQ (takes[0].problem, juce::String ("no recording folder"));
    EXPECT_EQ (track->getClips().size(), 0);
}

TEST_F (AudioRecording, TheAudioThreadNeitherAllocatesNorWaitsWhileRecording)
{
    auto& transport = getTransport (*edit);
    transport.setRecordingFolder (tmp.dir);
    ASSERT_TRUE (transport.record().wasOk());
    runBlocks (4); // the first blocks after a start may build a graph
    // The buffers are made before counting starts, as their own memory would otherwise be counted.
    juce::AudioBuffer<float> in (2, block), out (2, block);
    in.clear();
    AllocationCounter::reset();
    for (int i = 0; i < 50; ++i)
    {
        // Armed around processBlock alone. The null device does its work on the calling thread,
        // which is the thread the counter watches, so allocations made by the writer on another
        // thread don't count.
        AllocationCounter::ScopedArm arm;
        devices->getNullDevice()->processBlock (&in, out);
    }
    EXPECT_EQ (AllocationCounter::count(), 0);
    transport.stop();
    EXPECT_EQ (track->getClips().size(), 1);
}

//==============================================================================
TEST (AudioTakeRecorderAlone, AnOverflowBecomesSilenceOfItsLengthAndIsCounted)
{
    TempFolder tmp;
    AudioTakeRecorder::Options o;
    o.folder = tmp.dir;
    o.deviceChannels = { 0 };
    o.sampleRate = 8000.0;
    // 0.25 s at 8,000 Hz.
    o.ringSeconds = 0.25; // 2000 frames
    juce::String error;
    auto take = AudioTakeRecorder::start (o, error);
    ASSERT_NE (take, nullptr) << error;

    std::vector<float> ones (3000, 1.0f), twos (500, 0.5f);
    const float* in[1] = { ones.data() };
    // The last argument is the position of the block's first frame. The three pushes follow on
    // from one another without a gap: 100 + 500 = 600 and 600 + 3,000 = 3,600.
    take->push (in, 1, 0, 500, 100);  // fits
    // 3,000 frames can't fit into 2,000 even when the ring is empty, so the loss doesn't depend on
    // how quickly the writer drains it.
    take->push (in, 1, 0, 3000, 600); // larger than the ring: lost
    in[0] = twos.data();
    take->push (in, 1, 0, 500, 3600);
    EXPECT_TRUE (take->finish().wasOk());
    EXPECT_EQ (take->getDroppedFrames(), 3000);
    // 500 frames kept, 3,000 of silence and 500 kept. The lost frames count as written because
    // silence takes their place.
    EXPECT_EQ (take->getFramesWritten(), 4000);
    // The position given with the first push, not 0.
    EXPECT_EQ (take->getFirstSample(), 100);

    auto reader = openWav (take->getFile());
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, 4000);
    juce::AudioBuffer<float> got (1, 4000);
    reader->read (&got, 0, 4000, 0, true, true);
    EXPECT_EQ (got.getSample (0, 499), 1.0f);
    EXPECT_EQ (got.getMagnitude (0, 500, 3000), 0.0f) << "the lost span is silence";
    // Position 3,600 less the first sample 100 is file frame 3,500. Had the gap been left out,
    // this block would start at frame 500.
    EXPECT_EQ (got.getSample (0, 3500), 0.5f) << "what follows keeps its time";
    EXPECT_EQ (got.getSample (0, 3999), 0.5f);
}

TEST (AudioTakeRecorderAlone, TheFileIsValidUpToTheLastFlushWhileTheTakeRuns)
{
    TempFolder tmp;
    AudioTakeRecorder::Options o;
    o.folder = tmp.dir;
    o.deviceChannels = { 0, 1 };
    o.sampleRate = 8000.0;
    o.flushIntervalMs = 50;
    o.framesPerPeak = 100;
    juce::String error;
    auto take = AudioTakeRecorder::start (o, error);
    ASSERT_NE (take, nullptr) << error;
    std::vector<float> left (800, 0.25f), right (800, -0.75f);
    const float* in[2] = { left.data(), right.data() };
    take->push (in, 2, 0, 800, 0);

    // While the take still runs, another reader sees the flushed length.
    juce::int64 seen = 0;
    // Polls for up to 200 times 10 ms, about two seconds, and stops once 800 frames show. A single
    // wait of one flush interval could fail on a busy machine.
    for (int i = 0; i < 200 && seen < 800; ++i)
    {
        juce::Thread::sleep (10);
        // Opened afresh each time, because a reader takes the length from the header when it is
        // made.
        if (auto reader = openWav (take->getFile()))
            seen = reader->lengthInSamples;
    }
    EXPECT_EQ (seen, 800);
    const auto peaks = take->getPeaks();
    ASSERT_EQ (peaks.size(), 2u);
    // 800 frames at 100 per peak.
    ASSERT_EQ (peaks[0].size(), 8u);
    EXPECT_FLOAT_EQ (peaks[0][3], 0.25f);
    // Peaks are magnitudes: the right channel holds -0.75 and reports 0.75.
    EXPECT_FLOAT_EQ (peaks[1][7], 0.75f);
    // The argument is the first peak wanted, so 6 of 8 leaves peaks 6 and 7. A display can fetch
    // just what is new.
    EXPECT_EQ (take->getPeaks (6)[1].size(), 2u);
    EXPECT_TRUE (take->finish().wasOk());
}

// Played along to a guide heard through a latent plug-in: the take lands on
// the guide, not the graph's latency later.
TEST_F (AudioRecording, ATakePlayedAlongToALatentPathLandsWhereItWasPlayed)
{
    auto plugins = std::make_shared<PluginManager>();
    plugins->initialise();
    plugins->createBuiltInType<TestDelayPlugin>();
    engine.setPluginManager (plugins);
    // Set before the plug-in is inserted, so that it reports this latency when the graph is built.
    TestDelayPlugin::delaySamples = 1000;
    constexpr int guideAt = 3000;
    auto guide = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
    // One second of mono silence with a single impulse at frame 3,000, which makes the guide's
    // position readable to the frame.
    const auto guideFile = writeWav (tmp.file ("guide.wav"), rate, 1, (int) rate, [] (int, int n) { return n == guideAt ? 0.5f : 0.0f; });
    guide->insertWaveClip ("guide", guideFile, { TimeRange (TimePosition(), TimeDuration::fromSeconds (1.0)), {} });
    ASSERT_NE (getPluginList (*guide).insertPlugin (delayElement(), 0), nullptr);

    auto& transport = getTransport (*edit);
    // Rebuilds playback with the guide and its plug-in. The context is fetched after this, so that
    // the pointer is to the current one.
    transport.restartPlayback();
    auto* ctx = transport.getCurrentPlaybackContext();
    ASSERT_EQ (ctx->getGraphLatencySamples(), 1000);
    transport.setRecordingFolder (tmp.dir);
    transport.setPosition (TimePosition());
    runBlocks (1);
    ASSERT_TRUE (transport.record().wasOk());

    // The person plays the moment they hear the guide: the input has the
    // impulse on the device frame where the output has it.
    juce::AudioBuffer<float> in (2, block), out (2, block);
    int heardAt = -1;
    // Runs past frame 4,000, where the guide is heard, with some eight blocks to spare.
    for (int b = 0; b < (guideAt + 1000) / block + 8; ++b)
    {
        in.clear();
        out.clear();
        // A block's input comes with its output, so the frame the guide
        // sounds on is the one the graph's latency says.
        const int frame = guideAt + ctx->getGraphLatencySamples() - b * block;
        // The impulse goes into the one block that contains frame 4,000. With blocks of 512 that
        // is b = 7, at 4,000 - 3,584 = 416; in the other blocks the value is negative or too
        // large.
        if (frame >= 0 && frame < block)
            in.setSample (0, frame, 0.5f);
        ASSERT_TRUE (devices->getNullDevice()->processBlock (&in, out));
        for (int i = 0; i < block; ++i)
            if (out.getSample (0, i) > 0.25f)
                heardAt = b * block + i;
    }
    transport.stop();
    // Confirms that the input above was placed on the frame where the guide really came out.
    // Without this the final check would compare against a guess.
    ASSERT_EQ (heardAt, guideAt + 1000) << "the guide is heard the graph's latency late";

    ASSERT_EQ (ctx->getLastTakes().size(), 1u);
    const auto& take = ctx->getLastTakes()[0];
    EXPECT_TRUE (take.problem.isEmpty()) << take.problem;
    auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    auto reader = openWav (take.file);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> got (2, (int) reader->lengthInSamples);
    reader->read (&got, 0, got.getNumSamples(), 0, true, true);
    // Finds the first frame above half the impulse's height, and stays at -1 when the file holds
    // none.
    int inFile = -1;
    for (int i = 0; i < got.getNumSamples() && inFile < 0; ++i)
        if (got.getSample (0, i) > 0.25f)
            inFile = i;
    ASSERT_GE (inFile, 0);
    const auto pos = clip->getPosition();
    // Turns a frame of the file into a time on the timeline. The offset is the part of the file
    // skipped before the clip's start: with a start of 0 and an offset of 1,000 frames, file frame
    // 4,000 lands on frame 3,000.
    const double landsAt = pos.getStart().inSeconds() + inFile / rate - pos.getOffset().inSeconds();
    // The tolerance is half a frame, so being one frame off fails. The target is where the guide
    // lies on the timeline, not the 1,000 frames later at which it was heard.
    EXPECT_NEAR (landsAt, guideAt / rate, 0.5 / rate);
}

} // namespace
