/*
 * Checks how tracks get their colours when a timeline arrives, and how metadata waiting for a
 * generated MIDI clip finds that clip. A test builds a timeline as JSON, opens it with bound and
 * sends later ones with publish. It then reads the view model's tracks and the setTrackColor calls
 * the fake engine recorded. The two sides are compared because a colour may exist for display
 * while the engine has been told nothing.
 */
#include "support/EditViewModelFixture.h"

#include "Utils/ColorUtils.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
struct EditViewModelTrackColors : ::testing::Test, test::EditViewModelFixture
{
    // A null colour leaves the track_color key out, which differs from a grey or unreadable value.
    // The master follows with a leading comma, so the list needs at least one lane for the JSON to
    // be valid.
    static std::string tracksDoc (std::initializer_list<std::pair<int, const char*>> lanes)
    {
        std::string doc = R"({"tracks":[)";
        bool first = true;
        for (const auto& [id, colour] : lanes)
        {
            doc += std::string (first ? "" : ",") + R"({"track_name":"T","track_id":)" + std::to_string (id);
            if (colour != nullptr)
                doc += std::string (R"(,"track_color":")") + colour + "\"";
            doc += "}";
            first = false;
        }
        return doc + R"(,{"track_name":"Master","track_id":-1,"tags":["master"]}]})";
    }

    // Turns each recorded call into "id:RRGGBB". The colour argument is a decimal number:
    // 0xFFFF3636 is 4294915638, too big for a 32-bit int, hence stoll before the cast.
    std::vector<std::string> colourCalls() const
    {
        std::vector<std::string> calls;
        for (const auto& c : fake->calls())
            if (c.method == "setTrackColor")
                calls.push_back (c.args[0] + ":" + ColorUtils::colourKey ((std::uint32_t) std::stoll (c.args[1])));
        return calls;
    }
};
} // namespace

TEST_F (EditViewModelTrackColors, TheGreyRuleAndThePalette)
{
    // Accepted forms include a leading hash, alpha digits in front and surrounding white space.
    // The channels of 101418 are 16, 20 and 24, a spread of 8, while 10141A below spreads 10 and
    // is a colour.
    for (const char* grey : { "808080", "#808080", "FF808080", " 7b7b7b\n", "101418" })
        EXPECT_TRUE (ColorUtils::isGrayish (grey)) << grey;
    // Text that is no six or eight digit colour, such as a name or the five digits 80808, is not
    // grey either, so it would be left as it is.
    for (const char* colour : { "3366FF", "red", "80808", "10141A" })
        EXPECT_FALSE (ColorUtils::isGrayish (colour)) << colour;
    EXPECT_EQ (ColorUtils::neonPalette().size(), 70u);
    EXPECT_EQ (ColorUtils::argbFromColor ("#ff3636"), 0xFFFF3636u);
    EXPECT_EQ (ColorUtils::colourKey (0xFFFF3636u), "FF3636");
}

TEST_F (EditViewModelTrackColors, OpeningASessionColoursItsTracksForDisplayWithoutEditingIt)
{
    auto& m = bound (tracksDoc ({ { 1, nullptr }, { 2, "808080" }, { 3, "3366FF" }, { 4, "zzzzzz" } }));
    EXPECT_TRUE (colourCalls().empty()) << "the session is not edited by being opened";
    EXPECT_EQ (m.tracks.get()[0].color, "FF3636");
    EXPECT_EQ (m.tracks.get()[1].color, "F66C03");
    EXPECT_EQ (m.tracks.get()[2].color, "3366FF");
    EXPECT_EQ (m.tracks.get()[3].color, "zzzzzz") << "no hexadecimal colour, so not grey";
    EXPECT_FALSE (m.tracks.get()[4].color) << "the master is never coloured";
    publish (tracksDoc ({ { 1, nullptr }, { 2, "808080" }, { 3, "3366FF" }, { 4, "zzzzzz" } }));
    EXPECT_EQ (m.tracks.get()[0].color, "FF3636") << "display colours stay across refreshes";

    // A track created afterwards gets an unused colour, and the engine keeps it.
    fake->clearCalls();
    // Id 20 was not in the timelines before, which is what separates it from track 1: both lack a
    // colour, but just the new one is written to the engine.
    publish (tracksDoc ({ { 1, nullptr }, { 2, "808080" }, { 3, "3366FF" }, { 4, "zzzzzz" }, { 20, nullptr } }));
    const auto calls = colourCalls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].substr (0, 3), "20:");
    EXPECT_NE (calls[0].substr (3), "FF3636");
    EXPECT_NE (calls[0].substr (3), "F66C03");
    // The re-read is delayed, so it must be absent here and present once the queue's clock has
    // moved 0.05 s.
    EXPECT_FALSE (fake->called ("getTimeline"));
    queue.advance (0.05);
    EXPECT_TRUE (fake->called ("getTimeline")) << "re-read to show the colour";

    fake->clearCalls();
    publish (tracksDoc ({ { 1, nullptr }, { 2, "808080" }, { 3, "3366FF" }, { 4, "zzzzzz" }, { 20, nullptr } }));
    EXPECT_TRUE (colourCalls().empty()) << "no new track, no colour";
}

TEST_F (EditViewModelTrackColors, WhenEveryColourIsTakenTheEngineIdPicksOne)
{
    auto& m = bound (tracksDoc ({ { 1, nullptr } }));
    // Track 1 stays: the tracks that come are new tracks of the same session.
    std::string all = R"({"tracks":[{"track_name":"A","track_id":1},)";
    int id = 100;
    // These 17 colours sit on tracks 100 to 116. With track 1 and the two new tracks that makes
    // the 20 expected below.
    for (const auto* hex : { "FF3636", "F66C03", "99724B", "FFF034", "87FF67", "3DC300", "00BFAF", "19E9FF", "10A4EE", "007DC0", "886CE4",
                             "B677C6", "FF39D4", "FF94A0", "E2675A", "C6928B", "AF3333" })
        all += R"({"track_name":"T","track_id":)" + std::to_string (id++) + R"(,"track_color":")" + hex + "\"},";
    fake->clearCalls();
    publish (all + R"({"track_name":"N","track_id":20},{"track_name":"N","track_id":-20}]})");
    const auto calls = colourCalls();
    ASSERT_EQ (calls.size(), 2u);
    // The ids differ in length, so the comparison starts at the colon.
    EXPECT_EQ (calls[0].substr (calls[0].find (':')), calls[1].substr (calls[1].find (':'))) << "ids 20 and -20 pick the same";
    EXPECT_EQ (m.tracks->size(), 20u);
}

TEST_F (EditViewModelTrackColors, PendingMidiMetadataFindsTheClipItsInsertionMade)
{
    auto& m = bound (R"({"tracks":[]})");
    const GeneratedClipMetadata first ("first", std::nullopt, "p", std::nullopt, Date { 0.0 }, std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt);
    auto second = first;
    second.generationPrompt = "second";
    m.registerPendingGeneratedMidiClip (first, 2, 4.0);
    m.registerPendingGeneratedMidiClip (second, 2, 4.0);
    m.registerPendingGeneratedMidiClip (first, 2, 9.0, 4.0, "old");
    // Lanes are matched by position: index 2 is the third track, C. "near" starts 0.04 s from the
    // registered 4.0 and is taken, while "other" starts exactly at 4.0 but lies in lane 3.
    const std::string lane = R"({"track_name":"A"},{"track_name":"B"},{"track_name":"C","clips":[{"clip_id":"near","start_time":4.04,"end_time":5},)"
                             R"({"clip_id":"old","start_time":9,"end_time":10},{"clip_id":"new","start_time":9.01,"end_time":10}]},)"
                             R"({"track_name":"D","clips":[{"clip_id":"other","start_time":4,"end_time":5}]})";
    publish (R"({"tracks":[)" + lane + "]}");
    EXPECT_TRUE (m.pendingMidiClipMetadata->empty());
    // Both entries for 4.0 land on the same clip and both leave the pending list, so the one
    // visited last overwrites the other.
    EXPECT_EQ (m.generatedMidiClipMetadata->at ("near").generationPrompt, "first") << "the entry registered first is visited last";
    EXPECT_TRUE (m.generatedMidiClipMetadata->count ("new"));
    EXPECT_FALSE (m.generatedMidiClipMetadata->count ("old")) << "the clip being replaced is passed over";
    EXPECT_FALSE (m.generatedMidiClipMetadata->count ("other"));

    // Aims 0.0501 s past the start of "near", just outside the tolerance, so the entry has to go
    // on waiting.
    m.registerPendingGeneratedMidiClip (first, 2, 4.04 + 0.0501);
    publish (R"({"tracks":[)" + lane + "]}");
    EXPECT_EQ (m.pendingMidiClipMetadata->size(), 1u) << "0.05 s away is too far";

    // Removing an id that has no entry changes nothing; the two entries are "near" and "new".
    m.removeGeneratedMidiMetadata ("unknown");
    EXPECT_EQ (m.generatedMidiClipMetadata->size(), 2u);
    m.removeGeneratedMidiMetadata ("near");
    EXPECT_EQ (m.generatedMidiClipMetadata->size(), 1u);
    m.generatedClipMetadata = SessionMetadata::ClipMap { { "near", first } };
    EXPECT_EQ (m.matchMetadataToClips(), 1);
}
