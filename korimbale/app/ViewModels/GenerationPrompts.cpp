#include "GenerationPrompts.h"

#include "../Assistant/AssistantText.h"
#include "../Assistant/GenerationVocabulary.h"
#include "../Assistant/MusicContextRules.h"
#include "../Assistant/PromptContextFit.h"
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

namespace
{
/** A length as the session's ruler counts it from where it starts: its whole
    bars and the beats after them (no bars under one). At one tempo and one
    time signature its beats over the signature's (a length within a tick of
    a whole beat is that beat); across changes of either, the bars and beats
    the ruler counts from the start. The ruler has a usable tempo. */
MusicContextRules::BarsAndBeats barsAndBeatsOfLength (double start, double seconds, const MusicalTimeMap& ruler)
{
    if (! (ruler.hasOneTempo() && ruler.hasOneSignature()))
        return MusicContextRules::lengthInBarsAndBeats (start, seconds, ruler);
    const double beatsPerBar = (double) ruler.getSignatures().front().numerator;
    const double beats = MusicalTimeMap::onBeatWithinTick (seconds * ruler.getTempos().front().bpm / 60.0);
    const double bars = beats / beatsPerBar;
    if (! (bars >= 1.0) || ! std::isfinite (bars) || bars > 1.0e15)
        return {};
    const auto whole = (std::int64_t) bars;
    return { whole, beats - (double) whole * beatsPerBar };
}

/** "2 bars and 2.0 beats long (exactly " or "1 bar long (exactly ". */
std::string barsAndBeatsText (const MusicContextRules::BarsAndBeats& length)
{
    return std::to_string (length.bars) + " bar" + (length.bars == 1 ? "" : "s")
           + (length.beats > 0.1 ? " and " + decimals (length.beats, 1) + " beats long (exactly " : std::string (" long (exactly "));
}
} // namespace

std::string exactLengthSentence (double start, double seconds, const MusicalTimeMap& ruler)
{
    std::string sentence = ". The music must be exactly ";
    const auto length = ruler.isDrawable() ? barsAndBeatsOfLength (start, seconds, ruler) : MusicContextRules::BarsAndBeats {};
    if (length.bars < 1)
        return sentence + decimals (seconds, 2) + " seconds long";
    return sentence + barsAndBeatsText (length) + decimals (seconds, 2) + " seconds)";
}

std::string midiLengthConstraint (double clipStart, double clipSeconds, const MusicalTimeMap& ruler)
{
    // Without a usable tempo, 2 s a bar of four beats.
    const auto length = barsAndBeatsOfLength (clipStart, clipSeconds, ruler.isDrawable() ? ruler : MusicalTimeMap::uniform (120.0));
    const auto seconds = decimals (clipSeconds, 2);
    std::string text = "\n\nConstraints: Create a MIDI clip exactly ";
    if (length.bars < 1)
        text += seconds + "s long.";
    else
        text += barsAndBeatsText (length) + seconds + "s).";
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
    ContextList chords { " following the chord progression: ", {}, " - ", "chords" };
    if (! plan.requestedKeyOrScale && input.usingSelection)
        for (const auto& [name, time] : input.chords)
            if (input.selectionStart <= time && time < input.selectionEnd)
                chords.entries.push_back (name + " (" + decimals (time - input.selectionStart, 1) + "s)");
    ContextList beside { ". This will complement the existing tracks in this section: ", {}, ", ", "tracks" };
    if (plan.instrumentSpecific)
        beside.entries = input.trackLines;
    std::string after;
    if (input.tempo > 0.0)
        after += " at " + std::to_string ((long long) input.tempo) + " BPM";
    if (input.usingSelection)
    {
        // The session's own bars, at the tempo of the arrangement.
        const auto ruler = input.ruler.hasOneTempo() ? input.ruler.withOneTempo ((double) input.bpm) : input.ruler;
        after += exactLengthSentence ((double) input.selectionStart, (double) (input.selectionEnd - input.selectionStart), ruler);
    }
    // The tracks beside the range give way first, then the chords; the
    // person's words, the key, the tempo and the length stay whole.
    plan.enhancedPrompt = fitContextLists (input.promptBound, { chords, beside },
                                           [&] (const std::vector<std::string>& lists) { return prompt + lists[0] + lists[1] + after; })
                              .prompt;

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
                                double start, double duration, std::optional<std::size_t> bound)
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
    ContextList beside { ". This will complement the existing tracks in this section: ", {}, ", ", "tracks" };
    if (instrumentMentioned && ! fullMix)
        beside.entries = lines;
    std::string after;
    if (session.hasMusicContext && session.tempo > 0.0)
        after += " at " + std::to_string ((long long) session.tempo) + " BPM";
    // The session's own bars at the tempo the prompt states; 2 s a bar of
    // four beats without a music context.
    const auto ruler = ! session.hasMusicContext     ? MusicalTimeMap::uniform (120.0)
                       : session.ruler.hasOneTempo() ? session.ruler.withOneTempo (session.tempo)
                                                     : session.ruler;
    after += exactLengthSentence (start, duration, ruler);
    return fitContextLists (bound, { beside }, [&] (const std::vector<std::string>& lists) { return prompt + lists[0] + after; }).prompt;
}

} // namespace korimbale::generation
