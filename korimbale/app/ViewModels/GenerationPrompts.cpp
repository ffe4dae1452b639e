#include "GenerationPrompts.h"

#include "../Assistant/GenerationVocabulary.h"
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
