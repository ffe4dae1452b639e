// Bad track ids of each kind, refused in the lookup order, by every kind of method.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace zorvi::test;

namespace
{
struct Lookup : ::testing::Test, NullEngineFixture
{
};
} // namespace

TEST_F (Lookup, EachKindOfBadIdIsRefusedWithTheNeutralAnswer)
{
    const auto masterId = edit().getMasterTrack()->itemID.toString().toStdString();
    const auto aux = daw::getAudioTracks (edit())[0];
    const auto good = aux->itemID.toString().toStdString();
    const auto withJunk = good + "abc"; // reads as the same id
    struct Case
    {
        const char* id;
        bool accepted;
    };
    const Case cases[] = {
        { nullptr, false },          // "Invalid track ID provided"
        { "", false },               // "Invalid track ID provided"
        { "master", false },         // "Invalid track ID format: "
        { "abc", false },            // "Invalid track ID format: "
        { "-1", false },             // "Track not found with ID: " (all bits set)
        { "987654", false },         // "Track not found with ID: "
        { masterId.c_str(), false }, // "Track is not an audio track: "
        { good.c_str(), true },
        { withJunk.c_str(), true },
    };
    for (auto& c : cases)
    {
        const auto* id = c.id;
        const std::string label = id == nullptr ? "(null)" : id;
        EXPECT_EQ (engine->lookupAudioTrack (id, "test: ") != nullptr, c.accepted) << label;
        EXPECT_EQ (engine->getInputForTrack (id) != "{}", c.accepted) << label;
        EXPECT_EQ (engine->getOutputForTrack (id) != "{}", c.accepted) << label;
        EXPECT_EQ (engine->getAvailableInputsForTrack (id) != "[]", c.accepted) << label;
        EXPECT_EQ (engine->getAvailableOutputsForTrack (id) != "[]", c.accepted) << label;
        EXPECT_EQ (engine->getTrackName (id).empty(), ! c.accepted) << label;
        EXPECT_EQ (engine->getVolume (id) > 0.0f, c.accepted) << label;
        engine->muteTrack (id, true);
        EXPECT_EQ (engine->isMuted (id), c.accepted) << label;
        engine->muteTrack (id, false);
    }
    EXPECT_EQ (engine->lookupTrack (masterId.c_str(), "test: ", false), edit().getMasterTrack()) << "any track when no audio track is needed";

    engine->replaceEdit (nullptr);
    EXPECT_EQ (engine->lookupTrack (good.c_str(), "test: ", false), nullptr) << "Engine or edit not ready";
    EXPECT_EQ (engine->getInputForTrack (good.c_str()), "{}");
    EXPECT_EQ (engine->getTrackColor (good.c_str()), 0);
}
