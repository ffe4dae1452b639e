// Every parameter of every one of the engine's own effect types comes back
// from a session saved to its file and loaded again: the nine of the effect
// set (the 8-band equaliser's plain settings too), the five processors in
// their wrappers (the processor itself takes the values back, so they are
// heard), the wrapper without a processor and the spectrum probe.
#include "EngineTestSupport.h"
#include "core/BuiltInPluginTypes.h"
#include "core/EffectSetPlugins.h"
#include "core/ProcessorWrapper.h"

#include "daw/model/Edit.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zorvi;
using namespace zorvi::test;

namespace
{
struct Saved
{
    juce::String type;
    std::vector<std::pair<juce::String, float>> values; // id, value
    std::vector<std::pair<juce::String, float>> processorValues;
};

std::vector<std::pair<juce::String, float>> nativeValues (juce::AudioProcessor& p)
{
    std::vector<std::pair<juce::String, float>> out;
    for (auto* param : p.getParameters())
        if (auto* r = dynamic_cast<juce::RangedAudioParameter*> (param))
            out.emplace_back (r->getParameterID(), r->convertFrom0to1 (r->getValue()));
    return out;
}
/** The processor's own values once the wrapper has run a block: it hands
    its parameters over as a block starts. */
std::vector<std::pair<juce::String, float>> processorValuesAfterABlock (JUCEAudioProcessorWrapper& w)
{
    w.baseClassInitialise ({ 48000.0, 64, {} });
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    daw::PluginRenderContext rc;
    rc.destBuffer = &b;
    rc.bufferNumSamples = 64;
    w.applyToBufferWithAutomation (rc);
    w.baseClassDeinitialise();
    return nativeValues (*w.getAudioProcessor());
}
} // namespace

TEST (EffectSessions, EveryParameterOfEveryTypeComesBackFromTheSavedFile)
{
    TempFolder tmp;
    auto engine = makeNullEngine (tmp.dir);
    ASSERT_TRUE (engine->newAudioTrack());
    auto types = builtInEffectSetTypeNames();
    types.addArray (customPluginTypeNames());
    types.removeString ("FFT"); // the analysis's, not an effect

    auto& list = daw::getPluginList (*daw::getAudioTracks (*engine->getEdit()).getLast());
    std::vector<Saved> saved;
    for (auto& type : types)
    {
        auto p = list.insertPlugin (juce::ValueTree ("PLUGIN", { { "type", type } }), 0);
        ASSERT_NE (p, nullptr) << type;
        ASSERT_EQ (p->state["type"].toString(), type);
        Saved s { type, {}, {} };
        // Each a third of the way up its range (switches on), a value no default has.
        for (auto* a : p->getAutomatableParameters())
        {
            a->setNormalisedParameter (0.34f, juce::sendNotification);
            s.values.emplace_back (a->paramID, a->getCurrentValue());
        }
        if (auto* w = dynamic_cast<JUCEAudioProcessorWrapper*> (p.get()); w != nullptr && w->getAudioProcessor() != nullptr)
        {
            s.processorValues = processorValuesAfterABlock (*w);
            ASSERT_FALSE (s.processorValues.empty()) << type;
        }
        if (type == "8bandEq")
        {
            // Its plain settings too: shapes, slopes, switches and the mode.
            auto* eq = dynamic_cast<plugins::Equaliser8BandPlugin*> (p.get());
            ASSERT_NE (eq, nullptr);
            eq->shapes[3] = 4;
            eq->slopes[3] = 48;
            eq->enables[12] = false;
            eq->mode = 2;
        }
        saved.push_back (std::move (s));
    }
    EXPECT_EQ (saved.size(), 9u + 7u);

    const auto file = tmp.dir.getChildFile ("Effects.tracktionedit");
    engine->setEditFilePath (file.getFullPathName().toRawUTF8());
    ASSERT_TRUE (engine->saveSession());
    ASSERT_TRUE (engine->newSession());
    ASSERT_TRUE (engine->loadEdit (file.loadFileAsString().toRawUTF8()));

    auto tracks = daw::getAudioTracks (*engine->getEdit());
    ASSERT_FALSE (tracks.isEmpty());
    auto& loaded = daw::getPluginList (*tracks.getLast());
    for (const auto& s : saved)
    {
        daw::Plugin* back = nullptr;
        for (auto& p : loaded.getPlugins())
            if (p->state["type"].toString() == s.type)
                back = p;
        ASSERT_NE (back, nullptr) << s.type;
        ASSERT_EQ (back->getNumAutomatableParameters(), (int) s.values.size()) << s.type;
        for (const auto& [id, value] : s.values)
        {
            auto* a = back->getAutomatableParameterByID (id);
            ASSERT_NE (a, nullptr) << s.type << " " << id;
            EXPECT_EQ (a->getCurrentValue(), value) << s.type << " " << id;
        }
        if (auto* eq = dynamic_cast<plugins::Equaliser8BandPlugin*> (back))
        {
            EXPECT_EQ (eq->shapes[3].get(), 4);
            EXPECT_EQ (eq->slopes[3].get(), 48);
            EXPECT_FALSE (eq->enables[12].get());
            EXPECT_EQ (eq->mode.get(), 2);
        }
        if (! s.processorValues.empty())
        {
            auto* w = dynamic_cast<JUCEAudioProcessorWrapper*> (back);
            ASSERT_NE (w, nullptr);
            const auto now = processorValuesAfterABlock (*w);
            ASSERT_EQ (now.size(), s.processorValues.size());
            for (size_t i = 0; i < now.size(); ++i)
                EXPECT_NEAR (now[i].second, s.processorValues[i].second, 1e-4f) << s.type << " " << now[i].first;
        }
    }
}

TEST (EffectSessions, HostileStoredValuesStayInsideWhatTheEffectsTake)
{
    // A session edited by hand or broken on disk: every stored setting of
    // every type not a number, infinite or far out of range. Each effect
    // still plays finite sound.
    TempFolder tmp;
    auto engine = makeNullEngine (tmp.dir);
    auto types = builtInEffectSetTypeNames();
    types.addArray (customPluginTypeNames());
    types.removeString ("FFT");
    auto& list = daw::getMasterPluginList (*engine->getEdit());
    for (auto& type : types)
        for (auto* hostile : { "nan", "inf", "-inf", "1e308", "-1e308", "99999", "-99999", "" })
        {
            auto model = list.insertPlugin (juce::ValueTree ("PLUGIN", { { "type", type } }), 0);
            ASSERT_NE (model, nullptr) << type;
            for (auto* a : model->getAutomatableParameters())
                a->setNormalisedParameter (0.5f, juce::sendNotification); // so every setting has its property
            auto stored = model->state.createCopy();
            model->removeFromParent();
            for (int i = stored.getNumProperties(); --i >= 0;)
            {
                const auto name = stored.getPropertyName (i);
                if (name != juce::Identifier ("type") && name != juce::Identifier ("id"))
                    stored.setProperty (name, hostile, nullptr);
            }
            if (type == "8bandEq")
                for (int k = 0; k < 16; ++k)
                    for (auto* prefix : { "shape", "slope", "enable" })
                        stored.setProperty (prefix + plugins::Equaliser8BandPlugin::suffix (k), hostile, nullptr);
            if (type.endsWith ("Plugin") || type == "JUCEAudioProcessorWrapper")
            {
                // A processor state that is not one, and a custom state of junk.
                juce::MemoryBlock junk;
                junk.append (hostile, std::strlen (hostile));
                junk.append ("\x8f\x00\x01garbage", 10);
                stored.setProperty ("state", junk.toBase64Encoding(), nullptr);
                stored.appendChild (juce::ValueTree ("customState", { { "name", hostile }, { "value", hostile } }), nullptr);
            }
            stored.removeProperty ("id", nullptr);
            auto p = list.insertPlugin (stored, 0);
            ASSERT_NE (p, nullptr) << type << " " << hostile;
            for (double rate : { 22050.0, 192000.0 })
            {
                p->baseClassInitialise ({ rate, 256, {} });
                juce::AudioBuffer<float> b (2, 2048);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 2048; ++i)
                        b.setSample (c, i, 0.5f * (float) std::sin (0.05 * i + c));
                for (int start = 0; start < 2048; start += 256)
                {
                    daw::PluginRenderContext rc;
                    rc.destBuffer = &b;
                    rc.bufferStartSample = start;
                    rc.bufferNumSamples = 256;
                    rc.isPlaying = true;
                    rc.editTime = { daw::TimePosition::fromSeconds (start / rate), daw::TimePosition::fromSeconds ((start + 256) / rate) };
                    p->applyToBufferWithAutomation (rc);
                }
                p->baseClassDeinitialise();
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 2048; ++i)
                        ASSERT_TRUE (std::isfinite (b.getSample (c, i))) << type << " with \"" << hostile << "\" at " << rate;
            }
            p->removeFromParent();
        }
}
