#pragma once

#include <atomic>

#include "daw/model/Clip.h"
#include "daw/model/EditItemID.h"
#include "daw/model/Identifiers.h"
#include "daw/model/MarkerManager.h"
#include "daw/model/TempoSequence.h"
#include "daw/model/TimeTypes.h"
#include "daw/model/Track.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <unordered_map>

namespace daw
{

class EngineContext;
class TransportControl; // written by the playback layer

/** Sounds the guide notes of an Edit's audio tracks: notes played straight
    into a track's instruments as live MIDI, without an input device (key
    previews and the like). The playback layer provides it and installs it
    with the Edit's transport; AudioTrack::playGuideNote and
    AudioTrack::turnOffGuideNotes hand over to it. Message thread. */
class GuideNotePlayer
{
public:
    virtual ~GuideNotePlayer() = default;
    virtual void playGuideNote (AudioTrack&, int note, int midiChannel, int velocity, bool stopOtherFirst,
                                bool forceNote, bool autorelease) = 0;
    virtual void turnOffGuideNotes (AudioTrack&, int midiChannel) = 0;
};

/** Whether automation is being written from live controls (set by the transport). */
/** The Edit's automation modes. Writing: operations that set a value while
    it is on add a curve point at the playhead instead. Reading: plug-ins
    follow their curves while playing (on by default); the audio thread reads
    it, so both flags are atomic. */
class AutomationRecordManager
{
public:
    bool isWritingAutomation() const noexcept { return writing.load (std::memory_order_relaxed); }
    void setWritingAutomation (bool b) noexcept { writing.store (b, std::memory_order_relaxed); }
    void toggleWriteAutomationMode() noexcept { setWritingAutomation (! isWritingAutomation()); }

    bool isReadingAutomation() const noexcept { return reading.load (std::memory_order_relaxed); }
    void setReadingAutomation (bool b) noexcept { reading.store (b, std::memory_order_relaxed); }

private:
    std::atomic<bool> writing { false }, reading { true };
};

/** One session: tracks, clips, tempo, markers and the master output, held as a
    juce::ValueTree (saved as Edit XML) with thin model objects over it.

    Use it on the message thread only. Every change goes through the Edit's
    undo manager (30 steps). Changes made during one turn of the message loop
    form one undo step unless the caller begins transactions itself: a new
    transaction is begun on the next turn after a change.

    Listeners learn synchronously of tracks and clips added and removed
    (removal includes everything inside a removed track); ChangeListeners get
    one coalesced message after any change of the state, for rebuilding
    derived things such as the playback graph. */
class Edit : public juce::ChangeBroadcaster,
             private juce::ValueTree::Listener,
             private juce::AsyncUpdater
{
public:
    enum class EditRole
    {
        forEditing,
        forRendering,
        forExamining
    };

    struct Options
    {
        EngineContext& engine;
        juce::ValueTree editState;
        ProjectItemID editProjectItemID;
        EditRole role = EditRole::forEditing;
        int numUndoLevelsToStore = 30;
        /** The file the Edit is saved to (may be empty). */
        std::function<juce::File()> editFileRetriever = {};
    };

    /** From a state made by createEmptyEdit or read from Edit XML. Missing
        parts (tempo sequence, master track ...) are added. */
    explicit Edit (Options);
    ~Edit() override;

    Edit (const Edit&) = delete;
    Edit& operator= (const Edit&) = delete;

    EngineContext& engine;
    juce::ValueTree state;
    const EditRole role;
    std::function<juce::File()> editFileRetriever;

    ProjectItemID getProjectItemID() const;
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    /** Null while the Edit is not for editing (no undo then). */
    juce::UndoManager* getUndoManagerIfEditing() noexcept;

    /** Everything changed from here until the matching release is one undo
        step, however many turns of the message loop it spans (an operation
        that waits for the engine between its changes). Holds nest; what
        changed before the first hold stays a step of its own. */
    void holdUndoStep();
    /** Ends one hold; false when none was held. */
    bool releaseUndoStep();
    bool isHoldingUndoStep() const noexcept { return undoStepHolds > 0; }

    //==============================================================================
    /** Hands out a new item id; the counter is stored in the state ("nextID")
        so ids stay unique across save and load. */
    EditItemID createNewItemID();

    //==============================================================================
    TempoSequence& getTempoSequence() noexcept { return *tempoSequence; }
    const TempoSequence& getTempoSequence() const noexcept { return *tempoSequence; }
    MarkerManager& getMarkerManager() noexcept { return markerManager; }
    AutomationRecordManager& getAutomationRecordManager() noexcept { return automationRecordManager; }

    /** The tracks at the top level, in order (system tracks first). */
    TrackList& getTrackList() noexcept { return *trackList; }
    const TrackList& getTrackList() const noexcept { return *trackList; }

    MasterTrack* getMasterTrack() const;
    TempoTrack* getTempoTrack() const;
    MarkerTrack* getMarkerTrack() const;
    MarkerTrack* ensureMarkerTrack();
    ChordTrack* ensureChordTrack();
    ArrangerTrack* ensureArrangerTrack();

    /** The state of the Edit's master volume-and-pan plug-in (element PLUGIN
        inside MASTERVOLUME). */
    juce::ValueTree getMasterVolumePluginState() const;

    /** A new audio track. With addDefaultPlugins it gets a volume-and-pan and
        a level-meter plug-in element. Null when the Edit holds the most tracks
        allowed. Named "Track <n>" with n its number among the audio tracks. */
    AudioTrack::Ptr insertNewAudioTrack (TrackInsertPoint, SelectionManager*, bool addDefaultPlugins = true);
    FolderTrack::Ptr insertNewFolderTrack (TrackInsertPoint, SelectionManager*);
    /** Inserts a track element of any kind; it and everything in it get fresh ids. */
    Track::Ptr insertTrack (TrackInsertPoint, juce::ValueTree trackState, SelectionManager*);

    /** Removes a track (and everything in it). System tracks are refused. */
    void deleteTrack (Track*);
    /** Copies a track with its clips, plug-ins, tags and name (all with new ids). */
    Track::Ptr copyTrack (Track&, TrackInsertPoint);
    void moveTrack (Track&, TrackInsertPoint);
    /** Appends audio tracks until there are at least n. */
    void ensureNumberOfAudioTracks (int n);

    /** The track of that id anywhere in the Edit, or null. Answered from an
        index of every track by id, made again on the first lookup after the
        Edit's tracks changed (one added, removed, moved or reordered anywhere
        in it), so a caller that looks up each of many tracks in turn pays
        one walk over them, not one each. */
    Track* findTrackForID (EditItemID) const;

    //==============================================================================
    /** The end of the last clip (0 when there are none). */
    TimeDuration getLength() const;

    juce::CachedValue<bool> clickTrackEnabled;

    enum class CountIn
    {
        none = 0,
        oneBar = 1,
        twoBar = 2,
        twoBeat = 3,
        oneBeat = 4
    };
    /** Values outside the enumeration are stored as given. */
    void setCountInMode (CountIn);
    CountIn getCountInMode() const;
    /** Beats of count-in: a bar is the first time signature's numerator. */
    int getNumCountInBeats() const;

    //==============================================================================
    /** Brings the state up to date with what live objects keep outside it
        (each hosted plug-in's own settings, however they were changed), so
        that what is saved or copied is what is heard. A setting that did not
        change leaves the state untouched, and flushing counts as no change
        of the Edit's. Call it before the state is read whole: toXmlString
        and createXml read it as it is. */
    void flushState();

    /** The Edit as XML text (the state with the id counter brought up to date). */
    juce::String toXmlString() const;
    std::unique_ptr<juce::XmlElement> createXml() const;

    void markAsChanged();
    bool hasChangedSinceSaved() const noexcept { return changedSinceSaved; }
    void resetChangedStatus() noexcept { changedSinceSaved = false; }
    /** Counts every change of the state, for telling whether something derived is stale. */
    juce::uint64 getChangeCount() const noexcept { return changeCount; }

    /** A folder for the Edit's temporary files. */
    juce::File getTempDirectory (bool createIfNeeded) const;

    //==============================================================================
    /** The transport, attached by the playback layer; null until then. */
    TransportControl* getTransportControl() const noexcept { return transport.get(); }
    void setTransportControl (std::shared_ptr<TransportControl>);

    /** What plays the tracks' guide notes, installed by the playback layer
        together with the transport; null until then (guide notes go nowhere). */
    GuideNotePlayer* getGuideNotePlayer() const noexcept { return guideNotePlayer; }
    void setGuideNotePlayer (GuideNotePlayer* p) noexcept { guideNotePlayer = p; }

    //==============================================================================
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void trackAdded (Track&) {}
        /** The track's object is detached: don't keep using it for the Edit. */
        virtual void trackRemoved (Track&) {}
        virtual void clipAdded (Clip&) {}
        virtual void clipRemoved (Clip&) {}
    };
    void addListener (Listener*);
    void removeListener (Listener*);

    //==============================================================================
    // Called by the model's lists.
    void notifyTrackAdded (Track&);
    void notifyTrackRemoved (Track&);
    void notifyClipAdded (Clip&);
    void notifyClipRemoved (Clip&);
    Track::Ptr findDetachedTrack (const juce::ValueTree&);
    Clip::Ptr findDetachedClip (const juce::ValueTree&);
    void rememberDetached (Track&);
    void rememberDetached (Clip&);
    /** A track list anywhere in the Edit gained, lost or reordered a track:
        the index of tracks by id is out of date. */
    void notifyTrackListChanged() noexcept { ++trackListChanges; }
    bool isLoadingOrClosing() const noexcept { return loadingOrClosing; }

private:
    juce::UndoManager undoManager;
    std::unique_ptr<TempoSequence> tempoSequence;
    std::unique_ptr<TrackList> trackList;
    MarkerManager markerManager { *this };
    AutomationRecordManager automationRecordManager;
    std::shared_ptr<TransportControl> transport;
    GuideNotePlayer* guideNotePlayer = nullptr;
    std::vector<Listener*> listeners;
    template <typename Fn>
    void callListeners (Fn&&);
    juce::CachedValue<int> countInMode;

    juce::uint64 nextItemID = 1;
    juce::uint64 changeCount = 0;
    bool changedSinceSaved = false;
    bool loadingOrClosing = true;
    bool transactionBoundaryPending = false;
    int undoStepHolds = 0;

    // findTrackForID's index: every track by id as of trackListChanges (the
    // first of a repeated id, depth first, as a walk over the tracks finds).
    juce::uint64 trackListChanges = 0;
    mutable juce::uint64 indexedTrackListChanges = 0;
    mutable bool hasTrackIndex = false;
    mutable std::unordered_map<juce::uint64, Track*> trackIndex;

    std::vector<juce::WeakReference<Track>> detachedTracks;
    std::vector<juce::WeakReference<Clip>> detachedClips;

    void ensureRequiredState();
    void initialiseItemIDs();
    void stateChanged();
    void handleAsyncUpdate() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Edit)
};

//==============================================================================
/** A new, empty Edit state: a fresh "projectID", 120 bpm in 4/4, a master and
    a tempo track, no other tracks. */
juce::ValueTree createEmptyEdit (EngineContext&);

/** Reads Edit XML text. On failure answers null and puts a reason into error
    (malformed or truncated XML, a root element other than EDIT, or text
    beyond the reader's limits, see XmlReader.h); nothing else is touched, so
    a current Edit stays as it was. Times beyond what a session holds are
    clamped, and the log (juce::Logger) says which (see LoadedTimes.h). */
std::unique_ptr<Edit> createEditFromXml (EngineContext&, const juce::String& xmlText, juce::String& error,
                                         Edit::EditRole = Edit::EditRole::forEditing);
/** Parses and checks Edit XML into a state without making an Edit (times
    clamped as for createEditFromXml). */
juce::ValueTree parseEditXml (const juce::String& xmlText, juce::String& error);

/** True for the elements that are items of an Edit (tracks, clips, plug-ins)
    and so carry an id of their own. */
bool isItemElement (const juce::ValueTree&);

/** Loads an Edit file; the Edit's file retriever answers that file. */
std::unique_ptr<Edit> loadEditFromFile (EngineContext&, const juce::File&, Edit::EditRole = Edit::EditRole::forEditing);
std::unique_ptr<Edit> loadEditFromFile (EngineContext&, const juce::File&, juce::String& error,
                                        Edit::EditRole = Edit::EditRole::forEditing);

/** Saving an Edit to its file. Writes go to a new file that then replaces the
    old one, so a failed save never leaves a half-written session. */
class EditFileOperations
{
public:
    explicit EditFileOperations (Edit& e) : edit (e) {}

    /** Saves to the Edit's file retriever; false when it has no file or the
        write failed. */
    bool save (bool warnOfFailure = false, bool forceSaveEvenIfNotModified = true, bool offerToDiscardChanges = false);
    bool writeToFile (const juce::File&, bool writeQuickBinary = false);

private:
    Edit& edit;
};

//==============================================================================
/** Every track depth first (folders before their contents), system tracks included. */
juce::Array<Track*> getAllTracks (const Edit&);
juce::Array<Track*> getTopLevelTracks (const Edit&);
juce::Array<AudioTrack*> getAudioTracks (const Edit&);
juce::Array<FolderTrack*> getFolderTracks (const Edit&);
juce::Array<Clip*> getAllClips (const Edit&);
Track* findTrackForID (const Edit&, EditItemID);
Clip* findClipForID (const Edit&, EditItemID);
/** The element with this id anywhere in the Edit (plug-ins included), or an invalid tree. */
juce::ValueTree findStateForID (const Edit&, EditItemID);

inline bool isMasterTrack (const Track& t) { return t.isMasterTrack(); }
inline bool isTempoTrack (const Track& t) { return t.isTempoTrack(); }
inline bool isMarkerTrack (const Track& t) { return t.isMarkerTrack(); }
inline bool isChordTrack (const Track& t) { return t.isChordTrack(); }
inline bool isArrangerTrack (const Track& t) { return t.isArrangerTrack(); }

/** A clip position from times on the timeline. */
ClipPosition createClipPosition (const TempoSequence&, TimeRange, TimeDuration offset = {});

} // namespace daw
