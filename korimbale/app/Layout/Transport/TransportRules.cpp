/*
 * Converts between the transport's texts, its bar, beat and sixteenth positions and seconds.
 * Parsers trim their input and return nothing when it is unusable, whereas beatsPerBar and
 * partValue fall back to a value. secondsFor and positionAt are each other's inverse and must keep
 * the same tempo floor and the same counting: bars and beats from 1, sixteenths from 0.
 */
#include "TransportRules.h"

#include "../../Utils/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <vector>

namespace korimbale::TransportRules
{

namespace
{
std::string_view trimmed (std::string_view t)
{
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (! t.empty() && isSpace (t.front()))
        t.remove_prefix (1);
    while (! t.empty() && isSpace (t.back()))
        t.remove_suffix (1);
    return t;
}

// Empty pieces are dropped, so "/4//4/" gives two pieces. The views point into the caller's text
// and must not outlive it.
std::vector<std::string_view> slashPieces (std::string_view t)
{
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (from <= t.size())
    {
        const auto slash = t.find ('/', from);
        const auto piece = t.substr (from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
        if (! piece.empty())
            pieces.push_back (piece);
        if (slash == std::string_view::npos)
            break;
        from = slash + 1;
    }
    return pieces;
}

std::optional<std::int64_t> integerAllowingPlus (std::string_view t)
{
    if (! t.empty() && t.front() == '+')
        t.remove_prefix (1);
    // Once one plus is gone, a text that still begins with two signs is refused, such as "+--4".
    if (! t.empty() && (t.front() == '+' || t.front() == '-') && t.size() > 1 && (t[1] == '+' || t[1] == '-'))
        return std::nullopt;
    return parseInteger (t);
}
} // namespace

std::optional<float> parseTempo (std::string_view text)
{
    const auto value = parseFloat (trimmed (text));
    // 300 is still accepted, 0 is not.
    if (! value || ! std::isfinite (*value) || ! (*value > 0.0f) || *value > 300.0f)
        return std::nullopt;
    return value;
}

std::string tempoText (float bpm)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.1f BPM", (double) bpm);
    return text;
}

std::optional<std::pair<int, int>> parseTimeSignature (std::string_view text)
{
    std::vector<std::int64_t> numbers;
    // A piece that does not parse is skipped and does not refuse the text by itself; what counts
    // is that exactly two numbers remain. The range is checked on 64 bits, before the narrowing to
    // int.
    for (const auto piece : slashPieces (trimmed (text)))
        if (const auto n = integerAllowingPlus (trimmed (piece)))
            numbers.push_back (*n);
    if (numbers.size() != 2 || numbers[0] < 1 || numbers[0] > 32 || numbers[1] < 1 || numbers[1] > 32)
        return std::nullopt;
    return std::pair<int, int> { (int) numbers[0], (int) numbers[1] };
}

int beatsPerBar (std::string_view timeSignature)
{
    const auto pieces = slashPieces (timeSignature);
    if (pieces.empty())
        return 4;
    const auto n = parseInteger (pieces.front());
    if (! n)
        return 4;
    // "7/8" gives 7. Clamping comes before the cast, so a huge number cannot overflow the int.
    return (int) std::clamp<std::int64_t> (*n, 1, 1024);
}

std::string timeText (float t)
{
    if (! std::isfinite (t))
        t = 0.0f;
    // Rounded to the nearest hundredth: a time set to 2.37 s is held as
    // 2.3699999 and must still read 0:02.37.
    const auto total = std::llround (std::abs ((double) t) * 100.0);
    // Splitting the rounded total carries properly: 59.996 s is 6000 hundredths and reads 1:00.00,
    // not 0:60.00.
    const auto minutes = total / 6000;
    const auto seconds = (total / 100) % 60;
    const auto hundredths = total % 100;
    char text[64];
    // The sign depends on the rounded total too, so -0.004 reads 0:00.00 without a minus.
    std::snprintf (text, sizeof (text), "%s%lld:%02lld.%02lld", t < 0.0f && total > 0 ? "-" : "", minutes, seconds, hundredths);
    return text;
}

std::int64_t partValue (std::string_view typed, std::int64_t shown)
{
    const auto t = trimmed (typed);
    if (t.empty())
        return shown;
    return parseInteger (t).value_or (shown);
}

// With 4 beats to the bar, bar 0, beat 9, sixteenth 7 becomes bar 1, beat 4, sixteenth 3.
Position clamped (Position p, int beatsPerBar) noexcept
{
    const auto perBar = std::max (beatsPerBar, 1);
    return { std::max<std::int64_t> (1, p.bar), std::max<std::int64_t> (1, std::min<std::int64_t> (p.beat, perBar)),
             std::min<std::int64_t> (std::max<std::int64_t> (0, p.sixteenth), 3) };
}

namespace
{
MusicalTimeMap atLeastOneBpm (const MusicalTimeMap& time)
{
    // The negated test also catches a NaN tempo. A map with tempo changes is passed on as it is.
    if (time.hasOneTempo() && ! (time.getTempos().front().bpm >= 1.0))
        return time.withOneTempo (1.0);
    return time;
}
} // namespace

float secondsFor (Position p, const MusicalTimeMap& time) noexcept
{
    const auto map = atLeastOneBpm (time);
    const auto bar = std::max<std::int64_t> (1, p.bar) - 1;
    // The beat is limited by the length of its own bar, so the bar has to be settled first.
    const auto perBar = (int) std::clamp<double> (std::round (map.beatsInBar (bar)), 1.0, (double) std::numeric_limits<int>::max());
    const auto c = clamped (p, perBar);
    // In 4/4 at 120 BPM, bar 2, beat 3, sixteenth 2 is 4 + 2 + 0.5 = 6.5 beats, or 3.25 s.
    return (float) map.secondsAt (map.beatOfBar (bar) + (double) (c.beat - 1) + (double) c.sixteenth * 0.25);
}

Position positionAt (double seconds, const MusicalTimeMap& time) noexcept
{
    if (! std::isfinite (seconds) || seconds <= 0.0)
        return {};
    const auto map = atLeastOneBpm (time);
    // A hair over, so a time typed as a position reads back as that position.
    const auto sixteenths = std::floor (map.beatsAt (seconds) * 4.0 + 1.0e-6);
    if (! (sixteenths >= 0.0) || sixteenths > 4.0e15)
        return {};
    // The way back from 3.25 s: 26 sixteenths are 6.5 beats, which is beat 2.5 of bar 1 counted
    // from 0, so bar 2, beat 3, sixteenth 2.
    const auto at = map.barBeatAt (sixteenths / 4.0);
    const auto beat = std::floor (at.beat + 1.0e-9);
    return { at.bar + 1, (std::int64_t) beat + 1, std::clamp<std::int64_t> (std::llround ((at.beat - beat) * 4.0), 0, 3) };
}

std::string countInLabel (std::int64_t beats)
{
    if (beats == 0)
        return "None";
    return std::to_string (beats) + (beats == 1 || beats == -1 ? " beat" : " beats");
}

} // namespace korimbale::TransportRules
