// The tempo sequence: conversions between seconds, beats and bars-and-beats
// across tempo and time-signature changes, edits of the sequence, and clips
// that follow the tempo.

#include "ModelTestSupport.h"

namespace daw::test
{
namespace
{

class ModelTempoTest : public ModelTest
{
protected:
    // Bound while the fixture is constructed, so edit must exist by the time the base class is
    // built. It refers to this edit's sequence and must not be used if a test replaces edit.
    TempoSequence& ts = edit->getTempoSequence();

    // 120 bpm from beat 0, 60 bpm from beat 8 (4 s); 4/4 from 0, 3/4 from beat
    // 6 (cutting bar 1 short), 7/8 from beat 12.
    void buildChangingSequence()
    {
        ts.insertTempo (BeatPosition::fromBeats (8.0), 60.0, 0.0f);
        // A new signature starts as a copy of the one in force, so setting the numerator is enough
        // for 3/4. The one at beat 12 copies 3/4 and needs both numbers set.
        ts.insertTimeSig (BeatPosition::fromBeats (6.0))->setNumerator (3);
        auto* sig = ts.insertTimeSig (BeatPosition::fromBeats (12.0));
        sig->setNumerator (7);
        sig->setDenominator (8);
    }
};

TEST_F (ModelTempoTest, ConversionsAcrossTempoAndTimeSignatureChanges)
{
    buildChangingSequence();
    // The new edit's own tempo and signature are included in these counts.
    ASSERT_EQ (ts.getNumTempos(), 2);
    ASSERT_EQ (ts.getNumTimeSigs(), 3);

    struct Case
    {
        double seconds, beats;
        int bars;
        double beatInBar;
    };
    // At 7.25 s, the first 4 s give 8 beats and the other 3.25 s at 60 bpm give 3.25, so beat
    // 11.25, which is 2.25 into the bar that starts at beat 9. Beats are those of the signature in
    // force: the 7/8 bar runs seven beats, from 12 to 19, and not three and a half.
    const Case cases[] = {
        { 0.0, 0.0, 0, 0.0 },
        { 1.0, 2.0, 0, 2.0 },
        { 1.75, 3.5, 0, 3.5 },
        { 2.5, 5.0, 1, 1.0 }, // bar 1 holds beats 4..6 only
        { 3.0, 6.0, 2, 0.0 }, // 3/4 starts a new bar
        { 4.0, 8.0, 2, 2.0 }, // the tempo change
        { 5.0, 9.0, 3, 0.0 }, // 60 bpm: a beat a second
        { 7.25, 11.25, 3, 2.25 },
        { 8.0, 12.0, 4, 0.0 }, // 7/8 starts
        { 14.0, 18.0, 4, 6.0 },
        { 15.5, 19.5, 5, 0.5 },
        { -1.0, -2.0, -1, 2.0 }, // before the start the first settings hold
    };

    // Each row is checked in both directions, through beats and through bars, so an error in one
    // conversion can't be hidden by the opposite error in its inverse.
    for (const auto& c : cases)
    {
        const auto t = TimePosition::fromSeconds (c.seconds);
        EXPECT_NEAR (ts.toBeats (t).inBeats(), c.beats, 1e-9) << c.seconds;
        EXPECT_NEAR (ts.toTime (BeatPosition::fromBeats (c.beats)).inSeconds(), c.seconds, 1e-9) << c.seconds;

        const auto bb = ts.toBarsAndBeats (t);
        EXPECT_EQ (bb.bars, c.bars) << c.seconds;
        EXPECT_NEAR (bb.beats, c.beatInBar, 1e-9) << c.seconds;

        EXPECT_NEAR (ts.toTime (BarsAndBeats { c.bars, c.beatInBar }).inSeconds(), c.seconds, 1e-9) << c.seconds;
        EXPECT_NEAR (ts.toBeats (BarsAndBeats { c.bars, c.beatInBar }).inBeats(), c.beats, 1e-9) << c.seconds;
    }

    // A change belongs to the new setting: just before 4 s the old tempo holds, at exactly 4 s the
    // new one does.
    EXPECT_DOUBLE_EQ (ts.getBpmAt (TimePosition::fromSeconds (3.9)), 120.0);
    EXPECT_DOUBLE_EQ (ts.getBpmAt (TimePosition::fromSeconds (4.0)), 60.0);
    EXPECT_EQ (ts.getTimeSigAt (TimePosition::fromSeconds (9.0)).getDenominator(), 8);
    EXPECT_EQ (ts.getTimeSigAt (TimePosition::fromSeconds (-5.0)).getNumerator(), 4);

    auto pos = createPosition (ts);
    // 3.5 s is beat 7, past the signature change at beat 6 but before the tempo change at beat 8,
    // so the position must look the two up separately.
    pos.set (TimePosition::fromSeconds (3.5));
    EXPECT_EQ (pos.getTimeSignature().getNumerator(), 3);
    EXPECT_DOUBLE_EQ (pos.getTempo(), 120.0);

    const auto bb = BarsAndBeats { 3, 2.75 };
    EXPECT_EQ (bb.getWholeBeats(), 2);
    EXPECT_DOUBLE_EQ (bb.getFractionalBeats(), 0.75);
}

TEST_F (ModelTempoTest, ConversionsSurviveSaveAndLoad)
{
    buildChangingSequence();
    juce::String error;
    auto loaded = createEditFromXml (engine, edit->toXmlString(), error);
    ASSERT_NE (loaded, nullptr);
    auto& lts = loaded->getTempoSequence();
    // Times on both sides of the tempo change at 4 s, so a change lost or rounded in the saved
    // text would show.
    for (double s : { 0.3, 2.9, 4.1, 9.7, 20.0 })
    {
        EXPECT_DOUBLE_EQ (lts.toBeats (TimePosition::fromSeconds (s)).inBeats(), ts.toBeats (TimePosition::fromSeconds (s)).inBeats());
        EXPECT_EQ (lts.toBarsAndBeats (TimePosition::fromSeconds (s)), ts.toBarsAndBeats (TimePosition::fromSeconds (s)));
    }
}

TEST_F (ModelTempoTest, InsertTimeSigRoundsToAWholeBeatAndReusesOneThere)
{
    // 2.3 s at 120 bpm is beat 4.6: the signature goes on beat 5.
    auto* sig = ts.insertTimeSig (TimePosition::fromSeconds (2.3));
    ASSERT_NE (sig, nullptr);
    EXPECT_DOUBLE_EQ (sig->getStartBeat().inBeats(), 5.0);
    EXPECT_EQ (sig->getNumerator(), 4); // copied from the one in force

    sig->setNumerator (7);
    sig->setDenominator (8);
    // 2.45 s is beat 4.9, which rounds to beat 5 as well, so the signature there is handed back
    // with its 7/8 and not replaced by a fresh copy.
    auto* again = ts.insertTimeSig (TimePosition::fromSeconds (2.45));
    EXPECT_EQ (again, sig);
    EXPECT_EQ (ts.getNumTimeSigs(), 2);
    EXPECT_EQ (ts.getTimeSigAt (TimePosition::fromSeconds (2.5)).getNumerator(), 7);

    // Setting the same value again writes nothing.
    const auto count = edit->getChangeCount();
    sig->setNumerator (7);
    EXPECT_EQ (edit->getChangeCount(), count);
}

TEST_F (ModelTempoTest, TempoEditsClampAndUndo)
{
    // The steps decide what the undos below take back: both setBpm calls are in one step, and the
    // inserted tempo with its change to 100 bpm is in the next.
    newStep (*edit);
    auto* first = ts.getTempo (0);
    first->setBpm (-1000.0);
    EXPECT_DOUBLE_EQ (first->getBpm(), 20.0);
    first->setBpm (1000.0);
    EXPECT_DOUBLE_EQ (first->getBpm(), 300.0);
    newStep (*edit);

    auto* second = ts.insertTempo (BeatPosition::fromBeats (4.0), 90.0, 0.0f);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (ts.insertTempo (BeatPosition::fromBeats (4.0), 100.0, 0.0f), second); // same beat: same point
    EXPECT_DOUBLE_EQ (second->getBpm(), 100.0);
    EXPECT_EQ (&ts.getTempoAt (TimePosition::fromSeconds (100.0)), second);
    newStep (*edit);

    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (ts.getNumTempos(), 1);
    ASSERT_TRUE (edit->getUndoManager().undo());
    // Back to 120, not to the 20 set in between, because the step holds both changes to the first
    // tempo.
    EXPECT_DOUBLE_EQ (ts.getTempo (0)->getBpm(), 120.0);

    // There has to be a tempo for conversions to use, so removing the only one does nothing.
    ts.removeTempo (0); // the last one stays
    EXPECT_EQ (ts.getNumTempos(), 1);
}

TEST_F (ModelTempoTest, ClipsFollowingBarsAndBeatsKeepTheirBeatsWhenTheTempoChanges)
{
    auto track = addTrack();
    // At 120 bpm: beat 4 is 2 s, 2 beats last 1 s.
    auto synced = track->insertWaveClip ("synced", juce::File ("/a.wav"),
                                         { TimeRange (TimePosition::fromSeconds (2.0), TimeDuration::fromSeconds (1.0)), {} });
    auto absolute = track->insertWaveClip ("abs", juce::File ("/b.wav"),
                                           { TimeRange (TimePosition::fromSeconds (2.0), TimeDuration::fromSeconds (1.0)), {} });
    // The other two clips are left with the sync they were created with, which follows beats.
    absolute->setSyncType (Clip::syncAbsolute);
    auto midi = track->insertMIDIClip ({ TimePosition::fromSeconds (1.0), TimeDuration::fromSeconds (1.0) });
    // Kept from before the change, since the clip's place in beats is what must stay the same
    // while its seconds move.
    const auto contentBeat = midi->getContentStartBeat().inBeats();
    newStep (*edit);

    ts.getTempo (0)->setBpm (60.0);

    // At 60 bpm a beat lasts a second, so beat 4 is at 4 s and two beats last 2 s. The MIDI clip
    // starts at beat 2 and goes from 1 s to 2 s.
    EXPECT_NEAR (synced->getPosition().getStart().inSeconds(), 4.0, 1e-9);
    EXPECT_NEAR (synced->getPosition().getLength().inSeconds(), 2.0, 1e-9);
    EXPECT_NEAR (absolute->getPosition().getStart().inSeconds(), 2.0, 1e-9);
    EXPECT_NEAR (midi->getPosition().getStart().inSeconds(), 2.0, 1e-9);
    EXPECT_NEAR (midi->getContentStartBeat().inBeats(), contentBeat, 1e-9);

    // One undo step takes back the tempo and the moves together.
    newStep (*edit);
    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_DOUBLE_EQ (ts.getTempo (0)->getBpm(), 120.0);
    EXPECT_NEAR (synced->getPosition().getStart().inSeconds(), 2.0, 1e-9);
    EXPECT_NEAR (midi->getPosition().getStart().inSeconds(), 1.0, 1e-9);

    // A tempo point inserted before a clip moves it the same way.
    ts.insertTempo (BeatPosition::fromBeats (2.0), 60.0, 0.0f); // 1 s in
    // Beats 0 to 2 still take 1 s at 120 bpm, and beats 2 to 4 now take 2 s at 60 bpm, so beat 4
    // is at 3 s.
    EXPECT_NEAR (synced->getPosition().getStart().inSeconds(), 3.0, 1e-9);
    EXPECT_NEAR (absolute->getPosition().getStart().inSeconds(), 2.0, 1e-9);
}

// Callers may hold a setting's pointer while the sequence is edited, so inserting, changing and
// undoing must keep the existing objects and not rebuild the list.
TEST_F (ModelTempoTest, SettingsHeldByPointerSurviveOtherEdits)
{
    auto* first = ts.getTempo (0);
    auto* firstSig = ts.getTimeSig (0);
    newStep (*edit);

    // Inserted before the earlier one, so that the second insertion has to go in front of it and
    // move its index but not its address.
    auto* later = ts.insertTempo (BeatPosition::fromBeats (16.0), 140.0, 0.0f);
    auto* earlier = ts.insertTempo (BeatPosition::fromBeats (8.0), 100.0, 0.0f);
    ts.insertTimeSig (BeatPosition::fromBeats (4.0));
    EXPECT_EQ (ts.getTempo (0), first);
    EXPECT_EQ (ts.getTempo (1), earlier);
    EXPECT_EQ (ts.getTempo (2), later); // kept in beat order
    EXPECT_EQ (ts.getTimeSig (0), firstSig);

    newStep (*edit);
    first->setBpm (90.0);
    EXPECT_EQ (ts.getTempo (1), earlier);
    newStep (*edit);
    // The first undo takes back the 90 bpm and the second the three insertions, which leaves the
    // object first points to with its old value.
    edit->getUndoManager().undo();
    edit->getUndoManager().undo();
    EXPECT_EQ (ts.getNumTempos(), 1);
    EXPECT_EQ (ts.getTempo (0), first);
    EXPECT_DOUBLE_EQ (first->getBpm(), 120.0);
}

TEST_F (ModelTempoTest, CountInBeatsFollowTheFirstTimeSignature)
{
    // Three beats to a bar, so that the bar modes give 3 and 6 and can't be mistaken for a fixed
    // four, while the beat modes stay at 2 and 1.
    ts.getTimeSig (0)->setNumerator (3);
    struct Case
    {
        Edit::CountIn mode;
        int beats;
    };
    for (auto c : { Case { Edit::CountIn::none, 0 }, Case { Edit::CountIn::oneBar, 3 }, Case { Edit::CountIn::twoBar, 6 },
                    Case { Edit::CountIn::twoBeat, 2 }, Case { Edit::CountIn::oneBeat, 1 } })
    {
        edit->setCountInMode (c.mode);
        EXPECT_EQ (edit->getNumCountInBeats(), c.beats) << (int) c.mode;
    }

    // A number that matches none of the modes above is kept as it was set and counts in no beats.
    edit->setCountInMode ((Edit::CountIn) 7);
    EXPECT_EQ ((int) edit->getCountInMode(), 7);
    EXPECT_EQ (edit->getNumCountInBeats(), 0);
}

} // namespace
} // namespace daw::test
