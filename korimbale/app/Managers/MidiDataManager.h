#pragma once

#include "../Engine/ZorviEngineManager.h"
#include "../Models/EngineMidiDocuments.h"
#include "../Models/MidiClipData.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

/** The process-wide store of MIDI clip contents on the application side:
    the piano roll, the clip views, the recording code and the probes ask it
    for a clip's notes, have it load a track's MIDI from the engine, add
    notes, and turn the live events of a recording into notes.

    A clip has two ids: the timeline's (the UI clip id) and the MIDI
    document's (the engine clip id); the store learns which is which by
    matching start time and length. Everything it holds belongs to the
    session that is loaded: when the engine manager replaces or closes the
    session, the store forgets it all. Main thread only. */
class MidiDataManager
{
public:
    using ClipTable = std::map<std::string, std::shared_ptr<MidiClipData>>;

    explicit MidiDataManager (Scheduler& scheduler = Scheduler::shared());
    MidiDataManager (const MidiDataManager&) = delete;
    MidiDataManager& operator= (const MidiDataManager&) = delete;

    static MidiDataManager& shared();

    /** The manager's change notification (also sent after loads and added notes). */
    Signal<> changed;
    /** The clip table: engine clip ids for loaded clips, UI clip ids for clips
        first asked for by one. Every change of it is told at once. */
    Published<ClipTable> clipData { ClipTable {}, changed };

    const std::map<std::string, std::string>& clipIdToEngineId() const noexcept { return uiToEngine; }

    /** Keeps a weak reference to the engine manager, and follows its
        session: a new, cleared or loaded session empties the store. */
    void setEngineManager (ZorviEngineManager& manager);

    /** The engine clip id learned for a UI clip id, else the id itself. */
    std::string resolvedEngineClipId (const std::string& uiClipId) const;

    /** Never fails: an existing entry (under the id, or under the engine id it
        maps to), else a new empty one under the id. A duration, when given,
        becomes the clip length. */
    std::shared_ptr<MidiClipData> getMidiDataForClip (const std::string& clipId, std::optional<double> duration = std::nullopt);

    void addNoteToClip (const std::string& clipId, std::int64_t pitch, double startTime, double duration, std::int64_t velocity);

    /** Loads the MIDI clips of one track into the table, unless the track
        was loaded already (and forceReload is false): from the engine's
        plain answer, else from its MIDI document. */
    void loadMidiDataFromEngine (const std::string& trackId, bool forceReload = false);
    /** After the engine's timeline was read again (a session opened, an
        edit of the assistant, a recording, an import): the MIDI clips of
        these tracks read from the engine. A clip whose notes are those held
        keeps its entry, so only the views of changed clips draw
        again; one change is told when any entry was replaced. */
    void refreshTracksFromEngine (const std::vector<std::string>& trackIds);
    /** After an edit of one clip: that clip's notes read from the engine
        again and put in place, the track's other clips left as they are.
        A bridge without the plain notes reloads the track. */
    void reloadClipFromEngine (const std::string& clipId, const std::string& trackId, std::optional<double> clipStartTime = std::nullopt,
                               std::optional<double> clipDuration = std::nullopt);
    void loadMidiDataForClipFromEngine (const std::string& clipId, const std::string& trackId, bool forceReload = false,
                                        std::optional<double> clipStartTime = std::nullopt, std::optional<double> clipDuration = std::nullopt);

    /** The notes the live events since the previous call start or finish,
        with times from the recording's start. */
    std::vector<MidiNote> loadLiveMidiNotes (const std::string& trackId, double recordingStartTime);
    /** Merges such notes into a clip: a note whose id the clip holds with
        another length replaces it in place, a new one is appended. */
    void addLiveMidiNotesToClip (const std::string& clipId, const std::vector<MidiNote>& notes);

    void clearActiveNotes();
    /** The next load of the track asks the engine again. */
    void clearDataForTrack (const std::string& trackId);

    /** Forgets every clip, id mapping, loaded track and sounding note. */
    void clearForNewSession();

private:
    struct ActiveNote
    {
        MidiNote note;
        double startTime;
    };

    std::shared_ptr<ZorviEngineBindings> reachEngine() const;
    std::optional<std::string> resolveEngineClipId (std::optional<double> startTime, std::optional<double> duration) const;
    void putClip (const std::string& key, std::shared_ptr<MidiClipData> data);
    void putLoadedClip (const std::string& engineClipId, std::vector<MidiNote> notes, double startTime, double sourceDuration);
    /** Whether the entry under the id holds these notes (their ids made unique). */
    bool holds (const std::string& engineClipId, const std::vector<MidiNote>& uniqueNotes) const;
    void finishLoad (const std::string& trackId, std::set<std::string> loaded);
    void replaceWithCopy (const std::string& key);

    Scheduler& scheduler;
    WeakRef<ZorviEngineManager> engineManager;
    Connection sessionConnection;
    std::map<std::string, std::string> uiToEngine;
    std::map<std::string, double> engineClipStartTimes;
    std::set<std::string> lastLoadedClipIds;
    std::set<std::string> loadedTrackIds;
    std::map<std::string, ActiveNote> activeNotes;
    WeakSelf<MidiDataManager> weakSelf { *this };
};

} // namespace korimbale
