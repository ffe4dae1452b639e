#pragma once

#include "../Models/MusicalTimeMap.h"
#include "EditTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace korimbale
{

/** The edit view model's mirror of the engine's transport: the playhead and
    its musical position (plain values with streams, as the engine's
    callbacks report them), playing, the click, the start marker, the edit
    cursor, the grid, the tempo and the musical-time map every conversion
    goes through, and the time of the last undo or redo. The grid and tempo
    rules are its own; the transport commands and the engine callbacks stay
    the edit view model's. */
class EditTransport
{
public:
    explicit EditTransport (Signal<>& changed)
        : isPlaying { false, changed },
          isEnabledClickTrack { false, changed },
          startMarker { 0.0f, changed },
          cursorTime { 0.0f, changed },
          cursorTrackId { std::nullopt, changed },
          cursorTrackIndex { std::nullopt, changed },
          isGridMode { true, changed },
          gridSubdivision { GridSubdivision::quarter, changed },
          bpm { 120.0f, changed },
          musicalTime { MusicalTimeMap {}, changed },
          undoRedoTrigger { 0.0, changed }
    {
    }

    EditTransport (const EditTransport&) = delete;
    EditTransport& operator= (const EditTransport&) = delete;

    // The playhead's streams (they tell only their own subscribers).
    Published<float> currentTimeSubject { 0.0f };
    Published<std::int64_t> currentBarsSubject { 1 };
    Published<std::int64_t> currentBeatsSubject { 1 };
    Published<std::int64_t> currentSixteenthsSubject { 0 };

    Published<bool> isPlaying;
    Published<bool> isEnabledClickTrack;
    Published<float> startMarker;

    Published<float> cursorTime;
    /** The cursor's track as the decimal text of its index in `tracks`
        (the same number as `cursorTrackIndex`), whoever places the cursor. */
    Published<std::optional<std::string>> cursorTrackId;
    Published<std::optional<std::int64_t>> cursorTrackIndex;

    Published<bool> isGridMode;
    Published<GridSubdivision> gridSubdivision;
    /** The session's first tempo. */
    Published<float> bpm;
    /** The engine's tempo and time-signature changes. */
    Published<MusicalTimeMap> musicalTime;
    /** Wall-clock seconds of the last undo or redo. */
    Published<double> undoRedoTrigger;

    /** The playhead in seconds and its bar, beat and sixteenth. */
    float currentTime() const noexcept { return playhead; }
    std::int64_t currentBars() const noexcept { return bars; }
    std::int64_t currentBeats() const noexcept { return beats; }
    std::int64_t currentSixteenths() const noexcept { return sixteenths; }

    /** The playhead moved here (a seek): the value and its stream. */
    void movePlayhead (float seconds);
    /** The engine reported the playhead: the value and its stream when it moved. */
    void followPlayhead (float seconds);
    /** The engine reported the musical position: each part and its stream when it moved. */
    void followBarsBeats (int bar, int beat, int sixteenth);

    /** The latest reports of the engine's callbacks, kept until the throttle delivers them. */
    void noteReportedTime (float seconds) noexcept { lastReportedTime = seconds; }
    const std::optional<float>& reportedTime() const noexcept { return lastReportedTime; }
    void noteReportedBarsBeats (int bar, int beat, int sixteenth) noexcept { lastReportedBarsBeats = std::array<int, 3> { bar, beat, sixteenth }; }
    const std::optional<std::array<int, 3>>& reportedBarsBeats() const noexcept { return lastReportedBarsBeats; }

    /** Whether the start marker is due to be read again at `now` (monotonic
        seconds), `interval` after the last read; true notes the read. */
    bool takeStartMarkerPoll (double now, double interval);

    /** The cursor at the time on the lane at `index` (its text the index's
        decimal text when there is one, else `trackId`). */
    void placeCursor (float time, std::optional<std::string> trackId, std::optional<std::int64_t> index);

    /** The map every conversion between seconds and beats, bars or grid
        steps goes through: `bpm` throughout while the session has one tempo. */
    MusicalTimeMap timeMap() const { return musicalTime->hasOneTempo() ? musicalTime->withOneTempo (bpm.get()) : musicalTime.get(); }
    /** The tempo in force at a time. */
    float tempoAt (double seconds) const { return (float) timeMap().bpmAt (seconds); }
    /** A typed tempo shown at once where the engine sets it, in force at
        `at`: only the first tempo is the session's `bpm`. */
    void showTempoAt (double at, float newBpm);
    /** One grid step in seconds at the tempo in force at `at`. */
    float gridStepSecondsAt (double at) const;
    /** One grid step in seconds from `at` onwards, or up to `at` when
        `before`: the tempo changes on the way are followed. */
    float gridStepSecondsFrom (float at, bool before) const;
    /** The nearest grid line (the time itself with the grid off), never below 0. */
    float snapTimeToGrid (float time) const;

private:
    float playhead = 0.0f;
    std::int64_t bars = 1, beats = 1, sixteenths = 0;
    double lastStartMarkerPoll = 0.0;
    std::optional<float> lastReportedTime;
    std::optional<std::array<int, 3>> lastReportedBarsBeats;
};

} // namespace korimbale
