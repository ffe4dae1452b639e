// Start-up state of a new engine and its orderly end.
#include "EngineTestSupport.h"

#include "analysis/SpectrumAnalyser.h"
#include "core/BuiltInPluginTypes.h"
#include "core/EffectSetPlugins.h"
#include "core/ProcessorWrapper.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

using namespace zorvi::test;

// Builds engines on a null audio set-up in a temporary folder and inspects what exists before any
// session is loaded: buses, aux tracks, output devices and plug-in types. The last test builds the
// engine on a worker thread while the test's own thread pumps messages, since construction depends
// on that loop. Each test owns its folder and engine, and declares the folder first so that the
// engine is destroyed before it.
TEST (EngineStartup, MakesTenBusesAndFourTaggedAuxTracksOnTheFirstFour)
{
    TempFolder tmp;
    auto engine = makeNullEngine (tmp.dir);
    ASSERT_NE (engine->getEdit(), nullptr);

    const auto& buses = engine->getBusMap();
    ASSERT_EQ (buses.size(), 10u);
    std::vector<std::string> order;
    for (auto& [name, bus] : buses)
        order.push_back (name);
    // The map iterates by name as text, which puts "Bus10" straight after "Bus1". Code that needs
    // numeric order can't rely on iteration.
    EXPECT_EQ (order, (std::vector<std::string> { "Bus1", "Bus10", "Bus2", "Bus3", "Bus4", "Bus5", "Bus6", "Bus7", "Bus8", "Bus9" }));

    // Each aux track is inserted first among the tracks, so they end up Aux4 .. Aux1.
    const auto tracks = daw::getAudioTracks (*engine->getEdit());
    ASSERT_EQ (tracks.size(), 4);
    for (int n = 1; n <= 10; ++n)
    {
        const auto& bus = buses.at ("Bus" + std::to_string (n));
        EXPECT_EQ (bus.busId, "bus_" + std::to_string (n));
        EXPECT_TRUE (bus.enabled);
        EXPECT_TRUE (bus.inputTracks.empty() && bus.outputTracks.empty());
        if (n <= 4)
        {
            // The tracks run backwards: Aux1 is tracks[3] and Aux4 is tracks[0].
            auto* t = tracks[4 - n];
            EXPECT_EQ (t->getName(), "Aux" + juce::String (n));
            EXPECT_EQ (t->getTags(), juce::StringArray { "aux" });
            // The bus refers to its track by the item ID as text, not by name or index. Buses 5 to
            // 10 hold an empty string instead.
            EXPECT_EQ (bus.auxTrackId, t->itemID.toString().toStdString());
            EXPECT_NE (daw::getLevelMeterPlugin (*t), nullptr) << "default plug-ins added";
        }
        else
            EXPECT_TRUE (bus.auxTrackId.empty());
    }
}

TEST (EngineStartup, OnlyTheFirstStereoOutputPairIsEnabledAndNamed)
{
    TempFolder tmp;
    auto engine = makeNullEngine (tmp.dir, 4);
    auto* dm = engine->getDeviceManager();
    ASSERT_NE (dm, nullptr);
    ASSERT_NE (dm->getCurrentAudioDevice(), nullptr);
    const auto outs = dm->getWaveOutputDevices();
    // Two wave outputs are expected here, so the check that only the first is enabled has a second
    // one to look at.
    ASSERT_EQ (outs.size(), 2u);
    EXPECT_EQ (outs[0]->getLeftChannel(), 0);
    EXPECT_EQ (outs[0]->getRightChannel(), 1);
    EXPECT_EQ (outs[0]->getAlias(), "Out 1 + 2");
    EXPECT_TRUE (outs[0]->isEnabled());
    EXPECT_FALSE (outs[1]->isEnabled());
    EXPECT_TRUE (dm->isOutputClippingEnabled());
    EXPECT_GE (dm->getAudioDeviceManager().getAudioDeviceSetup().bufferSize, 128);
}

TEST (EngineStartup, RegistersEveryBuiltInTypeSoItCanBeMadeByName)
{
    TempFolder tmp;
    auto engine = makeNullEngine (tmp.dir);
    auto& pm = engine->getEngine()->getPluginManager();
    juce::StringArray all (zorvi::customPluginTypeNames());
    all.addArray (zorvi::builtInEffectSetTypeNames());
    // The count covers both lists together, so a type added to either one has to be counted here
    // too.
    ASSERT_EQ (all.size(), 17);
    for (auto& type : all)
    {
        ASSERT_TRUE (pm.isBuiltInType (type)) << type;
        // Creation goes through the edit's plug-in cache with the type name alone, so this also
        // shows that each type can start from an empty description.
        auto p = daw::getPluginCache (*engine->getEdit()).createNewPlugin (type, {});
        ASSERT_NE (p, nullptr) << type;
        EXPECT_EQ (p->state["type"].toString(), type);
        if (auto* w = dynamic_cast<zorvi::JUCEAudioProcessorWrapper*> (p.get()))
        {
            // The processor wrappers name the processor's kind; the engine's
            // own processors are measured in BuiltInEffectsTests.
            EXPECT_TRUE (w->getPluginType().endsWith ("AudioProcessor")) << type;
            // A wrapper that holds a processor may change the audio and is left out. One without a
            // processor goes on to the pass-through check below.
            if (w->getAudioProcessor() != nullptr)
                continue;
        }
        else
            EXPECT_EQ (p->getPluginType(), type);
        if (dynamic_cast<zorvi::plugins::InternalPlugin*> (p.get()) != nullptr)
            continue; // the set of nine effects: measured in EffectSetTests
        if (type == FFTPlugin::xmlTypeName)
        {
            // The analysis's own: its delay and spectra are tested with it.
            EXPECT_NE (dynamic_cast<FFTPlugin*> (p.get()), nullptr);
            continue;
        }

        // Neutral until its own subsystem replaces it: the audio passes unchanged.
        juce::AudioBuffer<float> b (2, 64);
        // The left channel rises and the right one falls, so silence, a swap of channels or a
        // changed gain would all show in the two samples read afterwards.
        for (int i = 0; i < 64; ++i)
            b.setSample (0, i, (float) i / 64.0f), b.setSample (1, i, -(float) i / 64.0f);
        daw::PluginRenderContext rc;
        rc.destBuffer = &b;
        rc.bufferNumSamples = 64;
        p->applyToBuffer (rc);
        EXPECT_FLOAT_EQ (b.getSample (0, 63), 63.0f / 64.0f);
        EXPECT_FLOAT_EQ (b.getSample (1, 10), -10.0f / 64.0f);
    }
}

TEST (EngineStartup, ConstructedOffTheMessageThreadWaitsForIt)
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine;
    // The flag is set only after the engine pointer is assigned, so once it reads true the pointer
    // can be used from this thread.
    std::atomic<bool> done { false };
    std::thread worker ([&] {
        engine = makeNullEngine (tmp.dir);
        done = true;
    });
    // The worker cannot finish until this (the message) thread runs its loop.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // Messages are pumped in short slices so that the flag is looked at often; the deadline of 20
    // seconds ends the loop if construction never completes.
    while (! done && juce::Time::getMillisecondCounter() < deadline)
        pumpMessagesFor (5);
    // The join comes before the assertions because a failed ASSERT returns at once, and destroying
    // a std::thread that is still joinable ends the whole program.
    worker.join();
    ASSERT_TRUE (done);
    ASSERT_NE (engine->getEdit(), nullptr);
    EXPECT_EQ (daw::getAudioTracks (*engine->getEdit()).size(), 4);
    // The engine was built on the worker but is destroyed here, on the message thread.
    engine.reset();
}
