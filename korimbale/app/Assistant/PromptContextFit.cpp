/*
 * Shortens the lists in a generation prompt until the composed whole fits a bound. fitContextLists
 * holds one count per list, and each attempt renders the lists through ContextList::text and
 * composes the prompt again, so the marks for left-out entries are measured too.
 */
#include "PromptContextFit.h"

#include "UnicodeText.h"

#include <algorithm>

namespace korimbale::generation
{

std::string ContextList::text (std::size_t kept) const
{
    kept = std::min (kept, entries.size());
    if (kept == 0)
        return {};
    std::string out = leadIn;
    for (std::size_t i = 0; i < kept; ++i)
        out += (i == 0 ? "" : separator) + entries[i];
    // With five tracks and two kept, the text ends in " … (3 more tracks left out)".
    if (kept < entries.size())
        out += " \xE2\x80\xA6 (" + std::to_string (entries.size() - kept) + " more " + noun + " left out)";
    return out;
}

FittedPrompt fitContextLists (std::optional<std::size_t> bound, const std::vector<ContextList>& lists,
                              const std::function<std::string (const std::vector<std::string>&)>& compose)
{
    std::vector<std::size_t> kept;
    for (const auto& l : lists)
        kept.push_back (l.entries.size());
    const auto make = [&] {
        FittedPrompt out;
        for (std::size_t i = 0; i < lists.size(); ++i)
            out.listTexts.push_back (lists[i].text (kept[i]));
        out.prompt = compose (out.listTexts);
        return out;
    };
    const auto fits = [&bound] (const FittedPrompt& p) { return ! bound || assistant::characterCount (p.prompt) <= *bound; };
    auto fitted = make();
    if (fits (fitted))
        return fitted;
    for (std::size_t i = lists.size(); i-- > 0;)
    {
        // The list is first tried empty. If even that is too long it stays empty, and the loop
        // moves to the list before it.
        kept[i] = 0;
        if (! fits (fitted = make()))
            continue;
        // Below the whole list, fewer entries never make a longer prompt (the
        // mark loses a digit at most as an entry and its separator go), so
        // the most that fit are found by halving.
        std::size_t low = 0, high = lists[i].entries.empty() ? 0 : lists[i].entries.size() - 1;
        while (low < high)
        {
            // Rounds up so that the range shrinks at each step: with low 2 and high 3 the middle
            // is 3, whereas rounding down would give 2 and `low = middle` could repeat for ever.
            const auto middle = low + (high - low + 1) / 2;
            kept[i] = middle;
            if (fits (make()))
                low = middle;
            else
                high = middle - 1;
        }
        kept[i] = low;
        return make();
    }
    return fitted;
}

} // namespace korimbale::generation
