// Clip edits, their undo and redo, the clipboard, the peaks cache kept in
// step, and calls arriving from other threads.
#include "EditingTestSupport.h"

#include "editing/MidiTimes.h"

#include "daw/model/Clipboard.h"
#include "daw/model/MidiList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zorvi::test;

namespace
{
// Sets up one 4 s audio clip at 0 s and one empty MIDI clip from 8 to 10 s, each on its own new
// track, with an empty undo history. Tests name clips by id and look them up again through clip(),
// since edits, undo and redo can remove a clip or bring it back. Engine calls are then checked
// against the Edit's state, the undo manager, the clipboard and the peaks cache.
struct ClipFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    daw::AudioTrack* audio = nullptr;
    daw::AudioTrack* other = nullptr;
    std::string audioClip, midiClip;

    void SetUp() override
    {
        ASSERT_TRUE (writeSineWav (tmp.dir.getChildFile ("tone.wav"), 48000.0, 4.0));
        ASSERT_TRUE (engine->newAudioTrack());
        ASSERT_TRUE (engine->newMidiTrack());
        auto tracks = daw::getAudioTracks (edit());
        // Four audio tracks exist before the two added here, so the new ones sit at 4 and 5. A
        // change in the number of default tracks would shift both indexes.
        audio = tracks[4];
        other = tracks[5];
        ASSERT_TRUE (engine->loadAudioToTrack (idOf (*audio).c_str(), "tone.wav", tmp.dir.getFullPathName().toRawUTF8(), 0.0));
        audioClip = audio->getClips()[0]->itemID.toString().toStdString();
        auto m = other->insertMIDIClip ("Riff", daw::TimeRange (daw::TimePosition::fromSeconds (8.0), daw::TimePosition::fromSeconds (10.0)));
        midiClip = m->itemID.toString().toStdString();
        // Without this an undo could take back the setup itself, and the test with nothing to undo
        // would find steps.
        edit().getUndoManager().clearUndoHistory();
    }

    daw::Edit& edit() { return *engine->getEdit(); }
    static std::string idOf (const daw::Track& t) { return t.itemID.toString().toStdString(); }
    // Answers null once the clip is gone, which the delete and cut tests rely on; start() and
    // end() need a live clip.
    daw::Clip* clip (const std::string& id) { return daw::findClipForID (edit(), daw::EditItemID::fromString (id)); }
    double start (const std::string& id) { return clip (id)->getPosition().getStart().inSeconds(); }
    double end (const std::string& id) { return clip (id)->getPosition().getEnd().inSeconds(); }

    // The Edit's tracks and clips without the id counter (undo does not wind it back).
    juce::String snapshot()
    {
        // The counter is removed from a copy, so taking a snapshot never touches the live Edit.
        auto copy = edit().state.createCopy();
        copy.removeProperty ("nextID", nullptr);
        return copy.toXmlString();
    }

    static ZorviEngine::WaveformCacheEntry peaks (int count, int channels = 2)
    {
        ZorviEngine::WaveformCacheEntry p;
        p.numChannels = channels;
        p.duration = 4.0;
        // Set so that a split has something to clear: the peaks test expects the first part to
        // come out not looping.
        p.looping = true;
        zorvi::SharedPeaks::Channels all;
        for (int c = 0; c < channels; ++c)
        {
            std::vector<float> v;
            // A value tells its own channel and index: 1003 is peak 3 of channel 1. A misplaced or
            // swapped range shows up in a single comparison.
            for (int i = 0; i < count; ++i)
                v.push_back ((float) (c * 1000 + i));
            all.push_back (v);
        }
        p.channelPeaks = std::move (all);
        return p;
    }
};
} // namespace

TEST_F (ClipFixture, EveryClipEditUndoesAndRedoesExactly)
{
    struct Edit
    {
        const char* name;
        std::function<bool()> apply;
    };
    // The lambdas run later, one per pass of the loop below. Each finds the clips as SetUp() left
    // them, because every pass ends by undoing its edit. The paste entry also shows that copying
    // adds no step of its own, as a single undo brings back the state from before both calls.
    const std::vector<Edit> edits {
        { "split", [&] { return engine->splitClip (audioClip, 1.0); } },
        { "disable", [&] { return engine->setClipDisabled (audioClip, true); } },
        { "fade in", [&] { return engine->setClipFadeIn (audioClip, 0.25); } },
        { "fade out", [&] { return engine->setClipFadeOut (audioClip, 0.75); } },
        { "fade in type", [&] { return engine->setClipFadeInType (audioClip, 3); } },
        { "fade out type", [&] { return engine->setClipFadeOutType (audioClip, 4); } },
        { "resize", [&] { return engine->resizeClip (audioClip, 0.5, 3.0); } },
        { "move", [&] { return engine->moveClip (audioClip, 6.0); } },
        { "move to track", [&] { return engine->moveClipToTrack (audioClip, idOf (*other).c_str(), 12.0); } },
        { "delete", [&] { return engine->deleteClip (audioClip); } },
        { "paste", [&] { return engine->copyClip (audioClip) && engine->pasteClip (audioClip, idOf (*other).c_str(), 2.0); } },
        { "cut", [&] { return engine->cutClip (audioClip); } },
        { "midi resize", [&] { return engine->resizeClip (midiClip, 7.0, 11.0); } },
        { "midi split", [&] { return engine->splitClip (midiClip, 0.5); } },
    };
    for (auto& e : edits)
    {
        SCOPED_TRACE (e.name);
        // Starts a fresh transaction, so that one undo takes back this edit and nothing before it.
        edit().getUndoManager().beginNewTransaction();
        const auto before = snapshot();
        ASSERT_TRUE (e.apply());
        const auto after = snapshot();
        // An edit that did nothing would pass all the undo checks, so it has to be caught here.
        EXPECT_NE (after, before);

        // Stored after the edit, because the edit may drop an entry itself; what empties the cache
        // below is then certainly the undo.
        engine->waveformCache().store (audioClip, peaks (8));
        ASSERT_TRUE (engine->undo());
        EXPECT_EQ (snapshot(), before);
        EXPECT_TRUE (engine->waveformCache().empty()) << "undo empties the peaks cache";
        ASSERT_TRUE (engine->redo());
        EXPECT_EQ (snapshot(), after);
        // The second undo puts the clips back for the next edit, and also shows that a redone step
        // can be undone again.
        ASSERT_TRUE (engine->undo());
        EXPECT_EQ (snapshot(), before);
        // Drops the redo step that the last undo left.
        edit().getUndoManager().clearUndoHistory();
    }
}

TEST_F (ClipFixture, UndoAndRedoWithNothingToStepAnswerFalseAndKeepTheCache)
{
    engine->waveformCache().store (audioClip, peaks (4));
    EXPECT_FALSE (engine->undo());
    EXPECT_FALSE (engine->redo());
    // The cache is emptied only when a step was really taken.
    EXPECT_EQ (engine->waveformCache().size(), 1u);
}

TEST_F (ClipFixture, SplitKeepsTheIdOnTheFirstPartAndItsFadesWhereTheyFit)
{
    ASSERT_TRUE (engine->setClipFadeIn (audioClip, 0.5));
    ASSERT_TRUE (engine->setClipFadeInType (audioClip, 3));
    ASSERT_TRUE (engine->setClipFadeOut (audioClip, 0.5));
    ASSERT_TRUE (engine->setClipFadeOutType (audioClip, 4));
    // The parts run from 0 to 1 s and from 1 to 4 s. The fade-in stays with the first and the
    // fade-out goes to the second, while the two edges at the cut get no fade.
    ASSERT_TRUE (engine->splitClip (audioClip, 1.0));

    ASSERT_EQ (audio->getClips().size(), 2);
    const auto second = audio->getClips()[1]->itemID.toString().toStdString();
    ASSERT_NE (second, audioClip);
    EXPECT_DOUBLE_EQ (start (audioClip), 0.0);
    EXPECT_DOUBLE_EQ (end (audioClip), 1.0);
    EXPECT_DOUBLE_EQ (start (second), 1.0);
    EXPECT_DOUBLE_EQ (end (second), 4.0);
    EXPECT_DOUBLE_EQ (engine->getClipFadeIn (audioClip), 0.5);
    EXPECT_EQ (engine->getClipFadeInType (audioClip), 3);
    EXPECT_DOUBLE_EQ (engine->getClipFadeOut (audioClip), 0.0);
    EXPECT_DOUBLE_EQ (engine->getClipFadeIn (second), 0.0);
    EXPECT_DOUBLE_EQ (engine->getClipFadeOut (second), 0.5);
    EXPECT_EQ (engine->getClipFadeOutType (second), 4);
    EXPECT_EQ (edit().getUndoManager().getUndoDescription(), "Split Clip");
}

TEST_F (ClipFixture, SplitDropsFadesThatNoLongerFit)
{
    struct Case
    {
        double fadeIn, fadeOut, at, firstIn, secondOut;
    };
    // A fade longer than its part is dropped to 0, not shortened. A 2 s fade-in does not fit the 1
    // s before a cut at 1.0, nor a 1 s fade-out the 0.5 s after a cut at 3.5. Cut at 2.0, both
    // parts are 2 s long and keep their fades of 0.5 and 1 s.
    for (auto c : { Case { 2.0, 0.0, 1.0, 0.0, 0.0 }, Case { 0.0, 1.0, 3.5, 0.0, 0.0 }, Case { 0.5, 1.0, 2.0, 0.5, 1.0 } })
    {
        SCOPED_TRACE (c.at);
        ASSERT_TRUE (engine->setClipFadeIn (audioClip, c.fadeIn));
        ASSERT_TRUE (engine->setClipFadeOut (audioClip, c.fadeOut));
        ASSERT_TRUE (engine->splitClip (audioClip, c.at));
        const auto second = audio->getClips()[1]->itemID.toString().toStdString();
        EXPECT_DOUBLE_EQ (engine->getClipFadeIn (audioClip), c.firstIn);
        EXPECT_DOUBLE_EQ (engine->getClipFadeOut (second), c.secondOut);
        // Joins the clip again for the next case, which sets both fades anew and so inherits none
        // from this one.
        ASSERT_TRUE (engine->undo());
        ASSERT_EQ (audio->getClips().size(), 1);
    }
}

TEST_F (ClipFixture, SplitAtOrOutsideTheEdgesChangesNothingAndLeavesNoStep)
{
    const auto before = snapshot();
    // The clip runs from 0 to 4 s, so both edges are refused as well: a cut there would leave an
    // empty part. NaN compares false with any bound and is easily let through by a range check.
    for (double t : { -0.1, 4.5, 0.0, 4.0, std::nan ("") })
    {
        SCOPED_TRACE (t);
        EXPECT_FALSE (engine->splitClip (audioClip, t));
        EXPECT_EQ (snapshot(), before);
    }
    EXPECT_NE (edit().getUndoManager().getUndoDescription(), "Split Clip");
    // Malformed and unknown ids are answered with false, like a bad time.
    for (const std::string bad : { "", "0", "abc", "-1", "987654" })
        EXPECT_FALSE (engine->splitClip (bad, 1.0)) << bad;
}

TEST_F (ClipFixture, SplitDividesTheCachedPeaksOrForgetsThem)
{
    struct Case
    {
        int peaks;
        double at;
        size_t left;
    };
    // The left part gets its share of the peaks by time, at / 4 s: 400 * 1.0 / 4 = 100. Where the
    // cut falls inside a peak, that peak goes to the left: 10 * 1.0 / 4 = 2.5 gives 3, and 10 *
    // 0.2 / 4 = 0.5 gives 1, so neither part is left empty.
    for (auto c : { Case { 400, 1.0, 100 }, Case { 10, 1.0, 3 }, Case { 10, 0.2, 1 } })
    {
        SCOPED_TRACE (c.peaks);
        engine->waveformCache().store (audioClip, peaks (c.peaks));
        ASSERT_TRUE (engine->splitClip (audioClip, c.at));
        const auto second = audio->getClips()[1]->itemID.toString().toStdString();
        // Both entries are read before the undo at the end of the pass, which empties the cache.
        const auto& a = engine->waveformCache().at (audioClip);
        const auto& b = engine->waveformCache().at (second);
        ASSERT_EQ (a.channelPeaks.size(), 2u);
        ASSERT_EQ (b.channelPeaks.size(), 2u);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (a.channelPeaks[(size_t) ch].size(), c.left);
            EXPECT_EQ (b.channelPeaks[(size_t) ch].size(), (size_t) c.peaks - c.left);
            // The right part has to start with the very next peak, with none lost or repeated.
            // Channel 1 cut at 100 begins with 1100.
            EXPECT_EQ (b.channelPeaks[(size_t) ch].front(), (float) (ch * 1000 + (int) c.left));
        }
        EXPECT_FALSE (a.looping);
        EXPECT_DOUBLE_EQ (a.duration, c.at);
        EXPECT_DOUBLE_EQ (b.duration, 4.0 - c.at);
        // The second part starts this many seconds into the material of the clip it was cut from.
        EXPECT_DOUBLE_EQ (b.offset, c.at);
        ASSERT_TRUE (engine->undo());
    }

    // The last undo above emptied the cache, so this split has no peaks to divide and must not
    // invent any.
    ASSERT_TRUE (engine->splitClip (audioClip, 1.0));
    EXPECT_TRUE (engine->waveformCache().empty()) << "no entry: both halves are read afresh";
}

TEST_F (ClipFixture, FadesAreCheckedAndOnlyAudioClipsHaveThem)
{
    // Fade types run from 1 to 4; 0 and 5 are the nearest values outside.
    for (int t : { 0, 5, -1 })
    {
        EXPECT_FALSE (engine->setClipFadeInType (audioClip, t)) << t;
        EXPECT_FALSE (engine->setClipFadeOutType (audioClip, t)) << t;
    }
    for (int t : { 1, 4 })
    {
        EXPECT_TRUE (engine->setClipFadeInType (audioClip, t));
        EXPECT_EQ (engine->getClipFadeInType (audioClip), t);
    }
    for (double v : { -0.5, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        EXPECT_FALSE (engine->setClipFadeIn (audioClip, v)) << v;
        EXPECT_FALSE (engine->setClipFadeOut (audioClip, v)) << v;
    }
    EXPECT_FALSE (engine->setClipFadeIn (midiClip, 0.5));
    // -1 means that the clip has no fades at all, or that there is no such clip. An audio clip
    // without a fade answers 0, so callers can tell the two apart.
    EXPECT_EQ (engine->getClipFadeIn (midiClip), -1.0);
    EXPECT_EQ (engine->getClipFadeOut (midiClip), -1.0);
    EXPECT_EQ (engine->getClipFadeInType (midiClip), -1);
    EXPECT_EQ (engine->getClipFadeOutType ("0"), -1);
}

TEST_F (ClipFixture, ResizeAndMovesChangeOnlyWhatTheySay)
{
    // Empty, reversed and negative ranges are refused.
    EXPECT_FALSE (engine->resizeClip (audioClip, 2.0, 2.0));
    EXPECT_FALSE (engine->resizeClip (audioClip, 3.0, 2.0));
    EXPECT_FALSE (engine->resizeClip (audioClip, -1.0, 2.0));
    engine->waveformCache().store (audioClip, peaks (4));
    ASSERT_TRUE (engine->resizeClip (audioClip, 0.0, 4.0)) << "its own range";
    EXPECT_DOUBLE_EQ (end (audioClip), 4.0);
    // A resize drops the clip's peaks even when the range stays the same.
    EXPECT_EQ (engine->waveformCache().count (audioClip), 0u);

    ASSERT_TRUE (engine->resizeClip (audioClip, 1.0, 3.0));
    EXPECT_DOUBLE_EQ (start (audioClip), 1.0);
    EXPECT_DOUBLE_EQ (end (audioClip), 3.0);

    engine->waveformCache().store (audioClip, peaks (4));
    EXPECT_FALSE (engine->moveClip (audioClip, -0.5));
    ASSERT_TRUE (engine->moveClip (audioClip, 5.0));
    EXPECT_DOUBLE_EQ (start (audioClip), 5.0);
    EXPECT_DOUBLE_EQ (end (audioClip), 7.0) << "length kept";
    // A move shows the same stretch of audio at another time, so the peaks stay valid and are
    // kept.
    EXPECT_EQ (engine->waveformCache().count (audioClip), 1u);

    // Naming the clip's present track is allowed and acts as a plain move.
    ASSERT_TRUE (engine->moveClipToTrack (audioClip, idOf (*audio).c_str(), 6.0));
    EXPECT_EQ (clip (audioClip)->getTrack(), audio);
    ASSERT_TRUE (engine->moveClipToTrack (audioClip, idOf (*other).c_str(), 0.0));
    EXPECT_EQ (clip (audioClip)->getTrack(), other);
    EXPECT_DOUBLE_EQ (start (audioClip), 0.0);

    // Aux tracks are audio tracks; folders, the master and bad ids are not.
    const auto aux = idOf (*daw::getAudioTracks (edit())[0]);
    EXPECT_TRUE (engine->moveClipToTrack (audioClip, aux.c_str(), 0.0));
    // Gives a valid track id that is still no place for an audio clip, unlike the ids below that
    // name no track.
    auto folder = edit().insertNewFolderTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr);
    for (const char* bad : { (const char*) nullptr, "", "x", "0", "424242" })
        EXPECT_FALSE (engine->moveClipToTrack (audioClip, bad, 0.0)) << (bad ? bad : "null");
    EXPECT_FALSE (engine->moveClipToTrack (audioClip, idOf (*folder).c_str(), 0.0));
    EXPECT_FALSE (engine->moveClipToTrack (audioClip, idOf (*edit().getMasterTrack()).c_str(), 0.0));
    EXPECT_FALSE (engine->moveClipToTrack (audioClip, aux.c_str(), -1.0));
}

TEST_F (ClipFixture, TrimmingAMidiClipsStartKeepsItsNotesWhereTheySound)
{
    auto* midi = dynamic_cast<daw::MidiClip*> (clip (midiClip));
    ASSERT_NE (midi, nullptr);
    // At 120 bpm a beat is 0.5 s: notes at beats 0 and 2 of the clip at 8 s sound at 8 s and 9 s.
    midi->getSequence().addNote (60, daw::BeatPosition::fromBeats (0.0), daw::BeatDuration::fromBeats (1.0), 100, 0, nullptr);
    midi->getSequence().addNote (64, daw::BeatPosition::fromBeats (2.0), daw::BeatDuration::fromBeats (1.0), 100, 0, nullptr);
    // Finds a note's time in the song from the beat where the clip's content starts, not from the
    // clip's visible start. It therefore also answers for a note trimmed out of the clip, and
    // gives -1 only when the sequence has no such pitch.
    const auto soundsAt = [&] (int pitch) {
        for (auto* n : midi->getSequence().getNotes())
            if (n->getNoteNumber() == pitch)
                return edit().getTempoSequence().toTime (midi->getContentStartBeat() + daw::BeatDuration::fromBeats (n->getStartBeat().inBeats())).inSeconds();
        return -1.0;
    };
    ASSERT_NEAR (soundsAt (64), 9.0, 1e-9);

    ASSERT_TRUE (engine->resizeClip (midiClip, 8.5, 10.0));
    EXPECT_DOUBLE_EQ (start (midiClip), 8.5);
    // Content starts at the clip's start less its offset: 8.5 - 0.5 = 8 s, as before the trim.
    // That is what keeps the notes in place.
    EXPECT_NEAR (midi->getPosition().getOffset().inSeconds(), 0.5, 1e-9) << "the offset follows the start";
    EXPECT_NEAR (soundsAt (64), 9.0, 1e-9);
    // Beat 2 is 1 s into the content; less the offset of 0.5 s, it lies 0.5 s after the clip's new
    // start.
    EXPECT_NEAR (zorvi::noteSecondsFromClipStart (*midi, daw::BeatPosition::fromBeats (2.0)), 0.5, 1e-9);

    // Back out past the old start: the note trimmed off is there again, at its time.
    ASSERT_TRUE (engine->resizeClip (midiClip, 7.5, 10.0));
    // The offset may go negative: 7.5 - (-0.5) is 8 s again, so the clip now opens with half a
    // second of nothing before its first note.
    EXPECT_NEAR (midi->getPosition().getOffset().inSeconds(), -0.5, 1e-9);
    EXPECT_NEAR (soundsAt (60), 8.0, 1e-9);
    EXPECT_NEAR (soundsAt (64), 9.0, 1e-9);
}

TEST_F (ClipFixture, DeleteTwiceAnswersFalseTheSecondTime)
{
    engine->waveformCache().store (audioClip, peaks (4));
    ASSERT_TRUE (engine->deleteClip (audioClip));
    EXPECT_EQ (clip (audioClip), nullptr);
    EXPECT_TRUE (engine->waveformCache().empty());
    // The id no longer names a clip, so a repeated delete is refused and does no harm.
    EXPECT_FALSE (engine->deleteClip (audioClip));
}

TEST_F (ClipFixture, CopyThenPasteMakesANewClipAndCutThenPastePastesTheCutClip)
{
    ASSERT_TRUE (engine->resizeClip (audioClip, 1.0, 3.0)); // offset 1 s into the file
    ASSERT_TRUE (engine->copyClip (audioClip));
    const auto* content = daw::Clipboard::getInstance().getContentWithType<daw::Clipboard::Clips>();
    ASSERT_NE (content, nullptr);
    ASSERT_EQ (content->clips.size(), 1u);
    // The clipboard holds the clip with its start moved to 0, though it lay at 1 s. The time given
    // to pasteClip() alone then decides where it lands.
    EXPECT_EQ ((double) content->clips[0].state.getProperty ("start"), 0.0);
    EXPECT_EQ ((double) content->clips[0].state.getProperty ("length"), 2.0);

    ASSERT_TRUE (engine->pasteClip (audioClip, idOf (*other).c_str(), 2.0));
    ASSERT_NE (clip (audioClip), nullptr) << "the source stays";
    // The target track already holds the MIDI clip, so the pasted one is found by its type.
    daw::Clip* pasted = nullptr;
    for (auto* c : other->getClips())
        if (dynamic_cast<daw::WaveAudioClip*> (c) != nullptr)
            pasted = c;
    ASSERT_NE (pasted, nullptr);
    EXPECT_NE (pasted->itemID.toString().toStdString(), audioClip);
    EXPECT_EQ (pasted->getName(), "tone");
    EXPECT_DOUBLE_EQ (pasted->getPosition().getStart().inSeconds(), 2.0);
    EXPECT_DOUBLE_EQ (pasted->getPosition().getLength().inSeconds(), 2.0);
    // The offset travels with the copy; without it the paste would play the file from its
    // beginning instead of from 1 s.
    EXPECT_DOUBLE_EQ (pasted->getPosition().getOffset().inSeconds(), 1.0);

    // Cut: the clip goes, and pasting its id pastes the clipboard's copy.
    ASSERT_TRUE (engine->cutClip (audioClip));
    EXPECT_EQ (clip (audioClip), nullptr);
    const int before = audio->getClips().size();
    // The id names no live clip any more, so the paste can only come from the clipboard.
    ASSERT_TRUE (engine->pasteClip (audioClip, idOf (*audio).c_str(), 5.0));
    ASSERT_EQ (audio->getClips().size(), before + 1);
    auto* back = audio->getClips().getLast().get();
    EXPECT_DOUBLE_EQ (back->getPosition().getStart().inSeconds(), 5.0);
    EXPECT_DOUBLE_EQ (back->getPosition().getLength().inSeconds(), 2.0);
    EXPECT_DOUBLE_EQ (back->getPosition().getOffset().inSeconds(), 1.0);
    EXPECT_EQ (back->getName(), "tone");

    // An id neither live nor on the clipboard, and bad arguments.
    EXPECT_FALSE (engine->pasteClip ("987654", idOf (*audio).c_str(), 0.0));
    EXPECT_FALSE (engine->pasteClip (midiClip, nullptr, 0.0));
    EXPECT_FALSE (engine->pasteClip (midiClip, idOf (*audio).c_str(), -1.0));
    EXPECT_FALSE (engine->copyClip ("0"));
    EXPECT_FALSE (engine->cutClip ("987654"));
}

TEST_F (ClipFixture, EveryClipOfACutSelectionCanBePastedAfterward)
{
    // A selection is cut one clip at a time: each copy must keep the clips cut before it.
    ASSERT_TRUE (engine->cutClip (audioClip));
    ASSERT_TRUE (engine->cutClip (midiClip));
    ASSERT_EQ (clip (audioClip), nullptr);
    ASSERT_EQ (clip (midiClip), nullptr);
    // Counted after the cuts, so it is also the index of the first pasted clip; the second follows
    // it, as it starts later.
    const auto before = other->getClips().size();
    ASSERT_TRUE (engine->pasteClip (audioClip, idOf (*other).c_str(), 20.0));
    ASSERT_TRUE (engine->pasteClip (midiClip, idOf (*other).c_str(), 30.0));
    ASSERT_EQ (other->getClips().size(), before + 2);
    EXPECT_DOUBLE_EQ (other->getClips()[before]->getPosition().getLength().inSeconds(), 4.0);
    EXPECT_DOUBLE_EQ (other->getClips()[before + 1]->getPosition().getStart().inSeconds(), 30.0);

    // A copy of a live clip is pasted from the clip; only cut ones are kept.
    const auto* content = daw::Clipboard::getInstance().getContentWithType<daw::Clipboard::Clips>();
    ASSERT_NE (content, nullptr);
    // Pasting does not use up the clipboard: both cut clips are still there.
    EXPECT_EQ (content->clips.size(), 2u);
    const auto pasted = other->getClips()[before]->itemID.toString().toStdString();
    ASSERT_TRUE (engine->copyClip (pasted));
    // Fetched again, because the copy may have replaced the content that the old pointer refers
    // to.
    content = daw::Clipboard::getInstance().getContentWithType<daw::Clipboard::Clips>();
    EXPECT_EQ (content->clips.size(), 3u) << "the two cut clips and the new copy";
}

TEST_F (ClipFixture, PasteStartsFromTheLoopStartBeat)
{
    engine->stemSession().loopStartBeat = 4.0; // two seconds at 120 bpm
    // The time passed in is counted from the loop start: 4 beats * 0.5 s + 1.0 s = 3.0 s.
    ASSERT_TRUE (engine->pasteClip (midiClip, idOf (*audio).c_str(), 1.0));
    EXPECT_DOUBLE_EQ (audio->getClips().getLast()->getPosition().getStart().inSeconds(), 3.0);
}

TEST_F (ClipFixture, CallsFromOtherThreadsRunOnTheMessageThread)
{
    std::atomic<int> done { 0 };
    // Plain bools are enough: the worker alone writes them, and they are read only after join().
    bool split = false, faded = false, undone = false, disabled = false, removed = false;
    std::thread worker ([&] {
        split = engine->splitClip (audioClip, 2.0);
        faded = engine->setClipFadeIn (audioClip, 0.25) && engine->setClipFadeOutType (audioClip, 2);
        // Takes back one step of the edits before it; the disable and delete that follow are the
        // ones checked at the end.
        undone = engine->undo();
        disabled = engine->setClipDisabled (audioClip, true);
        removed = engine->deleteClip (midiClip);
        done = 1;
    });
    // The worker's calls wait for this thread to dispatch them. Joining at once would stop the
    // dispatching, and the calls could not be taken up.
    while (done == 0)
        pumpMessagesFor (5);
    worker.join();
    EXPECT_TRUE (split && faded && undone && disabled && removed);
    EXPECT_TRUE (clip (audioClip)->disabled.get());
    EXPECT_EQ (clip (midiClip), nullptr);
}

// The test's thread is the message thread: while it dispatches nothing, a
// call from another thread fails at the engine's limit, says so, and never
// runs late; once it dispatches again, the same call goes through.
TEST (MessageThreadCalls, ACallTheMessageThreadNeverTakesUpFailsAtTheLimit)
{
    TempFolder tmp;
    auto options = nullDeviceOptions (tmp.dir);
    // Keeps the wait for the failing call short. It is set before the engine is built, since the
    // options are handed to the constructor.
    options.messageThreadWaitMs = 100;
    auto engine = std::make_unique<ZorviEngine> (options);
    ASSERT_TRUE (writeSineWav (tmp.dir.getChildFile ("tone.wav"), 48000.0, 4.0));
    ASSERT_TRUE (engine->newAudioTrack());
    auto* track = daw::getAudioTracks (*engine->getEdit()).getLast();
    ASSERT_TRUE (engine->loadAudioToTrack (track->itemID.toString().toRawUTF8(), "tone.wav", tmp.dir.getFullPathName().toRawUTF8(), 0.0));
    const auto clipId = track->getClips()[0]->itemID.toString().toStdString();

    // -1 stands for no answer yet, 0 for false and 1 for true.
    std::atomic<int> answer { -1 };
    ::testing::internal::CaptureStdout();
    std::thread blocked ([&] { answer = engine->setClipFadeIn (clipId, 0.25) ? 1 : 0; });
    // Joining without pumping is the point here: this thread dispatches nothing until the worker
    // has given up, so the call cannot be served.
    blocked.join();
    // Ends the capture before the checks, so their own messages are printed as usual.
    const auto log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ (answer, 0);
    EXPECT_NE (log.find ("ZorviEngine: setClipFadeIn() - The message thread did not take the call up within 100 ms"), std::string::npos) << log;
    // If the abandoned call were still queued and able to act, it would run during this wait and
    // set the fade to 0.25.
    pumpMessagesFor (20);
    EXPECT_EQ (engine->getClipFadeIn (clipId), 0.0) << "the abandoned call ran late";

    // Without the reset the loop below would see the first call's 0 and stop pumping before the
    // second was served.
    answer = -1;
    std::thread served ([&] { answer = engine->setClipFadeIn (clipId, 0.25) ? 1 : 0; });
    while (answer < 0)
        pumpMessagesFor (5);
    served.join();
    EXPECT_EQ (answer, 1);
    EXPECT_DOUBLE_EQ (engine->getClipFadeIn (clipId), 0.25);

    // Destroyed by hand while the folder still exists, then followed by a short pump so that
    // messages posted during the teardown get their turn.
    engine.reset();
    pumpMessagesFor (5);
}
