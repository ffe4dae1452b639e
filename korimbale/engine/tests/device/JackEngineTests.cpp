// The engine through JACK's dummy backend (scripts/test starts the server and
// names it in JACK_DEFAULT_SERVER).
#include "JackEngineFixture.h"

#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

using namespace zorvi::test;

TEST_F (JackEngine, StartsWithTheFirstStereoPairAndPlaysLoopsAndReports)
{
    auto* dm = engine->getDeviceManager();
    const auto outs = dm->getWaveOutputDevices();
    ASSERT_FALSE (outs.empty());
    EXPECT_EQ (outs[0]->getAlias(), "Out 1 + 2");
    EXPECT_EQ (engine->getBusMap().size(), 10u);
    EXPECT_EQ (engine->getSampleRate(), 48000);

    // The master-output callback is called on the device's own thread.
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> blocks { 0 };
    std::atomic<bool> onAudioThread { true };
    std::atomic<double> rate { 0 };
    engine->setMasterAudioOutputCallback ([&] (const float*, const float*, unsigned int n, double r) {
        if (std::this_thread::get_id() == mainThread || n == 0)
            onAudioThread = false;
        rate = r;
        ++blocks;
    });

    engine->exitBackgroundMode();
    ASSERT_TRUE (engine->setLoopMarkerEndPosition (1, 0)); // 2 s at 120 bpm
    engine->toggleLooping();
    std::vector<float> times;
    std::vector<bool> playing;
    engine->setCurrentTimeCallback ([&] (float t) { times.push_back (t); });
    engine->setIsPlayingCallback ([&] (bool p) { playing.push_back (p); });
    engine->play();

    // Let the device run for 3 s, ticking the timer as the message loop would.
    const auto end = juce::Time::getMillisecondCounter() + 3000;
    float maxTime = 0;
    while (juce::Time::getMillisecondCounter() < end)
    {
        pumpMessagesFor (50);
        engine->reportMeters();
        maxTime = std::max (maxTime, engine->currentTime());
    }
    engine->stop();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_TRUE (onAudioThread.load());
    EXPECT_EQ (rate.load(), 48000.0);
    EXPECT_FALSE (times.empty());
    EXPECT_LE (maxTime, 2.05f) << "wraps at the loop end";
    EXPECT_GT (maxTime, 1.5f);
    ASSERT_FALSE (playing.empty());
    EXPECT_TRUE (playing.front());

    const auto sizes = nlohmann::json::parse (engine->getAvailableBufferSizes());
    EXPECT_FALSE (sizes.empty());
    engine->removeMasterAudioOutputCallback();
}
