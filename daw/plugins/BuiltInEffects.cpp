/*
 * Wraps five DSP kernels as plug-ins that process the buffer in place. Constructors bind state
 * properties to CachedValues, and some effects attach parameters to them. A property change then
 * travels through mirrorSettings() into atomics, or through the parameter's own atomic value, and
 * applyToBuffer() gathers the limited values afresh for the kernel at each block. Until
 * initialise() has run, blocks are left untouched. reset() only raises a flag, which the next
 * block that has audio to process carries out before processing.
 */
#include "BuiltInEffects.h"

#include "daw/model/Identifiers.h"

#include <cmath>

namespace daw
{

namespace
{
// These names are what sessions store, so renaming one makes saved settings fall back to their
// defaults. Phaser and delay share "feedback", but the first stores a plain gain and the second
// decibels.
const juce::Identifier depthMsID ("depthMs"), speedHzID ("speedHz"), widthID ("width"),
    mixProportionID ("mixProportion"), depthID ("depth"), rateID ("rate"), feedbackID ("feedback"),
    lengthID ("length"), mixID ("mix"), modeID ("mode"), frequencyID ("frequency"), semitonesUpID ("semitonesUp");

// The new element carries nothing but its type; the defaults given to referTo() in the
// constructors stand in for the absent properties until a setting is written.
juce::ValueTree pluginState (const char* type)
{
    return juce::ValueTree (IDs::PLUGIN, { { IDs::type, type } });
}

/** The first two channels of the block, as the kernels take them. */
struct BlockChannels
{
    // An unusable block leaves both counts at zero, which isEmpty() reports. With a mono buffer
    // channels[1] stays null, so a kernel may follow only the first numChannels pointers.
    explicit BlockChannels (const PluginRenderContext& rc) noexcept
    {
        if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0 || rc.bufferStartSample < 0)
            return;
        auto& b = *rc.destBuffer;
        // Trims a block that runs past the buffer's end: start 400 with 200 samples in a buffer of
        // 512 gives 112. A start of 600 gives -88, which counts as empty.
        numSamples = juce::jmin (rc.bufferNumSamples, b.getNumSamples() - rc.bufferStartSample);
        if (numSamples <= 0)
        {
            numSamples = 0;
            return;
        }
        numChannels = juce::jmin (2, b.getNumChannels());
        for (int c = 0; c < numChannels; ++c)
            channels[c] = b.getWritePointer (c, rc.bufferStartSample);
    }
    bool isEmpty() const noexcept { return numChannels == 0 || numSamples == 0; }

    float* channels[2] = { nullptr, nullptr };
    int numChannels = 0, numSamples = 0;
};

// Each setting is stored on its own, so a block may see one new value beside another's old one.
// Relaxed order is enough because no other data is published through these atomics.
void refresh (juce::CachedValue<float>& v, std::atomic<float>& mirror)
{
    // The element may tell this plug-in before it tells the CachedValue.
    v.forceUpdateOfCachedValue();
    mirror.store (v.get(), std::memory_order_relaxed);
}

/** One block of an effect whose kernel resets and processes with the same
    settings: a reset asked for from another thread is carried out first. */
template <typename Dsp, typename... Settings>
void processBlock (const PluginRenderContext& rc, bool prepared, std::atomic<bool>& resetPending, Dsp& dsp,
                   const Settings&... settings) noexcept
{
    const BlockChannels block (rc);
    // Returning before the exchange below keeps a requested reset pending until a block arrives
    // that can carry it out.
    if (! prepared || block.isEmpty())
        return;
    const juce::ScopedNoDenormals noDenormals;
    // Reading and clearing the flag in one step means a request arriving meanwhile is not lost: it
    // is either taken now or left for the next block.
    if (resetPending.exchange (false))
        dsp.reset (settings...);
    dsp.process (block.channels, block.numChannels, block.numSamples, settings...);
}
} // namespace

//==============================================================================
ChorusPlugin::ChorusPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    auto* um = getUndoManager();
    depthMs.referTo (state, depthMsID, um, 3.0f);
    speedHz.referTo (state, speedHzID, um, 1.0f);
    width.referTo (state, widthID, um, 0.5f);
    mixProportion.referTo (state, mixProportionID, um, 0.5f);
    // Runs after the referTo() calls because it reads through them. Without it, settings loaded
    // from a session would stay unheard until some property changed.
    mirrorSettings();
}

ChorusPlugin::~ChorusPlugin()
{
    notifyListenersOfDeletion();
}

juce::ValueTree ChorusPlugin::create() { return pluginState (xmlTypeName); }

void ChorusPlugin::mirrorSettings()
{
    refresh (depthMs, depthNow);
    refresh (speedHz, speedNow);
    refresh (width, widthNow);
    refresh (mixProportion, mixNow);
}

// A ValueTree listener also hears changes in child elements, such as automation curves, so only
// changes of the plug-in's own element refresh the mirrors. Whichever property changed, all of
// them are copied again.
void ChorusPlugin::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    Plugin::valueTreePropertyChanged (v, id);
    if (v == state)
        mirrorSettings();
}

// Called from applyToBuffer() for each block as well as from initialise(), so it only loads
// atomics and never touches the CachedValues or the state tree.
effects::ChorusDsp::Settings ChorusPlugin::readSettings() const noexcept
{
    using effects::clampSetting;
    effects::ChorusDsp::Settings s;
    s.depthMs = clampSetting (depthNow.load (std::memory_order_relaxed), 0.0f, effects::ChorusDsp::maxDepthMs, 3.0f);
    s.speedHz = clampSetting (speedNow.load (std::memory_order_relaxed), 0.0f, effects::ChorusDsp::maxSpeedHz, 1.0f);
    s.width = clampSetting (widthNow.load (std::memory_order_relaxed), 0.0f, 1.0f, 0.5f);
    s.mix = clampSetting (mixNow.load (std::memory_order_relaxed), 0.0f, 1.0f, 0.5f);
    return s;
}

// The sample rate comes from the inherited member, which must be set before this call. The reset
// uses the current settings, so the first block starts at them, and it makes any earlier request
// obsolete. As prepared is a plain bool and the kernel is changed here, no block may be rendered
// at the same time.
void ChorusPlugin::initialise (const PluginInitialisationInfo&)
{
    dsp.prepare (sampleRate);
    dsp.reset (readSettings());
    resetPending.store (false);
    prepared = true;
}

// Leaves the kernel alone, since its delay lines and phase may be in use by a block on the audio
// thread.
void ChorusPlugin::reset() { resetPending.store (true); }

void ChorusPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    processBlock (rc, prepared, resetPending, dsp, readSettings());
}

//==============================================================================
PhaserPlugin::PhaserPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    auto* um = getUndoManager();
    // The default of 5 lies above the usable range; readSettings() turns it into 1, the value
    // depthNow also starts with.
    depth.referTo (state, depthID, um, 5.0f);
    rate.referTo (state, rateID, um, 0.4f);
    feedbackGain.referTo (state, feedbackID, um, 0.7f);
    mirrorSettings();
}

PhaserPlugin::~PhaserPlugin()
{
    notifyListenersOfDeletion();
}

juce::ValueTree PhaserPlugin::create() { return pluginState (xmlTypeName); }

void PhaserPlugin::mirrorSettings()
{
    refresh (depth, depthNow);
    refresh (rate, rateNow);
    refresh (feedbackGain, feedbackNow);
}

void PhaserPlugin::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    Plugin::valueTreePropertyChanged (v, id);
    if (v == state)
        mirrorSettings();
}

effects::PhaserDsp::Settings PhaserPlugin::readSettings() const noexcept
{
    using effects::clampSetting;
    using effects::PhaserDsp;
    PhaserDsp::Settings s;
    // The stored depth may lie outside 0..1 (its default does): the nearest end applies.
    s.depth = clampSetting (depthNow.load (std::memory_order_relaxed), 0.0f, 1.0f, 1.0f);
    s.rateHz = clampSetting (rateNow.load (std::memory_order_relaxed), 0.0f, PhaserDsp::maxRateHz, 0.4f);
    // The range is symmetrical because negative feedback is a valid setting; only its size is
    // limited.
    s.feedback = clampSetting (feedbackNow.load (std::memory_order_relaxed), -PhaserDsp::maxFeedback,
                               PhaserDsp::maxFeedback, 0.7f);
    return s;
}

void PhaserPlugin::initialise (const PluginInitialisationInfo&)
{
    dsp.prepare (sampleRate);
    dsp.reset (readSettings());
    resetPending.store (false);
    prepared = true;
}

void PhaserPlugin::reset() { resetPending.store (true); }

void PhaserPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    processBlock (rc, prepared, resetPending, dsp, readSettings());
}

//==============================================================================
DelayPlugin::DelayPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    auto* um = getUndoManager();
    lengthMs.referTo (state, lengthID, um, 150);
    feedbackValue.referTo (state, feedbackID, um, -6.0f);
    mixValue.referTo (state, mixID, um, 0.3f);

    feedbackDb = addParam ("feedback", "Feedback", { -30.0f, 0.0f });
    feedbackDb->setDefaultValue (-6.0f);
    feedbackDb->valueToStringFunction = [] (float v) { return juce::String (v, 1) + " dB"; };
    // The CachedValue must already refer to the state here, so that the parameter is bound to the
    // stored property.
    feedbackDb->attachToCurrentValue (feedbackValue);

    mixProportion = addParam ("mix proportion", "Mix proportion", { 0.0f, 1.0f });
    mixProportion->setDefaultValue (0.3f);
    mixProportion->attachToCurrentValue (mixValue);

    mirrorSettings();
}

DelayPlugin::~DelayPlugin()
{
    notifyListenersOfDeletion();
    // Parameters are reference-counted and may outlive the plug-in, while the CachedValues they
    // point to are its members. Detaching here keeps them from holding a dangling pointer.
    feedbackDb->detachFromCurrentValue();
    mixProportion->detachFromCurrentValue();
}

juce::ValueTree DelayPlugin::create() { return pluginState (xmlTypeName); }

// Only the length needs a mirror; feedback and mix reach the audio thread through their
// parameters, which hold atomic values of their own.
void DelayPlugin::mirrorSettings()
{
    lengthMs.forceUpdateOfCachedValue();
    lengthNow.store (lengthMs.get(), std::memory_order_relaxed);
}

void DelayPlugin::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    Plugin::valueTreePropertyChanged (v, id);
    if (v == state)
        mirrorSettings();
}

effects::FeedbackDelayDsp::Settings DelayPlugin::readSettings() const noexcept
{
    using effects::clampSetting;
    effects::FeedbackDelayDsp::Settings s;
    const int ms = juce::jlimit (1, maxLengthMs, lengthNow.load (std::memory_order_relaxed));
    // At 44100 Hz the default 150 ms becomes 6615 samples. The lower limit keeps the delay at one
    // sample or more even at a very low sample rate.
    s.delaySamples = juce::jmax (1, (int) std::lround (ms * 0.001 * sampleRate));
    const float dB = clampSetting (feedbackDb->getCurrentValue(), -30.0f, 0.0f, -6.0f);
    // Turns decibels into a linear gain: -6 dB gives about 0.501 and 0 dB gives 1. The lowest
    // setting, -30 dB, still feeds back about 0.032, so feedback is never fully off.
    s.feedbackGain = std::pow (10.0f, dB / 20.0f);
    s.mix = clampSetting (mixProportion->getCurrentValue(), 0.0f, 1.0f, 0.3f);
    return s;
}

void DelayPlugin::initialise (const PluginInitialisationInfo&)
{
    // Sized for the longest allowed length, 88200 samples at 44100 Hz, rather than the current
    // one, so a later length change needs no larger line. Rounding up here covers the rounding to
    // nearest in readSettings().
    dsp.prepare (sampleRate, (int) std::ceil (maxLengthMs * 0.001 * sampleRate));
    dsp.reset (readSettings());
    resetPending.store (false);
    prepared = true;
}

void DelayPlugin::reset() { resetPending.store (true); }

void DelayPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    processBlock (rc, prepared, resetPending, dsp, readSettings());
}

//==============================================================================
LowPassPlugin::LowPassPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    auto* um = getUndoManager();
    mode.referTo (state, modeID, um, "lowpass");
    frequencyValue.referTo (state, frequencyID, um, 4000.0f);

    frequency = addParam ("frequency", "Frequency", { 10.0f, 22000.0f });
    frequency->setDefaultValue (4000.0f);
    frequency->valueToStringFunction = [] (float v) { return juce::String (juce::roundToInt (v)) + " Hz"; };
    frequency->attachToCurrentValue (frequencyValue);

    mirrorSettings();
}

LowPassPlugin::~LowPassPlugin()
{
    notifyListenersOfDeletion();
    frequency->detachFromCurrentValue();
}

juce::ValueTree LowPassPlugin::create() { return pluginState (xmlTypeName); }

bool LowPassPlugin::isLowPass() const
{
    // The comparison is case-sensitive, so "HighPass" or an unknown mode gives a low-pass.
    return mode.get() != "highpass";
}

void LowPassPlugin::mirrorSettings()
{
    mode.forceUpdateOfCachedValue();
    // The audio thread gets a plain flag because a juce::String cannot be read there while the
    // message thread replaces it.
    highPassNow.store (! isLowPass(), std::memory_order_relaxed);
}

void LowPassPlugin::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    Plugin::valueTreePropertyChanged (v, id);
    if (v == state)
        mirrorSettings();
}

float LowPassPlugin::readFrequency() const noexcept
{
    return effects::clampSetting (frequency->getCurrentValue(), 10.0f, 22000.0f, 4000.0f);
}

void LowPassPlugin::initialise (const PluginInitialisationInfo&)
{
    dsp.prepare (sampleRate);
    dsp.reset (readFrequency(), highPassNow.load());
    resetPending.store (false);
    prepared = true;
}

void LowPassPlugin::reset() { resetPending.store (true); }

void LowPassPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    // Frequency and mode travel as two separate settings, which processBlock() passes on in this
    // order to both reset() and process().
    processBlock (rc, prepared, resetPending, dsp, readFrequency(), highPassNow.load (std::memory_order_relaxed));
}

//==============================================================================
PitchShiftPlugin::PitchShiftPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    // The only setting is a parameter, so this effect has no mirrors and needs no property
    // callback of its own.
    semitonesValue.referTo (state, semitonesUpID, getUndoManager(), 0.0f);
    semitones = addParam ("semitones up", juce::translate ("Semitones"), { -24.0f, 24.0f });
    semitones->setDefaultValue (0.0f);
    semitones->valueToStringFunction = [] (float v) { return juce::String (v, 2) + " st"; };
    semitones->attachToCurrentValue (semitonesValue);
}

PitchShiftPlugin::~PitchShiftPlugin()
{
    notifyListenersOfDeletion();
    semitones->detachFromCurrentValue();
}

juce::ValueTree PitchShiftPlugin::create() { return pluginState (xmlTypeName); }

void PitchShiftPlugin::initialise (const PluginInitialisationInfo&)
{
    dsp.prepare (sampleRate);
    resetPending.store (false);
    prepared = true;
}

void PitchShiftPlugin::reset() { resetPending.store (true); }

double PitchShiftPlugin::getLatencySeconds()
{
    // latencyFor() counts in samples, so dividing by the rate gives seconds; sampleRate must be
    // set before this is asked.
    return effects::GrainPitchShifter::latencyFor (sampleRate) / sampleRate;
}

// Follows the same steps as processBlock(), which does not fit here because this kernel's reset()
// takes no settings while process() takes a ratio.
void PitchShiftPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    const BlockChannels block (rc);
    if (! prepared || block.isEmpty())
        return;
    const juce::ScopedNoDenormals noDenormals;
    if (resetPending.exchange (false))
        dsp.reset();
    const float st = effects::clampSetting (semitones->getCurrentValue(), -24.0f, 24.0f, 0.0f);
    // Twelve semitones double the frequency: 12 gives a ratio of 2, -24 gives 0.25 and 0 gives
    // exactly 1.
    dsp.process (block.channels, block.numChannels, block.numSamples, std::pow (2.0, st / 12.0));
}

} // namespace daw
