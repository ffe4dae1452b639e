// The engine's analysis methods over clips of an Edit and files: refusals,
// answers, what a clip plays, and a message thread left free meanwhile.
#include "AnalysisSupport.h"
#include "EditingTestSupport.h"
#include "analysis/AnalysisFrame.h"

#include "mir/Algorithm.h"
#include "mir/Registry.h"

#include "daw/model/Clip.h"
#include "daw/model/MidiList.h"
#include "daw/model/Track.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace zorvi::test;

namespace
{
// Each test gets its own engine over its own temporary folder, with one audio track and one MIDI
// track. tmp stands before engine because the engine is made from tmp.dir, and because members are
// destroyed in reverse, so the engine goes before its folder.
struct AnalysisFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    daw::AudioTrack* audio = nullptr;
    daw::AudioTrack* midiTrack = nullptr;
    std::string midiClip;

    void SetUp() override
    {
        ASSERT_TRUE (engine->newAudioTrack());
        ASSERT_TRUE (engine->newMidiTrack());
        auto tracks = daw::getAudioTracks (edit());
        // The two new tracks are counted from the end, so tracks that the Edit may already hold do
        // not matter: with three tracks, audio is index 1 and midiTrack index 2. This relies on
        // the audio track being made first.
        audio = tracks[tracks.size() - 2];
        midiTrack = tracks[tracks.size() - 1];
        auto m = midiTrack->insertMIDIClip ("Riff", daw::TimeRange (daw::TimePosition::fromSeconds (8.0), daw::TimePosition::fromSeconds (16.0)));
        midiClip = m->itemID.toString().toStdString();
    }

    daw::Edit& edit() { return *engine->getEdit(); }

    /** Writes the channels as a file and puts it on the audio track at time. */
    std::string addAudioClip (const std::string& name, const std::vector<Signal>& channels, double time = 0.0, double rate = 44100.0)
    {
        // The checks here are EXPECT, not ASSERT, because a fatal assertion returns without a
        // value and so does not compile in a function that returns a string.
        EXPECT_TRUE (writeWav (tmp.dir.getChildFile (name), channels, rate));
        const auto before = audio->getClips().size();
        EXPECT_TRUE (engine->loadAudioToTrack (audio->itemID.toString().toRawUTF8(), name.c_str(), tmp.dir.getFullPathName().toRawUTF8(), time));
        EXPECT_EQ (audio->getClips().size(), before + 1);
        // The new clip is taken to be the last one in the track's list. Tests that add several
        // clips therefore give each a later start than the one before.
        return audio->getClips().getLast()->itemID.toString().toStdString();
    }

    // Callers use the result without a null check, so the id must be that of a clip in the Edit.
    daw::Clip* clip (const std::string& id) { return daw::findClipForID (edit(), daw::EditItemID::fromString (id)); }

    // Notes start half a beat apart and last one beat, so neighbours overlap: { 55, 59, 62 }
    // sounds over beats 0 to 1, 0.5 to 1.5 and 1 to 2. A call starts from beat 0 again and does
    // not remove earlier notes.
    void addNotes (std::initializer_list<int> numbers)
    {
        auto* m = dynamic_cast<daw::MidiClip*> (clip (midiClip));
        double beat = 0;
        for (int n : numbers)
        {
            m->getSequence().addNote (n, daw::BeatPosition::fromBeats (beat), daw::BeatDuration::fromBeats (1.0), 100, 0, nullptr);
            beat += 0.5;
        }
    }

    static Signal cadence (int tonic, bool minor)
    {
        Signal s;
        const int base = 60 + tonic, third = minor ? 3 : 4;
        addChord (s, 0, 1, { base, base + third, base + 7 });
        addChord (s, 1, 1, { base + 5, base + 5 + third, base + 12 });
        // The middle note is 11 semitones above the tonic whatever minor says, so the V chord is
        // major in a minor key too and keeps its leading note.
        addChord (s, 2, 1, { base + 7, base + 11, base + 14 });
        addChord (s, 3, 1, { base, base + third, base + 7 });
        return s;
    }
};
} // namespace

TEST_F (AnalysisFixture, ClipMethodsRefuseIdsOfNoAudioClip)
{
    const auto audioClip = addAudioClip ("tone.wav", { cadence (0, false) });
    // The methods under test, with the exact text each returns on refusal. Their order matters:
    // the MIDI check below picks entries 2 to 4 by index, leaving out the key methods, which
    // accept MIDI clips.
    struct Method
    {
        const char* name;
        std::function<std::string (const char*)> call;
        std::string failure;
    } methods[] = {
        { "key", [&] (const char* id) { return engine->detectKeyForClip (id); }, "" },
        { "key with confidence", [&] (const char* id) { return engine->detectKeyWithConfidenceForClip (id); }, "{\"key\":\"\",\"confidence\":0.0}" },
        { "loudness", [&] (const char* id) { return engine->detectLoudnessForClip (id); }, "{}" },
        { "peaks", [&] (const char* id) { return engine->detectSpectralPeaksForClip (id); }, "{}" },
        { "onsets", [&] (const char* id) { return engine->detectOnsetsForClip (id); }, "{}" },
        { "source path", [&] (const char* id) { return engine->getClipSourceFilePath (id); }, "" },
    };
    // A real id with a letter after it. A parser that stopped at the first non-digit would still
    // find the clip, so this checks that the whole text has to be an id.
    const auto trailing = audioClip + "x";
    for (const auto& m : methods)
        for (const char* id : { (const char*) nullptr, "", "x12", "0", "999999", trailing.c_str() })
            EXPECT_EQ (m.call (id), m.failure) << m.name << " of " << (id ? id : "(absent)");
    // The signal methods refuse MIDI clips.
    for (size_t i = 2; i < 5; ++i)
        EXPECT_EQ (methods[i].call (midiClip.c_str()), "{}") << methods[i].name;
    // The clip refers to the very file that was written, not to a copy elsewhere, which is why
    // deleting that file below takes its source away.
    EXPECT_EQ (engine->getClipSourceFilePath (audioClip.c_str()), tmp.dir.getChildFile ("tone.wav").getFullPathName().toStdString());
    // A clip whose file went away.
    tmp.dir.getChildFile ("tone.wav").deleteFile();
    // The clip is still in the Edit here, yet the answers must equal those for an unknown id. This
    // comes last because the file is gone for the rest of the test.
    for (const auto& m : methods)
        EXPECT_EQ (m.call (audioClip.c_str()), m.failure) << m.name << " without its file";
}

TEST_F (AnalysisFixture, KeysOfAudioAndMidiClips)
{
    const auto d = addAudioClip ("d.wav", { cadence (2, false) });
    EXPECT_EQ (engine->detectKeyForClip (d.c_str()), "D major");
    // ordered_json keeps the order of the text, so begin() shows which member was written first.
    // The plain json type sorts its names and would put "confidence" first.
    const auto j = nlohmann::ordered_json::parse (engine->detectKeyWithConfidenceForClip (d.c_str()));
    ASSERT_EQ (j.size(), 2u);
    EXPECT_EQ (j.begin().key(), "key");
    EXPECT_EQ (j["key"], "D major");
    EXPECT_GT ((double) j["confidence"], 0.5);
    EXPECT_LE ((double) j["confidence"], 1.0);

    // A MIDI clip without notes has no key; with notes it has one.
    EXPECT_EQ (engine->detectKeyForClip (midiClip.c_str()), "");
    EXPECT_EQ (engine->detectKeyWithConfidenceForClip (midiClip.c_str()), "{\"key\":\"\",\"confidence\":0.0}");
    // The chords of G, C, D and G as broken triads, then two more Gs. The F sharp (66) tells G
    // major from C major, and the C natural (60) tells it from D major.
    addNotes ({ 55, 59, 62, 60, 64, 67, 62, 66, 69, 55, 59, 62, 67, 43 });
    EXPECT_EQ (engine->detectKeyForClip (midiClip.c_str()), "G major");
    const auto m = nlohmann::json::parse (engine->detectKeyWithConfidenceForClip (midiClip.c_str()));
    EXPECT_EQ (m["key"], "G major");
    EXPECT_GT ((double) m["confidence"], 0.3);
}

TEST_F (AnalysisFixture, NotesWithoutAKeyReportNoConfidence)
{
    // All twelve semitones once each, equally long and equally loud, so no pitch class outweighs
    // another. Only the confidence is checked, not the key name that goes with it.
    addNotes ({ 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71 });
    const auto m = nlohmann::json::parse (engine->detectKeyWithConfidenceForClip (midiClip.c_str()));
    EXPECT_EQ ((double) m["confidence"], 0.0) << m.dump();
}

TEST_F (AnalysisFixture, LoudnessIsIntegratedLufs)
{
    // -23 dBFS of 1 kHz on both channels is -23 LUFS, and stays so when the
    // file is twice as long.
    const float amplitude = (float) std::pow (10.0, -23.0 / 20.0);
    // The amplitude works out at about 0.071. Ten seconds hold exactly 10000 cycles of 1 kHz, so
    // the second copy appended below carries on in phase, with no click at the join.
    Signal tone (44100 * 10);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = amplitude * (float) std::sin (2 * juce::MathConstants<double>::pi * 1000.0 * (double) i / 44100.0);
    Signal twice (tone);
    twice.insert (twice.end(), tone.begin(), tone.end());
    for (const auto& [name, s] : { std::pair { "ten.wav", tone }, std::pair { "twenty.wav", twice } })
    {
        // The start comes from the number of clips so far: 0 s for the first and 30 s for the
        // second. The ten-second clip has ended by then, so the two do not overlap.
        const auto id = addAudioClip (name, { s, s }, audio->getClips().size() * 30.0);
        const auto j = nlohmann::json::parse (engine->detectLoudnessForClip (id.c_str()));
        // A refusal is "{}", so this stops the test with the answer printed before the missing
        // member is read.
        ASSERT_TRUE (j.contains ("loudness")) << j.dump();
        EXPECT_NEAR ((double) j["loudness"], -23.0, 0.2) << name;
    }
}

TEST_F (AnalysisFixture, AClipIsAnalysedOverWhatItPlays)
{
    // Clicks every half second; the clip plays 4 s from 3 s into the file.
    std::vector<double> times;
    for (double t = 0.5; t < 10.0; t += 0.5)
        times.push_back (t);
    // The clip starts at 2 s in the Edit. Onsets are expected from the clip's own start, so that 2
    // s appears nowhere in the expected times.
    const auto id = addAudioClip ("clicks.wav", { clicks (times, 10.0) }, 2.0);
    auto* c = clip (id);
    c->setOffset (daw::TimeDuration::fromSeconds (3.0));
    c->setLength (daw::TimeDuration::fromSeconds (4.0), false);
    const auto j = nlohmann::json::parse (engine->detectOnsetsForClip (id.c_str()));
    // Clicks at 3.0 s and 7.0 s fall right on the clip's edges and are left out by the 0.05 s
    // margins. Those from 3.5 s to 6.5 s remain, seven in all, expected at 0.5 s to 3.5 s.
    std::vector<double> expected;
    for (double t : times)
        if (t > 3.05 && t < 6.95)
            expected.push_back (t - 3.0);
    // The sizes must agree before the loop indexes the answer, and a missing or extra onset would
    // shift all those after it.
    ASSERT_EQ (j["onsets"].size(), expected.size()) << j.dump();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR ((double) j["onsets"][i], expected[i], 0.025);
}

TEST_F (AnalysisFixture, AClipThatFollowsTheTempoIsAnalysedAtTheSpeedItPlays)
{
    // Recorded at 120 bpm, played at 120 * 2^(2/12): two semitones faster.
    const double ratio = std::pow (2.0, 2.0 / 12.0);
    std::vector<double> times;
    for (double t = 0.2; t < 11.9; t += 0.5)
        times.push_back (t);
    // The three clips start at 0, 20 and 30 s and last 12, 4 and 4 s, so they share the track
    // without overlapping.
    const auto beat = addAudioClip ("beat.wav", { clicks (times, 12.0) });
    const auto varispeed = addAudioClip ("varispeed.wav", { cadence (2, false) }, 20.0);
    const auto stretched = addAudioClip ("stretched.wav", { cadence (2, false) }, 30.0);
    for (const auto& id : { beat, varispeed, stretched })
    {
        auto* c = dynamic_cast<daw::AudioClipBase*> (clip (id));
        c->setAutoTempo (true);
        c->setAutoPitch (id == stretched);
        // Each clip's own tempo must be 120 before the Edit's tempo changes, since the speed-up is
        // the new tempo divided by it. With another value, ratio would not be the speed and the
        // expected times below would be wrong.
        ASSERT_DOUBLE_EQ (c->getAutoTempoBpm(), 120.0);
    }
    engine->setBpm ((float) (120.0 * ratio));
    // The clips keep their place and length in seconds: they play more of
    // their source, faster.
    const auto onsets = nlohmann::json::parse (engine->detectOnsetsForClip (beat.c_str()));
    // A click at t in the file is heard at t / ratio, with ratio about 1.1225: 0.2 s becomes 0.178
    // s and 11.7 s becomes 10.42 s. Clicks in the last 0.05 s of the clip, or beyond it, are not
    // expected.
    std::vector<double> expected;
    const double length = clip (beat)->getPosition().getLength().inSeconds();
    for (double t : times)
        if (t / ratio < length - 0.05)
            expected.push_back (t / ratio);
    ASSERT_EQ (onsets["onsets"].size(), expected.size()) << onsets.dump();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR ((double) onsets["onsets"][i], expected[i], 0.025);
    // The tempo heard is about 134.7 bpm. The tolerance grows by the same ratio, so it stays at
    // one per cent, as for the unstretched file.
    EXPECT_NEAR (engine->detectBpmForClip (beat.c_str()), 120.0 * ratio, 1.2 * ratio);
    // Faster without the pitch kept sounds two semitones higher; with it, as recorded.
    EXPECT_EQ (engine->detectKeyForClip (varispeed.c_str()), "E major");
    // Both clips hold the same D major cadence at the same speed, so the two answers differ only
    // through setAutoPitch.
    EXPECT_EQ (engine->detectKeyForClip (stretched.c_str()), "D major");
}

TEST_F (AnalysisFixture, TempoOfFilesAndClips)
{
    std::vector<double> times;
    for (double t = 0.2; t < 11.9; t += 0.5)
        times.push_back (t);
    const auto folder = tmp.dir.getFullPathName().toStdString();
    ASSERT_TRUE (writeWav (tmp.dir.getChildFile ("beat.wav"), { clicks (times, 12.0) }));
    ASSERT_TRUE (writeWav (tmp.dir.getChildFile ("silence.wav"), { Signal (44100 * 5, 0.0f) }));
    EXPECT_NEAR (engine->detectBpmForFile ("beat.wav", folder.c_str()), 120.0f, 1.2f);
    // Either part empty, an absent name, a file that is not there and a file without a beat all
    // give the same -1. An existing name with an empty folder is refused too.
    struct Case
    {
        const char *file, *folder;
    } failures[] = { { "", folder.c_str() }, { "beat.wav", "" }, { nullptr, folder.c_str() }, { "missing.wav", folder.c_str() }, { "silence.wav", folder.c_str() } /* no beat is no tempo */ };
    for (const auto& c : failures)
        EXPECT_EQ (engine->detectBpmForFile (c.file, c.folder), -1.0f) << (c.file ? c.file : "(absent)");

    const auto id = addAudioClip ("beat2.wav", { clicks (times, 12.0) });
    EXPECT_NEAR (engine->detectBpmForClip (id.c_str()), 120.0f, 1.2f);
    for (const char* bad : { "", "999999" })
        EXPECT_EQ (engine->detectBpmForClip (bad), -1.0f);
    EXPECT_EQ (engine->detectBpmForClip (midiClip.c_str()), -1.0f);
}

TEST_F (AnalysisFixture, ChordAndStructureErrorsNameWhatWentWrong)
{
    const auto id = addAudioClip ("c.wav", { cadence (0, false) });
    // Whole answers are compared, so the spacing and wording of each message count. A MIDI clip is
    // reported differently by the chord method and the structure method.
    struct Case
    {
        std::function<std::string()> call;
        std::string expected;
    } cases[] = {
        { [&] { return engine->detectChordsForClip (""); }, "{\"error\": \"Invalid clip ID\"}" },
        { [&] { return engine->detectChordsForClip ((id + "x").c_str()); }, "{\"error\": \"Clip not found\"}" },
        { [&] { return engine->detectChordsForClip (midiClip.c_str()); }, "{\"error\": \"Audio file does not exist\"}" },
        { [&] { return engine->analyzeSongStructureForClip (nullptr); }, "{\"error\": \"Invalid clip ID\"}" },
        { [&] { return engine->analyzeSongStructureForClip ("424242"); }, "{\"error\": \"Clip not found\"}" },
        { [&] { return engine->analyzeSongStructureForClip (midiClip.c_str()); }, "{\"error\": \"Clip is not an audio clip\"}" },
        { [&] { return engine->analyzeSongStructure ("", "x"); }, "{\"error\": \"Invalid file name\"}" },
        { [&] { return engine->analyzeSongStructure ("x.wav", nullptr); }, "{\"error\": \"Invalid directory\"}" },
        { [&] { return engine->analyzeSongStructure ("none.wav", "/no/such/dir"); }, "{\"error\": \"File not found: /no/such/dir/none.wav\"}" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.call(), c.expected);
    EXPECT_TRUE (engine->isSongStructureAnalysisAvailable());
    const auto chords = nlohmann::json::parse (engine->detectChordsForClip (id.c_str()));
    EXPECT_EQ (chords["clipId"], id);
    // The root is a number with C as 0, matching cadence (0, false).
    EXPECT_EQ (chords["keyRoot"], 0) << chords.dump();
    // Deleted only now, because the chord analysis above still needs the file.
    tmp.dir.getChildFile ("c.wav").deleteFile();
    EXPECT_EQ (engine->analyzeSongStructureForClip (id.c_str()), "{\"error\": \"Source audio file not found\"}");
}

TEST_F (AnalysisFixture, TheStructureOfAClipIsTimedFromTheClip)
{
    std::vector<double> truth;
    const auto song = structureSong (truth);
    const auto id = addAudioClip ("song.wav", { song }, 5.0);
    const auto j = nlohmann::json::parse (engine->analyzeSongStructureForClip (id.c_str()));
    ASSERT_TRUE (j.contains ("segments")) << j.dump();
    ASSERT_EQ (j["segments"].size(), 6u) << j.dump();
    // The clip sits at 5 s in the Edit, so a start of 0 shows that the times are the clip's own.
    EXPECT_EQ (j["segments"][0]["start"], 0.0);
    EXPECT_NEAR ((double) j["segments"][5]["end"], 60.0, 0.1);
    // The clip plays the whole file from its beginning, so analysing the file directly must give
    // the same answer, member for member.
    const auto file = nlohmann::json::parse (engine->analyzeSongStructure ("song.wav", tmp.dir.getFullPathName().toRawUTF8()));
    EXPECT_EQ (file, j);
}

namespace
{
/** The one key extractor of the next analysis, standing in the algorithm
    factory for the real one, which it computes with the same inputs and
    outputs: but only once the test opens its gate. So the analysis lasts
    as long as the test wants, however fast the machine is. */
class KeyExtractorHeldAtAGate
{
public:
    KeyExtractorHeldAtAGate()
    {
        // This has to come first, so that the real extractor is registered when it is fetched from
        // the factory below.
        ensureEssentiaInitialised();
        auto& factory = mir::AlgorithmFactory::instance();
        factory.add ("KeyExtractor", [this, real = std::shared_ptr<mir::Algorithm> (factory.create ("KeyExtractor"))]() mutable {
            // Moving real out empties the capture, which is why the lambda is mutable. The first
            // extractor made gets the real one, and a later one gets null and fails in compute.
            return std::unique_ptr<mir::Algorithm> (new Held (*this, std::move (real)));
        });
    }

    ~KeyExtractorHeldAtAGate()
    {
        // Lets go of an analysis still waiting if the test ends without opening the gate itself.
        // The registration after it replaces the factory entry that points to this object.
        open();
        // The layer's own extractor again, for every later analysis.
        mir::detail::registerTonal (mir::AlgorithmFactory::instance());
    }

    /** Whether the analysis is inside the extractor: reached it, not done. */
    bool holding()
    {
        const std::lock_guard<std::mutex> l (lock);
        return entered && ! left;
    }
    /** Whether the analysis has reached the extractor. */
    bool reached()
    {
        const std::lock_guard<std::mutex> l (lock);
        return entered;
    }

    void open()
    {
        {
            // The flag changes under the lock, so it cannot slip in between a waiter's look at
            // opened and its going to sleep, which would lose the notification.
            const std::lock_guard<std::mutex> l (lock);
            opened = true;
        }
        changed.notify_all();
    }

private:
    struct Held final : mir::Algorithm
    {
        Held (KeyExtractorHeldAtAGate& g, std::shared_ptr<mir::Algorithm> r) : mir::Algorithm ("KeyExtractor"),
                                                                               gate (g),
                                                                               real (std::move (r))
        {
            // The names and types must match the real extractor's, since the analysis connects to
            // this one in its place and compute passes them on by the same names.
            declareInput<std::vector<mir::Real>> ("audio");
            declareOutput<std::string> ("key");
            declareOutput<std::string> ("scale");
            declareOutput<mir::Real> ("strength");
        }

        void compute() override
        {
            if (real == nullptr)
                fail ("only the first analysis is held");
            // The real extractor is tied to this one's own input and outputs, so its results
            // arrive where the analysis expects them. The cast drops the const that in() adds.
            real->input ("audio").set (const_cast<std::vector<mir::Real>&> (in<std::vector<mir::Real>> ("audio")));
            real->output ("key").set (out<std::string> ("key"));
            real->output ("scale").set (out<std::string> ("scale"));
            real->output ("strength").set (out<mir::Real> ("strength"));
            // The wait comes before the real work and leave after it, so as long as the gate is
            // shut the analysis cannot have finished, and holding() stays true.
            gate.wait();
            real->compute();
            gate.leave();
        }

        KeyExtractorHeldAtAGate& gate;
        std::shared_ptr<mir::Algorithm> real;
    };

    void wait()
    {
        // wait_for gives the lock up while it sleeps. That lets the test's thread call reached(),
        // holding() and open() in the meantime.
        std::unique_lock<std::mutex> l (lock);
        entered = true;
        // Bounded, so that an analysis wrongly run on the message thread (which
        // the test itself runs, and so could never open the gate) ends the
        // test with a failure rather than a hang.
        changed.wait_for (l, std::chrono::seconds (60), [this] { return opened; });
    }

    void leave()
    {
        const std::lock_guard<std::mutex> l (lock);
        left = true;
    }

    std::mutex lock;
    std::condition_variable changed;
    // All three are guarded by lock and only ever go from false to true, so one gate serves one
    // analysis. Once it is open, a later wait returns at once.
    bool entered = false, opened = false, left = false;
};
} // namespace

TEST_F (AnalysisFixture, TheMessageThreadStaysFreeWhileAFileIsAnalysed)
{
    // Half a minute of cadences in E major.
    Signal s;
    const auto four = cadence (4, false);
    for (int i = 0; i < 8; ++i)
        s.insert (s.end(), four.begin(), four.end());
    const auto id = addAudioClip ("long.wav", { s, s });
    // Made before the worker starts, so that the analysis finds the held extractor in the factory,
    // and destroyed after the worker is joined, since the extractor refers back to the gate.
    KeyExtractorHeldAtAGate gate;
    std::atomic<bool> done { false };
    // A plain string is enough: the worker writes it, and the test reads it only after join.
    std::string key;
    std::thread worker ([&] {
        key = engine->detectKeyForClip (id.c_str());
        done = true;
    });
    // The worker reads the clip on the message thread, then decodes the file
    // and analyses it on its own, where the gate holds it.
    const bool reached = pumpMessagesUntil ([&] { return gate.reached(); }, 60000);
    // EXPECT, not ASSERT: leaving the test here would destroy a thread that has not been joined,
    // which ends the whole program. The loop below is skipped instead.
    EXPECT_TRUE (reached) << "the analysis never reached the key extractor";
    // Meanwhile every message posted is answered.
    for (int i = 0; reached && i < 20; ++i)
    {
        std::atomic<bool> ran { false };
        juce::MessageManager::callAsync ([&ran] { ran = true; });
        EXPECT_TRUE (pumpMessagesUntil ([&ran] { return ran.load(); })) << "message " << i;
        // Checked after each answer, because a message thread that was blocked would also answer
        // in the end, but only once the analysis had finished.
        EXPECT_TRUE (gate.holding()) << "message " << i << " was answered only once the analysis had ended";
    }
    gate.open();
    // Messages are pumped while waiting, not just joined on, because the worker's call can itself
    // need the message thread; a bare join would leave both waiting if it did.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }, 60000));
    worker.join();
    EXPECT_EQ (key, "E major");
}
