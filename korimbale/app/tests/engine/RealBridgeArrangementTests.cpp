// The assistant's arrangement actions through the real bridge and engine on
// the null device: the engine's own timeline and marker list are read back
// and compared with the answers, and one undo gives back the saved session.
#include "support/RealBridgeSessionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace korimbale;

namespace
{
// Each test lays out four lanes with makeTracks, acts through run, and compares the answer's text
// with lanes() and markers(). Those two parse the engine's JSON and not the view model, so an
// answer that claims a change the engine did not make fails.
struct RealBridgeArrangement : test::RealBridgeSessionFixture
{
    // Set in the constructor because GoogleTest calls SetUp only after construction, so the base
    // SetUp already runs with this value.
    RealBridgeArrangement() { withMixer = false; }

    void SetUp() override
    {
        RealBridgeSessionFixture::SetUp();
        vm->isGridMode = false;
    }

    /** Drums, Bass, Vocals, Keys (MIDI tracks), each with the clips given as start and length in seconds. */
    void makeTracks (const std::vector<std::vector<std::pair<double, double>>>& clips)
    {
        // At 120 BPM a beat lasts 0.5 s and a bar of 4/4 lasts 2 s, so four bars come out as a
        // round 8 s in the expected texts.
        engine->setBpm (120.0f);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (manager->newMidiTrack());
        // The view model learns of new tracks through messages, so naming and filling them by
        // index waits until all four have arrived.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 4; }));
        const char* names[] = { "Drums", "Bass", "Vocals", "Keys" };
        std::size_t expected = 0;
        // The loop indexes clips without a bounds check, so callers pass four entries and write {}
        // for a lane without clips.
        for (std::size_t i = 0; i < 4; ++i)
        {
            engine->setTrackName (id (i), names[i]);
            for (const auto& [start, length] : clips[i])
            {
                ASSERT_TRUE (manager->addMidiClipToTrack (id (i), start, R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.5}]})", length));
                ++expected;
            }
        }
        manager->refreshTimeline();
        // Waits for the last track's name and the full clip count together; a snapshot taken
        // earlier could hold a half-built session.
        ASSERT_TRUE (test::pumpMessagesUntil ([this, expected] { return vm->tracks.get()[3].name == "Keys" && vm->clips->size() == expected; }));
        test::pumpMessagesFor (100);
    }

    ActionResult run (json::Json parameters) { return runOne (AIAction::ActionType::arrangementOperation, std::move (parameters)); }

    // Goes through the assistant's undo action, not engine->undo(), so its answer can be checked
    // too. Messages are pumped afterwards so that the state has settled before it is compared.
    ActionResult undo()
    {
        auto result = runOne (AIAction::ActionType::undoOperation, json::Json { { "operation", "undo" } });
        test::pumpMessagesFor (200);
        return result;
    }

    /** The saved session, without the id counter (ids handed out stay used after an undo). */
    std::string savedSessionText (const std::string& name)
    {
        const auto file = folder.child (name + ".dravoedit");
        EXPECT_TRUE (manager->saveSessionToUserLocation (file.getFullPathName().toStdString()));
        auto text = file.loadFileAsString().toStdString();
        // The search text is 9 characters long, so at + 9 is the first character of the value. For
        // nextID="1050" with its leading space, the closing quote is 13 past at, and 14 characters
        // are erased.
        if (const auto at = text.find (" nextID=\""); at != std::string::npos)
            text.erase (at, text.find ('"', at + 9) + 1 - at);
        return text;
    }

    /** Each lane's clips in the engine's own timeline: "start-end" in tenths of seconds, "(off)" when switched off. */
    std::string lanes() const
    {
        const auto doc = json::parse (engine->getTimeline().value_or ("{}")).value_or (json::Json::object());
        std::string out;
        if (doc.contains ("tracks"))
            for (const auto& t : doc["tracks"])
            {
                std::vector<std::tuple<double, double, bool>> spans;
                if (t.contains ("clips"))
                    for (const auto& c : t["clips"])
                        spans.emplace_back (c["start_time"].get<double>(), c["end_time"].get<double>(), c.value ("is_disabled", false));
                // Sorting makes the text independent of the order in which the engine lists its
                // clips. Spans with equal times put the enabled one first, because false sorts
                // before true.
                std::sort (spans.begin(), spans.end());
                std::string lane;
                for (const auto& [s, e, off] : spans)
                    lane += (lane.empty() ? "" : ",") + std::to_string ((int) std::lround (s * 10.0)) + "-" + std::to_string ((int) std::lround (e * 10.0))
                            + (off ? "(off)" : "");
                // An empty last lane still leaves its bar, so a session with nothing on Keys reads
                // like "160-320|160-360|400-440|".
                out += (out.empty() ? "" : "|") + lane;
            }
        return out;
    }

    /** The engine's markers: "name@start+length" in seconds, by start. */
    std::string markers() const
    {
        // Times are rounded to whole seconds here, so a test that needs finer precision reads the
        // marker list itself.
        const auto doc = json::parse (engine->getMarkers().value_or ("[]")).value_or (json::Json::array());
        std::vector<std::tuple<double, std::string, double>> list;
        for (const auto& m : doc)
            list.emplace_back (m["position"].get<double>(), m["name"].get<std::string>(), m["length"].get<double>());
        std::sort (list.begin(), list.end());
        std::string out;
        for (const auto& [p, n, l] : list)
            out += (out.empty() ? "" : ",") + n + "@" + std::to_string ((int) std::lround (p)) + "+" + std::to_string ((int) std::lround (l));
        return out;
    }
};
} // namespace

// The Chorus spans 16-32 s, so what starts at 32 s or later moves by 16 s: the vocals go from
// 40-44 to 56-60. The bass clip at 16-36 crosses the section's end and is split at 32; its tail at
// 32-36 stays and overlaps the copy at 32-48.
TEST_F (RealBridgeArrangement, DuplicatingAChorusRipplesTheEngineAsReportedAndOneUndoTakesItBack)
{
    makeTracks ({ { { 16.0, 16.0 }, { 32.0, 16.0 } }, { { 16.0, 20.0 } }, { { 40.0, 4.0 } }, {} });
    for (const auto& [name, start] : { std::pair<const char*, double> { "Intro", 0.0 }, { "Chorus", 16.0 }, { "Verse", 32.0 } })
        ASSERT_TRUE (vm->addSectionMarker (name, start, 16.0).value_or ("").size() > 0);
    test::pumpMessagesFor (100);
    // Taken after the markers are added, so that the undo has to stop at the duplication and leave
    // the three sections in place.
    const auto before = savedSessionText ("before");
    const auto lanesBefore = lanes();
    ASSERT_EQ (lanesBefore, "160-320,320-480|160-360|400-440|");

    const auto r = run ({ { "operation", "duplicate_section" }, { "sectionName", "Chorus" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.message, "Duplicated 'Chorus' section (placed 'Chorus 2' at 32.0s)");
    // The Verse and its clips moved to 48 s; the copy fills 32-48 s; the bass's tail stays under it.
    EXPECT_EQ (lanes(), "160-320,320-480,480-640|160-320,320-360,320-480|560-600|");
    EXPECT_EQ (markers(), "Intro@0+16,Chorus@16+16,Chorus 2@32+16,Verse@48+16");

    const auto undone = undo();
    EXPECT_TRUE (undone.success) << undone.message;
    EXPECT_EQ (lanes(), lanesBefore);
    EXPECT_EQ (markers(), "Intro@0+16,Chorus@16+16,Verse@32+16");
    EXPECT_EQ (savedSessionText ("after"), before) << "one undo gives back the session as it was";
}

// The ten sections add up to 120 s, which is fifteen passes of the 8 s loop. Nine sections are
// filled because the intro already holds the original clips.
TEST_F (RealBridgeArrangement, ASongFromALoopIsLaidOutInTheEngineAsReportedAndUndoneInOneStep)
{
    makeTracks ({ { { 0.0, 8.0 } }, { { 0.0, 8.0 } }, { { 0.0, 8.0 } }, { { 0.0, 8.0 } } });
    const auto before = savedSessionText ("before");
    const auto lanesBefore = lanes();

    const auto r = run ({ { "operation", "build_arrangement_from_loop" }, { "genre", "pop" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.message, "Built pop arrangement: 10 sections, filled 9 sections with loop audio, disabled 9 clips for pop section contrast");
    EXPECT_EQ (markers(), "intro@0+8,verse@8+16,pre-chorus@24+8,chorus@32+16,verse@48+16,pre-chorus@64+8,chorus@72+16,bridge@88+8,chorus@96+16,outro@112+8");
    // Builds one expected lane of fifteen 8 s clips, with those starting at the given seconds
    // marked off; loops ({ 0 }) begins "0-80(off),80-160".
    const auto loops = [] (std::vector<int> off) {
        std::string lane;
        for (int t = 0; t <= 112; t += 8)
            lane += (lane.empty() ? "" : ",") + std::to_string (t * 10) + "-" + std::to_string ((t + 8) * 10)
                    + (std::find (off.begin(), off.end(), t) != off.end() ? "(off)" : "");
        return lane;
    };
    // The lists hold three clips for Drums and six for Vocals, which together are the nine
    // disabled clips of the message. Bass and Keys play throughout.
    EXPECT_EQ (lanes(), loops ({ 0, 88, 112 }) + "|" + loops ({}) + "|" + loops ({ 0, 8, 16, 48, 56, 112 }) + "|" + loops ({}));

    const auto undone = undo();
    EXPECT_TRUE (undone.success) << undone.message;
    EXPECT_EQ (lanes(), lanesBefore);
    EXPECT_EQ (markers(), "");
    EXPECT_EQ (savedSessionText ("after"), before) << "one undo gives back the session as it was";
}

// Sections of 2, 4 and 2 bars must last 3, 6 and 3 s here; counted in bars of four beats they
// would last 4, 8 and 4 s.
TEST_F (RealBridgeArrangement, InThreeFourTheSectionsLandOnTheRulersBars)
{
    makeTracks ({ { { 0.0, 3.0 } }, {}, {}, {} });
    ASSERT_TRUE (engine->setTimeSignature (3, 4));
    vm->refreshMusicalTime();
    // A bar of 3/4 at 120 BPM lasts 1.5 s.
    const auto r = run ({ { "operation", "build_arrangement_from_loop" }, { "structure", "intro:2,verse:4,outro:2" } });
    EXPECT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.message, "Built pop arrangement: 3 sections, filled 2 sections with loop audio, disabled 2 clips for pop section contrast");
    // Read directly and not through markers(), whose rounding would hide an error of up to half a
    // second.
    const auto doc = json::parse (engine->getMarkers().value_or ("[]")).value_or (json::Json::array());
    std::vector<std::pair<double, double>> placed;
    for (const auto& m : doc)
        placed.emplace_back (m["position"].get<double>(), m["length"].get<double>());
    std::sort (placed.begin(), placed.end());
    ASSERT_EQ (placed.size(), 3u);
    const std::pair<double, double> expected[] = { { 0.0, 3.0 }, { 3.0, 6.0 }, { 9.0, 3.0 } };
    for (std::size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR (placed[i].first, expected[i].first, 1e-3) << i;
        EXPECT_NEAR (placed[i].second, expected[i].second, 1e-3) << i;
    }
    // The drums' loop: pasted twice into the verse, once into the outro; off in the intro and outro.
    EXPECT_EQ (lanes(), "0-30(off),30-60,60-90,90-120(off)|||");

    // Bars count from 1, so bar 3 starts after two bars of 1.5 s. The outro's disabled clip moves
    // from 9-12 to 3-6 s, while the verse's clips keep their places, so two clips share 30-60.
    const auto moved = run ({ { "operation", "move_section" }, { "sectionName", "outro" }, { "barValue", 3 } });
    EXPECT_TRUE (moved.success) << moved.message;
    EXPECT_EQ (lanes(), "0-30(off),30-60,30-60(off),60-90|||") << "bar 3 of 3/4 is at 3 s";
}
