#pragma once
// What the probes of a test-mode session window publish, one value per
// identifier, and the actions of their buttons. Plain C++ over the window's
// view models, so each value and action is tested without a display.

#include "../Models/AudioClip.h"
#include "../Models/Track.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

class EditViewModel;
class MidiDataManager;
class RecordingStateViewModel;
class Scheduler;
class TimelineStateViewModel;

namespace uitest
{
struct ProbeValue
{
    std::string id;
    std::string text;

    bool operator== (const ProbeValue&) const = default;
};

/** "%lld" and "%.6f", whatever the process's locale. */
std::string probeText (std::int64_t value);
std::string probeText (double value);

/** The selected clips by track, then start, then id. */
std::vector<AudioClip> selectedClipsSorted (const std::vector<AudioClip>& clips);

/** The bar numbers the ruler marks between the scroll offset and the
    viewport's end (at least 1000 points of it), thinned by zoom as the ruler
    thins them; 0 for a zoom or tempo that gives no finite count. */
std::int64_t visibleBarMarkerCount (float pixelsPerSecond, float bpm, double viewportWidth, double scrollOffset);

/** The first clip (in clip order) whose track is a MIDI track. */
std::optional<AudioClip> firstMidiClip (const EditViewModel& editViewModel);

std::vector<ProbeValue> clipProbe (const EditViewModel& editViewModel, const TimelineStateViewModel& timelineState, double scrollOffset,
                                   const std::vector<std::string>& pinnedClipIds);
/** From the tracks the window shows (without the master) and its master track. */
std::vector<ProbeValue> engineProbe (const std::vector<Track>& tracks, bool hasMasterTrack);
/** Counting notes asks the MIDI store, which keeps an empty entry for a clip it did not know. */
std::vector<ProbeValue> midiProbe (const EditViewModel& editViewModel, MidiDataManager& midiData);
std::vector<ProbeValue> recordingProbe (const RecordingStateViewModel& recordingState);

/** The notes of the test clip, as the engine's MIDI clip text. */
extern const char* const testClipNotes;

/** Selects the first two clips of the sorted order and answers their ids
    (to pin); fewer than two clips: nothing changes, none. */
std::optional<std::vector<std::string>> selectFirstTwoClips (EditViewModel& editViewModel);
/** A new MIDI track; a second later the test clip on the last MIDI track,
    its notes loaded half a second after. */
void createMidiTrackWithTestClip (EditViewModel& editViewModel, MidiDataManager& midiData, Scheduler& scheduler);
void selectFirstMidiClipAndOpenDetail (EditViewModel& editViewModel, MidiDataManager& midiData);
/** A note of pitch 67 one beat long, a tenth of a second after the last note
    of the focused clip (else the first MIDI clip). */
void addTestNoteToFocusedClip (EditViewModel& editViewModel, MidiDataManager& midiData, Scheduler& scheduler);
void deleteFirstNoteFromFocusedClip (EditViewModel& editViewModel, MidiDataManager& midiData, Scheduler& scheduler);
} // namespace uitest

} // namespace korimbale
