// Sections edited as blocks of time: duplicate, repeat, delete, move, insert,
// extend and copy. Every parameter and the section are checked before the
// first change; each step reads back what the engine did.
#include "SectionSteps.h"

#include <algorithm>
#include <cmath>

namespace korimbale::sections
{

using actions::failed;
using actions::log;
using actions::lower;
using actions::succeeded;

namespace
{
// After lookUp returns, exactly one of section and refusal is set. Callers test refusal first and
// may then dereference section without another check.
struct Lookup
{
    std::string requested;
    std::optional<SectionMarker> section;
    std::optional<ActionResult> refusal;
};

Lookup lookUp (Core& core, const Section& p, const AIAction& action)
{
    Lookup out;
    if (! p.section)
    {
        out.refusal = failed (action, "Missing sectionName parameter");
        return out;
    }
    const auto& name = p.section->text;
    // The name as it was asked for is kept apart from the marker's own name: most report texts
    // quote requested, while the marker steps use the name stored in the marker.
    out.requested = name;
    // Without an edit view model the section stays empty, so the caller gets the same "No section
    // named" refusal as for an unknown name.
    if (auto* e = core.edit())
        out.section = arrangement::findSectionByName (name, e->sectionMarkers.get());
    if (! out.section)
        out.refusal = failed (action, "No section named '" + name + "' found");
    return out;
}

/** A bar and beat of the action (counted from 1) in seconds on the ruler, or the refusal. */
struct Place
{
    // Meaningful only while refusal is empty; a refused place leaves it at 0.0, which would
    // otherwise read as the start of the ruler.
    double seconds = 0.0;
    std::optional<ActionResult> refusal;
};

Place placeOf (Core& core, const Section& p, const AIAction& action, std::int64_t bar)
{
    Place out;
    const auto beat = p.at.beat.value_or (1);
    // A missing beat counts as beat 1, so bar 5 alone means the start of bar 5. Bar 0, beat 0 and
    // bar 100001 are refused. The beat has no upper limit here and goes to the tempo conversion as
    // given.
    if (bar < 1 || beat < 1 || bar > 100000)
    {
        out.refusal = failed (action, "Refused: bar " + std::to_string (bar) + " beat " + std::to_string (beat)
                                          + " is not a place in the session (bars and beats count from 1); nothing was changed");
        return out;
    }
    // The tempo is tested before the conversion is tried. An unusable tempo and a conversion
    // without a result both end in the refusal below, so a returned place without a refusal has a
    // converted time.
    const auto seconds = usableTempo (core) ? core.secondsAtBarBeat (bar, (double) beat) : std::nullopt;
    if (! seconds)
    {
        out.refusal = failed (action, "Refused: the session has no usable tempo to place bars at; nothing was changed");
        return out;
    }
    out.seconds = *seconds;
    return out;
}

ActionResult noTempo (const AIAction& action) { return failed (action, "Refused: the session has no usable tempo to count bars with; nothing was changed"); }

/** The clips that start inside a section, as the lanes show them now. */
std::vector<AudioClip> startingInside (const Core& core, const SectionMarker& s)
{
    // Selection looks at the start alone, so a clip that begins before the section and reaches
    // into it is left out. Delete and move therefore split at the edges first: the part inside
    // becomes a clip with its own start. The result holds copies, so it stays fixed while the
    // lanes change.
    std::vector<AudioClip> out;
    if (auto* e = core.edit())
        for (const auto& c : e->clips.get())
            if (arrangement::startsInside (c.startTime, s.position, s.end))
                out.push_back (c);
    return out;
}

// Looks the clip up by id, so a clip that was moved still counts as held. Without a view model the
// answer is false.
bool holds (const Core& core, const std::string& id)
{
    auto* e = core.edit();
    if (e == nullptr)
        return false;
    const auto& list = e->clips.get();
    return std::any_of (list.begin(), list.end(), [&id] (const AudioClip& c) { return c.id == id; });
}

std::string countText (std::size_t n, const char* one, const char* many) { return std::to_string (n) + " " + (n == 1 ? one : many); }
} // namespace

// One step of an operation, awaited as a named task; when the request was
// stopped during it, the operation answers with what it had done so far.
#define SECTION_STEP(call)                               \
    do                                                   \
    {                                                    \
        auto step = (call);                              \
        if (! co_await step)                             \
            co_return answer (action, what, "", ledger); \
    } while (false)

//==============================================================================
Task<ActionResult> duplicateSection (Core& core, Section p, AIAction action)
{
    const auto found = lookUp (core, p, action);
    if (found.refusal)
        co_return *found.refusal;
    // A copy of the marker as it was before the first step. The later steps work from its original
    // position, end and length even after the ripple has shifted the markers behind it.
    const auto s = *found.section;
    const auto what = "Duplicating '" + found.requested + "'";
    Ledger ledger;
    std::size_t copied = 0;
    // The room first, so the copy lands in it.
    SECTION_STEP (rippleStep (core, s.end, s.length, ledger));
    // Cutting at both edges separates the inner part of a clip that reaches over one of them, so
    // the copy that follows takes that part and not the whole clip.
    SECTION_STEP (splitStep (core, s.position, s.end, ledger));
    SECTION_STEP (copyStep (core, s.position, s.end, ledger, copied));
    // With nothing copied the clipboard may still hold an earlier copy, so the paste is skipped.
    // An empty section then gets the room and a marker. The macro's do-while form lets it stand as
    // the single statement of this if.
    if (copied > 0)
        SECTION_STEP (pasteStep (core, s.end, ledger));
    // The view model is dereferenced directly because the step before returned true, and both
    // copyStep and pasteStep check that it is still there before they do so.
    const auto name = arrangement::uniqueSectionName (found.requested, core.edit()->sectionMarkers.get());
    makeMarker (core, name, s.end, s.length, ledger);
    // The text names the step that would come next, not this pause. After a stop the answer reads
    // "was stopped ... before the timeline was read back".
    SECTION_STEP (pauseStep (core, 0.1, ledger, "the timeline was read back"));
    // readBack has no ledger to write to. If it returns false, the empty success text makes the
    // answer say "was not finished", unless a missed change is reported instead.
    SECTION_STEP (readBack (core));
    co_return answer (action, what, "Duplicated '" + found.requested + "' section (placed '" + name + "' at " + oneDecimal (s.end) + "s)", ledger);
}

Task<ActionResult> repeatSection (Core& core, Section p, AIAction action)
{
    const auto count = p.repeatCount.value_or (2);
    const auto found = lookUp (core, p, action);
    if (found.refusal)
        co_return *found.refusal;
    if (count < 1 || count > (std::int64_t) arrangement::mostSections)
        co_return failed (action, "Refused: repeatCount must be from 1 to " + std::to_string (arrangement::mostSections) + " (it was "
                                      + std::to_string (count) + "); nothing was changed");
    const auto s = *found.section;
    const auto what = "Repeating '" + found.requested + "'";
    Ledger ledger;
    std::size_t copied = 0;
    // The room for all copies is made in one move. For a section from 10 s to 18 s and a count of
    // 3, whatever starts at 18 s or later goes 24 s later, and the copies land at 18, 26 and 34 s.
    SECTION_STEP (rippleStep (core, s.end, s.length * (double) count, ledger));
    SECTION_STEP (splitStep (core, s.position, s.end, ledger));
    SECTION_STEP (copyStep (core, s.position, s.end, ledger, copied));
    // One copy fills the clipboard and each pass pastes it again, so the section is neither split
    // nor copied a second time.
    for (std::int64_t i = 1; i <= count; ++i)
    {
        const auto t = s.end + (double) (i - 1) * s.length;
        if (copied > 0)
            SECTION_STEP (pasteStep (core, t, ledger));
        auto* e = core.edit();
        if (e == nullptr)
            co_return answer (action, what, "", ledger);
        // The unique name is worked out anew in each pass from the current markers, so it takes
        // the copies made before into account.
        makeMarker (core, arrangement::uniqueSectionName (found.requested, e->sectionMarkers.get()), t, s.length, ledger);
        // While copies remain, the text names the next one: after pass 1 of 3 a stop is reported
        // as "before copy 2". The last pass names the read back instead.
        SECTION_STEP (pauseStep (core, 0.05, ledger, i < count ? "copy " + std::to_string (i + 1) : std::string ("the timeline was read back")));
    }
    SECTION_STEP (readBack (core));
    co_return answer (action, what, "Repeated '" + found.requested + "' " + std::to_string (count) + " times", ledger);
}

Task<ActionResult> deleteSection (Core& core, Section p, AIAction action)
{
    // Ripple is off unless asked for, so by default the deleted section leaves a gap and later
    // material keeps its place.
    const bool ripple = p.ripple.value_or (false);
    const auto found = lookUp (core, p, action);
    if (found.refusal)
        co_return *found.refusal;
    const auto s = *found.section;
    const auto what = "Deleting '" + found.requested + "'";
    Ledger ledger;
    SECTION_STEP (splitStep (core, s.position, s.end, ledger));
    // The lanes are read again after the split because the clips are collected by id next, and a
    // freshly split clip may still show a provisional id.
    SECTION_STEP (readBack (core));
    SECTION_STEP (pauseStep (core, 0.1, ledger, "the section's clips were deleted"));
    // This list is taken before the first deletion and is used again afterwards to check which of
    // these ids are still there.
    const auto doomed = startingInside (core, s);
    for (const auto& c : doomed)
        if (auto* e = core.edit())
            e->deleteClip (c.id);
    // Each deletion shows at once; a refused one comes back with the lane's re-read.
    SECTION_STEP (core.settleClips (0.1));
    SECTION_STEP (readBack (core));
    // Counts the clips that survived. With 3 clips and 1 still present the ledger gets "deleted 2
    // of 3 clips (the engine kept 1)". A section without clips adds no line about clips.
    std::size_t kept = 0;
    for (const auto& c : doomed)
        kept += holds (core, c.id) ? 1 : 0;
    if (! doomed.empty() && kept == 0)
        ledger.did ("deleted " + countText (doomed.size(), "clip", "clips"));
    else if (kept > 0)
        ledger.miss ("deleted " + std::to_string (doomed.size() - kept) + " of " + countText (doomed.size(), "clip", "clips") + " (the engine kept "
                     + std::to_string (kept) + ")");
    // The result is not tested here: a marker that stays is entered in the ledger as missed, the
    // ripple still runs, and the final answer is then a failure.
    dropMarker (core, s, ledger);
    if (ripple)
    {
        SECTION_STEP (pauseStep (core, 0.1, ledger, "the following sections closed the gap"));
        // The negative shift closes the gap. With a section from 10 s to 18 s, a clip or marker at
        // 18 s goes to 10 s.
        SECTION_STEP (rippleStep (core, s.end, -s.length, ledger));
    }
    SECTION_STEP (readBack (core));
    co_return answer (action, what, "Deleted '" + found.requested + "' section" + (ripple ? " with ripple" : ""), ledger);
}

Task<ActionResult> moveSection (Core& core, Section p, AIAction action)
{
    const auto found = lookUp (core, p, action);
    if (found.refusal)
        co_return *found.refusal;
    const auto bar = p.at.bar;
    if (! bar)
        co_return failed (action, "Missing barValue parameter");
    const auto place = placeOf (core, p, action, *bar);
    if (place.refusal)
        co_return *place.refusal;
    const auto s = *found.section;
    const auto target = std::max (0.0, place.seconds);
    const auto what = "Moving '" + found.requested + "'";
    Ledger ledger;
    SECTION_STEP (splitStep (core, s.position, s.end, ledger));
    SECTION_STEP (readBack (core));
    SECTION_STEP (pauseStep (core, 0.05, ledger, "the section's clips were moved"));
    // Read after the split, so pieces cut off at the section's start are included and those beyond
    // its end are not.
    const auto moving = startingInside (core, s);
    std::vector<std::pair<std::string, float>> wanted;
    std::size_t refused = 0;
    for (const auto& c : moving)
    {
        // Each clip keeps its distance from the section's start: a clip at 12 s in a section at 10
        // s goes to 42 s when the target is 40 s. The result is kept at zero or above.
        const auto to = (float) std::max (0.0, target + ((double) c.startTime - s.position));
        auto* e = core.edit();
        // Only accepted moves are put on the list that is checked later. Refused ones are counted
        // apart so that the report can tell them from moves that did not arrive.
        if (e != nullptr && e->moveClip (c.id, to))
            wanted.emplace_back (c.id, to);
        else
            ++refused;
    }
    SECTION_STEP (core.settleClips (0.15));
    // An accepted move counts as placed when the clip shows within 2 ms of its goal. The margin
    // absorbs the rounding of float start times.
    std::size_t placed = 0;
    if (auto* e = core.edit())
        for (const auto& [id, to] : wanted)
            for (const auto& c : e->clips.get())
                if (c.id == id && std::abs (c.startTime - to) < 0.002f)
                    ++placed;
    // Compared with all clips of the section, so refused moves and clips that ended up elsewhere
    // both lead to a miss. With no clips neither branch applies, and just the marker moves.
    if (placed == moving.size() && ! moving.empty())
        ledger.did ("moved " + countText (placed, "clip", "clips") + " to " + at (target));
    else if (placed < moving.size())
        ledger.miss ("moved " + std::to_string (placed) + " of " + countText (moving.size(), "clip", "clips") + " to " + at (target)
                     + (refused > 0 ? " (the engine refused " + std::to_string (refused) + ")" : std::string()));
    // The marker keeps its name and length and is moved even when some clips were missed; the
    // ledger then still turns the answer into a failure.
    changeMarker (core, s, target, s.length, ledger, "moved marker '" + s.name + "' to " + at (target));
    SECTION_STEP (readBack (core));
    co_return answer (action, what, "Moved '" + found.requested + "' to bar " + std::to_string (*bar), ledger);
}

Task<ActionResult> insertEmptySection (Core& core, Section p, AIAction action)
{
    const auto name = p.section ? std::optional<std::string> (p.section->text) : std::nullopt;
    if (! name)
        co_return failed (action, "Missing sectionName parameter");
    const auto bar = p.at.bar;
    if (! bar)
        co_return failed (action, "Missing barValue parameter");
    const auto bars = p.lengthBars.value_or (4);
    if (bars < 1 || bars > 10000)
        co_return failed (action, "Refused: lengthBars must be at least 1 (it was " + std::to_string (bars) + "); nothing was changed");
    const auto place = placeOf (core, p, action, *bar);
    if (place.refusal)
        co_return *place.refusal;
    const auto t = place.seconds;
    const auto end = barsFrom (core, t, bars);
    if (! end)
        co_return noTempo (action);
    // Measured on the tempo map from this very place, not from a fixed bar length. Four bars of
    // 4/4 at a steady 120 bpm give 16 beats of 0.5 s, so 8 s.
    const auto length = *end - t;
    const auto what = "Inserting '" + *name + "'";
    Ledger ledger;
    // Equal start and end ask for a single cut. It has to precede the ripple, which moves clips by
    // their start: without the cut, a clip lying across this point would stay whole and in place.
    SECTION_STEP (splitStep (core, t, t, ledger));
    SECTION_STEP (rippleStep (core, t, length, ledger));
    // The name is used as given, even if another marker already has it; insertSection makes its
    // names unique instead.
    makeMarker (core, *name, t, length, ledger);
    SECTION_STEP (readBack (core));
    co_return answer (action, what, "Inserted " + std::to_string (bars) + "-bar empty '" + *name + "' section at bar " + std::to_string (*bar), ledger);
}

Task<ActionResult> insertSection (Core& core, Section p, AIAction action)
{
    const auto name = p.section ? std::optional<std::string> (p.section->text) : std::nullopt;
    if (! name)
        co_return failed (action, "Missing sectionName parameter");
    const auto before = p.beforeSection;
    if (! before)
        co_return failed (action, "Missing beforeSection parameter");
    const auto bars = p.lengthBars.value_or (8);
    if (bars < 1 || bars > 10000)
        co_return failed (action, "Refused: lengthBars must be at least 1 (it was " + std::to_string (bars) + "); nothing was changed");
    auto* e = core.edit();
    // The occurrences are copies taken before any insertion. The reversal below gives the latest
    // first as long as this list comes in time order.
    auto occurrences = arrangement::findAllSectionsByName (*before, e->sectionMarkers.get());
    if (occurrences.empty())
        co_return failed (action, "No section named '" + *before + "' found");
    if (! usableTempo (core))
        co_return noTempo (action);
    // The latest first: each insertion moves only what lies after it.
    std::reverse (occurrences.begin(), occurrences.end());
    const auto what = "Inserting '" + *name + "' before each '" + *before + "'";
    Ledger ledger;
    std::string made;
    for (std::size_t i = 0; i < occurrences.size(); ++i)
    {
        // The start is worked out from the stored marker. That stays valid because the insertions
        // made so far were at later places and did not shift this one.
        const auto t = markerStart (core, occurrences[i]);
        const auto end = barsFrom (core, t, bars);
        // Earlier passes may already have changed the session, so this ends with an answer that
        // lists what was done and not with a plain refusal.
        if (! end)
            co_return answer (action, what, "", ledger);
        const auto length = *end - t;
        SECTION_STEP (splitStep (core, t, t, ledger));
        SECTION_STEP (rippleStep (core, t, length, ledger));
        e = core.edit();
        if (e == nullptr)
            co_return answer (action, what, "", ledger);
        made = arrangement::uniqueSectionName (*name, e->sectionMarkers.get());
        makeMarker (core, made, t, length, ledger);
        SECTION_STEP (pauseStep (core, 0.1, ledger, i + 1 < occurrences.size() ? "the insertion at " + at (markerStart (core, occurrences[i + 1])) : std::string ("the timeline was read back")));
    }
    SECTION_STEP (readBack (core));
    // A single insertion can name the marker it made. For several, the markers may carry different
    // unique names, so the text gives their number instead.
    if (occurrences.size() == 1)
        co_return answer (action, what, "Inserted " + std::to_string (bars) + "-bar '" + made + "' before '" + *before + "'", ledger);
    co_return answer (action, what,
                      "Inserted " + std::to_string (bars) + "-bar " + *name + " sections before each " + *before + " (" + std::to_string (occurrences.size())
                          + " insertions)",
                      ledger);
}

Task<ActionResult> extendSection (Core& core, Section p, AIAction action)
{
    const auto found = lookUp (core, p, action);
    if (found.refusal)
        co_return *found.refusal;
    const auto delta = p.barsDelta;
    if (! delta)
        co_return failed (action, "Missing barsDelta parameter");
    const auto s = *found.section;
    const auto end = std::abs (*delta) <= 10000 ? barsFrom (core, s.end, *delta) : std::nullopt;
    if (! end)
        co_return noTempo (action);
    // Signed: a negative barsDelta makes it negative, and the ripple then pulls later material
    // earlier.
    const auto d = *end - s.end;
    // The small margin also refuses a length that is zero apart from rounding. For 4 bars of 2 s
    // each, a delta of -4 leaves 0 s and is refused, while -3 leaves 2 s.
    if (s.length + d <= 1.0e-6)
        co_return failed (action, "Cannot shrink section to zero or negative length");
    const auto what = "Extending '" + found.requested + "'";
    Ledger ledger;
    // The ripple starts at the old end, so the section's own marker is not among those shifted;
    // its length is changed separately in the next step.
    SECTION_STEP (rippleStep (core, s.end, d, ledger));
    changeMarker (core, s, s.position, s.length + d, ledger, "made marker '" + s.name + "' " + at (s.length + d) + " long");
    SECTION_STEP (readBack (core));
    // Counted back from the new length on the tempo map, so a 4-bar section extended by 2 reports
    // "now 6 bars".
    const auto now = barsBetween (core, s.position, s.position + s.length + d);
    co_return answer (action, what, "Extended '" + found.requested + "' by " + std::to_string (*delta) + " bars (now " + std::to_string (now) + " bars)", ledger);
}

Task<ActionResult> copySectionTo (Core& core, Section p, AIAction action)
{
    const auto found = lookUp (core, p, action);
    if (found.refusal)
        co_return *found.refusal;
    const auto s = *found.section;
    // The target is read before anything changes: a missing one changes nothing.
    const auto into = p.toSection;
    std::vector<SectionMarker> targets;
    Place place;
    const auto bar = p.at.bar;
    if (into)
    {
        // The source is left out by its id, not its name. A section can thus be copied into others
        // of the same name without being pasted onto itself.
        for (const auto& m : arrangement::findAllSectionsByName (*into, core.edit()->sectionMarkers.get()))
            if (m.id != s.id)
                targets.push_back (m);
        if (targets.empty())
            co_return failed (action, "No target sections matching '" + *into + "' found");
        // Written as a negated comparison so that a NaN length is refused too. The length is a
        // divisor further down.
        if (! (s.length > 0.0))
            co_return failed (action, "Refused: the section '" + found.requested + "' has no length to copy; nothing was changed");
    }
    else
    {
        if (! bar)
            co_return failed (action, "Missing barValue or toSection parameter");
        place = placeOf (core, p, action, *bar);
        if (place.refusal)
            co_return *place.refusal;
    }
    const auto what = "Copying '" + found.requested + "'";
    Ledger ledger;
    std::size_t copied = 0;
    SECTION_STEP (splitStep (core, s.position, s.end, ledger));
    SECTION_STEP (copyStep (core, s.position, s.end, ledger, copied));
    if (into)
    {
        for (const auto& g : targets)
        {
            // As many whole copies as fit, but at least one. A 10 s source in a 25 s target is
            // pasted twice, at 0 s and 10 s into it, and the last 5 s get no paste. In a 6 s
            // target one full copy runs past its end.
            const auto repeats = g.length > s.length ? std::max<std::int64_t> (1, (std::int64_t) std::floor (g.length / s.length)) : 1;
            for (std::int64_t k = 0; k < repeats && copied > 0; ++k)
                SECTION_STEP (pasteStep (core, g.position + (double) k * s.length, ledger));
        }
        SECTION_STEP (pauseStep (core, 0.1, ledger, "the timeline was read back"));
        SECTION_STEP (readBack (core));
        co_return answer (action, what, "Copied '" + found.requested + "' into " + std::to_string (targets.size()) + " " + *into + " section(s)", ledger);
    }
    // Here ripple is on unless turned off, the opposite of deleteSection. Without it the copy is
    // pasted over whatever lies at the target. The toSection branch above does not ripple or add
    // markers.
    const bool ripple = p.ripple.value_or (true);
    const auto t = place.seconds;
    if (ripple)
        SECTION_STEP (rippleStep (core, t, s.length, ledger));
    if (copied > 0)
        SECTION_STEP (pasteStep (core, t, ledger));
    const auto name = arrangement::uniqueSectionName (found.requested, core.edit()->sectionMarkers.get());
    makeMarker (core, name, t, s.length, ledger);
    SECTION_STEP (pauseStep (core, 0.1, ledger, "the timeline was read back"));
    SECTION_STEP (readBack (core));
    co_return answer (action, what, "Copied '" + found.requested + "' to bar " + std::to_string (*bar) + " as '" + name + "'", ledger);
}

} // namespace korimbale::sections

#undef SECTION_STEP
