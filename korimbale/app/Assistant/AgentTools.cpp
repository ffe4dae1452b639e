/*
 * Turns session state into the JSON the agent reads, and turns the agent's JSON into checked
 * values for placing audio. One half builds documents: the session context and the error answers.
 * The other half reads the arguments of a generation, picks the clip's time and track from a
 * Placement, and extends the prompt within a length bound. Audio that the agent made itself comes
 * in through a separate reader that can refuse it. Nothing is kept between calls; the caller's log
 * list is the one argument written to.
 */
#include "AgentTools.h"

#include "../Utils/FaderLaw.h"
#include "AgentProtocol.h"
#include "AssistantText.h"
#include "PromptContextFit.h"
#include "UnicodeText.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korimbale::agenttools
{
namespace
{
std::string singleQuoted (const std::string& text) { return assistant::replaceAll (text, "\"", "'"); }

// The format must take exactly one double, as "%.1f" does.
std::string withDecimals (const char* format, double value)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), format, value);
    return buffer;
}

// A missing key and a value of another kind both give none, but an empty text is still a text, so
// callers that mind must test for it.
std::optional<std::string> textAt (const json::Json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// Integers and reals both pass; whether the number is finite or in range is left to the caller.
std::optional<double> numberAt (const json::Json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_number())
        return std::nullopt;
    return found->get<double>();
}

// Only a JSON boolean counts: 1 or "true" gives none.
std::optional<bool> flagAt (const json::Json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end() || ! found->is_boolean())
        return std::nullopt;
    return found->get<bool>();
}

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }
} // namespace

std::string errorJSON (const std::string& error, const std::vector<std::pair<std::string, std::string>>& extra)
{
    json::OrderedJson document;
    document["error"] = singleQuoted (error);
    // Only the values have their quotes changed, not the keys. An extra named "error" would
    // replace the message set above.
    for (const auto& [key, value] : extra)
        document[key] = singleQuoted (value);
    return json::write (document);
}

//==============================================================================
json::OrderedJson finiteOrNull (double value) { return std::isfinite (value) ? json::OrderedJson (value) : json::OrderedJson(); }

json::OrderedJson hundredths (double seconds)
{
    // The empty result is JSON null. A finite 1.236 becomes the text "1.24" and then the number
    // 1.24.
    if (! std::isfinite (seconds))
        return {};
    // Formatted and read back in the C locale, as the agent has always seen it.
    return std::strtod (withDecimals ("%.2f", seconds).c_str(), nullptr);
}

std::string sessionContextJSON (const SessionContextInput& input)
{
    json::OrderedJson document = json::OrderedJson::object();
    if (input.transport)
        document["transport"] = { { "isPlaying", input.transport->isPlaying },
                                  { "position", finiteOrNull (json::floatForJson (input.transport->position)) },
                                  { "duration", finiteOrNull (json::floatForJson (input.transport->duration)) } };
    // Without a music context the tempo, key and tracks are missing altogether. With one, "tracks"
    // is written even when it is an empty array, whereas empty clips and markers get no key.
    if (const auto* music = input.music)
    {
        document["tempo"] = finiteOrNull (music->tempo);
        if (music->key)
            document["key"] = *music->key;
        if (music->genre)
            document["genre"] = *music->genre;
        if (! music->availablePlugins.empty())
            document["availablePlugins"] = music->availablePlugins;
        json::OrderedJson tracks = json::OrderedJson::array();
        // Tracks past the limit are dropped without any note in the document.
        for (std::size_t i = 0; i < music->tracks.size() && i < maximumContextTracks; ++i)
        {
            const auto& t = music->tracks[i];
            // Rounded below to one decimal: -6.02 dB becomes -60.2, then -60, then -6.0. A level
            // that is not finite is written as null.
            const float db = levelDbForFaderPosition (t.volume);
            tracks.push_back ({ { "id", t.id },
                                { "name", t.name },
                                { "type", t.type },
                                { "plugins", t.plugins },
                                // The agent reads and sets levels in dB, as a person sees them.
                                { "volumeDb", std::isfinite (db) ? json::OrderedJson (std::round (db * 10.0) / 10.0) : json::OrderedJson() } });
        }
        document["tracks"] = std::move (tracks);
    }
    if (input.clips != nullptr && ! input.clips->empty())
    {
        json::OrderedJson clips = json::OrderedJson::array();
        // The first clips in the vector's order are kept, so a selected clip beyond the limit is
        // left out too.
        for (std::size_t i = 0; i < input.clips->size() && i < maximumContextClips; ++i)
        {
            const auto& c = (*input.clips)[i];
            json::OrderedJson clip = { { "id", c.id },
                                       { "name", c.name },
                                       { "trackId", c.trackId },
                                       { "startTime", hundredths ((double) c.startTime) },
                                       { "duration", hundredths ((double) c.duration) },
                                       { "isDisabled", c.isDisabled },
                                       { "isSelected", c.isSelected } };
            // The key is present only on clips with MIDI notes; it is never written as false.
            if (c.midiNotes)
                clip["isMidi"] = true;
            clips.push_back (std::move (clip));
        }
        document["clips"] = std::move (clips);
    }
    if (input.markers != nullptr && ! input.markers->empty())
    {
        json::OrderedJson markers = json::OrderedJson::array();
        // Markers have no upper limit here, unlike tracks and clips. Beats are floored to a whole
        // number, so 3.9 is written as 3.
        for (const auto& m : *input.markers)
            markers.push_back ({ { "id", m.id },
                                 { "name", m.name },
                                 { "position", hundredths (m.position) },
                                 { "length", hundredths (m.length) },
                                 { "bars", m.bars },
                                 { "beats", std::isfinite (m.beats) ? json::OrderedJson ((std::int64_t) std::floor (m.beats)) : json::OrderedJson() } });
        document["sectionMarkers"] = std::move (markers);
    }
    return json::write (document);
}

//==============================================================================
GenerateAudioArguments generateAudioArguments (const std::string& argumentsJSON)
{
    GenerateAudioArguments out;
    const auto arguments = agent::argumentsObject (argumentsJSON);
    // Arguments that do not parse to an object leave the defaults: no prompt, no duration, an
    // empty provider and "selection".
    if (! arguments)
        return out;
    // The first key holding a text ends the search even when that text is empty: an empty "prompt"
    // beside a filled "text" yields an empty prompt, not none.
    for (const char* key : { "prompt", "text", "description" })
        if (const auto text = textAt (*arguments, key))
        {
            out.prompt = assistant::trimBlanksAndLineBreaks (*text);
            break;
        }
    // A zero, negative or non-finite length counts as not given.
    if (const auto seconds = numberAt (*arguments, "duration_seconds"); seconds && *seconds > 0.0 && std::isfinite (*seconds))
        out.durationSeconds = *seconds;
    if (const auto provider = textAt (*arguments, "provider"))
        out.provider = assistant::trimBlanksAndLineBreaks (*provider);
    if (const auto insert = textAt (*arguments, "insert"))
        out.insert = assistant::lowercased (*insert);
    return out;
}

int requestSeconds (double targetSeconds)
{
    // The range is tested before the cast because converting an out-of-range double to int is
    // undefined. So 2.5 gives 3, 0.4 gives 1, and anything from 86400 up gives 86400. NaN fails
    // both comparisons and gives 1.
    const double rounded = std::round (targetSeconds);
    return rounded >= 1.0 && rounded < 86400.0 ? (int) rounded : (rounded >= 86400.0 ? 86400 : 1);
}

bool isValidAudioTrackIndex (std::int64_t index, const std::vector<Track>& tracks)
{
    // The bounds come first so that a negative or stale index never reaches the vector.
    return index >= 0 && index < (std::int64_t) tracks.size() && tracks[(std::size_t) index].type == TrackType::audio;
}

float insertTime (const std::string& mode, const Placement& p)
{
    if (mode == "cursor")
        return p.cursorTime;
    // "new_track" lands here as well, so it also starts at a usable selection.
    return p.usesSelection() ? p.selectionStart : p.cursorTime;
}

std::optional<std::int64_t> targetAudioTrackIndex (const Placement& p)
{
    // The set iterates in ascending order, so the lowest valid index wins. With 1 and 3 selected
    // and track 1 not audio, the answer is 3.
    for (const auto index : p.selectedTrackIndices)
        if (isValidAudioTrackIndex (index, p.tracks))
            return index;
    if (p.cursorTrackIndex && isValidAudioTrackIndex (*p.cursorTrackIndex, p.tracks))
        return p.cursorTrackIndex;
    return std::nullopt;
}

std::string enrichedPrompt (const std::string& trimmedPrompt, const MusicContext* music, const Placement& p, std::vector<std::string>& logs,
                            std::optional<std::size_t> bound, const std::function<std::string (const std::string&)>& sentAs)
{
    // The lower-cased copy serves only the searches; the text sent on keeps its own case.
    const auto lower = assistant::lowercased (trimmedPrompt);
    std::string out = trimmedPrompt;
    // The span is half-open and chord times count from its start. For a selection from 10 to 20, a
    // chord at 12 is listed at 2.0 s, while chords at 9.5 and at 20 are left out. Without a usable
    // selection, every chord from 0 on is taken.
    const double start = p.usesSelection() ? (double) p.selectionStart : 0.0;
    const double end = p.usesSelection() ? (double) p.selectionEnd : (double) FLT_MAX;
    std::vector<std::pair<std::string, double>> chords;
    if (music != nullptr && music->chordProgression)
        for (const auto& c : music->chordProgression->chords)
            if (c.time >= start && c.time < end)
                chords.emplace_back (c.name, c.time - start);
    std::vector<std::string> names;
    for (const auto& c : chords)
        names.push_back (c.first);
    const std::string key = music != nullptr && music->key ? *music->key : std::string();
    logs.push_back ("\xF0\x9F\x8E\xB5 Agent generate_audio: key='" + (key.empty() ? std::string ("none") : key) + "', chords=" + assistant::quotedList (names));

    // A prompt that says "key of" anything keeps its own key, even when the session's differs.
    if (! key.empty() && ! contains (lower, "key of") && ! contains (lower, assistant::lowercased (key)))
    {
        out += ", key of " + key;
        logs.push_back ("\xF0\x9F\x8E\xB5 Agent generate_audio: appended key '" + key + "' to prompt");
    }
    generation::ContextList progression { ", chord progression ", {}, " - ", "chords" };
    if (! chords.empty() && ! contains (lower, "chord progression"))
    {
        // Only neighbouring repeats are merged, keeping the first time: Am at 0, Am at 2, F at 4
        // gives "Am (0.0s)" and "F (4.0s)". The pointer stays valid because the chord list does
        // not change during the loop.
        const std::string* previous = nullptr;
        for (const auto& c : chords)
        {
            if (previous != nullptr && *previous == c.first)
                continue;
            previous = &c.first;
            progression.entries.push_back (c.first + " (" + withDecimals ("%.1f", c.second) + "s)");
        }
    }
    std::string wholeTempo, tempoText;
    const double tempo = music != nullptr ? music->tempo : 0.0;
    // The upper limit keeps the conversion to an integer in range. The tempo is cut, not rounded:
    // 127.8 is written as 127.
    if (std::isfinite (tempo) && tempo > 0.0 && tempo < 1.0e6 && ! contains (lower, "bpm"))
    {
        wholeTempo = std::to_string ((long long) std::trunc (tempo));
        tempoText = ", " + wholeTempo + " BPM";
    }

    // The chords give way to the provider's bound; the agent's words, the
    // key and the tempo stay whole.
    const auto chordsText = generation::fitContextLists (bound, { progression }, [&] (const std::vector<std::string>& lists) {
                                // Measures the whole text with the tempo already in place, so the
                                // room the tempo needs is counted before chords are kept.
                                const auto enriched = out + lists[0] + tempoText;
                                return sentAs ? sentAs (enriched) : enriched;
                            }).listTexts[0];
    // The lead-in is stripped for the log, which relies on any non-empty chord text beginning with
    // it.
    if (! chordsText.empty())
        logs.push_back ("\xF0\x9F\x8E\xB5 Agent generate_audio: appended timed chord progression '" + chordsText.substr (progression.leadIn.size())
                        + "' to prompt");
    if (! tempoText.empty())
        logs.push_back ("\xF0\x9F\x8E\xB5 Agent generate_audio: appended tempo " + wholeTempo + " BPM to prompt");
    return out + chordsText + tempoText;
}

//==============================================================================
std::optional<ServerAudioOutput> serverAudioOutput (const json::Json& result)
{
    if (! result.is_object())
        return std::nullopt;
    // "ok" is consulted only when "success" is no boolean, so a false "success" is not overruled
    // by a true "ok". With neither, the output counts as failed.
    auto succeeded = flagAt (result, "success");
    if (! succeeded)
        succeeded = flagAt (result, "ok");
    if (! succeeded || ! *succeeded)
        return std::nullopt;
    // The second spelling is tried only when the first is no text; an empty "audio_url" ends in
    // none.
    auto url = textAt (result, "audio_url");
    if (! url)
        url = textAt (result, "audioUrl");
    if (! url || url->empty())
        return std::nullopt;
    ServerAudioOutput out;
    out.url = *url;
    // Trimmed as well as lower-cased, unlike the insert of the generation arguments. When absent,
    // the default "new_track" stands.
    if (const auto insert = textAt (result, "insert"))
        out.insert = assistant::lowercased (assistant::trimBlanksAndLineBreaks (*insert));
    out.durationSeconds = numberAt (result, "duration_seconds");
    // A length beyond any take (or none a number can hold) is refused whole:
    // cut to it, the take would come out empty or the cut would overflow.
    if (const auto seconds = out.durationSeconds; seconds && (! std::isfinite (*seconds) || *seconds > longestTakeSeconds))
        out.refusal = "its duration_seconds (" + withDecimals ("%g", *seconds) + ") is no length a take can have (at most "
                      + std::to_string ((int) longestTakeSeconds) + " s)";
    // A refused output is still returned, with its URL, so the caller must look at the refusal
    // before placing it. A length of 50000 is refused; exactly 43200 is not.
    return out;
}

} // namespace korimbale::agenttools
