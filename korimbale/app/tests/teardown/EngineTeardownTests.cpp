// The engine must never be torn down after the message manager is gone
// (static destruction at exit): its teardown needs the message thread. A
// program of its own, since the test ends the message manager.
#include "support/EngineFixture.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

using namespace korimbale;

TEST (EngineTeardown, AManagerOutlivingTheMessageManagerLeavesTheEngineAlone)
{
    auto juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    test::EngineManagerFixture f;
    f.messageLoopRuns = true;
    auto entry = f.entryPoints();
    auto services = f.services();
    services.messageLoopIsRunning = nullptr; // the real check
    auto manager = std::make_unique<ZorviEngineManager> (entry, services);
    ASSERT_TRUE (manager->isInitialized.get());

    juce.reset();
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    test::LogCapture log;
    manager.reset();
    EXPECT_EQ (f.destroyed, 0);
    EXPECT_TRUE (log.contains ("the engine is left to the end of the process"));
}

TEST (EngineTeardown, AShutdownWhileTheMessageLoopRunsDestroysTheEngine)
{
    juce::ScopedJuceInitialiser_GUI juce;
    test::EngineManagerFixture f;
    auto services = f.services();
    services.messageLoopIsRunning = nullptr;
    ZorviEngineManager manager (f.entryPoints(), services);
    manager.shutdown();
    EXPECT_EQ (f.destroyed, 1);
    EXPECT_FALSE (manager.isInitialized.get());
}
