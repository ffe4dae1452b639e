#include "ActionSession.h"

#include "../../Assistant/Actions/NameResolver.h"
#include "../../Assistant/PublicationAwait.h"
#include "../../Utils/NumberText.h"

#include <cmath>

namespace korimbale::actions
{

const TypeLog log ("ActionExecutor: ");

ActionResult succeeded (const AIAction& action, std::string message, json::Json details)
{
    return ActionResult { action, true, std::move (message), std::move (details) };
}

ActionResult failed (const AIAction& action, std::string message, json::Json details)
{
    return ActionResult { action, false, std::move (message), std::move (details) };
}

std::string numberText (double v) { return shortestText (v); }

juce::String parametersForLog (const json::Json& parameters)
{
    if (! parameters.is_object())
        return "(no parameters)";
    const auto op = parameters.contains ("operation") && parameters["operation"].is_string() ? parameters["operation"].get<std::string>()
                                                                                             : std::string ("(no operation)");
    juce::StringArray keys;
    for (const auto& [key, value] : parameters.items())
        keys.add (utf8 (key));
    return utf8 (op) + " (keys: " + keys.joinIntoString (", ") + ")";
}

std::optional<std::size_t> positionOfEngineId (const std::vector<Track>& tracks, std::int64_t engineTrackId)
{
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].engineTrackId == engineTrackId)
            return i;
    return std::nullopt;
}

std::string numbered (const Track& track, const std::vector<Track>& tracks)
{
    const auto at = positionOfEngineId (tracks, track.engineTrackId);
    return (at ? std::to_string (*at + 1) + ". " : std::string()) + track.name;
}

//==============================================================================
ActionSession::ActionSession (ZorviEngineManager* m, MixerViewModel* x, EditViewModel* e, Services s)
    : queue (s.scheduler),
      stepContext (assistant::StepContext::on (s.scheduler)),
      analyticsService (s.analytics),
      stemService (s.stems),
      facade (m != nullptr ? m->weakReference() : WeakRef<ZorviEngineManager>()),
      mixerVM (x != nullptr ? x->weakReference() : WeakRef<MixerViewModel>()),
      editVM (e != nullptr ? e->weakReference() : WeakRef<EditViewModel>()),
      hadManager (m != nullptr),
      hadMixer (x != nullptr),
      hadEdit (e != nullptr)
{
    stepContext.runOffMessageThread = std::move (s.runOffMessageThread);
}

std::shared_ptr<ZorviEngineBindings> ActionSession::bridge() const
{
    auto* m = facade.get();
    if (m == nullptr || ! m->isInitialized.get())
        return nullptr;
    return m->getEngineInstance();
}

std::vector<Track> ActionSession::liveTracks (const Context& context) const
{
    if (auto* e = editVM.get())
        return e->tracks.get();
    return context ? context->tracks : std::vector<Track>();
}

std::vector<AudioClip> ActionSession::liveClips (const Context& context) const
{
    if (auto* e = editVM.get())
        return e->clips.get();
    return context ? context->allClips : std::vector<AudioClip>();
}

std::optional<std::string> ActionSession::goneReason() const
{
    if ((hadEdit && editVM.get() == nullptr) || (hadMixer && mixerVM.get() == nullptr))
        return "the session window closed";
    if (hadManager && facade.get() == nullptr)
        return "the engine went away";
    return std::nullopt;
}

bool ActionSession::stopRequested() const { return gone->isCancelled() || (request != nullptr && request->isCancelled()); }

//==============================================================================
// Resolution

namespace
{
/** The names for a refusal: at most a dozen, then how many more. */
std::string listed (const std::vector<std::string>& names)
{
    constexpr std::size_t most = 12;
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < most; ++i)
        out += (i > 0 ? ", " : "") + names[i];
    if (names.size() > most)
        out += " and " + std::to_string (names.size() - most) + " more";
    return out;
}

json::Json question (const char* kind, const std::vector<std::string>& names)
{
    return { { "pendingSelection", true }, { "selectionType", kind }, { "candidates", names } };
}
} // namespace

TrackLookup ActionSession::trackAmong (const TrackRef& ref, const std::vector<Track>& tracks)
{
    std::vector<Candidate> candidates;
    for (const auto& t : tracks)
        candidates.push_back ({ t.name, std::nullopt });
    const auto r = resolveName (ref.text, candidates, ResolveRules { true, std::string ("track") });
    TrackLookup out;
    if (r.found())
    {
        out.track = tracks[r.index];
        return out;
    }
    std::vector<std::string> names;
    for (const auto i : r.candidates)
        names.push_back (numbered (tracks[i], tracks));
    std::vector<std::string> all;
    for (const auto& t : tracks)
        all.push_back (numbered (t, tracks));
    const auto named = "Track '" + ref.text + "' not found";
    switch (r.outcome)
    {
        case Resolution::Outcome::ambiguous:
            out.refusal = "Which track: " + alternatives (names) + "?";
            out.details = question ("track", names);
            break;
        case Resolution::Outcome::outOfRange:
            out.refusal = named + ": the session has " + std::to_string (tracks.size()) + (tracks.size() == 1 ? " track" : " tracks")
                          + (tracks.empty() ? std::string() : " (" + listed (all) + ")");
            break;
        default:
            if (! names.empty())
            {
                out.refusal = named + ". Which track: " + alternatives (names) + "?";
                out.details = question ("track", names);
            }
            else
                out.refusal = named + (tracks.empty() ? std::string (": the session has no tracks") : " (the tracks are " + listed (all) + ")");
            break;
    }
    log (juce::String::fromUTF8 ("❌ ") + utf8 (out.refusal));
    return out;
}

TrackLookup ActionSession::track (const TrackRef& ref, const Context& context) const { return trackAmong (ref, liveTracks (context)); }

MarkerLookup ActionSession::markerAmong (const MarkerRef& ref, const std::vector<SectionMarker>& markers)
{
    std::vector<Candidate> candidates;
    for (const auto& m : markers)
        candidates.push_back ({ m.name, m.id });
    const auto r = resolveName (ref.text, candidates, ResolveRules { true, std::nullopt });
    MarkerLookup out;
    if (r.found())
    {
        out.marker = markers[r.index];
        return out;
    }
    const auto described = [] (const SectionMarker& m) { return m.name + " (id " + m.id + ")"; };
    std::vector<std::string> names, all;
    for (const auto i : r.candidates)
        names.push_back (described (markers[i]));
    for (const auto& m : markers)
        all.push_back (described (m));
    if (r.outcome == Resolution::Outcome::ambiguous)
    {
        out.refusal = "Which marker: " + alternatives (names) + "?";
        out.details = question ("marker", names);
        return out;
    }
    out.refusal = "no marker has the id, name or number '" + ref.text + "'"
                  + (markers.empty() ? std::string (" (the session has no section markers)") : " (the markers are " + listed (all) + ")");
    if (! names.empty())
    {
        out.refusal += ". Which marker: " + alternatives (names) + "?";
        out.details = question ("marker", names);
    }
    return out;
}

MarkerLookup ActionSession::marker (const MarkerRef& ref) const
{
    auto* e = editVM.get();
    return markerAmong (ref, e != nullptr ? e->sectionMarkers.get() : std::vector<SectionMarker>());
}

std::optional<double> ActionSession::secondsAtBarBeat (std::int64_t bar, double beat) const
{
    auto* e = editVM.get();
    if (e == nullptr)
        return std::nullopt;
    const auto map = e->timeMap();
    for (const auto& t : map.getTempos())
        if (! (t.bpm > 0.0) || ! std::isfinite (t.bpm))
            return std::nullopt;
    if (! (e->bpm.get() > 0.0f) || ! std::isfinite (e->bpm.get()))
        return std::nullopt;
    const auto seconds = map.secondsAt (map.beatAt ({ bar - 1, beat - 1.0 }));
    if (! std::isfinite (seconds))
        return std::nullopt;
    return seconds;
}

//==============================================================================
// Waits

assistant::AssistantTask<bool> ActionSession::waitForTimelineUpdate (double timeoutSeconds, std::string reason)
{
    auto* m = facade.get();
    if (m == nullptr)
    {
        log (juce::String::fromUTF8 ("🔄 Engine manager not available for timeline update wait (") + utf8 (reason) + ")");
        co_return false;
    }
    log (juce::String::fromUTF8 ("🔄 Starting timeline update wait (") + utf8 (reason) + ")...");
    // Awaited as a named object: the compiler must not destroy a temporary of
    // the await expression twice.
    auto publication = assistant::nextPublication (stepContext, m->timeline, timeoutSeconds);
    const bool published = co_await publication;
    if (! published)
        log (juce::String::fromUTF8 ("🔄 Timeline update wait timed out (") + utf8 (reason) + ", " + utf8 (numberText (timeoutSeconds))
             + "s), proceeding anyway");
    log (juce::String::fromUTF8 ("🔄 Timeline update wait completed (") + utf8 (reason) + ")");
    co_return published;
}

assistant::AssistantTask<bool> ActionSession::waitForEditViewModelTimelineUpdate (double timeoutSeconds, std::string reason)
{
    auto* e = editVM.get();
    if (e == nullptr)
        co_return false;
    const auto baseline = e->timeline.get();
    log (juce::String::fromUTF8 ("🔄 Waiting for editor timeline update (") + utf8 (reason) + ")...");
    std::function<bool (const SharedText&)> differs = [baseline] (const SharedText& now) { return now != baseline; };
    auto publication = assistant::nextPublication<SharedText> (stepContext, e->timeline, timeoutSeconds, differs);
    const bool published = co_await publication;
    if (! published)
        log (juce::String::fromUTF8 ("🔄 Editor timeline update wait timed out (") + utf8 (reason) + ", " + utf8 (numberText (timeoutSeconds))
             + "s), proceeding anyway");
    log (juce::String::fromUTF8 ("🔄 Editor timeline update wait completed (") + utf8 (reason) + ")");
    co_return published;
}

assistant::AssistantTask<bool> ActionSession::waitUntil (std::function<bool()> condition, double timeoutSeconds)
{
    constexpr double step = 0.01;
    for (double waited = 0.0;; waited += step)
    {
        if (condition())
            co_return true;
        if (waited >= timeoutSeconds)
            co_return false;
        co_await assistant::pause (stepContext, step);
    }
}

assistant::AssistantTask<bool> ActionSession::settleClips (double seconds)
{
    // The lanes are re-read 50 to 100 ms after an edit; a full re-read is
    // published on the turn after that.
    co_await assistant::pause (stepContext, seconds);
    co_await assistant::nextTurn (stepContext);
    co_await assistant::nextTurn (stepContext);
    co_return editVM.get() != nullptr;
}

} // namespace korimbale::actions
