#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** One section of a song as an analysis found it, in seconds. */
struct AllInOneSegment
{
    std::string label;
    double startTime = 0;
    double endTime = 0;
};

/** One chord as an analysis found it, from its start in seconds. */
struct AllInOneChord
{
    std::string name;
    double startTime = 0;
};

/** What a song-structure analysis said about a clip, as far as its text says
    it: every field is absent when the text does not give it. */
struct AllInOneAnalysisResult
{
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<std::string> timeSignature;
    std::optional<double> loudness;
    std::optional<double> peak;
    std::optional<std::vector<AllInOneChord>> chords;
    std::optional<std::vector<AllInOneSegment>> segments;
    /** The text that was read. */
    std::optional<std::string> rawJSON;

    /** Reads an analysis text; none unless it is a JSON object (texts larger
        than `maximumBytes` or nested deeper than 64 levels count as none).
        Each field takes the first of its keys that holds a value of its
        type; malformed chords and segments are left out. No state, no log:
        callable on any thread. */
    static std::optional<AllInOneAnalysisResult> parse (std::string_view json);

    /** The engine's failure answer, {"error": "..."}: its text. */
    static std::optional<std::string> errorText (std::string_view json);

    static constexpr std::size_t maximumBytes = std::size_t (4) << 20;
};

} // namespace korimbale
