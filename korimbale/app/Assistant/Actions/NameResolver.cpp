/*
 * Finds which candidate a requested name means by gathering id, name, canonical and whole-word
 * matches in one pass, then consulting them from strictest to loosest. The first kind with a match
 * decides alone: a single index is found, several are ambiguous, and looser kinds are not asked. A
 * number read as a position comes after the exact names and before the looser matches. When
 * nothing fits, a wider net collects suggestions, but the outcome stays notFound.
 */
#include "NameResolver.h"

#include "../../Utils/NumberText.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace korimbale::actions
{
namespace
{
juce::String text (const std::string& s) { return juce::String::fromUTF8 (s.c_str(), (int) s.size()); }

std::string lowerCase (const std::string& s) { return text (s).toLowerCase().toStdString(); }

std::string trimmed (const std::string& s) { return text (s).trim().toStdString(); }

bool allDigits (const std::string& s)
{
    // The empty test is needed because all_of is true for an empty range. A sign is no digit, so
    // "-3" is not a position.
    return ! s.empty() && std::all_of (s.begin(), s.end(), [] (char c) { return c >= '0' && c <= '9'; });
}

/** Every word of `asked` is a word of `name`. */
bool wordsWithin (const std::vector<std::string>& asked, const std::vector<std::string>& name)
{
    // A request of punctuation alone has no words, and all_of would then make it fit every
    // candidate.
    if (asked.empty())
        return false;
    return std::all_of (asked.begin(), asked.end(), [&name] (const std::string& w) { return std::find (name.begin(), name.end(), w) != name.end(); });
}

bool shareAWord (const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    return std::any_of (a.begin(), a.end(), [&b] (const std::string& w) { return std::find (b.begin(), b.end(), w) != b.end(); });
}

Resolution one (std::size_t i)
{
    Resolution r;
    r.outcome = Resolution::Outcome::found;
    r.index = i;
    return r;
}

// Callers pass at least one index; an empty list would come out as ambiguous with no candidates.
Resolution fromMatches (std::vector<std::size_t> matches)
{
    if (matches.size() == 1)
        return one (matches.front());
    Resolution r;
    r.outcome = Resolution::Outcome::ambiguous;
    r.candidates = std::move (matches);
    return r;
}

/** The number a name gives as a position: "3", or "track 3" / "track_3". */
std::optional<std::int64_t> positionOf (const std::string& asked, const ResolveRules& rules)
{
    if (allDigits (asked))
        return parseInteger (asked);
    if (! rules.positionWord)
        return std::nullopt;
    const auto lower = lowerCase (asked);
    const auto& word = *rules.positionWord;
    // Only the request is lower-cased, so positionWord has to be given in lower case to match.
    if (lower.rfind (word, 0) != 0)
        return std::nullopt;
    auto rest = lower.substr (word.size());
    // The separator is required: "track 3" leaves " 3" and goes on, while "track3" and "tracks 3"
    // stop here and are matched as names.
    if (rest.empty() || (rest.front() != ' ' && rest.front() != '_'))
        return std::nullopt;
    rest = trimmed (rest.substr (1));
    if (! allDigits (rest))
        return std::nullopt;
    return parseInteger (rest);
}
} // namespace

std::vector<std::string> wordsOf (const std::string& s)
{
    std::vector<std::string> out;
    juce::String word;
    for (auto c : text (s).toLowerCase())
    {
        if (juce::CharacterFunctions::isLetterOrDigit (c))
        {
            word += c;
            continue;
        }
        if (word.isNotEmpty())
            out.push_back (word.toStdString());
        word.clear();
    }
    // A name that ends in a letter or digit has no separator after it to push its last word.
    if (word.isNotEmpty())
        out.push_back (word.toStdString());
    return out;
}

std::string canonicalName (const std::string& s)
{
    std::string out;
    for (const auto& w : wordsOf (s))
        out += w;
    return out;
}

std::string alternatives (const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or "
                                                    : ", ")
               + names[i];
    return out;
}

Resolution resolveName (const std::string& rawAsked, const std::vector<Candidate>& candidates, const ResolveRules& rules)
{
    const auto asked = trimmed (rawAsked);
    if (asked.empty())
        return {};

    std::vector<std::size_t> byId, byName, byCanonical, byWords;
    const auto lower = lowerCase (asked);
    const auto canonical = canonicalName (asked);
    const auto words = wordsOf (asked);
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        const auto& c = candidates[i];
        if (c.id && *c.id == asked)
            byId.push_back (i);
        if (lowerCase (c.name) == lower)
            byName.push_back (i);
        // Without the empty test, a request such as "--" would equal every name made of
        // punctuation alone.
        if (! canonical.empty() && canonicalName (c.name) == canonical)
            byCanonical.push_back (i);
        if (wordsWithin (words, wordsOf (c.name)))
            byWords.push_back (i);
    }
    if (! byId.empty())
        return fromMatches (byId);
    if (! byName.empty())
        return fromMatches (byName);
    // A candidate actually named "3" has already won above. Once a number is read the answer is
    // final: "5" among three candidates is outOfRange, even if one is called "Synth 5".
    if (rules.positions)
        if (const auto n = positionOf (asked, rules))
        {
            if (*n >= 1 && *n <= (std::int64_t) candidates.size())
                return one ((std::size_t) (*n - 1));
            Resolution r;
            r.outcome = Resolution::Outcome::outOfRange;
            return r;
        }
    if (! byCanonical.empty())
        return fromMatches (byCanonical);
    if (! byWords.empty())
        return fromMatches (byWords);

    // Nothing fits: the names it could have meant, for the question.
    Resolution r;
    for (std::size_t i = 0; i < candidates.size(); ++i)
    {
        const auto name = lowerCase (candidates[i].name);
        // An unnamed candidate is left out of the second test because an empty string is found in
        // every text.
        if (name.find (lower) != std::string::npos || (! name.empty() && lower.find (name) != std::string::npos)
            || shareAWord (words, wordsOf (candidates[i].name)))
            r.candidates.push_back (i);
    }
    return r;
}

} // namespace korimbale::actions
