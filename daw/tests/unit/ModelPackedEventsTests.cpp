// The notes of a loaded MIDI clip kept packed: the reading gives the tree
// (or the refusal) that reading them as elements gives, a session saves the
// same text whichever form its notes are in, playback reads the same events,
// and edits, undo and splits work on them as on elements.

#include "ModelTestSupport.h"

#include "daw/model/Clip.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/XmlReader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <random>

namespace daw::test
{
namespace
{

// Walks the raw tree, not the list classes, because asking a list for its notes turns them into
// elements and would change what is being counted. A packed sequence counts as one however many
// notes it holds.
int countPacked (const juce::ValueTree& tree)
{
    int n = packedEventsOf (tree) != nullptr ? 1 : 0;
    for (const auto& child : tree)
        n += countPacked (child);
    return n;
}

// Writes through createXmlOf, which takes trees holding packed notes. A null result becomes an
// empty string, so a failed write shows up as unequal text in the caller's comparison and not as a
// crash.
juce::String xmlText (const juce::ValueTree& tree)
{
    auto xml = createXmlOf (tree);
    return xml != nullptr ? xml->toString() : juce::String();
}

// Wraps the content in four elements, EDIT, TRACK, MIDICLIP and SEQUENCE, so a note sits at depth
// five. The element limits below count on this.
juce::String clipWith (const juce::String& content)
{
    return "<EDIT><TRACK id=\"2\"><MIDICLIP id=\"3\" start=\"0\" length=\"4\"><SEQUENCE>" + content
           + "</SEQUENCE></MIDICLIP></TRACK></EDIT>";
}

// The plain reading is the reference. Packed reading is an optimisation that may fall back to
// elements, but it must not change the tree, the saved text or the refusal.
TEST (PackedEvents, ReadingKeptPackedGivesTheTreeOrTheRefusalOfReadingElements)
{
    // Six elements are the four of clipWith and two notes. Two notes therefore just fit, while
    // four make eight and are refused.
    XmlReadLimits fewElements;
    fewElements.maxElements = 6;
    // EDIT, T, MIDICLIP and SEQUENCE use up the four levels, so a note inside them is one too deep
    // even when it would be kept packed.
    XmlReadLimits shallow;
    shallow.maxDepth = 4;
    // Three bytes admit "0.5" and refuse "0.25". The attributes that clipWith writes have one-byte
    // values, so they don't trip this limit.
    XmlReadLimits shortValues;
    shortValues.maxAttributeBytes = 3;

    struct Case
    {
        const char* what;
        juce::String text;
        int packed; // sequences kept packed, -1 when the text is refused
        // Defaulted, so a row that names no limits is read with the reader's usual ones.
        XmlReadLimits limits = {};
    };
    // Has CRLF line ends, indentation and an exponent, so that the whitespace between notes and
    // more than one way of writing a number are met.
    const juce::String notes = "\r\n  <NOTE p=\"60\" b=\"0\" l=\"0.25\" v=\"100\" c=\"0\"/>\r\n  <NOTE p=\"64\" b=\"0.5\" l=\"1.5e-3\" v=\"90\" c=\"2\"/>\r\n";
    // The number in a row tells three outcomes apart: packed, valid but read as elements (0), and
    // refused (-1). It counts sequences, so the row with one filled and one empty clip expects 1:
    // the empty sequence has nothing to pack.
    const Case cases[] = {
        { "notes as our writer writes them", clipWith (notes), 1 },
        { "controller events among notes, in the file's order",
          clipWith ("<CONTROL b=\"1\" type=\"7\" val=\"64\"/><NOTE p=\"61\" b=\"2\"/><CONTROL val=\"3\" b=\"0\" type=\"1\"/>"), 1 },
        { "single quotes, spaces around '=', tabs and line breaks between attributes",
          clipWith ("<NOTE\tp = '60'\n b='1' l=\"2\"\r\n/>"), 1 },
        { "a '>' and the other quote inside values", clipWith ("<NOTE p='6\"0' b=\"1>\"/>"), 1 },
        { "times no session holds (clamped later, as elements)", clipWith ("<NOTE b=\"nan\" l=\"1e308\"/><NOTE b=\"-1e308\"/>"), 1 },
        { "two clips, one with notes, one empty",
          "<EDIT><TRACK><MIDICLIP><SEQUENCE>" + notes + "</SEQUENCE></MIDICLIP><MIDICLIP><SEQUENCE>\n</SEQUENCE></MIDICLIP></TRACK></EDIT>", 1 },
        { "a sequence outside a MIDI clip becomes elements", "<EDIT><OTHER><SEQUENCE>" + notes + "</SEQUENCE></OTHER></EDIT>", 0 },
        { "a sequence in a comment and in CDATA is no element",
          "<EDIT><!-- <SEQUENCE><NOTE p=\"1\"/></SEQUENCE> --><X><![CDATA[<SEQUENCE><NOTE p=\"1\"/></SEQUENCE>]]></X>"
          "<MIDICLIP><SEQUENCE><NOTE p=\"2\"/></SEQUENCE></MIDICLIP></EDIT>",
          1 },
        { "a sequence inside a quoted value is no element",
          "<EDIT a='<SEQUENCE>'><MIDICLIP><SEQUENCE><NOTE p=\"2\"/></SEQUENCE></MIDICLIP></EDIT>", -1 },
        // Anything beyond plain notes is read as elements.
        { "an attribute the model doesn't write", clipWith ("<NOTE p=\"60\" x=\"1\"/>"), 0 },
        { "an id on a note", clipWith ("<NOTE p=\"60\" id=\"7\"/>"), 0 },
        { "a reference in a value", clipWith ("<NOTE p=\"&#54;0\" b=\"&lt;\"/>"), 0 },
        { "a tab in a value (XML makes it a space)", clipWith ("<NOTE p=\"6\t0\"/>"), 0 },
        { "a letter beyond ASCII in a value", clipWith (juce::String::fromUTF8 ("<NOTE p=\"\xc3\xa9\"/>")), 0 },
        { "an element inside a note", clipWith ("<NOTE p=\"60\"><X/></NOTE>"), 0 },
        { "text between notes", clipWith ("<NOTE p=\"60\"/>text<NOTE p=\"61\"/>"), 0 },
        { "a comment between notes", clipWith ("<NOTE p=\"60\"/><!-- c --><NOTE p=\"61\"/>"), 0 },
        { "another element in the sequence", clipWith ("<NOTE p=\"60\"/><TEMPO bpm=\"1\"/>"), 0 },
        { "a value longer than is kept packed", clipWith ("<NOTE b=\"" + juce::String::repeatedString ("1", 65) + "\"/>"), 0 },
        // Malformed: refused, with the reading's own reason, line and column.
        { "no space between attributes", clipWith ("<NOTE p=\"1\"b=\"2\"/>"), -1 },
        { "the same attribute twice", clipWith ("<NOTE p=\"1\" p=\"2\"/>"), -1 },
        { "another end tag inside the sequence", "<EDIT><MIDICLIP><SEQUENCE><NOTE p=\"1\"/></MIDICLIP></SEQUENCE></EDIT>", -1 },
        { "never closed", "<EDIT><MIDICLIP><SEQUENCE><NOTE p=\"1\"/>", -1 },
        { "malformed after the notes", clipWith (notes) + "\n\n<junk", -1 },
        { "unclosed before the notes", "<EDIT><A x=\"1><MIDICLIP><SEQUENCE><NOTE p=\"1\"/></SEQUENCE></MIDICLIP></EDIT>", -1 },
        // Looked for once, not once per start tag.
        { "200,000 sequences never closed", "<EDIT><MIDICLIP>" + repeated ("<SEQUENCE>", 200000), -1 },
        // The limits count packed elements as elements.
        { "more elements than the limit", clipWith (repeated ("<NOTE p=\"1\"/>", 4)), -1, fewElements },
        { "elements at the limit", clipWith (repeated ("<NOTE p=\"1\"/>", 2)), 1, fewElements },
        { "a value longer than the limit", clipWith ("<NOTE p=\"60\" b=\"0.25\"/>"), -1, shortValues },
        { "values at the limit", clipWith ("<NOTE p=\"60\" b=\"0.5\"/>"), 1, shortValues },
        { "notes nested deeper than the limit", "<EDIT><T><MIDICLIP><SEQUENCE><NOTE/></SEQUENCE></MIDICLIP></T></EDIT>", -1, shallow },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String plainError, packedError;
        // Without the last argument the notes are read as elements.
        const auto plain = readXmlAsValueTree (c.text, plainError, c.limits);
        const auto packed = readXmlAsValueTree (c.text, packedError, c.limits, NoteLists::keptPacked);
        // The view points into c.text and takes its length in bytes, not characters: the row with
        // a letter beyond ASCII holds one character of two bytes, and a character count would cut
        // off the end of the document.
        const auto bytes = std::string_view (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8());
        juce::String bytesError;
        const auto fromBytes = readUtf8XmlAsValueTree (bytes, bytesError, c.limits, NoteLists::keptPacked);

        // The messages must match as well as the refusals, so a packed scan that gives up has to
        // report the place and reason that the reading as elements reports.
        if (c.packed < 0)
        {
            EXPECT_FALSE (plain.isValid());
            EXPECT_FALSE (packed.isValid());
            EXPECT_FALSE (fromBytes.isValid());
            EXPECT_EQ (packedError, plainError);
            EXPECT_EQ (bytesError, plainError);
            // A refused text has no tree to compare, so the checks below are skipped.
            continue;
        }

        ASSERT_TRUE (plain.isValid()) << plainError;
        ASSERT_TRUE (packed.isValid()) << packedError;
        ASSERT_TRUE (fromBytes.isValid()) << bytesError;
        // The exact count matters: without it a reader that quietly fell back to elements for
        // everything would pass the comparisons below.
        EXPECT_EQ (countPacked (packed), c.packed);
        EXPECT_EQ (countPacked (fromBytes), c.packed);

        // Written out, and made into elements, it is the plain tree.
        EXPECT_EQ (xmlText (packed), plain.toXmlString());
        EXPECT_EQ (xmlText (fromBytes), plain.toXmlString());
        // Expanded on a copy, because packed itself is counted again at the end to show that
        // expanding the copy left it alone.
        auto expanded = packed.createCopy();
        expandAllPackedEvents (expanded);
        EXPECT_EQ (countPacked (expanded), 0);
        // isEquivalentTo ignores the order of properties; the text comparison above is what holds
        // that order.
        EXPECT_TRUE (expanded.isEquivalentTo (plain)) << expanded.toXmlString() << "\n"
                                                      << plain.toXmlString();
        EXPECT_EQ (countPacked (packed), c.packed) << "a copy shares the packed notes and leaves them packed";
    }
}

// The table above holds the cases thought of; this one looks for those that weren't, by comparing
// both readings on damaged text.
TEST (PackedEvents, MangledNotesReadPackedAsTheyReadAsElements)
{
    // Sessions' notes with a few bytes changed, put in or taken out: packed
    // or not, each reads as the same tree or is refused for the same reason.
    const std::string original = "<EDIT><TRACK><MIDICLIP><SEQUENCE>\n <NOTE p=\"60\" b=\"0.5\" l=\"1\" v='90' c=\"0\"/>\n"
                                 " <CONTROL b=\"1\" type=\"7\" val=\"64\"/><NOTE p=\"62\"/>\n</SEQUENCE></MIDICLIP>"
                                 "<!-- <SEQUENCE> --><MIDICLIP><SEQUENCE><NOTE l=\"2\"/></SEQUENCE></MIDICLIP></TRACK></EDIT>";
    // Markup characters and the letters and digits of the notes' own names and values, so that
    // many changes land close to valid text. They are ASCII, so the mangled text stays valid
    // UTF-8.
    constexpr std::string_view bytes ("<>/=\"' \t\nNOTECONTRLSQUpblvcx0123456789.-&;#![]?");
    // The seed is fixed and the standard defines this generator's output, so a failure comes back
    // on the next run with the same text.
    std::mt19937 random (7);
    int packedReads = 0, refusals = 0;
    for (int i = 0; i < 10000; ++i)
    {
        auto text = original;
        // Makes one to three changes: with random() % 3 equal to 2, k starts at 3 and the body
        // runs for 2, 1 and 0.
        for (int k = 1 + (int) (random() % 3); --k >= 0;)
        {
            // The position may be one past the end. That is a valid place to insert, which
            // appends, but there is no character there to replace or erase, hence the size checks
            // in those two cases.
            const auto at = random() % (text.size() + 1);
            // Drawn in a statement of its own, after the position, which fixes the order of the
            // draws and so the texts that come out.
            const auto c = bytes[random() % bytes.size()];
            switch (random() % 3)
            {
                case 0:
                    if (at < text.size())
                        text[at] = c;
                    break;
                case 1:
                    text.insert (at, 1, c);
                    break;
                default:
                    if (at < text.size())
                        text.erase (at, 1);
                    break;
            }
        }
        // Puts the mangled text into the failure message; without it only the iteration's outcome
        // would be known.
        SCOPED_TRACE (text);
        juce::String plainError, packedError;
        const auto plain = readUtf8XmlAsValueTree (text, plainError);
        const auto packed = readUtf8XmlAsValueTree (text, packedError, {}, NoteLists::keptPacked);
        // Asserts, so the test stops at the first text that reads differently and doesn't report
        // thousands.
        ASSERT_EQ (packed.isValid(), plain.isValid());
        ASSERT_EQ (packedError, plainError);
        if (! plain.isValid())
        {
            ++refusals;
            continue;
        }
        // Counts texts, not sequences: a text with both of its sequences packed adds one.
        packedReads += countPacked (packed) > 0 ? 1 : 0;
        ASSERT_EQ (xmlText (packed), plain.toXmlString());
    }
    // Both kinds of outcome were met, and packed readings among the others.
    EXPECT_GT (packedReads, 1000) << refusals;
    // These two bounds keep the test from passing emptily, for instance if the changes made nearly
    // every text malformed or nearly every sequence fell back to elements.
    EXPECT_GT (refusals, 1000) << packedReads;
}

TEST (PackedEvents, NumbersReadQuicklyAreTheNumbersFromCharsReads)
{
    // Packed notes are read by playback from their texts; the quick reading
    // of plain decimals must give the very same double.
    auto fromChars = [] (const std::string& s) {
        // from_chars leaves its target alone when it can't read the text, so a failed reference
        // reading shows as this unlikely number and not as a plausible zero.
        double d = -12345.0;
        std::from_chars (s.data(), s.data() + s.size(), d);
        return d;
    };
    // Up to 15 digits, leading zeros included: "0.00000000000001" has exactly 15. Such digits make
    // an integer below 2^53, which a double holds exactly, as it does powers of ten up to 10^22,
    // so one division gives the correctly rounded value.
    const char* quick[] = { "0", "-0", "7", "007", "0.0625", "-3.25", "123456789012345", "0.00000000000001", "99999.9999999999",
                            "0.1", "0.3", "2.675", "1.0000000000001" };
    for (const auto* text : quick)
    {
        double d = 0.0;
        ASSERT_TRUE (readShortDecimal (text, d)) << text;
        // -0.0 equals 0.0, so the comparison below would not notice a lost sign for "-0".
        EXPECT_EQ (std::signbit (d), std::signbit (fromChars (text))) << text;
        EXPECT_EQ (d, fromChars (text)) << text;
    }
    // Left to the full reading (which still reads them right).
    const char* others[] = { "", "-", ".5", "1.", "1e3", "+1", " 1", "1234567890123456", "0x10", "nan", "1.2.3" };
    for (const auto* text : others)
    {
        double d = 0.0;
        EXPECT_FALSE (readShortDecimal (text, d)) << text;
    }
    // Exponents JUCE's reading can't add up in an int are bounded to ones
    // that mean the same; everything else is left as it is.
    const struct
    {
        const char* text;
        const char* bounded; // nullptr: unchanged
    } exponents[] = {
        { "1e3089999999993", "1e415" },
        { "-2.5E-0001234567", "-2.5E-416" },
        { "x 7.e+9999999 y 3e12345678", "x 7.e+426 y 3e426" },
        { "1e0000000000005", nullptr },
        { "1e308", nullptr },
        { "0.1999991e308", nullptr },
        { "1e999999", nullptr },
        { "Take e12345678901", nullptr },
        { "1e12345678", nullptr },
    };
    for (const auto& c : exponents)
    {
        // An empty optional means the text can be used as it stands, so the caller needs no copy.
        const auto got = withBoundedExponent (c.text);
        if (c.bounded == nullptr)
            EXPECT_FALSE (got.has_value()) << c.text << " became " << got.value_or ("");
        else
            EXPECT_EQ (got.value_or ("(unchanged)"), c.bounded) << c.text;
    }
    // An overflowing number gives the caller's fallback, while one too small for a double gives
    // zero, as the next line shows with the sign of the exponent turned.
    EXPECT_EQ (readExactDouble (std::string_view ("+1e3089999999993"), -1.0), -1.0) << "no finite number: the fallback";
    EXPECT_EQ (readExactDouble (std::string_view ("+1e-3089999999993"), -1.0), 0.0);
    EXPECT_EQ (readExactDouble (std::string_view ("1e3"), 0.0), 1000.0);
    // from_chars takes neither a leading plus nor leading space, and the quick reading refuses
    // both, so these have to be handled by readExactDouble itself.
    EXPECT_EQ (readExactDouble (std::string_view ("+1.5"), 0.0), 1.5);
    EXPECT_EQ (readExactDouble (std::string_view (" 2"), 0.0), 2.0);

    // Whatever exactVar writes, at every length up to 15 digits.
    std::mt19937_64 random (11);
    // Values within 5000 have at most four digits before the point. With the up to 11 decimals
    // written below that makes 15, the longest the quick reading takes.
    std::uniform_real_distribution<double> values (-5000.0, 5000.0);
    for (int i = 0; i < 20000; ++i)
    {
        char text[40];
        const auto r = std::to_chars (text, text + sizeof (text), values (random), std::chars_format::fixed, i % 12);
        // to_chars writes no terminating zero, so the string is made from the range it returns.
        const std::string s (text, r.ptr);
        double d = 0.0;
        // The quick reading may decline here without failing the test; which texts it must take is
        // settled by the table above. If it does answer, the double must be identical, not merely
        // close.
        if (readShortDecimal (s, d))
        {
            ASSERT_EQ (d, fromChars (s)) << s;
        }
        // Checked whether or not the quick reading took the text, so both ways through
        // readExactDouble are held to the same result.
        ASSERT_EQ (readExactDouble (std::string_view (s), 0.0), fromChars (s)) << s;
    }
}

// Guards the joining of results from several threads: notes put in the wrong clip or in the wrong
// order would change the text compared at the end.
TEST (PackedEvents, ALargeDocumentScannedOnSeveralThreadsReadsAsElementsDo)
{
    // About 20 MB of notes: their contents are scanned on several threads.
    juce::MemoryOutputStream out;
    out << "<EDIT><TRACK>\n";
    // 3500 clips of 100 notes make 350,000 notes. Pitch and velocity depend on the clip's number,
    // so neighbouring clips differ and a swap would be seen.
    for (int c = 0; c < 3500; ++c)
    {
        out << "<MIDICLIP id=\"" << c + 10 << "\"><SEQUENCE>\n";
        for (int n = 0; n < 100; ++n)
            out << "  <NOTE p=\"" << (c + n) % 128 << "\" b=\"" << n * 0.25 << "\" l=\"0.125\" v=\"" << c % 127 << "\" c=\"0\"/>\n";
        // Now and then a sequence that can't stay packed, between the others.
        if (c % 500 == 7)
            out << "  <NOTE p=\"1\" extra=\"kept\"/>\n";
        out << "</SEQUENCE></MIDICLIP>\n";
    }
    out << "</TRACK></EDIT>\n";
    const auto text = out.toString();
    // Fails if a later change to the loops shrinks the document, since a small one might no longer
    // be scanned on several threads and the test would prove little.
    ASSERT_GT (text.getNumBytesAsUTF8(), (size_t) 16 << 20);

    juce::String plainError, packedError;
    const auto plain = readXmlAsValueTree (text, plainError);
    const auto packed = readXmlAsValueTree (text, packedError, {}, NoteLists::keptPacked);
    ASSERT_TRUE (plain.isValid()) << plainError;
    ASSERT_TRUE (packed.isValid()) << packedError;
    // The clips with the extra attribute are 7, 507, 1007 and so on up to 3007, seven in all, and
    // their sequences are read as elements.
    EXPECT_EQ (countPacked (packed), 3500 - 7);
    EXPECT_EQ (xmlText (packed), plain.toXmlString());
}

// Holds the same session twice: edit, built by calls so that its notes are elements, and the
// result of load(), read from the saved text with its notes packed. The tests compare the two.
class PackedEventsEditTest : public ModelTest
{
protected:
    // Taken once in SetUp, before a test touches anything, and used as the text that loading,
    // saving and undoing must give back.
    juce::String sessionText;

    void SetUp() override
    {
        auto track = addTrack ("Keys");
        auto clip = track->insertMIDIClip (TimeRange (TimePosition::fromSeconds (0), TimePosition::fromSeconds (8)));
        auto& list = clip->getSequence();
        // Thirds and sevenths in the lengths have no short decimal form, so the saved text must
        // carry full precision. The null undo managers keep this setup out of the undo history.
        for (int i = 0; i < 12; ++i)
            list.addNote (48 + (i * 5) % 24, BeatPosition::fromBeats (i * 0.375), BeatDuration::fromBeats (0.1 + i / 7.0), 30 + i * 7,
                          i % 3, nullptr);
        list.addControllerEvent (BeatPosition::fromBeats (0.75), 7, 100, nullptr);
        // Added after a later event, so the order of adding and the order in time differ.
        list.addControllerEvent (BeatPosition::fromBeats (0.0), 1, 5, nullptr);
        sessionText = edit->toXmlString();
    }

    // Builds a new Edit at each call, so one test's unpacking can't reach the next. It can't use
    // ASSERT because it returns a value, so callers must check for null.
    std::unique_ptr<Edit> load()
    {
        juce::String error;
        auto e = createEditFromXml (engine, sessionText, error);
        EXPECT_NE (e, nullptr) << error;
        return e;
    }

    // Needs an edit whose single clip is a MIDI clip. The reference belongs to the edit and is
    // valid as long as the edit keeps the clip.
    static MidiClip& onlyMidiClip (Edit& e)
    {
        auto clips = getAllClips (e);
        EXPECT_EQ (clips.size(), 1);
        return *dynamic_cast<MidiClip*> (clips.getFirst());
    }
};

// The order of the steps matters: saving and playback are checked while the notes are still
// packed, because getNotes() further down unpacks them for good.
TEST_F (PackedEventsEditTest, ALoadedSessionSavesItsOwnTextAndPlaysTheSameEvents)
{
    auto loaded = load();
    ASSERT_NE (loaded, nullptr);
    auto& clip = onlyMidiClip (*loaded);
    ASSERT_NE (packedEventsOf (clip.getSequence().state), nullptr) << "the notes are kept packed";

    EXPECT_EQ (loaded->toXmlString(), sessionText);

    // Playback reads the packed events without making them elements.
    const auto fromPacked = clip.getSequence().exportToPlaybackMessages (3);
    // Asked again after the export, because playback that unpacked the notes would give the right
    // events and yet lose the point of packing.
    EXPECT_NE (packedEventsOf (clip.getSequence().state), nullptr);
    const auto fromOriginal = dynamic_cast<MidiClip*> (getAllClips (*edit).getFirst())->getSequence().exportToPlaybackMessages (3);
    ASSERT_EQ (fromPacked.size(), fromOriginal.size());
    // Twelve notes give an on and an off message apiece, and the two controller events one each:
    // 26.
    ASSERT_EQ (fromPacked.size(), 2u * 12u + 2u);
    for (size_t i = 0; i < fromPacked.size(); ++i)
    {
        // Compared exactly: the packed times are read from text and must be the very doubles that
        // the elements hold.
        EXPECT_EQ (fromPacked[i].getTimeStamp(), fromOriginal[i].getTimeStamp()) << i;
        EXPECT_EQ (fromPacked[i].getDescription(), fromOriginal[i].getDescription()) << i;
    }

    // Asked for as objects, the notes become elements: the same notes, no
    // edit, nothing to undo, and still the same text.
    const auto changes = loaded->getChangeCount();
    const auto& notes = clip.getSequence().getNotes();
    EXPECT_EQ (packedEventsOf (clip.getSequence().state), nullptr);
    ASSERT_EQ (notes.size(), 12);
    // Note 4 of SetUp: pitch 48 + (4 * 5) % 24 = 68, start 4 * 0.375 = 1.5, velocity 30 + 4 * 7 =
    // 58.
    EXPECT_EQ (notes[4]->getNoteNumber(), 48 + 20);
    EXPECT_EQ (notes[4]->getStartBeat().inBeats(), 1.5);
    EXPECT_EQ (notes[4]->getVelocity(), 58);
    EXPECT_EQ (clip.getSequence().getControllerEvents().size(), 2);
    EXPECT_EQ (loaded->getChangeCount(), changes);
    // Looking at a clip's notes must not make the session ask to be saved, nor give the user an
    // undo step that does nothing.
    EXPECT_FALSE (loaded->hasChangedSinceSaved());
    EXPECT_FALSE (loaded->getUndoManager().canUndo());
    EXPECT_EQ (loaded->toXmlString(), sessionText);
    EXPECT_EQ (clip.getSequence().exportToPlaybackMessages (3).size(), fromOriginal.size());
}

// Each edit starts from packed notes, so it has to unpack them first, and that unpacking must not
// become part of what undo takes back.
TEST_F (PackedEventsEditTest, EditsOfPackedNotesUndoAndRedoAsEditsOfElements)
{
    struct Case
    {
        const char* what;
        // The edits pass the undo manager on, unlike SetUp, so that they are recorded.
        std::function<void (MidiList&, juce::UndoManager&)> edit;
        // Counts notes without controller events, so adding a controller event leaves 12.
        int notesAfter;
    };
    const Case cases[] = {
        { "add a note", [] (MidiList& l, juce::UndoManager& um) { l.addNote (70, BeatPosition::fromBeats (9), BeatDuration::fromBeats (1), 80, 0, &um); }, 13 },
        { "change a note", [] (MidiList& l, juce::UndoManager& um) { l.getNotes()[3]->setNoteNumber (99, &um); }, 12 },
        { "remove a note", [] (MidiList& l, juce::UndoManager& um) { l.removeNote (*l.getNotes()[0], &um); }, 11 },
        { "clear the notes", [] (MidiList& l, juce::UndoManager& um) { l.clearNotes (&um); }, 0 },
        { "add a controller event", [] (MidiList& l, juce::UndoManager& um) { l.addControllerEvent (BeatPosition::fromBeats (2), 10, 1, &um); }, 12 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Loaded anew for each case; a list edited by the previous case would no longer be packed.
        auto loaded = load();
        ASSERT_NE (loaded, nullptr);
        auto& list = onlyMidiClip (*loaded).getSequence();
        ASSERT_NE (packedEventsOf (list.state), nullptr);

        auto& um = loaded->getUndoManager();
        // Starts a transaction of its own, so that the single undo below takes back this edit and
        // nothing else.
        um.beginNewTransaction();
        c.edit (list, um);
        EXPECT_EQ (list.getNumNotes(), c.notesAfter);
        const auto edited = loaded->toXmlString();
        // Makes sure the edit did something; otherwise the undo comparison would hold for an edit
        // that was lost.
        EXPECT_NE (edited, sessionText);
        EXPECT_TRUE (loaded->hasChangedSinceSaved());

        ASSERT_TRUE (um.undo());
        // Checks the text and not the form: whether the notes are packed again after an undo is
        // left open.
        EXPECT_EQ (loaded->toXmlString(), sessionText);
        EXPECT_EQ (list.getNumNotes(), 12);
        ASSERT_TRUE (um.redo());
        EXPECT_EQ (loaded->toXmlString(), edited);
    }
}

// Splits both forms of the session at the same place and compares the halves, so no expected notes
// need to be written down here.
TEST_F (PackedEventsEditTest, SplittingAClipOfPackedNotesSharesThemOutAsBefore)
{
    auto loaded = load();
    ASSERT_NE (loaded, nullptr);
    auto& clip = onlyMidiClip (*loaded);
    auto* track = dynamic_cast<ClipTrack*> (clip.getClipTrack());
    ASSERT_NE (track, nullptr);

    // The same split of the clip made by calls, whose notes were never packed.
    auto& original = *dynamic_cast<MidiClip*> (getAllClips (*edit).getFirst());
    auto* originalTrack = dynamic_cast<ClipTrack*> (original.getClipTrack());
    // One second is beat 2 at the 120 bpm of a new edit. Notes 0 to 5 start before it, the last at
    // 1.875, and note 6 starts at 2.25, so both halves get notes.
    const auto at = TimePosition::fromSeconds (1.0);
    auto second = track->splitClip (clip, at);
    auto originalSecond = originalTrack->splitClip (original, at);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (originalSecond, nullptr);

    // Calls getNotes(), which unpacks, so it is used after the split and not before; the split
    // itself has to meet packed notes.
    auto notesOf = [] (Clip& c) {
        juce::StringArray s;
        for (auto* n : dynamic_cast<MidiClip&> (c).getSequence().getNotes())
            s.add (juce::String (n->getNoteNumber()) + "@" + juce::String (n->getStartBeat().inBeats()));
        return s.joinIntoString (" ");
    };
    EXPECT_EQ (notesOf (clip), notesOf (original));
    EXPECT_EQ (notesOf (*second), notesOf (*originalSecond));
    // Two empty lists would be equal as well, so both halves must hold something.
    EXPECT_TRUE (notesOf (clip).isNotEmpty());
    EXPECT_TRUE (notesOf (*second).isNotEmpty());
}

} // namespace
} // namespace daw::test
