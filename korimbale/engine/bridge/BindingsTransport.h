/*
 * Hands bridge calls on to the engine: most bodies are one macro line that names the method and
 * gives the expression to run, with e as the engine. Text arguments go in through in(), where an
 * absent text becomes "", and text answers come back through text(), which answers absent when the
 * bytes are not well-formed UTF-8. Methods with an answer use the CALL macros, void ones the DO
 * macros. The bodies store nothing themselves, so a getter asks the engine again each time. As
 * templates, they must be visible wherever the class is instantiated for an engine type.
 */
#pragma once
// The build identity; transport, loop, click, count-in and tempo; the mixer
// and the meters.
#include "EngineBindings.h"

namespace zorvi::bridge
{
template <typename Engine>
auto BasicEngineBindings<Engine>::buildVersion() noexcept -> TextResult
{
    // buildVersion is read as a static value, while buildTS below is called as a static function.
    // An engine type has to offer both in just these forms; neither expression needs an engine
    // object.
    ZORVI_BRIDGE_CALL (buildVersion, text (Engine::buildVersion));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::buildTS() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (buildTS, text (Engine::buildTS()));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::play() noexcept -> void
{
    ZORVI_BRIDGE_DO (play, e.play());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::pause() noexcept -> void
{
    ZORVI_BRIDGE_DO (pause, e.pause());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::stop() noexcept -> void
{
    ZORVI_BRIDGE_DO (stop, e.stop());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::record() noexcept -> void
{
    ZORVI_BRIDGE_DO (record, e.record());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::startRecordingInFolder (Text folder) noexcept -> bool
{
    // The temporary that in() makes owns the bytes and lives to the end of the full expression, so
    // a const char* taken from it stays valid for the whole engine call, but not longer.
    ZORVI_BRIDGE_CALL (startRecordingInFolder, e.startRecordingInFolder (in (folder)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getLastRecordingTakes() noexcept -> TextResult
{
    // An empty text from the engine is a valid answer and comes back as "", which is different
    // from an absent one, so callers must test the two cases separately.
    ZORVI_BRIDGE_CALL (getLastRecordingTakes, text (e.getLastRecordingTakes()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getRecordingPeaks (Text trackId, int fromIndex) noexcept -> TextResult
{
    // fromIndex goes on unchanged, with no range check at this level, so the engine decides what a
    // negative or too large index yields.
    ZORVI_BRIDGE_CALL (getRecordingPeaks, text (e.getRecordingPeaks (in (trackId), fromIndex)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::isPlaying() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (isPlaying, e.isPlaying());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::currentTime() noexcept -> float
{
    ZORVI_BRIDGE_CALL (currentTime, e.currentTime());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::seek (float seconds) noexcept -> void
{
    // Seconds cross as a float, so precision falls with length: between 4096 and 8192 seconds
    // neighbouring values lie about 0.5 ms apart.
    ZORVI_BRIDGE_DO (seek, e.seek (seconds));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::duration() noexcept -> float
{
    ZORVI_BRIDGE_CALL (duration, e.duration());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::progress() noexcept -> float
{
    ZORVI_BRIDGE_CALL (progress, e.progress());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::currentBarsBeats() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (currentBarsBeats, text (e.currentBarsBeats()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getLoopMarkerPositions() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getLoopMarkerPositions, text (e.getLoopMarkerPositions()));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setLoopMarkerStartPosition (int bars, int beats) noexcept -> bool
{
    // The position crosses as two ints, bars first, so swapped arguments would still compile. The
    // bool is the engine's own answer, passed back unchanged.
    ZORVI_BRIDGE_CALL (setLoopMarkerStartPosition, e.setLoopMarkerStartPosition (bars, beats));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setLoopMarkerEndPosition (int bars, int beats) noexcept -> bool
{
    // Start and end are set by separate calls, so moving a loop passes through a state with one
    // new and one old marker. Their order is not compared here.
    ZORVI_BRIDGE_CALL (setLoopMarkerEndPosition, e.setLoopMarkerEndPosition (bars, beats));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::toggleLooping() noexcept -> void
{
    // Takes no wanted state and answers none, so a caller that needs a given state has to read
    // isLoopingEnabled first. enableClickTrack differs: it carries the wanted state.
    ZORVI_BRIDGE_DO (toggleLooping, e.toggleLooping());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::isLoopingEnabled() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (isLoopingEnabled, e.isLoopingEnabled());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::enableClickTrack (bool enabled) noexcept -> void
{
    ZORVI_BRIDGE_DO (enableClickTrack, e.enableClickTrack (enabled));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::isEnabledClickTrack() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (isEnabledClickTrack, e.isEnabledClickTrack());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::isCountInEnabled() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (isCountInEnabled, e.isCountInEnabled());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setCountInMode (int mode) noexcept -> void
{
    // The mode crosses as a plain int without a range check, so the engine decides what an unknown
    // number means.
    ZORVI_BRIDGE_DO (setCountInMode, e.setCountInMode (mode));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getCountInModes() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getCountInModes, text (e.getCountInModes()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getCountInNumBeats() noexcept -> int
{
    ZORVI_BRIDGE_CALL (getCountInNumBeats, e.getCountInNumBeats());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setPlaybackStartMarker (float seconds) noexcept -> void
{
    ZORVI_BRIDGE_DO (setPlaybackStartMarker, e.setPlaybackStartMarker (seconds));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getPlaybackStartMarker() noexcept -> float
{
    ZORVI_BRIDGE_CALL (getPlaybackStartMarker, e.getPlaybackStartMarker());
}

// The spelling "Curent" is part of the interface: the bridge method and the engine operation share
// it, so a rename has to change both sides together.
template <typename Engine>
auto BasicEngineBindings<Engine>::setCurentTimelineValue (float beats) noexcept -> void
{
    // This value is in beats, while seek and setPlaybackStartMarker take seconds, so numbers
    // cannot be moved between them without the tempo: at a steady 120 bpm, beat 8 lies at 4
    // seconds.
    ZORVI_BRIDGE_DO_WHEN_BUILT (setCurentTimelineValue, pluginHosting, e.setCurentTimelineValue (beats)); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getCurentTimelineValue() noexcept -> float
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getCurentTimelineValue, pluginHosting, e.getCurentTimelineValue()); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::enterBackgroundMode() noexcept -> void
{
    ZORVI_BRIDGE_DO (enterBackgroundMode, e.enterBackgroundMode());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::exitBackgroundMode() noexcept -> void
{
    ZORVI_BRIDGE_DO (exitBackgroundMode, e.exitBackgroundMode());
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getBpm() noexcept -> float
{
    ZORVI_BRIDGE_CALL (getBpm, e.getBpm());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setBpm (float bpm) noexcept -> void
{
    ZORVI_BRIDGE_DO (setBpm, e.setBpm (bpm));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setBpmOriginal() noexcept -> void
{
    ZORVI_BRIDGE_DO (setBpmOriginal, e.setBpmOriginal());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::insertBpm (float bpm, float beats) noexcept -> void
{
    // Both arguments are floats, so swapping them compiles silently. The tempo comes first and the
    // position second: insertBpm (90, 16) asks for 90 bpm at beat 16.
    ZORVI_BRIDGE_DO (insertBpm, e.insertBpm (bpm, beats));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getBpmIn (float beats) noexcept -> float
{
    // The position is in beats, the same unit as the second argument of insertBpm.
    ZORVI_BRIDGE_CALL (getBpmIn, e.getBpmIn (beats));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getBpmCurve() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getBpmCurve, text (e.getBpmCurve()));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getTimeSignature() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL (getTimeSignature, text (e.getTimeSignature()));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setTimeSignature (int numerator, int denominator) noexcept -> bool
{
    // The numerator comes first, so 6/8 crosses as (6, 8). Neither number is checked here, not
    // even for zero; the engine's bool goes back as it is.
    ZORVI_BRIDGE_CALL (setTimeSignature, e.setTimeSignature (numerator, denominator));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setPlaybackRate (float rate) noexcept -> void
{
    ZORVI_BRIDGE_DO (setPlaybackRate, e.setPlaybackRate (rate));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getPlaybackRate() noexcept -> float
{
    ZORVI_BRIDGE_CALL (getPlaybackRate, e.getPlaybackRate());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getTotalPlaybackRate() noexcept -> float
{
    // A separate engine value from getPlaybackRate; nothing here derives one from the other.
    ZORVI_BRIDGE_CALL (getTotalPlaybackRate, e.getTotalPlaybackRate());
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::muteTrack (Text trackId, bool isMuted) noexcept -> void
{
    // Within this body isMuted is the parameter, which hides the method of the same name.
    ZORVI_BRIDGE_DO (muteTrack, e.muteTrack (in (trackId), isMuted));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::soloTrack (Text trackId, bool isSoloed) noexcept -> void
{
    ZORVI_BRIDGE_DO (soloTrack, e.soloTrack (in (trackId), isSoloed));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::isMuted (Text trackId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (isMuted, e.isMuted (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::isSoloed (Text trackId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL (isSoloed, e.isSoloed (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setVolume (Text trackId, float volume) noexcept -> void
{
    // The number is neither scaled nor clamped on its way, so its range is the one the engine
    // uses.
    ZORVI_BRIDGE_DO (setVolume, e.setVolume (in (trackId), volume));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getVolume (Text trackId) noexcept -> float
{
    ZORVI_BRIDGE_CALL (getVolume, e.getVolume (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setPan (Text trackId, float pan) noexcept -> void
{
    ZORVI_BRIDGE_DO (setPan, e.setPan (in (trackId), pan));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getPan (Text trackId) noexcept -> float
{
    ZORVI_BRIDGE_CALL (getPan, e.getPan (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setTrackColor (Text trackId, int color) noexcept -> void
{
    ZORVI_BRIDGE_DO (setTrackColor, e.setTrackColor (in (trackId), color));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getTrackColor (Text trackId) noexcept -> int
{
    ZORVI_BRIDGE_CALL (getTrackColor, e.getTrackColor (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::assignColorsToAllTracks() noexcept -> void
{
    ZORVI_BRIDGE_DO (assignColorsToAllTracks, e.assignColorsToAllTracks());
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setTrackName (Text trackId, Text name) noexcept -> void
{
    // An absent name becomes "" too, so the engine is asked to set an empty name; the call is not
    // skipped.
    ZORVI_BRIDGE_DO (setTrackName, e.setTrackName (in (trackId), in (name)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getTrackName (Text trackId) noexcept -> TextResult
{
    // The name is copied before the call returns, whatever form the engine
    // answers it in (a null pointer reads as "").
    ZORVI_BRIDGE_CALL (getTrackName, text (e.getTrackName (in (trackId))));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setTrackHeight (Text trackId, int height) noexcept -> void
{
    ZORVI_BRIDGE_DO (setTrackHeight, e.setTrackHeight (in (trackId), height));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getTrackHeight (Text trackId) noexcept -> int
{
    ZORVI_BRIDGE_CALL (getTrackHeight, e.getTrackHeight (in (trackId)));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::setMasterVolume (float volume) noexcept -> void
{
    ZORVI_BRIDGE_DO (setMasterVolume, e.setMasterVolume (volume));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getMasterVolume() noexcept -> float
{
    ZORVI_BRIDGE_CALL (getMasterVolume, e.getMasterVolume());
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getLevelMeterValueLeftTrackId (Text trackId) noexcept -> float
{
    // The engine answers a pair, left in first and right in second. Each side's method asks anew
    // and drops the other half, so two values read one after the other can come from different
    // moments.
    ZORVI_BRIDGE_CALL (getLevelMeterValueLeftTrackId, e.getLevelMeterValue (in (trackId)).first);
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getLevelMeterValueRightTrackId (Text trackId) noexcept -> float
{
    ZORVI_BRIDGE_CALL (getLevelMeterValueRightTrackId, e.getLevelMeterValue (in (trackId)).second);
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getMasterLevelMeterValueLeft() noexcept -> float
{
    ZORVI_BRIDGE_CALL (getMasterLevelMeterValueLeft, e.getMasterLevelMeterValue().first);
}
template <typename Engine>
auto BasicEngineBindings<Engine>::getMasterLevelMeterValueRight() noexcept -> float
{
    ZORVI_BRIDGE_CALL (getMasterLevelMeterValueRight, e.getMasterLevelMeterValue().second);
}

// Goes through this class's own meter methods instead of e, so each value is a bridge call of its
// own: three ids cost 2 * 3 + 2 = 8 calls. An empty list still yields the "master" entry, and a
// repeated id is read again, its last reading staying in the map.
template <typename Engine>
auto BasicEngineBindings<Engine>::getAllLevelMeterValues (const Texts& trackIds) noexcept -> LevelMap
{
    // The work sits in a lambda because the preprocessor splits macro arguments at commas outside
    // parentheses, and braces do not protect the commas in the left and right pairs below.
    auto read = [this] (const Texts& ids) {
        LevelMap levels;
        for (const auto& id : ids)
            levels[id] = { getLevelMeterValueLeftTrackId (id), getLevelMeterValueRightTrackId (id) };
        // Written last: a track id "master" gives way to the master's levels.
        levels["master"] = { getMasterLevelMeterValueLeft(), getMasterLevelMeterValueRight() };
        return levels;
    };
    // The lambda first runs here, inside the macro's expression, so an allocation that fails while
    // the map grows arises at the same place as a failing engine call in the other methods.
    ZORVI_BRIDGE_CALL (getAllLevelMeterValues, read (trackIds));
}

namespace detail
{
// 512 values of the master's spectrum, or none.
template <typename Values>
ZorviEngineBindings::Spectrum spectrumOf (const Values& values)
{
    ZorviEngineBindings::Spectrum s;
    // One allocation up front, made even for an empty source; the loop stops at 512, so push_back
    // never has to grow the buffer.
    s.reserve (512);
    // Both bounds are needed: 300 values come out as 300, 1024 as their first 512, and an empty
    // source as an empty spectrum.
    for (std::size_t i = 0; i < values.size() && i < 512; ++i)
        s.push_back ((float) values[i]);
    return s;
}
} // namespace detail

template <typename Engine>
auto BasicEngineBindings<Engine>::fftDataL() noexcept -> Spectrum
{
    // spectrumOf copies the values before the call returns, so the caller's result does not refer
    // to the engine's buffer.
    ZORVI_BRIDGE_CALL_WHEN_BUILT (fftDataL, engineAnalysis, detail::spectrumOf (e.fftDataL())); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::fftDataR() noexcept -> Spectrum
{
    // A second, separate engine call, so left and right need not stem from the same moment.
    ZORVI_BRIDGE_CALL_WHEN_BUILT (fftDataR, engineAnalysis, detail::spectrumOf (e.fftDataR())); // waits for engine analysis
}
} // namespace zorvi::bridge
