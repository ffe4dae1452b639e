#pragma once
// The composition plans that the music services take for one solo
// instrument or for lyric lines, and the length rule they share.

#include "../Utils/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale::composition
{

/** Seconds to milliseconds, within 3000 and 120000 (a length too large to
    multiply is the longest). */
std::int64_t clampedLengthMs (std::int64_t seconds);

/** One section "Main" of the whole length carrying no lines. */
json::OrderedJson soloPlan (const std::vector<std::string>& positiveStyles, const std::vector<std::string>& negativeStyles,
                            std::int64_t lengthMs);

/** One section "Verse n" per line; each at least 3000 ms, so together they
    may be longer than the length asked for. */
struct LyricsPlan
{
    json::OrderedJson plan;
    std::int64_t sections = 1;
    std::int64_t sectionMs = 0;
    /** The prompt, " with lyrics: " and the lines joined with spaces. */
    std::string recordedPrompt;
};
LyricsPlan lyricsPlan (const std::string& prompt, const std::vector<std::string>& lyrics, std::int64_t lengthMs);

/** The error texts of a music service's error body {"detail":{"errors":[...]}},
    each cut to what may be shown (boundedServerText); none when the body
    is not of that shape or is larger than an error body may be. A body without "detail" (or with
    a null one) has an empty list for the music-compose service and none for
    the backend, whose error body needs the list. */
enum class AbsentDetail
{
    emptyList,
    noList
};
std::optional<std::vector<std::string>> detailErrors (const std::string& body, AbsentDetail absent);

} // namespace korimbale::composition
