/*
 * Turns the words of a request into the tracks, markers and seconds of the open session, and lets
 * action handlers wait until an edit has shown up. The view models and the engine manager are held
 * by weak reference and fetched again on each call, so a pointer is good only until the next
 * co_await. Track lookup runs in layers, from exact name to number to looser name matches, and
 * stops at the first layer that settles it. A failed lookup becomes refusal text, with a JSON
 * question when there are candidates to choose from. The waits report a time-out as false and
 * leave it to the caller to go on or give up.
 */
#include "ActionSession.h"

#include "../../Assistant/Actions/NameResolver.h"
#include "../../Assistant/PublicationAwait.h"
#include "../../Utils/NumberText.h"

#include <algorithm>
#include <cmath>

namespace korimbale::actions
{

// The header's extern declaration gives this const object external linkage; without it a
// namespace-scope const would be private to this translation unit.
const TypeLog log ("ActionExecutor: ");

ActionResult succeeded (const AIAction& action, std::string message, json::Json details)
{
    return ActionResult { action, true, std::move (message), std::move (details) };
}

ActionResult failed (const AIAction& action, std::string message, json::Json details)
{
    return ActionResult { action, false, std::move (message), std::move (details) };
}

std::string numberText (double v)
{
    // Below 2^24 a float's text has no exponent, as the double's has none.
    if (std::isfinite (v) && std::abs (v) < 16777216.0 && (double) (float) v == v)
        return shortestText ((float) v);
    // Values that reach this line are those no float holds exactly (a double 0.1 changes when cast
    // to float and back), those from 2^24 up, and infinities and NaN.
    return shortestText (v);
}

juce::String parametersForLog (const json::Json& parameters)
{
    if (! parameters.is_object())
        return "(no parameters)";
    // The key is tested before it is read, because indexing a const JSON object cannot insert a
    // missing one. An operation that is not a string is logged like an absent one, and its key
    // still appears in the list.
    const auto op = parameters.contains ("operation") && parameters["operation"].is_string() ? parameters["operation"].get<std::string>()
                                                                                             : std::string ("(no operation)");
    juce::StringArray keys;
    for (const auto& [key, value] : parameters.items())
        keys.add (utf8 (key));
    return utf8 (op) + " (keys: " + keys.joinIntoString (", ") + ")";
}

// The position counts from 0 and the first match wins; numbered() adds the 1 that people see.
std::optional<std::size_t> positionOfEngineId (const std::vector<Track>& tracks, std::int64_t engineTrackId)
{
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].engineTrackId == engineTrackId)
            return i;
    return std::nullopt;
}

// Pass the whole session list, not a filtered one: the number is the place in that list, and
// trackNumbered reads a plain number back as the same place. A track whose engine id is not in the
// list gets its name alone.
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
    // The context is built from the scheduler alone in the initialiser list, so the hook is put in
    // afterwards. The services were taken by value, which lets it be moved out of them.
    stepContext.runOffMessageThread = std::move (s.runOffMessageThread);
}

// Null when the manager is gone and also while its engine is not initialised, so callers test the
// result each time, as UndoStepScope does.
std::shared_ptr<ZorviEngineBindings> ActionSession::bridge() const
{
    auto* m = facade.get();
    if (m == nullptr || ! m->isInitialized.get())
        return nullptr;
    return m->getEngineInstance();
}

// The request's snapshot serves only when there is no edit view model; without a snapshot either,
// the list is empty. The result is a copy that later edits do not change.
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

// The had... flags tell a view model that was never supplied from one that has since gone: a
// session built without a mixer has a null reference here and still gives no reason. The window is
// looked at first, so its text wins when the engine has gone too.
std::optional<std::string> ActionSession::goneReason() const
{
    if ((hadEdit && editVM.get() == nullptr) || (hadMixer && mixerVM.get() == nullptr))
        return "the session window closed";
    if (hadManager && facade.get() == nullptr)
        return "the engine went away";
    return std::nullopt;
}

// The request's token is null until setRequest gives one, so only the owner's token can be read
// without a test.
bool ActionSession::stopRequested() const { return gone->isCancelled() || (request != nullptr && request->isCancelled()); }

//==============================================================================
// Resolution

namespace
{
/** The names for a refusal: at most a dozen, then how many more. */
std::string listed (const std::vector<std::string>& names)
{
    // Fourteen names give the first twelve and then " and 2 more"; exactly twelve give no tail.
    constexpr std::size_t most = 12;
    std::string out;
    for (std::size_t i = 0; i < names.size() && i < most; ++i)
        out += (i > 0 ? ", " : "") + names[i];
    if (names.size() > most)
        out += " and " + std::to_string (names.size() - most) + " more";
    return out;
}

// TrackLookup::refusalWith recognises a question by the "pendingSelection" key alone, so the key
// must stay in step with it, and a plain refusal must not carry it.
json::Json question (const char* kind, const std::vector<std::string>& names)
{
    return { { "pendingSelection", true }, { "selectionType", kind }, { "candidates", names } };
}
} // namespace

namespace
{
std::string lowerCase (const std::string& s) { return utf8 (s).toLowerCase().toStdString(); }

// std::string::find reports an empty needle at position 0, so without the guard a track with an
// empty name would match every request.
bool containsText (const std::string& haystack, const std::string& needle) { return ! needle.empty() && haystack.find (needle) != std::string::npos; }

// A sign is not a digit, so "+3" fails here and is left to normalisedNumber. The plain range test
// also avoids isdigit, which is undefined for the negative char values that UTF-8 bytes can have.
bool allDigits (const std::string& s)
{
    return ! s.empty() && std::all_of (s.begin(), s.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

Resolution oneTrack (std::size_t i)
{
    Resolution r;
    r.outcome = Resolution::Outcome::found;
    r.index = i;
    return r;
}

// Candidates are indexes into the caller's track list, not ids, so they are valid only with that
// same list.
Resolution fromTracks (std::vector<std::size_t> matches)
{
    if (matches.size() == 1)
        return oneTrack (matches.front());
    Resolution r;
    r.outcome = matches.empty() ? Resolution::Outcome::notFound : Resolution::Outcome::ambiguous;
    r.candidates = std::move (matches);
    return r;
}

/** A number names a track by its place, then by its engine id, then by its id. */
std::optional<std::size_t> trackNumbered (std::int64_t n, const std::vector<Track>& tracks)
{
    // Place beats ids: with three tracks, 2 means index 1 even if another track has engine id 2,
    // while 7 is past the places and is looked up among the ids. The size is cast to signed so
    // that a negative number compares as negative.
    if (n >= 1 && n <= (std::int64_t) tracks.size())
        return (std::size_t) (n - 1);
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].engineTrackId == n)
            return i;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == n)
            return i;
    return std::nullopt;
}

/** "track 3", "track_3", "+3": the number after the word, or a signed one. */
std::optional<std::int64_t> normalisedNumber (const std::string& trimmedAsked)
{
    const auto lower = lowerCase (trimmedAsked);
    auto rest = trimmedAsked;
    // Both prefixes are six characters long, which is what substr (6) relies on. "Track 3" leaves
    // "3"; "+3" has no prefix and is parsed whole.
    if (lower.rfind ("track ", 0) == 0 || lower.rfind ("track_", 0) == 0)
        rest = utf8 (trimmedAsked.substr (6)).trim().toStdString();
    return parseInteger (rest);
}

/** Every word of `asked` is a word of `name`. */
bool wordsWithin (const std::vector<std::string>& asked, const std::vector<std::string>& name)
{
    // all_of is true for an empty list, so a request without words would otherwise fit every name.
    return ! asked.empty()
           && std::all_of (asked.begin(), asked.end(), [&name] (const std::string& w) { return std::find (name.begin(), name.end(), w) != name.end(); });
}

/** How the assistant names a track: its exact name (any letter case); a
    number (its place counted from 1, then its engine id, then its id); a
    name equal but for spaces and punctuation; a name that holds the words
    or is held in them, when one track fits; the track of the clips whose
    name holds them, when they are all on one. Several that fit equally are
    a question, never the first of the list. */
Resolution resolveTrack (const std::string& raw, const std::vector<Track>& tracks, const std::vector<AudioClip>& clips)
{
    const auto asked = utf8 (raw).trim().toStdString();
    // Gives the same outcome as the end of this function, but with no candidates to ask about.
    if (asked.empty())
        return {};
    const auto lower = lowerCase (asked);

    std::vector<std::size_t> byName;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (lowerCase (tracks[i].name) == lower)
            byName.push_back (i);
    // Names come before numbers, so a track called "808" is found by that name and not taken for
    // place 808. Two tracks of one name are returned as ambiguous.
    if (! byName.empty())
        return fromTracks (byName);

    // A plain number is a number and nothing else.
    if (allDigits (asked))
    {
        // Zero is no place in a list counted from 1, so a plain "0" is compared with track ids
        // only. Digits that give no number, or a number no track has, both end as outOfRange and
        // never reach the looser name matching.
        const auto n = parseInteger (asked);
        if (n && *n == 0)
            for (std::size_t i = 0; i < tracks.size(); ++i)
                if (tracks[i].id == 0)
                    return oneTrack (i);
        if (n && *n != 0)
            if (const auto at = trackNumbered (*n, tracks))
                return oneTrack (*at);
        Resolution r;
        r.outcome = Resolution::Outcome::outOfRange;
        return r;
    }
    // "track 3" is a number too: one past the tracks is none of them, never
    // the track whose name it holds ("track 10" is not "Track 1").
    if (const auto n = normalisedNumber (asked))
    {
        if (const auto at = trackNumbered (*n, tracks))
            return oneTrack (*at);
        Resolution r;
        r.outcome = Resolution::Outcome::outOfRange;
        return r;
    }

    const auto canonical = canonicalName (asked);
    std::vector<std::size_t> byCanonical;
    // A request that canonicalName reduces to nothing must not equal a track name that is reduced
    // to nothing as well.
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (! canonical.empty() && canonicalName (tracks[i].name) == canonical)
            byCanonical.push_back (i);
    if (! byCanonical.empty())
        return fromTracks (byCanonical);

    // A name that holds the words asked, or is held in them ("drum" is
    // Drums, "Drums Bus" is Drums too): taken when one track fits. Among
    // several, the one whose own words hold them is the closer fit.
    std::vector<std::size_t> containing;
    for (std::size_t i = 0; i < tracks.size(); ++i)
    {
        const auto name = lowerCase (tracks[i].name);
        if (containsText (name, lower) || containsText (lower, name))
            containing.push_back (i);
    }
    // With tracks "Bass Guitar" and "Bassoon", "Bass" is held in both names, but only the first
    // has it as a whole word, so that one is taken. If whole words do not leave exactly one track,
    // the full list of containing tracks goes on to be the question.
    if (containing.size() > 1)
    {
        std::vector<std::size_t> byWords;
        const auto words = wordsOf (asked);
        for (const auto i : containing)
            if (wordsWithin (words, wordsOf (tracks[i].name)))
                byWords.push_back (i);
        if (byWords.size() == 1)
            return oneTrack (byWords.front());
    }
    if (! containing.empty())
        return fromTracks (containing);

    // The track of the clips so named ("kick": the track of "Kick Loop").
    std::vector<std::size_t> owning;
    // Clips point to their track by id, not by engine id. A track is added once however many of
    // its clips match, so several "Kick" clips on one track still settle on it.
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (std::any_of (clips.begin(), clips.end(), [&] (const AudioClip& c) { return c.trackId == tracks[i].id && containsText (lowerCase (c.name), lower); }))
            owning.push_back (i);
    if (! owning.empty())
        return fromTracks (owning);

    // Nothing fits: the tracks that share a word with it, for the question.
    Resolution r;
    // These tracks are only suggestions and the outcome stays unfound, even when there is just
    // one: "Lead Vox" offers "Vox Dry" because they share a word, and does not pick it.
    const auto words = wordsOf (asked);
    for (std::size_t i = 0; i < tracks.size(); ++i)
    {
        const auto own = wordsOf (tracks[i].name);
        if (std::any_of (words.begin(), words.end(), [&own] (const std::string& w) { return std::find (own.begin(), own.end(), w) != own.end(); }))
            r.candidates.push_back (i);
    }
    return r;
}
} // namespace

// The lists must be the ones the answer is about, since the indexes that resolveTrack returns are
// used on them directly. On success the track is copied out and the refusal stays empty.
TrackLookup ActionSession::trackAmong (const TrackRef& ref, const std::vector<Track>& tracks, const std::vector<AudioClip>& clips)
{
    const auto r = resolveTrack (ref.text, tracks, clips);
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
        // With two tracks, "9" gives "Track '9' not found: the session has 2 tracks (1. Drums, 2.
        // Bass)". The details stay empty, so refusalWith may add its consequence.
        case Resolution::Outcome::outOfRange:
            out.refusal = named + ": the session has " + std::to_string (tracks.size()) + (tracks.size() == 1 ? " track" : " tracks")
                          + (tracks.empty() ? std::string() : " (" + listed (all) + ")");
            break;
        // Near names turn the refusal into a question; without them it lists the tracks there are.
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
    // The emoji is not ASCII, so the literal has to go through fromUTF8 rather than the plain
    // juce::String constructor.
    log (juce::String::fromUTF8 ("❌ ") + utf8 (out.refusal));
    return out;
}

TrackLookup ActionSession::track (const TrackRef& ref, const Context& context) const { return trackAmong (ref, liveTracks (context), liveClips (context)); }

MarkerLookup ActionSession::markerAmong (const MarkerRef& ref, const std::vector<SectionMarker>& markers)
{
    // Candidates are added in the order of the markers, which is what lets the resolved index be
    // used on the marker list.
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
    // A person tells markers of one name apart by where they stand.
    const auto described = [] (const SectionMarker& m) { return m.name + " at bar " + std::to_string (m.bars + 1); };
    std::vector<std::string> names, all, ids;
    for (const auto i : r.candidates)
    {
        // Bars are stored from 0 and shown from 1, so a marker with bars 8 reads "Chorus at bar
        // 9". Names and ids are filled together, so entry i of one belongs to entry i of the
        // other.
        names.push_back (described (markers[i]));
        ids.push_back (markers[i].id);
    }
    for (const auto& m : markers)
        all.push_back (described (m));
    if (r.outcome == Resolution::Outcome::ambiguous)
    {
        out.refusal = "Which marker: " + alternatives (names) + "?";
        out.details = question ("marker", names);
        // The "clipIds" key carries marker ids here, in the order of the candidates shown.
        out.details["clipIds"] = ids;
        return out;
    }
    out.refusal = "no marker has the id, name or number '" + ref.text + "'"
                  + (markers.empty() ? std::string (" (the session has no section markers)") : " (the markers are " + listed (all) + ")");
    // The question is added after the list of markers, whereas trackAmong puts the question in
    // place of its list.
    if (! names.empty())
    {
        out.refusal += ". Which marker: " + alternatives (names) + "?";
        out.details = question ("marker", names);
        out.details["clipIds"] = ids;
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
    // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
    // turned away along with zero and negative tempos; isfinite catches infinity.
    for (const auto& t : map.getTempos())
        if (! (t.bpm > 0.0) || ! std::isfinite (t.bpm))
            return std::nullopt;
    if (! (e->bpm.get() > 0.0f) || ! std::isfinite (e->bpm.get()))
        return std::nullopt;
    // Bar and beat both go from 1-based to 0-based. Bar 5, beat 3 becomes { 4, 2.0 }; in 4/4 at a
    // steady 120 bpm that is 18 beats of half a second, so 9.0 seconds.
    const auto seconds = map.secondsAt (map.beatAt ({ bar - 1, beat - 1.0 }));
    if (! std::isfinite (seconds))
        return std::nullopt;
    return seconds;
}

//==============================================================================
// Waits

assistant::AssistantTask<bool> ActionSession::waitForTimelineUpdate (double timeoutSeconds, std::string reason)
{
    // The raw pointer is used only before the co_await, because the manager may go while the
    // coroutine is suspended. The reason is a by-value parameter so that it lives in the
    // coroutine's frame and can still be logged afterwards.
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
    // Logged after a time-out as well; the returned value is what tells the two apart.
    log (juce::String::fromUTF8 ("🔄 Timeline update wait completed (") + utf8 (reason) + ")");
    co_return published;
}

assistant::AssistantTask<bool> ActionSession::waitForEditViewModelTimelineUpdate (double timeoutSeconds, std::string reason)
{
    auto* e = editVM.get();
    if (e == nullptr)
        co_return false;
    // The baseline is read when the body gets here, so a change that landed earlier is part of it
    // and does not end the wait. The predicate holds its own copy and passes over publications
    // equal to it.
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

// The condition is looked at before the first pause, so a zero time-out still gives one look. With
// 0.025 the looks come at 0, 0.01, 0.02 and 0.03, and the last one returns false if it fails. Only
// the pauses are counted, not the time the condition itself takes. The condition runs again after
// each pause, so it should fetch view models anew rather than capture raw pointers.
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
    // The reference is read after the waits because the window may close during them. True says
    // only that the edit view model still exists, not that any clip changed.
    co_return editVM.get() != nullptr;
}

} // namespace korimbale::actions
