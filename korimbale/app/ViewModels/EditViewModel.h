#pragma once

#include "../Assistant/BackgroundWork.h"
#include "../Engine/ZorviEngineManager.h"
#include "../Managers/MidiDataManager.h"
#include "../Models/AudioClip.h"
#include "../Models/SessionMetadata.h"
#include "../Models/MusicalTimeMap.h"
#include "../Models/Track.h"
#include "../Platform/Environment.h"
#include "../Platform/HttpClient.h"
#include "EditClipboard.h"
#include "EditLayout.h"
#include "EditLoopAndMarkers.h"
#include "EditRecording.h"
#include "EditSelection.h"
#include "EditTimelineContent.h"
#include "EditTransport.h"
#include "EditTypes.h"
#include "PianoRoll/PianoRollEdits.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <array>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korimbale
{
namespace DroppedFiles
{
struct PreparedFile;
}

/** The engine facade as the edit view model holds it: weakly, since it may
    go first, and read like a pointer by holders that check it for null. */
struct WeakEngineManager : WeakRef<ZorviEngineManager>
{
    WeakEngineManager() = default;
    WeakEngineManager (WeakRef<ZorviEngineManager> ref) : WeakRef<ZorviEngineManager> (std::move (ref)) {}
    ZorviEngineManager* operator->() const { return get(); }
    ZorviEngineManager& operator*() const { return *get(); }
    bool operator== (std::nullptr_t) const { return get() == nullptr; }
};

/** The view model behind one session window's arrangement: the application
    layer's copy of the session (tracks, clips, markers, loop range, tempo),
    the playhead and cursor, zoom, lane heights, selection and clipboard, and
    every clip command of the arrangement.

    The engine owns the session. The engine facade publishes the engine's
    timeline document; every publication is parsed into `tracks` and `clips`.
    Commands change the engine and then re-read what they touched, or change
    the published lists first and let the re-read confirm or undo them.

    Everything runs on the message thread, engine calls included; deferred
    work goes through the scheduler and holds the view model weakly. The
    commands live in the files named after their concern
    (EditViewModelTransport.cpp, EditViewModelSelection.cpp, ...). */
class EditViewModel
{
public:
    /** What the view model uses besides the engine; the shared ones by default. */
    struct Services
    {
        Scheduler& scheduler = Scheduler::shared();
        const Clock& clock = Clock::shared();
        NotificationCenter& notifications = NotificationCenter::shared();
        EnvUserDefaults& settings = EnvUserDefaults::shared();
        Analytics& analytics = Analytics::shared();
        MidiDataManager& midiData = MidiDataManager::shared();
        /** The process's launch arguments ("--uitesting" forces the track IO row on). */
        std::vector<std::string> launchArguments = processLaunchArguments();
        /** The random source of the automatic track colours. */
        std::function<std::uint32_t()> random = [] { return (std::uint32_t) juce::Random::getSystemRandom().nextInt(); };
        /** Where files are read off the message thread (the metadata sidecar); the process's workers by default. */
        std::function<void (std::function<void()>)> runInBackground = assistant::runOnWorkers;
        /** A test's hold on the copies of large imports (testCopyGate):
            while this file does not exist, a copy that shows its progress
            waits after each piece, until it is cancelled. None: no copy waits. */
        std::optional<juce::File> copyGate = testCopyGate (processLaunchArguments(), Environment::shared());
    };

    static std::vector<std::string> processLaunchArguments();
    /** Under "--uitesting" only, the file that KORIMBALE_UITEST_COPY_GATE
        names (an absolute path), so a GUI test can press a copy's Cancel,
        or quit, while the copy runs, whatever the disk's speed; none
        otherwise. */
    static std::optional<juce::File> testCopyGate (const std::vector<std::string>& launchArguments, const Environment& environment);

    EditViewModel();
    explicit EditViewModel (Services services);
    /** Stops the imports under way (nothing of them stays) and removes the
        engine's transport callbacks, but only those this view model set. */
    ~EditViewModel();

    EditViewModel (const EditViewModel&) = delete;
    EditViewModel& operator= (const EditViewModel&) = delete;

    /** Told about a change of any published property. */
    Signal<> changed;

private:
    // The owned parts, made before the published values that refer into them.
    EditTimelineContent contentPart { changed };
    EditSelection selectionPart { changed };
    EditLayout layoutPart { changed };
    EditTransport transportPart { changed };
    EditClipboard clipboardPart { changed };
    EditLoopAndMarkers loopPart { changed };
    EditRecording recordingPart { changed };

public:
    //==============================================================================
    // Timeline content: the state is the content part's (`timelineContent()`).
    Published<std::vector<Track>>& tracks = contentPart.tracks;
    Published<std::vector<AudioClip>>& clips = contentPart.clips;
    Published<SharedText>& timeline = contentPart.timeline;
    /** The tracks, clips and timeline document, and the open session file
        (`sessionURL()`, set by the window; imports use its folder). */
    const EditTimelineContent& timelineContent() const noexcept { return contentPart; }
    EditTimelineContent& timelineContent() noexcept { return contentPart; }

    // Transport, playhead, cursor, grid and tempo: the state is the transport
    // part's (`transport()`).
    Published<float>& currentTimeSubject = transportPart.currentTimeSubject;
    Published<bool>& isPlaying = transportPart.isPlaying;
    Published<std::int64_t>& currentBarsSubject = transportPart.currentBarsSubject;
    Published<std::int64_t>& currentBeatsSubject = transportPart.currentBeatsSubject;
    Published<std::int64_t>& currentSixteenthsSubject = transportPart.currentSixteenthsSubject;
    Published<bool>& isEnabledClickTrack = transportPart.isEnabledClickTrack;
    Published<float>& startMarker = transportPart.startMarker;
    Published<float>& cursorTime = transportPart.cursorTime;
    /** The cursor's track as the decimal text of its index in `tracks`
        (the same number as `cursorTrackIndex`), whoever places the cursor. */
    Published<std::optional<std::string>>& cursorTrackId = transportPart.cursorTrackId;
    Published<std::optional<std::int64_t>>& cursorTrackIndex = transportPart.cursorTrackIndex;
    Published<bool>& isGridMode = transportPart.isGridMode;
    Published<GridSubdivision>& gridSubdivision = transportPart.gridSubdivision;
    Published<float>& bpm = transportPart.bpm;
    /** The engine's tempo and time-signature changes, read with each
        timeline and after a time signature is set. */
    Published<MusicalTimeMap>& musicalTime = transportPart.musicalTime;
    /** Wall-clock seconds of the last undo or redo (creation until then). */
    Published<double>& undoRedoTrigger = transportPart.undoRedoTrigger;
    /** The playhead (`currentTime()`) and its bar, beat and sixteenth as the
        engine reports them, with the grid and tempo rules. */
    const EditTransport& transport() const noexcept { return transportPart; }
    EditTransport& transport() noexcept { return transportPart; }

    // Loop and section markers: the state is the loop part's (`loopAndMarkers()`).
    Published<float>& loopStartTime = loopPart.loopStartTime;
    Published<float>& loopEndTime = loopPart.loopEndTime;
    Published<std::int64_t>& loopStartBars = loopPart.loopStartBars;
    Published<float>& loopStartBeats = loopPart.loopStartBeats;
    Published<std::int64_t>& loopEndBars = loopPart.loopEndBars;
    Published<float>& loopEndBeats = loopPart.loopEndBeats;
    Published<bool>& isLoopEnabled = loopPart.isLoopEnabled;
    Published<std::vector<SectionMarker>>& sectionMarkers = loopPart.sectionMarkers;
    /** The loop range and markers with the engine documents last applied. */
    const EditLoopAndMarkers& loopAndMarkers() const noexcept { return loopPart; }
    EditLoopAndMarkers& loopAndMarkers() noexcept { return loopPart; }

    // Engine binding
    /** Whether the engine this view model is bound to is up: what views
        that depend on it read, instead of the engine. */
    Published<bool> isEngineReady { false, changed };
    /** The facade this view model is bound to (none before setEngineManager
        and once the facade is gone),
        for the view models over the same session: track headers, lanes,
        transport, musical typing. Views use the published values and the
        commands instead. */
    ZorviEngineManager* engineFacade() const noexcept { return engineManager.get(); }

    // Zoom, scroll and lane layout: the state is the layout part's (`layout()`).
    Published<float>& zoomLevel = layoutPart.zoomLevel;
    Published<ScrollInfo>& timelineHorizontalScrollInfoSubject = layoutPart.timelineHorizontalScrollInfoSubject;
    Published<double>& timelineHorizontalOffsetSubject = layoutPart.timelineHorizontalOffsetSubject;
    Published<ScrollInfo>& editScrollInfoSubject = layoutPart.editScrollInfoSubject;
    Published<ScrollInfo>& sidebarScrollInfoSubject = layoutPart.sidebarScrollInfoSubject;
    Published<double>& trackHeight = layoutPart.trackHeight;
    Published<std::map<std::int64_t, double>>& trackHeights = layoutPart.trackHeights;
    Published<float>& pixelsPerSecond = layoutPart.pixelsPerSecond;
    Published<bool>& isAutoscrollEnabled = layoutPart.isAutoscrollEnabled;
    Published<double>& timelineViewportWidth = layoutPart.timelineViewportWidth;
    Published<std::map<std::int64_t, double>>& liveTrackHeightOverrides = layoutPart.liveTrackHeightOverrides;
    Published<double>& midiDetailViewHeight = layoutPart.midiDetailViewHeight;
    Published<double>& velocityViewHeight = layoutPart.velocityViewHeight;
    /** The scroll position, the timeline's offset, the scrollers' states and
        the views' scroll objects, with the rules that keep lanes and headers
        in step. */
    const EditLayout& layout() const noexcept { return layoutPart; }
    EditLayout& layout() noexcept { return layoutPart; }

    // Grid and tempo
    /** The map every conversion between seconds and beats, bars or grid
        steps goes through: `bpm` throughout while the session has one tempo. */
    MusicalTimeMap timeMap() const { return transportPart.timeMap(); }
    /** Re-reads the engine's tempo curve and time signatures into `musicalTime`. */
    void refreshMusicalTime();
    /** The tracks with their volume and pan read from the engine. */
    std::vector<Track> withLevelsFromEngine (std::vector<Track> parsed);
    /** The tempo the transport's tempo entry shows and edits: the one in
        force at the playhead, where the engine sets a typed tempo. */
    float tempoAtPlayhead() const;

    // Selection and the piano roll's clips: the state is the selection part's (`selection()`).
    Published<float>& selectionStartTime = selectionPart.selectionStartTime;
    Published<float>& selectionEndTime = selectionPart.selectionEndTime;
    Published<bool>& hasActiveSelection = selectionPart.hasActiveSelection;
    Published<std::set<std::int64_t>>& selectedTrackIndices = selectionPart.selectedTrackIndices;
    Published<std::optional<AudioClip>>& selectedClip = selectionPart.selectedClip;
    Published<std::int64_t>& clipSelectionUpdateTrigger = selectionPart.clipSelectionUpdateTrigger;
    Published<bool>& showMidiClipDetail = selectionPart.showMidiClipDetail;
    Published<std::optional<std::string>>& focusedMidiClipId = selectionPart.focusedMidiClipId;
    Published<std::vector<std::string>>& midiDetailClipIds = selectionPart.midiDetailClipIds;
    /** The lanes, the time range, the one selected clip and the piano roll's
        clips, with the rules of the range and of the piano roll's focus. */
    const EditSelection& selection() const noexcept { return selectionPart; }
    EditSelection& selection() noexcept { return selectionPart; }

    Published<bool> isMidiKeyboardMode { false, changed };

    // Recording: the state is the recording part's (`recording()`).
    Published<bool>& isRecording = recordingPart.isRecording;
    Published<float>& recordingStartTime = recordingPart.recordingStartTime;
    /** The running recording: its clip and the preview's accumulation. */
    const EditRecording& recording() const noexcept { return recordingPart; }
    EditRecording& recording() noexcept { return recordingPart; }

    // Clipboard: the state is the clipboard part's (`clipboard()`).
    Published<std::optional<std::string>>& lastCopiedClipId = clipboardPart.lastCopiedClipId;
    /** One copied clip: its id and where it was. */
    using ClipClipboardEntry = EditClipboard::Entry;
    /** The copied group, its origin, the arming of the pastes laid end to
        end and the flag that keeps a group paste from refreshing. */
    const EditClipboard& clipboard() const noexcept { return clipboardPart; }
    EditClipboard& clipboard() noexcept { return clipboardPart; }

    // Recording preview (the recording part's)
    Published<std::vector<float>>& recordingWaveformData = recordingPart.recordingWaveformData;
    Published<std::optional<std::vector<float>>>& recordingWaveformLeft = recordingPart.recordingWaveformLeft;
    Published<std::optional<std::vector<float>>>& recordingWaveformRight = recordingPart.recordingWaveformRight;
    Published<double>& recordingPreviewInterval = recordingPart.recordingPreviewInterval;

    // Generation metadata
    Published<SessionMetadata::ClipMap> generatedClipMetadata { {}, changed };
    Published<SessionMetadata::ClipMap> generatedMidiClipMetadata { {}, changed };
    Published<std::set<std::string>> regeneratingClipIds { {}, changed };

    /** Generation metadata waiting for the MIDI clip its insertion makes. */
    struct PendingMidiClipMetadata
    {
        GeneratedClipMetadata metadata;
        std::int64_t trackId;
        double insertTime;
        std::optional<double> clipLength;
        std::optional<std::string> excludeClipId;
    };
    Published<std::vector<PendingMidiClipMetadata>> pendingMidiClipMetadata { {}, changed };

    // Sheets
    Published<bool> showingClipProperties { false, changed };
    Published<std::optional<AudioClip>> propertiesClip { std::nullopt, changed };
    Published<bool> showingSeparateStems { false, changed };
    Published<std::optional<AudioClip>> separateStemsClip { std::nullopt, changed };
    Published<bool> showingAllInOneAnalysis { false, changed };
    Published<std::optional<AudioClip>> allInOneAnalysisClip { std::nullopt, changed };

    // Automation lanes
    Published<std::map<std::int64_t, TrackViewMode>> trackViewModes { {}, changed };
    Published<std::map<std::string, std::string>> trackAutomationData { {}, changed };
    Published<std::map<std::int64_t, std::optional<TrackPluginAutomation>>> trackPluginAutomation { {}, changed };
    Published<std::int64_t> automationChangeTrigger { 0, changed };

    // Track-header panels: every assignment is stored in the user settings.
    Published<bool> showPluginSlots { true, changed };
    Published<bool> showTrackIO { true, changed };

    //==============================================================================
    // Lifecycle and timeline sync
    /** Binds the view model to the engine facade, held weakly. */
    void setEngineManager (ZorviEngineManager& manager);
    /** Reads the engine's timeline; it is published (and parsed here) on the next turn. */
    void refreshTimeline();
    /** Re-reads one track's clips (a position in `tracks`) and splices them into
        `timeline` and `clips`; an empty answer re-reads the whole timeline. */
    void updateTimelineForTrack (std::int64_t trackIndex);

    // Generation metadata sidecar
    /** Writes the sidecar before the session is saved at the path: the
        records of the session's clips, and those the sidecar there holds
        already, for the session file a kill before the session's rename
        would leave to be opened. */
    void saveGenerationMetadata (const std::string& sessionPath);
    /** The session at the path is saved: its sidecar keeps only the records
        of its clips. Nothing unless the last save kept others. */
    void pruneGenerationMetadata (const std::string& sessionPath);
    /** Reads the sidecar off the message thread and applies it on the
        message thread, unless a later load or a clear came first. */
    void loadGenerationMetadata (const std::string& sessionPath);
    void clearGenerationMetadata();

    //==============================================================================
    // Track order, lane heights and zoom. Lanes are keyed by the track's
    // engineTrackId, the master's by -1.
    static constexpr double editorTrackSpacing = 2.0;
    static constexpr float minimumZoom = 0.02f;
    static constexpr float maximumZoom = 10.0f;
    static constexpr float pointsPerSecondPerZoomUnit = EditLayout::pointsPerSecondPerZoomUnit;

    /** Moves a track (its `id`) to a position in `tracks`; true when the engine did. */
    bool reorderTrack (std::int64_t trackId, std::int64_t newIndex);
    /** The live override, else the stored height, else the engine's, else 28
        for the master and 100 for the others (stored on the next turn). */
    double getTrackHeight (std::int64_t laneKey);
    void setTrackHeight (std::int64_t laneKey, double height);
    void setLiveTrackHeightOverride (std::int64_t laneKey, double height) { layoutPart.setLiveTrackHeightOverride (laneKey, height); }
    void clearLiveTrackHeightOverride (std::int64_t laneKey) { layoutPart.clearLiveTrackHeightOverride (laneKey); }
    void preloadTrackHeights();
    double getTrackHeightByIndex (std::int64_t index);
    /** Lanes stack from y 0 in the order of `tracks`, `trackSpacing` apart. */
    double trackTopY (std::int64_t trackIndex, double trackSpacing = editorTrackSpacing);
    std::optional<std::int64_t> trackIndexAtTrackStackY (double stackY, double trackSpacing = editorTrackSpacing);
    /** The lanes a vertical span crosses (touching an edge does not count). */
    std::set<std::int64_t> trackIndicesOverlapping (double minY, double maxY, double trackSpacing = editorTrackSpacing);
    /** Scales the zoom by the factor within 0.02 to 10 and centres the cursor. */
    void applyTimelineZoom (float factor);
    double timelineContentWidth() const;
    /** The lanes scrolled to `y`: the header column follows, unless it leads
        itself or moved less than half a point since the last push. */
    void syncScrollFromEdit (double y) { layoutPart.syncScrollFromEdit (y); }
    /** The mirror: the header column scrolled, the lanes follow. */
    void syncScrollFromSidebar (double y) { layoutPart.syncScrollFromSidebar (y); }
    /** A lane key as the engine's height calls take it. */
    static std::string laneKeyText (std::int64_t laneKey);

    //==============================================================================
    // Clip selection: a flag and a range on each clip, the lanes, and a time range.
    void selectClip (const std::string& clipId, bool addToSelection = false);
    void deselectAllClips();
    void clearMultiTrackSelection();
    void clearSelection();
    /** A range inside one clip, in absolute seconds; an absent end clears it. */
    void setClipSelection (const std::string& clipId, std::optional<float> startTime, std::optional<float> endTime);
    /** Every clip part inside the time range and, when both are given, the
        lanes the vertical span crosses. The lane height argument has no effect. */
    void setMultiTrackSelection (float startTime, float endTime, std::optional<double> minY = std::nullopt,
                                 std::optional<double> maxY = std::nullopt, std::optional<double> trackHeight = std::nullopt);
    std::vector<AudioClip> selectedMidiClips() const;
    void openMidiClipDetail (std::optional<std::string> focusClipId = std::nullopt);

    /** A note (velocity 80) in the engine's clip behind the id, and in the
        MIDI store's copy of it once the engine took it. */
    bool addMidiNote (const std::string& clipId, double startTime, double length, std::int64_t pitch);
    /** The note out of the engine's clip; the MIDI store's copy is left for
        the caller to reload. */
    bool deleteMidiNote (const std::string& clipId, const std::string& noteId);
    /** The note's start, length, pitch and velocity; the MIDI store's copy is
        left for the caller to reload. */
    bool editMidiNote (const std::string& clipId, const std::string& noteId, double startTime, double length, std::int64_t pitch,
                       std::int64_t velocity);
    /** The notes moved toward the engine's grid of `beatDivision` ("1 beat",
        "1/2 beat" ...); false, sending nothing, for no ids. */
    bool quantizeNotes (const std::string& clipId, const std::vector<std::string>& noteIds, const std::string& beatDivision, float proportion,
                        bool quantizeNoteOffs);
    /** Deletions, changes and additions (with their velocities) of one clip
        as one engine step: one undo step, and nothing applied when any part
        is refused. An empty batch sends nothing and succeeds. */
    bool applyMidiNoteEdits (const std::string& clipId, const NoteEditBatch& batch);
    /** A note id as the engine addresses it: pitch, the time from the clip's
        start with six decimals, velocity. A time is taken for session time
        only where the clip's notes show it is one (see `engineNoteIdFor`). */
    std::string normalizeMidiNoteIdForEngine (const std::string& noteId, const std::string& clipId) const;
    /** A short note on a track's instrument (the engine ends it by itself),
        and the end of every such note on the track. */
    bool triggerNotePreview (const std::string& engineTrackId, std::int64_t pitch, float velocity);
    bool stopNotePreview (const std::string& engineTrackId);
    /** The piano roll's "midi_clip_detail_opened" event. */
    void reportMidiClipDetailOpened (const std::string& clipId, std::int64_t noteCount);
    void closeMidiDetailView();
    std::vector<AudioClip> clipsForTrack (std::int64_t trackId) const { return contentPart.clipsForTrack (trackId); }
    /** The positions in `clips` of one lane's clips, found once per change of the clips. */
    const std::vector<std::size_t>& clipPositionsOfTrack (std::int64_t trackId) const { return contentPart.clipPositionsOfTrack (trackId); }

    //==============================================================================
    // Transport, cursor, grid and the engine's time callbacks
    /** Moves playhead and cursor (negative times to 0); the engine seeks on the next turn. */
    void seekTo (float time, bool reportSeek = true);
    /** The analytics of one seek gesture: a scrub seeks on every step with
        `reportSeek` off and reports once, from where it began to where it ended. */
    void reportSeek (float from, float to);
    /** Plays from the cursor: the engine seeks there first when it stands elsewhere. */
    void play();
    /** Starts recording on the first armed audio or MIDI track when not
        recording, ends the recording it started when recording (whatever is
        armed by then; the lanes are then re-read). Audio takes go into the
        session's "Recordings" folder (the root's without a session file); a
        folder that can't be written refuses the start. Publishes
        `isRecording` and the playing flag; nothing without an engine
        (EditViewModelRecording.cpp). */
    void toggleRecording();
    /** The names of the engine's MIDI inputs (empty, logged, without an engine). */
    std::vector<std::string> getAvailableMidiInputDevices() const;
    /** Switches a MIDI input by name; answers the engine's flag. */
    bool enableMidiInputDevice (const std::string& name, bool enabled);
    /** The "name" of the first wave device of an input list, none when it has none. */
    static std::optional<std::string> findWaveInputDevice (const std::string& inputsJson);
    /** Steps the engine's undo history back; answers the engine's flag
        (false when there was nothing to undo or no engine). */
    bool undo();
    bool redo();
    /** Snapped to the grid, never below 0. */
    void setStartMarker (float time);
    void setBpm (float newBpm);
    /** One grid step in seconds at the tempo in force at the playhead. */
    float getGridSpacingInSeconds() const;
    /** One grid step in seconds from `at` onwards, or up to `at` when
        `before`: the tempo changes on the way are followed. */
    float getGridSpacingInSeconds (float at, bool before = false) const;
    float snapTimeToGrid (float time) const;
    /** Places the cursor on a lane (`trackIndex`, a position in `tracks`; the
        `cursorTrackId` text is always that position's decimal text, whatever
        the caller passes as `trackId`) and selects lanes; seeks when stopped. */
    void setCursor (float time, std::optional<std::string> trackId, std::optional<std::int64_t> trackIndex, bool addToSelection = false);
    /** Calls back once: at the facade's next timeline, or after 1 s. */
    void waitForTimelineUpdate (std::int64_t trackIndex, std::function<void()> completion);

    /** Playhead reports reach the view at most every 1/30 s and the musical
        position every 0.05 s; the last report of a burst always arrives. */
    static constexpr double timeReportInterval = 1.0 / 30.0;
    static constexpr double barsBeatsReportInterval = 0.05;

    //==============================================================================
    // Loop range and section markers. Bars and beats count from 0, through
    // the session's tempo and time-signature changes (`timeMap()`).
    void setLoopMarkerStartPosition (std::int64_t bars, std::int64_t beats);
    void setLoopMarkerEndPosition (std::int64_t bars, std::int64_t beats);
    void setLoopMarkerStartTime (float seconds);
    void setLoopMarkerEndTime (float seconds);
    /** The two ends in order (the earlier one is the start), each sent so the
        engine never sees its start after its end. */
    void setLoopRange (float startTime, float endTime);
    void toggleLooping();
    void enableLoop();
    void disableLoop();
    bool isLoopingEnabled() const;
    struct BarsBeats
    {
        std::int64_t bars;
        std::int64_t beats;
        bool operator== (const BarsBeats&) const = default;
    };
    BarsBeats convertPixelPositionToBarsBeats (double x) const;
    void refreshSectionMarkers();
    /** The new marker's id ("" when the engine made none); none without an engine. */
    std::optional<std::string> addSectionMarker (const std::string& name, double position, double length);
    bool removeSectionMarker (const std::string& clipId);
    bool editSectionMarker (const std::string& clipId, const std::string& name, double position, double length);

    //==============================================================================
    // Clip lookup and deletion
    /** The clip on the cursor's lane (any lane without one) that covers the cursor. */
    std::optional<AudioClip> clipUnderCursor() const;
    /** The clip a split at the cursor cuts: with clips selected, the selected
        one that covers the cursor (of several, the one on the cursor's lane,
        else the upper one), else none; with none selected, the clip under the
        cursor. */
    std::optional<AudioClip> clipToSplitAtCursor() const;
    /** Removed from `clips` at once; the engine deletes it on the next turn and
        the lane is re-read (the whole timeline when the engine refuses). */
    void deleteClip (const std::string& clipId);
    /** The same, answering (once, on the message thread) whether the engine
        deleted it, under its id or the engine id found in the timeline. */
    void deleteClipForReplacement (const AudioClip& clip, std::function<void (bool)> completion);

    //==============================================================================
    // Clip split: the halves are shown at once, the engine cuts on the next
    // turn, and the lane is re-read (the engine's ids, or the uncut clip).
    /** A time strictly inside the clip; the right half's id is the clip's id,
        "_split_" and a new UUID until the lane is re-read. */
    void splitClip (const std::string& clipId, float splitTime);
    /** Every clip that strictly contains the time, on one lane or all. */
    void splitClipAtTime (float time, std::optional<std::int64_t> onTrack);
    void splitAllClipsAtTime (float time);
    /** Cuts at both edges of the range, on one lane or on each lane. */
    void splitClipRange (float startTime, float endTime, std::optional<std::int64_t> onTrack);
    void splitAllClipsRange (float startTime, float endTime);

    //==============================================================================
    // Group moves and copies, and the local updates that show an engine-confirmed
    // edit before its lane is re-read.
    bool moveClipsRelative (const std::vector<AudioClip>& group, float timeOffset, std::int64_t trackOffset);
    bool copyAndPasteClipsRelative (const std::vector<AudioClip>& group, float timeOffset, std::int64_t trackOffset);
    static constexpr std::string_view optimisticClipIdPrefix = "__optimistic__:";

    //==============================================================================
    // Clips named by description: a lane, a time range, the cursor, a position.
    // Each call replaces the clip selection. Positions count from 1 over a
    // lane's clips by start time; the clip at the cursor is the one that
    // starts at or before it and ends after it, on every form.
    void selectClipsOnTrack (std::int64_t trackId);
    void selectClipsInTimeRange (float startTime, float endTime);
    void selectClipsInTimeRangeOnTrack (float startTime, float endTime, std::int64_t trackId);
    void selectAllClips();
    void selectClipsAtCursor();
    void selectClipsAtCursorOnTrack (std::int64_t trackId);
    void selectClipByPosition (std::int64_t position, std::int64_t onTrack);
    void selectClipsByPositionRange (std::int64_t first, std::int64_t last, std::int64_t onTrack);
    void selectLastClipOnTrack (std::int64_t trackId);

    //==============================================================================
    // The clipboard of selected clips: entries name clips by id and place.
    // Track arguments count from 0, like every track index of the view model.
    void copySelectedClips();
    void cutSelectedClips();
    void deleteSelectedClips();
    void copyCurrentlySelectedClips();
    /** Lays the next pastes of the clipboard end to end, for 2 s after each. */
    void armSequentialMultiClipPasteAfterClipboardEnd();
    void cutClipByPosition (std::int64_t position, std::int64_t onTrack);
    void copyClipByPosition (std::int64_t position, std::int64_t onTrack);
    void cutClipsByPositionRange (std::int64_t first, std::int64_t last, std::int64_t onTrack);
    void copyClipsByPositionRange (std::int64_t first, std::int64_t last, std::int64_t onTrack);
    void cutLastClipOnTrack (std::int64_t trackIndex);
    void copyLastClipOnTrack (std::int64_t trackIndex);
    void cutClipsAtCursor();
    void copyClipsAtCursor();
    void cutClipsAtTime (float time, std::optional<std::int64_t> onTrack);
    void copyClipsAtTime (float time, std::optional<std::int64_t> onTrack);
    void cutClipsInTimeRange (float startTime, float endTime, std::optional<std::int64_t> onTrack);
    void copyClipsInTimeRange (float startTime, float endTime, std::optional<std::int64_t> onTrack);
    void cutAllClipsOnTrack (std::int64_t trackIndex);
    void copyAllClipsOnTrack (std::int64_t trackIndex);

    //==============================================================================
    // The current clip at the cursor, and every paste. The positioned pastes
    // take track indices counted from 0, like the rest of the view model.
    void splitClipAtCursor();
    void deleteCurrentClip();
    void copyCurrentClip();
    /** The engine keeps the cut clip, so the next paste pastes it. */
    void cutCurrentClip();
    /** What one paste did: the clips it meant to paste and those the engine pasted. */
    struct PasteOutcome
    {
        std::size_t entries = 0;
        std::size_t pasted = 0;
    };
    PasteOutcome pasteAtCursor();
    bool duplicateSelectedClip();
    bool copyAndPasteClip (const std::string& clipId, std::int64_t toTrackIndex, float atTime);
    void pasteClipsAtCursor();
    /** The clipboard pasted at the cursor's time on the track numbered from
        1: the cursor moves onto it at once, the paste runs 0.05 s later and
        the timeline scrolls to the cursor 0.1 s after that. A number that
        names no track changes nothing. */
    void pasteClipsAtCursorOnTrack (std::int64_t trackNumber);
    void pasteClipsAtTime (float time, std::optional<std::int64_t> onTrack);
    /** Calls back 50 ms after the paste was made. */
    void pasteClipsAtTimeAsync (float time, std::optional<std::int64_t> onTrack, std::function<void()> completion);
    /** The same, telling the completion what the engine pasted. */
    void pasteClipsAtTimeAsync (float time, std::optional<std::int64_t> onTrack, std::function<void (PasteOutcome)> completion);
    void pasteClipsAtBarsBeats (std::int64_t bars, std::int64_t beats, std::optional<std::int64_t> onTrack);

    //==============================================================================
    /** The level in dB the engine applies for a lane's fader position (the
        readout of its volume); none for a position outside `tracks`. */
    std::optional<float> trackVolumeDb (std::int64_t trackIndex) const;

    //==============================================================================
    // Track colours and generated-clip metadata
    void registerPendingGeneratedMidiClip (GeneratedClipMetadata metadata, std::int64_t trackId, double insertTime,
                                           std::optional<double> clipLength = std::nullopt, std::optional<std::string> excludeClipId = std::nullopt);
    void removeGeneratedMidiMetadata (const std::string& clipId);
    /** How many clips have generation metadata (a diagnostic; changes nothing). */
    int matchMetadataToClips() const;

    //==============================================================================
    // Clip edits. Switching and fades show at once and the engine follows on
    // the next turn; trims and moves wait for the engine's answer.
    void setClipDisabled (const std::string& clipId, bool disabled);
    void setClipsDisabledBatch (const std::vector<std::string>& clipIds, bool disabled);
    void toggleClipDisabled (const std::string& clipId);
    void setClipFadeIn (const std::string& clipId, double fadeIn);
    void setClipFadeOut (const std::string& clipId, double fadeOut);
    /** Curves: 1 linear, 2 convex, 3 concave, 4 S-curve. */
    void setClipFadeInType (const std::string& clipId, int fadeType);
    void setClipFadeOutType (const std::string& clipId, int fadeType);
    /** A MIDI clip's notes keep the times they sound at when its start moves. */
    bool resizeClip (const std::string& clipId, float newStartTime, float newEndTime);
    bool moveClip (const std::string& clipId, float newStartTime);
    /** `trackId` is the target track's engineTrackId as decimal text. */
    bool moveClipToTrack (const std::string& clipId, const std::string& trackId, double time);
    enum class NudgeDirection
    {
        left,
        right
    };
    bool nudgeSelectedClip (NudgeDirection direction);

    //==============================================================================
    // Files dropped and imported (EditViewModelImport.cpp)
    /** The one entry of every file drop, told apart by the one file-type
        rule. Off the message thread, MIDI files and MIDI drag files are
        read and sound files copied into the session's audio folder (never
        over another file; AAC and M4A decoded into a WAV there); then, back
        on it, each MIDI file and then each sound file becomes a track of
        its own at startTime, or, given a `lane` (an engine track id), each
        file of the lane's kind goes onto it, the first at startTime and each
        next one where the one before ends. A file that is missing,
        unreadable or of another kind is logged with its reason and skipped;
        nothing of a file that fails stays (no track, no copy). True when an
        import was started; `done` hears, on the message thread, whether
        anything was placed. */
    bool handleDroppedFiles (const std::vector<juce::File>& files, double startTime, std::optional<std::int64_t> lane = std::nullopt,
                             std::function<void (bool placed)> done = {});
    /** The sound files of the list onto new audio tracks of their own, named
        after their files, at the start time: handleDroppedFiles with them. */
    bool loadAudioFilesToNewTracks (const std::vector<juce::File>& audioFiles, float startTime, std::function<void (bool placed)> done = {});
    /** A large import under way (copies of more than largeImportBytes
        take a while): how far its copies have come (0 to 1) and the file in
        hand; none otherwise. The window shows it with a Cancel button. */
    struct ImportProgress
    {
        double share = 0.0;
        std::string fileName;
    };
    static constexpr std::uint64_t largeImportBytes = std::uint64_t (32) << 20;
    Published<std::optional<ImportProgress>> importProgress { std::nullopt, changed };
    /** The files of the last drop or import that were not imported, each
        named with the reason, for the person; none once shown. */
    Published<std::optional<std::string>> importNotice { std::nullopt, changed };
    /** Stops the import under way at its next piece: nothing of it is
        placed, and nothing it made stays. */
    void cancelImport();
    /** The notice has been shown. */
    void dismissImportNotice() { importNotice = std::nullopt; }
    /** What the engine told of plug-ins that play without what failed (a
        latency past what is compensated), in its words, one problem a line,
        for the person; none once shown. A problem told while the notice
        waits joins it. */
    Published<std::optional<std::string>> pluginNotice { std::nullopt, changed };
    void notePluginProblem (const std::string& problem);
    /** The plug-in notice has been shown. */
    void dismissPluginNotice() { pluginNotice = std::nullopt; }
    /** The File menu's import: every sound file the engine reads (Ogg Vorbis
        too, which drops do not take) onto a new track of its own at the
        session's start, as a drop below the lanes places it. `done` gets the
        chosen files that were placed, so each counts once and a refused one
        not at all. */
    bool importAudioFiles (const std::vector<juce::File>& files, std::function<void (const std::vector<juce::File>& placed)> done = {});
    /** The engine's door for a sound file it takes in from outside (a file
        dropped on the sampler, or chosen in its dialog): the one way of the
        drops and imports, so only a regular sound file within their bounds
        is copied into the session's folder, off the message thread, with
        the import's progress and Cancel when large; then `taken` hears the
        copy, and a copy it does not take is removed. Anything refused, or a
        cancelled copy, goes to `refused` instead, with the reason; nothing
        of it stays. Exactly one of the two is called, on the message thread. */
    void takeSoundIntoSession (const juce::File& file, ZorviEngineBindings::SoundTaken taken, ZorviEngineBindings::SoundRefused refused);
    /** A new MIDI track with one clip of the notes (times from the clip
        start) at the start time, as long as clipLength when that is above 0. */
    bool loadMidiNotesToNewTrack (const std::vector<MidiNote>& notes, double startTime, std::optional<double> clipLength);
    /** Where a generated file went, or why it did not go anywhere. */
    struct AudioFilePlacement
    {
        bool placed = false;
        /** The track's name as the session shows it (placed) or the reason it was not placed. */
        std::string trackName, failure;
        /** The file the clip plays, in the session's audio folder. */
        std::optional<juce::File> placedFile;
        explicit operator bool() const noexcept { return placed; }
    };
    /** A sound file onto the audio track at `trackIndex` (a position in
        `tracks`) at the start time: copied into the session's audio folder
        (the recordings folder without a session), never over a file that is
        there, then loaded by the engine. With metadata, the record is kept
        under the copy's name, completed with that name, its folder, the
        engine track id and the start. Nothing stays of a load that fails
        (the copy it made goes again). */
    AudioFilePlacement loadAudioFileToTrack (const juce::File& audioFile, std::int64_t trackIndex, float startTime,
                                             std::optional<GeneratedClipMetadata> generationMetadata);
    /** The same onto a new audio track; a track whose clip fails is removed again. */
    AudioFilePlacement loadAudioFileToNewTrack (const juce::File& audioFile, float startTime, std::optional<GeneratedClipMetadata> generationMetadata);
    /** One clip of the notes (times from the clip start) on the existing
        track of `engineTrackId` at the start time, as long as clipLength when
        that is above 0. */
    bool placeMidiNotesOnTrack (std::int64_t engineTrackId, const std::vector<MidiNote>& notes, double startTime,
                                std::optional<double> clipLength);
    /** A new audio, MIDI or aux track at the end of the session. */
    bool addNewTrack (TrackType type);
    /** One MIDI clip of the notes (times from the clip start) on the MIDI
        track at `trackIndex` (a position in `tracks`) at the insert time, as
        long as clipLength when that is above 0. False, with a log line, for
        a position outside `tracks`, a track that is not a MIDI track, or an
        engine that is absent or refuses. */
    bool loadMidiClipToTrack (const std::vector<MidiNote>& notes, std::int64_t trackIndex, double insertTime, std::optional<double> clipLength);

    //==============================================================================
    // Notes played while recording (EditViewModelRecordingNotes.cpp)
    /** While a recording runs, a note played on the computer keyboard shows
        at once in the clip being recorded (a placeholder "Recording" clip on
        the track at the recording's start when there is none yet): at the
        playhead, 0.5 s long, the velocity (0 to 1) as 1 to 127. The note is
        the cache's only: the engine records the played note itself. */
    void addMidiNoteDuringRecording (std::int64_t trackIndex, std::int64_t pitch, float velocity);
    /** A new `recordingClipId` and, for a track of `tracks`, the placeholder
        clip "Recording" (1 s) on it at the start time: an empty note list
        for a MIDI track, an empty live waveform for another. */
    void createRecordingClip (std::int64_t trackIndex, float startTime);
    /** The MIDI clip data the view model keeps its notes in. */
    MidiDataManager& midiDataManager() const noexcept { return services.midiData; }

    //==============================================================================
    // Computer-keyboard MIDI mode
    /** Turns the mode over, mirrors it into the shared musical typing state
        and, when it is now on, routes the engine's live MIDI input to the
        first selected MIDI track. */
    void toggleMidiKeyboardMode();
    /** Routes the engine's live MIDI input (the computer and on-screen
        keyboards) to the MIDI track of `engineTrackId`. The engine arms the
        track it routes to, and the one it leaves may be armed no more: the
        armed flags of `tracks` are read back, so an arm button shows what a
        record press will find. False when the engine refuses. */
    bool routeLiveMidiInput (std::int64_t engineTrackId);
    /** Told after the engine took a live input routing (the engine track it
        now feeds): arms may have moved, and the strips read theirs again. */
    Signal<std::int64_t> liveInputRouted;

    WeakRef<EditViewModel> weakReference() const { return weakSelf.ref(); }

private:
    /** Held weakly: the facade may go first (a window closing, a test's
        fixture), and then everything that needs it does nothing. */
    WeakEngineManager engineManager;
    /** The subscriptions made when bound; they end with the view model. */
    ConnectionBag cancellables;
    /** The folder dropped and imported sound files are copied into: the
        session's audio folder, else the recordings folder; none (logged)
        when it cannot be made. */
    std::optional<juce::File> importFolder() const;
    /** An import under way, shared with its worker: its stop, and what it
        prepared from the moment it is handed over until it is placed. */
    struct ImportRun;
    /** The import the progress and Cancel are of (none between imports). */
    std::shared_ptr<ImportRun> importStop;
    /** Every import not placed yet: when the view model goes (its window
        closing, the program quitting), each is stopped and what it made
        is removed, so that nothing of it stays and no work holds the
        engine. */
    std::vector<std::weak_ptr<ImportRun>> importsUnderWay;
    void abandonImports();
    /** Back on the message thread, what an import does with the files it
        prepared (`folder` is the import folder): answers the sources placed,
        and leaves a problem on each file it could not place, for the notice. */
    using Placement = std::function<std::vector<juce::File> (EditViewModel&, std::vector<DroppedFiles::PreparedFile>&, const juce::File& folder)>;
    /** Reads, copies and decodes the files off the message thread, then places them. */
    bool startImport (std::vector<juce::File> files, bool anyAudio, Placement placement, std::string skipped,
                      std::function<void (const std::vector<juce::File>& placed)> done);
    /** Places the files a drop prepared; answers the sources it placed. A
        file the engine would not place gets its problem, for the notice. */
    std::vector<juce::File> placePreparedFiles (std::vector<DroppedFiles::PreparedFile>& prepared, const juce::File& folder, double startTime,
                                                std::optional<std::int64_t> lane);
    /** A sound file of the import folder onto the track of `engineTrackId`:
        where its clip ends as the engine's timeline holds it, none when the
        engine refuses it. */
    std::optional<double> placeImportedAudioOnTrack (std::int64_t engineTrackId, const juce::File& folder, const std::string& fileName, double startTime,
                                                     const char* method = "import");
    /** Gives a track the name of the file imported onto it (the file's name
        without its extension) when the track still has a default name
        ("Track 3", "Audio 12", any letter case) and, with verifyClipExists,
        holds a clip of that file. The track is the one at trackIndex in
        `tracks`, else the one of engineTrackId; track and clips are read
        from the engine's own timeline at once, so a track made a moment
        ago is found and the rename falls in the same undo step as the
        import. The caller refreshes the timeline. */
    void autoRenameTrackIfNeeded (std::optional<std::int64_t> trackIndex, std::optional<std::int64_t> engineTrackId, const std::string& clipFileName,
                                  bool verifyClipExists);
    /** The copy of a generated file in the import folder, its record kept. */
    AudioFilePlacement placeGeneratedFile (const juce::File& audioFile, std::optional<std::int64_t> engineTrackId, float startTime,
                                           std::optional<GeneratedClipMetadata> generationMetadata);
    void setupMenuNotifications();
    /** After an undo or a redo the engine took: the chains are told to read again. */
    void historyStepped (bool stepped);
    void setupBindings();
    void updateTimeline (const SharedText& json);
    /** The notes of these tracks' MIDI clips read into the MIDI store again. */
    void refreshMidiNotes (const std::vector<Track>& of);
    void storePanelSetting (const char* name, bool value);
    /** The bridge object when the engine can be reached (a facade, a handle, a bridge object). */
    std::shared_ptr<ZorviEngineBindings> engine() const;

    Services services;
    std::vector<Connection> menuObservers;
    void applyOptimisticResize (const std::string& clipId, float newStartTime, float newEndTime);
    template <typename Change>
    void replaceClip (const std::string& clipId, Change change);
    void sendFade (const std::string& clipId, const char* resultText, std::function<bool (ZorviEngineBindings&)> call);
    /** Tracks new since the previous timeline get a colour of the palette and
        the engine is told. The tracks of a session being opened (the first
        timeline this view model sees) are coloured for display only: opening
        a session must not edit it. */
    void autoAssignColorsToNewlyCreatedTracks (const std::vector<Track>& previous);
    void matchPendingMidiClipMetadata();
    std::map<std::int64_t, std::string> displayTrackColours;
    PasteOutcome pasteClipboardClips (float atTime, std::int64_t anchorTrackIndex);
    std::int64_t anchorTrackIndex() const;
    void placeCursorForPaste (float time, std::optional<std::int64_t> onTrack);
    std::vector<AudioClip> selectedClips() const;
    void thenCutOrCopy (bool cut, const juce::String& what);
    /** One lane's clips by start time (stable), the order positions count in. */
    std::vector<AudioClip> trackClipOrder (std::int64_t trackId) const;
    void selectClipsWhere (const std::function<bool (const AudioClip&)>& test);
    void insertOptimisticClipCopy (const AudioClip& source, std::int64_t trackIndex, float atTime);
    void applyOptimisticMove (const std::string& clipId, std::optional<std::int64_t> trackIndex, float newStartTime);
    void splitClipRangeOnTrack (float startTime, float endTime, std::int64_t trackId);
    std::optional<std::string> resolveEngineClipIdFromTimeline (const AudioClip& clip) const;
    /** Whether the piano roll shows the clip that goes. */
    bool pianoRollShowsSelected (const std::string& clipId) const;
    void updateLoopMarkers();
    float secondsFromBarsBeats (std::int64_t bars, double beats) const;
    /** Whole bars and whole beats; none when they do not fit the bridge's integers. */
    std::optional<BarsBeats> barsBeatsFromSeconds (double seconds) const;
    bool sendLoopStart (const BarsBeats& position);
    bool sendLoopEnd (const BarsBeats& position);
    void setupCurrentTimeCallback();
    /** Removes the engine's transport callbacks, when this view model is the one that set them. */
    void stopPlayheadTimer();
    void updateStartMarker();
    void updateScrollPositionForPlayhead();
    void updateRecordingClipDuration();
    /** The recordings folder made and written to once; none (logged) when it can't be. */
    std::optional<juce::File> ensureRecordingDirectoryReady() const;
    void stopRecording (ZorviEngineBindings&);
    void removeRecordingPlaceholder();
    void scheduleRecordingPeakPoll();
    void pollRecordingPeaks();
    void applyReportedTime();
    void applyReportedBarsBeats();
    /** Runs an engine call on the next turn of the main queue, if the engine is still there. */
    void postToEngine (std::function<void (ZorviEngineBindings&)> call);

    const std::uint64_t callbackOwnerId;
    std::unique_ptr<TrailingThrottle> timeReports, barsBeatsReports;
    static std::uint64_t newCallbackOwnerId();
    void syncDerivedStateFromClipSelection();
    void updateSelectionTimesForSelectedTracks();
    /** The position in `clips` of the first clip with the id. */
    std::optional<std::size_t> clipPosition (const std::string& clipId) const { return contentPart.clipPosition (clipId); }
    const Track* trackAt (std::int64_t index) const { return contentPart.trackAt (index); }
    Connection panelSlotsStore, panelTrackIOStore;
    /** Counts metadata loads and clears: a read that finishes after a later one is dropped. */
    std::uint64_t metadataGeneration = 0;
    /** Puts back generated audio whose clip is gone from the session (by
        clip name or file name, any case, with or without extension): onto
        the track it was inserted on, else the track named after it, else a
        new track, at its insert time (EditViewModelImport.cpp). */
    void recoverMissingGeneratedClips();
    void applyGenerationMetadata (const std::optional<SessionMetadata>& metadata);
    /** The record keys of the clips `clips` holds (names and file names, the
        way record keys are matched). */
    std::set<juce::String> clipKeysForRecords() const;
    /** What the last saveGenerationMetadata wrote when it kept records for
        the file on disk only, until the session is saved after it. */
    struct UnprunedRecords
    {
        std::string sessionPath;
        SessionMetadata written;
    };
    std::optional<UnprunedRecords> unprunedRecords;
    WeakSelf<EditViewModel> weakSelf { *this };
};

} // namespace korimbale
