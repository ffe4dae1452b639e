#include "daw/playback/PluginGraphAdapter.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/playback/RenderGraph.h"
#include <juce_audio_processors/juce_audio_processors.h> // the plug-in cache names juce::PluginDescription
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/Rack.h"

#include <algorithm>
#include <cmath>

namespace daw
{

namespace
{
class PluginStep final : public GraphProcessor,
                         public InLargePages
{
public:
    PluginStep (Plugin::Ptr p, bool offline) : plugin (std::move (p)),
                                               rendering (offline) {}

    void prepare (double sampleRate, int maxBlockSize) override
    {
        PluginInitialisationInfo info;
        info.sampleRate = sampleRate;
        info.blockSizeSamples = maxBlockSize;
        plugin->baseClassInitialise (info);
        rate = sampleRate;
        reported = reportedNow();
    }

    double getReportedLatency() const override { return reported; }
    void setCompensatedLatency (int samples) override
    {
        latency = std::max (0, samples);
        bypassDelay.prepare (2, latency);
    }

    void process (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi, SamplePosition blockStart, bool playing,
                  PluginRenderContext::PendingGains* later) noexcept override
    {
        PluginRenderContext rc;
        rc.destBuffer = &audio;
        rc.bufferStartSample = 0;
        rc.bufferNumSamples = audio.getNumSamples();
        rc.bufferForMidiMessages = &midi;
        rc.editTime = TimeRange (TimePosition::fromSeconds (sampleToSeconds (blockStart, rate)),
                                 TimePosition::fromSeconds (sampleToSeconds (blockStart + audio.getNumSamples(), rate)));
        rc.isPlaying = playing;
        rc.isRendering = rendering;
        // Only the fader and meters know what a pending gain is.
        rc.pendingGains = measures || fader ? later : nullptr;
        // A latent plug-in keeps its delay when bypassed, so nothing jumps
        // and the paths it was lined up with stay lined up. The delay is fed
        // all the time, so switching over continues without a gap.
        float* const* channels = audio.getArrayOfWritePointers();
        const int numChannels = audio.getNumChannels(), n = audio.getNumSamples();
        const bool bypassed = latency > 0 && ! plugin->isEnabled();
        if (latency > 0 && ! bypassed)
            bypassDelay.process (channels, numChannels, n, false);
        if (! plugin->applyToBufferWithAutomation (rc) && latency > 0)
            bypassDelay.process (channels, numChannels, n, true);
    }

    int getLatencySamples() const noexcept override { return latency; }
    const void* getIdentity() const noexcept override { return plugin.get(); }
    void continueFrom (const GraphProcessor& old) noexcept override
    {
        // The plug-in itself goes on; its bypass delay is this step's own.
        if (auto* was = dynamic_cast<const PluginStep*> (&old))
            bypassDelay.continueFrom (was->bypassDelay);
    }
    bool hasLatencyChanged() const override
    {
        const double now = reportedNow();
        return ! (now == reported || (std::isnan (now) && std::isnan (reported)));
    }
    juce::String getName() const override { return plugin->getName(); }

    bool onlyMeasures() const noexcept override { return measures; }
    bool isFader() const noexcept override { return fader; }
    // A fader or meter with no curve, and no delay of its own to feed.
    bool leavesSameGainsAgain() const noexcept override
    {
        return (measures || fader) && latency == 0 && ! plugin->hasCurves();
    }

    const void* getStateToFetch() const noexcept override { return plugin.get(); }

    // Every instance of a rack runs the rack type's one set of plug-ins.
    const void* getSharedState() const noexcept override
    {
        if (auto* rack = dynamic_cast<RackInstance*> (plugin.get()))
            return rack->type.get();
        return nullptr;
    }

private:
    Plugin::Ptr plugin; // keeps the object alive as long as the graph uses it
    const bool rendering;
    const bool measures = dynamic_cast<LevelMeterPlugin*> (plugin.get()) != nullptr;
    const bool fader = dynamic_cast<VolumeAndPanPlugin*> (plugin.get()) != nullptr;
    // In whole samples, whatever it is (the graph bounds what it compensates).
    double reportedNow() const { return std::round (plugin->getLatencySeconds() * rate); }

    double rate = 44100.0;
    double reported = 0.0;
    int latency = 0;
    CompensationDelay bypassDelay;
};
} // namespace

void useEditPlugins (Edit& edit, GraphBuildOptions& options)
{
    if (! edit.engine.hasPluginManager())
        return;
    const bool offline = options.readAheadThread == nullptr;
    options.makeProcessor = [&edit, offline] (const juce::ValueTree& state, Track*) -> std::unique_ptr<GraphProcessor> {
        auto p = getPluginCache (edit).getOrCreatePluginFor (state);
        if (p == nullptr)
            return nullptr;
        return std::make_unique<PluginStep> (std::move (p), offline);
    };
}

} // namespace daw
