#include "Services/SessionXMLRewriter.h"

#include <gtest/gtest.h>

using namespace korimbale;
namespace rw = SessionXMLRewriter;

namespace
{
std::string clip (const std::string& source)
{
    return "<AUDIOCLIP name=\"c\" source=\"" + source + "\" start=\"0\"/>";
}

std::string edit (const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<EDIT>\n  <TRACK>" + body + "</TRACK>\n</EDIT>\n";
}
} // namespace

TEST (SessionXMLRewriter, MakeRelativeMapsEachDistinctSourceToItsFileNameInAudio)
{
    const struct
    {
        const char* what;
        std::string before;
        std::string after;
        std::size_t mappings;
    } cases[] = {
        { "no audio clips", edit ("<MIDICLIP source=\"/a/x.mid\"/>"), edit ("<MIDICLIP source=\"/a/x.mid\"/>"), 0 },
        { "an empty source", edit (clip ("")), edit (clip ("")), 0 },
        { "one path used by three clips", edit (clip ("/home/me/Music/take 1.wav") + clip ("/home/me/Music/take 1.wav") + clip ("/home/me/Music/take 1.wav")),
          edit (clip ("Audio/take 1.wav") + clip ("Audio/take 1.wav") + clip ("Audio/take 1.wav")), 1 },
        { "already relative", edit (clip ("Audio/take 1.wav")), edit (clip ("Audio/take 1.wav")), 0 },
        { "relative in another letter case", edit (clip ("audio/take 1.wav")), edit (clip ("Audio/take 1.wav")), 1 },
        { "relative elsewhere", edit (clip ("loops/a.wav") + clip ("../b.wav")), edit (clip ("Audio/a.wav") + clip ("Audio/b.wav")), 2 },
        { "an escape in the name", edit (clip ("/x/R&amp;B.wav")), edit (clip ("Audio/R&amp;B.wav")), 1 },
        { "single quotes are not taken", edit ("<AUDIOCLIP source='/a/x.wav'/>"), edit ("<AUDIOCLIP source='/a/x.wav'/>"), 0 },
        { "only the first source of a tag", edit ("<AUDIOCLIP source=\"/a/x.wav\" source=\"/a/y.wav\"/>"),
          edit ("<AUDIOCLIP source=\"Audio/x.wav\" source=\"/a/y.wav\"/>"), 1 },
        { "other attributes and elements stay", edit ("<AUDIOCLIP resource=\"/r/q.wav\" source=\"/a/x.wav\"/><PLUGIN source=\"/p\"/>"),
          edit ("<AUDIOCLIP resource=\"/r/q.wav\" source=\"Audio/x.wav\"/><PLUGIN source=\"/p\"/>"), 1 },
        { "inside a comment", edit ("<!-- <AUDIOCLIP source=\"/a/x.wav\"/> -->"), edit ("<!-- <AUDIOCLIP source=\"/a/x.wav\"/> -->"), 0 },
        { "a name that is a folder's", edit (clip ("/a/..")), edit (clip ("/a/..")), 0 },
    };
    for (const auto& c : cases)
    {
        const auto relative = rw::makeRelative (c.before);
        EXPECT_EQ (relative.xml, c.after) << c.what;
        EXPECT_EQ (relative.mapping.size(), c.mappings) << c.what;
    }
}

TEST (SessionXMLRewriter, MakeAbsolutePointsRelativeSourcesIntoTheAudioFolderKeepingSubFolders)
{
    const juce::File audio ("/S/Rock & Roll/Audio");
    const struct
    {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        { "a file", clip ("Audio/a.wav"), clip ("/S/Rock &amp; Roll/Audio/a.wav") },
        { "an escape in the name", clip ("Audio/R&amp;B.wav"), clip ("/S/Rock &amp; Roll/Audio/R&amp;B.wav") },
        { "a sub-folder is kept", clip ("Audio/loops/a.wav"), clip ("/S/Rock &amp; Roll/Audio/loops/a.wav") },
        { "climbing out is pointed back inside", clip ("Audio/../../etc/passwd"), clip ("/S/Rock &amp; Roll/Audio/passwd") },
        { "an escaped climb too", clip ("Audio/x&#47;..&#47;..&#47;secret.wav"), clip ("/S/Rock &amp; Roll/Audio/secret.wav") },
        { "not relative: left alone", clip ("loops/a.wav") + clip ("/abs/a.wav"), clip ("loops/a.wav") + clip ("/abs/a.wav") },
        { "an empty source", clip (""), clip ("") },
        { "nothing left of the name", clip ("Audio/.."), clip ("Audio/..") },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rw::makeAbsolute (edit (c.before), audio), edit (c.after)) << c.what;
}

TEST (SessionXMLRewriter, RewritePathsTouchesOnlyTheValuesItWasGiven)
{
    const auto xml = edit (clip ("/a/x.wav") + "<AUDIOCLIP a=\"1\" source=\"/b/y.wav\">text /a/x.wav</AUDIOCLIP>" + clip ("/a/x.wav"));
    EXPECT_EQ (rw::rewritePaths (xml, {}), xml);
    EXPECT_EQ (rw::rewritePaths (xml, { { "/a/x.wav", "Audio/x 2.wav" } }),
               edit (clip ("Audio/x 2.wav") + "<AUDIOCLIP a=\"1\" source=\"/b/y.wav\">text /a/x.wav</AUDIOCLIP>" + clip ("Audio/x 2.wav")));
    EXPECT_EQ (rw::sourceValues (xml), (std::vector<std::string> { "/a/x.wav", "/b/y.wav" })) << "distinct, in document order";
}

TEST (SessionXMLRewriter, DecodesDecimalReferencesOfScalarsAndTheFiveNamedOnesOnce)
{
    const struct
    {
        const char* raw;
        const char* decoded;
    } cases[] = {
        { "Caf&#233;.wav", "Caf\xC3\xA9.wav" },
        { "&#128512;", "\xF0\x9F\x98\x80" },
        { "&#55296;", "&#55296;" },
        { "&#99999999999;", "&#99999999999;" },
        { "&foo;", "&foo;" },
        { "&#x41;", "&#x41;" },
        { "&lt;&gt;&apos;&quot;&amp;", "<>'\"&" },
        { "&amp;lt;", "&lt;" },
        { "&amp;#60;", "&#60;" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rw::decodeXMLEntities (c.raw), c.decoded) << c.raw;
}

TEST (SessionXMLRewriter, PathsBelowTheAudioFolderAreJudgedAsTheEngineWillReadThem)
{
    EXPECT_EQ (rw::safeAudioSubpath ("Audio/loops/a.wav"), "loops/a.wav");
    EXPECT_EQ (rw::safeAudioSubpath ("Audio/R&amp;B.wav"), "R&B.wav");
    for (const char* unsafe : { "Audio/", "Audio/../x.wav", "Audio/a/./b.wav", "Audio//a.wav", "Audio/&#46;&#46;/x.wav", "Audio/a\\b.wav",
                                "Audio/a&#10;b.wav", "loops/a.wav", "/abs/Audio/a.wav" })
        EXPECT_FALSE (rw::safeAudioSubpath (unsafe).has_value()) << unsafe;
}
