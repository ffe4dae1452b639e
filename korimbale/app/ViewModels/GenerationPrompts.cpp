#include "GenerationPrompts.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/GenerationVocabulary.h"
#include "../Assistant/MusicContextRules.h"
#include "../Assistant/UnicodeText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace korimbale::generation
{
namespace
{
std::string decimals (double value, int places)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.*f", places, value);
    return text;
}

/** Where the ASCII word first stands in the text, letters in either case
    (found in the text itself, so its offset holds there). */
std::size_t asciiFindIgnoringCase (std::string_view text, std::string_view word)
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (std::equal (word.begin(), word.end(), text.begin() + (std::ptrdiff_t) i, [&] (char w, char t) { return w == lower (t); }))
            return i;
    return std::string::npos;
}
} // namespace

std::vector<std::string> trackLines (const std::vector<Track>& tracks, const std::vector<AudioClip>& clips, float start, float end)
{
    std::set<std::int64_t> sounding;
    for (const auto& c : clips)
        if (start < c.startTime + c.duration && c.startTime < end)
            sounding.insert (c.trackId);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        lines.push_back ("Track " + std::to_string (i + 1) + ": " + (sounding.count (tracks[i].id) > 0 ? tracks[i].name : std::string ("empty")));
    return lines;
}

std::string exactLengthSentence (float seconds, float secondsPerBar)
{
    const float bars = seconds / secondsPerBar;
    std::string sentence = ". The music must be exactly ";
    if (! (bars >= 1.0f))
        return sentence + decimals (seconds, 2) + " seconds long";
    const auto whole = (long long) bars;
    const float beats = (bars - (float) whole) * 4.0f;
    sentence += std::to_string (whole) + " bar" + (whole == 1 ? "" : "s");
    sentence += beats > 0.1f ? " and " + decimals (beats, 1) + " beats long (exactly " : std::string (" long (exactly ");
    return sentence + decimals (seconds, 2) + " seconds)";
}

std::string midiLengthConstraint (double clipStart, double clipSeconds, const MusicalTimeMap& ruler)
{
    // At one tempo and one time signature the clip's seconds over a bar's
    // (so a 4/4 session reads as it always has; 2 s a bar of four beats
    // without a usable tempo); across changes of either, the bars and beats
    // the ruler counts from the clip's start.
    std::int64_t whole = 0;
    double beats = 0.0;
    if (! ruler.isDrawable() || (ruler.hasOneTempo() && ruler.hasOneSignature()))
    {
        const double tempo = ruler.getTempos().front().bpm;
        const double beatsPerBar = ruler.isDrawable() ? (double) ruler.getSignatures().front().numerator : 4.0;
        const double barLength = ruler.isDrawable() ? 60.0 / tempo * beatsPerBar : 2.0;
        const double bars = clipSeconds / barLength;
        if (bars >= 1.0)
        {
            whole = (std::int64_t) bars;
            beats = (bars - (double) whole) * beatsPerBar;
        }
    }
    else
    {
        const auto length = MusicContextRules::lengthInBarsAndBeats (clipStart, clipSeconds, ruler);
        whole = length.bars;
        beats = length.beats;
    }
    const auto seconds = decimals (clipSeconds, 2);
    std::string text = "\n\nConstraints: Create a MIDI clip exactly ";
    if (whole < 1)
        text += seconds + "s long.";
    else
    {
        text += std::to_string (whole) + " bar" + (whole == 1 ? "" : "s");
        text += beats > 0.1 ? " and " + decimals (beats, 1) + " beats long (exactly " : std::string (" long (exactly ");
        text += seconds + "s).";
    }
    return text + " All MIDI events must start at 0 and finish within " + seconds + "s.";
}

AudioRequestPlan planAudioRequest (const AudioRequestInput& input)
{
    AudioRequestPlan plan;
    const auto lowered = assistant::lowercased (input.userPrompt);
    plan.requestedKeyOrScale = extractUserRequestedKeyOrScale (input.userPrompt);
    plan.keyToUse = plan.requestedKeyOrScale ? plan.requestedKeyOrScale : input.sessionKey;
    plan.instrumentSpecific = isInstrumentSpecific (input.userPrompt);

    std::string prompt = input.userPrompt;
    if (plan.requestedKeyOrScale)
        prompt = strictKeyConstraintPrefix (*plan.requestedKeyOrScale) + prompt;
    if (plan.instrumentSpecific)
    {
        plan.instrument = extractRequestedInstrument (lowered);
        if (plan.instrument)
        {
            plan.negativeStyles = negativeStylesForSoloInstrument (*plan.instrument);
            plan.positiveStyles = positiveStylesForSoloInstrument (*plan.instrument);
            prompt = soloInstrumentPrompt (*plan.instrument, prompt, lowered);
        }
        else
            prompt = "solo, single instrument, isolated. " + prompt;
    }
    if (plan.keyToUse)
        prompt += " in the key of " + *plan.keyToUse;
    // A key the person asked for wins over the chords the session holds.
    if (! plan.requestedKeyOrScale && input.usingSelection)
    {
        std::vector<std::string> inRange;
        for (const auto& [name, time] : input.chords)
            if (input.selectionStart <= time && time < input.selectionEnd)
                inRange.push_back (name + " (" + decimals (time - input.selectionStart, 1) + "s)");
        if (! inRange.empty())
            prompt += " following the chord progression: " + assistant::joinLines (inRange, " - ");
    }
    if (plan.instrumentSpecific && ! input.trackLines.empty())
        prompt += ". This will complement the existing tracks in this section: " + assistant::joinLines (input.trackLines, ", ");
    if (input.tempo > 0.0)
        prompt += " at " + std::to_string ((long long) input.tempo) + " BPM";
    if (input.usingSelection)
        prompt += exactLengthSentence (input.selectionEnd - input.selectionStart, (60.0f / input.bpm) * 4.0f);
    plan.enhancedPrompt = std::move (prompt);

    // The lyrics are the person's words after the marker: read from the
    // enhanced prompt they would carry the key, tempo and length sentences.
    if (const auto marker = asciiFindIgnoringCase (input.userPrompt, "lyrics:"); marker != std::string::npos)
    {
        plan.hasLyricsMarker = true;
        const auto text = assistant::trimBlanksAndLineBreaks (input.userPrompt.substr (marker + 7));
        const auto split = [&text] (char separator) {
            std::vector<std::string> lines;
            std::size_t from = 0;
            while (from <= text.size())
            {
                const auto to = std::min (text.find (separator, from), text.size());
                if (auto piece = assistant::trimBlanksAndLineBreaks (text.substr (from, to - from)); ! piece.empty())
                    lines.push_back (std::move (piece));
                from = to + 1;
            }
            return lines;
        };
        plan.lyricLines = split ('\n');
        if (plan.lyricLines.size() < 2)
            plan.lyricLines = split ('|');
    }
    plan.lyricsStyle = lyricsStyleDefault;
    if (plan.keyToUse)
        plan.lyricsStyle += " in " + *plan.keyToUse;
    if (input.tempo > 0.0)
        plan.lyricsStyle += " at " + std::to_string ((long long) input.tempo) + " BPM";
    return plan;
}

std::string regenerationPrompt (std::string_view originalPrompt, const RegenerationSession& session, const std::vector<std::string>& lines,
                                double duration)
{
    const auto lowered = assistant::lowercased (originalPrompt);
    const bool fullMix = std::any_of (fullMixKeywords.begin(), fullMixKeywords.end(), [&] (const char* k) { return lowered.find (k) != std::string::npos; });
    // Whole words: "organic" or "leading" asks for no solo instrument.
    const bool instrumentMentioned = std::any_of (instrumentKeywords.begin(), instrumentKeywords.end(), [&] (const char* k) { return containsWord (lowered, k); });

    std::string prompt (originalPrompt);
    if (! fullMix && instrumentMentioned)
    {
        if (const auto instrument = extractRequestedInstrument (lowered))
            prompt = soloInstrumentPrompt (*instrument, originalPrompt, lowered);
        else
            prompt = "solo, single instrument, isolated. " + prompt;
    }
    if (session.key)
        prompt += " in the key of " + *session.key;
    if (! lines.empty() && instrumentMentioned && ! fullMix)
        prompt += ". This will complement the existing tracks in this section: " + assistant::joinLines (lines, ", ");
    if (session.hasMusicContext && session.tempo > 0.0)
        prompt += " at " + std::to_string ((long long) session.tempo) + " BPM";
    const float secondsPerBar = session.hasMusicContext ? (60.0f / (float) session.tempo) * 4.0f : 2.0f;
    return prompt + exactLengthSentence ((float) duration, secondsPerBar);
}

} // namespace korimbale::generation
