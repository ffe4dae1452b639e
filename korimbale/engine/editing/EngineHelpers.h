#pragma once
// Track helpers shared by track creation, clip pasting and the stem operations.
#include "daw/model/AudioFile.h"
#include "daw/model/Edit.h"
#include "daw/plugins/Plugin.h"

namespace EngineHelpers
{
/** The audio track at this index among the Edit's audio tracks, appending
    audio tracks until there is one; null for a negative index. */
daw::AudioTrack* getOrInsertAudioTrackAt (daw::Edit&, int index);

/** Removes every clip of the track. */
void removeAllClips (daw::AudioTrack&);

/** A wave clip of the whole file at start, named after the file. */
daw::WaveAudioClip::Ptr insertWholeFile (daw::AudioTrack&, const daw::AudioFile&, daw::TimePosition start);

/** What every stem clip plays with: following the tempo and pitch, melodic
    stretching, no proxy, synced to bars and beats. */
void applyStemClipSettings (daw::AudioClipBase&);

/** Replaces the clips of audio track trackIndex with the file at start, at
    its own length. Null, with the track left as it was, when the file can't
    be read. */
daw::WaveAudioClip::Ptr loadUnloopedStemToExistingAudioTrack (daw::Edit&, const juce::File&, int trackIndex,
                                                              daw::TimePosition start);

/** Replaces the clips of audio track trackIndex with the file looped over
    the transport's loop length from start. Null, with the track left as it
    was, when the file can't be read. count, bpm and nudgePosition are kept
    for callers and change nothing. */
daw::WaveAudioClip::Ptr loadLoopedClipToExistingAudioTrack (daw::Edit&, const juce::File&, int count, int trackIndex,
                                                            float bpm, int nudgePosition, daw::TimePosition start);

/** The plug-in's first automatable parameter of exactly this name, or null. */
daw::AutomatableParameter* getAutomatableParameterFromName (daw::Plugin*, const char* name);

/** Writes a setting of a built-in effect that is no automatable parameter:
    the first plug-in whose short name is effectName, if it is the chorus,
    phaser, delay or high/low-pass and has such a setting. Not undoable. */
void handleSetCachedParameterValue (juce::Array<daw::Plugin*> plugins, float value, const char* effectName,
                                    const char* parameterName);
/** Reads such a setting; 0 when nothing matches. */
float handleGetCachedParameterValue (juce::Array<daw::Plugin*> plugins, const char* effectName, const char* parameterName);
} // namespace EngineHelpers
