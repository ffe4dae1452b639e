#pragma once
// A test plug-in type: a pure delay that reports what it delays by.
#include "daw/model/Identifiers.h"
#include "daw/plugins/Plugin.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace daw::test
{

// A pure delay that reports what it delays by; the number of samples can
// change while it runs (as a hosted plug-in's can).
class TestDelayPlugin final : public Plugin
{
public:
    static constexpr const char* xmlTypeName = "testLatentDelay";
    static inline std::atomic<int> delaySamples { 1000 };

    explicit TestDelayPlugin (const PluginCreationInfo& i) : Plugin (i) {}
    ~TestDelayPlugin() override { notifyListenersOfDeletion(); }
    juce::String getName() const override { return "Latent Delay"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const PluginInitialisationInfo&) override
    {
        line.assign (2, std::vector<float> (1 << 16, 0.0f));
        at = 0;
    }
    void deinitialise() override {}
    void applyToBuffer (const PluginRenderContext& rc) override
    {
        const int d = delaySamples.load();
        const int mask = (1 << 16) - 1;
        int w = at;
        for (int ch = 0; ch < std::min (2, rc.destBuffer->getNumChannels()); ++ch)
        {
            auto* data = rc.destBuffer->getWritePointer (ch, rc.bufferStartSample);
            w = at;
            for (int i = 0; i < rc.bufferNumSamples; ++i)
            {
                line[(size_t) ch][(size_t) w] = data[i];
                data[i] = line[(size_t) ch][(size_t) ((w - d) & mask)];
                w = (w + 1) & mask;
            }
        }
        at = w;
    }
    double getLatencySeconds() override { return delaySamples.load() / sampleRate; }

private:
    std::vector<std::vector<float>> line;
    int at = 0;
};

inline juce::ValueTree delayElement()
{
    return juce::ValueTree (IDs::PLUGIN, { { IDs::type, TestDelayPlugin::xmlTypeName } });
}

} // namespace daw::test
