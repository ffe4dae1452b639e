// The transport and the playback context, driven block by block through the
// null audio device.
#include "PlaybackTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/devices/DeviceManager.h"
#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/rt/AllocationCounter.h"
#include "daw/model/MidiList.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/plugins/PluginList.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"

#include <gtest/gtest.h>

#include <optional>

using namespace daw;
using namespace daw::test;

namespace
{

// Builds an Edit on the null audio device, plays or records it one block at a time, and checks
// what comes out: sample values, playhead, meter levels, recorded clips and the number of graph
// builds. A test puts clips and plug-ins on tracks, starts the Edit's transport and then calls
// runBlocks, so sound and playhead can be worked out from the count of blocks. The transport owns
// the playback context, which is null until a call makes it, and the context holds the graph and
// one instance for an input device. Changes to the model or the device list reach the context
// through messages, so tests call pumpMessagesFor before they look at the effect.
struct PlaybackFixture : ::testing::Test, NullDeviceEdit
{
    TempFolder tmp;

    PlaybackFixture() : NullDeviceEdit ("PlaybackTest") {}

    // With plug-ins the track has the fader and meter that getVolumePlugin and getLevelMeterPlugin
    // look up. Tests that compare raw clip samples leave them out.
    AudioTrack::Ptr addTrack (bool withPlugins = false)
    {
        return edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, withPlugins);
    }

    // The second time is a length, not an end: a start of 0.1 and a length of 2.5 cover 0.1 s to
    // 2.6 s. Both are in seconds. For a clip at 0, file frame n sounds at timeline sample n, which
    // the ramp tests count on.
    void addClip (AudioTrack& t, const juce::File& f, double start, double length)
    {
        t.insertWaveClip ("c", f, { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length)), {} });
    }

    /** The default MIDI input's instance in the Edit's playback context (made here). */
    MidiInputDeviceInstance* defaultMidiInput()
    {
        auto& transport = getTransport (*edit);
        // A new transport has no context, and the lookup below dereferences it, so it has to be
        // made first.
        transport.ensureContextAllocated();
        auto midiIn = devices->getDefaultMidiInDevice();
        // The result is null when there is no default MIDI input, and also when the cast below
        // fails, so callers check it before use.
        if (midiIn == nullptr)
            return nullptr;
        return dynamic_cast<MidiInputDeviceInstance*> (transport.getCurrentPlaybackContext()->getInputFor (midiIn.get()));
    }
};

// Other tests divide by the rate and turn seconds into blocks with both values, so their
// arithmetic needs them to be above zero.
TEST_F (PlaybackFixture, NullDeviceIsRunning)
{
    ASSERT_NE (devices->getNullDevice(), nullptr);
    EXPECT_GT (rate, 0);
    EXPECT_GT (block, 0);
}

// Playing from 0.25 s, output sample i must be ramp frame 0.25 * rate + i. At 48 kHz the first
// sample is frame 12000, with the value 0.012. Neighbouring frames differ by 1e-6, so the
// tolerance of 1e-7 tells a slip of one frame.
TEST_F (PlaybackFixture, PlayingAdvancesThePositionAndPlaysTheClipsSampleExact)
{
    auto t = addTrack();
    addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, (int) rate * 2, 1000000.0f), 0.0, 2.0);
    auto& transport = getTransport (*edit);
    transport.setPosition (TimePosition::fromSeconds (0.25));
    EXPECT_FALSE (transport.isPlaying());
    transport.play (false);
    EXPECT_TRUE (transport.isPlaying());

    auto out = runBlocks (20);
    EXPECT_NEAR (transport.getPosition().inSeconds(), 0.25 + 20.0 * block / rate, 1e-9);
    const int first = (int) std::lround (0.25 * rate);
    // The first two samples, the first of the second block, one inside the sixth block and the
    // very last: a shift at the start, at a block seam or building up over time shows in one of
    // them.
    for (int i : { 0, 1, block, 5 * block + 3, 20 * block - 1 })
        EXPECT_NEAR (out.getSample (0, i), (first + i) / 1000000.0f, 1e-7) << i;

    transport.stop (false, false, true);
    EXPECT_FALSE (transport.isPlaying());
    const double stoppedAt = transport.getPosition().inSeconds();
    // The device goes on asking for blocks after the stop. They must be exactly silent and leave
    // the playhead alone.
    auto silent = runBlocks (4);
    EXPECT_EQ (transport.getPosition().inSeconds(), stoppedAt) << "the position stays where playback stopped";
    EXPECT_EQ (silent.getMagnitude (0, 0, silent.getNumSamples()), 0.0f);
}

TEST_F (PlaybackFixture, LoopingWrapsAtTheLoopEndToTheLoopStart)
{
    auto t = addTrack();
    addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, (int) rate * 2, 1000000.0f), 0.0, 2.0);
    auto& transport = getTransport (*edit);
    // The loop is 1000 samples long whatever the device's rate, so the frame expected at output
    // sample i is simply the start frame plus i % 1000.
    const double ls = 0.5, le = 0.5 + 1000.0 / rate; // a loop that ends inside a block
    transport.setLoopRange (TimeRange (TimePosition::fromSeconds (ls), TimePosition::fromSeconds (le)));
    transport.looping = true;
    transport.setPosition (TimePosition::fromSeconds (ls));
    transport.play (false);

    auto out = runBlocks (12);
    const double pos = transport.getPosition().inSeconds();
    // The range is half open: the playhead may stand on the loop start but not on the loop end,
    // because that instant is already the start of the next pass.
    EXPECT_GE (pos, ls - 1e-9);
    EXPECT_LT (pos, le);
    // Frames go loop start .. loop end - 1, then loop start again, with no
    // gap where the loop goes round.
    const int lsFrame = (int) std::lround (ls * rate);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_NEAR (out.getSample (0, i), (lsFrame + (i % 1000)) / 1000000.0f, 1e-7) << i;
    // The floor takes out the whole passes. With blocks of 512, twelve blocks are 6144 samples:
    // six passes of 1000 and 144 samples into the seventh, so the playhead is 144 samples after
    // the loop start.
    EXPECT_NEAR (pos, ls + (12.0 * block - 1000.0 * std::floor (12.0 * block / 1000.0)) / rate, 1e-9);
}

TEST_F (PlaybackFixture, PauseKeepsThePositionForTheNextPlay)
{
    auto& transport = getTransport (*edit);
    transport.play (false);
    runBlocks (10);
    const auto at = transport.getPosition();
    // Pause as the engine does it: read, stop, put the position back.
    transport.stop (false, false, true);
    transport.setPosition (at);
    runBlocks (3);
    // Compared exactly: blocks that run while the transport is stopped must not move the playhead
    // at all.
    EXPECT_EQ (transport.getPosition(), at);
    transport.play (false);
    runBlocks (1);
    // One block after the second play the playhead is one block past the kept position, so playing
    // resumed from there and not from the start of the Edit.
    EXPECT_NEAR (transport.getPosition().inSeconds(), at.inSeconds() + block / rate, 1e-9);
}

TEST_F (PlaybackFixture, TransportSettingsLiveInTheEditAndSurviveXml)
{
    auto& transport = getTransport (*edit);
    transport.setLoopRange (TimeRange (TimePosition::fromSeconds (2.0), TimePosition::fromSeconds (6.0)));
    transport.looping = true;
    transport.startPosition = 1.5;
    // Nothing undoable has been done to this new Edit, so a single setting written through the
    // undo manager would make canUndo true.
    EXPECT_FALSE (edit->getUndoManager().canUndo()) << "transport settings are outside the undo history";

    juce::String error;
    // The settings are read back from a second Edit built from the XML text, which has its own
    // transport. A null result comes with its reason in the error string.
    auto copy = createEditFromXml (engine, edit->toXmlString(), error);
    ASSERT_NE (copy, nullptr) << error;
    auto& t2 = getTransport (*copy);
    EXPECT_EQ (t2.getLoopRange(), TimeRange (TimePosition::fromSeconds (2.0), TimePosition::fromSeconds (6.0)));
    EXPECT_TRUE (t2.looping.get());
    EXPECT_DOUBLE_EQ (t2.startPosition.get(), 1.5);

    // A start after the end makes an empty loop, never a backwards one.
    transport.setLoopRange (TimeRange (TimePosition::fromSeconds (5.0), TimePosition::fromSeconds (1.0)));
    EXPECT_TRUE (transport.getLoopRange().isEmpty());
    EXPECT_GE (transport.getLoopRange().getEnd(), transport.getLoopRange().getStart());
}

TEST_F (PlaybackFixture, ContextComesAndGoesAndPositionIsKept)
{
    auto& transport = getTransport (*edit);
    EXPECT_EQ (transport.getCurrentPlaybackContext(), nullptr);
    // The position is set before there is a context, then read while one exists and again after it
    // is freed. It has to survive both changes, so it cannot live in the context alone.
    transport.setPosition (TimePosition::fromSeconds (3.0));
    transport.ensureContextAllocated (false);
    auto* ctx = transport.getCurrentPlaybackContext();
    ASSERT_NE (ctx, nullptr);
    EXPECT_EQ (getCurrentPlaybackContext (*edit), ctx);
    transport.ensureContextAllocated (false);
    EXPECT_EQ (transport.getCurrentPlaybackContext(), ctx) << "not reallocated unless asked";
    EXPECT_DOUBLE_EQ (transport.getPosition().inSeconds(), 3.0);
    transport.freePlaybackContext();
    EXPECT_EQ (transport.getCurrentPlaybackContext(), nullptr);
    EXPECT_DOUBLE_EQ (transport.getPosition().inSeconds(), 3.0);
    EXPECT_FALSE (transport.isPlaying());
}

TEST_F (PlaybackFixture, AContextOnARunningDeviceBuildsOneGraphFromThePosition)
{
    auto t = addTrack();
    addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, (int) rate * 4, 1000000.0f), 0.0, 4.0);
    auto& transport = getTransport (*edit);
    transport.setPosition (TimePosition::fromSeconds (1.5));
    ASSERT_TRUE (devices->getNullDevice() != nullptr);

    // The context joins the running device and builds its graph as it
    // joins; a second one of a large session would cost as much again.
    transport.ensureContextAllocated (false);
    EXPECT_EQ (transport.getCurrentPlaybackContext()->getNumGraphBuilds(), 1);
    transport.setPosition (TimePosition::fromSeconds (2.0));
    // True asks for a new context although one exists, so the context is fetched from the
    // transport again afterwards and no pointer to the earlier one is kept. Its own build count
    // starts afresh, hence 1 and not 2.
    transport.ensureContextAllocated (true);
    EXPECT_EQ (transport.getCurrentPlaybackContext()->getNumGraphBuilds(), 1) << "a new context builds once too";

    // That graph plays from where the playhead was when it was made.
    transport.play (false);
    auto out = runBlocks (4);
    // The playhead was moved from 1.5 s to 2 s before the second context was made. A graph left
    // over from the first would start at frame 1.5 * rate and fail here.
    const int first = (int) std::lround (2.0 * rate);
    for (int i : { 0, 1, block, 4 * block - 1 })
        EXPECT_NEAR (out.getSample (0, i), (first + i) / 1000000.0f, 1e-7) << i;
}

TEST_F (PlaybackFixture, EditChangesRebuildTheGraphAndAMissingFileIsReported)
{
    auto t = addTrack();
    auto& transport = getTransport (*edit);
    transport.ensureContextAllocated();
    auto* ctx = transport.getCurrentPlaybackContext();
    const int before = ctx->getNumGraphBuilds();
    // This file is never written, so the clip's source cannot be opened. Inserting the clip is
    // also the edit that must cause the rebuild.
    addClip (*t, tmp.file ("missing.wav"), 0.0, 1.0);
    // The rebuild follows the edit by way of the message loop; without this the count would be
    // read before it had a chance to change.
    pumpMessagesFor (30);
    EXPECT_GT (ctx->getNumGraphBuilds(), before);
    ASSERT_EQ (ctx->getGraphProblems().size(), 1);
    EXPECT_TRUE (ctx->getGraphProblems()[0].contains ("missing.wav"));
    transport.play (false);
    runBlocks (4); // plays on without the clip
    EXPECT_GT (transport.getPosition().inSeconds(), 0.0);
    EXPECT_EQ (t->getClips().size(), 1) << "the Edit keeps the clip";
}

TEST_F (PlaybackFixture, OnlyChangesThatShapeTheGraphRebuildIt)
{
    auto t = addTrack (true);
    addClip (*t, writeSine (tmp.file ("s.wav"), rate, 440.0, 1.0), 0.0, 1.0);
    auto& transport = getTransport (*edit);
    transport.ensureContextAllocated();
    auto* ctx = transport.getCurrentPlaybackContext();
    // Lets rebuilds still pending from the setup finish, so that the count taken next is a settled
    // base for the exact comparisons below.
    pumpMessagesFor (30);
    const int builds = ctx->getNumGraphBuilds();

    getVolumePlugin (*t)->setVolumeDb (-3.0f);
    t->setName ("Renamed");
    t->setColour (juce::Colours::red);
    pumpMessagesFor (30);
    EXPECT_EQ (ctx->getNumGraphBuilds(), builds) << "faders, names and colours need no new graph";

    // Mute and tempo are each pumped and counted on their own, so one change that built twice
    // could not hide behind another that did not build.
    t->setMute (true);
    pumpMessagesFor (30);
    EXPECT_EQ (ctx->getNumGraphBuilds(), builds + 1);
    edit->getTempoSequence().getTempoAt (TimePosition()).setBpm (90.0);
    pumpMessagesFor (30);
    EXPECT_EQ (ctx->getNumGraphBuilds(), builds + 2);
}

TEST_F (PlaybackFixture, CountInHoldsThePositionForItsBeatsThenPlays)
{
    edit->setCountInMode (Edit::CountIn::twoBeat); // 2 beats at 120 bpm: 1 s
    auto& transport = getTransport (*edit);
    // No input is armed in this test, and the transport must still count as recording.
    transport.record (false, true);
    EXPECT_TRUE (transport.isRecording());
    // Rounded down so that these blocks lie wholly inside the count-in. With 512 samples at 48 kHz
    // one second is 93.75 blocks: 93 run here with the playhead held at 0, and the four after them
    // go 3.25 blocks past the end of the count-in.
    const int countInBlocks = (int) std::floor (rate * 1.0 / block);
    auto out = runBlocks (countInBlocks);
    EXPECT_EQ (transport.getPosition().inSeconds(), 0.0);
    EXPECT_GT (out.getMagnitude (0, 0, out.getNumSamples()), 0.1f) << "the count-in clicks";
    runBlocks (4);
    EXPECT_GT (transport.getPosition().inSeconds(), 0.0);
    transport.stop();
    EXPECT_FALSE (transport.isRecording());
}

TEST_F (PlaybackFixture, ClickSoundsOnBeatsWhenEnabled)
{
    edit->clickTrackEnabled = true;
    auto& transport = getTransport (*edit);
    transport.play (false);
    // Rounded down to whole blocks, so the output ends at or before the beat at 1 s and holds just
    // the two clicks looked at below.
    auto out = runBlocks ((int) (rate * 1.0 / block));
    // 120 bpm: beats at 0 and 0.5 s; silence between the clicks.
    EXPECT_GT (out.getMagnitude (0, 0, (int) (0.03 * rate)), 0.1f);
    // The last two arguments are a start and a length, so this covers 0.1 s to 0.4 s. Exact zero
    // means that the first click has died away completely within 0.1 s.
    EXPECT_EQ (out.getMagnitude (0, (int) (0.1 * rate), (int) (0.3 * rate)), 0.0f);
    EXPECT_GT (out.getMagnitude (0, (int) (0.5 * rate), (int) (0.03 * rate)), 0.1f);
}

// With each number of worker threads helping the audio thread (0: none).
struct PlaybackWorkersFixture : PlaybackFixture, ::testing::WithParamInterface<int>
{
};

TEST_P (PlaybackWorkersFixture, AudioCallbackDoesNotAllocateWhilePlaying)
{
    // Set before play makes the context, which is asked further down how many workers it has.
    engine.setNumAudioWorkers (GetParam());
    engine.setLeastWorkPerAudioWorker (std::chrono::microseconds (0)); // every worker in every block
    // The tracks are varied to take many paths at once: pans to both sides, volume curves that
    // move between 0.3 s and 0.9 s, files at 48 kHz beside files at the device's rate, and starts
    // from 0 to 0.7 s, so that several clips begin inside the loop and are entered again on later
    // passes.
    for (int i = 0; i < 8; ++i)
    {
        auto t = addTrack (true); // volume and pan, level meter
        getVolumePlugin (*t)->setPan (i % 2 ? 0.5f : -0.5f);
        getVolumePlugin (*t)->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.3), 0.5f, 0.0f);
        getVolumePlugin (*t)->volParam->getCurve().addPoint (TimePosition::fromSeconds (0.9), 0.7f, 0.0f);
        addClip (*t, writeSine (tmp.file ("s" + juce::String (i) + ".wav"), i % 2 ? 48000.0 : rate, 220.0 * (i + 1), 3.0),
                 0.1 * i, 2.5);
    }
    {
        // One tempo-following clip, stretched by Rubber Band once the tempo moves.
        auto t = addTrack (true);
        t->insertWaveClip ("stretched", writeSine (tmp.file ("st.wav"), rate, 330.0, 3.0),
                           { TimeRange (TimePosition(), TimeDuration::fromSeconds (2.0)), {} })
            ->setAutoTempo (true);
        dynamic_cast<WaveAudioClip*> (t->getClips()[0].get())->setAutoPitch (true);
        edit->getTempoSequence().getTempoAt (TimePosition()).setBpm (150.0);
    }
    auto& transport = getTransport (*edit);
    // With 512 samples at 48 kHz the 400 blocks below last about 4.3 s, which is around five times
    // round this loop of 0.8 s. The wrap, the curves and the clip starts are thus met repeatedly.
    transport.setLoopRange (TimeRange (TimePosition::fromSeconds (0.2), TimePosition::fromSeconds (1.0)));
    transport.looping = true;
    edit->clickTrackEnabled = true;
    transport.play (false);
    runBlocks (4); // the first blocks take the graph over
    ASSERT_NE (transport.getCurrentPlaybackContext(), nullptr);
    EXPECT_EQ (transport.getCurrentPlaybackContext()->getNumWorkers(), GetParam());

    // The buffer is made once, out here, and processBlock is called directly. runBlocks would not
    // do, since it creates its own buffers on every call.
    juce::AudioBuffer<float> out (2, block);
    daw::testing::AllocationCounter::reset();
    for (int i = 0; i < 400; ++i)
    {
        if (i == 200)
            transport.setPosition (TimePosition::fromSeconds (0.5)); // a jump, outside the armed scope
        out.clear();
        // Armed from here to the end of the iteration, so the clear and the jump above are not
        // counted. The count adds up over all 400 scopes, from the reset before the loop.
        daw::testing::AllocationCounter::ScopedArm arm;
        devices->getNullDevice()->processBlock (nullptr, out);
    }
    EXPECT_EQ (daw::testing::AllocationCounter::count(), 0);

    // The counter itself works: an allocation while armed is seen.
    {
        daw::testing::AllocationCounter::ScopedArm arm;
        // A compiler may drop a new and delete pair whose pointer is not used. Storing the pointer
        // in a volatile object forces the allocation to happen.
        static int* volatile escaped = nullptr;
        escaped = new int (3);
        delete escaped;
    }
    // Exactly one: the count stood at 0 before this block, the new adds one and the delete adds
    // nothing.
    EXPECT_EQ (daw::testing::AllocationCounter::count(), 1);
}

INSTANTIATE_TEST_SUITE_P (Workers, PlaybackWorkersFixture, ::testing::Values (0, 1, 3));

TEST_F (PlaybackFixture, TrackAndMasterMetersMoveWhileTheTrackSounds)
{
    auto t = addTrack (true);
    addClip (*t, writeSine (tmp.file ("sine.wav"), rate, 440.0, 2.0, 0.5f), 0.0, 2.0);
    auto* meterPlugin = getLevelMeterPlugin (*t);
    ASSERT_NE (meterPlugin, nullptr);
    // The measurers are handed these locals by reference and live on after the test body, so both
    // clients must be removed at its end, before they go out of scope.
    LevelMeasurer::Client trackMeter, masterMeter;
    meterPlugin->measurer.addClient (trackMeter);
    auto& transport = getTransport (*edit);
    transport.ensureContextAllocated();
    transport.getCurrentPlaybackContext()->getMasterLevels().addClient (masterMeter);

    runBlocks (8);
    EXPECT_EQ (trackMeter.getAndClearAudioLevel (0).dB, -100.0f) << "stopped: silence";
    transport.play (false);
    runBlocks (20);
    // A sine of amplitude 0.5 peaks at 20 * log10 (0.5), about -6 dB. With the fader at -12 dB the
    // same sine must read about -18 dB further down.
    EXPECT_NEAR (trackMeter.getAndClearAudioLevel (0).dB, -6.0f, 0.5f);
    // Channel 1 is read here although the file is mono: the track's sound must reach both sides of
    // the master.
    EXPECT_NEAR (masterMeter.getAndClearAudioLevel (1).dB, -6.0f, 0.5f);

    getVolumePlugin (*t)->setVolumeDb (-12.0f);
    runBlocks (20); // the fader glides to its new level; meters hold their peak until read
    // Throws away the peaks held from before and during the glide. Otherwise the next reading
    // would still show the old level near -6 dB instead of the new one.
    trackMeter.getAndClearAudioLevel (0);
    masterMeter.getAndClearAudioLevel (0);
    runBlocks (20);
    EXPECT_NEAR (trackMeter.getAndClearAudioLevel (0).dB, -18.0f, 0.5f);
    EXPECT_NEAR (masterMeter.getAndClearAudioLevel (0).dB, -18.0f, 0.5f) << "the master meter sees the fader";

    transport.getCurrentPlaybackContext()->getMasterLevels().removeClient (masterMeter);
    meterPlugin->measurer.removeClient (trackMeter);
}

// Steady fader and pan gains are applied as the track is mixed into its
// folder, and its meter measures as if they had been applied before it: the
// samples and the levels are those of the gains applied one after another.
TEST_F (PlaybackFixture, SteadyFaderAndPanReachTheMixAndTheMeterExactly)
{
    auto folder = edit->insertNewFolderTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr);
    struct Case
    {
        float level, dB, pan;
    };
    const Case cases[] { { 0.5f, -6.0f, -0.5f }, { 0.25f, -3.0f, 1.0f } };
    std::vector<AudioTrack::Ptr> tracks;
    // Held by pointer because each measurer keeps working with the client it was given by
    // reference. A vector of the clients themselves would move them as it grows.
    std::vector<std::unique_ptr<LevelMeasurer::Client>> meters;
    for (const auto& c : cases)
    {
        auto t = edit->insertNewAudioTrack (TrackInsertPoint (folder.get(), nullptr), nullptr, true);
        // A constant signal: any block has the same peak as any single sample, so the meter
        // readings can be compared exactly and do not depend on where the blocks fall.
        const auto f = writeWav (tmp.file ("dc" + juce::String (tracks.size()) + ".wav"), rate, 1, (int) rate * 2,
                                 [&] (int, int) { return c.level; });
        addClip (*t, f, 0.0, 2.0);
        getVolumePlugin (*t)->setVolumeDb (c.dB);
        getVolumePlugin (*t)->setPan (c.pan);
        meters.push_back (std::make_unique<LevelMeasurer::Client>());
        getLevelMeterPlugin (*t)->measurer.addClient (*meters.back());
        tracks.push_back (t);
    }
    auto& transport = getTransport (*edit);
    transport.ensureContextAllocated();
    // The mix of the two, before the device's channels.
    LevelMeasurer::Client mix;
    transport.getCurrentPlaybackContext()->getMasterLevels().addClient (mix);
    transport.play (false);
    runBlocks (40); // the faders' glides from the start are over
    for (auto& m : meters)
        m->reset();
    mix.reset();
    runBlocks (4);

    float expected[2] {};
    for (size_t k = 0; k < tracks.size(); ++k)
    {
        SCOPED_TRACE (k);
        float l, r;
        // The gains are worked out from the pan and slider position the plug-in holds, not from
        // the numbers in the case, because the conversion from dB to slider position and back can
        // round.
        getPanGains (getVolumePlugin (*tracks[k])->getPan(), l, r);
        const float g = volumeFaderPositionToGain (getVolumePlugin (*tracks[k])->getSliderPos());
        // The brackets matter. Float multiplication rounds at each step, so (level * g) * l may
        // differ in its last bit from level * (g * l), and the levels are compared with EXPECT_EQ.
        const float side[] { cases[k].level * (g * l), cases[k].level * (g * r) };
        for (int ch = 0; ch < 2; ++ch)
        {
            // Adds up both tracks as the folder does, giving the level the master meter must show
            // once the loop is done.
            expected[ch] += side[ch];
            EXPECT_EQ (meters[k]->getAudioLevel (ch), juce::jmax (-100.0f, juce::Decibels::gainToDecibels (side[ch], -100.0f)))
                << "channel " << ch;
        }
        getLevelMeterPlugin (*tracks[k])->measurer.removeClient (*meters[k]);
    }
    // Constant sides: their peaks are the mixed samples.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (mix.getAudioLevel (ch), juce::Decibels::gainToDecibels (expected[ch], -100.0f)) << "channel " << ch;
    transport.getCurrentPlaybackContext()->getMasterLevels().removeClient (mix);
}

TEST_F (PlaybackFixture, ArmedMidiInputRecordsIntoAClipOnItsTrack)
{
    auto t = addTrack();
    auto& transport = getTransport (*edit);
    auto* in = defaultMidiInput();
    ASSERT_NE (in, nullptr);
    auto midiIn = devices->getDefaultMidiInDevice();

    ASSERT_TRUE (in->setTarget (t->itemID, true, &edit->getUndoManager()).wasOk());
    EXPECT_EQ (in->getTargets(), juce::Array<EditItemID> { t->itemID });
    in->setRecordingEnabled (t->itemID, true);
    EXPECT_TRUE (in->isRecordingEnabled (t->itemID));
    EXPECT_FALSE (in->setTarget (EditItemID::fromString ("999999"), true, nullptr).wasOk()) << "no such track";

    transport.setPosition (TimePosition::fromSeconds (1.0));
    transport.record (false, true);
    EXPECT_TRUE (in->isRecording (t->itemID));
    EXPECT_FALSE (in->setTarget (t->itemID, true, nullptr).wasOk()) << "refused while recording";
    runBlocks (10);
    // Read before the message goes in, as the time to compare with. No block runs in between, so
    // the note belongs to this moment to within one block.
    const double noteOnAt = transport.getPosition().inSeconds();
    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    runBlocks (40);
    const double noteOffAt = transport.getPosition().inSeconds();
    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOff (1, 64));
    runBlocks (10);

    // What the application reads live while recording.
    auto& live = in->getRecordingNotes (t->itemID);
    TimedMidiFifo::Item item;
    // Popping takes the events out of this live queue but not out of the take: the clip made when
    // recording stops still has the note.
    ASSERT_TRUE (live.pop (item));
    EXPECT_TRUE (item.toMessage().isNoteOn());
    // Stamped at the last block's start plus the time since it began.
    EXPECT_LE (item.time, noteOnAt + 1e-9);
    // The reported position is the end of the last block, so the stamp can lie up to one block
    // before it: with 512 samples at 48 kHz, up to 10.7 ms.
    EXPECT_GE (item.time, noteOnAt - (double) block / rate - 1e-9);
    ASSERT_TRUE (live.pop (item));
    EXPECT_TRUE (item.toMessage().isNoteOff());
    EXPECT_FALSE (live.pop (item));

    // The clip does not exist during the take; the stop on the next line is what puts it on the
    // track.
    EXPECT_EQ (t->getClips().size(), 0);
    transport.stop (false, false, true);
    ASSERT_EQ (t->getClips().size(), 1);
    auto* clip = dynamic_cast<MidiClip*> (t->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    EXPECT_NEAR (clip->getPosition().getStart().inSeconds(), 1.0, 1e-9);
    ASSERT_EQ (clip->getSequence().getNumNotes(), 1);
    auto note = clip->getSequence().getNotes()[0];
    EXPECT_EQ (note->getNoteNumber(), 64);
    EXPECT_EQ (note->getVelocity(), 100);
    // 120 bpm: two beats a second.
    const double blockBeats = 2.0 * block / rate;
    // Note beats count from the clip's start at 1 s, hence the subtraction. Ten blocks of 512 at
    // 48 kHz are 0.107 s, or 0.213 beats, and the tolerance of one block is 0.021 beats.
    EXPECT_NEAR (note->getStartBeat().inBeats(), (noteOnAt - 1.0) * 2.0, blockBeats + 1e-6);
    EXPECT_NEAR (note->getLengthBeats().inBeats(), (noteOffAt - noteOnAt) * 2.0, blockBeats + 1e-6);

    // A discarded take leaves nothing.
    transport.record (false, true);
    runBlocks (4);
    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    runBlocks (4);
    // The first argument makes the difference from the stop above: true drops the take, so the
    // clip count stays at 1.
    transport.stop (true, false, true);
    EXPECT_EQ (t->getClips().size(), 1);

    EditInputDevices inputs (*edit);
    ASSERT_EQ (inputs.getDevicesForTargetTrack (t->itemID).size(), 1u);
    EXPECT_EQ (inputs.getDevicesForTargetTrack (t->itemID)[0], in);
    EXPECT_EQ (inputs.getDeviceIDsForTargetTrack (t->itemID), juce::StringArray { midiIn->getDeviceID() });

    // Targets and record flags are part of the Edit.
    juce::String error;
    auto copy = createEditFromXml (engine, edit->toXmlString(), error);
    ASSERT_NE (copy, nullptr);
    auto& t2 = getTransport (*copy);
    t2.ensureContextAllocated();
    auto* in2 = t2.getCurrentPlaybackContext()->getInputFor (midiIn.get());
    ASSERT_NE (in2, nullptr);
    // The copy has a context and an input instance of its own for the same device. Nothing was set
    // on that instance, so its target and arming can only have come from the XML.
    EXPECT_EQ (in2->getTargets(), juce::Array<EditItemID> { t->itemID });
    EXPECT_TRUE (in2->isRecordingEnabled (t->itemID));

    // Clearing the track's inputs is one undoable step.
    edit->getUndoManager().beginNewTransaction();
    inputs.clearAllInputs (t->itemID, &edit->getUndoManager());
    EXPECT_TRUE (in->getTargets().isEmpty());
    EXPECT_TRUE (inputs.getDevicesForTargetTrack (t->itemID).empty());
    edit->getUndoManager().undo();
    EXPECT_EQ (in->getTargets(), juce::Array<EditItemID> { t->itemID });
}

TEST_F (PlaybackFixture, AMidiTakeOverClipsGoesIntoThemAndNeverLiesOnTopOfThem)
{
    // 120 bpm: two beats a second. Each existing clip has one note; the take
    // plays one note at each of the times given and stops at `stop`.
    struct Existing
    {
        // Start, end and offset are in seconds. The offset trims the front: the content begins
        // that much before the clip's start, and notes in that stretch are not heard.
        double start, end, offset, noteBeat; // note beat from the content start
        int pitch;
    };
    struct Case
    {
        const char* what;
        std::vector<Existing> clips;
        double from, stop;
        std::vector<std::pair<double, int>> played;   // time, pitch
        std::vector<std::pair<double, double>> after; // clip ranges, by start
    };
    // In the case of two clips, the note at 1.2 s falls in the first clip and 2.3 s in the second.
    // The one at 1.7 s lies in the gap, so the first clip grows from 1.5 s to 2 s and stops where
    // the second begins. That gives the ranges 0 to 2 and 2 to 4.
    const std::vector<Case> cases {
        { "over no clip: a new one", {}, 1.0, 1.6, { { 1.2, 70 } }, { { 1.0, 1.6 } } },
        { "inside a clip: merged into it", { { 0.0, 4.0, 0.0, 1.0, 60 } }, 1.0, 1.6, { { 1.2, 70 } }, { { 0.0, 4.0 } } },
        { "from before a clip into it: the clip grows back", { { 2.0, 4.0, 0.0, 2.0, 60 } }, 1.0, 2.6, { { 1.2, 70 }, { 2.3, 71 } }, { { 1.0, 4.0 } } },
        { "past a clip's end: the clip grows on", { { 0.0, 1.2, 0.0, 0.5, 60 } }, 1.0, 1.9, { { 1.5, 70 } }, { { 0.0, 1.9 } } },
        { "across two clips: each takes what starts in it",
          { { 0.0, 1.5, 0.0, 0.5, 60 }, { 2.0, 4.0, 0.0, 1.0, 62 } },
          1.0,
          2.6,
          { { 1.2, 70 }, { 1.7, 71 }, { 2.3, 72 } },
          { { 0.0, 2.0 }, { 2.0, 4.0 } } },
        // The clip is trimmed: content from 1.5 s, heard from 2 s; its note
        // at 1.5 s was trimmed away and stays unheard.
        { "before a trimmed clip", { { 2.0, 4.0, 0.5, 0.0, 60 } }, 1.0, 2.4, { { 1.2, 70 } }, { { 1.0, 4.0 } } },
    };

    auto& transport = getTransport (*edit);
    auto* in = defaultMidiInput();
    ASSERT_NE (in, nullptr);
    auto midiIn = devices->getDefaultMidiInDevice();
    auto& tempo = edit->getTempoSequence();
    // In seconds: the time of two blocks, plus a little for rounding. runUntil can overshoot by
    // nearly a block, and a note's stamp can lie up to a block before the playhead.
    const double tolerance = 2.0 * block / rate + 1e-6;
    // Note beats count from the start of the clip's content, which lies before the clip's own
    // start when the clip is trimmed, so the sum starts from getContentStartBeat.
    auto timeOf = [&] (const MidiClip& clip, const MidiNote& n) {
        return tempo.toTime (clip.getContentStartBeat() + BeatDuration::fromBeats (n.getStartBeat().inBeats())).inSeconds();
    };
    // Goes in whole blocks, so it stops at the first block end at or after the given time. It
    // needs a moving transport: with the playhead standing still the loop would not end.
    auto runUntil = [&] (double seconds) {
        while (transport.getPosition().inSeconds() < seconds)
            runBlocks (1);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto t = addTrack();
        std::vector<std::pair<int, double>> existingNotes; // pitch, time heard
        for (const auto& e : c.clips)
        {
            auto clip = t->insertMIDIClip (TimeRange (TimePosition::fromSeconds (e.start), TimePosition::fromSeconds (e.end)));
            ASSERT_NE (clip, nullptr);
            clip->setOffset (TimeDuration::fromSeconds (e.offset));
            clip->getSequence().addNote (e.pitch, BeatPosition::fromBeats (e.noteBeat), BeatDuration::fromBeats (0.25), 90, 0, nullptr);
            const double heard = tempo.toTime (clip->getContentStartBeat() + BeatDuration::fromBeats (e.noteBeat)).inSeconds();
            // A note trimmed away is not expected later. In the last case the offset of 0.5 s puts
            // the content start at 1.5 s; the note at beat 0 falls there, before the clip's start
            // at 2 s, and is left out.
            if (heard >= e.start)
                existingNotes.push_back ({ e.pitch, heard });
        }
        ASSERT_TRUE (in->setTarget (t->itemID, true, nullptr).wasOk());
        in->setRecordingEnabled (t->itemID, true);

        transport.setPosition (TimePosition::fromSeconds (c.from));
        transport.record (false, true);
        for (const auto& [at, pitch] : c.played)
        {
            runUntil (at);
            midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, pitch, (juce::uint8) 100));
            runBlocks (4);
            midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOff (1, pitch));
        }
        runUntil (c.stop);
        transport.stop (false, false, true);

        std::vector<MidiClip*> clips;
        for (auto* clip : t->getClips())
            if (auto* m = dynamic_cast<MidiClip*> (clip))
                clips.push_back (m);
        // Sorted by start because the expected ranges are listed that way and are compared by
        // index.
        std::sort (clips.begin(), clips.end(), [] (auto* a, auto* b) { return a->getPosition().getStart() < b->getPosition().getStart(); });
        ASSERT_EQ (clips.size(), c.after.size());
        for (size_t i = 0; i < clips.size(); ++i)
        {
            // The start must match almost exactly, since it comes from a position that was set.
            // The end can depend on the block in which the take was stopped, so it gets the wider
            // tolerance.
            EXPECT_NEAR (clips[i]->getPosition().getStart().inSeconds(), c.after[i].first, 1e-9) << i;
            EXPECT_NEAR (clips[i]->getPosition().getEnd().inSeconds(), c.after[i].second, tolerance) << i;
            if (i > 0)
            {
                // Touching is allowed: two clips may share an edge, as they do at 2 s in the case
                // of two clips.
                EXPECT_LE (clips[i - 1]->getPosition().getEnd(), clips[i]->getPosition().getStart()) << "no clip on top of another";
            }
        }

        // Every note sounds when it was played, inside the clip that holds it.
        auto find = [&] (int pitch) -> std::optional<double> {
            for (auto* clip : clips)
                for (auto* n : clip->getSequence().getNotes())
                    if (n->getNoteNumber() == pitch)
                    {
                        const double when = timeOf (*clip, *n);
                        EXPECT_GE (when, clip->getPosition().getStart().inSeconds() - 1e-9) << pitch;
                        EXPECT_LT (when, clip->getPosition().getEnd().inSeconds()) << pitch;
                        return when;
                    }
            return std::nullopt;
        };
        for (const auto& [pitch, heard] : existingNotes)
        {
            const auto when = find (pitch);
            ASSERT_TRUE (when.has_value()) << pitch;
            EXPECT_NEAR (*when, heard, 1e-9) << pitch;
        }
        for (const auto& [at, pitch] : c.played)
        {
            const auto when = find (pitch);
            ASSERT_TRUE (when.has_value()) << pitch;
            EXPECT_NEAR (*when, at, tolerance) << pitch;
        }
        int notes = 0;
        for (auto* clip : clips)
            notes += clip->getSequence().getNumNotes();
        // The case with the trimmed clip needs this count. The clip grows back over the place of
        // its hidden note, and a note that came back would make two where one is expected.
        EXPECT_EQ (notes, (int) (existingNotes.size() + c.played.size())) << "a trimmed-away note is not brought back";

        // The same input serves all the cases, so it is disarmed and the track deleted; the next
        // take then records to its own new track alone.
        in->setRecordingEnabled (t->itemID, false);
        edit->deleteTrack (t.get());
    }
}

TEST_F (PlaybackFixture, InputsOutliveDeviceChangesWhileTheirTracksAreArmedAndRecording)
{
    // Open the null device with its two inputs, paired: one stereo wave input.
    auto& adm = devices->getAudioDeviceManager();
    auto setup = adm.getAudioDeviceSetup();
    // While this flag is set JUCE opens the default channels and ignores the mask filled in below.
    // An empty string from setAudioDeviceSetup means success.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);
    ASSERT_TRUE (adm.setAudioDeviceSetup (setup, true).isEmpty());
    pumpMessagesFor (20);
    ASSERT_EQ (devices->getNumWaveInDevices(), 2);
    devices->getWaveInDevice (0)->setStereoPair (true);
    // Pairing changes the device list at once, with no messages pumped. The context's instances
    // follow later, with the change message.
    ASSERT_EQ (devices->getNumWaveInDevices(), 1);

    auto audio = addTrack(), midi = addTrack();
    auto& transport = getTransport (*edit);
    transport.ensureContextAllocated();
    auto* ctx = transport.getCurrentPlaybackContext();
    auto* wave = devices->getWaveInDevice (0);
    // Copied as a value, because the device object itself goes away when the pair is split. The id
    // is what shows further down that the same input has come back.
    const auto waveId = wave->getDeviceID();
    auto* waveIn = ctx->getInputFor (wave);
    ASSERT_NE (waveIn, nullptr);
    auto midiIn = devices->getDefaultMidiInDevice();
    auto* midiInstance = ctx->getInputFor (midiIn.get());
    ASSERT_NE (midiInstance, nullptr);
    ASSERT_TRUE (waveIn->setTarget (audio->itemID, true, nullptr).wasOk());
    waveIn->setRecordingEnabled (audio->itemID, true);
    ASSERT_TRUE (midiInstance->setTarget (midi->itemID, true, nullptr).wasOk());
    midiInstance->setRecordingEnabled (midi->itemID, true);
    transport.record (false, true);
    runBlocks (4);
    ASSERT_TRUE (waveIn->isRecording (audio->itemID));

    // Asks the context for its present instances every time instead of keeping a pointer, as an
    // instance may be replaced when the devices change. The result is false when no instance has
    // the track as a target.
    auto armedThroughTheContext = [&] (EditItemID track) {
        for (auto* in : ctx->getAllInputs())
            if (in->getTargets().contains (track))
                return in->isRecordingEnabled (track) && in->isRecording (track);
        return false;
    };

    // A new block size: the same channels, so the same device and instance.
    setup = adm.getAudioDeviceSetup();
    // Picks whichever of the two sizes is not in use, so the setup really changes.
    setup.bufferSize = setup.bufferSize == 512 ? 256 : 512;
    ASSERT_TRUE (adm.setAudioDeviceSetup (setup, true).isEmpty());
    pumpMessagesFor (20);
    EXPECT_EQ (devices->getWaveInDevice (0), wave) << "an unchanged input stays the same object";
    EXPECT_EQ (ctx->getInputFor (wave), waveIn);
    EXPECT_TRUE (armedThroughTheContext (audio->itemID));
    EXPECT_TRUE (armedThroughTheContext (midi->itemID));

    // Split into two mono inputs: the stereo device leaves the list. It lives
    // while its instance refers to it; the instance goes with the device
    // manager's change message, and a lookup before it changes nothing.
    std::weak_ptr<InputDevice> stereo = wave->weak_from_this();
    wave->setStereoPair (false);
    ASSERT_EQ (devices->getNumWaveInDevices(), 2);
    EXPECT_FALSE (stereo.expired()) << "held by its instance";
    EXPECT_TRUE (waveIn->isRecordingEnabled (audio->itemID)) << "the old instance still reads its device";
    EXPECT_EQ (ctx->getInputFor (wave), waveIn) << "a lookup is a plain read";
    EXPECT_EQ (ctx->getInputFor (devices->getWaveInDevice (0)), nullptr);
    // After this pump the stereo device and its instance are gone, so wave and waveIn must not be
    // used any more. The checks below go through the weak pointer and fresh lookups.
    pumpMessagesFor (20);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE (ctx->getInputFor (devices->getWaveInDevice (i)), nullptr) << "every new input has its instance";
    EXPECT_EQ (ctx->getInputFor (stereo.lock().get()), nullptr);
    EXPECT_TRUE (stereo.expired()) << "let go with its instance";
    EXPECT_TRUE (armedThroughTheContext (midi->itemID));

    // Paired again: the input is back under its id and finds its target and arming in the Edit.
    devices->getWaveInDevice (0)->setStereoPair (true);
    ASSERT_EQ (devices->getNumWaveInDevices(), 1);
    pumpMessagesFor (20);
    EXPECT_EQ (devices->getWaveInDevice (0)->getDeviceID(), waveId);
    EXPECT_TRUE (armedThroughTheContext (audio->itemID));

    // The device closed and opened again, while recording.
    adm.closeAudioDevice();
    pumpMessagesFor (20);
    // Closing the audio device takes away the wave inputs, while the MIDI input does not depend on
    // it and stays armed and recording.
    EXPECT_EQ (devices->getNumWaveInDevices(), 0);
    EXPECT_FALSE (armedThroughTheContext (audio->itemID)) << "no input, no instance";
    EXPECT_TRUE (armedThroughTheContext (midi->itemID));
    adm.restartLastAudioDevice();
    pumpMessagesFor (20);
    // One input and not two: the stereo pairing is back together with the reopened device.
    ASSERT_EQ (devices->getNumWaveInDevices(), 1);
    EXPECT_TRUE (armedThroughTheContext (audio->itemID));
    EXPECT_TRUE (armedThroughTheContext (midi->itemID));

    // The take still ends as one: the MIDI played after all the changes lands in a clip.
    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    runBlocks (4);
    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOff (1, 60));
    runBlocks (2);
    transport.stop (false, false, true);
    EXPECT_EQ (midi->getClips().size(), 1);
}

#ifdef DAW_TEST_SYNTH_VST3
TEST_F (PlaybackFixture, MonitoredMidiInputPlaysTheTracksInstrumentLive)
{
    juce::OwnedArray<juce::PluginDescription> found;
    plugins->findFormat ("VST3")->findAllTypesForFile (found, DAW_TEST_SYNTH_VST3);
    ASSERT_EQ (found.size(), 1);
    auto t = addTrack (true);
    // Inserted at index 0, ahead of the fader and meter the track already has, so the instrument's
    // sound passes through them.
    ASSERT_NE (getPluginList (*t).insertPlugin (plugins->createNewPlugin (*edit, "vst", *found[0]), 0, nullptr), nullptr);

    auto& transport = getTransport (*edit);
    transport.ensureContextAllocated();
    auto midiIn = devices->getDefaultMidiInDevice();
    auto* in = transport.getCurrentPlaybackContext()->getInputFor (midiIn.get());
    ASSERT_NE (in, nullptr);
    midiIn->setMonitorMode (InputDevice::MonitorMode::automatic);
    ASSERT_TRUE (in->setTarget (t->itemID, true, nullptr).wasOk());
    // Lets the changes to plug-in, target and monitoring reach the graph before the first note is
    // sent.
    pumpMessagesFor (30);

    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127));
    auto quiet = runBlocks (8);
    EXPECT_EQ (quiet.getMagnitude (0, 0, quiet.getNumSamples()), 0.0f) << "not armed: automatic monitoring is off";

    in->setRecordingEnabled (t->itemID, true);
    pumpMessagesFor (30);
    // The note is sent again, since the first one was played while monitoring was off and did not
    // sound.
    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127));
    auto heard = runBlocks (40);
    EXPECT_GT (heard.getMagnitude (0, 0, heard.getNumSamples()), 0.3f) << "armed: the instrument plays, transport stopped";
    // MIDI note 69 is the A at 440 Hz. The first two blocks are skipped to leave out the onset,
    // and the 30 after them lie within the 40 that were run.
    EXPECT_NEAR (estimateFrequency (heard.getReadPointer (0) + 2 * block, 30 * block, rate), 440.0, 2.0);
    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOff (1, 69));
}
#endif

} // namespace
