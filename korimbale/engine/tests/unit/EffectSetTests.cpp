// The engine's set of nine effects, measured on known input: filter designs
// against their analog prototypes, equaliser bands at their frequencies,
// the crossover's bands, the DJ filter's sweep, the LFO, the chorus and stereo
// delay times, the phaser's all-pass, the gate and the limiter's ceiling and
// latency; their texts and identity; their settings through a saved session;
// and every type at extreme settings, rates, channel counts and block lengths
// without allocating.
#include "EngineTestSupport.h"
#include "core/EffectSetPlugins.h"

#include "daw/model/TempoSequence.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"
#include "daw/rt/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace zorvi;
using namespace zorvi::plugins;
using namespace zorvi::test;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

float levelDb (const juce::AudioBuffer<float>& b, int channel, int start, int count)
{
    return juce::Decibels::gainToDecibels (b.getRMSLevel (channel, start, count), -200.0f);
}

juce::AudioBuffer<float> sine (int channels, int samples, double hz, double rate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (2.0 * pi * hz * i / rate));
    return b;
}

/** Index of the largest magnitude in a channel. */
int peakIndex (const juce::AudioBuffer<float>& b, int channel, int start = 0)
{
    int best = start;
    for (int i = start; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
            best = i;
    return best;
}

/** The peak between samples too: the channel upsampled eight times by a
    windowed sinc. */
float truePeak (const juce::AudioBuffer<float>& b, int channel, int start, int count)
{
    constexpr int taps = 32, factor = 8;
    const float* x = b.getReadPointer (channel);
    float peak = 0.0f;
    for (int i = start + taps; i < start + count - taps; ++i)
        for (int k = 0; k < factor; ++k)
        {
            const double t = (double) k / factor;
            double sum = 0.0;
            for (int j = -taps; j <= taps; ++j)
            {
                const double d = j - t;
                const double sinc = std::abs (d) < 1e-12 ? 1.0 : std::sin (pi * d) / (pi * d);
                const double window = 0.5 + 0.5 * std::cos (pi * d / (taps + 1));
                sum += x[i + j] * sinc * window;
            }
            peak = juce::jmax (peak, (float) std::abs (sum));
        }
    return peak;
}

const char* const allTypes[] = { "gate", "limiter", "djeq", "djfilter", "3bandEq", "8bandEq", "chorusEffect", "phaser2", "stereoDelay" };

struct EffectSetFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);

    InternalPlugin* insert (const juce::ValueTree& state)
    {
        auto p = daw::getMasterPluginList (*engine->getEdit()).insertPlugin (state, 0);
        return dynamic_cast<InternalPlugin*> (p.get());
    }
    InternalPlugin* insert (const char* type)
    {
        juce::ValueTree state ("PLUGIN");
        state.setProperty ("type", type, nullptr);
        return insert (state);
    }
    static void set (daw::Plugin& p, const char* id, float v)
    {
        auto* a = p.getAutomatableParameterByID (id);
        ASSERT_NE (a, nullptr) << id;
        a->setParameter (v, juce::sendNotification);
    }
    /** Processes the buffer in blocks of `block`, with the edit time following. */
    static void render (daw::Plugin& p, juce::AudioBuffer<float>& b, int block, double rate, double startSeconds = 0.0, bool playing = true)
    {
        for (int start = 0; start < b.getNumSamples(); start += block)
        {
            daw::PluginRenderContext rc;
            rc.destBuffer = &b;
            rc.bufferStartSample = start;
            rc.bufferNumSamples = juce::jmin (block, b.getNumSamples() - start);
            const double t = startSeconds + start / rate;
            rc.editTime = { daw::TimePosition::fromSeconds (t), daw::TimePosition::fromSeconds (t + rc.bufferNumSamples / rate) };
            rc.isPlaying = playing;
            p.applyToBufferWithAutomation (rc);
        }
    }
    /** Gain in dB a sine of `hz` takes through the plug-in, measured after `settle` seconds. */
    static float gainAt (daw::Plugin& p, double hz, double rate, int channel = 0, double settle = 0.3)
    {
        const int settleSamples = (int) (settle * rate), measure = (int) (0.2 * rate);
        auto b = sine (2, settleSamples + measure, hz, rate);
        const float in = levelDb (b, channel, settleSamples, measure);
        render (p, b, 512, rate);
        return levelDb (b, channel, settleSamples, measure) - in;
    }
};
} // namespace

//==============================================================================
TEST_F (EffectSetFixture, EveryTypeHasItsIdentity)
{
    struct Row
    {
        const char* type;
        const char* name;
        const char* shortName;
        const char* description;
        const char* tooltip;
        int outsFor1, outsFor6, params;
    } rows[] = {
        { "gate", "Gate", "Gate", "Gate", "Gate", 1, 2, 4 },
        { "limiter", "Limiter", "Limiter", "Limiter", "Limiter", 1, 2, 3 },
        { "djeq", "DJ EQ", "DJ EQ", "DJ EQ Plugin", "DJ EQ$djeqPlugin", 2, 2, 5 },
        { "djfilter", "DJ Filter", "DJ Filter", "DJ Filter Plugin", "DJ Filter$djfilterplugin", 2, 2, 4 },
        { "3bandEq", "3-Band Equaliser", "3 Band EQ", "3-Band Equaliser Plugin", "3-Band Equaliser$equaliserplugin", 2, 2, 6 },
        { "8bandEq", "8-Band Equaliser", "8 Band EQ", "8-Band Equaliser Plugin", "8-Band Equaliser$equaliserplugin", 2, 2, 48 },
        { "chorusEffect", "Chorus", "Chorus", "Chorus", "Chorus$chorusEffectPlugin", 1, 2, 8 },
        { "phaser2", "Phaser", "Phaser", "Phaser", "Phaser$phaserEffectPlugin", 2, 6, 9 },
        { "stereoDelay", "Delay", "Delay", "Delay", "Delay$stereoDelayPlugin", 2, 2, 17 },
    };
    for (const auto& r : rows)
    {
        auto* p = insert (r.type);
        ASSERT_NE (p, nullptr) << r.type;
        EXPECT_EQ (p->getPluginType(), r.type);
        EXPECT_EQ (p->getName(), r.name);
        EXPECT_EQ (p->getShortName (2), r.shortName);
        EXPECT_EQ (p->getSelectableDescription(), r.description);
        EXPECT_EQ (p->getTooltip(), r.tooltip);
        EXPECT_EQ (p->getNumOutputChannelsGivenInputs (1), r.outsFor1) << r.type;
        EXPECT_EQ (p->getNumOutputChannelsGivenInputs (6), r.outsFor6) << r.type;
        EXPECT_EQ (p->getNumAutomatableParameters(), r.params) << r.type;
        EXPECT_FALSE (p->needsConstantBufferSize());
        EXPECT_EQ (p->getLatencySeconds(), std::string (r.type) == "limiter" ? 0.003 : 0.0);
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, ParameterTexts)
{
    auto* djeq = insert ("djeq");
    auto* eq3 = insert ("3bandEq");
    auto* eq8 = insert ("8bandEq");
    auto* filter = insert ("djfilter");
    ASSERT_TRUE (djeq && eq3 && eq8 && filter);
    struct Row
    {
        daw::Plugin* plugin;
        const char* id;
        float value;
        const char* text;
    } rows[] = {
        { djeq, "freq1", 59.213097f, "250.0 Hz" },
        { djeq, "bass", 1.0f, "6.0 dB" },
        { eq3, "freq1", 43.34996f, "100.0 Hz" },
        { eq3, "gain2", 6.0f, "6.0 dB" },
        { eq8, "q3lm", 0.5f, "0.50" },
        { eq8, "freq8rs", 123.07623f, "10000.0 Hz" },
        { filter, "freq", 0.0f, "---" },
        { filter, "freq", -0.04f, "---" },
        { filter, "freq", -1.0f, "80.0" },
        { filter, "freq", 1.0f, "5000.0" },
        { filter, "mix", 0.5f, "50%" },
        { filter, "mix", 1.0f, "100%" },
        { filter, "q", 0.707f, "0.71" },
        { filter, "mixLock", 1.0f, "On" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (r.plugin->getAutomatableParameterByID (r.id)->valueToString (r.value), r.text) << r.id << " " << r.value;
    EXPECT_NEAR (djeq->getAutomatableParameterByID ("freq1")->stringToValue ("1000"), 83.2131f, 1e-3f);
    EXPECT_NEAR (eq3->getAutomatableParameterByID ("freq2")->stringToValue ("1500"), 90.23264f, 1e-3f);
    EXPECT_EQ (filter->getAutomatableParameterByID ("freq")->stringToValue ("2000"), 0.0f);
    EXPECT_FLOAT_EQ (filter->getAutomatableParameterByID ("mix")->stringToValue ("25"), 0.25f);
    for (auto* p : { djeq, eq3, eq8, filter })
        p->removeFromParent();

    auto* limiter = insert ("limiter");
    auto* gate = insert ("gate");
    ASSERT_TRUE (limiter && gate);
    EXPECT_EQ (limiter->getAutomatableParameterByID ("gain")->valueToString (0.0f), "+0.00 dB");
    EXPECT_EQ (limiter->getAutomatableParameterByID ("gain")->valueToString (-3.5f), "-3.50 dB");
    EXPECT_EQ (limiter->getAutomatableParameterByID ("ceiling")->valueToString (-0.3f), "-0.3 dB");
    EXPECT_EQ (gate->getAutomatableParameterByID ("threshold")->valueToString (-12.5f), "-12.5 dB");
    EXPECT_EQ (gate->getAutomatableParameterByID ("attack")->valueToString (1.0f), "1.0 ms");

    struct FreeRow
    {
        juce::String got, want;
    } free[] = {
        { noteToString (25), "1/8t" },
        { noteToString (35), "Off" },
        { noteToString (36), "" },
        { noteToString (-1), "" },
        { noteToString (21), "1/4" },
        { noteToString (14), "1/1d" },
        { noteToString (0), "32 bars" },
        { noteToString (13), "1 bar" },
        { chorusModeToString (1.9f), "Wide" },
        { chorusModeToString (3), "" },
        { mixToString (0.257f), "26%" },
        { hzToString (0.4f), "0.40 hz" },
        { msToString (10), "10.0 ms" },
        { percentToString (50), "50.0%" },
        { onOffToString (0.2f), "Off" },
    };
    for (const auto& r : free)
        EXPECT_EQ (r.got, r.want);
    EXPECT_EQ (noteFromString ("1/4"), 21.0f);
    EXPECT_EQ (noteFromString ("1/4 "), 0.0f);
    EXPECT_EQ (chorusModeFromString ("Wider"), 2.0f);
    EXPECT_EQ (TempoSyncInfo::getTempoSyncPosibilities().size(), 36);
}

TEST (EffectSetRamps, LinearRampsAcrossBlocks)
{
    LinearSmoothedValue g;
    g.stepsToTarget = 100;
    g.setTarget (1.0f);
    juce::AudioBuffer<float> b (1, 64);
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, 1.0f);
    applySmoothedGainToBuffer (g, b);
    EXPECT_EQ (g.countdown, 36);
    EXPECT_NEAR (b.getSample (0, 63), 63.0f / 100.0f, 1e-5f);
    for (int i = 0; i < 64; ++i)
        b.setSample (0, i, 1.0f);
    applySmoothedGainToBuffer (g, b);
    EXPECT_EQ (g.countdown, 0);
    EXPECT_NEAR (b.getSample (0, 35), 0.64f + 35.0f * 0.01f, 1e-4f);
    EXPECT_EQ (b.getSample (0, 40), 1.0f);

    LinearSmoothedValue immediate;
    immediate.setTarget (0.5f);
    EXPECT_EQ (immediate.next(), 0.5f);
}

//==============================================================================
TEST (EffectSetFilters, DesignsMatchTheirPrototypes)
{
    using namespace AudioFilter;
    struct Row
    {
        int type;
        double freq, gainDb, q, at, want, tolerance;
    } rows[] = {
        { lowPass, 1000, 0, 0.7071, 48000.0 / 44100.0, 1.0, 1e-3 },
        { lowPass, 1000, 0, 0.7071, 8000, 0.015623, 2e-4 },
        { lowPass, 1000, 0, 0.7071, 16000, 0.0039062, 1e-4 },
        { lowPass, 1000, 0, 0.7071, 1000, 0.7071, 1e-3 },
        { bell, 1000, 6, 1.0, 1000, 1.9953, 2e-2 },
        { bell, 1000, 0, 1.0, 3000, 1.0, 1e-6 },
        { highShelf, 2000, 12, 0.707, 15000, 3.98, 0.1 },
        { lowShelf, 200, -12, 0.707, 30, 0.251, 0.01 },
        { highPass, 500, 0, 0.7071, 50, 0.01, 2e-3 },
    };
    for (const auto& r : rows)
    {
        BiquadParam d;
        createMZTiStage (d, r.freq, r.gainDb, r.q, r.type, 48000.0);
        EXPECT_NEAR (digitalMagnitude (d, r.at, 48000.0), r.want, r.tolerance) << "type " << r.type << " at " << r.at << " Hz";
    }

    // Cases without a real design stay finite: Q 0, a frequency of 0 and one above the rate's half.
    for (int type = 0; type <= 13; ++type)
        for (auto [f, q] : { std::pair { 0.0, 0.7 }, std::pair { 1000.0, 0.0 }, std::pair { 30000.0, 0.5 } })
        {
            BiquadParam d;
            createMZTiStage (d, f, 20.0, q, type, 44100.0);
            const auto s = realise (d);
            for (float v : { s.g, s.k, s.h, s.mixHP, s.mixBP, s.mixLP, s.k0, s.k1, s.k2 })
                ASSERT_TRUE (std::isfinite (v)) << "type " << type << " f " << f << " q " << q;
        }
}

TEST (EffectSetFilters, StateVariableFormEqualsTheDirectForm)
{
    using namespace AudioFilter;
    for (int type : { bell, lowShelf, highShelf, lowPass, highPass, bandPass, notch, lowPass1, allPass1 })
    {
        BiquadParam d;
        createMZTiStage (d, 700.0, 9.0, 1.3, type, 44100.0);
        const auto s = realise (d);
        SvfState st;
        std::vector<float> svf (256, 0.0f);
        svf[0] = 1.0f;
        processStage (st, s, svf.data(), svf.data(), 256);
        // Direct form, then the correction FIR.
        double z1 = 0, z2 = 0, x1 = 0, x2 = 0;
        for (int i = 0; i < 256; ++i)
        {
            const double x = i == 0 ? 1.0 : 0.0;
            const double y = d.b0 * x + z1;
            z1 = z2 + d.b1 * x - d.a1 * y;
            z2 = d.b2 * x - d.a2 * y;
            const double out = d.correctionOn ? d.k0 * y + d.k1 * x1 + d.k2 * x2 : y;
            x2 = x1;
            x1 = y;
            ASSERT_NEAR (svf[(size_t) i], out, 2e-4) << "type " << type << " sample " << i;
        }
    }
    // A null input leaves the output alone.
    SvfState st;
    float out[4] = { 7, 7, 7, 7 };
    processStage (st, {}, out, nullptr, 4);
    EXPECT_EQ (out[2], 7.0f);
}

TEST (EffectSetFilters, BandsRunTheirStagesOnTheirChannels)
{
    Filter f;
    f.sampleRate = 48000.0;
    f.setNumChannels (2);
    f.setSmoothingDuration (48000.0, 0.0);
    BandParams hp;
    hp.shape = 6;
    hp.frequency = 1000.0f;
    hp.q = 0.7071f;
    hp.gain = 1.0f;
    struct Row
    {
        int slope;
        bool enabled;
        float minCutDb, maxCutDb; // the cut at 250 Hz, two octaves below
    } rows[] = { { 0, true, 22, 26 }, { 3, true, 90, 100 }, { 4, true, 0, 0 }, { 1, false, 0, 0 } };
    for (const auto& r : rows)
    {
        hp.slope = r.slope;
        hp.enabled = r.enabled;
        f.setNumChannels (2);
        f.setSmoothingDuration (48000.0, 0.0);
        f.setParams (0, hp);
        BandParams off;
        off.enabled = false;
        f.setParams (1, off);
        auto b = sine (6, 48000, 250.0, 48000.0);
        f.process (b);
        const float cut = -(levelDb (b, 0, 24000, 24000) - levelDb (sine (1, 48000, 250.0, 48000.0), 0, 24000, 24000));
        EXPECT_GE (cut, r.minCutDb - 0.01f) << "slope " << r.slope;
        EXPECT_LE (cut, r.maxCutDb + 0.01f) << "slope " << r.slope;
        EXPECT_FLOAT_EQ (b.getSample (1, 1000), sine (1, 48000, 250.0, 48000.0).getSample (0, 1000)) << "a disabled channel passes";
        EXPECT_EQ (b.getSample (4, 1000), sine (1, 48000, 250.0, 48000.0).getSample (0, 1000)) << "channels past the band's are untouched";
    }
    EXPECT_EQ (filterTypeForShape (0), AudioFilter::lowPass);
    EXPECT_EQ (filterTypeForShape (3), AudioFilter::bandPass);
    EXPECT_EQ (filterTypeForShape (7), AudioFilter::bell);
}

TEST (EffectSetFilters, BiquadRampsAndRefusesNaN)
{
    BiquadFilter f;
    f.setSmoothingDuration (48000.0, 100.0 / 48000.0);
    f.setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, 1000.0));
    EXPECT_EQ (f.smoothingCountdown, 100);
    std::vector<float> b (64, 0.5f);
    f.processSamplesSmoothed (b.data(), 64);
    EXPECT_EQ (f.smoothingCountdown, 36);
    f.processSamplesSmoothed (b.data(), 64);
    EXPECT_EQ (f.smoothingCountdown, 0);
    EXPECT_NEAR (f.getResponse (1000.0 / 48000.0), std::sqrt (0.5), 1e-3);

    BiquadFilter g;
    g.setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, 1000.0));
    float x[3] = { std::numeric_limits<float>::quiet_NaN(), 1.0f, std::numeric_limits<float>::infinity() };
    g.processSamples (x, 3);
    EXPECT_EQ (x[0], 0.0f);
    EXPECT_TRUE (std::isfinite (x[1]) && std::isfinite (x[2]));
}

TEST (EffectSetFilters, CrossoverBandsSumToAnAllPass)
{
    struct Row
    {
        double hz;
        bool bandsAtHalf;
    } rows[] = { { 1000, true }, { 100, false }, { 4000, false }, { 12000, false } };
    for (const auto& r : rows)
    {
        Crossover x;
        x.sampleRate = 48000.0;
        x.frequency.target = 1000.0f;
        auto in = sine (2, 48000, r.hz, 48000.0);
        juce::AudioBuffer<float> low (2, 48000), high (2, 48000), sum (2, 48000);
        x.processSmoothed (48000, in, low, high);
        sum.copyFrom (0, 0, low, 0, 0, 48000);
        sum.addFrom (0, 0, high, 0, 0, 48000);
        const float inDb = levelDb (in, 0, 24000, 24000);
        EXPECT_NEAR (levelDb (sum, 0, 24000, 24000) - inDb, 0.0f, 0.01f) << r.hz;
        if (r.bandsAtHalf)
        {
            EXPECT_NEAR (levelDb (low, 0, 24000, 24000) - inDb, -6.02f, 0.05f);
            EXPECT_NEAR (levelDb (high, 0, 24000, 24000) - inDb, -6.02f, 0.05f);
        }
    }
    // The input passed again as the low output gives the same bands.
    Crossover a, b;
    a.frequency.target = b.frequency.target = 500.0f;
    auto in = sine (2, 4096, 700.0, 44100.0);
    auto same = in;
    juce::AudioBuffer<float> low (2, 4096), high (2, 4096), high2 (2, 4096);
    a.processSmoothed (4096, in, low, high);
    b.processSmoothed (4096, same, same, high2);
    EXPECT_EQ (low.getSample (1, 4000), same.getSample (1, 4000));
    EXPECT_EQ (high.getSample (0, 3000), high2.getSample (0, 3000));
}

//==============================================================================
TEST_F (EffectSetFixture, ThreeBandEqualiserGainsAtItsBands)
{
    struct Row
    {
        const char* gainID;
        float gainDb;
        double hz, wantDb, tolerance;
    } rows[] = {
        { nullptr, 0, 1000, 0, 0.05 },
        { "gain2", 20, 1500, 20, 0.3 },
        { "gain2", -12, 1500, -12, 0.3 },
        { "gain1", 12, 30, 12, 0.5 },
        { "gain3", 12, 18000, 12, 0.6 },
        { "gain3", 12, 200, 0, 0.1 },
    };
    for (const auto& r : rows)
    {
        auto* p = insert ("3bandEq");
        ASSERT_NE (p, nullptr);
        if (r.gainID != nullptr)
            set (*p, r.gainID, r.gainDb);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        EXPECT_NEAR (gainAt (*p, r.hz, 48000.0), r.wantDb, r.tolerance) << (r.gainID ? r.gainID : "flat") << " at " << r.hz;
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, EightBandEqualiserBandsModesAndSlopes)
{
    {
        auto* p = insert ("8bandEq");
        ASSERT_NE (p, nullptr);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        EXPECT_NEAR (gainAt (*p, 700.0, 48000.0), 0.0f, 0.05f) << "new: flat";
        set (*p, "gain3lm", 12.0f);
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 0), 12.0f, 0.3f);
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 1), 12.0f, 0.3f) << "mode 0: both channels from L/M";
        set (*p, "gain3rs", -12.0f);
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 1), 12.0f, 0.3f) << "mode 0: R/S is not heard";
        p->state.setProperty ("mode", 1, nullptr);
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 1), -12.0f, 0.3f) << "mode 1: right from R/S";
        EXPECT_NEAR (gainAt (*p, 1000.0, 48000.0, 0), 12.0f, 0.3f);
        p->removeFromParent();
    }
    {
        // Mid/side with flat bands gives back left and right.
        auto* p = insert ("8bandEq");
        p->state.setProperty ("mode", 2, nullptr);
        p->baseClassInitialise ({ 44100.0, 256, {} });
        auto b = sine (2, 44100, 440.0, 44100.0);
        for (int i = 0; i < 44100; ++i)
            b.setSample (1, i, 0.3f * (float) std::sin (2.0 * pi * 3000.0 * i / 44100.0));
        const auto in = b;
        render (*p, b, 256, 44100.0);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (levelDb (b, c, 22050, 22050), levelDb (in, c, 22050, 22050), 0.05f);
        p->removeFromParent();
    }
    struct SlopeRow
    {
        int shape, slope, stages;
    } slopes[] = { { 2, 48, 1 }, { 6, 48, 4 }, { 6, 30, 1 }, { 6, 24, 2 }, { 9, 36, 3 }, { 0, 36, 3 } };
    for (const auto& r : slopes)
        EXPECT_EQ (Equaliser8BandPlugin::slopeIndex (r.shape, r.slope) + 1, r.stages);
    {
        // A high-pass band cuts more with a steeper slope.
        float cut[2];
        for (int i = 0; i < 2; ++i)
        {
            auto* p = insert ("8bandEq");
            p->state.setProperty ("shape5lm", 6, nullptr);
            p->state.setProperty ("enable5lm", true, nullptr);
            p->state.setProperty ("slope5lm", i == 0 ? 12 : 48, nullptr);
            set (*p, "freq5lm", hzToNote (1000.0f));
            set (*p, "q5lm", 0.7071f);
            p->baseClassInitialise ({ 48000.0, 512, {} });
            cut[i] = gainAt (*p, 250.0, 48000.0);
            p->removeFromParent();
        }
        EXPECT_NEAR (cut[0], -24.0f, 1.5f);
        EXPECT_LT (cut[1], -85.0f);
    }
    {
        auto* p = insert ("8bandEq");
        p->state.setProperty ("editChannel", 1, nullptr);
        p->state.setProperty ("mode", 1, nullptr);
        EXPECT_EQ ((int) p->state["editChannel"], 1);
        p->state.setProperty ("mode", 0, nullptr);
        EXPECT_EQ ((int) p->state["editChannel"], 0) << "stereo mode edits the L/M set";

        juce::ValueTree stored ("PLUGIN");
        stored.setProperty ("enable3rs", false, nullptr).setProperty ("shape2lm", 4, nullptr).setProperty ("gain1lm", 5.0f, nullptr);
        p->state.setProperty ("enable3rs", false, nullptr);
        p->state.setProperty ("enable2lm", false, nullptr);
        p->restorePluginStateFromValueTree (stored);
        EXPECT_EQ ((bool) p->state["enable3rs"], false);
        EXPECT_FALSE (p->state.hasProperty ("enable2lm")) << "missing: back to the default";
        EXPECT_EQ ((int) p->state["shape2lm"], 4);
        EXPECT_EQ (p->getAutomatableParameterByID ("gain1lm")->getCurrentValue(), 5.0f);
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, TheEightBandAnalyserWorksOnlyWhileSwitchedOn)
{
    auto* eq = dynamic_cast<Equaliser8BandPlugin*> (insert ("8bandEq"));
    ASSERT_NE (eq, nullptr);
    eq->baseClassInitialise ({ 44100.0, 512, {} });
    const double hz = 44100.0 / 2048.0 * 100.0; // bin 100 exactly
    auto b = sine (2, 44100, hz, 44100.0);
    render (*eq, b, 512, 44100.0);
    EXPECT_EQ (eq->analyser.getNumFrames(), 0u) << "off by default: no transform is wasted";

    eq->analyzer = 1;
    auto c = sine (2, 44100, hz, 44100.0);
    render (*eq, c, 512, 44100.0);
    EXPECT_EQ (eq->analyser.getNumFrames(), 44100u / 2048u) << "every whole frame of the output";
    std::vector<float> spectrum;
    ASSERT_TRUE (eq->analyser.copyLatestSpectrum (spectrum));
    EXPECT_EQ (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin(), 100);

    eq->analyzer = 0;
    const auto frames = eq->analyser.getNumFrames();
    auto d = sine (2, 8192, hz, 44100.0);
    render (*eq, d, 512, 44100.0);
    EXPECT_EQ (eq->analyser.getNumFrames(), frames);
}

TEST_F (EffectSetFixture, FrequenciesAboveTheRatesHalfStayStable)
{
    // 20 kHz bands, cut-offs and ceilings at 22.05 kHz.
    struct Row
    {
        const char* type;
        const char* id;
        float value;
    } rows[] = { { "3bandEq", "freq3", 135.07623f }, { "8bandEq", "freq4lm", 135.07623f }, { "djeq", "freq2", 135.07623f }, { "phaser2", "floor", 20000.0f }, { "stereoDelay", "highcut", 20000.0f } };
    for (const auto& r : rows)
    {
        auto* p = insert (r.type);
        ASSERT_NE (p, nullptr);
        set (*p, r.id, r.value);
        p->baseClassInitialise ({ 22050.0, 256, {} });
        auto b = sine (2, 22050, 5000.0, 22050.0, 0.9f);
        render (*p, b, 256, 22050.0);
        EXPECT_LT (b.getMagnitude (0, 11025, 11025), 8.0f) << r.type;
        for (int i = 0; i < 22050; ++i)
            ASSERT_TRUE (std::isfinite (b.getSample (0, i))) << r.type;
        p->removeFromParent();
    }
}

//==============================================================================
TEST_F (EffectSetFixture, DJEqualiserBands)
{
    struct Row
    {
        const char* id;
        float position;
        double hz, wantDb, tolerance;
    } rows[] = { { nullptr, 0, 1000, 0, 0.05 }, { "bass", 0.0f, 40, -60, 20 }, { "bass", 1.0f, 40, 6, 0.2 }, { "treble", 1.0f, 10000, 6, 0.3 }, { "mid", 0.0f, 40, 0, 0.3 }, { "treble", 0.0f, 60, 0, 0.1 } };
    for (const auto& r : rows)
    {
        auto* p = insert ("djeq");
        ASSERT_NE (p, nullptr);
        if (r.id != nullptr)
            set (*p, r.id, r.position);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        const float g = gainAt (*p, r.hz, 48000.0);
        if (r.wantDb <= -60)
            EXPECT_LT (g, -40.0f) << r.id;
        else
            EXPECT_NEAR (g, r.wantDb, r.tolerance) << (r.id ? r.id : "defaults") << " at " << r.hz;
        p->removeFromParent();
    }
    // A new one fades in from silence over its first 100 ms.
    auto* p = insert ("djeq");
    p->baseClassInitialise ({ 48000.0, 512, {} });
    auto b = sine (2, 9600, 1000.0, 48000.0);
    render (*p, b, 512, 48000.0);
    EXPECT_LT (b.getMagnitude (0, 0, 48), 0.01f);
    EXPECT_GT (b.getMagnitude (0, 7000, 2600), 0.45f);
}

TEST_F (EffectSetFixture, DJFilterSweepsBothWays)
{
    EXPECT_NEAR (DJFilterPlugin::lowPassCutoff (-1.0f), 80.0f, 0.05f);
    EXPECT_NEAR (DJFilterPlugin::highPassCutoff (1.0f), 5000.0f, 0.5f);
    EXPECT_NEAR (DJFilterPlugin::lowPassCutoff (-0.06f), 9500.0f, 150.0f);
    EXPECT_EQ (DJFilterPlugin::lowPassCutoff (-0.04f), 20000.0f);
    EXPECT_EQ (DJFilterPlugin::highPassCutoff (0.0f), 8.0f);
    struct Row
    {
        float freq, mix;
        double hz;
        float minDb, maxDb;
    } rows[] = {
        { 0.0f, 1.0f, 1000, -0.2f, 0.2f },      // centre: both out of the way
        { -1.0f, 1.0f, 1000, -200.0f, -40.0f }, // low-pass at 80 Hz
        { 1.0f, 1.0f, 500, -200.0f, -30.0f },   // high-pass at 5 kHz
        { 1.0f, 1.0f, 12000, -0.5f, 0.5f },
        { -1.0f, 0.0f, 1000, -0.01f, 0.01f }, // dry only
    };
    for (const auto& r : rows)
    {
        auto* p = insert ("djfilter");
        ASSERT_NE (p, nullptr);
        set (*p, "freq", r.freq);
        set (*p, "mix", r.mix);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        const float g = gainAt (*p, r.hz, 48000.0);
        EXPECT_GE (g, r.minDb) << r.freq << " " << r.hz;
        EXPECT_LE (g, r.maxDb) << r.freq << " " << r.hz;
        p->removeFromParent();
    }
}

//==============================================================================
TEST (EffectSetLfo, ShapesSyncAndLocking)
{
    struct ShapeRow
    {
        int shape;
        float pulse;
        float values[4]; // at phases 0.25, 0.5, 0.75, 1 (= 0) after one step of 0.25
    } shapes[] = { { LFO::triangle, 0, { 0, 1, 0, -1 } }, { LFO::sine, 0, { 1, 0, -1, 0 } }, { LFO::sawUp, 0, { -0.5f, 0, 0.5f, -1 } }, { LFO::square, 0.3f, { 1, -1, -1, 1 } } };
    for (const auto& r : shapes)
    {
        LFO lfo;
        lfo.setSampleRate (4.0f);
        LFO::Parameters p;
        p.rateHz = 1.0f;
        p.shape = r.shape;
        p.pulseWidth = r.pulse;
        p.mode = LFO::free;
        lfo.setParameters (p);
        float out[8];
        for (int i = 0; i < 100; ++i)
            lfo.processBlockSmoothed (std::nullopt, out, 1); // let the rate and amplitude settle
        // Now at a known phase: find the start of a cycle.
        while (lfo.getPhase() > 1e-6 && lfo.getPhase() < 1.0 - 1e-6)
            lfo.processBlockSmoothed (std::nullopt, out, 1);
        lfo.processBlockSmoothed (std::nullopt, out, 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (out[i], r.values[i], 1e-4f) << "shape " << r.shape << " sample " << i;
    }

    // "1/4" at 4/4, 120 bpm: two cycles a second, in phase with the beats.
    LFO synced;
    synced.setSampleRate (48000.0f);
    LFO::Parameters p;
    p.mode = LFO::tempoSynced;
    p.shape = LFO::triangle;
    p.syncInfo = TempoSyncInfo::getTempoSyncPosibilities()[21];
    synced.setParameters (p);
    HostPosition pos;
    pos.isPlaying = true;
    pos.timeInSeconds = 1.25;
    pos.ppqPosition = 2.5;
    float out[512];
    synced.processBlockSmoothed (pos, out, 512);
    EXPECT_DOUBLE_EQ (synced.getSyncIncrement(), 2.0 / 48000.0);
    EXPECT_NEAR (out[0], 1.0f, 1e-3f) << "half a beat in: the triangle's top";

    // Host-locked at 0.5 Hz, after a jump to 3 s: phase 0.5.
    LFO locked;
    locked.setSampleRate (48000.0f);
    LFO::Parameters h;
    h.mode = LFO::hostLocked;
    h.rateHz = 0.5f;
    h.shape = LFO::triangle;
    locked.setParameters (h);
    HostPosition at3;
    at3.isPlaying = true;
    at3.timeInSeconds = 3.0;
    locked.processBlockSmoothed (at3, out, 1);
    EXPECT_NEAR (locked.getPhase(), 0.5, 1e-3);

    // A rate of 0 in free mode gives zeros.
    LFO still;
    still.setSampleRate (48000.0f);
    LFO::Parameters z;
    z.shape = LFO::sine;
    still.setParameters (z);
    still.processBlockSmoothed (std::nullopt, out, 64);
    EXPECT_EQ (juce::FloatVectorOperations::findMaximum (out, 64), 0.0f);
}

//==============================================================================
TEST_F (EffectSetFixture, ChorusDelaysAndSweepsItsWholeDepth)
{
    EXPECT_FLOAT_EQ (ChorusEffectPlugin::delaySeconds (0.0f, 10.0f, 20.0f), 0.010f);
    EXPECT_FLOAT_EQ (ChorusEffectPlugin::delaySeconds (1.0f, 10.0f, 20.0f), 0.030f);
    struct Row
    {
        float delayMs, depthMs, note;
        int wantSamples;
    } rows[] = {
        { 10.0f, 0.0f, 35, 480 },  // depth 0: the delay itself
        { 0.0f, 0.0f, 35, 1 },     // at least one sample
        { 10.0f, 20.0f, 35, 960 }, // no sweep ("Off"): the middle of the depth
    };
    for (const auto& r : rows)
    {
        auto* p = insert ("chorusEffect");
        ASSERT_NE (p, nullptr);
        set (*p, "mode", 0);
        set (*p, "delay", r.delayMs);
        set (*p, "depth", r.depthMs);
        set (*p, "sync", 1);
        set (*p, "rateSyncOn", r.note);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        juce::AudioBuffer<float> b (2, 4800);
        b.clear();
        render (*p, b, 512, 48000.0); // past the 10 ms ramps
        juce::AudioBuffer<float> impulse (2, 4096);
        impulse.clear();
        impulse.setSample (0, 100, 1.0f);
        render (*p, impulse, 512, 48000.0, 0.1);
        EXPECT_EQ (peakIndex (impulse, 0) - 100, r.wantSamples) << r.delayMs << " / " << r.depthMs;
        p->removeFromParent();
    }
    // Mix 0: the input passes unchanged; a mono buffer stays mono.
    auto* p = insert ("chorusEffect");
    set (*p, "mix", 0.0f);
    p->baseClassInitialise ({ 44100.0, 256, {} });
    auto warm = sine (1, 2048, 300.0, 44100.0);
    render (*p, warm, 256, 44100.0);
    auto b = sine (1, 2048, 300.0, 44100.0);
    const auto in = b;
    render (*p, b, 256, 44100.0, 0.1);
    EXPECT_NEAR (b.getSample (0, 1500), in.getSample (0, 1500), 1e-6f);
}

TEST_F (EffectSetFixture, PhaserIsAnAllPassThatNotchesWhenMixed)
{
    struct Row
    {
        float mix;
        double hz;
        float minDb, maxDb;
    } rows[] = { { 1.0f, 1000, -0.1f, 0.1f }, { 1.0f, 5000, -0.1f, 0.1f }, { 0.5f, 1000, -200, -25 }, { 0.5f, 60, 2.2f, 2.7f } }; // 60 Hz: 41 degrees, |1 + e^-j41| / sqrt 2
    for (const auto& r : rows)
    {
        auto* p = insert ("phaser2");
        ASSERT_NE (p, nullptr);
        // Six stages fixed at 1 kHz: 540 degrees there, which cancels the dry half.
        set (*p, "floor", 1000.0f);
        set (*p, "ceiling", 1000.0f);
        set (*p, "feedback", 0.0f);
        set (*p, "mix", r.mix);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        const float g = gainAt (*p, r.hz, 48000.0);
        EXPECT_GE (g, r.minDb) << r.mix << " at " << r.hz;
        EXPECT_LE (g, r.maxDb) << r.mix << " at " << r.hz;
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, GateOpensAboveItsThresholdAndHolds)
{
    struct Row
    {
        float amplitudeDb;
        bool passes;
    } rows[] = { { -50.0f, false }, { -30.0f, true }, { -6.0f, true } };
    for (const auto& r : rows)
    {
        auto* p = insert ("gate");
        ASSERT_NE (p, nullptr);
        p->baseClassInitialise ({ 44100.0, 512, {} });
        // A sine whose RMS is amplitudeDb.
        auto b = sine (2, 44100, 1000.0, 44100.0, juce::Decibels::decibelsToGain (r.amplitudeDb) * std::sqrt (2.0f));
        const float in = levelDb (b, 0, 22050, 22050);
        render (*p, b, 512, 44100.0);
        const float out = levelDb (b, 0, 22050, 22050);
        if (r.passes)
            EXPECT_NEAR (out, in, 0.1f) << r.amplitudeDb;
        else
            EXPECT_LT (out, in - 140.0f) << r.amplitudeDb;
        p->removeFromParent();
    }
    // With a 500 ms hold it stays open after a burst, then closes.
    auto* p = insert ("gate");
    set (*p, "hold", 500.0f);
    set (*p, "release", 1.0f);
    p->baseClassInitialise ({ 44100.0, 512, {} });
    auto b = sine (2, 44100 * 2, 1000.0, 44100.0, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 22050; i < 88200; ++i)
            b.setSample (c, i, b.getSample (c, i) * 0.001f); // -66 dB after 0.5 s
    render (*p, b, 512, 44100.0);
    EXPECT_GT (b.getMagnitude (0, 22050 + 4410, 4410), 0.0002f) << "held open 100 ms after the burst";
    EXPECT_LT (b.getMagnitude (0, 22050 + 26460, 4410), 1.0e-6f) << "closed 600 ms after";
}

TEST_F (EffectSetFixture, GateOpensAndClosesInItsTimes)
{
    // A level steps from 6 dB under the threshold to 6 dB over it and back.
    // The envelope moves by exp(-2 / (ms x rate / 1000)) a sample, so from
    // T/2 to 2T it reaches the threshold after about (attack / 2) x ln 1.5; on
    // the way down it holds, then falls to it after about (release / 2) x ln 3.
    // The RMS
    // detector in front (a 100 Hz pole) adds at most a few milliseconds.
    struct Row
    {
        float attackMs, holdMs, releaseMs;
    } rows[] = { { 1, 0, 50 }, { 20, 50, 100 }, { 100, 0, 500 }, { 10, 200, 20 } };
    const double rate = 48000.0;
    const float threshold = juce::Decibels::decibelsToGain (-40.0f);
    for (const auto& r : rows)
    {
        auto* p = insert ("gate");
        ASSERT_NE (p, nullptr);
        set (*p, "attack", r.attackMs);
        set (*p, "hold", r.holdMs);
        set (*p, "release", r.releaseMs);
        p->baseClassInitialise ({ rate, 512, {} });
        const int onset = (int) rate, offset = 2 * (int) rate, total = 3 * (int) rate;
        juce::AudioBuffer<float> in (1, total);
        for (int i = 0; i < total; ++i)
            in.setSample (0, i, i >= onset && i < offset ? 2.0f * threshold : 0.5f * threshold);
        juce::AudioBuffer<float> b;
        b.makeCopyOf (in);
        render (*p, b, 512, rate);
        auto gainAt = [&] (int i) { return b.getSample (0, i) / in.getSample (0, i); };
        EXPECT_LT (gainAt (onset - 1), 1.0e-6f) << "closed below the threshold";
        int opened = onset;
        while (opened < offset && gainAt (opened) < 0.5f)
            ++opened;
        int closed = offset;
        while (closed < total && gainAt (closed) >= 0.5f)
            ++closed;
        const double openMs = (opened - onset) * 1000.0 / rate, closeMs = (closed - offset) * 1000.0 / rate;
        // Half gain is where (v / T)^99 = 1/2, at v = k T.
        const double k = std::pow (0.5, 1.0 / 99.0);
        const double wantOpen = r.attackMs / 2.0 * std::log (1.5 / (2.0 - k)), wantClose = r.holdMs + r.releaseMs / 2.0 * std::log (1.5 / (k - 0.5));
        EXPECT_GE (openMs, wantOpen - 0.1) << r.attackMs << " ms attack";
        EXPECT_LE (openMs, wantOpen + 3.0) << r.attackMs << " ms attack";
        EXPECT_GE (closeMs, wantClose - 0.1) << r.holdMs << " ms hold, " << r.releaseMs << " ms release";
        EXPECT_LE (closeMs, wantClose + 3.0) << r.holdMs << " ms hold, " << r.releaseMs << " ms release";
        EXPECT_NEAR (gainAt ((onset + offset) / 2), 1.0f, 1e-5f) << "open, the gain is one";
        EXPECT_LT (gainAt (total - 1), 1.0e-6f);
        p->removeFromParent();
    }
}

TEST_F (EffectSetFixture, LimiterNeverCrossesItsCeilingAndReportsItsDelay)
{
    struct Row
    {
        float gainDb, ceilingDb, amplitude;
        double hz;
    } rows[] = { { 0, -0.3f, 1.0f, 1000 }, { 20, -6, 0.316f, 440 }, { 12, -1, 0.9f, 50 }, { 20, -12, 1.0f, 7000 } };
    for (const auto& r : rows)
        for (double rate : { 44100.0, 96000.0 })
        {
            auto* p = insert ("limiter");
            ASSERT_NE (p, nullptr);
            set (*p, "gain", r.gainDb);
            set (*p, "ceiling", r.ceilingDb);
            p->baseClassInitialise ({ rate, 512, {} });
            auto b = sine (2, (int) rate, r.hz, rate, r.amplitude);
            std::mt19937 gen (5);
            std::uniform_real_distribution<float> d (-0.2f, 0.2f);
            for (int i = (int) rate / 2; i < (int) rate; ++i)
                b.setSample (1, i, b.getSample (1, i) + d (gen)); // noise bursts on the right
            render (*p, b, 512, rate);
            const int from = (int) (0.011 * rate);
            const float ceiling = juce::Decibels::decibelsToGain (r.ceilingDb);
            for (int c = 0; c < 2; ++c)
                EXPECT_LE (b.getMagnitude (c, from, b.getNumSamples() - from), ceiling * 1.0001f)
                    << r.gainDb << " dB into " << r.ceilingDb << " at " << rate;
            if (r.gainDb == 0)
            {
                EXPECT_NEAR (b.getMagnitude (0, (int) (0.1 * rate), (int) (0.35 * rate)), 0.96605f, 0.002f); // before the noise
            }
            // Between samples a sine's peak can rise above its samples by at
            // most 1 / cos (pi f / rate): the true peak stays within that of
            // the ceiling (the limiter holds samples, as specified).
            const float margin = 1.0f / (float) std::cos (pi * r.hz / rate) * 1.005f; // and 0.04 dB for the interpolation
            EXPECT_LE (truePeak (b, 0, from, (int) rate / 2 - from), ceiling * margin) << r.hz << " Hz at " << rate;
            p->removeFromParent();
        }

    // The delay heard is the 3 ms reported: 144 samples at 48 kHz, 133 at 44.1 kHz,
    // also after the rate changed with the settings unchanged.
    auto* p = insert ("limiter");
    set (*p, "ceiling", 0.0f);
    for (auto [rate, want] : { std::pair { 44100.0, 133 }, std::pair { 48000.0, 144 }, std::pair { 96000.0, 288 } })
    {
        p->baseClassInitialise ({ rate, 512, {} });
        juce::AudioBuffer<float> warm (2, 2048);
        warm.clear();
        render (*p, warm, 512, rate);
        juce::AudioBuffer<float> b (2, 1024);
        b.clear();
        b.setSample (0, 10, 0.5f);
        render (*p, b, 512, rate);
        EXPECT_EQ (peakIndex (b, 0) - 10, want) << rate;
    }
}

TEST_F (EffectSetFixture, StereoDelayEchoesAtItsTimesAndTheTempo)
{
    auto& tempo = engine->getEdit()->getTempoSequence();
    tempo.getTempos().front()->setBpm (90.0);
    pumpMessagesFor (20);
    struct Row
    {
        bool sync;
        float left, right; // ms or note index
        int wantLeft, wantRight;
    } rows[] = {
        { false, 210, 260, 10080, 12480 },
        { false, 1000, 0, 48000, 1 },
        { true, 21, 24, 32000, 16000 }, // "1/4" and "1/8" at 90 bpm
        { true, 0, 35, 240000, 1 },     // "32 bars" is held at 5 s; "Off" reads one sample back
    };
    for (const auto& r : rows)
    {
        auto* p = insert ("stereoDelay");
        ASSERT_NE (p, nullptr);
        set (*p, "feedbackL", 0);
        set (*p, "crossL", 0);
        set (*p, "feedbackR", 0);
        set (*p, "crossR", 0);
        set (*p, "sync", r.sync ? 1.0f : 0.0f);
        set (*p, r.sync ? "delaySyncOnL" : "delaySyncOffL", r.left);
        set (*p, r.sync ? "delaySyncOnR" : "delaySyncOffR", r.right);
        p->baseClassInitialise ({ 48000.0, 512, {} });
        juce::AudioBuffer<float> warm (2, 12000); // past the 200 ms glide
        warm.clear();
        render (*p, warm, 512, 48000.0);
        juce::AudioBuffer<float> b (2, 250000);
        b.clear();
        b.setSample (0, 100, 1.0f);
        b.setSample (1, 100, 1.0f);
        render (*p, b, 512, 48000.0, 0.25);
        EXPECT_EQ (peakIndex (b, 0) - 100, r.wantLeft) << r.left;
        EXPECT_EQ (peakIndex (b, 1) - 100, r.wantRight) << r.right;
        p->removeFromParent();
    }
    // A mono block passes unchanged.
    auto* p = insert ("stereoDelay");
    p->baseClassInitialise ({ 48000.0, 512, {} });
    auto mono = sine (1, 1024, 100.0, 48000.0);
    const auto in = mono;
    render (*p, mono, 512, 48000.0);
    EXPECT_EQ (mono.getSample (0, 700), in.getSample (0, 700));
}

//==============================================================================
TEST_F (EffectSetFixture, SettingsSurviveASavedSessionAndTheMixLockHolds)
{
    for (const char* type : allTypes)
    {
        auto* p = insert (type);
        ASSERT_NE (p, nullptr);
        // Every parameter a third of the way up its range (a value no default has).
        std::vector<float> set;
        for (auto* a : p->getAutomatableParameters())
        {
            a->setNormalisedParameter (0.33f, juce::sendNotification);
            set.push_back (a->getCurrentValue());
        }
        const auto text = p->state.toXmlString();
        p->removeFromParent();
        auto* back = insert (juce::ValueTree::fromXml (text));
        ASSERT_NE (back, nullptr);
        ASSERT_EQ (back->getNumAutomatableParameters(), (int) set.size());
        for (int i = 0; i < back->getNumAutomatableParameters(); ++i)
            EXPECT_EQ (back->getAutomatableParameter (i)->getCurrentValue(), set[(size_t) i])
                << type << " " << back->getAutomatableParameter (i)->paramID;
        back->removeFromParent();
    }

    for (const char* type : { "djfilter", "chorusEffect", "phaser2", "stereoDelay" })
    {
        auto* p = insert (type);
        juce::ValueTree stored ("PLUGIN");
        stored.setProperty ("mix", 0.2f, nullptr).setProperty ("mixLock", 0.0f, nullptr);
        set (*p, "mixLock", 1.0f);
        set (*p, "mix", 0.7f);
        p->restorePluginStateFromValueTree (stored);
        EXPECT_FLOAT_EQ (p->getAutomatableParameterByID ("mix")->getCurrentValue(), 0.7f) << type << ": locked";
        EXPECT_EQ (p->getAutomatableParameterByID ("mixLock")->getCurrentValue(), 1.0f) << type << ": the lock is never restored";
        set (*p, "mixLock", 0.0f);
        p->restorePluginStateFromValueTree (stored);
        EXPECT_FLOAT_EQ (p->getAutomatableParameterByID ("mix")->getCurrentValue(), 0.2f) << type;
        p->removeFromParent();
    }

    // A parameter missing from the stored state returns to its default, and its property goes.
    auto* eq = insert ("3bandEq");
    set (*eq, "gain2", 4.0f);
    EXPECT_TRUE (eq->state.hasProperty ("gain2"));
    eq->restorePluginStateFromValueTree (juce::ValueTree ("PLUGIN"));
    EXPECT_EQ (eq->getAutomatableParameterByID ("gain2")->getCurrentValue(), 0.0f);
    EXPECT_FALSE (eq->state.hasProperty ("gain2"));
}

TEST_F (EffectSetFixture, AutomationIsHeard)
{
    auto* p = insert ("3bandEq");
    ASSERT_NE (p, nullptr);
    auto* gain = p->getAutomatableParameterByID ("gain2");
    auto& curve = gain->getCurve();
    curve.addPoint (daw::TimePosition::fromSeconds (0.0), 0.0f, 0.0f);
    curve.addPoint (daw::TimePosition::fromSeconds (10.0), 20.0f, 0.0f);
    p->baseClassInitialise ({ 48000.0, 512, {} });
    auto b = sine (2, 48000, 1500.0, 48000.0);
    render (*p, b, 512, 48000.0, 5.0); // the curve rises from +11 dB at 5.5 s to +12 dB at 6 s
    EXPECT_NEAR (levelDb (b, 0, 24000, 24000) - levelDb (sine (1, 48000, 1500.0, 48000.0), 0, 24000, 24000), 11.5f, 0.3f);
}

TEST_F (EffectSetFixture, ExtremesRatesChannelsAndLongBlocksWithoutAllocating)
{
    for (const char* type : allTypes)
        for (double rate : { 22050.0, 192000.0 })
        {
            auto* p = insert (type);
            ASSERT_NE (p, nullptr);
            for (float end : { 1.0f, 0.0f })
            {
                for (auto* a : p->getAutomatableParameters())
                    a->setNormalisedParameter (end, juce::sendNotification);
                p->baseClassInitialise ({ rate, 128, {} });
                for (int channels : { 1, 2, 6 })
                {
                    std::mt19937 gen (3);
                    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
                    juce::AudioBuffer<float> b (channels, 4096);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 4096; ++i)
                            b.setSample (c, i, d (gen));
                    daw::testing::AllocationCounter::reset();
                    {
                        daw::testing::AllocationCounter::ScopedArm arm;
                        daw::PluginRenderContext rc;
                        rc.destBuffer = &b;
                        rc.bufferNumSamples = 128;
                        rc.isPlaying = true;
                        p->applyToBufferWithAutomation (rc);
                        rc.bufferStartSample = 128;
                        rc.bufferNumSamples = 4096 - 128; // longer than prepared
                        p->applyToBufferWithAutomation (rc);
                    }
                    EXPECT_EQ (daw::testing::AllocationCounter::count(), 0) << type << " at " << rate << " Hz, " << channels << " channels";
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < 4096; ++i)
                            ASSERT_TRUE (std::isfinite (b.getSample (c, i)))
                                << type << " at " << rate << " Hz, " << channels << " channels, end " << end;
                }
                p->baseClassDeinitialise();
            }
            p->removeFromParent();
        }
}

//==============================================================================
TEST (EffectSetAnalyser, FramesOfItsSizeWithoutOverlap)
{
    FFTEngine fft (11);
    std::vector<float> spectrum;
    EXPECT_FALSE (fft.copyLatestSpectrum (spectrum));
    auto b = sine (1, 2048 * 8, 44100.0 / 2048.0 * 100.0, 44100.0); // bin 100 exactly
    fft.processBlock (b.getReadPointer (0), 512);
    EXPECT_EQ (fft.getNumFrames(), 0u) << "before initialise nothing is analysed";

    fft.initialise (44100.0, 512);
    for (int block = 0; block < 8; ++block)
    {
        fft.processBlock (b.getReadPointer (0, block * 512), 512);
        EXPECT_EQ (fft.getNumFrames(), (juce::uint32) ((block + 1) / 4));
    }
    ASSERT_TRUE (fft.copyLatestSpectrum (spectrum));
    ASSERT_EQ (spectrum.size(), 1024u);
    EXPECT_EQ (std::max_element (spectrum.begin(), spectrum.end()) - spectrum.begin(), 100);

    FFTEngine big (11);
    big.initialise (44100.0, 3000);
    std::vector<float> block (3000, 0.1f);
    for (juce::uint32 want : { 1u, 2u, 4u })
    {
        big.processBlock (block.data(), 3000);
        EXPECT_EQ (big.getNumFrames(), want);
    }
    std::vector<float> tooLong (5000, 0.1f);
    big.processBlock (tooLong.data(), 5000);
    EXPECT_EQ (big.getNumFrames(), 4u) << "a block longer than two frames is skipped";

    // Left equal to minus right: silence.
    FFTEngine mixed (11);
    mixed.initialise (48000.0, 2048);
    std::vector<float> l (2048, 0.3f), r (2048, -0.3f);
    mixed.processBlock (l.data(), r.data(), 2048);
    ASSERT_TRUE (mixed.copyLatestSpectrum (spectrum));
    EXPECT_EQ (*std::max_element (spectrum.begin(), spectrum.end()), 0.0f);
}
