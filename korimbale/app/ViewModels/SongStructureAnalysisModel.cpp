/*
 * Asks the engine for the structure of one clip and keeps the sheet's state: running, a result or
 * an error. runAnalysis() clears the last outcome and starts the request, and finish() turns the
 * raw answer into exactly one of result and error. The marker and save steps both read segments(),
 * which is an empty list until a result holds some. Listeners hear of a change through tell(), so
 * state is set before it is called. The static helpers at the end hold the rules for times and
 * names and touch no state.
 */
#include "SongStructureAnalysisModel.h"

#include "../Utils/Log.h"

#include <cmath>
#include <cstdio>
#include <regex>

namespace korimbale
{

namespace
{
const TypeLog log ("AnalyzeAllInOneView: ");
} // namespace

SongStructureAnalysisModel::SongStructureAnalysisModel (EditViewModel& e, AudioClip c, SavedStructureStore& s, Scheduler& sc)
    : vm (e),
      target (std::move (c)),
      store (s),
      scheduler (sc)
{
}

void SongStructureAnalysisModel::runAnalysis()
{
    if (analyzing)
        return;
    analyzing = true;
    // Both outcomes go before tell(), so a retry never shows the old error or result beside the
    // running state.
    error.reset();
    result.reset();
    tell();
    auto* facade = vm.engineFacade();
    auto bridge = facade != nullptr ? facade->getEngineInstance() : nullptr;
    if (bridge == nullptr)
    {
        // Posted, not set at once, so the caller returns with the running state told first and the
        // error follows as a later change.
        scheduler.post (weakSelf.bind ([] (SongStructureAnalysisModel& self) {
            self.analyzing = false;
            self.error = "Engine not available";
            self.tell();
        }));
        return;
    }
    // The analysis takes seconds: the bridge runs it off the message thread
    // and answers here; a sheet closed by then is gone and hears nothing.
    bridge->analyzeSongStructureForClipAsync (target.id, [weak = weakSelf.ref()] (std::optional<std::string> answer) {
        if (auto* self = weak.get())
            self->finish (std::move (answer));
    });
}

void SongStructureAnalysisModel::finish (std::optional<std::string> answer)
{
    analyzing = false;
    // The missing or empty answer is ruled out first because the branches below dereference it. An
    // engine error is looked for before parsing, so a reported failure shows its own words and not
    // the parse message.
    if (! answer || answer->empty())
        error = "Analysis returned no results";
    else if (auto engineError = AllInOneAnalysisResult::errorText (*answer))
    {
        // The engine's own failure is no result: its words, with Retry.
        log ("Analysis failed: " + utf8 (*engineError));
        error = engineError->empty() ? std::string ("Analysis failed") : *engineError;
    }
    else if (auto parsed = AllInOneAnalysisResult::parse (*answer))
        result = std::move (parsed);
    else
        error = "Failed to parse analysis result";
    tell();
}

const std::vector<AllInOneSegment>& SongStructureAnalysisModel::segments() const
{
    // Static, because the method returns a reference that must outlive the call.
    static const std::vector<AllInOneSegment> none;
    return result && result->segments ? *result->segments : none;
}

bool SongStructureAnalysisModel::showsRawAnalysis (const AllInOneAnalysisResult& r)
{
    const auto empty = [] (const auto& list) { return ! list || list->empty(); };
    return r.rawJSON && ! r.bpm && ! r.key && ! r.loudness && empty (r.chords) && empty (r.segments);
}

std::vector<SongStructureAnalysisModel::Marker> SongStructureAnalysisModel::markersFor (const AudioClip& clip,
                                                                                        const std::vector<AllInOneSegment>& segments)
{
    // The engine times the segments from the clip's start over what the clip
    // plays; the clip's length bounds them.
    const double start = (double) clip.startTime, length = (double) clip.duration;
    std::vector<Marker> markers;
    for (const auto& s : segments)
    {
        // Checked before the clamping: std::max (0.0, NaN) gives 0.0, so an unreadable start would
        // otherwise pass as the clip's start.
        if (! std::isfinite (s.startTime) || ! std::isfinite (s.endTime))
            continue;
        // For a clip at 10 s that lasts 30 s, a segment from 25 to 40 is cut to 25..30 and becomes
        // a marker at 35 with length 5. A segment from -2 to 4 is cut to 0..4.
        const double from = std::max (0.0, s.startTime), to = std::min (s.endTime, length);
        if (! (to > from))
            continue;
        markers.push_back ({ s.label, start + from, to - from });
    }
    return markers;
}

void SongStructureAnalysisModel::extractMarkers()
{
    if (extracted)
        return;
    for (const auto& m : markersFor (target, segments()))
        (void) vm.addSectionMarker (m.name, m.position, m.length);
    extracted = true;
    tell();
}

void SongStructureAnalysisModel::openSaveNameField()
{
    if (name.empty())
        name = defaultStructureName (target.name);
    nameFieldShown = true;
    tell();
}

void SongStructureAnalysisModel::setStructureName (std::string text)
{
    name = std::move (text);
    tell();
}

void SongStructureAnalysisModel::save()
{
    const auto trimmed = trimSpacesAndTabs (name);
    if (trimmed.empty() || saved)
        return;
    std::vector<SavedStructureSection> sections;
    // The times are stored as the engine gave them, counted from the clip's start and not cut to
    // its length as markersFor() does.
    for (const auto& s : segments())
        sections.emplace_back (s.label, s.startTime, s.endTime);
    store.add (trimmed, sections);
    saved = true;
    nameFieldShown = false;
    tell();
}

void SongStructureAnalysisModel::cancelSave()
{
    // The typed name stays, so opening the field again shows it instead of the default.
    nameFieldShown = false;
    tell();
}

std::string SongStructureAnalysisModel::formatTime (double seconds)
{
    // Beyond this a whole number of seconds is no longer exact in a double,
    // and no song lasts that long.
    constexpr double largest = 9.0e15;
    // Tested before the cast below, since converting a double that does not fit into an integer is
    // undefined.
    if (! std::isfinite (seconds) || std::abs (seconds) >= largest)
        return "--:--";
    const auto whole = (long long) std::trunc (seconds);
    const auto magnitude = whole < 0 ? -whole : whole;
    char text[48];
    // The sign is printed apart from the minutes: -5.5 truncates to -5, whose minutes are 0 and
    // could not carry it, and the text becomes "-0:05". 125.9 gives "2:05".
    std::snprintf (text, sizeof (text), "%s%lld:%02lld", whole < 0 ? "-" : "", magnitude / 60, magnitude % 60);
    return text;
}

std::string SongStructureAnalysisModel::defaultStructureName (const std::string& clipName)
{
    // At least one character must follow the dot, so "Take." stays whole, while a name like "Mix
    // 1.2" loses its ".2". Compiled once, as building a regex is costly.
    static const std::regex lastExtension ("\\.[^.]+$");
    return std::regex_replace (clipName, lastExtension, "", std::regex_constants::format_first_only);
}

std::string SongStructureAnalysisModel::trimSpacesAndTabs (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t");
    // Blank text ends here; below, both searches are sure to find a character.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of (" \t");
    return text.substr (first, last - first + 1);
}

} // namespace korimbale
