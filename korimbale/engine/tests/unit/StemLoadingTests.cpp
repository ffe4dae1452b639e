// Stem sessions and imports: files on new tracks, the files-only and the
// stem-session loads, style clips, and the device sample rate.
#include "StemTestSupport.h"

#include "core/PitchUnit.h"

#include "daw/plugins/BuiltInEffects.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginManager.h"

#include <cstdlib>
#include <limits>

using namespace zorvi::test;

namespace
{
using Files = std::vector<std::string>;
const float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

// The start passed is 11025 samples, 0.25 s at 44.1 kHz, with a length of 0. A zero length means
// no trim, so the clips keep their whole files, and both sit at beat 2 instead of the start asked
// for.
TEST_F (StemFixture, AddTracksPlacesEachFileUntrimmedOnANewTrackAfterTheExistingOnes)
{
    ASSERT_TRUE (engine->newAudioTrack());
    writeStem ("Imports", "one.wav", 44100, 1.5);
    writeStem ("Imports", "two.wav", 48000, 0.75);
    engine->stemSession().loopStartBeat = 2.0; // 1 s at 120 bpm: where stem material starts

    // Nothing is cut, so nothing is made in the temporary folder (a folder
    // for the edit's cut files stayed behind, empty, after every separation).
    const auto temporary = tmp.dir.getChildFile ("tmp");
    // Asserted because a folder that is not there would also count zero children below, and the
    // check would then pass without showing anything.
    ASSERT_TRUE (temporary.createDirectory().wasOk());
    {
        // Copied into a String since the pointer from getenv may not outlive the setenv that
        // follows. An unset and an empty variable both end up empty here, and both are restored as
        // unset.
        const juce::String before = std::getenv ("TMPDIR") != nullptr ? std::getenv ("TMPDIR") : "";
        ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
        engine->addTracks ({ "one.wav", "two.wav" }, "Imports", 44100.0f * 0.25f, 0.0f);
        if (before.isEmpty())
            ::unsetenv ("TMPDIR");
        else
            ::setenv ("TMPDIR", before.toRawUTF8(), 1);
    }
    EXPECT_EQ (temporary.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "in " << temporary.getFullPathName();

    EXPECT_EQ (engine->stemSession().stemTrackOffset, 1);
    ASSERT_EQ (numAudioTracks(), 3);
    EXPECT_TRUE (audioTrack (0)->getClips().isEmpty()) << "the existing track keeps what it had";
    struct Want
    {
        int track;
        const char* name;
        double length;
    };
    for (auto w : { Want { 1, "one", 1.5 }, Want { 2, "two", 0.75 } })
    {
        auto* clip = waveClip (w.track);
        ASSERT_NE (clip, nullptr) << w.name;
        EXPECT_EQ (clip->getName(), w.name);
        EXPECT_NEAR (clip->getPosition().getStart().inSeconds(), 1.0, 1e-9) << "at loopStartTime, whatever start was asked";
        EXPECT_NEAR (clip->getPosition().getLength().inSeconds(), w.length, 1e-6) << "the file's own length at its own rate";
        EXPECT_EQ (clip->getPosition().getOffset().inSeconds(), 0.0);
        EXPECT_EQ (clip->getCurrentSourceFile().getParentDirectory().getFileName(), "Imports") << "not trimmed: the source itself";
        EXPECT_TRUE (clip->getAutoTempo());
        EXPECT_EQ (clip->getTimeStretchMode(), 10);
        auto* volume = daw::getVolumePlugin (*audioTrack (w.track));
        ASSERT_NE (volume, nullptr);
        EXPECT_NEAR (volume->getSliderPos(), 0.7f, 1e-6);
    }
}

// A file's place in the list fixes its track, whether or not the file exists. The missing one at
// index 0 still gets its empty track, and present.wav goes to track 1 instead of closing the gap.
TEST_F (StemFixture, AddTracksSkipsAMissingFileButKeepsTheOthersOnTheirOwnIndex)
{
    writeStem ("Imports", "present.wav", 44100, 0.5);
    engine->addTracks ({ "missing.wav", "present.wav" }, "Imports", 0.0f, 0.0f);
    EXPECT_EQ (engine->stemSession().stemTrackOffset, 0);
    ASSERT_EQ (numAudioTracks(), 2);
    EXPECT_TRUE (audioTrack (0)->getClips().isEmpty());
    ASSERT_NE (waveClip (1), nullptr);
    EXPECT_EQ (waveClip (1)->getName(), "present");
}

// The trim has to come out as the same seconds in each file, not the same frames: 11025 samples
// are 0.25 s, which is frame 12000 at 48 kHz and frame 5512 at 22.05 kHz.
TEST_F (StemFixture, AddTracksWithATrimCutsEachFileAtItsOwnRate)
{
    // Samples cross the interface at 44.1 kHz: 0.25 s in, 0.5 s long.
    const auto a = writeStem ("Imports", "a48.wav", 48000, 1.0, 300.0f);
    const auto b = writeStem ("Imports", "b22.wav", 22050, 1.0, 500.0f);
    engine->addTracks ({ "a48.wav", "b22.wav" }, "Imports", 0.25f * 44100.0f, 0.5f * 44100.0f);
    ASSERT_EQ (numAudioTracks(), 2);
    for (int i = 0; i < 2; ++i)
    {
        auto* clip = waveClip (i);
        ASSERT_NE (clip, nullptr);
        double rate = 0;
        const auto cut = readMono (clip->getCurrentSourceFile(), &rate);
        const auto whole = readMono (i == 0 ? a : b);
        ASSERT_EQ ((int) cut.size(), (int) (0.5 * rate)) << rate;
        // 0.25 * 22050 is 5512.5 and is cut down to 5512. Rounding it up would compare
        // neighbouring frames of the sine, and the match would fail.
        const int start = (int) (0.25 * rate);
        for (size_t k = 0; k < cut.size(); k += 101)
            ASSERT_FLOAT_EQ (cut[k], whole[(size_t) start + k]) << rate << " @" << k;
        EXPECT_NEAR (clip->getPosition().getLength().inSeconds(), 0.5, 1e-6);
    }
}

// This overload takes no session XML. It opens a fresh edit at the given tempo, puts each file
// whole on its own track and sets a loop of 16 beats, 16 * 60 / 90 = 10.667 s, without turning
// looping on.
TEST_F (StemFixture, FilesOnlyLoadMakesANewSessionWithAFourBarLoop)
{
    writeStem ("Song", "vocals.wav", 44100, 2.0);
    writeStem ("Song", "music.wav", 44100, 3.0);
    // Kept only to compare addresses. The load replaces the edit, so this pointer must not be
    // followed afterwards.
    auto* oldEdit = engine->getEdit();
    engine->setPlaybackRate (2.0f);

    ASSERT_TRUE (engine->loadSession (Files { "vocals.wav", "music.wav" }, "Song", 90.0f, 1.25f));

    EXPECT_NE (engine->getEdit(), oldEdit);
    EXPECT_NEAR (edit().getTempoSequence().getTempos().front()->getBpm(), 90.0, 1e-9);
    EXPECT_NEAR (transport().getLoopRange().getStart().inSeconds(), 0.0, 1e-9);
    EXPECT_NEAR (transport().getLoopRange().getEnd().inSeconds(), 4 * 4 * 60.0 / 90.0, 1e-6) << "10.667 s";
    EXPECT_FALSE (transport().looping.get());
    EXPECT_EQ (transport().getPosition().inSeconds(), 0.0);
    EXPECT_FLOAT_EQ (engine->stemSession().playbackRate, 1.0f);
    EXPECT_DOUBLE_EQ (engine->stemSession().originalBpm, 90.0);
    EXPECT_FLOAT_EQ (engine->stemSession().startSecondsOffset, 1.25f);
    EXPECT_EQ (engine->stemSession().stemTrackOffset, 0);
    ASSERT_EQ (numAudioTracks(), 2);
    EXPECT_NEAR (waveClip (1)->getPosition().getLength().inSeconds(), 3.0, 1e-6);
    EXPECT_EQ (engine->getSampleRate(), 44100);
}

// Both overloads have to refuse such a tempo before they replace the open edit, which the
// unchanged edit pointer shows.
TEST_F (StemFixture, LoadsWithATempoThatIsNoPositiveNumberChangeNothing)
{
    writeStem ("Song", "vocals.wav", 44100, 1.0);
    auto* before = engine->getEdit();
    for (float bpm : { 0.0f, -90.0f, notANumber })
    {
        EXPECT_FALSE (engine->loadSession (Files { "vocals.wav" }, "Song", bpm, 0.0f)) << bpm;
        EXPECT_EQ (engine->getEdit(), before) << bpm;
        EXPECT_FALSE (engine->loadSession ("", { "vocals.wav" }, {}, {}, {}, {}, {}, "Song", bpm, {}, 0.0f, 1.0f, 1000.0f)) << bpm;
        EXPECT_EQ (engine->getEdit(), before) << bpm;
    }
}

namespace
{
// Adds a saved session text to StemFixture and a short way to load stems into it. A load that uses
// the saved text starts again from that text, so loads in one test do not build on each other.
struct StemSessionFixture : StemFixture
{
    std::string sessionXml;
    void SetUp() override
    {
        StemFixture::SetUp();
        // The session the stems are loaded into: four stem tracks at 100 bpm
        // and an eight-second loop, saved with the first track armed.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (engine->newAudioTrack());
        edit().getTempoSequence().getTempos().front()->setBpm (100.0);
        transport().setLoopRange (daw::TimeRange (daw::TimePosition(), daw::TimePosition::fromSeconds (8.0)));
        transport().looping = true;
        sessionXml = engine->getSession();
        ASSERT_FALSE (sessionXml.empty());
    }
    // A null xml stands for the saved session, while an empty string is passed on as it is and
    // selects the files-only load. The other defaults mean rate 1, no style files and no loudness
    // list.
    bool load (const Files& stems, const char* dir, float startSeconds, float rate = 1.0f, Files styles = {},
               std::optional<float> styleBpm = {}, std::vector<float> lufs = {}, const char* xml = nullptr)
    {
        // Of the two tempos, 128 becomes the session's tempo at rate 1 when there is session XML,
        // and 100 is the one used when the XML is empty. 30000 is kept as originalDuration.
        return engine->loadSession (xml != nullptr ? xml : sessionXml.c_str(), stems, std::move (styles), { 1, 2, 3, 4 }, {},
                                    styleBpm, std::move (lufs), dir, 100.0f, 128.0f, startSeconds, rate, 30000.0f);
    }
};
} // namespace

TEST_F (StemSessionFixture, StemsAreCutFromTheStartForTheFirstStemsLengthAtEachFilesRate)
{
    const auto vocals = writeStem ("Stems", "vocals.wav", 48000, 2.0, 220.0f);
    const auto music = writeStem ("Stems", "music.wav", 44100, 3.0, 330.0f);
    const auto drums = writeStem ("Stems", "drums.wav", 22050, 1.0, 110.0f);

    ASSERT_TRUE (load ({ "vocals.wav", "music.wav", "drums.wav" }, "Stems", 0.5f));

    EXPECT_DOUBLE_EQ (engine->stemSession().originalBpm, 128.0);
    EXPECT_NEAR (edit().getTempoSequence().getTempos().front()->getBpm(), 128.0, 1e-6) << "the song's tempo";
    EXPECT_FLOAT_EQ (engine->stemSession().startSecondsOffset, 0.5f);
    EXPECT_FLOAT_EQ (engine->stemSession().originalDuration, 30000.0f);
    EXPECT_FALSE (transport().looping.get());
    EXPECT_EQ (transport().getPosition().inSeconds(), 0.0);

    struct Want
    {
        int track;
        juce::File source;
        double seconds; // the first stem's 2 s from 0.5 s, shortened to the file's end
    };
    // The window is the first stem's whole length, 2 s, not the 1.5 s it has left after the start.
    // Vocals have 2 - 0.5 = 1.5 s to give and drums 1 - 0.5 = 0.5 s, so both fall short of it;
    // music has 2.5 s left and is held to 2 s.
    for (auto w : { Want { 0, vocals, 1.5 }, Want { 1, music, 2.0 }, Want { 2, drums, 0.5 } })
    {
        auto* clip = waveClip (w.track);
        ASSERT_NE (clip, nullptr) << w.track;
        EXPECT_EQ (audioTrack (w.track)->getClips().size(), 1) << "the stem replaces what the track had";
        double rate = 0;
        const auto cut = readMono (clip->getCurrentSourceFile(), &rate);
        const auto whole = readMono (w.source);
        ASSERT_NEAR ((double) cut.size() / rate, w.seconds, 1.0 / rate) << w.track;
        const auto start = (size_t) (0.5 * rate);
        for (size_t k = 0; k < cut.size(); k += 97)
            ASSERT_FLOAT_EQ (cut[k], whole[start + k]) << w.track << " @" << k;
        EXPECT_NEAR (clip->getPosition().getLength().inSeconds(), transport().getLoopRange().getLength().inSeconds(), 1e-6)
            << "stems fill the loop";
    }
    EXPECT_TRUE (audioTrack (3)->getClips().isEmpty()) << "no fourth stem";
}

// The rate scales the song's 128 bpm: 128 * 2 = 256 and 128 * 0.5 = 64. A rate of 0 is taken as 1
// and the load still succeeds, unlike a tempo of 0, which is refused.
TEST_F (StemSessionFixture, PlaybackRateOfTheLoad)
{
    writeStem ("Stems", "vocals.wav", 44100, 1.0);
    struct Case
    {
        float rate, wantRate;
        double wantBpm;
    };
    for (auto c : { Case { 2.0f, 2.0f, 256.0 }, Case { 0.0f, 1.0f, 128.0 }, Case { 0.5f, 0.5f, 64.0 } })
    {
        ASSERT_TRUE (load ({ "vocals.wav" }, "Stems", 0.0f, c.rate)) << c.rate;
        EXPECT_FLOAT_EQ (engine->stemSession().playbackRate, c.wantRate) << c.rate;
        EXPECT_NEAR (edit().getTempoSequence().getTempos().front()->getBpm(), c.wantBpm, 1e-3) << c.rate;
    }
}

// The loads fail at different points. XML that does not parse and a bad start leave the open edit
// in place. For the stem failures the test asks only for the false answer and no clips, so a
// caller may find another edit open.
TEST_F (StemSessionFixture, LoadsThatCantUseTheSessionOrTheFirstStemAnswerFalse)
{
    writeStem ("Stems", "vocals.wav", 44100, 1.0);
    const auto junk = dataFolder().getChildFile ("Stems/junk.wav");
    ASSERT_TRUE (junk.replaceWithText ("no audio"));
    struct Case
    {
        const char* what;
        Files stems;
        const char* dir;
        float start;
        const char* xml;
        bool keepsSession;
    };
    const std::vector<Case> cases {
        { "session XML that does not parse", { "vocals.wav" }, "Stems", 0.0f, "<EDIT", true },
        { "no stems", {}, "Stems", 0.0f, nullptr, false },
        { "missing first stem", { "none.wav" }, "Stems", 0.0f, nullptr, false },
        { "first stem is no audio", { "junk.wav" }, "Stems", 0.0f, nullptr, false },
        { "negative start", { "vocals.wav" }, "Stems", -1.0f, nullptr, true },
        { "start that is no number", { "vocals.wav" }, "Stems", notANumber, nullptr, true },
    };
    for (auto& c : cases)
    {
        // A new session for each case, so clips left from an earlier one can't be counted. Its
        // single track also differs from the four of the saved session, which makes a replaced
        // edit visible in the track count.
        ASSERT_TRUE (engine->newSession());
        ASSERT_TRUE (engine->newAudioTrack());
        auto* before = engine->getEdit();
        EXPECT_FALSE (load (c.stems, c.dir, c.start, 1.0f, {}, {}, {}, c.xml)) << c.what;
        if (c.keepsSession)
        {
            EXPECT_EQ (engine->getEdit(), before) << c.what;
            EXPECT_EQ (numAudioTracks(), 1) << c.what;
        }
        for (auto* t : daw::getAudioTracks (edit()))
            EXPECT_TRUE (t->getClips().isEmpty()) << c.what << ": no stem placed";
    }
}

// Empty XML sends the long overload down the files-only path: a new session with one track instead
// of the saved four, the file left whole although a 0.25 s start is given, and a loop of 16 * 60 /
// 100 = 9.6 s.
TEST_F (StemSessionFixture, WithoutSessionXmlTheLoadIsTheFilesOnlyLoad)
{
    writeStem ("Stems", "vocals.wav", 44100, 1.0);
    // Values other than zero, so that the zeros found after the load prove both fields are reset.
    engine->stemSession().loopStartBeat = 3.0;
    engine->stemSession().nudgeAnchorBeat = 5.0;
    ASSERT_TRUE (load ({ "vocals.wav" }, "Stems", 0.25f, 1.0f, {}, {}, {}, ""));
    EXPECT_EQ (engine->stemSession().loopStartBeat, 0.0);
    EXPECT_EQ (engine->stemSession().nudgeAnchorBeat, 0.0);
    EXPECT_FLOAT_EQ (engine->stemSession().originalDuration, 30000.0f);
    EXPECT_DOUBLE_EQ (engine->stemSession().originalBpm, 100.0) << "the files-only load takes bpm as the song's tempo";
    ASSERT_EQ (numAudioTracks(), 1);
    EXPECT_NEAR (waveClip (0)->getPosition().getLength().inSeconds(), 1.0, 1e-6) << "untrimmed";
    EXPECT_NEAR (transport().getLoopRange().getLength().inSeconds(), 16 * 60.0 / 100.0, 1e-6);
}

// The order in which the style files are listed does not matter. Each is recognised by its name,
// goes to its fixed track, music 1, drums 2, bass 3, and takes its loudness by that order too.
TEST_F (StemSessionFixture, StyleFilesLoadInTheOrderMusicDrumsBassWithTheirLoudness)
{
    writeStem ("Stems", "vocals.wav", 44100, 2.0);
    for (auto* name : { "bass.wav", "music.wav", "drums.wav" })
        writeStem ("Caches", name, 44100, 1.0);
    // The target, then one loudness per file in the order music, drums, bass.
    ASSERT_TRUE (load ({ "vocals.wav" }, "Stems", 0.0f, 1.0f, { "bass.wav", "music.wav", "drums.wav" }, 120.0f,
                       { -10.0f, -14.0f, -12.0f, -20.0f }));

    struct Want
    {
        int track;
        const char* name;
        float gainDb; // offset + target - loudness
    };
    // Music gets -5 - 10 + 14 = -1 dB, drums -1 - 10 + 12 = 1 dB and bass -6 - 10 + 20 = 4 dB.
    // Matching the loudness by the listed order instead would give bass the -14 meant for music.
    for (auto w : { Want { 1, "trimmed_music", -5.0f - 10.0f + 14.0f }, Want { 2, "trimmed_drums", -1.0f - 10.0f + 12.0f },
                    Want { 3, "trimmed_bass", -6.0f - 10.0f + 20.0f } })
    {
        auto* clip = waveClip (w.track);
        ASSERT_NE (clip, nullptr) << w.name;
        EXPECT_EQ (audioTrack (w.track)->getClips().size(), 1) << w.name;
        EXPECT_EQ (clip->getName(), w.name);
        EXPECT_NEAR (clip->getGainDB(), w.gainDb, 1e-4) << w.name;
        EXPECT_TRUE (clip->isLooping()) << w.name;
    }
}

// A style file is passed over, without failing the load, when its name is not one of the style
// stems: guitar is unknown, vocals is no style part, and music lacks its extension.
TEST_F (StemSessionFixture, StyleFilesThatAreNoStyleStemChangeNothing)
{
    writeStem ("Stems", "vocals.wav", 44100, 2.0);
    for (auto* name : { "guitar.wav", "vocals.wav", "music" })
        writeStem ("Caches", name, 44100, 1.0);
    ASSERT_TRUE (load ({ "vocals.wav" }, "Stems", 0.0f, 1.0f, { "guitar.wav", "vocals.wav", "music" }, 120.0f, { -10.0f, -14.0f, -14.0f, -14.0f }));
    ASSERT_NE (waveClip (0), nullptr);
    EXPECT_FALSE (waveClip (0)->isLooping()) << "the vocal stem is the stem file, not a looped style file";
    EXPECT_EQ (waveClip (0)->getGainDB(), 0.0f);
    EXPECT_EQ (audioTrack (0)->getClips().size(), 1);
    for (int i = 1; i < numAudioTracks(); ++i)
        EXPECT_TRUE (audioTrack (i)->getClips().isEmpty()) << i;
}

// The list holds the target and one loudness, which goes to music as the first in the order. Bass
// has none, so its gain stays 0 and not even its -6 dB offset is applied.
TEST_F (StemSessionFixture, AShortLoudnessListLeavesTheGainAlone)
{
    writeStem ("Stems", "vocals.wav", 44100, 2.0);
    writeStem ("Caches", "music.wav", 44100, 1.0);
    writeStem ("Caches", "bass.wav", 44100, 1.0);
    ASSERT_TRUE (load ({ "vocals.wav" }, "Stems", 0.0f, 1.0f, { "music.wav", "bass.wav" }, 120.0f, { -10.0f, -14.0f }));
    ASSERT_NE (waveClip (1), nullptr);
    EXPECT_NEAR (waveClip (1)->getGainDB(), -5.0f - 10.0f + 14.0f, 1e-4);
    ASSERT_NE (waveClip (3), nullptr) << "placed, with no loudness to match";
    EXPECT_EQ (waveClip (3)->getGainDB(), 0.0f);
}

TEST_F (StemFixture, SampleRateOfTheDevice)
{
    EXPECT_FALSE (engine->setSampleRate (0));
    EXPECT_FALSE (engine->setSampleRate (-44100));
    const int before = engine->getSampleRate();
    ASSERT_TRUE (engine->setSampleRate (before == 48000 ? 44100 : 48000));
    EXPECT_EQ (engine->getSampleRate(), before == 48000 ? 44100 : 48000);
}

// A curve whose first point lies before the loop start is moved as a whole by the difference. Here
// that is 2 - 0 = 2 s, which puts the points at 2 and 3 s and keeps the 1 s between them.
TEST_F (StemFixture, AutomationThatStartsBeforeTheLoopMovesToTheLoopStartOnce)
{
    ASSERT_TRUE (engine->newAudioTrack());
    ASSERT_TRUE (engine->newAudioTrack());
    auto& early = daw::getVolumePlugin (*audioTrack (0))->volParam->getCurve();
    early.addPoint (daw::TimePosition::fromSeconds (0.0), 0.2f, 0.0f);
    early.addPoint (daw::TimePosition::fromSeconds (1.0), 0.6f, 0.0f);
    auto& late = daw::getVolumePlugin (*audioTrack (1))->volParam->getCurve();
    late.addPoint (daw::TimePosition::fromSeconds (3.0), 0.4f, 0.0f);
    transport().setLoopRange (daw::TimeRange (daw::TimePosition::fromSeconds (2.0), daw::TimePosition::fromSeconds (6.0)));
    engine->stemSession().loopStartBeat = 4.0; // 2 s at 120 bpm

    engine->updateAutomationIfNeeded();
    ASSERT_EQ (early.getNumPoints(), 2);
    EXPECT_NEAR (early.getPoint (0).time.inSeconds(), 2.0, 1e-9);
    EXPECT_NEAR (early.getPoint (1).time.inSeconds(), 3.0, 1e-9);
    EXPECT_NEAR (late.getPoint (0).time.inSeconds(), 3.0, 1e-9) << "a curve inside the loop stays";

    // The first point now sits exactly at the loop start, so there is no distance left to move. A
    // shift by a fixed amount would push the curve on to 4 s.
    engine->updateAutomationIfNeeded();
    EXPECT_NEAR (early.getPoint (0).time.inSeconds(), 2.0, 1e-9) << "moved once, not on every load";
}

TEST_F (StemSessionFixture, EachStemTrackGetsThePitchUnitOnceHoweverOftenStemsLoad)
{
    writeStem ("Stems", "vocals.wav", 44100, 1.0);
    writeStem ("Stems", "music.wav", 44100, 1.0);
    // An entry in the known-plugin list under the unit's own name, whose file is not created here.
    // It has to be added before the load, so that it is there when the tracks are given their
    // unit.
    juce::PluginDescription unit;
    unit.name = "AUNewPitch";
    unit.pluginFormatName = "VST3";
    unit.fileOrIdentifier = tmp.dir.getChildFile ("AUNewPitch.vst3").getFullPathName();
    unit.uniqueId = 42;
    edit().engine.getPluginManager().knownPluginList.addType (unit);

    // Counts by name and not by type, so that an outside plugin and the built-in unit of the same
    // name would both be counted.
    auto unitsOn = [this] (int track) {
        int n = 0;
        for (auto* p : daw::getPluginList (*audioTrack (track)).getPlugins())
            n += p->getName() == "AUNewPitch" ? 1 : 0;
        return n;
    };
    ASSERT_TRUE (load ({ "vocals.wav", "music.wav" }, "Stems", 0.0f));
    EXPECT_EQ (unitsOn (0), 1);
    EXPECT_EQ (unitsOn (1), 1);
    for (int again = 0; again < 2; ++again)
    {
        // Unlike load, which opens the saved text anew, this call works on tracks that already
        // carry the unit, so it is here that a second one could be added.
        engine->updateAudioSourceFiles ({ "vocals.wav", "music.wav" }, "Stems", 0.0f, 0.0f);
        EXPECT_EQ (unitsOn (0), 1) << again;
        EXPECT_EQ (unitsOn (1), 1) << again;
    }
}

//==============================================================================
namespace
{
/** Crossings of zero upwards per second, over the given samples. */
double frequencyOf (const float* x, int n, double rate)
{
    int crossings = 0, first = -1, last = -1;
    for (int i = 1; i < n; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            first = first < 0 ? i : first;
            last = i;
            ++crossings;
        }
    // N crossings enclose N - 1 periods, so crossings at frames 100, 200 and 300 at 48 kHz give 2
    // * 48000 / 200 = 480 Hz. With fewer than two there is no period to measure, and the early 0
    // avoids dividing by zero.
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}
} // namespace

// The scale runs from 0 to 1 with no shift at 0.5, so semitones = (scale - 0.5) * 48: 0.75 gives
// 12 and 0.25 gives -12.
TEST_F (StemSessionFixture, ThePitchUnitsScaleSpansTwentyFourSemitonesEitherSide)
{
    struct Case
    {
        float scale, semitones;
    };
    for (auto c : { Case { 0.0f, -24.0f }, Case { 0.25f, -12.0f }, Case { 0.5f, 0.0f }, Case { 0.75f, 12.0f }, Case { 1.0f, 24.0f } })
    {
        EXPECT_FLOAT_EQ (zorvi::PitchUnitPlugin::semitonesForScale (c.scale), c.semitones) << c.scale;
        EXPECT_FLOAT_EQ (zorvi::PitchUnitPlugin::scaleForSemitones (c.semitones), c.scale) << c.semitones;
    }
    EXPECT_FLOAT_EQ (zorvi::PitchUnitPlugin::semitonesForScale (1.5f), 24.0f) << "held within the scale";
    EXPECT_FLOAT_EQ (zorvi::PitchUnitPlugin::scaleForSemitones (-30.0f), 0.0f);
    // NaN has no nearest end to be held at, so it has to give the centre, which leaves the pitch
    // alone.
    EXPECT_FLOAT_EQ (zorvi::PitchUnitPlugin::scaleForSemitones (std::numeric_limits<float>::quiet_NaN()), 0.5f);

    // Heard: a 440 Hz sine through the unit at each scale.
    constexpr double rate = 48000.0;
    struct Heard
    {
        float scale;
        double hz;
    };
    // Twelve semitones double or halve the frequency. The last case is off the octave: 7 / 48
    // above the centre is 7 semitones, which takes 440 Hz to about 659.3 Hz.
    for (auto h : { Heard { 0.5f, 440.0 }, Heard { 0.75f, 880.0 }, Heard { 0.25f, 220.0 }, Heard { 0.5f + 7.0f / 48.0f, 440.0 * std::pow (2.0, 7.0 / 12.0) } })
    {
        SCOPED_TRACE (h.scale);
        auto unit = daw::getPluginCache (edit()).createNewPlugin (zorvi::PitchUnitPlugin::create());
        auto* pitch = dynamic_cast<zorvi::PitchUnitPlugin*> (unit.get());
        ASSERT_NE (pitch, nullptr);
        pitch->pitchScale->setParameter (h.scale, juce::sendNotificationSync);
        pitch->baseClassInitialise ({ rate, 512, {} });
        const int total = 512 * 94; // about a second
        juce::AudioBuffer<float> all (2, total);
        for (int i = 0; i < total; ++i)
            for (int ch = 0; ch < 2; ++ch)
                all.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
        // A copy made before rendering, as the unit writes its output over all.
        const juce::AudioBuffer<float> input (all);
        for (int start = 0; start < total; start += 512)
        {
            juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), 2, start, 512);
            daw::PluginRenderContext rc;
            rc.destBuffer = &block;
            rc.bufferNumSamples = 512;
            rc.isPlaying = true;
            pitch->applyToBufferWithAutomation (rc);
        }
        // Measures from 0.2 to 0.8 s, frames 9600 to 38400, which keeps the start-up of a shifting
        // unit and the end of the buffer out of the result.
        const int from = (int) (0.2 * rate), n = (int) (0.6 * rate);
        EXPECT_NEAR (frequencyOf (all.getReadPointer (0) + from, n, rate), h.hz, 2.0);
        EXPECT_NEAR (all.getMagnitude (0, from, n), 0.5f, 0.05f);
        if (h.scale == 0.5f)
        {
            EXPECT_FALSE (pitch->isShifting());
            EXPECT_EQ (pitch->getLatencySeconds(), 0.0);
            // Compared for exact equality, so any processing or delay in a centred unit shows. The
            // step of 997 is no multiple of the block size, so the frames checked fall at varying
            // places in the blocks.
            for (int i = 0; i < total; i += 997)
                ASSERT_EQ (all.getSample (1, i), input.getSample (1, i)) << "a centred unit passes its audio undelayed";
        }
        else
        {
            EXPECT_TRUE (pitch->isShifting());
        }
        pitch->baseClassDeinitialise();
    }
}

TEST_F (StemSessionFixture, StemTracksGetThePitchUnitThatCarriesTheirPitchAutomation)
{
    writeStem ("Stems", "vocals.wav", 44100, 1.0);
    writeStem ("Stems", "music.wav", 44100, 1.0);
    ASSERT_TRUE (load ({ "vocals.wav", "music.wav" }, "Stems", 0.0f));
    for (int i = 0; i < 2; ++i)
    {
        auto& list = daw::getPluginList (*audioTrack (i));
        ASSERT_NE (list.findFirstPluginOfType<zorvi::PitchUnitPlugin>(), nullptr) << i;
        EXPECT_EQ (list.indexOf (list.findFirstPluginOfType<zorvi::PitchUnitPlugin>()), list.size() - 1) << "appended";
    }
    engine->updateAudioSourceFiles ({ "vocals.wav", "music.wav" }, "Stems", 0.0f, 0.0f);
    EXPECT_EQ (daw::getPluginList (*audioTrack (0)).getPluginsOfType<zorvi::PitchUnitPlugin>().size(), 1) << "once per track";

    // The names the stems' pitch paths and the automation operations use.
    const auto vocals = zorvi::idText (*audioTrack (0));
    EXPECT_NE (engine->GetAutomatableFromPath ("vocals/AUNewPitch/Pitch Scale"), nullptr);
    // The value goes in on the 0 to 1 scale, and the curve data comes out in semitones: (0.75 -
    // 0.5) * 48 = 12.
    ASSERT_TRUE (engine->addAutomatablePoint (1.0f, 0.75f, vocals.c_str(), "Pitch Scale", "AUNewPitch"));
    EXPECT_EQ (engine->getAutomationCurveData (vocals.c_str(), "Pitch Scale", "AUNewPitch"), "[[1.0,12.0,0.0]]");
    // This call takes semitones instead and stores them scaled, -12 / 48 + 0.5 = 0.25. The plugin
    // name is matched here in lower case too.
    ASSERT_TRUE (engine->setAutomatablePointValue (0, 2.0f, -12.0f, vocals.c_str(), "Pitch Scale", "aunewpitch"));
    EXPECT_FLOAT_EQ (engine->getAutomatablePointValue (0, vocals.c_str(), "Pitch Scale", "AUNewPitch"), 0.25f);
    EXPECT_EQ (engine->getAutomationCurveData (vocals.c_str(), "Pitch Scale", "AUNewPitch"), "[[2.0,-12.0,0.0]]");
    ASSERT_TRUE (engine->clearAutomatablePoints (vocals.c_str(), "Pitch Scale", "AUNewPitch"));

    // Automation on the pitch shifter moves onto the unit, scaled, and the
    // shifter goes; the track's plain pitch stays with the shifter.
    const auto music = zorvi::idText (*audioTrack (1));
    // With write mode on, setting the pitch leaves a point at the playhead, so the position has to
    // be set before the value. The second toggle turns the mode off again before the curve is
    // moved.
    engine->toggleWriteAutomationMode();
    transport().setPosition (daw::TimePosition::fromSeconds (0.5));
    engine->setPitchValue (music.c_str(), 12.0f);
    engine->toggleWriteAutomationMode();
    ASSERT_NE (daw::getPluginList (*audioTrack (1)).findFirstPluginOfType<daw::PitchShiftPlugin>(), nullptr);
    engine->checkifTracktionPitchIsPresent();
    EXPECT_EQ (daw::getPluginList (*audioTrack (1)).findFirstPluginOfType<daw::PitchShiftPlugin>(), nullptr);
    EXPECT_EQ (engine->getAutomationCurveData (music.c_str(), "Pitch Scale", "AUNewPitch"), "[[0.5,12.0,0.0]]");
    EXPECT_FLOAT_EQ (engine->getPitchValue (music.c_str()), 0.0f) << "no shifter left";
    // The track can still be given a plain pitch after its shifter was removed, with write mode
    // off.
    engine->setPitchValue (music.c_str(), -3.0f);
    EXPECT_FLOAT_EQ (engine->getPitchValue (music.c_str()), -3.0f);
}
