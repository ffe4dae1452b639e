/*
 * Runs a juce::Reverb in place over the first one or two channels of each block. The constructor
 * ties each parameter to a stored property, and applyToBuffer copies the parameters' current
 * values into the reverb before processing. Blocks pass through untouched until initialise has set
 * the sample rate. A call to reset only raises an atomic flag, which the next block consumes
 * before it processes anything.
 */
#include "ReverbPlugin.h"

#include "daw/model/Identifiers.h"

namespace daw
{

ReverbPlugin::ReverbPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    auto* um = getUndoManager();
    struct Spec
    {
        AutomatableParameter::Ptr& param;
        juce::CachedValue<float>& value;
        const char *property, *id, *name;
        float defaultValue;
    };
    // The reference members let each row fill the plug-in's own fields. The value is bound to the
    // state before the parameter is attached, so the attachment works on the stored value or its
    // default.
    for (auto& s : { Spec { roomSize, roomSizeValue, "roomSize", "room size", "Room Size", 0.3f },
                     Spec { damping, dampValue, "damp", "damping", "Damping", 0.5f },
                     Spec { wetLevel, wetValue, "wet", "wet level", "Wet Level", 1.0f / 3.0f },
                     Spec { dryLevel, dryValue, "dry", "dry level", "Dry Level", 0.5f },
                     Spec { width, widthValue, "width", "width", "Width", 1.0f },
                     Spec { mode, modeValue, "mode", "mode", "Freeze", 0.0f } })
    {
        s.value.referTo (state, s.property, um, s.defaultValue);
        s.param = addParam (s.id, s.name, { 0.0f, 1.0f });
        s.param->setDefaultValue (s.defaultValue);
        s.param->attachToCurrentValue (s.value);
    }
}

ReverbPlugin::~ReverbPlugin()
{
    notifyListenersOfDeletion();
    for (auto* p : { roomSize.get(), damping.get(), wetLevel.get(), dryLevel.get(), width.get(), mode.get() })
        p->detachFromCurrentValue();
}

juce::ValueTree ReverbPlugin::create() { return juce::ValueTree (IDs::PLUGIN, { { IDs::type, xmlTypeName } }); }

void ReverbPlugin::initialise (const PluginInitialisationInfo& info)
{
    reverb.setSampleRate (info.sampleRate);
    reverb.reset();
    resetPending.store (false);
    prepared = true;
}

void ReverbPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    if (! prepared || rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;
    // exchange reads and lowers the flag in one step, so a reset requested just afterwards stays
    // pending for the next block.
    if (resetPending.exchange (false))
        reverb.reset();

    auto level = [] (const AutomatableParameter::Ptr& p) { return juce::jlimit (0.0f, 1.0f, p->getCurrentValue()); };
    juce::Reverb::Parameters params;
    params.roomSize = level (roomSize);
    params.damping = level (damping);
    params.wetLevel = level (wetLevel);
    params.dryLevel = level (dryLevel);
    params.width = level (width);
    params.freezeMode = level (mode);
    reverb.setParameters (params);

    auto& b = *rc.destBuffer;
    // Clips to what the buffer holds past the start: 512 samples asked for at offset 256 of a
    // 512-sample buffer become 256.
    const int n = juce::jmin (rc.bufferNumSamples, b.getNumSamples() - rc.bufferStartSample);
    if (n <= 0)
        return;
    if (b.getNumChannels() >= 2)
        reverb.processStereo (b.getWritePointer (0, rc.bufferStartSample), b.getWritePointer (1, rc.bufferStartSample), n);
    else if (b.getNumChannels() == 1)
        reverb.processMono (b.getWritePointer (0, rc.bufferStartSample), n);
}

} // namespace daw
