#include "ConversationPrompts.h"

#include "Actions/ActionTable.h"
#include "MusicContextRules.h"
#include "PromptTemplate.h"
#include "../Utils/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korimbale::assistant
{
namespace
{
std::string printed (const char* format, double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, value);
    return buffer;
}

std::string time (double seconds)
{
    return korimbale::MusicContextRules::formatTime (std::isfinite (seconds) ? seconds : 0.0);
}

/** The session's bars as the ruler counts them, at the context's tempo
    when the session has one tempo (the tempo line says the same). */
korimbale::MusicalTimeMap barsAt (const MusicContext& context, double tempo)
{
    return context.timeMap.hasOneTempo() ? context.timeMap.withOneTempo (std::isfinite (tempo) ? tempo : 0.0) : context.timeMap;
}

/** Where the texts place a position: the context's tempo unchanged. */
korimbale::MusicalTimeMap textBars (const MusicContext& context) { return barsAt (context, context.tempo); }

/** What the bar arithmetic counts with: a tempo below 1 counts as 1. */
korimbale::MusicalTimeMap countedBars (const MusicContext& context)
{
    return barsAt (context, std::isfinite (context.tempo) ? std::max (context.tempo, 1.0) : 1.0);
}

std::string barsBeats (double seconds, const korimbale::MusicalTimeMap& bars)
{
    return korimbale::MusicContextRules::formatBarsBeats (std::isfinite (seconds) ? seconds : 0.0, bars);
}

std::string signatureText (const korimbale::MusicalTimeMap::Signature& s)
{
    return std::to_string (s.numerator) + "/" + std::to_string (s.denominator);
}

/** The session's time signature, and each change of it with the bar it starts on. */
std::string signatureLine (const MusicContext& context)
{
    const auto& signatures = context.timeMap.getSignatures();
    std::string line = "- Time signature: " + signatureText (signatures.front());
    std::vector<std::string> changes;
    for (std::size_t i = 1; i < signatures.size(); ++i)
        changes.push_back (signatureText (signatures[i]) + " from Bar "
                           + std::to_string (context.timeMap.barBeatAt (signatures[i].startBeat).bar + 1));
    for (std::size_t i = 0; i < changes.size(); ++i)
        line += (i == 0 ? " (then " : ", ") + changes[i];
    return changes.empty() ? line : line + ")";
}

double arrangementEnd (const MusicContext& context)
{
    double end = 0.0;
    for (const auto& clip : context.allClips)
        end = std::max (end, clip.startTime + clip.duration);
    return std::isfinite (end) ? end : 0.0;
}

/** The bar (from 0) a time falls in, and the time a bar starts at. */
std::int64_t barOf (const korimbale::MusicalTimeMap& bars, double seconds)
{
    return bars.isDrawable() ? bars.barBeatAtSeconds (seconds).bar : 0;
}

double startOfBar (const korimbale::MusicalTimeMap& bars, std::int64_t bar)
{
    return bars.isDrawable() ? bars.secondsAt (bars.beatOfBar (bar)) : 0.0;
}

std::vector<std::string> sessionLines (const MusicContext& context)
{
    std::vector<std::string> lines;
    lines.push_back ("- Name: " + context.sessionInfo.name);
    lines.push_back ("- Tempo: " + printed ("%.0f", context.tempo) + " BPM");
    lines.push_back (signatureLine (context));
    if (context.key && ! context.key->empty())
        lines.push_back ("- Key: " + *context.key);
    if (context.chordProgression && ! context.chordProgression->chords.empty())
    {
        std::string chords;
        const std::string* previous = nullptr;
        for (const auto& chord : context.chordProgression->chords)
        {
            if (previous != nullptr && *previous == chord.name)
                continue;
            chords += (previous == nullptr ? "" : " - ") + chord.name;
            previous = &chord.name;
        }
        lines.push_back ("- Chord progression: " + chords);
    }

    // The bars as the session's signatures count them: the bar the end
    // falls in is the last, and the two before the end start a bar earlier.
    const double end = arrangementEnd (context);
    const auto counted = countedBars (context);
    const auto shown = textBars (context);
    const auto wholeBars = std::max (barOf (counted, end), (std::int64_t) 0);
    const auto barCount = wholeBars + 1;
    const auto firstOfLastTwo = std::max (wholeBars, (std::int64_t) 1);
    const double lastTwoStart = std::max (startOfBar (counted, std::max (wholeBars - 1, (std::int64_t) 0)), 0.0);
    lines.push_back ("- Arrangement end: " + time (end) + " (" + barsBeats (end, shown) + ", \xE2\x89\x88 " + std::to_string (barCount) + " bars)");
    lines.push_back ("- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: " + time (lastTwoStart) + " (" + barsBeats (lastTwoStart, shown) + "; bars "
                     + std::to_string (firstOfLastTwo) + "-" + std::to_string (barCount) + ")");
    return lines;
}

std::vector<std::string> trackLines (const MusicContext& context)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < context.tracks.size(); ++i)
        lines.push_back ("- " + std::to_string (i + 1) + ". " + context.tracks[i].name + " (" + context.tracks[i].type + ")"
                         + (context.selectedTrackIndices.count ((std::int64_t) i) > 0 ? " [SELECTED]" : ""));
    return lines;
}

/** Markers are edited and removed by the id listed here. */
std::vector<std::string> markerLines (const MusicContext& context)
{
    std::vector<std::string> lines;
    if (context.sectionMarkers.empty())
        lines.push_back ("- (No section markers)");
    for (const auto& m : context.sectionMarkers)
        lines.push_back ("- " + m.name + ": bar " + std::to_string (m.bars + 1) + " (" + korimbale::MusicContextRules::fixed (m.position, 1) + "s, "
                         + std::to_string (korimbale::MusicContextRules::lengthInBars (m.position, m.length, context.timeMap)) + " bars) [clipId: " + m.id + "]");
    return lines;
}

/** The clips that reach into the last eight bars, at most 60 of them. */
std::vector<std::string> clipLinesNearTheEnd (const MusicContext& context)
{
    // Eight of the session's bars before the end.
    const double end = arrangementEnd (context);
    const auto counted = countedBars (context);
    double threshold = 0.0;
    if (counted.isDrawable())
    {
        const auto at = counted.barBeatAtSeconds (end);
        threshold = std::max (counted.secondsAt (counted.beatAt ({ at.bar - 8, at.beat })), 0.0);
    }
    const auto shown = textBars (context);
    std::vector<const ClipInfo*> near;
    for (const auto& clip : context.allClips)
        if (clip.startTime + clip.duration > threshold)
            near.push_back (&clip);
    std::stable_sort (near.begin(), near.end(), [] (const ClipInfo* a, const ClipInfo* b) {
        if (a->startTime != b->startTime)
            return a->startTime < b->startTime;
        return a->trackId < b->trackId;
    });
    std::vector<std::string> lines;
    if (near.empty())
        lines.push_back ("- (No clips found)");
    for (std::size_t i = 0; i < near.size() && i < 60; ++i)
    {
        const auto& c = *near[i];
        const double clipEnd = c.startTime + c.duration;
        lines.push_back ("- " + std::to_string (i + 1) + ". Track " + std::to_string (c.trackId + 1) + ": " + c.name + " @ " + time (c.startTime)
                         + "\xE2\x80\x93" + time (clipEnd) + " (" + barsBeats (c.startTime, shown) + " \xE2\x86\x92 "
                         + barsBeats (std::max (c.startTime, clipEnd), shown) + ")");
    }
    if (near.size() > 60)
        lines.push_back ("- \xE2\x80\xA6"
                         "and "
                         + std::to_string (near.size() - 60) + " more clips near the end");
    return lines;
}
std::string lowerAscii (std::string s)
{
    for (auto& c : s)
        c = (char) ((c >= 'A' && c <= 'Z') ? c + 32 : c);
    return s;
}

/** A range bound as the prompt writes it: "0.95", "20000", "-10". */
std::string bound (double v)
{
    auto text = korimbale::shortestText (v);
    if (text.size() > 2 && text.compare (text.size() - 2, 2, ".0") == 0)
        text.erase (text.size() - 2);
    return text;
}

/** What the plug-ins the model may add take, read from their own parameter
    lists: the ids the executor maps settings by, with their names and
    ranges. Without the lists, where to read them. */
std::string pluginParameterText (const MusicContext& context)
{
    constexpr std::size_t mostPerPlugin = 24;
    std::vector<std::string> lines;
    for (const auto& [plugin, description] : context.pluginParameters)
    {
        const json::Json* list = description.is_array() ? &description : nullptr;
        if (description.is_object() && description.contains ("parameters") && description["parameters"].is_array())
            list = &description["parameters"];
        if (list == nullptr)
            continue;
        std::vector<std::string> taught;
        std::size_t more = 0;
        for (const auto& d : *list)
        {
            if (! d.is_object() || ! d.contains ("paramId"))
                continue;
            const auto& rawId = d["paramId"];
            const auto id = rawId.is_string() ? rawId.get<std::string>() : rawId.is_number_integer() ? std::to_string (rawId.get<std::int64_t>())
                                                                                                     : std::string();
            if (id.empty())
                continue;
            if (taught.size() == mostPerPlugin)
            {
                ++more;
                continue;
            }
            std::vector<std::string> notes;
            if (d.contains ("name") && d["name"].is_string() && lowerAscii (d["name"].get<std::string>()) != lowerAscii (id))
                notes.push_back (d["name"].get<std::string>());
            if (d.contains ("minValue") && d["minValue"].is_number() && d.contains ("maxValue") && d["maxValue"].is_number())
                notes.push_back (bound (d["minValue"].get<double>()) + " to " + bound (d["maxValue"].get<double>()));
            // A setting that takes one of a few words: the words, as text.
            if (d.contains ("values") && d["values"].is_array() && ! d["values"].empty())
            {
                std::string words;
                for (const auto& v : d["values"])
                    if (v.is_string())
                        words += (words.empty() ? "" : " or ") + ("\"" + v.get<std::string>() + "\"");
                if (! words.empty())
                    notes.push_back (words);
            }
            std::string item = "\"" + id + "\"";
            for (std::size_t i = 0; i < notes.size(); ++i)
                item += (i == 0 ? " (" : ", ") + notes[i];
            taught.push_back (notes.empty() ? item : item + ")");
        }
        if (taught.empty())
            continue;
        std::string line = "- " + plugin + ": ";
        for (std::size_t i = 0; i < taught.size(); ++i)
            line += (i == 0 ? "" : ", ") + taught[i];
        if (more > 0)
            line += ", and " + std::to_string (more) + " more (get_plugin_parameters lists them)";
        lines.push_back (line);
    }
    if (lines.empty())
        return "\n\nPlug-in parameters: read a plug-in's parameters with get_plugin_parameters (or from the add_plugin response) and use only their paramIds.";
    return "\n\nPlug-in parameters (use these paramIds as the keys of pluginSettings; each plug-in has only these):" + linesAfterHeading (lines);
}

/** The instrument's presets, when the request may change an instrument. */
std::string presetText (const MusicContext& context)
{
    const auto lines = context.instrumentPresetLines();
    if (lines.empty())
        return {};
    return "\n\nAvailable Dravo Presets (choose one of these; set_plugin_preset takes its index or its exact name, "
           "e.g. ACTION: plugin_operation|set_plugin_preset|1|Dravo|Warm Pad):"
           + linesAfterHeading (lines);
}
} // namespace

std::string actionSystemPrompt (const MusicContext& context)
{
    return fillPromptTemplate ("ActionPrompt.txt", promptResource ("ActionPrompt.txt"),
                               { { "session", linesAfterHeading (sessionLines (context)) },
                                 { "tracks", linesAfterHeading (trackLines (context)) },
                                 { "markers", linesAfterHeading (markerLines (context)) },
                                 { "clips", linesAfterHeading (clipLinesNearTheEnd (context)) },
                                 { "examples", linesAfterHeading (actions::actionPromptExamples()) },
                                 { "pluginParameters", pluginParameterText (context) },
                                 { "presets", presetText (context) } });
}

std::string agentSystemPrompt (const MusicContext& context, bool autoMixRunning)
{
    const auto autoMix = autoMixRunning ? "\n\n" + std::string (promptResource ("AgentAutoMixPrompt.txt")) : std::string();
    return fillPromptTemplate ("AgentPrompt.txt", promptResource ("AgentPrompt.txt"),
                               { { "action_prompt", actionSystemPrompt (context) },
                                 { "tool_examples", linesAfterHeading (actions::agentPromptExamples()) },
                                 { "auto_mix", autoMix } });
}

} // namespace korimbale::assistant
