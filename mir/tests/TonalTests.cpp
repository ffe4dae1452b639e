// Keys of cadences and chords of triads, from rendered harmonic tones.
#include "Fixtures.h"
#include "mir/Algorithm.h"

#include <gtest/gtest.h>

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
