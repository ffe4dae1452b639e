/*
 * Drives a MixerViewModel against a fake engine and checks what its strips show, what reaches the
 * engine, which analytics events are recorded and how the meters move. A test usually scripts some
 * engine handlers, then calls wired(), which fills in the unscripted ones, starts the facade,
 * builds the mixer and delivers the first timeline. Later timelines arrive through
 * publishTimeline(), and queued work runs when a test calls queue.runPending(). Meter time is
 * separate: tick() moves meterClock and polls by hand, since the timers handed to the mixer never
 * fire. Strips are addressed by index, with -1 for the master, while the engine's handlers get the
 * track id as text, so index 1 may be engine track "7".
 */
#include "Layout/Mixer/ChannelStripLayout.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/MixerViewModel.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <set>

#include <cmath>

using namespace korimbale;

namespace
{
// Builds the session text by hand: { { "Drums", 4 }, { "Bass", 7 } } gives
// {"tracks":[{"track_name":"Drums","track_id":4},{"track_name":"Bass","track_id":7}]}. Names go in
// unescaped, so a quote or backslash in one would break the JSON. No channel_count is written; a
// test that needs one spells out its own document.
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

/** A clock the meter tests move on themselves, apart from the main queue. */
struct MeterClock final : Clock
{
    // Seconds, shared by both readings below, so the two can never drift apart in a test.
    double now = 100.0;
    double monotonicSeconds() const override { return now; }
    double absoluteSeconds() const override { return now; }
};

// Googletest makes a new fixture for each test, so holds and the timer counts start fresh there.
// Within one test they carry over from one wired() call to the next, and so do the handlers
// already installed.
struct Mixer : ::testing::Test, test::EditViewModelFixture
{
    std::unique_ptr<MixerViewModel> mixer;
    /** What the fake engine holds, for the handlers a test left unscripted. */
    struct Holds
    {
        // Keyed by the engine's track id as text, such as "4", not by strip index. A test may fill
        // these before wired() to give the mixer a session that already has settings.
        std::map<std::string, float> volume, pan;
        std::map<std::string, bool> muted, soloed, armed;
        // Decibels, unlike the track volumes above, which are fader positions from 0 to 1.
        float masterDb = 0.0f;
    } holds;
    MeterClock meterClock;
    /** Whether the test's mixer has something that shows its meters. */
    bool showsMeters = true;
    // Holding this handle is what counts as showing meters. On a second wired() call the old mixer
    // is destroyed before this is reassigned, so a handle has to survive the mixer that gave it.
    std::shared_ptr<void> meterViewer;
    /** The meter timers started, by period; the test ticks them itself. */
    std::vector<double> timerPeriods;
    // Raised when the mixer asks for a timer and lowered when it lets go of the handle, so it
    // tells a restart (still 1) from a leak (2).
    int runningTimers = 0;

    /** An engine that holds what it is told, where the test scripted nothing
        else; levels come in one call from the per-track handlers. */
    void engineHoldsWhatItIsTold()
    {
        auto& on = fake->on;
        // Setter and getter are installed as a pair, and only if the test scripted neither.
        // Filling in one half beside a scripted other would let the engine answer with something
        // it was never told.
        if (! on.setVolume && ! on.getVolume)
        {
            on.setVolume = [this] (auto id, float v) { holds.volume[std::string (*id)] = v; };
            on.getVolume = [this] (auto id) {
                // A track that was never given a volume answers the default fader position; a
                // plain map lookup would answer 0, a closed fader.
                const auto it = holds.volume.find (std::string (*id));
                return it == holds.volume.end() ? defaultFaderPosition : it->second;
            };
        }
        if (! on.setPan && ! on.getPan)
        {
            on.setPan = [this] (auto id, float p) { holds.pan[std::string (*id)] = p; };
            // Here the inserted default of 0 is the right answer: an untouched track is centred.
            // The mute and solo getters lean on the same rule for false.
            on.getPan = [this] (auto id) { return holds.pan[std::string (*id)]; };
        }
        if (! on.muteTrack && ! on.isMuted)
        {
            on.muteTrack = [this] (auto id, bool b) { holds.muted[std::string (*id)] = b; };
            on.isMuted = [this] (auto id) { return holds.muted[std::string (*id)]; };
        }
        if (! on.soloTrack && ! on.isSoloed)
        {
            on.soloTrack = [this] (auto id, bool b) { holds.soloed[std::string (*id)] = b; };
            on.isSoloed = [this] (auto id) { return holds.soloed[std::string (*id)]; };
        }
        if (! on.setMasterVolume && ! on.getMasterVolume)
        {
            // The engine's own limits: asked for 12 dB it holds 6, asked for -120 it holds -100.
            // The getter then answers the limited value.
            on.setMasterVolume = [this] (float db) { holds.masterDb = std::clamp (db, -100.0f, 6.0f); };
            on.getMasterVolume = [this] { return holds.masterDb; };
        }
        if (! on.getAllLevelMeterValues)
            on.getAllLevelMeterValues = [this] (const auto& ids) {
                ZorviEngineBindings::LevelMap levels;
                // The per-track handlers are looked up at each call, not when this is installed,
                // so a test can replace them after wired() and the next tick sees it. They are
                // called directly and so do not show up in the fake's call counts.
                const auto& h = fake->on;
                for (const auto& id : ids)
                    levels[id] = { h.getLevelMeterValueLeftTrackId ? h.getLevelMeterValueLeftTrackId (id) : -100.0f,
                                   h.getLevelMeterValueRightTrackId ? h.getLevelMeterValueRightTrackId (id) : -100.0f };
                // The master travels in the same map under its own key, so one call covers the
                // tracks and the master.
                levels["master"] = { h.getMasterLevelMeterValueLeft ? h.getMasterLevelMeterValueLeft() : -100.0f,
                                     h.getMasterLevelMeterValueRight ? h.getMasterLevelMeterValueRight() : -100.0f };
                return levels;
            };
    }

    MixerViewModel::Services mixerServices()
    {
        MixerViewModel::Services s { queue, centre, analytics, meterClock };
        // The callback is dropped on purpose: no poll happens unless a test asks for one, which
        // keeps the number of ticks and the time between them exact.
        s.meterTimer = [this] (double period, std::function<void()>) -> std::shared_ptr<void> {
            timerPeriods.push_back (period);
            ++runningTimers;
            // The pointer is null, but a shared_ptr built with a deleter still runs it when the
            // last owner lets go. That is how the count learns that a timer was stopped.
            return std::shared_ptr<void> (nullptr, [this] (void*) { --runningTimers; });
        };
        return s;
    }

    /** A facade whose engine answers `doc`, and a mixer on it, settled. */
    MixerViewModel& wired (const std::string& doc)
    {
        fake->on.getTimeline = [doc] { return std::optional<std::string> (doc); };
        // Comes after the test's own scripting, which it must not overwrite, and before start(),
        // so that the engine can already answer when the facade and the mixer first read it.
        engineHoldsWhatItIsTold();
        start();
        mixer = std::make_unique<MixerViewModel> (nullptr, mixerServices());
        if (showsMeters)
            meterViewer = mixer->showMeters();
        // The viewer is registered before the engine arrives, so these tests also cover meters
        // that start once engine and strips are there.
        mixer->setEngineManager (*manager);
        // The window's edit view model asks for the first timeline.
        manager->refreshTimeline();
        // Delivers the queued timeline, so the strips exist when wired() returns.
        queue.runPending();
        // Events recorded while settling are thrown away, so a test can count from zero.
        analytics.events.clear();
        return *mixer;
    }

    /** One meter tick `seconds` after the last. */
    void tick (MixerViewModel& m, double seconds = 1.0 / 30.0)
    {
        // The clock has to move before the poll: the fall of a bar is worked out from the time
        // since the last poll. A bare pollMeters() therefore reads the levels with no time passed.
        meterClock.now += seconds;
        m.pollMeters();
    }

    void publishTimeline (const std::string& doc)
    {
        // Assigning the manager's timeline only queues the news; without the run below the mixer
        // would still show the old strips.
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

    // Scripting just the getter keeps wired() from installing its default master pair.
    fake->on.getMasterVolume = [] { return 0.0f; };
    auto& wiredMixer = wired (timeline ({ { "Drums", 4 }, { "Bass", 7 } }));
    ASSERT_EQ (wiredMixer.tracks->size(), 2u);
    EXPECT_EQ (wiredMixer.tracks.get()[1].engineTrackId, 7);
    // Drops one track, which forces the strips to be rebuilt while the master must stay as it was.
    publishTimeline (timeline ({ { "Drums", 4 } }));
    ASSERT_TRUE (wiredMixer.masterTrack->has_value());
    EXPECT_EQ ((*wiredMixer.masterTrack.get()).name, "Master");
    EXPECT_FALSE (wiredMixer.isLoading.get());
}

// The law is position = exp ((dB - 6) / 20): 0 dB gives exp (-0.3), about 0.741, and -6 dB gives
// exp (-0.6), about 0.549. The ends are clamped: 12 dB shows 1.0 like 6 dB, and -100 dB shows a
// true 0 instead of the 0.005 the formula would give.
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
    // A replacement setter still has to store the level, because the strip is read back from
    // getMasterVolume. If it only recorded the call, the fader would never leave 0 dB.
    fake->on.setMasterVolume = [this, &sent] (float db) {
        sent.push_back (db);
        holds.masterDb = std::clamp (db, -100.0f, 6.0f);
    };
    for (const auto& [position, db] : { std::pair { 0.0f, -100.0f }, std::pair { 1.0f, 6.0f }, std::pair { std::exp (-0.3f), 0.0f } })
    {
        // Read on every pass, since each move starts where the last one ended: the old level is 0
        // dB, then -100, then 6.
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

TEST_F (Mixer, WithoutAnEngineNoStripChangesAndNothingIsSentOrReported)
{
    // No setEngineManager call follows, so this mixer has no engine to ask or to tell.
    MixerViewModel m (nullptr, mixerServices());
    m.updateTrackVolume (-1, 0.9f);
    EXPECT_FLOAT_EQ ((*m.masterTrack.get()).volume, defaultFaderPosition) << "the strip shows what an engine would hold, not the wish";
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
    // The read-back that follows a set is left out; what remains must be exactly one setVolume.
    for (auto i = before; i < calls.size(); ++i)
        if (calls[i].method != "getVolume")
            sent.push_back (calls[i].text());
    ASSERT_EQ (sent.size(), 1u);
    // Strip index 1 has become engine id 7. Only the start of the text is compared, so the number
    // of decimals printed does not matter.
    EXPECT_EQ (sent[0].rfind ("setVolume(7, 0.5", 0), 0u) << sent[0];
    EXPECT_FLOAT_EQ (m.stripAt (1)->get().volume, 0.5f);
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (analytics.events[0].name, "volume_adjusted");
    EXPECT_EQ (analytics.events[0].properties["track_index"], 1);
    EXPECT_NEAR (analytics.events[0].properties["new_volume_db"].get<float>(), levelDbForFaderPosition (0.5f), 1e-4f);
    EXPECT_EQ (analytics.events[0].properties["method"], "fader");

    const auto afterFader = fake->calls().size();
    // -1 is missing from this list because it is a valid index, the master's. -2 and 2 are the
    // nearest indices outside the two strips.
    for (const auto index : { -2, 2, 99 })
        m.updateTrackVolume (index, 0.2f);
    EXPECT_EQ (fake->calls().size(), afterFader) << "an index outside the strips reaches nothing";
    EXPECT_EQ (analytics.events.size(), 1u);
}

TEST_F (Mixer, PanIsKeptWithinRangeWhenSetAndWhenReadBack)
{
    // Set before wired(), so the out-of-range -3 is met by the first read, not by a change from
    // the user.
    holds.pan = { { "4", -3.0f }, { "7", 0.25f } };
    auto& m = wired (timeline ({ { "Drums", 4 }, { "Bass", 7 } }));
    EXPECT_FLOAT_EQ (m.tracks.get()[0].pan, -1.0f);
    EXPECT_FLOAT_EQ (m.tracks.get()[1].pan, 0.25f);

    std::vector<float> sent;
    fake->on.setPan = [this, &sent] (auto id, float p) {
        sent.push_back (p);
        holds.pan[std::string (*id)] = p;
    };
    // A NaN ends at the upper limit, 1.0, and the same kept value goes to the engine, the strip
    // and the event.
    for (const auto& [asked, kept] : { std::pair { 1.7f, 1.0f }, std::pair { -0.3f, -0.3f }, std::pair { std::nanf (""), 1.0f } })
    {
        m.updateTrackPan (0, asked);
        EXPECT_FLOAT_EQ (m.stripAt (0)->get().pan, kept);
        EXPECT_FLOAT_EQ (sent.back(), kept);
        // The event carries the float widened to double. Comparing with the literal -0.3 would
        // fail, since -0.3f widened differs from it after about eight digits.
        EXPECT_DOUBLE_EQ (analytics.events.back().properties["pan_value"].get<double>(), (double) kept);
    }
    const auto n = sent.size();
    m.updateTrackPan (-1, 0.5f);
    m.updateTrackPan (2, 0.5f);
    EXPECT_EQ (sent.size(), n) << "the master has no pan; no strip at 2";
}

// Two signs give a full resync away: another entry in timerPeriods, because the meters restart,
// and further isArmed calls to the engine.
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

    // The same three ids in another order: comparing the number of strips, or the set of ids,
    // would miss this change.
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

    // Nine tracks, one more than the meters still refresh at the fast rate.
    std::string nine = R"({"tracks":[)";
    for (int i = 0; i < 9; ++i)
        nine += (i ? "," : "") + std::string (R"({"track_name":"T","track_id":)") + std::to_string (10 + i) + "}";
    publishTimeline (nine + "]}");
    // The first timer was started with three strips at 1/30 s; the last one, with nine strips,
    // runs at 0.05 s.
    EXPECT_DOUBLE_EQ (timerPeriods.front(), 1.0 / 30.0);
    EXPECT_DOUBLE_EQ (timerPeriods.back(), 0.05) << "slower above eight strips";
}

TEST_F (Mixer, MuteAndSoloAreReadBackFromTheEngine)
{
    // Set before wired(), so the flags come from the first sync. Id "5" is strip 1 and id "4" is
    // strip 0.
    holds.muted["5"] = true;
    holds.soloed["4"] = true;
    auto& m = wired (timeline ({ { "A", 4 }, { "B", 5 } }));
    EXPECT_FALSE (m.tracks.get()[0].isMuted);
    EXPECT_TRUE (m.tracks.get()[0].isSoloed);
    EXPECT_TRUE (m.tracks.get()[1].isMuted);
    EXPECT_FALSE (m.tracks.get()[1].isSoloed);
}

TEST_F (Mixer, TheMastersColourIsKeptByTheEngineWithTheSession)
{
    std::uint32_t engineColour = 0;
    // The handler takes a signed int, and 0xFF3366CC does not fit in one as a positive number. The
    // casts to and from unsigned keep the same 32 bits.
    fake->on.setTrackColor = [&engineColour] (auto id, int argb) {
        if (id == "master")
            engineColour = (std::uint32_t) argb;
    };
    // 0 stands for no colour set, which leaves the strip with its own.
    fake->on.getTrackColor = [&engineColour] (auto id) { return id == "master" ? (int) engineColour : 0; };
    auto& m = wired (timeline ({ { "A", 4 } }));
    EXPECT_EQ ((*m.masterTrack.get()).color, std::optional<std::string> ("#E74C3C")) << "no colour in the engine yet: the strip's own";
    // The engine gets all four bytes, while the strip's text leaves out the alpha: 0xFF3366CC
    // becomes "#3366CC".
    m.setTrackColorValue (-1, 0xFF3366CCu);
    EXPECT_EQ ((*m.masterTrack.get()).color, std::optional<std::string> ("#3366CC"));
    EXPECT_EQ (engineColour, 0xFF3366CCu) << "kept with the session";

    // A mixer made over a session whose master has its colour shows it.
    MixerViewModel reopened (nullptr, mixerServices());
    // Attaching the engine is enough for the colour to be read; no timeline is published to this
    // mixer.
    reopened.setEngineManager (*manager);
    EXPECT_EQ ((*reopened.masterTrack.get()).color, std::optional<std::string> ("#3366CC"));

    // Colour differs from volume here: with no engine a volume change is dropped, but a colour
    // change stays on the strip.
    MixerViewModel offline (nullptr, mixerServices());
    offline.setTrackColorValue (-1, 0xFF112233u);
    EXPECT_EQ ((*offline.masterTrack.get()).color, std::optional<std::string> ("#112233")) << "without an engine the strip keeps it";
}

//==============================================================================
TEST (MeterPolling, ReadingsStandOnTheScaleOfTheFaderLaw)
{
    // The dB scale printed beside the meters puts each tick where the fader
    // law puts its level: a reading's bar reaches the same height.
    for (const auto& tick : mixerLayout::scaleTicks())
        if (tick.levelDb > -60.0f)
        {
            // Ticks at -60 dB and below are skipped because the meter cuts to 0 there, while the
            // formula exp (-66 / 20) would still give about 0.037.
            EXPECT_NEAR (meterPolling::displayLevel (tick.levelDb), faderPositionForLevelDb (tick.levelDb), 1e-6f) << tick.label;
            // Anything above 6 dB fills the bar, so the way back gives 6 at most.
            EXPECT_NEAR (meterPolling::levelDbForDisplay (meterPolling::displayLevel (tick.levelDb)), std::min (tick.levelDb, 6.0f), 1e-3f) << tick.label;
        }
    // -60 dB and below, and a NaN reading, show an empty bar. Just above the cut, -55.4 dB still
    // gives exp (-61.4 / 20), about 0.046, so the bar jumps there and does not fade to 0.
    for (const auto& [db, level] : { std::pair { -60.0f, 0.0f }, std::pair { -100.0f, 0.0f }, std::pair { std::nanf (""), 0.0f },
                                     std::pair { -55.4f, std::exp (-61.4f / 20.0f) }, std::pair { -12.0f, std::exp (-0.9f) },
                                     std::pair { 0.0f, std::exp (-0.3f) }, std::pair { 6.0f, 1.0f }, std::pair { 12.0f, 1.0f } })
        EXPECT_NEAR (meterPolling::displayLevel (db), level, 1e-5f) << db;
    // The fall over one thirtieth of a second: stopped exp (-(1/30) / 0.5), about 0.9355, and
    // playing exp (-(1/30) / 0.15), about 0.8007. Bars drop faster during playback.
    EXPECT_NEAR (meterPolling::fallFactor (false), 0.9355f, 1e-4f);
    EXPECT_NEAR (meterPolling::fallFactor (true), 0.8007f, 1e-4f);
}

TEST_F (Mixer, ASteadyReadingStandsOnItsLevelAndTheMasterFollowsItsOwn)
{
    fake->on.getLevelMeterValueLeftTrackId = [] (auto id) { return id == "4" ? 0.0f : -12.0f; };
    // The right side answers 0 dB for track 9 as well, so a missing right entry for it below can
    // only come from its channel count, not from a silent reading.
    fake->on.getLevelMeterValueRightTrackId = [] (auto) { return 0.0f; };
    fake->on.getMasterLevelMeterValueLeft = [] { return -20.0f; };
    fake->on.getMasterLevelMeterValueRight = [] { return -100.0f; };
    // Set up by hand and not through wired(), because the tracks need a channel_count. No viewer
    // is registered either: pollMeters() works when called directly, with or without a timer.
    fake->on.getTimeline = [] { return std::optional<std::string> (R"({"tracks":[{"track_name":"St","track_id":4,"channel_count":2},{"track_name":"Mono","track_id":9,"channel_count":1}]})"); };
    engineHoldsWhatItIsTold();
    start();
    mixer = std::make_unique<MixerViewModel> (nullptr, mixerServices());
    mixer->setEngineManager (*manager);
    manager->refreshTimeline();
    queue.runPending();

    std::vector<std::int64_t> triggers;
    auto connection = mixer->meterUpdateTriggerSubject.connect ([&triggers] (std::int64_t t) { triggers.push_back (t); });
    // The bar stands on its reading from the first tick, and stays there:
    // it never settles short of the level the scale beside it prints.
    tick (*mixer);
    auto s = mixer->meterStore.getSnapshot();
    EXPECT_NEAR (s.left["4"], std::exp (-0.3f), 1e-5f);
    // 61 ticks after the first one make the 62 engine calls counted below. A smoothed bar that
    // crept up to its reading would be caught either by the check after one tick or by this one.
    for (int i = 0; i < 61; ++i)
        tick (*mixer);
    s = mixer->meterStore.getSnapshot();
    EXPECT_NEAR (meterPolling::levelDbForDisplay (s.left["4"]), 0.0f, 1e-3f);
    EXPECT_NEAR (meterPolling::levelDbForDisplay (s.right["4"]), 0.0f, 1e-3f);
    EXPECT_NEAR (meterPolling::levelDbForDisplay (s.left["9"]), -12.0f, 1e-3f);
    EXPECT_EQ (s.right.count ("9"), 0u) << "a mono track's right side is not read";
    EXPECT_EQ (s.rightPeakHold.count ("9"), 0u);
    EXPECT_NEAR (meterPolling::levelDbForDisplay (s.masterLeft), -20.0f, 1e-3f) << "the master's own reading, not a track's";
    // -100 dB lies below the -60 dB cut, so this is exactly 0 and needs no tolerance.
    EXPECT_EQ (s.masterRight, 0.0f);
    EXPECT_GT (s.masterLeftPeakHold, 0.0f);
    EXPECT_EQ (fake->count ("getAllLevelMeterValues"), 62) << "every track and the master in one call a tick";
    EXPECT_EQ (fake->count ("getLevelMeterValueRightTrackId") + fake->count ("getLevelMeterValueLeftTrackId"), 0);

    EXPECT_TRUE (triggers.empty()) << "the trigger moves on the message thread only";
    queue.runPending();
    ASSERT_FALSE (triggers.empty());
    // The notice carries the counter's latest value, so a listener that missed some steps still
    // ends on the current one.
    EXPECT_EQ (triggers.back(), mixer->meterUpdateTrigger);
}

TEST_F (Mixer, SilenceAndScrollingPostNothing)
{
    auto& m = wired (timeline ({ { "A", 4 } }));
    int posted = 0;
    auto connection = m.meterUpdateTriggerSubject.connect ([&posted] (std::int64_t) { ++posted; });
    // The first poll ever, with all readings at the -100 dB default: nothing in the store changes,
    // so there is nothing to announce.
    m.pollMeters();
    queue.runPending();
    EXPECT_EQ (posted, 0) << "every meter at 0 and silent input: nothing written, nothing posted";
    EXPECT_EQ (m.meterStore.getSnapshot(), MeterSnapshot {});

    // Takes effect although wired() is done, because the default level handler looks this one up
    // at each call.
    fake->on.getMasterLevelMeterValueLeft = [] { return 0.0f; };
    m.setIsUserScrollingEditor (true);
    m.pollMeters();
    queue.runPending();
    EXPECT_EQ (posted, 0) << "while the user scrolls values are stored but not announced";
    EXPECT_GT (m.meterStore.getSnapshot().masterLeft, 0.0f);
    m.setIsUserScrollingEditor (false);
    m.pollMeters();
    queue.runPending();
    // One notice in all: the one held back during the scroll is not delivered on top of it.
    EXPECT_EQ (posted, 1);
}

TEST_F (Mixer, APeakIsHeldForASecondThenFalls)
{
    bool loud = true;
    fake->on.getMasterLevelMeterValueLeft = [&loud] { return loud ? 0.0f : -100.0f; };
    auto& m = wired (timeline ({ { "A", 4 } }));
    tick (m);
    const auto peak = m.meterStore.getSnapshot().masterLeftPeakHold;
    EXPECT_NEAR (peak, std::exp (-0.3f), 1e-5f) << "the 0 dB the master read";
    loud = false;
    // Half a second into the hold. The bar itself is already falling, but the peak mark must not
    // move.
    tick (m, 0.5);
    EXPECT_FLOAT_EQ (m.meterStore.getSnapshot().masterLeftPeakHold, peak) << "held";
    // 1.033 s after the peak, so the one-second hold ended 1/30 s ago. The fall counts only that
    // excess, one factor of 0.95; counted over this whole tick of 0.533 s it would be 0.95 to the
    // power of 16.
    tick (m, 0.5 + 1.0 / 30.0);
    EXPECT_NEAR (m.meterStore.getSnapshot().masterLeftPeakHold, peak * 0.95f, 1e-5f) << "then it falls by 0.95 a thirtieth of a second";
    // 0.1 s is three more thirtieths, which makes four factors in all: 0.741 * 0.95^4 is about
    // 0.603.
    tick (m, 0.1);
    EXPECT_NEAR (m.meterStore.getSnapshot().masterLeftPeakHold, peak * std::pow (0.95f, 4.0f), 1e-5f) << "over the time that passed";
}

TEST_F (Mixer, EveryTrackIsReadInOneCallWhetherPlayingOrNot)
{
    // A hundred tracks with ids 100 to 199, enough to show up a poll that reads only some of them
    // per tick.
    std::string doc = R"({"tracks":[)";
    for (int i = 0; i < 100; ++i)
        doc += (i ? "," : "") + std::string (R"({"track_name":"T","track_id":)") + std::to_string (100 + i) + "}";
    bool loud = true;
    fake->on.getLevelMeterValueLeftTrackId = [&loud] (auto) { return loud ? 0.0f : -100.0f; };
    auto& m = wired (doc + "]}");
    for (const auto playing : { false, true })
    {
        makeViewModel();
        vm->isPlaying = playing;
        // The mixer learns whether the session plays from this edit view model, which selects the
        // fall rate but must not change how many tracks are read.
        m.setEditViewModel (*vm);
        const auto before = fake->count ("getAllLevelMeterValues");
        tick (m);
        EXPECT_EQ (fake->count ("getAllLevelMeterValues") - before, 1) << playing;
        const auto call = fake->lastCall ("getAllLevelMeterValues");
        ASSERT_TRUE (call.has_value());
        EXPECT_EQ (call->args[0].substr (0, 10), "[100, 101,");
        EXPECT_NE (call->args[0].find ("199]"), std::string::npos) << "the last track too";
        EXPECT_GT (m.meterStore.getSnapshot().left["199"], 0.0f) << playing;
        // One loud tick has put the bar up; the silent tick after it must lower the last track's
        // bar at once.
        loud = false;
        const auto before199 = m.meterStore.getSnapshot().left["199"];
        tick (m);
        EXPECT_LT (m.meterStore.getSnapshot().left["199"], before199) << "a track past the sixteenth falls while playing too";
        // Loud again for the next pass, which starts by expecting a level above 0.
        loud = true;
    }
}

TEST_F (Mixer, TheFallFollowsTheTimeThatPassedWhateverTheTimersPeriod)
{
    struct Case
    {
        bool playing;
        double period;
    };
    for (const auto c : { Case { false, 1.0 / 30.0 }, Case { false, 0.05 }, Case { true, 1.0 / 30.0 }, Case { true, 0.05 } })
    {
        bool loud = true;
        fake->on.getMasterLevelMeterValueLeft = [&loud] { return loud ? 0.0f : -100.0f; };
        auto& m = wired (timeline ({ { "A", 4 } }));
        makeViewModel();
        vm->isPlaying = c.playing;
        m.setEditViewModel (*vm);
        // Brings the bar to its steady level, so the measured fall starts from a known place
        // whatever the period.
        for (int i = 0; i < 40; ++i)
            tick (m, c.period);
        loud = false;
        const auto start = m.meterStore.getSnapshot().masterLeft;
        // 0.3 s of silence, in ticks of the period.
        const int ticks = (int) std::lround (0.3 / c.period);
        for (int i = 0; i < ticks; ++i)
            tick (m, c.period);
        // After 0.3 s the bar keeps exp (-2), about 0.135 of its start, while playing and exp
        // (-0.6), about 0.549, while stopped. Both periods must agree on this; a fixed factor per
        // tick would not.
        const auto tau = c.playing ? 0.15 : 0.5;
        EXPECT_NEAR (m.meterStore.getSnapshot().masterLeft, start * std::exp (-0.3 / tau), 1e-4) << c.playing << " " << c.period;
        // The handler refers to loud, which ends with this pass, so it must not stay installed.
        fake->on.getMasterLevelMeterValueLeft = nullptr;
    }
}

TEST_F (Mixer, TheMeterTimerRunsOnlyWhileSomethingShowsMeters)
{
    // Has to be set before wired(), which would otherwise register a viewer of its own.
    showsMeters = false;
    auto& m = wired (timeline ({ { "A", 4 }, { "B", 5 } }));
    EXPECT_EQ (runningTimers, 0) << "nothing shows meters: no timer";
    EXPECT_FALSE (m.isMeterTimerRunning());
    auto page = m.showMeters();
    EXPECT_EQ (runningTimers, 1);
    auto header = m.showMeters();
    EXPECT_EQ (runningTimers, 1) << "one timer for every viewer";
    // The count stays at 1 only if the old timer's handle is let go when the new one is made.
    publishTimeline (timeline ({ { "A", 4 } }));
    EXPECT_EQ (runningTimers, 1) << "restarted for the new strips";
    page.reset();
    EXPECT_EQ (runningTimers, 1) << "a header still shows meters";
    header.reset();
    EXPECT_EQ (runningTimers, 0) << "the last viewer gone stops the timer";
    publishTimeline (timeline ({ { "A", 4 }, { "C", 9 } }));
    EXPECT_EQ (runningTimers, 0) << "a rebuild starts nothing while nothing shows meters";
    // A viewer alone is not enough: it takes a viewer, strips and a running engine before a timer
    // starts.
    manager->isInitialized = false;
    auto late = m.showMeters();
    EXPECT_EQ (runningTimers, 0) << "nor while the engine is down";
}

TEST_F (Mixer, ARefusedChangeShowsWhatTheEngineHolds)
{
    auto& m = wired (timeline ({ { "A", 4 }, { "B", 5 } }));
    // The engine takes nothing from now on.
    fake->on.setVolume = [] (auto, float) {};
    // Only the setters are replaced, after wired() installed the pairs. The getters go on
    // answering from holds, so each strip falls back to the untouched values.
    fake->on.setPan = [] (auto, float) {};
    fake->on.muteTrack = [] (auto, bool) {};
    fake->on.soloTrack = [] (auto, bool) {};
    fake->on.setMasterVolume = [] (float) {};
    analytics.events.clear();
    m.updateTrackVolume (0, 0.2f);
    m.updateTrackPan (0, 0.5f);
    m.toggleTrackMute (1, "ui");
    m.toggleTrackSolo (1, "ui");
    // This form reports whether the engine ended up in the state asked for, so a refusal is false.
    EXPECT_FALSE (m.setTrackMute (1, true, "ai"));
    m.updateTrackVolume (-1, 0.1f);
    EXPECT_FLOAT_EQ (m.stripAt (0)->get().volume, defaultFaderPosition);
    EXPECT_FLOAT_EQ (m.stripAt (0)->get().pan, 0.0f);
    EXPECT_FALSE (m.stripAt (1)->get().muted);
    EXPECT_FALSE (m.stripAt (1)->get().soloed);
    EXPECT_NEAR (levelDbForFaderPosition ((*m.masterTrack.get()).volume), 0.0f, 1e-3f);
    EXPECT_TRUE (analytics.events.empty()) << "nothing the engine did not do is reported";

    // An engine that holds its own limit shows that limit.
    fake->on.setVolume = [this] (auto id, float v) { holds.volume[std::string (*id)] = std::min (v, 0.5f); };
    // Asked for 0.9, the engine holds 0.5. The strip and the event both follow the engine: the
    // reported level is 20 * ln (0.5) + 6, about -7.9 dB, not the level of 0.9.
    m.updateTrackVolume (0, 0.9f);
    EXPECT_FLOAT_EQ (m.stripAt (0)->get().volume, 0.5f);
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_NEAR (analytics.events[0].properties["new_volume_db"].get<float>(), levelDbForFaderPosition (0.5f), 1e-4f);
}

TEST_F (Mixer, OneEventForAWholeFaderOrPanGesture)
{
    auto& m = wired (timeline ({ { "A", 4 }, { "B", 5 } }));
    // From here on the updates still reach the engine and the strip, but the event waits for the
    // matching end call.
    m.beginVolumeGesture (1);
    for (const auto v : { 0.7f, 0.6f, 0.5f, 0.4f })
        m.updateTrackVolume (1, v);
    EXPECT_TRUE (analytics.events.empty()) << "no event per drag step";
    m.endVolumeGesture (1);
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (analytics.events[0].name, "volume_adjusted");
    // The old level is the one at the start of the gesture, 0 dB, not the step before the last.
    // The new one is that of 0.4, about -12.3 dB.
    EXPECT_NEAR (analytics.events[0].properties["old_volume_db"].get<float>(), 0.0f, 1e-3f);
    EXPECT_NEAR (analytics.events[0].properties["new_volume_db"].get<float>(), levelDbForFaderPosition (0.4f), 1e-4f);

    m.beginPanGesture (0);
    for (const auto p : { 0.1f, 0.3f, -0.2f })
        m.updateTrackPan (0, p);
    m.endPanGesture (0);
    ASSERT_EQ (analytics.events.size(), 2u);
    EXPECT_EQ (analytics.events[1].name, "track_panned");
    EXPECT_DOUBLE_EQ (analytics.events[1].properties["pan_value"].get<double>(), (double) -0.2f);

    // The master takes part in gestures under index -1 and keeps its own event name.
    m.beginVolumeGesture (-1);
    m.updateTrackVolume (-1, 0.5f);
    m.updateTrackVolume (-1, 0.6f);
    m.endVolumeGesture (-1);
    ASSERT_EQ (analytics.events.size(), 3u);
    EXPECT_EQ (analytics.events[2].name, "master_volume_adjusted");

    // A gesture that ends where it began reports nothing.
    m.beginVolumeGesture (0);
    // The strip does move in between; what decides is whether the level at the end equals the one
    // at the start.
    m.updateTrackVolume (0, 0.2f);
    m.updateTrackVolume (0, defaultFaderPosition);
    m.endVolumeGesture (0);
    EXPECT_EQ (analytics.events.size(), 3u);
}

TEST_F (Mixer, AFaderOfOneOfSeveralSelectedStripsMovesTheOthersByTheSameChange)
{
    auto& m = wired (timeline ({ { "A", 4 }, { "B", 5 }, { "C", 6 }, { "D", 7 }, { "E", 8 } }));
    const std::map<std::int64_t, float> start { { 1, 0.5f }, { 3, 0.2f }, { 4, 0.95f } };
    // These updates are outside a gesture, so each records its own event; the clear below removes
    // them before the counting starts.
    for (const auto& [index, v] : start)
        m.updateTrackVolume (index, v);
    analytics.events.clear();

    // Strips 1, 3 and 4 selected, the master (-1) with them: strip 1's fader from 0.5 to 0.6 in two steps.
    m.beginVolumeGesture (1, { -1, 1, 3, 4 });
    // The others follow by the change in fader position, not in decibels: strip 1 gains 0.1 in
    // all, so strip 3 goes from 0.2 to 0.3, and strip 4 would reach 1.05 but stops at 1.0.
    m.updateTrackVolume (1, 0.55f);
    m.updateTrackVolume (1, 0.6f);
    EXPECT_TRUE (analytics.events.empty()) << "no event per drag step, for the linked strips either";
    m.endVolumeGesture (1);
    const auto volume = [&m] (std::int64_t i) { return m.stripAt (i)->get().volume; };
    EXPECT_NEAR (volume (1), 0.6f, 1e-5f);
    EXPECT_NEAR (volume (3), 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ (volume (4), 1.0f) << "kept within the fader's travel";
    EXPECT_FLOAT_EQ (volume (0), defaultFaderPosition) << "an unselected strip stays";
    EXPECT_NEAR (levelDbForFaderPosition ((*m.masterTrack.get()).volume), 0.0f, 1e-3f) << "the master is left alone";
    // Strip index 3 is track "D", engine id 7. This checks that the linked move went to the engine
    // and was not just drawn.
    EXPECT_NEAR (holds.volume["7"], 0.3f, 1e-5f) << "the engine holds the linked strip's new level";
    ASSERT_EQ (analytics.events.size(), 3u) << "one event for each strip the gesture moved";
    // Collected in a set because the order of the three events is not fixed. With exactly three
    // events, equal sets also mean that no strip was reported twice.
    std::set<std::int64_t> reported;
    for (const auto& e : analytics.events)
        reported.insert (e.properties["track_index"].get<std::int64_t>());
    EXPECT_EQ (reported, (std::set<std::int64_t> { 1, 3, 4 }));

    // A strip that is the only one selected, or not among the selected ones, moves alone.
    for (const auto& selection : { std::set<std::int64_t> { 1 }, std::set<std::int64_t> { 0, 3 } })
    {
        std::vector<float> before;
        for (std::int64_t i = 0; i < (std::int64_t) m.tracks->size(); ++i)
            before.push_back (volume (i));
        m.beginVolumeGesture (1, selection);
        m.updateTrackVolume (1, 0.1f);
        m.endVolumeGesture (1);
        for (std::size_t i = 0; i < before.size(); ++i)
        {
            // Strip 1 is the one being dragged and does move, so it is left out of the comparison.
            if (i != 1)
            {
                EXPECT_FLOAT_EQ (volume ((std::int64_t) i), before[i]) << i;
            }
        }
        // Back to 0.6, so the second selection also has a real move from 0.6 to 0.1; without it
        // the fader would already stand at 0.1 and no linked move could show.
        m.updateTrackVolume (1, 0.6f);
    }
}

TEST_F (Mixer, ATimelineThatIsNotJsonKeepsTheLastGoodStrips)
{
    auto& m = wired (timeline ({ { "A", 4 }, { "B", 5 } }));
    // The first two do not parse. 42 and "text" are valid JSON but not an object with a track
    // list, and they have to be turned away just the same.
    for (const auto* bad : { "not json", "{\"tracks\":[", "42", "\"text\"" })
    {
        publishTimeline (bad);
        ASSERT_EQ (m.tracks->size(), 2u) << bad;
        EXPECT_EQ (m.tracks.get()[1].engineTrackId, 5);
        EXPECT_FALSE (m.isLoading.get());
    }
    // This parses and names a track list that happens to be empty, so it is taken at its word,
    // unlike the texts above.
    publishTimeline (R"({"tracks":[]})");
    EXPECT_TRUE (m.tracks->empty()) << "a real empty session empties them";
}

TEST_F (Mixer, ArmAndItsStateComeFromTheEngine)
{
    auto& m = wired (timeline ({ { "A", 4 }, { "B", 5 } }));
    // armTrack claims success while isArmed still says no, which shows which of the two answers
    // the strip follows.
    fake->on.armTrack = [] (auto) { return true; };
    bool engineArmed = false;
    fake->on.isArmed = [&engineArmed] (auto id) { return id == "5" && engineArmed; };
    // Arming goes by the engine's track id, 5, as strip() does; mute, solo, volume and pan go by
    // strip index.
    m.toggleTrackArm (5, "ui");
    EXPECT_FALSE (m.strip (5)->get().armed) << "the engine's isArmed, not armTrack's answer";
    // The event is named after the state read back, so an arm that did not take is recorded as
    // track_unarmed.
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (analytics.events[0].name, "track_unarmed");
    EXPECT_EQ (analytics.events[0].properties["track_id"], "5");

    engineArmed = true;
    m.toggleTrackArm (5, "ui");
    EXPECT_TRUE (m.strip (5)->get().armed);
    EXPECT_EQ (analytics.events.back().name, "track_armed");
    m.toggleTrackArm (77, "ui");
    EXPECT_EQ (analytics.events.size(), 2u) << "no strip for 77";

    // Disarmed elsewhere: the next query asks the engine, it does not repeat an old answer.
    engineArmed = false;
    std::optional<bool> answer;
    // Besides answering the caller, the query updates the strip, which still said armed from the
    // toggle above.
    m.getArmedStateForTrackAsync (5, [&answer] (bool armed) { answer = armed; });
    EXPECT_FALSE (answer.has_value()) << "answered on the main queue";
    queue.runPending();
    EXPECT_EQ (answer, std::optional<bool> (false));
    EXPECT_FALSE (m.strip (5)->get().armed);
}

TEST_F (Mixer, ARenameShowsTheNameTheEngineHolds)
{
    auto& m = wired (timeline ({ { "A", 4 } }));
    std::string engineName = "A";
    // This engine ignores a missing or empty name and keeps the one it has, so the read-back is
    // what tells the mixer about a refusal.
    fake->on.setTrackName = [&engineName] (auto, auto name) {
        if (name && ! name->empty())
            engineName = std::string (*name);
    };
    fake->on.getTrackName = [&engineName] (auto) { return std::optional<std::string> (engineName); };
    m.setTrackName (0, "Drums");
    EXPECT_EQ (m.stripAt (0)->get().name, "Drums");
    ASSERT_EQ (analytics.events.size(), 1u);
    EXPECT_EQ (analytics.events[0].name, "track_renamed");
    EXPECT_EQ (analytics.events[0].properties["old_name"], "A");
    // Three calls that must record nothing: an empty name the engine refuses, the name it already
    // holds, and an index with no strip.
    m.setTrackName (0, "");
    m.setTrackName (0, "Drums");
    m.setTrackName (3, "Bass");
    EXPECT_EQ (m.stripAt (0)->get().name, "Drums");
    EXPECT_EQ (analytics.events.size(), 1u) << "refused and unchanged names report nothing";
}

TEST (MeterStore, FilteringKeepsTheAllowedTracksAndTheMaster)
{
    MeterStore store;
    MeterSnapshot s;
    for (const auto* key : { "4", "7" })
    {
        s.left[key] = s.right[key] = s.leftPeakHold[key] = s.rightPeakHold[key] = 0.5f;
        // Peak times are kept per side under the track id plus a suffix, such as "7_left", so a
        // filter has to match the id inside the key and not the whole key.
        s.peakHoldUpdateTimes[std::string (key) + "_left"] = s.peakHoldUpdateTimes[std::string (key) + "_right"] = 1.0;
    }
    s.peakHoldUpdateTimes["master_left"] = s.peakHoldUpdateTimes["master_right"] = 2.0;
    // Belongs to no allowed track and not to the master, so it must go along with the keys of
    // track 4.
    s.peakHoldUpdateTimes["stray"] = 3.0;
    s.masterLeft = 0.7f;
    store.updateSnapshot (s);
    // The allowed list holds plain track ids. The master is not in it and must still keep its
    // level and both its peak times.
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
    // Listed in key order, where digits come before letters.
    EXPECT_EQ (times, (std::vector<std::string> { "7_left", "7_right", "master_left", "master_right" }));
    EXPECT_FLOAT_EQ (after.masterLeft, 0.7f);
}
