/*
 * Carries track, MIDI clip and mixdown commands to the audio engine through the bridge that
 * readyEngine() hands out, and answers with the call's own failure value when there is no bridge.
 * Commands that change tracks or clips share one path: ask the engine, log the outcome, then ask
 * for a timeline refresh, which reordering does a little later through the scheduler. Engine
 * answers that are read as JSON have their shape checked before use, so an odd document gives no
 * result instead of a wrong one. Rendering reports its outcome through a callback, not through a
 * return value.
 */
#include "../Utils/Json.h"
#include "../Utils/Log.h"
#include "../Utils/NumberText.h"
#include "ZorviEngineManager.h"

#include <climits>
#include <cmath>
#include <set>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("ZorviEngineManager: ");

// A number of a document in its plain decimal form: integers without a point.
std::string plainNumber (const json::Json& n)
{
    // An integer keeps its own digits, so a large id is not rounded by a trip through double.
    if (n.is_number_integer())
        return n.dump();
    // A whole value stored as a float loses its point, so 3.0 gives "3" and matches an id written
    // as 3, while 2.5 goes on to shortestText. The finite test has to come before the cast, and
    // below 1e15 a double holds whole numbers exactly and fits a long long.
    const auto d = n.get<double>();
    if (std::isfinite (d) && std::trunc (d) == d && std::abs (d) < 1e15)
        return std::to_string ((long long) d);
    return shortestText (d);
}
/** The ids of a track's clips, as its timeline document lists them. */
std::set<std::string> clipIdsOn (ZorviEngineBindings& bridge, const std::string& trackId)
{
    std::set<std::string> ids;
    const auto parsed = json::parse (bridge.getTimelineForTrack (trackId).value_or (std::string()));
    // With no readable document the set stays empty, and fitNewMidiClip then takes any clip at the
    // insert time for the new one.
    if (! parsed.has_value() || ! parsed->is_object())
        return ids;
    const auto clips = parsed->find ("clips");
    if (clips == parsed->end() || ! clips->is_array())
        return ids;
    // Ids are collected as text, numbers by way of plainNumber, because fitNewMidiClip builds its
    // ids the same way and compares the two as strings.
    for (const auto& clip : *clips)
        if (clip.is_object())
            if (const auto id = clip.find ("clip_id"); id != clip.end())
                ids.insert (id->is_string() ? id->get<std::string>() : plainNumber (*id));
    return ids;
}

// Fits the clip just added to the length asked for: the clip of the track
// that starts at the insert time and was not there before (a clip being
// replaced may start there too), and only that one. Silent when the document
// does not say enough.
void fitNewMidiClip (ZorviEngineBindings& bridge, const std::string& trackId, double insertTime, double clipLength, const std::set<std::string>& before)
{
    // The document is fetched again, since the one clipIdsOn read dates from before the clip was
    // added.
    const auto parsed = json::parse (bridge.getTimelineForTrack (trackId).value_or (std::string()));
    if (! parsed.has_value() || ! parsed->is_object())
        return;
    const auto clips = parsed->find ("clips");
    if (clips == parsed->end() || ! clips->is_array())
        return;
    for (const auto& clip : *clips)
    {
        if (! clip.is_object())
            return;
        // The start is matched with a tolerance, as times pass through JSON and floating point:
        // for an insert at 4.0 a clip at 4.0004 is a candidate and one at 4.002 is passed over.
        const auto start = clip.find ("start_time");
        if (start == clip.end() || ! start->is_number() || std::abs (start->get<double>() - insertTime) >= 0.001)
            continue;

        // The id is needed twice, to look the clip up among the earlier ones and to address the
        // resize. A candidate without a usable id ends the search, so no other clip is resized in
        // its place.
        std::string clipId;
        const auto id = clip.find ("clip_id");
        if (id != clip.end() && id->is_string())
            clipId = id->get<std::string>();
        else if (id != clip.end() && id->is_number())
            clipId = plainNumber (*id);
        else
            return;
        if (before.count (clipId) > 0)
            continue;

        // A clip without a numeric end counts as ending at 0.0. For an insert at 4.0 and a length
        // of 2.0 the target is 6.0: an end of 8.0 or a missing one leads to a resize, an end of
        // 6.0005 is left alone.
        const auto endValue = clip.find ("end_time");
        const auto end = endValue != clip.end() && endValue->is_number() ? endValue->get<double>() : 0.0;
        const auto target = insertTime + clipLength;
        if (std::abs (end - target) > 0.001)
        {
            log ("Resizing MIDI clip " + utf8 (clipId) + " from end=" + juce::String (shortestText (end)) + " to end="
                 + juce::String (shortestText (target)));
            (void) bridge.resizeClip (clipId, insertTime, target);
        }
        // The first new clip at the insert time settles the matter, whether or not it had to be
        // resized.
        return;
    }
}
} // namespace

bool ZorviEngineManager::addTracks (const std::vector<std::string>& fileNames, const std::string& directory, float startTimeSamples, float trimLength)
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot add tracks - engine not initialized");
        return false;
    }
    // This list serves the log line only; the engine gets the vector itself.
    juce::String list = "[";
    for (std::size_t i = 0; i < fileNames.size(); ++i)
        list << (i > 0 ? ", " : "") << "\"" << utf8 (fileNames[i]) << "\"";
    list << "]";
    log ("Adding tracks - Files: " + list + ", Directory: " + utf8 (directory));
    bridge->addTracks (fileNames, directory, startTimeSamples, trimLength);
    log ("Tracks added successfully");
    refreshTimeline();
    return true;
}

// Shared body of the three track creators below. The member pointer picks the engine call, `what`
// words the log lines and `trackType` goes to analytics. A refused creation sends no event and
// leaves the timeline as it was.
bool ZorviEngineManager::createTrack (bool (ZorviEngineBindings::*create)() noexcept, const char* what, const char* trackType, bool withIndex)
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log (juce::String ("Cannot create ") + what + " - engine not initialized");
        return false;
    }
    log (juce::String ("Creating new ") + what);
    // The handle is dereferenced first, because a pointer to member binds to the bridge object and
    // not to the handle around it.
    if (! ((*bridge).*create)())
    {
        log (juce::String ("Failed to create ") + what);
        return false;
    }
    // Only the first letter is raised, so "audio track" logs as "Audio track created successfully"
    // and "MIDI track" stays as it is.
    const auto name = juce::String (what);
    log (name.substring (0, 1).toUpperCase() + name.substring (1) + " created successfully");
    json::OrderedJson properties;
    properties["track_type"] = trackType;
    if (withIndex)
        properties["track_index"] = 0;
    properties["method"] = "menu";
    services.analytics.track ("track_created", properties);
    refreshTimeline();
    return true;
}

bool ZorviEngineManager::newAudioTrack()
{
    return createTrack (&ZorviEngineBindings::newAudioTrack, "audio track", "audio", true);
}

bool ZorviEngineManager::newMidiTrack()
{
    return createTrack (&ZorviEngineBindings::newMidiTrack, "MIDI track", "midi", true);
}

// Unlike the audio and MIDI tracks, an aux bus is reported without a track_index.
bool ZorviEngineManager::newAuxBus()
{
    return createTrack (&ZorviEngineBindings::newAuxBus, "aux bus", "aux", false);
}

// Reads the timeline text this manager already holds and does not ask the engine, so the ids
// logged are those of the last timeline stored here.
void ZorviEngineManager::logAvailableTrackIds()
{
    const auto parsed = json::parse (timeline.get());
    if (! parsed.has_value() || ! parsed->is_object())
        return;
    const auto tracks = parsed->find ("tracks");
    if (tracks == parsed->end() || ! tracks->is_array())
        return;
    juce::StringArray ids;
    for (std::size_t i = 0; i < tracks->size(); ++i)
    {
        const auto& track = (*tracks)[i];
        if (! track.is_object())
            return;
        // "track_id" is preferred over "id". A track with neither as a number is listed by its
        // position, so the third such track shows as 2.
        if (const auto id = track.find ("track_id"); id != track.end() && id->is_number())
            ids.add (plainNumber (*id));
        else if (const auto alt = track.find ("id"); alt != track.end() && alt->is_number())
            ids.add (plainNumber (*alt));
        else
            ids.add (juce::String ((juce::int64) i));
    }
    log ("Available track IDs: [" + ids.joinIntoString (", ") + "]");
}

bool ZorviEngineManager::deleteTrack (const std::string& trackId)
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot delete track - engine not initialized");
        return false;
    }
    // Logged before the engine call, so that the log shows which ids were known when the deletion
    // was asked for.
    logAvailableTrackIds();
    log ("Deleting track with ID: " + utf8 (trackId));
    if (! bridge->deleteTrack (trackId))
    {
        log ("Failed to delete track");
        return false;
    }
    log ("Track deleted successfully");
    json::OrderedJson properties;
    properties["track_id"] = trackId;
    properties["method"] = "ui";
    services.analytics.track ("track_deleted", properties);
    refreshTimeline();
    return true;
}

// Returns the new track's id as the engine gave it, without surrounding white space. No answer and
// a blank answer both count as failure, so a returned id is never empty.
std::optional<std::string> ZorviEngineManager::duplicateTrack (const std::string& trackId)
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot duplicate track - engine not initialized");
        return std::nullopt;
    }
    log ("Duplicating track with ID: " + utf8 (trackId));
    const auto answer = bridge->duplicateTrack (trackId);
    if (! answer.has_value())
    {
        log ("Failed to duplicate track (engine returned nil)");
        return std::nullopt;
    }
    const auto trimmed = utf8 (*answer).trim();
    if (trimmed.isEmpty())
    {
        log ("Failed to duplicate track (engine returned empty id)");
        return std::nullopt;
    }
    log ("Track duplicated successfully. New track ID: " + trimmed);
    refreshTimeline();
    return trimmed.toStdString();
}

// Returns the engine's text unparsed: "[]" without an engine, and an empty string when the engine
// gives no answer.
std::string ZorviEngineManager::logAllTracksWithIndexes()
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot log tracks - engine not initialized");
        return "[]";
    }
    auto text = bridge->logAllTracksWithIndexes().value_or (std::string());
    log ("Track order from engine: " + utf8 (text));
    return text;
}

bool ZorviEngineManager::reorderTrack (const std::string& trackId, std::int64_t newIndex)
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot reorder track - engine not initialized");
        return false;
    }
    log ("Reordering track with ID: " + utf8 (trackId) + " to index: " + juce::String ((juce::int64) newIndex));
    // The engine takes an int, so the 64-bit index is checked before the cast below; a value
    // outside that range would otherwise turn into a different index.
    if (newIndex < INT_MIN || newIndex > INT_MAX)
    {
        log ("Failed to reorder track (index out of range)");
        return false;
    }
    logLine ("=== TRACK ORDER BEFORE REORDER ===");
    logLine ("Before JSON: " + utf8 (logAllTracksWithIndexes()));
    if (! bridge->reorderTrack (trackId, (int) newIndex))
    {
        log ("Failed to reorder track");
        return false;
    }
    log ("Track reordered successfully");

    // The order is read back after a short delay and through a weak reference, so the pending
    // callback does not keep this manager alive. If the manager has gone by then, "[]" is logged.
    const auto weak = weakSelf.weak();
    services.scheduler.postAfter (0.05, [weak] {
        logLine ("=== TRACK ORDER AFTER REORDER ===");
        const auto alive = weak.lock();
        logLine ("After JSON: " + (alive != nullptr ? utf8 ((*alive)->logAllTracksWithIndexes()) : juce::String ("[]")));
    });
    // The timeline is posted after the second log above, and the engine is looked up anew because
    // it may have changed or gone in the meantime.
    services.scheduler.postAfter (0.1, weakSelf.bind ([] (ZorviEngineManager& m) {
        if (auto engine = m.getEngineInstance())
            m.postTimeline (engine->getTimeline().value_or (std::string()));
    }));
    return true;
}

bool ZorviEngineManager::addMidiClipToTrack (const std::string& trackId, double insertTime, const std::string& notesJson, std::optional<double> clipLength)
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot add MIDI clip - engine not initialized");
        return false;
    }
    log ("Adding MIDI clip to track " + utf8 (trackId) + " at time " + juce::String (shortestText (insertTime)));
    // A missing, zero or negative length means the clip keeps the length the engine gave it.
    const bool fit = clipLength.has_value() && *clipLength > 0.0;
    // The ids have to be taken before the clip is added; afterwards the new clip would be among
    // them and fitNewMidiClip would skip it.
    const auto before = fit ? clipIdsOn (*bridge, trackId) : std::set<std::string>();
    if (! bridge->addMidiClipToTrack (trackId, insertTime, notesJson))
    {
        log ("Failed to add MIDI clip");
        return false;
    }
    log ("MIDI clip added successfully");

    // The fit comes before the refresh, so the refresh is asked for once the clip has its final
    // length.
    if (fit)
        fitNewMidiClip (*bridge, trackId, insertTime, *clipLength, before);
    refreshTimeline();
    return true;
}

void ZorviEngineManager::renderMix (const std::string& fileName, const std::string& fileExtension, const std::string& directory,
                                    std::function<void (bool)> completion)
{
    // The completion runs once whatever the engine reports: with no session
    // loaded the engine both refuses the call and reports a failure later.
    auto delivered = std::make_shared<bool> (false);
    // Copies of this lambda share one flag through the shared pointer, so the first outcome wins
    // whichever copy delivers it.
    auto deliver = [delivered, completion = std::move (completion)] (bool success) {
        if (std::exchange (*delivered, true))
            return;
        if (completion != nullptr)
            completion (success);
    };

    auto bridge = readyEngine();
    if (bridge == nullptr)
    {
        log ("Cannot render mix - engine not initialized");
        deliver (false);
        return;
    }
    log ("Rendering mix to " + utf8 (fileName) + "." + utf8 (fileExtension) + " in " + utf8 (directory));

    auto& scheduler = services.scheduler;
    // The engine's report is passed on through the scheduler, and the completion runs from there
    // and not inside the engine's callback. The scheduler is captured by reference and so has to
    // outlive the render.
    const auto started = bridge->renderMixWithFileName (fileName, fileExtension, directory, [&scheduler, deliver] (bool success) {
        scheduler.post ([deliver, success] {
            log (success ? "Mix rendered successfully" : "Failed to render mix");
            deliver (success);
        });
    });
    // A refused start is delivered at once, before this method returns. A failure the engine
    // reports later is still logged, but deliver drops it.
    if (! started)
    {
        log ("renderMix call returned false immediately");
        deliver (false);
    }
}

std::vector<juce::File> ZorviEngineManager::lastRenderCutSources()
{
    std::vector<juce::File> files;
    auto bridge = readyEngine();
    if (bridge == nullptr)
        return files;
    const auto doc = json::parse (bridge->getLastRenderCutSources().value_or (std::string()));
    if (! doc || ! doc->is_array())
        return files;
    // Entries that are not strings or not absolute paths are skipped, since juce::File expects an
    // absolute path; the rest keep the engine's order.
    for (const auto& path : *doc)
        if (path.is_string() && juce::File::isAbsolutePath (utf8 (path.get<std::string>())))
            files.emplace_back (utf8 (path.get<std::string>()));
    return files;
}

std::optional<ZorviEngineManager::ExportRange> ZorviEngineManager::exportRange()
{
    auto bridge = readyEngine();
    if (bridge == nullptr)
        return std::nullopt;
    const auto doc = json::parse (bridge->getExportRange().value_or (std::string()));
    if (! doc || ! doc->is_object())
        return std::nullopt;
    // Both ends are required as numbers. The loop flag is optional, and when it is missing or not
    // a boolean it reads as false.
    const auto start = doc->find ("start"), end = doc->find ("end"), chosen = doc->find ("loop_range_chosen");
    if (start == doc->end() || end == doc->end() || ! start->is_number() || ! end->is_number())
        return std::nullopt;
    ExportRange range { start->get<double>(), end->get<double>(), chosen != doc->end() && chosen->is_boolean() && chosen->get<bool>() };
    if (! std::isfinite (range.start) || ! std::isfinite (range.end))
        return std::nullopt;
    return range;
}

} // namespace korimbale
