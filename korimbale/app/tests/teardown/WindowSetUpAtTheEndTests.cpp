// The session window set up for a session of thousands of tracks while the
// program ends: once the message loop has been told to stop (a SIGTERM
// tells it at once, from a thread of its own, while the message thread is
// busy), the window makes no more header rows, lanes or strips and the
// work posted for each track is dropped, so the program's end does not wait
// for the window of a session it is about to close. The engine keeps the
// session as it holds it. Telling the loop to stop cannot be undone: a
// program of its own, holding this one test.
#include "EngineBindings.h"
#include "Views/MainWindow.h"
#include "support/LargeSession.h"
#include "support/MessageLoop.h"
#include "support/SessionWindow.h"
#include "testing/NullDeviceOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

using namespace korimbale;

namespace
{
constexpr int numTracks = 2000;

/** The components below root whose id starts with prefix. */
int countWithIdPrefix (juce::Component& root, const juce::String& prefix)
{
    int n = root.getComponentID().startsWith (prefix) ? 1 : 0;
    for (auto* child : root.getChildren())
        n += countWithIdPrefix (*child, prefix);
    return n;
}

/** Runs what is queued until nothing is (or the limit passed). */
void runQueue (int limitMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;
    while (juce::dispatchNextMessageOnSystemQueue (true) && juce::Time::getMillisecondCounter() < end)
    {
    }
}
} // namespace

TEST (WindowSetUpAtTheEnd, TheWindowOfALargeSessionMakesNoRowsLanesOrStripsOnceTheLoopIsToldToStop)
{
    const auto folder = juce::File::createTempFile ("window-at-the-end");
    ASSERT_TRUE (folder.createDirectory());
    for (const char* variable : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" })
        ::setenv (variable, folder.getChildFile (variable).getFullPathName().toRawUTF8(), 1);
    const auto session = test::writeManyTracksSession (folder.getChildFile ("Sessions"), numTracks);
    ASSERT_TRUE (session.existsAsFile());

    const auto options = zorvi::nullDeviceEngineOptions (folder.getChildFile ("engine"));
    auto manager = std::make_unique<ZorviEngineManager> (EngineEntryPoints::withBindings ([options] { return zorvi::bridge::makeEngineBindings (options); }));
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return manager->isInitialized.get(); }, 60000));
    ASSERT_TRUE (manager->loadSessionFromURL (session));
    auto engine = manager->getEngineInstance();
    ASSERT_NE (engine, nullptr);
    const auto timelineBefore = engine->getTimeline().value_or ("");
    ASSERT_FALSE (timelineBefore.empty());

    // The window is made as the shown window is, its mixer showing too; then
    // the stop comes from another thread, as the signal's watcher sends it,
    // before the window's view models are wired and while the timeline's
    // document waits in the queue.
    auto made = test::makeSessionWindow (*manager, session);
    auto& models = *made.models;
    auto window = std::move (made.window);
    models.layout.showMixerOnEdit = true;
    std::thread ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); }).join();
    ASSERT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());

    models.wire (session);
    models.bindAssistant (SessionInfo::forFile (session).name, nullptr);
    runQueue (60000);

    // Nothing of the session's thousands of tracks was made for the window:
    // no header row, no lane, no strip beyond the master's.
    // (The master's own come with the window.)
    EXPECT_EQ (countWithIdPrefix (*window, "track.sidebar."), countWithIdPrefix (*window, "track.sidebar.-1"));
    EXPECT_EQ (countWithIdPrefix (*window, "track-"), countWithIdPrefix (*window, "track--1"));
    EXPECT_EQ (countWithIdPrefix (*window, "mixer.channel."), countWithIdPrefix (*window, "mixer.channel.master"));
    // The engine holds the session as it did.
    EXPECT_EQ (engine->getTimeline().value_or (""), timelineBefore);

    window.reset();
    engine.reset();
    manager.reset();
    folder.deleteRecursively();
}
