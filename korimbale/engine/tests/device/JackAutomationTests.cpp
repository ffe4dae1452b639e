// Automation points of a plug-in parameter edited while JACK plays the
// Edit: the audio thread follows each new curve from the next blocks on and
// only ever takes values the curves gave it.
#include "JackEngineFixture.h"

#include "core/EngineInternals.h"

#include "daw/plugins/AutomatableParameter.h"

#include <atomic>
#include <thread>

using namespace zorvi::test;

TEST_F (JackEngine, PointsEditedWhilePlayingAreFollowedWhole)
{
    ASSERT_TRUE (engine->newAudioTrack());
    const auto id = zorvi::idText (*daw::getAudioTracks (*engine->getEdit()).getLast());
    ASSERT_TRUE (engine->addPluginToTrack (id.c_str(), "Delay"));
    auto* param = engine->GetAutomatableFromTrackId (id.c_str(), "Feedback", "Delay");
    ASSERT_NE (param, nullptr);

    // Two flat curves the edits switch between: -20 dB or -5 dB everywhere.
    auto flatAt = [&] (float dB) {
        ASSERT_TRUE (engine->clearAutomatablePoints (id.c_str(), "Feedback", "Delay"));
        ASSERT_TRUE (engine->addAutomatablePoint (0.0f, dB, id.c_str(), "Feedback", "Delay"));
        ASSERT_TRUE (engine->addAutomatablePoint (10.0f, dB, id.c_str(), "Feedback", "Delay"));
    };
    flatAt (-20.0f);

    ASSERT_TRUE (engine->setLoopMarkerEndPosition (1, 0));
    engine->toggleLooping();
    engine->play();

    // Read what the audio thread makes of the parameter, from another thread.
    std::atomic<bool> running { true };
    std::atomic<int> strange { 0 }, reads { 0 };
    std::thread watcher ([&] {
        while (running)
        {
            const float v = param->getCurrentValue();
            if (! (v == -20.0f || v == -5.0f || v == -12.0f))
                ++strange;
            ++reads;
            std::this_thread::yield();
        }
    });

    auto settlesAt = [&] (float dB) {
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            pumpMessagesFor (20);
            if (param->getCurrentValue() == dB)
                return true;
        }
        return false;
    };
    EXPECT_TRUE (settlesAt (-20.0f));
    for (int round = 0; round < 20; ++round)
    {
        const float dB = round % 2 == 0 ? -5.0f : -20.0f;
        flatAt (dB);
        EXPECT_TRUE (settlesAt (dB)) << "round " << round;
        // Moving and removing points while it plays.
        EXPECT_TRUE (engine->setAutomatablePointValue (1, 10.0f, dB, id.c_str(), "Feedback", "Delay"));
        EXPECT_TRUE (engine->removeAutomatablePoint (0, id.c_str(), "Feedback", "Delay"));
    }
    flatAt (-12.0f);
    EXPECT_TRUE (settlesAt (-12.0f));
    running = false;
    watcher.join();
    engine->stop();

    EXPECT_GT (reads.load(), 100);
    EXPECT_EQ (strange.load(), 0) << "every value read was one a whole curve gave";
}
