/*
 * Takes the engine's place as the template argument of BasicEngineBindings, so the bridge's calls
 * are matched to its members at compile time. Most operations are generated from one macro list
 * and share a path: EngineArgument turns the arguments into texts, an EngineCall is appended to
 * calls, and the result is looked up in answers by operation name. The callback setters, renderMix
 * and createPluginUI are written out because they keep or make objects, and the test fires the
 * kept callables itself. Answers and editorSize must be set before the bridge call that needs
 * them.
 */
#pragma once
// An engine double for the bridge's tests: it has every engine operation the
// bridge forwards to, with the engine's own parameter types (those the
// plug-in hosting and analysis parts of the engine bring too), records each
// call with its arguments as texts, and answers what the test scripted.
// Through it a test sees exactly what reaches the engine.
#include "ZorviEngine.h"
#include "testing/FakeZorviEngineBindings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvi::bridge::test
{
// One entry of the call log. note() fills it by position with braces, so the name has to stay the
// first field and the arguments the second.
struct EngineCall
{
    std::string name;
    // The arguments in call order, already turned into texts. Nothing here points into the
    // caller's memory, so an entry stays readable after the strings passed to the engine have
    // gone.
    std::vector<std::string> args;

    // Joins the entry into one line for comparison: the name seek with the argument 1.5 gives
    // "seek(1.5)", and a call without arguments gives "play()". Arguments are not quoted or
    // escaped, so one text "a, b" reads the same as two texts "a" and "b"; compare args itself
    // where that difference matters.
    std::string text() const
    {
        std::string s = name + "(";
        // The separator goes in front of each argument but the first, so none is left dangling
        // before the closing bracket.
        for (size_t i = 0; i < args.size(); ++i)
            s += (i > 0 ? ", " : "") + args[i];
        return s + ")";
    }
};

/** How the double writes an argument: a null text "<null>", a text as it
    is, numbers in their shortest form, vectors "[a, b]", an empty optional
    "<none>", a callable "<callable>". */
struct EngineArgument
{
    // A std::string must not be built from a null pointer, so null is caught first. The mark also
    // keeps null apart from an empty text: a last argument of null ends the line with ", <null>)",
    // an empty one with ", )".
    static std::string of (const char* p) { return p != nullptr ? std::string (p) : std::string ("<null>"); }
    static std::string of (const std::string& s) { return s; }
    // Without this overload a bool would be promoted to int and be logged as 1 or 0.
    static std::string of (bool b) { return b ? "true" : "false"; }
    // The only overload for whole numbers besides bool. A wider type such as long long would
    // convert equally well to int, bool, float or double, and the call would not compile, so an
    // operation with such a parameter needs an overload of its own.
    static std::string of (int i) { return std::to_string (i); }
    // Kept apart from double so that the value is not widened before it is written: 0.1f as a
    // double is about 0.10000000149, which would not give the short text a test expects for a
    // float.
    static std::string of (float f) { return testing::ArgumentText::number (f); }
    static std::string of (double d) { return testing::ArgumentText::number (d); }
    // A filled optional is written as its bare value, so an optional holding 3 reads "3", just
    // like a plain int. The inner call picks the overload for the held type.
    template <typename T>
    static std::string of (const std::optional<T>& o)
    {
        return o ? of (*o) : std::string ("<none>");
    }
    // Each element goes through the overloads again, so a vector of texts "a" and "b" gives "[a,
    // b]" and an empty vector gives "[]". The commas inside the brackets look like those between
    // arguments in EngineCall::text().
    template <typename T>
    static std::string of (const std::vector<T>& v)
    {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i)
            s += (i > 0 ? ", " : "") + of (v[i]);
        return s + "]";
    }
    // Matches std::function of whatever signature; the parameter is left unnamed because its
    // content is not looked at. An empty function is therefore logged as "<callable>" too, and
    // only the slot it was stored in tells whether a callable was really handed over.
    template <typename Signature>
    static std::string of (const std::function<Signature>&)
    {
        return "<callable>";
    }
};

// clang-format off
// X (Result, name, (parameters), (arguments))
#define ZORVI_RECORDING_ENGINE_MEMBERS(X) \
    X (void, play, (), ()) \
    X (void, pause, (), ()) \
    X (void, stop, (), ()) \
    X (void, record, (), ()) \
    X (bool, startRecordingInFolder, (const char* folder), (folder)) \
    X (std::string, getLastRecordingTakes, (), ()) \
    X (std::string, getRecordingPeaks, (const char* trackId, int fromIndex), (trackId, fromIndex)) \
    X (std::string, convertAudioFileToWav, (const char* source, const char* destination), (source, destination)) \
    X (std::string, trimAudioFileToWav, (const char* source, const char* destination, double seconds), (source, destination, seconds)) \
    X (std::string, getAudioFileInfo, (const char* file), (file)) \
    X (bool, readWaveformAhead, (const char* file), (file)) \
    X (bool, isPlaying, (), ()) \
    X (float, currentTime, (), ()) \
    X (std::string, currentBarsBeats, (), ()) \
    X (float, progress, (), ()) \
    X (bool, isCountInEnabled, (), ()) \
    X (int, getCountInNumBeats, (), ()) \
    X (std::string, getCountInModes, (), ()) \
    X (void, setCountInMode, (int mode), (mode)) \
    X (void, setPlaybackStartMarker, (float seconds), (seconds)) \
    X (float, getPlaybackStartMarker, (), ()) \
    X (std::string, getLoopMarkerPositions, (), ()) \
    X (bool, setLoopMarkerStartPosition, (int bars, int beats), (bars, beats)) \
    X (bool, setLoopMarkerEndPosition, (int bars, int beats), (bars, beats)) \
    X (void, toggleLooping, (), ()) \
    X (bool, isLoopingEnabled, (), ()) \
    X (void, enableClickTrack, (bool enable), (enable)) \
    X (bool, isEnabledClickTrack, (), ()) \
    X (void, enterBackgroundMode, (), ()) \
    X (void, exitBackgroundMode, (), ()) \
    X (void, setCurentTimelineValue, (float beats), (beats)) \
    X (float, getCurentTimelineValue, (), ()) \
    X (float, getBpm, (), ()) \
    X (void, setBpm, (float bpm), (bpm)) \
    X (void, setBpmOriginal, (), ()) \
    X (void, insertBpm, (float bpm, float beats), (bpm, beats)) \
    X (float, getBpmIn, (float beats), (beats)) \
    X (std::string, getBpmCurve, (), ()) \
    X (std::string, getTimeSignature, (), ()) \
    X (bool, setTimeSignature, (int numerator, int denominator), (numerator, denominator)) \
    X (void, setPlaybackRate, (float rate), (rate)) \
    X (float, getPlaybackRate, (), ()) \
    X (float, getTotalPlaybackRate, (), ()) \
    X (float, duration, (), ()) \
    X (void, seek, (float seconds), (seconds)) \
    /* mixer and meters */ \
    X (void, muteTrack, (const char* trackId, bool isMuted), (trackId, isMuted)) \
    X (bool, isMuted, (const char* trackId), (trackId)) \
    X (void, soloTrack, (const char* trackId, bool isSoloed), (trackId, isSoloed)) \
    X (bool, isSoloed, (const char* trackId), (trackId)) \
    X (float, getVolume, (const char* trackId), (trackId)) \
    X (void, setVolume, (const char* trackId, float volume), (trackId, volume)) \
    X (float, getPan, (const char* trackId), (trackId)) \
    X (void, setPan, (const char* trackId, float pan), (trackId, pan)) \
    X (void, setTrackName, (const char* trackId, const char* name), (trackId, name)) \
    X (const char*, getTrackName, (const char* trackId), (trackId)) \
    X (void, setTrackColor, (const char* trackId, int color), (trackId, color)) \
    X (int, getTrackColor, (const char* trackId), (trackId)) \
    X (int, getTrackHeight, (const char* trackId), (trackId)) \
    X (void, setTrackHeight, (const char* trackId, int height), (trackId, height)) \
    X (void, assignColorsToAllTracks, (), ()) \
    X (float, getMasterVolume, (), ()) \
    X (void, setMasterVolume, (float volume), (volume)) \
    X (LevelPair, getLevelMeterValue, (const char* trackId), (trackId)) \
    X (LevelPair, getMasterLevelMeterValue, (), ()) \
    X (std::vector<float>, fftDataL, (), ()) \
    X (std::vector<float>, fftDataR, (), ()) \
    /* tracks, clips and markers */ \
    X (bool, newAudioTrack, (), ()) \
    X (bool, newMidiTrack, (), ()) \
    X (bool, newAuxBus, (), ()) \
    X (void, addTracks, (std::vector<std::string> fileNames, const char* directory, float startTimeSamples, float trimLength), (fileNames, directory, startTimeSamples, trimLength)) \
    X (bool, loadAudioToTrack, (const char* trackId, const char* fileName, const char* directory, double insertTime), (trackId, fileName, directory, insertTime)) \
    X (bool, deleteTrack, (const char* trackId), (trackId)) \
    X (std::string, duplicateTrack, (const char* trackId), (trackId)) \
    X (bool, reorderTrack, (const char* trackId, int newIndex), (trackId, newIndex)) \
    X (bool, isMidiTrack, (int index), (index)) \
    X (std::string, logAllTracksWithIndexes, (), ()) \
    X (bool, splitClip, (const std::string& clipId, double time), (clipId, time)) \
    X (bool, setClipDisabled, (const std::string& clipId, bool disabled), (clipId, disabled)) \
    X (bool, setClipFadeIn, (const std::string& clipId, double seconds), (clipId, seconds)) \
    X (double, getClipOffset, (const std::string& clipId), (clipId)) \
    X (double, getClipFadeIn, (const std::string& clipId), (clipId)) \
    X (bool, setClipFadeOut, (const std::string& clipId, double seconds), (clipId, seconds)) \
    X (double, getClipFadeOut, (const std::string& clipId), (clipId)) \
    X (bool, setClipFadeInType, (const std::string& clipId, int type), (clipId, type)) \
    X (int, getClipFadeInType, (const std::string& clipId), (clipId)) \
    X (bool, setClipFadeOutType, (const std::string& clipId, int type), (clipId, type)) \
    X (int, getClipFadeOutType, (const std::string& clipId), (clipId)) \
    X (bool, resizeClip, (const std::string& clipId, double startTime, double endTime), (clipId, startTime, endTime)) \
    X (bool, moveClip, (const std::string& clipId, double startTime), (clipId, startTime)) \
    X (bool, moveClipToTrack, (const std::string& clipId, const char* trackId, double time), (clipId, trackId, time)) \
    X (bool, deleteClip, (const std::string& clipId), (clipId)) \
    X (bool, copyClip, (const std::string& clipId), (clipId)) \
    X (bool, cutClip, (const std::string& clipId), (clipId)) \
    X (bool, pasteClip, (const std::string& clipId, const char* trackId, double time), (clipId, trackId, time)) \
    X (bool, undo, (), ()) \
    X (bool, redo, (), ()) \
    X (bool, beginUndoStep, (), ()) \
    X (bool, endUndoStep, (), ()) \
    X (std::string, getMarkers, (), ()) \
    X (std::string, addMarker, (const char* name, double position, double length), (name, position, length)) \
    X (bool, removeMarker, (const char* clipId), (clipId)) \
    X (bool, editMarker, (const char* clipId, const char* name, double position, double length), (clipId, name, position, length)) \
    /* MIDI */ \
    X (std::string, getMidiDataForTrack, (const char* trackId), (trackId)) \
    X (std::optional<zorvi::MidiTrackNotes>, getMidiNotesForTrack, (const char* trackId), (trackId)) \
    X (std::string, getLiveMidiNotes, (const char* trackId), (trackId)) \
    X (bool, addMidiClipToTrack, (const char* trackId, double insertTime, const char* notesJson), (trackId, insertTime, notesJson)) \
    X (bool, addMidiNote, (const char* clipId, double startTime, double length, int pitch), (clipId, startTime, length, pitch)) \
    X (bool, deleteMidiNote, (const char* clipId, const char* noteId), (clipId, noteId)) \
    X (bool, editMidiNote, (const char* clipId, const char* noteId, double startTime, double length, int pitch, int velocity), (clipId, noteId, startTime, length, pitch, velocity)) \
    X (bool, quantizeNotes, (const char* clipId, const char* noteIdsJson, const char* beatDivision, float proportion, bool quantizeNoteOffs), (clipId, noteIdsJson, beatDivision, proportion, quantizeNoteOffs)) \
    X (bool, applyMidiNoteEdits, (const char* clipId, const char* editsJson), (clipId, editsJson)) \
    X (std::string, getAvailableMidiInputDevices, (), ()) \
    X (bool, enableMidiInputDevice, (const char* deviceName, bool enabled), (deviceName, enabled)) \
    X (bool, isMidiInputDeviceEnabled, (const char* deviceName), (deviceName)) \
    X (bool, setupMidiRecording, (const char* trackId, const char* deviceName), (trackId, deviceName)) \
    X (bool, setupVirtualMidiRecording, (const char* trackId), (trackId)) \
    X (bool, armTrack, (const char* trackId), (trackId)) \
    X (bool, isArmed, (const char* trackId), (trackId)) \
    X (bool, startMidiRecording, (const char* trackId), (trackId)) \
    X (bool, stopMidiRecording, (const char* trackId), (trackId)) \
    X (bool, isMidiRecording, (const char* trackId), (trackId)) \
    X (bool, sendMidiNoteOn, (const char* trackId, int channel, int noteNumber, float velocity), (trackId, channel, noteNumber, velocity)) \
    X (bool, sendMidiNoteOff, (const char* trackId, int channel, int noteNumber), (trackId, channel, noteNumber)) \
    X (bool, sendMidiControlChange, (const char* trackId, int channel, int controllerNumber, int value), (trackId, channel, controllerNumber, value)) \
    X (bool, sendMidiProgramChange, (const char* trackId, int channel, int programNumber), (trackId, channel, programNumber)) \
    X (bool, sendMidiPitchBend, (const char* trackId, int channel, int pitchBendValue), (trackId, channel, pitchBendValue)) \
    X (bool, triggerNotePreview, (const char* trackId, int pitch, float velocity), (trackId, pitch, velocity)) \
    X (bool, stopNotePreview, (const char* trackId), (trackId)) \
    /* sessions and documents */ \
    X (bool, newSession, (), ()) \
    X (bool, loadEdit, (const char* xml), (xml)) \
    X (std::string, getSessionLoadNotices, (), ()) \
    X (void, setEditFilePath, (const char* path), (path)) \
    X (void, saveSession, (), ()) \
    X (bool, hasSessionChanged, (), ()) \
    X (std::string, getSession, (), ()) \
    X (std::string, saveSessionToFile, (const char* name), (name)) \
    X (void, destroySession, (), ()) \
    X (std::string, getTimeline, (), ()) \
    X (std::string, getTimelineForTrack, (const char* trackId), (trackId)) \
    X (std::string, getExportRange, (), ()) \
    X (std::string, getLastRenderCutSources, (), ()) \
    X (bool, loadSession, (std::vector<std::string> audioFileNames, const char* audioDirectory, float bpm, float startSeconds), (audioFileNames, audioDirectory, bpm, startSeconds)) \
    X (bool, loadSession, (const char* editXml, std::vector<std::string> audioFileNames, std::vector<std::string> styleFileNames, std::vector<int> beatCounts, std::optional<int> nudgePosition, std::optional<float> styleBpm, std::vector<float> styleLufs, const char* audioDirectory, float bpm, std::optional<float> originalBpm, float startSeconds, float playbackRate, float originalDuration), (editXml, audioFileNames, styleFileNames, beatCounts, nudgePosition, styleBpm, styleLufs, audioDirectory, bpm, originalBpm, startSeconds, playbackRate, originalDuration)) \
    X (std::string, getSessionsOnDevice, (), ()) \
    X (std::string, getAudioFilesOnDevice, (), ()) \
    X (std::string, getExportFilesOnDevice, (), ()) \
    X (void, deleteSession, (const char* name), (name)) \
    X (void, deleteExportFile, (const char* name), (name)) \
    X (std::string, getSimpleMixState, (), ()) \
    X (std::string, saveJson, (bool simple), (simple)) \
    X (bool, updateFromJson, (std::string json, bool saveState), (json, saveState)) \
    /* devices, routing, buses */ \
    X (std::string, getAvailableAudioInputDevices, (), ()) \
    X (std::string, getAvailableAudioOutputDevices, (), ()) \
    X (std::string, getAudioInputDevice, (), ()) \
    X (std::string, getAudioOutputDevice, (), ()) \
    X (bool, setAudioInputDevice, (const char* deviceName), (deviceName)) \
    X (bool, setAudioOutputDevice, (const char* deviceName), (deviceName)) \
    X (int, getSampleRate, (), ()) \
    X (bool, setSampleRate, (int sampleRate), (sampleRate)) \
    X (std::string, getAvailableSampleRates, (), ()) \
    X (int, getBufferSize, (), ()) \
    X (bool, setBufferSize, (int bufferSize), (bufferSize)) \
    X (std::string, getAvailableBufferSizes, (), ()) \
    X (bool, isAudioInputStereoPair, (const char* deviceId), (deviceId)) \
    X (bool, setAudioInputStereoPair, (const char* deviceId, bool stereo), (deviceId, stereo)) \
    X (bool, isAudioOutputStereoPair, (const char* deviceId), (deviceId)) \
    X (bool, setAudioOutputStereoPair, (const char* deviceId, bool stereo), (deviceId, stereo)) \
    X (bool, setAudioInputChannelStereoPair, (const char* deviceId, int channelIndex, bool stereo), (deviceId, channelIndex, stereo)) \
    X (bool, setAudioOutputChannelStereoPair, (const char* deviceId, int channelIndex, bool stereo), (deviceId, channelIndex, stereo)) \
    X (std::string, getAvailableInputs, (), ()) \
    X (std::string, getAvailableOutputs, (), ()) \
    X (std::string, getInputForTrack, (const char* trackId), (trackId)) \
    X (void, setInputForTrack, (const char* trackId, const char* input), (trackId, input)) \
    X (std::string, getOutputForTrack, (const char* trackId), (trackId)) \
    X (void, setOutputForTrack, (const char* trackId, const char* output), (trackId, output)) \
    X (std::string, getAvailableInputsForTrack, (const char* trackId), (trackId)) \
    X (std::string, getAvailableOutputsForTrack, (const char* trackId), (trackId)) \
    X (std::string, getBusList, (), ()) \
    X (std::string, getAvailableBusses, (), ()) \
    X (std::string, createBus, (const char* busName), (busName)) \
    X (bool, deleteBus, (const char* busName), (busName)) \
    X (bool, setTrackOutputToBus, (const char* trackId, const char* busName), (trackId, busName)) \
    X (bool, setTrackInputFromBus, (const char* trackId, const char* busName), (trackId, busName)) \
    X (std::string, getTrackOutputBus, (const char* trackId), (trackId)) \
    X (std::string, getTrackInputBus, (const char* trackId), (trackId)) \
    X (std::string, createAuxTrack, (const char* name), (name)) \
    X (std::string, deleteAuxTrack, (const char* auxTrackId), (auxTrackId)) \
    X (std::string, getAvailableAuxTracks, (), ()) \
    /* plug-ins */ \
    X (std::string, getAvailablePlugins, (), ()) \
    X (std::string, pluginsForTrack, (const char* trackId), (trackId)) \
    X (std::string, pluginsForMaster, (), ()) \
    X (std::string, getPluginParameters, (const char* pluginName), (pluginName)) \
    X (std::string, getPluginParameters, (const char* trackId, const std::string& pluginId), (trackId, pluginId)) \
    X (std::string, getPluginStateInformation, (const char* trackId, const std::string& pluginId), (trackId, pluginId)) \
    X (std::string, getPluginPresets, (const char* pluginName), (pluginName)) \
    X (bool, setPluginPreset, (const char* trackId, const char* pluginId, int presetIndex), (trackId, pluginId, presetIndex)) \
    X (bool, addPluginToTrack, (const char* trackId, const std::string& pluginName), (trackId, pluginName)) \
    X (bool, addPluginToTrack, (const char* trackId, const std::string& pluginName, const std::string& parametersJson), (trackId, pluginName, parametersJson)) \
    X (bool, updatePluginParameters, (const char* trackId, const std::string& pluginId, const std::string& parametersJson), (trackId, pluginId, parametersJson)) \
    X (bool, removePluginFromTrack, (const char* trackId, const std::string& pluginId), (trackId, pluginId)) \
    X (bool, movePlugin, (const char* trackId, const std::string& pluginId, int newIndex), (trackId, pluginId, newIndex)) \
    X (bool, bypassPlugin, (const char* trackId, const std::string& pluginId), (trackId, pluginId)) \
    X (bool, enablePlugin, (const char* trackId, const std::string& pluginId), (trackId, pluginId)) \
    X (bool, isBypassed, (const char* trackId, const std::string& pluginId), (trackId, pluginId)) \
    X (void, showPluginUI, (const char* trackId, const char* pluginName), (trackId, pluginName)) \
    X (void, hidePluginUI, (const char* trackId, const char* pluginName), (trackId, pluginName)) \
    X (bool, isPluginUIVisible, (const char* trackId, const char* pluginName), (trackId, pluginName)) \
    X (void, showPluginUIById, (const char* trackId, const char* pluginId), (trackId, pluginId)) \
    X (void, hidePluginUIById, (const char* trackId, const char* pluginId), (trackId, pluginId)) \
    X (void, closeAllPluginWindows, (), ()) \
    X (void, showEmbeddedPluginUI, (const char* trackId, const char* pluginName), (trackId, pluginName)) \
    /* automation */ \
    X (std::string, getAutomationCurveData, (const char* trackId, const char* parameterName, const char* pluginName), (trackId, parameterName, pluginName)) \
    X (bool, addAutomatablePoint, (float time, float value, const char* trackId, const char* parameterName, const char* pluginName), (time, value, trackId, parameterName, pluginName)) \
    X (bool, addAutomatablePointCurrent, (float value, const char* trackId, const char* parameterName, const char* pluginName), (value, trackId, parameterName, pluginName)) \
    X (bool, removeAutomatablePoint, (int index, const char* trackId, const char* parameterName, const char* pluginName), (index, trackId, parameterName, pluginName)) \
    X (bool, setAutomatablePointValue, (int index, float time, float value, const char* trackId, const char* parameterName, const char* pluginName), (index, time, value, trackId, parameterName, pluginName)) \
    X (float, getAutomatablePointValue, (int index, const char* trackId, const char* parameterName, const char* pluginName), (index, trackId, parameterName, pluginName)) \
    X (bool, setAutomatablePointOffset, (int index, float beats, const char* trackId, const char* parameterName, const char* pluginName), (index, beats, trackId, parameterName, pluginName)) \
    X (float, getAutomatablePointOffset, (int index, const char* trackId, const char* parameterName, const char* pluginName), (index, trackId, parameterName, pluginName)) \
    X (int, getAutomatablePointCount, (const char* trackId, const char* parameterName, const char* pluginName), (trackId, parameterName, pluginName)) \
    X (bool, clearAutomatablePoints, (const char* trackId, const char* parameterName, const char* pluginName), (trackId, parameterName, pluginName)) \
    X (bool, setAutomatableParameterValue, (float value, const char* trackId, const char* parameterName, const char* pluginName), (value, trackId, parameterName, pluginName)) \
    X (float, getAutomatableParameterValue, (const char* trackId, const char* parameterName, const char* pluginName), (trackId, parameterName, pluginName)) \
    X (void, clearAutomationDataForParameter, (const char* parameterName, const char* pluginName, int index), (parameterName, pluginName, index)) \
    X (std::string, getAutomatableParameters, (bool enabledOnly), (enabledOnly)) \
    X (void, toggleWriteAutomationMode, (), ()) \
    X (bool, isWritingAutomation, (), ()) \
    X (bool, isReadingAutomation, (), ()) \
    X (void, setReadingAutomation, (bool reading), (reading)) \
    /* analysis */ \
    X (std::string, detectKeyForClip, (const char* clipId), (clipId)) \
    X (std::string, detectKeyWithConfidenceForClip, (const char* clipId), (clipId)) \
    X (std::string, detectLoudnessForClip, (const char* clipId), (clipId)) \
    X (std::string, detectChordProgressionForSong, (), ()) \
    X (std::string, analyzeSongStructureForClip, (const char* clipId), (clipId)) \
    X (std::string, analyzeSongStructure, (const char* fileName, const char* directory), (fileName, directory)) \
    X (bool, isSongStructureAnalysisAvailable, (), ()) \
    X (std::string, detectChordsForClip, (const char* clipId), (clipId)) \
    X (std::string, detectSpectralPeaksForClip, (const char* clipId), (clipId)) \
    X (std::string, detectOnsetsForClip, (const char* clipId), (clipId)) \
    X (float, detectBpmForClip, (const char* clipId), (clipId)) \
    X (float, detectBpmForFile, (const char* fileName, const char* directory), (fileName, directory)) \
    X (std::string, getClipSourceFilePath, (const char* clipId), (clipId)) \
    /* stems */ \
    X (void, loadSingleStem, (int index, const char* musicFileName, float musicBpm, std::vector<float> beatPositions), (index, musicFileName, musicBpm, beatPositions)) \
    X (void, loadSingleStemWithWarpPoints, (int index, const char* audioFileName, std::vector<float> beatPositionsOne, std::vector<float> beatPositionsTwo, std::vector<int> beatCounts, float offset, float bpm, float lufs, float targetLufs), (index, audioFileName, beatPositionsOne, beatPositionsTwo, beatCounts, offset, bpm, lufs, targetLufs)) \
    X (void, revertSingleStem, (int index, const char* musicFileName, const char* directory), (index, musicFileName, directory)) \
    X (void, nudgeStem, (int index, int beatPosition), (index, beatPosition)) \
    X (void, nudgeClip, (int index, int beatDelta), (index, beatDelta)) \
    X (int, getNudgePosition, (), ()) \
    X (void, setPitchValue, (const char* trackId, float value), (trackId, value)) \
    X (float, getPitchValue, (const char* trackId), (trackId)) \
    X (bool, removeStyleTransferEffects, (), ()) \
    X (void, enableEffect, (int stemIndex, const char* effectName), (stemIndex, effectName)) \
    X (void, disableEffect, (int stemIndex, const char* effectName), (stemIndex, effectName)) \
    X (bool, isEnabledEffect, (int stemIndex, const char* effectName), (stemIndex, effectName)) \
    X (std::string, getAutomatableParametersForEffect, (const char* effectName), (effectName)) \
    X (float, getAutomatableParameterValue, (int stemIndex, const char* effectName, const char* parameterName), (stemIndex, effectName, parameterName)) \
    X (void, setAutomatableParameterValue, (int stemIndex, float value, const char* effectName, const char* parameterName), (stemIndex, value, effectName, parameterName)) \
    X (float, getCachedParameterValue, (int stemIndex, const char* effectName, const char* parameterName), (stemIndex, effectName, parameterName)) \
    X (void, setCachedParameterValue, (int stemIndex, float value, const char* effectName, const char* parameterName), (stemIndex, value, effectName, parameterName)) \
    X (void, enableFilter, (int stemIndex, const char* name, const char* data), (stemIndex, name, data)) \
    X (void, disableFilter, (int stemIndex, const char* name), (stemIndex, name)) \
    X (void, removeFilter, (int stemIndex, const char* name), (stemIndex, name)) \
    X (bool, isEnabledFilter, (int stemIndex, const char* name), (stemIndex, name)) \
    X (float, getFilterMix, (int stemIndex, const char* name), (stemIndex, name)) \
    X (void, setFilterMix, (int stemIndex, const char* name, float value), (stemIndex, name, value)) \
    X (void, enableFilter, (const char* path, const char* data), (path, data)) \
    X (void, disableFilter, (const char* path), (path)) \
    X (bool, isEnabledFilter, (const char* path), (path)) \
    X (void, setFilterMix, (float value, const char* path), (value, path))
// clang-format on

class RecordingEngine
{
private:
    // The component handed out by createPluginUI(). It counts itself for as long as it lives,
    // which lets a test see through editorsAlive whether the bridge has destroyed an editor or
    // still holds it.
    struct Editor : juce::Component
    {
        // The counter must not be null. The body goes through count, because c has been moved from
        // by then.
        explicit Editor (std::shared_ptr<int> c) : count (std::move (c)) { ++*count; }
        // Runs also when the editor is deleted through a juce::Component pointer, since that class
        // has a virtual destructor. This is what brings the count down when the unique_ptr from
        // createPluginUI() lets go.
        ~Editor() override { --*count; }
        // Shared with the engine double, not borrowed from it, so an editor that outlives the
        // double still has a counter to decrement.
        std::shared_ptr<int> count;
    };

    // Appends one entry to the log. The arguments are turned into texts here, at the moment of the
    // call, so what the caller does with its buffers later does not change the record. The pack is
    // expanded inside braces, which keeps the order of the arguments.
    template <typename... Args>
    void note (const char* name, const Args&... args)
    {
        calls.push_back ({ name, { EngineArgument::of (args)... } });
    }

    // Builds the body shared by the generated operations: a lambda that logs the call and then
    // answers it. Result is named by the macro and cannot be deduced from the arguments. The
    // lambda keeps this and the name as bare pointers, which is enough because it is called in the
    // same expression that makes it and the name is a string literal.
    template <typename Result>
    auto recorded (const char* name)
    {
        return [this, name] (const auto&... args) -> Result {
            // Logged before an answer is looked for, so the call is in the log even if the
            // scripted function throws, and that function can already find its own call as the
            // last entry.
            note (name, args...);
            // A void operation ends with the log entry. Answers are not consulted for it, so a
            // function scripted under its name does not run.
            if constexpr (! std::is_void_v<Result>)
            {
                // The key is the operation's name alone, so overloads share one answer. Both forms
                // of getPluginParameters, by plug-in name and by track and id, get the same text;
                // a scripted function can tell them apart only by looking at the last entry in
                // calls.
                auto it = answers.find (name);
                // Unscripted operations answer a value-initialised result: false, 0, an empty
                // text, an empty optional, or a null pointer for getTrackName. A test that needs a
                // bool operation to succeed therefore has to script true.
                if (it == answers.end())
                    return Result {};
                // The pointer form of any_cast gives null when the types differ, so this asks
                // whether a function was scripted without throwing. The stored type has to be
                // std::function<Result()> itself; a bare lambda put into answers keeps its own
                // closure type and is not recognised here. The function runs in place inside the
                // map, so it must not replace or erase its own entry while it runs.
                if (auto* fn = std::any_cast<std::function<Result()>> (&it->second))
                    return (*fn)();
                // The type must match exactly, as std::any does no conversions: a float operation
                // needs 0.5f, since 0.5 is a double, and a std::string operation needs a
                // std::string, not a literal. Anything else throws std::bad_any_cast. The value is
                // copied out, so the same answer serves repeated calls.
                return std::any_cast<Result> (it->second);
            }
        };
    }

public:
    using LevelPair = std::pair<float, float>;

    // One value for the whole test program, not one per double, and it can be written to; a test
    // that changes it should put it back for the tests that follow. It has 14 characters, the
    // length the lifetime tests expect of the real engine's version. Being inline, it can be
    // defined in a header that several sources include.
    inline static std::string buildVersion = "0123-4567-89ab";
    // A fixed text, so a test can compare it exactly. Neither this nor buildVersion leaves an
    // entry in calls.
    static std::string buildTS() { return "2024-01-02T03:04:05Z"; }

    // Entries in the order the calls arrived, from the generated operations and the handwritten
    // ones alike. The double does not clear it, so a test that is interested in one step only
    // should clear it just before that step. There is no lock around it: read it on the thread
    // that makes the calls, or after that thread has been joined.
    std::vector<EngineCall> calls;
    /** Scripted answers by operation name: a value of the operation's
        result type, or a std::function<Result()> to run at the call. */
    std::map<std::string, std::any> answers;

    // The callables the bridge handed over, as the engine keeps them.
    MasterAudioOutputCallback masterAudio;
    // Like the other single slots, this is empty until its setter is called and empty again after
    // its remove call. Calling an empty std::function throws std::bad_function_call, so a test
    // should check the slot before it fires it.
    AudioDeviceChangedCallback deviceChanged;
    // Keyed by track id, with one callback for each track. Setting a second one for the same id
    // replaces the first.
    std::map<std::string, TrackLevelMeterCallback> trackLevels;
    MasterLevelMeterCallback masterLevel;
    // The underscore keeps this apart from the operation currentTime(), because a class cannot
    // have a data member and a function of the same name. The same goes for isPlaying_ and
    // isPlaying().
    CurrentTimeCallback currentTime_;
    CurrentBarsBeatsCallback barsBeats;
    IsPlayingCallback isPlaying_;
    IsEnabledClickTrackCallback click;
    PluginProblemCallback pluginProblem;
    // Completions of the renders that were not scripted, in the order of the renderMix() calls.
    // The double does not run them: a test finishes a render by calling its entry with true or
    // false, at the moment it chooses. Entries stay in the list after that, so the index of a
    // later render does not shift.
    std::vector<std::function<void (bool)>> renderCallbacks;
    // Kept in the same way as the callbacks above, and emptied by removeSessionSoundDoor().
    zorvi::SoundDoor soundDoor;

    /** Each call as "name(arg, arg)". */
    std::vector<std::string> texts() const
    {
        // Builds a fresh list of copies, so a result taken earlier is not changed by later calls
        // and can be compared with the one taken after a step.
        std::vector<std::string> t;
        for (auto& c : calls)
            t.push_back (c.text());
        return t;
    }

    // For tests that care about which operations ran and in what order, but not about their
    // arguments. Overloads cannot be told apart in it: enableFilter by stem index and enableFilter
    // by path both give "enableFilter".
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (auto& c : calls)
            n.push_back (c.name);
        return n;
    }

// Turns one entry of the list into a member function. The last two parts of an entry carry their
// own brackets, so params becomes the parameter list and args becomes the call of the lambda from
// recorded(). The entry for getVolume becomes: float getVolume (const char* trackId) { return
// recorded<float> ("getVolume") (trackId); }. For a void operation the return statement hands on a
// void expression, which the language allows.
#define ZORVI_RECORDING_MEMBER(Result, name, params, args) \
    Result name params                                     \
    {                                                      \
        return recorded<Result> (#name) args;              \
    }
    // Has to stay below the LevelPair alias, since the return types in the list use that name and
    // are looked up at this point in the class. To add an operation, add an entry to the list;
    // args must name the parameters in their order, or the log will show them swapped.
    ZORVI_RECORDING_ENGINE_MEMBERS (ZORVI_RECORDING_MEMBER)
#undef ZORVI_RECORDING_MEMBER

    // Callback slots.
    void setMasterAudioOutputCallback (MasterAudioOutputCallback cb)
    {
        // The callback setters follow one pattern: log the call, then move the callable into its
        // slot. The parameter is taken by value, so the double owns what it keeps. A second call
        // replaces the first callable without a remove call in between, and the log then shows two
        // set entries.
        note ("setMasterAudioOutputCallback", cb);
        masterAudio = std::move (cb);
    }
    void removeMasterAudioOutputCallback()
    {
        note ("removeMasterAudioOutputCallback");
        // Assigning nullptr destroys the stored callable together with what it captured, so an
        // object it kept alive through a shared_ptr is let go here. The call is logged whether or
        // not a callback was set, which lets a test see a needless removal as well.
        masterAudio = nullptr;
    }
    void setAudioDeviceChangedCallback (AudioDeviceChangedCallback cb)
    {
        note ("setAudioDeviceChangedCallback", cb);
        deviceChanged = std::move (cb);
    }
    void removeAudioDeviceChangedCallback()
    {
        note ("removeAudioDeviceChangedCallback");
        deviceChanged = nullptr;
    }
    void setTrackLevelMeterCallback (const std::string& id, TrackLevelMeterCallback cb)
    {
        // Logs the id and the callback, so for a track t1 the entry reads
        // "setTrackLevelMeterCallback(t1, <callable>)".
        note ("setTrackLevelMeterCallback", id, cb);
        // The index operator makes the entry if the id is new. The double does not check that such
        // a track exists.
        trackLevels[id] = std::move (cb);
    }
    // The comma operator runs the log entry first and the erase second. The id comes in by
    // reference and might be the key stored in the map, so it has to be read before its entry
    // goes. Erasing an id that is not there changes nothing but is still logged.
    void removeTrackLevelMeterCallback (const std::string& id) { note ("removeTrackLevelMeterCallback", id), trackLevels.erase (id); }
    // Leaves a single entry in the log however many tracks had a callback, so it can be told from
    // a series of removals by id.
    void removeAllTrackLevelMeterCallbacks() { note ("removeAllTrackLevelMeterCallbacks"), trackLevels.clear(); }
    void setMasterLevelMeterCallback (MasterLevelMeterCallback cb)
    {
        note ("setMasterLevelMeterCallback", cb);
        masterLevel = std::move (cb);
    }
    void removeMasterLevelMeterCallback()
    {
        note ("removeMasterLevelMeterCallback");
        // Empties only the master's slot; the callbacks in trackLevels stay as they are.
        masterLevel = nullptr;
    }
    void setCurrentTimeCallback (CurrentTimeCallback cb)
    {
        note ("setCurrentTimeCallback", cb);
        currentTime_ = std::move (cb);
    }
    void removeCurrentTimeCallback()
    {
        note ("removeCurrentTimeCallback");
        // Stops the pushed time only. The operation currentTime() still answers from the script.
        currentTime_ = nullptr;
    }
    void setCurrentBarsBeatsCallback (CurrentBarsBeatsCallback cb)
    {
        note ("setCurrentBarsBeatsCallback", cb);
        barsBeats = std::move (cb);
    }
    void removeCurrentBarsBeatsCallback()
    {
        note ("removeCurrentBarsBeatsCallback");
        barsBeats = nullptr;
    }
    void setIsPlayingCallback (IsPlayingCallback cb)
    {
        note ("setIsPlayingCallback", cb);
        // The stored callable is separate from the scripted answer of isPlaying(): firing one does
        // not change the other, so a test that needs both to agree has to set both.
        isPlaying_ = std::move (cb);
    }
    void removeIsPlayingCallback()
    {
        note ("removeIsPlayingCallback");
        isPlaying_ = nullptr;
    }
    void setIsEnabledClickTrackCallback (IsEnabledClickTrackCallback cb)
    {
        note ("setIsEnabledClickTrackCallback", cb);
        click = std::move (cb);
    }
    void removeIsEnabledClickTrackCallback()
    {
        note ("removeIsEnabledClickTrackCallback");
        click = nullptr;
    }

    void setSessionSoundDoor (zorvi::SoundDoor door)
    {
        note ("setSessionSoundDoor", door);
        // The door is kept but not called by the double; a test calls it through soundDoor to act
        // as the engine would.
        soundDoor = std::move (door);
    }
    void removeSessionSoundDoor()
    {
        note ("removeSessionSoundDoor");
        soundDoor = nullptr;
    }
    void setPluginProblemCallback (PluginProblemCallback cb)
    {
        note ("setPluginProblemCallback", cb);
        // Kept for the test to report a plug-in problem by hand; no operation of the double fires
        // it.
        pluginProblem = std::move (cb);
    }
    void removePluginProblemCallback()
    {
        note ("removePluginProblemCallback");
        pluginProblem = nullptr;
    }

    /** Keeps the completion; "renderMix" in answers may be a
        std::function<bool (std::function<void (bool)>)> that decides. */
    bool renderMix (const char* fileName, const char* extension, const char* directory, std::function<void (bool)> callback)
    {
        // Logged on both paths below, with the completion as "<callable>", before the callback is
        // moved away.
        note ("renderMix", fileName, extension, directory, callback);
        // The generated path does not fit here, because the script has to receive the completion.
        // The type must be exactly the one named in the cast: a plain bool, which would do for
        // other bool operations, throws std::bad_any_cast. The completion is moved into the
        // script, which may run it at once, keep it or drop it; it is not added to
        // renderCallbacks, and the script's result becomes the answer.
        if (auto it = answers.find ("renderMix"); it != answers.end())
            return std::any_cast<std::function<bool (std::function<void (bool)>)>> (it->second) (std::move (callback));
        renderCallbacks.push_back (std::move (callback));
        // Without a script the render counts as started, though its completion has not run. The
        // test therefore sees the state between the start and the end of a render until it calls
        // the kept callback.
        return true;
    }

    /** Answers an editor component of the scripted size (see editorSize). */
    std::unique_ptr<juce::Component> createPluginUI (const char* trackId, const char* pluginName)
    {
        // Logged before the size is looked at, so a request that gets no editor is recorded too.
        note ("createPluginUI", trackId, pluginName);
        // A width of 0 or less means that there is no editor. That is the default, so a test has
        // to set editorSize first to get a component. The height is not checked: { 300, 0 } still
        // makes one.
        if (editorSize.first <= 0)
            return nullptr;
        // Making the editor raises the shared count by one. Ownership goes to the caller, and the
        // double keeps no pointer to it, so the count falls as soon as the caller destroys the
        // editor.
        auto c = std::make_unique<Editor> (editorsAlive);
        c->setSize (editorSize.first, editorSize.second);
        return c;
    }
    // Width first, then height. It is read at each createPluginUI() call, so changing it affects
    // the next editor and not those already handed out.
    std::pair<int, int> editorSize { 0, 0 };
    // The number of editors made by this double that still exist. A test can copy this pointer and
    // go on reading the count after the bridge and the double have been destroyed, for instance to
    // check that it has come back to 0.
    std::shared_ptr<int> editorsAlive = std::make_shared<int> (0);
};
} // namespace zorvi::bridge::test
