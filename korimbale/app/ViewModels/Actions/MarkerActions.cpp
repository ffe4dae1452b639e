/*
 * Adds, edits, removes and lists the section markers of the edit model, and lays out a whole
 * arrangement of them from a text such as "Intro:4,Verse:8". Adding and editing both go through
 * placementOf, which turns bars or seconds into a position and length in seconds, or into a
 * refusal before anything is changed. After a change the model's marker list is read again, and
 * success is reported only if the list bears it out. An arrangement is parsed in full before its
 * first marker is made, and each section then starts where the one before it ends.
 */
#include "MarkerActions.h"

#include "../../Utils/NumberText.h"
#include "TransportActions.h"

#include <cmath>
#include <cstdio>

namespace korimbale::actions::markers
{
namespace
{
using transport::barBeatText;
using transport::secondsText;

// The largest gap in seconds between the position asked for and the one listed that still counts
// as a successful edit.
constexpr double timeTolerance = 0.01;
// Ends each refusal of placementOf. It holds because the callers place the marker before they call
// the model to add or edit one.
const char* const unchanged = "; no marker changed";

// Returns a copy of the first marker with this id, so the result stays valid when the model's list
// changes later.
std::optional<SectionMarker> markerWithId (const std::vector<SectionMarker>& markers, const std::string& id)
{
    for (const auto& m : markers)
        if (m.id == id)
            return m;
    return std::nullopt;
}

/** The length of `count` bars from a start, on the ruler's map. */
std::optional<double> barsLength (const ActionSession& session, double startSeconds, std::int64_t count)
{
    auto* vm = session.edit();
    if (vm == nullptr)
        return std::nullopt;
    // The end is found by moving the bar number on the map and converting back to seconds, so the
    // length follows the map between the two points. At a steady 120 BPM in 4/4, 4 bars are 16
    // beats, which is 8 seconds.
    const auto map = vm->timeMap();
    const auto at = map.barBeatAt (map.beatsAt (startSeconds));
    const auto endSeconds = map.secondsAt (map.beatAt ({ at.bar + count, at.beat }));
    if (! std::isfinite (endSeconds))
        return std::nullopt;
    return endSeconds - startSeconds;
}

/** Where a marker goes and how long it is: from bars and beats, seconds, or what it had. */
struct Placement
{
    double position = 0.0, length = 0.0;
    // Filled only for a marker placed by bar, as a prefix ending in a comma for the success text;
    // empty otherwise.
    std::string where;
    // When this is set, the other fields must not be used.
    std::optional<std::string> refusal;
};

// A bar wins over seconds, and a length in bars wins over one in seconds. Where neither is given,
// the position and length passed in are kept, which is how an edit leaves them alone and how a new
// marker gets its defaults.
Placement placementOf (const ActionSession& session, const Moment& at, const std::optional<std::int64_t>& lengthBars,
                       const std::optional<double>& lengthSeconds, double position, double length)
{
    Placement p;
    p.position = position;
    if (at.bar)
    {
        const auto beat = at.beat.value_or (1);
        const auto seconds = session.secondsAtBarBeat (*at.bar, (double) beat);
        if (! seconds)
        {
            p.refusal = std::string ("Refused: the session has no usable tempo to place bars at") + unchanged;
            return p;
        }
        p.position = *seconds;
        p.where = barBeatText (*at.bar, beat) + ", ";
    }
    else if (at.seconds)
        p.position = *at.seconds;
    // The finite test is needed beside the sign test, because NaN compares false with 0 and would
    // slip through.
    if (! std::isfinite (p.position) || p.position < 0.0)
    {
        p.refusal = std::string ("Refused: the marker's position is not a time in the session") + unchanged;
        return p;
    }
    // This must follow the position, since the length of a number of bars is measured from where
    // the marker starts. It is optional so that a failed barsLength ends in the same refusal as a
    // length of 0 or less.
    std::optional<double> l = length;
    if (lengthBars)
        l = barsLength (session, p.position, *lengthBars);
    else if (lengthSeconds)
        l = *lengthSeconds;
    if (! l || ! std::isfinite (*l) || *l <= 0.0)
    {
        p.refusal = std::string ("Refused: the marker's length must be above 0") + unchanged;
        return p;
    }
    p.length = *l;
    return p;
}
} // namespace

Task<ActionResult> perform (AddMarker params, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    const auto name = params.name.value_or ("Section");
    // Without a place or length given, the marker starts at 0 and lasts 8 seconds.
    const auto place = placementOf (run.session, params.at, params.lengthBars, params.lengthSeconds, 0.0, 8.0);
    if (place.refusal)
        co_return run.failed (*place.refusal);
    const auto id = e->addSectionMarker (name, place.position, place.length);
    if (! id || id->empty())
        co_return run.failed ("Failed to add section marker: the engine made no marker");
    // The answer is built from the marker as the list holds it, not from the values asked for.
    const auto made = markerWithId (e->sectionMarkers.get(), *id);
    if (! made)
        co_return run.failed ("Failed to add section marker: the engine's marker list does not show it");
    co_return run.succeeded ("Added section marker '" + made->name + "' at " + place.where + secondsText (made->position) + ", " + secondsText (made->length)
                                 + " long",
                             { { "clipId", *id }, { "position", made->position }, { "length", made->length } });
}

Task<ActionResult> perform (EditMarker params, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    const auto lookup = run.session.marker (params.marker);
    if (! lookup.marker)
        co_return run.failed ("Marker not found: " + lookup.refusal, lookup.details);
    const auto& existing = *lookup.marker;
    const auto name = params.newName.value_or (existing.name);
    const auto place = placementOf (run.session, params.at, params.lengthBars, params.lengthSeconds, existing.position, existing.length);
    if (place.refusal)
        co_return run.failed (*place.refusal);
    if (! e->editSectionMarker (existing.id, name, place.position, place.length))
        co_return run.failed ("Failed to edit marker: the engine refused; the marker is unchanged");
    const auto now = markerWithId (e->sectionMarkers.get(), existing.id);
    // Compares the name exactly and the position within the tolerance: asked for 12.0, a listed
    // 12.005 passes and 12.02 fails.
    if (! now || now->name != name || std::abs (now->position - place.position) > timeTolerance)
        co_return run.failed ("Failed to edit marker: the engine's marker list does not show the change");
    co_return run.succeeded ("Updated marker to '" + now->name + "' at " + secondsText (now->position), { { "clipId", now->id } });
}

Task<ActionResult> perform (RemoveMarker params, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    const auto lookup = run.session.marker (params.marker());
    if (! lookup.marker)
        co_return run.failed ("Failed to remove marker: " + lookup.refusal, lookup.details);
    const auto& m = *lookup.marker;
    // Removal counts only if the call accepts it and the id is then gone from the list.
    if (! e->removeSectionMarker (m.id) || markerWithId (e->sectionMarkers.get(), m.id))
        co_return run.failed ("Failed to remove marker: the engine still holds '" + m.name + "' at " + secondsText (m.position), { { "clipId", m.id } });
    co_return run.succeeded ("Removed section marker '" + m.name + "' at " + secondsText (m.position), { { "clipId", m.id } });
}

Task<ActionResult> perform (ListMarkers, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    // The list is refreshed first, so the answer is not built from an older reading.
    e->refreshSectionMarkers();
    const auto& markers = e->sectionMarkers.get();
    if (markers.empty())
        co_return run.succeeded ("No section markers defined");
    // The person reads names and places; the ids the model edits them by are in the details.
    std::string out = "Section markers:";
    auto listed = json::Json::array();
    const auto map = e->timeMap();
    for (const auto& m : markers)
    {
        // Bars on the map count from 0, hence the 1 added for the reader. At a steady 120 BPM in
        // 4/4, a marker at 8 s lasting 8 s runs from bar index 4 to 8 and reads "bar 5 (8.0s, 4
        // bars)".
        const auto at = map.barBeatAtSeconds (m.position);
        const auto endBar = map.barBeatAtSeconds (m.position + m.length).bar;
        char buf[64];
        std::snprintf (buf, sizeof (buf), "%.1f", m.position);
        out += "\n- " + m.name + ": bar " + std::to_string (at.bar + 1) + " (" + buf + "s, " + std::to_string (endBar - at.bar) + " bars)";
        listed.push_back ({ { "clipId", m.id }, { "name", m.name }, { "position", m.position }, { "length", m.length } });
    }
    co_return run.succeeded (out, { { "markers", listed } });
}

//==============================================================================
namespace
{
// Only a space starts a new word, and all other letters are lowered: "pre-chorus ONE" becomes
// "Pre-chorus One".
std::string capitalisedWords (const std::string& s)
{
    std::string out;
    bool start = true;
    for (char c : s)
    {
        if (c == ' ')
        {
            start = true;
            out += c;
            continue;
        }
        // The cast to unsigned char is required, as these functions are undefined for negative
        // values, which a plain char can hold.
        out += start ? (char) std::toupper ((unsigned char) c) : (char) std::tolower ((unsigned char) c);
        start = false;
    }
    return out;
}

std::string trimBlanks (const std::string& s)
{
    const auto a = s.find_first_not_of (" \t");
    // Text of blanks alone returns here, because substr would throw for a start of npos.
    if (a == std::string::npos)
        return {};
    return s.substr (a, s.find_last_not_of (" \t") - a + 1);
}

struct Section
{
    std::string name;
    // At least 1 in each section that sectionsOf returns.
    std::int64_t bars;
};

// Brings both forms of input to one text, so that sectionsOf is the only parser. Entries for Intro
// with 4 bars and Verse with none become "Intro:4,Verse:4". If structure is not set, sections must
// be.
std::string structureOf (const CreateArrangement& params)
{
    if (params.structure)
        return *params.structure;
    std::string structure;
    for (const auto& entry : *params.sections)
        if (entry.is_object() && entry.contains ("name") && entry["name"].is_string())
        {
            const auto& bars = entry.contains ("bars") ? entry["bars"] : json::Json();
            // The limit keeps the cast within the range of a 64-bit integer. Fractions are cut
            // off, so 2.9 gives 2, and 0.5 gives 0, which sectionsOf then refuses. A missing or
            // unusable number gives 4.
            const auto count = bars.is_number() && std::isfinite (bars.get<double>()) && std::abs (bars.get<double>()) < 1.0e15
                                   ? (std::int64_t) bars.get<double>()
                                   : 4;
            structure += (structure.empty() ? "" : ",") + entry["name"].get<std::string>() + ":" + std::to_string (count);
        }
    return structure;
}

/** The sections of a structure text; the refusal of a section under one bar. */
std::variant<std::vector<Section>, std::string> sectionsOf (const std::string& structure)
{
    std::vector<Section> sections;
    std::size_t from = 0;
    // The last part sets from to one past the size, which ends the loop. An empty text or a
    // trailing comma yields one empty part, which is skipped for lack of a colon.
    while (from <= structure.size())
    {
        const auto comma = structure.find (',', from);
        const auto part = trimBlanks (structure.substr (from, comma == std::string::npos ? std::string::npos : comma - from));
        from = comma == std::string::npos ? structure.size() + 1 : comma + 1;
        const auto colon = part.find (':');
        // A part needs exactly one colon; others are passed over without a refusal, as are counts
        // that do not parse.
        if (colon == std::string::npos || part.find (':', colon + 1) != std::string::npos)
            continue;
        const auto count = parseInteger (trimBlanks (part.substr (colon + 1)));
        if (! count)
            continue;
        // A section is at least one bar: a count below that would lay the
        // markers after it over the ones before.
        if (*count < 1)
            return "Refused: the section '" + trimBlanks (part.substr (0, colon)) + "' has " + std::to_string (*count)
                   + " bars; each section needs at least 1. No marker was made";
        sections.push_back ({ capitalisedWords (trimBlanks (part.substr (0, colon))), *count });
    }
    return sections;
}
} // namespace

Task<ActionResult> perform (CreateArrangement params, ActionRun& run)
{
    auto* e = run.session.edit();
    if (e == nullptr)
        co_return run.failed ("Edit view model not available");
    // Parsing everything first means that a refused section leaves no half-built arrangement
    // behind.
    const auto parsed = sectionsOf (structureOf (params));
    if (const auto* refusal = std::get_if<std::string> (&parsed))
        co_return run.failed (*refusal);
    const auto& sections = std::get<std::vector<Section>> (parsed);
    if (sections.empty())
        co_return run.failed ("Created arrangement with 0 sections: the structure names no section as Name:bars");
    std::vector<std::string> made, madeIds, missing;
    double start = 0.0;
    for (const auto& s : sections)
    {
        e = run.session.edit();
        if (e == nullptr)
            break;
        const auto length = barsLength (run.session, start, s.bars);
        const auto id = length ? e->addSectionMarker (s.name, start, *length) : std::nullopt;
        // A section counts as made only when the model returns an id and its list shows that
        // marker.
        if (id && ! id->empty() && markerWithId (e->sectionMarkers.get(), *id))
        {
            made.push_back (s.name);
            madeIds.push_back (*id);
        }
        else
            missing.push_back (s.name);
        // The start moves on even if the marker was not made, so later sections keep their places.
        // With 4 and 8 bars at a steady 120 BPM in 4/4, the sections start at 0 and 8 s and the
        // next would start at 24 s.
        start += length.value_or (0.0);
    }
    std::string names, left;
    for (const auto& m : made)
        names += (names.empty() ? "" : ", ") + m;
    for (const auto& m : missing)
        left += (left.empty() ? "" : ", ") + m;
    const json::Json details { { "sectionCount", (std::int64_t) made.size() }, { "clipIds", madeIds } };
    if (missing.empty())
        co_return run.succeeded ("Created arrangement with " + std::to_string (made.size()) + " sections: " + names, details);
    // Markers already made are left in place, and their ids are in the details.
    co_return run.failed ("Created " + std::to_string (made.size()) + " of " + std::to_string (sections.size()) + " section markers"
                              + (names.empty() ? std::string() : " (" + names + ")") + "; the engine made none for " + left,
                          details);
}

} // namespace korimbale::actions::markers
