// Clips: wave clip properties, positions, split, move, copy and paste, MIDI
// notes, markers, and clip objects that leave the Edit.

#include "ModelTestSupport.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/AudioFile.h"
#include "daw/model/Clipboard.h"

namespace daw::test
{
namespace
{

// Exercises clips inside a real Edit: a test puts clips on the fixture's track, changes them, and
// checks what the clip, its track and the undo manager then report. Calls to newStep separate the
// undo steps, so an undo takes back just the change under test. Clip positions are given in
// seconds while notes and controllers count in beats, at half a second per beat where the two
// meet. One test works without an Edit and reads notes straight from a ValueTree. Several tests
// keep a reference to a clip or note after its removal, because a held object must stay readable.
ClipPosition at (double start, double length, double offset = 0.0)
{
    return { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length)), TimeDuration::fromSeconds (offset) };
}

class ModelClipTest : public ModelTest
{
protected:
    // Initialised after the ModelTest base is constructed, so addTrack already has an Edit to work
    // on. Tests that replace or close the Edit reassign or drop this pointer themselves.
    AudioTrack::Ptr track = addTrack ("T");

    // The path is built from the name, so "w" gives /tmp/w.wav. Nothing is written there: the
    // tests that use this helper check positions, properties and ownership, which need no audio.
    WaveAudioClip::Ptr addWave (const juce::String& name, double start, double length, double offset = 0.0)
    {
        return track->insertWaveClip (name, juce::File ("/tmp/" + name + ".wav"), at (start, length, offset));
    }

    // The tolerance of 1e-9 s absorbs rounding in sums of doubles and is still far below one
    // sample, which lasts about 2.3e-5 s at 44.1 kHz.
    static void expectPosition (const Clip& c, double start, double length, double offset, const char* what = "")
    {
        const auto p = c.getPosition();
        EXPECT_NEAR (p.getStart().inSeconds(), start, 1e-9) << what;
        EXPECT_NEAR (p.getLength().inSeconds(), length, 1e-9) << what;
        EXPECT_NEAR (p.getOffset().inSeconds(), offset, 1e-9) << what;
    }
};

TEST_F (ModelClipTest, WaveClipPropertiesUndoAndRedo)
{
    auto clip = addWave ("w", 1.0, 4.0);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getName(), "w");
    EXPECT_EQ (clip->getSourceText(), "/tmp/w.wav");
    EXPECT_EQ (clip->getSyncType(), Clip::syncBarsBeats);
    // Ends the step that inserted the clip. Without it the first undo in the loop could take the
    // clip away together with the gain change.
    newStep (*edit);

    // The reader turns enums, flags and times alike into a double, so one loop can compare them
    // all.
    struct Case
    {
        const char* what;
        std::function<void (WaveAudioClip&)> change;
        std::function<double (WaveAudioClip&)> read;
    };
    // All cases run on the same clip, and each leaves its change in place for the next. A new case
    // therefore has to set a value that differs from what the clip holds by then, not just from
    // the default.
    const Case cases[] = {
        { "gain", [] (auto& c) { c.setGainDB (-6.0f); }, [] (auto& c) { return (double) c.getGainDB(); } },
        { "fade in", [] (auto& c) { c.setFadeIn (TimeDuration::fromSeconds (0.5)); }, [] (auto& c) { return c.getFadeIn().inSeconds(); } },
        { "fade out", [] (auto& c) { c.setFadeOut (TimeDuration::fromSeconds (0.75)); }, [] (auto& c) { return c.getFadeOut().inSeconds(); } },
        { "fade in type", [] (auto& c) { c.setFadeInType (AudioFadeCurve::convex); }, [] (auto& c) { return (double) c.getFadeInType(); } },
        { "fade out type", [] (auto& c) { c.setFadeOutType (AudioFadeCurve::concave); }, [] (auto& c) { return (double) c.getFadeOutType(); } },
        { "disabled", [] (auto& c) { c.disabled = true; }, [] (auto& c) { return (double) c.disabled.get(); } },
        { "auto tempo", [] (auto& c) { c.setAutoTempo (true); }, [] (auto& c) { return (double) c.getAutoTempo(); } },
        { "stretch mode", [] (auto& c) { c.setTimeStretchMode (10); }, [] (auto& c) { return (double) c.getTimeStretchMode(); } },
        { "sync", [] (auto& c) { c.setSyncType (Clip::syncAbsolute); }, [] (auto& c) { return (double) c.getSyncType(); } },
        { "loop", [] (auto& c) { c.setLoopRange (TimeRange (TimePosition(), TimeDuration::fromSeconds (2.0))); },
          [] (auto& c) { return c.getLoopRange().getLength().inSeconds(); } },
        { "move", [] (auto& c) { c.setStart (TimePosition::fromSeconds (3.0), false, true); },
          [] (auto& c) { return c.getPosition().getStart().inSeconds(); } },
    };

    for (const auto& c : cases)
    {
        // For the move case this reads 1.0 before and 3.0 after; undo must give 1.0 again and redo
        // 3.0.
        const double before = c.read (*clip);
        c.change (*clip);
        const double after = c.read (*clip);
        // Shows that the case really changes something. With equal values the checks after undo
        // and redo could not tell the two states apart.
        EXPECT_NE (before, after) << c.what;
        newStep (*edit);
        ASSERT_TRUE (edit->getUndoManager().undo()) << c.what;
        EXPECT_EQ (c.read (*clip), before) << c.what;
        ASSERT_TRUE (edit->getUndoManager().redo()) << c.what;
        EXPECT_EQ (c.read (*clip), after) << c.what;
        // Closes the step after the redo, so that the next case's change is undone on its own.
        newStep (*edit);
    }

    // Each case ends on a redo, so the 2 s loop range is still set here, as are the fades and gain
    // that the next checks start from.
    EXPECT_TRUE (clip->isLooping());

    // Values that can't be right are refused or clamped.
    clip->setFadeInType ((AudioFadeCurve::Type) 7);
    // Convex is what the table left behind: an unknown curve type leaves the old one standing.
    EXPECT_EQ (clip->getFadeInType(), AudioFadeCurve::convex);
    clip->setFadeIn (TimeDuration::fromSeconds (-1.0));
    // The fade in was 0.5 s, so a negative length is not ignored but stored as 0.
    EXPECT_EQ (clip->getFadeIn().inSeconds(), 0.0);
    clip->setGainDB (std::numeric_limits<float>::quiet_NaN());
    // The gain was -6 dB. A NaN replaces it with 0 dB, unlike the unknown curve type, which
    // changes nothing.
    EXPECT_EQ (clip->getGainDB(), 0.0f);
}

TEST_F (ModelClipTest, AudioFileIsReadFromTheSourceAndRelativeSourcesFollowTheEditFile)
{
    ScopedTempDir tempDir;
    const auto dir = tempDir.dir;
    ASSERT_TRUE (dir.getChildFile ("Audio").createDirectory());
    const auto wav = dir.getChildFile ("Audio").getChildFile ("tone.wav");

    {
        juce::WavAudioFormat format;
        // The writer takes over the stream and completes the WAV header when it is destroyed. The
        // enclosing block has to end before the clip opens the file, or it could read an
        // unfinished one.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        // 66150 samples at 44100 Hz last 1.5 s, the source length expected below. Only the first
        // channel gets the sine; the second stays silent from clear().
        juce::AudioBuffer<float> buffer (2, 66150);
        buffer.clear();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    auto clip = track->insertWaveClip ("tone", wav, at (0, 1.5));
    EXPECT_NEAR (clip->getSourceLength(), 1.5, 1e-9);
    EXPECT_EQ (clip->getAudioFile().getNumChannels(), 2);
    EXPECT_EQ (clip->getAudioFile().getSampleRate(), 44100.0);

    // The source is now relative and needs a folder to start from. The retriever names a session
    // file in dir, so "Audio/tone.wav" resolves to dir/Audio/tone.wav. The session file itself is
    // not created, as its location is all that counts. The lambda copies dir, so it does not
    // depend on the local variable.
    clip->setSourceText ("Audio/tone.wav");
    edit->editFileRetriever = [dir] { return dir.getChildFile ("session.dravoedit"); };
    EXPECT_EQ (clip->getCurrentSourceFile(), wav);
    EXPECT_TRUE (clip->getAudioFile().isValid());

    // A file that changes is read again.
    {
        juce::WavAudioFormat format;
        // A FileOutputStream opened on an existing file continues at its end, so the old file has
        // to go first or the new data would land behind the old audio.
        wav.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::FileOutputStream (wav), 48000.0, 1, 24, {}, 0));
        // 4800 samples at 48000 Hz last 0.1 s. Channel count, rate and bit depth change too, so
        // values kept from the first file would show up.
        juce::AudioBuffer<float> buffer (1, 4800);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    // Both files may be written within one tick of the file system's clock. Moving the time 10 s
    // ahead makes sure the modification time differs from the first file's.
    wav.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (10.0));
    EXPECT_EQ (clip->getAudioFile().getNumChannels(), 1);
    EXPECT_NEAR (clip->getSourceLength(), 0.1, 1e-9);

    clip->setSourceText ("/nowhere/missing.wav");
    // A missing file is no error for the clip: its audio file is invalid and its source length is
    // 0.
    EXPECT_FALSE (clip->getAudioFile().isValid());
    EXPECT_EQ (clip->getSourceLength(), 0.0);
}

TEST_F (ModelClipTest, StartEndAndLengthChangesTable)
{
    struct Case
    {
        const char* what;
        std::function<void (Clip&)> change;
        double start, length, offset;
    };
    // Each case starts from a clip at 2 s, 4 s long with offset 1 s, so it ends at 6 s. Trimming
    // the start to 3 s with sync moves the offset along to 2 s; without sync it stays at 1 s.
    // Extending back to 0.5 s would need an offset of -0.5 s, which stops at 0, while the length
    // still grows to 5.5 s. An end before the start leaves the start alone and gives length 0.
    const Case cases[] = {
        { "move keeps length and offset", [] (Clip& c) { c.setStart (TimePosition::fromSeconds (5.0), false, true); }, 5.0, 4.0, 1.0 },
        { "trim start keeping sync", [] (Clip& c) { c.setStart (TimePosition::fromSeconds (3.0), true, false); }, 3.0, 3.0, 2.0 },
        { "trim start without sync", [] (Clip& c) { c.setStart (TimePosition::fromSeconds (3.0), false, false); }, 3.0, 3.0, 1.0 },
        { "extend start beyond the file start", [] (Clip& c) { c.setStart (TimePosition::fromSeconds (0.5), true, false); }, 0.5, 5.5, 0.0 },
        { "end earlier", [] (Clip& c) { c.setEnd (TimePosition::fromSeconds (4.0), true); }, 2.0, 2.0, 1.0 },
        { "end before start", [] (Clip& c) { c.setEnd (TimePosition::fromSeconds (1.0), true); }, 2.0, 0.0, 1.0 },
        { "length", [] (Clip& c) { c.setLength (TimeDuration::fromSeconds (1.25), true); }, 2.0, 1.25, 1.0 },
    };

    for (const auto& c : cases)
    {
        // A new clip for each case, because the expected numbers count from the same starting
        // position and not from the previous case's result.
        auto clip = addWave ("p", 2.0, 4.0, 1.0);
        c.change (*clip);
        expectPosition (*clip, c.start, c.length, c.offset, c.what);
        clip->removeFromParent();
    }
}

TEST_F (ModelClipTest, SplitKeepsTheIdOnTheFirstPartAndUndoRestoresOneClip)
{
    // The clip covers 2 to 6 s and starts 0.5 s into its source; the split positions and expected
    // offsets below follow from that.
    auto clip = addWave ("s", 2.0, 4.0, 0.5);
    clip->setFadeIn (TimeDuration::fromSeconds (0.5));
    clip->setFadeOut (TimeDuration::fromSeconds (0.5));
    clip->setFadeOutType (AudioFadeCurve::sCurve);
    const auto id = clip->itemID;
    newStep (*edit);

    // At or beyond the clip's ends there is nothing to split.
    for (double t : { 2.0, 6.0, 1.0, 7.0 })
        EXPECT_EQ (track->splitClip (*clip, TimePosition::fromSeconds (t)), nullptr) << t;
    // A refused split must not leave a second clip behind either. Splitting exactly at 2.0 or 6.0
    // would have made a part of no length.
    EXPECT_EQ (track->getClips().size(), 1);

    // Opens a transaction for the split, so that shortening the first part, adding the second and
    // changing the fades all go back with one undo.
    edit->getUndoManager().beginNewTransaction ("Split Clip");
    auto second = track->splitClip (*clip, TimePosition::fromSeconds (3.0));
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (clip->itemID, id);
    EXPECT_NE (second->itemID, id);
    // The cut at 3 s leaves 1 s in the first part with its offset unchanged. The second part keeps
    // the other 3 s and starts 1 s further into the source, so its offset is 0.5 + 1.0 = 1.5 s and
    // the audio runs on across the cut.
    expectPosition (*clip, 2.0, 1.0, 0.5, "first");
    expectPosition (*second, 3.0, 3.0, 1.5, "second");
    EXPECT_EQ (second->getName(), "s");
    EXPECT_EQ (track->getClips().indexOf (second.get()), 1);

    // splitClip returns a general clip pointer, and the fades are reached through the wave clip
    // type.
    auto* secondAudio = dynamic_cast<WaveAudioClip*> (second.get());
    EXPECT_EQ (clip->getFadeIn().inSeconds(), 0.0);
    EXPECT_EQ (secondAudio->getFadeOut().inSeconds(), 0.0);
    EXPECT_EQ (secondAudio->getFadeOutType(), AudioFadeCurve::sCurve); // the shape stays

    newStep (*edit);
    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (track->getClips().size(), 1);
    // The test's own reference keeps the second part alive after the undo, so it can still be
    // asked whether it has been removed.
    EXPECT_TRUE (second->isRemoved());
    expectPosition (*clip, 2.0, 4.0, 0.5, "restored");
    EXPECT_EQ (clip->getFadeIn().inSeconds(), 0.5);
    EXPECT_EQ (clip->getFadeOut().inSeconds(), 0.5);
}

TEST_F (ModelClipTest, SplittingAMidiClipSharesTheNotesOut)
{
    // 120 bpm: a beat is 0.5 s.
    auto clip = track->insertMIDIClip ({ TimePosition::fromSeconds (1.0), TimeDuration::fromSeconds (4.0) });
    // The reference stays valid through the split and the undo because the test holds the clip
    // that owns the sequence.
    auto& seq = clip->getSequence();
    // The pitches follow the beats: 60, 61, 62 and 65. Passing nullptr keeps the notes out of the
    // undo history, so the undo at the end concerns the split and not them.
    for (double b : { 0.0, 1.0, 2.0, 5.0 })
        seq.addNote (60 + (int) b, BeatPosition::fromBeats (b), BeatDuration::fromBeats (0.5), 100, 0, nullptr);
    seq.addControllerEvent (BeatPosition::fromBeats (6.0), 1, 64, nullptr);
    newStep (*edit);

    auto second = track->splitClip (*clip, TimePosition::fromSeconds (2.0)); // beat 2 of the clip
    ASSERT_NE (second, nullptr);
    auto* secondMidi = dynamic_cast<MidiClip*> (second.get());

    // The notes at beats 0 and 1 stay, those at 2 and 5 move over: a note that starts exactly at
    // the cut belongs to the second part. The controller at beat 6 goes with them.
    EXPECT_EQ (seq.getNumNotes(), 2);
    ASSERT_EQ (secondMidi->getSequence().getNumNotes(), 2);
    // The moved note still says beat 2 rather than 0, since beats count from the content start and
    // not from the clip's visible start.
    EXPECT_DOUBLE_EQ (secondMidi->getSequence().getNotes().getObjectPointer (0)->getStartBeat().inBeats(), 2.0);
    EXPECT_EQ (secondMidi->getSequence().getControllerEvents().size(), 1);
    EXPECT_EQ (seq.getControllerEvents().size(), 0);
    // Both parts share the content start, so every note keeps its beat.
    EXPECT_DOUBLE_EQ (clip->getContentStartBeat().inBeats(), second->getContentStartBeat().inBeats());

    edit->getUndoManager().undo();
    EXPECT_EQ (seq.getNumNotes(), 4);
    EXPECT_EQ (seq.getControllerEvents().size(), 1);
}

TEST_F (ModelClipTest, MoveToAnotherTrackKeepsTheObjectAndIdAndUndoes)
{
    auto other = addTrack ("Other");
    auto clip = addWave ("m", 0.0, 1.0);
    const auto id = clip->itemID;
    // From here on nothing in the test keeps the clip alive. moveTo must not let the object be
    // deleted between leaving one track and joining the other, or the uses of raw below would read
    // freed memory.
    Clip* raw = clip.get();
    clip = nullptr; // only the Edit holds it now, as with findClipForID callers
    newStep (*edit);

    ASSERT_TRUE (raw->moveTo (*other));
    EXPECT_EQ (raw->getClipTrack(), other.get());
    EXPECT_EQ (raw->itemID, id);
    EXPECT_EQ (findClipForID (*edit, id), raw);
    // Made in the same step as the move, so the single undo below has to bring back both the old
    // track and the start at 0 s.
    raw->setStart (TimePosition::fromSeconds (2.0), false, true);
    EXPECT_TRUE (track->getClips().isEmpty());

    newStep (*edit);
    ASSERT_TRUE (edit->getUndoManager().undo());
    // Looks the clip up again by its ID instead of using raw, because the check is that a clip
    // with this ID is back, not that it is the same object.
    auto* back = findClipForID (*edit, id);
    ASSERT_NE (back, nullptr);
    EXPECT_EQ (back->getClipTrack(), track.get());
    expectPosition (*back, 0.0, 1.0, 0.0);
}

TEST_F (ModelClipTest, CopyAndPasteGiveANewClipWithNewIds)
{
    auto clip = addWave ("orig", 1.0, 2.0, 0.25);
    // Gives the clip a nested element with an ID of its own, to show that pasting renews IDs
    // inside the clip as well as the clip's own.
    clip->state.appendChild (juce::ValueTree (IDs::PLUGIN, { { IDs::type, "clipFx" }, { IDs::id, "999999" } }), nullptr);

    // What a copy puts on the clipboard: the state, with the position zeroed.
    auto copy = clip->state.createCopy();
    copy.setProperty (IDs::start, 0.0, nullptr);
    copy.setProperty (IDs::length, clip->getPosition().getLength().inSeconds(), nullptr);
    auto content = std::make_unique<Clipboard::Clips>();
    content->addClip (0, copy);
    Clipboard::getInstance().setContent (std::move (content));
    newStep (*edit);

    // The clipboard owns this content and the test just borrows it, so the pointer is good for as
    // long as the content is not replaced.
    const auto* clips = Clipboard::getInstance().getContentWithType<Clipboard::Clips>();
    ASSERT_NE (clips, nullptr);
    ASSERT_EQ (clips->clips.size(), 1u);
    auto other = addTrack ("dest");
    // The copied state says start 0, but the position passed here wins: the pasted clip sits at 5
    // s.
    auto pasted = other->insertClipWithState (clips->clips[0].state, "orig", TrackItem::Type::wave, at (5.0, 2.0, 0.25));
    ASSERT_NE (pasted, nullptr);

    EXPECT_NE (pasted->itemID, clip->itemID);
    // The nested ID is new while the other property, the type, comes through unchanged.
    EXPECT_NE (pasted->state.getChildWithName (IDs::PLUGIN)[IDs::id].toString(), "999999");
    EXPECT_EQ (pasted->state.getChildWithName (IDs::PLUGIN)[IDs::type].toString(), "clipFx");
    expectPosition (*pasted, 5.0, 2.0, 0.25);
    EXPECT_EQ (dynamic_cast<WaveAudioClip*> (pasted.get())->getSourceText(), "/tmp/orig.wav");
    EXPECT_FALSE (clip->isRemoved());

    // Pasting the same content twice gives two distinct clips.
    auto again = other->insertClipWithState (clips->clips[0].state, "orig", TrackItem::Type::wave, at (8.0, 2.0));
    EXPECT_NE (again->itemID, pasted->itemID);

    // The clipboard's copy is untouched by pasting.
    EXPECT_DOUBLE_EQ ((double) clips->clips[0].state[IDs::start], 0.0);
    // A ValueTree node can have one parent at most. If pasting had inserted the clipboard's own
    // tree instead of a copy, that tree would now have a parent and a further paste would run into
    // it.
    EXPECT_FALSE (clips->clips[0].state.getParent().isValid());
}

TEST_F (ModelClipTest, DeleteRegionTrimsAndSplitsTable)
{
    struct Case
    {
        const char* what;
        double from, to;
        // One text per remaining clip, in track order, written as start-end/offset in seconds.
        juce::StringArray expected;
    };
    // The clip covers 2 to 6 s with offset 0. Deleting 3 to 4 s leaves 2 to 3 s as it was and a
    // second part from 4 s, which lies 2 s into the source, hence its offset of 2. Deleting up to
    // 3 s moves both start and offset on by 1 s.
    const Case cases[] = {
        { "whole clip", 0.0, 10.0, {} },
        { "tail", 3.0, 10.0, { "2.000-3.000/0.000" } },
        { "head", 0.0, 3.0, { "3.000-6.000/1.000" } },
        { "middle", 3.0, 4.0, { "2.000-3.000/0.000", "4.000-6.000/2.000" } },
        { "elsewhere", 7.0, 8.0, { "2.000-6.000/0.000" } },
    };

    for (const auto& c : cases)
    {
        // Each case gets an Edit of its own, so no remains of the last one are counted. The track
        // has to be made again after it, since the old one belongs to the Edit just replaced.
        edit = makeEmptyEdit (engine);
        track = addTrack ("T");
        addWave ("r", 2.0, 4.0);
        // This range is built from two positions, a start and an end, whereas at() passes a start
        // and a length.
        track->deleteRegion (TimeRange (TimePosition::fromSeconds (c.from), TimePosition::fromSeconds (c.to)));

        // Three decimals hide rounding in the last digits and make a failing list readable at a
        // glance.
        juce::StringArray got;
        for (auto* clip : track->getClips())
        {
            auto p = clip->getPosition();
            got.add (juce::String (p.getStart().inSeconds(), 3) + "-" + juce::String (p.getEnd().inSeconds(), 3) + "/"
                     + juce::String (p.getOffset().inSeconds(), 3));
        }
        EXPECT_EQ (got, c.expected) << c.what;
    }
}

TEST_F (ModelClipTest, MidiNoteEditsUndoAndNotesStaySafeAfterRemoval)
{
    auto clip = track->insertMIDIClip ({ TimePosition(), TimeDuration::fromSeconds (2.0) });
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getName(), "MIDI Clip");
    auto& seq = clip->getSequence();
    auto* um = &edit->getUndoManager();
    newStep (*edit);

    // Held through a Ptr, because the note is read again after removeNote has taken it out of the
    // sequence.
    MidiNote::Ptr note (seq.addNote (64, BeatPosition::fromBeats (1.0), BeatDuration::fromBeats (0.5), 80, 0, um));
    ASSERT_NE (note, nullptr);
    newStep (*edit);
    // Three setters in one step: a single undo below must restore the pitch 64, the start at beat
    // 1.0 and the velocity 80 together.
    note->setNoteNumber (65, um);
    note->setStartAndLength (BeatPosition::fromBeats (1.5), BeatDuration::fromBeats (0.25), um);
    note->setVelocity (127, um);
    newStep (*edit);

    EXPECT_EQ (note->getNoteNumber(), 65);
    ASSERT_TRUE (um->undo());
    EXPECT_EQ (note->getNoteNumber(), 64);
    EXPECT_DOUBLE_EQ (note->getStartBeat().inBeats(), 1.0);
    EXPECT_EQ (note->getVelocity(), 80);
    ASSERT_TRUE (um->redo());
    EXPECT_DOUBLE_EQ (note->getLengthBeats().inBeats(), 0.25);
    newStep (*edit);

    seq.removeNote (*note, um);
    EXPECT_EQ (seq.getNumNotes(), 0);
    EXPECT_EQ (note->getNoteNumber(), 65); // the held note is still readable
    newStep (*edit);
    ASSERT_TRUE (um->undo());
    ASSERT_EQ (seq.getNumNotes(), 1);
    // Read through the sequence and not through the held note, as the undo has to bring the note
    // back into the list whichever object now stands for it.
    EXPECT_EQ (seq.getNotes().getObjectPointer (0)->getNoteNumber(), 65);

    // Out-of-range values are clamped.
    auto* wild = seq.addNote (300, BeatPosition::fromBeats (0.0), BeatDuration::fromBeats (-1.0), -5, 0, nullptr);
    // 300 comes down to 127, the velocity of -5 goes up to 0, and the length of -1 beat becomes 0.
    EXPECT_EQ (wild->getNoteNumber(), 127);
    EXPECT_EQ (wild->getVelocity(), 0);
    EXPECT_EQ (wild->getLengthBeats().inBeats(), 0.0);

    auto midi = seq.exportToPlaybackMidiSequence();
    // Two notes are left, the restored one and this one, and each gives a note-on and a note-off.
    // A note of no length and no velocity still counts for two.
    EXPECT_EQ (midi.getNumEvents(), 4);
}

// A note reads its values as a property's value reads, whatever the
// properties hold: missing, out of range, numbers as text (odd ones among them).
TEST (MidiNoteValues, ReadAsThePropertiesValuesRead)
{
    using P = std::vector<std::pair<juce::Identifier, juce::var>>;
    // Values appear as text beside numbers because a ValueTree read from XML holds its properties
    // as text. The empty case asks for the defaults: note 60, velocity 100, start and length 0.
    const P cases[] = {
        { { IDs::p, 61 }, { IDs::b, "0.15000000000000002" }, { IDs::l, "0.1" }, { IDs::v, 90 } },
        {},
        { { IDs::p, 300 }, { IDs::v, -4 }, { IDs::l, "-2" } },
        { { IDs::p, "62" }, { IDs::b, 2.5 }, { IDs::l, " 3" }, { IDs::v, 12.7 } },
        { { IDs::b, "+1.5" }, { IDs::l, "1e3" } },
        { { IDs::b, juce::String::fromUTF8 ("2\xc3\xa9") }, { IDs::l, juce::String::fromUTF8 ("\xc3\xa9 4") } },
        { { IDs::b, "nan" }, { IDs::l, "1e400" }, { IDs::c, 3 } },
    };
    // The value a beat should read as: a missing one is 0, and so is one that is not finite, such
    // as "nan" or "1e400".
    const auto number = [] (const juce::ValueTree& v, const juce::Identifier& name) {
        const auto d = readExactDouble (v.getProperty (name), 0.0);
        return std::isfinite (d) ? d : 0.0;
    };
    for (const auto& properties : cases)
    {
        juce::ValueTree state (IDs::NOTE);
        for (const auto& [name, value] : properties)
            state.setProperty (name, value, nullptr);
        const MidiNote note (state);
        // Adds the state's XML to any failure message, since the loop gives the cases no names.
        SCOPED_TRACE (state.toXmlString().toStdString());
        // The limit applies after conversion to int: 300 reads as 127 and the text "62" as 62. For
        // the velocity, 12.7 becomes 12 and -4 becomes 0.
        EXPECT_EQ (note.getNoteNumber(), juce::jlimit (0, 127, (int) state.getProperty (IDs::p, 60)));
        EXPECT_EQ (note.getVelocity(), juce::jlimit (0, 127, (int) state.getProperty (IDs::v, 100)));
        EXPECT_EQ (note.getStartBeat().inBeats(), number (state, IDs::b));
        // Only the length has a floor at 0, so "-2" reads as 0, while a start may be negative.
        EXPECT_EQ (note.getLengthBeats().inBeats(), std::max (0.0, number (state, IDs::l)));
    }
    // The loop compares the note with readExactDouble, so a mistake common to both would pass
    // there. This case expects a plain 2.0 instead.
    juce::ValueTree odd (IDs::NOTE);
    odd.setProperty (IDs::b, juce::String::fromUTF8 ("2\xc3\xa9"), nullptr);
    EXPECT_EQ (MidiNote (odd).getStartBeat().inBeats(), 2.0) << "the number at the start of a text that is not ASCII";
}

TEST_F (ModelClipTest, NotesOfALoadedClipFollowEveryChangeMadeBeforeTheyAreFirstAskedFor)
{
    auto clip = track->insertMIDIClip ({ TimePosition(), TimeDuration::fromSeconds (4.0) });
    // Pitches 60 to 63 start on beats 0 to 3 and last half a beat. The controller sits at beat
    // 0.5, exactly where the first note ends.
    for (int i = 0; i < 4; ++i)
        clip->getSequence().addNote (60 + i, BeatPosition::fromBeats (i), BeatDuration::fromBeats (0.5), 90, 0, nullptr);
    clip->getSequence().addControllerEvent (BeatPosition::fromBeats (0.5), 7, 100, nullptr);

    juce::String error;
    // Going through XML gives a second Edit whose notes come from the loader and not from the
    // addNote calls above.
    auto loaded = createEditFromXml (engine, edit->toXmlString(), error);
    ASSERT_NE (loaded, nullptr) << error;
    auto* loadedClip = dynamic_cast<MidiClip*> (getAllClips (*loaded).getFirst());
    ASSERT_NE (loadedClip, nullptr);
    auto& seq = loadedClip->getSequence();
    auto& um = loaded->getUndoManager();

    // Played before any note object exists: the same events as from the objects.
    const auto played = seq.exportToPlaybackMidiSequence();
    // Four notes with an on and an off each, plus one controller, make 9. At beat 0.5 the note-off
    // has to come before the controller.
    ASSERT_EQ (played.getNumEvents(), 9);
    EXPECT_EQ (played.getEventPointer (0)->message.getNoteNumber(), 60);
    EXPECT_TRUE (played.getEventPointer (1)->message.isNoteOff());
    EXPECT_TRUE (played.getEventPointer (2)->message.isController());

    // Changed through the state, with undo, before the notes are asked for
    // (loaded notes are kept packed: as elements first).
    ASSERT_TRUE (expandPackedEvents (seq.state));
    EXPECT_FALSE (um.canUndo()) << "making them elements is no edit";
    um.beginNewTransaction();
    // Takes out note 61 behind the sequence's back, by way of its tree. Each change gets its own
    // transaction so that they can be undone one at a time.
    seq.state.removeChild (seq.state.getChildWithProperty (IDs::p, 61), &um);
    um.beginNewTransaction();
    seq.state.getChildWithProperty (IDs::p, 62).setProperty (IDs::v, 10, &um);
    // Takes back just the velocity of 10 on note 62; the removal of 61 is an earlier transaction
    // and stays.
    ASSERT_TRUE (um.undo());
    um.beginNewTransaction();
    auto* added = seq.addNote (70, BeatPosition::fromBeats (3.5), BeatDuration::fromBeats (0.25), 50, 0, &um);
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->getNoteNumber(), 70);

    auto pitches = [&] {
        juce::Array<int> p;
        for (auto* n : seq.getNotes())
            p.add (n->getNoteNumber());
        return p;
    };
    // 61 is missing and 70 comes last, so the list reflects the removal made through the tree as
    // well as the call to addNote.
    EXPECT_EQ (pitches(), juce::Array<int> ({ 60, 62, 63, 70 }));
    // The object addNote returned must be the very one in the list, or a caller's changes would go
    // to a note that the sequence does not know.
    EXPECT_EQ (seq.getNotes().getObjectPointer (3), added);
    EXPECT_EQ (seq.getNotes().getObjectPointer (1)->getVelocity(), 90);
    EXPECT_EQ (seq.getControllerEvents().size(), 1);

    // Once made, the objects follow undo like any others.
    ASSERT_TRUE (um.undo());
    // The first undo takes out note 70, this one returns 61 to its old place between 60 and 62.
    // With four notes and the controller the export has 9 events again.
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (pitches(), juce::Array<int> ({ 60, 61, 62, 63 }));
    EXPECT_EQ (seq.exportToPlaybackMidiSequence().getNumEvents(), 9);
}

TEST_F (ModelClipTest, PlaybackMessagesAreTheSequenceInItsOrder)
{
    auto clip = track->insertMIDIClip ({ TimePosition(), TimeDuration::fromSeconds (4.0) });
    auto& seq = clip->getSequence();
    // Added out of order, with events that share a time: a note that ends
    // where the next starts, two notes at once, a controller on a note-on,
    // a note of no length and one of velocity 0.
    seq.addNote (64, BeatPosition::fromBeats (1.0), BeatDuration::fromBeats (1.0), 80, 0, nullptr);
    seq.addNote (60, BeatPosition::fromBeats (0.0), BeatDuration::fromBeats (1.0), 90, 0, nullptr);
    seq.addNote (67, BeatPosition::fromBeats (1.0), BeatDuration::fromBeats (0.5), 70, 0, nullptr);
    seq.addControllerEvent (BeatPosition::fromBeats (1.0), 7, 100, nullptr);
    seq.addNote (72, BeatPosition::fromBeats (2.5), BeatDuration::fromBeats (0.0), 60, 0, nullptr);
    seq.addNote (48, BeatPosition::fromBeats (0.5), BeatDuration::fromBeats (3.0), 0, 0, nullptr);
    seq.addControllerEvent (BeatPosition::fromBeats (0.0), 1, 5, nullptr);

    // The lowest and highest MIDI channels and one in between, to show that both exports pass the
    // channel on alike.
    for (int channel : { 1, 10, 16 })
    {
        const auto sequence = seq.exportToPlaybackMidiSequence (channel);
        const auto messages = seq.exportToPlaybackMessages (channel);
        ASSERT_EQ ((int) messages.size(), sequence.getNumEvents()) << channel;
        // Five notes give ten events and the two controllers one each. The notes without length or
        // velocity are not dropped.
        ASSERT_EQ (messages.size(), 12u);
        for (size_t i = 0; i < messages.size(); ++i)
        {
            const auto& expected = sequence.getEventPointer ((int) i)->message;
            // Compared without tolerance: both exports must reach exactly the same time, not
            // merely a close one.
            EXPECT_EQ (messages[i].getTimeStamp(), expected.getTimeStamp()) << channel << ", event " << i;
            EXPECT_EQ (messages[i].getDescription(), expected.getDescription()) << channel << ", event " << i;
        }
    }

    // Same-time events keep their order: note-ons, then note-offs, each as
    // the elements come, then controllers.
    const auto messages = seq.exportToPlaybackMessages();
    juce::StringArray atBeatOne;
    for (const auto& m : messages)
        if (m.getTimeStamp() == 1.0)
            atBeatOne.add (m.getDescription());
    juce::StringArray expected;
    // At beat 1 the messages follow the order in which their elements were added: 64 starts, 60,
    // added second, ends, 67 starts, and the controller comes last.
    for (const auto& m : { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 80), juce::MidiMessage::noteOff (1, 60),
                           juce::MidiMessage::noteOn (1, 67, (juce::uint8) 70), juce::MidiMessage::controllerEvent (1, 7, 100) })
        expected.add (m.getDescription());
    EXPECT_EQ (atBeatOne, expected);
}

TEST_F (ModelClipTest, MarkersGetTheLowestFreeNumber)
{
    auto& mm = edit->getMarkerManager();
    EXPECT_EQ (mm.getNextUniqueID (1), 1);
    auto m1 = mm.createMarker (mm.getNextUniqueID (1), TimePosition::fromSeconds (1.0), {});
    // The number is asked for again once marker 1 exists, which is why this one gets 2. Asking for
    // both numbers first would have given 1 twice.
    auto m2 = mm.createMarker (mm.getNextUniqueID (1), TimePosition::fromSeconds (2.0), TimeDuration::fromSeconds (1.0));
    ASSERT_NE (m2, nullptr);
    EXPECT_EQ (m2->getMarkerID(), 2);
    EXPECT_EQ (m2->getName(), "Marker 2");
    EXPECT_NE (edit->getMarkerTrack(), nullptr);

    m1->removeFromParent();
    // The number freed by the removal is given out again, although marker 2 still exists: the
    // search takes the lowest gap and not the highest number plus one.
    EXPECT_EQ (mm.getNextUniqueID (1), 1);
    EXPECT_EQ (mm.getMarkers().size(), 1);
    EXPECT_EQ (mm.getMarkerByID (2), m2.get());
    EXPECT_EQ (findClipForID (*edit, m2->itemID), m2.get());
}

TEST_F (ModelClipTest, RemovedClipsNeverDangle)
{
    auto clip = addWave ("d", 0, 1);
    newStep (*edit);
    clip->removeFromParent();
    // A removed clip that is still held answers with null for its track and parent, so a caller
    // can check for that instead of following an old pointer.
    EXPECT_TRUE (clip->isRemoved());
    EXPECT_EQ (clip->getClipTrack(), nullptr);
    EXPECT_EQ (clip->getParent(), nullptr);

    ASSERT_TRUE (edit->getUndoManager().undo());
    // The undo gives the track back to the very object the test held, so old references work
    // again.
    EXPECT_FALSE (clip->isRemoved());
    EXPECT_EQ (clip->getClipTrack(), track.get());

    // A clip held after its whole track object has gone has no track.
    Clip::Ptr held = clip;
    edit->deleteTrack (track.get());
    // The undo history still refers to the deleted track's state and could bring it back. Clearing
    // it and dropping the test's own pointer leaves the clip as the thing still held.
    edit->getUndoManager().clearUndoHistory();
    track = nullptr;
    EXPECT_TRUE (held->isRemoved());
    EXPECT_EQ (held->getClipTrack(), nullptr);

    // And ones held while their Edit closes: a clip on its own, a track with
    // its clip, and a clip removed before.
    auto t2 = addTrack ("t2");
    Clip::Ptr survivor = t2->insertWaveClip ("s", juce::File ("/s.wav"), at (0, 1));
    auto t3 = addTrack ("t3");
    Clip::Ptr onHeldTrack = t3->insertWaveClip ("h", juce::File ("/h.wav"), at (0, 1));
    Clip::Ptr removedBefore = t3->insertWaveClip ("r", juce::File ("/r.wav"), at (2, 1));
    removedBefore->removeFromParent();
    // Keeps the second track alive beyond its Edit, while nothing here holds on to the first.
    // Letting go of t2 and t3 before the reset leaves three clips and one track to outlive the
    // Edit.
    Track::Ptr heldTrack = t3;
    t2 = nullptr;
    t3 = nullptr;
    edit.reset();

    EXPECT_EQ (survivor->getParent(), nullptr);
    EXPECT_TRUE (survivor->isRemoved());
    EXPECT_TRUE (heldTrack->isRemoved());
    EXPECT_TRUE (onHeldTrack->isRemoved());
    // This clip counts as removed yet still knows its track, because that track is held as well.
    // The survivor's track is not, so its parent is null.
    EXPECT_EQ (onHeldTrack->getTrack(), heldTrack.get());

    // They still take changes (without undo), and their owners stay quiet.
    survivor->disabled = true;
    removedBefore->disabled = true;
    onHeldTrack->setName ("renamed");
    heldTrack->setName ("still here");
    // Adds a clip element straight to the tree of a track whose Edit is gone. Reacting to it must
    // not reach for the closed Edit, and getting past this line without a crash is the check.
    heldTrack->state.appendChild (juce::ValueTree (IDs::AUDIOCLIP), nullptr);
    EXPECT_TRUE (survivor->disabled.get());
    EXPECT_EQ (heldTrack->getName(), "still here");
}

} // namespace
} // namespace daw::test
