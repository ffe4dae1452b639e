// Offline rendering of Edits: what lands in the file.
#include "PlaybackTestSupport.h"

#include <juce_graphics/juce_graphics.h>
#include "daw/model/Edit.h"
#include "daw/model/DisconnectedOutput.h"
#include "daw/engine/Engine.h"
#include "daw/playback/FadeCurve.h"
#include "daw/playback/RenderGraph.h"
#include <juce_audio_processors/juce_audio_processors.h> // the plug-in cache names juce::PluginDescription
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"
#include "daw/render/RenderFileWriter.h"
#include "daw/render/Renderer.h"

#include <gtest/gtest.h>

using namespace daw;
using namespace daw::test;

namespace
{

// The tests build a small Edit, render it offline to a WAV in a temporary folder and compare the
// samples read back with values worked out from the sources. The members are destroyed in reverse
// order, so the Edit goes before the engine it was made with, and the folder goes last. Sources
// are mostly constants, whose level shows gain and mixing, or ramps, where source frame n has the
// value n / 100000 and a sample therefore tells which frame was played. A second suite at the end
// drives the file writer directly, without an Edit.
struct RenderFixture : ::testing::Test
{
    static constexpr double rate = 44100.0;
    TempFolder tmp;
    Engine engine { "RenderTest" };
    std::unique_ptr<Edit> edit = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });

    // Lets the renders free their Edit copies: a render's clean-up is posted
    // before its wait ends, so what is pending once the renders are waited
    // for is all there is.
    ~RenderFixture() override
    {
        // The call returns false once no message is pending, which ends the loop. A destructor's
        // body runs before the members are destroyed, so these messages still find the engine and
        // the Edit alive.
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    // The last argument is false here; the test that works with the tracks' volume plug-ins
    // inserts its tracks with true instead.
    AudioTrack::Ptr addTrack() { return edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, false); }

    // All times are in seconds. The offset is how far into the source the clip begins, so start
    // 0.5 with offset 0.1 plays the source's 0.1 s point at 0.5 s of the timeline.
    WaveAudioClip::Ptr addClip (AudioTrack& t, const juce::File& f, double start, double length, double offset = 0.0)
    {
        ClipPosition pos { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length)),
                           TimeDuration::fromSeconds (offset) };
        return t.insertWaveClip (f.getFileNameWithoutExtension(), f, pos);
    }

    // Renders on the caller's time and returns when the result is known. A test that renders more
    // than once passes different names to keep its files apart. The default of 32 bits gives a
    // float file, so samples come back without rounding to integer steps and levels above 1.0
    // survive. The range is passed on unchecked, which lets a test hand in an empty or backwards
    // one.
    RenderResult render (double from, double to, const juce::String& name = "out.wav", int bits = 32,
                         std::vector<EditItemID> only = {}, double sampleRate = rate)
    {
        Renderer::Parameters p (*edit);
        p.destFile = tmp.file (name);
        p.time = TimeRange (TimePosition::fromSeconds (from), TimePosition::fromSeconds (to));
        p.bitDepth = bits;
        p.sampleRateForAudio = sampleRate;
        // An empty list stands for the whole mix, not for no tracks.
        p.tracksToDo = std::move (only);
        return EditRenderer::renderBlocking (p);
    }
};

TEST_F (RenderFixture, ClipPositionOffsetAndGainLandOnTheRightSamples)
{
    auto t = addTrack();
    // At 44100 Hz the clip covers output samples 22050 to 33074 (0.25 s is 11025 samples) and
    // begins at source frame 4410. The gain of -6.0206 dB is a factor of 0.5, so the first sample
    // is 0.5 * 4410 / 100000 = 0.02205.
    auto clip = addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, 44100), 0.5, 0.25, 0.1);
    clip->setGainDB (-6.0206f);

    auto r = render (0.0, 1.0);
    ASSERT_TRUE (r.succeeded) << r.error;
    double fileRate = 0;
    auto out = readWav (r.file, &fileRate);
    ASSERT_EQ (out.getNumSamples(), 44100);
    EXPECT_EQ (fileRate, rate);
    EXPECT_EQ (out.getSample (0, 22049), 0.0f);
    // The first two samples, one in the middle and the last one of the clip. Together with the
    // zeros checked just before and just after, an error of one sample at either edge shows.
    for (int i : { 0, 1, 5000, 11024 })
    {
        EXPECT_NEAR (out.getSample (0, 22050 + i), 0.5f * (4410 + i) / 100000.0f, 1e-6) << i;
        EXPECT_NEAR (out.getSample (1, 22050 + i), out.getSample (0, 22050 + i), 1e-7);
    }
    EXPECT_EQ (out.getSample (0, 22050 + 11025), 0.0f);
}

TEST_F (RenderFixture, RenderCoversExactlyTheRangeStartingAtItsStart)
{
    // The file's sample 0 is the start of the range, not of the Edit: 1.0 s is source frame 44100,
    // so the file starts at 0.441 and its last sample, 22049, holds frame 66149.
    auto t = addTrack();
    addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, 88200), 0.0, 2.0);
    auto r = render (1.0, 1.5);
    ASSERT_TRUE (r.succeeded) << r.error;
    auto out = readWav (r.file);
    ASSERT_EQ (out.getNumSamples(), 22050);
    EXPECT_NEAR (out.getSample (0, 0), 44100 / 100000.0f, 1e-6);
    EXPECT_NEAR (out.getSample (0, 22049), (44100 + 22049) / 100000.0f, 1e-6);
}

TEST_F (RenderFixture, FadesOfEachTypeShapeTheClip)
{
    // A constant 1.0 makes the output equal to the fade's gain at that sample.
    auto dc = writeWav (tmp.file ("dc.wav"), rate, 1, 44100, [] (int, int) { return 1.0f; });
    for (auto type : { AudioFadeCurve::linear, AudioFadeCurve::convex, AudioFadeCurve::concave, AudioFadeCurve::sCurve })
    {
        SCOPED_TRACE ((int) type);
        auto e = std::make_unique<Edit> (Edit::Options { engine, createEmptyEdit (engine), {} });
        // The helpers work on the fixture's member, so the new Edit is swapped into it. The
        // previous one stays in e until the end of this pass, and each curve is rendered from an
        // Edit with one track and one clip.
        std::swap (edit, e);
        auto t = addTrack();
        auto clip = addClip (*t, dc, 0.0, 1.0);
        clip->setFadeIn (TimeDuration::fromSeconds (0.25));
        clip->setFadeOut (TimeDuration::fromSeconds (0.5));
        clip->setFadeInType (type);
        clip->setFadeOutType (type);
        auto r = render (0.0, 1.0, "fade" + juce::String ((int) type) + ".wav");
        ASSERT_TRUE (r.succeeded) << r.error;
        auto out = readWav (r.file);
        // The fade-in lasts 0.25 s, or 11025 samples. Sample 5512 is at 5512 / 44100 / 0.25, just
        // under 0.5 of the way through, and 11000 lies shortly before the end.
        for (int i : { 0, 2000, 5512, 11000 })
            EXPECT_NEAR (out.getSample (0, i), fadeCurveGain ((int) type, i / rate / 0.25), 1e-5) << i;
        // Sample 15000 lies between the end of the fade-in at 11025 and the start of the fade-out
        // at 22050, where the gain is 1.
        EXPECT_NEAR (out.getSample (0, 15000), 1.0f, 1e-6);
        // The fade-out uses the same curve measured by the time left: sample 22050 has 0.5 s left
        // and gives position 1, while 44099 is one sample from the end and gives almost 0.
        for (int i : { 22050, 30000, 44099 })
            EXPECT_NEAR (out.getSample (0, i), fadeCurveGain ((int) type, (1.0 - i / rate) / 0.5), 1e-5) << i;
    }
}

TEST_F (RenderFixture, OverlappingClipsOfOneTrackAddUpAsEachWouldAlone)
{
    // Each of these clips goes through the track's block before its gain (a
    // fade, another rate): they share it, one after another, and none may
    // meet what another left there.
    const auto level = [this] (const char* name, double fileRate, float value) {
        // One second of a constant in both channels; the frame count follows the file's own rate.
        return writeWav (tmp.file (name), fileRate, 2, (int) fileRate, [value] (int, int) { return value; });
    };
    auto t = addTrack();
    auto a = addClip (*t, level ("a.wav", rate, 0.5f), 0.0, 0.6);
    a->setFadeOut (TimeDuration::fromSeconds (0.3));
    a->setFadeOutType (AudioFadeCurve::linear);
    auto b = addClip (*t, level ("b.wav", rate, 0.25f), 0.3, 0.7);
    b->setFadeIn (TimeDuration::fromSeconds (0.3));
    b->setFadeInType (AudioFadeCurve::sCurve);
    // This clip's file has half the render's rate, so it has to be resampled. It lies wholly
    // inside the stretch from 0.3 to 0.6 s where the other two cross, so all three sound together
    // from 0.4 to 0.5 s.
    addClip (*t, level ("c.wav", rate / 2, 0.125f), 0.4, 0.1);

    auto r = render (0.0, 1.0);
    ASSERT_TRUE (r.succeeded) << r.error;
    auto out = readWav (r.file);
    ASSERT_EQ (out.getNumSamples(), 44100);
    // The edges fall at samples 13230, 17640, 22050 and 26460. The indices lie close to them, on
    // both sides at 13230, 22050 and 26460, so a clip that starts or stops late, or leaves
    // something behind, changes a checked sample.
    for (int i : { 0, 13000, 13300, 15000, 17700, 20000, 22000, 22100, 26400, 26500, 40000 })
    {
        const double s = i / rate;
        // The expected mix is the plain sum of the clips. At sample 13000 just the first sounds,
        // at full gain, giving 0.5; at 26500 the first and third have ended and the second's fade
        // is over, giving 0.25.
        double expected = 0.0;
        if (s < 0.6)
            expected += 0.5 * (s > 0.3 ? fadeCurveGain ((int) AudioFadeCurve::linear, (0.6 - s) / 0.3) : 1.0);
        if (s >= 0.3)
            expected += 0.25 * (s < 0.6 ? fadeCurveGain ((int) AudioFadeCurve::sCurve, (s - 0.3) / 0.3) : 1.0);
        if (s >= 0.4 && s < 0.5)
            expected += 0.125;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (out.getSample (ch, i), expected, 1e-4) << i << " " << ch;
    }
}

TEST_F (RenderFixture, LoopedClipRepeatsItsSourceRange)
{
    auto t = addTrack();
    auto clip = addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, 44100), 0.0, 1.0);
    // The loop is 0.1 s from 0.5 s on, which is the 4410 source frames 22050 to 26459. The clip
    // itself stays 1 s long, so it has to repeat them.
    clip->setLoopRange (TimeRange (TimePosition::fromSeconds (0.5), TimeDuration::fromSeconds (0.1)));
    auto r = render (0.0, 0.5);
    ASSERT_TRUE (r.succeeded) << r.error;
    auto out = readWav (r.file);
    // Turns a ramp sample back into its source frame number; rounding takes up the small float
    // error.
    auto frameAt = [&] (int i) { return (int) std::lround (out.getSample (0, i) * 100000.0f); };
    EXPECT_EQ (frameAt (0), 22050);
    EXPECT_EQ (frameAt (4409), 22050 + 4409);
    // Output sample 4410 is the first of the second pass and must be back at frame 22050, not at
    // 26460.
    EXPECT_EQ (frameAt (4410), 22050);
    EXPECT_EQ (frameAt (3 * 4410 + 7), 22050 + 7);
}

TEST_F (RenderFixture, BitDepthsAreWrittenAsAsked)
{
    auto t = addTrack();
    addClip (*t, writeSine (tmp.file ("sine.wav"), rate, 440.0, 1.0, 0.5f), 0.0, 1.0);
    struct Case
    {
        int bits;
        bool isFloat;
        // The 16-bit tolerance is about two steps of 1 / 32768, the 24-bit one a few steps of that
        // format. Float has no steps of its own to allow for, which leaves the small margin added
        // at the comparison.
        float tolerance;
    } cases[] = { { 16, false, 1.0f / 16000.0f }, { 24, false, 1.0e-6f }, { 32, true, 0.0f } };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.bits);
        auto r = render (0.0, 0.5, "bits" + juce::String (c.bits) + ".wav", c.bits);
        ASSERT_TRUE (r.succeeded) << r.error;
        int bits = 0;
        bool isFloat = false;
        auto out = readWav (r.file, nullptr, &bits, &isFloat);
        EXPECT_EQ (bits, c.bits);
        EXPECT_EQ (isFloat, c.isFloat);
        for (int i : { 10, 100, 1234 })
            EXPECT_NEAR (out.getSample (0, i), 0.5f * std::sin (2.0 * std::numbers::pi * 440.0 * i / rate), c.tolerance + 1e-7f);
    }
    // A depth the renderer does not support must fail without leaving a file behind, rather than
    // fall back to another depth.
    auto r = render (0.0, 0.5, "bits8.wav", 8);
    EXPECT_FALSE (r.succeeded);
    EXPECT_FALSE (tmp.file ("bits8.wav").exists());
}

TEST_F (RenderFixture, MissingAudioFileFailsClearlyAndLeavesTheEditAlone)
{
    auto t = addTrack();
    auto f = writeRamp (tmp.file ("gone.wav"), rate, 44100);
    addClip (*t, f, 0.0, 1.0);
    // The file goes after the clip was inserted, so the Edit still refers to it and the render is
    // what finds it missing.
    f.deleteFile();
    // The whole Edit as text, taken before the render, so a change made anywhere in it by the
    // failing render would show in the comparison below.
    const auto before = edit->toXmlString();

    auto r = render (0.0, 1.0, "mix.wav");
    EXPECT_FALSE (r.succeeded);
    EXPECT_TRUE (r.error.contains ("Audio file not found")) << r.error;
    EXPECT_TRUE (r.error.contains (f.getFullPathName())) << r.error;
    EXPECT_FALSE (tmp.file ("mix.wav").exists());
    // A failure must not leave a half-written file under a temporary name either.
    EXPECT_EQ (tmp.dir.findChildFiles (juce::File::findFiles, false, "*.partial").size(), 0);
    EXPECT_EQ (edit->toXmlString(), before);
    EXPECT_EQ (getAudioTracks (*edit).getFirst()->getClips().size(), 1);
}

// Enough clips that the render opens their files on several threads: each
// lands where it lies, 16-bit and float files alike, and a missing one is
// named as it is when the files are opened one by one.
TEST_F (RenderFixture, ManyClipsOpenedTogetherEachLandWhereItLiesAndAMissingOneIsNamed)
{
    // Clips are 0.2 s long and start 10 ms apart, so up to 8820 / 441 = 20 of them overlap. The
    // last starts at 23 * 441 = 10143 and ends at 18963, inside the 22050 samples rendered. The
    // sums go well above 1.0, which the float output keeps.
    constexpr int clips = 24, apart = 441, frames = 8820;
    // The tracks' own faders.
    auto manager = std::make_shared<PluginManager> (juce::File());
    manager->initialise();
    // The manager is in place before the tracks are inserted below, since the loop goes on to use
    // their volume plug-ins.
    engine.setPluginManager (manager);
    juce::Array<juce::File> files;
    for (int k = 0; k < clips; ++k)
    {
        const float value = (float) (k + 1) / 64.0f; // exact in 16 bits, and every sum of them exact
        // Even clips are 16-bit files and odd ones float, so neighbours in the mix come from
        // different formats.
        const auto f = writeWav (
            tmp.file ("clip" + juce::String (k) + ".wav"), rate, 1, frames,
            [value] (int, int) { return value; }, k % 2 == 0 ? 16 : 32);
        auto t = edit->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*edit), nullptr, true);
        // Every third track 6 dB down: a clip on the wrong track would move the mix.
        if (k % 3 == 0)
            getVolumePlugin (*t)->setVolumeDb (-6.0f);
        addClip (*t, f, (double) (k * apart) / rate, (double) frames / rate);
        files.add (f);
    }

    auto r = render (0.0, 0.5, "many.wav");
    ASSERT_TRUE (r.succeeded) << r.error;
    const auto out = readWav (r.file);
    const double down = juce::Decibels::decibelsToGain (-6.0);
    // A step of 37 shares no factor with the 441 between clip starts, so the checks fall at
    // changing distances from the edges.
    for (int n = 0; n < out.getNumSamples(); n += 37)
    {
        // At sample 444, for instance, clips 0 and 1 sound: 1/64 at -6 dB (a factor of about
        // 0.501) plus 2/64 gives about 0.0391.
        double expected = 0.0;
        for (int k = 0; k < clips; ++k)
            if (n >= k * apart && n < k * apart + frames)
                expected += (k + 1) / 64.0 * (k % 3 == 0 ? down : 1.0);
        ASSERT_NEAR (out.getSample (0, n), expected, 1.0e-5) << "sample " << n;
        ASSERT_NEAR (out.getSample (1, n), expected, 1.0e-5) << "sample " << n;
    }

    // One file from the middle goes while its neighbours stay. The error must name this one
    // directly after the message text, and must not list the file before it as missing.
    files[13].deleteFile();
    r = render (0.0, 0.5, "missing.wav");
    EXPECT_FALSE (r.succeeded);
    EXPECT_TRUE (r.error.contains ("Audio file not found: " + files[13].getFullPathName())) << r.error;
    EXPECT_FALSE (r.error.contains (files[12].getFullPathName() + ";")) << r.error;
    EXPECT_FALSE (tmp.file ("missing.wav").exists());
}

TEST_F (RenderFixture, RefusesWhatCannotBeRendered)
{
    auto t = addTrack();
    addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, 44100), 0.0, 1.0);
    EXPECT_TRUE (render (0.5, 0.5).error.contains ("empty"));
    EXPECT_TRUE (render (1.0, 0.2).error.contains ("empty")) << "a backwards range is empty, not negative";

    // Filled in by hand because the fixture's helper puts its output straight into the temporary
    // folder, which exists. The missing parent folder must be reported as an error.
    Renderer::Parameters p (*edit);
    p.destFile = tmp.file ("no-such-folder").getChildFile ("x.wav");
    p.time = TimeRange (TimePosition(), TimePosition::fromSeconds (0.1));
    auto r = EditRenderer::renderBlocking (p);
    EXPECT_FALSE (r.succeeded);
    EXPECT_TRUE (r.error.contains ("folder")) << r.error;
}

TEST_F (RenderFixture, ZeroSampleRateRendersAt44100)
{
    auto t = addTrack();
    addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, 44100), 0.0, 1.0);
    // The final 0.0 is the sample rate. The render takes 44100 Hz in its place, so half a second
    // gives 22050 samples.
    auto r = render (0.0, 0.5, "z.wav", 32, {}, 0.0);
    ASSERT_TRUE (r.succeeded) << r.error;
    double fileRate = 0;
    auto out = readWav (r.file, &fileRate);
    EXPECT_EQ (fileRate, 44100.0);
    EXPECT_EQ (out.getNumSamples(), 22050);
}

TEST_F (RenderFixture, ChosenMutedAndSoloedTracks)
{
    auto a = addTrack();
    auto b = addTrack();
    // With 0.25 and 0.5 the four possible mixes of the two tracks have different levels, so one
    // sample tells which tracks were heard.
    addClip (*a, writeWav (tmp.file ("a.wav"), rate, 1, 4410, [] (int, int) { return 0.25f; }), 0.0, 0.1);
    addClip (*b, writeWav (tmp.file ("b.wav"), rate, 1, 4410, [] (int, int) { return 0.5f; }), 0.0, 0.1);

    auto level = [&] (RenderResult r) {
        // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // lambda that returns one.
        EXPECT_TRUE (r.succeeded) << r.error;
        return readWav (r.file).getSample (0, 100);
    };
    EXPECT_FLOAT_EQ (level (render (0, 0.1, "all.wav")), 0.75f);
    EXPECT_FLOAT_EQ (level (render (0, 0.1, "only-b.wav", 32, { b->itemID })), 0.5f);
    a->setMute (true);
    EXPECT_FLOAT_EQ (level (render (0, 0.1, "muted.wav")), 0.5f);
    // The mute is cleared first, so that the solo alone decides the next result.
    a->setMute (false);
    a->setSolo (true);
    EXPECT_FLOAT_EQ (level (render (0, 0.1, "solo.wav")), 0.25f);
}

TEST_F (RenderFixture, TrackToTrackRoutingSumsAndALoopIsRefused)
{
    auto a = addTrack();
    auto bus = addTrack();
    auto c = addTrack();
    addClip (*a, writeWav (tmp.file ("a.wav"), rate, 1, 4410, [] (int, int) { return 0.25f; }), 0.0, 0.1);
    addClip (*c, writeWav (tmp.file ("c.wav"), rate, 1, 4410, [] (int, int) { return 0.5f; }), 0.0, 0.1);
    // The bus has no clip of its own, so what it sends out is just the sum of the two tracks
    // feeding it.
    ASSERT_TRUE (a->getOutput().setOutputToTrack (bus.get()));
    ASSERT_TRUE (c->getOutput().setOutputToTrack (bus.get()));
    EXPECT_FALSE (bus->getOutput().setOutputToTrack (a.get())) << "the model refuses a loop";

    auto r = render (0, 0.1);
    ASSERT_TRUE (r.succeeded) << r.error;
    EXPECT_FLOAT_EQ (readWav (r.file).getSample (0, 10), 0.75f);
    bus->setMute (true);
    r = render (0, 0.1, "bus-muted.wav");
    EXPECT_FLOAT_EQ (readWav (r.file).getSample (0, 10), 0.0f) << "what feeds a muted bus is not heard";
    // The mute has to be undone here, because the graph built below reads the same Edit and would
    // otherwise be silent.
    bus->setMute (false);

    // A loop written into the file itself (not through the model's check):
    // the graph cuts it and plays every source once.
    auto out = bus->state.getChildWithName ("OUTPUT");
    // getChildWithName gives an invalid tree if there is no such child. A ValueTree refers to
    // shared data, so after appending it the property set below lands in the track's own state.
    if (! out.isValid())
    {
        out = juce::ValueTree ("OUTPUT");
        bus->state.appendChild (out, nullptr);
    }
    // The first track already feeds the bus, so sending the bus back to it closes the circle. The
    // third track feeds the bus from outside it.
    out.setProperty ("dev", "track:" + a->itemID.toString(), nullptr);
    GraphBuildOptions o;
    auto g = RenderGraph::build (*edit, o);
    // The loop is reported once, not once for each track on it, and the build still returns a
    // graph that can be played.
    ASSERT_EQ (g->getProblems().size(), 1);
    EXPECT_TRUE (g->getProblems()[0].contains ("Routing loop")) << g->getProblems()[0];
    juce::AudioBuffer<float> buf (2, 512);
    // Runs the graph directly for one block from sample 0. The level of 0.25 + 0.5 shows that
    // neither source is lost or doubled where the loop is cut.
    g->process (0, true, true, buf, 0, 512);
    EXPECT_FLOAT_EQ (buf.getSample (0, 10), 0.75f);
}

TEST_F (RenderFixture, ADisconnectedTrackIsHeardNowhereAndTakesWhatFeedsItAlong)
{
    auto a = addTrack();
    auto bus = addTrack();
    auto c = addTrack();
    // The levels 0.25, 0.125 and 0.5 give a different sum for each combination of tracks: 0.875 is
    // all three, and 0.375 is the first track with the bus.
    addClip (*a, writeWav (tmp.file ("a.wav"), rate, 1, 4410, [] (int, int) { return 0.25f; }), 0.0, 0.1);
    addClip (*bus, writeWav (tmp.file ("bus.wav"), rate, 1, 4410, [] (int, int) { return 0.125f; }), 0.0, 0.1);
    addClip (*c, writeWav (tmp.file ("c.wav"), rate, 1, 4410, [] (int, int) { return 0.5f; }), 0.0, 0.1);
    ASSERT_TRUE (a->getOutput().setOutputToTrack (bus.get()));

    const auto level = [&] (const char* name) {
        auto r = render (0, 0.1, name);
        EXPECT_TRUE (r.succeeded) << r.error;
        return readWav (r.file).getSample (0, 100);
    };
    EXPECT_FLOAT_EQ (level ("connected.wav"), 0.875f);
    disconnectOutput (*bus);
    EXPECT_FLOAT_EQ (level ("bus-off.wav"), 0.5f) << "the bus and what it takes in are heard nowhere";
    disconnectOutput (*c);
    EXPECT_FLOAT_EQ (level ("all-off.wav"), 0.0f);
    bus->setSolo (true);
    EXPECT_FLOAT_EQ (level ("solo-off.wav"), 0.0f) << "a soloed track without an output stays silent";
    bus->setSolo (false);
    // Reconnecting the bus brings back its own clip and the track feeding it, 0.125 + 0.25. The
    // third track is still disconnected and adds nothing.
    bus->getOutput().setOutputToDefaultDevice();
    EXPECT_FLOAT_EQ (level ("bus-on.wav"), 0.375f);
}

TEST_F (RenderFixture, TempoFollowingClipSpeedsUpWithTheTempo)
{
    auto t = addTrack();
    auto clip = addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, 88200), 0.0, 2.0);
    clip->setAutoTempo (true);
    clip->setAutoPitch (false); // varispeed: the ramp shows the exact source position
    EXPECT_DOUBLE_EQ (clip->getAutoTempoBpm(), 120.0);
    // The clip's 2 s at 120 bpm are 4 beats, which last 1 s at 240 bpm. The tempo changes after
    // the clip was set to follow it, so the clip shrinks and plays its source at double speed.
    edit->getTempoSequence().getTempoAt (TimePosition()).setBpm (240.0);
    EXPECT_NEAR (clip->getPosition().getLength().inSeconds(), 1.0, 1e-9) << "the clip keeps its beats";

    auto r = render (0.0, 1.0);
    ASSERT_TRUE (r.succeeded) << r.error;
    auto out = readWav (r.file);
    // Output sample i must hold source frame 2 * i, so 10000 gives 0.2. The tolerance of 2e-5 is
    // two frames of the ramp.
    for (int i : { 100, 10000, 22050, 44000 })
        EXPECT_NEAR (out.getSample (0, i), 2 * i / 100000.0f, 2e-5) << "source frame " << 2 * i;
}

TEST_F (RenderFixture, RenderingTwiceFromTheSameEditGivesTheSameSamples)
{
    auto t = addTrack();
    // The source is at 48000 Hz and the render at 44100 Hz, so the comparison covers the
    // resampling too.
    addClip (*t, writeSine (tmp.file ("s.wav"), 48000.0, 300.0, 1.0), 0.0, 1.0);
    auto r1 = render (0.0, 1.0, "one.wav");
    auto r2 = render (0.0, 1.0, "two.wav");
    ASSERT_TRUE (r1.succeeded && r2.succeeded);
    auto a = readWav (r1.file), b = readWav (r2.file);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    // Exact equality is meant here: anything carried over from the first render into the second
    // would show as a difference, however small.
    for (int i = 0; i < a.getNumSamples(); i += 97)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));
    // Equal files could both be wrong. If the source's rate were ignored, the tone would come out
    // near 300 * 44100 / 48000 = 275.6 Hz.
    EXPECT_NEAR (estimateFrequency (a.getReadPointer (0), a.getNumSamples(), rate), 300.0, 0.5);
}

TEST_F (RenderFixture, ProgressReachesOneAndTheCompletionRunsOffTheMessageThread)
{
    auto t = addTrack();
    addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, 44100), 0.0, 1.0);
    Renderer::Parameters p (*edit);
    p.destFile = tmp.file ("async.wav");
    p.time = TimeRange (TimePosition(), TimePosition::fromSeconds (1.0));
    // Both start at the value that fails the test, so a completion that does not run cannot pass.
    // They are atomic because the completion writes them from another thread.
    std::atomic<bool> onMessageThread { true }, called { false };
    auto h = EditRenderer::render (p, [&] (const RenderResult& r) {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        called = r.succeeded;
    });
    // The wait is in milliseconds. The completion refers to this function's locals, and its
    // results are read after the wait has ended.
    ASSERT_TRUE (h->waitForCompletion (10000));
    EXPECT_TRUE (called.load());
    EXPECT_FALSE (onMessageThread.load());
    EXPECT_FLOAT_EQ (h->getProgress(), 1.0f);
    EXPECT_TRUE (h->isFinished());
}

TEST_F (RenderFixture, ReleasingTheHandleDoesNotStopTheRender)
{
    auto t = addTrack();
    addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, 44100 * 5), 0.0, 5.0);
    Renderer::Parameters p (*edit);
    p.destFile = tmp.file ("dropped.wav");
    p.time = TimeRange (TimePosition(), TimePosition::fromSeconds (5.0));
    juce::WaitableEvent done;
    std::atomic<bool> ok { false };
    // The event is signalled last, so ok already holds its value when the waiting thread wakes.
    auto handle = EditRenderer::render (p, [&] (const RenderResult& r) {
        ok = r.succeeded;
        done.signal();
    });
    // A weak pointer watches the job without keeping it alive, so after the reset below nothing in
    // this test holds it.
    const std::weak_ptr<EditRenderer::Handle> job = handle;
    handle.reset();
    ASSERT_TRUE (done.wait (10000));
    EXPECT_TRUE (ok.load());
    EXPECT_TRUE (p.destFile.existsAsFile());
    // The job goes once its own clean-up has run on this thread, not before.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return job.expired(); }));
}

// Whether the process maps the file (its line in /proc/self/maps).
bool processMaps (const juce::File& f)
{
    // The path is searched for in the whole list, so the answer stays true until the last mapping
    // of the file is gone, however many clips shared it.
    const auto maps = juce::File ("/proc/self/maps").loadFileAsString();
    return maps.contains (f.getFullPathName());
}

// The render's own parts (its clips' mapped files above all, whose pages
// take long to give back) go on its thread once it is reported, so the
// message thread's share of the clean-up is small and nothing it posts
// next waits behind them.
TEST_F (RenderFixture, TheRendersFilesAreGivenBackOnItsThreadBeforeTheMessageThreadCleansUp)
{
    // A 16-bit source, used by three tracks at once, so all of their clips must have let go before
    // it counts as unmapped.
    const auto source = writeWav (
        tmp.file ("pcm16.wav"), rate, 2, 44100 * 3, [] (int c, int n) { return (c == 0 ? 0.25f : -0.25f) * (float) (n % 100) / 100.0f; }, 16);
    for (int i = 0; i < 3; ++i)
        addClip (*addTrack(), source, 0.0, 3.0);
    Renderer::Parameters p (*edit);
    p.destFile = tmp.file ("given-back.wav");
    p.time = TimeRange (TimePosition(), TimePosition::fromSeconds (3.0));
    std::atomic<bool> mappedWhenReported { false }, ok { false };
    auto h = EditRenderer::render (p, [&] (const RenderResult& r) {
        // Looked up inside the completion, while the render still holds its clips. Without this
        // the later check for no mapping would also pass if the file had not been mapped at all.
        mappedWhenReported = processMaps (source);
        ok = r.succeeded;
    });
    // No message is dispatched here: what is gone is gone on the render's thread.
    ASSERT_TRUE (h->waitForCompletion (10000));
    ASSERT_TRUE (ok.load());
    EXPECT_TRUE (mappedWhenReported.load()) << "the render read its 16-bit clips some other way than mapped";
    EXPECT_FALSE (processMaps (source));
    // What is left for the message thread still goes there, and the mix is whole.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    EXPECT_EQ (readWav (p.destFile).getNumSamples(), 44100 * 3);
}

TEST_F (RenderFixture, CancelledRenderReportsFailureAndLeavesNoFile)
{
    auto t = addTrack();
    // The clip and the range are 600 s long although the source has 5 s, which gives the render
    // enough work that the cancel reaches it before it is done.
    addClip (*t, writeRamp (tmp.file ("ramp.wav"), rate, 44100 * 5), 0.0, 600.0);
    Renderer::Parameters p (*edit);
    p.destFile = tmp.file ("cancelled.wav");
    p.time = TimeRange (TimePosition(), TimePosition::fromSeconds (600.0));
    RenderResult result;
    // The result is a plain struct filled in by the completion, so it is read after the wait and
    // not before.
    auto h = EditRenderer::render (p, [&] (const RenderResult& r) { result = r; });
    h->cancel();
    ASSERT_TRUE (h->waitForCompletion (20000));
    EXPECT_FALSE (result.succeeded);
    EXPECT_TRUE (result.error.contains ("cancelled")) << result.error;
    EXPECT_FALSE (p.destFile.exists());
}

// A block's frames may be offered to the writer before the block is queued
// (a render across the mix hands them over as the master's chain passes):
// whatever the order of offers and queues, every frame lands once, in order.
TEST (RenderFileWriterTest, OfferedFramesLandOnceAndInOrder)
{
    TempFolder tmp;
    constexpr int kBlocks = 21; // the slots go round more than twice
    // Sizes run through 1000, 1037, 1074 and 1111, and the last block has 333 frames. A writer
    // that took a fixed size, or the size of the block that used a slot before, would misplace
    // frames.
    auto sizeOf = [] (int b) { return b == kBlocks - 1 ? 333 : 1000 + 37 * (b % 4); };
    // The value names its place: frame 5 of block 2 is 20005, negated in the second channel.
    // Blocks are shorter than 10000 frames, so no two places share a value, and the largest,
    // 200332, is still exact in a float.
    auto sampleOf = [] (int b, int i, int ch) { return (float) (b * 10000 + i) * (ch == 0 ? 1.0f : -1.0f); };
    struct Case
    {
        const char* name;
        int ahead;              // blocks lent before the first is queued
        // An offer gives the frames ready from the block's start, not an addition to the last
        // offer. For 1000 frames, { 1, 3, 3, 7 } offers 125, 375, 375 again and then 875, and
        // queueing has to bring in the last 125.
        std::vector<int> parts; // the offers of each block before it is queued, in eighths of it
        bool offerAheadFirst;   // the blocks ahead offered before the oldest
        bool strayOffers;       // offers for queued blocks, not lent ones and smaller than before
    } cases[] = {
        { "queued only", 0, {}, false, false },
        { "offered whole, then queued", 0, { 8 }, false, false },
        { "offered in parts", 0, { 1, 3, 3, 7 }, false, false },
        { "three lent, the later ones offered first", 3, { 2, 8 }, true, false },
        { "stray offers are left alone", 3, { 5, 2, 8 }, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = tmp.file (juce::String (c.name).replace (" ", "_").replace (",", "") + ".wav");
        juce::String error;
        auto w = RenderFileWriter::open (file, 44100.0, 2, 32, error);
        ASSERT_NE (w, nullptr) << error;
        std::vector<juce::AudioBuffer<float>*> lent (kBlocks, nullptr);
        auto lend = [&] (int b, int queued) {
            // The second argument counts from the oldest block not yet queued: 0 is that block
            // itself and 3 is the third after it. The block is filled at once, before any of its
            // frames are offered.
            lent[(size_t) b] = w->nextBlock (sizeOf (b), b - queued);
            ASSERT_NE (lent[(size_t) b], nullptr);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < sizeOf (b); ++i)
                    lent[(size_t) b]->setSample (ch, i, sampleOf (b, i, ch));
        };
        auto offerParts = [&] (int b) {
            for (int eighths : c.parts)
                w->offer (b, sizeOf (b) * eighths / 8);
        };
        int lentSoFar = 0;
        for (int b = 0; b < kBlocks; ++b)
        {
            // Keeps the wanted number of blocks lent beyond the current one. With 3 ahead the
            // first pass lends blocks 0 to 3 and later ones lend one more each, until there are
            // none left to lend.
            for (; lentSoFar < kBlocks && lentSoFar <= b + c.ahead; ++lentSoFar)
                lend (lentSoFar, b);
            // A block ahead is offered again on each pass until its turn comes, so repeated offers
            // of frames already handed over must not write them twice.
            if (c.offerAheadFirst)
                for (int later = b + 1; later < lentSoFar; ++later)
                    offerParts (later);
            offerParts (b);
            if (c.strayOffers)
            {
                // These four must change nothing in the file. In the first pass b - 1 is -1, so a
                // negative block number is covered as well.
                w->offer (b - 1, 1);                                 // queued already
                w->offer (lentSoFar, sizeOf (b));                    // not lent yet
                w->offer (b + RenderFileWriter::kSlots, sizeOf (b)); // past the slots
                w->offer (b, 1);                                     // less than offered
            }
            // Queueing takes no block number: it applies to the oldest lent block, so blocks are
            // queued in the order they were lent, with the size they were lent with.
            ASSERT_TRUE (w->queue (sizeOf (b)));
        }
        // The file is finished and the writer released before it is read back.
        ASSERT_TRUE (w->finish (error)) << error;
        w.reset();
        const auto out = readWav (file);
        int total = 0;
        for (int b = 0; b < kBlocks; ++b)
            total += sizeOf (b);
        // Twenty blocks in five rounds of 4222 frames plus the last 333 make 21443 frames; a lost
        // or repeated offer would change the length or shift what follows.
        ASSERT_EQ (out.getNumSamples(), total);
        // The position runs on across the blocks. Mismatches are counted and checked once, so a
        // shifted file gives one failure with a number instead of thousands.
        int at = 0, wrong = 0;
        for (int b = 0; b < kBlocks; ++b)
            for (int i = 0; i < sizeOf (b); ++i, ++at)
                for (int ch = 0; ch < 2; ++ch)
                    wrong += out.getSample (ch, at) != sampleOf (b, i, ch) ? 1 : 0;
        EXPECT_EQ (wrong, 0);
    }
}

} // namespace
