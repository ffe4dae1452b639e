// The plain-text picture of the session that the prompts embed, and the time
// and position texts it writes.
#include "MusicContextRules.h"

#include "../Utils/Log.h"
#include "../Utils/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korimbale
{
namespace
{
/** Beyond this, a count of seconds, beats or bars is no musical position. */
constexpr double largestPosition = 1.0e15;

// The bound also keeps later casts to 64-bit integers in range, since 1.0e15 lies far below their
// limit. NaN and both infinities fail the first test.
bool usable (double v) { return std::isfinite (v) && std::fabs (v) < largestPosition; }

// The separator goes in front of every item but the first, so an empty list gives an empty text
// and a single item stands alone.
std::string joined (const std::vector<std::string>& items, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i > 0 ? separator : std::string()) + items[i];
    return out;
}

/** Every requested key of the clips, once each, sorted. */
std::vector<std::string> requestedKeys (const std::vector<ClipInfo>& clips)
{
    // The set does both the sorting and the removal of duplicates, so the order does not depend on
    // the order of the clips.
    std::set<std::string> keys;
    for (const auto& c : clips)
        if (c.aiGenerationRequestedKeyOrScale)
            keys.insert (*c.aiGenerationRequestedKeyOrScale);
    return { keys.begin(), keys.end() };
}

// The pointer refers into the context's own track list, so it holds only while that list is
// unchanged. Null means that no track has the id, and callers must supply a text of their own for
// that case.
const MusicContext::TrackInfo* trackWithId (const MusicContext& context, std::int64_t id)
{
    for (const auto& t : context.tracks)
        if (t.id == id)
            return &t;
    return nullptr;
}

/** The tag texts of a preset: a list of texts, or (the instrument's own
    catalogue) an object of tag categories to lists of texts. */
std::vector<std::string> presetTags (const json::Json& preset)
{
    std::vector<std::string> tags;
    const auto it = preset.find ("tags");
    if (it == preset.end())
        return tags;
    // Entries that are no texts are passed over, and a value that is no list adds nothing, so a
    // malformed category costs only its own tags.
    auto addTexts = [&tags] (const json::Json& list) {
        if (list.is_array())
            for (const auto& t : list)
                if (t.is_string())
                    tags.push_back (t.get<std::string>());
    };
    if (it->is_array())
        addTexts (*it);
    else if (it->is_object())
        for (const auto& [category, list] : it->items())
            addTexts (list);
    return tags;
}

/** The index the model gives to choose a preset: "index", else a numeric
    "id", else, for the instrument's catalogue (text ids), its place in the
    list, which is its program number. */
std::optional<std::int64_t> presetIndex (const json::Json& preset, std::size_t position)
{
    // The order of the keys decides: a record with "index" 7 and "id" 3 gives 7. A number written
    // with a fraction, such as 3.0, is no integer here and falls through.
    for (const char* key : { "index", "id" })
        if (const auto it = preset.find (key); it != preset.end() && it->is_number_integer())
            return it->get<std::int64_t>();
    // The position must come from the full catalogue, before any record is filtered out, or the
    // program numbers would shift.
    if (const auto it = preset.find ("id"); it != preset.end() && it->is_string())
        return (std::int64_t) position;
    // A record with neither key has no number to choose it by, so instrumentPresetLines leaves it
    // out.
    return std::nullopt;
}

// An empty result tells contextSummary to write the clip's name without brackets.
std::string clipDetails (const ClipInfo& clip)
{
    std::vector<std::string> details;
    if (clip.key)
        details.push_back ("Key: " + *clip.key);
    if (clip.aiGenerationRequestedKeyOrScale && ! clip.aiGenerationRequestedKeyOrScale->empty())
        details.push_back ("AI Requested: " + *clip.aiGenerationRequestedKeyOrScale);
    if (clip.loudness)
        details.push_back ("Loudness: " + *clip.loudness);
    return joined (details, ", ");
}
} // namespace

//==============================================================================
std::string MusicContextRules::fixed (double value, int decimals)
{
    // Values that are not finite get their texts here, so NaN reads "nan" whatever its sign.
    if (! std::isfinite (value))
        return std::isnan (value) ? "nan" : (value > 0 ? "inf" : "-inf");
    // The largest double has 309 digits before the point; with a sign and the point that leaves
    // room for 89 decimals.
    char buffer[400];
    // std::to_chars ignores the locale, so the decimal mark stays a point on every system. If the
    // text did not fit the buffer, the result would be "0".
    const auto r = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string (buffer, r.ptr) : std::string ("0");
}

std::string MusicContextRules::formatTime (double seconds)
{
    // The guard comes before the cast below, because converting a NaN or an out-of-range double to
    // an integer is undefined.
    if (! usable (seconds))
        return "0:00.00";
    // The cast binds before the division, so this is an integer division: 125.5 becomes 125, then
    // 2 minutes. The rest is 5.5, written "5.50" and padded to "05.50", which gives "2:05.50".
    const auto minutes = (std::int64_t) std::trunc (seconds) / 60;
    auto rest = fixed (std::fmod (seconds, 60.0), 2);
    // "%05.2f": at least five characters, zeros after the sign.
    const bool negative = ! rest.empty() && rest.front() == '-';
    while (rest.size() < 5)
        rest.insert (negative ? 1 : 0, "0");
    return std::to_string (minutes) + ":" + rest;
}

std::string MusicContextRules::formatBarsBeats (double seconds, double tempo)
{
    // At 120 BPM, 2.5 seconds are 5 beats. A quarter of that is 1.25, so the bar is 2; the
    // remainder by 4 is 1, so the beat is 2.
    const double beats = MusicalTimeMap::onBeatWithinTick (tempo / 60.0 * seconds);
    // Testing the product covers tempo and time together, including two finite values whose
    // product is too large.
    if (! usable (beats))
        return "Bar 1 Beat 1";
    const auto bar = (std::int64_t) std::trunc (beats * 0.25) + 1;
    const auto beat = (std::int64_t) std::trunc (std::fmod (beats, 4.0)) + 1;
    return "Bar " + std::to_string (bar) + " Beat " + std::to_string (beat);
}

std::string MusicContextRules::formatBarsBeats (double seconds, const MusicalTimeMap& timeMap)
{
    if (! usable (seconds) || ! timeMap.isDrawable())
        return "Bar 1 Beat 1";
    // A usable time can still give an unusable count of beats, so the count is tested before the
    // ruler is asked for a bar.
    if (! usable (timeMap.beatsAt (seconds)))
        return "Bar 1 Beat 1";
    const auto position = timeMap.barBeatAtSeconds (seconds);
    // Bar and beat are counted from zero on the ruler and from one in the text: bar 4 with beat
    // 2.75 reads "Bar 5 Beat 3".
    return "Bar " + std::to_string (position.bar + 1) + " Beat " + std::to_string ((std::int64_t) std::floor (position.beat) + 1);
}

namespace
{
/** Where a time is on the ruler, in bars from the first: its bar and how far into it. */
double barsAt (const MusicalTimeMap& timeMap, double seconds)
{
    // The fraction is taken of the bar's own length, so beat 3 of a four-beat bar 2 gives 2.75,
    // while beat 1.5 of a three-beat bar 2 gives 2.5. A bar without beats adds no fraction, which
    // avoids a division by zero.
    const auto at = timeMap.barBeatAtSeconds (seconds);
    const double inBar = timeMap.beatsInBar (at.bar);
    return (double) at.bar + (inBar > 0.0 ? at.beat / inBar : 0.0);
}
} // namespace

double MusicContextRules::barsOfSpan (double position, double length, const MusicalTimeMap& timeMap)
{
    if (! usable (position) || ! usable (length) || ! timeMap.isDrawable())
        return 0.0;
    // Subtracting two ruler positions, instead of dividing the length by one bar length, lets bars
    // of different lengths inside the span count correctly. A span from 1.5 to 3.25 is 1.75 bars;
    // a negative length gives a negative result.
    const double bars = barsAt (timeMap, position + length) - barsAt (timeMap, position);
    return usable (bars) ? bars : 0.0;
}

std::int64_t MusicContextRules::lengthInBars (double position, double length, const MusicalTimeMap& timeMap)
{
    // The nudge before truncation points away from zero, so it works for negative spans too:
    // 3.9999999999 becomes 4 and -3.9999999999 becomes -4, while 3.9 stays 3.
    const double bars = barsOfSpan (position, length, timeMap);
    // A whole number of bars that floating point leaves a hair short stays whole.
    return (std::int64_t) std::trunc (bars + (bars >= 0 ? 1e-9 : -1e-9));
}

MusicContextRules::BarsAndBeats MusicContextRules::lengthInBarsAndBeats (double position, double length, const MusicalTimeMap& timeMap)
{
    const auto bars = lengthInBars (position, length, timeMap);
    // lengthInBars has already given 0 in these cases, but the ruler calls below need the same
    // guard.
    if (! usable (position) || ! usable (length) || ! timeMap.isDrawable())
        return {};
    const auto start = timeMap.barBeatAtSeconds (position);
    const double startInBar = timeMap.beatsInBar (start.bar);
    const auto later = start.bar + bars;
    // The start's share of its bar is carried over to the later bar's length. With four beats to
    // the bar, a start at bar 1 beat 2 is halfway in; two bars on, that point is beat 12 + 2 = 14.
    // A span ending at beat 15 therefore has 1 beat left.
    const double from = timeMap.beatOfBar (later) + (startInBar > 0.0 ? start.beat / startInBar : 0.0) * timeMap.beatsInBar (later);
    const double beats = MusicalTimeMap::onBeatWithinTick (timeMap.beatsAt (position + length)) - from;
    // The small tolerance in lengthInBars can count a bar that ends a hair late, which would make
    // the remainder slightly negative; the clamp turns that into 0.
    return { bars, usable (beats) ? std::max (beats, 0.0) : 0.0 };
}

std::vector<std::string> MusicContext::instrumentPresetLines() const
{
    std::vector<std::string> out;
    const auto presets = pluginPresets.find ("Dravo");
    if (presets == pluginPresets.end())
        return out;
    // The counter runs over all records, skipped ones included, because presetIndex may use it as
    // the program number.
    for (std::size_t i = 0; i < presets->second.size(); ++i)
    {
        const auto& p = presets->second[i];
        if (! p.is_object())
            continue;
        const auto index = presetIndex (p, i);
        if (! index)
            continue;
        // The test for the key must come first: reading a missing key from a constant JSON object
        // is undefined, and a name that is no text would throw on conversion.
        const auto name = p.contains ("name") && p["name"].is_string() ? p["name"].get<std::string>() : std::string ("Unknown");
        const auto tags = presetTags (p);
        out.push_back ("  - " + name + " (index: " + std::to_string (*index) + ")" + (tags.empty() ? std::string() : " [" + joined (tags, ", ") + "]"));
    }
    return out;
}

//==============================================================================
std::string MusicContext::contextSummary() const
{
    using R = MusicContextRules;
    std::string out;
    // This is only an estimate that saves reallocations; a longer summary still grows as needed.
    out.reserve (4096 + 200 * (tracks.size() + allClips.size() + selectedClips.size() + sectionMarkers.size()));
    auto line = [&out] (const std::string& text) {
        out += text;
        out += '\n';
    };

    const auto requested = requestedKeys (allClips);

    // 1. The session line.
    std::string session = "Session: " + sessionInfo.name + " (" + shortestText (sessionInfo.duration) + "s, Tempo: " + shortestText (tempo) + " BPM";
    session += key ? ", Key: " + *key : std::string (", Key: (not detected)");
    // The request is left out only when it is a single one equal to the session key. With the key
    // "C minor", a lone "C minor" adds nothing, but "C minor" and "G major" are both listed.
    if (! requested.empty() && ! (key && requested.size() == 1 && requested.front() == *key))
        session += ", AI Requested Key: " + joined (requested, ", ");
    if (key && chordProgression && chordProgression->detectedKey && *chordProgression->detectedKey != *key)
        session += ", Detected Key (analysis): " + *chordProgression->detectedKey;
    session += genre ? ", Genre: " + *genre : std::string (", Genre: (not specified)");
    line (session + ")");

    // 2 to 9. What MIDI writing must follow.
    line ("🎵 Musical Context for MIDI Creation:");
    line ("  - Tempo: " + shortestText (tempo) + " BPM (use this tempo for all MIDI generation)");
    line (key ? "  - Key: " + *key + " (recommended for MIDI creation)" : std::string ("  - Key: Use session context or suggest a compatible key"));
    if (! requested.empty())
        line ("  - AI Requested Key: " + joined (requested, ", ") + " (from generation prompts; may differ from detected analysis)");
    if (chordProgression && ! chordProgression->chords.empty())
    {
        std::vector<std::string> names;
        // At most 16 names are written, and the ellipsis follows only when more exist: 16 chords
        // show none, 20 show the first 16 and the mark.
        for (std::size_t i = 0; i < chordProgression->chords.size() && i < 16; ++i)
            names.push_back (chordProgression->chords[i].name);
        line ("  - Chord Progression: " + joined (names, " - ") + (chordProgression->chords.size() > 16 ? " …" : ""));
    }
    else
        line ("  - Chord Progression: (not detected)");
    line (genre ? "  - Style/Genre: " + *genre + " (use this style for MIDI patterns)"
                : std::string ("  - Style/Genre: Infer from track names or use appropriate default"));
    line ("  - Vibe: Match user request and session context");
    line ("  - Existing MIDI Tracks: Analyze existing MIDI tracks and clips to match their style, rhythm patterns, note density, and musical complexity");

    // 10. The instrument's presets.
    if (const auto presets = instrumentPresetLines(); ! presets.empty())
    {
        line ("");
        line ("🎹 Available Dravo Presets:");
        for (const auto& p : presets)
            line (p);
        line ("  💡 To use a preset, add Dravo plugin then set preset: ACTION: plugin_operation|add_plugin_with_settings|<track>|Dravo|{\"plugin\": \"Dravo\", \"parameters\": {\"preset_index\": <index>}}");
        line ("  💡 Choose the preset whose name and tags best match the requested instrument/sound");
    }

    // 11 and 12. Transport and track counts.
    line (std::string ("Status: ") + (sessionInfo.isPlaying ? "Playing" : "Stopped") + (sessionInfo.isRecording ? ", Recording" : ""));
    // A track holding both audio and MIDI counts in both figures, so their sum can exceed the
    // number of tracks.
    const auto withAudio = std::count_if (tracks.begin(), tracks.end(), [] (const TrackInfo& t) { return t.hasAudio; });
    const auto withMidi = std::count_if (tracks.begin(), tracks.end(), [] (const TrackInfo& t) { return t.hasMidi; });
    line ("Tracks: " + std::to_string (tracks.size()) + " (" + std::to_string (withAudio) + " audio, " + std::to_string (withMidi) + " MIDI)");

    // 13. Selection, 14. cursor.
    if (! selectedTrackIndices.empty())
    {
        std::vector<std::string> names;
        // Both bounds are needed: a negative index cast to an unsigned size would become a huge
        // one.
        for (const auto i : selectedTrackIndices)
            if (i >= 0 && (std::size_t) i < tracks.size())
                names.push_back (tracks[(std::size_t) i].name);
        line ("Selected tracks: " + joined (names, ", ") + " (" + std::to_string (selectedTrackIndices.size()) + " selected)");
    }
    else
        line ("No tracks currently selected.");

    std::string cursor = "Cursor position: " + R::formatTime (cursorPosition) + " (" + R::formatBarsBeats (cursorPosition, timeMap) + ")";
    // The cursor's track is a position in the track list, unlike a clip's trackId, which is
    // matched against the tracks' ids.
    if (cursorTrackIndex && *cursorTrackIndex >= 0 && (std::size_t) *cursorTrackIndex < tracks.size())
        cursor += " on track: " + tracks[(std::size_t) *cursorTrackIndex].name;
    line (cursor);

    // 15. Section markers.
    if (! sectionMarkers.empty())
    {
        line ("Section markers: " + std::to_string (sectionMarkers.size()) + " sections");
        for (const auto& m : sectionMarkers)
        {
            std::string text = "  - " + m.name + ": bar " + std::to_string (m.bars + 1) + " (" + R::fixed (m.position, 1) + "s, "
                               + std::to_string (R::lengthInBars (m.position, m.length, timeMap)) + " bars) [clipId: " + m.id + "]";
            // Names are gathered for display, ids for the comparison below, so two tracks sharing
            // a name are still told apart when the silent ones are sought.
            std::set<std::string> active;
            std::set<std::int64_t> owning;
            // A clip belongs to a section by its start, with 0.01 seconds of slack at both ends.
            // For a section from 8 to 16 seconds, a start at 7.995 counts, while one at 15.995 is
            // left to a section starting at 16.
            for (const auto& c : allClips)
                if (c.startTime >= m.position - 0.01 && c.startTime < m.end - 0.01)
                {
                    const auto* t = trackWithId (*this, c.trackId);
                    active.insert (t != nullptr ? t->name : "Track " + std::to_string (c.trackId));
                    owning.insert (c.trackId);
                }
            if (active.empty())
                text += " [empty]";
            else
            {
                text += " [active: " + joined ({ active.begin(), active.end() }, ", ") + "]";
                std::vector<std::string> silent;
                // "muted" here means that a track has material but no clip assigned to this
                // section; the track's own mute flag plays no part and appears as [MUTED] in the
                // track details.
                for (const auto& t : tracks)
                    if ((t.hasAudio || t.hasMidi) && owning.count (t.id) == 0)
                        silent.push_back (t.name);
                std::sort (silent.begin(), silent.end());
                if (! silent.empty())
                    text += " [muted: " + joined (silent, ", ") + "]";
            }
            line (text);
        }
    }
    else
        line ("No section markers defined.");

    // 16. Selected clips.
    if (! selectedClips.empty())
    {
        line ("Selected clips: " + std::to_string (selectedClips.size()) + " clip" + (selectedClips.size() == 1 ? "" : "s"));
        for (std::size_t i = 0; i < selectedClips.size(); ++i)
        {
            const auto& c = selectedClips[i];
            const auto* t = trackWithId (*this, c.trackId);
            // The two times in brackets are the start and the length, not the start and the end: a
            // clip from 8 to 12 seconds reads "(0:08.00, 0:04.00)".
            std::string text = "  " + std::to_string (i + 1) + ". " + c.name + " on " + (t != nullptr ? t->name : std::string ("Unknown Track")) + " ("
                               + R::formatTime (c.startTime) + ", " + R::formatTime (c.duration) + ")";
            if (c.key)
                text += " [Key: " + *c.key + "]";
            if (c.aiGenerationRequestedKeyOrScale && ! c.aiGenerationRequestedKeyOrScale->empty())
                text += " [AI Requested: " + *c.aiGenerationRequestedKeyOrScale + "]";
            if (c.loudness)
                text += " [Loudness: " + *c.loudness + "]";
            line (text);
        }
    }
    else
        line ("No clips currently selected.");

    // 17. Every track with its clips.
    if (! tracks.empty())
    {
        line ("Track details:");
        for (std::size_t i = 0; i < tracks.size(); ++i)
        {
            const auto& t = tracks[i];
            std::string text = std::to_string (i + 1) + ". " + t.name + " (" + t.type + "): Vol=" + R::fixed (t.volume, 1) + ", Pan=" + R::fixed (t.pan, 1);
            // Selection and cursor are compared with the zero-based position, while the printed
            // number is one higher.
            if (selectedTrackIndices.count ((std::int64_t) i) > 0)
                text += " [SELECTED]";
            if (cursorTrackIndex && *cursorTrackIndex == (std::int64_t) i)
                text += " [CURSOR]";
            if (t.isMuted)
                text += " [MUTED]";
            if (t.isSoloed)
                text += " [SOLO]";
            text += t.plugins.empty() ? std::string (" | Plugins: None") : " | Plugins: " + joined (t.plugins, ", ");
            line (text);

            std::vector<std::string> clipTexts;
            // Clips keep the order of the session's clip list, and each track scans that whole
            // list, so the work grows with tracks times clips.
            for (const auto& c : allClips)
                if (c.trackId == t.id)
                {
                    const auto details = clipDetails (c);
                    clipTexts.push_back (details.empty() ? c.name : c.name + " [" + details + "]");
                }
            line (clipTexts.empty() ? std::string ("   Clips: None") : "   Clips: " + joined (clipTexts, ", "));
        }
    }
    else
        line ("No tracks currently loaded in the session.");

    // The size is in bytes of UTF-8, so the emoji in the headings count several each.
    logLine ("MusicContext: summary of " + juce::String ((juce::int64) out.size()) + " bytes");
    return out;
}

} // namespace korimbale
