/*
 * Forwards editing calls on tracks, clips, markers and MIDI to the engine object e, with nearly no
 * logic of its own. A call's texts go through in (...), numbers and flags pass as they are, and
 * text answers come back through text (...). The bridge macros wrap the expression, and the
 * methods are noexcept, so an engine failure has to be dealt with inside the macro. None of the
 * methods keeps state between calls, so matching a begin with its end, or a start with its stop,
 * is up to the caller. Only the methods marked as touching no session are declared fit for any
 * thread.
 */
#pragma once
// Tracks, clips, markers, undo and redo; MIDI documents, notes, inputs,
// recording and live messages.
#include "EngineBindings.h"
#include "sessions/PeakReading.h"

namespace zorvi::bridge
{
// The definitions are templates over Engine and stay in a header because the compiler needs the
// body wherever it instantiates one. A changed engine signature therefore shows up as an error at
// instantiation, not when this header is merely parsed.
template <typename Engine>
auto BasicEngineBindings<Engine>::newAudioTrack() noexcept -> bool
{
    // There is no return statement after the macro, here or in the other methods with a result, so
    // the macro has to return on each of its paths. The first argument is the method's bare name,
    // the second the expression that yields the result.
    ZORVI_BRIDGE_CALL (newAudioTrack, e.newAudioTrack());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::newMidiTrack() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (newMidiTrack, e.newMidiTrack());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::newAuxBus() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (newAuxBus, e.newAuxBus());
}

template <typename Engine>
auto BasicEngineBindings<Engine>::addTracks (const Texts& fileNames, Text directory, float startTimeSamples, float trimLength) noexcept -> void
{
    // This is the DO form, for a method without a result, so the caller gets no sign here of how
    // the engine fared. fileNames is handed over as the whole list, without in (...), which is
    // used here for the single text.
    ZORVI_BRIDGE_DO (addTracks, e.addTracks (fileNames, in (directory), startTimeSamples, trimLength));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::loadAudioToTrack (Text trackId, Text fileName, Text directory, double insertTime) noexcept -> bool
{
    // Three texts in a row have the same type, so the compiler does not notice a swapped pair. The
    // order is track, file name, directory, and the engine gets it unchanged.
    ZORVI_BRIDGE_CALL (loadAudioToTrack, e.loadAudioToTrack (in (trackId), in (fileName), in (directory), insertTime));
}

// Touches no session: any thread, as an import's worker calls it.
template <typename Engine>
auto BasicEngineBindings<Engine>::convertAudioFileToWav (Text source, Text destination) noexcept -> TextResult
{
    // The outcome is a text, not a flag, so a caller has to read the result instead of testing for
    // true. Source comes before destination, and both have the same type, so a swap compiles.
    ZORVI_BRIDGE_CALL (convertAudioFileToWav, text (e.convertAudioFileToWav (in (source), in (destination))));
}

// Touches no session: any thread, as a generation's worker calls it.
template <typename Engine>
auto BasicEngineBindings<Engine>::trimAudioFileToWav (Text source, Text destination, double seconds) noexcept -> TextResult
{
    // The length is passed as a double just as given, with no rounding or conversion to samples on
    // this side.
    ZORVI_BRIDGE_CALL (trimAudioFileToWav, text (e.trimAudioFileToWav (in (source), in (destination), seconds)));
}

// Touches no session: any thread, as a download's worker checks what came.
template <typename Engine>
auto BasicEngineBindings<Engine>::getAudioFileInfo (Text file) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAudioFileInfo, text (e.getAudioFileInfo (in (file))));
}

// Touches no session: any thread, as an import's worker calls it.
template <typename Engine>
auto BasicEngineBindings<Engine>::readWaveformAhead (Text file) noexcept -> bool
{
    // Unlike the other file helpers around it, this one answers with a plain bool, so nothing goes
    // through text (...).
    ZORVI_BRIDGE_CALL (readWaveformAhead, e.readWaveformAhead (in (file)));
}

// Touches no session: any thread, as the conversation's player reads it on a worker.
template <typename Engine>
auto BasicEngineBindings<Engine>::getAudioFilePeaks (Text file, int points) noexcept -> Spectrum
{
    // The one method here that does not go through e: it calls a free function from
    // sessions/PeakReading.h. The path is decoded explicitly as UTF-8, since names outside ASCII
    // would be misread otherwise. points is passed on unchecked, so its valid range is whatever
    // that function accepts.
    ZORVI_BRIDGE_CALL (getAudioFilePeaks, ::zorvi::loudestPeaksOfFile (juce::File (juce::String::fromUTF8 (in (file))), points));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::deleteTrack (Text trackId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (deleteTrack, e.deleteTrack (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::duplicateTrack (Text trackId) noexcept -> TextResult
{
    // Answers with a text where deleteTrack and reorderTrack answer with a bool, so the two kinds
    // of result cannot be handled alike.
    ZORVI_BRIDGE_CALL (duplicateTrack, text (e.duplicateTrack (in (trackId))));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::reorderTrack (Text trackId, int newIndex) noexcept -> bool
{
    // newIndex is not clamped or compared with the number of tracks here; the engine decides what
    // an index out of range does.
    ZORVI_BRIDGE_CALL (reorderTrack, e.reorderTrack (in (trackId), newIndex));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::isMidiTrack (int index) noexcept -> bool
{
    // Takes a position, not a track id as most track methods do. A position held from before a
    // reorder or a delete may name another track afterwards.
    ZORVI_BRIDGE_CALL (isMidiTrack, e.isMidiTrack (index));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::logAllTracksWithIndexes() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (logAllTracksWithIndexes, text (e.logAllTracksWithIndexes()));
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::splitClip (Text clipId, double atTime) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (splitClip, e.splitClip (in (clipId), atTime));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setClipDisabled (Text clipId, bool disabled) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (setClipDisabled, e.setClipDisabled (in (clipId), disabled));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setClipFadeIn (Text clipId, double fadeIn) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (setClipFadeIn, e.setClipFadeIn (in (clipId), fadeIn));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getClipOffset (Text clipId) noexcept -> double
{
    ZORVI_BRIDGE_CALL (getClipOffset, e.getClipOffset (in (clipId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getClipFadeIn (Text clipId) noexcept -> double
{
    ZORVI_BRIDGE_CALL (getClipFadeIn, e.getClipFadeIn (in (clipId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setClipFadeOut (Text clipId, double fadeOut) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (setClipFadeOut, e.setClipFadeOut (in (clipId), fadeOut));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getClipFadeOut (Text clipId) noexcept -> double
{
    ZORVI_BRIDGE_CALL (getClipFadeOut, e.getClipFadeOut (in (clipId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setClipFadeInType (Text clipId, int fadeType) noexcept -> bool
{
    // The fade type crosses as a bare int with no mapping or check, and getClipFadeInType hands
    // back the engine's int in the same way. Any table that gives these numbers a meaning must
    // therefore agree with the engine's own.
    ZORVI_BRIDGE_CALL (setClipFadeInType, e.setClipFadeInType (in (clipId), fadeType));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getClipFadeInType (Text clipId) noexcept -> int
{
    ZORVI_BRIDGE_CALL (getClipFadeInType, e.getClipFadeInType (in (clipId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setClipFadeOutType (Text clipId, int fadeType) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (setClipFadeOutType, e.setClipFadeOutType (in (clipId), fadeType));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getClipFadeOutType (Text clipId) noexcept -> int
{
    ZORVI_BRIDGE_CALL (getClipFadeOutType, e.getClipFadeOutType (in (clipId)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::resizeClip (Text clipId, double startTime, double endTime) noexcept -> bool
{
    // Both edges are given in each call, so to move one edge the caller must also pass the current
    // value of the other. They are both doubles, and their order is not checked here.
    ZORVI_BRIDGE_CALL (resizeClip, e.resizeClip (in (clipId), startTime, endTime));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::moveClip (Text clipId, double startTime) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (moveClip, e.moveClip (in (clipId), startTime));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::moveClipToTrack (Text clipId, Text trackId, double time) noexcept -> bool
{
    // Tests for absent texts only. An id that is present but empty passes the guard and is left
    // for the engine to judge. The false returned here looks the same to the caller as a false
    // from the engine.
    if (! clipId || ! trackId)
        return false; // guard: the engine is not called
    ZORVI_BRIDGE_CALL (moveClipToTrack, e.moveClipToTrack (in (clipId), in (trackId), time));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::deleteClip (Text clipId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (deleteClip, e.deleteClip (in (clipId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::copyClip (Text clipId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (copyClip, e.copyClip (in (clipId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::cutClip (Text clipId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (cutClip, e.cutClip (in (clipId)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::pasteClip (Text clipId, Text trackId, double atTime) noexcept -> bool
{
    // Needs both ids, as moveClipToTrack does. copyClip, cutClip and deleteClip have no such
    // guard, so an absent id there still goes through in (...) to the engine.
    if (! clipId || ! trackId)
        return false; // guard: the engine is not called
    ZORVI_BRIDGE_CALL (pasteClip, e.pasteClip (in (clipId), in (trackId), atTime));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::undo() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (undo, e.undo());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::redo() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (redo, e.redo());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::beginUndoStep() noexcept -> bool
{
    // Nothing here counts open steps or closes one that was left open. A caller that returns early
    // between beginUndoStep and endUndoStep must still make the second call itself.
    ZORVI_BRIDGE_CALL (beginUndoStep, e.beginUndoStep());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::endUndoStep() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (endUndoStep, e.endUndoStep());
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::getMarkers() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getMarkers, text (e.getMarkers()));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::addMarker (Text name, double position, double length) noexcept -> TextResult
{
    // The answer is a text, while removeMarker and editMarker answer with a bool.
    ZORVI_BRIDGE_CALL (addMarker, text (e.addMarker (in (name), position, length)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::removeMarker (Text clipId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (removeMarker, e.removeMarker (in (clipId)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::editMarker (Text clipId, Text name, double position, double length) noexcept -> bool
{
    // Name, position and length are all sent in each call; the numbers have no value for "leave as
    // it is". To rename a marker, pass its present position and length again.
    ZORVI_BRIDGE_CALL (editMarker, e.editMarker (in (clipId), in (name), position, length));
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::getMidiDataForTrack (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getMidiDataForTrack, text (e.getMidiDataForTrack (in (trackId))));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getMidiNotesForTrack (Text trackId) noexcept -> MidiNotesResult
{
    // The engine's result is returned without text (...), so it must convert to MidiNotesResult by
    // itself. getMidiDataForTrack and getLiveMidiNotes answer with text instead.
    ZORVI_BRIDGE_CALL (getMidiNotesForTrack, e.getMidiNotesForTrack (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getLiveMidiNotes (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getLiveMidiNotes, text (e.getLiveMidiNotes (in (trackId))));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::addMidiClipToTrack (Text trackId, double insertTime, Text notesJson) noexcept -> bool
{
    // An absent notes text reaches the engine as no text at all; "" as "".
    ZORVI_BRIDGE_CALL (addMidiClipToTrack, [&] {
        // The lambda gives the converted text a name, so that it lives until the engine call has
        // returned; the character pointer taken from it is good for no longer than that. The ()
        // after the closing brace runs the lambda at once, and its bool becomes the macro's
        // expression.
        const EngineText notes (notesJson);
        // The choice tests notesJson, not notes, because only the original argument tells absent
        // from empty. An absent text gives nullptr, while "" gives a pointer to an empty string.
        // Passing notes directly would lose that explicit choice.
        return e.addMidiClipToTrack (in (trackId), insertTime, notesJson ? (const char*) notes : nullptr);
    }());
}

template <typename Engine>
auto BasicEngineBindings<Engine>::addMidiNote (Text clipId, double startTime, double length, int pitch) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (addMidiNote, e.addMidiNote (in (clipId), startTime, length, pitch));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::deleteMidiNote (Text clipId, Text noteId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (deleteMidiNote, e.deleteMidiNote (in (clipId), in (noteId)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::editMidiNote (Text clipId, Text noteId, double startTime, double length, int pitch, int velocity) noexcept -> bool
{
    // All four values are sent, so a change of pitch alone must repeat the note's start, length
    // and velocity. Velocity is an int here, but a float in sendMidiNoteOn and triggerNotePreview.
    ZORVI_BRIDGE_CALL (editMidiNote, e.editMidiNote (in (clipId), in (noteId), startTime, length, pitch, velocity));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::quantizeNotes (Text clipId, Text noteIdsJson, Text beatDivision, float proportion, bool quantizeNoteOffs) noexcept -> bool
{
    // The note ids travel as one JSON text that is not parsed here, so a malformed list is first
    // noticed by the engine, if at all.
    ZORVI_BRIDGE_CALL (quantizeNotes, e.quantizeNotes (in (clipId), in (noteIdsJson), in (beatDivision), proportion, quantizeNoteOffs));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::applyMidiNoteEdits (Text clipId, Text editsJson) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (applyMidiNoteEdits, e.applyMidiNoteEdits (in (clipId), in (editsJson)));
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailableMidiInputDevices() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getAvailableMidiInputDevices, text (e.getAvailableMidiInputDevices()));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::enableMidiInputDevice (Text deviceName, bool enabled) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (enableMidiInputDevice, e.enableMidiInputDevice (in (deviceName), enabled));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::isMidiInputDeviceEnabled (Text deviceName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (isMidiInputDeviceEnabled, e.isMidiInputDeviceEnabled (in (deviceName)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setupMidiRecording (Text trackId, Text midiInputDeviceName) noexcept -> bool
{
    // Takes the input device by name, in the second place; setupVirtualMidiRecording takes a track
    // alone. Neither remembers the track here, so the later arm, start and stop calls must name it
    // again.
    ZORVI_BRIDGE_CALL (setupMidiRecording, e.setupMidiRecording (in (trackId), in (midiInputDeviceName)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setupVirtualMidiRecording (Text trackId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (setupVirtualMidiRecording, e.setupVirtualMidiRecording (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::armTrack (Text trackId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (armTrack, e.armTrack (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::isArmed (Text trackId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (isArmed, e.isArmed (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::startMidiRecording (Text trackId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (startMidiRecording, e.startMidiRecording (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::stopMidiRecording (Text trackId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (stopMidiRecording, e.stopMidiRecording (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::isMidiRecording (Text trackId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (isMidiRecording, e.isMidiRecording (in (trackId)));
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::sendMidiNoteOn (Text trackId, int channel, int noteNumber, float velocity) noexcept -> bool
{
    // An int passed as velocity converts silently to float and is not rescaled: 100 arrives as
    // 100.0f, not as a fraction of a full range. Channel and note number are not shifted or
    // limited either.
    ZORVI_BRIDGE_CALL (sendMidiNoteOn, e.sendMidiNoteOn (in (trackId), channel, noteNumber, velocity));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::sendMidiNoteOff (Text trackId, int channel, int noteNumber) noexcept -> bool
{
    // The bridge keeps no list of sounding notes, so the caller must repeat the track, channel and
    // note number it used for sendMidiNoteOn.
    ZORVI_BRIDGE_CALL (sendMidiNoteOff, e.sendMidiNoteOff (in (trackId), channel, noteNumber));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::sendMidiControlChange (Text trackId, int channel, int controllerNumber, int value) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (sendMidiControlChange, e.sendMidiControlChange (in (trackId), channel, controllerNumber, value));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::sendMidiProgramChange (Text trackId, int channel, int programNumber) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (sendMidiProgramChange, e.sendMidiProgramChange (in (trackId), channel, programNumber));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::sendMidiPitchBend (Text trackId, int channel, int pitchBendValue) noexcept -> bool
{
    // The bend value is forwarded raw, with no centre added or taken away, so it must already be
    // in the form the engine expects.
    ZORVI_BRIDGE_CALL (sendMidiPitchBend, e.sendMidiPitchBend (in (trackId), channel, pitchBendValue));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::triggerNotePreview (Text trackId, int pitch, float velocity) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (triggerNotePreview, e.triggerNotePreview (in (trackId), pitch, velocity));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::stopNotePreview (Text trackId) noexcept -> bool
{
    // Takes no pitch, unlike triggerNotePreview, so a caller cannot pick out one of several
    // previewed notes on a track.
    ZORVI_BRIDGE_CALL (stopNotePreview, e.stopNotePreview (in (trackId)));
}
} // namespace zorvi::bridge
