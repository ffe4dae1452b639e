/*
 * Wraps ICU's regular expression and string classes behind private Impl structs, so that ICU's own
 * headers are included here and not in the header. Text enters as UTF-8 and is held as UTF-16;
 * findAll of a compiled pattern returns ranges into that text, which substring and replace then
 * take. The ranges describe the text as it was searched, so they go stale once it is changed.
 */
#include "IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace korimbale::assistant
{

struct Utf16Text::Impl
{
    icu::UnicodeString text;
};

struct Regex::Impl
{
    std::unique_ptr<icu::RegexPattern> pattern;
};

Utf16Text::Utf16Text (std::string_view utf8)
    : state (std::make_unique<Impl> (Impl { icu::UnicodeString::fromUTF8 (icu::StringPiece (utf8.data(), (std::int32_t) utf8.size())) }))
{
}

Utf16Text::~Utf16Text() = default;
// Copies the ICU string into an Impl of its own. No move is declared, so std::move copies as well
// and state is never left null.
Utf16Text::Utf16Text (const Utf16Text& other) : state (std::make_unique<Impl> (*other.state)) {}

Utf16Text& Utf16Text::operator= (const Utf16Text& other)
{
    *state = *other.state;
    return *this;
}

std::string Utf16Text::toUtf8() const
{
    std::string out;
    state->text.toUTF8String (out);
    return out;
}

std::int32_t Utf16Text::length() const
{
    return state->text.length();
}

std::string Utf16Text::substring (RegexMatch::Range range) const
{
    std::string out;
    icu::UnicodeString part;
    state->text.extractBetween (range.start, range.end, part);
    part.toUTF8String (out);
    return out;
}

// Units after the range shift by the difference in length: putting one unit in place of {2, 5}
// moves what followed down by 2. To use several matches of one search, replace from the last to
// the first.
void Utf16Text::replace (RegexMatch::Range range, std::string_view utf8)
{
    state->text.replaceBetween (range.start, range.end, icu::UnicodeString::fromUTF8 (icu::StringPiece (utf8.data(), (std::int32_t) utf8.size())));
}

bool Utf16Text::operator== (const Utf16Text& other) const
{
    return state->text == other.state->text;
}

Regex::Regex (std::unique_ptr<Impl> impl) : state (std::move (impl)) {}
Regex::~Regex() = default;

std::unique_ptr<Regex> Regex::compile (std::string_view pattern, std::string* error)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError {};
    std::unique_ptr<icu::RegexPattern> compiled (icu::RegexPattern::compile (
        icu::UnicodeString::fromUTF8 (icu::StringPiece (pattern.data(), (std::int32_t) pattern.size())), 0, parseError, status));
    if (U_FAILURE (status) || compiled == nullptr)
    {
        if (error != nullptr)
            *error = u_errorName (status);
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot call it.
    return std::unique_ptr<Regex> (new Regex (std::make_unique<Impl> (Impl { std::move (compiled) })));
}

std::vector<RegexMatch> Regex::findAll (const Utf16Text& text) const
{
    std::vector<RegexMatch> matches;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to the text and does not copy it; the text outlives it within this call.
    std::unique_ptr<icu::RegexMatcher> matcher (state->pattern->matcher (text.impl().text, status));
    if (U_FAILURE (status) || matcher == nullptr)
        return matches;

    const auto groupCount = matcher->groupCount();
    while (matcher->find (status) && U_SUCCESS (status))
    {
        RegexMatch match;
        match.whole = { matcher->start (status), matcher->end (status) };
        for (std::int32_t g = 1; g <= groupCount; ++g)
        {
            const auto start = matcher->start (g, status);
            // ICU gives -1 as the start of a group that took no part: (a)|(b) on "b" leaves
            // groups[0] empty and puts {0, 1} in groups[1].
            if (U_FAILURE (status) || start < 0)
                match.groups.emplace_back();
            else
                match.groups.push_back (RegexMatch::Range { start, matcher->end (g, status) });
        }
        // A failure drops this half-read match and keeps the earlier ones.
        if (U_FAILURE (status))
            break;
        matches.push_back (std::move (match));
    }
    return matches;
}

} // namespace korimbale::assistant
