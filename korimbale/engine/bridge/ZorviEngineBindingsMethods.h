/*
 * Defines three X-macro lists that generate nothing until another header passes in a row macro, so
 * one row can become a pure virtual, an adapter override or a failure function. Nothing is
 * included here: names such as Text and TextResult are looked up where the list is expanded, so
 * that scope must already know them. The failure column lands in the row macro's variadic part and
 * may be empty. FailureValue then builds Result {}, an empty map or vector, a null PluginView or
 * an absent optional, whereas "" gives a present, empty text. Slow rows add only an Async form, so
 * each name must also be an instance method.
 */
#pragma once
// The one list of the bridge's methods. Everything that has to name every
// method (the interface, the engine adapter, the fake for the application's
// tests, the checks of the list itself) is generated from it, so a method
// added here is added everywhere at once.
//
// ZORVI_BRIDGE_METHODS (X) calls X once per instance method:
//
//   X (family, sentByApp, Result, name, selector, (parameters), (arguments), failure)
//
//   family      BuildIdentity, Callbacks, Transport, Mixer, Tracks, Midi,
//               Session, Devices, Plugins, Automation, Analysis or Stems
//   sentByApp   true when the application layer sends the method
//   Result      the answer's type (void for none)
//   name        the C++ name: the selector's first piece; where two
//               selectors share that piece, one of them carries a suffix
//   selector    the method's selector, with its argument labels
//   parameters  the C++ parameter list, in the selector's order
//   arguments   the parameter names alone, in the same order
//   failure     what the method answers when it fails (nothing for void):
//               the value written in braces after Result, e.g. Result { "[]" }
//
// The class methods (they need no bridge object) come through
// ZORVI_BRIDGE_CLASS_METHODS (X) with the same columns.
//
// The types named here are those of ZorviEngineBindings (ZorviEngineBindings.h).

// clang-format off
#define ZORVI_BRIDGE_METHODS(X) \
    /* ---- build identity ---- */ \
    X (BuildIdentity, false, TextResult, buildVersion, "buildVersion", (), (), "") \
    X (BuildIdentity, false, TextResult, buildTS, "buildTS", (), (), "") \
    /* ---- callbacks ---- */ \
    X (Callbacks, true, void, setMasterAudioOutputCallback, "setMasterAudioOutputCallback:", (MasterAudioOutputCallback callback), (callback), ) \
    X (Callbacks, false, void, removeMasterAudioOutputCallback, "removeMasterAudioOutputCallback", (), (), ) \
    X (Callbacks, true, void, setAudioDeviceChangedCallback, "setAudioDeviceChangedCallback:", (AudioDeviceChangedCallback callback), (callback), ) \
    X (Callbacks, true, void, removeAudioDeviceChangedCallback, "removeAudioDeviceChangedCallback", (), (), ) \
    X (Callbacks, true, void, setTrackLevelMeterCallback, "setTrackLevelMeterCallback:callback:", (Text trackId, TrackLevelMeterCallback callback), (trackId, callback), ) \
    X (Callbacks, true, void, removeTrackLevelMeterCallback, "removeTrackLevelMeterCallback:", (Text trackId), (trackId), ) \
    X (Callbacks, false, void, removeAllTrackLevelMeterCallbacks, "removeAllTrackLevelMeterCallbacks", (), (), ) \
    X (Callbacks, false, void, setMasterLevelMeterCallback, "setMasterLevelMeterCallback:", (MasterLevelMeterCallback callback), (callback), ) \
    X (Callbacks, false, void, removeMasterLevelMeterCallback, "removeMasterLevelMeterCallback", (), (), ) \
    X (Callbacks, true, void, setCurrentTimeCallback, "setCurrentTimeCallback:", (CurrentTimeCallback callback), (callback), ) \
    X (Callbacks, true, void, removeCurrentTimeCallback, "removeCurrentTimeCallback", (), (), ) \
    X (Callbacks, true, void, setCurrentBarsBeatsCallback, "setCurrentBarsBeatsCallback:", (CurrentBarsBeatsCallback callback), (callback), ) \
    X (Callbacks, true, void, removeCurrentBarsBeatsCallback, "removeCurrentBarsBeatsCallback", (), (), ) \
    X (Callbacks, true, void, setIsPlayingCallback, "setIsPlayingCallback:", (IsPlayingCallback callback), (callback), ) \
    X (Callbacks, true, void, removeIsPlayingCallback, "removeIsPlayingCallback", (), (), ) \
    X (Callbacks, true, void, setIsEnabledClickTrackCallback, "setIsEnabledClickTrackCallback:", (IsEnabledClickTrackCallback callback), (callback), ) \
    X (Callbacks, true, void, removeIsEnabledClickTrackCallback, "removeIsEnabledClickTrackCallback", (), (), ) \
    X (Callbacks, true, void, setSessionSoundDoor, "setSessionSoundDoor:", (SessionSoundDoor door), (door), ) \
    X (Callbacks, true, void, removeSessionSoundDoor, "removeSessionSoundDoor", (), (), ) \
    X (Callbacks, true, void, setPluginProblemCallback, "setPluginProblemCallback:", (PluginProblemCallback callback), (callback), ) \
    X (Callbacks, true, void, removePluginProblemCallback, "removePluginProblemCallback", (), (), ) \
    /* ---- transport, loop, click and count-in ---- */ \
    X (Transport, true, void, play, "play", (), (), ) \
    X (Transport, true, void, pause, "pause", (), (), ) \
    X (Transport, true, void, stop, "stop", (), (), ) \
    X (Transport, true, void, record, "record", (), (), ) \
    X (Transport, true, bool, startRecordingInFolder, "startRecordingInFolder:", (Text folder), (folder), false) \
    X (Transport, true, TextResult, getLastRecordingTakes, "getLastRecordingTakes", (), (), "[]") \
    X (Transport, true, TextResult, getRecordingPeaks, "getRecordingPeaks:fromIndex:", (Text trackId, int fromIndex), (trackId, fromIndex), "{}") \
    X (Transport, true, bool, isPlaying, "isPlaying", (), (), false) \
    X (Transport, true, float, currentTime, "currentTime", (), (), 0.0f) \
    X (Transport, true, void, seek, "seek:", (float seconds), (seconds), ) \
    X (Transport, true, float, duration, "duration", (), (), 0.0f) \
    X (Transport, false, float, progress, "progress", (), (), 0.0f) \
    X (Transport, false, TextResult, currentBarsBeats, "currentBarsBeats", (), (), "{}") \
    X (Transport, true, TextResult, getLoopMarkerPositions, "getLoopMarkerPositions", (), (), "{}") \
    X (Transport, true, bool, setLoopMarkerStartPosition, "setLoopMarkerStartPosition:beats:", (int bars, int beats), (bars, beats), false) \
    X (Transport, true, bool, setLoopMarkerEndPosition, "setLoopMarkerEndPosition:beats:", (int bars, int beats), (bars, beats), false) \
    X (Transport, true, void, toggleLooping, "toggleLooping", (), (), ) \
    X (Transport, true, bool, isLoopingEnabled, "isLoopingEnabled", (), (), false) \
    X (Transport, true, void, enableClickTrack, "enableClickTrack:", (bool enabled), (enabled), ) \
    X (Transport, false, bool, isEnabledClickTrack, "isEnabledClickTrack", (), (), false) \
    X (Transport, true, bool, isCountInEnabled, "isCountInEnabled", (), (), false) \
    X (Transport, true, void, setCountInMode, "setCountInMode:", (int mode), (mode), ) \
    X (Transport, true, TextResult, getCountInModes, "getCountInModes", (), (), "[]") \
    X (Transport, true, int, getCountInNumBeats, "getCountInNumBeats", (), (), 0) \
    X (Transport, true, void, setPlaybackStartMarker, "setPlaybackStartMarker:", (float seconds), (seconds), ) \
    X (Transport, true, float, getPlaybackStartMarker, "getPlaybackStartMarker", (), (), 0.0f) \
    X (Transport, false, void, setCurentTimelineValue, "setCurentTimelineValue:", (float beats), (beats), ) \
    X (Transport, false, float, getCurentTimelineValue, "getCurentTimelineValue", (), (), 0.0f) \
    X (Transport, false, void, enterBackgroundMode, "enterBackgroundMode", (), (), ) \
    X (Transport, false, void, exitBackgroundMode, "exitBackgroundMode", (), (), ) \
    /* ---- tempo and time signature ---- */ \
    X (Transport, true, float, getBpm, "getBpm", (), (), 0.0f) \
    X (Transport, true, void, setBpm, "setBpm:", (float bpm), (bpm), ) \
    X (Transport, true, void, setBpmOriginal, "setBpmOriginal", (), (), ) \
    X (Transport, false, void, insertBpm, "insertBpm:beats:", (float bpm, float beats), (bpm, beats), ) \
    X (Transport, false, float, getBpmIn, "getBpmIn:", (float beats), (beats), 0.0f) \
    X (Transport, false, TextResult, getBpmCurve, "getBpmCurve", (), (), "[]") \
    X (Transport, true, TextResult, getTimeSignature, "getTimeSignature", (), (), "{\"numerator\":4,\"denominator\":4}") \
    X (Transport, true, bool, setTimeSignature, "setTimeSignature:denominator:", (int numerator, int denominator), (numerator, denominator), false) \
    X (Transport, false, void, setPlaybackRate, "setPlaybackRate:", (float rate), (rate), ) \
    X (Transport, false, float, getPlaybackRate, "getPlaybackRate", (), (), 1.0f) \
    X (Transport, false, float, getTotalPlaybackRate, "getTotalPlaybackRate", (), (), 1.0f) \
    /* ---- mixer and meters ---- */ \
    X (Mixer, true, void, muteTrack, "muteTrack:isMuted:", (Text trackId, bool isMuted), (trackId, isMuted), ) \
    X (Mixer, true, void, soloTrack, "soloTrack:isSoloed:", (Text trackId, bool isSoloed), (trackId, isSoloed), ) \
    X (Mixer, true, bool, isMuted, "isMuted:", (Text trackId), (trackId), false) \
    X (Mixer, true, bool, isSoloed, "isSoloed:", (Text trackId), (trackId), false) \
    X (Mixer, true, void, setVolume, "setVolume:volume:", (Text trackId, float volume), (trackId, volume), ) \
    X (Mixer, true, float, getVolume, "getVolume:", (Text trackId), (trackId), 0.0f) \
    X (Mixer, true, void, setPan, "setPan:pan:", (Text trackId, float pan), (trackId, pan), ) \
    X (Mixer, true, float, getPan, "getPan:", (Text trackId), (trackId), 0.0f) \
    X (Mixer, true, void, setTrackColor, "setTrackColor:color:", (Text trackId, int color), (trackId, color), ) \
    X (Mixer, false, int, getTrackColor, "getTrackColor:", (Text trackId), (trackId), 0) \
    X (Mixer, false, void, assignColorsToAllTracks, "assignColorsToAllTracks", (), (), ) \
    X (Mixer, true, void, setTrackName, "setTrackName:name:", (Text trackId, Text name), (trackId, name), ) \
    X (Mixer, false, TextResult, getTrackName, "getTrackName:", (Text trackId), (trackId), "") \
    X (Mixer, true, void, setTrackHeight, "setTrackHeight:height:", (Text trackId, int height), (trackId, height), ) \
    X (Mixer, true, int, getTrackHeight, "getTrackHeight:", (Text trackId), (trackId), 0) \
    X (Mixer, true, void, setMasterVolume, "setMasterVolume:", (float volume), (volume), ) \
    X (Mixer, true, float, getMasterVolume, "getMasterVolume", (), (), 0.0f) \
    X (Mixer, true, float, getLevelMeterValueLeftTrackId, "getLevelMeterValueLeftTrackId:", (Text trackId), (trackId), -100.0f) \
    X (Mixer, true, float, getLevelMeterValueRightTrackId, "getLevelMeterValueRightTrackId:", (Text trackId), (trackId), -100.0f) \
    X (Mixer, true, float, getMasterLevelMeterValueLeft, "getMasterLevelMeterValueLeft", (), (), -100.0f) \
    X (Mixer, true, float, getMasterLevelMeterValueRight, "getMasterLevelMeterValueRight", (), (), -100.0f) \
    X (Mixer, false, LevelMap, getAllLevelMeterValues, "getAllLevelMeterValues:", (const Texts& trackIds), (trackIds), ) \
    X (Mixer, false, Spectrum, fftDataL, "fftDataL", (), (), ) \
    X (Mixer, false, Spectrum, fftDataR, "fftDataR", (), (), ) \
    /* ---- tracks ---- */ \
    X (Tracks, true, bool, newAudioTrack, "newAudioTrack", (), (), false) \
    X (Tracks, true, bool, newMidiTrack, "newMidiTrack", (), (), false) \
    X (Tracks, true, bool, newAuxBus, "newAuxBus", (), (), false) \
    X (Tracks, true, void, addTracks, "addTracks:directory:startTimeSamples:trimLength:", (const Texts& fileNames, Text directory, float startTimeSamples, float trimLength), (fileNames, directory, startTimeSamples, trimLength), ) \
    X (Tracks, true, bool, loadAudioToTrack, "loadAudioToTrack:fileName:directory:insertTime:", (Text trackId, Text fileName, Text directory, double insertTime), (trackId, fileName, directory, insertTime), false) \
    X (Tracks, true, TextResult, convertAudioFileToWav, "convertAudioFileToWav:destination:", (Text source, Text destination), (source, destination), "{}") \
    X (Tracks, true, TextResult, trimAudioFileToWav, "trimAudioFileToWav:destination:seconds:", (Text source, Text destination, double seconds), (source, destination, seconds), "{}") \
    X (Tracks, true, TextResult, getAudioFileInfo, "getAudioFileInfo:", (Text file), (file), "{}") \
    X (Tracks, true, bool, readWaveformAhead, "readWaveformAhead:", (Text file), (file), false) \
    X (Tracks, true, Spectrum, getAudioFilePeaks, "getAudioFilePeaks:points:", (Text file, int points), (file, points), ) \
    X (Tracks, true, bool, deleteTrack, "deleteTrack:", (Text trackId), (trackId), false) \
    X (Tracks, true, TextResult, duplicateTrack, "duplicateTrack:", (Text trackId), (trackId), "") \
    X (Tracks, true, bool, reorderTrack, "reorderTrack:newIndex:", (Text trackId, int newIndex), (trackId, newIndex), false) \
    X (Tracks, false, bool, isMidiTrack, "isMidiTrack:", (int index), (index), false) \
    X (Tracks, true, TextResult, logAllTracksWithIndexes, "logAllTracksWithIndexes", (), (), "[]") \
    /* ---- clips, undo and redo ---- */ \
    X (Tracks, true, bool, splitClip, "splitClip:atTime:", (Text clipId, double atTime), (clipId, atTime), false) \
    X (Tracks, true, bool, setClipDisabled, "setClipDisabled:disabled:", (Text clipId, bool disabled), (clipId, disabled), false) \
    X (Tracks, true, bool, setClipFadeIn, "setClipFadeIn:fadeIn:", (Text clipId, double fadeIn), (clipId, fadeIn), false) \
    X (Tracks, false, double, getClipFadeIn, "getClipFadeIn:", (Text clipId), (clipId), 0.0) \
    X (Tracks, true, bool, setClipFadeOut, "setClipFadeOut:fadeOut:", (Text clipId, double fadeOut), (clipId, fadeOut), false) \
    X (Tracks, false, double, getClipFadeOut, "getClipFadeOut:", (Text clipId), (clipId), 0.0) \
    X (Tracks, true, bool, setClipFadeInType, "setClipFadeInType:fadeType:", (Text clipId, int fadeType), (clipId, fadeType), false) \
    X (Tracks, false, int, getClipFadeInType, "getClipFadeInType:", (Text clipId), (clipId), -1) \
    X (Tracks, true, bool, setClipFadeOutType, "setClipFadeOutType:fadeType:", (Text clipId, int fadeType), (clipId, fadeType), false) \
    X (Tracks, false, int, getClipFadeOutType, "getClipFadeOutType:", (Text clipId), (clipId), -1) \
    X (Tracks, true, bool, resizeClip, "resizeClip:startTime:endTime:", (Text clipId, double startTime, double endTime), (clipId, startTime, endTime), false) \
    X (Tracks, true, bool, moveClip, "moveClip:startTime:", (Text clipId, double startTime), (clipId, startTime), false) \
    X (Tracks, true, double, getClipOffset, "getClipOffset:", (Text clipId), (clipId), -1.0) \
    X (Tracks, true, bool, moveClipToTrack, "moveClipToTrack:trackId:time:", (Text clipId, Text trackId, double time), (clipId, trackId, time), false) \
    X (Tracks, true, bool, deleteClip, "deleteClip:", (Text clipId), (clipId), false) \
    X (Tracks, true, bool, copyClip, "copyClip:", (Text clipId), (clipId), false) \
    X (Tracks, true, bool, cutClip, "cutClip:", (Text clipId), (clipId), false) \
    X (Tracks, true, bool, pasteClip, "pasteClip:trackId:atTime:", (Text clipId, Text trackId, double atTime), (clipId, trackId, atTime), false) \
    X (Tracks, true, bool, undo, "undo", (), (), false) \
    X (Tracks, true, bool, redo, "redo", (), (), false) \
    X (Tracks, true, bool, beginUndoStep, "beginUndoStep", (), (), false) \
    X (Tracks, true, bool, endUndoStep, "endUndoStep", (), (), false) \
    /* ---- section markers ---- */ \
    X (Tracks, true, TextResult, getMarkers, "getMarkers", (), (), "[]") \
    X (Tracks, true, TextResult, addMarker, "addMarker:position:length:", (Text name, double position, double length), (name, position, length), "") \
    X (Tracks, true, bool, removeMarker, "removeMarker:", (Text clipId), (clipId), false) \
    X (Tracks, true, bool, editMarker, "editMarker:name:position:length:", (Text clipId, Text name, double position, double length), (clipId, name, position, length), false) \
    /* ---- MIDI documents and notes ---- */ \
    X (Midi, true, TextResult, getMidiDataForTrack, "getMidiDataForTrack:", (Text trackId), (trackId), "{}") \
    X (Midi, true, MidiNotesResult, getMidiNotesForTrack, "getMidiNotesForTrack:", (Text trackId), (trackId), ) \
    X (Midi, true, TextResult, getLiveMidiNotes, "getLiveMidiNotes:", (Text trackId), (trackId), "[]") \
    X (Midi, true, bool, addMidiClipToTrack, "addMidiClipToTrack:insertTime:notesJson:", (Text trackId, double insertTime, Text notesJson), (trackId, insertTime, notesJson), false) \
    X (Midi, true, bool, addMidiNote, "addMidiNote:startTime:length:pitch:", (Text clipId, double startTime, double length, int pitch), (clipId, startTime, length, pitch), false) \
    X (Midi, true, bool, deleteMidiNote, "deleteMidiNote:noteId:", (Text clipId, Text noteId), (clipId, noteId), false) \
    X (Midi, true, bool, editMidiNote, "editMidiNote:noteId:startTime:length:pitch:velocity:", (Text clipId, Text noteId, double startTime, double length, int pitch, int velocity), (clipId, noteId, startTime, length, pitch, velocity), false) \
    X (Midi, true, bool, quantizeNotes, "quantizeNotes:noteIdsJson:beatDivision:proportion:quantizeNoteOffs:", (Text clipId, Text noteIdsJson, Text beatDivision, float proportion, bool quantizeNoteOffs), (clipId, noteIdsJson, beatDivision, proportion, quantizeNoteOffs), false) \
    X (Midi, true, bool, applyMidiNoteEdits, "applyMidiNoteEdits:editsJson:", (Text clipId, Text editsJson), (clipId, editsJson), false) \
    /* ---- MIDI inputs, arming and recording ---- */ \
    X (Midi, true, TextResult, getAvailableMidiInputDevices, "getAvailableMidiInputDevices", (), (), "[]") \
    X (Midi, true, bool, enableMidiInputDevice, "enableMidiInputDevice:enabled:", (Text deviceName, bool enabled), (deviceName, enabled), false) \
    X (Midi, false, bool, isMidiInputDeviceEnabled, "isMidiInputDeviceEnabled:", (Text deviceName), (deviceName), false) \
    X (Midi, false, bool, setupMidiRecording, "setupMidiRecording:midiInputDeviceName:", (Text trackId, Text midiInputDeviceName), (trackId, midiInputDeviceName), false) \
    X (Midi, true, bool, setupVirtualMidiRecording, "setupVirtualMidiRecording:", (Text trackId), (trackId), false) \
    X (Midi, true, bool, armTrack, "armTrack:", (Text trackId), (trackId), false) \
    X (Midi, true, bool, isArmed, "isArmed:", (Text trackId), (trackId), false) \
    X (Midi, true, bool, startMidiRecording, "startMidiRecording:", (Text trackId), (trackId), false) \
    X (Midi, true, bool, stopMidiRecording, "stopMidiRecording:", (Text trackId), (trackId), false) \
    X (Midi, true, bool, isMidiRecording, "isMidiRecording:", (Text trackId), (trackId), false) \
    /* ---- live MIDI messages ---- */ \
    X (Midi, true, bool, sendMidiNoteOn, "sendMidiNoteOn:channel:noteNumber:velocity:", (Text trackId, int channel, int noteNumber, float velocity), (trackId, channel, noteNumber, velocity), false) \
    X (Midi, true, bool, sendMidiNoteOff, "sendMidiNoteOff:channel:noteNumber:", (Text trackId, int channel, int noteNumber), (trackId, channel, noteNumber), false) \
    X (Midi, true, bool, sendMidiControlChange, "sendMidiControlChange:channel:controllerNumber:value:", (Text trackId, int channel, int controllerNumber, int value), (trackId, channel, controllerNumber, value), false) \
    X (Midi, false, bool, sendMidiProgramChange, "sendMidiProgramChange:channel:programNumber:", (Text trackId, int channel, int programNumber), (trackId, channel, programNumber), false) \
    X (Midi, true, bool, sendMidiPitchBend, "sendMidiPitchBend:channel:pitchBendValue:", (Text trackId, int channel, int pitchBendValue), (trackId, channel, pitchBendValue), false) \
    X (Midi, true, bool, triggerNotePreview, "triggerNotePreview:pitch:velocity:", (Text trackId, int pitch, float velocity), (trackId, pitch, velocity), false) \
    X (Midi, true, bool, stopNotePreview, "stopNotePreview:", (Text trackId), (trackId), false) \
    /* ---- sessions, timeline documents and rendering ---- */ \
    X (Session, true, bool, newSession, "newSession", (), (), false) \
    X (Session, true, bool, loadEdit, "loadEdit:", (Text editXml), (editXml), false) \
    X (Session, true, TextResult, getSessionLoadNotices, "getSessionLoadNotices", (), (), "[]") \
    X (Session, true, void, setEditFilePath, "setEditFilePath:", (Text path), (path), ) \
    X (Session, true, void, saveSession, "saveSession", (), (), ) \
    X (Session, true, bool, hasSessionChanged, "hasSessionChanged", (), (), false) \
    X (Session, true, TextResult, getSession, "getSession", (), (), "") \
    X (Session, false, TextResult, saveSessionToFile, "saveSessionToFile:", (Text name), (name), "") \
    X (Session, true, void, destroySession, "destroySession", (), (), ) \
    X (Session, true, TextResult, getTimeline, "getTimeline", (), (), "{}") \
    X (Session, true, TextResult, getTimelineForTrack, "getTimelineForTrack:", (Text trackId), (trackId), "{}") \
    X (Session, true, bool, renderMixWithFileName, "renderMixWithFileName:fileExtension:directory:callback:", (Text fileName, Text fileExtension, Text directory, RenderCompletion callback), (fileName, fileExtension, directory, callback), false) \
    X (Session, true, TextResult, getExportRange, "getExportRange", (), (), "{}") \
    X (Session, true, TextResult, getLastRenderCutSources, "getLastRenderCutSources", (), (), "[]") \
    X (Session, false, bool, loadSession, "loadSession:audioDirectory:bpm:startSeconds:", (const Texts& audioFileNames, Text audioDirectory, float bpm, float startSeconds), (audioFileNames, audioDirectory, bpm, startSeconds), false) \
    X (Session, false, bool, loadSessionWithStems, "loadSession:audioFileNames:styleFileNames:beatCounts:nudgePosition:styleBpm:styleLufs:audioDirectory:bpm:originalBpm:startSeconds:playbackRate:originalDuration:", (Text session, const Texts& audioFileNames, const Texts& styleFileNames, const Numbers& beatCounts, OptionalNumber nudgePosition, OptionalNumber styleBpm, const Numbers& styleLufs, Text audioDirectory, float bpm, OptionalNumber originalBpm, float startSeconds, float playbackRate, float originalDuration), (session, audioFileNames, styleFileNames, beatCounts, nudgePosition, styleBpm, styleLufs, audioDirectory, bpm, originalBpm, startSeconds, playbackRate, originalDuration), false) \
    X (Session, false, TextResult, getSessionsOnDevice, "getSessionsOnDevice", (), (), "") \
    X (Session, false, TextResult, getAudioFilesOnDevice, "getAudioFilesOnDevice", (), (), "") \
    X (Session, false, TextResult, getExportFilesOnDevice, "getExportFilesOnDevice", (), (), "") \
    X (Session, false, void, deleteSession, "deleteSession:", (Text name), (name), ) \
    X (Session, false, void, deleteExportFile, "deleteExportFile:", (Text name), (name), ) \
    X (Session, false, TextResult, getSimpleMixState, "getSimpleMixState", (), (), "{}") \
    X (Session, false, TextResult, saveJson, "saveJson:", (bool simple), (simple), "{}") \
    X (Session, false, bool, updateFromJson, "updateFromJson:saveState:", (Text json, bool saveState), (json, saveState), false) \
    /* ---- audio devices ---- */ \
    X (Devices, true, TextResult, getAvailableAudioInputDevices, "getAvailableAudioInputDevices", (), (), "[]") \
    X (Devices, true, TextResult, getAvailableAudioOutputDevices, "getAvailableAudioOutputDevices", (), (), "[]") \
    X (Devices, true, TextResult, getAudioInputDevice, "getAudioInputDevice", (), (), "") \
    X (Devices, true, TextResult, getAudioOutputDevice, "getAudioOutputDevice", (), (), "") \
    X (Devices, true, bool, setAudioInputDevice, "setAudioInputDevice:", (Text deviceName), (deviceName), false) \
    X (Devices, true, bool, setAudioOutputDevice, "setAudioOutputDevice:", (Text deviceName), (deviceName), false) \
    X (Devices, true, int, getSampleRate, "getSampleRate", (), (), 0) \
    X (Devices, true, bool, setSampleRate, "setSampleRate:", (int sampleRate), (sampleRate), false) \
    X (Devices, true, TextResult, getAvailableSampleRates, "getAvailableSampleRates", (), (), "[]") \
    X (Devices, true, int, getBufferSize, "getBufferSize", (), (), 0) \
    X (Devices, true, bool, setBufferSize, "setBufferSize:", (int bufferSize), (bufferSize), false) \
    X (Devices, true, TextResult, getAvailableBufferSizes, "getAvailableBufferSizes", (), (), "[]") \
    X (Devices, false, bool, isAudioInputStereoPair, "isAudioInputStereoPair:", (Text deviceName), (deviceName), false) \
    X (Devices, false, bool, setAudioInputStereoPair, "setAudioInputStereoPair:stereo:", (Text deviceName, bool stereo), (deviceName, stereo), false) \
    X (Devices, false, bool, isAudioOutputStereoPair, "isAudioOutputStereoPair:", (Text deviceName), (deviceName), false) \
    X (Devices, false, bool, setAudioOutputStereoPair, "setAudioOutputStereoPair:stereo:", (Text deviceName, bool stereo), (deviceName, stereo), false) \
    X (Devices, true, bool, setAudioInputChannelStereoPair, "setAudioInputChannelStereoPair:channelIndex:stereo:", (Text deviceName, int channelIndex, bool stereo), (deviceName, channelIndex, stereo), false) \
    X (Devices, true, bool, setAudioOutputChannelStereoPair, "setAudioOutputChannelStereoPair:channelIndex:stereo:", (Text deviceName, int channelIndex, bool stereo), (deviceName, channelIndex, stereo), false) \
    X (Devices, true, TextResult, getAvailableInputs, "getAvailableInputs", (), (), "[]") \
    X (Devices, true, TextResult, getAvailableOutputs, "getAvailableOutputs", (), (), "[]") \
    /* ---- track routing ---- */ \
    X (Devices, true, TextResult, getInputForTrack, "getInputForTrack:", (Text trackId), (trackId), "{}") \
    X (Devices, true, void, setInputForTrack, "setInputForTrack:input:", (Text trackId, Text input), (trackId, input), ) \
    X (Devices, true, TextResult, getOutputForTrack, "getOutputForTrack:", (Text trackId), (trackId), "{}") \
    X (Devices, true, void, setOutputForTrack, "setOutputForTrack:output:", (Text trackId, Text output), (trackId, output), ) \
    X (Devices, true, TextResult, getAvailableInputsForTrack, "getAvailableInputsForTrack:", (Text trackId), (trackId), "[]") \
    X (Devices, true, TextResult, getAvailableOutputsForTrack, "getAvailableOutputsForTrack:", (Text trackId), (trackId), "[]") \
    /* ---- buses and aux tracks ---- */ \
    X (Devices, true, TextResult, getBusList, "getBusList", (), (), "[]") \
    X (Devices, false, TextResult, getAvailableBusses, "getAvailableBusses", (), (), "[]") \
    X (Devices, false, TextResult, createBus, "createBus:", (Text busName), (busName), "{}") \
    X (Devices, false, bool, deleteBus, "deleteBus:", (Text busName), (busName), false) \
    X (Devices, true, bool, setTrackOutputToBus, "setTrackOutputToBus:busName:", (Text trackId, Text busName), (trackId, busName), false) \
    X (Devices, true, bool, setTrackInputFromBus, "setTrackInputFromBus:busName:", (Text trackId, Text busName), (trackId, busName), false) \
    X (Devices, false, TextResult, getTrackOutputBus, "getTrackOutputBus:", (Text trackId), (trackId), "{}") \
    X (Devices, false, TextResult, getTrackInputBus, "getTrackInputBus:", (Text trackId), (trackId), "{}") \
    X (Devices, false, TextResult, createAuxTrack, "createAuxTrack:", (Text auxTrackName), (auxTrackName), "{\"success\": false, \"error\": \"Invalid aux track name\"}") \
    X (Devices, false, TextResult, deleteAuxTrack, "deleteAuxTrack:", (Text auxTrackId), (auxTrackId), "{\"success\": false, \"error\": \"Invalid aux track ID\"}") \
    X (Devices, false, TextResult, getAvailableAuxTracks, "getAvailableAuxTracks", (), (), "[]") \
    /* ---- plug-ins ---- */ \
    X (Plugins, true, TextResult, getAvailablePlugins, "getAvailablePlugins", (), (), "[]") \
    X (Plugins, true, TextResult, pluginsForTrack, "pluginsForTrack:", (Text trackId), (trackId), "[]") \
    X (Plugins, true, TextResult, pluginsForMaster, "pluginsForMaster", (), (), "[]") \
    X (Plugins, true, TextResult, getPluginParameters, "getPluginParameters:", (Text pluginName), (pluginName), "{}") \
    X (Plugins, true, TextResult, getPluginParametersForTrack, "getPluginParametersForTrack:pluginId:", (Text trackId, Text pluginId), (trackId, pluginId), "{}") \
    X (Plugins, true, TextResult, getPluginStateInformation, "getPluginStateInformation:pluginId:", (Text trackId, Text pluginId), (trackId, pluginId), "{}") \
    X (Plugins, true, TextResult, getPluginPresets, "getPluginPresets:", (Text pluginName), (pluginName), "[]") \
    X (Plugins, true, bool, setPluginPreset, "setPluginPreset:pluginId:presetIndex:", (Text trackId, Text pluginId, int presetIndex), (trackId, pluginId, presetIndex), false) \
    X (Plugins, true, bool, addPluginToTrack, "addPluginToTrack:pluginName:", (Text trackId, Text pluginName), (trackId, pluginName), false) \
    X (Plugins, false, bool, addPluginToTrackWithParameters, "addPluginToTrack:pluginName:parametersJson:", (Text trackId, Text pluginName, Text parametersJson), (trackId, pluginName, parametersJson), false) \
    X (Plugins, true, bool, updatePluginParameters, "updatePluginParameters:pluginId:parametersJson:", (Text trackId, Text pluginId, Text parametersJson), (trackId, pluginId, parametersJson), false) \
    X (Plugins, true, bool, removePluginFromTrack, "removePluginFromTrack:pluginId:", (Text trackId, Text pluginId), (trackId, pluginId), false) \
    X (Plugins, true, bool, movePlugin, "movePlugin:pluginId:newIndex:", (Text trackId, Text pluginId, int newIndex), (trackId, pluginId, newIndex), false) \
    X (Plugins, true, bool, bypassPlugin, "bypassPlugin:pluginId:", (Text trackId, Text pluginId), (trackId, pluginId), false) \
    X (Plugins, true, bool, enablePlugin, "enablePlugin:pluginId:", (Text trackId, Text pluginId), (trackId, pluginId), false) \
    X (Plugins, true, bool, isBypassed, "isBypassed:pluginId:", (Text trackId, Text pluginId), (trackId, pluginId), false) \
    X (Plugins, true, void, showPluginUIForTrack, "showPluginUIForTrack:pluginName:", (Text trackId, Text pluginName), (trackId, pluginName), ) \
    X (Plugins, true, void, hidePluginUIForTrack, "hidePluginUIForTrack:pluginName:", (Text trackId, Text pluginName), (trackId, pluginName), ) \
    X (Plugins, true, void, showPluginUIForTrackById, "showPluginUIForTrack:pluginId:", (Text trackId, Text pluginId), (trackId, pluginId), ) \
    X (Plugins, true, void, hidePluginUIForTrackById, "hidePluginUIForTrack:pluginId:", (Text trackId, Text pluginId), (trackId, pluginId), ) \
    X (Plugins, true, void, closeAllPluginWindows, "closeAllPluginWindows", (), (), ) \
    X (Plugins, false, bool, isPluginUIVisibleForTrack, "isPluginUIVisibleForTrack:pluginName:", (Text trackId, Text pluginName), (trackId, pluginName), false) \
    X (Plugins, false, void, showEmbeddedPluginUI, "showEmbeddedPluginUI:pluginName:", (Text trackId, Text pluginName), (trackId, pluginName), ) \
    X (Plugins, false, void, cleanupPluginUIForTrack, "cleanupPluginUIForTrack:pluginName:", (Text trackId, Text pluginName), (trackId, pluginName), ) \
    X (Plugins, true, PluginView, createPluginUI, "createPluginUI:pluginName:", (Text trackId, Text pluginName), (trackId, pluginName), ) \
    /* ---- automation ---- */ \
    X (Automation, true, TextResult, getAutomationCurveData, "getAutomationCurveData:parameterName:pluginName:", (Text trackId, Text parameterName, Text pluginName), (trackId, parameterName, pluginName), "[]") \
    X (Automation, true, bool, addAutomatablePoint, "addAutomatablePoint:value:trackId:parameterName:pluginName:", (float time, float value, Text trackId, Text parameterName, Text pluginName), (time, value, trackId, parameterName, pluginName), false) \
    X (Automation, false, bool, addAutomatablePointCurrent, "addAutomatablePointCurrent:trackId:parameterName:pluginName:", (float value, Text trackId, Text parameterName, Text pluginName), (value, trackId, parameterName, pluginName), false) \
    X (Automation, true, bool, removeAutomatablePoint, "removeAutomatablePoint:trackId:parameterName:pluginName:", (int index, Text trackId, Text parameterName, Text pluginName), (index, trackId, parameterName, pluginName), false) \
    X (Automation, true, bool, setAutomatablePointValue, "setAutomatablePointValue:time:value:trackId:parameterName:pluginName:", (int index, float time, float value, Text trackId, Text parameterName, Text pluginName), (index, time, value, trackId, parameterName, pluginName), false) \
    X (Automation, false, float, getAutomatablePointValue, "getAutomatablePointValue:trackId:parameterName:pluginName:", (int index, Text trackId, Text parameterName, Text pluginName), (index, trackId, parameterName, pluginName), 0.0f) \
    X (Automation, false, bool, setAutomatablePointOffset, "setAutomatablePointOffset:beats:trackId:parameterName:pluginName:", (int index, float beats, Text trackId, Text parameterName, Text pluginName), (index, beats, trackId, parameterName, pluginName), false) \
    X (Automation, false, float, getAutomatablePointOffset, "getAutomatablePointOffset:trackId:parameterName:pluginName:", (int index, Text trackId, Text parameterName, Text pluginName), (index, trackId, parameterName, pluginName), 0.0f) \
    X (Automation, false, int, getAutomatablePointCount, "getAutomatablePointCount:parameterName:pluginName:", (Text trackId, Text parameterName, Text pluginName), (trackId, parameterName, pluginName), 0) \
    X (Automation, false, bool, clearAutomatablePoints, "clearAutomatablePoints:parameterName:pluginName:", (Text trackId, Text parameterName, Text pluginName), (trackId, parameterName, pluginName), false) \
    X (Automation, true, bool, setAutomatableParameterValue, "setAutomatableParameterValue:trackId:parameterName:pluginName:", (float value, Text trackId, Text parameterName, Text pluginName), (value, trackId, parameterName, pluginName), false) \
    X (Automation, false, float, getAutomatableParameterValue, "getAutomatableParameterValue:parameterName:pluginName:", (Text trackId, Text parameterName, Text pluginName), (trackId, parameterName, pluginName), 0.0f) \
    X (Automation, false, void, clearAutomationDataForParameter, "clearAutomationDataForParameter:pluginName:index:", (Text parameterName, Text pluginName, int index), (parameterName, pluginName, index), ) \
    X (Automation, false, TextResult, getAutomatableParameters, "getAutomatableParameters:", (bool variant), (variant), "{}") \
    X (Automation, false, void, toggleWriteAutomationMode, "toggleWriteAutomationMode", (), (), ) \
    X (Automation, false, bool, isWritingAutomation, "isWritingAutomation", (), (), false) \
    X (Automation, false, bool, isReadingAutomation, "isReadingAutomation", (), (), false) \
    X (Automation, false, void, setReadingAutomation, "setReadingAutomation:", (bool reading), (reading), ) \
    /* ---- analysis (the class method processFFT: is below) ---- */ \
    X (Analysis, true, TextResult, detectKeyForClip, "detectKeyForClip:", (Text clipId), (clipId), "") \
    X (Analysis, true, TextResult, detectKeyWithConfidenceForClip, "detectKeyWithConfidenceForClip:", (Text clipId), (clipId), "{\"key\":\"\",\"confidence\":0.0}") \
    X (Analysis, true, TextResult, detectLoudnessForClip, "detectLoudnessForClip:", (Text clipId), (clipId), "{}") \
    X (Analysis, true, TextResult, detectChordProgressionForSong, "detectChordProgressionForSong", (), (), "{}") \
    X (Analysis, true, TextResult, analyzeSongStructureForClip, "analyzeSongStructureForClip:", (Text clipId), (clipId), "{}") \
    X (Analysis, false, TextResult, analyzeSongStructure, "analyzeSongStructure:directory:", (Text fileName, Text directory), (fileName, directory), "{}") \
    X (Analysis, false, bool, isSongStructureAnalysisAvailable, "isSongStructureAnalysisAvailable", (), (), false) \
    X (Analysis, false, TextResult, detectChordsForClip, "detectChordsForClip:", (Text clipId), (clipId), "{}") \
    X (Analysis, false, TextResult, detectSpectralPeaksForClip, "detectSpectralPeaksForClip:", (Text clipId), (clipId), "{}") \
    X (Analysis, false, TextResult, detectOnsetsForClip, "detectOnsetsForClip:", (Text clipId), (clipId), "{}") \
    X (Analysis, false, float, detectBpmForClip, "detectBpmForClip:", (Text clipId), (clipId), -1.0f) \
    X (Analysis, false, float, detectBpmForFile, "detectBpmForFile:directory:", (Text fileName, Text directory), (fileName, directory), -1.0f) \
    X (Analysis, false, TextResult, getClipSourceFilePath, "getClipSourceFilePath:", (Text clipId), (clipId), "") \
    /* ---- stem loading, nudging and pitch ---- */ \
    X (Stems, false, void, loadSingleStem, "loadSingleStem:musicFileName:musicBpm:beatPositions:", (int stemIndex, Text musicFileName, float musicBpm, const Numbers& beatPositions), (stemIndex, musicFileName, musicBpm, beatPositions), ) \
    X (Stems, false, void, loadSingleStemWithWarpPoints, "loadSingleStemWithWarpPoints:audioFileName:beatPositionsOne:beatPositionsTwo:beatCounts:offset:bpm:lufs:targetLufs:", (int stemIndex, Text audioFileName, const Numbers& beatPositionsOne, const Numbers& beatPositionsTwo, const Numbers& beatCounts, float offset, float bpm, float lufs, float targetLufs), (stemIndex, audioFileName, beatPositionsOne, beatPositionsTwo, beatCounts, offset, bpm, lufs, targetLufs), ) \
    X (Stems, false, void, revertSingleStem, "revertSingleStem:musicFileName:directory:", (int stemIndex, Text musicFileName, Text directory), (stemIndex, musicFileName, directory), ) \
    X (Stems, false, void, nudgeStem, "nudgeStem:beatPosition:", (int stemIndex, int beatPosition), (stemIndex, beatPosition), ) \
    X (Stems, false, void, nudgeClip, "nudgeClip:beatPosition:", (int stemIndex, int beatPosition), (stemIndex, beatPosition), ) \
    X (Stems, false, int, getNudgePosition, "getNudgePosition", (), (), 0) \
    X (Stems, false, void, setPitchValue, "setPitchValue:value:", (Text trackPath, float value), (trackPath, value), ) \
    X (Stems, false, float, getPitchValue, "getPitchValue:", (Text trackPath), (trackPath), 0.0f) \
    X (Stems, false, bool, removeStyleTransferEffects, "removeStyleTransferEffects", (), (), false) \
    /* ---- stem effects ---- */ \
    X (Stems, false, void, enableEffect, "enableEffect:effectName:", (int stemIndex, Text effectName), (stemIndex, effectName), ) \
    X (Stems, false, void, disableEffect, "disableEffect:effectName:", (int stemIndex, Text effectName), (stemIndex, effectName), ) \
    X (Stems, false, bool, isEnabledEffect, "isEnabledEffect:effectName:", (int stemIndex, Text effectName), (stemIndex, effectName), false) \
    X (Stems, true, TextResult, getAutomatableParametersForEffect, "getAutomatableParametersForEffect:", (Text effectPath), (effectPath), "") \
    X (Stems, false, float, getAutomatableParameterValueForStem, "getAutomatableParameterValue:effectName:parameterName:", (int stemIndex, Text effectName, Text parameterName), (stemIndex, effectName, parameterName), 0.0f) \
    X (Stems, false, void, setAutomatableParameterValueForStem, "setAutomatableParameterValue:value:effectName:parameterName:", (int stemIndex, float value, Text effectName, Text parameterName), (stemIndex, value, effectName, parameterName), ) \
    X (Stems, false, float, getCachedParameterValue, "getCachedParameterValue:effectName:parameterName:", (int stemIndex, Text effectName, Text parameterName), (stemIndex, effectName, parameterName), 0.0f) \
    X (Stems, false, void, setCachedParameterValue, "setCachedParameterValue:value:effectName:parameterName:", (int stemIndex, float value, Text effectName, Text parameterName), (stemIndex, value, effectName, parameterName), ) \
    /* ---- stem filters ---- */ \
    X (Stems, false, void, enableFilterForStem, "enableFilter:name:data:", (int stemIndex, Text name, Text data), (stemIndex, name, data), ) \
    X (Stems, false, void, disableFilterForStem, "disableFilter:name:", (int stemIndex, Text name), (stemIndex, name), ) \
    X (Stems, false, void, removeFilter, "removeFilter:name:", (int stemIndex, Text name), (stemIndex, name), ) \
    X (Stems, false, bool, isEnabledFilterForStem, "isEnabledFilter:name:", (int stemIndex, Text name), (stemIndex, name), false) \
    X (Stems, false, float, getFilterMix, "getFilterMix:name:", (int stemIndex, Text name), (stemIndex, name), 0.0f) \
    X (Stems, false, void, setFilterMixForStem, "setFilterMix:name:value:", (int stemIndex, Text name, float value), (stemIndex, name, value), ) \
    X (Stems, false, void, enableFilter, "enableFilter:data:", (Text path, Text data), (path, data), ) \
    X (Stems, false, void, disableFilter, "disableFilter:", (Text path), (path), ) \
    X (Stems, false, bool, isEnabledFilter, "isEnabledFilter:", (Text path), (path), false) \
    X (Stems, false, void, setFilterMix, "setFilterMix:path:", (float value, Text path), (value, path), )

// These rows become static functions of ZorviEngineBindings, so the adapter gets no override from
// them and a new row needs a definition written by hand, as processFFT has in EngineBindings.cpp.
// ZorviEngineBindingsFailures expands this list and the instance list into one struct, so a row
// here must not repeat the name and parameters of an instance method. Both failure columns are
// empty on purpose: processFFT fails with a vector of size 0, the same answer as for a null block,
// and integratedLoudness with an absent number, because 0 would read as a measured 0 LUFS.
#define ZORVI_BRIDGE_CLASS_METHODS(X) \
    X (Analysis, false, Spectrum, processFFT, "processFFT:", (float* samples), (samples), ) \
    X (Analysis, true, OptionalNumber, integratedLoudness, "integratedLoudness:right:sampleRate:", (const Spectrum& left, const Spectrum& right, double sampleRate), (left, right, sampleRate), )

// The analysis methods that can take seconds. Each also has a form that
// answers through a completion on the message thread instead of blocking
// its caller: name + "Async", the same parameters and then the completion.
//
//   X (name, Result, (parameters of the async form), (arguments of the method))
#define ZORVI_BRIDGE_SLOW_METHODS(X) \
    X (detectKeyForClip, TextResult, (Text clipId, Completion<TextResult> completion), (clipId)) \
    X (detectKeyWithConfidenceForClip, TextResult, (Text clipId, Completion<TextResult> completion), (clipId)) \
    X (detectLoudnessForClip, TextResult, (Text clipId, Completion<TextResult> completion), (clipId)) \
    X (detectChordProgressionForSong, TextResult, (Completion<TextResult> completion), ()) \
    X (analyzeSongStructureForClip, TextResult, (Text clipId, Completion<TextResult> completion), (clipId)) \
    X (analyzeSongStructure, TextResult, (Text fileName, Text directory, Completion<TextResult> completion), (fileName, directory)) \
    X (detectChordsForClip, TextResult, (Text clipId, Completion<TextResult> completion), (clipId)) \
    X (detectSpectralPeaksForClip, TextResult, (Text clipId, Completion<TextResult> completion), (clipId)) \
    X (detectOnsetsForClip, TextResult, (Text clipId, Completion<TextResult> completion), (clipId)) \
    X (detectBpmForClip, float, (Text clipId, Completion<float> completion), (clipId)) \
    X (detectBpmForFile, float, (Text fileName, Text directory, Completion<float> completion), (fileName, directory))
// clang-format on
