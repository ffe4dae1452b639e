// The reader of outside XML: what JUCE's writer writes reads back as the same
// tree, hostile documents are refused, and every limit holds at its edge.

#include "ModelTestSupport.h"

#include "daw/model/XmlReader.h"

#include <gtest/gtest.h>

namespace daw::test
{
namespace
{

// nested (2) gives <A><A></A></A>: the depth equals the number of elements, and the one name keeps
// the count of different names at one.
juce::String nested (int depth)
{
    return repeated ("<A>", depth) + repeated ("</A>", depth);
}

// The index makes the names differ (a0, a1, a2 and so on), so a long list can't be refused as a
// duplicate attribute before its count matters.
juce::String withAttributes (int count, const juce::String& prefix = "a")
{
    juce::MemoryOutputStream out;
    out << "<EDIT";
    for (int i = 0; i < count; ++i)
        out << " " << prefix << i << "=\"" << i << "\"";
    out << "/>";
    return out.toString();
}

/** A tree with what sessions hold: nesting, unknown names, binary data, and
    texts with every kind of character JUCE writes as a reference. */
juce::ValueTree richTree()
{
    juce::ValueTree edit ("EDIT", { { "projectID", "12/1" }, { "weird-name.x", "ok" }, { "ns:attr", "colon" } });
    juce::ValueTree track ("TRACK", { { "name", juce::String::fromUTF8 ("D\xc3\xbc\x72 \xe2\x82\xac & <x> \"q\" 'a'") },
                                      { "controls", juce::String::charToString (1) + "a\tb\nc\rd" + juce::String::charToString (0x1f) },
                                      { "noncharacter", juce::String::charToString (0xfffe) + juce::String::charToString (0xffff) },
                                      { "private", juce::String::charToString (0x10fffd) + juce::String::charToString (0x100001) + "x" + juce::String::charToString (0x10fffd) },
                                      { "emoji", juce::String::charToString (0x1f600) } });
    juce::MemoryBlock blob;
    // Appends one byte of the int per step. On a little-endian machine that is the low byte, so
    // the 300 bytes run from 0 to 255 and then from 0 to 43, which covers zero and the bytes that
    // are no text.
    for (int i = 0; i < 300; ++i)
        blob.append (&i, 1);
    track.setProperty ("state", blob, nullptr);
    juce::ValueTree deep ("LEVEL0");
    // A juce::ValueTree is a handle to shared data, so `inner` can walk down the chain while
    // `deep` stays at LEVEL0. The loop adds LEVEL1 to LEVEL19, twenty levels in all.
    auto inner = deep;
    for (int i = 1; i < 20; ++i)
    {
        juce::ValueTree next ("LEVEL" + juce::String (i), { { "i", i } });
        inner.appendChild (next, nullptr);
        inner = next;
    }
    track.appendChild (deep, nullptr);
    track.appendChild (juce::ValueTree ("EMPTY"), nullptr);
    edit.appendChild (track, nullptr);
    edit.appendChild (juce::ValueTree ("FUTURESECTION", { { "answer", 42 } }), nullptr);
    return edit;
}

/** The two ways in: a juce::String, and the UTF-8 bytes of one. */
enum class From
{
    text,
    bytes
};
constexpr From bothWaysIn[] = { From::text, From::bytes };

const char* nameOf (From from) { return from == From::text ? "from a juce::String" : "from UTF-8 bytes"; }

// The bytes path passes the length without the terminating NUL, which the reader would otherwise
// meet as a character. The view points into `text`, which outlives the call.
juce::ValueTree readFrom (From from, const juce::String& text, juce::String& error, const XmlReadLimits& limits)
{
    if (from == From::text)
        return readXmlAsValueTree (text, error, limits);
    return readUtf8XmlAsValueTree (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()), error, limits);
}

// For documents that may be read. An invalid tree is still returned to the caller, which has to
// check it before using children or properties.
juce::ValueTree read (const juce::String& text, const XmlReadLimits& limits = {}, From from = From::text)
{
    juce::String error;
    auto tree = readFrom (from, text, error, limits);
    // A tree and an error exclude each other: an accepted document leaves the error empty, and a
    // refused one has to give a reason.
    EXPECT_EQ (tree.isValid(), error.isEmpty()) << nameOf (from) << ": " << error;
    return tree;
}

// The counterpart of read() for documents that must be refused. It hands back the reason, so that
// the caller can check that the expected rule did the refusing and not some other one.
juce::String refusal (const juce::String& text, const XmlReadLimits& limits = {}, From from = From::text)
{
    juce::String error;
    const auto tree = readFrom (from, text, error, limits);
    EXPECT_FALSE (tree.isValid()) << nameOf (from);
    return error;
}

TEST (XmlReader, WhatJuceWritesReadsBackAsTheSameTree)
{
    const auto original = richTree();
    const auto text = original.toXmlString();

    for (auto from : bothWaysIn)
    {
        const auto back = read (text, {}, from);
        ASSERT_TRUE (back.isValid()) << nameOf (from);
        // Properties such as i and answer went in as ints and come back as strings. They still
        // count as equal because juce::var compares an int with a string by its text.
        EXPECT_TRUE (back.isEquivalentTo (original)) << nameOf (from) << ": " << back.toXmlString();
        // Stricter than the comparison of trees: writing the result again must give the same
        // characters, including the order of attributes and the references used for special
        // characters.
        EXPECT_EQ (back.toXmlString(), text) << nameOf (from);
        // Getting the binary data back shows that the value was decoded to a memory block and not
        // kept as its base64 text, for which getBinaryData() returns null.
        EXPECT_NE (back.getChild (0)["state"].getBinaryData(), nullptr) << "base64: attributes hold binary data";
    }
    const auto back = read (text);

    // JUCE's own reader gives the same tree for the same text.
    EXPECT_TRUE (back.isEquivalentTo (juce::ValueTree::fromXml (text)));

    juce::String error;
    // The element form goes through the same text, and printing it must give the input back
    // unchanged.
    auto element = readXmlAsElement (text, error);
    ASSERT_NE (element, nullptr) << error;
    EXPECT_EQ (element->toString(), text);
}

TEST (XmlReader, KeepsTheMeaningJuceGivesToWellFormedDocuments)
{
    struct Case
    {
        const char* what;
        const char* text;
    };
    // The declaration that names ISO-8859-1 sits in a text already decoded to a juce::String, so
    // the name must not lead to a second decoding. The base64 row has a value that can't be
    // decoded, and whatever JUCE makes of it is the expected result.
    const Case cases[] = {
        { "declaration with another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><E a=\"1\"/>" },
        { "single quotes and entities", "<E a='&lt;&amp;&gt;&quot;&apos;' b=\"&#233;&#x1F600;\"/>" },
        { "comments, text and CDATA are left out", "<!-- c --><E>text<![CDATA[<raw>]]><C x=\"1\"/>tail<!-- d --></E>\n" },
        { "whitespace around the root", "\n\t <E>\n  <C/>\n</E>\n\n" },
        { "not base64 after the prefix", "<E base64:x=\"not ~ base64\"/>" },
        { "names with dots, dashes and colons", "<a.b-c:d e.f-g:h=\"1\"/>" },
    };
    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        const auto ours = read (text);
        ASSERT_TRUE (ours.isValid()) << c.what;
        // The expected tree is not spelled out in the table: JUCE's own reader supplies it, so a
        // row may hold only documents which that reader can finish.
        EXPECT_TRUE (ours.isEquivalentTo (juce::ValueTree::fromXml (text))) << c.what << ": " << ours.toXmlString();
    }
}

TEST (XmlReader, RefusesHostileAndMalformedDocuments)
{
    struct Case
    {
        const char* what;
        juce::String text;
        // A fragment of the message, matched without regard to case, so the wording around it can
        // change without touching the table.
        const char* reasonContains;
    };
    // These rows run with the default limits, so the defaults themselves have to refuse such
    // depths, counts and names. The row that is never closed still expects the depth message and
    // not one about an unclosed element, which means that reading has to stop at the limit and not
    // go on to the end. Here the malformed UTF-8 has passed through a juce::String first; raw
    // bytes have a test of their own below.
    const Case cases[] = {
        // JUCE's reader never returns from this one.
        { "processing instruction inside", "<EDIT><?x?>b</EDIT>", "processing instruction" },
        { "processing instruction before the root", "<?xml version=\"1.0\"?><?style x?><EDIT/>", "processing instruction" },
        // JUCE's reader recurses once per level and overflows the stack.
        { "nested 50,000 deep", "<EDIT>" + nested (50000) + "</EDIT>", "nested deeper" },
        { "nested 100,000 deep, never closed", repeated ("<A>", 100000), "nested deeper" },
        // JUCE's reader takes time that grows with the square of the count.
        { "200,000 attributes", withAttributes (200000), "attributes" },
        { "a name of 1 MB", "<EDIT " + repeated ("n", 1 << 20) + "=\"1\"/>", "name is longer" },
        { "document type", "<!DOCTYPE EDIT SYSTEM \"/etc/passwd\"><EDIT/>", "document type" },
        { "entity definitions", "<!DOCTYPE E [<!ENTITY a \"aa\"><!ENTITY b \"&a;&a;\">]><E n=\"&b;\"/>", "document type" },
        { "undeclared entity", "<E n=\"&nope;\"/>", "undefined entity" },
        { "reference to NUL", "<E n=\"&#0;\"/>", "reference to invalid character" },
        { "reference to a surrogate", "<E n=\"&#xD800;\"/>", "reference to invalid character" },
        { "reference beyond Unicode", "<E n=\"&#x110000;\"/>", "reference to invalid character" },
        { "malformed UTF-8", juce::String::fromUTF8 ("<E n=\"\xc0\x80\"/>"), "line 1" },
        { "mismatched tags", "<E><C></D></E>", "mismatched tag" },
        { "duplicate attribute", "<E a=\"1\" a=\"2\"/>", "duplicate attribute" },
        { "junk after the root", "<E/><F/>", "junk after document element" },
        { "cut off inside the root tag", "<EDIT", "unclosed token" },
        { "cut off inside an attribute", "<EDIT projectID=\"1/1\" nextID=\"3", "unclosed token" },
        { "no element", "   ", "no element" },
    };
    for (auto from : bothWaysIn)
        for (const auto& c : cases)
        {
            const auto error = refusal (c.text, {}, from);
            EXPECT_TRUE (error.containsIgnoreCase (c.reasonContains)) << c.what << ", " << nameOf (from) << ": " << error;
        }
}

TEST (XmlReader, EveryLimitHoldsAtItsEdge)
{
    // The limits are small enough for short documents to reach, and they are all in force at once.
    // Each document at the limit therefore has to stay within the six other limits too.
    XmlReadLimits small;
    small.maxDepth = 8;
    small.maxAttributesPerElement = 5;
    small.maxElements = 10;
    small.maxDistinctNames = 6;
    small.maxNameBytes = 4;
    small.maxAttributeBytes = 3;
    small.maxTextBytes = 200;

    struct Case
    {
        const char* what;
        juce::String atTheLimit, beyondIt;
        const char* reasonContains;
    };
    // The counts include the root: E with nine C is ten elements, and E, A, B, C, D, F are six
    // names. The tags <E> and </E> take 7 bytes, so 193 spaces make exactly 200. The row with five
    // attributes uses E and a to e, six names at most however attribute names are counted, and its
    // values are empty to stay clear of the attribute length.
    const Case cases[] = {
        { "depth", nested (8), nested (9), "nested deeper than 8" },
        { "attributes", "<E a=\"\" b=\"\" c=\"\" d=\"\" e=\"\"/>", "<E a=\"\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\"/>", "more than 5 attributes" },
        { "elements", "<E>" + repeated ("<C/>", 9) + "</E>", "<E>" + repeated ("<C/>", 10) + "</E>", "more than 10 elements" },
        { "distinct names", "<E><A/><B/><C/><D/><F/></E>", "<E><A/><B/><C/><D/><F/><G/></E>", "more than 6 different names" },
        { "name length", "<ABCD/>", "<ABCDE/>", "name is longer than 4" },
        { "attribute length", "<E a=\"xyz\"/>", "<E a=\"wxyz\"/>", "longer than 3 bytes" },
        { "text length", "<E>" + repeated (" ", 200 - 7) + "</E>", "<E>" + repeated (" ", 201 - 7) + "</E>", "longer than 200 bytes" },
    };
    for (auto from : bothWaysIn)
        for (const auto& c : cases)
        {
            // The limits are inclusive: a document that reaches the number exactly is read, and
            // one more is refused.
            EXPECT_TRUE (read (c.atTheLimit, small, from).isValid()) << c.what << ", " << nameOf (from);
            const auto error = refusal (c.beyondIt, small, from);
            EXPECT_TRUE (error.contains (c.reasonContains)) << c.what << ", " << nameOf (from) << ": " << error;
        }
}

TEST (XmlReader, BytesThatAreNoUtf8AreRefusedBeforeTheyAreRead)
{
    struct Case
    {
        const char* what;
        // Raw bytes and not a juce::String, so that nothing decodes or changes them on the way to
        // the reader.
        std::string bytes;
    };
    const Case cases[] = {
        { "an overlong form", "<E a=\"\xc0\x80\"/>" },
        { "an overlong form in a name", "<E\xc1\xbf/>" },
        { "a surrogate", "<E a=\"\xed\xa0\x80\"/>" },
        { "beyond U+10FFFF", "<E a=\"\xf4\x90\x80\x80\"/>" },
        { "a stray continuation byte", "<E a=\"\x80\"/>" },
        { "a truncated sequence at the end", "<E/>\xe2\x82" },
    };
    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_FALSE (readUtf8XmlAsValueTree (c.bytes, error).isValid()) << c.what;
        // The whole message is compared, since it shows that the check of the encoding refused the
        // text and not the XML parser, which would complain in its own words.
        EXPECT_EQ (error, "the text is not UTF-8") << c.what;
    }

    // A NUL, which no juce::String holds, is no character of XML either.
    juce::String error;
    // The explicit length of 6 takes in the NUL and the < after it. Without it the view would end
    // at the NUL, leaving <E/>, a complete document that would be accepted.
    EXPECT_FALSE (readUtf8XmlAsValueTree (std::string_view ("<E/>\0<", 6), error).isValid());
    EXPECT_TRUE (error.isNotEmpty());

    // The size is checked first, so a huge text costs nothing.
    XmlReadLimits small;
    // The text below is 11 bytes long and also malformed, so it breaks two rules. Getting the
    // message about the length shows which check runs first.
    small.maxTextBytes = 8;
    EXPECT_FALSE (readUtf8XmlAsValueTree ("<E a=\"\xc0\x80\"/>", error, small).isValid());
    EXPECT_TRUE (error.contains ("longer than 8 bytes")) << error;
}

TEST (XmlReader, LongAttributeValuesWithinTheLimitAreReadWhole)
{
    // The default limit is 64 MiB (the benchmark reads that much); a smaller
    // one keeps the test quick.
    XmlReadLimits limits;
    // 4 MiB is 4,194,304 bytes, and the value is 16 characters times 262,144, exactly the same
    // number. It sits on the limit, and the x added further down takes it one byte over.
    limits.maxAttributeBytes = 4u << 20;
    const auto value = repeated ("0123456789abcdef", 1 << 18);
    const auto tree = read ("<EDIT state=\"" + value + "\"/>", limits);
    ASSERT_TRUE (tree.isValid());
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print two values of 4 MiB.
    EXPECT_TRUE (tree["state"].toString() == value);

    const auto error = refusal ("<EDIT state=\"" + value + "x\"/>", limits);
    EXPECT_TRUE (error.contains ("attribute value is longer")) << error;
}

TEST (XmlReader, ShortValuesMadeOnceStillReadAsTheirOwnText)
{
    // Short values are made once per document and shared: every one still
    // reads as its own text, however many there are (more than are kept
    // for sharing), whatever their length up to where sharing stops, and
    // whichever share a slot of the table.
    juce::MemoryOutputStream out;
    out << "<E>";
    const int distinct = 70000;
    // The leading digits keep the values distinct, and the tail varies the length: 20 gives 20x,
    // and 18 gives 18 followed by eighteen x. Lengths run from 1 character for i = 0 to 23 for a
    // five-digit number with a full tail.
    auto valueOf = [] (int i) { return juce::String (i) + juce::String::repeatedString ("x", i % 19); };
    // The second round repeats the values in the same order, so each one comes back after 69,999
    // others have been read in between. A lookup that matched on the slot alone would return some
    // other element's text.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < distinct; ++i)
            out << "<N v=\"" << valueOf (i) << "\" w=\"" << (i % 7 == 0 ? "" : "1") << "\"/>";
    out << "</E>";

    for (auto from : bothWaysIn)
    {
        const auto tree = read (out.toString(), {}, from);
        // Stops here on a wrong count, because getChild beyond the end gives an invalid tree and
        // the loop would report that many times over. The default limits have to allow these
        // 140,000 elements and their root.
        ASSERT_EQ (tree.getNumChildren(), 2 * distinct) << nameOf (from);
        for (int k = 0; k < 2 * distinct; ++k)
        {
            const auto child = tree.getChild (k);
            // Maps the second round onto the first: element 70,003 has i = 3 and must read 3xxx.
            const int i = k % distinct;
            ASSERT_EQ (child["v"].toString(), valueOf (i)) << nameOf (from) << ", element " << k;
            ASSERT_EQ (child["w"].toString(), i % 7 == 0 ? "" : "1") << nameOf (from) << ", element " << k;
        }
    }
}

TEST (XmlReader, FilesAreCheckedAsBytesBeforeTheyAreRead)
{
    juce::TemporaryFile temp (".xml");
    const auto file = temp.getFile();
    // Takes the size explicitly, so that bytes after a NUL reach the file as well.
    auto write = [&] (const char* bytes, size_t size) { return file.replaceWithData (bytes, size); };

    // The file begins with the UTF-8 byte order mark EF BB BF, which has to be passed over and not
    // taken for text before the root. The write below leaves out the literal's terminating NUL.
    const char withMark[] = "\xef\xbb\xbf<E a=\"\xc3\xa9\"/>";
    ASSERT_TRUE (write (withMark, sizeof (withMark) - 1));
    juce::String error;
    const auto tree = readXmlFileAsValueTree (file, error);
    ASSERT_TRUE (tree.isValid()) << error;
    EXPECT_EQ (tree["a"].toString(), juce::String::fromUTF8 ("\xc3\xa9"));

    XmlReadLimits small;
    // The last row is 19 bytes long and breaks this limit. The other rows have 12 bytes or fewer,
    // so the length can't be the reason for refusing them.
    small.maxTextBytes = 16;
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reasonContains;
    };
    // The NUL row needs the length of 6, as a std::string made from the literal alone would end
    // before the NUL and hold a valid document.
    const Case cases[] = {
        { "an overlong form", "<E a=\"\xc0\x80\"/>", "not UTF-8" },
        { "a surrogate", "<E a=\"\xed\xa0\x80\"/>", "not UTF-8" },
        { "a truncated sequence", "<E/>\xe2\x82", "not UTF-8" },
        { "a NUL before junk", std::string ("<E/>\0<", 6), "NUL" },
        { "longer than the limit", "<E a=\"0123456789\"/>", "longer than 16" },
    };
    for (const auto& c : cases)
    {
        // The same file is replaced for each row, so a failed write has to end the test, or the
        // row would be judged on the bytes of the one before it.
        ASSERT_TRUE (write (c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_FALSE (readXmlFileAsValueTree (file, error, small).isValid()) << c.what;
        EXPECT_TRUE (error.contains (c.reasonContains)) << c.what << ": " << error;
    }

    EXPECT_FALSE (readXmlFileAsValueTree (file.getSiblingFile ("missing.xml"), error).isValid());
    EXPECT_TRUE (error.isNotEmpty());
}

TEST (XmlReader, RefusalsSayWhere)
{
    // The instruction stands on the third line, with lines counted from 1. A one-line document
    // couldn't show whether the position is tracked.
    const auto error = refusal ("<E>\n  <C>\n  <?pi?>\n</E>");
    EXPECT_TRUE (error.contains ("line 3")) << error;
}

} // namespace
} // namespace daw::test
