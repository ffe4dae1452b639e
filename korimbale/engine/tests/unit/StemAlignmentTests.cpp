// Stem alignment: the name table and lengths, nudges of the vocal stem, the
// loop fitted to the clips, single stems replaced and put back, the session
// figures, and pitch automation moved to the pitch unit.
#include "StemTestSupport.h"

#include "sessions/StemAlignment.h"

#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace zorvi::test;

// Checks the arithmetic and the editing steps that keep four stems lined up, mostly on clips of
// known length at 120 bpm, where a beat is 0.5 s. A nudge moves a clip by beats; the transport
// loop is then refitted to the clips, and after a vocal nudge the other stems' lengths follow the
// loop. Replacing or reverting a stem swaps the clip on its track. The anchor, nudge position,
// loop start beat and offset live in the engine's stem session, which several tests write directly
// to set up a case.
TEST (StemNumbers, SampleLengthOfBars)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float bpm;
        int rate, bars;
        double want;
    };
    // Bars have four beats: 4 bars at 120 bpm last 8 s, or 352800 samples at 44100, and one bar at
    // 90 bpm lasts 2.667 s, or 128000 at 48000. A tempo that is zero, negative, NaN or infinite
    // gives 0, as does a zero rate.
    for (auto c : { Case { 120.0f, 44100, 4, 352800.0 }, Case { 90.0f, 48000, 1, 128000.0 }, Case { 60.0f, 44100, 0, 0.0 },
                    Case { 0.0f, 44100, 4, 0.0 }, Case { -120.0f, 44100, 4, 0.0 }, Case { std::nanf (""), 44100, 4, 0.0 },
                    Case { inf, 44100, 4, 0.0 }, Case { 120.0f, 0, 4, 0.0 } })
        EXPECT_DOUBLE_EQ ((double) getSampleLengthForBpmAndBars (c.bpm, c.rate, c.bars), c.want) << c.bpm << " " << c.rate << " " << c.bars;
    EXPECT_FLOAT_EQ (getSampleLengthForBpmAndBars (1.0e-30f, 44100, 4), (float) std::numeric_limits<std::uint64_t>::max())
        << "a tiny tempo is the longest length there is, not a wrapped one";
}

TEST (StemNumbers, NamesAndPitchPaths)
{
    struct Case
    {
        const char* name;
        int value;
    };
    // The match is case sensitive, and an unknown name gives 0, the same value as "vocals". A
    // caller can't tell the two apart from the result.
    for (auto c : { Case { "vocals", 0 }, Case { "music", 1 }, Case { "drums", 2 }, Case { "bass", 3 }, Case { "Bass", 0 },
                    Case { "guitar", 0 }, Case { "", 0 } })
        EXPECT_EQ (getStemValue (c.name), c.value) << c.name;

    EXPECT_STREQ (getPitchPath (2), "drums/Pitch/semitones");
    EXPECT_STREQ (getAUNewPitchPath (0), "vocals/AUNewPitch/Pitch Scale");
    // Just outside the range 0 to 3 on both sides, and far outside: the result is a null pointer,
    // which callers must check before using it as text.
    for (int bad : { -1, 4, 100 })
    {
        EXPECT_EQ (getPitchPath (bad), nullptr) << bad;
        EXPECT_EQ (getAUNewPitchPath (bad), nullptr) << bad;
    }

    // Each thread has its own text: another thread's call never changes it.
    const char* mine = getPitchPath (1);
    std::thread other ([] { (void) getPitchPath (3); });
    // The other thread has finished by the time the text is read again, so a buffer shared between
    // threads would now hold the bass path.
    other.join();
    EXPECT_STREQ (mine, "music/Pitch/semitones");
}

namespace
{
// Track numbers follow the stem order: 0 vocals, 1 music, 2 drums, 3 bass. The clips and the loop
// all span 0 to 4 s, so any shift in a test comes from the call under test.
struct AlignFixture : StemFixture
{
    juce::File vocals, music, drums, bass;
    void SetUp() override
    {
        // The base set-up has to come first, as the lines below work on the engine and tracks it
        // prepares.
        StemFixture::SetUp();
        // 120 bpm: a beat is 0.5 s.
        vocals = writeStem ("Stems", "vocals.wav", 44100, 4.0);
        music = writeStem ("Stems", "music.wav", 44100, 4.0);
        drums = writeStem ("Stems", "drums.wav", 44100, 4.0);
        bass = writeStem ("Stems", "bass.wav", 44100, 4.0);
        placeClip (0, vocals, 0.0, 4.0);
        placeClip (1, music, 0.0, 4.0);
        placeClip (2, drums, 0.0, 4.0);
        placeClip (3, bass, 0.0, 4.0);
        transport().setLoopRange (daw::TimeRange (daw::TimePosition(), daw::TimePosition::fromSeconds (4.0)));
    }
    // Returns a copy, so a position taken before a call can be compared with the one after it. The
    // clip isn't checked for null, so the track must have one.
    daw::ClipPosition pos (int track) { return waveClip (track)->getPosition(); }
};
} // namespace

TEST_F (AlignFixture, FirstNudgeMovesTheVocalsFromTheAnchorAndRefitsLoopAndLengths)
{
    // Two beats are 1 s, so the vocals now span 1 to 5 s while the other stems still start at 0.
    engine->nudgeStem (0, 2);
    EXPECT_TRUE (engine->stemSession().nudgeAnchorSet);
    EXPECT_EQ (engine->stemSession().nudgeAnchorBeat, 0.0);
    EXPECT_EQ (engine->getNudgePosition(), 2);
    EXPECT_NEAR (pos (0).getStart().inSeconds(), 1.0, 1e-9) << "beat 2";
    EXPECT_NEAR (pos (0).getLength().inSeconds(), 4.0, 1e-9);
    // The music clip starts first: the loop runs from it to the vocal end.
    EXPECT_NEAR (transport().getLoopRange().getStart().inSeconds(), 0.0, 1e-9);
    EXPECT_NEAR (transport().getLoopRange().getEnd().inSeconds(), 5.0, 1e-9);
    EXPECT_EQ (engine->stemSession().loopStartBeat, 0.0);
    // The loop is 5 s long by now and the nudge of two beats adds 1 s, which makes 6 s for each of
    // the other stems.
    for (int t = 1; t <= 3; ++t)
        EXPECT_NEAR (pos (t).getLength().inSeconds(), 5.0 + 1.0, 1e-9) << "loop length plus the time of two beats, track " << t;

    // Later nudges count from the same anchor, not from the last nudge.
    engine->stemSession().loopStartBeat = 6.0;
    // The changed loop start beat is a decoy. Counting from it would put the vocals at beat 7, or
    // 3.5 s, and counting from the last nudge at beat 3, or 1.5 s. The anchor at beat 0 gives 0.5
    // s.
    engine->nudgeStem (0, 1);
    EXPECT_NEAR (pos (0).getStart().inSeconds(), 0.5, 1e-9);
    EXPECT_EQ (engine->getNudgePosition(), 1);
}

TEST_F (AlignFixture, ANudgeToWhereTheStemIsChangesNothing)
{
    // The session already stands at nudge 0, so the call must stop before it sets the anchor or
    // refits any lengths.
    engine->nudgeStem (0, 0);
    EXPECT_FALSE (engine->stemSession().nudgeAnchorSet);
    EXPECT_EQ (pos (0).getStart().inSeconds(), 0.0);
    EXPECT_NEAR (pos (1).getLength().inSeconds(), 4.0, 1e-9);
}

TEST_F (AlignFixture, NudgeIfNeededPutsTheFirstDownbeatOnTheAnchor)
{
    struct Case
    {
        const char* what;
        std::vector<int> counts;
        std::optional<int> explicitNudge;
        int nudgeBefore, nudgeAfter;
    };
    // The counts are positions within the bar and 1 is the downbeat. In 3, 4, 1, 2 it has two
    // beats before it, so the nudge is -2. Without a 1 the nudge stays as it was, and an explicit
    // value is taken whatever the counts say.
    const std::vector<Case> cases {
        { "downbeat third", { 3, 4, 1, 2 }, {}, 0, -2 },
        { "downbeat first", { 1, 2, 3, 4 }, {}, 0, 0 },
        { "already nudged back", { 3, 4, 1, 2 }, {}, -2, -2 },
        { "no downbeat", { 2, 3, 4 }, {}, 0, 0 },
        { "no beats", {}, {}, 0, 0 },
        { "an explicit nudge wins", { 3, 4, 1, 2 }, 3, 0, 3 },
    };
    for (auto& c : cases)
    {
        // Only the number is set back between rows; clips and anchor stay where the row before
        // left them. That is why the rows compare the nudge position and not clip times.
        engine->stemSession().nudgePosition = c.nudgeBefore;
        engine->nudgeIfNeeded (c.counts, c.explicitNudge);
        EXPECT_EQ (engine->getNudgePosition(), c.nudgeAfter) << c.what;
    }
}

TEST_F (AlignFixture, NudgeClipShiftsOneStemByBeatsAndRefitsTheLoop)
{
    // Three beats move the drums to 1.5 s and their end to 5.5 s, which becomes the loop end. The
    // session's nudge position belongs to the vocals and must stay 0.
    engine->nudgeClip (2, 3);
    EXPECT_NEAR (pos (2).getStart().inSeconds(), 1.5, 1e-9);
    EXPECT_EQ (engine->getNudgePosition(), 0);
    EXPECT_NEAR (transport().getLoopRange().getStart().inSeconds(), 0.0, 1e-9);
    EXPECT_NEAR (transport().getLoopRange().getEnd().inSeconds(), 5.5, 1e-9);

    // Every stem later: the loop and its start beat follow the earliest clip.
    for (int t : { 0, 1, 3 })
        engine->nudgeClip (t, 4);
    // The other three stems moved by 2 s, so the drums at 1.5 s are now the earliest clip. At 0.5
    // s a beat that is beat 3.
    EXPECT_NEAR (transport().getLoopRange().getStart().inSeconds(), 1.5, 1e-9);
    EXPECT_NEAR (engine->stemSession().loopStartBeat, 3.0, 1e-6);
}

TEST_F (StemFixture, LoopFittingWithoutClipsChangesNothing)
{
    // The loop deliberately doesn't start at 0, so a fit that fell back to an empty or default
    // range would be noticed.
    const daw::TimeRange loop (daw::TimePosition::fromSeconds (1.0), daw::TimePosition::fromSeconds (3.0));
    transport().setLoopRange (loop);
    engine->stemSession().loopStartBeat = 2.0;
    engine->adjustLoopStartEnd();
    EXPECT_EQ (transport().getLoopRange(), loop);
    EXPECT_EQ (engine->stemSession().loopStartBeat, 2.0);
}

TEST_F (AlignFixture, ClipLengthsThatWouldBeNegativeAreLeft)
{
    // A nudge of -100 beats is -50 s. Added to the loop's 4 s it gives -46 s, which is no valid
    // length, so the clips keep their 4 s.
    engine->stemSession().nudgePosition = -100;
    engine->updateClipLengths();
    for (int t = 1; t <= 3; ++t)
        EXPECT_NEAR (pos (t).getLength().inSeconds(), 4.0, 1e-9) << t;
}

TEST_F (AlignFixture, ResetVocalStartFitsTheVocalsToTheLoop)
{
    // This loop lies inside the vocal clip, so both the start and the end have to move for the
    // test to pass.
    transport().setLoopRange (daw::TimeRange (daw::TimePosition::fromSeconds (0.5), daw::TimePosition::fromSeconds (2.5)));
    engine->resetVocalStartPosition();
    EXPECT_NEAR (pos (0).getStart().inSeconds(), 0.5, 1e-9);
    EXPECT_NEAR (pos (0).getEnd().inSeconds(), 2.5, 1e-9);
}

TEST_F (AlignFixture, StyleStemGainIsMatchedToTheTargetLoudness)
{
    writeStem ("Caches", "style.wav", 44100, 2.0);
    struct Case
    {
        const char* what;
        int styleIndex;
        float lufs, target, wantGain;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The gain is target minus loudness plus the stem's offset, then limited to 24 dB either way.
    // For drums that is -10 + 14 - 1 = 3, and at a loudness of -50 it is 40 - 1 = 39, cut to 24. A
    // NaN on either side or a target under -60 skips the matching and leaves 0 dB.
    const std::vector<Case> cases {
        { "drums: -1 dB offset", 1, -14.0f, -10.0f, 3.0f },
        { "music: -5 dB offset", 0, -14.0f, -10.0f, -1.0f },
        { "bass: -6 dB offset", 2, -20.0f, -10.0f, 4.0f },
        { "raised at most 24 dB", 1, -50.0f, -10.0f, 24.0f },
        { "lowered at most 24 dB", 1, 30.0f, -10.0f, -24.0f },
        { "target below -60: no gain", 1, -14.0f, -61.0f, 0.0f },
        { "no loudness: no gain", 1, nan, -10.0f, 0.0f },
        { "no target: no gain", 1, -14.0f, nan, 0.0f },
    };
    for (auto& c : cases)
    {
        engine->loadSingleStemWithWarpPoints (c.styleIndex, "style.wav", {}, {}, {}, 0.0f, 120.0f, c.lufs, c.target);
        // Style indices leave out the vocals, so index 0 is the music on track 1.
        auto* clip = waveClip (c.styleIndex + 1);
        ASSERT_NE (clip, nullptr) << c.what;
        // Several rows load onto the drums track in turn, so a count of one shows that each load
        // replaces the clip instead of adding another.
        EXPECT_EQ (audioTrack (c.styleIndex + 1)->getClips().size(), 1) << c.what;
        EXPECT_TRUE (clip->getName().startsWith ("trimmed_style")) << c.what;
        EXPECT_NEAR (clip->getGainDB(), c.wantGain, 1e-4) << c.what;
        EXPECT_TRUE (clip->isLooping()) << c.what;
        EXPECT_NEAR (clip->getLoopRange().getLength().inSeconds(), 2.0, 1e-6) << c.what;
    }
}

TEST_F (AlignFixture, SingleStemsThatCantBeLoadedLeaveTheStemAlone)
{
    writeStem ("Caches", "style.wav", 44100, 2.0);
    const auto before = pos (0);
    struct Case
    {
        const char* what;
        int styleIndex;
        const char* file;
    };
    // Adding one to the index turns -1 into track 0, the vocals, and 3 into track 4, which doesn't
    // exist. Both must be refused although the file is there.
    for (auto c : { Case { "missing file", 1, "none.wav" }, Case { "style index of the vocals", -1, "style.wav" },
                    Case { "style index past the bass", 3, "style.wav" } })
    {
        engine->loadSingleStemWithWarpPoints (c.styleIndex, c.file, {}, {}, {}, 0.0f, 120.0f, -14.0f, -10.0f);
        // Both loaders get the same bad input, and the checks below cover the two calls together.
        engine->loadSingleStem (c.styleIndex, c.file, 120.0f, {});
        EXPECT_EQ (pos (0), before) << c.what;
        for (int t = 0; t < 4; ++t)
        {
            ASSERT_EQ (audioTrack (t)->getClips().size(), 1) << c.what << " " << t;
            EXPECT_EQ (waveClip (t)->getName(), zorvi::stemNames[t]) << c.what;
        }
        // An index past the bass must not create a track to put the stem on.
        EXPECT_EQ (numAudioTracks(), 4) << c.what;
    }
}

TEST_F (AlignFixture, LoadSingleStemLoopsFourBarsOfTheMusic)
{
    // The file is longer than four bars and has another rate than the session's stems, so both the
    // cut and the rate used for it are tested. Four bars at 120 bpm are 8 s, or 384000 samples at
    // 48000.
    writeStem ("Caches", "loop.wav", 48000, 20.0);
    engine->loadSingleStem (0, "loop.wav", 120.0f, {});
    auto* clip = waveClip (1);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->getName(), "trimmed_loop");
    double rate = 0;
    EXPECT_EQ ((int) readMono (clip->getCurrentSourceFile(), &rate).size(), 8 * 48000) << "four bars at 120 bpm at the file's rate";
    EXPECT_NEAR (clip->getLoopRange().getLength().inSeconds(), 8.0, 1e-6);
    // The clip's looped content and its place on the timeline differ in length: 8 s of audio is
    // looped, but the clip fills only the 4 s of the transport loop.
    EXPECT_NEAR (clip->getPosition().getLength().inSeconds(), 4.0, 1e-9) << "the loop range's length";
}

TEST_F (AlignFixture, RevertSingleStemPutsTheStemsOwnFileBackFromTheSessionOffset)
{
    const auto own = writeStem ("Stems", "drums48.wav", 48000, 6.0, 123.0f);
    // Gain, nudge and offset are all moved off their defaults first. The revert has to clear the
    // gain and the nudge but make use of the offset.
    waveClip (2)->setGainDB (-6.0f);
    engine->nudgeStem (0, 2);
    engine->stemSession().startSecondsOffset = 1.5f;

    engine->revertSingleStem (2, "drums48.wav", "Stems");

    auto* clip = waveClip (2);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (audioTrack (2)->getClips().size(), 1);
    EXPECT_EQ (clip->getGainDB(), 0.0f);
    double rate = 0;
    const auto cut = readMono (clip->getCurrentSourceFile(), &rate);
    const auto whole = readMono (own);
    // Of the file's 6 s the first 1.5 are cut off, which leaves 4.5 s, or 216000 samples.
    ASSERT_EQ ((int) cut.size(), (int) (4.5 * 48000)) << "from 1.5 s at 48 kHz to the end";
    // Sample k of the cut must equal sample 72000 + k of the whole file. A step of 1001 keeps the
    // loop short while still reaching across the whole length.
    for (size_t k = 0; k < cut.size(); k += 1001)
        ASSERT_FLOAT_EQ (cut[k], whole[(size_t) (1.5 * 48000) + k]) << k;
    EXPECT_NEAR (clip->getPosition().getLength().inSeconds(), 4.5, 1e-6) << "the file's length";
    EXPECT_EQ (engine->getNudgePosition(), 0) << "the vocals back at nudge 0";
    EXPECT_TRUE (transport().looping.get());

    // A file that isn't there changes nothing.
    const auto before = pos (2);
    engine->revertSingleStem (2, "none.wav", "Stems");
    EXPECT_EQ (pos (2), before);
}

TEST_F (StemFixture, SessionFigures)
{
    transport().setLoopRange (daw::TimeRange (daw::TimePosition::fromSeconds (2.0), daw::TimePosition::fromSeconds (17.0)));
    EXPECT_FLOAT_EQ (engine->duration(), 15.0f);
    EXPECT_FLOAT_EQ (engine->getBpm(), 120.0f);
    struct Case
    {
        float originalMs;
        double loopSeconds;
        float want;
    };
    // The rate is the original duration in milliseconds over the loop in seconds: 30000 ms over 15
    // s is 2. A zero on either side gives the neutral rate 1, so there is never a division by
    // zero.
    for (auto c : { Case { 30000.0f, 15.0, 2.0f }, Case { 0.0f, 15.0, 1.0f }, Case { 7500.0f, 15.0, 0.5f }, Case { 30000.0f, 0.0, 1.0f } })
    {
        engine->stemSession().originalDuration = c.originalMs;
        transport().setLoopRange (daw::TimeRange (daw::TimePosition::fromSeconds (2.0), daw::TimeDuration::fromSeconds (c.loopSeconds)));
        EXPECT_FLOAT_EQ (engine->getTotalPlaybackRate(), c.want) << c.originalMs << " over " << c.loopSeconds;
    }
    // The figures must still answer once the session is gone: duration and tempo fall to 0, but
    // the rate to 1.
    engine->destroySession();
    EXPECT_EQ (engine->duration(), 0.0f);
    EXPECT_EQ (engine->getBpm(), 0.0f);
    EXPECT_FLOAT_EQ (engine->getTotalPlaybackRate(), 1.0f) << "no Edit, no loop";
}

namespace
{
// A stand-in for the pitch unit the stems use: a plug-in named "AUNewPitch"
// with a "Pitch Scale" parameter (0..1).
struct PitchUnit final : daw::Plugin
{
    // This name ties three places together: the registration of the type, getPluginType, and the
    // "type" property of the tree that inserts the plug-in.
    static constexpr const char* xmlTypeName = "testPitchUnit";
    explicit PitchUnit (const daw::PluginCreationInfo& info) : daw::Plugin (info) { scale = addParam ("scale", "Pitch Scale", { 0.0f, 1.0f }); }
    // The plug-in name and the parameter name "Pitch Scale" are the parts that getAUNewPitchPath
    // puts after the stem's name, so changing either one here breaks the lookup.
    juce::String getName() const override { return "AUNewPitch"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const daw::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const daw::PluginRenderContext&) override {}
    daw::AutomatableParameter::Ptr scale;
};
} // namespace

TEST_F (AlignFixture, PitchAutomationMovesToThePitchUnitScaled)
{
    // The type must be registered before the tree further down asks for it by name, or no plug-in
    // could be made from it.
    edit().engine.getPluginManager().createBuiltInType<PitchUnit>();
    auto& vocalList = daw::getPluginList (*audioTrack (0));
    auto shifter = vocalList.insertPlugin (daw::PitchShiftPlugin::create(), -1);
    ASSERT_NE (shifter, nullptr);
    // The curve belongs to the shifter's parameter. The pointer kept in shifter holds the plug-in
    // alive even after it leaves the list.
    auto& curve = dynamic_cast<daw::PitchShiftPlugin&> (*shifter).semitones->getCurve();
    curve.addPoint (daw::TimePosition::fromSeconds (0.0), -12.0f, 0.0f);
    curve.addPoint (daw::TimePosition::fromSeconds (1.0), 24.0f, 0.5f);
    curve.addPoint (daw::TimePosition::fromSeconds (2.0), 0.0f, 0.0f);

    // Without the pitch unit the shifter stays, automation and all.
    engine->checkifTracktionPitchIsPresent();
    ASSERT_NE (vocalList.findFirstPluginOfType<daw::PitchShiftPlugin>(), nullptr);
    EXPECT_EQ (curve.getNumPoints(), 3);

    auto unit = vocalList.insertPlugin (juce::ValueTree ("PLUGIN", { { "type", PitchUnit::xmlTypeName } }), -1);
    ASSERT_NE (unit, nullptr);
    // The call above looked for the unit while it was absent. The track has a new plug-in since
    // then, so the cached paths are dropped before the next lookup.
    engine->clearPathCaches();
    engine->checkifTracktionPitchIsPresent();
    EXPECT_EQ (vocalList.findFirstPluginOfType<daw::PitchShiftPlugin>(), nullptr) << "the shifter goes once its automation moved";
    const auto moved = dynamic_cast<PitchUnit&> (*unit).scale->getCurve().getPoints();
    ASSERT_EQ (moved.size(), 3u);
    // Semitones from -24 to 24 are mapped onto 0 to 1 as (s + 24) / 48: -12 gives 0.25, 24 gives 1
    // and 0 gives 0.5. Times and the curve shape of each point are carried over unscaled.
    EXPECT_FLOAT_EQ (moved[0].value, 0.25f);
    EXPECT_FLOAT_EQ (moved[1].value, 1.0f);
    EXPECT_FLOAT_EQ (moved[1].curve, 0.5f);
    EXPECT_FLOAT_EQ (moved[2].value, 0.5f);
    EXPECT_NEAR (moved[1].time.inSeconds(), 1.0, 1e-9);
}

TEST_F (AlignFixture, CopyingAutomationWithoutBothParametersDoesNothing)
{
    auto shifter = daw::getPluginList (*audioTrack (0)).insertPlugin (daw::PitchShiftPlugin::create(), -1);
    ASSERT_NE (shifter, nullptr);
    auto* semitones = dynamic_cast<daw::PitchShiftPlugin&> (*shifter).semitones.get();
    semitones->getCurve().addPoint (daw::TimePosition(), 3.0f, 0.0f);
    // Each argument is null in turn, so both need a check of their own. The one point added above
    // must survive both calls.
    engine->copyAutomationParameterData (semitones, nullptr);
    engine->copyAutomationParameterData (nullptr, semitones);
    EXPECT_EQ (semitones->getCurve().getNumPoints(), 1);
}
