/*
 * Loads audio files as clips onto tracks of an edit, and reads or writes plugin settings that are
 * looked up by text name. Both loaders take the same path: the file is checked, the track is found
 * or created, its old clips are removed and one new clip is inserted. The looped loader then adds
 * tempo and pitch settings and a loop. On the plugin side, the setter and getter share the same
 * two lookups, first effect by short name, then setting by name, so a name accepted by one is
 * accepted by the other. Failed lookups give null, zero or no change.
 */
#include "editing/EngineHelpers.h"
#include "daw/model/Utf8Text.h"

#include "daw/model/AudioFile.h"
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/BuiltInEffects.h"
#include "daw/playback/TransportControl.h"

#include <algorithm>
#include <cmath>

namespace EngineHelpers
{
daw::AudioTrack* getOrInsertAudioTrackAt (daw::Edit& edit, int index)
{
    if (index < 0)
        return nullptr;
    // The index counts from zero, so index 3 needs at least four tracks. The list is fetched
    // afterwards so that it includes newly made ones, and its size is still checked before
    // indexing.
    edit.ensureNumberOfAudioTracks (index + 1);
    const auto tracks = daw::getAudioTracks (edit);
    return index < tracks.size() ? tracks[index] : nullptr;
}

void removeAllClips (daw::AudioTrack& track)
{
    // Copied first: removing changes the list being walked.
    juce::ReferenceCountedArray<daw::Clip> clips;
    // The array holds a reference to each clip, which keeps it alive while it is detached from its
    // parent.
    for (auto* c : track.getClips())
        clips.add (c);
    for (int i = clips.size(); --i >= 0;)
        clips.getUnchecked (i)->removeFromParent();
}

void applyStemClipSettings (daw::AudioClipBase& clip)
{
    clip.setAutoTempo (true);
    clip.setAutoPitch (true);
    clip.setTimeStretchMode (10);
    clip.setUsesProxy (false);
    clip.setSyncType (daw::Clip::syncBarsBeats);
}

namespace
{
// The track and the file's properties, or nothing when either is missing:
// checked before any clip is removed, so a bad file leaves the stem alone.
daw::AudioTrack* targetFor (daw::Edit& edit, const juce::File& file, int trackIndex, daw::AudioFile& audio)
{
    // The caller's audio object is filled in even when null is returned, so it is meaningful only
    // alongside a non-null track.
    audio = daw::AudioFile (edit.engine, file);
    // Written as a negated comparison so that a length that is not a number is rejected along with
    // zero and negative ones. This comes before the track lookup, so a bad file adds no tracks to
    // the edit.
    if (! audio.isValid() || ! (audio.getLength() > 0.0))
        return nullptr;
    return getOrInsertAudioTrackAt (edit, trackIndex);
}
} // namespace

daw::WaveAudioClip::Ptr insertWholeFile (daw::AudioTrack& track, const daw::AudioFile& audio, daw::TimePosition start)
{
    // The clip spans the file's full length from the start position: an 8 second file placed at 2
    // seconds covers 2 to 10, with no offset into the source.
    const daw::TimeRange range (start, daw::TimeDuration::fromSeconds (audio.getLength()));
    return track.insertWaveClip (audio.getFile().getFileNameWithoutExtension(), audio.getFile(), daw::ClipPosition { range, {} }, false);
}

daw::WaveAudioClip::Ptr loadUnloopedStemToExistingAudioTrack (daw::Edit& edit, const juce::File& file, int trackIndex,
                                                              daw::TimePosition start)
{
    daw::AudioFile audio;
    auto* track = targetFor (edit, file, trackIndex, audio);
    if (track == nullptr)
        return {};
    // The old clips go before the new one is inserted, so if insertion returns null the track
    // stays empty.
    removeAllClips (*track);
    return insertWholeFile (*track, audio, start);
}

daw::WaveAudioClip::Ptr loadLoopedClipToExistingAudioTrack (daw::Edit& edit, const juce::File& file, int /*count*/, int trackIndex,
                                                            float /*bpm*/, int /*nudgePosition*/, daw::TimePosition start)
{
    daw::AudioFile audio;
    auto* track = targetFor (edit, file, trackIndex, audio);
    if (track == nullptr)
        return {};
    removeAllClips (*track);
    auto clip = insertWholeFile (*track, audio, start);
    if (clip == nullptr)
        return {};
    applyStemClipSettings (*clip);
    // Clip length follows the transport's loop range, while the loop set next covers the whole
    // file from zero, so the two lengths can differ.
    clip->setLength (daw::getTransport (edit).getLoopRange().getLength(), true);
    clip->setLoopRange (daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (audio.getLength())));
    return clip;
}

daw::AutomatableParameter* getAutomatableParameterFromName (daw::Plugin* plugin, const char* name)
{
    if (plugin == nullptr || name == nullptr)
        return nullptr;
    const auto wanted = daw::textOrEmpty (name);
    // The name must match exactly, and the first match wins. The pointer returned is the plugin's
    // own parameter.
    for (auto* param : plugin->getAutomatableParameters())
        if (param != nullptr && param->getParameterName() == wanted)
            return param;
    return nullptr;
}

namespace
{
daw::Plugin* findEffect (const juce::Array<daw::Plugin*>& plugins, const char* effectName)
{
    if (effectName == nullptr)
        return nullptr;
    const auto wanted = daw::textOrEmpty (effectName);
    // With two effects of the same short name, the earlier one in the array is always chosen.
    for (auto* p : plugins)
        if (p != nullptr && p->getShortName (1) == wanted)
            return p;
    return nullptr;
}

// Settings are written only when they change or were never stored, and never
// as undo steps.
template <typename Type>
void assign (juce::CachedValue<Type>& setting, Type value)
{
    // The default check matters when the new value equals the default: with a default of 0.5 and
    // nothing stored, setting 0.5 still writes it.
    if (setting.isUsingDefault() || setting.get() != value)
        setting.setValue (value, nullptr);
}

/** The float setting of this name on a chorus or phaser, or null. */
juce::CachedValue<float>* floatSettingOf (daw::Plugin& effect, const juce::String& name)
{
    // Names belong to one effect type, so "depth" on a chorus gives null. The pointer refers to a
    // member of the effect and must not outlive it.
    if (auto* chorus = dynamic_cast<daw::ChorusPlugin*> (&effect))
    {
        if (name == "depthMs")
            return &chorus->depthMs;
        if (name == "speedHz")
            return &chorus->speedHz;
        if (name == "width")
            return &chorus->width;
        if (name == "mixProportion")
            return &chorus->mixProportion;
    }
    if (auto* phaser = dynamic_cast<daw::PhaserPlugin*> (&effect))
    {
        if (name == "depth")
            return &phaser->depth;
        if (name == "rate")
            return &phaser->rate;
        if (name == "feedbackGain")
            return &phaser->feedbackGain;
    }
    return nullptr;
}
} // namespace

void handleSetCachedParameterValue (juce::Array<daw::Plugin*> plugins, float value, const char* effectName,
                                    const char* parameterName)
{
    auto* effect = findEffect (plugins, effectName);
    // A setting that is no number would reach the effect's processing.
    if (effect == nullptr || parameterName == nullptr || ! std::isfinite (value))
        return;
    const auto name = daw::textOrEmpty (parameterName);
    // Unknown names fall through without effect. A delay length is clamped before the cast because
    // converting a float outside the int range is undefined; the cast then drops the fraction, so
    // 250.9 becomes 250. For the filter mode, exactly 1 selects "highpass" and any other number,
    // even 0.99, selects "lowpass".
    if (auto* setting = floatSettingOf (*effect, name))
        assign (*setting, value);
    else if (auto* delay = dynamic_cast<daw::DelayPlugin*> (effect); delay != nullptr && name == "lengthMs")
        assign (delay->lengthMs, (int) std::clamp (value, -1.0e9f, 1.0e9f));
    else if (auto* filter = dynamic_cast<daw::LowPassPlugin*> (effect); filter != nullptr && name == "mode")
        assign (filter->mode, juce::String (value == 1.0f ? "highpass" : "lowpass"));
}

float handleGetCachedParameterValue (juce::Array<daw::Plugin*> plugins, const char* effectName, const char* parameterName)
{
    auto* effect = findEffect (plugins, effectName);
    // Zero also stands for an unknown effect or setting, so callers can't tell that from a stored
    // zero.
    if (effect == nullptr || parameterName == nullptr)
        return 0.0f;
    const auto name = daw::textOrEmpty (parameterName);
    if (auto* setting = floatSettingOf (*effect, name))
        return setting->get();
    if (auto* delay = dynamic_cast<daw::DelayPlugin*> (effect); delay != nullptr && name == "lengthMs")
        return (float) delay->lengthMs.get();
    // Uses the setter's numbers, 1 for high pass and 0 for low pass, so a mode written as 0.5
    // reads back as 0.
    if (auto* filter = dynamic_cast<daw::LowPassPlugin*> (effect); filter != nullptr && name == "mode")
        return filter->isLowPass() ? 0.0f : 1.0f;
    return 0.0f;
}
} // namespace EngineHelpers
