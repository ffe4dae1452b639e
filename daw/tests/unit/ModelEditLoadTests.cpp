// Loading Edit XML from outside: documents that hung or crashed the reader are
// refused and leave the current Edit as it was; times no session can hold
// are clamped, and the log says so.

#include "ModelTestSupport.h"

#include "daw/model/EditText.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/SessionLimits.h"

namespace daw::test
{
namespace
{

/** Collects what is written to juce::Logger while it exists. */
struct CapturedLog : juce::Logger
{
    juce::StringArray lines;
    // Members are initialised before the constructor's body runs, so this still sees the logger
    // that was in place before the swap.
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    // Puts the old logger back before this object goes, since juce::Logger keeps a plain pointer.
    // Two of these may be nested as long as the inner one goes first.
    ~CapturedLog() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& m) override { lines.add (m); }
    juce::String all() const { return lines.joinIntoString ("\n"); }
};

class ModelEditLoadTest : public ModelTest
{
protected:
    // A failed load is recorded here but does not stop the test, and null is returned. Callers
    // need their own ASSERT_NE before they use the result.
    std::unique_ptr<Edit> load (const juce::String& xml)
    {
        juce::String error;
        auto e = createEditFromXml (engine, xml, error);
        EXPECT_NE (e, nullptr) << error;
        return e;
    }
};

TEST_F (ModelEditLoadTest, DocumentsThatHungOrCrashedTheReaderAreRefusedAndChangeNothing)
{
    auto t = addTrack ("kept");
    // A deep copy, as a plain ValueTree would share its data with the Edit and equal it whatever
    // happened.
    const auto stateBefore = edit->state.createCopy();
    const auto changesBefore = edit->getChangeCount();

    juce::MemoryOutputStream manyAttributes;
    manyAttributes << "<EDIT projectID=\"1/1\"><TRACK";
    // The names run from a0 to a199999. Being all different, they keep the document well formed,
    // so the sheer number is what gets it refused.
    for (int i = 0; i < 200000; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    manyAttributes << "/></EDIT>";

    struct Case
    {
        const char* what;
        juce::String text;
    };
    const Case cases[] = {
        { "a processing instruction inside the document", "<EDIT><?x?>b</EDIT>" },
        { "nested 50,000 deep", "<EDIT>" + repeated ("<TRACK>", 50000) + repeated ("</TRACK>", 50000) + "</EDIT>" },
        { "200,000 attributes on one element", manyAttributes.toString() },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        EXPECT_EQ (createEditFromXml (engine, c.text, error), nullptr) << c.what;
        // The prefix shows that the text was turned down while being read and did not fail at some
        // later stage of making the Edit.
        EXPECT_TRUE (error.startsWith ("Edit XML could not be read: ")) << c.what << ": " << error;
    }

    // The refused texts came from the same engine, so the Edit already open is checked three ways:
    // its state, its change count and its tracks.
    EXPECT_TRUE (edit->state.isEquivalentTo (stateBefore));
    EXPECT_EQ (edit->getChangeCount(), changesBefore);
    EXPECT_EQ (userTrackNames(), juce::StringArray ({ "kept" }));
}

TEST_F (ModelEditLoadTest, ASessionReadFromItsBytesIsTheSessionReadFromItsText)
{
    // A stored session, and one with what JUCE writes as references XML
    // forbids, both as they were saved.
    const auto stored = juce::File (KORIMBALE_FUZZ_REGRESSION_DIR).getChildFile ("session-xml/base-8-tracks.xml");
    ASSERT_TRUE (stored.existsAsFile());
    // The name mixes a tab, a control character and a character of several UTF-8 bytes. It goes
    // into the second text, the one saved from this Edit.
    addTrack ("tab\there" + juce::String::charToString (1) + juce::String::fromUTF8 (" \xe2\x82\xac"));
    for (const auto& text : { stored.loadFileAsString(), edit->toXmlString() })
    {
        juce::String textError, bytesError;
        auto fromText = createEditFromXml (engine, text, textError);
        // The view covers the string's own UTF-8 buffer without the closing zero, and text stays
        // alive for the whole pass.
        auto fromBytes = createEditFromUtf8 (engine, std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()), bytesError);
        ASSERT_NE (fromText, nullptr) << textError;
        ASSERT_NE (fromBytes, nullptr) << bytesError;
        EXPECT_TRUE (bytesError.isEmpty());
        const auto saved = fromBytes->toXmlString();
        EXPECT_EQ (saved, fromText->toXmlString());
        // Loaded notes are kept packed, each load's own: as elements, the same.
        auto bytesState = fromBytes->state.createCopy(), textState = fromText->state.createCopy();
        // Works on copies, so the loaded Edits keep their packed notes for the saving and loading
        // below.
        expandAllPackedEvents (bytesState);
        expandAllPackedEvents (textState);
        EXPECT_TRUE (bytesState.isEquivalentTo (textState));

        // Saved and read again, it saves the same.
        auto again = createEditFromUtf8 (engine, std::string_view (saved.toRawUTF8(), saved.getNumBytesAsUTF8()), bytesError);
        ASSERT_NE (again, nullptr) << bytesError;
        // Compared with the first saved text and not with the input: a stored file may be laid out
        // differently, but the program's own output has to come back unchanged.
        EXPECT_EQ (again->toXmlString(), saved);
    }
}

TEST_F (ModelEditLoadTest, TextsRefusedFromTheirBytesAreRefusedAsFromTheirText)
{
    const char* const texts[] = {
        "",
        " \t\r\n\v\f",
        "\xe3\x80\x80\xe2\x80\xa8 ",       // spaces beyond ASCII only
        "\xe3\x80\x80<EDIT",               // and then a cut document
        "<TRACK/>",                        // not an Edit
        "<EDIT><?x?>b</EDIT>",             // a processing instruction
        "<EDIT projectID=\"1/1\"><TRACK>", // cut off
    };
    for (const auto* bytes : texts)
    {
        juce::String textError, bytesError;
        EXPECT_FALSE (parseEditXml (juce::String::fromUTF8 (bytes), textError).isValid()) << bytes;
        EXPECT_FALSE (parseEditUtf8 (bytes, bytesError).isValid()) << bytes;
        // Both readers must give a reason; two empty messages would otherwise count as equal in
        // the next check.
        EXPECT_TRUE (textError.isNotEmpty()) << bytes;
        EXPECT_EQ (bytesError, textError) << bytes;
    }

    juce::String error;
    // The byte C0 cannot occur in valid UTF-8. A juce::String holds decoded text, so this case is
    // put to the byte reader alone and its message is spelled out.
    EXPECT_EQ (createEditFromUtf8 (engine, "<EDIT projectID=\"1/1\" a=\"\xc0\x80\"/>", error), nullptr);
    EXPECT_EQ (error, "Edit XML could not be read: the text is not UTF-8");
}

TEST_F (ModelEditLoadTest, ANameWithControlCharactersSurvivesSaveAndLoad)
{
    // JUCE writes such characters as references XML 1.0 does not allow.
    const auto name = "tab\there" + juce::String::charToString (1) + juce::String::charToString (0x1b) + "[0m";
    addTrack (name);
    const auto xml = edit->toXmlString();
    // Makes sure the saved text really contains such a reference. Without one the load below would
    // succeed and prove nothing.
    ASSERT_TRUE (xml.contains ("&#1;"));

    auto loaded = load (xml);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (getAudioTracks (*loaded)[0]->getName(), name);
    EXPECT_EQ (loaded->toXmlString(), xml);
}

TEST_F (ModelEditLoadTest, TimesNoSessionCanHoldAreClampedAndLogged)
{
    const juce::String xml = R"(<?xml version="1.0"?>
<EDIT projectID="7/1">
  <TRACK id="10" name="A">
    <AUDIOCLIP id="11" source="/a.wav" start="2" length="1e308" offset="-1e300" fadeIn="inf" loopLength="1e300"/>
    <AUDIOCLIP id="12" source="/b.wav" start="1" length="-3"/>
    <AUDIOCLIP id="13" source="/c.wav" start="1e308" length="5"/>
    <MIDICLIP id="14" start="0" length="4" loopLengthBeats="1e308">
      <SEQUENCE>
        <NOTE p="60" b="4" l="1e308" v="90" c="0"/>
        <NOTE p="61" b="-1e308" l="nan" v="90" c="0"/>
        <CONTROL b="1e308" type="7" val="3"/>
      </SEQUENCE>
    </MIDICLIP>
  </TRACK>
</EDIT>)";

    // Has to exist before the load, because the clamping is logged while the Edit is being read.
    CapturedLog log;
    auto loaded = load (xml);
    ASSERT_NE (loaded, nullptr);

    auto* track = getAudioTracks (*loaded)[0];
    // The index follows the order in the document: clips 11, 12, 13 and 14 are 0 to 3.
    auto position = [&] (int i) { return track->getClips().getObjectPointer (i)->getPosition(); };

    EXPECT_EQ (position (0).getStart().inSeconds(), 2.0);
    // The start of 2 s is kept and the length gives way, ending up at the maximum less 2 s.
    EXPECT_EQ (position (0).getEnd().inSeconds(), maximumEditSeconds) << "the clip ends where the longest timeline ends";
    EXPECT_EQ (position (0).getOffset().inSeconds(), 0.0) << "audio never starts before its file";
    auto* wave = dynamic_cast<WaveAudioClip*> (track->getClips().getObjectPointer (0));
    // An infinite value becomes 0, while a finite one that is merely too large, like the loop
    // length of 1e300, becomes the maximum.
    EXPECT_EQ (wave->getFadeIn().inSeconds(), 0.0);
    EXPECT_EQ (wave->getLoopRange().getLength().inSeconds(), maximumEditSeconds);

    EXPECT_EQ (position (1).getLength().inSeconds(), 0.0);
    EXPECT_EQ (position (2).getStart().inSeconds(), maximumEditSeconds);
    // The clip's own 5 s would be fine, but its start was clamped to the very end of the timeline,
    // which leaves no room for any length.
    EXPECT_EQ (position (2).getLength().inSeconds(), 0.0);

    auto* midi = dynamic_cast<MidiClip*> (track->getClips().getObjectPointer (3));
    ASSERT_NE (midi, nullptr);
    EXPECT_EQ (midi->getLoopLengthBeats().inBeats(), maximumEditBeats);
    auto& notes = midi->getSequence().getNotes();
    EXPECT_EQ (notes[0]->getStartBeat().inBeats(), 4.0);
    // As with clips, the start at beat 4 is kept and the length is cut so that the note ends on
    // the limit. A start too far below zero stops at the negative limit.
    EXPECT_EQ (notes[0]->getEndBeat().inBeats(), maximumEditBeats);
    EXPECT_EQ (notes[1]->getStartBeat().inBeats(), -maximumEditBeats);
    EXPECT_EQ (notes[1]->getLengthBeats().inBeats(), 0.0);
    EXPECT_EQ (midi->getSequence().getControllerEvents()[0]->getBeatPosition().inBeats(), maximumEditBeats);

    // The log names each value; a saved file holds the clamped ones.
    const auto text = log.all();
    for (const auto* expected : { "AUDIOCLIP 11 length 1e308", "AUDIOCLIP 11 offset", "AUDIOCLIP 11 fadeIn inf", "AUDIOCLIP 12 length -3",
                                  "AUDIOCLIP 13 start 1e308", "NOTE l 1e308", "NOTE b -1e308", "NOTE l nan", "CONTROL b 1e308", "MIDICLIP 14 loopLengthBeats" })
        EXPECT_TRUE (text.contains (expected)) << expected << " in\n"
                                               << text;
    // Four values of clip 11, one of 12, two of 13, one of 14, three in the notes and one in the
    // controller make 12. More lines would mean that a good value was reported too.
    EXPECT_EQ (log.lines.size(), 12) << text;

    const auto saved = loaded->toXmlString();
    // The clamped values replace the old texts in the saved file, so neither the huge numbers nor
    // the negative length is carried on.
    EXPECT_FALSE (saved.contains ("e308")) << saved;
    EXPECT_FALSE (saved.contains ("\"-3\""));
}

TEST_F (ModelEditLoadTest, AnExponentTooLongForJuceReadsAsTheNumberItMeans)
{
    // JUCE's number reading overflowed an int on such exponents (the fuzzer's
    // finding). They mean a number beyond any double, so a session holding
    // them loads as the same session with exponents of 400 does: in a clip's
    // attributes and in a kept-packed note list.
    const juce::String xml = R"(<?xml version="1.0"?>
<EDIT projectID="7/1">
  <TRACK id="10" name="Take 2eBIG">
    <AUDIOCLIP id="11" source="/a.wav" start="2" length="0.1999991eBIG" offset="5E-BIG" fadeIn="1.5e-BIG"/>
    <MIDICLIP id="14" start="0" length="4">
      <SEQUENCE>
        <NOTE p="60" b="4" l="1e+BIG" v="90" c="0"/>
        <NOTE p="61" b="1.5e-BIG" l="2" v="90" c="0"/>
      </SEQUENCE>
    </MIDICLIP>
  </TRACK>
</EDIT>)";
    // Without its zeros the exponent is 3089999999993, far beyond the 2147483647 an int can hold.
    // The placeholder is in the track's name too, so the name changes with it.
    const auto runaway = load (xml.replace ("BIG", "00003089999999993"));
    // An exponent of 400 is short enough to read and still outside a double's range of about
    // 1e308, so it overflows, or vanishes when negative, as the long one should.
    const auto plain = load (xml.replace ("BIG", "400"));
    ASSERT_NE (runaway, nullptr);
    ASSERT_NE (plain, nullptr);

    // Writes what both Edits hold as lists of text, so that one comparison covers positions, fades
    // and notes.
    auto clipsOf = [] (Edit& e) {
        juce::StringArray out;
        for (auto* clip : getAudioTracks (e)[0]->getClips())
        {
            const auto p = clip->getPosition();
            out.add (juce::String (p.getStart().inSeconds()) + " " + juce::String (p.getLength().inSeconds()) + " "
                     + juce::String (p.getOffset().inSeconds()));
            if (auto* wave = dynamic_cast<WaveAudioClip*> (clip))
                out.add ("fade in " + juce::String (wave->getFadeIn().inSeconds()));
            if (auto* midi = dynamic_cast<MidiClip*> (clip))
                for (auto* note : midi->getSequence().getNotes())
                    out.add ("note " + juce::String (note->getStartBeat().inBeats()) + " " + juce::String (note->getLengthBeats().inBeats()));
        }
        return out;
    };
    EXPECT_EQ (clipsOf (*runaway), clipsOf (*plain));
    // One position and one fade for the wave clip, one position and two notes for the MIDI clip.
    // The count rules out two lists that match because both are empty.
    EXPECT_EQ (clipsOf (*runaway).size(), 5);
    // A name is text: it keeps its digits, only their exponent is shorter.
    EXPECT_TRUE (getAudioTracks (*runaway)[0]->getName().startsWith ("Take 2e")) << getAudioTracks (*runaway)[0]->getName();
    EXPECT_FALSE (runaway->toXmlString().contains ("3089999999993"));
}

TEST_F (ModelEditLoadTest, TimesWithinTheLimitsKeepTheirTextAndLogNothing)
{
    auto t = addTrack();
    // Ends exactly on the limit, 10 s after the maximum less 10 s, so this also shows that the
    // limit itself is allowed.
    auto clip = t->insertMIDIClip ({ TimePosition::fromSeconds (maximumEditSeconds - 10.0), TimeDuration::fromSeconds (10.0) });
    ASSERT_NE (clip, nullptr);
    // A third has no exact decimal form, so a value that was rewritten on loading could show in
    // the saved text. The negative start is within the limits as well.
    clip->getSequence().addNote (60, BeatPosition::fromBeats (-4.0), BeatDuration::fromBeats (1.0 / 3.0), 100, 0, nullptr);
    const auto xml = edit->toXmlString();

    // Created after the Edit has been built and saved, so what it collects comes from the load.
    CapturedLog log;
    auto loaded = load (xml);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (loaded->toXmlString(), xml);
    EXPECT_TRUE (log.lines.isEmpty()) << log.all();
}

TEST_F (ModelEditLoadTest, CallsCannotStoreTimesNoSessionCanHoldEither)
{
    auto t = addTrack();
    auto clip = t->insertMIDIClip ({ TimePosition::fromSeconds (1.0), TimeDuration::fromSeconds (1.0e308) });
    ASSERT_NE (clip, nullptr);
    // The length passed in is cut just as the loader cuts it: the start of 1 s stays and the end
    // falls on the limit.
    EXPECT_EQ (clip->getPosition().getEnd().inSeconds(), maximumEditSeconds);

    // A move that keeps the length. The lower bound is the negative maximum and not 0, so clips
    // may start before the timeline's zero.
    clip->setStart (TimePosition::fromSeconds (-1.0e308), false, true);
    EXPECT_EQ (clip->getPosition().getStart().inSeconds(), -maximumEditSeconds);

    auto* note = clip->getSequence().addNote (60, BeatPosition::fromBeats (1.0e308), BeatDuration::fromBeats (1.0e308), 100, 0, nullptr);
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getStartBeat().inBeats(), maximumEditBeats);
    // The start is clamped first and uses up all the room, so nothing is left for the length.
    EXPECT_EQ (note->getLengthBeats().inBeats(), 0.0);

    note->setStartAndLength (BeatPosition::fromBeats (2.0), BeatDuration::fromBeats (std::numeric_limits<double>::infinity()), nullptr);
    EXPECT_EQ (note->getLengthBeats().inBeats(), 0.0) << "not a number: 0, as before";
    note->setStartAndLength (BeatPosition::fromBeats (2.0), BeatDuration::fromBeats (1.0e300), nullptr);
    // Unlike infinity, a finite 1e300 is cut to what fits: from beat 2 the length becomes the
    // maximum less 2 beats.
    EXPECT_EQ (note->getEndBeat().inBeats(), maximumEditBeats);
}

} // namespace
} // namespace daw::test
