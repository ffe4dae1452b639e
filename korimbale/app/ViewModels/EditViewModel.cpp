/*
 * Turns the engine's timeline document into the published tracks, clips and musical-time map, and
 * keeps generation records in a sidecar of the session file. A document published by the engine
 * manager passes through updateTimeline; refreshTimeline reads a new one and publishes it there,
 * so it comes back by the same path. updateTimelineForTrack replaces a single lane instead. The
 * records follow notifications that carry a session path: a save may leave extra records on disk
 * for a later prune to drop, and a load reads in the background, with metadataGeneration marking
 * answers that have been overtaken.
 */
#include "EditViewModel.h"

#include "../Services/SessionMetadataSidecar.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Log.h"
#include "../Models/TimelineParser.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace korimbale
{

namespace
{
const TypeLog log ("EditViewModel: ");

// None when the path is missing or is not text; the handlers then ignore the notification.
std::optional<std::string> sessionPathOf (const Notification& n)
{
    const auto value = n.userInfo.getProperty ("sessionPath", juce::var());
    if (! value.isString())
        return std::nullopt;
    return value.toString().toStdString();
}

/** A clip name or file name without its extension, lower-cased. */
juce::String clipKeyForm (const juce::String& name)
{
    // Both sides of a comparison go through this form, so a record kept under "Take 1.WAV" matches
    // a clip named "take 1".
    return juce::File::createFileWithoutCheckingPath ("/" + name).getFileNameWithoutExtension().toLowerCase();
}
} // namespace

std::vector<std::string> EditViewModel::processLaunchArguments()
{
    std::vector<std::string> args;
    for (const auto& a : juce::JUCEApplicationBase::getCommandLineParameterArray())
        args.push_back (a.toStdString());
    return args;
}

EditViewModel::EditViewModel() : EditViewModel (Services {}) {}

EditViewModel::EditViewModel (Services s)
    : services (std::move (s)),
      callbackOwnerId (newCallbackOwnerId()),
      timeReports (std::make_unique<TrailingThrottle> (services.scheduler, services.clock, timeReportInterval)),
      barsBeatsReports (std::make_unique<TrailingThrottle> (services.scheduler, services.clock, barsBeatsReportInterval))
{
    undoRedoTrigger = services.clock.absoluteSeconds();
    // A panel whose setting was never stored is shown.
    showPluginSlots = services.settings.flag ("showPluginSlots").value_or (true);
    showTrackIO = services.settings.flag ("showTrackIO").value_or (true);
    panelSlotsStore = showPluginSlots.onChange ([this] (bool v) { storePanelSetting ("showPluginSlots", v); });
    panelTrackIOStore = showTrackIO.onChange ([this] (bool v) { storePanelSetting ("showTrackIO", v); });

    if (std::find (services.launchArguments.begin(), services.launchArguments.end(), "--uitesting") != services.launchArguments.end())
        showTrackIO = true;

    setupMenuNotifications();
}

EditViewModel::~EditViewModel()
{
    // Imports under way stop, and what they made goes, before the engine
    // (which their work holds) is asked to end.
    abandonImports();
    stopPlayheadTimer();
}

void EditViewModel::storePanelSetting (const char* name, bool value)
{
    services.settings.set (name, SettingValue (value));
}

// Null until setEngineManager has run, so callers test the result. They keep the shared pointer in
// a local, which holds the engine alive while they use it.
std::shared_ptr<ZorviEngineBindings> EditViewModel::engine() const
{
    return engineManager != nullptr ? engineManager->getEngineInstance() : nullptr;
}

void EditViewModel::setupMenuNotifications()
{
    // Delivered on the main queue: each observer posts its work to the next turn.
    const auto onMainQueue = [this] (const char* name, std::function<void (EditViewModel&)> action) {
        // The action is captured by value because the observer outlives this function. The work
        // goes through weakSelf since the posted turn may come after the view model has gone.
        menuObservers.push_back (services.notifications.addObserver (name, [this, action] (const Notification&) {
            services.scheduler.post (weakSelf.bind (action));
        }));
    };
    onMainQueue (notifications::togglePluginSlots, [] (EditViewModel& vm) { vm.showPluginSlots = ! vm.showPluginSlots.get(); });
    onMainQueue (notifications::toggleTrackIO, [] (EditViewModel& vm) { vm.showTrackIO = ! vm.showTrackIO.get(); });
    onMainQueue (notifications::performUndo, [] (EditViewModel& vm) { vm.undo(); });
    onMainQueue (notifications::performRedo, [] (EditViewModel& vm) { vm.redo(); });
}

//==============================================================================
void EditViewModel::setEngineManager (ZorviEngineManager& manager)
{
    engineManager = manager.weakReference();
    // The MIDI store reads the same engine, before the first timeline comes:
    // the clip views drawn from it find their notes there.
    services.midiData.setEngineManager (manager);
    // Posted to a later turn, so the subscriptions made by setupBindings below are in place before
    // the loop state is read.
    services.scheduler.post (weakSelf.bind ([] (EditViewModel& vm) {
        vm.isLoopEnabled = vm.isLoopingEnabled();
        log (juce::String ("Initial loop state: ") + (vm.isLoopEnabled.get() ? "enabled" : "disabled"));
    }));
    setupBindings();
}

void EditViewModel::setupBindings()
{
    if (engineManager != nullptr)
    {
        cancellables += engineManager->timeline.subscribe ([weak = weakReference()] (const SharedText& text) {
            if (auto* vm = weak.get())
            {
                vm->updateTimeline (text);
                vm->updateLoopMarkers();
                vm->refreshSectionMarkers();
            }
        });
        // Readiness reported while wiring comes just after the subscription
        // above delivered the facade's timeline (a pending publication still
        // reaches it): fetching it again then would build, copy and parse a
        // large session's document twice on every open.
        auto wiring = std::make_shared<bool> (true);
        // The flag is shared through a pointer: the subscriber holds its own copy of the capture
        // and still has to see the flag turn false once the wiring is over.
        cancellables += engineManager->isInitialized.subscribe ([weak = weakReference(), wiring] (const bool& ready) {
            auto* vm = weak.get();
            if (vm == nullptr)
                return;
            // Losing readiness changes only this flag; the tracks and clips already shown stay.
            vm->isEngineReady = ready;
            if (! ready)
                return;
            // The read is skipped only for a report during wiring with a timeline already here. A
            // later report reads again even when a timeline is shown.
            if (! *wiring || vm->timeline.get().empty())
                vm->refreshTimeline();
            vm->stopPlayheadTimer();
            vm->setupCurrentTimeCallback();
            vm->updateLoopMarkers();
            vm->refreshSectionMarkers();
        });
        *wiring = false;
    }

    cancellables += services.notifications.addObserver (notifications::saveGenerationMetadata, [this] (const Notification& n) {
        if (auto path = sessionPathOf (n))
            saveGenerationMetadata (*path);
    });
    cancellables += services.notifications.addObserver (notifications::pruneGenerationMetadata, [this] (const Notification& n) {
        if (auto path = sessionPathOf (n))
            pruneGenerationMetadata (*path);
    });
    cancellables += services.notifications.addObserver (notifications::loadGenerationMetadata, [this] (const Notification& n) {
        auto path = sessionPathOf (n);
        if (! path)
            return;
        loadGenerationMetadata (*path);
        // The load is only started by the call above and delivers its records on a later turn, so
        // the matching is put off instead of running at once.
        services.scheduler.postAfter (0.5, weakSelf.bind ([] (EditViewModel& vm) { (void) vm.matchMetadataToClips(); }));
    });
    cancellables += services.notifications.addObserver (notifications::clearGenerationMetadata, [this] (const Notification&) {
        clearGenerationMetadata();
    });
}

void EditViewModel::updateTimeline (const SharedText& json)
{
    // Shared with the facade, not copied: a large session's document is tens of megabytes.
    timeline = json;
    // Copied before tracks is overwritten, because the colour assignment below compares the new
    // list with the old one to find the tracks that were just created.
    const auto previous = tracks.get();
    // Decoded once for the tracks and the clips (and for the mixer, which reads the same text).
    const auto decoded = json.empty() ? nullptr : DecodedTimeline::of (json);
    // Without a decoded document the list becomes empty, and so do the clips below: an empty text
    // clears the session's content.
    tracks = withLevelsFromEngine (decoded != nullptr ? TimelineParser::tracksOf (*decoded) : std::vector<Track>());
    autoAssignColorsToNewlyCreatedTracks (previous);
    preloadTrackHeights();
    // The notes first: a clip view made for the clips below draws them at once.
    refreshMidiNotes (tracks.get());
    clips = decoded != nullptr ? TimelineParser::clipsOf (*decoded) : std::vector<AudioClip>();
    matchPendingMidiClipMetadata();

    if (auto bridge = engine())
    {
        // Without a session the engine answers 0: no tempo every conversion could divide by.
        const auto tempo = bridge->getBpm();
        if (tempo > 0.0f && std::isfinite (tempo) && tempo != bpm.get())
            bpm = tempo;
        // Comes after bpm is updated, since the map falls back on bpm when the engine gives no
        // usable tempo curve.
        refreshMusicalTime();
    }
}

std::vector<Track> EditViewModel::withLevelsFromEngine (std::vector<Track> parsed)
{
    // The timeline carries no levels: each track's fader and pan as the
    // engine holds them, so what the header shows is what plays.
    auto bridge = engine();
    if (bridge == nullptr)
        return parsed;
    for (auto& t : parsed)
    {
        // The master keeps the values it was parsed with; the engine is not asked for it by track
        // id.
        if (t.type == TrackType::master)
            continue;
        const auto id = std::to_string (t.engineTrackId);
        const auto volume = bridge->getVolume (id);
        const auto pan = bridge->getPan (id);
        // The finite test comes first because clamp would let a NaN through unchanged. A volume of
        // 1.3 becomes 1, a NaN the default fader position; a pan that is not finite becomes the
        // centre.
        t.volume = std::isfinite (volume) ? std::clamp (volume, 0.0f, 1.0f) : defaultFaderPosition;
        t.pan = std::isfinite (pan) ? std::clamp (pan, -1.0f, 1.0f) : 0.0f;
    }
    return parsed;
}

void EditViewModel::refreshMusicalTime()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const auto curve = bridge->getBpmCurve();
    auto tempos = curve ? MusicalTimeMap::temposFromCurve (*curve) : std::nullopt;
    const auto document = bridge->getTimeSignature();
    auto signatures = document ? MusicalTimeMap::signaturesFromDocument (*document) : std::nullopt;
    // Each half has its own fallback: without a tempo curve the map has one tempo, bpm, from beat
    // 0, and without time signatures it is given an empty list.
    auto map = MusicalTimeMap (tempos ? std::move (*tempos) : std::vector<MusicalTimeMap::Tempo> { { 0.0, (double) bpm.get() } },
                               signatures ? std::move (*signatures) : std::vector<MusicalTimeMap::Signature> {});
    // An equal map is not published again, so a timeline read that leaves the tempo alone does not
    // wake the map's subscribers. A tempo shown ahead by showTempoAt is replaced here if the
    // engine's differs.
    if (map != musicalTime.get())
        musicalTime = std::move (map);
}

void EditViewModel::refreshTimeline()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    // No answer becomes an empty text, which updateTimeline takes as a session without tracks.
    auto text = bridge->getTimeline().value_or (std::string());
    // Publishes on the manager rather than calling updateTimeline, so whoever else subscribes to
    // that timeline gets the same text. The manager is looked up again in the posted turn, as it
    // may have gone by then.
    services.scheduler.post ([manager = engineManager->weakReference(), text = std::move (text)]() mutable {
        if (auto* m = manager.get())
            m->timeline = std::move (text);
    });
}

//==============================================================================
void EditViewModel::updateTimelineForTrack (std::int64_t trackIndex)
{
    auto bridge = engine();
    if (bridge == nullptr || trackIndex < 0 || trackIndex >= (std::int64_t) tracks->size())
        return;
    // The caller's index is a position in `tracks`; the engine knows the lane by its own id,
    // passed as decimal text.
    const auto engineTrackId = std::to_string (tracks.get()[(std::size_t) trackIndex].engineTrackId);
    const auto answer = bridge->getTimelineForTrack (engineTrackId);
    if (! answer)
        return;
    // An empty answer means the lane cannot be spliced on its own, so the whole timeline is read.
    // No answer at all, or text that is not a JSON object, leaves everything as it was.
    if (answer->empty() || *answer == "{}")
    {
        refreshTimeline();
        return;
    }
    const auto trackData = json::parse (*answer);
    if (! trackData || ! trackData->is_object())
        return;
    // Before the splice, for the same reason as in updateTimeline: clip views made for the new
    // clips find their notes ready.
    refreshMidiNotes ({ tracks.get()[(std::size_t) trackIndex] });
    contentPart.spliceTrack (*trackData, trackIndex, engineTrackId);
}

void EditViewModel::refreshMidiNotes (const std::vector<Track>& of)
{
    // Whatever changed the engine's notes (the assistant, a recording, an
    // import, undo) is followed by a read of the timeline: the notes are
    // read with it, and only clips whose notes changed draw again.
    std::vector<std::string> midiTracks;
    for (const auto& t : of)
        if (t.type == TrackType::midi)
            midiTracks.push_back (std::to_string (t.engineTrackId));
    // With no MIDI track in the list the store is not asked to read anything.
    if (! midiTracks.empty() && engine() != nullptr)
        services.midiData.refreshTracksFromEngine (midiTracks);
}

//==============================================================================
std::set<juce::String> EditViewModel::clipKeysForRecords() const
{
    // A clip is entered under its name, its source file name and the file name of its path,
    // whichever it has. A clip renamed to "Intro" but made from "gen_01.wav" gives "intro" and
    // "gen_01", so a record kept under the file name still finds it.
    std::set<juce::String> clipKeys;
    for (const auto& clip : clips.get())
    {
        clipKeys.insert (clipKeyForm (utf8 (clip.name)));
        if (! clip.sourceFileName.empty())
            clipKeys.insert (clipKeyForm (utf8 (clip.sourceFileName)));
        if (clip.filePath)
            clipKeys.insert (clipKeyForm (juce::File::createFileWithoutCheckingPath (utf8 (*clip.filePath)).getFileName()));
    }
    return clipKeys;
}

void EditViewModel::saveGenerationMetadata (const std::string& sessionPath)
{
    const auto clipKeys = clipKeysForRecords();
    SessionMetadata::ClipMap written;
    for (const auto& [key, record] : generatedClipMetadata.get())
        if (clipKeys.count (clipKeyForm (utf8 (key))) > 0)
            written.emplace (key, record);

    // Until the session itself is renamed over its file, the session that
    // opens from there is the one saved before: the records its clips have
    // stay beside it until pruneGenerationMetadata says the new one is in.
    const juce::File sessionFile (utf8 (sessionPath));
    bool keptForTheFileOnDisk = false;
    // emplace does not overwrite, so for a key on both sides the record in memory wins. With {a}
    // in memory and {a, b} on disk the result is {a, b} and the flag is set; with only {a} on disk
    // it stays false and there is nothing to prune. The `|=` matters: a short-circuiting `||`
    // would stop adding records after the first one kept.
    if (const auto onDisk = SessionMetadataSidecar::read (sessionFile); onDisk && onDisk->metadata.generatedClipMetadata)
        for (const auto& [key, record] : *onDisk->metadata.generatedClipMetadata)
            keptForTheFileOnDisk |= written.emplace (key, record).second;

    const SessionMetadata metadata (written.empty() ? std::nullopt : std::optional<SessionMetadata::ClipMap> (std::move (written)), zoomLevel.get(),
                                    layoutPart.scrollPosition());
    const auto result = SessionMetadataSidecar::write (metadata, sessionFile);
    if (result.failed())
        log ("Failed to save session metadata: " + result.getErrorMessage());
    // Cleared whatever the outcome, so a later prune cannot write back the records of an earlier
    // save. It is filled again only when this write succeeded and something extra was kept.
    unprunedRecords.reset();
    if (result.wasOk() && keptForTheFileOnDisk)
        unprunedRecords = UnprunedRecords { sessionPath, metadata };
}

void EditViewModel::pruneGenerationMetadata (const std::string& sessionPath)
{
    // Only the latest save can be pruned, and only under the path it was written to; other
    // notifications do nothing.
    if (! unprunedRecords || unprunedRecords->sessionPath != sessionPath)
        return;
    // Taken out before the work starts, so a second notification for the same save finds nothing
    // to do. The zoom and scroll position written back are those of that save, not the current
    // ones.
    auto metadata = std::move (unprunedRecords->written);
    unprunedRecords.reset();
    // Worked out afresh, so the clips present now decide which records stay, not those present at
    // the save.
    const auto clipKeys = clipKeysForRecords();
    SessionMetadata::ClipMap kept;
    for (const auto& [key, record] : metadata.generatedClipMetadata.value_or (SessionMetadata::ClipMap {}))
        if (clipKeys.count (clipKeyForm (utf8 (key))) > 0)
            kept.emplace (key, record);
    // `kept` is a subset, so the subtraction cannot go below zero: 5 written and 3 kept give 2. It
    // has to be counted before `kept` is moved from below.
    const auto pruned = metadata.generatedClipMetadata.value_or (SessionMetadata::ClipMap {}).size() - kept.size();
    if (pruned == 0)
        return;
    metadata.generatedClipMetadata = kept.empty() ? std::nullopt : std::optional<SessionMetadata::ClipMap> (std::move (kept));
    if (const auto result = SessionMetadataSidecar::write (metadata, juce::File (utf8 (sessionPath))); result.failed())
        log ("Failed to save session metadata: " + result.getErrorMessage());
    else
        log ("Dropped " + juce::String ((juce::int64) pruned) + " generation record(s) kept for the session saved before");
}

void EditViewModel::loadGenerationMetadata (const std::string& sessionPath)
{
    const juce::File sessionFile (utf8 (sessionPath));
    // Numbers this load, so that a later load or a clear makes its answer stale.
    const auto generation = ++metadataGeneration;
    // Taken here so that the background job need not touch the view model, which is looked up only
    // in the posted step. The scheduler has to outlive the job.
    auto* scheduler = &services.scheduler;
    // The sidecar may be large or slow to read (it may have come in a package): never on the message thread.
    services.runInBackground ([weak = weakReference(), scheduler, sessionFile, generation] {
        const auto sidecar = SessionMetadataSidecar::fileFor (sessionFile);
        const bool exists = sidecar.existsAsFile();
        auto read = exists ? SessionMetadataSidecar::read (sessionFile) : std::nullopt;
        scheduler->post ([weak, sidecar, exists, read = std::move (read), generation] {
            auto* self = weak.get();
            // Drops the answer when the view model has gone or another load or a clear came after
            // this one; applying it would show one session's records in another.
            if (self == nullptr || generation != self->metadataGeneration)
                return;
            if (! exists)
                log ("No session metadata file found at " + sidecar.getFullPathName());
            else if (! read)
                log ("Failed to load session metadata: the file could not be read or decoded, or is larger than "
                     + juce::String ((juce::int64) (SessionMetadataSidecar::maximumBytes >> 20)) + " MB");
            else
                self->applyGenerationMetadata (read->metadata);
        });
    });
}

void EditViewModel::applyGenerationMetadata (const std::optional<SessionMetadata>& read)
{
    if (! read)
        return;
    const auto& metadata = *read;
    // Replaces the whole map, so a sidecar without records empties it. Zoom and scroll position
    // are touched only when the sidecar has them.
    generatedClipMetadata = metadata.generatedClipMetadata.value_or (SessionMetadata::ClipMap {});
    if (metadata.zoomLevel)
        layoutPart.setZoom (*metadata.zoomLevel);
    if (metadata.scrollPosition)
    {
        // A stored offset below zero is taken as the start: -12 becomes 0.
        const auto offset = std::max (*metadata.scrollPosition, 0.0f);
        layoutPart.setScrollPosition (offset);
        layoutPart.scrollTimelineTo (offset);
    }
    const auto generation = metadataGeneration;
    // Recovery waits 0.8 s after the records are applied, and the number is compared again because
    // a clear or another load may come within that time.
    services.scheduler.postAfter (0.8, weakSelf.bind ([generation] (EditViewModel& vm) {
        if (generation == vm.metadataGeneration)
            vm.recoverMissingGeneratedClips();
    }));
}

void EditViewModel::clearGenerationMetadata()
{
    // Makes a load still under way stale, as well as a recovery still waiting; otherwise either
    // could act after the clear.
    ++metadataGeneration;
    generatedClipMetadata = SessionMetadata::ClipMap();
    regeneratingClipIds = std::set<std::string>();
    layoutPart.setZoom (2.0f);
    layoutPart.setScrollPosition (0.0f);
    layoutPart.scrollTimelineTo (0.0);
}

std::optional<float> EditViewModel::trackVolumeDb (std::int64_t trackIndex) const
{
    // The stored volume is a fader position from 0 to 1, not a gain, so it goes through the fader
    // law to become decibels. An index outside `tracks` gives none.
    const auto* track = trackAt (trackIndex);
    return track != nullptr ? std::optional<float> (levelDbForFaderPosition (track->volume)) : std::nullopt;
}

} // namespace korimbale
