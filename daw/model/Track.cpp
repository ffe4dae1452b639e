/*
 * Turns the elements of an Edit's state tree into track and clip objects, and carries out edits by
 * writing to those elements. A TrackList or ClipList follows the children of one element, makes an
 * object of the class that fits each child's type, and links it to its folder or owner. Most
 * getters and setters read and write properties directly, passing the Edit's undo manager, so the
 * tree stays the one source of truth. Objects whose element leaves the tree are handed to the Edit
 * to be remembered, and creation asks for them first, so an undo brings back the same object. The
 * Edit may go before its tracks do, so code that can run later tests the weak editRef, often
 * through isRemoved(), before it touches the plain edit reference.
 */
#include "daw/model/Track.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/DisconnectedOutput.h"
#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/SessionLimits.h"
#include "daw/model/MidiList.h"

namespace daw
{

namespace
{
// Both writes and recognises track references in "dev", so a change here would leave references
// already stored in an Edit unreadable.
const juce::String trackPrefix ("track:");
// Kept apart from "dev" because an empty "dev" already means the default device; this flag tells a
// disconnected output from that.
const juce::Identifier disconnectedID ("disconnected");

bool isSystemTrackTag (const juce::Identifier& t)
{
    return t == IDs::MASTERTRACK || t == IDs::TEMPOTRACK || t == IDs::MARKERTRACK || t == IDs::CHORDTRACK
           || t == IDs::ARRANGERTRACK;
}

// The track element just before this one among its parent's children, if any.
juce::ValueTree previousTrackSibling (const juce::ValueTree& v)
{
    // Without a parent, indexOf gives -1 and the loop never runs, so the result is an invalid
    // tree. For a track at index 3 the children 2, 1 and 0 are tried in turn, skipping those that
    // are not tracks, such as a folder's own OUTPUT element.
    auto parent = v.getParent();
    for (int i = parent.indexOf (v); --i >= 0;)
        if (TrackList::isTrackTag (parent.getChild (i).getType()))
            return parent.getChild (i);
    return {};
}
} // namespace

//==============================================================================
TrackInsertPoint::TrackInsertPoint (Track* parent, Track* preceding)
    : parentTrackID (parent != nullptr ? parent->itemID : EditItemID()),
      precedingTrackID (preceding != nullptr ? preceding->itemID : EditItemID())
{
}

TrackInsertPoint::TrackInsertPoint (Track& track, bool insertBefore)
{
    // A top-level track has no parent, which leaves parentTrackID invalid, meaning the top level.
    if (auto* p = track.getParentTrack())
        parentTrackID = p->itemID;

    // Inserting before a track is stored as inserting after the one ahead of it. When there is
    // none, precedingTrackID stays invalid, which means the first place.
    if (! insertBefore)
        precedingTrackID = track.itemID;
    else if (auto prev = previousTrackSibling (track.state); prev.isValid())
        precedingTrackID = EditItemID::fromID (prev);
}

TrackInsertPoint TrackInsertPoint::getEndOfTracks (Edit& edit)
{
    // An Edit without top-level tracks gives two invalid ids, so the first track lands at the
    // start of the top level.
    auto top = getTopLevelTracks (edit);
    return { EditItemID(), top.isEmpty() ? EditItemID() : top.getLast()->itemID };
}

//==============================================================================
TrackOutput::TrackOutput (Track& t) : owner (t) {}

juce::ValueTree TrackOutput::getOutputState (bool create) const
{
    // With create false, a missing OUTPUT element comes back as an invalid tree. Its properties
    // read as empty or false, so the getters need no check of their own and reading never changes
    // the Edit.
    auto v = owner.state.getChildWithName (IDs::OUTPUT);
    if (! v.isValid() && create)
    {
        v = juce::ValueTree (IDs::OUTPUT);
        owner.state.appendChild (v, owner.getUndoManager());
    }
    return v;
}

void TrackOutput::write (const juce::String& dev)
{
    // Each choice of output passes through here, so choosing one also clears the disconnected
    // flag. Without that, a track given a new device would still count as disconnected.
    auto v = getOutputState (true);
    v.setProperty (IDs::dev, dev, owner.getUndoManager());
    v.removeProperty (disconnectedID, owner.getUndoManager());
}

bool TrackOutput::outputsToDefaultDevice() const
{
    // A disconnected track has an empty "dev" as well, so the text alone can't decide this.
    return getOutputState (false)[IDs::dev].toString().isEmpty() && ! isOutputDisconnected (owner);
}

bool isOutputDisconnected (const Track& t)
{
    return (bool) t.state.getChildWithName (IDs::OUTPUT)[disconnectedID];
}

void disconnectOutput (Track& t)
{
    // The order matters: setting the default device creates the OUTPUT element if needed and
    // empties "dev", but it also removes the flag, so the flag has to be set afterwards.
    t.getOutput().setOutputToDefaultDevice();
    t.state.getChildWithName (IDs::OUTPUT).setProperty (disconnectedID, true, t.getUndoManager());
}

juce::String TrackOutput::getOutputDeviceID() const
{
    // Empty for the default device, for a disconnected output and for an output to a track alike.
    // Callers that need to tell these apart must also ask the other getters.
    const auto dev = getOutputState (false)[IDs::dev].toString();
    return dev.startsWith (trackPrefix) ? juce::String() : dev;
}

Track* TrackOutput::getDestinationTrack() const
{
    // The id is looked up anew on each call and no pointer is kept. With "track:1012" the text
    // after the prefix, "1012", is parsed as the id.
    const auto dev = getOutputState (false)[IDs::dev].toString();
    if (! dev.startsWith (trackPrefix))
        return nullptr;
    return findTrackForID (owner.edit, EditItemID::fromString (dev.substring (trackPrefix.length())));
}

void TrackOutput::setOutputToDefaultDevice (bool) { write ({}); }

void TrackOutput::setOutputToDeviceID (const juce::String& deviceID)
{
    // A device id that looks like a track reference would be read back as one.
    if (deviceID.startsWith (trackPrefix))
        return;
    write (deviceID);
}

bool TrackOutput::setOutputToTrack (Track* destination)
{
    if (destination == nullptr || destination == &owner || &destination->edit != &owner.edit || destination->isRemoved())
        return false;

    // Follow where the destination sends its audio; meeting this track again
    // would make a loop.
    int steps = 0;
    // If A feeds B and B feeds C, then asking C to feed A walks A, B, C, meets the owner and is
    // refused. The step limit ends the walk when the stored outputs already hold a loop that does
    // not pass through this track.
    for (auto* t = destination; t != nullptr && steps < 10000; t = t->getOutput().getDestinationTrack(), ++steps)
        if (t == &owner)
            return false;

    write (trackPrefix + destination->itemID.toString());
    return true;
}

//==============================================================================
Track::Track (Edit& e, const juce::ValueTree& v) : edit (e),
                                                   state (v),
                                                   itemID (EditItemID::fromID (v)),
                                                   editRef (&e) {}
Track::~Track() = default;

juce::UndoManager* Track::getUndoManager() const noexcept
{
    // A track held after its Edit closed still takes changes, without undo.
    return editRef != nullptr ? editRef->getUndoManagerIfEditing() : nullptr;
}

juce::String Track::getName() const { return state[IDs::name].toString(); }
void Track::setName (const juce::String& n) { state.setProperty (IDs::name, n.substring (0, maximumNameLength), getUndoManager()); }

juce::StringArray Track::getTags() const
{
    // Empty pieces are dropped, so a missing property gives no tags and "a||b" gives two.
    auto tags = juce::StringArray::fromTokens (state[IDs::tags].toString(), "|", "");
    tags.removeEmptyStrings();
    return tags;
}

void Track::setTags (const juce::StringArray& tags)
{
    juce::StringArray cleaned;
    for (auto t : tags)
    {
        // "|" separates stored tags, so it can't be part of one.
        t = t.removeCharacters ("|");
        // Tested after the removal, since a tag made only of separators is empty by now. "a|b" is
        // stored as "ab", and "|" is left out.
        if (t.isNotEmpty())
            cleaned.add (t);
    }
    state.setProperty (IDs::tags, cleaned.joinIntoString ("|"), getUndoManager());
}

juce::Colour Track::getColour() const
{
    // The text is hexadecimal ARGB, so a track that was never given a colour reads as fully
    // transparent black.
    return juce::Colour::fromString (state.getProperty (IDs::colour, "00000000").toString());
}

void Track::setColour (juce::Colour c) { state.setProperty (IDs::colour, c.toString(), getUndoManager()); }

int Track::getHeight() const { return state.getProperty (IDs::height, 0); }
void Track::setHeight (int h) { state.setProperty (IDs::height, h, getUndoManager()); }

void Track::setMute (bool b) { state.setProperty (IDs::mute, b, getUndoManager()); }
void Track::setSolo (bool b) { state.setProperty (IDs::solo, b, getUndoManager()); }

bool Track::isMuted (bool includeIndirect) const
{
    // The track's own flag decides first; then the question climbs folder by folder. A track
    // inside a muted folder answers false without includeIndirect and true with it, while its own
    // stored flag stays untouched.
    if ((bool) state.getProperty (IDs::mute, false))
        return true;
    return includeIndirect && parentTrack != nullptr && parentTrack->isMuted (true);
}

bool Track::isSolo (bool includeIndirect) const
{
    if ((bool) state.getProperty (IDs::solo, false))
        return true;
    return includeIndirect && parentTrack != nullptr && parentTrack->isSolo (true);
}

bool Track::isSystemTrack() const { return isSystemTrackTag (state.getType()); }

FolderTrack* Track::getParentFolderTrack() const noexcept { return dynamic_cast<FolderTrack*> (parentTrack); }

juce::Array<Track*> Track::getAllSubTracks (bool recursive) const
{
    // Each folder is directly followed by its contents: a folder holding A, G (which holds B) and
    // C gives A, G, B, C when recursive, and A, G, C otherwise. A track that is no folder gives an
    // empty list.
    juce::Array<Track*> result;
    if (auto* f = dynamic_cast<const FolderTrack*> (this))
    {
        for (auto* t : const_cast<FolderTrack*> (f)->getSubTrackList().getObjects())
        {
            result.add (t);
            if (recursive)
                result.addArray (t->getAllSubTracks (true));
        }
    }
    return result;
}

int Track::getIndexInEditTrackList() const { return getAllTracks (edit).indexOf (const_cast<Track*> (this)); }

juce::Array<juce::ValueTree> Track::getPluginStates() const
{
    juce::Array<juce::ValueTree> result;
    for (const auto& child : state)
        if (child.hasType (IDs::PLUGIN))
            result.add (child);
    return result;
}

// isAChildOf looks through all ancestors, so tracks nested in folders count as present, and taking
// out a folder makes everything in it removed too. The editRef test must come first, because the
// Edit's state can't be read once it is gone.
bool Track::isRemoved() const { return editRef == nullptr || ! state.isAChildOf (editRef->state); }

//==============================================================================
TrackList::TrackList (Edit& e, const juce::ValueTree& parentState, Track* owningFolder)
    : ValueTreeObjectList<Track> (parentState),
      edit (e),
      editRef (&e),
      folder (owningFolder)
{
    // Has to run in this constructor's body: virtual calls made from the base constructor would
    // not reach createNewObject here, and the members it uses would not be set yet.
    rebuildObjects();
}

// Done here and not left to the base destructor, by which time the overrides in this class could
// no longer be called.
TrackList::~TrackList() { freeObjects(); }

bool TrackList::isTrackTag (const juce::Identifier& t) noexcept
{
    // Must agree with the chain in createNewObject: a tag accepted here but without a branch there
    // gets no object.
    return t == IDs::TRACK || t == IDs::FOLDERTRACK || t == IDs::AUTOMATIONTRACK || isSystemTrackTag (t);
}

bool TrackList::isSuitableType (const juce::ValueTree& v) const { return isTrackTag (v.getType()); }

TrackList::Ptr TrackList::createNewObject (const juce::ValueTree& v)
{
    if (editRef == nullptr)
        return nullptr;

    // A track that was removed earlier keeps its object, so pointers held since before the removal
    // are valid again after an undo. Making a new one here would leave two objects over one
    // element.
    if (auto existing = edit.findDetachedTrack (v))
        return existing;

    const auto t = v.getType();
    if (t == IDs::TRACK)
        return new AudioTrack (edit, v);
    if (t == IDs::FOLDERTRACK)
        return new FolderTrack (edit, v);
    if (t == IDs::AUTOMATIONTRACK)
        return new AutomationTrack (edit, v);
    if (t == IDs::MASTERTRACK)
        return new MasterTrack (edit, v);
    if (t == IDs::TEMPOTRACK)
        return new TempoTrack (edit, v);
    if (t == IDs::MARKERTRACK)
        return new MarkerTrack (edit, v);
    if (t == IDs::CHORDTRACK)
        return new ChordTrack (edit, v);
    if (t == IDs::ARRANGERTRACK)
        return new ArrangerTrack (edit, v);
    return nullptr;
}

void TrackList::objectCreated (Track& t)
{
    // The folder is null for a list of top-level tracks, which is what getParentTrack() then
    // reports.
    t.parentTrack = folder;
    if (editRef != nullptr)
        edit.notifyTrackListChanged();
}

void TrackList::newObjectAdded (Track& t)
{
    if (editRef != nullptr)
        edit.notifyTrackAdded (t);
}

void TrackList::objectRemoved (Track& t)
{
    // Cleared only while it still names this list's folder. If another list has already taken the
    // track over, its new parent must stay.
    if (t.parentTrack == folder)
        t.parentTrack = nullptr;

    // The track is remembered before its removal is announced, so a listener that puts the element
    // back at once can already get the same object.
    if (editRef != nullptr)
    {
        edit.notifyTrackListChanged();
        edit.rememberDetached (t);
        edit.notifyTrackRemoved (t);
    }
}

void TrackList::objectFreed (Track& t)
{
    // Unlike objectRemoved, this neither remembers the track nor announces a removal. It only
    // breaks the link to the folder, which a track held elsewhere could otherwise outlive.
    if (t.parentTrack == folder)
        t.parentTrack = nullptr;
    if (editRef != nullptr)
        edit.notifyTrackListChanged();
}

void TrackList::objectOrderChanged()
{
    if (editRef != nullptr)
        edit.notifyTrackListChanged();
}

//==============================================================================
class ClipOwner::ClipList : public ValueTreeObjectList<Clip>
{
public:
    ClipList (ClipOwner& o, Edit& e, const juce::ValueTree& v) : ValueTreeObjectList<Clip> (v),
                                                                 owner (o),
                                                                 edit (e),
                                                                 editRef (&e)
    {
        rebuildObjects();
    }

    ~ClipList() override { freeObjects(); }

    bool isSuitableType (const juce::ValueTree& v) const override
    {
        return TrackItem::xmlTagToType (v.getType()) != TrackItem::Type::unknown;
    }

    Ptr createNewObject (const juce::ValueTree& v) override
    {
        // Elements added to a track whose Edit has closed get no objects.
        if (editRef == nullptr)
            return nullptr;

        // As with tracks, a clip that returns through undo gets its earlier object back, so
        // pointers held to it keep working.
        if (auto existing = edit.findDetachedClip (v))
            return existing;

        switch (TrackItem::xmlTagToType (v.getType()))
        {
            case TrackItem::Type::wave:
                return new WaveAudioClip (v, edit);
            case TrackItem::Type::midi:
                return new MidiClip (v, edit);
            case TrackItem::Type::marker:
                return new MarkerClip (v, edit);
            case TrackItem::Type::unknown:
            default:
                return nullptr;
        }
    }

    void objectCreated (Clip& c) override { c.parent = &owner; }
    void newObjectAdded (Clip& c) override
    {
        if (editRef != nullptr)
            edit.notifyClipAdded (c);
    }

    void objectRemoved (Clip& c) override
    {
        // A clip that another owner has taken over in the meantime keeps that owner.
        if (c.parent == &owner)
            c.parent = nullptr;

        if (editRef != nullptr)
        {
            edit.rememberDetached (c);
            edit.notifyClipRemoved (c);
        }
    }

    void objectFreed (Clip& c) override
    {
        if (c.parent == &owner)
            c.parent = nullptr;
    }

private:
    ClipOwner& owner;
    Edit& edit;
    juce::WeakReference<Edit> editRef;
};

// Only stores its arguments. The list can't be built yet, because the derived track is not
// constructed at this point; initialiseClipList does it later.
ClipOwner::ClipOwner (Edit& e, const juce::ValueTree& v) : ownerEdit (e),
                                                           ownerState (v) {}
// The derived destructor must have called freeClipList by now, while the whole track still existed
// for the clips to refer to.
ClipOwner::~ClipOwner() { jassert (clipList == nullptr); }

void ClipOwner::initialiseClipList() { clipList = std::make_unique<ClipList> (*this, ownerEdit, ownerState); }
void ClipOwner::freeClipList() { clipList.reset(); }

// Valid only between initialiseClipList and freeClipList, as the list pointer is used without a
// check. The reference is to the live list, which changes as clips come and go, so copy it before
// a loop that adds or removes clips.
const juce::ReferenceCountedArray<Clip>& ClipOwner::getClips() const noexcept { return clipList->getObjects(); }
const juce::ValueTree& ClipOwner::getClipOwnerState() const noexcept { return ownerState; }

//==============================================================================
ClipTrack::ClipTrack (Edit& e, const juce::ValueTree& v) : Track (e, v),
                                                           ClipOwner (e, v) { initialiseClipList(); }
ClipTrack::~ClipTrack() { freeClipList(); }

Clip* ClipTrack::findClipForID (EditItemID id) const
{
    for (auto* c : getClips())
        if (c->itemID == id)
            return c;
    return nullptr;
}

Clip::Ptr ClipTrack::insertClipWithState (juce::ValueTree clipState, const juce::String& name, TrackItem::Type type,
                                          ClipPosition position, bool deleteExistingClips, bool)
{
    if (! clipState.isValid() || type == TrackItem::Type::unknown || isRemoved())
        return {};

    // Counted before deleteRegion runs, so clips that are about to be cleared still count towards
    // the limit.
    if (getClips().size() >= edit.engine.getEngineBehaviour().getEditLimits().maxClipsInTrack)
        return {};

    // Work on a copy: the caller's tree (a clipboard entry, a live clip) must
    // stay as it was, and may be pasted again.
    clipState = clipState.createCopy();

    // An element's type can't be changed once it is made, so a new element of the wanted type
    // takes over the properties and children.
    if (clipState.getType() != TrackItem::typeToXmlTag (type))
    {
        auto retyped = juce::ValueTree (TrackItem::typeToXmlTag (type));
        retyped.copyPropertiesAndChildrenFrom (clipState, nullptr);
        clipState = retyped;
    }

    // Whatever the state carries, the new clip and everything in it get ids
    // of their own, so they can never clash with an item already in the Edit.
    EditItemID::remapIDs (clipState, nullptr, edit);
    // A state built from scratch, as insertWaveClip does, carries no id to remap and is given one
    // here.
    if (! EditItemID::fromID (clipState).isValid())
        edit.createNewItemID().writeID (clipState, nullptr);

    // An empty name leaves the one carried by the copied state.
    if (name.isNotEmpty())
        clipState.setProperty (IDs::name, name, nullptr);

    // Within the longest timeline, as Clip::setPosition keeps it.
    const double start = finiteWithin (position.getStart().inSeconds(), -maximumEditSeconds, maximumEditSeconds);
    // The longest length shrinks as the start moves later, so the end can't pass the maximum: a
    // start 100 s before it allows at most 100 s. A negative start does not raise the bound.
    const double length = finiteWithin (position.getLength().inSeconds(), 0.0, maximumEditSeconds - juce::jmax (0.0, start));
    double offset = finiteWithin (position.getOffset().inSeconds(), -maximumEditSeconds, maximumEditSeconds);
    // Only MIDI clips may start ahead of their content: an offset of -2 s stays -2 for them and
    // becomes 0 for the other types.
    if (type != TrackItem::Type::midi)
        offset = juce::jmax (0.0, offset);
    // No undo manager is passed while the copy is outside the Edit. Appending it below is the step
    // that undo has to reverse.
    clipState.setProperty (IDs::start, exactVar (start), nullptr);
    clipState.setProperty (IDs::length, exactVar (length), nullptr);
    clipState.setProperty (IDs::offset, exactVar (offset), nullptr);

    if (type == TrackItem::Type::midi && ! clipState.getChildWithName (IDs::SEQUENCE).isValid())
        clipState.appendChild (juce::ValueTree (IDs::SEQUENCE), nullptr);

    // Must come before the append, or the new clip would lie in the range and be cut away itself.
    if (deleteExistingClips)
        deleteRegion (position.time);

    // A copy of a ValueTree shares the same underlying element, so appending to this local handle
    // changes the track itself.
    auto ownerState = getClipOwnerState();
    ownerState.appendChild (clipState, getUndoManager());
    // Appended, so it is the last clip (a search would make adding N clips
    // cost N squared).
    const auto& clips = getClips();
    if (! clips.isEmpty() && clips.getLast()->state == clipState)
        return clips.getLast().get();
    return findClipForID (EditItemID::fromID (clipState));
}

juce::ReferenceCountedObjectPtr<WaveAudioClip> ClipTrack::insertWaveClip (const juce::String& name, const juce::File& file,
                                                                          ClipPosition position, bool deleteExistingClips)
{
    juce::ValueTree v (IDs::AUDIOCLIP);
    v.setProperty (IDs::source, file.getFullPathName(), nullptr);
    v.setProperty (IDs::sync, (int) Clip::syncBarsBeats, nullptr);
    auto c = insertClipWithState (v, name, TrackItem::Type::wave, position, deleteExistingClips, false);
    // Null when the insertion was refused, since the cast passes a null pointer on.
    return dynamic_cast<WaveAudioClip*> (c.get());
}

juce::ReferenceCountedObjectPtr<MidiClip> ClipTrack::insertMIDIClip (const juce::String& name, TimeRange range, SelectionManager*)
{
    juce::ValueTree v (IDs::MIDICLIP);
    v.setProperty (IDs::sync, (int) Clip::syncBarsBeats, nullptr);
    v.appendChild (juce::ValueTree (IDs::SEQUENCE), nullptr);
    auto c = insertClipWithState (v, name, TrackItem::Type::midi, { range, {} }, false, false);
    return dynamic_cast<MidiClip*> (c.get());
}

juce::ReferenceCountedObjectPtr<MidiClip> ClipTrack::insertMIDIClip (TimeRange range, SelectionManager* sm)
{
    return insertMIDIClip ("MIDI Clip", range, sm);
}

Clip::Ptr ClipTrack::splitClip (Clip& clip, TimePosition time)
{
    if (clip.getClipTrack() != this)
        return {};

    const auto pos = clip.getPosition();
    // Strictly inside, so neither part can end up with no length.
    if (time <= pos.getStart() || time >= pos.getEnd())
        return {};

    if (getClips().size() >= edit.engine.getEngineBehaviour().getEditLimits().maxClipsInTrack)
        return {};

    // The clip writes its state out first, so the copy made next starts from current values.
    clip.flushStateToValueTree();
    auto secondState = clip.state.createCopy();
    EditItemID::remapIDs (secondState, nullptr, edit);

    const auto firstLength = time - pos.getStart();
    // Adding the first part's length to the offset keeps the content in place. A clip from 10 to
    // 18 s with offset 1, split at 13, gives a first length of 3 and a second part from 13 to 18
    // with offset 4; the content starts at 9 s for both.
    ClipPosition second { TimeRange (time, pos.getEnd()), pos.getOffset() + firstLength };

    // Each part's notes are the ones that start inside it; both parts keep the
    // same content start, so the notes keep their beats.
    if (clip.type == TrackItem::Type::midi)
    {
        auto& ts = edit.getTempoSequence();
        // Event beats count from the content start, so the split time is converted to the same
        // base. With a split beat of 8, an event at 7.5 stays in the first part and one at exactly
        // 8 goes to the second. A note that starts earlier and sounds across the split belongs to
        // the first part only.
        const double splitBeat = (ts.toBeats (time) - clip.getContentStartBeat()).inBeats();

        // Each part keeps some of the events: as elements, not packed.
        auto& list = static_cast<MidiClip&> (clip).getSequence();
        expandPackedEvents (list.state);
        auto seq = secondState.getChildWithName (IDs::SEQUENCE);
        expandPackedEvents (seq);
        // Runs backwards so that removing a child does not shift the ones still to be visited.
        // This sequence is not in the Edit yet, so no undo is needed, unlike for the live clip's
        // events below.
        for (int i = seq.getNumChildren(); --i >= 0;)
        {
            auto n = seq.getChild (i);
            const double b = readExactDouble (n.getProperty (IDs::b), 0.0);
            if ((n.hasType (IDs::NOTE) || n.hasType (IDs::CONTROL)) && b < splitBeat)
                seq.removeChild (i, nullptr);
        }

        for (int i = list.state.getNumChildren(); --i >= 0;)
        {
            auto n = list.state.getChild (i);
            const double b = readExactDouble (n.getProperty (IDs::b), 0.0);
            if ((n.hasType (IDs::NOTE) || n.hasType (IDs::CONTROL)) && b >= splitBeat)
                list.state.removeChild (i, getUndoManager());
        }
    }

    if (clip.type == TrackItem::Type::wave)
    {
        // The copy carries the original's fades, so both sides are cleared: the second part in its
        // state, the first through its setters.
        secondState.setProperty (IDs::fadeIn, exactVar (0.0), nullptr);
        secondState.setProperty (IDs::fadeOut, exactVar (0.0), nullptr);
        auto& audio = static_cast<AudioClipBase&> (clip);
        audio.setFadeIn ({});
        audio.setFadeOut ({});
    }

    // Start and offset stay as they were and only the end moves. The second part's position was
    // worked out beforehand from the old one.
    clip.setPosition ({ TimeRange (pos.getStart(), firstLength), pos.getOffset() });

    secondState.setProperty (IDs::start, exactVar (second.getStart().inSeconds()), nullptr);
    secondState.setProperty (IDs::length, exactVar (second.getLength().inSeconds()), nullptr);
    secondState.setProperty (IDs::offset, exactVar (second.getOffset().inSeconds()), nullptr);

    auto ownerState = getClipOwnerState();
    // Placed directly after the first part, so element order follows the split. The new clip may
    // therefore not be the last one, and it is looked up by id.
    ownerState.addChild (secondState, ownerState.indexOf (clip.state) + 1, getUndoManager());
    return findClipForID (EditItemID::fromID (secondState));
}

void ClipTrack::deleteRegion (TimeRange range)
{
    if (range.isEmpty())
        return;

    // Collected first because removing and splitting change the list that getClips() refers to.
    // The counted references also keep a removed clip alive until the loop is done with it.
    juce::ReferenceCountedArray<Clip> overlapping;
    for (auto* c : getClips())
        if (c->getPosition().time.overlaps (range))
            overlapping.add (c);

    for (auto* c : overlapping)
    {
        const auto pos = c->getPosition();

        // For a range of 4 to 8 s, a clip from 5 to 7 is removed here. Below, one from 2 to 10
        // becomes 2 to 4 and 8 to 10, one from 2 to 6 becomes 2 to 4, and one from 6 to 10 becomes
        // 8 to 10.
        if (pos.getStart() >= range.getStart() && pos.getEnd() <= range.getEnd())
        {
            c->removeFromParent();
            continue;
        }

        if (pos.getStart() < range.getStart() && pos.getEnd() > range.getEnd())
        {
            // Split at the far edge first, while the clip still reaches it; the trim that follows
            // then takes out the middle. The tail starts where the range ends and needs no further
            // work.
            if (auto tail = splitClip (*c, range.getEnd()))
                juce::ignoreUnused (tail);
            c->setEnd (range.getStart(), true);
            continue;
        }

        if (pos.getStart() < range.getStart())
            c->setEnd (range.getStart(), true);
        else
            c->setStart (range.getEnd(), true, false);
    }
}

//==============================================================================
AudioTrack::AudioTrack (Edit& e, const juce::ValueTree& v) : ClipTrack (e, v) {}

// Limited on reading as well as on writing, so a negative number loaded with the state also counts
// as 0.
int AudioTrack::getMaxNumOfInputs() const { return juce::jmax (0, (int) state.getProperty (IDs::maxInputs, 4)); }
void AudioTrack::setMaxNumOfInputs (int n) { state.setProperty (IDs::maxInputs, juce::jmax (0, n), getUndoManager()); }

void AudioTrack::playGuideNote (int note, int midiChannel, int velocity, bool stopOtherFirst, bool forceNote, bool autorelease)
{
    // Comes before any use of edit, which is a plain reference and may no longer refer to a living
    // Edit.
    if (isRemoved())
        return;
    if (auto* player = edit.getGuideNotePlayer())
        player->playGuideNote (*this, note, midiChannel, velocity, stopOtherFirst, forceNote, autorelease);
}

void AudioTrack::turnOffGuideNotes (int midiChannel)
{
    // A removed track's guide notes were turned off when it left the Edit.
    if (isRemoved())
        return;
    if (auto* player = edit.getGuideNotePlayer())
        player->turnOffGuideNotes (*this, midiChannel);
}

FolderTrack::FolderTrack (Edit& e, const juce::ValueTree& v) : Track (e, v)
{
    // Made in the body, once the Track part is complete, because the list reads the state and
    // hands this folder to its tracks as their parent. A folder inside it does the same in turn,
    // so a whole nested tree is built from here.
    subTracks = std::make_unique<TrackList> (e, state, this);
}

// Sub-tracks held elsewhere can outlive the folder; freeing the list clears their parent pointer
// while the folder still exists.
FolderTrack::~FolderTrack() { subTracks.reset(); }

AutomationTrack::AutomationTrack (Edit& e, const juce::ValueTree& v) : Track (e, v) {}
MasterTrack::MasterTrack (Edit& e, const juce::ValueTree& v) : Track (e, v) {}
TempoTrack::TempoTrack (Edit& e, const juce::ValueTree& v) : Track (e, v) {}
// This and the two below are ClipTracks, so constructing them also builds clip objects from their
// elements, which the three above do not do.
MarkerTrack::MarkerTrack (Edit& e, const juce::ValueTree& v) : ClipTrack (e, v) {}
ChordTrack::ChordTrack (Edit& e, const juce::ValueTree& v) : ClipTrack (e, v) {}
ArrangerTrack::ArrangerTrack (Edit& e, const juce::ValueTree& v) : ClipTrack (e, v) {}

} // namespace daw
