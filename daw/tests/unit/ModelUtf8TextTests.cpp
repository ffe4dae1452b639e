// The one check every outside text passes before it becomes a juce::String.
#include "daw/model/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Both data-driven tests walk one table, so a new row is checked by the validator, the conversion
// and the log text at once. `what` is printed on failure, since the raw bytes would be unreadable.
struct Utf8Case
{
    const char* what;
    std::string bytes;
    bool wellFormed;
};

// The row with a lead byte followed by ASCII is split into three literals because a hex escape
// takes in the hex digits that follow it: written together, the letter a would become part of the
// \xe2 escape.
const Utf8Case utf8Cases[] = {
    { "empty", "", true },
    { "ASCII", "Bass 1", true },
    { "two bytes", "\xc3\xa9t\xc3\xa9", true },
    { "three bytes", "\xe2\x82\xac", true },
    { "four bytes, highest code point", "\xf4\x8f\xbf\xbf", true },
    { "overlong NUL C0 80", "a\xc0\x80", false },
    { "overlong two-byte lead C1", "\xc1\xbf", false },
    { "overlong three bytes", "\xe0\x80\xaf", false },
    { "overlong four bytes", "\xf0\x80\x80\xaf", false },
    { "surrogate", "\xed\xa0\x80", false },
    { "beyond U+10FFFF", "\xf4\x90\x80\x80", false },
    { "lead F5", "\xf5\x80\x80\x80", false },
    { "stray continuation byte", "ab\x80", false },
    { "truncated at the end", "abc\xe2\x82", false },
    { "lead followed by ASCII", "\xe2"
                                "a"
                                "\x82",
      false },
    { "Latin-1 byte", "caf\xe9", false },
};
} // namespace

TEST (Utf8Text, WellFormedIsStrictUtf8)
{
    for (const auto& c : utf8Cases)
        EXPECT_EQ (daw::isWellFormedUtf8 (std::string_view (c.bytes)), c.wellFormed) << c.what;
}

TEST (Utf8Text, MalformedBytesNeverBecomeText)
{
    for (const auto& c : utf8Cases)
    {
        // Empty input is well formed, so it must give a value holding an empty string. textOrEmpty
        // gives the same empty string for refused bytes, so a caller who has to tell the two apart
        // needs utf8Text.
        const auto text = daw::utf8Text (c.bytes);
        EXPECT_EQ (text.has_value(), c.wellFormed) << c.what;
        if (c.wellFormed)
            EXPECT_EQ (text->toStdString(), c.bytes) << c.what;
        else
            EXPECT_TRUE (daw::textOrEmpty (c.bytes).isEmpty()) << c.what;
    }
    // The cast picks the pointer overload. A null pointer counts as empty text, which is why it is
    // also well formed below.
    EXPECT_TRUE (daw::textOrEmpty ((const char*) nullptr).isEmpty());
    EXPECT_TRUE (daw::isWellFormedUtf8 ((const char*) nullptr));
}

TEST (Utf8Text, LogLinesShowMalformedBytesAsReplacementCharacters)
{
    EXPECT_EQ (daw::loggableText ("ok \xc3\xa9").toStdString(), "ok \xc3\xa9");
    // C0 and 80 are replaced one by one, so two bad bytes become two U+FFFD (EF BF BD), and the z
    // after them survives.
    EXPECT_EQ (daw::loggableText ("a\xc0\x80z").toStdString(), "a\xef\xbf\xbd\xef\xbf\xbdz");
    // A sequence cut off at the end also gives one replacement for each leftover byte, here E2 and
    // 82.
    EXPECT_EQ (daw::loggableText ("abc\xe2\x82").toStdString(), "abc\xef\xbf\xbd\xef\xbf\xbd");
    for (const auto& c : utf8Cases)
        EXPECT_TRUE (daw::isWellFormedUtf8 (daw::loggableText (c.bytes).toStdString())) << c.what;
}
