#pragma once
// An engine on the hardware-free null device with a private settings folder
// and no plug-in scan, for tests that need no audio hardware.
#include "ZorviEngine.h"
#include "testing/NullDeviceOptions.h"

#include "../MessagePump.h"

#include <memory>

namespace zorvi::test
{
struct TempFolder
{
    juce::File dir = juce::File::createTempFile ("zorvi-engine-test");
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

inline ZorviEngine::Options nullDeviceOptions (const juce::File& folder, int outputs = 2, int inputs = 2)
{
    return zorvi::nullDeviceEngineOptions (folder, outputs, inputs);
}

inline std::unique_ptr<ZorviEngine> makeNullEngine (const juce::File& folder, int outputs = 2, int inputs = 2)
{
    return std::make_unique<ZorviEngine> (nullDeviceOptions (folder, outputs, inputs));
}
} // namespace zorvi::test

namespace zorvi::test
{
/** An engine on the null device, with helpers to run device blocks. */
struct NullEngineFixture
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine;

    explicit NullEngineFixture (int outputs = 2, int inputs = 2) : engine (makeNullEngine (tmp.dir, outputs, inputs)) {}
    ~NullEngineFixture()
    {
        engine.reset();
        pumpMessagesFor (5);
    }

    daw::Edit& edit() const { return *engine->getEdit(); }
    int blockSize() const { return engine->getDeviceManager()->getBlockSize(); }
    double sampleRate() const { return engine->getDeviceManager()->getSampleRate(); }

    /** Runs n blocks of the null device; the last block's output. */
    juce::AudioBuffer<float> runBlocks (int n)
    {
        auto* dev = engine->getDeviceManager()->getNullDevice();
        juce::AudioBuffer<float> out (dev != nullptr ? dev->getNumDeviceOutputs() : 2, blockSize());
        for (int i = 0; i < n && dev != nullptr; ++i)
        {
            out.clear();
            dev->processBlock (nullptr, out);
        }
        return out;
    }
};
} // namespace zorvi::test
