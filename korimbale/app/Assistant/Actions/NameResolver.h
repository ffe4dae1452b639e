#pragma once
// The one way a name from a request finds what it means among candidates
// (tracks, plug-ins, markers): it never guesses. An id, then a name equal in
// any letter case (or equal once spaces and punctuation are set aside), then
// a number as a 1-based position, then a match of whole words that fits
// exactly one candidate; anything else is refused, with the candidates it
// could mean. A name that is a prefix or a part of another is never taken
// for it.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korimbale::actions
{

struct Candidate
{
    std::string name;
    /** An id the request may name it by (a marker's, a plug-in instance's). */
    std::optional<std::string> id;
};

struct ResolveRules
{
    /** A whole number names the candidate at that 1-based position. */
    bool positions = true;
    /** "track 3", "track_3": a position with this word before it. */
    std::optional<std::string> positionWord;
};

struct Resolution
{
    enum class Outcome
    {
        found,
        /** More than one candidate fits equally. */
        ambiguous,
        /** A position past the candidates. */
        outOfRange,
        notFound
    };

    Outcome outcome = Outcome::notFound;
    std::size_t index = 0;
    /** For a refusal: the candidates the name could mean (those that fit
        equally, else those that share a word with it or contain it). */
    std::vector<std::size_t> candidates;

    bool found() const noexcept { return outcome == Outcome::found; }
};

Resolution resolveName (const std::string& asked, const std::vector<Candidate>& candidates, const ResolveRules& rules = {});

/** "Keys or Keys 2", "A, B or C": the names joined for a question. */
std::string alternatives (const std::vector<std::string>& names);

/** The words of a name, lower-cased: runs of letters and digits. */
std::vector<std::string> wordsOf (const std::string& text);

/** Lower-cased letters and digits only: "Low/High-Pass Filter" is
    "lowhighpassfilter". */
std::string canonicalName (const std::string& text);

} // namespace korimbale::actions
