// Playback of an Edit through JACK's dummy backend (the server is started by
// scripts/test; JACK_DEFAULT_SERVER names it).
#include "../unit/PlaybackTestSupport.h"
#include "JackDevice.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/devices/DeviceManager.h"
#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/LevelMeasurer.h"

#include <gtest/gtest.h>

using namespace daw;
using namespace daw::test;

namespace
{

struct JackPlayback : ::testing::Test
{
    TempFolder tmp;
    Engine engine { "PlaybackJackTest" };
    std::shared_ptr<DeviceManager> devices;
    std::unique_ptr<Edit> edit;

    void SetUp() override
    {
        juce::String error;
        devices = test::openJackOutputs (error);
        auto& adm = devices->getAudioDeviceManager();
        ASSERT_NE (adm.getCurrentAudioDevice(), nullptr) << "no JACK server to play through: " << error;
        ASSERT_EQ (adm.getCurrentAudioDevice()->getTypeName(), juce::String ("JACK"));
        devices->rescanWaveDeviceList();
        engine.setDeviceManager (devices);
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });

        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false);
        const double rate = devices->getSampleRate();
        t->insertWaveClip ("sine", writeSine (tmp.file ("sine.wav"), rate, 440.0, 8.0, 0.5f),
                           { TimeRange (TimePosition(), TimeDuration::fromSeconds (8.0)), {} });
    }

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
    transport.ensureContextAllocated();
    auto* ctx = transport.getCurrentPlaybackContext();
    ASSERT_NE (ctx, nullptr);
    LevelMeasurer::Client meter;
    ctx->getMasterLevels().addClient (meter);

    pumpMessagesFor (100);
    EXPECT_EQ (meter.getAndClearAudioLevel (0).dB, -100.0f) << "silent while stopped";

    const auto blocksBefore = ctx->getNumBlocksRendered();
    transport.play (false);
    pumpMessagesFor (600);
    const double pos = transport.getPosition().inSeconds();
    const auto blocks = ctx->getNumBlocksRendered() - blocksBefore;
    EXPECT_GT (pos, 0.2);
    EXPECT_LT (pos, 2.0);
    // The position is exactly what the device has rendered while playing.
    EXPECT_LE (pos, blocks * ctx->getBlockSize() / ctx->getSampleRate() + 1e-6);

    const float level = meter.getAndClearAudioLevel (0).dB;
    EXPECT_GT (level, -12.0f) << "a 0.5 sine peaks at -6 dB";
    EXPECT_LT (level, 0.0f);

    transport.stop();
    pumpMessagesFor (100);
    const double stoppedAt = transport.getPosition().inSeconds();
    pumpMessagesFor (200);
    EXPECT_EQ (transport.getPosition().inSeconds(), stoppedAt);
    ctx->getMasterLevels().removeClient (meter);
}

TEST_F (JackPlayback, LoopingWrapsWhilePlaying)
{
    auto& transport = getTransport (*edit);
    transport.setLoopRange (TimeRange (TimePosition::fromSeconds (0.1), TimePosition::fromSeconds (0.3)));
    transport.looping = true;
    transport.setPosition (TimePosition::fromSeconds (0.1));
    transport.ensureContextAllocated();
    auto* ctx = transport.getCurrentPlaybackContext();
    const auto blocksBefore = ctx->getNumBlocksRendered();
    transport.play (false);

    double lowest = 1.0e9, highest = 0.0;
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
    EXPECT_GT (highest - lowest, 0.1);
}

} // namespace
