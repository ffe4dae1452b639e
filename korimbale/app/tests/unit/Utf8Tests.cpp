/*
 * Checks two text predicates by table and by single cases: one accepts exactly the byte sequences
 * that are valid UTF-8, the other also refuses control characters.
 */
#include "Utils/Utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace korimbale;

// The rows sit on both sides of each limit: ED 9F BF is U+D7FF and passes, ED A0 80 is U+D800 and
// fails; F4 8F BF BF is U+10FFFF and passes, F4 90 80 80 would be U+110000 and fails.
TEST (StrictUtf8, AcceptsEveryWellFormedSequenceAndNothingElse)
{
    const struct
    {
        const char* what;
        // A string with its own length, since a C string would end at the NUL in the row that has
        // one inside.
        std::string bytes;
        bool wellFormed;
    } cases[] = {
        { "empty", "", true },
        { "ASCII", "Song 1.dravoedit", true },
        { "two bytes", "Caf\xC3\xA9", true },
        { "three bytes", "\xE2\x82\xAC", true },
        { "four bytes", "\xF0\x9F\x98\x80", true },
        { "the last code point", "\xF4\x8F\xBF\xBF", true },
        { "the last before the surrogates", "\xED\x9F\xBF", true },
        { "NUL inside", std::string ("a\0b", 3), true },
        { "a lone continuation byte", "\x80", false },
        { "an overlong slash (C0 AF)", "\xC0\xAF", false },
        { "an overlong two-byte lead C1", "\xC1\xBF", false },
        { "an overlong three-byte NUL", "\xE0\x80\x80", false },
        { "an overlong three-byte form of U+07FF", "\xE0\x9F\xBF", false },
        { "an overlong four-byte form", "\xF0\x8F\xBF\xBF", false },
        { "a high surrogate", "\xED\xA0\x80", false },
        { "a low surrogate", "\xED\xBF\xBF", false },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", false },
        { "lead F5", "\xF5\x80\x80\x80", false },
        { "lead FF", "\xFF", false },
        { "cut short at the end", "ab\xE2\x82", false },
        { "cut short before ASCII", "\xE2\x82"
                                    "a",
          false },
        { "Latin-1 text", "Caf\xE9", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isWellFormedUtf8 (c.bytes), c.wellFormed) << c.what;
}

TEST (StrictUtf8, PrintableTextHasNoControlCharacters)
{
    EXPECT_TRUE (isPrintableUtf8 ("/home/me/Caf\xC3\xA9.dravoedit"));
    // The same three bytes are well formed in the table above, so the NUL is refused here as a
    // control character and not as bad UTF-8.
    EXPECT_FALSE (isPrintableUtf8 (std::string ("a\0b", 3)));
    EXPECT_FALSE (isPrintableUtf8 ("a\nb"));
    EXPECT_FALSE (isPrintableUtf8 ("a\rb"));
    EXPECT_FALSE (isPrintableUtf8 ("tab\there"));
    EXPECT_FALSE (isPrintableUtf8 ("del\x7F"));
    EXPECT_FALSE (isPrintableUtf8 ("Caf\xE9")) << "not UTF-8 at all";
}
