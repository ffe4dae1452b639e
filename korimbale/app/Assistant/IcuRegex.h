#pragma once

// ICU's regular expressions over UTF-8 texts, for the reply parser: matches
// and groups are ranges of UTF-16 units of the text as ICU holds it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::assistant
{

/** One match: its whole range and each group's range (none for a group
    that did not take part), in UTF-16 units. */
struct RegexMatch
{
    struct Range
    {
        std::int32_t start = 0;
        std::int32_t end = 0;
    };
    Range whole;
    std::vector<std::optional<Range>> groups; // groups[0] is group 1
};

/** A text held as UTF-16, cut and rebuilt by UTF-16 ranges. */
class Utf16Text
{
public:
    explicit Utf16Text (std::string_view utf8);
    ~Utf16Text();
    Utf16Text (const Utf16Text&);
    Utf16Text& operator= (const Utf16Text&);

    std::string toUtf8() const;
    /** The number of UTF-16 units. */
    std::int32_t length() const;
    std::string substring (RegexMatch::Range range) const;
    /** Replaces the units of the range by the UTF-8 text. */
    void replace (RegexMatch::Range range, std::string_view utf8);
    bool operator== (const Utf16Text& other) const;

    struct Impl;
    const Impl& impl() const { return *state; }

private:
    std::unique_ptr<Impl> state;
};

/** A compiled pattern (no options); none when it does not compile, with
    ICU's error name in `error`. */
class Regex
{
public:
    static std::unique_ptr<Regex> compile (std::string_view pattern, std::string* error = nullptr);
    ~Regex();

    /** Every match from the start of the text, in order. */
    std::vector<RegexMatch> findAll (const Utf16Text& text) const;

    struct Impl;

private:
    explicit Regex (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> state;
};

} // namespace korimbale::assistant
