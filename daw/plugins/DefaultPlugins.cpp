/*
 * Turns fader and pan positions into gains and applies or measures them on a track's audio. The
 * volume and VCA plug-ins keep their settings in the state tree, expose them as parameters and
 * smooth the resulting gains over 20 ms. When the render context offers pendingGains, a steady
 * stereo volume is handed over there instead of being multiplied into the buffer, and the meter
 * then has to take those gains into account. Setting needsAudio in that shared record reports that
 * a step cannot do its work while the audio is deferred.
 */
#include "DefaultPlugins.h"

#include "daw/model/Identifiers.h"

#include <cmath>

namespace daw
{

static const juce::Identifier volumeID ("volume"), panID ("pan"), showMidiID ("showMidi");

//==============================================================================
float volumeFaderPositionToDB (float position) noexcept
{
    // Written as a negated test so that NaN also ends up as silence.
    if (! (position > 0.0f))
        return -100.0f;
    // The logarithm is natural: 0.5 gives 20 * -0.693 + 6 = -7.86 dB. Positions under about 0.005
    // fall below the floor and read as -100 dB.
    return juce::jmax (-100.0f, 20.0f * std::log (position) + 6.0f);
}

float decibelsToVolumeFaderPosition (float dB) noexcept
{
    // The floor maps to exactly 0, where the formula alone would give exp(-5.3), about 0.005.
    // Levels over +6 dB stop at position 1; -6 dB gives exp(-0.6) = 0.549.
    if (! (dB > -100.0f))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, std::exp ((dB - 6.0f) / 20.0f));
}

float volumeFaderPositionToGain (float position) noexcept
{
    return position > 0.0f ? juce::Decibels::decibelsToGain (volumeFaderPositionToDB (position), -100.0f) : 0.0f;
}

float dbStringToDb (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    // Has to come before the filtering below, which would reduce "-inf" to "-" and so read it as 0
    // dB.
    if (t.startsWith ("-inf"))
        return -100.0f;
    return t.retainCharacters ("0123456789.-+e").getFloatValue();
}

void getPanGains (float pan, float& left, float& right) noexcept
{
    pan = juce::jlimit (-1.0f, 1.0f, pan);
    // Only the side opposite to the movement changes: pan 0.5 gives left 0.5 and right 1, pan
    // -0.25 gives left 1 and right 0.75.
    left = pan > 0.0f ? 1.0f - pan : 1.0f;
    right = pan < 0.0f ? 1.0f + pan : 1.0f;
}

bool isDefaultTrackPlugin (const Plugin& p)
{
    // The casts match by type, so classes derived from these three count as well.
    return dynamic_cast<const VolumeAndPanPlugin*> (&p) != nullptr || dynamic_cast<const VCAPlugin*> (&p) != nullptr
           || dynamic_cast<const LevelMeterPlugin*> (&p) != nullptr;
}

static juce::String dbText (float dB)
{
    return dB <= -100.0f ? juce::String ("-inf dB") : juce::String (dB, 1) + " dB";
}

//==============================================================================
VolumeAndPanPlugin::VolumeAndPanPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    auto* um = getUndoManager();
    // The cached values are bound to the state first, because attaching a parameter below ties it
    // to the value held there. A tree without these properties starts at 0 dB and centre.
    volume.referTo (state, volumeID, um, unityFaderPosition);
    pan.referTo (state, panID, um, 0.0f);

    volParam = addParam ("volume", "Volume", { 0.0f, 1.0f });
    volParam->setDefaultValue (unityFaderPosition);
    volParam->valueToStringFunction = [] (float v) { return dbText (volumeFaderPositionToDB (v)); };
    volParam->stringToValueFunction = [] (const juce::String& s) { return decibelsToVolumeFaderPosition (dbStringToDb (s)); };
    volParam->attachToCurrentValue (volume);

    panParam = addParam ("pan", "Pan", { -1.0f, 1.0f });
    panParam->setDefaultValue (0.0f);
    panParam->attachToCurrentValue (pan);
}

VolumeAndPanPlugin::~VolumeAndPanPlugin()
{
    // Listeners hear of the deletion while the members still exist. The parameters are reference
    // counted and may outlive this object, so they must let go of the cached values before those
    // are destroyed.
    notifyListenersOfDeletion();
    volParam->detachFromCurrentValue();
    panParam->detachFromCurrentValue();
}

juce::ValueTree VolumeAndPanPlugin::create()
{
    return juce::ValueTree (IDs::PLUGIN, { { IDs::type, xmlTypeName } });
}

void VolumeAndPanPlugin::initialise (const PluginInitialisationInfo& info)
{
    float l, r;
    getPanGains (panParam->getCurrentValue(), l, r);
    const float g = volumeFaderPositionToGain (volParam->getCurrentValue());
    // Current and target values are set together, so the first block starts at the stored level
    // instead of fading to it. Later moves take 20 ms, which is 882 samples at 44100 Hz.
    for (auto* sv : { &leftGain, &rightGain, &monoGain })
        sv->reset (info.sampleRate, 0.02);
    leftGain.setCurrentAndTargetValue (g * l);
    rightGain.setCurrentAndTargetValue (g * r);
    monoGain.setCurrentAndTargetValue (g);
}

void VolumeAndPanPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;

    // The gains of the fader and pan positions, worked out again only when
    // either moved.
    const float position = volParam->getCurrentValue(), panPosition = panParam->getCurrentValue();
    if (position != gainsFor.position || panPosition != gainsFor.pan)
    {
        float l, r;
        getPanGains (panPosition, l, r);
        const float g = volumeFaderPositionToGain (position);
        gainsFor = { position, panPosition, g * l, g * r, g };
    }
    leftGain.setTargetValue (gainsFor.left);
    rightGain.setTargetValue (gainsFor.right);
    monoGain.setTargetValue (gainsFor.mono);

    auto& buf = *rc.destBuffer;
    const int n = rc.bufferNumSamples, s = rc.bufferStartSample;

    // This exit has to stay ahead of the ramps: skip() moves the smoothers on, so a run of the
    // block with its audio would otherwise find part of the fade already used up.
    if (auto* later = rc.pendingGains; later != nullptr && later->audioDeferred
                                       && (later->pending || buf.getNumChannels() != 2 || leftGain.isSmoothing()
                                           || rightGain.isSmoothing() || monoGain.isSmoothing()))
    {
        // Not steady: the gains go onto the audio, which is not here yet.
        // (Steady, the ramps below change nothing, so a second run of the
        // block, should a later step need the audio, does the same.)
        later->needsAudio = true;
        return;
    }

    // Moves a smoother on by the whole block and returns the gains at its two ends. The buffer
    // gets one straight line between them, so with 882 samples of fade left in a block of 1024 the
    // line is spread over all 1024. Each smoother must pass through here once per block, even if
    // its channel is absent, to stay in time with the others.
    auto ramp = [n] (juce::LinearSmoothedValue<float>& sv) {
        const float from = sv.getCurrentValue();
        sv.skip (n);
        return std::pair<float, float> { from, sv.getCurrentValue() };
    };
    const auto lg = ramp (leftGain), rg = ramp (rightGain), mg = ramp (monoGain);

    // The record holds a single pair of gains. If one is pending already it is left alone, and
    // this plug-in's gains go onto the buffer below.
    if (auto* later = rc.pendingGains; later != nullptr && ! later->pending && buf.getNumChannels() == 2
                                       && lg.first == lg.second && rg.first == rg.second)
    {
        // Steady gains: applied with the mix into the destination, in its pass.
        later->pending = true;
        later->left = lg.first;
        later->right = rg.first;
        return;
    }
    if (buf.getNumChannels() == 1)
    {
        // Mono has no other side to pan to: only the level applies.
        buf.applyGainRamp (0, s, n, mg.first, mg.second);
        return;
    }
    // Pan concerns the first two channels; the ones after them get the level alone.
    buf.applyGainRamp (0, s, n, lg.first, lg.second);
    buf.applyGainRamp (1, s, n, rg.first, rg.second);
    for (int ch = 2; ch < buf.getNumChannels(); ++ch)
        buf.applyGainRamp (ch, s, n, mg.first, mg.second);
}

float VolumeAndPanPlugin::getVolumeDb() const { return volumeFaderPositionToDB (volParam->getCurrentValue()); }
void VolumeAndPanPlugin::setVolumeDb (float dB) { volParam->setParameter (decibelsToVolumeFaderPosition (dB), juce::sendNotification); }
float VolumeAndPanPlugin::getSliderPos() const { return volParam->getCurrentValue(); }
void VolumeAndPanPlugin::setSliderPos (float p) { volParam->setParameter (juce::jlimit (0.0f, 1.0f, p), juce::sendNotification); }
float VolumeAndPanPlugin::getPan() const { return panParam->getCurrentValue(); }

void VolumeAndPanPlugin::setPan (float p)
{
    // NaN fails the comparisons in both the centre snap and the limiting, so it would reach the
    // parameter if it were not dropped here.
    if (std::isnan (p))
        return;
    if (std::abs (p) <= 0.005f)
        p = 0.0f;
    panParam->setParameter (juce::jlimit (-1.0f, 1.0f, p), juce::sendNotification);
}

//==============================================================================
LevelMeterPlugin::LevelMeterPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    showMidiActivity.referTo (state, showMidiID, getUndoManager(), false);
}

LevelMeterPlugin::~LevelMeterPlugin()
{
    notifyListenersOfDeletion();
}

juce::ValueTree LevelMeterPlugin::create()
{
    return juce::ValueTree (IDs::PLUGIN, { { IDs::type, xmlTypeName } });
}

void LevelMeterPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;
    // Pending gains are not in the buffer yet, so measuring it plainly would show the level before
    // the fader.
    if (auto* later = rc.pendingGains; later != nullptr && later->pending && rc.destBuffer->getNumChannels() == 2)
    {
        // Peaks are found in the pass that mixes the block on, where allowed.
        if (later->mayMeasureLater && later->measurer == nullptr && measurer.getMode() == LevelMeasurer::Mode::peak)
        {
            // There is room for one measurer, and only peak mode may be put off. A second meter,
            // or one in another mode, measures at once with the gains passed alongside.
            later->measurer = &measurer;
            return;
        }
        if (later->audioDeferred)
        {
            later->needsAudio = true;
            return;
        }
        const float* chans[] { rc.destBuffer->getReadPointer (0, rc.bufferStartSample),
                               rc.destBuffer->getReadPointer (1, rc.bufferStartSample) };
        const float gains[] { later->left, later->right };
        measurer.processChannels (chans, 2, rc.bufferNumSamples, gains);
        return;
    }
    if (auto* later = rc.pendingGains; later != nullptr && later->audioDeferred)
    {
        // No gains are pending here, but the samples to measure are still deferred, so the meter
        // asks for them.
        later->needsAudio = true;
        return;
    }
    measurer.processBuffer (*rc.destBuffer, rc.bufferStartSample, rc.bufferNumSamples);
}

//==============================================================================
VCAPlugin::VCAPlugin (const PluginCreationInfo& info) : Plugin (info)
{
    volume.referTo (state, volumeID, getUndoManager(), unityFaderPosition);
    volParam = addParam ("vca", "VCA", { 0.0f, 1.0f });
    volParam->setDefaultValue (unityFaderPosition);
    volParam->valueToStringFunction = [] (float v) { return dbText (volumeFaderPositionToDB (v)); };
    volParam->attachToCurrentValue (volume);
}

VCAPlugin::~VCAPlugin()
{
    notifyListenersOfDeletion();
    volParam->detachFromCurrentValue();
}

juce::ValueTree VCAPlugin::create()
{
    return juce::ValueTree (IDs::PLUGIN, { { IDs::type, xmlTypeName } });
}

void VCAPlugin::initialise (const PluginInitialisationInfo& info)
{
    gain.reset (info.sampleRate, 0.02);
    // Starts on the fader's gain, so playback does not open with a fade.
    gain.setCurrentAndTargetValue (volumeFaderPositionToGain (volParam->getCurrentValue()));
}

void VCAPlugin::applyToBuffer (const PluginRenderContext& rc)
{
    if (rc.destBuffer == nullptr || rc.bufferNumSamples <= 0)
        return;
    gain.setTargetValue (volumeFaderPositionToGain (volParam->getCurrentValue()));
    // The smoother moves on once per block, outside the channel loop, so that all channels get the
    // same ramp.
    const float from = gain.getCurrentValue();
    gain.skip (rc.bufferNumSamples);
    const float to = gain.getCurrentValue();
    for (int ch = 0; ch < rc.destBuffer->getNumChannels(); ++ch)
        rc.destBuffer->applyGainRamp (ch, rc.bufferStartSample, rc.bufferNumSamples, from, to);
}

float VCAPlugin::getVolumeDb() const { return volumeFaderPositionToDB (volParam->getCurrentValue()); }
void VCAPlugin::setVolumeDb (float dB) { volParam->setParameter (decibelsToVolumeFaderPosition (dB), juce::sendNotification); }

} // namespace daw
