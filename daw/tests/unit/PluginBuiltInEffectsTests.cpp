// The engine's own effects (chorus, phaser, delay, low/high-pass, pitch
// shifter): creation by type name, names, defaults, settings kept in the
// Edit, and their sound measured on generated signals; processing neither
// allocates nor goes non-finite, whatever the settings.
#include "PluginTestSupport.h"

#include "daw/model/Identifiers.h"
#include "daw/rt/AllocationCounter.h"
#include "daw/plugins/BuiltInEffects.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <functional>

namespace
{

using namespace daw;
using daw::testing::AllocationCounter;

// The phase step for tone and window generation. It is a double, so that 2 * pi * hz * i stays
// accurate at high sample counts before the result is narrowed to float.
constexpr double pi = 3.141592653589793;

// The smallest state a plug-in can be made from: a PLUGIN element with nothing but its type.
// Inserting it shows that the type alone selects the class and that absent settings don't stand in
// the way.
juce::ValueTree pluginElement (const char* type)
{
    return juce::ValueTree (IDs::PLUGIN, { { IDs::type, type } });
}

// Members are destroyed in reverse order of declaration: the track reference goes first, then the
// Edit, then the engine that made it. Keep env above edit and edit above track.
class BuiltInEffects : public ::testing::Test
{
protected:
    void SetUp() override
    {
        edit = env.newEdit();
        track = daw::test::addTrack (*edit);
        // A fatal failure here makes GoogleTest skip the test body, so the tests may dereference
        // track without checking it again.
        ASSERT_NE (track, nullptr);
    }

    // Inserts a plug-in with its default state at the front of the track and hands it back as its
    // own class. A wrong class yields a null pointer and a recorded failure. It is EXPECT and not
    // ASSERT because ASSERT returns without a value, which a function with a result can't do. As
    // each insertion goes to index 0, plug-ins added later stand before earlier ones.
    template <typename T>
    juce::ReferenceCountedObjectPtr<T> add()
    {
        auto p = getPluginList (*track).insertPlugin (T::create(), 0);
        auto typed = dynamic_cast<T*> (p.get());
        EXPECT_NE (typed, nullptr) << T::xmlTypeName;
        return typed;
    }

    daw::test::PluginTestEngine env;
    std::unique_ptr<Edit> edit;
    AudioTrack::Ptr track;
};

//==============================================================================
// Signals and measurements.

juce::AudioBuffer<float> sine (int channels, int n, double hz, double rate, float amp = 0.5f)
{
    // The phase starts at 0 in each new buffer and all channels are identical, which the chorus
    // width test relies on. With the default amplitude the RMS is 0.5 / sqrt (2), about 0.354, the
    // reference level of the measurements below.
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, amp * (float) std::sin (2.0 * pi * hz * i / rate));
    return b;
}

// The fixed seed makes repeated calls with the same arguments give the same samples, so two
// renders can be compared exactly. One generator runs on through the channels, so they differ from
// each other. Values lie from -amp up to, but not including, +amp.
juce::AudioBuffer<float> noise (int channels, int n, float amp = 0.5f, juce::int64 seed = 7)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, amp * (2.0f * r.nextFloat() - 1.0f));
    return b;
}

// Covers samples from (included) to to (excluded). An empty range gives 0, because the divisor is
// held at 1 or more.
double rms (const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    double s = 0.0;
    for (int i = from; i < to; ++i)
        s += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (s / juce::jmax (1, to - from));
}

// The floor keeps silence finite: a ratio of 0 is reported as -240 dB instead of minus infinity.
double dB (double ratio) { return 20.0 * std::log10 (juce::jmax (1.0e-12, ratio)); }

// A value equal to the limit still passes. The finite check has to stand on its own, because a NaN
// compared with > is false and would slip through the limit alone.
bool allFinite (const juce::AudioBuffer<float>& b, float limit)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)) || std::abs (b.getSample (c, i)) > limit)
                return false;
    return true;
}

struct Spectrum
{
    double peakHz = 0.0;
    double shareNearPeak = 0.0; // of the energy, within +-3 % of the peak
};

/** The strongest frequency of a stretch of one channel (Hann window,
    parabolic interpolation between bins). */
Spectrum analyse (const juce::AudioBuffer<float>& b, int ch, int from, double rate)
{
    // 32768 points: at 48 kHz the bins lie about 1.46 Hz apart, at 192 kHz about 5.86 Hz. Callers
    // leave that many samples after from; if there are fewer, the rest of the window stays zero.
    constexpr int order = 15, size = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform works in place and needs room for twice the transform size,
    // though only the first half of the array is filled with input.
    std::vector<float> data (2 * size, 0.0f);
    for (int i = 0; i < size && from + i < b.getNumSamples(); ++i)
        data[(size_t) i] = b.getSample (ch, from + i) * (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / size));
    fft.performFrequencyOnlyForwardTransform (data.data(), true);

    // Bin 0 is left out so that a DC offset can't win. It also keeps peak - 1 and peak + 1 inside
    // the array when the neighbours are read below.
    int peak = 1;
    double total = 0.0;
    for (int k = 1; k < size / 2; ++k)
    {
        total += (double) data[(size_t) k] * data[(size_t) k];
        if (data[(size_t) k] > data[(size_t) peak])
            peak = k;
    }
    // The tiny addend keeps the logarithm finite when a bin is exactly zero.
    const double a = std::log (data[(size_t) peak - 1] + 1e-12), m = std::log (data[(size_t) peak] + 1e-12),
                 c = std::log (data[(size_t) peak + 1] + 1e-12);
    // The vertex of the parabola through the three log magnitudes, in bins relative to the peak.
    // With a = 0, m = 2, c = 1 it is 0.5 * -1 / -3, about +0.17, so the estimate leans towards the
    // louder neighbour; equal neighbours give 0.
    const double shift = 0.5 * (a - c) / (a - 2.0 * m + c);
    Spectrum s;
    s.peakHz = (peak + shift) * rate / size;
    // The energy is summed in a second pass because the band depends on the refined peak. For a
    // peak of 440 Hz it reaches 13.2 Hz to either side, about nine bins at 48 kHz, which is wider
    // than the Hann window's main lobe.
    double near = 0.0;
    for (int k = 1; k < size / 2; ++k)
        if (std::abs (k * rate / size - s.peakHz) <= 0.03 * s.peakHz)
            near += (double) data[(size_t) k] * data[(size_t) k];
    s.shareNearPeak = total > 0.0 ? near / total : 0.0;
    return s;
}

/** Runs a whole buffer through a plug-in in blocks, as the graph would,
    after preparing it for that rate and block size. */
void run (Plugin& p, juce::AudioBuffer<float>& buf, double rate, int blockSize)
{
    // This happens on every call, and several tests call run repeatedly on one plug-in, expecting
    // echoes, tails and glides to carry on. They therefore depend on a repeated initialise with
    // the same rate and block size keeping what is still sounding; reset() is what drops it.
    p.baseClassInitialise ({ rate, blockSize, {} });
    for (int start = 0; start < buf.getNumSamples(); start += blockSize)
    {
        PluginRenderContext rc;
        rc.destBuffer = &buf;
        // The plug-in works in place on a window of the one buffer, so blocks already processed
        // hold output and later ones still hold input.
        rc.bufferStartSample = start;
        // The last block may be shorter: 96000 samples in blocks of 333 make 288 full blocks and
        // one of 96.
        rc.bufferNumSamples = juce::jmin (blockSize, buf.getNumSamples() - start);
        // Time starts at 0 for each call, however much was run before, and each block ends where
        // the next begins. Automation is thus read from the start of the Edit on every call.
        rc.editTime = TimeRange (TimePosition::fromSeconds (start / rate),
                                 TimePosition::fromSeconds ((start + rc.bufferNumSamples) / rate));
        rc.isPlaying = true;
        p.applyToBufferWithAutomation (rc);
    }
}

//==============================================================================
TEST_F (BuiltInEffects, EachTypeIsRegisteredAndMadeByItsTypeName)
{
    struct Row
    {
        const char* type;
        const char* name;
        std::function<bool (Plugin*)> isRightClass;
    };
    // The names are written out as literals, so a changed type name or display name fails here
    // even if the class constants change along with it.
    const Row rows[] = {
        { "chorus", "Chorus", [] (Plugin* p) { return dynamic_cast<ChorusPlugin*> (p) != nullptr; } },
        { "phaser", "Phaser", [] (Plugin* p) { return dynamic_cast<PhaserPlugin*> (p) != nullptr; } },
        { "delay", "Delay", [] (Plugin* p) { return dynamic_cast<DelayPlugin*> (p) != nullptr; } },
        { "lowpass", "Low/High-Pass Filter", [] (Plugin* p) { return dynamic_cast<LowPassPlugin*> (p) != nullptr; } },
        { "pitchShifter", "Pitch Shifter", [] (Plugin* p) { return dynamic_cast<PitchShiftPlugin*> (p) != nullptr; } },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.type);
        EXPECT_TRUE (env.manager->isBuiltInType (r.type));
        // The description is empty, so the type string is all there is to choose the class by.
        // This plug-in comes straight from the cache and isn't put in the track.
        auto p = getPluginCache (*edit).createNewPlugin (r.type, juce::PluginDescription());
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (r.isRightClass (p.get()));
        EXPECT_EQ (p->getPluginType(), juce::String (r.type));
        EXPECT_EQ (p->state[IDs::type].toString(), juce::String (r.type));
        EXPECT_EQ (p->getName(), juce::String (r.name));
        EXPECT_TRUE (p->itemID.isValid());

        // An element of that type inside a track makes the same class.
        auto inList = getPluginList (*track).insertPlugin (pluginElement (r.type), 0);
        ASSERT_NE (inList, nullptr);
        EXPECT_TRUE (r.isRightClass (inList.get()));
    }
    // The table above checks literal strings; this ties the classes' own constants to the
    // registered names, the same constants that add() prints when a cast fails.
    for (auto* type : { ChorusPlugin::xmlTypeName, PhaserPlugin::xmlTypeName, DelayPlugin::xmlTypeName,
                        LowPassPlugin::xmlTypeName, PitchShiftPlugin::xmlTypeName })
        EXPECT_TRUE (env.manager->getBuiltInTypeNames().contains (type)) << type;
}

TEST_F (BuiltInEffects, ShortNamesDoNotDependOnTheLengthAsked)
{
    struct Row
    {
        juce::ValueTree state;
        const char* shortName;
    };
    const Row rows[] = { { ChorusPlugin::create(), "Chorus" }, { PhaserPlugin::create(), "Phaser" }, { DelayPlugin::create(), "Delay" }, { LowPassPlugin::create(), "HP/LP" } };
    for (const auto& r : rows)
    {
        auto p = getPluginList (*track).insertPlugin (r.state, 0);
        ASSERT_NE (p, nullptr);
        // 1 and 2 are shorter than each of these names and 5 is shorter than "Chorus" and
        // "Phaser", so a name cut to the length asked would show up here.
        for (int length : { 1, 2, 5, 9999 })
            EXPECT_EQ (p->getShortName (length), juce::String (r.shortName)) << r.shortName << " at " << length;
    }
}

TEST_F (BuiltInEffects, NewPluginsHaveTheirDefaults)
{
    auto chorus = add<ChorusPlugin>();
    auto phaser = add<PhaserPlugin>();
    auto delay = add<DelayPlugin>();
    auto filter = add<LowPassPlugin>();
    auto pitch = add<PitchShiftPlugin>();

    struct Row
    {
        const char* what;
        float actual, expected;
    };
    // Plain settings are read with get(), automatable ones through their parameter's current
    // value. The phaser's default depth of 5 is the stored number; what it means for the sound is
    // tested further down.
    const Row rows[] = {
        { "chorus depthMs", chorus->depthMs.get(), 3.0f },
        { "chorus speedHz", chorus->speedHz.get(), 1.0f },
        { "chorus width", chorus->width.get(), 0.5f },
        { "chorus mixProportion", chorus->mixProportion.get(), 0.5f },
        { "phaser depth", phaser->depth.get(), 5.0f },
        { "phaser rate", phaser->rate.get(), 0.4f },
        { "phaser feedback", phaser->feedbackGain.get(), 0.7f },
        { "delay length", (float) delay->lengthMs.get(), 150.0f },
        { "delay feedback", delay->feedbackDb->getCurrentValue(), -6.0f },
        { "delay mix", delay->mixProportion->getCurrentValue(), 0.3f },
        { "filter frequency", filter->frequency->getCurrentValue(), 4000.0f },
        { "pitch semitones", pitch->semitones->getCurrentValue(), 0.0f },
    };
    for (const auto& r : rows)
        EXPECT_FLOAT_EQ (r.actual, r.expected) << r.what;
    EXPECT_EQ (filter->mode.get(), juce::String ("lowpass"));
    EXPECT_TRUE (filter->isLowPass());

    // The parameters: id, display name, range and default.
    struct ParamRow
    {
        AutomatableParameter* p;
        const char* id;
        juce::String name;
        float lo, hi, def;
    };
    // The parameter ids are not the names of the stored properties: "mix proportion" is kept as
    // "mix" and "semitones up" as "semitonesUp", as the end of this test shows. Automation looks
    // up the id, a saved session the property, so neither can be replaced by the other. The pitch
    // shifter's display name is compared through translate() because it follows the current
    // language.
    const ParamRow params[] = {
        { delay->feedbackDb.get(), "feedback", "Feedback", -30.0f, 0.0f, -6.0f },
        { delay->mixProportion.get(), "mix proportion", "Mix proportion", 0.0f, 1.0f, 0.3f },
        { filter->frequency.get(), "frequency", "Frequency", 10.0f, 22000.0f, 4000.0f },
        { pitch->semitones.get(), "semitones up", juce::translate ("Semitones"), -24.0f, 24.0f, 0.0f },
    };
    for (const auto& r : params)
    {
        SCOPED_TRACE (r.id);
        ASSERT_NE (r.p, nullptr);
        EXPECT_EQ (r.p->paramID, juce::String (r.id));
        EXPECT_EQ (r.p->getParameterName(), r.name);
        // Range ends are compared exactly, since they are set and not computed; the default gets
        // the usual float tolerance.
        EXPECT_EQ (r.p->getValueRange().start, r.lo);
        EXPECT_EQ (r.p->getValueRange().end, r.hi);
        // Fatal, because the next line dereferences the optional.
        ASSERT_TRUE (r.p->getDefaultValue().has_value());
        EXPECT_FLOAT_EQ (*r.p->getDefaultValue(), r.def);
        EXPECT_EQ (r.p->getPlugin()->getAutomatableParameterByID (r.id), r.p);
    }
    // Chorus and phaser settings are plain stored values without automation, which is why the
    // tests assign to them directly instead of calling setParameter.
    EXPECT_EQ (chorus->getNumAutomatableParameters(), 0);
    EXPECT_EQ (phaser->getNumAutomatableParameters(), 0);

    // Parameters write their values where sessions keep them.
    delay->feedbackDb->setParameter (-12.0f, juce::sendNotification);
    delay->mixProportion->setParameter (0.8f, juce::sendNotification);
    filter->frequency->setParameter (900.0f, juce::sendNotification);
    pitch->semitones->setParameter (-5.5f, juce::sendNotification);
    EXPECT_FLOAT_EQ ((float) delay->state["feedback"], -12.0f);
    EXPECT_FLOAT_EQ ((float) delay->state["mix"], 0.8f);
    EXPECT_FLOAT_EQ ((float) filter->state["frequency"], 900.0f);
    EXPECT_FLOAT_EQ ((float) pitch->state["semitonesUp"], -5.5f);
}

TEST_F (BuiltInEffects, OnlyTheExactModeHighpassMakesAHighPass)
{
    auto filter = add<LowPassPlugin>();
    struct Row
    {
        const char* mode;
        bool lowPass;
    };
    // Case and trailing spaces count: "HighPass" and "highpass " both give a low-pass, as do an
    // empty and an unknown mode. An unrecognised mode in a session therefore still leaves a
    // working filter.
    for (auto r : { Row { "lowpass", true }, Row { "highpass", false }, Row { "HighPass", true }, Row { "", true },
                    Row { "highpass ", true }, Row { "bandpass", true } })
    {
        filter->mode = r.mode;
        EXPECT_EQ (filter->isLowPass(), r.lowPass) << '"' << r.mode << '"';
    }
}

TEST_F (BuiltInEffects, SettingsSurviveSavingAndLoadingTheEdit)
{
    // Each number set from here on differs from the plug-in's default, so a setting that was lost
    // and fell back to its default can't pass for one that was loaded.
    auto chorus = add<ChorusPlugin>();
    chorus->depthMs = 7.5f;
    chorus->speedHz = 2.25f;
    chorus->width = 0.9f;
    chorus->mixProportion = 0.35f;
    auto phaser = add<PhaserPlugin>();
    phaser->depth = 0.6f;
    phaser->rate = 3.5f;
    phaser->feedbackGain = -0.4f;
    auto delay = add<DelayPlugin>();
    delay->lengthMs = 375;
    delay->feedbackDb->setParameter (-18.5f, juce::sendNotification);
    delay->mixProportion->setParameter (0.55f, juce::sendNotification);
    auto filter = add<LowPassPlugin>();
    filter->mode = "highpass";
    filter->frequency->setParameter (1234.0f, juce::sendNotification);
    filter->setEnabled (false);
    auto pitch = add<PitchShiftPlugin>();
    pitch->semitones->setParameter (7.0f, juce::sendNotification);
    // The point's value of -3 differs from the parameter's own 7, so the checks after loading can
    // tell the base value from the curve: 7 must come back as the current value and the point must
    // still be there.
    pitch->semitones->getCurve().addPoint (TimePosition::fromSeconds (1.0), -3.0f, 0.0f);

    // A property these classes don't know has to come through load and save untouched. The casts
    // give the braced list a single element type, without which the loop wouldn't compile.
    for (Plugin* p : { (Plugin*) chorus.get(), (Plugin*) phaser.get(), (Plugin*) delay.get(), (Plugin*) filter.get(),
                       (Plugin*) pitch.get() })
        p->state.setProperty ("settingOfALaterVersion", "keep me", nullptr);

    // The ids are noted before the reload and used to find the same plug-ins in the loaded Edit.
    // Looking them up by position would be fragile, since add() puts each new plug-in in front.
    const auto ids = std::array { chorus->itemID, phaser->itemID, delay->itemID, filter->itemID, pitch->itemID };
    auto loaded = env.reload (*edit);
    ASSERT_NE (loaded, nullptr);
    auto& cache = getPluginCache (*loaded);
    auto find = [&] (EditItemID id) { return cache.getPluginFor (id); };

    // These are plain pointers into the loaded Edit, so loaded must outlive their last use.
    auto* c2 = dynamic_cast<ChorusPlugin*> (find (ids[0]).get());
    auto* p2 = dynamic_cast<PhaserPlugin*> (find (ids[1]).get());
    auto* d2 = dynamic_cast<DelayPlugin*> (find (ids[2]).get());
    auto* f2 = dynamic_cast<LowPassPlugin*> (find (ids[3]).get());
    auto* s2 = dynamic_cast<PitchShiftPlugin*> (find (ids[4]).get());
    // Fatal, as everything after it dereferences the five pointers.
    ASSERT_TRUE (c2 && p2 && d2 && f2 && s2);

    EXPECT_FLOAT_EQ (c2->depthMs.get(), 7.5f);
    EXPECT_FLOAT_EQ (c2->speedHz.get(), 2.25f);
    EXPECT_FLOAT_EQ (c2->width.get(), 0.9f);
    EXPECT_FLOAT_EQ (c2->mixProportion.get(), 0.35f);
    EXPECT_FLOAT_EQ (p2->depth.get(), 0.6f);
    EXPECT_FLOAT_EQ (p2->rate.get(), 3.5f);
    EXPECT_FLOAT_EQ (p2->feedbackGain.get(), -0.4f);
    EXPECT_EQ (d2->lengthMs.get(), 375);
    EXPECT_FLOAT_EQ (d2->feedbackDb->getCurrentValue(), -18.5f);
    EXPECT_FLOAT_EQ (d2->mixProportion->getCurrentValue(), 0.55f);
    EXPECT_EQ (f2->mode.get(), juce::String ("highpass"));
    EXPECT_FALSE (f2->isLowPass());
    EXPECT_FLOAT_EQ (f2->frequency->getCurrentValue(), 1234.0f);
    EXPECT_FALSE (f2->isEnabled());
    EXPECT_FLOAT_EQ (s2->semitones->getCurrentValue(), 7.0f);
    EXPECT_TRUE (s2->semitones->hasAutomationPoints());

    // The stored names are the ones other sessions and tools read.
    EXPECT_EQ (d2->state["length"].toString(), juce::String ("375"));
    // The same property name means different things: the delay keeps its feedback in decibels, the
    // phaser, checked below, as a signed linear gain.
    EXPECT_FLOAT_EQ ((float) d2->state["feedback"], -18.5f);
    EXPECT_FLOAT_EQ ((float) d2->state["mix"], 0.55f);
    EXPECT_FLOAT_EQ ((float) s2->state["semitonesUp"], 7.0f);
    EXPECT_FLOAT_EQ ((float) p2->state["feedback"], -0.4f);

    for (Plugin* p : { (Plugin*) c2, (Plugin*) p2, (Plugin*) d2, (Plugin*) f2, (Plugin*) s2 })
        EXPECT_EQ (p->state["settingOfALaterVersion"].toString(), juce::String ("keep me")) << p->getPluginType();
    EXPECT_EQ (c2->getPluginType(), juce::String ("chorus"));
    EXPECT_EQ (s2->getPluginType(), juce::String ("pitchShifter"));
}

//==============================================================================
TEST_F (BuiltInEffects, DelayEchoesAClickAtItsLengthAndLevel)
{
    struct Row
    {
        double rate;
        int lengthMs;
        int channels;
        int blockSize;
    };
    // The rows cover a block of one sample, an odd size and a block longer than the echo. In the
    // third, 10 ms at 96 kHz is 960 samples, so both echoes fall within a single block and the
    // feedback has to work inside it. The last asks for 5000 ms to meet the upper limit.
    for (auto r : { Row { 48000.0, 150, 2, 512 }, Row { 44100.0, 250, 1, 37 }, Row { 96000.0, 10, 2, 4096 },
                    Row { 22050.0, 2000, 2, 1 }, Row { 192000.0, 5000, 1, 1024 } })
    {
        SCOPED_TRACE (juce::String (r.rate) + " Hz, " + juce::String (r.lengthMs) + " ms");
        auto delay = add<DelayPlugin>();
        delay->lengthMs = r.lengthMs;
        const int expectedMs = juce::jmin (r.lengthMs, DelayPlugin::maxLengthMs); // longer lengths act as the longest
        const int d = (int) std::lround (expectedMs * 0.001 * r.rate);
        const int clickAt = 100;
        // The buffer ends 50 samples after the second echo. The third would come a full length
        // later, so the click and two echoes are all it may contain.
        juce::AudioBuffer<float> buf (r.channels, clickAt + 2 * d + 50);
        buf.clear();
        for (int c = 0; c < r.channels; ++c)
            buf.setSample (c, clickAt, 1.0f);
        run (*delay, buf, r.rate, r.blockSize);

        // The default feedback of -6 dB as a gain, about 0.501.
        const float fb = std::pow (10.0f, -6.0f / 20.0f);
        for (int c = 0; c < r.channels; ++c)
        {
            // The default mix of 0.3 leaves 0.7 of the dry click. The first echo comes at 0.3, not
            // yet reduced by feedback; the second has been round once and is 0.3 * 0.501, about
            // 0.15.
            EXPECT_NEAR (buf.getSample (c, clickAt), 0.7f, 1e-5f);
            EXPECT_NEAR (buf.getSample (c, clickAt + d), 0.3f, 1e-4f);
            EXPECT_NEAR (buf.getSample (c, clickAt + 2 * d), 0.3f * fb, 1e-4f);
            // Nothing else anywhere.
            double rest = 0.0;
            // Absolute values are summed over the whole buffer, so many tiny errors count as well
            // as one stray echo.
            for (int i = 0; i < buf.getNumSamples(); ++i)
                if (i != clickAt && i != clickAt + d && i != clickAt + 2 * d)
                    rest += std::abs (buf.getSample (c, i));
            EXPECT_LT (rest, 1e-4);
        }
        // Takes the plug-in off the shared track, so that rows don't pile up there.
        delay->removeFromParent();
    }
}

TEST_F (BuiltInEffects, DelayFollowsChangesOfItsSettingsWhileRunning)
{
    auto delay = add<DelayPlugin>();
    const double rate = 48000.0;
    const int block = 256;
    delay->baseClassInitialise ({ rate, block, {} });

    // A click, then a new length and level while its echo is on the way.
    auto process = [&] (juce::AudioBuffer<float>& b) { run (*delay, b, rate, block); };
    // One second at the default 150 ms length leaves echoes still circulating at its end, which is
    // the state in which the settings are changed.
    juce::AudioBuffer<float> first (2, 48000);
    first.clear();
    first.setSample (0, 0, 1.0f);
    first.setSample (1, 0, 1.0f);
    process (first);

    // The length, the feedback and the mix change together between two runs without a reset, so
    // the plug-in has to take them over while its delay line is full.
    delay->lengthMs = 40;
    delay->feedbackDb->setParameter (-30.0f, juce::sendNotification);
    delay->mixProportion->setParameter (1.0f, juce::sendNotification);
    juce::AudioBuffer<float> settle (2, 48000); // the old echoes die away and the glides finish
    settle.clear();
    process (settle);

    // Long enough for two echoes of 1920 samples, at 1930 and 3850; a third would come at 5770,
    // past the end. Only channel 0 gets a click, so anything in channel 1 has leaked across or is
    // left from before.
    juce::AudioBuffer<float> second (2, 4800);
    second.clear();
    second.setSample (0, 10, 1.0f);
    process (second);
    const int d = (int) std::lround (0.040 * rate);
    EXPECT_NEAR (second.getSample (0, 10), 0.0f, 1e-4f); // all wet
    EXPECT_NEAR (second.getSample (0, 10 + d), 1.0f, 1e-3f);
    // At -30 dB the feedback gain is about 0.032. The wet tolerances are wider than in the test
    // above because the settings arrived by a glide.
    EXPECT_NEAR (second.getSample (0, 10 + 2 * d), std::pow (10.0f, -30.0f / 20.0f), 1e-3f);
    EXPECT_NEAR (second.getSample (1, 10 + d), 0.0f, 1e-4f); // the channels stay apart
}

TEST_F (BuiltInEffects, WhatTheAudioHearsFollowsUndo)
{
    auto filter = add<LowPassPlugin>();
    filter->frequency->setParameter (1000.0f, juce::sendNotification);
    const double rate = 48000.0;
    // Starts from a cleared filter, so nothing of the previous mode is measured. Only the second
    // half counts, after the onset has settled; its 12000 samples hold exactly 25 cycles of 100
    // Hz. The result is relative to the input's level: 0 dB means the tone passed unchanged.
    auto levelOfALowTone = [&] {
        filter->reset();
        auto buf = sine (1, 24000, 100.0, rate);
        run (*filter, buf, rate, 512);
        return dB (rms (buf, 0, 12000, 24000) / (0.5 / std::sqrt (2.0)));
    };
    EXPECT_NEAR (levelOfALowTone(), 0.0, 0.2);
    // Opens a transaction of its own for the mode change. Without it the undo below could also
    // take back the cutoff or even the insertion of the plug-in.
    edit->getUndoManager().beginNewTransaction();
    filter->mode = "highpass";
    // 100 Hz lies a decade below the 1000 Hz cutoff, where a second-order high-pass gives about
    // -40 dB, so -30 leaves room. The point is that the processing follows the stored mode, here
    // and after undo and redo, and not just the property.
    EXPECT_LT (levelOfALowTone(), -30.0);
    edit->getUndoManager().undo();
    EXPECT_EQ (filter->mode.get(), juce::String ("lowpass"));
    EXPECT_NEAR (levelOfALowTone(), 0.0, 0.2);
    edit->getUndoManager().redo();
    EXPECT_LT (levelOfALowTone(), -30.0);
}

TEST_F (BuiltInEffects, FilterPassesAndStopsTonesAroundItsCutoff)
{
    struct Row
    {
        const char* mode;
        float cutoff;
        double toneHz;
        double rate;
        double expectedDb;
        double tolerance;
    };
    // The figures are those of a second-order filter, 3 dB down at the cutoff. Two octaves away
    // that is 40 * log10 (4), about 24.1 dB. The low-pass rows expect slightly more because a
    // digital filter's response is pulled down towards Nyquist. The last row's wide tolerance
    // accepts anything from -140 to -20 dB: it asks only for clear attenuation and a stable
    // result.
    const Row rows[] = {
        { "lowpass", 1000.0f, 250.0, 48000.0, 0.0, 0.3 },
        { "lowpass", 1000.0f, 1000.0, 48000.0, -3.0, 0.3 },
        { "lowpass", 1000.0f, 4000.0, 48000.0, -24.5, 1.0 },
        { "lowpass", 1000.0f, 8000.0, 48000.0, -37.0, 2.0 },
        { "highpass", 1000.0f, 4000.0, 48000.0, 0.0, 0.3 },
        { "highpass", 1000.0f, 1000.0, 48000.0, -3.0, 0.3 },
        { "highpass", 1000.0f, 250.0, 48000.0, -24.1, 1.0 },
        { "highpass", 200.0f, 50.0, 192000.0, -24.1, 1.0 },
        { "something else", 1000.0f, 4000.0, 44100.0, -24.5, 1.0 },
        // Above what the rate can hold: the cutoff stays below Nyquist and the filter stable.
        { "lowpass", 22000.0f, 1000.0, 22050.0, 0.0, 0.3 },
        { "highpass", 22000.0f, 1000.0, 22050.0, -80.0, 60.0 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.mode) + " " + juce::String (r.cutoff) + " Hz, tone " + juce::String (r.toneHz));
        auto filter = add<LowPassPlugin>();
        filter->mode = r.mode;
        filter->frequency->setParameter (r.cutoff, juce::sendNotification);
        // The measurement uses the second half, when the filter has settled. Half a second holds
        // whole cycles of each tone in the table, 25 of them at 50 Hz, so the RMS isn't skewed by
        // a partial one.
        const int n = (int) r.rate; // one second
        auto buf = sine (2, n, r.toneHz, r.rate);
        run (*filter, buf, r.rate, 480);
        ASSERT_TRUE (allFinite (buf, 10.0f));
        const double in = 0.5 / std::sqrt (2.0);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR (dB (rms (buf, c, n / 2, n) / in), r.expectedDb, r.tolerance);
        filter->removeFromParent();
    }
}

TEST_F (BuiltInEffects, FilterGlidesWhenItsCutoffOrModeJumps)
{
    auto filter = add<LowPassPlugin>();
    filter->frequency->setParameter (22000.0f, juce::sendNotification);
    const double rate = 48000.0;
    const int block = 64;
    auto buf = noise (2, 9600, 0.9f);
    filter->baseClassInitialise ({ rate, block, {} });
    float largestStep = 0.0f, previous = 0.0f;
    // The block size has to divide 960, or the test for a change below would miss some of its
    // moments. Here each change falls on every fifteenth block.
    for (int start = 0; start < buf.getNumSamples(); start += block)
    {
        // The knob flung from one end to the other and the mode flipped, every 20 ms.
        if (start % 960 == 0)
        {
            const bool low = (start / 960) % 2 == 0;
            filter->frequency->setParameter (low ? 10.0f : 22000.0f, juce::sendNotification);
            // The cutoff alternates at each change and the mode at every second one, so both modes
            // meet both extremes: 10 Hz high-pass at sample 0, 22000 Hz high-pass at 960, 10 Hz
            // low-pass at 1920, 22000 Hz low-pass at 2880.
            filter->mode = (start / 1920) % 2 == 0 ? "highpass" : "lowpass";
        }
        // Refers to the memory of buf instead of copying it. The output therefore lands in buf,
        // where the last check finds it.
        juce::AudioBuffer<float> part (buf.getArrayOfWritePointers(), 2, start, block);
        run (*filter, part, rate, block);
        for (int i = 0; i < block; ++i)
        {
            const float v = part.getSample (0, i);
            ASSERT_TRUE (std::isfinite (v));
            // previous lives outside the block loop, so steps across block borders, where settings
            // take effect, are measured too. The input stays within 0.9 and can step by at most
            // 1.8.
            largestStep = juce::jmax (largestStep, std::abs (v - previous));
            previous = v;
        }
    }
    // Nothing beyond what the input itself can do from one sample to the next.
    EXPECT_LT (largestStep, 2.0f);
    EXPECT_TRUE (allFinite (buf, 2.0f));
}

TEST_F (BuiltInEffects, ChorusAndPhaserChangeTheSoundButNotItsLevel)
{
    const double rate = 48000.0;
    const int n = 96000;
    // Compares a processed copy with its input after the first quarter, half a second, so that the
    // start-up isn't judged. A plug-in that did nothing would pass the level check with ease; the
    // difference signal, which must reach a tenth of the input's level, rules that out.
    auto check = [&] (Plugin& p, const juce::AudioBuffer<float>& dry, double maxLevelChangeDb) {
        auto wet = dry;
        run (p, wet, rate, 333);
        ASSERT_TRUE (allFinite (wet, 4.0f));
        for (int c = 0; c < dry.getNumChannels(); ++c)
        {
            const double change = dB (rms (wet, c, n / 4, n) / rms (dry, c, n / 4, n));
            EXPECT_LT (std::abs (change), maxLevelChangeDb) << p.getName() << " channel " << c;
            juce::AudioBuffer<float> diff (wet);
            diff.addFrom (c, 0, dry, c, 0, n, -1.0f);
            EXPECT_GT (rms (diff, c, n / 4, n), 0.1 * rms (dry, c, n / 4, n)) << p.getName() << " left the signal as it was";
        }
    };

    {
        auto chorus = add<ChorusPlugin>();
        check (*chorus, sine (2, n, 440.0, rate), 4.0);
        check (*chorus, noise (1, n), 4.0);
        // Width spreads identical channels apart; no width keeps them identical.
        auto wide = sine (2, n, 440.0, rate);
        // Clears what the noise run left in the effect, so that both channels start from the same
        // state and any difference between them comes from width.
        chorus->reset();
        run (*chorus, wide, rate, 512);
        juce::AudioBuffer<float> side (wide);
        side.addFrom (0, 0, wide, 1, 0, n, -1.0f);
        EXPECT_GT (rms (side, 0, n / 4, n), 0.01);
        // With no width both channels must come out bit for bit the same, hence ASSERT_EQ on
        // floats. The reset that follows is needed, as anything remembered from the wide run would
        // differ between the channels.
        chorus->width = 0.0f;
        chorus->reset();
        auto narrow = sine (2, n, 440.0, rate);
        run (*chorus, narrow, rate, 512);
        for (int i = n / 4; i < n; i += 97)
            ASSERT_EQ (narrow.getSample (0, i), narrow.getSample (1, i));
    }
    {
        auto phaser = add<PhaserPlugin>();
        check (*phaser, noise (2, n), 6.0);
        check (*phaser, sine (1, n, 1000.0, rate), 6.0);
        // Its stored depth of 5 is read as full depth, and stays as stored.
        EXPECT_FLOAT_EQ (phaser->depth.get(), 5.0f);
        // Reading a default doesn't write it: the property is absent from the state until someone
        // assigns a value.
        EXPECT_FALSE (phaser->state.hasProperty ("depth"));
    }
}

TEST_F (BuiltInEffects, PhaserDepthAboveOneActsAsFullDepth)
{
    const double rate = 48000.0;
    const int n = 48000;
    // Each render uses a new phaser and the same seeded noise, so depth is the only thing that
    // differs between results and samples can be compared exactly.
    auto render = [&] (float depth) {
        auto phaser = add<PhaserPlugin>();
        phaser->depth = depth;
        auto buf = noise (1, n);
        run (*phaser, buf, rate, 512);
        phaser->removeFromParent();
        return buf;
    };
    const auto one = render (1.0f), five = render (5.0f), half = render (0.5f);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (one.getSample (0, i), five.getSample (0, i)) << i;
    double diff = 0.0;
    // Half depth must sound different. Otherwise a phaser that ignored its depth would pass the
    // comparison above.
    for (int i = 0; i < n; ++i)
        diff += std::abs (one.getSample (0, i) - half.getSample (0, i));
    EXPECT_GT (diff, 1.0);
}

//==============================================================================
struct PitchCase
{
    float semitones;
    double toneHz, rate;
    int channels, blockSize;
};

TEST_F (BuiltInEffects, PitchShifterMovesASineBySemitones)
{
    // Both ends of the range are included, on tones that keep the result in the audible middle:
    // 300 Hz up 24 semitones is 1200 Hz, 1760 Hz down 24 is 440 Hz. The shift of 0.000001 is not
    // zero but can't be told from it by frequency, so the tone must come out at 440 Hz with its
    // level intact.
    for (auto r : { PitchCase { 12.0f, 440.0, 48000.0, 2, 512 }, PitchCase { -12.0f, 440.0, 48000.0, 2, 512 },
                    PitchCase { 7.0f, 440.0, 48000.0, 1, 100 }, PitchCase { -5.0f, 220.0, 44100.0, 2, 1024 },
                    PitchCase { 24.0f, 300.0, 96000.0, 1, 256 }, PitchCase { -24.0f, 1760.0, 22050.0, 2, 64 },
                    PitchCase { 3.5f, 523.25, 192000.0, 2, 4096 }, PitchCase { 1.0e-6f, 440.0, 48000.0, 2, 512 } })
    {
        SCOPED_TRACE (juce::String (r.semitones) + " st on " + juce::String (r.toneHz) + " Hz at " + juce::String (r.rate));
        auto pitch = add<PitchShiftPlugin>();
        pitch->semitones->setParameter (r.semitones, juce::sendNotification);
        // One and a half seconds to settle, followed by exactly one analysis window, which starts
        // at from below.
        const int n = (int) (r.rate * 1.5) + (1 << 15);
        auto buf = sine (r.channels, n, r.toneHz, r.rate);
        run (*pitch, buf, r.rate, r.blockSize);
        ASSERT_TRUE (allFinite (buf, 2.0f));

        const double expected = r.toneHz * std::pow (2.0, r.semitones / 12.0);
        const int from = n - (1 << 15);
        for (int c = 0; c < r.channels; ++c)
        {
            const auto s = analyse (buf, c, from, r.rate);
            // Half a percent is about 9 cents, far less than a semitone's 6 percent. At 192 kHz,
            // where 523.25 Hz becomes about 640.5, that is 3.2 Hz and less than one bin, so the
            // check depends on the interpolation in analyse().
            EXPECT_NEAR (s.peakHz, expected, expected * 0.005) << "channel " << c;
            EXPECT_GT (s.shareNearPeak, 0.9) << "channel " << c;
            EXPECT_NEAR (dB (rms (buf, c, from, n) / (0.5 / std::sqrt (2.0))), 0.0, 3.0) << "channel " << c;
        }
        pitch->removeFromParent();
    }
}

TEST_F (BuiltInEffects, PitchShifterKeepsTheNotesOfAChordApart)
{
    const double rate = 48000.0;
    const double notes[] = { 220.0, 277.18, 329.63, 1046.5 };
    for (float st : { 12.0f, -12.0f, 7.0f, -5.0f })
    {
        SCOPED_TRACE (st);
        auto pitch = add<PitchShiftPlugin>();
        pitch->semitones->setParameter (st, juce::sendNotification);
        constexpr int order = 15, size = 1 << order;
        // One second to settle, then the stretch that is transformed. The four notes at 0.2 each
        // can't add up to more than 0.8.
        const int n = 48000 + size;
        juce::AudioBuffer<float> buf (1, n);
        for (int i = 0; i < n; ++i)
        {
            double v = 0.0;
            for (double hz : notes)
                v += 0.2 * std::sin (2.0 * pi * hz * i / rate);
            buf.setSample (0, i, (float) v);
        }
        run (*pitch, buf, rate, 512);

        // A transform of its own, because analyse() reports only the strongest peak and here the
        // energy of four has to be added up.
        juce::dsp::FFT fft (order);
        std::vector<float> data (2 * size, 0.0f);
        for (int i = 0; i < size; ++i)
            data[(size_t) i] = buf.getSample (0, n - size + i) * (float) (0.5 - 0.5 * std::cos (2.0 * pi * i / size));
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        const double ratio = std::pow (2.0, st / 12.0);
        double total = 0.0, onNotes = 0.0;
        for (int k = 1; k < size / 2; ++k)
        {
            const double hz = k * rate / size, e = (double) data[(size_t) k] * data[(size_t) k];
            total += e;
            // A bin belongs to a note if it lies within 1 percent or 4 Hz, whichever is wider. The
            // 4 Hz are needed low down: 220 Hz an octave lower is 110 Hz, where 1 percent is 1.1
            // Hz and less than one bin. The break counts a bin once even if two notes' bands were
            // to overlap.
            for (double note : notes)
                if (std::abs (hz - note * ratio) < juce::jmax (4.0, 0.01 * note * ratio))
                {
                    onNotes += e;
                    break;
                }
        }
        // The splices leave some sidebands, but the shifted notes carry nearly all of it.
        EXPECT_GT (onNotes / total, 0.9);
        pitch->removeFromParent();
    }
}

TEST_F (BuiltInEffects, PitchShifterAtZeroSemitonesOnlyDelaysTheSignal)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto pitch = add<PitchShiftPlugin>();
        const auto dry = noise (2, (int) rate);
        auto wet = dry;
        run (*pitch, wet, rate, 480);
        // Read after run(), which has prepared the plug-in for this rate. The expected delay comes
        // from the plug-in's own report, so the loops below also prove that the reported latency
        // is the real one.
        const double latencySeconds = pitch->getLatencySeconds();
        const int latency = (int) std::lround (latencySeconds * rate);
        EXPECT_NEAR (latency, latencySeconds * rate, 1e-6); // a whole number of samples
        EXPECT_GT (latency, 0);
        EXPECT_LT (latencySeconds, 0.05);
        // Exact equality in both loops: silence until the latency has passed, then the input
        // unchanged. Any interpolation, gain or crossfade at zero semitones would break it.
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (wet.getSample (c, i), 0.0f) << i;
            for (int i = latency; i < dry.getNumSamples(); ++i)
                ASSERT_EQ (wet.getSample (c, i), dry.getSample (c, i - latency)) << i;
        }
        pitch->removeFromParent();
    }
}

TEST_F (BuiltInEffects, PitchShifterFollowsAChangeAndReturnsToAPlainDelay)
{
    auto pitch = add<PitchShiftPlugin>();
    const double rate = 48000.0;
    const int block = 512;
    pitch->baseClassInitialise ({ rate, block, {} });
    const int latency = (int) std::lround (pitch->getLatencySeconds() * rate);

    // Up a fifth, measured; then back to 0, after which the output is the input again.
    pitch->semitones->setParameter (7.0f, juce::sendNotification);
    // A fifth up takes 440 Hz to 440 * 2^(7/12), about 659.255 Hz. Only the second half of the
    // 65536 samples is analysed, after the change has settled.
    auto up = sine (1, 65536, 440.0, rate);
    run (*pitch, up, rate, block);
    EXPECT_NEAR (analyse (up, 0, 65536 - 32768, rate).peakHz, 659.255, 3.0);

    pitch->semitones->setParameter (0.0f, juce::sendNotification);
    // 200 ms for the return to zero to complete. Its output isn't checked.
    auto settle = noise (1, 9600);
    run (*pitch, settle, rate, block);
    // Another seed than the settling noise: with the same one both would begin with identical
    // samples, and leftovers of the first could pass for the second.
    const auto dry = noise (1, 48000, 0.5f, 99);
    auto wet = dry;
    run (*pitch, wet, rate, block);
    // The first latency samples are still the end of the settling noise, so the comparison starts
    // after them.
    for (int i = latency; i < 48000; ++i)
        ASSERT_EQ (wet.getSample (0, i), dry.getSample (0, i - latency)) << i;
}

//==============================================================================
TEST_F (BuiltInEffects, ResetDropsWhatIsStillSounding)
{
    const double rate = 48000.0;
    std::vector<Plugin::Ptr> all;
    auto chorus = add<ChorusPlugin>();
    auto phaser = add<PhaserPlugin>();
    auto delay = add<DelayPlugin>();
    // These settings make the tails long enough to measure: echoes that don't fade at 0 dB
    // feedback, a 30 Hz filter that settles slowly, and a shift that keeps input in its buffer.
    // The default echo takes 7200 samples, so it first appears halfway through the 4800-sample
    // tail.
    delay->feedbackDb->setParameter (0.0f, juce::sendNotification);
    auto filter = add<LowPassPlugin>();
    filter->frequency->setParameter (30.0f, juce::sendNotification);
    auto pitch = add<PitchShiftPlugin>();
    pitch->semitones->setParameter (-7.0f, juce::sendNotification);
    for (Plugin* p : { (Plugin*) chorus.get(), (Plugin*) phaser.get(), (Plugin*) delay.get(), (Plugin*) filter.get(),
                       (Plugin*) pitch.get() })
    {
        SCOPED_TRACE (p->getName().toStdString());
        auto loud = noise (2, 4800, 0.9f);
        run (*p, loud, rate, 480);
        // Without a reset the tail goes on ...
        juce::AudioBuffer<float> tail (2, 4800);
        tail.clear();
        run (*p, tail, rate, 480);
        EXPECT_GT (tail.getMagnitude (0, 4800), 1e-4f);
        // ... and after one there is silence.
        p->reset();
        juce::AudioBuffer<float> silence (2, 48000);
        silence.clear();
        run (*p, silence, rate, 480);
        // Exactly zero, not merely quiet. One second is several times the delay's 150 ms, so an
        // echo left in its line would have come out by then.
        EXPECT_EQ (silence.getMagnitude (0, 48000), 0.0f);
    }
}

TEST_F (BuiltInEffects, ProcessingNeverAllocates)
{
    const double rate = 44100.0;
    const int block = 256;
    auto chorus = add<ChorusPlugin>();
    auto phaser = add<PhaserPlugin>();
    auto delay = add<DelayPlugin>();
    auto filter = add<LowPassPlugin>();
    auto pitch = add<PitchShiftPlugin>();
    // The curve keeps the shift moving while blocks are counted. The 320 blocks last about 1.86 s,
    // which takes it from -24 through 0 to nearly +6 semitones.
    pitch->semitones->getCurve().addPoint (TimePosition::fromSeconds (0.0), -24.0f, 0.0f);
    pitch->semitones->getCurve().addPoint (TimePosition::fromSeconds (3.0), 24.0f, 0.0f);
    Plugin* plugins[] = { chorus.get(), phaser.get(), delay.get(), filter.get(), pitch.get() };
    // Preparation is where buffers may be allocated, so it is done once for all five before the
    // counter is reset and armed.
    for (auto* p : plugins)
        p->baseClassInitialise ({ rate, block, {} });

    juce::AudioBuffer<float> stereo (2, block), mono (1, block);
    // Sends one block through all five effects in turn on the same buffer. It doesn't go through
    // run(), which would prepare the plug-in again inside the counted section.
    auto process = [&] (juce::AudioBuffer<float>& buf, double t) {
        PluginRenderContext rc;
        rc.destBuffer = &buf;
        rc.bufferNumSamples = block;
        rc.editTime = TimeRange (TimePosition::fromSeconds (t), TimePosition::fromSeconds (t + block / rate));
        rc.isPlaying = true;
        for (auto* p : plugins)
            p->applyToBufferWithAutomation (rc);
    };

    juce::Random random (3);
    AllocationCounter::reset();
    double t = 0.0;
    for (int round = 0; round < 40; ++round)
    {
        // Settings change on the message thread between blocks (not counted) ...
        chorus->depthMs = random.nextFloat() * 20.0f;
        chorus->width = random.nextFloat();
        phaser->rate = random.nextFloat() * 10.0f;
        delay->lengthMs = 1 + random.nextInt (2000);
        delay->feedbackDb->setParameter (-30.0f * random.nextFloat(), juce::sendNotification);
        filter->mode = random.nextBool() ? "highpass" : "lowpass";
        filter->frequency->setParameter (10.0f + random.nextFloat() * 21990.0f, juce::sendNotification);
        // Resets come every tenth round, before the counter is armed, so the counted blocks also
        // include the first ones after a reset.
        if (round % 10 == 0)
            for (auto* p : plugins)
                p->reset();

        // ... and the blocks, stereo and mono, are counted.
        AllocationCounter::ScopedArm arm;
        // t carries on from round to round, so the automation moves forward. The arm above lasts
        // until the end of the round, which leaves the next round's changes of settings uncounted.
        for (int i = 0; i < 8; ++i, t += block / rate)
        {
            // Blocks 3 and 7 of each round are mono, so the channel count changes in mid-stream
            // without a new initialise, and that must not allocate either.
            auto& buf = i % 4 == 3 ? mono : stereo;
            for (int c = 0; c < buf.getNumChannels(); ++c)
                for (int s = 0; s < block; ++s)
                    buf.setSample (c, s, 0.5f * std::sin ((float) s * 0.05f + (float) c));
            process (buf, t);
        }
    }
    // One total for all rounds, read when nothing is armed any more.
    EXPECT_EQ (AllocationCounter::count(), 0);
}

TEST_F (BuiltInEffects, ExtremeSettingsStayFinite)
{
    using Setter = std::function<void (Plugin&)>;
    // Makes a setter that writes straight into the state, past the ranges the parameters would
    // apply, as a damaged or hand-edited session could. The null undo manager keeps the write out
    // of the undo history.
    auto prop = [] (const char* name, juce::var v) { return [=] (Plugin& p) { p.state.setProperty (name, v, nullptr); }; };
    struct Row
    {
        juce::ValueTree state;
        const char* what;
        Setter set;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Each effect is given values far above its range, far below it, and ones that aren't usable
    // numbers: text, NaN or infinity. For scale, 1 << 30 ms of delay is over twelve days, and a
    // shift of 1000 semitones compares with a limit of 24.
    const Row rows[] = {
        { ChorusPlugin::create(), "chorus huge", [=] (Plugin& p) { prop ("depthMs", 1.0e9) (p); prop ("speedHz", 1.0e6) (p); prop ("width", 50) (p); prop ("mixProportion", 9) (p); } },
        { ChorusPlugin::create(), "chorus negative", [=] (Plugin& p) { prop ("depthMs", -40) (p); prop ("speedHz", -3) (p); prop ("width", -1) (p); prop ("mixProportion", -2) (p); } },
        { ChorusPlugin::create(), "chorus not numbers", [=] (Plugin& p) { prop ("depthMs", "abc") (p); prop ("speedHz", (double) nan) (p); prop ("width", (double) inf) (p); } },
        { PhaserPlugin::create(), "phaser huge", [=] (Plugin& p) { prop ("depth", 1.0e6) (p); prop ("rate", 1.0e9) (p); prop ("feedback", 50) (p); } },
        { PhaserPlugin::create(), "phaser negative", [=] (Plugin& p) { prop ("depth", -3) (p); prop ("rate", -1) (p); prop ("feedback", -50) (p); } },
        { PhaserPlugin::create(), "phaser not numbers", [=] (Plugin& p) { prop ("depth", (double) nan) (p); prop ("feedback", (double) -inf) (p); } },
        { DelayPlugin::create(), "delay longest, full feedback", [=] (Plugin& p) { prop ("length", 1 << 30) (p); prop ("feedback", 0.0) (p); prop ("mix", 1.0) (p); } },
        { DelayPlugin::create(), "delay shortest, full feedback", [=] (Plugin& p) { prop ("length", -5) (p); prop ("feedback", 40.0) (p); } },
        { DelayPlugin::create(), "delay not numbers", [=] (Plugin& p) { prop ("length", "soon") (p); prop ("feedback", (double) nan) (p); prop ("mix", (double) inf) (p); } },
        { LowPassPlugin::create(), "filter top", [=] (Plugin& p) { prop ("frequency", 1.0e9) (p); } },
        { LowPassPlugin::create(), "filter bottom, highpass", [=] (Plugin& p) { prop ("frequency", -100.0) (p); prop ("mode", "highpass") (p); } },
        { LowPassPlugin::create(), "filter not a number", [=] (Plugin& p) { prop ("frequency", (double) nan) (p); } },
        { PitchShiftPlugin::create(), "pitch far up", [=] (Plugin& p) { prop ("semitonesUp", 1000.0) (p); } },
        { PitchShiftPlugin::create(), "pitch far down", [=] (Plugin& p) { prop ("semitonesUp", -1000.0) (p); } },
        { PitchShiftPlugin::create(), "pitch not a number", [=] (Plugin& p) { prop ("semitonesUp", (double) nan) (p); } },
    };
    for (const auto& r : rows)
        for (double rate : { 22050.0, 192000.0 })
            for (int block : { 1, 4096 })
            {
                SCOPED_TRACE (juce::String (r.what) + " at " + juce::String (rate) + ", blocks of " + juce::String (block));
                // A copy, because each row is used four times, for two rates and two block sizes:
                // a tree can have only one parent, and settings written in one pass must not reach
                // the next.
                auto p = getPluginList (*track).insertPlugin (r.state.createCopy(), 0);
                ASSERT_NE (p, nullptr);
                r.set (*p);
                // Taken after the extreme values are in, so it holds what the processing has to
                // leave alone. It is a separate copy, since a second reference to the same tree
                // would change along with it.
                const auto stored = p->state.createCopy();
                // A loud resonant tone and full-scale noise.
                auto buf = sine (2, 16384, 1000.0, rate, 1.0f);
                // Channel 0 gets tone plus noise and can approach twice full scale; channel 1
                // keeps the plain tone.
                buf.addFrom (0, 0, noise (1, 16384, 1.0f), 0, 0, 16384);
                run (*p, buf, rate, block);
                // 100 is 40 dB above full scale: plenty of room for resonance and feedback, but a
                // runaway loop would exceed it.
                EXPECT_TRUE (allFinite (buf, 100.0f));
                // Out-of-range values may be limited for the sound, but the stored setting must
                // stay as it was. The states are compared as text because some hold NaN, which is
                // unequal even to itself.
                EXPECT_EQ (p->state.toXmlString(), stored.toXmlString()) << "the audio side wrote a setting back";
                p->removeFromParent();
            }
}

} // namespace
