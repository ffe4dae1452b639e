// Keys of cadences and chords of triads, from rendered harmonic tones.
#include "Fixtures.h"
#include "mir/Algorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace mir;
using namespace mir::test;

namespace
{
struct Init
{
    Init() { mir::init(); }
} init;

const char* sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

int pitchClassOf (const std::string& name)
{
    static const std::pair<const char*, int> flats[] = { { "Db", 1 }, { "Eb", 3 }, { "Gb", 6 }, { "Ab", 8 }, { "Bb", 10 } };
    for (int i = 0; i < 12; ++i)
        if (name == sharpNames[i])
            return i;
    for (auto [n, pc] : flats)
        if (name == n)
            return pc;
    return -1;
}

void addChord (Signal& s, double start, double seconds, std::initializer_list<int> notes)
{
    for (int n : notes)
        addTone (s, start, seconds, n, 0.15);
}
} // namespace

TEST (KeyExtractor, NamesTheKeyOfCadencesInEveryKey)
{
    for (int tonic = 0; tonic < 12; ++tonic)
        for (bool minor : { false, true })
        {
            // I-IV-V-I (i-iv-V-i with a major V), a second per chord, in root position around C4.
            const int base = 60 + tonic, third = minor ? 3 : 4;
            Signal s;
            addChord (s, 0, 1, { base, base + third, base + 7 });
            addChord (s, 1, 1, { base + 5, base + 5 + third, base + 12 });
            addChord (s, 2, 1, { base + 7, base + 11, base + 14 });
            addChord (s, 3, 1, { base, base + third, base + 7 });
            std::string key, scale;
            Real strength = 0;
            auto k = create ("KeyExtractor");
            k->input ("audio").set (s);
            k->output ("key").set (key);
            k->output ("scale").set (scale);
            k->output ("strength").set (strength);
            k->compute();
            EXPECT_EQ (pitchClassOf (key), tonic) << sharpNames[tonic] << (minor ? " minor" : " major") << " heard as " << key << " " << scale;
            EXPECT_EQ (scale, minor ? "minor" : "major") << sharpNames[tonic];
            EXPECT_GT (strength, 0.5f);
        }
}

namespace
{
struct Heard
{
    std::string key, scale;
    Real strength = 0;
};

Heard keyOf (const Signal& s)
{
    Heard h;
    auto k = create ("KeyExtractor");
    k->input ("audio").set (const_cast<Signal&> (s));
    k->output ("key").set (h.key);
    k->output ("scale").set (h.scale);
    k->output ("strength").set (h.strength);
    k->compute();
    return h;
}
} // namespace

TEST (KeyExtractor, NamesTheKeyOfAPianoWithABassLineInEveryKey)
{
    // Eight chords, 0.6 s each, on a GM piano (program 0) in root position
    // with the tonic between A3 and G#4; an electric bass (program 33) plays
    // each chord's root twice in the bass's lowest octave (E1 to D#2).
    // Major: I V vi IV I IV V I. Minor: i VI iv V i iv V i (a major V).
    // The bass is mixed loud, as in most songs. A bass line once pulled keys
    // a fifth down, to their subdominant (G major heard as C major, E minor
    // as A minor): 19 of 24 were right with it. Measured now: 24 of 24 with
    // the bass and 24 of 24 for the piano alone; one miss with the bass is
    // allowed, none a fifth down.
    struct Chord
    {
        int root;
        bool minor;
    };
    const std::vector<Chord> majorChords { { 0, false }, { 7, false }, { 9, true }, { 5, false }, { 0, false }, { 5, false }, { 7, false }, { 0, false } };
    const std::vector<Chord> minorChords { { 0, true }, { 8, false }, { 5, true }, { 7, false }, { 0, true }, { 5, true }, { 7, false }, { 0, true } };
    const double chordSeconds = 0.6;
    int rightWithBass = 0, rightPianoAlone = 0, fifthDown = 0;
    std::string wrong;
    for (int tonic = 0; tonic < 12; ++tonic)
        for (bool minor : { false, true })
        {
            const int base = 57 + (tonic + 3) % 12;
            std::vector<MidiNoteEvent> notes;
            double t = 0.05;
            for (const auto& c : minor ? minorChords : majorChords)
            {
                for (int interval : { 0, c.minor ? 3 : 4, 7 })
                    notes.push_back ({ t, chordSeconds - 0.03, 0, base + c.root + interval, 64 });
                const int bass = 28 + ((tonic + c.root) % 12 - 4 + 12) % 12;
                notes.push_back ({ t, chordSeconds / 2 - 0.03, 1, bass, 110 });
                notes.push_back ({ t + chordSeconds / 2, chordSeconds / 2 - 0.03, 1, bass, 110 });
                t += chordSeconds;
            }
            const auto parts = renderGeneralMidi (notes, { 0, 33 }, t + 0.4);
            ASSERT_EQ (parts.size(), 2u);
            Signal mix (parts[0].size());
            for (size_t i = 0; i < mix.size(); ++i)
                mix[i] = parts[0][i] + parts[1][i];

            const std::string name = std::string (sharpNames[tonic]) + (minor ? " minor" : " major");
            const auto together = keyOf (mix), alone = keyOf (parts[0]);
            const bool scaleRight = together.scale == (minor ? "minor" : "major");
            if (pitchClassOf (together.key) == tonic && scaleRight)
                ++rightWithBass;
            else
                wrong += " " + name + " as " + together.key + " " + together.scale + ";";
            if (pitchClassOf (together.key) == (tonic + 5) % 12)
                ++fifthDown;
            if (pitchClassOf (alone.key) == tonic && alone.scale == (minor ? "minor" : "major"))
                ++rightPianoAlone;
            else
                wrong += " (piano alone) " + name + " as " + alone.key + " " + alone.scale + ";";
        }
    std::cout << "with the bass " << rightWithBass << " of 24 right, the piano alone " << rightPianoAlone << " of 24;" << wrong << "\n";
    EXPECT_EQ (rightPianoAlone, 24) << wrong;
    EXPECT_GE (rightWithBass, 23) << wrong;
    EXPECT_EQ (fifthDown, 0) << wrong;
}

namespace
{
/** A triad by its root (semitones above the key's tonic) and its third and fifth above the root. */
struct Triad
{
    int root, third, fifth;
};
constexpr int majorTriad[2] = { 4, 7 }, minorTriad[2] = { 3, 7 }, diminishedTriad[2] = { 3, 6 };
Triad triad (int root, const int (&q)[2]) { return { root, q[0], q[1] }; }

struct Progression
{
    const char* name;
    std::vector<Triad> chords;
};

const Progression oneFourFiveOne { "I-IV-V-I", { triad (0, majorTriad), triad (5, majorTriad), triad (7, majorTriad), triad (0, majorTriad) } };
const Progression oneSixFourFive { "I-vi-IV-V", { triad (0, majorTriad), triad (9, minorTriad), triad (5, majorTriad), triad (7, majorTriad) } };
const Progression twoFiveOne { "ii-V-I", { triad (2, minorTriad), triad (7, majorTriad), triad (0, majorTriad), triad (0, majorTriad) } };
const Progression oneFiveSixFour { "I-V-vi-IV", { triad (0, majorTriad), triad (7, majorTriad), triad (9, minorTriad), triad (5, majorTriad) } };
const Progression minorCadence { "i-iv-V-i", { triad (0, minorTriad), triad (5, minorTriad), triad (7, majorTriad), triad (0, minorTriad) } };
const Progression minorSixFourFive { "i-VI-iv-V", { triad (0, minorTriad), triad (8, majorTriad), triad (5, minorTriad), triad (7, majorTriad) } };
const Progression minorTwoFiveOne { "ii°-V-i", { triad (2, diminishedTriad), triad (7, majorTriad), triad (0, minorTriad), triad (0, minorTriad) } };

/** How a progression sounds: harmonic tones that decay like a struck
    string over a sustained bass, or a General MIDI piano or string section
    over an electric or acoustic bass. */
enum class Sound
{
    additive,
    pianoAndBass,
    stringsAndBass
};

/** A tone of a few partials (1/h) that decays exponentially after a short attack. */
void addStruckTone (Signal& s, double start, double seconds, int midiNote, double amplitude, double decayPerSecond)
{
    const double f0 = 440.0 * std::pow (2.0, (midiNote - 69.0) / 12.0);
    const auto first = (size_t) (start * rate), count = (size_t) (seconds * rate);
    if (s.size() < first + count)
        s.resize (first + count, 0.0f);
    const double attack = 0.005 * rate, release = 0.02 * rate;
    for (size_t i = 0; i < count; ++i)
    {
        const double t = (double) i / rate;
        double v = 0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin (2 * 3.14159265358979323846 * f0 * h * t) / h * std::exp (-decayPerSecond * h * 0.5 * t);
        const double env = std::min ({ 1.0, (double) i / attack, (double) (count - i) / release }) * std::exp (-decayPerSecond * t);
        s[first + i] += (Real) (amplitude * env * v);
    }
}

struct KeyCase
{
    int tonic;
    bool minor;
    const Progression* progression;
    Sound sound;
    int bassOctavesDown;   // the bass's root this many octaves below the chord's
    double bassGain = 1.0; // the bass's level in the mix against its usual one
};

/** Twice through the progression, a chord a second, voiced in root position
    with the key's tonic between A3 and G#4, the bass on each chord's root. */
Signal renderProgression (const KeyCase& c)
{
    const double chordSeconds = 1.0;
    const int base = 57 + (c.tonic + 3) % 12;
    if (c.sound == Sound::additive)
    {
        Signal s;
        double t = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& ch : c.progression->chords)
            {
                for (int interval : { 0, ch.third, ch.fifth })
                    addStruckTone (s, t, chordSeconds, base + ch.root + interval, 0.12, 2.5);
                addStruckTone (s, t, chordSeconds, base + ch.root - 12 * c.bassOctavesDown, 0.3 * c.bassGain, 0.8);
                t += chordSeconds;
            }
        return s;
    }
    std::vector<MidiNoteEvent> notes;
    double t = 0.05;
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& ch : c.progression->chords)
        {
            for (int interval : { 0, ch.third, ch.fifth })
                notes.push_back ({ t, chordSeconds - 0.05, 0, base + ch.root + interval, 70 });
            notes.push_back ({ t, chordSeconds - 0.05, 1, base + ch.root - 12 * c.bassOctavesDown, 105 });
            t += chordSeconds;
        }
    const auto parts = renderGeneralMidi (notes, c.sound == Sound::pianoAndBass ? std::vector<int> { 0, 33 } : std::vector<int> { 48, 32 }, t + 0.3);
    Signal mix (parts.at (0).size());
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = parts[0][i] + (Real) c.bassGain * parts.at (1)[i];
    return mix;
}
} // namespace

TEST (KeyExtractor, NamesTheKeyOfProgressionsOverTheirBass)
{
    // Common progressions in major and minor keys (C, D and A major and
    // A minor among them), each over its root-position bass one or two
    // octaves below. While the profile added the peaks' energies the bass
    // outweighed the chords and 23 of these 30 were right, the 7 others a
    // fifth down (C major as F, D major as G); measured now: 30 of 30. Two
    // misses are allowed, none a fifth down.
    using S = Sound;
    const std::vector<KeyCase> cases {
        { 0, false, &oneFourFiveOne, S::additive, 1 },
        { 0, false, &oneSixFourFive, S::pianoAndBass, 2 },
        { 0, false, &twoFiveOne, S::stringsAndBass, 2 },
        { 0, false, &oneFiveSixFour, S::additive, 2 },
        { 2, false, &oneFourFiveOne, S::pianoAndBass, 2 },
        { 2, false, &oneSixFourFive, S::stringsAndBass, 1 },
        { 2, false, &twoFiveOne, S::additive, 2 },
        { 9, false, &oneFourFiveOne, S::stringsAndBass, 2 },
        { 9, false, &oneSixFourFive, S::additive, 2 },
        { 9, false, &twoFiveOne, S::pianoAndBass, 2 },
        { 7, false, &oneFiveSixFour, S::pianoAndBass, 2 },
        { 4, false, &oneFourFiveOne, S::additive, 2 },
        { 5, false, &oneSixFourFive, S::stringsAndBass, 2 },
        { 10, false, &twoFiveOne, S::pianoAndBass, 1 },
        { 3, false, &oneFiveSixFour, S::stringsAndBass, 2 },
        { 9, true, &minorCadence, S::pianoAndBass, 2 },
        { 9, true, &minorSixFourFive, S::additive, 2 },
        { 9, true, &minorTwoFiveOne, S::stringsAndBass, 2 },
        { 4, true, &minorCadence, S::stringsAndBass, 1 },
        { 2, true, &minorSixFourFive, S::pianoAndBass, 2 },
        { 0, true, &minorCadence, S::additive, 2 },
        { 11, true, &minorTwoFiveOne, S::pianoAndBass, 2 },
        { 6, true, &minorSixFourFive, S::stringsAndBass, 2 },
        { 7, true, &minorCadence, S::additive, 1 },
        // The bass mixed three times as loud.
        { 2, false, &oneFourFiveOne, S::pianoAndBass, 2, 3.0 },
        { 9, false, &oneSixFourFive, S::stringsAndBass, 2, 3.0 },
        { 0, false, &oneFiveSixFour, S::pianoAndBass, 2, 3.0 },
        { 7, false, &oneFourFiveOne, S::stringsAndBass, 1, 3.0 },
        { 4, true, &minorCadence, S::stringsAndBass, 1, 3.0 },
        { 9, true, &minorSixFourFive, S::pianoAndBass, 2, 3.0 },
    };
    const char* soundNames[] = { "additive", "piano and bass", "strings and bass" };
    int right = 0, fifthDown = 0;
    std::string report;
    for (const auto& c : cases)
    {
        const std::string name = std::string (sharpNames[c.tonic]) + (c.minor ? " minor" : " major");
        const auto heard = keyOf (renderProgression (c));
        const bool ok = pitchClassOf (heard.key) == c.tonic && heard.scale == (c.minor ? "minor" : "major");
        right += ok ? 1 : 0;
        fifthDown += pitchClassOf (heard.key) == (c.tonic + 5) % 12 ? 1 : 0;
        report += (ok ? "  ok    " : "  WRONG ") + name + " " + c.progression->name + " (" + soundNames[(int) c.sound] + ", bass "
                  + std::to_string (c.bassOctavesDown) + " octave(s) down" + (c.bassGain > 1 ? ", loud" : "") + ") heard as " + heard.key + " " + heard.scale + ", strength "
                  + std::to_string (heard.strength).substr (0, 4) + "\n";
    }
    std::cout << right << " of " << cases.size() << " keys right, " << fifthDown << " a fifth down:\n"
              << report;
    EXPECT_GE (right, (int) cases.size() - 2) << report;
    EXPECT_EQ (fifthDown, 0) << report;
}

TEST (KeyExtractor, FollowsASignalTunedBetweenTheSemitones)
{
    // A cadence in D major, tuned up to 45 cents away from A = 440 Hz.
    auto cadence = [] (double detune) {
        Signal s;
        const int base = 62;
        for (auto chord : { std::vector<int> { 0, 4, 7 }, { 5, 9, 12 }, { 7, 11, 14 }, { 0, 4, 7 } })
        {
            const double start = s.size() / rate;
            for (int n : chord)
                addTone (s, start, 1, base + n + detune, 0.15);
        }
        return s;
    };
    auto heard = [] (const Signal& s, bool correct) {
        Heard h;
        auto k = create ("KeyExtractor", { { "averageDetuningCorrection", correct } });
        k->input ("audio").set (const_cast<Signal&> (s));
        k->output ("key").set (h.key);
        k->output ("scale").set (h.scale);
        k->output ("strength").set (h.strength);
        k->compute();
        return h;
    };
    const auto inTune = heard (cadence (0), true);
    EXPECT_EQ (inTune.key + " " + inTune.scale, "D major");
    for (double detune : { -0.45, -0.3, 0.3, 0.45 })
    {
        const auto corrected = heard (cadence (detune), true), uncorrected = heard (cadence (detune), false);
        EXPECT_EQ (corrected.key + " " + corrected.scale, "D major") << detune << ": the nearest semitone names it";
        EXPECT_NEAR (corrected.strength, inTune.strength, 0.02) << detune << ": the pitch grid moved with the tuning";
        EXPECT_GE (corrected.strength, uncorrected.strength) << detune;
    }
}

TEST (KeyExtractor, AChromaticClusterHasLittleKey)
{
    Signal s;
    for (int n = 60; n < 72; ++n)
        addTone (s, 0, 3, n, 0.08);
    std::string key, scale;
    Real strength = 1;
    auto k = create ("KeyExtractor");
    k->input ("audio").set (s);
    k->output ("key").set (key);
    k->output ("scale").set (scale);
    k->output ("strength").set (strength);
    k->compute();
    EXPECT_LT (strength, 0.3f);
}

TEST (ChordsDetection, LabelsTriadsAwayFromTheChanges)
{
    // C, Am, F, G, 4 s each.
    Signal s;
    addChord (s, 0, 4, { 48, 60, 64, 67 });
    addChord (s, 4, 4, { 45, 57, 60, 64 });
    addChord (s, 8, 4, { 41, 53, 57, 60 });
    addChord (s, 12, 4, { 43, 55, 59, 62 });
    auto cutter = create ("FrameCutter", { { "frameSize", 4096 }, { "hopSize", 2048 } });
    auto window = create ("Windowing", { { "type", "blackmanharris62" } });
    auto spectrum = create ("Spectrum");
    auto peaks = create ("SpectralPeaks", { { "orderBy", "magnitude" }, { "magnitudeThreshold", 1e-5 }, { "minFrequency", 20.0 }, { "maxFrequency", 5000.0 }, { "maxPeaks", 60 } });
    auto hpcp = create ("HPCP", { { "size", 36 }, { "referenceFrequency", 440.0 }, { "bandPreset", false }, { "minFrequency", 20.0 }, { "maxFrequency", 5000.0 }, { "weightType", "cosine" }, { "nonLinear", false }, { "normalized", true } });
    Signal frame, windowed, spec, freqs, mags, profile;
    cutter->input ("signal").set (s);
    cutter->output ("frame").set (frame);
    window->input ("frame").set (frame);
    window->output ("frame").set (windowed);
    spectrum->input ("frame").set (windowed);
    spectrum->output ("spectrum").set (spec);
    peaks->input ("spectrum").set (spec);
    peaks->output ("frequencies").set (freqs);
    peaks->output ("magnitudes").set (mags);
    hpcp->input ("frequencies").set (freqs);
    hpcp->input ("magnitudes").set (mags);
    hpcp->output ("hpcp").set (profile);
    std::vector<Signal> profiles;
    for (cutter->compute(); ! frame.empty(); cutter->compute())
    {
        window->compute();
        spectrum->compute();
        peaks->compute();
        hpcp->compute();
        profiles.push_back (profile);
    }
    std::vector<std::string> labels;
    Signal strength;
    auto chords = create ("ChordsDetection", { { "hopSize", 2048 }, { "sampleRate", 44100.0 }, { "windowSize", 2.0 } });
    chords->input ("pcp").set (profiles);
    chords->output ("chords").set (labels);
    chords->output ("strength").set (strength);
    chords->compute();
    ASSERT_EQ (labels.size(), profiles.size());
    ASSERT_EQ (strength.size(), profiles.size());
    const char* expected[] = { "C", "Am", "F", "G" };
    const double hop = 2048.0 / 44100.0;
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const double t = (double) i * hop;
        const int section = (int) (t / 4.0);
        const double fromChange = std::min (t - section * 4.0, (section + 1) * 4.0 - t);
        if (section > 3 || (fromChange < 1.1 && t > 1.1 && t < 14.9))
            continue;
        EXPECT_EQ (labels[i], expected[section]) << "at " << t << " s";
    }
}
