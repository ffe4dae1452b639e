#pragma once
// An engine on JACK (the dummy backend in tests: scripts/test starts the
// server and names it in JACK_DEFAULT_SERVER).
#include "../unit/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace zorvi::test
{
struct JackEngine : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine;

    void SetUp() override
    {
        auto o = nullDeviceOptions (tmp.dir);
        o.devices.useHardwareDeviceTypes = true;
        o.devices.useNullDevice = false;
        o.audioDeviceType = "JACK";
        engine = std::make_unique<ZorviEngine> (o);
        auto* device = engine->getDeviceManager()->getCurrentAudioDevice();
        ASSERT_NE (device, nullptr) << "no JACK server to play through";
        ASSERT_EQ (device->getTypeName(), juce::String ("JACK"));
    }

    void TearDown() override
    {
        if (engine != nullptr)
            engine->stop();
        engine.reset();
        pumpMessagesFor (20);
    }
};
} // namespace zorvi::test
