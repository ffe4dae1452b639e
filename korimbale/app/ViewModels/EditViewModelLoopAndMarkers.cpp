// The loop range and the section markers, kept in step with the engine.
#include "EditViewModel.h"

#include "../Utils/Log.h"
#include "../Utils/NumberText.h"
#include "../Models/TimelineParser.h"

#include <cmath>
#include <limits>

namespace korimbale
{

namespace
{
// Holds the loop range both as bars and beats and as seconds, converting between them through
// timeMap(). Setters ask the engine first and change their properties only once it accepts, so a
// refused marker leaves the old values standing. In the other direction, updateLoopMarkers and
// refreshSectionMarkers read the engine's JSON documents into the properties, with loopPart
// deciding whether a document is to be taken. Changes to the section markers go to the engine and
// are then read back, not applied to the list directly.
const TypeLog log ("EditViewModel: ");

// The engine's marker calls take int, and a cast from a value out of range would not keep it.
// Testing as a double also catches NaN and infinity.
bool fitsInt (double v)
{
    return std::isfinite (v) && v >= (double) std::numeric_limits<int>::min() && v <= (double) std::numeric_limits<int>::max();
}
} // namespace

float EditViewModel::secondsFromBarsBeats (std::int64_t bars, double beats) const
{
    const auto map = timeMap();
    return (float) map.secondsAt (map.beatAt ({ bars, beats }));
}

// Fractions of a beat are dropped: beat 2.75 of bar 3 becomes bar 3, beat 2. Empty when the bar or
// beat does not fit the engine's int, which callers treat as a refusal.
std::optional<EditViewModel::BarsBeats> EditViewModel::barsBeatsFromSeconds (double seconds) const
{
    const auto position = timeMap().barBeatAtSeconds (seconds);
    const auto beats = std::trunc (position.beat);
    if (! fitsInt ((double) position.bar) || ! fitsInt (beats))
        return std::nullopt;
    return BarsBeats { position.bar, (std::int64_t) beats };
}

// False covers a missing engine, a value that does not fit and a refusal by the engine alike. The
// range tests come before the call, so the casts cannot lose anything.
bool EditViewModel::sendLoopStart (const BarsBeats& p)
{
    auto bridge = engine();
    return bridge != nullptr && fitsInt ((double) p.bars) && fitsInt ((double) p.beats)
           && bridge->setLoopMarkerStartPosition ((int) p.bars, (int) p.beats);
}

bool EditViewModel::sendLoopEnd (const BarsBeats& p)
{
    auto bridge = engine();
    return bridge != nullptr && fitsInt ((double) p.bars) && fitsInt ((double) p.beats)
           && bridge->setLoopMarkerEndPosition ((int) p.bars, (int) p.beats);
}

// The three start properties describe one point and change together, after the engine has accepted
// it; the seconds are worked out from the bars and beats.
void EditViewModel::setLoopMarkerStartPosition (std::int64_t bars, std::int64_t beats)
{
    if (! sendLoopStart ({ bars, beats }))
        return;
    loopStartBars = bars;
    loopStartBeats = (float) beats;
    loopStartTime = secondsFromBarsBeats (bars, (double) beats);
    // With an end still at zero there is no range to report.
    if (loopEndTime.get() > 0.0f)
        services.analytics.track ("loop_range_changed", { { "start_position", (double) loopStartTime.get() },
                                                          { "end_position", (double) loopEndTime.get() },
                                                          { "duration_seconds", (double) (loopEndTime.get() - loopStartTime.get()) } });
}

void EditViewModel::setLoopMarkerEndPosition (std::int64_t bars, std::int64_t beats)
{
    if (! sendLoopEnd ({ bars, beats }))
        return;
    loopEndBars = bars;
    loopEndBeats = (float) beats;
    loopEndTime = secondsFromBarsBeats (bars, (double) beats);
    if (loopStartTime.get() > 0.0f)
        services.analytics.track ("loop_range_changed", { { "start_position", (double) loopStartTime.get() },
                                                          { "end_position", (double) loopEndTime.get() },
                                                          { "duration_seconds", (double) (loopEndTime.get() - loopStartTime.get()) } });
}

// The seconds are kept exactly as given, while the bars and beats, here and in the engine, are
// whole: a time at beat 2.75 is stored as that time with beat 2. Unlike the position setters, this
// sends no analytics event.
void EditViewModel::setLoopMarkerStartTime (float seconds)
{
    const auto position = barsBeatsFromSeconds (seconds);
    if (! position || ! sendLoopStart (*position))
        return;
    loopStartTime = seconds;
    loopStartBars = position->bars;
    loopStartBeats = (float) position->beats;
}

void EditViewModel::setLoopMarkerEndTime (float seconds)
{
    const auto position = barsBeatsFromSeconds (seconds);
    if (! position || ! sendLoopEnd (*position))
        return;
    loopEndTime = seconds;
    loopEndBars = position->bars;
    loopEndBeats = (float) position->beats;
}

// The two times may come in either order. With a loop of 4 to 8, a request for 10 to 12 moves the
// end to 12 first, because 10 is past the current end; a request for 1 to 3 moves the start first,
// so that 3 is then a valid end.
void EditViewModel::setLoopRange (float startTime, float endTime)
{
    const auto start = std::min (startTime, endTime);
    const auto end = std::max (startTime, endTime);
    // The engine refuses a start at or after its current end, and an end at
    // or before its current start: move whichever end keeps the range valid first.
    if (start >= loopEndTime.get())
    {
        setLoopMarkerEndTime (end);
        setLoopMarkerStartTime (start);
    }
    else
    {
        setLoopMarkerStartTime (start);
        setLoopMarkerEndTime (end);
    }
}

void EditViewModel::toggleLooping()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    // Taken before the toggle, from the property and not the engine, so that the posted step can
    // tell whether the shown state really changed.
    const bool was = isLoopEnabled.get();
    bridge->toggleLooping();
    services.scheduler.post (weakSelf.bind ([was] (EditViewModel& vm) {
        // The engine is asked for its state instead of the old one being flipped, and an event
        // goes out only when the answer differs from what was shown.
        const bool now = vm.isLoopingEnabled();
        vm.isLoopEnabled = now;
        if (now && ! was)
            vm.services.analytics.track ("loop_enabled", { { "start_position", (double) vm.loopStartTime.get() }, { "end_position", (double) vm.loopEndTime.get() } });
        else if (! now && was)
            vm.services.analytics.track ("loop_disabled", json::OrderedJson::object());
    }));
}

// The engine is switched by a toggle, so its state is asked first: calling this while looping is
// already on leaves the engine alone. The property is set on a later turn in both cases.
void EditViewModel::enableLoop()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    if (! bridge->isLoopingEnabled())
        bridge->toggleLooping();
    services.scheduler.post (weakSelf.bind ([] (EditViewModel& vm) { vm.isLoopEnabled = true; }));
}

void EditViewModel::disableLoop()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    if (bridge->isLoopingEnabled())
        bridge->toggleLooping();
    services.scheduler.post (weakSelf.bind ([] (EditViewModel& vm) { vm.isLoopEnabled = false; }));
}

bool EditViewModel::isLoopingEnabled() const
{
    auto bridge = engine();
    return bridge != nullptr && bridge->isLoopingEnabled();
}

// Shares the dropping of beat fractions with barsBeatsFromSeconds but has no empty result:
// positions at or left of zero, NaN, and values too large for int all give bar 0, beat 0. At 50
// pixels per second, x 300 is looked up as 6 s.
EditViewModel::BarsBeats EditViewModel::convertPixelPositionToBarsBeats (double x) const
{
    const auto seconds = (double) ((float) x / pixelsPerSecond.get());
    if (! (seconds > 0.0))
        return { 0, 0 };
    const auto map = timeMap();
    const auto position = map.barBeatAt (map.beatsAt (seconds));
    const auto beats = std::trunc (position.beat);
    if (! fitsInt ((double) position.bar) || ! fitsInt (beats))
        return { 0, 0 };
    return { position.bar, (std::int64_t) beats };
}

//==============================================================================
void EditViewModel::updateLoopMarkers()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const auto doc = bridge->getLoopMarkerPositions();
    // When the document is not taken, the current loop values stand and nothing is parsed.
    if (! loopPart.takeLoopDocument (doc))
        return;
    const auto parsed = doc ? json::parse (*doc) : std::nullopt;
    // A missing or unreadable document leaves the loop range as it was.
    if (! parsed || ! parsed->is_object())
    {
        logLine (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x8d updateLoopMarkers: Failed to parse JSON from: ")) + (doc ? utf8 (*doc) : juce::String ("nil")));
        return;
    }
    const auto* start = TimelineParser::find (*parsed, "loop_start");
    const auto* startBars = start != nullptr ? TimelineParser::find (*start, "bars") : nullptr;
    const auto* startBeats = start != nullptr ? TimelineParser::find (*start, "beats") : nullptr;
    // The start needs both whole bars and numeric beats, otherwise its three properties keep their
    // values. The end is read separately below, so one can be updated without the other.
    if (startBars != nullptr && startBars->is_number_integer() && startBeats != nullptr && startBeats->is_number())
    {
        loopStartBars = startBars->get<std::int64_t>();
        loopStartBeats = startBeats->get<float>();
        // Converted from the beats as a double, not from the float property, so no precision is
        // lost before the time is worked out.
        loopStartTime = secondsFromBarsBeats (loopStartBars.get(), startBeats->get<double>());
    }
    else
        logLine (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x8d Loop Start - Failed to parse or missing data"));

    const auto* end = TimelineParser::find (*parsed, "loop_end");
    const auto* endBars = end != nullptr ? TimelineParser::find (*end, "bars") : nullptr;
    if (endBars != nullptr && endBars->is_number_integer())
    {
        double beats = 0.0;
        // For the end, only the bars are required. Beats may be a number or text such as "2.5";
        // when they are absent or cannot be read, 0 is used.
        if (const auto* b = TimelineParser::find (*end, "beats"))
        {
            if (b->is_number())
                beats = b->get<double>();
            else
                beats = parseDouble (b->is_string() ? b->get<std::string>() : json::write (*b)).value_or (0.0);
        }
        loopEndBars = endBars->get<std::int64_t>();
        loopEndBeats = (float) beats;
        loopEndTime = secondsFromBarsBeats (loopEndBars.get(), beats);
    }
    else
        logLine (juce::CharPointer_UTF8 ("\xf0\x9f\x94\x8d Loop End - Failed to parse or missing data"));
}

void EditViewModel::refreshSectionMarkers()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const auto doc = bridge->getMarkers();
    if (! loopPart.takeMarkersDocument (doc))
        return;
    const auto parsed = doc ? json::parse (*doc) : std::nullopt;
    // One entry that is not an object disqualifies the whole document, while an empty array passes
    // and simply yields no markers.
    const bool arrayOfObjects = parsed && parsed->is_array()
                                && std::all_of (parsed->begin(), parsed->end(), [] (const json::Json& m) { return m.is_object(); });
    if (! arrayOfObjects)
    {
        // Unlike the loop range, the marker list is emptied when its document cannot be used.
        sectionMarkers = std::vector<SectionMarker>();
        return;
    }
    std::vector<SectionMarker> markers;
    for (const auto& m : *parsed)
    {
        const auto id = TimelineParser::text (TimelineParser::find (m, "clipId"));
        const auto name = TimelineParser::text (TimelineParser::find (m, "name"));
        const auto* position = TimelineParser::find (m, "position");
        const auto* length = TimelineParser::find (m, "length");
        // An entry without an id, name, position or length is left out on its own; the others are
        // still taken.
        if (! id || ! name || position == nullptr || ! position->is_number() || length == nullptr || ! length->is_number())
            continue;
        const auto integerOr0 = [&m] (const char* key) -> std::int64_t {
            const auto* v = TimelineParser::find (m, key);
            return v != nullptr && v->is_number_integer() ? v->get<std::int64_t>() : 0;
        };
        // The engine's own end is preferred. Without a numeric one it is worked out from the
        // start: position 12 and length 8 give 20.
        const auto* end = TimelineParser::find (m, "end");
        const auto* beats = TimelineParser::find (m, "beats");
        const auto p = position->get<double>();
        const auto l = length->get<double>();
        // The engine writes beats as a number: a fraction is kept.
        markers.emplace_back (*id, integerOr0 ("markerID"), *name, p, end != nullptr && end->is_number() ? end->get<double>() : p + l, l,
                              integerOr0 ("bars"), beats != nullptr && beats->is_number() ? beats->get<double>() : 0.0);
    }
    sectionMarkers = std::move (markers);
}

// Empty only when there is no engine. If the engine returns no id, the result is an empty string,
// and the list is read back all the same.
std::optional<std::string> EditViewModel::addSectionMarker (const std::string& name, double position, double length)
{
    auto bridge = engine();
    if (bridge == nullptr)
        return std::nullopt;
    auto id = bridge->addMarker (name, position, length).value_or (std::string());
    // Must come before the refresh, which stops without touching the list when takeMarkersDocument
    // declines the document.
    loopPart.forgetMarkersDocument();
    refreshSectionMarkers();
    return id;
}

bool EditViewModel::removeSectionMarker (const std::string& clipId)
{
    auto bridge = engine();
    if (bridge == nullptr || ! bridge->removeMarker (clipId))
        return false;
    loopPart.forgetMarkersDocument();
    refreshSectionMarkers();
    return true;
}

// If the engine refuses, the list is not read again and stays as it was. On success the new values
// reach sectionMarkers through the engine's document, not from these arguments.
bool EditViewModel::editSectionMarker (const std::string& clipId, const std::string& name, double position, double length)
{
    auto bridge = engine();
    if (bridge == nullptr || ! bridge->editMarker (clipId, name, position, length))
        return false;
    loopPart.forgetMarkersDocument();
    refreshSectionMarkers();
    return true;
}

} // namespace korimbale
