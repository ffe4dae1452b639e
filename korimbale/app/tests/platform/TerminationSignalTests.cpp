// SIGTERM as a clean quit: the signal reaches the quit on the message
// thread, never inside the handler, and the handler that was there before
// is back once the program no longer takes the signal itself.
#include "Platform/Linux/TerminationSignal.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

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
