/*
 * Builds an Edit around its state tree, changes that tree, and loads and saves it. Text is read
 * into a tree and checked; the constructor then fills in required parts, settles the ids and makes
 * the tempo sequence and track list from it. Later changes go to the tree, whose listener
 * callbacks mark the Edit as changed and ask for an undo boundary on a later turn of the message
 * loop. Lookups walk the track objects, folders included, while saving first flushes state held
 * outside the tree into it.
 */
#include "daw/model/Edit.h"
#include "daw/model/SystemTracks.h"
#include "daw/model/EditText.h"
#include "daw/model/AtomicFile.h"
#include "daw/model/EngineContext.h"
#include "daw/model/LoadedTimes.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/Utf8Text.h"
#include "daw/model/XmlReader.h"

#include <limits>
#include <set>

namespace daw
{

// Elements that own their id, as opposed to those that carry one as a reference.
// initialiseItemIDs() hands new ids to these alone, so a new kind of item must be recognised here
// to get one.
bool isItemElement (const juce::ValueTree& v)
{
    return TrackList::isTrackTag (v.getType()) || TrackItem::xmlTagToType (v.getType()) != TrackItem::Type::unknown
           || v.hasType (IDs::PLUGIN);
}

namespace
{
/** An id as a file may hold it: 1 up to the largest signed 64-bit number.
    Text beyond that (or negative) does not read back the same through every
    reader of ids, so such an item gets a new id and such a reference claims
    none. */
bool isStorableID (EditItemID id) noexcept
{
    return id.isValid() && id.getRawID() <= (uint64_t) std::numeric_limits<juce::int64>::max();
}

// The properties are set without an undo manager because the element isn't part of the Edit yet;
// adding the finished tree is the step that can be undone.
juce::ValueTree makePluginState (Edit& edit, const juce::String& type)
{
    juce::ValueTree p (IDs::PLUGIN);
    p.setProperty (IDs::type, type, nullptr);
    edit.createNewItemID().writeID (p, nullptr);
    p.setProperty (IDs::enabled, true, nullptr);
    return p;
}

// Calls fn depth first, a folder before its sub-tracks: for track A, folder F holding B, then C,
// the order is A, F, B, C. The walk can't be stopped early, and fn must not add or remove tracks,
// as the lists are iterated live.
template <typename Fn>
void visitTracks (const juce::ReferenceCountedArray<Track>& tracks, Fn&& fn)
{
    for (auto* t : tracks)
    {
        fn (*t);
        // Asked of the track rather than cast: every lookup by id walks the
        // whole list, and a cast through the track classes' several bases
        // cost a compare of type names per track.
        if (t->isFolderTrack())
            visitTracks (static_cast<FolderTrack*> (t)->getSubTrackList().getObjects(), fn);
    }
}

template <typename T>
void purge (std::vector<juce::WeakReference<T>>& v)
{
    v.erase (std::remove_if (v.begin(), v.end(), [] (auto& w) { return w.get() == nullptr; }), v.end());
}

// Finds the live object whose state is this very tree node: ValueTree's == compares identity, not
// content, so an equal copy doesn't match. The strong pointer is taken before the entry is erased,
// and an object is handed out once per time it was remembered. Null when there is no match.
template <typename T>
juce::ReferenceCountedObjectPtr<T> takeDetached (std::vector<juce::WeakReference<T>>& v, const juce::ValueTree& state)
{
    purge (v);
    for (auto it = v.begin(); it != v.end(); ++it)
    {
        if ((*it)->state == state)
        {
            juce::ReferenceCountedObjectPtr<T> o (it->get());
            v.erase (it);
            return o;
        }
    }
    return {};
}

// The index counts children of the EDIT element of whatever kind, not tracks, and is -1 when there
// is no system track. Callers add 1 to get the first place for ordinary tracks: in a tree from
// createEmptyEdit() the master track is child 5, so the first new track goes in at 6.
int lastSystemTrackIndex (const juce::ValueTree& editState)
{
    int last = -1;
    for (int i = 0; i < editState.getNumChildren(); ++i)
    {
        auto t = editState.getChild (i).getType();
        if (t == IDs::MASTERTRACK || t == IDs::TEMPOTRACK || t == IDs::MARKERTRACK || t == IDs::CHORDTRACK
            || t == IDs::ARRANGERTRACK)
            last = i;
    }
    return last;
}
} // namespace

//==============================================================================
Edit::Edit (Options options)
    : engine (options.engine),
      state (options.editState.isValid() && options.editState.hasType (IDs::EDIT) ? options.editState : createEmptyEdit (options.engine)),
      role (options.role),
      editFileRetriever (options.editFileRetriever)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    // 30 steps by default: the unit limit of 1 makes the transaction count the only limit.
    undoManager.setMaxNumberOfStoredUnits (1, juce::jmax (1, options.numUndoLevelsToStore));

    if (options.editProjectItemID.isValid() && ! ProjectItemID::fromProperty (state, IDs::projectID).isValid())
        state.setProperty (IDs::projectID, options.editProjectItemID.toString(), nullptr);

    // The order matters: a system track or master volume plug-in added by the first call has no id
    // until the second gives it one. Both come before the track list is made, because
    // TrackItem::itemID is const and an object can't pick up an id written later.
    ensureRequiredState();
    initialiseItemIDs();

    tempoSequence = std::make_unique<TempoSequence> (*this, state.getChildWithName (IDs::TEMPOSEQUENCE));
    clickTrackEnabled.referTo (state, IDs::clickTrackEnabled, getUndoManagerIfEditing(), false);
    countInMode.referTo (state, IDs::countInMode, getUndoManagerIfEditing(), 0);
    trackList = std::make_unique<TrackList> (*this, state, nullptr);

    // Listening starts after the repairs above, so completing a file neither marks the Edit as
    // changed nor asks for an undo boundary.
    state.addListener (this);
    loadingOrClosing = false;
}

Edit::~Edit()
{
    // Set first, so that notifications and rememberDetached() calls arriving during teardown
    // return at once.
    loadingOrClosing = true;
    cancelPendingUpdate();
    state.removeListener (this);
    undoManager.clearUndoHistory();

    // Clips may be held beyond the Edit: their cached values must not keep
    // pointing at this undo manager.
    auto detach = [] (Clip& c) { c.disabled.referTo (c.state, IDs::disabled, nullptr, false); };
    for (auto* c : getAllClips (*this))
        detach (*c);
    for (auto& w : detachedClips)
        if (auto* c = w.get())
            detach (*c);
    // The track list goes before the tempo sequence, the reverse of how they were made. The
    // transport is shared: this drops the Edit's own hold, and the object lives on if someone else
    // holds it.
    transport.reset();
    trackList.reset();
    tempoSequence.reset();
}

ProjectItemID Edit::getProjectItemID() const { return ProjectItemID::fromProperty (state, IDs::projectID); }

juce::UndoManager* Edit::getUndoManagerIfEditing() noexcept
{
    // With null, JUCE's ValueTree calls still make the change but record nothing, so an Edit in
    // another role can be modified without building up a history.
    return role == EditRole::forEditing ? &undoManager : nullptr;
}

void Edit::ensureRequiredState()
{
    // Parts of the state every Edit has; files that lack them get them here,
    // outside the undo history.
    auto ensureChild = [this] (const juce::Identifier& type, int index) {
        // An existing child stays where it is; the index is used just for a newly made one.
        auto c = state.getChildWithName (type);
        if (! c.isValid())
        {
            c = juce::ValueTree (type);
            state.addChild (c, index, nullptr);
        }
        return c;
    };

    ensureChild (IDs::TRANSPORT, 0);
    auto tempo = ensureChild (IDs::TEMPOSEQUENCE, 1);
    TempoSequence::ensureDefaults (tempo);
    auto masterVolume = ensureChild (IDs::MASTERVOLUME, 2);
    ensureChild (IDs::INPUTDEVICES, 3);

    // New system tracks go in front of the first track found. In a state with four other elements
    // and no tracks, firstTrack is 4: the tempo track goes in at 4 and the increment puts the
    // master track at 5.
    int firstTrack = 0;
    while (firstTrack < state.getNumChildren() && ! TrackList::isTrackTag (state.getChild (firstTrack).getType()))
        ++firstTrack;

    if (! state.getChildWithName (IDs::TEMPOTRACK).isValid())
        state.addChild (juce::ValueTree (IDs::TEMPOTRACK, { { IDs::name, "Tempo" } }), firstTrack++, nullptr);
    if (! state.getChildWithName (IDs::MASTERTRACK).isValid())
        state.addChild (juce::ValueTree (IDs::MASTERTRACK, { { IDs::name, "Master" } }), firstTrack, nullptr);

    // No id is written here: initialiseItemIDs() runs next and gives the plug-in one.
    if (! masterVolume.getChildWithName (IDs::PLUGIN).isValid())
    {
        juce::ValueTree p (IDs::PLUGIN, { { IDs::type, "volume" }, { IDs::enabled, true } });
        masterVolume.appendChild (p, nullptr);
    }
}

void Edit::initialiseItemIDs()
{
    // Ids in the file stay as they are. Items (tracks, clips, plug-ins)
    // without an id, or repeating an id met earlier, get a new one: two items
    // can't share an id. Other elements with an "id" only refer to an item
    // (an input's target track, say): they keep theirs and claim none, or a
    // reference met before its item would take the id away from the item.
    std::set<juce::uint64> seen;
    juce::uint64 maxID = 0;
    juce::Array<juce::ValueTree> needIDs;

    // Parents are visited before their children, in document order, so of two items with the same
    // id the earlier keeps it. Elements that only refer to an item still raise maxID, which keeps
    // new ids clear of a reference whose item is gone.
    std::function<void (juce::ValueTree)> visit = [&] (juce::ValueTree v) {
        if (isItemElement (v))
        {
            const auto id = EditItemID::fromID (v);
            if (! isStorableID (id) || ! seen.insert (id.getRawID()).second)
                needIDs.add (v);
            else
                maxID = std::max (maxID, (juce::uint64) id.getRawID());
        }
        else if (v.hasProperty (IDs::id))
        {
            if (const auto id = EditItemID::fromID (v); isStorableID (id))
                maxID = std::max (maxID, (juce::uint64) id.getRawID());
        }

        for (auto child : v)
            visit (child);
    };

    for (auto child : state)
        visit (child);

    const auto storedID = EditItemID::fromProperty (state, IDs::nextID);
    const juce::uint64 stored = isStorableID (storedID) ? storedID.getRawID() : 0;
    // With ids up to 1500 in the tree and 1200 stored, counting goes on at 1501; with neither it
    // starts at 1001. New ids are handed out after the whole tree has been seen, or one could
    // equal an id further down.
    nextItemID = std::max ({ (juce::uint64) 1001, stored, maxID + 1 });

    for (auto v : needIDs)
        createNewItemID().writeID (v, nullptr);

    state.setProperty (IDs::nextID, juce::String (nextItemID), nullptr);
}

// The counter is stored at once and outside the undo history, so undoing the creation of an item
// doesn't rewind it and a later item can't be given the same id. Ids therefore have gaps.
EditItemID Edit::createNewItemID()
{
    const auto id = EditItemID::fromRawID (nextItemID++);
    state.setProperty (IDs::nextID, juce::String (nextItemID), nullptr);
    return id;
}

//==============================================================================
MasterTrack* Edit::getMasterTrack() const
{
    // System tracks are looked for among the top-level tracks only, not inside folders. Null when
    // there is none.
    for (auto* t : trackList->getObjects())
        if (auto* m = dynamic_cast<MasterTrack*> (t))
            return m;
    return nullptr;
}

TempoTrack* Edit::getTempoTrack() const
{
    for (auto* t : trackList->getObjects())
        if (auto* m = dynamic_cast<TempoTrack*> (t))
            return m;
    return nullptr;
}

MarkerTrack* Edit::getMarkerTrack() const
{
    for (auto* t : trackList->getObjects())
        if (auto* m = dynamic_cast<MarkerTrack*> (t))
            return m;
    return nullptr;
}

namespace
{
// Returns the existing track of this type, or adds one behind the last system track. The id is
// written before the element joins the state, because the track object takes its id when it is
// made. The last line relies on the track list having made that object by the time addChild()
// returns.
template <typename TrackType>
TrackType* ensureSystemTrack (Edit& edit, const juce::Identifier& tag, const juce::String& name, juce::UndoManager* um)
{
    for (auto* t : edit.getTrackList().getObjects())
        if (auto* m = dynamic_cast<TrackType*> (t))
            return m;

    juce::ValueTree v (tag, { { IDs::name, name } });
    edit.createNewItemID().writeID (v, nullptr);
    edit.state.addChild (v, lastSystemTrackIndex (edit.state) + 1, um);
    return dynamic_cast<TrackType*> (edit.getTrackList().getObjectForState (v));
}
} // namespace

MarkerTrack* Edit::ensureMarkerTrack() { return ensureSystemTrack<MarkerTrack> (*this, IDs::MARKERTRACK, "Markers", getUndoManagerIfEditing()); }
ChordTrack* Edit::ensureChordTrack() { return ensureSystemTrack<ChordTrack> (*this, IDs::CHORDTRACK, "Chords", getUndoManagerIfEditing()); }
ArrangerTrack* Edit::ensureArrangerTrack() { return ensureSystemTrack<ArrangerTrack> (*this, IDs::ARRANGERTRACK, "Arranger", getUndoManagerIfEditing()); }

// Passing no undo manager means that undo can't take the chord track away again, and creating it
// doesn't become part of a person's undo step.
ChordTrack* ensureChordTrackOutsideHistory (Edit& edit) { return ensureSystemTrack<ChordTrack> (edit, IDs::CHORDTRACK, "Chords", nullptr); }

juce::ValueTree Edit::getMasterVolumePluginState() const
{
    return state.getChildWithName (IDs::MASTERVOLUME).getChildWithName (IDs::PLUGIN);
}

//==============================================================================
Track* Edit::findTrackForID (EditItemID id) const
{
    if (! id.isValid())
        return nullptr;
    // The index holds raw track pointers and is rebuilt on the first lookup after trackListChanges
    // has moved. Whatever adds or removes track objects must move that counter, or a lookup would
    // return a pointer to a track that is gone.
    if (! hasTrackIndex || indexedTrackListChanges != trackListChanges)
    {
        trackIndex.clear();
        visitTracks (getTrackList().getObjects(), [this] (Track& t) { trackIndex.emplace (t.itemID.getRawID(), &t); });
        indexedTrackListChanges = trackListChanges;
        hasTrackIndex = true;
    }
    const auto found = trackIndex.find (id.getRawID());
    return found != trackIndex.end() ? found->second : nullptr;
}

Track::Ptr Edit::insertTrack (TrackInsertPoint ip, juce::ValueTree trackState, SelectionManager*)
{
    if (! trackState.isValid() || ! TrackList::isTrackTag (trackState.getType()))
        return {};

    const auto type = trackState.getType();
    const bool isSystem = type == IDs::MASTERTRACK || type == IDs::TEMPOTRACK || type == IDs::MARKERTRACK
                          || type == IDs::CHORDTRACK || type == IDs::ARRANGERTRACK;
    if (isSystem)
        return {};

    // Folders count towards the limit as well as audio tracks, system tracks don't. With a limit
    // of 8, a call that finds 7 goes ahead and one that finds 8 returns null.
    int numTracks = 0;
    for (auto* t : getAllTracks (*this))
        if (! t->isSystemTrack())
            ++numTracks;
    if (numTracks >= engine.getEngineBehaviour().getEditLimits().maxNumTracks)
        return {};

    // The caller's tree stays untouched (it may be inserted again).
    trackState = trackState.createCopy();

    // Ids are settled on the copy before it joins the state, so the copy never shares the tree
    // with the originals while holding the same ids.
    EditItemID::remapIDs (trackState, nullptr, *this);
    if (! EditItemID::fromID (trackState).isValid())
        createNewItemID().writeID (trackState, nullptr);

    juce::ValueTree parentState = state;
    if (auto* parent = findTrackForID (ip.parentTrackID); parent != nullptr && parent->isFolderTrack())
        parentState = parent->state;

    // The preceding track counts only if it is a direct child of the chosen parent. Otherwise the
    // new track goes first: right behind the system tracks at the top level, or at 0 in a folder.
    int index;
    auto* preceding = findTrackForID (ip.precedingTrackID);
    if (preceding != nullptr && preceding->state.getParent() == parentState)
        index = parentState.indexOf (preceding->state) + 1;
    else
        index = parentState == state ? lastSystemTrackIndex (state) + 1 : 0;

    parentState.addChild (trackState, index, getUndoManagerIfEditing());

    for (auto* t : getAllTracks (*this))
        if (t->state == trackState)
            return t;
    return {};
}

// The number in the name comes from the count of audio tracks, those in folders included: with
// three present the new one is "Track 4". Null when insertTrack() refuses, for instance at the
// track limit.
AudioTrack::Ptr Edit::insertNewAudioTrack (TrackInsertPoint ip, SelectionManager* sm, bool addDefaultPlugins)
{
    juce::ValueTree v (IDs::TRACK);
    v.setProperty (IDs::name, "Track " + juce::String (getAudioTracks (*this).size() + 1), nullptr);

    if (addDefaultPlugins)
    {
        v.appendChild (makePluginState (*this, "volume"), nullptr);
        v.appendChild (makePluginState (*this, "level"), nullptr);
    }

    auto t = insertTrack (ip, v, sm);
    return dynamic_cast<AudioTrack*> (t.get());
}

FolderTrack::Ptr Edit::insertNewFolderTrack (TrackInsertPoint ip, SelectionManager* sm)
{
    juce::ValueTree v (IDs::FOLDERTRACK);
    v.setProperty (IDs::name, "Folder " + juce::String (getFolderTracks (*this).size() + 1), nullptr);
    auto t = insertTrack (ip, v, sm);
    return dynamic_cast<FolderTrack*> (t.get());
}

void Edit::deleteTrack (Track* t)
{
    if (t == nullptr || &t->edit != this || t->isSystemTrack() || t->isRemoved())
        return;

    // Removed through its actual parent, since a track in a folder is a child of the folder's
    // element and not of the Edit's.
    auto parent = t->state.getParent();
    parent.removeChild (t->state, getUndoManagerIfEditing());
}

Track::Ptr Edit::copyTrack (Track& t, TrackInsertPoint ip)
{
    if (&t.edit != this || t.isSystemTrack() || t.isRemoved())
        return {};

    // The live state can be passed because insertTrack() works on a deep copy of it, clips,
    // plug-ins and sub-tracks included.
    return insertTrack (ip, t.state, nullptr);
}

void Edit::moveTrack (Track& t, TrackInsertPoint ip)
{
    if (&t.edit != this || t.isSystemTrack() || t.isRemoved())
        return;

    auto* um = getUndoManagerIfEditing();

    juce::ValueTree parentState = state;
    if (auto* parent = findTrackForID (ip.parentTrackID); parent != nullptr && parent->isFolderTrack())
    {
        // A folder can't go inside itself.
        if (parent == &t || parent->state.isAChildOf (t.state))
            return;
        parentState = parent->state;
    }

    auto* preceding = findTrackForID (ip.precedingTrackID);
    if (preceding == &t)
        return;

    const bool validPreceding = preceding != nullptr && preceding->state.getParent() == parentState;
    auto currentParent = t.state.getParent();

    // Within one parent, moveChild() takes the index the track has after the move, once its old
    // place has closed up. In A B C D, moving A behind C (0 and 2) gives target 2 and B C A D;
    // moving D behind A (3 and 0) gives target 1 and A D B C.
    if (currentParent == parentState)
    {
        const int current = parentState.indexOf (t.state);
        int target;
        if (validPreceding)
        {
            const int p = parentState.indexOf (preceding->state);
            target = current < p ? p : p + 1;
        }
        else
        {
            const int first = parentState == state ? lastSystemTrackIndex (state) + 1 : 0;
            target = current < first ? first - 1 : first;
        }

        if (target != current)
            parentState.moveChild (current, target, um);
        return;
    }

    // Between removal and re-adding, the strong pointer keeps the track object alive, as the list
    // may have held the last reference. Remembering it lets findDetachedTrack() hand back this
    // same object for the same state, so pointers to the track stay good across the move.
    Track::Ptr keep (&t);
    rememberDetached (t);
    currentParent.removeChild (t.state, um);

    int index;
    if (validPreceding)
        index = parentState.indexOf (preceding->state) + 1;
    else
        index = parentState == state ? lastSystemTrackIndex (state) + 1 : 0;

    parentState.addChild (t.state, index, um);
}

// Adds tracks up to n and never removes surplus ones. A refused insertion leaves the count as it
// was, so without the break the loop would not end at the track limit.
void Edit::ensureNumberOfAudioTracks (int n)
{
    while (getAudioTracks (*this).size() < n)
        if (insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*this), nullptr, true) == nullptr)
            break;
}

//==============================================================================
TimeDuration Edit::getLength() const
{
    double end = 0.0;
    for (auto* t : getAllTracks (*this))
        if (t->isAudioTrack())
            for (auto* c : static_cast<AudioTrack*> (t)->getClips())
                end = std::max (end, c->getPosition().getEnd().inSeconds());
    return TimeDuration::fromSeconds (end);
}

void Edit::setCountInMode (CountIn mode) { countInMode = (int) mode; }
Edit::CountIn Edit::getCountInMode() const { return (CountIn) countInMode.get(); }

int Edit::getNumCountInBeats() const
{
    // A bar is as many beats as the numerator of the first time signature, or 4 if there is none:
    // in 3/4, twoBar gives 6. A stored number that matches no mode ends in the default case and
    // gives no count-in.
    const int barBeats = tempoSequence->getTimeSig (0) != nullptr ? tempoSequence->getTimeSig (0)->getNumerator() : 4;
    switch (getCountInMode())
    {
        case CountIn::oneBar:
            return barBeats;
        case CountIn::twoBar:
            return 2 * barBeats;
        case CountIn::twoBeat:
            return 2;
        case CountIn::oneBeat:
            return 1;
        case CountIn::none:
        default:
            return 0;
    }
}

//==============================================================================
void Edit::flushState()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Bookkeeping, not an edit: a plug-in's state block can differ from the
    // one it was loaded with without anyone having touched it (a meter's
    // constants, a new instance's first block). A person's change in a
    // plug-in's own window marks the Edit as it happens.
    const bool wasChanged = changedSinceSaved;
    for (auto* clip : getAllClips (*this))
        clip->flushStateToValueTree();
    // Writes made during these calls reach stateChanged() straight away and set changedSinceSaved,
    // which is why the flag is put back only after both have finished. changeCount still moves and
    // change messages still go out.
    engine.flushEditState (*this);
    changedSinceSaved = wasChanged;
}

std::unique_ptr<juce::XmlElement> Edit::createXml() const
{
    // Notes still packed since the load are written as the elements they are.
    return createXmlOf (state);
}

// An empty string means that no XML could be made; writeToFile() takes it as a failure and leaves
// the target file alone.
juce::String Edit::toXmlString() const
{
    if (auto xml = createXml())
        return xml->toString();
    return {};
}

// For changes that don't pass through the state tree. Unlike stateChanged() it neither moves
// changeCount nor asks for an undo boundary.
void Edit::markAsChanged()
{
    changedSinceSaved = true;
    sendChangeMessage();
}

juce::File Edit::getTempDirectory (bool createIfNeeded) const
{
    // A slash would split the id into two folder levels, so an id text of 12/34 gives the folder
    // edit_12_34. Edits whose id text is empty share edit_unsaved.
    auto id = getProjectItemID().toString().replaceCharacter ('/', '_');
    if (id.isEmpty())
        id = "unsaved";

    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile (juce::File::createLegalFileName (engine.getApplicationName().isNotEmpty() ? engine.getApplicationName() : "daw"))
                   .getChildFile ("edit_" + id);
    if (createIfNeeded)
        dir.createDirectory();
    return dir;
}

void Edit::setTransportControl (std::shared_ptr<TransportControl> t) { transport = std::move (t); }

//==============================================================================
void Edit::addListener (Listener* l)
{
    if (l != nullptr && std::find (listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back (l);
}

void Edit::removeListener (Listener* l)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), l), listeners.end());
}

// Walks a copy but checks the live list before each call, so a listener removed on the way is not
// called through a stale pointer. One added on the way is first called next time.
template <typename Fn>
void Edit::callListeners (Fn&& fn)
{
    // A listener may remove itself or others while being called.
    const auto copy = listeners;
    for (auto* l : copy)
        if (std::find (listeners.begin(), listeners.end(), l) != listeners.end())
            fn (*l);
}

// A track is announced before its clips and sub-tracks, and notifyTrackRemoved() goes the other
// way round, contents first. So between those two calls a listener can rely on the track that
// holds a reported clip.
void Edit::notifyTrackAdded (Track& t)
{
    if (loadingOrClosing)
        return;

    callListeners ([&] (Listener& l) { l.trackAdded (t); });

    if (auto* owner = dynamic_cast<ClipOwner*> (&t))
        for (auto* c : owner->getClips())
            notifyClipAdded (*c);

    for (auto* sub : t.getAllSubTracks (false))
        notifyTrackAdded (*sub);
}

void Edit::notifyTrackRemoved (Track& t)
{
    if (loadingOrClosing)
        return;

    for (auto* sub : t.getAllSubTracks (false))
        notifyTrackRemoved (*sub);

    if (auto* owner = dynamic_cast<ClipOwner*> (&t))
        for (auto* c : owner->getClips())
            notifyClipRemoved (*c);

    callListeners ([&] (Listener& l) { l.trackRemoved (t); });
}

void Edit::notifyClipAdded (Clip& c)
{
    if (! loadingOrClosing)
        callListeners ([&] (Listener& l) { l.clipAdded (c); });
}

void Edit::notifyClipRemoved (Clip& c)
{
    if (! loadingOrClosing)
        callListeners ([&] (Listener& l) { l.clipRemoved (c); });
}

// The entry is used up by the lookup, so an object must be remembered again each time it is
// detached.
Track::Ptr Edit::findDetachedTrack (const juce::ValueTree& v) { return takeDetached (detachedTracks, v); }
Clip::Ptr Edit::findDetachedClip (const juce::ValueTree& v) { return takeDetached (detachedClips, v); }

// Only a weak reference is kept: this doesn't hold the object alive, it just lets it be found
// again while someone else does. A track already in the list isn't added twice.
void Edit::rememberDetached (Track& t)
{
    if (loadingOrClosing)
        return;
    purge (detachedTracks);
    for (auto& w : detachedTracks)
        if (w.get() == &t)
            return;
    detachedTracks.emplace_back (&t);
}

void Edit::rememberDetached (Clip& c)
{
    if (loadingOrClosing)
        return;
    purge (detachedClips);
    for (auto& w : detachedClips)
        if (w.get() == &c)
            return;
    detachedClips.emplace_back (&c);
}

//==============================================================================
void Edit::stateChanged()
{
    // Notes kept packed since the load becoming elements is no edit.
    if (loadingOrClosing || isExpandingPackedEvents())
        return;

    ++changeCount;
    changedSinceSaved = true;
    sendChangeMessage();

    // Everything changed in this turn of the message loop becomes one undo step.
    if (! transactionBoundaryPending)
    {
        transactionBoundaryPending = true;
        triggerAsyncUpdate();
    }
}

// While a step is held the boundary is skipped, not postponed: releaseUndoStep() starts the next
// transaction itself.
void Edit::handleAsyncUpdate()
{
    transactionBoundaryPending = false;
    if (undoStepHolds == 0)
        undoManager.beginNewTransaction();
}

// Lets changes spread over several turns of the message loop, such as a drag, form one undo step.
// Holds nest: with two holds and two releases, a transaction starts at the first hold and at the
// last release. Each hold needs its own release, or later changes keep joining the same step.
void Edit::holdUndoStep()
{
    if (undoStepHolds++ == 0)
        undoManager.beginNewTransaction();
}

bool Edit::releaseUndoStep()
{
    if (undoStepHolds == 0)
        return false;
    if (--undoStepHolds == 0)
        undoManager.beginNewTransaction();
    return true;
}

// JUCE reports changes anywhere below the listened-to tree, so this also hears tracks, clips and
// plug-ins. The test for the root keeps a property of the same name on another element counting as
// an edit.
void Edit::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& property)
{
    // The id counter moves whenever an id is handed out; that alone is no edit.
    if (v == state && property == IDs::nextID)
        return;
    stateChanged();
}

void Edit::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) { stateChanged(); }
void Edit::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) { stateChanged(); }
void Edit::valueTreeChildOrderChanged (juce::ValueTree&, int, int) { stateChanged(); }

//==============================================================================
juce::ValueTree createEmptyEdit (EngineContext& engine)
{
    juce::ValueTree v (IDs::EDIT);
    v.setProperty (IDs::projectID, ProjectItemID::createNewID().toString(), nullptr);
    v.setProperty (IDs::appVersion, engine.getApplicationName(), nullptr);

    // The first four children stand in the places ensureRequiredState() would give them, 0 to 3,
    // with the system tracks behind.
    v.appendChild (juce::ValueTree (IDs::TRANSPORT), nullptr);
    juce::ValueTree tempo (IDs::TEMPOSEQUENCE);
    TempoSequence::ensureDefaults (tempo);
    v.appendChild (tempo, nullptr);
    v.appendChild (juce::ValueTree (IDs::MASTERVOLUME), nullptr);
    v.appendChild (juce::ValueTree (IDs::INPUTDEVICES), nullptr);
    v.appendChild (juce::ValueTree (IDs::TEMPOTRACK, { { IDs::name, "Tempo" } }), nullptr);
    v.appendChild (juce::ValueTree (IDs::MASTERTRACK, { { IDs::name, "Master" } }), nullptr);
    // Ids and the master volume plug-in are filled in when an Edit is made from it.
    return v;
}

namespace
{
/** What the reader made of Edit XML, checked as an Edit's state. */
juce::ValueTree editStateFrom (juce::ValueTree v, const juce::String& reason, juce::String& error)
{
    if (! v.isValid())
    {
        error = "Edit XML could not be read: " + reason;
        return {};
    }

    if (! v.hasType (IDs::EDIT))
    {
        error = "Not an Edit: the root element is " + v.getType().toString();
        return {};
    }

    // Times no session can hold would overflow sample positions later on:
    // they are brought within the limits here, and the log says which.
    for (const auto& line : clampLoadedTimes (v))
        juce::Logger::writeToLog ("Edit load: " + line);
    return v;
}

/** As juce::String::containsNonWhitespaceChars, without making the text. */
bool containsNonWhitespaceChars (std::string_view utf8)
{
    bool onlyAscii = true;
    for (const auto c : utf8)
    {
        if ((unsigned char) c >= 0x80)
            onlyAscii = false;
        else if (! (c == ' ' || (c >= 9 && c <= 13)))
            return true;
    }
    // Spaces beyond ASCII: decided as JUCE decides them; bytes that are no
    // UTF-8 are the reader's to refuse.
    if (onlyAscii)
        return false;
    return ! isWellFormedUtf8 (utf8) || juce::String::fromUTF8 (utf8.data(), (int) utf8.size()).containsNonWhitespaceChars();
}
} // namespace

juce::ValueTree parseEditXml (const juce::String& xmlText, juce::String& error)
{
    error.clear();

    if (! xmlText.containsNonWhitespaceChars())
    {
        error = "Edit XML is empty";
        return {};
    }

    // The reader refuses a document type (Edit XML never has one, and one
    // could define entities that expand without bound), processing
    // instructions, and nesting, sizes and counts beyond its limits, before
    // they cost time or memory. The text is parsed as text (never from a
    // file), so nothing outside it is read.
    juce::String reason;
    // Note lists stay packed in the tree until they are needed. Turning them into elements later
    // changes the tree, and stateChanged() ignores that.
    auto v = readXmlAsValueTree (xmlText, reason, {}, NoteLists::keptPacked);
    return editStateFrom (std::move (v), reason, error);
}

// The counterpart of parseEditXml() for bytes already in UTF-8, which go to the reader without a
// juce::String of the whole text being made.
juce::ValueTree parseEditUtf8 (std::string_view utf8, juce::String& error)
{
    error.clear();

    if (! containsNonWhitespaceChars (utf8))
    {
        error = "Edit XML is empty";
        return {};
    }

    juce::String reason;
    auto v = readUtf8XmlAsValueTree (utf8, reason, {}, NoteLists::keptPacked);
    return editStateFrom (std::move (v), reason, error);
}

// Null on failure, with the reason in error. No file retriever is passed on, unlike in
// loadEditFromFile(), and EditFileOperations::save() needs one to know its target.
std::unique_ptr<Edit> createEditFromXml (EngineContext& engine, const juce::String& xmlText, juce::String& error, Edit::EditRole role)
{
    auto v = parseEditXml (xmlText, error);
    if (! v.isValid())
        return {};

    return std::make_unique<Edit> (Edit::Options { engine, v, ProjectItemID::fromProperty (v, IDs::projectID), role });
}

std::unique_ptr<Edit> createEditFromUtf8 (EngineContext& engine, std::string_view utf8, juce::String& error, Edit::EditRole role)
{
    auto v = parseEditUtf8 (utf8, error);
    if (! v.isValid())
        return {};

    return std::make_unique<Edit> (Edit::Options { engine, v, ProjectItemID::fromProperty (v, IDs::projectID), role });
}

std::unique_ptr<Edit> loadEditFromFile (EngineContext& engine, const juce::File& file, juce::String& error, Edit::EditRole role)
{
    error.clear();
    if (! file.existsAsFile())
    {
        error = "Edit file not found: " + file.getFullPathName();
        return {};
    }

    // What a save killed before its rename left beside the file goes now.
    removeStaleTemporaries (file);

    // Either step may fail, the reading or the parsing; both leave their reason in error, and the
    // path is put in front of it below. The retriever captures the file by value, so a later
    // save() goes back to the same place.
    const auto text = readTextFile (file, XmlReadLimits().maxTextBytes, error);
    auto v = text.has_value() ? parseEditXml (*text, error) : juce::ValueTree();
    if (! v.isValid())
    {
        error = file.getFullPathName() + ": " + error;
        return {};
    }

    return std::make_unique<Edit> (Edit::Options { engine, v, ProjectItemID::fromProperty (v, IDs::projectID), role, 30,
                                                   [file] { return file; } });
}

std::unique_ptr<Edit> loadEditFromFile (EngineContext& engine, const juce::File& file, Edit::EditRole role)
{
    juce::String error;
    return loadEditFromFile (engine, file, error, role);
}

//==============================================================================
bool EditFileOperations::writeToFile (const juce::File& file, bool)
{
    if (file == juce::File())
        return false;

    // Clips and plug-ins may hold state outside the tree, so it has to be flushed before the text
    // is made, or the file would get older values.
    edit.flushState();
    const auto text = edit.toXmlString();
    if (text.isEmpty())
        return false;

    // Written beside the target, flushed and swapped in, so a failure or a
    // power cut leaves the old file whole.
    return replaceFileAtomically (file, [&text] (juce::OutputStream& out) { return out.writeText (text, false, false, "\r\n"); });
}

bool EditFileOperations::save (bool, bool forceSave, bool)
{
    if (! edit.editFileRetriever)
        return false;

    const auto file = edit.editFileRetriever();
    if (file == juce::File())
        return false;

    // An unchanged Edit counts as saved without writing, unless its file has disappeared or the
    // caller forces it.
    if (! forceSave && ! edit.hasChangedSinceSaved() && file.existsAsFile())
        return true;

    if (! writeToFile (file, false))
        return false;

    // Reached only after a successful write, so an Edit whose save failed still counts as changed
    // and the next save tries again.
    edit.resetChangedStatus();
    return true;
}

//==============================================================================
juce::Array<Track*> getAllTracks (const Edit& edit)
{
    juce::Array<Track*> result;
    visitTracks (edit.getTrackList().getObjects(), [&] (Track& t) { result.add (&t); });
    return result;
}

juce::Array<Track*> getTopLevelTracks (const Edit& edit)
{
    juce::Array<Track*> result;
    for (auto* t : edit.getTrackList().getObjects())
        result.add (t);
    return result;
}

juce::Array<AudioTrack*> getAudioTracks (const Edit& edit)
{
    juce::Array<AudioTrack*> result;
    visitTracks (edit.getTrackList().getObjects(), [&] (Track& t) {
        if (auto* a = dynamic_cast<AudioTrack*> (&t))
            result.add (a);
    });
    return result;
}

juce::Array<FolderTrack*> getFolderTracks (const Edit& edit)
{
    juce::Array<FolderTrack*> result;
    visitTracks (edit.getTrackList().getObjects(), [&] (Track& t) {
        if (auto* f = dynamic_cast<FolderTrack*> (&t))
            result.add (f);
    });
    return result;
}

// Covers whatever track can own clips, marker clips included, and not just audio tracks. The
// pointers are borrowed: hold a Clip::Ptr to keep a clip beyond its removal.
juce::Array<Clip*> getAllClips (const Edit& edit)
{
    juce::Array<Clip*> result;
    visitTracks (edit.getTrackList().getObjects(), [&] (Track& t) {
        if (auto* owner = dynamic_cast<ClipOwner*> (&t))
            for (auto* c : owner->getClips())
                result.add (c);
    });
    return result;
}

Track* findTrackForID (const Edit& edit, EditItemID id) { return edit.findTrackForID (id); }

Clip* findClipForID (const Edit& edit, EditItemID id)
{
    if (! id.isValid())
        return nullptr;

    Clip* found = nullptr;
    visitTracks (edit.getTrackList().getObjects(), [&] (Track& t) {
        // visitTracks() has no way to stop, so once the clip is found the remaining tracks are
        // passed over here.
        if (found != nullptr)
            return;
        if (auto* owner = dynamic_cast<ClipOwner*> (&t))
            for (auto* c : owner->getClips())
                if (c->itemID == id)
                {
                    found = c;
                    return;
                }
    });
    return found;
}

// Works on the tree instead of the objects, so it also finds elements without a Track or Clip
// object, such as plug-ins. The search starts at the root and returns the first element in
// document order whose id property matches, whatever its type.
juce::ValueTree findStateForID (const Edit& edit, EditItemID id)
{
    if (! id.isValid())
        return {};

    std::function<juce::ValueTree (const juce::ValueTree&)> search = [&] (const juce::ValueTree& v) -> juce::ValueTree {
        if (v.hasProperty (IDs::id) && EditItemID::fromID (v) == id)
            return v;
        for (const auto& child : v)
            if (auto r = search (child); r.isValid())
                return r;
        return {};
    };
    return search (edit.state);
}

ClipPosition createClipPosition (const TempoSequence&, TimeRange range, TimeDuration offset)
{
    return { range, offset };
}

} // namespace daw
