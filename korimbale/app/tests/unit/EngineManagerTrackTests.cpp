/*
 * Checks the manager's track, MIDI clip and render operations: what reaches the fake engine, what
 * is answered and logged, and what follows a success or a refusal. SetUp starts the manager and
 * clears the start-up calls, so a test sees only the calls of its own operations. Creating and
 * deleting tracks send an analytics event and refresh the timeline only after the engine has
 * agreed. Refreshes and render results are delivered through the queue, so the tests run or
 * advance it before they read the outcome.
 */
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
struct EngineManagerTracks : ::testing::Test, test::EngineManagerFixture
{
    void SetUp() override
    {
        // The three tracks cover the ways an id can appear: under track_id, under id as a
        // fraction, and not at all. The deletion test below relies on this mix.
        fake->on.getTimeline = returns (std::optional<std::string> (R"({"tracks":[{"track_id":3},{"id":5.0},{}]})"));
        start();
        // Delivers the status texts that start() left in the queue, so they do not turn up in the
        // middle of a test. The calls are cleared last, after start() has asked for the plugins.
        queue.runPending();
        fake->clearCalls();
    }
};
} // namespace

TEST_F (EngineManagerTracks, NewTracksSendTheirEventAndRefreshOnlyOnSuccess)
{
    struct Row
    {
        // A pointer to member lets one loop run the three operations; it is called on the manager
        // below with the row's own texts and properties.
        bool (ZorviEngineManager::*operation)();
        std::string method, success, failure, properties;
    };
    const Row rows[] = {
        { &ZorviEngineManager::newAudioTrack, "newAudioTrack", "Audio track created successfully", "Failed to create audio track",
          R"({"track_type":"audio","track_index":0,"method":"menu"})" },
        { &ZorviEngineManager::newMidiTrack, "newMidiTrack", "MIDI track created successfully", "Failed to create MIDI track",
          R"({"track_type":"midi","track_index":0,"method":"menu"})" },
        { &ZorviEngineManager::newAuxBus, "newAuxBus", "Aux bus created successfully", "Failed to create aux bus",
          R"({"track_type":"aux","method":"menu"})" },
    };
    for (const auto& row : rows)
    {
        for (const bool answer : { false, true })
        {
            analytics.events.clear();
            fake->clearCalls();
            // All three answers are set alike, so a row needs to name only its operation. With
            // false, the operation must return false, log its failure text, send no event and
            // leave the timeline alone.
            fake->on.newAudioTrack = fake->on.newMidiTrack = fake->on.newAuxBus = returns (answer);
            test::LogCapture log;
            EXPECT_EQ (((*manager).*row.operation)(), answer);
            EXPECT_TRUE (log.contains ("ZorviEngineManager: " + (answer ? row.success : row.failure))) << row.method;
            EXPECT_EQ (fake->called ("getTimeline"), answer) << row.method;
            ASSERT_EQ (analytics.events.size(), answer ? 1u : 0u) << row.method;
            if (answer)
            {
                EXPECT_EQ (analytics.events[0].name, "track_created");
                EXPECT_EQ (json::write (analytics.events[0].properties), row.properties);
            }
        }
    }
}

TEST_F (EngineManagerTracks, DeletingLogsTheKnownIdsAndReportsOnlyASuccess)
{
    // deleteTrack logs the ids from the timeline last published and does not fetch a new one, as
    // the check for getTimeline below shows. The timeline therefore has to be published first.
    manager->refreshTimeline();
    queue.runPending();
    fake->clearCalls();
    test::LogCapture log;
    fake->on.deleteTrack = returns (false);
    EXPECT_FALSE (manager->deleteTrack ("3"));
    // The first id is taken as it is, 5.0 is written as 5, and the track without an id appears as
    // 2, its position counted from zero.
    EXPECT_TRUE (log.contains ("ZorviEngineManager: Available track IDs: [3, 5, 2]"));
    EXPECT_TRUE (analytics.events.empty());
    EXPECT_FALSE (fake->called ("getTimeline"));

    fake->on.deleteTrack = returns (true);
    EXPECT_TRUE (manager->deleteTrack ("3"));
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (json::write (analytics.events[0].properties), R"({"track_id":"3","method":"ui"})");
    EXPECT_TRUE (fake->called ("getTimeline"));
}

TEST_F (EngineManagerTracks, DuplicatingAnswersTheTrimmedIdOrNone)
{
    // The engine's answer is trimmed at both ends, so "  7\n" becomes "7". An answer of blanks
    // alone counts as no answer, so a caller never receives an empty id.
    const std::pair<std::optional<std::string>, std::optional<std::string>> rows[] = {
        { "  7\n", "7" },
        { "12", "12" },
        { "  \n", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& [answer, expected] : rows)
    {
        fake->on.duplicateTrack = returns (answer);
        EXPECT_EQ (manager->duplicateTrack ("1"), expected);
    }
    // Unlike creating and deleting, duplicating sends no analytics event, not even for the rows
    // that succeed.
    EXPECT_TRUE (analytics.events.empty());
}

TEST_F (EngineManagerTracks, ReorderingRefreshesTheTimelineAfterATenthOfASecond)
{
    fake->on.reorderTrack = returns (true);
    fake->on.logAllTracksWithIndexes = returns (std::optional<std::string> ("[order]"));
    test::LogCapture log;
    ASSERT_TRUE (manager->reorderTrack ("2", 0));
    EXPECT_EQ (fake->lastCall ("reorderTrack")->args, (std::vector<std::string> { "2", "0" }));
    EXPECT_TRUE (log.contains ("Before JSON: [order]"));
    // The delays are walked through on the queue's clock: nothing is fetched at 0, the new order
    // has been logged by 0.05, and the timeline is fetched once at 0.1.
    queue.runPending();
    EXPECT_FALSE (fake->called ("getTimeline"));
    queue.advance (0.05);
    EXPECT_TRUE (log.contains ("After JSON: [order]"));
    EXPECT_FALSE (fake->called ("getTimeline"));
    queue.advance (0.05);
    EXPECT_EQ (fake->count ("getTimeline"), 1);
    queue.runPending();
    EXPECT_EQ (manager->timeline.get(), R"({"tracks":[{"track_id":3},{"id":5.0},{}]})");
}

TEST_F (EngineManagerTracks, AddTracksPassesTheFilesOnAndAnswersTrue)
{
    test::LogCapture log;
    EXPECT_TRUE (manager->addTracks ({ "a.wav", "b.wav" }, "/music", 44100.0f, 0.0f));
    EXPECT_EQ (fake->lastCall ("addTracks")->args, (std::vector<std::string> { "[a.wav, b.wav]", "/music", "44100", "0" }));
    EXPECT_TRUE (log.contains (R"(Adding tracks - Files: ["a.wav", "b.wav"], Directory: /music)"));
}

TEST_F (EngineManagerTracks, ANewMidiClipIsFittedToTheLengthAskedFor)
{
    struct Row
    {
        std::optional<double> clipLength;
        // The track as the engine reports it once the clip has been added.
        const char* trackTimeline;
        // The arguments resizeClip should receive, as clip id, start and end, or none when no
        // resize may happen.
        std::optional<std::vector<std::string>> resize;
        /** The track before the clip is added. */
        const char* before = R"({"clips":[]})";
    };
    // The new clip is found by its start, with a small tolerance: 4.0005 counts as 4. The new end
    // is the start asked for plus the length, so 4 + 4 gives 8. A clip that already ends there is
    // left alone, of two new clips at the same start the first is taken, and a numeric id is
    // passed on as text. Without an id, or with a track that cannot be read, nothing is resized.
    const Row rows[] = {
        // A clip being replaced starts where the new one does: the new one is fitted, never the old.
        { 4.0, R"({"clips":[{"clip_id":"old","start_time":4,"end_time":8},{"clip_id":"new","start_time":4,"end_time":5.5}]})",
          std::vector<std::string> { "new", "4", "8" }, R"({"clips":[{"clip_id":"old","start_time":4,"end_time":8}]})" },
        { std::nullopt, R"({"clips":[{"clip_id":"c","start_time":4,"end_time":6}]})", std::nullopt },
        { 0.0, R"({"clips":[{"clip_id":"c","start_time":4,"end_time":6}]})", std::nullopt },
        { 4.0, R"({"clips":[{"clip_id":"c","start_time":4.0005,"end_time":8}]})", std::nullopt },
        { 4.0, R"({"clips":[{"clip_id":"c","start_time":4.0005,"end_time":6}]})", std::vector<std::string> { "c", "4", "8" } },
        { 4.0, R"({"clips":[{"clip_id":"x","start_time":1},{"clip_id":"a","start_time":4,"end_time":5},{"clip_id":"b","start_time":4,"end_time":6}]})",
          std::vector<std::string> { "a", "4", "8" } },
        { 4.0, R"({"clips":[{"clip_id":17,"start_time":4,"end_time":6}]})", std::vector<std::string> { "17", "4", "8" } },
        { 4.0, R"({"clips":[{"start_time":4,"end_time":6}]})", std::nullopt },
        { 4.0, "not json", std::nullopt },
    };
    bool added = false;
    fake->on.addMidiClipToTrack = [&added] (auto, auto, auto) {
        added = true;
        return true;
    };
    for (const auto& row : rows)
    {
        fake->clearCalls();
        added = false;
        // The fake answers with the track before or after the addition, depending on added. The
        // manager can then tell the new clip from one that already stood at the same start, as the
        // first row requires.
        fake->on.getTimelineForTrack = [&added, &row] (auto) { return std::optional<std::string> (added ? row.trackTimeline : row.before); };
        test::LogCapture log;
        EXPECT_TRUE (manager->addMidiClipToTrack ("t1", 4.0, R"({"notes":[]})", row.clipLength));
        // The track is asked for only when a positive length was given. None and 0.0 both mean
        // that the clip keeps the length the engine gave it.
        EXPECT_EQ (fake->called ("getTimelineForTrack"), row.clipLength.value_or (0.0) > 0.0) << row.trackTimeline;
        ASSERT_EQ (fake->called ("resizeClip"), row.resize.has_value()) << row.trackTimeline;
        if (row.resize)
        {
            EXPECT_EQ (fake->lastCall ("resizeClip")->args, *row.resize);
        }
        EXPECT_TRUE (fake->called ("getTimeline")) << "the timeline is refreshed whether fitted or not";
        // One row resizes a clip called c, from 6 to 8, so the fixed numbers in the log line
        // belong to that row.
        if (row.resize && row.resize->front() == "c")
        {
            EXPECT_TRUE (log.contains ("ZorviEngineManager: Resizing MIDI clip c from end=6.0 to end=8.0"));
        }
    }
    fake->on.addMidiClipToTrack = returns (false);
    fake->clearCalls();
    // When the engine refuses the clip, the operation answers false and the timeline is not
    // refreshed.
    EXPECT_FALSE (manager->addMidiClipToTrack ("t1", 4.0, "[]", 4.0));
    EXPECT_FALSE (fake->called ("getTimeline"));
}

TEST_F (EngineManagerTracks, ARenderCompletesOnceOnTheMainQueueAfterTheRender)
{
    std::vector<bool> outcomes;
    // True means only that the engine took the render on. The completion must wait for the
    // engine's own report, which completeRenders plays.
    fake->on.renderMixWithFileName = returns (true);
    manager->renderMix ("Song-export", "wav", "/out", [&] (bool ok) { outcomes.push_back (ok); });
    EXPECT_TRUE (outcomes.empty());
    fake->completeRenders (true);
    EXPECT_TRUE (outcomes.empty()) << "delivered on a later turn";
    queue.runPending();
    EXPECT_EQ (outcomes, (std::vector<bool> { true }));
}

// The sources the engine found cut short while it rendered: only the
// absolute paths of its list are taken; anything else answers none.
TEST_F (EngineManagerTracks, TheSourcesCutShortDuringTheLastRenderAreReadFromTheEngine)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> answer;
        std::vector<juce::File> files;
    };
    // The second row mixes two absolute paths with a relative one and a number. The good entries
    // are kept in their order and one bad entry does not spoil the list.
    const Case cases[] = {
        { "none", "[]", {} },
        { "two files, and what is no absolute path left out", R"(["/music/take.wav", "relative.wav", 3, "/music/kick.wav"])", { juce::File ("/music/take.wav"), juce::File ("/music/kick.wav") } },
        { "no list", R"({"path": "/music/take.wav"})", {} },
        { "no answer", std::nullopt, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fake->on.getLastRenderCutSources = [answer = c.answer] { return answer; };
        EXPECT_EQ (manager->lastRenderCutSources(), c.files);
    }
}

// Mended: with no session the engine refuses the render and also reports the
// failure later; the completion ran twice.
TEST_F (EngineManagerTracks, ARefusedRenderCompletesOnceEvenWhenTheEngineAlsoReportsLater)
{
    std::vector<bool> outcomes;
    fake->on.renderMixWithFileName = returns (false);
    test::LogCapture log;
    manager->renderMix ("Song-export", "wav", "/out", [&] (bool ok) { outcomes.push_back (ok); });
    EXPECT_EQ (outcomes, (std::vector<bool> { false })) << "at once";
    EXPECT_TRUE (log.contains ("ZorviEngineManager: renderMix call returned false immediately"));
    // The late report arrives after the completion has already been used. The queue is run as
    // well, so a second delivery posted for a later turn would also show up in outcomes.
    fake->completeRenders (false);
    queue.runPending();
    EXPECT_EQ (outcomes, (std::vector<bool> { false }));
}
