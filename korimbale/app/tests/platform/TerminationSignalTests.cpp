// SIGTERM as a clean quit: the signal reaches the quit on the message
// thread, never inside the handler, and the handler that was there before
// is back once the program no longer takes the signal itself.
#include "Platform/Linux/TerminationSignal.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using namespace korimbale;

namespace
{
std::atomic<int> earlierHandlerCalls { 0 };
void earlierHandler (int) { ++earlierHandlerCalls; }
} // namespace

TEST (TerminationSignal, ASigtermQuitsOnTheMessageThreadAndTheEarlierHandlerComesBack)
{
    struct sigaction earlier
    {
    }, saved {};
    earlier.sa_handler = earlierHandler;
    sigemptyset (&earlier.sa_mask);
    ASSERT_EQ (::sigaction (SIGTERM, &earlier, &saved), 0);
    {
        int quits = 0;
        bool onMessageThread = false;
        platform::TerminationSignal termination ([&] {
            ++quits;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });
        ASSERT_TRUE (termination.isInstalled());
        EXPECT_FALSE (platform::TerminationSignal ([] {}).isInstalled()) << "one at a time";

        ASSERT_EQ (::raise (SIGTERM), 0);
        EXPECT_EQ (quits, 0) << "nothing runs inside the handler";
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return quits == 1; }));
        EXPECT_TRUE (onMessageThread);
        EXPECT_EQ (earlierHandlerCalls.load(), 0);
        test::pumpMessagesFor (50);
        EXPECT_EQ (quits, 1) << "one signal, one quit";
    }
    ASSERT_EQ (::raise (SIGTERM), 0);
    EXPECT_EQ (earlierHandlerCalls.load(), 1) << "the earlier handler is back";
    ::sigaction (SIGTERM, &saved, nullptr);
}

TEST (TerminationSignal, ASigtermIsSeenAtOnceWhileTheMessageThreadIsBusy)
{
    // The message thread is held up (as by a session being opened): what
    // must not wait for it runs on the signal's own thread all the same,
    // and the quit follows on the message thread once it is free again.
    std::atomic<int> atOnceCalls { 0 };
    std::atomic<bool> atOnceOnMessageThread { true };
    int quits = 0;
    bool quitOnMessageThread = false;
    {
        platform::TerminationSignal termination (
            [&] {
                ++quits;
                quitOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            },
            [&] {
                atOnceOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                ++atOnceCalls;
            });
        ASSERT_TRUE (termination.isInstalled());
        ASSERT_EQ (::raise (SIGTERM), 0);
        // Busy: no message is dispatched while the signal is waited for.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (atOnceCalls.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_EQ (atOnceCalls.load(), 1) << "seen while the message thread was busy";
        EXPECT_FALSE (atOnceOnMessageThread.load());
        EXPECT_EQ (quits, 0) << "the quit waits for the message thread";
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return quits == 1; }, 5000));
        EXPECT_TRUE (quitOnMessageThread);
        test::pumpMessagesFor (50);
        EXPECT_EQ (atOnceCalls.load(), 1) << "one signal, once at once";
        EXPECT_EQ (quits, 1);
    }
}
