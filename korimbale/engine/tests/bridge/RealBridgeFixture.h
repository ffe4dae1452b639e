#pragma once

// What the tests that drive the real engine through the bridge alone share:
// the engine on the null device in a private data home, and its documents read.
#include "BridgeTestSupport.h"

#include "../unit/EditingTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace zorvi::bridge::test
{

inline nlohmann::json parsed (const ZorviEngineBindings::TextResult& text)
{
    EXPECT_TRUE (text.has_value());
    return nlohmann::json::parse (text.value_or ("null"), nullptr, false);
}

struct RealEngineBridge : ::testing::Test
{
    zorvi::test::TempFolder tmp;
    zorvi::test::PrivateDataHome home { tmp.dir };
    std::shared_ptr<ZorviEngineBindings> bindings = makeEngineBindings (zorvi::test::nullDeviceOptions (tmp.dir));
    ZorviEngineBindings& bridge = *bindings;

    ~RealEngineBridge() override
    {
        // The engine's last messages are delivered before the next test starts one.
        bindings.reset();
        pumpFor (5);
    }

    std::set<std::string> trackIds()
    {
        std::set<std::string> ids;
        const auto timeline = parsed (bridge.getTimeline());
        for (auto& t : timeline["tracks"])
            ids.insert (t["track_id"].get<std::string>());
        return ids;
    }

    /** Makes a track with make() and answers its id. */
    std::string newTrack (bool (ZorviEngineBindings::*make)() noexcept)
    {
        const auto before = trackIds();
        EXPECT_TRUE ((bridge.*make)());
        for (auto& id : trackIds())
            if (! before.count (id))
                return id;
        ADD_FAILURE() << "no new track";
        return {};
    }
};

} // namespace zorvi::bridge::test
