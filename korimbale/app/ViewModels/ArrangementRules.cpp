// The plain rules of the arrangement actions (see the header).
#include "ArrangementRules.h"

#include "../Utils/NumberText.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace korimbale::arrangement
{

namespace
{
std::string lowered (std::string s)
{
    // The cast to unsigned char matters: where char is signed, a byte above 127 would reach
    // tolower as a negative number, which is undefined behaviour.
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

bool contains (const std::string& s, std::string_view part) { return s.find (part) != std::string::npos; }

std::string trimmedBlanks (const std::string& s)
{
    const auto a = s.find_first_not_of (" \t");
    // Text of blanks alone ends here, so below a last non-blank is sure to exist. For "  verse " a
    // is 2, the last non-blank is 6 and the length is 6 - 2 + 1 = 5.
    if (a == std::string::npos)
        return {};
    return s.substr (a, s.find_last_not_of (" \t") - a + 1);
}

constexpr double tolerance = 0.001;
} // namespace

//==============================================================================
std::optional<SectionMarker> findSectionByName (const std::string& name, const std::vector<SectionMarker>& markers)
{
    const auto wanted = lowered (name);
    for (const auto& m : markers)
        if (lowered (m.name) == wanted)
            return m;
    return std::nullopt;
}

std::vector<SectionMarker> findAllSectionsByName (const std::string& name, const std::vector<SectionMarker>& markers)
{
    const auto q = lowered (name);
    std::vector<SectionMarker> out;
    for (const auto& m : markers)
    {
        const auto n = lowered (m.name);
        // The added blank keeps the match on a word boundary: "chorus" takes "chorus 2" but not
        // "choruses". A name that has something in front, such as "pre-chorus", fails because
        // rfind with position 0 tests the very start.
        if (n == q || n.rfind (q + " ", 0) == 0)
            out.push_back (m);
    }
    // Markers at the same position keep the order they had in the input, since the sort is stable.
    std::stable_sort (out.begin(), out.end(), [] (const SectionMarker& a, const SectionMarker& b) { return a.position < b.position; });
    return out;
}

std::string uniqueSectionName (const std::string& name, const std::vector<SectionMarker>& markers)
{
    std::set<std::string> taken;
    for (const auto& m : markers)
        taken.insert (lowered (m.name));
    if (taken.count (lowered (name)) == 0)
        return name;
    // Numbering starts at 2 because the bare name counts as the first. With "Verse" and "verse 2"
    // taken, "verse" becomes "verse 3". When all of 2 to 99 are taken the name comes back as it
    // was, so a caller can't rely on the result being unique.
    for (int n = 2; n <= 99; ++n)
    {
        const auto candidate = name + " " + std::to_string (n);
        if (taken.count (lowered (candidate)) == 0)
            return candidate;
    }
    return name;
}

bool startsAtOrAfter (float clipStart, double time) { return (double) clipStart >= time - tolerance; }

bool startsInside (float clipStart, double sectionStart, double sectionEnd)
{
    // Both bounds move earlier by the same tolerance, so adjoining sections never claim the same
    // clip. With sections 0 to 8 and 8 to 16, a clip at 7.9995 fails the first test (7.9995 <
    // 7.999) and passes the second, although rounding put it just before the border.
    return (double) clipStart >= sectionStart - tolerance && (double) clipStart < sectionEnd - tolerance;
}

bool overlaps (const AudioClip& clip, double start, double end)
{
    // The bounds are narrowed to float so that they round the way the clip's own times do. Both
    // comparisons are strict: a clip from 4 to 8 does not overlap a range from 8 to 12, because 8
    // > 8 is false.
    return clip.startTime < (float) end && clip.startTime + clip.duration > (float) start;
}

//==============================================================================
std::string_view rawValue (ArrangementGenre genre)
{
    // These texts can be read back by genreFrom, which lowers "hipHop" to "hiphop" and finds it in
    // its list. A new genre needs a case here and an entry there.
    switch (genre)
    {
        case ArrangementGenre::pop:
            return "pop";
        case ArrangementGenre::hipHop:
            return "hipHop";
        case ArrangementGenre::rnb:
            return "rnb";
        case ArrangementGenre::rock:
            return "rock";
        case ArrangementGenre::edm:
            return "edm";
        case ArrangementGenre::lofi:
            return "lofi";
    }
    return "pop";
}

// Case, hyphens, blanks and ampersands are dropped first, so "R&B" becomes "rb" and "Hip-Hop"
// becomes "hiphop". The cleaned text is then compared as a whole, and after that searched for
// fragments.
ArrangementGenre genreFrom (const std::string& words)
{
    std::string s;
    for (char c : lowered (words))
        if (c != '-' && c != ' ' && c != '&')
            s += c;
    using G = ArrangementGenre;
    // Short or ambiguous words such as "rb" and "dance" stand in this list alone, because as
    // fragments they would match inside other words: "urban" contains "rb".
    static const std::pair<std::vector<std::string_view>, G> whole[] = {
        { { "pop" }, G::pop },
        { { "hiphop", "rap" }, G::hipHop },
        { { "rnb", "rb", "randb" }, G::rnb },
        { { "rock" }, G::rock },
        { { "edm", "electronic", "house", "techno", "dance", "dubstep", "dnb", "drumandbass" }, G::edm },
        { { "lofi", "chillhop" }, G::lofi },
    };
    for (const auto& [list, genre] : whole)
        for (const auto w : list)
            if (s == w)
                return genre;
    // The first fragment found wins, so the order of this table decides mixed descriptions. "Lo-fi
    // hip hop" becomes "lofihiphop" and gives hipHop, since "hip" is tested before "lofi"; "deep
    // house" gives edm.
    static const std::pair<std::string_view, G> parts[] = { { "hip", G::hipHop }, { "rap", G::hipHop }, { "rnb", G::rnb }, { "rock", G::rock }, { "edm", G::edm }, { "electro", G::edm }, { "house", G::edm }, { "techno", G::edm }, { "lofi", G::lofi }, { "chill", G::lofi } };
    for (const auto& [part, genre] : parts)
        if (contains (s, part))
            return genre;
    return G::pop;
}

std::string_view defaultStructure (ArrangementGenre genre)
{
    // The texts follow the syntax parseStructure reads. Their section names also work as input to
    // muteRuleFor: "intro" or "verse" finds a rule, while "chorus", "hook" and "drop" match none
    // in their genre and so silence nothing.
    switch (genre)
    {
        case ArrangementGenre::pop:
            return "intro:4,verse:8,pre-chorus:4,chorus:8,verse:8,pre-chorus:4,chorus:8,bridge:4,chorus:8,outro:4";
        case ArrangementGenre::hipHop:
            return "intro:4,verse:16,hook:8,verse:16,hook:8,bridge:8,hook:8,outro:4";
        case ArrangementGenre::rnb:
            return "intro:4,verse:8,pre-chorus:4,chorus:8,verse:8,pre-chorus:4,chorus:8,bridge:8,chorus:8,outro:4";
        case ArrangementGenre::rock:
            return "intro:4,verse:8,chorus:8,verse:8,chorus:8,bridge:4,solo:8,chorus:8,outro:4";
        case ArrangementGenre::edm:
            return "intro:8,buildup:4,drop:8,breakdown:8,buildup:4,drop:8,outro:8";
        case ArrangementGenre::lofi:
            return "intro:4,verse:8,chorus:8,verse:8,chorus:8,outro:4";
    }
    return {};
}

std::string_view rawValue (TrackCategory category)
{
    switch (category)
    {
        case TrackCategory::drums:
            return "drums";
        case TrackCategory::bass:
            return "bass";
        case TrackCategory::vocals:
            return "vocals";
        case TrackCategory::keys:
            return "keys";
        case TrackCategory::guitar:
            return "guitar";
        case TrackCategory::strings:
            return "strings";
        case TrackCategory::fxAtmosphere:
            return "fxAtmosphere";
        case TrackCategory::other:
            return "other";
    }
    return "other";
}

const std::vector<TrackCategory>& allTrackCategories()
{
    using C = TrackCategory;
    // trackCategoryFrom searches this list, so a category left out of it could not be read back
    // from its text.
    static const std::vector<TrackCategory> all { C::drums, C::bass, C::vocals, C::keys, C::guitar, C::strings, C::fxAtmosphere, C::other };
    return all;
}

std::optional<TrackCategory> trackCategoryFrom (std::string_view text)
{
    // Comparing against rawValue keeps reading and writing in step: changing a text there changes
    // what is accepted here. "Drums" with a capital gives none.
    for (const auto c : allTrackCategories())
        if (rawValue (c) == text)
            return c;
    return std::nullopt;
}

const std::vector<MuteRule>& sectionMuteRules (ArrangementGenre genre)
{
    using C = TrackCategory;
    // Keywords must be lower case, because muteRuleFor lowers the section name and not the
    // keyword. The order within a list counts when a name contains several keywords. The lists are
    // static, so references and pointers into them stay valid after the call.
    static const std::vector<MuteRule> pop { { "pre-chorus", { C::fxAtmosphere } }, { "intro", { C::drums, C::vocals } }, { "outro", { C::drums, C::vocals } }, { "verse", { C::vocals } }, { "bridge", { C::drums } }, { "break", { C::drums } } };
    static const std::vector<MuteRule> hipHop { { "intro", { C::vocals, C::strings, C::keys } },
                                                { "outro", { C::vocals, C::drums } },
                                                { "verse", { C::strings } },
                                                { "bridge", { C::drums, C::guitar } } };
    static const std::vector<MuteRule> rnb { { "pre-chorus", { C::strings } },
                                             { "intro", { C::drums, C::vocals, C::guitar } },
                                             { "outro", { C::drums, C::vocals, C::guitar } },
                                             { "verse", { C::vocals, C::strings } },
                                             { "bridge", { C::drums, C::bass } } };
    static const std::vector<MuteRule> rock { { "intro", { C::vocals, C::keys } },
                                              { "outro", { C::vocals } },
                                              { "verse", { C::vocals, C::strings, C::keys } },
                                              { "solo", { C::vocals, C::keys } },
                                              { "bridge", { C::drums, C::bass } } };
    static const std::vector<MuteRule> edm { { "breakdown", { C::drums, C::vocals } },
                                             { "buildup", { C::bass } },
                                             { "intro", { C::drums, C::vocals } },
                                             { "outro", { C::vocals, C::bass } } };
    static const std::vector<MuteRule> lofi { { "intro", { C::drums, C::vocals } },
                                              { "outro", { C::drums, C::vocals } },
                                              { "verse", { C::vocals, C::strings } } };
    switch (genre)
    {
        case ArrangementGenre::hipHop:
            return hipHop;
        case ArrangementGenre::rnb:
            return rnb;
        case ArrangementGenre::rock:
            return rock;
        case ArrangementGenre::edm:
            return edm;
        case ArrangementGenre::lofi:
            return lofi;
        // Pop shares this branch with values outside the enumeration, so the function has a list
        // to return in either case.
        default:
            return pop;
    }
}

const MuteRule* muteRuleFor (ArrangementGenre genre, const std::string& sectionName)
{
    const auto name = lowered (sectionName);
    // The search is for a substring, so "Verse 2" meets "verse", and "Breakdown" in pop meets
    // "break". The returned pointer refers to the static list: callers must not delete it, and
    // null means that nothing is silenced.
    for (const auto& rule : sectionMuteRules (genre))
        if (contains (name, rule.keyword))
            return &rule;
    return nullptr;
}

std::vector<StructurePart> parseStructure (const std::string& text)
{
    std::vector<StructurePart> out;
    std::size_t from = 0;
    // The bound includes the size, so empty text or text ending in a comma gets one more pass with
    // an empty part, which has no colon and is skipped. After the last part, from becomes size + 1
    // and the loop ends.
    while (from <= text.size())
    {
        const auto comma = text.find (',', from);
        const auto part = trimmedBlanks (text.substr (from, comma == std::string::npos ? std::string::npos : comma - from));
        from = comma == std::string::npos ? text.size() + 1 : comma + 1;
        const auto colon = part.find (':');
        // Exactly one colon is required. "verse : 8" gives "verse" with 8 bars, since both sides
        // are trimmed; "verse" and "verse:8:2" are passed over without stopping the parts that
        // follow.
        if (colon == std::string::npos || part.find (':', colon + 1) != std::string::npos)
            continue;
        const auto bars = parseInteger (trimmedBlanks (part.substr (colon + 1)));
        // A part of no bars would lay the sections after it over the ones before.
        if (! bars || *bars < 1)
            continue;
        out.push_back ({ trimmedBlanks (part.substr (0, colon)), *bars });
    }
    return out;
}

std::optional<std::string> structureFromSections (const json::Json& sections)
{
    // One element that is not an object rejects the whole list, whereas an object without a text
    // name is merely left out further down. An empty array is accepted and yields an empty text,
    // not none.
    if (! sections.is_array() || ! std::all_of (sections.begin(), sections.end(), [] (const json::Json& s) { return s.is_object(); }))
        return std::nullopt;
    std::string out;
    for (const auto& s : sections)
    {
        const auto name = s.find ("name");
        if (name == s.end() || ! name->is_string())
            continue;
        std::int64_t bars = 4;
        if (const auto b = s.find ("bars"); b != s.end() && b->is_number())
        {
            const auto d = b->get<double>();
            // The range is checked before the cast because converting a double that does not fit
            // the integer is undefined. Fractions are cut off, so 7.9 gives 7. An unusable number
            // becomes 0, which parseStructure later drops, unlike a missing one, which keeps 4.
            bars = std::isfinite (d) && std::abs (d) < 1.0e9 ? (std::int64_t) d : 0;
        }
        out += (out.empty() ? "" : ",") + name->get<std::string>() + ":" + std::to_string (bars);
    }
    return out;
}

//==============================================================================
TrackCategory categorizeTrackByName (const std::string& trackName)
{
    const auto name = lowered (trackName);
    using C = TrackCategory;
    // The order of the steps settles names that fit several: "Bass Drum" is drums, "Bass Guitar"
    // is bass, "Lead Vocal" is vocals and "String Pad" is strings. Moving a row changes such
    // results.
    static const std::pair<C, std::vector<std::string_view>> steps[] = {
        { C::drums, { "drum", "perc", "beat", "kick", "snare", "hi-hat", "hihat", "cymbal", "hat", "tom", "clap", "shaker" } },
        { C::bass, { "bass", "sub", "808" } },
        { C::vocals, { "vocal", "choir", "voice", "sing", "vox", "adlib" } },
        { C::guitar, { "guitar", "gtr" } },
        { C::strings, { "string", "violin", "viola", "cello", "orchestr" } },
        { C::keys, { "piano", "organ", "synth", "pad", "rhodes", "wurlitzer", "chord", "lead", "keys", "keyboard", "moog", "arp" } },
        { C::fxAtmosphere, { "fx", "atmosphere", "ambient", "riser", "sweep", "noise", "texture", "foley" } },
    };
    for (const auto& [category, words] : steps)
        for (const auto w : words)
            if (contains (name, w))
                return category;
    return C::other;
}

TrackCategory categorizeMidiTrackByNotes (const std::vector<MidiNote>& notes)
{
    // The code below reads the first note and divides by the count, so an empty list has to leave
    // here.
    if (notes.empty())
        return TrackCategory::other;
    const auto n = (double) notes.size();
    std::size_t low = 0;
    double sum = 0.0;
    auto lowest = notes.front().pitch, highest = notes.front().pitch;
    for (const auto& note : notes)
    {
        low += note.pitch >= 35 && note.pitch <= 59 ? 1 : 0;
        sum += (double) note.pitch;
        lowest = std::min (lowest, note.pitch);
        highest = std::max (highest, note.pitch);
    }
    // More than 70 % of the notes with pitches from 35 to 59 means drums, before chords or range
    // are looked at. The bass test further down therefore sees just the tracks where at least 30 %
    // lie outside those pitches.
    if ((double) low / n > 0.7)
        return TrackCategory::drums;
    const auto mean = sum / n;
    const auto range = highest - lowest;

    auto sorted = notes;
    // Grouping needs the notes in time order, and joined clips need not arrive that way. The copy
    // leaves the caller's list alone.
    std::stable_sort (sorted.begin(), sorted.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTime < b.startTime; });
    std::size_t chords = 0;
    for (std::size_t i = 0; i < sorted.size();)
    {
        std::size_t j = i + 1;
        // The distance is measured from the first note of the group, not from the previous one, so
        // a slow arpeggio does not chain into a chord: starts at 0.00, 0.03 and 0.06 give a group
        // of two and a single note. Three or more notes make a chord.
        while (j < sorted.size() && std::abs (sorted[j].startTime - sorted[i].startTime) < 0.05)
            ++j;
        chords += j - i >= 3 ? 1 : 0;
        i = j;
    }
    std::set<std::int64_t> onsets;
    const auto first = notes.front().startTime;
    for (const auto& note : notes)
        onsets.insert (note.startTime == first ? 0 : (std::int64_t) std::floor (note.startTime * 100.0));
    // The set holds at least one onset, so the divisor is never zero. Pitches 60, 64 and 67 at
    // time 0 and 72 at time 1 give one chord over two onsets, a ratio of 0.5, and so keys.
    const auto ratio = (double) chords / (double) onsets.size();
    if (mean < 52.0 && range <= 23 && ratio < 0.1)
        return TrackCategory::bass;
    // Keys are either rich in chords or a high line with hardly any. What lies between, such as a
    // mean of 56 with a ratio of 0.2, stays other.
    if (ratio > 0.3 || (mean > 60.0 && ratio < 0.1))
        return TrackCategory::keys;
    return TrackCategory::other;
}

TrackCategory categorizeAudioTrackByWaveform (const std::vector<float>& x)
{
    const auto n = x.size();
    if (n < 11)
        return TrackCategory::other;
    float squares = 0.0f, peak = 0.0f;
    for (const auto v : x)
    {
        squares += v * v;
        peak = std::max (peak, std::abs (v));
    }
    const float rms = std::sqrt (squares / (float) n);
    // Written as a negated comparison so that a NaN, which fails each comparison, also ends here
    // along with near silence.
    if (! (rms > 0.001f))
        return TrackCategory::other;
    const float crest = peak / std::max (rms, 0.0001f);
    std::size_t crossings = 0;
    // Zero counts as positive, so a step from 0 to a positive value is no crossing. The bound is i
    // + 1 < n because each step reads two samples.
    for (std::size_t i = 0; i + 1 < n; ++i)
        crossings += (x[i] >= 0.0f) != (x[i + 1] >= 0.0f) ? 1 : 0;
    const float rate = (float) crossings / (float) n;
    // Sharp peaks with many sign changes mean drums: peak 0.5 over rms 0.1 is a crest of 5, and 20
    // crossings in 100 samples a rate of 0.2. The rate is per stored sample, not per second, so it
    // depends on how densely the waveform was sampled.
    if (crest > 4.0f && rate > 0.15f)
        return TrackCategory::drums;
    if (rate < 0.05f && rms > 0.01f)
        return TrackCategory::bass;
    return TrackCategory::other;
}

CategoryMap buildTrackCategoryMap (const std::vector<Track>& tracks, const std::vector<AudioClip>& clips)
{
    CategoryMap map;
    for (const auto& track : tracks)
    {
        // The name has priority; notes or waveform are consulted just when it says nothing. Each
        // track ends up in exactly one category, with other as the last resort.
        auto category = categorizeTrackByName (track.name);
        if (category == TrackCategory::other)
        {
            if (track.type == TrackType::midi)
            {
                // Notes from all the track's clips are judged together, with their start times as
                // stored. Notes of different clips with nearly equal times therefore count towards
                // the same chord.
                std::vector<MidiNote> joined;
                for (const auto& c : clips)
                    if (c.trackId == track.id && c.midiNotes)
                        joined.insert (joined.end(), c.midiNotes->begin(), c.midiNotes->end());
                if (! joined.empty())
                    category = categorizeMidiTrackByNotes (joined);
            }
            else
                for (const auto& c : clips)
                    if (c.trackId == track.id && c.waveformData && ! c.waveformData->empty())
                    {
                        category = categorizeAudioTrackByWaveform (*c.waveformData);
                        // The first clip with samples decides, even when its result is other;
                        // later clips are not tried.
                        break;
                    }
        }
        map[category].push_back (track.id);
    }
    return map;
}

} // namespace korimbale::arrangement
