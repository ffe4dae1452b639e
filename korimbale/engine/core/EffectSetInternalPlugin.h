#pragma once
// The base of the engine's set of nine effects. Each parameter is a
// property of the PLUGIN element named by its id, holding the real value
// (absent means the default), so settings are saved with the session and
// automation is heard. Processing never allocates, locks or logs; a block
// longer than the one prepared is processed in pieces of the prepared length.
#include "core/EffectSetBlocks.h"

#include "daw/plugins/Plugin.h"
#include "daw/plugins/PluginManager.h"
#include "daw/rt/AudioThreadSlot.h"

#include <functional>

namespace zorvi::plugins
{
/** The base of the nine: parameters bound to element properties, the
    restore rule that keeps "mixLock" (and "mix" while it is on), the musical
    position for the tempo-synced effects and the cutting of long blocks. */
class InternalPlugin : public daw::Plugin
{
public:
    explicit InternalPlugin (const daw::PluginCreationInfo&, bool followsTempo = false);
    ~InternalPlugin() override;

    /** Makes a parameter whose value is the property `id` of the element. */
    daw::AutomatableParameter* addParam (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range,
                                         float defaultValue, std::function<juce::String (float)> toText = {},
                                         std::function<float (const juce::String&)> fromText = {});

    /** Takes every parameter from `v` (its default where `v` lacks it),
        except "mixLock" and, while "mixLock" is on, "mix". */
    void restorePluginStateFromValueTree (const juce::ValueTree&) override;

    void initialise (const daw::PluginInitialisationInfo&) final;
    void applyToBuffer (const daw::PluginRenderContext&) final;
    bool needsConstantBufferSize() override { return false; }

    /** The musical position at a block's start, for the tempo-synced effects
        (empty for the others). Audio thread. */
    std::optional<HostPosition> getPosition (double editSeconds, bool playing) noexcept;

protected:
    /** Message thread, before processing: the rate and the longest block. */
    virtual void prepare (double sampleRate, int blockSize) = 0;
    /** Audio thread: one block of at most the prepared length, channels from
        the block's start. */
    virtual void process (juce::AudioBuffer<float>&, double editSeconds, bool playing) noexcept = 0;

    int preparedBlockSize = 0;

private:
    struct TempoSection
    {
        double startSeconds, bpm;
        int numerator, denominator;
        double startBeat, startPpq, barOriginBeat, barOriginPpq;
    };
    struct TempoWatch;
    void rebuildTempoMap();

    std::vector<std::unique_ptr<juce::CachedValue<float>>> values;
    const bool followsTempo;
    daw::AudioThreadSlot<std::vector<TempoSection>> tempoMap;
    std::unique_ptr<TempoWatch> tempoWatch;
    size_t tempoIndex = 0;
};
} // namespace zorvi::plugins
