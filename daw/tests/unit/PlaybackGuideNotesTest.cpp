// Guide notes: played into a track's instrument without an input device,
// heard through the null audio device while the transport is stopped.
#include "PlaybackTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/devices/DeviceManager.h"
#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/rt/AllocationCounter.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/GuideNotes.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/ExternalPlugin.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"

#include <gtest/gtest.h>

#ifndef DAW_TEST_SYNTH_VST3
#error "DAW_TEST_SYNTH_VST3 must name the built test instrument"
#endif

using namespace daw;
using namespace daw::test;

namespace
{

struct GuideNoteFixture : ::testing::Test, NullDeviceEdit
{
    AudioTrack::Ptr track;

    GuideNoteFixture() : NullDeviceEdit ("GuideNoteTest") {}
    // The track goes before the Edit it belongs to.
    ~GuideNoteFixture() override { track = nullptr; }

    void SetUp() override
    {
        track = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
        ASSERT_NE (track, nullptr);
        juce::OwnedArray<juce::PluginDescription> found;
        plugins->findFormat ("VST3")->findAllTypesForFile (found, DAW_TEST_SYNTH_VST3);
        ASSERT_EQ (found.size(), 1);
        auto synth = plugins->createNewPlugin (*edit, "vst", *found[0]);
        ASSERT_NE (synth, nullptr);
        auto inserted = getPluginList (*track).insertPlugin (synth, 0, nullptr);
        auto* external = dynamic_cast<ExternalPlugin*> (inserted.get());
        ASSERT_NE (external, nullptr);
        external->initialiseFully();
        ASSERT_TRUE (external->isLoaded()) << external->getLoadError();
        // Full gain: the sine of a note is exactly velocity / 127 high.
        AutomatableParameter* gain = nullptr;
        for (auto* a : external->getAutomatableParameters())
            if (a->getParameterName() == "Gain")
                gain = a;
        ASSERT_NE (gain, nullptr);
        gain->setParameter (1.0f, juce::sendNotification);
        getTransport (*edit); // the transport plays the Edit's guide notes
    }

    TransportControl& transport() { return getTransport (*edit); }
    const TrackGuideNotes* notes() { return transport().getGuideNotes().find (track->itemID); }

    static float peak (const juce::AudioBuffer<float>& b) { return b.getMagnitude (0, 0, b.getNumSamples()); }
    double frequency (const juce::AudioBuffer<float>& b) { return estimateFrequency (b.getReadPointer (0), b.getNumSamples(), rate); }

    // Pumps the message loop, one device block after each turn, until the
    // output is silent; the milliseconds from `since` until then (-1 when it
    // never went silent within `limitMs`).
    double msUntilSilent (double since, double limitMs = 2000.0)
    {
        for (;;)
        {
            juce::dispatchNextMessageOnSystemQueue (true);
            const bool silent = peak (runBlocks (1)) == 0.0f;
            const double now = juce::Time::getMillisecondCounterHiRes() - since;
            if (silent)
                return now;
            if (now > limitMs)
                return -1.0;
            juce::Thread::sleep (1);
        }
    }
};

TEST_F (GuideNoteFixture, SoundsOnTheTracksInstrumentWhileStoppedAndTurnsOffAtOnce)
{
    ASSERT_EQ (transport().getCurrentPlaybackContext(), nullptr);
    track->playGuideNote (69, 1, 127, false, false, false);
    ASSERT_NE (transport().getCurrentPlaybackContext(), nullptr) << "a guide note brings up the playback context";
    EXPECT_FALSE (transport().isPlaying());

    runBlocks (2);
    auto heard = runBlocks (20);
    // Full velocity at full gain through a centred fader.
    EXPECT_GT (peak (heard), 0.5f);
    EXPECT_NEAR (frequency (heard), 440.0, 2.0);
    const float full = peak (heard);

    // The instrument gets the velocity: half of it is half as loud.
    track->turnOffGuideNotes();
    EXPECT_EQ (peak (runBlocks (1)), 0.0f) << "turned off: silent from the next block on";
    track->playGuideNote (69, 1, 64, false, false, false);
    EXPECT_NEAR (peak (runBlocks (20)) / full, 64.0 / 127.0, 0.005);

    // Nothing sounds on by itself without auto-release, however long it runs.
    pumpMessagesFor (150);
    EXPECT_GT (peak (runBlocks (4)), 0.2f);
    EXPECT_EQ (notes()->getVelocity (1, 69), 64);

    track->turnOffGuideNotes (0);
    EXPECT_EQ (peak (runBlocks (1)), 0.0f);
    EXPECT_EQ (notes()->getNumSounding(), 0);
}

TEST_F (GuideNoteFixture, AutoReleaseEndsTheNotes100msAfterTheLastTrigger)
{
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    track->playGuideNote (69, 1, 100, false, false, true);
    EXPECT_TRUE (notes()->isAutoReleasePending());
    // The timer runs on the message thread: blocks alone never end the note.
    EXPECT_GT (peak (runBlocks (30)), 0.3f);

    const double silentAfter = msUntilSilent (t0);
    ASSERT_GT (silentAfter, 0.0) << "the auto-release never came";
    EXPECT_GE (silentAfter, 95.0);
    EXPECT_LT (silentAfter, 1500.0);
    EXPECT_EQ (notes()->getNumSounding(), 0);
    EXPECT_FALSE (notes()->isAutoReleasePending());

    // A second trigger restarts the timer, for all of the track's notes.
    const double t1 = juce::Time::getMillisecondCounterHiRes();
    track->playGuideNote (69, 1, 100, false, false, true);
    pumpMessagesFor (60);
    const double t2 = juce::Time::getMillisecondCounterHiRes();
    track->playGuideNote (76, 1, 100, false, false, true);
    runBlocks (2);
    if (t2 - t1 < 95.0) // else a slow machine may have let the first note go already
    {
        EXPECT_EQ (notes()->getNumSounding(), 2);
    }
    const double silentAgain = msUntilSilent (t2);
    ASSERT_GT (silentAgain, 0.0);
    EXPECT_GE (silentAgain, 95.0) << "counted from the last trigger";
    EXPECT_GE (silentAgain + (t2 - t1), 150.0);
    EXPECT_EQ (notes()->getNumSounding(), 0);
}

TEST_F (GuideNoteFixture, StopOtherFirstAndChannelsChooseWhatSounds)
{
    // Two notes on two channels sound together.
    track->playGuideNote (69, 1, 127, false, false, false);
    track->playGuideNote (81, 2, 127, false, false, false);
    runBlocks (2);
    auto both = runBlocks (20);
    EXPECT_GT (peak (both), 1.5f) << "two full sines add up";
    EXPECT_EQ (notes()->getNumSounding(), 2);

    // Turning off one channel leaves the other.
    track->turnOffGuideNotes (2);
    auto one = runBlocks (20);
    EXPECT_NEAR (frequency (one), 440.0, 2.0);
    EXPECT_LT (peak (one), 1.05f);
    EXPECT_EQ (notes()->getVelocity (2, 81), -1);
    EXPECT_EQ (notes()->getVelocity (1, 69), 127);

    // stopOtherFirst: the new note replaces every other one, on any channel.
    track->playGuideNote (81, 3, 127, false, false, false);
    track->playGuideNote (93, 1, 127, true, false, false);
    runBlocks (1);
    auto replaced = runBlocks (20);
    EXPECT_NEAR (frequency (replaced), 1760.0, 8.0);
    EXPECT_LT (peak (replaced), 1.05f);
    EXPECT_EQ (notes()->getNumSounding(), 1);

    // Playing a sounding note again starts it anew instead of stacking a second voice.
    track->playGuideNote (93, 1, 127, false, false, false);
    runBlocks (1);
    EXPECT_LT (peak (runBlocks (20)), 1.05f);
    EXPECT_EQ (notes()->getNumSounding(), 1);

    track->turnOffGuideNotes();
    EXPECT_EQ (peak (runBlocks (1)), 0.0f);
}

TEST_F (GuideNoteFixture, WhatIsPlayedIsKeptInRange)
{
    struct Case
    {
        int note, channel, velocity, expected; // expected velocity, -1: nothing plays
    };
    const Case cases[] = {
        { 60, 1, 300, 127 },
        { 60, 1, -5, 0 },
        { 0, 16, 1, 1 },
        { 127, 1, 127, 127 },
        { 128, 1, 100, -1 },
        { -1, 1, 100, -1 },
        { 60, 0, 100, -1 },
        { 60, 17, 100, -1 },
    };
    for (const auto& c : cases)
    {
        track->playGuideNote (c.note, c.channel, c.velocity, true, false, false);
        const auto* n = notes();
        ASSERT_NE (n, nullptr);
        EXPECT_EQ (n->getVelocity (c.channel, c.note), c.expected) << c.note << " / " << c.channel << " / " << c.velocity;
        EXPECT_EQ (n->getNumSounding(), c.expected < 0 ? 0 : 1) << c.note << " / " << c.channel;
        track->turnOffGuideNotes();
    }
}

TEST_F (GuideNoteFixture, WhilePlayingOnlyAForcedNoteSounds)
{
    transport().play (false);
    runBlocks (2);
    track->playGuideNote (69, 1, 127, false, false, false);
    EXPECT_EQ (peak (runBlocks (10)), 0.0f) << "the track has no clips; an unforced preview stays out";
    EXPECT_EQ (notes()->getNumSounding(), 0);

    track->playGuideNote (69, 1, 127, false, true, false);
    runBlocks (2);
    auto heard = runBlocks (20);
    EXPECT_GT (peak (heard), 0.5f);
    EXPECT_NEAR (frequency (heard), 440.0, 2.0);

    transport().stop (false, false, true);
    auto afterStop = runBlocks (20);
    EXPECT_GT (peak (afterStop), 0.5f) << "stopping the transport ends clip notes, not guide notes";
    track->turnOffGuideNotes();
    EXPECT_EQ (peak (runBlocks (1)), 0.0f);
}

TEST_F (GuideNoteFixture, NotesOutliveGraphRebuildsAndEndWhenTheirTrackGoes)
{
    track->playGuideNote (69, 1, 127, false, false, false);
    runBlocks (4);
    const int builds = transport().getCurrentPlaybackContext()->getNumGraphBuilds();
    auto other = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
    pumpMessagesFor (30);
    ASSERT_GT (transport().getCurrentPlaybackContext()->getNumGraphBuilds(), builds);
    EXPECT_GT (peak (runBlocks (20)), 0.5f) << "the new graph keeps the sounding note";
    track->turnOffGuideNotes();
    EXPECT_EQ (peak (runBlocks (1)), 0.0f) << "and the note-off reaches the instrument through it";

    // A track deleted while its guide note sounds: the note ends, and undo
    // brings the track back silent.
    track->playGuideNote (69, 1, 127, false, false, false);
    runBlocks (4);
    edit->getUndoManager().beginNewTransaction();
    edit->deleteTrack (track.get());
    EXPECT_EQ (notes()->getNumSounding(), 0);
    runBlocks (2);
    pumpMessagesFor (30);
    edit->getUndoManager().undo();
    pumpMessagesFor (30);
    runBlocks (2);
    EXPECT_EQ (peak (runBlocks (20)), 0.0f);
    track->playGuideNote (69, 1, 127, false, false, false);
    runBlocks (2);
    EXPECT_GT (peak (runBlocks (10)), 0.5f) << "the track plays guide notes again";
    track->turnOffGuideNotes();
    other = nullptr;
}

TEST_F (GuideNoteFixture, TheAudioThreadDoesNotAllocateWhileGuideNotesPlay)
{
    // Warm up: the instrument's own buffers reach their size with the first notes.
    for (int i = 0; i < 4; ++i)
    {
        track->playGuideNote (60 + i, 1, 100, false, false, false);
        runBlocks (2);
    }
    track->turnOffGuideNotes();
    runBlocks (4);

    juce::AudioBuffer<float> out (2, block);
    daw::testing::AllocationCounter::reset();
    for (int i = 0; i < 300; ++i)
    {
        // Message-thread work between blocks, outside the armed scope.
        if (i % 10 == 0)
            track->playGuideNote (48 + (i / 10) % 24, 1 + (i / 10) % 3, 90, i % 20 == 0, false, i % 30 == 0);
        if (i % 45 == 0)
            track->turnOffGuideNotes (i % 90 == 0 ? 0 : 2);
        out.clear();
        daw::testing::AllocationCounter::ScopedArm arm;
        devices->getNullDevice()->processBlock (nullptr, out);
    }
    EXPECT_EQ (daw::testing::AllocationCounter::count(), 0);
    EXPECT_GT (notes()->getNumSounding(), 0) << "notes were sounding while the blocks ran";
    track->turnOffGuideNotes();
}

// Many changes at once reach the instrument over several blocks, none lost.
TEST (GuideNoteState, ChangesBeyondOneBlockFollowInTheNextBlocks)
{
    TrackGuideNotes notes;
    for (int ch = 1; ch <= 16; ++ch)
        for (int n = 0; n < 128; n += 8)
            notes.play (ch, n, 100, false, false);
    ASSERT_EQ (notes.getNumSounding(), 16 * 16);

    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    int ons = 0, blocks = 0;
    for (; blocks < 100; ++blocks)
    {
        midi.clear();
        notes.addChanges (midi, 0);
        if (midi.isEmpty())
            break;
        EXPECT_LE (midi.getNumEvents(), TrackGuideNotes::maxChangesPerBlock);
        for (const auto m : midi)
            ons += m.getMessage().isNoteOn() ? 1 : 0;
    }
    EXPECT_EQ (ons, 16 * 16);
    EXPECT_EQ (blocks, 16 * 16 / TrackGuideNotes::maxChangesPerBlock);

    // Everything off, then one note on: the offs come before the on.
    notes.play (5, 60, 1, true, false);
    std::vector<juce::MidiMessage> seen;
    for (int i = 0; i < 100; ++i)
    {
        midi.clear();
        notes.addChanges (midi, 0);
        if (midi.isEmpty())
            break;
        for (const auto m : midi)
            seen.push_back (m.getMessage());
    }
    ASSERT_EQ (seen.size(), 16u * 16u + 1u);
    for (size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_TRUE (seen[i].isNoteOff()) << i;
    EXPECT_TRUE (seen.back().isNoteOn());
    EXPECT_EQ (seen.back().getChannel(), 5);
    EXPECT_EQ (seen.back().getNoteNumber(), 60);
    EXPECT_EQ (seen.back().getVelocity(), 1);
}

} // namespace
