// Playback of an Edit through JACK's dummy backend (the server is started by
// scripts/test; JACK_DEFAULT_SERVER names it).
#include "../unit/PlaybackTestSupport.h"
#include "JackDevice.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/devices/DeviceManager.h"
#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/LevelMeasurer.h"

#include <gtest/gtest.h>

using namespace daw;
using namespace daw::test;

namespace
{

// Plays a one-track Edit through a JACK device of its own for each test. SetUp opens the device,
// hands its manager to the engine and then builds the Edit with an 8 s sine on the track; the
// tests drive the transport and pump messages while the device renders. They judge progress by the
// transport's position and the context's count of rendered blocks, not by the clock. TearDown
// takes things apart in the opposite order, the Edit before the device.
struct JackPlayback : ::testing::Test
{
    // Members are destroyed from the last to the first, so the engine outlives the Edit that
    // refers to it, and the folder with the sine file goes last.
    TempFolder tmp;
    Engine engine { "PlaybackJackTest" };
    std::shared_ptr<DeviceManager> devices;
    std::unique_ptr<Edit> edit;

    void SetUp() override
    {
        SKIP_JACK_UNDER_TSAN();
        juce::String error;
        devices = test::openJackOutputs (error);
        auto& adm = devices->getAudioDeviceManager();
        ASSERT_NE (adm.getCurrentAudioDevice(), nullptr) << "no JACK server to play through: " << error;
        ASSERT_EQ (adm.getCurrentAudioDevice()->getTypeName(), juce::String ("JACK"));
        devices->rescanWaveDeviceList();
        // Comes before the Edit is made, so the Edit is built on an engine that already has the
        // JACK devices.
        engine.setDeviceManager (devices);
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });

        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
        // The sine is written at the device's own rate, so file and device agree whatever rate the
        // server runs at.
        const double rate = devices->getSampleRate();
        t->insertWaveClip ("sine", writeSine (tmp.file ("sine.wav"), rate, 440.0, 8.0, 0.5f),
                           { TimeRange (TimePosition(), TimeDuration::fromSeconds (8.0)), {} });
    }

    // Runs after a skipped or failed SetUp too, when edit or devices may still be null. The
    // transport stops and the Edit goes while the device is still open; the last pump lets
    // messages posted by the closing arrive before the engine is destroyed.
    void TearDown() override
    {
        if (edit != nullptr)
            getTransport (*edit).stop();
        edit.reset();
        if (devices != nullptr)
            devices->closeDevices();
        pumpMessagesFor (20);
    }
};

TEST_F (JackPlayback, PositionAdvancesInStepWithTheDeviceAndTheMasterMeterMoves)
{
    auto& transport = getTransport (*edit);
    // The context has to be allocated before it can be fetched; the meter then listens to that
    // context's master levels.
    transport.ensureContextAllocated();
    auto* ctx = transport.getCurrentPlaybackContext();
    ASSERT_NE (ctx, nullptr);
    LevelMeasurer::Client meter;
    ctx->getMasterLevels().addClient (meter);

    pumpMessagesFor (100);
    // Reading also clears the level, so the later reading covers what came after this one.
    EXPECT_EQ (meter.getAndClearAudioLevel (0).dB, -100.0f) << "silent while stopped";

    const auto blocksBefore = ctx->getNumBlocksRendered();
    transport.play (false);
    pumpMessagesFor (600);
    // Read before the block count. The device keeps rendering between the two lines, so the count
    // can only be ahead of the position, which the upper bound below relies on: 225 blocks of 128
    // frames at 48000 Hz would allow a position up to 0.6 s.
    const double pos = transport.getPosition().inSeconds();
    const auto blocks = ctx->getNumBlocksRendered() - blocksBefore;
    // Wide limits around the 600 ms pumped, as playback may start late and the pump may overrun on
    // a busy machine.
    EXPECT_GT (pos, 0.2);
    EXPECT_LT (pos, 2.0);
    // The position is exactly what the device has rendered while playing.
    EXPECT_LE (pos, blocks * ctx->getBlockSize() / ctx->getSampleRate() + 1e-6);

    const float level = meter.getAndClearAudioLevel (0).dB;
    // 20 * log10 (0.5) is about -6 dB, so the lower limit leaves some 6 dB of room.
    EXPECT_GT (level, -12.0f) << "a 0.5 sine peaks at -6 dB";
    EXPECT_LT (level, 0.0f);

    transport.stop();
    pumpMessagesFor (100);
    // Taken after a pause that lets the stop take effect; from here on the position must not move
    // at all.
    const double stoppedAt = transport.getPosition().inSeconds();
    pumpMessagesFor (200);
    EXPECT_EQ (transport.getPosition().inSeconds(), stoppedAt);
    // The meter is a local, so it leaves the context's levels before it goes out of scope.
    ctx->getMasterLevels().removeClient (meter);
}

TEST_F (JackPlayback, LoopingWrapsWhilePlaying)
{
    auto& transport = getTransport (*edit);
    transport.setLoopRange (TimeRange (TimePosition::fromSeconds (0.1), TimePosition::fromSeconds (0.3)));
    transport.looping = true;
    // Starts at the loop's beginning, so no position before 0.1 s is legitimate at any point of
    // the test.
    transport.setPosition (TimePosition::fromSeconds (0.1));
    transport.ensureContextAllocated();
    auto* ctx = transport.getCurrentPlaybackContext();
    const auto blocksBefore = ctx->getNumBlocksRendered();
    transport.play (false);

    double lowest = 1.0e9, highest = 0.0;
    // 60 pumps of 10 ms are about 600 ms, three times round the loop. The end is exclusive: a
    // position of 0.3 s must already read as 0.1 s.
    for (int i = 0; i < 60; ++i)
    {
        pumpMessagesFor (10);
        const double p = transport.getPosition().inSeconds();
        lowest = std::min (lowest, p);
        highest = std::max (highest, p);
        ASSERT_GE (p, 0.1 - 1e-9);
        ASSERT_LT (p, 0.3);
    }
    const double played = (ctx->getNumBlocksRendered() - blocksBefore) * ctx->getBlockSize() / ctx->getSampleRate();
    EXPECT_GT (played, 0.4) << "long enough to have gone round the 0.2 s loop";
    // More than half the loop was seen, so the position really moved and did not just sit at the
    // start within the limits.
    EXPECT_GT (highest - lowest, 0.1);
}

} // namespace

TEST_F (JackPlayback, ArmedInputsRecordOnThroughDeviceChanges)
{
    // The JACK device with the dummy server's two capture ports, paired.
    auto& adm = devices->getAudioDeviceManager();
    auto setup = adm.getAudioDeviceSetup();
    auto* jack = adm.getCurrentDeviceTypeObject();
    ASSERT_NE (jack, nullptr);
    ASSERT_FALSE (jack->getDeviceNames (true).isEmpty()) << "no JACK capture ports";
    // The fixture opened the device without inputs, so the capture device is named here and its
    // first two channels are switched on.
    setup.inputDeviceName = jack->getDeviceNames (true)[0];
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);
    ASSERT_TRUE (adm.setAudioDeviceSetup (setup, true).isEmpty());
    pumpMessagesFor (50);
    ASSERT_GE (devices->getNumWaveInDevices(), 1);
    // The ports may show up as two mono inputs; pairing the first leaves the single stereo input
    // the rest of the test counts on.
    if (devices->getNumWaveInDevices() == 2)
        devices->getWaveInDevice (0)->setStereoPair (true);
    ASSERT_EQ (devices->getNumWaveInDevices(), 1);

    AudioTrack::Ptr audio = getAudioTracks (*edit)[0];
    // A track of its own for the MIDI take: the first track already holds the sine clip, and the
    // clip count at the end must come from recording alone.
    auto midi = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
    ASSERT_NE (audio, nullptr);
    auto& transport = getTransport (*edit);
    transport.ensureContextAllocated();
    auto* ctx = transport.getCurrentPlaybackContext();
    auto* waveIn = ctx->getInputFor (devices->getWaveInDevice (0));
    ASSERT_NE (waveIn, nullptr);
    ASSERT_TRUE (waveIn->setTarget (audio->itemID, true, nullptr).wasOk());
    waveIn->setRecordingEnabled (audio->itemID, true);
    auto midiIn = devices->getDefaultMidiInDevice();
    auto* midiInstance = ctx->getInputFor (midiIn.get());
    ASSERT_NE (midiInstance, nullptr);
    ASSERT_TRUE (midiInstance->setTarget (midi->itemID, true, nullptr).wasOk());
    midiInstance->setRecordingEnabled (midi->itemID, true);

    // Searches the context's inputs afresh on each call. A device change can replace an input's
    // instance, so waveIn is not used again once recording has begun.
    auto recordingInto = [&] (EditItemID track) {
        for (auto* in : ctx->getAllInputs())
            if (in->getTargets().contains (track) && in->isRecording (track))
                return true;
        return false;
    };

    transport.record (false, true);
    pumpMessagesFor (200);
    ASSERT_TRUE (recordingInto (audio->itemID));

    // One capture port only: the stereo input goes, a mono one comes.
    setup = adm.getAudioDeviceSetup();
    setup.inputChannels.clear();
    setup.inputChannels.setBit (0);
    ASSERT_TRUE (adm.setAudioDeviceSetup (setup, true).isEmpty());
    pumpMessagesFor (100);
    // The same context must have an instance for each wave input that exists now, although the
    // inputs changed while it was recording.
    for (auto* w : devices->getWaveInputDevices())
        EXPECT_NE (ctx->getInputFor (w), nullptr) << w->getName();
    EXPECT_TRUE (recordingInto (midi->itemID));

    // Both ports again, then the device closed and opened, still recording.
    setup.inputChannels.setRange (0, 2, true);
    ASSERT_TRUE (adm.setAudioDeviceSetup (setup, true).isEmpty());
    pumpMessagesFor (100);
    EXPECT_TRUE (recordingInto (audio->itemID)) << "the input came back under its id, armed";
    adm.closeAudioDevice();
    pumpMessagesFor (100);
    // The audio input goes with the closed device, while the MIDI input does not depend on it and
    // must record on.
    EXPECT_FALSE (recordingInto (audio->itemID));
    EXPECT_TRUE (recordingInto (midi->itemID));
    adm.restartLastAudioDevice();
    pumpMessagesFor (200);
    ASSERT_NE (adm.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (recordingInto (audio->itemID));
    EXPECT_TRUE (recordingInto (midi->itemID));

    const double before = transport.getPosition().inSeconds();
    // Fed straight into the MIDI input, with the note held for about 200 ms, so the take has a
    // note in it from after the device was reopened.
    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90));
    pumpMessagesFor (200);
    midiIn->handleIncomingMidiMessage (juce::MidiMessage::noteOff (1, 60));
    pumpMessagesFor (100);
    EXPECT_GT (transport.getPosition().inSeconds(), before) << "the reopened device plays on";
    transport.stop (false, false, true);
    // One clip, not one for each stretch between device changes.
    EXPECT_EQ (midi->getClips().size(), 1) << "the take ends as one clip";
}
