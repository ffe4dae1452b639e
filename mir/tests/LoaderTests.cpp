// Decoding, down-mixing and rate conversion, and the EBU R128 loudness.
#include "Fixtures.h"
#include "mir/Audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace mir;
using namespace mir::test;

namespace
{
struct Init
{
    Init() { mir::init(); }
} init;

std::vector<Real> load (const std::string& path)
{
    std::vector<Real> audio;
    auto loader = create ("EasyLoader", { { "filename", path }, { "sampleRate", 44100.0 } });
    loader->output ("audio").set (audio);
    loader->compute();
    return audio;
}

double rms (const std::vector<Real>& s, size_t from, size_t to)
{
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += (double) s[i] * s[i];
    return std::sqrt (sum / (double) (to - from));
}
} // namespace

TEST (EasyLoader, MixesChannelsAndConvertsTheRate)
{
    TempFolder folder;
    struct Case
    {
        const char* name;
        double rate;
        bool opposite; // right channel = -left
        size_t channels;
    } cases[] = { { "a.wav", 48000, true, 2 }, { "b.wav", 22050, false, 1 }, { "c.flac", 48000, false, 2 }, { "d.wav", 44100, false, 6 } };
    for (const auto& c : cases)
    {
        const auto s = sine (440.0, 1.0, 0.5, c.rate);
        std::vector<Signal> channels (c.channels, s);
        if (c.opposite)
            for (auto& v : channels[1])
                v = -v;
        writeFile (folder.path (c.name), channels, c.rate);
        const auto audio = load (folder.path (c.name));
        EXPECT_NEAR ((double) audio.size(), 44100.0, 64.0) << c.name;
        const double level = rms (audio, 4410, audio.size() - 4410);
        if (c.opposite)
            EXPECT_LT (level, 1e-4) << c.name;
        else
            EXPECT_NEAR (level, 0.5 / std::sqrt (2.0), 0.01) << c.name;
    }
}

TEST (EasyLoader, FilesThatDoNotDecodeAreErrors)
{
    TempFolder folder;
    std::ofstream (folder.path ("text.wav")) << "not a sound file at all";
    EXPECT_THROW (load (folder.path ("text.wav")), Error);
    EXPECT_THROW (load (folder.path ("missing.wav")), Error);
    EXPECT_THROW (load (""), Error);
}

TEST (LoudnessEBUR128, MeasuresTheReferenceTone)
{
    // A 1 kHz sine at -23 dBFS on both channels of a stereo signal is -23 LUFS.
    const double amplitude = std::pow (10.0, -23.0 / 20.0);
    const auto s = sine (1000.0, 20.0, amplitude, 48000.0);
    struct Case
    {
        std::vector<Signal> channels;
        double expected;
    } cases[] = { { { s, s }, -23.0 }, { { s }, -26.0 }, { { Signal (s.size(), 0.0f), Signal (s.size(), 0.0f) }, -70.0 } };
    for (auto& c : cases)
    {
        Real integrated = 0, range = 0;
        auto l = create ("LoudnessEBUR128", { { "sampleRate", 48000.0 } });
        l->input ("signal").set (c.channels);
        l->output ("integratedLoudness").set (integrated);
        l->output ("loudnessRange").set (range);
        l->compute();
        EXPECT_NEAR (integrated, c.expected, 0.1) << c.channels.size() << " channels";
    }
}
