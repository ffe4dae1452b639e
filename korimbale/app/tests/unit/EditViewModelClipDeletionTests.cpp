#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using zorvi::bridge::testing::returns;

namespace
{
const std::string session = R"({"tracks":[{"track_name":"A","track_id":4,"track_index":0,"clips":[{"clip_id":"a","start_time":1,"end_time":3},)"
                            R"({"clip_id":"b","start_time":3,"end_time":5}]},{"track_name":"M","track_id":5,"track_index":1,"tags":["midi"],)"
                            R"("clips":[{"clip_id":"m","start_time":0,"end_time":4}]}]})";

struct EditViewModelClipDeletion : ::testing::Test, test::EditViewModelFixture
{
    std::vector<std::string> ids() const
    {
        std::vector<std::string> out;
        for (const auto& c : vm->clips.get())
            out.push_back (c.id);
        return out;
    }
};
} // namespace

TEST_F (EditViewModelClipDeletion, TheClipUnderTheCursorStartsAtOrBeforeItAndEndsAfterIt)
{
    auto& m = bound (session);
    struct Row
    {
        float cursor;
        std::optional<std::int64_t> lane;
        std::optional<std::string> found;
    };
    const Row rows[] = { { 1.0f, 0, "a" }, { 3.0f, 0, "b" }, { 5.0f, 0, std::nullopt }, { 2.0f, std::nullopt, "a" }, { 0.5f, std::nullopt, "m" }, { 2.0f, 1, "m" }, { 0.5f, 0, std::nullopt } };
    for (const auto& row : rows)
    {
        m.cursorTime = row.cursor;
        m.cursorTrackIndex = row.lane;
        const auto clip = m.clipUnderCursor();
        EXPECT_EQ (clip ? std::optional<std::string> (clip->id) : std::nullopt, row.found) << row.cursor;
    }
}

TEST_F (EditViewModelClipDeletion, DeletingShowsAtOnceAndTheEngineConfirmsOrRestores)
{
    auto& m = bound (session);
    analytics.events.clear();
    fake->on.deleteClip = returns (true);
    fake->on.getTimelineForTrack = returns (std::optional<std::string> (R"({"track_id":4,"clips":[{"clip_id":"b","start_time":3,"end_time":5}]})"));
    m.deleteClip ("a");
    EXPECT_EQ (ids(), (std::vector<std::string> { "b", "m" }));
    EXPECT_FALSE (fake->called ("deleteClip")) << "the engine call waits for the next turn of the message thread";
    EXPECT_EQ (json::write (analytics.events[0].properties), R"({"clip_id":"a","track_index":0,"method":"button"})");
    queue.runPending();
    EXPECT_EQ (fake->lastCall ("getTimelineForTrack")->args, (std::vector<std::string> { "4" }));
    EXPECT_EQ (ids(), (std::vector<std::string> { "b", "m" }));

    // The engine refuses: the whole timeline brings the clip back.
    fake->on.deleteClip = returns (false);
    m.deleteClip ("m");
    EXPECT_EQ (ids(), (std::vector<std::string> { "b" }));
    queue.runPending();
    EXPECT_EQ (ids(), (std::vector<std::string> { "a", "b", "m" }));

    // An id the view model does not hold: track -1 and, on success, the whole timeline.
    fake->on.deleteClip = returns (true);
    fake->clearCalls();
    m.deleteClip ("zz");
    EXPECT_EQ (json::write (analytics.events.back().properties), R"({"clip_id":"zz","track_index":-1,"method":"button"})");
    queue.runPending();
    EXPECT_TRUE (fake->called ("getTimeline"));
}

TEST_F (EditViewModelClipDeletion, DeletingTheClipThePianoRollShowsClosesIt)
{
    auto& m = bound (session);
    m.selectClip ("m");
    m.openMidiClipDetail();
    m.deleteClip ("m");
    EXPECT_FALSE (m.showMidiClipDetail.get());
    EXPECT_FALSE (m.selectedClip.get());

    m.selectClip ("a");
    m.deleteClip ("a");
    EXPECT_TRUE (m.selectedClip.get()) << "the piano roll closed: the selection is left as it was";

    const auto remaining = m.clips.get();
    auto& unbound = makeViewModel();
    unbound.clips = remaining;
    test::LogCapture log;
    unbound.deleteClip ("b");
    EXPECT_TRUE (log.contains ("EditViewModel: Engine not available for deleteClip"));
    EXPECT_TRUE (unbound.clips->empty()) << "the local removal stands";
}

TEST_F (EditViewModelClipDeletion, ReplacementFindsTheEnginesIdAgainInTheTimeline)
{
    const std::string doc = R"({"tracks":[{"track_name":"A","track_id":4,"track_index":"0","clips":[)"
                            R"({"clip_id":"e1","start_time":1.0005,"end_time":3.005,"file_name":" take.wav "},)"
                            R"({"clip_id":17,"start_time":6,"file_name":"other"}]},)"
                            R"({"track_name":"B","track_id":6,"track_index":"1.0","clips":[{"clip_id":"e3","start_time":8,"end_time":9}]}]})";
    auto& m = bound (doc);
    std::vector<std::string> deleted;
    fake->on.deleteClip = [&deleted] (ZorviEngineBindings::Text id) {
        deleted.emplace_back (*id);
        return *id != "ui";
    };
    const auto clipAt = [] (float start, float duration, std::optional<std::string> path, std::int64_t track = 0) {
        return AudioClip ("ui", track, "Clip", start, duration, start + duration, std::move (path), std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, false, 0, 0, 1, 1, std::nullopt, std::nullopt, false);
    };
    struct Row
    {
        AudioClip clip;
        std::vector<std::string> deletes;
        bool result;
    };
    const Row rows[] = {
        { clipAt (1.0f, 2.0f, "/x/take.wav"), { "ui", "e1" }, true },
        { clipAt (1.0f, 2.02f, "/x/take.wav"), { "ui" }, false },
        { clipAt (1.002f, 2.0f, "/x/take.wav"), { "ui" }, false },
        { clipAt (6.0f, 50.0f, std::nullopt), { "ui", "17" }, true },
        { clipAt (8.0f, 1.0f, std::nullopt, 1), { "ui", "e3" }, true },
    };
    for (const auto& row : rows)
    {
        deleted.clear();
        std::optional<bool> answer;
        m.deleteClipForReplacement (row.clip, [&answer] (bool ok) { answer = ok; });
        EXPECT_FALSE (answer);
        queue.runPending();
        EXPECT_EQ (answer, row.result) << row.clip.startTime;
        EXPECT_EQ (deleted, row.deletes) << row.clip.startTime;
    }

    std::optional<bool> answer;
    makeViewModel().deleteClipForReplacement (rows[0].clip, [&answer] (bool ok) { answer = ok; });
    EXPECT_EQ (answer, false);
}
