/*
 * Forwards session, document, audio device, routing, bus and aux track calls to the engine, using
 * the macros without a feature condition throughout. Texts go in through in() and documents come
 * back through text(), while integers, floats and flags pass unchanged. Where an absent name has a
 * fixed answer, the method returns it before the macro, so the engine never sees the call;
 * elsewhere the argument goes straight on. No state is held here, so what one call sets up for a
 * later one, such as a file path for saving, lives in the engine.
 */
#pragma once
// Sessions, timeline documents and the mix-state documents (the render is
// with the callbacks); audio devices, track routing, buses and aux tracks.
#include "EngineBindings.h"

namespace zorvi::bridge
{
template <typename Engine>
auto BasicEngineBindings<Engine>::newSession() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (newSession, e.newSession());
}
// Takes the XML of the document itself, not the path of a file holding it. The path is given
// separately through setEditFilePath.
template <typename Engine>
auto BasicEngineBindings<Engine>::loadEdit (Text editXml) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (loadEdit, e.loadEdit (in (editXml)));
}
// loadEdit and the session loaders answer a bare bool, which has no room for details; those have
// to be fetched with this separate call.
template <typename Engine>
auto BasicEngineBindings<Engine>::getSessionLoadNotices() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getSessionLoadNotices, text (e.getSessionLoadNotices()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setEditFilePath (Text path) noexcept -> void
{
    ZORVI_BRIDGE_DO (setEditFilePath, e.setEditFilePath (in (path)));
}
// Takes no name and answers nothing, so the caller cannot see from the call whether anything was
// written. saveSessionToFile takes a name and answers a text.
template <typename Engine>
auto BasicEngineBindings<Engine>::saveSession() noexcept -> void
{
    ZORVI_BRIDGE_DO (saveSession, e.saveSession());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::hasSessionChanged() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (hasSessionChanged, e.hasSessionChanged());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getSession() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getSession, text (e.getSession()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::saveSessionToFile (Text name) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (saveSessionToFile, text (e.saveSessionToFile (in (name))));
}
// Returns nothing, so a caller that needs to know what is left afterwards has to ask through
// another method.
template <typename Engine>
auto BasicEngineBindings<Engine>::destroySession() noexcept -> void
{
    ZORVI_BRIDGE_DO (destroySession, e.destroySession());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getExportRange() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getExportRange, text (e.getExportRange()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getLastRenderCutSources() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getLastRenderCutSources, text (e.getLastRenderCutSources()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getTimeline() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getTimeline, text (e.getTimeline()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getTimelineForTrack (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getTimelineForTrack, text (e.getTimelineForTrack (in (trackId))));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::loadSession (const Texts& audioFileNames, Text audioDirectory, float bpm, float startSeconds) noexcept -> bool
{
    // The list of file names goes to the engine as it is, while the directory passes through in().
    // The engine's loadSession also has a much longer form, used by loadSessionWithStems, and the
    // arguments decide which one is called.
    ZORVI_BRIDGE_CALL (loadSession, e.loadSession (audioFileNames, in (audioDirectory), bpm, startSeconds));
}

// The OptionalNumber parameters may be left out by the caller, while the plain floats have to be
// given. Two of them sit among similar numbers, so take care when adding a parameter: originalBpm
// stands between bpm and startSeconds.
template <typename Engine>
auto BasicEngineBindings<Engine>::loadSessionWithStems (Text session, const Texts& audioFileNames, const Texts& styleFileNames, const Numbers& beatCounts,
                                                        OptionalNumber nudgePosition, OptionalNumber styleBpm, const Numbers& styleLufs, Text audioDirectory,
                                                        float bpm, OptionalNumber originalBpm, float startSeconds, float playbackRate, float originalDuration) noexcept -> bool
{
    // The bridge's numbers are narrowed to what the engine takes: beatCounts and nudgePosition
    // become integers, styleBpm, styleLufs and originalBpm become floats. The session text comes
    // first, which is what sets this call apart from the short loadSession that starts with the
    // file names.
    ZORVI_BRIDGE_CALL (loadSessionWithStems,
                       e.loadSession (in (session), audioFileNames, styleFileNames, integers (beatCounts), optionalInteger (nudgePosition),
                                      optionalFloat (styleBpm), floats (styleLufs), in (audioDirectory), bpm, optionalFloat (originalBpm),
                                      startSeconds, playbackRate, originalDuration));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getSessionsOnDevice() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getSessionsOnDevice, text (e.getSessionsOnDevice()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getAudioFilesOnDevice() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAudioFilesOnDevice, text (e.getAudioFilesOnDevice()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getExportFilesOnDevice() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getExportFilesOnDevice, text (e.getExportFilesOnDevice()));
}
// Void, like deleteExportFile, so a name that matches nothing looks the same to the caller as a
// successful deletion. getSessionsOnDevice can be asked again to see the result.
template <typename Engine>
auto BasicEngineBindings<Engine>::deleteSession (Text name) noexcept -> void
{
    ZORVI_BRIDGE_DO (deleteSession, e.deleteSession (in (name)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::deleteExportFile (Text name) noexcept -> void
{
    ZORVI_BRIDGE_DO (deleteExportFile, e.deleteExportFile (in (name)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getSimpleMixState() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getSimpleMixState, text (e.getSimpleMixState()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::saveJson (bool simple) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (saveJson, text (e.saveJson (simple)));
}
// The document is not checked here; the bool is the engine's own verdict on it. saveState goes on
// unchanged beside the text.
template <typename Engine>
auto BasicEngineBindings<Engine>::updateFromJson (Text json, bool saveState) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (updateFromJson, e.updateFromJson (in (json), saveState));
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableAudioInputDevices() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableAudioInputDevices, text (e.getAvailableAudioInputDevices()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableAudioOutputDevices() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableAudioOutputDevices, text (e.getAvailableAudioOutputDevices()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getAudioInputDevice() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAudioInputDevice, text (e.getAudioInputDevice()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getAudioOutputDevice() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAudioOutputDevice, text (e.getAudioOutputDevice()));
}

// The eight device-name methods answer false for an absent name without
// calling the engine; an empty name goes to the engine.
template <typename Engine>
auto BasicEngineBindings<Engine>::setAudioInputDevice (Text deviceName) noexcept -> bool
{
    // The test is for an absent name: with no name the answer is false at once, while an empty
    // name gets past this line and the engine decides. The caller cannot tell this false from one
    // that the engine gave.
    if (! deviceName)
        return false;
    ZORVI_BRIDGE_CALL (setAudioInputDevice, e.setAudioInputDevice (in (deviceName)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setAudioOutputDevice (Text deviceName) noexcept -> bool
{
    if (! deviceName)
        return false;
    ZORVI_BRIDGE_CALL (setAudioOutputDevice, e.setAudioOutputDevice (in (deviceName)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getSampleRate() noexcept -> int
{
    ZORVI_BRIDGE_CALL (getSampleRate, e.getSampleRate());
}
// The rate is not compared with getAvailableSampleRates here, so an unsupported one is for the
// engine to turn down through the bool. getSampleRate tells which rate is in use afterwards.
template <typename Engine>
auto BasicEngineBindings<Engine>::setSampleRate (int sampleRate) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (setSampleRate, e.setSampleRate (sampleRate));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableSampleRates() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableSampleRates, text (e.getAvailableSampleRates()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getBufferSize() noexcept -> int
{
    ZORVI_BRIDGE_CALL (getBufferSize, e.getBufferSize());
}
// Follows the same pattern as the sample rate: the size goes on unchecked and the bool carries the
// engine's answer.
template <typename Engine>
auto BasicEngineBindings<Engine>::setBufferSize (int bufferSize) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (setBufferSize, e.setBufferSize (bufferSize));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableBufferSizes() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableBufferSizes, text (e.getAvailableBufferSizes()));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::isAudioInputStereoPair (Text deviceName) noexcept -> bool
{
    // For a missing name the answer reads the same as for a device that is not a stereo pair.
    if (! deviceName)
        return false;
    ZORVI_BRIDGE_CALL (isAudioInputStereoPair, e.isAudioInputStereoPair (in (deviceName)));
}

// The returned bool is not the stereo state. Splitting a pair passes stereo as false, and the
// answer then says how the call went; isAudioInputStereoPair reads the state.
template <typename Engine>
auto BasicEngineBindings<Engine>::setAudioInputStereoPair (Text deviceName, bool stereo) noexcept -> bool
{
    if (! deviceName)
        return false;
    ZORVI_BRIDGE_CALL (setAudioInputStereoPair, e.setAudioInputStereoPair (in (deviceName), stereo));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::isAudioOutputStereoPair (Text deviceName) noexcept -> bool
{
    if (! deviceName)
        return false;
    ZORVI_BRIDGE_CALL (isAudioOutputStereoPair, e.isAudioOutputStereoPair (in (deviceName)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setAudioOutputStereoPair (Text deviceName, bool stereo) noexcept -> bool
{
    if (! deviceName)
        return false;
    ZORVI_BRIDGE_CALL (setAudioOutputStereoPair, e.setAudioOutputStereoPair (in (deviceName), stereo));
}

// The index and the flag convert into each other implicitly, so swapping them compiles: true, 3
// would arrive as channel 1 with stereo on. The guard looks at the name alone, and the index goes
// on as given.
template <typename Engine>
auto BasicEngineBindings<Engine>::setAudioInputChannelStereoPair (Text deviceName, int channelIndex, bool stereo) noexcept -> bool
{
    if (! deviceName)
        return false;
    ZORVI_BRIDGE_CALL (setAudioInputChannelStereoPair, e.setAudioInputChannelStereoPair (in (deviceName), channelIndex, stereo));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setAudioOutputChannelStereoPair (Text deviceName, int channelIndex, bool stereo) noexcept -> bool
{
    if (! deviceName)
        return false;
    ZORVI_BRIDGE_CALL (setAudioOutputChannelStereoPair, e.setAudioOutputChannelStereoPair (in (deviceName), channelIndex, stereo));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableInputs() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableInputs, text (e.getAvailableInputs()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableOutputs() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableOutputs, text (e.getAvailableOutputs()));
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::getInputForTrack (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getInputForTrack, text (e.getInputForTrack (in (trackId))));
}
// Routing calls have no guard for absent texts, unlike the device calls above; both texts go
// through in() to the engine. Nothing is returned, so getInputForTrack is the way to see what took
// effect.
template <typename Engine>
auto BasicEngineBindings<Engine>::setInputForTrack (Text trackId, Text input) noexcept -> void
{
    ZORVI_BRIDGE_DO (setInputForTrack, e.setInputForTrack (in (trackId), in (input)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getOutputForTrack (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getOutputForTrack, text (e.getOutputForTrack (in (trackId))));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setOutputForTrack (Text trackId, Text output) noexcept -> void
{
    ZORVI_BRIDGE_DO (setOutputForTrack, e.setOutputForTrack (in (trackId), in (output)));
}

// Asks for the choices of one track, whereas getAvailableInputs takes no track and so cannot take
// one into account.
template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableInputsForTrack (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableInputsForTrack, text (e.getAvailableInputsForTrack (in (trackId))));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableOutputsForTrack (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableOutputsForTrack, text (e.getAvailableOutputsForTrack (in (trackId))));
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::getBusList() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getBusList, text (e.getBusList()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableBusses() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableBusses, text (e.getAvailableBusses()));
}
// Creating answers a text and deleting a bool, so callers have to handle the two results
// differently. Both find the bus by its name.
template <typename Engine>
auto BasicEngineBindings<Engine>::createBus (Text busName) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (createBus, text (e.createBus (in (busName))));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::deleteBus (Text busName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (deleteBus, e.deleteBus (in (busName)));
}

// The track feeds the bus here, while in setTrackInputFromBus the bus feeds the track. Both take
// the same two texts, so the compiler does not notice a mix-up of the two methods or of their
// arguments.
template <typename Engine>
auto BasicEngineBindings<Engine>::setTrackOutputToBus (Text trackId, Text busName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (setTrackOutputToBus, e.setTrackOutputToBus (in (trackId), in (busName)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setTrackInputFromBus (Text trackId, Text busName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (setTrackInputFromBus, e.setTrackInputFromBus (in (trackId), in (busName)));
}

// Reads back the side set by setTrackOutputToBus; getTrackInputBus does so for the other
// direction.
template <typename Engine>
auto BasicEngineBindings<Engine>::getTrackOutputBus (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getTrackOutputBus, text (e.getTrackOutputBus (in (trackId))));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getTrackInputBus (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getTrackInputBus, text (e.getTrackInputBus (in (trackId))));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::createAuxTrack (Text auxTrackName) noexcept -> TextResult
{
    // An absent name is answered with a JSON document that says why, so the caller gets something
    // to parse instead of a bare failure value. The raw string literal keeps the quotes of the
    // JSON readable without escapes. An empty name does not stop here.
    if (! auxTrackName)
        return std::string (R"({"success": false, "error": "Invalid aux track name"})");
    ZORVI_BRIDGE_CALL (createAuxTrack, text (e.createAuxTrack (in (auxTrackName))));
}

// Works on the track's id, while createAuxTrack takes a name, so the text passed there is not what
// belongs here.
template <typename Engine>
auto BasicEngineBindings<Engine>::deleteAuxTrack (Text auxTrackId) noexcept -> TextResult
{
    // Uses the same two fields as the guard in createAuxTrack, success and error, so one piece of
    // caller code can read both; the wording tells an ID problem from a name problem.
    if (! auxTrackId)
        return std::string (R"({"success": false, "error": "Invalid aux track ID"})");
    ZORVI_BRIDGE_CALL (deleteAuxTrack, text (e.deleteAuxTrack (in (auxTrackId))));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableAuxTracks() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableAuxTracks, text (e.getAvailableAuxTracks()));
}
} // namespace zorvi::bridge
