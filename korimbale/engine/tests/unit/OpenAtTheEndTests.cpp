// A session opened while the program ends: once the message loop has been
// told to stop (a SIGTERM tells it at once, from a thread of its own, while
// the message thread may be busy opening), an open gives up and the engine
// keeps what it held, so the program's end never waits for a session that
// it would close at once. Telling the loop to stop cannot be undone, so this
// program holds this one test alone.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zorvi::test;

TEST (OpenAtTheEnd, AnOpenGivesUpOnceTheMessageLoopIsToldToStop)
{
    NullEngineFixture f;
    auto& e = *f.engine;
    ASSERT_TRUE (e.newAudioTrack());
    const auto held = e.getSession();
    ASSERT_FALSE (held.empty());

    // Another session, of some size, written as the engine writes one.
    NullEngineFixture other;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE (other.engine->newAudioTrack());
    const auto larger = other.engine->getSession();
    ASSERT_TRUE (e.loadEdit (larger.c_str())) << "an open before the end";
    ASSERT_TRUE (e.loadEdit (held.c_str()));
    const auto tracksHeld = daw::getAudioTracks (*e.getEdit()).size();

    // The stop comes from another thread, as the signal's watcher sends it.
    std::thread ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); }).join();
    ASSERT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    EXPECT_FALSE (e.loadEdit (larger.c_str()));
    EXPECT_EQ (e.getSession(), held) << "the session it held stays, whole";
    EXPECT_EQ (daw::getAudioTracks (*e.getEdit()).size(), tracksHeld);
}
