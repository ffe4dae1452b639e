#pragma once
// The program's context after a person's words in a generation prompt, cut
// to fit a provider's bound on the whole prompt: the person's words are never
// touched; the lists the program adds (the tracks beside a range, its
// chords) give way, the least important first, each entry whole, with a mark
// of how many were left out.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korimbale::generation
{

/** A list the program writes into a prompt. */
struct ContextList
{
    /** What stands before the entries (". This will complement the existing tracks in this section: "). */
    std::string leadIn;
    std::vector<std::string> entries;
    std::string separator;
    /** What the entries are, for the mark ("tracks", "chords"). */
    std::string noun;

    /** The lead-in and the first `kept` entries, then " … (N more <noun>
        left out)" when some were; nothing at all when none is kept (or
        there are none). */
    std::string text (std::size_t kept) const;
};

/** A prompt and the texts of its lists as it holds them. */
struct FittedPrompt
{
    std::string prompt;
    std::vector<std::string> listTexts;
};

/** The prompt `compose` makes of the lists' texts (one each, in the order
    given), within `bound` user-perceived characters: all of every list when
    that fits (or there is no bound); else the last list gives way first,
    keeping as many of its first entries as fit, and only when none of it
    fits does the one before it give way. A prompt that does not fit with
    every list left out is that prompt (its own words are too long). */
FittedPrompt fitContextLists (std::optional<std::size_t> bound, const std::vector<ContextList>& lists,
                              const std::function<std::string (const std::vector<std::string>& listTexts)>& compose);

} // namespace korimbale::generation
