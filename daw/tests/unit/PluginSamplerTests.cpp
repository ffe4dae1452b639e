// The sampler: MIDI notes play its sounds at their pitch and level in a
// render, excerpts and open-ended sounds, its sounds kept by a session saved
// and loaded again, and its processing free of allocation.
#include "PlaybackTestSupport.h"
#include "PluginTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/model/MidiList.h"
#include "daw/plugins/SamplerPlugin.h"
#include "daw/render/Renderer.h"
#include "daw/rt/AllocationCounter.h"

using namespace daw;
using namespace daw::test;

namespace
{

// Members are built top to bottom and destroyed in reverse, and the order matters: editFile needs
// tmp, makeEdit needs env and editFile, and the Edit has to go before the engine it refers to.
struct SamplerFixture : ::testing::Test
{
    static constexpr double renderRate = 48000.0; // the files are at 44100: the sampler converts
    TempFolder tmp;
    PluginTestEngine env;
    juce::File editFile = tmp.file ("session.dravoedit");
    std::unique_ptr<Edit> edit = makeEdit (createEmptyEdit (env.engine));
    AudioTrack::Ptr track;
    SamplerPlugin* sampler = nullptr;

    // Fatal gtest assertions cannot be used in a constructor, so a failed cast leaves sampler null
    // here and the first test checks it. The local p ends with the constructor; sampler is a plain
    // pointer to an object the Edit's side keeps alive.
    SamplerFixture()
    {
        track = addTrack (*edit);
        auto p = getPluginList (*track).insertPlugin (SamplerPlugin::create(), 0);
        sampler = dynamic_cast<SamplerPlugin*> (p.get());
    }
    ~SamplerFixture() override
    {
        pumpMessagesFor (30); // renders free their Edit copies on this thread
    }

    // The lambda holds its own copy of editFile and answers where the session is stored, even
    // before it is written. A relative source such as Audio/tone.wav is looked up beside that
    // file.
    std::unique_ptr<Edit> makeEdit (juce::ValueTree state)
    {
        return std::make_unique<Edit> (Edit::Options { env.engine, std::move (state), {}, Edit::EditRole::forEditing, 30, [f = editFile] { return f; } });
    }

    /** One note of `seconds` at 120 bpm from 0.5 s. */
    void addNote (int note, int velocity, double seconds)
    {
        // The ASSERT below returns from this helper alone, so the calling test carries on after
        // its failure.
        auto clip = track->insertMIDIClip (TimeRange (TimePosition(), TimeDuration::fromSeconds (4.0)));
        ASSERT_NE (clip, nullptr);
        // A beat lasts 0.5 s at 120 bpm: beat 1 is 0.5 s into the render, and a note of 0.1 s is
        // 0.2 beats long.
        clip->getSequence().addNote (note, BeatPosition::fromBeats (1.0), BeatDuration::fromBeats (seconds * 2.0), velocity, 0,
                                     nullptr);
    }

    juce::AudioBuffer<float> render (Edit& e, double seconds, const juce::String& name = "out.wav")
    {
        return renderFromStart (e, tmp.file (name), renderRate, seconds);
    }
};

constexpr int at (double seconds) { return (int) (seconds * SamplerFixture::renderRate); }

// The note sounds from 0.5 to 1.0 s. Level and pitch are measured from 0.55 to 0.95 s, clear of
// its start and its release, and silence is checked on either side of it.
TEST_F (SamplerFixture, ANotePlaysTheSoundAtItsPitchAndLevel)
{
    ASSERT_NE (sampler, nullptr);
    // Two seconds are enough for the octave-up row, which reads the file twice as fast and uses 1
    // s of it in a 0.5 s note. The amplitude of 0.5 is the base of the expected levels.
    writeSine (tmp.file ("a440.wav"), 44100.0, 440.0, 2.0, 0.5f);

    struct Case
    {
        int note, velocity;
        float gainDb, pan;
        int minNote, maxNote;
        double hz;
        float left, right; // peak levels
    };
    const float minus6 = juce::Decibels::decibelsToGain (-6.0f);
    // The pitch follows 2 to the power of semitones / 12: note 62 is 7 below the key note 69, so
    // 440 becomes about 293.7 Hz. Velocity scales linearly: 64 / 127 of 0.5 is about 0.252.
    // Panning right lowers the left side and leaves the right at full level, so pan 0.5 gives 0.25
    // and 0.5.
    const Case cases[] = {
        { 69, 127, 0.0f, 0.0f, 0, 127, 440.0, 0.5f, 0.5f },                                  // the key note: the file as it is
        { 81, 127, 0.0f, 0.0f, 0, 127, 880.0, 0.5f, 0.5f },                                  // an octave up
        { 62, 127, 0.0f, 0.0f, 0, 127, 440.0 * std::pow (2.0, -7.0 / 12.0), 0.5f, 0.5f },    // a fifth down
        { 69, 64, 0.0f, 0.0f, 0, 127, 440.0, 0.5f * 64.0f / 127.0f, 0.5f * 64.0f / 127.0f }, // velocity
        { 69, 127, -6.0f, 0.0f, 0, 127, 440.0, 0.5f * minus6, 0.5f * minus6 },               // the sound's gain
        { 69, 127, 0.0f, -1.0f, 0, 127, 440.0, 0.5f, 0.0f },                                 // panned hard left
        { 69, 127, 0.0f, 0.5f, 0, 127, 440.0, 0.25f, 0.5f },                                 // half right: the fader's pan law
        { 69, 127, 0.0f, 0.0f, 70, 127, 0.0, 0.0f, 0.0f },                                   // outside the sound's notes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("note ") + juce::String (c.note) + " velocity " + juce::String (c.velocity) + " gain "
                      + juce::String (c.gainDb) + " pan " + juce::String (c.pan));
        // The rows share one sampler and track; a sound or clip left from the row before would add
        // to this one's level.
        while (sampler->getNumSounds() > 0)
            sampler->removeSound (0);
        // clips is a copy of the list made before the loop, so taking clips off the track does not
        // disturb the walk over them.
        for (auto clips = track->getClips(); auto* clip : clips)
            clip->removeFromParent();
        ASSERT_EQ (sampler->addSound (tmp.file ("a440.wav").getFullPathName(), {}, 0.0, 0.0, c.gainDb, 69, c.minNote, c.maxNote), "");
        // addSound takes no pan, so it is set here; the call sets the gain as well and has to
        // repeat it.
        sampler->setSoundGains (0, c.gainDb, c.pan);
        addNote (c.note, c.velocity, 0.5);

        auto out = render (*edit, 1.5);
        ASSERT_EQ (out.getNumChannels(), 2);
        EXPECT_EQ (out.getMagnitude (0, 0, at (0.5) - 1), 0.0f) << "nothing before the note";
        EXPECT_NEAR (out.getMagnitude (0, at (0.55), at (0.4)), c.left, 0.005f);
        EXPECT_NEAR (out.getMagnitude (1, at (0.55), at (0.4)), c.right, 0.005f);
        if (c.hz > 0.0)
        {
            EXPECT_NEAR (estimateFrequency (out.getReadPointer (c.left > 0.0f ? 0 : 1) + at (0.55), at (0.4), renderRate), c.hz, 0.5);
        }
        EXPECT_LT (out.getMagnitude (0, at (1.0 + SamplerPlugin::releaseSeconds) + 16, at (0.3)), 1.0e-6f)
            << "the note-off fades the sound out";
    }
}

TEST_F (SamplerFixture, TheExcerptAndOpenEndedSoundsDecideWhatPlays)
{
    // 0.5 s at 0.2 then 0.5 s at 0.6: each half is told by its level.
    writeWav (tmp.file ("steps.wav"), 44100.0, 1, 44100, [] (int, int n) { return n < 22050 ? 0.2f : 0.6f; });
    // Start 0.5 and length 0.25 select file time 0.5 to 0.75 s, where the samples are 0.6; a start
    // that was ignored would give 0.2. Key note 60 matches the note played, so the file runs at
    // its own speed.
    ASSERT_EQ (sampler->addSound (tmp.file ("steps.wav").getFullPathName(), "steps", 0.5, 0.25, 0.0f, 60), "");
    EXPECT_EQ (sampler->getSoundName (0), "steps");

    // A short note: the sound stops with it unless it is open-ended.
    addNote (60, 127, 0.1);
    auto closed = render (*edit, 1.5, "closed.wav");
    EXPECT_NEAR (closed.getSample (0, at (0.55)), 0.6f, 1e-4f) << "the excerpt starts in the second half";
    EXPECT_LT (closed.getMagnitude (0, at (0.6 + SamplerPlugin::releaseSeconds) + 16, at (0.5)), 1.0e-6f);

    // The note ends at 0.6 s and the excerpt at 0.75 s, so a sample at 0.7 s tells the two apart.
    sampler->setSoundOpenEnded (0, true);
    auto open = render (*edit, 1.5, "open.wav");
    EXPECT_NEAR (open.getSample (0, at (0.7)), 0.6f, 1e-4f) << "an open-ended sound outlasts its note";
    EXPECT_LT (open.getMagnitude (0, at (0.75) + 16, at (0.5)), 1.0e-6f) << "and ends with its excerpt (0.25 s)";

    // The whole file when the length is 0.
    sampler->setSoundExcerpt (0, 0.0, 0.0);
    // Still open-ended, the 1 s file plays from 0.5 to 1.5 s although the note lasts 0.1 s. Render
    // time 0.6 is file time 0.1 (level 0.2), and 1.2 is file time 0.7 (level 0.6). Rendering to
    // 1.6 s leaves room to measure the silence after it.
    auto whole = render (*edit, 1.6, "whole.wav");
    EXPECT_NEAR (whole.getSample (0, at (0.6)), 0.2f, 1e-4f);
    EXPECT_NEAR (whole.getSample (0, at (1.2)), 0.6f, 1e-4f);
    EXPECT_LT (whole.getMagnitude (0, at (1.5) + 16, at (0.05)), 1.0e-6f);
}

TEST_F (SamplerFixture, ItsSoundsAreSavedWithTheSessionAndPlayTheSameAfterLoading)
{
    auto audioDir = tmp.file ("Audio");
    audioDir.createDirectory();
    writeSine (audioDir.getChildFile ("tone.wav"), 44100.0, 330.0, 1.0, 0.4f, 2);
    writeSine (tmp.file ("other.wav"), 44100.0, 550.0, 1.0, 0.4f);
    // A source relative to the session's folder travels with the session.
    ASSERT_EQ (sampler->addSound ("Audio/tone.wav", "tone", 0.1, 0.6, -3.0f, 57, 40, 70), "");
    // Keys 71 to 90 do not overlap the first sound's 40 to 70, so note 57 plays the tone and
    // nothing of this one.
    ASSERT_EQ (sampler->addSound (tmp.file ("other.wav").getFullPathName(), "other", 0.0, 0.0, 0.0f, 72, 71, 90), "");
    sampler->setSoundGains (0, -3.0f, 0.25f);
    sampler->setSoundOpenEnded (1, true);
    addNote (57, 100, 0.4);
    auto before = render (*edit, 1.2, "before.wav");
    // Two silent renders would also match at the end, so the first must be heard.
    ASSERT_GT (before.getMagnitude (0, at (0.55), at (0.3)), 0.1f);

    ASSERT_TRUE (EditFileOperations (*edit).writeToFile (editFile));
    auto loaded = loadEditFromFile (env.engine, editFile);
    ASSERT_NE (loaded, nullptr);
    auto loadedTrack = getAudioTracks (*loaded).getFirst();
    ASSERT_NE (loadedTrack, nullptr);
    auto* again = getPluginList (*loadedTrack).findFirstPluginOfType<SamplerPlugin>();
    ASSERT_NE (again, nullptr);
    ASSERT_EQ (again->getNumSounds(), 2);

    struct Expected
    {
        const char* name;
        double start, length;
        float gainDb, pan;
        int key, low, high;
        bool openEnded;
    };
    // Rows are in the order the sounds were added, which saving has to keep. Pan 0.25 and the open
    // end come from the setters called after addSound, the rest from addSound itself.
    const Expected expected[] = { { "tone", 0.1, 0.6, -3.0f, 0.25f, 57, 40, 70, false },
                                  { "other", 0.0, 0.0, 0.0f, 0.0f, 72, 71, 90, true } };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        EXPECT_EQ (again->getSoundName (i), expected[i].name);
        EXPECT_DOUBLE_EQ (again->getSoundStartTime (i), expected[i].start);
        EXPECT_DOUBLE_EQ (again->getSoundLength (i), expected[i].length);
        EXPECT_FLOAT_EQ (again->getSoundGainDb (i), expected[i].gainDb);
        EXPECT_FLOAT_EQ (again->getSoundPan (i), expected[i].pan);
        EXPECT_EQ (again->getKeyNote (i), expected[i].key);
        EXPECT_EQ (again->getMinKey (i), expected[i].low);
        EXPECT_EQ (again->getMaxKey (i), expected[i].high);
        EXPECT_EQ (again->isSoundOpenEnded (i), expected[i].openEnded);
        EXPECT_TRUE (again->isSoundReadable (i));
    }
    EXPECT_EQ (again->getSoundFile (0), audioDir.getChildFile ("tone.wav"));

    auto after = render (*loaded, 1.2, "after.wav");
    ASSERT_EQ (after.getNumSamples(), before.getNumSamples());
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < after.getNumSamples(); ++n)
            largest = std::max (largest, std::abs (after.getSample (ch, n) - before.getSample (ch, n)));
    EXPECT_LT (largest, 1.0e-6f) << "the loaded session sounds the same";
}

TEST_F (SamplerFixture, AFileThatCannotBeReadIsNotAddedAndAMissingOneStaysSilentButKept)
{
    EXPECT_EQ (sampler->addSound (tmp.file ("nothing.wav").getFullPathName(), {}, 0, 0, 0.0f),
               "Could not find the audio file: " + tmp.file ("nothing.wav").getFullPathName());
    // The file exists and has an audio extension, so the refusal comes from its contents and gives
    // the second message.
    tmp.file ("text.wav").replaceWithText ("not audio");
    EXPECT_EQ (sampler->addSound (tmp.file ("text.wav").getFullPathName(), {}, 0, 0, 0.0f),
               "Could not read the audio file: " + tmp.file ("text.wav").getFullPathName());
    EXPECT_EQ (sampler->getNumSounds(), 0);

    // Adding is undoable like any edit.
    writeSine (tmp.file ("gone.wav"), 44100.0, 440.0, 1.0);
    // A new transaction keeps the undo below to the added sound; without it, undo could also take
    // back the fixture's track and plug-in.
    edit->getUndoManager().beginNewTransaction();
    ASSERT_EQ (sampler->addSound (tmp.file ("gone.wav").getFullPathName(), {}, 0, 0, 0.0f), "");
    EXPECT_EQ (sampler->getNumSounds(), 1);
    edit->getUndoManager().undo();
    EXPECT_EQ (sampler->getNumSounds(), 0);
    edit->getUndoManager().redo();
    ASSERT_EQ (sampler->getNumSounds(), 1);

    // Its file disappears before the session is opened again.
    ASSERT_TRUE (EditFileOperations (*edit).writeToFile (editFile));
    ASSERT_TRUE (tmp.file ("gone.wav").deleteFile());
    auto loaded = loadEditFromFile (env.engine, editFile);
    ASSERT_NE (loaded, nullptr);
    auto* again = getPluginList (*getAudioTracks (*loaded).getFirst()).findFirstPluginOfType<SamplerPlugin>();
    ASSERT_NE (again, nullptr);
    ASSERT_EQ (again->getNumSounds(), 1);
    EXPECT_FALSE (again->isSoundReadable (0));
    // No name was given when the sound was added; it was taken from the file's name without the
    // extension.
    EXPECT_EQ (again->getSoundName (0), "gone");
    juce::AudioBuffer<float> buf (2, 256);
    buf.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processBlock (*again, buf, &midi);
    EXPECT_EQ (buf.getMagnitude (0, 256), 0.0f);
    EXPECT_TRUE (loaded->toXmlString().contains ("gone.wav")) << "the sound is kept for when its file is back";
}

TEST_F (SamplerFixture, PlayingReportsProgressAndAllocatesNothing)
{
    writeSine (tmp.file ("a.wav"), 44100.0, 440.0, 1.0);
    ASSERT_EQ (sampler->addSound (tmp.file ("a.wav").getFullPathName(), {}, 0, 0, 0.0f), "");
    juce::AudioBuffer<float> buf (2, 512);
    juce::MidiBuffer midi;
    // Reserves room for the events first, so that addEvent in the counted loop does not grow the
    // buffer and count against the sampler.
    midi.ensureSize (256);
    buf.clear();
    processBlock (*sampler, buf, &midi, 0.0, true, 44100.0); // prepares
    EXPECT_FLOAT_EQ (sampler->getPlaybackProgress (0), -1.0f) << "nothing sounds";

    daw::testing::AllocationCounter::reset();
    {
        daw::testing::AllocationCounter::ScopedArm arm;
        // A note starts at sample 10 of blocks 0, 5, 10 and 15 and ends at sample 100 four blocks
        // later, so starting, sustaining and releasing are all counted. Notes run from 60 to 63.
        for (int i = 0; i < 20; ++i)
        {
            buf.clear();
            midi.clear();
            if (i % 5 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i / 5, 0.8f), 10);
            if (i % 5 == 4)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + i / 5), 100);
            // The context is filled in by hand because processBlock would initialise the sampler
            // again inside the counted part.
            PluginRenderContext rc;
            rc.destBuffer = &buf;
            rc.bufferNumSamples = 512;
            rc.bufferForMidiMessages = &midi;
            rc.isPlaying = true;
            sampler->applyToBufferWithAutomation (rc);
        }
    }
    EXPECT_EQ (daw::testing::AllocationCounter::count(), 0);

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    buf.clear();
    processBlock (*sampler, buf, &midi, 0.0, true, 44100.0);
    // Progress is a share of the sound's length: 512 / 44100 is about 0.0116 of a file lasting 1
    // s.
    EXPECT_NEAR (sampler->getPlaybackProgress (0), 512.0 / 44100.0, 1e-4) << "a second-long sound, 512 samples in";
    EXPECT_GT (buf.getMagnitude (0, 512), 0.3f);
}

} // namespace
