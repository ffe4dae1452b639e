#include "ConversationPrompts.h"

#include "Actions/ActionTable.h"
#include "MusicContextRules.h"
#include "PromptTemplate.h"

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

/** floor (x) as a whole number; 0 for what the snapshot never holds (not finite, too large). */
long long wholeFloor (double x)
{
    if (! std::isfinite (x) || std::abs (x) > 9.0e15)
        return 0;
    return (long long) std::floor (x);
}

std::string time (double seconds)
{
    return korimbale::MusicContextRules::formatTime (std::isfinite (seconds) ? seconds : 0.0);
}

std::string barsBeats (double seconds, double tempo)
{
    return korimbale::MusicContextRules::formatBarsBeats (std::isfinite (seconds) ? seconds : 0.0, std::isfinite (tempo) ? tempo : 0.0);
}

double arrangementEnd (const MusicContext& context)
{
    double end = 0.0;
    for (const auto& clip : context.allClips)
        end = std::max (end, clip.startTime + clip.duration);
    return std::isfinite (end) ? end : 0.0;
}

double barLengthOf (const MusicContext& context)
{
    const double barTempo = std::isfinite (context.tempo) ? std::max (context.tempo, 1.0) : 1.0;
    return 60.0 / barTempo * 4.0;
}

std::vector<std::string> sessionLines (const MusicContext& context)
{
    std::vector<std::string> lines;
    lines.push_back ("- Name: " + context.sessionInfo.name);
    lines.push_back ("- Tempo: " + printed ("%.0f", context.tempo) + " BPM");
    lines.push_back ("- Time signature: 4/4");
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

    const double end = arrangementEnd (context);
    const double barTempo = std::isfinite (context.tempo) ? std::max (context.tempo, 1.0) : 1.0;
    const long long wholeBars = wholeFloor (end * barTempo / 60.0 * 0.25);
    const long long barCount = std::max (wholeBars + 1, 1LL);
    const long long firstOfLastTwo = std::max (wholeBars, 1LL);
    const double lastTwoStart = std::max (barLengthOf (context) * (double) (wholeBars - 1), 0.0);
    lines.push_back ("- Arrangement end: " + time (end) + " (" + barsBeats (end, context.tempo) + ", \xE2\x89\x88 " + std::to_string (barCount) + " bars)");
    lines.push_back ("- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: " + time (lastTwoStart) + " (" + barsBeats (lastTwoStart, context.tempo) + "; bars "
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
    const double threshold = std::max (arrangementEnd (context) - 8.0 * barLengthOf (context), 0.0);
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
                         + "\xE2\x80\x93" + time (clipEnd) + " (" + barsBeats (c.startTime, context.tempo) + " \xE2\x86\x92 "
                         + barsBeats (std::max (c.startTime, clipEnd), context.tempo) + ")");
    }
    if (near.size() > 60)
        lines.push_back ("- \xE2\x80\xA6"
                         "and "
                         + std::to_string (near.size() - 60) + " more clips near the end");
    return lines;
}
} // namespace

std::string actionSystemPrompt (const MusicContext& context)
{
    return fillPromptTemplate ("ActionPrompt.txt", promptResource ("ActionPrompt.txt"),
                               { { "session", linesAfterHeading (sessionLines (context)) },
                                 { "tracks", linesAfterHeading (trackLines (context)) },
                                 { "markers", linesAfterHeading (markerLines (context)) },
                                 { "clips", linesAfterHeading (clipLinesNearTheEnd (context)) },
                                 { "examples", linesAfterHeading (actions::actionPromptExamples()) } });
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
