/*
 * Turns the engine's timeline text into the mixer's track list and strips, and carries edits,
 * routing and metering between the views and the engine. A new text is parsed, the strips are
 * brought up to date, and the list is published with the values they hold; cleanup and any meter
 * restart follow in a posted step. Edits mostly arrive with a list index, which is resolved to the
 * strip that carries them out. Meters are polled from a timer's thread that works on a state
 * cached in the meter store, so that state is refreshed when the list, the play flag or the engine
 * changes.
 */
#include "MixerViewModel.h"

#include "../Layout/Mixer/ChannelStripLayout.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "../Models/TimelineParser.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <thread>

namespace korimbale
{

namespace
{
const TypeLog log ("MixerViewModel: ");

// Writes the ids in list order, such as "[3, 7]", taking either the engine's ids or the UI's. Two
// such texts are equal only when both the ids and their order match, which is how a reorder is
// detected.
std::string engineIds (const std::vector<Track>& list, bool engine)
{
    std::string text;
    for (const auto& t : list)
        text += (text.empty() ? "" : ", ") + std::to_string (engine ? t.engineTrackId : t.id);
    return "[" + text + "]";
}

// Drops the alpha byte: 0xFFE74C3C becomes "#E74C3C".
std::string hexColour (std::uint32_t argb)
{
    // Room for exactly the "#", six digits and the terminator.
    char text[8];
    std::snprintf (text, sizeof (text), "#%02X%02X%02X", (unsigned) ((argb >> 16) & 0xff), (unsigned) ((argb >> 8) & 0xff), (unsigned) (argb & 0xff));
    return text;
}

/** A thread that calls its tick, sleeps the period, and calls it again
    until it is destroyed; destruction waits for a running tick. */
class IntervalThread
{
public:
    IntervalThread (double periodSeconds, std::function<void()> tick)
    {
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (periodSeconds));
        // Started in the body, when the mutex, the condition and the flag that the thread uses
        // already exist.
        thread = std::thread ([this, period, tick = std::move (tick)] {
            // The first deadline is the present moment, so the first tick comes at once and not
            // after a period.
            auto next = std::chrono::steady_clock::now();
            for (;;)
            {
                {
                    std::unique_lock lock (mutex);
                    // Waits on the flag as well as the deadline, so destruction does not have to
                    // sit out the rest of a period.
                    if (wake.wait_until (lock, next, [this] { return stopping; }))
                        return;
                }
                // Runs without the lock, so the destructor can set the flag while a tick is under
                // way.
                tick();
                // Counting from the last deadline keeps short ticks from drifting. A tick that
                // overran moves the deadline to now, so missed ticks are dropped and not made up
                // in a burst: with a 50 ms period, a 120 ms tick is followed by one immediate
                // tick, then the next 50 ms later.
                next += period;
                if (const auto now = std::chrono::steady_clock::now(); next < now)
                    next = now;
            }
        });
    }

    // Must not run on the timer's own thread, since a thread cannot join itself.
    ~IntervalThread()
    {
        {
            std::lock_guard lock (mutex);
            stopping = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};
} // namespace

// The master's fixed record. Its id of -1 is the value setTrackColorValue takes for the master,
// and stripAt takes the same number as an index.
Track MixerViewModel::masterRecord()
{
    return Track (-1, "Master", TrackType::master, defaultFaderPosition, 0.0f, 0.5f, 0.5f, false, false, false, std::string ("#E74C3C"), 2, -1);
}

MixerViewModel::MeterTimerFactory MixerViewModel::threadTimer()
{
    // The handle hides the type but keeps the right deleter, so resetting it stops and joins the
    // thread.
    return [] (double period, std::function<void()> tick) -> std::shared_ptr<void> { return std::make_shared<IntervalThread> (period, std::move (tick)); };
}

MixerViewModel::MixerViewModel (ZorviEngineManager* manager) : MixerViewModel (manager, Services {}) {}

MixerViewModel::MixerViewModel (ZorviEngineManager* manager, Services s) : engineManager (manager),
                                                                           services (std::move (s)),
                                                                           trackStrips (stripContext())
{
    deviceCancellables += services.notifications.addObserver (notifications::audioDeviceChanged, [this] (const Notification&) { invalidateIODeviceCache(); });
    // However the list is set, there is a strip for each of its tracks.
    listMirror = tracks.onChange ([this] (const std::vector<Track>& list) {
        // updateTracksFromTimeline updates the strips itself before it publishes the list; without
        // this test they would be updated a second time.
        if (! rebuilding)
            trackStrips.update (list);
    });
    // The master record shows what the master strip holds.
    masterMirror = trackStrips.master()->state.onChange ([this] (const StripState& s) {
        if (! masterTrack->has_value())
            return;
        const auto& m = *masterTrack.get();
        // Strip changes that touch neither volume nor colour, such as a mute, stop here, so the
        // master record is not announced for them.
        if (m.volume == s.volume && m.color == std::optional<std::string> (s.colour))
            return;
        masterTrack.modify ([&s] (std::optional<Track>& record) {
            record->volume = s.volume;
            record->color = s.colour;
        });
    });
    // Comes last because subscribing can deliver the current timeline at once, and handling that
    // relies on the mirrors set up above.
    setupBindings();
}

MixerViewModel::~MixerViewModel()
{
    // The timer's thread reads this object: it ends before anything else goes.
    meterTimer.reset();
    *alive = false;
}

// The strips reach back through these functions and pointers, which refer to this object and its
// members and so are valid only while it lives.
TrackStrip::Context MixerViewModel::stripContext()
{
    TrackStrip::Context c;
    c.engine = [this] { return engine(); };
    c.routing = &trackRouting;
    c.analytics = &services.analytics;
    // A track that is not in the list has the position -1.
    c.positionOf = [this] (std::int64_t engineTrackId) { return stripIndexForEngineTrackId (engineTrackId).value_or (-1); };
    // The edit view model's colours by track, made again once its tracks
    // change: every strip asks as it reads its values, and a search of the
    // whole list for each of thousands of strips held the window's set-up.
    struct DisplayColours
    {
        const EditViewModel* of = nullptr;
        std::uint64_t version = 0;
        std::unordered_map<std::int64_t, std::optional<std::string>> byTrack;
    };
    // The table is held by a shared pointer so that copies of the function use the same one and
    // the lambda can refill it without being mutable.
    c.displayColour = [this, colours = std::make_shared<DisplayColours>()] (std::int64_t engineTrackId) -> std::optional<std::string> {
        // A track that stores no colour shows the one its lane and header show.
        auto* edit = editViewModel.get();
        if (edit == nullptr)
            return std::nullopt;
        const auto& tracks = edit->tracks.get();
        // Both tests are needed: another edit view model could happen to have the same version
        // number as the one the table was made from.
        if (colours->of != edit || colours->version != edit->tracks.version())
        {
            colours->byTrack.clear();
            // emplace keeps the first entry, so if an engine id appeared twice the earlier track's
            // colour would count.
            for (const auto& t : tracks)
                colours->byTrack.emplace (t.engineTrackId, t.color);
            colours->of = edit;
            colours->version = edit->tracks.version();
        }
        const auto found = colours->byTrack.find (engineTrackId);
        // An unknown track and a known track without a colour give the same answer: none.
        return found != colours->byTrack.end() ? found->second : std::nullopt;
    };
    c.timelineChanged = [this] {
        if (engineManager != nullptr)
            engineManager->refreshTimeline();
    };
    return c;
}

std::shared_ptr<ZorviEngineBindings> MixerViewModel::engine() const
{
    // Asked of the manager at each use and not stored here, so callers have to test for null each
    // time.
    return engineManager != nullptr ? engineManager->getEngineInstance() : nullptr;
}

float MixerViewModel::masterDbForFaderValue (float value) noexcept { return levelDbForFaderPosition (value); }

float MixerViewModel::faderValueForMasterDb (float db) noexcept { return faderPositionForLevelDb (db); }

//==============================================================================
void MixerViewModel::setEngineManager (ZorviEngineManager& manager)
{
    engineManager = &manager;
    // Drops the subscriptions to the earlier manager first; otherwise the timelines of both would
    // feed the same list.
    cancellables.clear();
    setupBindings();
}

void MixerViewModel::setupBindings()
{
    if (engineManager == nullptr)
        return;
    cancellables += engineManager->timeline.subscribe ([this] (const std::string& text) { updateTracksFromTimeline (text); });
    cancellables += engineManager->isInitialized.subscribe ([this] (bool ready) {
        if (ready)
        {
            // The strips may have been made while no engine was ready to answer, so their values
            // are read now.
            trackStrips.readBackAll();
            // Covers a list that arrived before the engine was ready. A list that arrives later
            // starts the meters from updateTracksFromTimeline, because its length changes.
            if (! tracks->empty())
                startMeterUpdates();
            loadIODeviceCache();
        }
        else
        {
            // The timer goes first, then the answers of an engine that is no longer ready.
            // dropDocuments leaves the shown inputs and outputs in place; only invalidate drops
            // those too.
            stopMeterUpdates();
            trackRouting.dropDocuments();
            cachedPluginBypassStates.clear();
        }
    });
}

void MixerViewModel::setEditViewModel (EditViewModel& edit)
{
    editViewModel = edit.weakReference();
    // Without this, an earlier edit view model would go on setting the play flag.
    editCancellables.clear();
    // The poller sees the play flag only through the meter cache, so setting the member alone
    // would not reach it.
    editCancellables += edit.isPlaying.subscribe ([this] (bool playing) {
        isPlaying = playing;
        refreshMeterCache();
    });
    // The display colours of tracks that store none are the edit view model's.
    editCancellables += edit.tracks.onChange ([this] (const std::vector<Track>&) {
        for (const auto& strip : trackStrips.inOrder())
            strip->refreshShownColour();
    });
    editCancellables += edit.liveInputRouted.connect ([this] (std::int64_t) { trackStrips.inputRouted(); });
}

void MixerViewModel::setIsUserScrollingEditor (bool scrolling)
{
    isUserScrollingEditor = scrolling;
    // The store's copy of the flag is the one that reaches pollMeters.
    meterStore.setUserScrolling (scrolling);
}

//==============================================================================
std::shared_ptr<TrackStrip> MixerViewModel::strip (std::int64_t engineTrackId) const { return trackStrips.find (engineTrackId); }

// The index -1 and the position of a master record in the list both give the master strip. Other
// indices outside the list give null: with five tracks, 4 is the last usable index and 5 gives
// null.
std::shared_ptr<TrackStrip> MixerViewModel::stripAt (std::int64_t index) const
{
    if (index == -1)
        return trackStrips.master();
    if (index < 0 || index >= (std::int64_t) tracks->size())
        return nullptr;
    const auto& t = tracks.get()[(std::size_t) index];
    return t.type == TrackType::master ? trackStrips.master() : trackStrips.find (t.engineTrackId);
}

// A track that has no strip is passed on as it stands, so the result has the length and order of
// the track list.
std::vector<Track> MixerViewModel::tracksWithStripState() const
{
    std::vector<Track> list;
    list.reserve (tracks->size());
    for (const auto& t : tracks.get())
        if (const auto s = t.type == TrackType::master ? trackStrips.master() : trackStrips.find (t.engineTrackId))
            list.push_back (withStripState (t, s->get()));
        else
            list.push_back (t);
    return list;
}

// The lead is kept apart from its followers, and the master neither leads others nor follows. With
// strips 1, 2 and 4 selected, moving 2 takes 1 and 4 along, while moving 3 moves 3 alone. An
// unknown track gives an empty group.
StripGroup MixerViewModel::faderGroup (std::int64_t engineTrackId) const
{
    auto lead = strip (engineTrackId);
    if (lead == nullptr)
        return {};
    const auto index = stripIndexForEngineTrackId (engineTrackId);
    std::vector<std::shared_ptr<TrackStrip>> followers;
    // The selected strips move together, when the one moved is among them.
    if (! lead->isMaster() && index && selectedTrackIndices.size() > 1 && selectedTrackIndices.count (*index) > 0)
        for (const auto other : selectedTrackIndices)
            if (other != *index)
                if (auto s = stripAt (other); s != nullptr && ! s->isMaster())
                    followers.push_back (std::move (s));
    return StripGroup (std::move (lead), std::move (followers));
}

void MixerViewModel::selectStrip (std::int64_t index, bool extend)
{
    // The selection belongs to the edit view model and is changed through its cursor; handing back
    // the cursor's own time leaves the time where it is. Without an edit view model, or for a
    // master record, nothing happens.
    auto* edit = editViewModel.get();
    if (edit == nullptr || index < 0 || index >= (std::int64_t) tracks->size() || tracks.get()[(std::size_t) index].type == TrackType::master)
        return;
    // This is the UI's track id, not the engine's.
    const auto trackId = std::to_string (tracks.get()[(std::size_t) index].id);
    const auto& selected = edit->selectedTrackIndices.get();
    // Shift adds or removes the strip; a click on the only selected strip
    // deselects it; any other click selects the strip alone.
    if (extend)
        edit->setCursor (edit->cursorTime.get(), trackId, index, true);
    else if (selected.count (index) > 0 && selected.size() == 1)
        edit->setCursor (edit->cursorTime.get(), std::nullopt, std::nullopt, false);
    else
        edit->setCursor (edit->cursorTime.get(), trackId, index, false);
}

//==============================================================================
void MixerViewModel::updateTracksFromTimeline (const std::string& text)
{
    if (text.empty())
        return;
    // A text that is no JSON describes no session: the strips stay as the last good one had them.
    const auto document = DecodedTimeline::of (text);
    // A bare JSON value such as 42 is refused as well; only an object or an array can hold a
    // session.
    if (document == nullptr || ! (document->document().is_object() || document->document().is_array()))
    {
        log ("The timeline is not JSON: the strips are kept");
        return;
    }
    isLoading = true;
    log ("Updating tracks from timeline data");
    auto parsed = TimelineParser::tracksOf (*document);

    const auto& old = tracks.get();
    // Compared before the list is replaced below. The order flag is set only at equal length, and
    // also when one track was swapped for another: [3, 7] to [7, 3] and [3, 7] to [3, 9] both set
    // it, while [3, 7] to [3] sets the length flag.
    const bool lengthChanged = old.size() != parsed.size();
    const bool orderChanged = ! lengthChanged && engineIds (old, true) != engineIds (parsed, true);
    if (orderChanged)
    {
        log ("Track order changed - old UI IDs: " + utf8 (engineIds (old, false)) + ", new UI IDs: " + utf8 (engineIds (parsed, false)));
        log ("Track order changed - old engine IDs: " + utf8 (engineIds (old, true)) + ", new engine IDs: " + utf8 (engineIds (parsed, true)));
        // Metering pauses until the posted step starts it again. After a change of length the old
        // timer runs on until startMeterUpdates replaces it there.
        stopMeterUpdates();
    }
    // Every strip is read back from the engine; the list carries what they now show.
    trackStrips.update (parsed);
    for (auto& t : parsed)
        if (const auto s = t.type == TrackType::master ? trackStrips.master() : trackStrips.find (t.engineTrackId))
            t = withStripState (std::move (t), s->get());
    {
        // Tells the list's own observer that the strips are already up to date; the flag falls
        // back when the scope ends, even through an exception.
        const juce::ScopedValueSetter<bool> strips (rebuilding, true);
        // Copied and not moved, because the posted step still needs the parsed list.
        tracks = parsed;
    }
    // From here on the poller works with the new tracks.
    refreshMeterCache();

    // Bound weakly, since this object may be gone by the time the step runs.
    services.scheduler.post (weakSelf.bind ([parsed = std::move (parsed), orderChanged, lengthChanged] (MixerViewModel& self) {
        std::set<std::string> valid;
        // The caches pruned here are keyed by the engine id as text, not by index, so entries of
        // tracks that merely moved survive.
        for (const auto& t : parsed)
            valid.insert (std::to_string (t.engineTrackId));
        self.meterStore.filterToAllowedTrackIds (valid);
        // The master's entry has a word for its key and would not be found among the track ids, so
        // it is exempted by name.
        std::erase_if (self.cachedArmedState, [&valid] (const auto& e) { return e.first != "master" && valid.count (e.first) == 0; });
        self.trackRouting.pruneShown (valid);
        // An update that keeps the same tracks in the same order leaves the running meters alone
        // and skips the routing work.
        if (orderChanged || lengthChanged)
        {
            log ("Restarting meter callbacks after track change");
            juce::String list;
            for (std::size_t i = 0; i < self.tracks->size(); ++i)
                list << "[" << (int) i << "] " << utf8 (self.tracks.get()[i].name) << " (engine " << self.tracks.get()[i].engineTrackId << ") ";
            log ("Current tracks after change: " + list.trimEnd());
            self.startMeterUpdates();
            self.syncTrackIOWithEngine();
            self.loadIODeviceCache();
        }
        // Views see the loading flag until the cleanup is done, not just until the list is
        // published.
        self.isLoading = false;
        log ("Updated with " + juce::String ((int) self.tracks->size()) + " tracks");
    }));
}

// Reads back whole strips and not only volumes, so this and the mute and solo call below do the
// same work.
void MixerViewModel::syncTrackVolumesWithEngine() { trackStrips.readBackAll(); }

void MixerViewModel::syncTrackMuteSoloStateWithEngine() { trackStrips.readBackAll(); }

void MixerViewModel::syncTrackIOWithEngine()
{
    if (engine() == nullptr)
        return;
    log ("Synced I/O routing from engine for " + juce::String ((int) tracks->size()) + " tracks");
    // The repair runs half a second later and reads the list as it is then, not as it was when the
    // call was made.
    services.scheduler.postAfter (0.5, weakSelf.bind ([] (MixerViewModel& self) {
        // A copy, so the reference to each track stays valid even if a call below leads to a new
        // list being published.
        const auto list = self.tracks.get();
        for (std::size_t i = 0; i < list.size(); ++i)
        {
            const auto& t = list[i];
            // A MIDI track that a session left without an input listens to every MIDI input again.
            if (t.type != TrackType::midi || ! self.getInputForTrack ((std::int64_t) i, false).empty())
                continue;
            // The input is set only if it is really offered; otherwise the track stays without
            // one.
            const auto offered = self.getAvailableInputsForTrack ((std::int64_t) i, false);
            if (std::find (offered.begin(), offered.end(), "All MIDI Ins") != offered.end())
            {
                log ("Restoring 'All MIDI Ins' for MIDI track " + juce::String (t.engineTrackId));
                self.setInputForTrack ((std::int64_t) i, false, "All MIDI Ins");
            }
        }
        log ("Synced I/O routing from engine for " + juce::String ((int) list.size()) + " tracks (after delay)");
    }));
}

//==============================================================================
void MixerViewModel::updateTrackVolume (std::int64_t index, float volume)
{
    auto s = stripAt (index);
    if (s == nullptr)
    {
        log ("Track index " + juce::String (index) + " out of bounds");
        return;
    }
    // During a gesture led by this strip, the value goes to the group so that the followers move
    // along. Any other strip, or a change outside a gesture, is set alone.
    if (activeGroup && activeGroup->leader() == s.get())
        activeGroup->setVolume (StripLevel::position (volume));
    else
        s->setVolume (StripLevel::position (volume));
}

void MixerViewModel::beginVolumeGesture (std::int64_t index)
{
    if (auto s = stripAt (index))
    {
        // A group without followers lets updateTrackVolume and endVolumeGesture treat a single
        // strip just like linked ones.
        activeGroup = StripGroup (s, {});
        activeGroup->beginVolumeGesture();
    }
}

// The links count only if the moved strip is one of them: index 2 with links {1, 2, 4} takes 1 and
// 4 along, while index 2 with links {1, 4} moves alone. The master is left out on either side.
void MixerViewModel::beginVolumeGesture (std::int64_t index, const std::set<std::int64_t>& linked)
{
    auto s = stripAt (index);
    if (s == nullptr)
        return;
    std::vector<std::shared_ptr<TrackStrip>> followers;
    if (! s->isMaster() && linked.size() > 1 && linked.count (index) > 0)
        for (const auto other : linked)
            if (other != index)
                if (auto f = stripAt (other); f != nullptr && ! f->isMaster() && other >= 0)
                    followers.push_back (std::move (f));
    activeGroup = StripGroup (s, std::move (followers));
    activeGroup->beginVolumeGesture();
}

void MixerViewModel::endVolumeGesture (std::int64_t index)
{
    auto s = stripAt (index);
    // An end for a strip that does not lead the current gesture is ignored, so it cannot cut short
    // another strip's move.
    if (! activeGroup || s == nullptr || activeGroup->leader() != s.get())
        return;
    // Taken out of the member before it is ended, so whatever the ending sets off already finds no
    // active group.
    auto group = std::exchange (activeGroup, std::nullopt);
    group->endVolumeGesture();
}

void MixerViewModel::updateTrackPan (std::int64_t index, float pan)
{
    // stripAt would take -1 as the master, which is not panned here.
    if (index < 0)
        return;
    if (auto s = stripAt (index); s != nullptr && ! s->isMaster())
        s->setPan (pan);
}

void MixerViewModel::beginPanGesture (std::int64_t index)
{
    if (auto s = index >= 0 ? stripAt (index) : nullptr)
        s->beginPanGesture();
}

void MixerViewModel::endPanGesture (std::int64_t index)
{
    if (auto s = index >= 0 ? stripAt (index) : nullptr)
        s->endPanGesture();
}

// Takes the UI's track id, neither a list index nor an engine id; the track found supplies the
// engine id that leads to its strip.
void MixerViewModel::setTrackColorValue (std::int64_t id, std::uint32_t argb)
{
    if (id == -1)
    {
        if (engine() != nullptr)
            trackStrips.master()->setColour (argb);
        else if (masterTrack->has_value())
        {
            // Without an engine the master strip keeps the colour itself.
            auto next = trackStrips.master()->get();
            next.colour = hexColour (argb);
            // Setting the state also brings the master record up to date, through the mirror made
            // in the constructor.
            trackStrips.master()->state.set (std::move (next));
        }
        return;
    }
    const auto it = std::find_if (tracks->begin(), tracks->end(), [id] (const Track& t) { return t.id == id; });
    if (it == tracks->end())
    {
        log ("Track not found with id: " + juce::String (id));
        return;
    }
    if (auto s = strip (it->engineTrackId))
        s->setColour (argb);
}

void MixerViewModel::setTrackName (std::int64_t index, const std::string& name)
{
    if (index < 0)
        return;
    if (auto s = stripAt (index); s != nullptr && ! s->isMaster())
        s->rename (name);
}

// Gives the first position with this engine id. A reorder moves the strips, so the index holds
// only until the next list is published.
std::optional<std::int64_t> MixerViewModel::stripIndexForEngineTrackId (std::int64_t engineTrackId) const
{
    const auto& list = tracks.get();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].engineTrackId == engineTrackId)
            return (std::int64_t) i;
    return std::nullopt;
}

// Gives false when there is no strip at the index, otherwise the strip's own answer. The sign test
// keeps -1 from reaching the master strip; a master record in the list still reaches it by its
// position.
bool MixerViewModel::setTrackMute (std::int64_t index, bool muted, const std::string& method)
{
    auto s = index >= 0 ? stripAt (index) : nullptr;
    return s != nullptr && s->setMute (muted, method);
}

bool MixerViewModel::setTrackSolo (std::int64_t index, bool soloed, const std::string& method)
{
    auto s = index >= 0 ? stripAt (index) : nullptr;
    return s != nullptr && s->setSolo (soloed, method);
}

void MixerViewModel::toggleTrackMute (std::int64_t index, const std::string& method)
{
    if (auto s = index >= 0 ? stripAt (index) : nullptr)
        s->toggleMute (method);
}

void MixerViewModel::toggleTrackSolo (std::int64_t index, const std::string& method)
{
    if (auto s = index >= 0 ? stripAt (index) : nullptr)
        s->toggleSolo (method);
}

// Addressed by engine id, unlike mute and solo, which take a list index.
void MixerViewModel::toggleTrackArm (std::int64_t engineTrackId, const std::string& method)
{
    if (engine() == nullptr)
        return;
    auto s = strip (engineTrackId);
    if (s == nullptr || engineTrackId == TrackStrip::masterId)
    {
        log ("Track not found with engine ID: " + juce::String (engineTrackId));
        return;
    }
    if (s->isMaster())
        return;
    s->toggleArm (method);
    // Stores what the strip holds after the toggle and not the value aimed for, so a toggle that
    // did not take effect is not remembered as if it had.
    cachedArmedState[s->engineKey()] = s->get().armed;
}

// The answer comes later, from the scheduler. An answer of false can mean that the track is not
// armed, but also that the engine or this object is gone.
void MixerViewModel::getArmedStateForTrackAsync (std::int64_t engineTrackId, std::function<void (bool)> completion)
{
    auto gone = [completion] {
        if (completion)
            completion (false);
    };
    // A plain weak reference, so the lambda itself sees whether this object is gone and can still
    // give the caller an answer.
    const auto weak = weakSelf.ref();
    services.scheduler.post ([weak, engineTrackId, completion, gone] {
        auto* self = weak.get();
        auto e = self != nullptr ? self->engine() : nullptr;
        if (e == nullptr)
            return gone();
        const auto key = std::to_string (engineTrackId);
        // The engine is asked every time: a cached answer would hide what it now holds.
        const bool armed = e->isArmed (key);
        self->cachedArmedState[key] = armed;
        // The strip is read back only when it disagrees with the engine, which spares a full read
        // in the usual case.
        if (auto s = self->strip (engineTrackId); s != nullptr && s->get().armed != armed)
            s->readBack();
        log ("Loaded armed state for track " + utf8 (key) + ": " + (armed ? "true" : "false"));
        if (completion)
            completion (armed);
    });
}

//==============================================================================
std::optional<std::pair<std::string, TrackType>> MixerViewModel::routingStrip (std::int64_t trackIndex, bool isMasterTrack, const char* member) const
{
    // Without an engine there is no target, and the callers then give an empty answer or do
    // nothing.
    if (engine() == nullptr)
        return std::nullopt;
    // The master flag wins: the index is not looked at, and the key is a word instead of a number.
    if (isMasterTrack)
        return std::pair { std::string ("master"), TrackType::master };
    if (trackIndex < 0 || trackIndex >= (std::int64_t) tracks->size())
    {
        log ("Invalid trackIndex " + juce::String (trackIndex) + " for " + member + " (tracks.count: " + juce::String ((int) tracks->size()) + ")");
        return std::nullopt;
    }
    const auto& t = tracks.get()[(std::size_t) trackIndex];
    return std::pair { std::to_string (t.engineTrackId), t.type };
}

// The master comes first, then the tracks by engine id in list order; these are the same keys
// routingStrip gives out.
std::vector<std::string> MixerViewModel::routingKeys() const
{
    std::vector<std::string> keys { "master" };
    for (const auto& t : tracks.get())
        keys.push_back (std::to_string (t.engineTrackId));
    return keys;
}

std::string MixerViewModel::getInputForTrack (std::int64_t i, bool m)
{
    const auto target = routingStrip (i, m, "getInputForTrack");
    if (! target)
        return {};
    // May be a remembered text: with the cache in use, a key that already has a value is answered
    // from it.
    auto shown = trackRouting.shownInput (target->first);
    // The strip shows what was read: every view of the track the same text.
    if (auto s = m ? trackStrips.master() : stripAt (i))
        s->noteRouting (shown, std::nullopt);
    return shown;
}

std::string MixerViewModel::getOutputForTrack (std::int64_t i, bool m)
{
    const auto target = routingStrip (i, m, "getOutputForTrack");
    if (! target)
        return {};
    auto shown = trackRouting.shownOutput (target->first);
    // Only the output was read, so the input is passed as none.
    if (auto s = m ? trackStrips.master() : stripAt (i))
        s->noteRouting (std::nullopt, shown);
    return shown;
}

std::vector<std::string> MixerViewModel::getAvailableInputsForTrack (std::int64_t i, bool m)
{
    // A failed lookup gives a list without even the "None" that inputNames starts with, so an
    // empty list means there was no engine or no such track.
    const auto strip = routingStrip (i, m, "getAvailableInputsForTrack");
    return strip ? trackRouting.inputNames (strip->second) : std::vector<std::string>();
}

std::vector<IOOption> MixerViewModel::getAvailableInputOptionsForTrack (std::int64_t i, bool m)
{
    const auto strip = routingStrip (i, m, "getAvailableInputOptionsForTrack");
    return strip ? trackRouting.inputOptions (strip->second) : std::vector<IOOption>();
}

std::vector<std::string> MixerViewModel::getAvailableOutputsForTrack (std::int64_t i, bool m)
{
    const auto strip = routingStrip (i, m, "getAvailableOutputsForTrack");
    return strip ? trackRouting.outputs (strip->first, strip->second) : std::vector<std::string>();
}

std::vector<std::string> MixerViewModel::getBusList() { return trackRouting.busList(); }

// The master's input goes straight to the routing under its key, as does that of a track without a
// strip.
void MixerViewModel::setInputForTrack (std::int64_t i, bool m, const std::string& input)
{
    const auto target = routingStrip (i, m, "setInputForTrack");
    if (! target)
        return;
    // Through the track's strip, which shows what the engine then holds.
    if (auto s = m ? trackStrips.master() : stripAt (i); s != nullptr && ! s->isMaster())
        s->setInput (input);
    else
        trackRouting.setInput (target->first, input);
}

void MixerViewModel::setOutputForTrack (std::int64_t i, bool m, const std::string& output)
{
    const auto target = routingStrip (i, m, "setOutputForTrack");
    if (! target)
        return;
    // Here the master goes through its strip too, unlike for the input; the direct way is left for
    // a track that has no strip.
    if (auto s = m ? trackStrips.master() : stripAt (i))
        s->setOutput (output);
    else
        trackRouting.setOutput (target->first, output);
}

// Everything remembered is dropped first. If the engine is not ready, nothing is loaded now, and
// the subscription in setupBindings does it once it is.
void MixerViewModel::invalidateIODeviceCache()
{
    trackRouting.invalidate();
    cachedPluginBypassStates.clear();
    if (engineManager != nullptr && engineManager->isInitialized.get())
        loadIODeviceCache();
}

void MixerViewModel::loadIODeviceCache()
{
    if (engine() == nullptr)
        return;
    // Asks for all strips in one go, so that later menus and bypass queries can be answered from
    // memory.
    trackRouting.loadDocuments (routingKeys());
    loadPluginBypassStatesCache();
    log ("Loaded IO device cache - inputs: " + juce::String (trackRouting.cachedAvailableInputsRaw ? "cached" : "none") + ", outputs: "
         + juce::String ((int) trackRouting.cachedAvailableOutputsRaw.size()) + " tracks, busses: "
         + juce::String (trackRouting.cachedBusList ? (int) trackRouting.cachedBusList->size() : 0)
         + ", plugin bypass states: " + juce::String ((int) cachedPluginBypassStates.size()));
}

void MixerViewModel::loadPluginBypassStatesCache()
{
    auto e = engine();
    if (e == nullptr)
        return;
    // Emptied first, so states of plugins that have since been removed do not linger.
    cachedPluginBypassStates.clear();
    for (const auto& key : routingKeys())
    {
        const auto answer = key == "master" ? e->pluginsForMaster() : e->pluginsForTrack (key);
        const auto doc = answer ? json::parse (*answer) : std::nullopt;
        // A strip whose answer is missing or is no JSON array is skipped, and the others are still
        // loaded. In the same way, a plugin entry without a text id is passed over.
        if (! doc || ! doc->is_array())
            continue;
        for (const auto& plugin : *doc)
            if (plugin.is_object())
                if (const auto id = plugin.find ("id"); id != plugin.end() && id->is_string())
                    cachedPluginBypassStates[key + ":" + id->get<std::string>()] = e->isBypassed (key, id->get<std::string>());
    }
}

bool MixerViewModel::getPluginBypassState (const std::string& trackId, const std::string& pluginId)
{
    // Strip key and plugin id are joined by a colon, so plugin "eq" on track 7 is kept under
    // "7:eq". The loader above builds its keys the same way, and the two must stay alike.
    const auto key = trackId + ":" + pluginId;
    if (const auto it = cachedPluginBypassStates.find (key); it != cachedPluginBypassStates.end())
        return it->second;
    auto e = engine();
    // This false is not remembered, so the engine is asked once there is one.
    if (e == nullptr)
        return false;
    return cachedPluginBypassStates[key] = e->isBypassed (trackId, pluginId);
}

// Changes only the remembered state and does not tell the engine, so the caller has to have done
// that.
void MixerViewModel::updatePluginBypassState (const std::string& trackId, const std::string& pluginId, bool isBypassed)
{
    cachedPluginBypassStates[trackId + ":" + pluginId] = isBypassed;
}

//==============================================================================
void MixerViewModel::refreshMeterCache()
{
    // Hands the timer's thread what it needs through the store, so that the thread does not read
    // the published list or the play flag directly.
    meterStore.setCachedMeterState (tracks.get(), isPlaying, engine());
}

std::shared_ptr<void> MixerViewModel::showMeters()
{
    // The count goes up first, even when the other conditions then fail. A viewer that comes too
    // early is therefore counted, and the meters start when the engine becomes ready with tracks
    // in the list.
    if (meterViewers++ == 0 && engineManager != nullptr && engineManager->isInitialized.get() && ! tracks->empty())
        startMeterUpdates();
    // Expires together with this object, so a handle that outlives it does nothing when released.
    std::weak_ptr<bool> living = alive;
    // A shared pointer runs its deleter even when it holds null, which makes this handle a pure
    // release action. It must be kept, but it tests as false. With two viewers, the first release
    // leaves the timer running and the second stops it.
    return std::shared_ptr<void> (nullptr, [this, living] (void*) {
        if (living.expired())
            return;
        if (--meterViewers == 0)
            stopMeterUpdates();
    });
}

void MixerViewModel::startMeterUpdates()
{
    // The old timer has to be gone before the period and the last poll time are set, because its
    // thread reads both.
    stopMeterUpdates();
    refreshMeterCache();
    // Nothing shows meters: no timer, no engine reads.
    if (! services.meterTimer || meterViewers == 0)
        return;
    // Slower above 8 tracks; the period changes only at the next start.
    meterPeriod = tracks->size() <= 8 ? 1.0 / 30.0 : 0.05;
    // With no earlier tick to measure from, the first poll takes the period as its elapsed time.
    lastPollTime.reset();
    meterTimer = services.meterTimer (meterPeriod, [this] {
        // A tick is skipped while another poll is marked as running. pollMeters clears the mark on
        // its way out, and a new return there that left it set would halt the meters until the
        // next stop or start.
        if (meterStore.isPolling())
            return;
        meterStore.setPolling (true);
        pollMeters();
    });
}

void MixerViewModel::stopMeterUpdates()
{
    // With the thread timer this waits for a running tick, so it must not be called from within
    // one. The mark is cleared afterwards, when no tick can set it again.
    meterTimer.reset();
    meterStore.setPolling (false);
    log ("Stopped level meter updates");
}

void MixerViewModel::pollMeters()
{
    // One state serves the whole tick, so the tracks, the scrolling flag and the engine belong
    // together even if the cache is refreshed meanwhile.
    const auto state = meterStore.getCachedMeterState();
    if (state.tracks.empty() || state.engine == nullptr)
    {
        meterStore.setPolling (false);
        return;
    }
    // The fall is over the time that really passed since the last tick, whatever the timer's period.
    const auto now = services.clock.monotonicSeconds();
    // A stall of two seconds counts as half a second, and a clock reading behind the last one
    // counts as zero.
    const auto elapsed = lastPollTime ? std::clamp (now - *lastPollTime, 0.0, 0.5) : meterPeriod;
    lastPollTime = now;
    // The poll works on its own snapshot, which goes back to the store only if something changed.
    auto snapshot = meterStore.getSnapshot();
    const bool changedAny = meterPolling::poll (snapshot, state, *state.engine, now, elapsed);
    if (changedAny)
        meterStore.updateSnapshot (std::move (snapshot));
    meterStore.setPolling (false);
    // Values stored while the arrangement was scrolled are announced with the
    // first tick after it, changed or not: the meters show them then.
    if (changedAny && state.isUserScrolling)
        unannouncedMeters = true;
    // Scrolling is tested first, so the pending mark is not used up while announcements are held
    // back.
    if (state.isUserScrolling || ! (changedAny || std::exchange (unannouncedMeters, false)))
        return;
    // This runs on the timer's thread, so the counter and the signal are left to the scheduler.
    services.scheduler.post (weakSelf.bind ([] (MixerViewModel& self) { self.meterUpdateTriggerSubject.emit (++self.meterUpdateTrigger); }));
}

// Gives false without a manager. The track list is not touched here.
bool MixerViewModel::deleteTrack (std::int64_t engineTrackId)
{
    return engineManager != nullptr && engineManager->deleteTrack (std::to_string (engineTrackId));
}

// Reads the engine directly and not the strips, so the result can be compared with what the mixer
// shows.
json::OrderedJson MixerViewModel::engineStripStates() const
{
    json::OrderedJson state;
    auto strips = json::OrderedJson::array();
    if (auto engine = engineManager != nullptr ? engineManager->getEngineInstance() : nullptr)
    {
        for (const auto& t : tracks.get())
        {
            const auto id = std::to_string (t.engineTrackId);
            strips.push_back ({ { "engineTrackId", t.engineTrackId },
                                { "volume", engine->getVolume (id) },
                                { "pan", engine->getPan (id) },
                                { "muted", engine->isMuted (id) },
                                { "soloed", engine->isSoloed (id) },
                                { "armed", engine->isArmed (id) } });
        }
        state["masterVolumeDb"] = engine->getMasterVolume();
    }
    // Added with or without an engine: without one, the result is an empty "strips" array and has
    // no "masterVolumeDb".
    state["strips"] = std::move (strips);
    return state;
}

} // namespace korimbale
