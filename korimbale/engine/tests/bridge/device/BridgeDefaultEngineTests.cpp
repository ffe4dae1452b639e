// createZorviEngine: the application's own engine (its saved or default
// devices, its plug-in scan), made, used and ended through the four free
// functions twice in one process. Its settings go to a private folder.
#include "../../unit/EditingTestSupport.h"

#include "ZorviEngineBindings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{
TEST (BridgeDefaultEngine, CreateZorviEngineMakesTheApplicationsEngineAgainAndAgain)
{
    zorvi::test::TempFolder tmp;
    zorvi::test::PrivateDataHome home { tmp.dir };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        auto* handle = createZorviEngine();
        ASSERT_NE (handle, nullptr);
        EXPECT_EQ (getZorviEngineInstance (handle), nullptr);
        ASSERT_EQ (initializeZorviEngine (handle), 1);
        auto bridge = getZorviEngineInstance (handle);
        ASSERT_NE (bridge, nullptr);
        EXPECT_TRUE (bridge->newSession());
        EXPECT_TRUE (bridge->newAudioTrack());
        const auto outputs = nlohmann::json::parse (bridge->getAvailableAudioOutputDevices().value_or ("x"), nullptr, false);
        EXPECT_TRUE (outputs.is_array());
        const auto version = bridge->buildVersion().value_or ("");
        EXPECT_EQ (version.size(), 14u);
        const auto stamp = bridge->buildTS().value_or ("");
        EXPECT_EQ (stamp.size(), 20u);
        EXPECT_EQ (stamp.back(), 'Z');
        bridge.reset();
        destroyZorviEngine (handle);
    }
}
} // namespace
