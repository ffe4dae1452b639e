// The plain rules of the executor: naming tracks, kinds of tracks, pan words
// and percentages, colours, and the text of a level.
#include "ActionExecutorCore.h"

#include "../Utils/NumberText.h"

#include <cmath>
#include <cstdio>

namespace korimbale
{

using namespace executor;

namespace
{
// Digits and nothing else: "12" passes, while "-3", "1.5" and an empty text do not, so those go on
// to the name matching in the callers.
bool allDigits (const std::string& s)
{
    return ! s.empty() && std::all_of (s.begin(), s.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

// An empty needle counts as not contained, although find would report it at 0. Without that, a
// track with an empty name would match whatever was asked for.
bool contains (const std::string& haystack, const std::string& needle) { return ! needle.empty() && haystack.find (needle) != std::string::npos; }
} // namespace

// Tries the readings from the most to the least direct and returns the first hit in list order:
// plain number, name, number after a "track" prefix, the rest of a "track_" name, and last a
// clip's name.
std::optional<Track> ActionExecutor::findTrack (const std::string& identifier, const std::vector<Track>& tracks, const std::vector<AudioClip>& clips)
{
    const auto trimmed = trim (identifier);
    const auto lowered = lower (trimmed);
    const auto count = (std::int64_t) tracks.size();
    const auto byEngineId = [&tracks] (std::int64_t n) -> std::optional<Track> {
        for (const auto& t : tracks)
            if (t.engineTrackId == n)
                return t;
        return std::nullopt;
    };
    const auto byId = [&tracks] (std::int64_t n) -> std::optional<Track> {
        for (const auto& t : tracks)
            if (t.id == n)
                return t;
        return std::nullopt;
    };

    // A text of digits is settled in this block and does not reach the name search. With three
    // tracks, "808" is looked up as a position, then as an engine id, then as an id, even if a
    // track is called "808 Kick".
    if (allDigits (trimmed))
    {
        const auto d = parseInteger (trimmed);
        if (! d)
            return std::nullopt;
        // Positions start at 1, so 0 can mean nothing but an id.
        if (*d == 0)
            return byId (0);
        // The position wins over both kinds of id: with four tracks, "3" is tracks[2] even when
        // another track has the engine id 3.
        if (*d >= 1 && *d <= count)
            return tracks[(std::size_t) (*d - 1)];
        if (auto t = byEngineId (*d))
            return t;
        return byId (*d);
    }

    // Names match in both directions: "bass" finds "Bass Guitar", and "drums please" finds
    // "Drums". This comes before the prefix is read, so a track really named "Track 2" is found by
    // name, wherever it stands in the list.
    if (! lowered.empty())
        for (const auto& t : tracks)
        {
            const auto name = lower (t.name);
            if (contains (name, lowered) || contains (lowered, name))
                return t;
        }

    // Both prefixes are six characters long, which is why substr (6) leaves the number for either
    // one: "track 3" and "track_3" both give 3. A text without a prefix is tried as a number as it
    // stands.
    const bool prefixed = lowered.rfind ("track ", 0) == 0 || lowered.rfind ("track_", 0) == 0;
    if (const auto n = parseInteger (prefixed ? trim (trimmed.substr (6)) : trimmed))
    {
        if (*n >= 1 && *n <= count)
            return tracks[(std::size_t) (*n - 1)];
        if (auto t = byEngineId (*n))
            return t;
        if (auto t = byId (*n))
            return t;
    }

    // Reached when the text after "track_" led to no track by number: "track_lead" is searched for
    // as "lead". If nothing is left after the erasing, contains refuses the empty rest and the
    // search goes on.
    if (lowered.rfind ("track_", 0) == 0)
    {
        auto rest = lowered;
        for (auto at = rest.find ("track_"); at != std::string::npos; at = rest.find ("track_"))
            rest.erase (at, 6);
        for (const auto& t : tracks)
            if (contains (lower (t.name), rest))
                return t;
    }

    // The outer loop runs over the tracks, so with several matching clips the earliest track wins,
    // not the earliest clip. Clips point at their track by id, not by engineTrackId.
    if (! lowered.empty())
        for (const auto& t : tracks)
            for (const auto& c : clips)
                if (c.trackId == t.id && contains (lower (c.name), lowered))
                    return t;
    return std::nullopt;
}

// Whole words in any letter case, without trimming; anything else gives no type, leaving the
// caller to decide what that means.
std::optional<TrackType> ActionExecutor::getTrackType (const std::string& identifier)
{
    const auto l = lower (identifier);
    if (l == "audio" || l == "audio track" || l == "audio tracks")
        return TrackType::audio;
    if (l == "midi" || l == "midi track" || l == "midi tracks")
        return TrackType::midi;
    if (l == "aux" || l == "aux track" || l == "aux tracks" || l == "aux bus")
        return TrackType::aux;
    return std::nullopt;
}

// Unlike findTrack, this does not pick among several fits. The result is one track, or the
// candidates to choose from, or neither when nothing fits. Ids, clip names and "track" prefixes
// play no part here.
ActionExecutor::StrictMatch ActionExecutor::findTrackStrictly (const std::string& identifier, const std::vector<Track>& tracks)
{
    StrictMatch match;
    const auto trimmed = trim (identifier);
    if (trimmed.empty())
        return match;
    if (allDigits (trimmed))
    {
        // Numbers are the 1-based positions the person and the prompt count in.
        if (const auto n = parseInteger (trimmed); n && *n >= 1 && *n <= (std::int64_t) tracks.size())
            match.track = tracks[(std::size_t) (*n - 1)];
        // A number outside the list ends here with an empty match; it is not tried as part of a
        // name.
        return match;
    }
    const auto wanted = lower (trimmed);
    std::vector<Track> equal, part;
    for (const auto& t : tracks)
    {
        const auto name = lower (t.name);
        // Equal names are kept apart from partial ones, so "bass" picks "Bass" even though "Bass
        // Guitar" contains it too. The containment goes one way: the track's name must contain the
        // text.
        if (name == wanted)
            equal.push_back (t);
        else if (contains (name, wanted))
            part.push_back (t);
    }
    // An exact name settles it before partial ones are looked at. With "Bass 1" and "Bass 2", the
    // text "bass" sets no track and returns both as candidates; with no partial match either, the
    // last branch leaves the candidates empty.
    if (equal.size() == 1)
        match.track = equal.front();
    else if (equal.size() > 1)
        match.candidates = equal;
    else if (part.size() == 1)
        match.track = part.front();
    else
        match.candidates = part;
    return match;
}

// A percentage in the amount goes before the direction's own words and supplies the size, while
// the direction supplies the sign: "left" with "30%" gives -0.3. No value means the request is
// refused, which is different from 0, the centre.
std::optional<float> ActionExecutor::calculatePanValue (const std::string& direction, const std::optional<std::string>& amount)
{
    const auto d = lower (direction);
    if (amount && amount->find ('%') != std::string::npos)
    {
        std::string digits;
        for (char c : *amount)
            if (c != '%')
                digits += c;
        // Tested on the text itself, so the refusal does not hang on how parseDouble treats such
        // words. Were they merely unparsed, the code would fall through to the words below and
        // "left" would become a full -1.
        const auto word = lower (trim (digits));
        if (word.find ("nan") != std::string::npos || word.find ("inf") != std::string::npos)
            return std::nullopt;
        if (const auto p = parseDouble (digits))
        {
            // A percentage that is no number, or one past any pan a fader has
            // words for, is refused rather than turned into something else.
            if (! std::isfinite (*p) || std::abs (*p) > 1.0e6)
                return std::nullopt;
            const auto v = (float) (*p / 100.0);
            if (d == "left")
                return -v;
            if (d == "right")
                return v;
            return 0.0f;
        }
    }
    if (d == "left" || d == "hard left")
        return -1.0f;
    if (d == "right" || d == "hard right")
        return 1.0f;
    if (d == "center" || d == "centre" || d == "centered")
        return 0.0f;
    // The direction may itself be a number on the -1 to 1 scale: "0.5" stays 0.5 and "30" is
    // clamped to 1. Infinity is turned away first, because the clamp would make a full pan of it.
    if (const auto n = parseDouble (d))
    {
        if (! std::isfinite (*n))
            return std::nullopt;
        return (float) std::clamp (*n, -1.0, 1.0);
    }
    return 0.0f;
}

// The three named positions are compared exactly; anything between is cut, not rounded, to a whole
// percent: -0.255 reads "25% left". The sign is spelled out as a side, so the number shown is not
// negative.
std::string ActionExecutor::formatPanValue (float pan)
{
    if (pan == 0.0f)
        return "center";
    if (pan == -1.0f)
        return "hard left";
    if (pan == 1.0f)
        return "hard right";
    if (pan < 0.0f)
        return std::to_string ((long long) (-pan * 100.0f)) + "% left";
    return std::to_string ((long long) (pan * 100.0f)) + "% right";
}

// Accepts a JSON number, a colour name or hex text and returns it as alpha, red, green, blue from
// the top byte down. No value covers null, other JSON types and text that cannot be read.
std::optional<std::uint32_t> ActionExecutor::parseARGBColorValue (const json::Json* value)
{
    if (value == nullptr || value->is_null())
        return std::nullopt;
    // The low 32 bits are kept, so a colour sent as a signed number survives: -1 becomes
    // 0xFFFFFFFF. No alpha is filled in for numbers; one whose top byte is 0 stays that way.
    if (value->is_number_integer())
        return (std::uint32_t) (value->is_number_unsigned() ? value->get<std::uint64_t>() : (std::uint64_t) value->get<std::int64_t>());
    if (value->is_number_float())
    {
        const auto d = value->get<double>();
        // Converting a double outside the signed 64-bit range is undefined, so the bound sits just
        // below 2^63, about 9.22e18. The signed type comes first in the cast because a negative
        // double cannot go straight to an unsigned one.
        if (! std::isfinite (d) || std::abs (d) >= 9.2e18)
            return std::nullopt;
        return (std::uint32_t) (std::uint64_t) (std::int64_t) std::trunc (d);
    }
    if (! value->is_string())
        return std::nullopt;
    auto s = lower (trim (value->get<std::string>()));
    if (s.empty())
        return std::nullopt;
    static const std::pair<const char*, std::uint32_t> names[] = {
        { "red", 0xFFFF0000 },
        { "orange", 0xFFFF7A2E },
        { "yellow", 0xFFFFE84D },
        { "green", 0xFF23E848 },
        { "blue", 0xFF3C7BFF },
        { "purple", 0xFF6B5CFF },
        { "pink", 0xFFE454B5 },
        { "white", 0xFFFFFFFF },
        { "gray", 0xFF7B7B7B },
        { "grey", 0xFF7B7B7B },
        { "black", 0xFF000000 },
    };
    for (const auto& [name, argb] : names)
        if (s == name)
            return argb;
    // Both prefixes come off before the length is measured, since six or eight has to count the
    // digits alone.
    if (s.rfind ("0x", 0) == 0)
        s.erase (0, 2);
    if (! s.empty() && s.front() == '#')
        s.erase (0, 1);
    if (s.size() != 6 && s.size() != 8)
        return std::nullopt;
    std::uint32_t v = 0;
    std::size_t read = 0;
    for (char c : s)
    {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            break;
        // Each digit pushes the earlier ones up by four bits; eight digits fill the 32 bits
        // exactly, so the length check above also rules out overflow.
        v = (v << 4) | (std::uint32_t) digit;
        ++read;
    }
    if (read == 0)
        return std::nullopt;
    // Six digits carry no alpha and are made opaque: "#ff8800" gives 0xFFFF8800. Eight digits
    // bring their own in front: "80ff8800" gives 0x80FF8800.
    return s.size() == 6 ? (0xFF000000u | v) : v;
}

std::string ActionExecutor::levelText (float db)
{
    auto rounded = std::round ((double) db * 10.0) / 10.0;
    // Looks idle but drops the sign of a negative zero: -0.04 rounds to -0.0, which equals 0.0 and
    // would be printed as "-0.0".
    if (rounded == 0.0)
        rounded = 0.0;
    char buf[32];
    std::snprintf (buf, sizeof (buf), "%.1f", rounded);
    return buf;
}

} // namespace korimbale
