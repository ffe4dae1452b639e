/*
 * Writes the text blocks that tell a generator how long its clip must be and which key to keep to.
 * selectionRangeBlock works out one set of figures from the range, states them in a line shared by
 * both flows, then adds the agent's or the provider's instructions. keyOrScaleBlock stands apart
 * and may give nothing. The blocks open with a newline so they can follow other text.
 */
#include "PromptRequestConstraints.h"

#include "../Assistant/UnicodeText.h"
#include "../Assistant/MusicContextRules.h"
#include "MusicContextBuilder.h"

#include <cmath>
#include <cstdio>

namespace korimbale::requestconstraints
{
namespace
{
std::string twoDecimals (double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.2f", value);
    return buffer;
}

std::string barsBeats (double seconds, const MusicalTimeMap& bars)
{
    return MusicContextBuilder::formatBarsBeats (std::isfinite (seconds) ? seconds : 0.0, bars);
}

/** The range's length in bars. At one tempo and one time signature it is
    its seconds over a bar's, in the single precision the range's times are
    kept in (so a 4/4 session reads as it always has); across changes of
    either, the bars the ruler counts between its ends. */
double barsOfRange (const SelectionRange& range, const MusicalTimeMap& ruler)
{
    // From 2 s to 10 s at 120 BPM in 4/4, a bar is 60 / 120 * 4 = 2 s, so the range is 8 / 2 = 4
    // bars.
    if (ruler.hasOneTempo() && ruler.hasOneSignature())
        return (double) ((range.end - range.start) / (60.0f / range.tempo * (float) ruler.getSignatures().front().numerator));
    return MusicContextBuilder::barsOfSpan ((double) range.start, (double) range.end - (double) range.start, ruler);
}

// Continues a sentence that has just given clipLength's value, so the number of seconds must come
// directly before it.
const char* const clipFitsRange = " (seconds).\n- Every note MUST satisfy: startTime >= 0 and (startTime + duration) <= clipLength.";

std::string agentInstructions (const SelectionRange& range, const std::string& seconds)
{
    if (range.track)
    {
        // The index counts from 0 and the label from 1.
        const auto label = "Track " + std::to_string (range.track->index + 1) + " (" + range.track->name + ", " + std::string (toText (range.track->type)) + ")";
        if (range.track->type == TrackType::audio)
            return "- The selection is on " + label
                   + ".\n- You MUST generate AUDIO for this request and insert it into the selection range (call `generate_audio` with "
                     "insert=\"selection\"). Do NOT output MIDI_NOTES.\n- The generated audio MUST be EXACTLY "
                   + seconds + " seconds long.";
        if (range.track->type == TrackType::midi)
            return "- The selection is on " + label
                   + ".\n- You MUST generate MIDI for this request. Do NOT call `generate_audio` unless the user explicitly asked for "
                     "audio.\n- In your MIDI_NOTES JSON, you MUST set \"clipLength\" to EXACTLY "
                   + seconds + clipFitsRange;
    }
    // Reached with no selected track, or one that is neither audio nor MIDI, so the choice of kind
    // stays open and both kinds are given the length.
    return "- If you choose MIDI generation: you MUST generate a MIDI clip that is EXACTLY this duration.\n- In your MIDI_NOTES "
           "JSON, you MUST set \"clipLength\" to EXACTLY "
           + seconds + clipFitsRange
           + "\n- If you choose audio generation: generate/insert audio that fits this exact duration (trim if needed) and starts at the "
             "selection start.";
}
} // namespace

std::string selectionRangeBlock (const SelectionRange& range, bool agentFlow)
{
    const float start = range.start, end = range.end, tempo = range.tempo;
    // Formatted once and passed on, so the length in the range line and the one demanded for
    // clipLength are the same text.
    const auto seconds = twoDecimals ((double) (end - start));
    // The bars the ruler shows, at the tempo the line states.
    const auto ruler = range.ruler.hasOneTempo() ? range.ruler.withOneTempo (std::isfinite (tempo) ? (double) tempo : 0.0) : range.ruler;
    const auto bars = twoDecimals (barsOfRange (range, ruler));
    // The fraction is dropped for the text only: 127.9 reads 127. A non-finite tempo must not
    // reach the cast, which would be undefined.
    const auto tempoWhole = std::to_string (std::isfinite (tempo) ? (long long) tempo : 0LL);
    // The escapes are the UTF-8 bytes of an arrow and an almost-equal sign. The space after each
    // ends the last escape, which would otherwise take in a following hex digit.
    const auto rangeLine = "- The user has selected a time range in the DAW: " + barsBeats (start, ruler) + " \xE2\x86\x92 " + barsBeats (end, ruler)
                           + " (duration: " + seconds + "s \xE2\x89\x88 " + bars + " bars at " + tempoWhole + " BPM).\n";
    if (agentFlow)
        return "\nConstraints (SELECTION RANGE - STRICT):\n" + rangeLine + agentInstructions (range, seconds);
    return "\nConstraints (MIDI RANGE - STRICT):\n" + rangeLine
           + "- You MUST generate a MIDI clip that is EXACTLY this duration.\n- In your MIDI_NOTES JSON, you MUST set \"clipLength\" to EXACTLY "
           + seconds + clipFitsRange
           + "\n- Do NOT output any notes outside this range. If you need space, use silence/rests (no notes), not a longer clip.";
}

std::optional<std::string> keyOrScaleBlock (const std::string& request, const std::string& mode)
{
    const auto requested = MusicContextRules::extractUserRequestedKeyOrScale (request);
    if (! requested)
        return std::nullopt;
    // The mode must equal "midi" in any letter case, while the request need only contain it: "MIDI
    // bass in D minor" passes this test in another mode, and "bass in D minor" doesn't.
    if (assistant::lowercased (mode) != "midi" && assistant::lowercased (request).find ("midi") == std::string::npos)
        return std::nullopt;
    return "\nConstraints (KEY/SCALE OVERRIDE - STRICT):\n- The user explicitly requested: " + *requested
           + ".\n- You MUST follow the user's requested key/mode/scale exactly.\n- If the session key or detected chord "
             "progression conflicts, IGNORE the session context and follow the user's request.";
}
} // namespace korimbale::requestconstraints
