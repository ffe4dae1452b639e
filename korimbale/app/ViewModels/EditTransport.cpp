/*
 * Holds the playhead, cursor and tempo values together with their published streams and does the
 * grid arithmetic. Engine reports that repeat the known value stop here and never reach the
 * streams, while a seek always publishes. The grid functions get their map from timeMap(), which
 * puts the current bpm in place of a lone stored tempo, so a new bpm counts from the next
 * conversion on.
 */
#include "EditTransport.h"

#include <cmath>

namespace korimbale
{

void EditTransport::movePlayhead (float seconds)
{
    playhead = seconds;
    currentTimeSubject = seconds;
}

void EditTransport::followPlayhead (float seconds)
{
    if (playhead != seconds)
        movePlayhead (seconds);
}

void EditTransport::followBarsBeats (int bar, int beat, int sixteenth)
{
    const auto update = [] (std::int64_t& field, Published<std::int64_t>& subject, int value) {
        if (field != value)
        {
            field = value;
            subject = value;
        }
    };
    update (bars, currentBarsSubject, bar);
    update (beats, currentBeatsSubject, beat);
    update (sixteenths, currentSixteenthsSubject, sixteenth);
}

bool EditTransport::takeStartMarkerPoll (double now, double interval)
{
    if (now - lastStartMarkerPoll < interval)
        return false;
    lastStartMarkerPoll = now;
    return true;
}

void EditTransport::placeCursor (float time, std::optional<std::string> trackId, std::optional<std::int64_t> index)
{
    cursorTime = time;
    // One meaning for the cursor's track text: the lane's position in `tracks`.
    if (index)
        trackId = std::to_string (*index);
    cursorTrackId = trackId;
    cursorTrackIndex = index;
}

void EditTransport::showTempoAt (double at, float newBpm)
{
    // This refers into the current map, so the comparison has to come before musicalTime is
    // replaced below. With tempos starting at beats 0 and 16, a time at beat 8 changes bpm, and
    // one at beat 20 leaves it alone.
    const auto& tempos = musicalTime->getTempos();
    if (musicalTime->hasOneTempo() || musicalTime->beatsAt (at) < tempos[1].startBeat)
        bpm = newBpm;
    musicalTime = musicalTime->hasOneTempo() ? musicalTime->withOneTempo (newBpm) : musicalTime->withTempoAt (at, newBpm);
}

float EditTransport::gridStepSecondsAt (double at) const
{
    // Beats divided by beats per second: a quarter-note step at 120 bpm is 1 / (120 / 60) = 0.5 s.
    return beatsPerGridStep (gridSubdivision.get()) / (tempoAt (at) / 60.0f);
}

float EditTransport::gridStepSecondsFrom (float at, bool before) const
{
    const auto map = timeMap();
    const auto step = (double) beatsPerGridStep (gridSubdivision.get());
    // Both branches give a positive length. Where 120 bpm changes to 60, a quarter step is 0.5 s
    // looking back and 1 s looking forward.
    return (float) (before ? (double) at - map.secondsAfter (at, -step) : map.secondsAfter (at, step) - (double) at);
}

float EditTransport::snapTimeToGrid (float time) const
{
    if (! isGridMode.get())
        return time;
    // Grid steps are beats counted from each bar line, through the tempo and
    // time-signature changes.
    const auto map = timeMap();
    const auto r = (float) map.secondsAt (map.nearestGridBeat (map.beatsAt (time), (double) beatsPerGridStep (gridSubdivision.get())));
    // A line before the session start, or a result that is not a number, becomes 0.
    return (std::isnan (r) || r < 0.0f) ? 0.0f : r;
}

} // namespace korimbale
