// The sound of every built-in effect type, pinned: each type processes one
// test signal (a chord of sines with noise, stereo, at 48 kHz in blocks of
// 512) at its defaults and with every parameter moved, and the result must
// match the reference kept in tests/fixtures/effect-reference within
// -120 dB. The references were written from the processing as sessions have
// heard it, so a rework of the shared blocks is held to the same samples.
// KORIMBALE_WRITE_EFFECT_REFERENCE=1 writes them anew (only where a change
// of sound is meant).
#include "EffectSetTestSupport.h"
#include "hosting/PluginTargets.h"

#include "daw/plugins/AutomatableParameter.h"

using namespace zorvi::test::effectset;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512, kLength = 8192;

juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> b (2, kLength);
    std::mt19937 random (59);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);
    for (int i = 0; i < kLength; ++i)
    {
        const double t = i / kRate;
        const float chord = 0.2f * (float) (std::sin (2 * pi * 110.0 * t) + std::sin (2 * pi * 277.2 * t) + std::sin (2 * pi * 1318.5 * t));
        // A burst in the middle, so dynamics and gates have something to do.
        const float env = (i > kLength / 3 && i < kLength / 2) ? 1.0f : 0.25f;
        b.setSample (0, i, env * chord + noise (random));
        b.setSample (1, i, env * 0.8f * chord + noise (random));
    }
    return b;
}

juce::File referenceFile (const juce::String& type, bool moved)
{
    return juce::File (KORIMBALE_ENGINE_FIXTURES).getChildFile ("effect-reference").getChildFile (type + (moved ? "-moved" : "") + ".f32");
}

double errorDb (const juce::AudioBuffer<float>& got, const juce::MemoryBlock& want)
{
    const auto* ref = static_cast<const float*> (want.getData());
    double err = 0.0, sig = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kLength; ++i)
        {
            const double r = ref[(size_t) (ch * kLength + i)], d = got.getSample (ch, i) - r;
            err += d * d;
            sig += r * r;
        }
    if (err == 0.0)
        return -400.0;
    return 10.0 * std::log10 (err / std::max (sig, 1e-30));
}
} // namespace

struct EffectReference : EffectSetFixture
{
};

TEST_F (EffectReference, EveryTypeSoundsAsItsReference)
{
    const bool write = juce::SystemStats::getEnvironmentVariable ("KORIMBALE_WRITE_EFFECT_REFERENCE", {}) == "1";
    std::vector<juce::String> types;
    for (auto* rows : { &zorvi::builtInPluginRows(), &zorvi::moreBuiltInPluginRows() })
        for (auto& row : *rows)
            if (juce::String (row.type) != "sampler") // an instrument: it plays sounds it is given
                types.push_back (row.type);
    ASSERT_EQ (types.size(), 22u);

    auto& list = daw::getMasterPluginList (*engine->getEdit());
    for (const auto& type : types)
        for (bool moved : { false, true })
        {
            SCOPED_TRACE (type + (moved ? " moved" : " at its defaults"));
            auto p = list.insertPlugin (juce::ValueTree ("PLUGIN", { { "type", type } }), 0);
            ASSERT_NE (p, nullptr);
            if (moved)
                for (auto* a : p->getAutomatableParameters())
                    a->setNormalisedParameter (0.34f, juce::sendNotification);
            p->baseClassInitialise ({ kRate, kBlock, {} });
            auto b = testSignal();
            render (*p, b, kBlock, kRate);
            p->baseClassDeinitialise();
            p->removeFromParent();

            const auto file = referenceFile (type, moved);
            if (write)
            {
                file.getParentDirectory().createDirectory();
                juce::MemoryBlock data;
                for (int ch = 0; ch < 2; ++ch)
                    data.append (b.getReadPointer (ch), sizeof (float) * (size_t) kLength);
                ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
                continue;
            }
            juce::MemoryBlock want;
            ASSERT_TRUE (file.loadFileAsData (want)) << file.getFullPathName();
            ASSERT_EQ (want.getSize(), sizeof (float) * 2 * (size_t) kLength);
            EXPECT_LT (errorDb (b, want), -120.0);
            EXPECT_GT (b.getRMSLevel (0, 0, kLength), 1e-4f) << "a reference of silence pins nothing";
        }
}
