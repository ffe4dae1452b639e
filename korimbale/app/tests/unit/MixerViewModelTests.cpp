#include "Utils/FaderLaw.h"
#include "ViewModels/MixerViewModel.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korimbale;

namespace
{
std::string timeline (std::initializer_list<std::pair<const char*, int>> tracks)
{
    std::string doc = R"({"tracks":[)";
    bool first = true;
    for (const auto& [name, id] : tracks)
    {
        doc += (first ? "" : ",") + std::string (R"({"track_name":")") + name + R"(","track_id":)" + std::to_string (id) + "}";
        first = false;
    }
    return doc + "]}";
}

struct Mixer : ::testing::Test, test::EditViewModelFixture
{
    std::unique_ptr<MixerViewModel> mixer;
    /** The meter timers started, by period; the test ticks them itself. */
    std::vector<double> timerPeriods;
    int runningTimers = 0;

    MixerViewModel::Services mixerServices()
    {
        MixerViewModel::Services s { queue, centre, analytics, queue };
        s.meterTimer = [this] (double period, std::function<void()>) -> std::shared_ptr<void> {
            timerPeriods.push_back (period);
            ++runningTimers;
            return std::shared_ptr<void> (nullptr, [this] (void*) { --runningTimers; });
        };
        return s;
    }

    /** A facade whose engine answers `doc`, and a mixer on it, settled. */
    MixerViewModel& wired (const std::string& doc)
    {
        fake->on.getTimeline = [doc] { return std::optional<std::string> (doc); };
        start();
        mixer = std::make_unique<MixerViewModel> (nullptr, mixerServices());
        mixer->setEngineManager (*manager);
        // The window's edit view model asks for the first timeline.
        manager->refreshTimeline();
        queue.runPending();
        analytics.events.clear();
        return *mixer;
    }

    void publishTimeline (const std::string& doc)
    {
        manager->timeline = doc;
        queue.runPending();
    }
};
} // namespace

TEST_F (Mixer, TheMasterStripExistsFromTheStartAndARebuildNeverTouchesIt)
{
    MixerViewModel m (nullptr, mixerServices());
    ASSERT_TRUE (m.masterTrack->has_value());
    const auto& master = *m.masterTrack.get();
    EXPECT_EQ (master.id, -1);
    EXPECT_EQ (master.engineTrackId, -1);
    EXPECT_EQ (master.name, "Master");
    EXPECT_EQ (master.type, TrackType::master);
    // The one default fader level, the engine's (0 dB), until the engine is read.
    EXPECT_FLOAT_EQ (master.volume, defaultFaderPosition);
    EXPECT_EQ (master.color, std::optional<std::string> ("#E74C3C"));
    EXPECT_EQ (master.channelCount, 2);
    EXPECT_TRUE (m.tracks->empty());

    fake->on.getMasterVolume = [] { return 0.0f; };
    auto& wiredMixer = wired (timeline ({ { "Drums", 4 }, { "Bass", 7 } }));
    ASSERT_EQ (wiredMixer.tracks->size(), 2u);
    EXPECT_EQ (wiredMixer.tracks.get()[1].engineTrackId, 7);
    publishTimeline (timeline ({ { "Drums", 4 } }));
    ASSERT_TRUE (wiredMixer.masterTrack->has_value());
    EXPECT_EQ ((*wiredMixer.masterTrack.get()).name, "Master");
    EXPECT_FALSE (wiredMixer.isLoading.get());
}

TEST_F (Mixer, TheMasterFaderFollowsTheEnginesLevelThroughTheFaderLaw)
{
    struct Case
    {
        float engineDb, position;
    };
    for (const auto c : { Case { 0.0f, std::exp (-0.3f) }, Case { 6.0f, 1.0f }, Case { 12.0f, 1.0f }, Case { -6.0f, std::exp (-0.6f) },
                          Case { -100.0f, 0.0f }, Case { -120.0f, 0.0f } })
    {
        fake->on.getMasterVolume = [c] { return c.engineDb; };
        auto& m = wired (timeline ({ { "Drums", 4 } }));
        EXPECT_NEAR ((*m.masterTrack.get()).volume, c.position, 1e-5f) << c.engineDb << " dB";
        // The position shown means the level the engine holds.
        if (c.engineDb > -100.0f && c.engineDb <= 6.0f)
        {
            EXPECT_NEAR (levelDbForFaderPosition ((*m.masterTrack.get()).volume), c.engineDb, 1e-3f);
        }
    }
}

TEST_F (Mixer, TheMasterFaderSendsDecibelsAndReportsThem)
{
    auto& m = wired (timeline ({ { "Drums", 4 } }));
    std::vector<float> sent;
    fake->on.setMasterVolume = [&sent] (float db) { sent.push_back (db); };
    for (const auto& [position, db] : { std::pair { 0.0f, -100.0f }, std::pair { 1.0f, 6.0f }, std::pair { std::exp (-0.3f), 0.0f } })
    {
        const auto before = levelDbForFaderPosition ((*m.masterTrack.get()).volume);
        analytics.events.clear();
        m.updateTrackVolume (-1, position);
        ASSERT_FALSE (sent.empty());
        EXPECT_NEAR (sent.back(), db, 1e-4f);
        EXPECT_FLOAT_EQ ((*m.masterTrack.get()).volume, position);
        ASSERT_EQ (analytics.events.size(), 1u);
        EXPECT_EQ (analytics.events[0].name, "master_volume_adjusted");
        EXPECT_NEAR (analytics.events[0].properties["old_volume_db"].get<float>(), before, 1e-4f);
        EXPECT_NEAR (analytics.events[0].properties["new_volume_db"].get<float>(), db, 1e-4f);
    }
    EXPECT_EQ (fake->count ("setVolume"), 0) << "the master is not a track to the engine";
}

TEST_F (Mixer, WithoutAnEngineTheMasterFaderMovesButNothingIsSentOrReported)
{
    MixerViewModel m (nullptr, mixerServices());
    m.updateTrackVolume (-1, 0.9f);
    EXPECT_FLOAT_EQ ((*m.masterTrack.get()).volume, 0.9f);
    EXPECT_TRUE (analytics.events.empty());
    EXPECT_TRUE (fake->calls().empty());
}

TEST_F (Mixer, TrackFadersPassThePositionAndReportDecibels)
{
    auto& m = wired (timeline ({ { "Drums", 4 }, { "Bass", 7 } }));
    const auto before = fake->calls().size();
    m.updateTrackVolume (1, 0.5f);
    const auto calls = fake->calls();
    std::vector<std::string> sent;
    for (auto i = before; i < calls.size(); ++i)
        sent.push_back (calls[i].text());
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].rfind ("setVolume(7, 0.5", 0), 0u) << sent[0];
    EXPECT_FLOAT_EQ (m.tracks.get()[1].volume, 0.5f);
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (analytics.events[0].name, "volume_adjusted");
    EXPECT_EQ (analytics.events[0].properties["track_index"], 1);
    EXPECT_NEAR (analytics.events[0].properties["new_volume_db"].get<float>(), levelDbForFaderPosition (0.5f), 1e-4f);
    EXPECT_EQ (analytics.events[0].properties["method"], "fader");

    const auto afterFader = fake->calls().size();
    for (const auto index : { -2, 2, 99 })
        m.updateTrackVolume (index, 0.2f);
    EXPECT_EQ (fake->calls().size(), afterFader) << "an index outside the strips reaches nothing";
    EXPECT_EQ (analytics.events.size(), 1u);
}

TEST_F (Mixer, PanIsKeptWithinRangeWhenSetAndWhenReadBack)
{
    fake->on.getPan = [] (auto id) { return id == "4" ? -3.0f : 0.25f; };
    auto& m = wired (timeline ({ { "Drums", 4 }, { "Bass", 7 } }));
    EXPECT_FLOAT_EQ (m.tracks.get()[0].pan, -1.0f);
    EXPECT_FLOAT_EQ (m.tracks.get()[1].pan, 0.25f);

    std::vector<float> sent;
    fake->on.setPan = [&sent] (auto, float p) { sent.push_back (p); };
    for (const auto& [asked, kept] : { std::pair { 1.7f, 1.0f }, std::pair { -0.3f, -0.3f }, std::pair { std::nanf (""), 1.0f } })
    {
        m.updateTrackPan (0, asked);
        EXPECT_FLOAT_EQ (m.tracks.get()[0].pan, kept);
        EXPECT_FLOAT_EQ (sent.back(), kept);
        EXPECT_DOUBLE_EQ (analytics.events.back().properties["pan_value"].get<double>(), (double) kept);
    }
    const auto n = sent.size();
    m.updateTrackPan (-1, 0.5f);
    m.updateTrackPan (2, 0.5f);
    EXPECT_EQ (sent.size(), n) << "the master has no pan; no strip at 2";
}

TEST_F (Mixer, ARebuildResyncsFullyOnlyWhenTheStripsChangeInNumberOrOrder)
{
    auto& m = wired (timeline ({ { "A", 4 }, { "B", 5 }, { "C", 6 } }));
    ASSERT_EQ (runningTimers, 1) << "the engine is ready and there are strips: the meters run";
    const auto timersBefore = timerPeriods.size();
    const auto armedReads = [this] { return fake->count ("isArmed"); };

    const auto beforeSame = armedReads();
    publishTimeline (timeline ({ { "A", 4 }, { "B", 5 }, { "C", 6 } }));
    EXPECT_EQ (timerPeriods.size(), timersBefore) << "same strips, same order: no restart";
    EXPECT_EQ (armedReads(), beforeSame);

    publishTimeline (timeline ({ { "B", 5 }, { "A", 4 }, { "C", 6 } }));
    EXPECT_EQ (timerPeriods.size(), timersBefore + 1) << "a new order restarts the meters";
    EXPECT_GT (armedReads(), beforeSame);
    EXPECT_EQ (m.tracks.get()[0].engineTrackId, 5);

    publishTimeline (timeline ({ { "B", 5 }, { "A", 4 }, { "C", 6 }, { "D", 8 } }));
    EXPECT_EQ (timerPeriods.size(), timersBefore + 2) << "one strip more restarts them too";
    EXPECT_EQ (runningTimers, 1) << "never more than one timer";

    const auto count = m.tracks->size();
    manager->timeline = std::string();
    queue.runPending();
    EXPECT_EQ (m.tracks->size(), count) << "an empty text changes nothing";
    EXPECT_FALSE (m.isLoading.get());

    std::string nine = R"({"tracks":[)";
    for (int i = 0; i < 9; ++i)
        nine += (i ? "," : "") + std::string (R"({"track_name":"T","track_id":)") + std::to_string (10 + i) + "}";
    publishTimeline (nine + "]}");
    EXPECT_DOUBLE_EQ (timerPeriods.front(), 1.0 / 30.0);
    EXPECT_DOUBLE_EQ (timerPeriods.back(), 0.05) << "slower above eight strips";
}

TEST_F (Mixer, MuteAndSoloAreReadBackFromTheEngine)
{
    fake->on.isMuted = [] (auto id) { return id == "5"; };
    fake->on.isSoloed = [] (auto id) { return id == "4"; };
    auto& m = wired (timeline ({ { "A", 4 }, { "B", 5 } }));
    EXPECT_FALSE (m.tracks.get()[0].isMuted);
    EXPECT_TRUE (m.tracks.get()[0].isSoloed);
    EXPECT_TRUE (m.tracks.get()[1].isMuted);
    EXPECT_FALSE (m.tracks.get()[1].isSoloed);
}

TEST_F (Mixer, TheMastersColourIsKeptWithoutTheEngine)
{
    auto& m = wired (timeline ({ { "A", 4 } }));
    const auto before = fake->calls().size();
    m.setTrackColorValue (-1, 0xFF3366CCu);
    EXPECT_EQ ((*m.masterTrack.get()).color, std::optional<std::string> ("#3366CC"));
    EXPECT_EQ (fake->calls().size(), before);
}

//==============================================================================
TEST (MeterPolling, ReadingsMapToDisplayLevels)
{
    for (const auto& [db, level] : { std::pair { -60.0f, 0.0f }, std::pair { -100.0f, 0.0f }, std::pair { -55.4f, 0.0f }, std::pair { -40.0f, 0.204f },
                                     std::pair { -20.0f, 0.619f }, std::pair { -6.0f, 1.0f }, std::pair { 0.0f, 1.0f }, std::pair { std::nanf (""), 0.0f } })
        EXPECT_NEAR (meterPolling::displayLevel (db), level, 1e-3f) << db;
    EXPECT_NEAR (meterPolling::fallFactor (false), 0.9355f, 1e-4f);
    EXPECT_NEAR (meterPolling::fallFactor (true), 0.8007f, 1e-4f);
}

TEST_F (Mixer, ASteadyReadingRisesAndSettlesBelowItsLevelAndTheMasterFollowsItsOwn)
{
    fake->on.getLevelMeterValueLeftTrackId = [] (auto id) { return id == "4" ? 0.0f : -12.0f; };
    fake->on.getLevelMeterValueRightTrackId = [] (auto) { return 0.0f; };
    fake->on.getMasterLevelMeterValueLeft = [] { return -20.0f; };
    fake->on.getMasterLevelMeterValueRight = [] { return -100.0f; };
    fake->on.getTimeline = [] { return std::optional<std::string> (R"({"tracks":[{"track_name":"St","track_id":4,"channel_count":2},{"track_name":"Mono","track_id":9,"channel_count":1}]})"); };
    start();
    mixer = std::make_unique<MixerViewModel> (nullptr, mixerServices());
    mixer->setEngineManager (*manager);
    manager->refreshTimeline();
    queue.runPending();

    std::vector<std::int64_t> triggers;
    auto connection = mixer->meterUpdateTriggerSubject.connect ([&triggers] (std::int64_t t) { triggers.push_back (t); });
    mixer->pollMeters();
    auto s = mixer->meterStore.getSnapshot();
    EXPECT_NEAR (s.left["4"], 0.6f, 1e-4f);
    mixer->pollMeters();
    s = mixer->meterStore.getSnapshot();
    EXPECT_NEAR (s.left["4"], 0.8245f, 1e-3f);
    for (int i = 0; i < 60; ++i)
        mixer->pollMeters();
    s = mixer->meterStore.getSnapshot();
    EXPECT_NEAR (s.left["4"], 0.9588f, 1e-3f);
    EXPECT_NEAR (s.right["4"], 0.9588f, 1e-3f);
    EXPECT_NEAR (s.left["9"], 0.794f, 1e-3f);
    EXPECT_EQ (s.right.count ("9"), 0u) << "a mono track's right side is not read";
    EXPECT_EQ (s.rightPeakHold.count ("9"), 0u);
    EXPECT_NEAR (s.masterLeft, 0.6f * 0.619f / (1.0f - 0.4f * 0.9355f), 2e-3f) << "the master's own reading, not a track's";
    EXPECT_EQ (s.masterRight, 0.0f);
    EXPECT_GT (s.masterLeftPeakHold, 0.0f);
    EXPECT_EQ (fake->count ("getLevelMeterValueRightTrackId"), 62);

    EXPECT_TRUE (triggers.empty()) << "the trigger moves on the message thread only";
    queue.runPending();
    ASSERT_FALSE (triggers.empty());
    EXPECT_EQ (triggers.back(), mixer->meterUpdateTrigger);
}

TEST_F (Mixer, SilenceAndScrollingPostNothing)
{
    auto& m = wired (timeline ({ { "A", 4 } }));
    int posted = 0;
    auto connection = m.meterUpdateTriggerSubject.connect ([&posted] (std::int64_t) { ++posted; });
    m.pollMeters();
    queue.runPending();
    EXPECT_EQ (posted, 0) << "every meter at 0 and silent input: nothing written, nothing posted";
    EXPECT_EQ (m.meterStore.getSnapshot(), MeterSnapshot {});

    fake->on.getMasterLevelMeterValueLeft = [] { return 0.0f; };
    m.setIsUserScrollingEditor (true);
    m.pollMeters();
    queue.runPending();
    EXPECT_EQ (posted, 0) << "while the user scrolls values are stored but not announced";
    EXPECT_GT (m.meterStore.getSnapshot().masterLeft, 0.0f);
    m.setIsUserScrollingEditor (false);
    m.pollMeters();
    queue.runPending();
    EXPECT_EQ (posted, 1);
}

TEST_F (Mixer, APeakIsHeldForASecondThenFalls)
{
    bool loud = true;
    fake->on.getMasterLevelMeterValueLeft = [&loud] { return loud ? 0.0f : -100.0f; };
    auto& m = wired (timeline ({ { "A", 4 } }));
    m.pollMeters();
    const auto peak = m.meterStore.getSnapshot().masterLeftPeakHold;
    EXPECT_NEAR (peak, 0.6f, 1e-4f);
    loud = false;
    queue.advance (0.5);
    m.pollMeters();
    EXPECT_FLOAT_EQ (m.meterStore.getSnapshot().masterLeftPeakHold, peak) << "held";
    queue.advance (0.6);
    m.pollMeters();
    EXPECT_NEAR (m.meterStore.getSnapshot().masterLeftPeakHold, peak * 0.95f, 1e-5f) << "then it falls by 0.95 a tick";
}

TEST_F (Mixer, WhilePlayingOnlyTheFirstSixteenTracksArePolled)
{
    std::string doc = R"({"tracks":[)";
    for (int i = 0; i < 20; ++i)
        doc += (i ? "," : "") + std::string (R"({"track_name":"T","track_id":)") + std::to_string (100 + i) + "}";
    fake->on.getLevelMeterValueLeftTrackId = [] (auto) { return 0.0f; };
    auto& m = wired (doc + "]}");
    for (const auto& [playing, polled] : { std::pair { false, 20 }, std::pair { true, 16 } })
    {
        makeViewModel();
        vm->isPlaying = playing;
        m.setEditViewModel (*vm);
        const auto before = fake->count ("getLevelMeterValueLeftTrackId");
        m.pollMeters();
        EXPECT_EQ (fake->count ("getLevelMeterValueLeftTrackId") - before, polled) << playing;
    }
    EXPECT_EQ (m.meterStore.getSnapshot().left.count ("119"), 1u) << "kept from the stopped tick";
}

TEST (MeterStore, FilteringKeepsTheAllowedTracksAndTheMaster)
{
    MeterStore store;
    MeterSnapshot s;
    for (const auto* key : { "4", "7" })
    {
        s.left[key] = s.right[key] = s.leftPeakHold[key] = s.rightPeakHold[key] = 0.5f;
        s.peakHoldUpdateTimes[std::string (key) + "_left"] = s.peakHoldUpdateTimes[std::string (key) + "_right"] = 1.0;
    }
    s.peakHoldUpdateTimes["master_left"] = s.peakHoldUpdateTimes["master_right"] = 2.0;
    s.peakHoldUpdateTimes["stray"] = 3.0;
    s.masterLeft = 0.7f;
    store.updateSnapshot (s);
    store.filterToAllowedTrackIds ({ "7" });
    const auto after = store.getSnapshot();
    for (const auto* map : { &after.left, &after.right, &after.leftPeakHold, &after.rightPeakHold })
    {
        EXPECT_EQ (map->count ("4"), 0u);
        EXPECT_EQ (map->count ("7"), 1u);
    }
    std::vector<std::string> times;
    for (const auto& [key, _] : after.peakHoldUpdateTimes)
        times.push_back (key);
    EXPECT_EQ (times, (std::vector<std::string> { "7_left", "7_right", "master_left", "master_right" }));
    EXPECT_FLOAT_EQ (after.masterLeft, 0.7f);
}
