#pragma once

#include "daw/model/Clip.h"
#include "daw/model/EditItemID.h"
#include "daw/model/ValueTreeObjectList.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace daw
{

class Edit;
class Track;
class FolderTrack;
class AudioTrack;
class SelectionManager;

/** Where a new or moved track goes: under a parent folder (none = top level),
    directly after a preceding track (none = first among the parent's tracks,
    after the system tracks at the top level). */
struct TrackInsertPoint
{
    TrackInsertPoint (Track* parent, Track* preceding);
    TrackInsertPoint (EditItemID parentID, EditItemID precedingID) noexcept
        : parentTrackID (parentID),
          precedingTrackID (precedingID) {}
    /** Beside an existing track: directly after it, or directly before it. */
    TrackInsertPoint (Track& track, bool insertBefore);

    /** After the last top-level track. */
    static TrackInsertPoint getEndOfTracks (Edit&);

    EditItemID parentTrackID, precedingTrackID;
};

/** Where a track's output goes: the default output device, another device by
    id, or another track (an aux or bus track). Stored in the track's OUTPUT
    element as "dev": empty for the default device, "track:<id>" for a track. */
class TrackOutput
{
public:
    explicit TrackOutput (Track&);

    bool outputsToDefaultDevice() const;
    juce::String getOutputDeviceID() const;
    /** The track this one feeds, or null (also when that track is gone). */
    Track* getDestinationTrack() const;

    void setOutputToDefaultDevice (bool isMidi = false);
    void setOutputToDeviceID (const juce::String& deviceID);
    /** Refused (false, nothing changed) when it would make a loop of tracks
        feeding each other, or when the target is this track. */
    bool setOutputToTrack (Track* destination);

private:
    Track& owner;
    juce::ValueTree getOutputState (bool create) const;
    void write (const juce::String& dev);
};

/** A track of the Edit: a thin view over its element. Tracks are reference
    counted: a pointer held after the track was deleted stays safe to use and
    reports isRemoved(); an undo that brings the element back brings the same
    object back. */
class Track : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Track>;

    Track (Edit&, const juce::ValueTree&);
    ~Track() override;

    Edit& edit;
    juce::ValueTree state;
    const EditItemID itemID;

    /** The longest name a track keeps, in characters. */
    static constexpr int maximumNameLength = 64;

    juce::String getName() const;
    /** Keeps the first maximumNameLength characters. */
    void setName (const juce::String&);

    juce::StringArray getTags() const;
    /** Stored joined with "|" in the "tags" attribute. */
    void setTags (const juce::StringArray&);

    juce::Colour getColour() const;
    void setColour (juce::Colour);

    /** The height the track is drawn with ("height"; 0 when never set). */
    int getHeight() const;
    void setHeight (int);

    void setMute (bool);
    /** With includeIndirect, also muted when a parent folder is muted. */
    bool isMuted (bool includeIndirect = false) const;
    void setSolo (bool);
    bool isSolo (bool includeIndirect = false) const;

    virtual bool isAudioTrack() const { return false; }
    virtual bool isFolderTrack() const { return false; }
    virtual bool isAutomationTrack() const { return false; }
    virtual bool isMasterTrack() const { return false; }
    virtual bool isTempoTrack() const { return false; }
    virtual bool isMarkerTrack() const { return false; }
    virtual bool isChordTrack() const { return false; }
    virtual bool isArrangerTrack() const { return false; }
    /** Master, tempo, marker, chord and arranger tracks belong to the Edit itself. */
    bool isSystemTrack() const;

    /** The folder holding this track, or null at the top level. */
    Track* getParentTrack() const noexcept { return parentTrack; }
    FolderTrack* getParentFolderTrack() const noexcept;
    /** The direct sub-tracks (recursive: all descendants, depth first). */
    juce::Array<Track*> getAllSubTracks (bool recursive) const;

    /** Position in the depth-first list of all the Edit's tracks, or -1. */
    int getIndexInEditTrackList() const;

    /** The PLUGIN elements of the track in order; the plug-in objects over
        them belong to the plug-in layer. */
    juce::Array<juce::ValueTree> getPluginStates() const;

    /** Where the track's audio goes (audio and folder tracks). */
    TrackOutput& getOutput() noexcept { return output; }

    /** True when the track's element is no longer part of its Edit (or the
        Edit itself is gone). */
    bool isRemoved() const;

    juce::UndoManager* getUndoManager() const noexcept;

private:
    friend class TrackList;
    Track* parentTrack = nullptr;
    TrackOutput output { *this };
    juce::WeakReference<Edit> editRef;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Track)
};

/** The tracks under one element (the Edit, or a folder), in element order. */
class TrackList : public ValueTreeObjectList<Track>
{
public:
    TrackList (Edit&, const juce::ValueTree& parentState, Track* owningFolder);
    ~TrackList() override;

    static bool isTrackTag (const juce::Identifier&) noexcept;

protected:
    bool isSuitableType (const juce::ValueTree&) const override;
    Ptr createNewObject (const juce::ValueTree&) override;
    void objectCreated (Track&) override;
    void newObjectAdded (Track&) override;
    void objectRemoved (Track&) override;
    void objectFreed (Track&) override;
    void objectOrderChanged() override;

private:
    Edit& edit;
    juce::WeakReference<Edit> editRef;
    Track* folder;
};

/** Anything that holds clips (tracks with clips). */
class ClipOwner
{
public:
    virtual ~ClipOwner();

    const juce::ReferenceCountedArray<Clip>& getClips() const noexcept;
    const juce::ValueTree& getClipOwnerState() const noexcept;
    virtual Track* getClipOwnerTrack() noexcept = 0;

protected:
    ClipOwner (Edit&, const juce::ValueTree& ownerState);
    /** Builds the clip objects; called by the derived constructor. */
    void initialiseClipList();
    /** Drops the clip objects; called by the derived destructor. */
    void freeClipList();

private:
    class ClipList;
    friend class Clip;
    std::unique_ptr<ClipList> clipList;
    Edit& ownerEdit;
    juce::ValueTree ownerState;
};

/** A track that holds clips. */
class ClipTrack : public Track, public ClipOwner
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ClipTrack>;

    ClipTrack (Edit&, const juce::ValueTree&);
    ~ClipTrack() override;

    Track* getClipOwnerTrack() noexcept override { return this; }

    /** Null when the track already holds the most clips the Edit allows.
        deleteExistingClips clears the range first (trimming clips that overlap). */
    juce::ReferenceCountedObjectPtr<WaveAudioClip> insertWaveClip (const juce::String& name, const juce::File& file,
                                                                   ClipPosition, bool deleteExistingClips = false);
    juce::ReferenceCountedObjectPtr<MidiClip> insertMIDIClip (const juce::String& name, TimeRange, SelectionManager* = nullptr);
    juce::ReferenceCountedObjectPtr<MidiClip> insertMIDIClip (TimeRange, SelectionManager* = nullptr);

    /** Inserts a clip made from a copy of a clip's state (as from a clipboard):
        the element gets the given name and position, and it and everything in
        it get fresh ids. */
    Clip::Ptr insertClipWithState (juce::ValueTree clipState, const juce::String& name, TrackItem::Type,
                                   ClipPosition, bool deleteExistingClips = false, bool allowSpottingAdjustment = false);

    /** Splits a clip at an Edit time strictly inside it: the clip keeps its id
        and becomes the first part; the second part is returned with a new id.
        Both parts start without fades. A time at or outside the clip's ends
        splits nothing and answers null. */
    Clip::Ptr splitClip (Clip&, TimePosition);

    /** Removes the parts of clips that lie in the range, trimming or splitting
        clips that overlap its edges. */
    void deleteRegion (TimeRange);

    Clip* findClipForID (EditItemID) const;
};

/** An audio track: clips, plug-ins (volume and pan, level meter, instruments
    and effects) and an output (element TRACK). MIDI and aux tracks are audio
    tracks with the tags "midi" or "aux". */
class AudioTrack : public ClipTrack
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AudioTrack>;

    AudioTrack (Edit&, const juce::ValueTree&);
    bool isAudioTrack() const override { return true; }

    /** How many live inputs may feed the track at once ("maxInputs", default 4). */
    int getMaxNumOfInputs() const;
    void setMaxNumOfInputs (int);

    /** Plays a note (0..127, MIDI channel 1..16, velocity limited to 0..127)
        into the track's instruments as live MIDI, also while the transport is
        stopped; no input device is involved, so it is never recorded.
        - stopOtherFirst: the track's guide notes that sound are turned off first.
        - forceNote: plays even while the transport plays or records; without
          it the note is left out then, so a preview never sounds over the
          arrangement.
        - autorelease: (re)starts the track's 100 ms guide-note timer, which
          turns all of the track's guide notes off when it fires.
        Played through the Edit's GuideNotePlayer; nothing happens without one,
        or for a track that is no longer part of its Edit. */
    void playGuideNote (int note, int midiChannel, int velocity, bool stopOtherFirst, bool forceNote, bool autorelease);
    /** Note-offs for the guide notes that sound on a channel (0 = every channel). */
    void turnOffGuideNotes (int midiChannel = 0);
};

/** A folder of tracks, sent together to its output (element FOLDERTRACK). */
class FolderTrack : public Track
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FolderTrack>;

    FolderTrack (Edit&, const juce::ValueTree&);
    ~FolderTrack() override;
    bool isFolderTrack() const override { return true; }

    TrackList& getSubTrackList() noexcept { return *subTracks; }

private:
    std::unique_ptr<TrackList> subTracks;
};

/** A track that only shows automation (element AUTOMATIONTRACK). */
class AutomationTrack : public Track
{
public:
    AutomationTrack (Edit&, const juce::ValueTree&);
    bool isAutomationTrack() const override { return true; }
};

/** The master output: its PLUGIN elements are the master plug-ins (element MASTERTRACK). */
class MasterTrack : public Track
{
public:
    MasterTrack (Edit&, const juce::ValueTree&);
    bool isMasterTrack() const override { return true; }
};

/** The track that shows the tempo sequence (element TEMPOTRACK). */
class TempoTrack : public Track
{
public:
    TempoTrack (Edit&, const juce::ValueTree&);
    bool isTempoTrack() const override { return true; }
};

/** Holds the markers as MARKERCLIPs (element MARKERTRACK). */
class MarkerTrack : public ClipTrack
{
public:
    MarkerTrack (Edit&, const juce::ValueTree&);
    bool isMarkerTrack() const override { return true; }
};

/** Chord regions (element CHORDTRACK). */
class ChordTrack : public ClipTrack
{
public:
    ChordTrack (Edit&, const juce::ValueTree&);
    bool isChordTrack() const override { return true; }
};

/** Arrangement sections (element ARRANGERTRACK). */
class ArrangerTrack : public ClipTrack
{
public:
    ArrangerTrack (Edit&, const juce::ValueTree&);
    bool isArrangerTrack() const override { return true; }
};

} // namespace daw
