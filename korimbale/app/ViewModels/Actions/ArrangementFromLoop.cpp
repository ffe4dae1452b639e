// What plays in the sections: switching a section's clips off and on, filling
// every section from one, and a whole song built from the loop at the start.
#include "SectionSteps.h"

#include "../../Utils/NumberText.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace korimbale::sections
{

using actions::failed;
using actions::log;
using actions::lower;
using actions::succeeded;

namespace
{
// Awaits one step and, when it reports false, ends the enclosing coroutine with an answer built
// from the ledger so far. It therefore needs action, what and ledger in scope under exactly these
// names. The do/while wrapper makes it a single statement, so it can be the whole body of the
// paste loops below. Leaving by co_return still destroys the locals, which is what lets
// HeldPasteUpdates let go of its hold when a paste step fails.
#define SECTION_STEP(call)                               \
    do                                                   \
    {                                                    \
        auto step = (call);                              \
        if (! co_await step)                             \
            co_return answer (action, what, "", ledger); \
    } while (false)

/** Switches clips and counts, from the lanes read back, those that show the wanted state. */
Task<std::size_t> switchClips (Core& core, const std::vector<std::string>& ids, bool disabled)
{
    // The view model is asked for again after the waits instead of being kept, because it can come
    // back null. When it does, the count stays 0 and the callers report that as a shortfall.
    if (auto* e = core.edit())
        e->setClipsDisabledBatch (ids, disabled);
    auto settling = core.settleClips (0.05);
    co_await settling;
    auto reading = readBack (core);
    co_await reading;
    // The count walks the lanes, not the ids, so each clip counts once and a clip that was already
    // in the wanted state counts too. Callers compare the result with ids.size(), so the ids
    // passed in must hold no duplicates: the same id given twice could never reach a count of 2.
    std::size_t n = 0;
    if (auto* e = core.edit())
        for (const auto& c : e->clips.get())
            if (c.isDisabled == disabled && std::find (ids.begin(), ids.end(), c.id) != ids.end())
                ++n;
    co_return n;
}

/** Holds paste updates back for as long as it lives, whichever way the operation ends. */
struct HeldPasteUpdates
{
    explicit HeldPasteUpdates (Core& c) : core (c)
    {
        if (auto* e = core.edit())
            e->clipboard().setSuppressTimelineUpdatesOnPaste (true);
    }
    ~HeldPasteUpdates() { release(); }
    void release()
    {
        if (auto* e = core.edit())
            e->clipboard().setSuppressTimelineUpdatesOnPaste (false);
    }
    // Not copyable, because the destructor of a copy would lift the hold while the original still
    // relies on it.
    HeldPasteUpdates (const HeldPasteUpdates&) = delete;
    HeldPasteUpdates& operator= (const HeldPasteUpdates&) = delete;
    Core& core;
};
} // namespace

//==============================================================================
Task<ActionResult> setClipsDisabledInSection (Core& core, Section p, AIAction action, bool disabled)
{
    const auto requested = p.section ? std::optional<std::string> (p.section->text) : std::nullopt;
    if (! requested)
        co_return failed (action, "Missing sectionName parameter");
    auto* e = core.edit();
    const auto s = arrangement::findSectionByName (*requested, e->sectionMarkers.get());
    if (! s)
        co_return failed (action, "No section named '" + *requested + "' found");
    const char* verb = disabled ? "Disabled" : "Enabled";
    const char* word = disabled ? "disable" : "enable";

    // A number is a track's place counted from 1, as the prompt teaches; a
    // name must name a track: neither switches every track by mistake.
    std::optional<std::string> identifier;
    // Text is kept as it was given, while a number is cut towards zero, so 2.9 becomes "2". The
    // bound of 1.0e15 keeps the cast to a 64-bit integer within range.
    if (p.track && p.track->is_string())
        identifier = p.track->get<std::string>();
    else if (p.track && p.track->is_number() && std::isfinite (p.track->get<double>()) && std::abs (p.track->get<double>()) < 1.0e15)
        identifier = std::to_string ((std::int64_t) std::trunc (p.track->get<double>()));
    std::optional<Track> track;
    const auto tracks = e->tracks.get();
    if (identifier)
    {
        // Anything that reads as an integer is taken as a position, even when it came as text: "2"
        // means tracks[1]. An integer out of range does not fall back to a search by name; it
        // leaves track empty and ends in the refusal below.
        if (const auto position = parseInteger (*identifier))
        {
            if (*position >= 1 && *position <= (std::int64_t) tracks.size())
                track = tracks[(std::size_t) *position - 1];
        }
        else
            for (const auto& t : tracks)
                if (lower (t.name) == lower (*identifier))
                {
                    // Names are compared without regard to case, and the first track in order wins
                    // when several share a name.
                    track = t;
                    break;
                }
        if (! track)
            co_return failed (action, "Track '" + *identifier + "' not found; no clip was switched");
    }

    // Clips are gathered by overlap with the section, and nothing is split here, so a clip that
    // reaches over the section's edge is switched as a whole.
    std::vector<std::string> ids;
    for (const auto& c : e->clips.get())
        if (arrangement::overlaps (c, s->position, s->end) && (! track || c.trackId == track->id))
            ids.push_back (c.id);
    const auto where = track ? " on track " + *identifier + " (" + track->name + ")" : std::string (" on all tracks");
    // A section without matching clips is a success with nothing to do, unlike an unknown section
    // or track.
    if (ids.empty())
        co_return succeeded (action, "No clips found in '" + *requested + "' to " + word);
    auto switching = switchClips (core, ids, disabled);
    const auto n = co_await switching;
    // Fewer clips in the wanted state than were asked for is a failure that gives both numbers:
    // with 4 ids and 3 read back as disabled, the answer says 3 of 4 and that 1 was left as it
    // was.
    if (n < ids.size())
        co_return failed (action, std::string (verb) + " " + std::to_string (n) + " of " + std::to_string (ids.size()) + " clip(s) in '" + *requested + "'" + where
                                      + "; the engine left " + std::to_string (ids.size() - n) + " as they were");
    co_return succeeded (action, std::string (verb) + " " + std::to_string (n) + " clip(s) in '" + *requested + "'" + where);
}

//==============================================================================
Task<ActionResult> fillFromSection (Core& core, Section p, AIAction action)
{
    auto* e = core.edit();
    const auto markers = e->sectionMarkers.get();
    if (markers.size() < 2)
        co_return failed (action, "Need at least 2 section markers to fill arrangement");
    // Without a named section, the first marker in the list is the source.
    const auto source = p.section ? p.section->text : markers.front().name;
    const auto s = arrangement::findSectionByName (source, markers);
    if (! s)
        co_return failed (action, "No section named '" + source + "' found");
    std::vector<SectionMarker> targets;
    // Targets are told apart by name, not by marker. If two sections are both called "Chorus" and
    // that is the source, neither is filled.
    for (const auto& m : markers)
        if (lower (m.name) != lower (s->name))
            targets.push_back (m);
    // Written as a negated comparison so that a length that is not a number is refused along with
    // zero and negative ones. The repeat count below divides by this length.
    if (! (s->length > 0.0) && ! targets.empty())
        co_return failed (action, "Refused: the section '" + source + "' has no length to fill with; nothing was changed");

    const auto what = "Filling from '" + source + "'";
    Ledger ledger;
    std::size_t copied = 0;
    // The split has to come before the copy, so that the copy works on the clips as they are after
    // the cuts at the section's ends.
    SECTION_STEP (splitStep (core, s->position, s->end, ledger));
    SECTION_STEP (copyStep (core, s->position, s->end, ledger, copied));
    // Nothing to copy fills nothing, whatever the sections are.
    if (copied == 0 && ! targets.empty())
        co_return failed (action, "Filled 0 sections: '" + source + "' holds no clips to copy");
    std::size_t filled = 0;
    for (const auto& m : targets)
    {
        // Only whole repeats that fit are pasted, but at least one. With a source of 8 s, a target
        // of 20 s gets floor(2.5) = 2 pastes, at 0 and 8 s from its start, and its last 4 s get
        // none; a target of 6 s gets one.
        const auto repeats = m.length > s->length ? std::max<std::int64_t> (1, (std::int64_t) std::floor (m.length / s->length)) : 1;
        for (std::int64_t k = 0; k < repeats && copied > 0; ++k)
            SECTION_STEP (pasteStep (core, m.position + (double) k * s->length, ledger));
        ++filled;
    }
    SECTION_STEP (pauseStep (core, 0.1, ledger, "the timeline was read back"));
    SECTION_STEP (readBack (core));
    const auto message = "Filled " + std::to_string (filled) + " sections with audio from '" + source + "'";
    // This is reached with 0 when there were no targets, that is when every marker bears the
    // source's name.
    if (filled == 0)
        co_return failed (action, message);
    co_return answer (action, what, message, ledger);
}

//==============================================================================
Task<ActionResult> buildFromLoop (Core& core, actions::BuildFromLoop p, AIAction action, std::optional<SessionContext> context)
{
    // The genre comes from the first of these that is present: the request, the session's context,
    // the user's preference, and then "pop".
    std::string words = "pop";
    if (p.genre)
        words = *p.genre;
    else if (context && context->genre)
        words = *context->genre;
    else if (context && context->userPreferences.preferredGenre)
        words = *context->userPreferences.preferredGenre;
    const auto genre = arrangement::genreFrom (words);
    const auto genreText = std::string (arrangement::rawValue (genre));

    std::string structure;
    if (p.structure)
        structure = *p.structure;
    else if (p.sections)
    {
        // An explicit structure wins over a list of sections, and a list that cannot be turned
        // into a structure falls back to the genre's default instead of failing.
        if (const auto s = arrangement::structureFromSections (*p.sections))
            structure = *s;
        else
            structure = arrangement::defaultStructure (genre);
    }
    else
        structure = arrangement::defaultStructure (genre);

    // Everything that can refuse is checked before the first marker.
    const auto parts = arrangement::parseStructure (structure);
    if (parts.empty())
        co_return failed (action, "No valid sections in structure");
    if (parts.size() > arrangement::mostSections)
        co_return failed (action, "Refused: the structure has " + std::to_string (parts.size()) + " sections, at most "
                                      + std::to_string (arrangement::mostSections) + " are laid out; nothing was changed");
    if (! usableTempo (core))
        co_return failed (action, "Refused: the session has no usable tempo to count bars with; nothing was changed");
    std::optional<std::map<std::string, std::vector<std::int64_t>>> explicitMap;
    if (p.muteMap && p.muteMap->is_object())
    {
        const auto* it = &*p.muteMap;
        std::map<std::string, std::vector<std::int64_t>> m;
        // The map is taken whole or not at all: a single value that is not a list discards it, and
        // the genre's rules apply instead. Inside a list, entries that are not usable numbers are
        // skipped and fractions are cut off.
        bool lists = true;
        for (const auto& [key, value] : it->items())
        {
            if (! value.is_array())
            {
                lists = false;
                break;
            }
            auto& ids = m[key];
            for (const auto& v : value)
                if (v.is_number() && std::isfinite (v.get<double>()) && std::abs (v.get<double>()) < 1.0e15)
                    ids.push_back ((std::int64_t) v.get<double>());
        }
        // An empty object also counts as a given map, so it silences nothing and keeps the genre's
        // rules out.
        if (lists)
            explicitMap = std::move (m);
    }

    struct Entry
    {
        std::string name;
        double start, length;
    };
    std::vector<Entry> plan;
    const auto what = "Building the " + genreText + " arrangement";
    Ledger ledger;
    // The sections are laid end to end from 0: each starts exactly where the one before it ended,
    // with no gaps.
    double position = 0.0;
    for (const auto& part : parts)
    {
        const auto end = barsFrom (core, position, part.bars);
        // An end that does not lie past the start would give an empty section and stop the layout
        // from advancing, so the build ends here with what the ledger holds.
        if (! end || ! (*end > position))
            co_return answer (action, what, "", ledger);
        const auto length = *end - position;
        makeMarker (core, part.name, position, length, ledger);
        plan.push_back ({ part.name, position, length });
        position = *end;
        // Each marker is re-read from the engine: one a turn keeps the window live.
        co_await assistant::nextTurn (core.steps());
        if (! goingOn (core, ledger, "the marker '" + part.name + "' was followed by the rest"))
            co_return answer (action, what, "", ledger);
    }
    SECTION_STEP (pauseStep (core, 0.1, ledger, "the loop was copied"));

    // The first section is the loop that fills the others. front() is valid because an empty
    // structure was refused above and each part added one entry to the plan.
    const auto loopStart = plan.front().start, loopLength = plan.front().length;
    // If no clip overlaps the first section, the copying is skipped altogether, but the markers
    // stay and the answer reports 0 sections filled.
    bool any = false;
    for (const auto& c : core.edit()->clips.get())
        any = any || arrangement::overlaps (c, loopStart, loopStart + loopLength);
    std::size_t filled = 0;
    if (any)
    {
        std::size_t copied = 0;
        SECTION_STEP (splitStep (core, loopStart, loopStart + loopLength, ledger));
        SECTION_STEP (copyStep (core, loopStart, loopStart + loopLength, ledger, copied));
        {
            // Each paste leaves its lanes to one read at the end; the hold is
            // let go on every way out, a cancellation included.
            HeldPasteUpdates held (core);
            // Starts at 1 because entry 0 is the loop itself.
            for (std::size_t i = 1; i < plan.size() && copied > 0; ++i)
            {
                // Repeats are rounded up here, unlike in fillFromSection, so that no tail stays
                // empty: a loop of 8 s in a section of 20 s is pasted ceil(2.5) = 3 times. The
                // small subtraction absorbs rounding noise, so a ratio of 2.0000000001 gives 2
                // pastes and not 3.
                const auto repeats = std::max<std::int64_t> (1, (std::int64_t) std::ceil (plan[i].length / loopLength - 1.0e-9));
                for (std::int64_t k = 0; k < repeats; ++k)
                    SECTION_STEP (pasteStep (core, plan[i].start + (double) k * loopLength, ledger, true));
            }
        }
        filled = plan.size() - 1;
        // The hold on paste updates ended with the block above, so this pause and the read after
        // it run with updates allowed again.
        SECTION_STEP (pauseStep (core, 0.1, ledger, "the timeline was read back"));
        SECTION_STEP (readBack (core));
    }

    // Which tracks each section silences: the given map, else the genre's rules.
    const auto tracks = context ? context->tracks : std::vector<Track>();
    auto* e = core.edit();
    // Taken only after the read back, so that the freshly pasted clips are in the list and can be
    // switched off too.
    const auto clips = e->clips.get();
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> muteMap;
    if (explicitMap)
        for (const auto& [k, v] : *explicitMap)
            muteMap.emplace_back (k, v);
    else
    {
        const auto categories = arrangement::buildTrackCategoryMap (tracks, clips);
        for (const auto& entry : plan)
        {
            // A section without a rule for this genre, or whose rule matches no track, gets no
            // entry and keeps all its clips playing.
            const auto* rule = arrangement::muteRuleFor (genre, entry.name);
            if (rule == nullptr)
                continue;
            std::vector<std::int64_t> ids;
            for (const auto c : rule->categories)
                if (const auto it = categories.find (c); it != categories.end())
                    ids.insert (ids.end(), it->second.begin(), it->second.end());
            if (ids.empty())
                continue;
            // Sections that share a name share one entry, because the loop below already applies
            // an entry to each section of that name.
            const auto same = std::find_if (muteMap.begin(), muteMap.end(), [&entry] (const auto& m) { return lower (m.first) == lower (entry.name); });
            if (same == muteMap.end())
                muteMap.emplace_back (entry.name, ids);
            else
                same->second = ids;
        }
    }

    // Every section of a name gets its contrast, not only the first.
    std::vector<std::string> toSwitch;
    for (const auto& [name, ids] : muteMap)
        for (const auto& entry : plan)
        {
            if (lower (entry.name) != lower (name))
                continue;
            // A clip that overlaps two silenced sections is added once. A second entry would make
            // the count from switchClips fall short of toSwitch.size() and be recorded as a miss.
            for (const auto& c : clips)
                if (arrangement::overlaps (c, entry.start, entry.start + entry.length) && std::find (ids.begin(), ids.end(), c.trackId) != ids.end()
                    && std::find (toSwitch.begin(), toSwitch.end(), c.id) == toSwitch.end())
                    toSwitch.push_back (c.id);
        }
    if (! toSwitch.empty())
    {
        auto switching = switchClips (core, toSwitch, true);
        const auto n = co_await switching;
        // A shortfall does not end the build; it goes into the ledger, from which the final answer
        // is made.
        if (n == toSwitch.size())
            ledger.did ("disabled " + std::to_string (n) + " clips");
        else
            ledger.miss ("disabled " + std::to_string (n) + " of " + std::to_string (toSwitch.size()) + " clips");
    }
    auto message = "Built " + genreText + " arrangement: " + std::to_string (plan.size()) + " sections, filled " + std::to_string (filled)
                   + " sections with loop audio";
    if (! muteMap.empty())
        message += ", disabled " + std::to_string (toSwitch.size()) + " clips for " + genreText + " section contrast";
    co_return answer (action, what, message, ledger);
}

#undef SECTION_STEP

} // namespace korimbale::sections
