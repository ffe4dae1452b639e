// Offline renders through the Edit's plug-ins: fader, pan, automation, the
// master volume, and MIDI clips through a hosted VST3 instrument.
#include "PlaybackTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/model/MidiList.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"
#include "daw/render/Renderer.h"

#include <gtest/gtest.h>

using namespace daw;
using namespace daw::test;

namespace
{

// Builds an Edit in a temporary folder, renders it offline to a WAV file and checks single samples
// or peaks of the result against gains worked out by hand. A test adds tracks, sets their volume
// and pan plug-ins or a MIDI clip, then calls render(), which plays the Edit as it stands at that
// moment, so every setting has to come before it. Constant-level clips make the gain readable from
// one sample; the tone and MIDI tests compare whole stretches. The Edit is shared by all renders
// of one test and new for the next.
struct MixFixture : ::testing::Test
{
    // The WAV files are written and the mix is rendered at this one rate, so file frames and
    // output samples match one to one and no resampling blurs the comparisons.
    static constexpr double rate = 44100.0;
    TempFolder tmp;
    Engine engine { "RenderMixTest" };
    std::shared_ptr<PluginManager> plugins = std::make_shared<PluginManager>();
    // Declared last, so even without the explicit reset it would go before the engine it was built
    // from and the folder holding its clips' files.
    std::unique_ptr<Edit> edit;

    MixFixture()
    {
        // The manager is initialised and handed to the engine before the Edit is built from that
        // engine.
        plugins->initialise();
        engine.setPluginManager (plugins);
        edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
    }
    ~MixFixture() override
    {
        pumpMessagesFor (30); // renders free their Edit copies on this thread
        edit.reset();
    }

    AudioTrack::Ptr addTrackWithDc (float level, double seconds = 1.0)
    {
        // The last argument gives the track its default plug-ins, among them the volume plug-in
        // that the tests fetch.
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
        // The count is taken after the insertion, so each call in a test gets a file name of its
        // own and a second track does not overwrite the first one's audio.
        auto f = writeWav (tmp.file ("dc" + juce::String (getAudioTracks (*edit).size()) + ".wav"), rate, 1,
                           (int) (rate * seconds), [level] (int, int) { return level; });
        t->insertWaveClip ("dc", f, { TimeRange (TimePosition(), TimeDuration::fromSeconds (seconds)), {} });
        return t;
    }

    // A test that renders more than once passes a different name each time, so no render writes
    // over an earlier one's file.
    juce::AudioBuffer<float> render (double seconds, const juce::String& name = "mix.wav")
    {
        return renderFromStart (*edit, tmp.file (name), rate, seconds);
    }
};

TEST_F (MixFixture, FaderSetsTheTrackLevel)
{
    auto t = addTrackWithDc (0.5f);
    ASSERT_NE (getVolumePlugin (*t), nullptr);
    getVolumePlugin (*t)->setVolumeDb (-6.0f);
    auto out = render (0.5);
    const float g = juce::Decibels::decibelsToGain (-6.0f);
    // -6 dB is a gain of about 0.501, so 0.5 comes out near 0.2506. The clip is mono and must
    // reach both sides alike.
    EXPECT_NEAR (out.getSample (0, 10000), 0.5f * g, 1e-4);
    EXPECT_NEAR (out.getSample (1, 10000), 0.5f * g, 1e-4);
}

TEST_F (MixFixture, PanLowersTheOtherSideLinearly)
{
    struct Case
    {
        // The expected gains follow min(1, 1 - pan) on the left and min(1, 1 + pan) on the right:
        // at 0.5 the left falls to 0.5 while the right stays at 1, and the centre loses nothing.
        float pan, left, right;
    } cases[] = { { 0.0f, 1.0f, 1.0f }, { 0.5f, 0.5f, 1.0f }, { -0.5f, 1.0f, 0.5f }, { 1.0f, 0.0f, 1.0f }, { -1.0f, 1.0f, 0.0f } };
    auto t = addTrackWithDc (0.5f);
    for (auto c : cases)
    {
        SCOPED_TRACE (c.pan);
        getVolumePlugin (*t)->setPan (c.pan);
        auto out = render (0.3, "pan" + juce::String (c.pan) + ".wav");
        EXPECT_NEAR (out.getSample (0, 8000), 0.5f * c.left, 1e-4);
        EXPECT_NEAR (out.getSample (1, 8000), 0.5f * c.right, 1e-4);
    }
}

TEST_F (MixFixture, VolumeAutomationIsFollowedAsTheRenderGoes)
{
    auto t = addTrackWithDc (0.5f, 2.0);
    auto* vol = getVolumePlugin (*t);
    auto& curve = vol->volParam->getCurve();
    curve.addPoint (TimePosition::fromSeconds (0.0), unityFaderPosition, 0.0f);
    // This second point at unity holds the level up to 1 s, so the drop takes only 1 ms and both
    // checks lie half a second away from it. The clip lasts 2 s, so silence at 1.5 s comes from
    // the curve and not from the clip's end.
    curve.addPoint (TimePosition::fromSeconds (1.0), unityFaderPosition, 0.0f);
    curve.addPoint (TimePosition::fromSeconds (1.0 + 1.0e-3), 0.0f, 0.0f);
    auto out = render (2.0);
    EXPECT_NEAR (out.getSample (0, (int) (0.5 * rate)), 0.5f, 1e-4) << "unity before the drop";
    EXPECT_NEAR (out.getSample (0, (int) (1.5 * rate)), 0.0f, 1e-4) << "silent after it";
}

TEST_F (MixFixture, MasterVolumeScalesTheWholeMix)
{
    addTrackWithDc (0.25f);
    addTrackWithDc (0.25f);
    ASSERT_NE (getMasterVolumePlugin (*edit), nullptr);
    getMasterVolumePlugin (*edit)->setVolumeDb (-12.0f);
    auto out = render (0.3);
    // The two tracks add up to 0.5, and -12 dB (about 0.251) brings that to roughly 0.126.
    EXPECT_NEAR (out.getSample (0, 8000), 0.5f * juce::Decibels::decibelsToGain (-12.0f), 1e-4);
}

TEST_F (MixFixture, BypassedPluginLeavesTheSoundAlone)
{
    auto t = addTrackWithDc (0.5f);
    getVolumePlugin (*t)->setVolumeDb (-20.0f);
    getVolumePlugin (*t)->setEnabled (false);
    auto out = render (0.3);
    // Had the fader still acted, -20 dB would have left 0.05 here.
    EXPECT_NEAR (out.getSample (0, 8000), 0.5f, 1e-5);
}

// The mix is the float sum, track by track, of each clip's samples times its
// clip gain, its fader's gain and its side of the pan law, then the master's
// gain: checked over many blocks with clips that start late or skip into
// their files, so every read block of every file is covered.
TEST_F (MixFixture, MixIsTheFloatSumOfEveryTracksGains)
{
    struct Case
    {
        double hz;
        float clipDb, faderDb, pan;
        // The start counts samples on the timeline, the offset counts frames into the file. Starts
        // of 1000 and 30001 fall inside a block for any block size that is a multiple of 16.
        int startSample, offsetFrames;
    } cases[] = {
        { 220.0, 0.0f, 0.0f, 0.0f, 0, 0 },
        { 330.0, -3.0f, -6.0f, 0.4f, 0, 0 },
        { 440.0, 2.0f, -12.0f, -0.7f, 1000, 0 },
        { 550.0, -6.0f, 3.0f, 1.0f, 0, 2500 },
        { 97.0, 0.0f, -20.0f, -1.0f, 30001, 777 },
    };
    constexpr int fileFrames = (int) (2 * rate);
    // Even the largest offset stays within the file: 2500 + 66150 = 68650 of its 88200 frames.
    // Clips starting at 0 end before the render does, while the one starting at 30001 is still
    // playing when it stops.
    constexpr int clipFrames = (int) (1.5 * rate);
    constexpr int renderFrames = (int) (1.8 * rate);

    struct Expected
    {
        juce::AudioBuffer<float> source;
        float clipGain, left, right;
        int start, offset;
    };
    std::vector<Expected> tracks;
    for (const auto& c : cases)
    {
        auto file = writeWav (tmp.file ("tone" + juce::String (tracks.size()) + ".wav"), rate, 2, fileFrames, [&c] (int ch, int n) {
            const double phase = 2.0 * juce::MathConstants<double>::pi * c.hz * n / rate;
            // Sine on the left and cosine on the right, so swapped channels would show.
            return 0.25f * (float) (ch == 0 ? std::sin (phase) : std::cos (phase));
        });
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
        auto clip = t->insertWaveClip ("tone", file, { TimeRange (TimePosition::fromSeconds (c.startSample / rate), TimeDuration::fromSeconds (clipFrames / rate)), TimeDuration::fromSeconds (c.offsetFrames / rate) });
        ASSERT_NE (clip, nullptr);
        clip->setGainDB (c.clipDb);
        auto* vol = getVolumePlugin (*t);
        vol->setVolumeDb (c.faderDb);
        vol->setPan (c.pan);

        // The samples are read back from the file, so whatever rounding the file format brought is
        // in the expected mix too.
        Expected expected { readWav (file), juce::Decibels::decibelsToGain (c.clipDb, -100.0f), 0.0f, 0.0f, c.startSample, c.offsetFrames };
        getPanGains (vol->getPan(), expected.left, expected.right);
        // The gain is taken from the parameter's own fader position, not from faderDb, so rounding
        // in the conversion from decibels to position is the same on both sides of the comparison.
        const float fader = volumeFaderPositionToGain (vol->volParam->getCurrentValue());
        expected.left *= fader;
        expected.right *= fader;
        tracks.push_back (std::move (expected));
    }
    auto* master = getMasterVolumePlugin (*edit);
    ASSERT_NE (master, nullptr);
    master->setVolumeDb (-4.0f);
    float masterLeft, masterRight;
    getPanGains (master->getPan(), masterLeft, masterRight);
    masterLeft *= volumeFaderPositionToGain (master->volParam->getCurrentValue());
    masterRight *= volumeFaderPositionToGain (master->volParam->getCurrentValue());

    const auto out = render (renderFrames / rate);
    // The loops below index up to renderFrames - 1, so a shorter result has to stop the test here.
    ASSERT_GE (out.getNumSamples(), renderFrames);
    double largest = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < renderFrames; ++n)
        {
            // Added in float and in track order, since float rounding depends on the order of the
            // additions.
            float sum = 0.0f;
            // At n = 30001 the last track reads its file's frame 777, the first one its clip
            // plays.
            for (const auto& t : tracks)
                if (n >= t.start && n < t.start + clipFrames)
                    sum += t.source.getSample (ch, n - t.start + t.offset) * t.clipGain * (ch == 0 ? t.left : t.right);
            const float expected = sum * (ch == 0 ? masterLeft : masterRight);
            largest = std::max (largest, (double) std::abs (out.getSample (ch, n) - expected));
        }
    EXPECT_LT (largest, 1.0e-6) << "largest difference from the float sum";
    // Guards against a pass in which both the mix and the expectation are silent.
    EXPECT_GT (out.getMagnitude (0, 0, renderFrames), 0.1f);
}

#ifdef DAW_TEST_SYNTH_VST3
TEST_F (MixFixture, MidiClipPlaysThroughTheHostedInstrument)
{
    juce::OwnedArray<juce::PluginDescription> found;
    auto* vst3 = plugins->findFormat ("VST3");
    ASSERT_NE (vst3, nullptr);
    vst3->findAllTypesForFile (found, DAW_TEST_SYNTH_VST3);
    // found[0] is dereferenced below, so anything but exactly one instrument ends the test here.
    ASSERT_EQ (found.size(), 1) << DAW_TEST_SYNTH_VST3;

    auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
    auto synth = plugins->createNewPlugin (*edit, "vst", *found[0]);
    ASSERT_NE (synth, nullptr);
    // Index 0 puts the synth ahead of the track's default plug-ins, so its sound passes through
    // them.
    ASSERT_NE (getPluginList (*t).insertPlugin (synth, 0, nullptr), nullptr);

    // 120 bpm: A4 from beat 1 for two beats = 0.5 s .. 1.5 s.
    auto clip = t->insertMIDIClip (TimeRange (TimePosition(), TimeDuration::fromSeconds (2.0)));
    ASSERT_NE (clip, nullptr);
    clip->getSequence().addNote (69, BeatPosition::fromBeats (1.0), BeatDuration::fromBeats (2.0), 127, 0,
                                 &edit->getUndoManager());

    auto out = render (2.0);
    const float* l = out.getReadPointer (0);
    const int on = (int) (0.5 * rate), off = (int) (1.5 * rate);
    EXPECT_EQ (out.getMagnitude (0, 0, on - 1), 0.0f) << "nothing before the note";
    // Fails if the note comes in more than 10 samples late.
    EXPECT_GT (std::abs (l[on + 10]), 0.0f);
    // Leaves out 100 samples at each end of the note, so its onset and release do not disturb the
    // estimate.
    EXPECT_NEAR (estimateFrequency (l + on + 100, off - on - 200, rate), 440.0, 1.0);
    EXPECT_NEAR (out.getMagnitude (0, on + 100, 4410), 0.5f, 0.01f) << "velocity 127 x gain 0.5";
    // Allows 64 samples for the note to die away; the stretch checked ends at about 1.9 s, within
    // the render.
    EXPECT_LT (out.getMagnitude (0, off + 64, (int) (0.4 * rate)), 1e-4f) << "silent after the note ends";

    // The same clip looped: the loop repeats the note.
    clip->setLoopRangeBeats (BeatPosition::fromBeats (0.0), BeatDuration::fromBeats (2.0)); // 1 s of content
    auto looped = render (2.0, "looped.wav");
    EXPECT_GT (looped.getMagnitude (0, (int) (0.6 * rate), 4410), 0.4f);
    // Also shows that the note is cut at the loop's end and does not ring on to its full two
    // beats.
    EXPECT_LT (looped.getMagnitude (0, (int) (1.1 * rate), 4410), 1e-4f) << "the loop's second half-second (from beat 0) is empty";
    EXPECT_GT (looped.getMagnitude (0, (int) (1.6 * rate), 4410), 0.4f) << "second pass of the loop";
}
#endif

} // namespace
