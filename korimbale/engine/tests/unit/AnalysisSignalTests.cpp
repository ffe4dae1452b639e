// The analyses on generated signals whose answers are known: onsets of
// clicks, chords of triads, the sections of a song of repeated parts.
#include "AnalysisSupport.h"
#include "analysis/AnalysisFrame.h"
#include "analysis/ClipAnalyses.h"
#include "analysis/SongStructureAnalyzer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zorvi::analysis;
using namespace zorvi::test;

namespace
{
// Constructed before the test bodies run, so Essentia is ready for each of them.
struct Init
{
    Init() { ensureEssentiaInitialised(); }
} init;

// Distance from `t` to the closest time in the list. An empty list gives 1e9, so a test that found
// nothing fails its tolerance instead of passing.
double nearest (const std::vector<double>& times, double t)
{
    double best = 1e9;
    for (double x : times)
        best = std::min (best, std::abs (x - t));
    return best;
}
} // namespace

TEST (Onsets, FindEveryClickAndNothingElse)
{
    std::vector<double> truth;
    for (double t = 0.3; t < 9.8; t += 0.25)
        truth.push_back (t);
    // Quiet clicks first, then loud ones: each finds its own level.
    auto s = clicks (truth, 10.0);
    // Scales the first five seconds to 3 percent, about 30 dB down. A single threshold set by the
    // loud half could miss these clicks.
    for (size_t i = 0; i < s.size() / 2; ++i)
        s[i] *= 0.03f;
    const auto onsets = onsetTimes (s);
    for (double t : truth)
        EXPECT_LT (nearest (onsets, t), 0.025) << "click at " << t;
    // The clicks are 250 ms apart and the tolerance is 25 ms, so no onset can stand for two
    // clicks. With each click found, an equal count therefore rules out extra onsets.
    EXPECT_EQ (onsets.size(), truth.size());
}

TEST (Onsets, AToneThatStopsHasOneOnset)
{
    // Only the start is an onset: the fall at its end is no new sound.
    Signal s (44100 * 3, 0.0f);
    // The tone sounds from second 1 to second 2 of three, so both its start and its end border on
    // silence.
    addTone (s, 1.0, 1.0, 60, 0.4);
    const auto onsets = onsetTimes (s);
    ASSERT_EQ (onsets.size(), 1u) << ::testing::PrintToString (onsets);
    EXPECT_NEAR (onsets[0], 1.0, 0.025);
}

TEST (Onsets, PeaksCloserThanFiftyMillisecondsMerge)
{
    // 4 hops (46 ms) apart give one onset, 5 hops (58 ms) give two.
    const double hop = 512.0 / 44100.0;
    for (int gap : { 4, 5 })
    {
        // The gap is a whole number of hops, so the distance is set in the detector's own steps of
        // 512 samples.
        const auto s = clicks ({ 1.0, 1.0 + gap * hop }, 2.0);
        EXPECT_EQ (onsetTimes (s).size(), gap == 4 ? 1u : 2u) << gap << " hops";
    }
}

TEST (Chords, FindsTheTriadsOfAProgression)
{
    // C major, A minor, F major and G major, four seconds each, with the root doubled an octave
    // below the triad.
    Signal s;
    addChord (s, 0, 4, { 48, 60, 64, 67 });
    addChord (s, 4, 4, { 45, 57, 60, 64 });
    addChord (s, 8, 4, { 41, 53, 57, 60 });
    addChord (s, 12, 4, { 43, 55, 59, 62 });
    // ordered_json keeps the keys as they were written. The plain json type sorts them, and the
    // key order check below would then test nothing.
    const auto j = nlohmann::ordered_json::parse (chordsResult (s, "12"));
    ASSERT_TRUE (j.value ("success", false)) << j.dump();
    EXPECT_EQ (j["clipId"], "12");
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items())
        keys.push_back (k);
    EXPECT_EQ (keys, (std::vector<std::string> { "success", "keyRoot", "keyIsMinor", "numChords", "chords", "clipId" }));
    const auto& chords = j["chords"];
    // Each four-second chord must come back as one entry; a stray chord at a change would raise
    // the count.
    ASSERT_EQ (chords.size(), 4u) << j.dump();
    const int roots[] = { 0, 9, 5, 7 };
    const bool minors[] = { false, true, false, false };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (chords[i]["rootNote"], roots[i]) << i;
        EXPECT_EQ (chords[i]["isMinor"], minors[i]) << i;
        // The starts must lie within 1.1 s of 0, 4, 8 and 12.
        EXPECT_NEAR ((double) chords[i]["time"], 4.0 * (double) i, 1.1) << i;
    }
    EXPECT_EQ (j["numChords"], 4);
    // The four roots occur once each, so the tie goes to the lowest, 0. One minor chord in four
    // leaves the key major.
    EXPECT_EQ (j["keyRoot"], 0);
    EXPECT_EQ (j["keyIsMinor"], false);
}

TEST (Structure, FindsTheSectionsOfARepeatingSong)
{
    std::vector<double> truth;
    // Builds the song and fills `truth` with the boundaries between sections. The start at 0 is
    // not among them, which is why segment i is compared with truth[i - 1].
    const auto song = structureSong (truth);
    SongStructureAnalyzer analyser;
    const auto j = nlohmann::json::parse (analyser.analyzeSignal (song));
    ASSERT_TRUE (j.contains ("segments")) << j.dump();
    const auto& segments = j["segments"];
    ASSERT_EQ (segments.size(), 6u) << j.dump();
    for (size_t i = 1; i < segments.size(); ++i)
        EXPECT_NEAR ((double) segments[i]["start"], truth[i - 1], 1.5) << j.dump();
    // A-B-A-B-C-B: the repeats share their labels, the single C is the bridge.
    EXPECT_EQ (segments[0]["label"], segments[2]["label"]);
    EXPECT_EQ (segments[1]["label"], segments[3]["label"]);
    EXPECT_EQ (segments[1]["label"], segments[5]["label"]);
    EXPECT_NE (segments[0]["label"], segments[1]["label"]);
    EXPECT_EQ (segments[4]["label"], "bridge");
    // B occurs three times, more than A or C, and is the part named chorus.
    EXPECT_EQ (segments[1]["label"], "chorus");
    EXPECT_NEAR ((double) segments[5]["end"], 60.0, 0.1);
}

TEST (Structure, TheBandOfTheMatrixGivesWhatTheWholeMatrixGives)
{
    // The novelty reads no entry further than twice the kernel from the
    // diagonal, so the band gives the same boundaries as the whole matrix.
    std::vector<double> truth;
    const auto song = structureSong (truth);
    SongStructureAnalyzer analyser;
    std::vector<std::vector<float>> mfcc, hpcp;
    std::vector<float> energy;
    // Frames of 4096 samples taken every 2048, so neighbouring frames overlap by half.
    analyser.extractFeatures (song, 44100.0, 4096, 2048, mfcc, hpcp, energy);
    const auto smoothed = SongStructureAnalyzer::smoothFeatures (mfcc, 8);
    const auto n = smoothed.size();
    // The second argument is how far from the diagonal entries are computed. Twice the kernel
    // width is the least the novelty needs; passing n in the next line covers the whole matrix.
    const auto band = SongStructureAnalyzer::buildSelfSimilarityMatrix (smoothed, 2 * SongStructureAnalyzer::kernelWidth (n));
    const auto whole = SongStructureAnalyzer::buildSelfSimilarityMatrix (smoothed, (int) n);
    EXPECT_EQ (SongStructureAnalyzer::detectBoundaries (band, 0.15f), SongStructureAnalyzer::detectBoundaries (whole, 0.15f));
    // Without this, two empty or trivial boundary lists would also count as equal.
    EXPECT_GT (SongStructureAnalyzer::detectBoundaries (band, 0.15f).size(), 1u);
}

TEST (Structure, ShortAndSilentSignals)
{
    SongStructureAnalyzer analyser;
    struct Case
    {
        double seconds;
        // 23 frames of 2048 samples last 1.068 s, so the only section ends at 1.07, a little after
        // the one second of signal. Silence still gives a section; only too few frames give the
        // error.
        std::string expected;
    } cases[] = {
        { 0.8, "{\"error\": \"Audio too short for structure analysis\"}" },           // 18 frames
        { 1.0, "{\"segments\":[{\"end\":1.07,\"label\":\"intro\",\"start\":0.0}]}" }, // 23 frames, one section
    };
    for (const auto& c : cases)
        EXPECT_EQ (analyser.analyzeSignal (Signal ((size_t) (c.seconds * 44100.0), 0.0f)), c.expected) << c.seconds;
    // A missing path and a missing file each return their own error object as text, so callers get
    // JSON in these cases too.
    EXPECT_EQ (analyser.analyze (""), "{\"error\": \"No audio file path provided\"}");
    EXPECT_EQ (analyser.analyze ("/no/such/file.wav"), "{\"error\": \"Audio file not found: /no/such/file.wav\"}");
}
