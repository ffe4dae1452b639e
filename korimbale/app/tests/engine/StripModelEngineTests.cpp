// One truth per track, through the real bridge and engine on its null
// device: a change of a track's volume, pan, mute or solo made from any
// source (a header, a channel strip, the assistant, the engine's undo, a
// session opened again) is shown alike by every observer (the header row,
// the mixer's strip, the assistant's snapshot), each showing what the engine
// holds.
#include "Assistant/AIResponseParser.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/ArrangementState.h"
#include "ViewModels/TrackHeaderViewModel.h"
#include "support/RealBridgeSessionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace korimbale;

namespace
{
struct StripModel : test::RealBridgeSessionFixture
{
    std::unique_ptr<ArrangementState> arrangement;
    std::unique_ptr<TrackHeaderViewModel> header;

    void SetUp() override
    {
        RealBridgeSessionFixture::SetUp();
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && mixer->tracks->size() == 2; }));
        arrangement = std::make_unique<ArrangementState> (*vm);
        arrangement->observe();
        arrangement->observe (*mixer);
        header = std::make_unique<TrackHeaderViewModel> (*vm, Scheduler::shared());
        header->attach (*arrangement);
    }

    void TearDown() override
    {
        header.reset();
        arrangement.reset();
        RealBridgeSessionFixture::TearDown();
    }

    std::int64_t engineId (std::size_t position) const { return vm->tracks.get()[position].engineTrackId; }

    /** What the engine holds for the first track. */
    StripState engineHolds() const
    {
        StripState s;
        const auto key = id (0);
        s.volume = engine->getVolume (key);
        s.pan = engine->getPan (key);
        s.muted = engine->isMuted (key);
        s.soloed = engine->isSoloed (key);
        return s;
    }
};

enum class Control
{
    volume,
    pan,
    mute,
    solo
};

const char* nameOf (Control c)
{
    switch (c)
    {
        case Control::volume:
            return "volume";
        case Control::pan:
            return "pan";
        case Control::mute:
            return "mute";
        default:
            return "solo";
    }
}

/** The value a control is changed to, as a strip shows it. */
void expectChanged (Control c, const StripState& s, const std::string& where)
{
    switch (c)
    {
        case Control::volume:
            EXPECT_NEAR (s.volumeDb(), -6.0f, 0.05f) << where;
            break;
        case Control::pan:
            EXPECT_NEAR (s.pan, -0.5f, 1e-4f) << where;
            break;
        case Control::mute:
            EXPECT_TRUE (s.muted) << where;
            break;
        case Control::solo:
            EXPECT_TRUE (s.soloed) << where;
            break;
    }
}

bool sameControl (Control c, const StripState& a, const StripState& b)
{
    switch (c)
    {
        case Control::volume:
            return std::abs (a.volume - b.volume) < 1e-6f;
        case Control::pan:
            return std::abs (a.pan - b.pan) < 1e-6f;
        case Control::mute:
            return a.muted == b.muted;
        default:
            return a.soloed == b.soloed;
    }
}
} // namespace

TEST_F (StripModel, EverySourceOfAChangeIsShownByEveryObserverAsTheEngineHoldsIt)
{
    // The observers, each the way its view reads the track: the header row
    // through the header's strip, the channel strip through the mixer, the
    // assistant through the mixer's tracks with their strips' values.
    std::optional<StripState> shownInHeader, shownInMixer;
    Connection headerRow, channelStrip;
    const auto assistantSees = [this] {
        const auto tracks = mixer->tracksWithStripState();
        StripState s;
        s.volume = tracks[0].volume;
        s.pan = tracks[0].pan;
        s.muted = tracks[0].isMuted;
        s.soloed = tracks[0].isSoloed;
        return s;
    };

    // Each source changes one control of the first track ("Track 1").
    const auto track = [this] { return engineId (0); };
    using Source = std::function<void (Control)>;
    const Source fromHeader = [&] (Control c) {
        if (c == Control::volume)
            header->setVolume (track(), faderPositionForLevelDb (-6.0f));
        else if (c == Control::pan)
            header->setPan (track(), -0.5f);
        else if (c == Control::mute)
            header->toggleMute (track());
        else
            header->toggleSolo (track());
    };
    const Source fromStrip = [&] (Control c) {
        auto s = mixer->strip (track());
        if (c == Control::volume)
            s->setVolume (StripLevel::decibels (-6.0f));
        else if (c == Control::pan)
            s->setPan (-0.5f);
        else if (c == Control::mute)
            s->setMute (true, "ui");
        else
            s->setSolo (true, "ui");
    };
    const Source fromAssistant = [&] (Control c) {
        const char* lines[] = { "ACTION: mixing_operation|set_volume|1|-6", "ACTION: mixing_operation|pan_track|1|left|50%",
                                "ACTION: mixing_operation|mute_track|1", "ACTION: mixing_operation|solo_track|1" };
        const auto results = runActions (AIResponseParser::extractActions (lines[(int) c]));
        ASSERT_EQ (results.size(), 1u);
        EXPECT_TRUE (results[0].success) << results[0].message;
    };
    const Source fromUndo = [&] (Control c) {
        // The change, then another, each its own step: the engine's undo takes the second back.
        fromStrip (c);
        test::pumpMessagesFor (50);
        auto s = mixer->strip (track());
        if (c == Control::volume)
            s->setVolume (StripLevel::decibels (-20.0f));
        else if (c == Control::pan)
            s->setPan (0.75f);
        else if (c == Control::mute)
            s->setMute (false, "ui");
        else
            s->setSolo (false, "ui");
        test::pumpMessagesFor (50);
        vm->undo();
    };
    const Source fromReopen = [&] (Control c) {
        fromStrip (c);
        const auto file = folder.child ("Sessions/Reopened.dravoedit");
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (manager->saveSessionToUserLocation (file.getFullPathName().toStdString()));
        ASSERT_TRUE (manager->newSession());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return mixer->tracks->empty(); }));
        ASSERT_TRUE (manager->loadSessionFromURL (file));
    };
    const std::pair<const char*, Source> sources[] = { { "header", fromHeader }, { "strip", fromStrip }, { "assistant", fromAssistant }, { "engine undo", fromUndo }, { "session reopened", fromReopen } };

    for (const auto& [sourceName, source] : sources)
        for (const auto control : { Control::volume, Control::pan, Control::mute, Control::solo })
        {
            // Each case starts from a fresh session of two tracks.
            ASSERT_TRUE (manager->newSession());
            ASSERT_TRUE (manager->newAudioTrack());
            ASSERT_TRUE (manager->newAudioTrack());
            ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && mixer->tracks->size() == 2 && ! mixer->isLoading.get(); }));
            // The observers follow the track while the change is made, as the views do.
            const auto before = engineId (0);
            headerRow = header->observeStrip (before, [&] (const StripState& s) { shownInHeader = s; });
            auto observed = mixer->strip (before);
            channelStrip = observed->state.subscribe ([&] (const StripState& s) { shownInMixer = s; });
            source (control);
            // A reopened session or an undo reaches the views through the timeline.
            ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && mixer->tracks->size() == 2 && ! mixer->isLoading.get(); }));
            test::pumpMessagesFor (150);
            const auto where = std::string (sourceName) + " / " + nameOf (control);
            // A session opened again may bring other tracks: the views take the new ones.
            if (engineId (0) != before)
                headerRow = header->observeStrip (engineId (0), [&] (const StripState& s) { shownInHeader = s; });
            if (auto now = mixer->strip (engineId (0)); now != observed)
            {
                ASSERT_NE (now, nullptr) << where;
                observed = now;
                channelStrip = observed->state.subscribe ([&] (const StripState& s) { shownInMixer = s; });
            }
            const auto engineState = engineHolds();
            expectChanged (control, engineState, where + " (the engine)");
            ASSERT_TRUE (shownInHeader.has_value()) << where;
            for (const auto& [observer, shown] : { std::pair { "header row", *shownInHeader }, std::pair { "mixer strip", *shownInMixer },
                                                   std::pair { "assistant's snapshot", assistantSees() } })
                EXPECT_TRUE (sameControl (control, shown, engineState)) << where << ": the " << observer << " differs from the engine";
            // The other track is left as it was.
            EXPECT_NEAR (levelDbForFaderPosition (engine->getVolume (id (1))), 0.0f, 1e-3f) << where;
        }
}

TEST_F (StripModel, TheMasterRowTheMasterStripAndTheMasterLaneShowTheMastersLevel)
{
    std::optional<StripState> row;
    auto masterRow = header->observeStrip (TrackHeaderViewModel::masterId, [&] (const StripState& s) { row = s; });
    for (const auto& [source, level] : { std::pair { "header", -9.0f }, std::pair { "strip", -3.0f } })
    {
        if (std::string (source) == "header")
            header->setVolume (TrackHeaderViewModel::masterId, faderPositionForLevelDb (level));
        else
            mixer->strip (TrackStrip::masterId)->setVolume (StripLevel::decibels (level));
        test::pumpMessagesFor (50);
        const auto held = engine->getMasterVolume();
        EXPECT_NEAR (held, level, 0.05f) << source;
        ASSERT_TRUE (row.has_value());
        EXPECT_NEAR (row->volumeDb(), held, 0.01f) << source << ": the master row";
        EXPECT_NEAR (mixer->strip (TrackStrip::masterId)->get().volumeDb(), held, 0.01f) << source << ": the mixer's master strip";
        ASSERT_TRUE (arrangement->masterTrack->has_value());
        EXPECT_NEAR (levelDbForFaderPosition ((*arrangement->masterTrack.get()).volume), held, 0.01f) << source << ": the pinned master lane";
    }
}
