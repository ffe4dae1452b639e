// The analysis family through the real engine, by the bridge alone: a
// session of generated audio and MIDI, each method's answer in its shape and
// with the values the material holds, absent arguments answered with the
// failure forms, and the Async forms answering what the plain ones do.
#include "RealBridgeFixture.h"

#include "../unit/AnalysisSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <any>
#include <cmath>
#include <map>
#include <set>

namespace zorvi::bridge::test
{
namespace
{
using B = ZorviEngineBindings;
using nlohmann::json;
using nlohmann::ordered_json;
using zorvi::test::Signal;

constexpr double pi = juce::MathConstants<double>::pi;

Signal cadence (int tonic)
{
    Signal s;
    const int base = 60 + tonic;
    zorvi::test::addChord (s, 0, 1, { base, base + 4, base + 7 });
    zorvi::test::addChord (s, 1, 1, { base + 5, base + 9, base + 12 });
    zorvi::test::addChord (s, 2, 1, { base + 7, base + 11, base + 14 });
    zorvi::test::addChord (s, 3, 1, { base, base + 4, base + 7 });
    return s;
}

Signal sine (double frequency, double amplitude, double seconds)
{
    // The length is cut down to whole samples: 5.0 seconds give 220500. The phase is worked out
    // afresh from the index in double and narrowed to float only at the end, so no error builds up
    // along the signal.
    Signal s ((size_t) (seconds * 44100.0));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (float) (amplitude * std::sin (2 * pi * frequency * (double) i / 44100.0));
    return s;
}

// The keys come in the order the answer wrote them, because ordered_json keeps insertion order
// where plain json would sort them. Comparing with a list therefore pins the order of the members
// as well as their names.
std::vector<std::string> keysOf (const ordered_json& j)
{
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items())
        keys.push_back (k);
    return keys;
}

// The fixture gives each test a new session with four generated files, each on an audio track of
// its own and starting at 0. Tests reach the clips by file name through id(), and the expected
// values follow from how SetUp made the signals.
struct AnalysisBridge : RealEngineBridge
{
    // Reading tmp here is sound because the base class, which owns it, is constructed before this
    // struct's own members.
    std::string dir = tmp.dir.getFullPathName().toStdString();
    // Kept as a member because the onset test compares the detected times with these very values.
    std::vector<double> clickTimes;
    std::map<std::string, std::string> clipOf; // file name -> clip id

    void SetUp() override
    {
        ASSERT_TRUE (bridge.newSession());
        // This makes 24 clicks, at 0.2, 0.7 and so on up to 11.7, all inside the 12 second file.
        // Half a second between clicks is the 120 beats per minute that the tempo test expects.
        for (double t = 0.2; t < 11.9; t += 0.5)
            clickTimes.push_back (t);
        // Four chords of four seconds each: C major, A minor, F major and G major, 16 seconds in
        // all. The section table and the structure checks in the tempo test depend on these times
        // and notes.
        Signal chords;
        zorvi::test::addChord (chords, 0, 4, { 60, 64, 67 });
        zorvi::test::addChord (chords, 4, 4, { 57, 60, 64 });
        zorvi::test::addChord (chords, 8, 4, { 53, 57, 60 });
        zorvi::test::addChord (chords, 12, 4, { 55, 59, 62 });
        // The amplitude comes to about 0.071. Loudness adds up the energy of the channels, so the
        // same sine on one channel alone would measure about 3 LU lower; that is why the file is
        // written with the signal twice.
        const auto quiet = sine (1000.0, std::pow (10.0, -23.0 / 20.0), 5.0); // -23 LUFS on both channels
        ASSERT_TRUE (zorvi::test::writeWav (tmp.dir.getChildFile ("cadence.wav"), { cadence (2) }));
        ASSERT_TRUE (zorvi::test::writeWav (tmp.dir.getChildFile ("chords.wav"), { chords }));
        ASSERT_TRUE (zorvi::test::writeWav (tmp.dir.getChildFile ("clicks.wav"), { zorvi::test::clicks (clickTimes, 12.0) }));
        ASSERT_TRUE (zorvi::test::writeWav (tmp.dir.getChildFile ("sine.wav"), { quiet, quiet }));
        for (const char* f : { "cadence.wav", "chords.wav", "clicks.wav", "sine.wav" })
        {
            const auto track = newTrack (&B::newAudioTrack);
            // The load is only checked for success here, so the new clip is found by comparing the
            // ids before and after. The snapshot has to be taken before the load.
            const auto before = clipIds();
            ASSERT_TRUE (bridge.loadAudioToTrack (track, f, dir, 0.0)) << f;
            clipOf[f] = newClip (before);
            // newClip has already recorded a failure by now but does not stop anything. This
            // assertion ends SetUp, and the test body is then not run with an unusable id.
            ASSERT_FALSE (clipOf[f].empty()) << f << " has no clip";
        }
    }

    std::set<std::string> clipIds()
    {
        std::set<std::string> ids;
        const auto timeline = parsed (bridge.getTimeline());
        for (auto& t : timeline["tracks"])
            for (auto& c : t["clips"])
                ids.insert (c["clip_id"].get<std::string>());
        return ids;
    }

    // Expects exactly one clip to have been added since `before` was taken. Had several been
    // added, the one whose id sorts first as text would be returned; with none, the test is marked
    // failed and the id is empty.
    std::string newClip (const std::set<std::string>& before)
    {
        for (auto& id : clipIds())
            if (! before.count (id))
                return id;
        ADD_FAILURE() << "no new clip";
        return {};
    }

    // at() throws for a file name SetUp did not load, where operator[] would quietly add an entry
    // with an empty id.
    B::Text id (const std::string& file) { return clipOf.at (file); }

    /** A new MIDI track holding one clip of the notes; answers the clip's id. */
    std::string midiClipOf (const json& notes)
    {
        const auto track = newTrack (&B::newMidiTrack);
        const auto before = clipIds();
        // The notes may be a bare array or an object with "notes" and "clipLength"; the tests
        // below use both. EXPECT is used because the ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE (bridge.addMidiClipToTrack (track, 0.0, notes.dump()));
        return newClip (before);
    }
};

TEST_F (AnalysisBridge, KeysLoudnessPeaksAndOnsetsOfClips)
{
    EXPECT_EQ (bridge.detectKeyForClip (id ("cadence.wav")), B::TextResult ("D major"));
    const auto key = ordered_json::parse (bridge.detectKeyWithConfidenceForClip (id ("cadence.wav")).value_or (""));
    EXPECT_EQ (keysOf (key), (std::vector<std::string> { "key", "confidence" }));
    EXPECT_EQ (key["key"], "D major");
    EXPECT_GT ((double) key["confidence"], 0.5);
    EXPECT_LE ((double) key["confidence"], 1.0);

    const auto loudness = parsed (bridge.detectLoudnessForClip (id ("sine.wav")));
    EXPECT_EQ (loudness.size(), 1u) << loudness.dump();
    // The default of 0.0 lies far outside the tolerance, so an answer without the member fails
    // here as well.
    EXPECT_NEAR ((double) loudness.value ("loudness", 0.0), -23.0, 0.2);

    // The strongest peak of every frame inside the sine is the sine's.
    const auto peaks = ordered_json::parse (bridge.detectSpectralPeaksForClip (id ("sine.wav")).value_or (""));
    EXPECT_EQ (keysOf (peaks), (std::vector<std::string> { "numFrames", "peaks" }));
    ASSERT_EQ (peaks["numFrames"], peaks["peaks"].size());
    // 220500 samples at 1024 a hop make about 215 frames, so the bound leaves some room for how
    // the ends are handled.
    ASSERT_GT (peaks["peaks"].size(), 200u); // 5 s at 1024 a hop
    // The first two and last two frames are left out, as they may reach over the edges of the
    // sine. Writing f + 2 on the left avoids subtracting from an unsigned size, which would wrap
    // for a very short list.
    for (size_t f = 2; f + 2 < peaks["peaks"].size(); ++f)
    {
        const auto& frame = peaks["peaks"][f];
        // This has to be an assertion: the frame is const, and looking up a missing key in a const
        // json object is undefined.
        ASSERT_EQ (keysOf (frame), (std::vector<std::string> { "frameIndex", "frequencies", "magnitudes" }));
        ASSERT_EQ (frame["frequencies"].size(), frame["magnitudes"].size());
        EXPECT_NEAR ((double) frame["frequencies"][0], 1000.0, 2.0) << "frame " << f;
        // Magnitudes may stay level or fall, never rise. This order is what makes index 0, checked
        // above, the strongest peak.
        for (size_t p = 1; p < frame["magnitudes"].size(); ++p)
            EXPECT_GE ((double) frame["magnitudes"][p - 1], (double) frame["magnitudes"][p]);
    }

    const auto onsets = ordered_json::parse (bridge.detectOnsetsForClip (id ("clicks.wav")).value_or (""));
    EXPECT_EQ (keysOf (onsets), (std::vector<std::string> { "hopSize", "numOnsets", "onsets", "sampleRate" }));
    // Comparing the dumped text rather than the number makes sure the value is written as a
    // floating-point number: 512 would be equal as a number but fails here.
    EXPECT_EQ (onsets["hopSize"].dump(), "512.0");
    EXPECT_EQ (onsets["sampleRate"].dump(), "44100.0");
    ASSERT_EQ (onsets["numOnsets"], onsets["onsets"].size());
    // Equal counts rule out both missed and extra onsets, and let the loop below pair the two
    // lists by index.
    ASSERT_EQ (onsets["onsets"].size(), clickTimes.size()) << onsets.dump();
    // One hop of 512 samples lasts about 11.6 ms, so the tolerance is a little over two hops.
    for (size_t i = 0; i < clickTimes.size(); ++i)
        EXPECT_NEAR ((double) onsets["onsets"][i], clickTimes[i], 0.025);

    // MIDI clips: a key from their notes, no signal to measure.
    const auto midi = midiClipOf (json::parse (R"([{"pitch":55,"startTime":0.0,"length":0.5},{"pitch":59,"startTime":0.25,"length":0.5},
        {"pitch":62,"startTime":0.5,"length":0.5},{"pitch":60,"startTime":0.75,"length":0.5},{"pitch":64,"startTime":1.0,"length":0.5},
        {"pitch":67,"startTime":1.25,"length":0.5},{"pitch":62,"startTime":1.5,"length":0.5},{"pitch":66,"startTime":1.75,"length":0.5},
        {"pitch":69,"startTime":2.0,"length":0.5},{"pitch":55,"startTime":2.25,"length":0.5},{"pitch":59,"startTime":2.5,"length":0.5},
        {"pitch":43,"startTime":2.75,"length":1.0}])"));
    // The notes include both C (60) and F sharp (66). The first does not belong to D major and the
    // second does not belong to C major, which leaves G among these neighbouring keys.
    EXPECT_EQ (bridge.detectKeyForClip (midi), B::TextResult ("G major"));
    EXPECT_EQ (bridge.detectLoudnessForClip (midi), B::TextResult ("{}"));
    EXPECT_EQ (bridge.detectOnsetsForClip (midi), B::TextResult ("{}"));
    EXPECT_EQ (bridge.getClipSourceFilePath (midi), B::TextResult (""));
    EXPECT_EQ (bridge.getClipSourceFilePath (id ("sine.wav")), B::TextResult (tmp.dir.getChildFile ("sine.wav").getFullPathName().toStdString()));
}

TEST_F (AnalysisBridge, TempoChordsAndStructure)
{
    // The tolerance is one percent, so an answer at half or double the tempo, 60 or 240, fails.
    EXPECT_NEAR (bridge.detectBpmForClip (id ("clicks.wav")), 120.0f, 1.2f);
    EXPECT_NEAR (bridge.detectBpmForFile ("clicks.wav", dir), 120.0f, 1.2f);
    EXPECT_EQ (bridge.detectBpmForFile ("missing.wav", dir), -1.0f);

    const auto chords = ordered_json::parse (bridge.detectChordsForClip (id ("chords.wav")).value_or (""));
    ASSERT_TRUE (chords.value ("success", false)) << chords.dump();
    EXPECT_EQ (keysOf (chords), (std::vector<std::string> { "success", "keyRoot", "keyIsMinor", "numChords", "chords", "clipId" }));
    EXPECT_EQ (chords["clipId"], *id ("chords.wav"));
    ASSERT_EQ (chords["numChords"], chords["chords"].size());
    // Away from the changes every frame names the chord that sounds.
    const struct
    {
        // Seconds, each span at least one second away from the nearest chord change. The second
        // chord sounds from 4 to 8, for example, and is examined from 5 to 7.
        double from, to;
        // Semitones above C, whatever the octave: the A minor chord is built on note 57, and 57
        // modulo 12 is 9.
        int root;
        bool minor;
    } sections[] = { { 0.0, 3.0, 0, false }, { 5.0, 7.0, 9, true }, { 9.0, 11.0, 5, false }, { 13.0, 15.0, 7, false } };
    for (const auto& s : sections)
    {
        // An entry holds until the next one, so the chord sounding at s.from is the last entry at
        // or before it; this relies on the entries being in time order. For the first section that
        // means an entry no later than 0.0, or the pointer stays null.
        const ordered_json* sounding = nullptr;
        for (auto& c : chords["chords"])
            if ((double) c["time"] <= s.from)
                sounding = &c;
        ASSERT_NE (sounding, nullptr);
        for (auto& c : chords["chords"])
            EXPECT_FALSE ((double) c["time"] > s.from && (double) c["time"] < s.to) << "a change inside " << s.from << ".." << s.to;
        EXPECT_EQ ((*sounding)["rootNote"], s.root) << "at " << s.from;
        EXPECT_EQ ((*sounding)["isMinor"], s.minor) << "at " << s.from;
    }

    EXPECT_TRUE (bridge.isSongStructureAnalysisAvailable());
    const auto structure = parsed (bridge.analyzeSongStructureForClip (id ("chords.wav")));
    ASSERT_TRUE (structure.contains ("segments")) << structure.dump();
    ASSERT_FALSE (structure["segments"].empty());
    EXPECT_EQ ((double) structure["segments"][0]["start"], 0.0);
    EXPECT_NEAR ((double) structure["segments"].back()["end"], 16.0, 0.1);
    for (auto& s : structure["segments"])
    {
        EXPECT_EQ (s.size(), 3u);
        EXPECT_LT ((double) s["start"], (double) s["end"]);
    }
    // The clip shows the whole file, so analysing by file name has to give the same answer in
    // every member.
    EXPECT_EQ (parsed (bridge.analyzeSongStructure ("chords.wav", dir)), structure);
    const auto midi = midiClipOf (json::array ({ { { "pitch", 60 }, { "startTime", 0.0 }, { "length", 1.0 } } }));
    EXPECT_EQ (parsed (bridge.analyzeSongStructureForClip (midi)), json::parse (R"({"error": "Clip is not an audio clip"})"));
}

TEST_F (AnalysisBridge, TheSongsProgressionIsAnsweredAndKeptOnTheChordTrack)
{
    // Only MIDI: the audio clips go, and low triads C, F, G, C, Am follow.
    for (auto& [file, clip] : clipOf)
        ASSERT_TRUE (bridge.deleteClip (clip));
    json notes = json::array();
    const std::array<std::array<int, 3>, 5> triads { { { 48, 52, 55 }, { 41, 45, 48 }, { 43, 47, 50 }, { 48, 52, 55 }, { 45, 48, 52 } } };
    // The triads start at 0, 4, 8, 12 and 16 and last 3.75 each, so a gap of 0.25 separates them
    // and the last one ends at 19.75.
    for (size_t i = 0; i < triads.size(); ++i)
        for (int n : triads[i])
            notes.push_back ({ { "pitch", n }, { "startTime", 4.0 * (double) i }, { "length", 3.75 } });
    // The object form is needed for the explicit clip length: the song is expected to be 20.0
    // long, past the end of the last note.
    midiClipOf (json { { "notes", notes }, { "clipLength", 20.0 } });

    std::string firstClip;
    // The second pass starts with the chord clip of the first already in the session and must
    // still find the same key and the same five chords. firstClip is empty in the first pass, so
    // the comparison of ids counts only in the second.
    for (int run = 0; run < 2; ++run)
    {
        const auto j = ordered_json::parse (bridge.detectChordProgressionForSong().value_or (""));
        ASSERT_TRUE (j.value ("success", false)) << j.dump();
        EXPECT_EQ (keysOf (j), (std::vector<std::string> { "success", "keyRoot", "keyIsMinor", "numChords", "songStart", "songEnd", "songLength", "chords", "clipId" }));
        EXPECT_EQ (j["keyRoot"], 0);
        EXPECT_EQ (j["keyIsMinor"], false);
        EXPECT_DOUBLE_EQ ((double) j["songLength"], 20.0);
        const int roots[] = { 0, 5, 7, 0, 9 };
        ASSERT_EQ (j["chords"].size(), 5u) << j.dump();
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ (j["chords"][i]["rootNote"], roots[i]);
            EXPECT_EQ (j["chords"][i]["isMinor"], i == 4);
        }
        // Each run replaces the analysis's own chord clip with a new one.
        EXPECT_FALSE (j["clipId"].get<std::string>().empty());
        EXPECT_NE (j["clipId"].get<std::string>(), firstClip);
        firstClip = j["clipId"].get<std::string>();
    }
}

TEST_F (AnalysisBridge, AbsentArgumentsAndUnknownClipsAnswerTheFailureForms)
{
    const auto none = std::nullopt;
    const B::TextResult keyFailure ("{\"key\":\"\",\"confidence\":0.0}");
    struct Case
    {
        // std::any lets one table hold methods that answer with a float and methods that answer
        // with a text. The type stored in `failure` later decides how the answer is unpacked.
        const char* name;
        std::function<std::any (B&, B::Text)> call;
        std::any failure;
    };
    // A method with two arguments has two rows, each spoiling one argument while the other stays
    // valid. The tempo failures must be written as -1.0f: a double would miss the float branch
    // below, and the cast to a text would throw.
    const std::vector<Case> cases {
        { "detectKeyForClip", [] (B& b, B::Text t) { return std::any (b.detectKeyForClip (t)); }, B::TextResult ("") },
        { "detectKeyWithConfidenceForClip", [] (B& b, B::Text t) { return std::any (b.detectKeyWithConfidenceForClip (t)); }, keyFailure },
        { "detectLoudnessForClip", [] (B& b, B::Text t) { return std::any (b.detectLoudnessForClip (t)); }, B::TextResult ("{}") },
        { "detectSpectralPeaksForClip", [] (B& b, B::Text t) { return std::any (b.detectSpectralPeaksForClip (t)); }, B::TextResult ("{}") },
        { "detectOnsetsForClip", [] (B& b, B::Text t) { return std::any (b.detectOnsetsForClip (t)); }, B::TextResult ("{}") },
        { "getClipSourceFilePath", [] (B& b, B::Text t) { return std::any (b.getClipSourceFilePath (t)); }, B::TextResult ("") },
        { "detectChordsForClip", [] (B& b, B::Text t) { return std::any (b.detectChordsForClip (t)); }, B::TextResult (R"({"error": "Invalid clip ID"})") },
        { "analyzeSongStructureForClip", [] (B& b, B::Text t) { return std::any (b.analyzeSongStructureForClip (t)); }, B::TextResult (R"({"error": "Invalid clip ID"})") },
        { "detectBpmForClip", [] (B& b, B::Text t) { return std::any (b.detectBpmForClip (t)); }, -1.0f },
        { "detectBpmForFile (file)", [this] (B& b, B::Text t) { return std::any (b.detectBpmForFile (t, dir)); }, -1.0f },
        { "detectBpmForFile (directory)", [] (B& b, B::Text t) { return std::any (b.detectBpmForFile ("clicks.wav", t)); }, -1.0f },
        { "analyzeSongStructure (file)", [this] (B& b, B::Text t) { return std::any (b.analyzeSongStructure (t, dir)); }, B::TextResult (R"({"error": "Invalid file name"})") },
        { "analyzeSongStructure (directory)", [] (B& b, B::Text t) { return std::any (b.analyzeSongStructure ("chords.wav", t)); }, B::TextResult (R"({"error": "Invalid directory"})") },
    };
    for (const auto& c : cases)
        for (B::Text argument : { B::Text (none), B::Text ("") })
        {
            // The condition asks whether the argument is present at all, not whether it has
            // characters, so an empty text counts as present.
            SCOPED_TRACE (std::string (c.name) + (argument ? " with an empty text" : " with an absent text"));
            const auto answer = c.call (bridge, argument);
            if (c.failure.type() == typeid (float))
                EXPECT_EQ (std::any_cast<float> (answer), std::any_cast<float> (c.failure));
            else
                EXPECT_EQ (std::any_cast<B::TextResult> (answer), std::any_cast<B::TextResult> (c.failure));
        }
    // An id of no clip.
    EXPECT_EQ (bridge.detectKeyForClip ("999999"), B::TextResult (""));
    EXPECT_EQ (bridge.detectBpmForClip ("999999"), -1.0f);
    // A well-formed id that matches no clip gets a different error from the absent or empty id in
    // the table.
    EXPECT_EQ (bridge.detectChordsForClip ("999999"), B::TextResult (R"({"error": "Clip not found"})"));
    EXPECT_TRUE (B::processFFT (nullptr).empty());
}

TEST_F (AnalysisBridge, AsyncFormsAnswerOnTheMessageThreadWhatThePlainFormsDo)
{
    // A plain int is enough because the callbacks run on the message thread, which is this thread
    // while it pumps; the first callback checks that.
    int answers = 0;
    B::TextResult key, structure;
    float bpm = 0.0f;
    bridge.detectKeyForClipAsync (id ("cadence.wav"), [&] (B::TextResult r) {
        key = r;
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        ++answers;
    });
    bridge.detectBpmForFileAsync ("clicks.wav", dir, [&] (float b) {
        bpm = b;
        ++answers;
    });
    bridge.analyzeSongStructureForClipAsync (id ("chords.wav"), [&] (B::TextResult r) {
        structure = r;
        ++answers;
    });
    // The three analyses may finish in any order, so the wait counts answers instead of watching
    // for a particular one. The limit is twice the default.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return answers == 3; }, 60000));
    EXPECT_EQ (key, B::TextResult ("D major"));
    // Exact equality is intended: the same file must give the identical float by both routes.
    EXPECT_EQ (bpm, bridge.detectBpmForFile ("clicks.wav", dir));
    EXPECT_EQ (structure, bridge.analyzeSongStructureForClip (id ("chords.wav")));
}

TEST_F (AnalysisBridge, TheSpectrumOfABlock)
{
    std::vector<float> zeros (1024, 0.0f);
    // 1024 samples give 512 values, and silence must land exactly on the floor of -100 rather than
    // on minus infinity.
    EXPECT_EQ (B::processFFT (zeros.data()), std::vector<float> (512, -100.0f));
    std::vector<float> block (1024);
    // 64 whole cycles fit in the block, so the tone's frequency falls exactly on a bin instead of
    // between two.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (float) std::sin (2 * pi * 64.0 * (double) i / 1024.0); // full scale on bin 64
    const auto spectrum = B::processFFT (block.data());
    ASSERT_EQ (spectrum.size(), 512u);
    // The tone on bin 64 is looked for at index 250, so the 512 values are not simply one per bin
    // in order.
    EXPECT_NEAR (spectrum[250], -12.0f, 0.5f);
    // No analyser on the master: no spectra.
    EXPECT_TRUE (bridge.fftDataL().empty());
    EXPECT_TRUE (bridge.fftDataR().empty());
}
} // namespace
} // namespace zorvi::bridge::test
