// Racks route their audio by their connections and mix the result with the
// dry signal by their wet and dry levels.
#include "PluginTestSupport.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/Rack.h"

using namespace daw;
using namespace daw::test;

namespace
{
struct RackFixture : ::testing::Test
{
    PluginTestEngine pe;
    std::unique_ptr<Edit> edit = pe.newEdit();
    RackType::Ptr type = getPluginCache (*edit).getRackList().addNewRack ("Router");

    /** A level meter: it passes its audio unchanged, so what comes out of it
        is what the routing gave it. */
    Plugin::Ptr addMeter() { return type->getPluginList().insertPlugin (LevelMeterPlugin::create(), -1); }

    Plugin::Ptr makeInstance()
    {
        auto p = getPluginCache (*edit).createNewPlugin (RackInstance::create (*type));
        EXPECT_NE (dynamic_cast<RackInstance*> (p.get()), nullptr);
        return p;
    }

    /** Runs blocks of constant left and right input; the last block. */
    juce::AudioBuffer<float> run (Plugin& rack, float left, float right, int blocks = 2)
    {
        juce::AudioBuffer<float> b (2, 256);
        for (int i = 0; i < blocks; ++i)
        {
            juce::FloatVectorOperations::fill (b.getWritePointer (0), left, b.getNumSamples());
            juce::FloatVectorOperations::fill (b.getWritePointer (1), right, b.getNumSamples());
            processBlock (rack, b);
        }
        return b;
    }
};
} // namespace

TEST_F (RackFixture, ConnectionsRouteTheAudioAndTheLevelsMixItWithTheDrySignal)
{
    auto swap = addMeter(), copyLeft = addMeter(), unreached = addMeter();
    // The left input reaches the right output and the right input the left;
    // the left input also reaches the left output through a second path.
    type->addConnection ({}, 1, swap->itemID, 2);
    type->addConnection ({}, 2, swap->itemID, 1);
    type->addConnection (swap->itemID, 1, {}, 1);
    type->addConnection (swap->itemID, 2, {}, 2);
    type->addConnection ({}, 1, copyLeft->itemID, 1);
    type->addConnection (copyLeft->itemID, 1, {}, 1);
    // Fed by nothing: it never runs, whatever it is connected to.
    type->addConnection (unreached->itemID, 1, {}, 2);

    auto rack = makeInstance();
    auto* instance = dynamic_cast<RackInstance*> (rack.get());
    instance->wetGain->setParameter (1.0f, juce::sendNotificationSync);
    instance->dryGain->setParameter (0.0f, juce::sendNotificationSync);
    auto out = run (*rack, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.25f + 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 100), 0.5f);

    instance->wetGain->setParameter (0.75f, juce::sendNotificationSync);
    instance->dryGain->setParameter (0.25f, juce::sendNotificationSync);
    out = run (*rack, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.75f * 0.75f + 0.25f * 0.5f);
    EXPECT_FLOAT_EQ (out.getSample (1, 10), 0.75f * 0.5f + 0.25f * 0.25f);
}

TEST_F (RackFixture, LoopsAndMissingEndsDoNotRun)
{
    auto a = addMeter(), b = addMeter();
    type->addConnection ({}, 1, a->itemID, 1);
    type->addConnection (a->itemID, 1, b->itemID, 1);
    type->addConnection (b->itemID, 1, a->itemID, 1); // a loop: neither is ever ready
    type->addConnection (b->itemID, 1, {}, 1);
    type->addConnection ({}, 2, EditItemID::fromRawID (424242), 1); // a plug-in the rack doesn't hold
    auto rack = makeInstance();
    const auto out = run (*rack, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 10), 0.0f);
}

TEST_F (RackFixture, WithoutConnectionsThePluginsRunInOrder)
{
    addMeter();
    auto rack = makeInstance();
    const auto out = run (*rack, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.5f) << "wet 1, dry 0 by default, through the meter unchanged";
    EXPECT_FLOAT_EQ (out.getSample (1, 10), 0.25f);
}

TEST_F (RackFixture, RackDataKeepsItsConnectionsWhenItsIdsAreMadeFresh)
{
    juce::ValueTree rack ("RACK", { { "name", "From data" } });
    auto meter = LevelMeterPlugin::create();
    meter.setProperty ("id", "77", nullptr);
    rack.appendChild (meter, nullptr);
    for (auto [src, srcPin, dst, dstPin] : { std::tuple { "0", 1, "77", 2 }, std::tuple { "77", 2, "0", 1 } })
        rack.appendChild (juce::ValueTree ("CONNECTION", { { "src", src }, { "srcPin", srcPin }, { "dst", dst }, { "dstPin", dstPin } }),
                          nullptr);
    type = getPluginCache (*edit).getRackList().addRackTypeFrom (rack);
    ASSERT_NE (type, nullptr);
    const auto plugins = type->getPlugins();
    ASSERT_EQ (plugins.size(), 1);
    EXPECT_NE (plugins[0]->itemID.toString(), "77");
    ASSERT_EQ (type->getConnections().size(), 2u);
    EXPECT_EQ (type->getConnections()[0].destID, plugins[0]->itemID);

    auto instance = makeInstance();
    const auto out = run (*instance, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 0.5f) << "left in, through the meter's right pin, out on the left";
    EXPECT_FLOAT_EQ (out.getSample (1, 10), 0.0f);
}
