/*
 * Tests three layers that build on each other: decoding and escaping XML entities, finding
 * attributes by exact name, and rewriting the audio source paths of a session document. The finder
 * reports positions in the raw text, so a path can be replaced while the bytes around it stay as
 * they were. The path tests work on real files in a temporary folder, because a relative value is
 * rewritten only when its file exists.
 */
#include "Engine/AudioSourcePaths.h"
#include "Utils/XmlText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace korimbale;

// A reference that is not understood stays as it was written.
TEST (XmlEntities, DecodedOnceDecimalAndNamedOnly)
{
    // The refused numbers lie outside what a character may be: 55296 is the surrogate D800 and
    // 1114112 is one past the last code point, 10FFFF. Decoding runs once, so an escaped ampersand
    // followed by lt; becomes the text of an entity and not a less-than sign.
    const std::pair<const char*, const char*> rows[] = {
        { "Caf&#233;.wav", "Caf\xC3\xA9.wav" },
        { "&#128512;", "\xF0\x9F\x98\x80" },
        { "&#55296;", "&#55296;" },
        { "&#99999999999;", "&#99999999999;" },
        { "&#1114112;", "&#1114112;" },
        { "&#x41;", "&#x41;" },
        { "&foo;", "&foo;" },
        { "R&amp;B &lt;1&gt; &quot;x&quot; &apos;y&apos;", "R&B <1> \"x\" 'y'" },
        { "&amp;lt;", "&lt;" },
        { "&amp;#60;", "&#60;" },
        { "&#;", "&#;" },
        { "a & b", "a & b" },
    };
    for (const auto& [raw, decoded] : rows)
        EXPECT_EQ (decodeXmlEntities (raw), decoded) << raw;
    // The default is a value in double quotes, so the apostrophe may stay. With the apostrophe
    // given as the quote, it is the one to be escaped.
    EXPECT_EQ (escapeXmlAttribute ("Rock & Roll <\"'>"), "Rock &amp; Roll &lt;&quot;'&gt;");
    EXPECT_EQ (escapeXmlAttribute ("it's", '\''), "it&apos;s");
}

TEST (XmlAttributes, OnlyAttributesNamedExactlySoInsideStartTags)
{
    // Every value that must not be found sits in a comment, the document type, plain text, CDATA
    // or an attribute whose name merely ends in source. The second real match has single quotes
    // and spaces around the equals sign.
    const std::string xml = R"(<?xml version="1.0"?><!-- source="comment" --><!DOCTYPE x [<!ENTITY e "source='dtd'">]>)"
                            R"(<EDIT><AUDIOCLIP name="a" source="one.wav" resource="no.wav"/>text source="text"<![CDATA[ source="cdata" ]]>)"
                            R"(<MIDICLIP source = 'two.wav'></MIDICLIP><X mysource="no" source="three &amp; more.wav"></X></EDIT>)";
    std::vector<std::string> values;
    for (const auto& a : findXmlAttributes (xml, "source"))
        values.emplace_back (xml.substr (a.valueBegin, a.valueEnd - a.valueBegin));
    // The last value still has its escaped ampersand, because the range covers the raw text and
    // decoding is left to the caller.
    EXPECT_EQ (values, (std::vector<std::string> { "one.wav", "two.wav", "three &amp; more.wav" }));
    EXPECT_TRUE (findXmlAttributes ("<a source=\"unterminated", "source").empty());
}

namespace
{
// A folder S holding a session file, and a temporary folder beside it.
struct SessionFolders
{
    // Must stay the first member: the paths below are built from it in order of declaration, and
    // it is destroyed after them.
    test::TemporaryFolder root;
    juce::File sessionFolder = root.child ("Rock & Roll");
    juce::File session = sessionFolder.getChildFile ("Song.dravoedit");
    juce::File temporary = root.child ("cache/Korimbale/Temporary");

    // Creates the two folders only. The session file itself is not written; its path just says
    // where the session is.
    SessionFolders()
    {
        sessionFolder.createDirectory();
        temporary.createDirectory();
    }

    // Creates missing parent folders first, so a test can name a nested path directly. The content
    // does not matter, as only paths are compared.
    void makeFile (const juce::File& f) const
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("x");
    }

    std::string resolve (const std::string& xml) const { return resolveAudioSourcePaths (xml, session, temporary); }

    static std::string clip (const std::string& rawSource) { return "<AUDIOCLIP source=\"" + rawSource + "\" name=\"c\"/>"; }
    // The folder name has an ampersand in it, so an expected document must hold the escaped form.
    std::string escapedSessionFolder() const { return escapeXmlAttribute (sessionFolder.getFullPathName().toStdString()); }
};
} // namespace

TEST (ResolveAudioSourcePaths, RelativeValuesFoundBesideTheSessionOrInTheTemporaryFolder)
{
    SessionFolders s;
    s.makeFile (s.sessionFolder.getChildFile ("Song/Audio/kick.wav"));
    s.makeFile (s.temporary.getChildFile ("Song/Audio/snare.wav"));
    // The file name has a plain ampersand while the document has the escaped one. The value must
    // be decoded to find the file and escaped again when written.
    s.makeFile (s.sessionFolder.getChildFile ("Audio/R&B.wav"));

    struct Row
    {
        std::string raw, expected;
    };
    const Row rows[] = {
        { "Song/Audio/kick.wav", s.escapedSessionFolder() + "/Song/Audio/kick.wav" },
        { "Song/Audio/snare.wav", escapeXmlAttribute (s.temporary.getFullPathName().toStdString()) + "/Song/Audio/snare.wav" },
        { "Audio/R&amp;B.wav", s.escapedSessionFolder() + "/Audio/R&amp;B.wav" },
        { "Song/Audio/missing.wav", "Song/Audio/missing.wav" },
        { "/nowhere/kick.wav", "/nowhere/kick.wav" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (s.resolve (SessionFolders::clip (row.raw)), SessionFolders::clip (row.expected)) << row.raw;
    // Makes sure that the expected texts above really contain an escaped ampersand, so the
    // escaping is put to the test.
    EXPECT_NE (s.escapedSessionFolder().find ("Rock &amp; Roll"), std::string::npos);
}

// Each replacement changes the length of the document. Going from the last match to the first
// keeps the positions of the matches still to come valid.
TEST (ResolveAudioSourcePaths, EveryOtherByteStaysAndMatchesAreReplacedFromTheLast)
{
    SessionFolders s;
    s.makeFile (s.sessionFolder.getChildFile ("a.wav"));
    s.makeFile (s.sessionFolder.getChildFile ("b.wav"));
    const std::string xml = "<EDIT>\n  <AUDIOCLIP source=\"a.wav\" x='1'/>\n  <AUDIOCLIP source=\"b.wav\"/>\n  <AUDIOCLIP source=\"\"/>\n</EDIT>\n";
    const auto folder = s.escapedSessionFolder();
    EXPECT_EQ (s.resolve (xml), "<EDIT>\n  <AUDIOCLIP source=\"" + folder + "/a.wav\" x='1'/>\n  <AUDIOCLIP source=\"" + folder
                                    + "/b.wav\"/>\n  <AUDIOCLIP source=\"\"/>\n</EDIT>\n");
    const std::string plain = "<EDIT name=\"no sources\"><TRACK/></EDIT>";
    EXPECT_EQ (s.resolve (plain), plain);
}

// Mended: a foreign file's relative sources could resolve anywhere on disk,
// and attributes merely ending in "source" were rewritten too.
TEST (ResolveAudioSourcePaths, NothingOutsideTheSessionAndNoOtherAttribute)
{
    SessionFolders s;
    // This file exists, and ../private/secret.wav leads to it from the session folder. The value
    // therefore stays unchanged because of where it points, not because the file is missing.
    s.makeFile (s.root.child ("private/secret.wav"));
    s.makeFile (s.sessionFolder.getChildFile ("kick.wav"));
    test::LogCapture log;
    for (const std::string raw : { "../private/secret.wav", "../../private/secret.wav", "~/secret.wav", "./../private/secret.wav" })
        EXPECT_EQ (s.resolve (SessionFolders::clip (raw)), SessionFolders::clip (raw)) << raw;
    EXPECT_TRUE (log.contains ("outside the session folder"));

    // The file kick.wav does lie beside the session, so a looser match on the attribute name would
    // change this document.
    const std::string other = "<PLUGIN resource=\"kick.wav\" datasource=\"kick.wav\"/>";
    EXPECT_EQ (s.resolve (other), other);
}

// Mended: a regular expression over the document recursed once per
// character of a long value and could overflow the stack.
TEST (ResolveAudioSourcePaths, AVeryLongValueInALargeDocumentIsScannedLinearly)
{
    SessionFolders s;
    s.makeFile (s.sessionFolder.getChildFile ("kick.wav"));
    // Used twice, as a source and as another attribute, which makes the document more than four
    // million characters long.
    const std::string longValue (2'000'000, 'x');
    const std::string xml = "<EDIT><AUDIOCLIP source=\"" + longValue + "\"/><PLUGIN state=\"" + longValue + "\"/><AUDIOCLIP source=\"kick.wav\"/></EDIT>";
    const auto resolved = s.resolve (xml);
    // Only the last source is rewritten, so the size grows by exactly the escaped folder and one
    // slash.
    EXPECT_EQ (resolved.size(), xml.size() - std::string ("kick.wav").size() + (s.escapedSessionFolder() + "/kick.wav").size());
    EXPECT_NE (resolved.find ("source=\"" + longValue + "\""), std::string::npos);
    EXPECT_NE (resolved.rfind (s.escapedSessionFolder() + "/kick.wav"), std::string::npos);
}
