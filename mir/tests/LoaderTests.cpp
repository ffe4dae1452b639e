// Decoding, down-mixing and rate conversion, and the EBU R128 loudness.
#include "Fixtures.h"
#include "mir/Audio.h"

#include <dlfcn.h>
#include <ebur128.h>
#include <sndfile.h>
extern "C"
{
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
}
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>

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

// Decoded as mono, each frame is the mean of its channels as a sum from zero
// over them in order, scaled by one over their number: the same to the bit
// whatever the number of channels (a pair of -0 gives +0, a pair of opposite
// values +0).
TEST (EasyLoader, MonoIsTheMeanOfTheChannelsToTheBit)
{
    TempFolder folder;
    struct Case
    {
        const char* name;
        size_t channels;
    } cases[] = { { "one.wav", 1 }, { "two.wav", 2 }, { "two.flac", 2 }, { "three.wav", 3 }, { "six.wav", 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const size_t frames = 20000;
        std::vector<Signal> channels (c.channels, Signal (frames));
        uint32_t noise = 777;
        for (size_t i = 0; i < frames; ++i)
            for (size_t ch = 0; ch < c.channels; ++ch)
            {
                noise = noise * 1664525u + 1013904223u;
                const float white = (float) (noise >> 8) / (float) (1u << 24) - 0.5f;
                // Stretches of -0 on every channel, of opposite channels, and of noise.
                channels[ch][i] = i % 3000 < 100 ? -0.0f : i % 3000 < 200 ? (ch % 2 == 0 ? 0.25f : -0.25f)
                                                                          : white;
            }
        writeFile (folder.path (c.name), channels, 44100.0);
        const auto mono = decodeAudioFile (folder.path (c.name), true);
        const auto all = decodeAudioFile (folder.path (c.name), false);
        ASSERT_EQ (mono.channels, 1);
        ASSERT_EQ (all.channels, (int) c.channels);
        ASSERT_EQ (mono.samples.size(), all.numFrames());
        size_t differing = 0;
        for (size_t i = 0; i < mono.samples.size(); ++i)
        {
            float sum = 0;
            for (size_t ch = 0; ch < c.channels; ++ch)
                sum += all.samples[i * c.channels + ch];
            const float expected = sum * (1.0f / (float) c.channels);
            if (std::memcmp (&expected, &mono.samples[i], sizeof (float)) != 0)
                ++differing;
        }
        EXPECT_EQ (differing, 0u);
        EXPECT_FALSE (std::signbit (mono.samples[10])) << "a frame of -0 on every channel is +0";
    }
}

// A WAV file that says it holds 16-bit samples but holds MP3 frames (as some
// programs write them) is still heard as the MP3 it is: the decoder looks for
// such frames in what it reads of the samples first.
TEST (EasyLoader, MpegFramesInAWavOf16BitSamplesAreDecodedAsMpeg)
{
    TempFolder folder;
    const auto tone = sine (440.0, 3.0, 0.5, 44100.0);
    {
        SF_INFO info {};
        info.samplerate = 44100;
        info.channels = 1;
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        SNDFILE* f = sf_open (folder.path ("tone.mp3").c_str(), SFM_WRITE, &info);
        ASSERT_NE (f, nullptr) << sf_strerror (nullptr);
        sf_writef_float (f, tone.data(), (sf_count_t) tone.size());
        sf_close (f);
    }
    std::ifstream in (folder.path ("tone.mp3"), std::ios::binary);
    std::string mpeg ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    // Any ID3 tag before the first frame is left out.
    if (mpeg.size() > 10 && mpeg.compare (0, 3, "ID3") == 0)
    {
        const auto byte = [&] (size_t i) { return (size_t) (unsigned char) mpeg[i]; };
        mpeg.erase (0, 10 + (byte (6) << 21 | byte (7) << 14 | byte (8) << 7 | byte (9)));
    }
    ASSERT_GT (mpeg.size(), 10000u);
    mpeg.resize (mpeg.size() + (mpeg.size() % 2));
    auto le = [] (std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back ((char) ((v >> (8 * i)) & 0xff));
    };
    std::string wav = "RIFF";
    le (wav, (uint32_t) (36 + mpeg.size()), 4);
    wav += "WAVEfmt ";
    le (wav, 16, 4);
    le (wav, 1, 2); // PCM
    le (wav, 1, 2); // one channel
    le (wav, 44100, 4);
    le (wav, 88200, 4);
    le (wav, 2, 2);
    le (wav, 16, 2);
    wav += "data";
    le (wav, (uint32_t) mpeg.size(), 4);
    wav += mpeg;
    std::ofstream (folder.path ("hidden.wav"), std::ios::binary) << wav;

    const auto decoded = decodeAudioFile (folder.path ("hidden.wav"), true);
    // Read as 16-bit samples the frames would be a fraction of a second of loud noise.
    ASSERT_NEAR ((double) decoded.numFrames() / decoded.sampleRate, 3.0, 0.1);
    const auto& s = decoded.samples;
    EXPECT_NEAR (rms (s, s.size() / 4, s.size() * 3 / 4), 0.5 / std::sqrt (2.0), 0.02);
    size_t crossings = 0;
    for (size_t i = s.size() / 4 + 1; i < s.size() * 3 / 4; ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    EXPECT_NEAR ((double) crossings / ((double) s.size() / 2 / decoded.sampleRate), 880.0, 10.0);
}

TEST (EasyLoader, FilesThatDoNotDecodeAreErrors)
{
    TempFolder folder;
    std::ofstream (folder.path ("text.wav")) << "not a sound file at all";
    EXPECT_THROW (load (folder.path ("text.wav")), Error);
    EXPECT_THROW (load (folder.path ("missing.wav")), Error);
    EXPECT_THROW (load (""), Error);
}

TEST (EasyLoaderDeathTest, FfmpegIsLoadedOnlyByTheFirstDecode)
{
    // In a process of its own, which has decoded nothing yet: a program that
    // never decodes a compressed file must not carry FFmpeg's libraries.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const auto loaded = [] { return dlopen ("libavformat.so." AV_STRINGIFY (LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_NOLOAD) != nullptr; };
            if (loaded())
                std::exit (2);
            TempFolder folder;
            writeFile (folder.path ("a.flac"), { sine (440.0, 0.2, 0.5, 48000.0) }, 48000.0);
            if (load (folder.path ("a.flac")).size() != 8820)
                std::exit (3);
            std::exit (loaded() ? 0 : 4);
        },
        testing::ExitedWithCode (0), "");
}

TEST (LoudnessEBUR128, MeasuresTheReferenceTone)
{
    // A 1 kHz sine at -23 dBFS on both channels of a stereo signal is -23 LUFS;
    // a mono signal plays on both speakers, so it measures the same.
    const double amplitude = std::pow (10.0, -23.0 / 20.0);
    const auto s = sine (1000.0, 20.0, amplitude, 48000.0);
    struct Case
    {
        std::vector<Signal> channels;
        double expected;
    } cases[] = { { { s, s }, -23.0 }, { { s }, -23.0 }, { { Signal (s.size(), 0.0f), Signal (s.size(), 0.0f) }, -70.0 } };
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

// The loader decodes and converts as a stream; what it gives is the
// conversion of the whole decoded signal at once, to the sample.
TEST (EasyLoader, AStreamedConversionIsTheWholeSignalsConversion)
{
    TempFolder folder;
    for (double fileRate : { 48000.0, 22050.0, 44100.0 })
    {
        SCOPED_TRACE (fileRate);
        auto s = sine (440.0, 3.0, 0.4, fileRate);
        addTone (s, 0.5, 1.0, 76.0, 0.2, fileRate);
        const auto path = folder.path ("f" + std::to_string ((int) fileRate) + ".wav");
        writeFile (path, { s, sine (660.0, 3.0, 0.3, fileRate) }, fileRate);
        const auto decoded = decodeAudioFile (path, true);
        const auto whole = resampleMono (decoded.samples, decoded.sampleRate, 44100.0);
        const auto streamed = loadMono (path, 44100.0);
        EXPECT_NEAR ((double) streamed.size(), 3.0 * 44100.0, 2.0);
        ASSERT_EQ (streamed.size(), whole.size());
        EXPECT_TRUE (std::equal (streamed.begin(), streamed.end(), whole.begin()));
    }
}

// A whole file's loudness, measured as it decodes, is what the algorithm
// measures over its channels held whole.
TEST (LoudnessEBUR128, AFileMeasuredAsItDecodesMeasuresAsItsChannels)
{
    TempFolder folder;
    struct Case
    {
        const char* name;
        size_t channels;
        double rate;
    } cases[] = { { "stereo.wav", 2, 48000.0 }, { "mono.wav", 1, 44100.0 }, { "surround.flac", 6, 48000.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<Signal> channels;
        for (size_t ch = 0; ch < c.channels; ++ch)
            channels.push_back (sine (200.0 * (double) (ch + 1), 8.0, 0.1 + 0.05 * (double) ch, c.rate));
        const auto path = folder.path (c.name);
        writeFile (path, channels, c.rate);

        const auto decoded = decodeAudioFile (path, false);
        std::vector<Signal> planar ((size_t) decoded.channels, Signal (decoded.numFrames()));
        for (size_t i = 0; i < decoded.numFrames(); ++i)
            for (size_t ch = 0; ch < planar.size(); ++ch)
                planar[ch][i] = decoded.samples[i * planar.size() + ch];
        Real held = 0;
        auto l = create ("LoudnessEBUR128", { { "sampleRate", c.rate } });
        l->input ("signal").set (planar);
        l->output ("integratedLoudness").set (held);
        l->compute();
        EXPECT_GT (held, -60.0f) << "the file sounds";
        EXPECT_EQ (integratedLoudnessOfFile (path), held);
    }
    EXPECT_THROW (integratedLoudnessOfFile (folder.path ("missing.wav")), Error);
}

// The integrated loudness is measured by the layer's own meter; libebur128,
// the reference it replaced, must read the same on every channel layout and
// rate, with the gates at work (a loud part, a quiet one, silence) and below
// one block.
TEST (LoudnessEBUR128, ReadsAsLibebur128)
{
    struct Case
    {
        int channels;
        double rate, seconds;
    } cases[] = { { 1, 44100.0, 7.3 }, { 2, 48000.0, 7.3 }, { 2, 44100.0, 0.45 }, { 2, 96000.0, 3.0 }, { 2, 22050.0, 3.0 }, { 2, 8000.0, 3.0 }, { 3, 48000.0, 4.0 }, { 4, 44100.0, 4.0 }, { 5, 48000.0, 4.0 }, { 6, 48000.0, 4.0 }, { 8, 48000.0, 4.0 }, { 2, 48000.0, 0.3 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.channels) + " channels at " + std::to_string ((int) c.rate) + " Hz, " + std::to_string (c.seconds) + " s");
        const auto frames = (size_t) (c.seconds * c.rate);
        std::vector<Signal> planar ((size_t) c.channels, Signal (frames));
        uint32_t noise = 12345;
        for (size_t ch = 0; ch < planar.size(); ++ch)
            for (size_t i = 0; i < frames; ++i)
            {
                const double t = (double) i / c.rate;
                // Loud for the first 40 %, 25 dB down for the next 40 %, then silent.
                const double level = t < 0.4 * c.seconds ? 0.3 : t < 0.8 * c.seconds ? 0.3 * std::pow (10.0, -25.0 / 20.0)
                                                                                     : 0.0;
                noise = noise * 1664525u + 1013904223u;
                const double white = (double) (noise >> 8) / (double) (1u << 24) - 0.5;
                planar[ch][i] = (float) (level * (std::sin (2.0 * M_PI * (60.0 + 350.0 * (double) ch) * t) + 0.5 * white));
            }
        Real ours = 0;
        auto l = create ("LoudnessEBUR128", { { "sampleRate", c.rate } });
        l->input ("signal").set (planar);
        l->output ("integratedLoudness").set (ours);
        l->compute();

        ebur128_state* reference = ebur128_init ((unsigned) c.channels, (unsigned long) c.rate, EBUR128_MODE_I);
        ASSERT_NE (reference, nullptr);
        if (c.channels == 1)
            ebur128_set_channel (reference, 0, EBUR128_DUAL_MONO);
        if (c.channels >= 5)
        {
            ebur128_set_channel (reference, 3, EBUR128_UNUSED);
            ebur128_set_channel (reference, 4, EBUR128_LEFT_SURROUND);
            if (c.channels >= 6)
                ebur128_set_channel (reference, 5, EBUR128_RIGHT_SURROUND);
        }
        std::vector<float> interleaved (frames * planar.size());
        for (size_t i = 0; i < frames; ++i)
            for (size_t ch = 0; ch < planar.size(); ++ch)
                interleaved[i * planar.size() + ch] = planar[ch][i];
        ebur128_add_frames_float (reference, interleaved.data(), frames);
        double expected = -HUGE_VAL;
        ebur128_loudness_global (reference, &expected);
        ebur128_destroy (&reference);
        if (! std::isfinite (expected))
            expected = -70.0;
        EXPECT_NEAR (ours, std::max (expected, -70.0), 0.01);

        // Fed as a stream in blocks of uneven sizes, the meter reads the same.
        IntegratedLoudness streamed (c.channels, c.rate);
        for (size_t at = 0, size = 1; at < frames; at += size, size = size * 7 % 997 + 1)
            streamed.add (interleaved.data() + at * planar.size(), std::min (size, frames - at));
        EXPECT_EQ (streamed.integrated(), ours);
    }
    EXPECT_THROW (IntegratedLoudness (0, 48000.0), Error);
}
