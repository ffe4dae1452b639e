// The assistant's executor through the real bridge and engine on the null
// device: reply texts go through the reply parser and the executor, and what
// the engine holds afterwards is read back and compared with the answers.
#include "Assistant/AIResponseParser.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/ArrangementState.h"
#include "ViewModels/TrackHeaderViewModel.h"
#include "support/RealBridgeSessionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace korimbale;

namespace
{
// The tests here check a reply from up to three sides: the sentence it answers with, the value the
// engine holds, and what the view models and header rows show. Each call of run() stands for one
// reply, which matters wherever the outcome depends on what the same reply did before, as with
// solo and undo.
struct RealBridgeActionExecutor : test::RealBridgeSessionFixture
{
    /** The arrangement's header rows, wired to the mixer as a window wires them. */
    std::unique_ptr<ArrangementState> arrangement;
    // Attached to the arrangement, so it is declared after it and released before it.
    std::unique_ptr<TrackHeaderViewModel> header;

    // The base comes first because the lines after it dereference vm and mixer. The arrangement
    // observes the mixer before the header attaches to the arrangement.
    void SetUp() override
    {
        test::RealBridgeSessionFixture::SetUp();
        arrangement = std::make_unique<ArrangementState> (*vm);
        arrangement->observe (*mixer);
        header = std::make_unique<TrackHeaderViewModel> (*vm);
        header->attach (*arrangement);
    }

    // The reverse of SetUp: the header goes before the arrangement it is attached to, and both go
    // before the base takes down the session they were built on.
    void TearDown() override
    {
        header.reset();
        arrangement.reset();
        test::RealBridgeSessionFixture::TearDown();
    }

    /** What the header row of the track at that position shows. */
    StripState headerRow (std::size_t position) const
    {
        // The strip is looked up by the engine's track id, not by row. A missing strip is reported
        // without ending the test, and a default StripState is returned so that the null pointer
        // is never followed.
        const auto s = header->strip (vm->tracks.get()[position].engineTrackId);
        EXPECT_NE (s, nullptr) << "no strip for the header row " << position;
        return s != nullptr ? s->get() : StripState {};
    }

    /** Drums (audio), Bass (audio), Keys (MIDI), in that order. */
    void makeThreeTracks()
    {
        // gtest's ASSERT macros return without a value, so they fit this void helper. The helpers
        // that return something use EXPECT instead.
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newMidiTrack());
        // Both lists have to reach three: the tests index the view model's tracks and the mixer's
        // strips by the same positions.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 3 && mixer->tracks->size() == 3; }));
        const char* names[] = { "Drums", "Bass", "Keys" };
        for (std::size_t i = 0; i < 3; ++i)
            engine->setTrackName (id (i), names[i]);
        // The names were given to the engine directly, so the view model is refreshed to pick them
        // up. The wait looks for "Keys" because it is the last name set, and checks the size first
        // so that index 2 exists.
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 3 && vm->tracks.get()[2].name == "Keys" && mixer->tracks->size() == 3; }));
        test::pumpMessagesFor (100);
    }

    // The engine keeps a fader position, not decibels. Converting it with the fader law lets a
    // test compare it with the level a reply asked for.
    float levelDb (std::size_t position) const { return levelDbForFaderPosition (engine->getVolume (id (position))); }

    // Takes the text the way the assistant writes it: one ACTION per line, with one result per
    // action in the same order. A test that needs parameters as JSON values builds an AIAction
    // itself and calls runActions.
    std::vector<ActionResult> run (const std::string& reply) { return runActions (AIResponseParser::extractActions (reply)); }

    // Saves the whole session and returns the file's text, so two states can be compared in
    // everything the file holds. Saves with the same name go to the same path, which is why the
    // text is read back at once and not later.
    std::string savedSessionText (const std::string& name)
    {
        const auto file = folder.child (name + ".dravoedit");
        EXPECT_TRUE (manager->saveSessionToUserLocation (file.getFullPathName().toStdString()));
        return file.loadFileAsString().toStdString();
    }
};

// Puts every result on its own line with its outcome, for use as a failure message. When a count
// is wrong, the output then shows which action is missing or failed.
std::string messages (const std::vector<ActionResult>& results)
{
    std::string out;
    for (const auto& r : results)
        out += std::string (r.success ? "[ok] " : "[failed] ") + r.message + "\n";
    return out;
}
} // namespace

// Checks set_volume as an absolute level and adjust_volume as a step from the current one, both at
// the limits of the fader. Levels are compared within 0.05 dB because they come back through a
// conversion from the fader position.
TEST_F (RealBridgeActionExecutor, VolumesAreDecibelsAppliedThroughTheFaderLawAndReadBack)
{
    makeThreeTracks();
    struct Case
    {
        const char* reply;
        float heldDb;
        const char* message;
    };
    // All cases run on Drums one after another. Each sets an absolute level, so none depends on
    // the one before. The -80 case is a success that is limited: the engine holds -60 and the
    // answer names both figures.
    const Case cases[] = {
        { "ACTION: mixing_operation|set_volume|1|0", 0.0f, "Set Drums volume to 0.0 dB" },
        { "ACTION: mixing_operation|set_volume|1|-6", -6.0f, "Set Drums volume to -6.0 dB" },
        { "ACTION: mixing_operation|set_volume|1|-80", -60.0f, "Set Drums volume to -60.0 dB (limited from -80.0 dB)" },
        { "ACTION: mixing_operation|set_volume|1|1", 1.0f, "Set Drums volume to 1.0 dB" },
    };
    for (const auto& c : cases)
    {
        // Adds the reply to any failure below, since the cases share the same checks.
        SCOPED_TRACE (c.reply);
        const auto results = run (c.reply);
        ASSERT_EQ (results.size(), 1u);
        EXPECT_TRUE (results[0].success) << results[0].message;
        EXPECT_EQ (results[0].message, c.message);
        EXPECT_NEAR (levelDb (0), c.heldDb, 0.05f);
    }

    // Two moves in one reply add up from the engine's own level.
    ASSERT_TRUE (run ("ACTION: mixing_operation|set_volume|2|-10")[0].success);
    // The second step has to start from what the first one left: -10 + 3 = -7, then -7 + 3 = -4.
    // If both read the level from before the reply, the fader would end at -7.
    const auto twice = run ("ACTION: mixing_operation|adjust_volume|2|increase|3\nACTION: mixing_operation|adjust_volume|2|increase|3");
    ASSERT_EQ (twice.size(), 2u) << messages (twice);
    EXPECT_EQ (twice[0].message, "Adjusted Bass volume from -10.0 dB to -7.0 dB");
    EXPECT_EQ (twice[1].message, "Adjusted Bass volume from -7.0 dB to -4.0 dB");
    EXPECT_NEAR (levelDb (1), -4.0f, 0.05f);
    // This compares fader positions and not decibels, so no conversion comes between the two and
    // the tolerance can be tight.
    EXPECT_NEAR (mixer->stripAt (1)->get().volume, engine->getVolume (id (1)), 1e-6f) << "the strip shows the engine's fader";

    // Up to the top of the fader: the read-back's rounding is no limit; past it, the bound is named.
    ASSERT_TRUE (run ("ACTION: mixing_operation|set_volume|2|3")[0].success);
    // From 3 dB the first step lands exactly on 6 and must not mention a limit. The second asks
    // for 6 + 3 = 9, stays at 6 and must say so, although the level does not move.
    const auto top = run ("ACTION: mixing_operation|adjust_volume|2|increase|3\nACTION: mixing_operation|adjust_volume|2|increase|3");
    ASSERT_EQ (top.size(), 2u) << messages (top);
    EXPECT_EQ (top[0].message, "Adjusted Bass volume from 3.0 dB to 6.0 dB");
    EXPECT_EQ (top[1].message, "Adjusted Bass volume from 6.0 dB to 6.0 dB (limited from 9.0 dB)");
    // The header rows draw the track's strip: they show the level at once.
    EXPECT_FLOAT_EQ (headerRow (1).volume, engine->getVolume (id (1)));
}

TEST_F (RealBridgeActionExecutor, MuteSoloAndPanSetTheWantedStateOnTheEngine)
{
    makeThreeTracks();
    // The action asks for a state and is no toggle: toggling twice would leave Drums unmuted. The
    // second mute still gets an answer of its own, saying that nothing had to change.
    const auto muted = run ("ACTION: mixing_operation|mute_track|1\nACTION: mixing_operation|mute_track|1");
    ASSERT_EQ (muted.size(), 2u);
    EXPECT_EQ (muted[0].message, "Muted Drums");
    EXPECT_EQ (muted[1].message, "Drums was already muted");
    EXPECT_TRUE (engine->isMuted (id (0))) << "two mutes never cancel out";
    EXPECT_TRUE (headerRow (0).muted) << "the header row shows it at once";

    // Tracks soloed within one reply are kept together, so the second solo must not release the
    // first.
    const auto soloed = run ("ACTION: mixing_operation|solo_track|1\nACTION: mixing_operation|solo_track|2");
    ASSERT_EQ (soloed.size(), 2u) << messages (soloed);
    EXPECT_EQ (soloed[1].message, "Soloed Bass") << "the drums were soloed by this same reply";
    EXPECT_TRUE (engine->isSoloed (id (0)));
    EXPECT_TRUE (engine->isSoloed (id (1)));
    // A later reply's solo un-solos what was soloed before it.
    const auto later = run ("ACTION: mixing_operation|solo_track|3");
    ASSERT_EQ (later.size(), 1u);
    // The answer lists the tracks that lost their solo, in track order, so the side effect is not
    // silent.
    EXPECT_EQ (later[0].message, "Soloed Keys (un-soloed Drums, Bass)");
    EXPECT_FALSE (engine->isSoloed (id (0)));
    EXPECT_FALSE (engine->isSoloed (id (1)));
    EXPECT_TRUE (engine->isSoloed (id (2)));
    EXPECT_FALSE (headerRow (0).soloed) << "the un-soloed header rows too";
    EXPECT_TRUE (headerRow (2).soloed);

    // Pan runs up to 1.0 at hard right. 150% would be 1.5, so it is limited to 1.0 and the answer
    // gives the amount asked for.
    const auto panned = run ("ACTION: mixing_operation|pan_track|2|right|150%");
    ASSERT_EQ (panned.size(), 1u);
    EXPECT_TRUE (panned[0].success) << panned[0].message;
    EXPECT_EQ (panned[0].message, "Panned Bass to hard right (limited from 150% right)");
    EXPECT_NEAR (engine->getPan (id (1)), 1.0f, 1e-5f);

    // Unlike 150%, these are refused instead of limited: one is absurdly large, the other is not a
    // number. No earlier step panned Drums, so a pan of 0 afterwards shows that neither reached
    // the engine.
    for (const char* amount : { "1e30%", "nan%" })
    {
        const auto refused = run (std::string ("ACTION: mixing_operation|pan_track|1|left|") + amount);
        ASSERT_EQ (refused.size(), 1u);
        EXPECT_FALSE (refused[0].success) << amount;
        EXPECT_NEAR (engine->getPan (id (0)), 0.0f, 1e-5f) << "nothing changed for " << amount;
    }
}

TEST_F (RealBridgeActionExecutor, TracksAreCreatedColouredAndDeletedByTheirOneBasedNumbers)
{
    makeThreeTracks();
    // Built by hand so that the quantity arrives as a JSON number, without going through the reply
    // parser.
    AIAction create { AIAction::ActionType::trackOperation, json::Json { { "operation", "create_midi_track" }, { "quantity", 3 } }, 1.0 };
    const auto created = runActions ({ create });
    ASSERT_EQ (created.size(), 1u);
    EXPECT_TRUE (created[0].success) << created[0].message;
    // Three tracks plus three new ones. The size is asserted because the next check indexes
    // positions 3 to 5.
    ASSERT_EQ (vm->tracks->size(), 6u);
    // The new names are read from the view model, so the test does not depend on how the engine
    // names a track. The numbers are positions plus one: 3, 4 and 5 are spoken of as 4, 5 and 6.
    EXPECT_EQ (created[0].message, "Created 3 MIDI tracks: 4. " + vm->tracks.get()[3].name + ", 5. " + vm->tracks.get()[4].name + ", 6. " + vm->tracks.get()[5].name);

    // One quantity is too small and one too large. Both are refused outright, and the count after
    // the loop shows that no part of either request was carried out.
    for (const auto q : { 0, 65 })
    {
        AIAction tooMany { AIAction::ActionType::trackOperation, json::Json { { "operation", "create_audio_track" }, { "quantity", q } }, 1.0 };
        const auto refused = runActions ({ tooMany });
        EXPECT_FALSE (refused.at (0).success) << q;
    }
    EXPECT_EQ (vm->tracks->size(), 6u);

    const auto coloured = run ("ACTION: track_operation|set_track_color|2|#FF4A3A");
    ASSERT_EQ (coloured.size(), 1u);
    EXPECT_TRUE (coloured[0].success) << coloured[0].message;
    EXPECT_EQ (coloured[0].message, "Set Bass color to #FF4A3A");
    // The mask drops the top byte, so the red, green and blue bytes are compared and nothing is
    // assumed about the byte above them.
    EXPECT_EQ ((std::uint32_t) engine->getTrackColor (id (1)) & 0xFFFFFFu, 0xFF4A3Au);

    // 1 is the first track, as the prompt counts.
    const auto deleted = run ("ACTION: track_operation|delete_track|1");
    ASSERT_EQ (deleted.size(), 1u);
    EXPECT_EQ (deleted[0].message, "Deleted track 1. Drums");
    ASSERT_EQ (vm->tracks->size(), 5u);
    // The remaining tracks move up: Bass was number 2 and is now number 1.
    EXPECT_EQ (vm->tracks.get()[0].name, "Bass");

    // A name two tracks share asks which one.
    engine->setTrackName (id (1), "Bass");
    // Since the deletion, position 1 is the former Keys, so tracks 1 and 2 are now both called
    // Bass once the view model has caught up.
    manager->refreshTimeline();
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks.get()[1].name == "Bass"; }));
    // The lower-case name matches both tracks, so letter case does not settle the choice. The
    // answer is a question listing the candidates by number, and nothing is deleted.
    const auto ambiguous = run ("ACTION: track_operation|delete_track|bass");
    ASSERT_EQ (ambiguous.size(), 1u);
    EXPECT_FALSE (ambiguous[0].success);
    EXPECT_EQ (ambiguous[0].message, "Which track: 1. Bass or 2. Bass?");
    EXPECT_EQ (ambiguous[0].details["selectionType"], "track");
    EXPECT_EQ (vm->tracks->size(), 5u);
}

TEST_F (RealBridgeActionExecutor, TempoIsSentOnceAndItsBoundsAreSaid)
{
    makeThreeTracks();
    // A tempo out of range is limited and still succeeds. The answer has to give the figure asked
    // for and the range, or 60 would look like a mistake.
    const auto slow = run ("ACTION: tempo_operation|set_tempo|45");
    EXPECT_TRUE (slow.at (0).success) << slow[0].message;
    EXPECT_EQ (slow[0].message, "Set tempo to 60 BPM (limited from 45.0; tempos go from 60 to 200)");
    EXPECT_NEAR (engine->getBpm(), 60.0f, 0.01f);
    const auto fast = run ("ACTION: tempo_operation|set_tempo|250");
    EXPECT_EQ (fast.at (0).message, "Set tempo to 200 BPM (limited from 250.0; tempos go from 60 to 200)");
    EXPECT_NEAR (engine->getBpm(), 200.0f, 0.01f);
    // The tempo is still 200 from the step before, so finding 200 again shows that the refusal
    // left the engine alone.
    const auto nan = run ("ACTION: tempo_operation|set_tempo|nan");
    ASSERT_EQ (nan.size(), 1u);
    EXPECT_FALSE (nan[0].success);
    EXPECT_NEAR (engine->getBpm(), 200.0f, 0.01f) << "a tempo that is no number changes nothing";
}

TEST_F (RealBridgeActionExecutor, CursorLoopAndMarkersCountBarsAsTheRulerDoes)
{
    makeThreeTracks();
    vm->isGridMode = false;
    ASSERT_TRUE (run ("ACTION: tempo_operation|set_tempo|120").at (0).success);
    // Bars count from 1, so bar 5 starts after four bars: 4 bars x 4 beats x 0.5 s = 8 s.
    const auto cursor = run ("ACTION: timeline_operation|set_cursor|bar_beat|5|1");
    EXPECT_TRUE (cursor.at (0).success) << cursor[0].message;
    EXPECT_NEAR (vm->cursorTime.get(), 8.0f, 1e-3f) << "bar 5 in 4/4 at 120 BPM";

    // A bar lasts 2 s here. Bar 2 starts at 2 s and bar 4 at 6 s, so the loop covers bars 2 and 3
    // and ends where bar 4 begins.
    const auto loop = run ("ACTION: loop_operation|set_loop_range|bar_beat|2|1|4|1");
    EXPECT_TRUE (loop.at (0).success) << loop[0].message;
    EXPECT_NEAR (vm->loopStartTime.get(), 2.0f, 1e-3f);
    EXPECT_NEAR (vm->loopEndTime.get(), 6.0f, 1e-3f);
    // The two ends are not swapped into order: the request fails and the loop's end stays at 6 s.
    const auto backwards = run ("ACTION: loop_operation|set_loop_range|8|4");
    EXPECT_FALSE (backwards.at (0).success) << "an end before the start";
    EXPECT_NEAR (vm->loopEndTime.get(), 6.0f, 1e-3f);

    // The signature is changed on the engine itself, so the view model has to be told to read it
    // again before the next bar is counted.
    ASSERT_TRUE (engine->setTimeSignature (3, 4));
    vm->refreshMusicalTime();
    // The same words now mean another time: 4 bars x 3 beats x 0.5 s = 6 s. A bar length kept from
    // 4/4 would still give 8.
    const auto threeFour = run ("ACTION: timeline_operation|set_cursor|bar_beat|5|1");
    EXPECT_TRUE (threeFour.at (0).success) << threeFour[0].message;
    EXPECT_NEAR (vm->cursorTime.get(), 6.0f, 1e-3f) << "bar 5 in 3/4: twelve beats";

    // Bar 3, beat 1, for 2 bars. A bar of 3/4 lasts 1.5 s at this tempo, so the marker starts at 2
    // x 1.5 = 3 s and is 2 x 1.5 = 3 s long.
    const auto marker = run ("ACTION: marker_operation|add_marker|Verse|bar_beat|3|1|2");
    ASSERT_TRUE (marker.at (0).success) << marker[0].message;
    ASSERT_EQ (vm->sectionMarkers->size(), 1u);
    EXPECT_EQ (vm->sectionMarkers.get()[0].name, "Verse");
    EXPECT_NEAR (vm->sectionMarkers.get()[0].position, 3.0, 1e-3) << "bar 3 in 3/4";
    EXPECT_NEAR (vm->sectionMarkers.get()[0].length, 3.0, 1e-3);
    EXPECT_EQ (marker[0].details["clipId"], vm->sectionMarkers.get()[0].id);

    // The first section is valid and the second is not, so the whole list has to be checked before
    // the first marker is made. Otherwise the intro would be left behind.
    const auto arrangement = run ("ACTION: marker_operation|create_arrangement|intro:2, chorus:0");
    EXPECT_FALSE (arrangement.at (0).success) << "a section of 0 bars";
    EXPECT_EQ (vm->sectionMarkers->size(), 1u) << "refused before any marker was made";
    // Verse from before plus intro and verse makes three. A second marker with the same name is
    // allowed.
    const auto made = run ("ACTION: marker_operation|create_arrangement|intro:2, verse:4");
    EXPECT_TRUE (made.at (0).success) << made[0].message;
    EXPECT_EQ (vm->sectionMarkers->size(), 3u) << "the markers counted are the markers made";
}

TEST_F (RealBridgeActionExecutor, UndoTakesBackEachActionAndKeepsThePersonsEarlierEdit)
{
    makeThreeTracks();
    // This edit is made through the mixer on a track the reply never touches. It is pumped through
    // before the first save, so it belongs to the state that undo must return to.
    mixer->updateTrackVolume (0, 0.5f);
    test::pumpMessagesFor (100);
    const auto before = savedSessionText ("session");

    // The changes fall on two tracks and are of three kinds, so grouping by track or by kind of
    // change would not give a single step.
    const auto applied = run ("ACTION: mixing_operation|set_volume|2|-6\nACTION: mixing_operation|mute_track|3\nACTION: mixing_operation|pan_track|2|left|50%");
    ASSERT_EQ (applied.size(), 3u);
    for (const auto& r : applied)
        EXPECT_TRUE (r.success) << r.message;
    const auto after = savedSessionText ("session");
    // The reply's three changes are one step: one undo takes all of them back.
    const auto undone = run ("ACTION: undo_operation|undo");
    ASSERT_EQ (undone.size(), 1u);
    EXPECT_TRUE (undone[0].success) << undone[0].message;
    // Comparing the saved text also catches a change that no getter here reads, such as something
    // the reply left behind in the session.
    EXPECT_EQ (savedSessionText ("session"), before);
    EXPECT_NEAR (engine->getVolume (id (0)), 0.5f, 1e-6f) << "the person's own edit stays";
    EXPECT_FALSE (engine->isMuted (id (2)));
    const auto redone = run ("ACTION: undo_operation|redo");
    ASSERT_EQ (redone.size(), 1u);
    EXPECT_TRUE (redone[0].success) << redone[0].message;
    EXPECT_EQ (savedSessionText ("session"), after) << "and one redo brings all three back";

    // A new session starts with nothing to take back, and the earlier steps must not reach into
    // it. The undo then fails with a plain answer.
    ASSERT_TRUE (manager->newSession());
    test::pumpMessagesFor (100);
    const auto nothing = run ("ACTION: undo_operation|undo");
    ASSERT_EQ (nothing.size(), 1u);
    EXPECT_FALSE (nothing[0].success);
    EXPECT_EQ (nothing[0].message, "Nothing to undo");
}

namespace
{
/** A lane's clips in the engine's own timeline: "start-end" by start, in tenths of seconds. */
std::vector<std::string> engineLane (ZorviEngineBindings& engine, std::int64_t engineTrackId)
{
    // Pairs sort by start and then by end, so the result does not depend on the order in which the
    // engine lists its clips.
    std::vector<std::pair<double, double>> spans;
    // No timeline, or one that does not parse, becomes an empty object, and the lane then reads as
    // empty.
    const auto doc = json::parse (engine.getTimeline().value_or ("{}")).value_or (json::Json::object());
    if (doc.contains ("tracks"))
        for (const auto& t : doc["tracks"])
        {
            const auto& id = t["track_id"];
            // The id may come as a string or as a number. Both are turned into text before they
            // are compared.
            const auto text = id.is_string() ? id.get<std::string>() : std::to_string (id.get<std::int64_t>());
            if (text != std::to_string (engineTrackId) || ! t.contains ("clips"))
                continue;
            for (const auto& c : t["clips"])
                spans.emplace_back (c["start_time"].get<double>(), c["end_time"].get<double>());
        }
    std::sort (spans.begin(), spans.end());
    std::vector<std::string> out;
    // Rounding to tenths hides floating-point noise: a clip from 2.0 to 4.0 s becomes "20-40". As
    // strings, the lanes can be read directly in a failure message.
    for (const auto& [s, e] : spans)
        out.push_back (std::to_string ((int) std::lround (s * 10.0)) + "-" + std::to_string ((int) std::lround (e * 10.0)));
    return out;
}
} // namespace

TEST_F (RealBridgeActionExecutor, ClipActionsSplitCopyPasteAndDeleteInTheEngine)
{
    makeThreeTracks();
    ASSERT_TRUE (manager->newMidiTrack());
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 4; }));
    engine->setTrackName (id (3), "Pads");
    // One clip on Keys from 0 to 8 s, long enough to be cut at 2, 4 and 6 s.
    ASSERT_TRUE (manager->addMidiClipToTrack (id (2), 0.0, R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.5}]})", 8.0));
    manager->refreshTimeline();
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks.get()[3].name == "Pads" && vm->clipsForTrack (2).size() == 1; }));
    // The ids are kept so that engineLane can ask the engine about a lane by id, while
    // clipsForTrack further down goes by position.
    const auto keys = vm->tracks.get()[2].engineTrackId;
    const auto pads = vm->tracks.get()[3].engineTrackId;

    // Split at 4 s, copy 2 to 6 s (cut at both ends first), paste on Pads at 10 s.
    auto results = run ("ACTION: clip_operation|split_clip_at_time|4|Keys\n"
                        "ACTION: clip_operation|copy_clip_range|2|6|Keys\n"
                        "ACTION: clip_operation|paste_clip_at_time|10|Pads");
    ASSERT_EQ (results.size(), 3u) << messages (results);
    for (const auto& r : results)
        EXPECT_TRUE (r.success) << messages (results);
    EXPECT_EQ (results[0].message, "Split clip on track Keys at 4.0 seconds (1 cut)");
    EXPECT_EQ (results[1].message, "Copied 2 clips in range on track Keys from 2.0 to 6.0 seconds");
    EXPECT_EQ (results[2].message, "Pasted 2 clips on track Pads at 10.0 seconds (Pads at 10.0 s, Pads at 12.0 s)");
    // The split leaves 0-4 and 4-8. The copy then cuts at 2 and 6 and takes the two middle pieces,
    // and its cuts stay in Keys, which makes four clips. Pasting moves the copied range from 2 s
    // to 10 s, so the pieces land at 10-12 and 12-14.
    EXPECT_EQ (engineLane (*engine, keys), (std::vector<std::string> { "0-20", "20-40", "40-60", "60-80" }));
    EXPECT_EQ (engineLane (*engine, pads), (std::vector<std::string> { "100-120", "120-140" }));

    // Deleting every clip of Keys: the engine's lane is empty, and the answer counts it.
    results = run ("ACTION: clip_operation|delete_all_clips|Keys");
    ASSERT_EQ (results.size(), 1u);
    EXPECT_TRUE (results[0].success) << messages (results);
    EXPECT_EQ (results[0].message, "Deleted 4 clips from track Keys");
    // The default of -1 makes the check fail if the field is missing, so its absence cannot pass
    // for no failures.
    EXPECT_EQ (results[0].details.value ("failed_count", -1), 0);
    EXPECT_TRUE (engineLane (*engine, keys).empty());
    EXPECT_EQ (vm->clipsForTrack (2).size(), 0u);
    EXPECT_EQ (vm->clipsForTrack (3).size(), 2u);

    // One undo takes back the deletion, as one step.
    results = run ("ACTION: undo_operation|undo");
    ASSERT_EQ (results.size(), 1u);
    EXPECT_TRUE (results[0].success) << messages (results);
    // Four clips and not one: the undo reaches back over the deletion but leaves the cuts of the
    // earlier reply in place.
    EXPECT_EQ (engineLane (*engine, keys).size(), 4u);
}
