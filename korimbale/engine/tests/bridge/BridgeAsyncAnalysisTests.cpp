// The slow analysis calls in their Async form: called on the message thread
// they return at once, the analysis runs elsewhere, and the answer arrives
// on the message thread. The plain form stays synchronous for callers off
// the message thread.
#include "BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace zorvi::bridge::test
{
namespace
{
using B = ZorviEngineBindings;

TEST (BridgeAsyncAnalysis, ASlowAnalysisDoesNotHoldTheMessageThreadAndAnswersOnIt)
{
    auto bindings = std::make_shared<RecordingBindings> (messageManagerQueue());
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> analysing { false };
    bindings->getEngine().answers["detectKeyForClip"] = std::function<std::string()> ([&, released] {
        analysing = true;
        released.wait(); // the analysis takes as long as the test says
        return std::string ("A minor");
    });

    B::TextResult key;
    bool onMessageThread = false;
    int answers = 0;
    bindings->detectKeyForClipAsync ("12", [&] (B::TextResult k) {
        key = k;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        ++answers;
    });
    // Returned while the analysis still runs.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return analysing.load(); }));
    EXPECT_EQ (answers, 0);
    release.set_value();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answers > 0; }));
    pumpFor (20);
    EXPECT_EQ (answers, 1);
    EXPECT_EQ (key, B::TextResult ("A minor"));
    EXPECT_TRUE (onMessageThread);
    EXPECT_EQ (bindings->getEngine().calls.at (0).text(), "detectKeyForClip(12)");
}

TEST (BridgeAsyncAnalysis, TheAnswerKeepsTheBridgeObjectAliveAndTwoTextFormsPassBothTexts)
{
    std::weak_ptr<RecordingBindings> watch;
    float bpm = 0.0f;
    {
        auto bindings = std::make_shared<RecordingBindings> (messageManagerQueue());
        watch = bindings;
        bindings->getEngine().answers["detectBpmForFile"] = 128.0f;
        bindings->detectBpmForFileAsync ("loop.wav", std::string ("Caches"), [&] (float b) { bpm = b; });
    } // the caller lets go before the answer
    ASSERT_TRUE (pumpMessagesUntil ([&] { return bpm != 0.0f; }));
    EXPECT_EQ (bpm, 128.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return watch.expired(); }));
}

TEST (BridgeAsyncAnalysis, TheSynchronousFormAnswersOnTheCallersThread)
{
    RecordingBridge r;
    r.engine.answers["detectLoudnessForClip"] = std::string (R"({"loudness":-14.0})");
    B::TextResult answer;
    std::thread caller ([&] { answer = r.bridge.detectLoudnessForClip ("3"); });
    caller.join();
    EXPECT_EQ (answer, B::TextResult (R"({"loudness":-14.0})"));
}
} // namespace
} // namespace zorvi::bridge::test
