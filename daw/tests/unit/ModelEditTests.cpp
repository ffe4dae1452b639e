// The Edit as a whole: XML round trips, ids, failed loads, saving, undo steps
// and change notification.

#include "ModelTestSupport.h"
#include "daw/model/PackedEvents.h"

#include <regex>
#include <vector>

namespace daw::test
{
namespace
{

// Checks that an Edit keeps its content and ids when it is written to XML or to a file and loaded
// again, and that bad input, undo and change messages have predictable results. The tests share
// the fixture's edit and engine: buildRichEdit fills the Edit, toXmlString or EditFileOperations
// writes it, and reload or loadEditFromFile makes a second Edit to compare with the first. Undo
// steps and change messages depend on the message loop, so those tests pump it at chosen points.
// The last two tests need no fixture and cover the Engine and the parsing of ids.
class ModelEditTest : public ModelTest
{
protected:
    // An Edit with a bit of everything, plus content the model doesn't know.
    void buildRichEdit()
    {
        // Drums must be added before Keys: the round trip test finds them again as audio tracks 0
        // and 1.
        auto t = addTrack ("Drums");
        t->setTags ({ "aux", "live" });
        t->setColour (juce::Colour (0xff3366cc));
        t->setHeight (80);
        // Written straight to the state, as a newer version's attribute would be, so that it can
        // only survive if saving and loading carry over properties they don't recognise. The null
        // undo manager keeps it out of the undo history.
        t->state.setProperty ("futureFlag", "keep me", nullptr);

        auto clip = t->insertWaveClip ("kick", juce::File ("/tmp/kick.wav"),
                                       { TimeRange (TimePosition::fromSeconds (1.5), TimeDuration::fromSeconds (2.25)),
                                         TimeDuration::fromSeconds (0.125) });
        ASSERT_NE (clip, nullptr);
        clip->setFadeIn (TimeDuration::fromSeconds (0.1));
        clip->setFadeOutType (AudioFadeCurve::sCurve);
        clip->state.setProperty ("vendorThing", 42, nullptr);

        auto midiTrack = addTrack ("Keys");
        auto mc = midiTrack->insertMIDIClip ({ TimePosition::fromSeconds (0.0), TimeDuration::fromSeconds (4.0) });
        ASSERT_NE (mc, nullptr);
        // The last two numbers are the velocity, 99, and the note's colour, 2. The round trip test
        // reads both back, along with the value 100 of the controller event.
        mc->getSequence().addNote (60, BeatPosition::fromBeats (0.5), BeatDuration::fromBeats (1.0), 99, 2, nullptr);
        mc->getSequence().addControllerEvent (BeatPosition::fromBeats (1.0), 7, 100, nullptr);

        // A plug-in element carrying content only its own layer understands.
        auto plugin = t->getPluginStates().getFirst();
        // A ValueTree is a handle to a shared node, so setting properties and adding children
        // through this local variable changes the plug-in state inside the Edit itself.
        plugin.setProperty ("windowX", 120, nullptr);
        juce::ValueTree opaque ("VST3STATE", { { "blob", "AAECAwQ=" } });
        opaque.appendChild (juce::ValueTree ("NESTED", { { "x", 1 } }), nullptr);
        plugin.appendChild (opaque, nullptr);

        edit->state.appendChild (juce::ValueTree ("FUTURESECTION", { { "answer", 42 } }), nullptr);
        edit->ensureMarkerTrack();
        edit->getMarkerManager().createMarker (1, TimePosition::fromSeconds (2.0), {});
        // A new Edit already has a tempo at index 0, so this one at beat 8 makes two, the number
        // expected after loading.
        edit->getTempoSequence().insertTempo (BeatPosition::fromBeats (8.0), 90.0, 0.0f);
    }

    std::unique_ptr<Edit> reload (const juce::String& xml)
    {
        // For XML that ought to load. A failure is recorded with the loader's message, but the
        // result is still returned: gtest's ASSERT macros can't be used in a function that returns
        // a value. Callers therefore check for null themselves before using the Edit.
        juce::String error;
        auto e = createEditFromXml (engine, xml, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return e;
    }

    /** The state without the notes' ids: bookkeeping of an open session, not saved. */
    static juce::ValueTree withoutNoteIds (const juce::ValueTree& v)
    {
        // createCopy is deep, so the caller's tree keeps its ids. The handles on the pending stack
        // all refer to nodes of this one copy, which is why removing a property through a handle
        // shows up in the tree returned. The order of the visits doesn't matter.
        auto copy = v.createCopy();
        std::vector<juce::ValueTree> pending { copy };
        while (! pending.empty())
        {
            auto node = pending.back();
            pending.pop_back();
            if (node.hasType (IDs::NOTE))
                node.removeProperty (IDs::uid, nullptr);
            for (auto child : node)
                pending.push_back (child);
        }
        return copy;
    }

    static juce::Array<juce::String> allIDs (const juce::ValueTree& v)
    {
        // Collects a node's own id before those of its children, in child order. Two trees
        // therefore give equal arrays only when the same ids stand in the same order, which the
        // save and load test relies on. Nodes without the property add nothing, but their children
        // are still searched.
        juce::Array<juce::String> ids;
        if (v.hasProperty (IDs::id))
            ids.add (v[IDs::id].toString());
        for (const auto& c : v)
            ids.addArray (allIDs (c));
        return ids;
    }
};

TEST_F (ModelEditTest, XmlRoundTripKeepsEverythingIncludingUnknownContent)
{
    buildRichEdit();
    const auto xml = edit->toXmlString();

    auto loaded = reload (xml);
    ASSERT_NE (loaded, nullptr);

    // The loaded state is the saved state, unknown elements and attributes
    // included (the loaded notes made elements: they are kept packed).
    auto loadedState = loaded->state.createCopy();
    // Only the copy is expanded. The loaded Edit stays as loading left it, so the text comparison
    // below tests writing from that form and not from one this test has prepared.
    expandAllPackedEvents (loadedState);
    EXPECT_TRUE (loadedState.isEquivalentTo (withoutNoteIds (edit->state)));
    // Stricter than comparing the trees: saving a loaded Edit must give the same text, character
    // for character, so the order of attributes and elements has to hold as well.
    EXPECT_EQ (loaded->toXmlString(), xml);

    auto* drums = getAudioTracks (*loaded)[0];
    EXPECT_EQ (drums->state["futureFlag"].toString(), "keep me");
    EXPECT_EQ (drums->getTags(), juce::StringArray ({ "aux", "live" }));
    EXPECT_EQ (drums->getColour(), juce::Colour (0xff3366cc));
    EXPECT_EQ (drums->getHeight(), 80);

    auto plugin = drums->getPluginStates().getFirst();
    EXPECT_EQ (plugin["type"].toString(), "volume");
    EXPECT_TRUE (plugin.getChildWithName ("VST3STATE").getChildWithName ("NESTED").isValid());
    EXPECT_TRUE (loaded->state.getChildWithName ("FUTURESECTION").isValid());

    auto* wave = dynamic_cast<WaveAudioClip*> (drums->getClips().getObjectPointer (0));
    ASSERT_NE (wave, nullptr);
    EXPECT_DOUBLE_EQ (wave->getPosition().getStart().inSeconds(), 1.5);
    EXPECT_DOUBLE_EQ (wave->getPosition().getLength().inSeconds(), 2.25);
    EXPECT_DOUBLE_EQ (wave->getPosition().getOffset().inSeconds(), 0.125);
    EXPECT_DOUBLE_EQ (wave->getFadeIn().inSeconds(), 0.1);
    EXPECT_EQ (wave->getFadeOutType(), AudioFadeCurve::sCurve);

    auto* midi = dynamic_cast<MidiClip*> (getAudioTracks (*loaded)[1]->getClips().getObjectPointer (0));
    ASSERT_NE (midi, nullptr);
    ASSERT_EQ (midi->getSequence().getNumNotes(), 1);
    auto* note = midi->getSequence().getNotes().getObjectPointer (0);
    EXPECT_EQ (note->getNoteNumber(), 60);
    EXPECT_EQ (note->getVelocity(), 99);
    EXPECT_DOUBLE_EQ (note->getStartBeat().inBeats(), 0.5);
    EXPECT_EQ (note->getColour(), 2);
    ASSERT_EQ (midi->getSequence().getControllerEvents().size(), 1);
    EXPECT_EQ (midi->getSequence().getControllerEvents().getObjectPointer (0)->getControllerValue(), 100);

    EXPECT_EQ (loaded->getMarkerManager().getMarkers().size(), 1);
    EXPECT_EQ (loaded->getTempoSequence().getNumTempos(), 2);
    EXPECT_EQ (loaded->getProjectItemID(), edit->getProjectItemID());
}

TEST_F (ModelEditTest, AudioClipSourceIsWrittenSoTextToolsCanRewriteIt)
{
    auto t = addTrack();
    t->insertWaveClip ("a", juce::File ("/music/a b.wav"), { TimeRange (TimePosition(), TimeDuration::fromSeconds (1.0)), {} });

    // The text is kept in a named string because the smatch holds iterators into it, which would
    // dangle if the string were a temporary.
    const auto xml = edit->toXmlString().toStdString();
    std::smatch m;
    // The three groups are everything up to the opening quote, the path, and the closing quote, so
    // a tool can replace group 2 and put the other two back unchanged. This needs the source
    // attribute to stand inside the AUDIOCLIP tag in double quotes, with no > before it. The space
    // in the path must come through as it is.
    ASSERT_TRUE (std::regex_search (xml, m, std::regex (R"((<AUDIOCLIP\b[^>]*?\bsource=")([^"]*?)("))")));
    EXPECT_EQ (m[2].str(), "/music/a b.wav");
}

TEST_F (ModelEditTest, EmptyEditHasProjectIdTempoAndSystemTracks)
{
    EXPECT_TRUE (ProjectItemID::fromProperty (edit->state, IDs::projectID).isValid());
    EXPECT_NE (edit->getMasterTrack(), nullptr);
    EXPECT_NE (edit->getTempoTrack(), nullptr);
    // Unlike the master and tempo tracks, the marker track isn't there from the start.
    // buildRichEdit calls ensureMarkerTrack before it creates a marker.
    EXPECT_EQ (edit->getMarkerTrack(), nullptr);
    EXPECT_EQ (getAudioTracks (*edit).size(), 0);
    EXPECT_DOUBLE_EQ (edit->getTempoSequence().getTempo (0)->getBpm(), 120.0);
    EXPECT_EQ (edit->getTempoSequence().getTimeSig (0)->getNumerator(), 4);
    EXPECT_EQ (edit->getMasterVolumePluginState()["type"].toString(), "volume");
    EXPECT_TRUE (EditItemID::fromID (edit->getMasterVolumePluginState()).isValid());
}

TEST_F (ModelEditTest, IdsSurviveSaveAndLoadAndNewIdsNeverClash)
{
    buildRichEdit();
    const auto before = allIDs (edit->state);
    // Guards the comparison below: with few or no ids collected, equal arrays would prove little.
    ASSERT_GT (before.size(), 8);

    juce::TemporaryFile file (".dravoedit");
    ASSERT_TRUE (EditFileOperations (*edit).writeToFile (file.getFile()));

    auto loaded = loadEditFromFile (engine, file.getFile());
    ASSERT_NE (loaded, nullptr);
    // Compares order as well as values, so an id that moved to another element fails here even if
    // the set of ids is unchanged.
    EXPECT_EQ (allIDs (loaded->state), before);
    EXPECT_EQ (loaded->editFileRetriever(), file.getFile());

    for (auto* c : getAllClips (*edit))
        EXPECT_NE (findClipForID (*loaded, c->itemID), nullptr) << c->itemID.toString();
    for (auto* t : getAllTracks (*edit))
        EXPECT_NE (findTrackForID (*loaded, t->itemID), nullptr);

    // Ids handed out after loading are new.
    auto t = loaded->insertNewAudioTrack (TrackInsertPoint::getEndOfTracks (*loaded), nullptr, true);
    ASSERT_NE (t, nullptr);
    // Searches the new track's whole subtree, so ids given to anything created inside it, not just
    // the track's own, must differ from the saved ones.
    for (const auto& id : allIDs (t->state))
        EXPECT_FALSE (before.contains (id)) << id;
}

TEST_F (ModelEditTest, LoadGivesMissingAndRepeatedIdsFreshOnesAndKeepsTheFirst)
{
    // Track B repeats A's id 5000, B's clip has no id, and nextID is 3, far below the ids in use.
    // A keeps 5000 because it comes first. B must get an id above 5001, the highest in the file,
    // its clip must get a valid one, and the next id handed out must be higher than the clip's.
    const juce::String xml = R"(<?xml version="1.0"?>
<EDIT projectID="5/1" nextID="3">
  <TRACK id="5000" name="A"><AUDIOCLIP id="5001" source="/x.wav" start="0" length="1"/></TRACK>
  <TRACK id="5000" name="B"><AUDIOCLIP source="/y.wav" start="0" length="1"/></TRACK>
</EDIT>)";

    auto loaded = reload (xml);
    ASSERT_NE (loaded, nullptr);
    auto tracks = getAudioTracks (*loaded);
    ASSERT_EQ (tracks.size(), 2);
    EXPECT_EQ (tracks[0]->itemID.toString(), "5000");
    EXPECT_NE (tracks[1]->itemID, tracks[0]->itemID);
    EXPECT_TRUE (tracks[1]->getClips().getObjectPointer (0)->itemID.isValid());
    EXPECT_GT (tracks[1]->itemID.getRawID(), 5001u);

    // The id counter in the file was too low; it was raised above every id.
    EXPECT_GT (loaded->createNewItemID().getRawID(), tracks[1]->getClips().getObjectPointer (0)->itemID.getRawID());
}

TEST_F (ModelEditTest, BadXmlFailsClearlyAndLeavesTheCurrentEditAsItWas)
{
    buildRichEdit();
    const auto goodXml = edit->toXmlString();
    // A deep copy, since a plain ValueTree assignment would share the node and compare equal to
    // itself whatever happened. The change count is kept too, because it would reveal a change
    // that was made and then reversed.
    const auto stateBefore = edit->state.createCopy();
    const auto changesBefore = edit->getChangeCount();

    struct Case
    {
        const char* what;
        juce::String text;
    };
    // The truncated cases cut real saved text. The one that lacks only the end tag still holds all
    // the content, yet must be refused and not loaded as if complete. The two document type cases
    // are refused outright: even the first, where b would expand to just four times ten letters,
    // gives no Edit.
    const Case cases[] = {
        { "empty", "" },
        { "not xml", "this is not a session" },
        { "truncated in the middle", goodXml.substring (0, goodXml.length() / 2) },
        { "truncated before the end tag", goodXml.upToLastOccurrenceOf ("</EDIT>", false, false) },
        { "unclosed attribute", "<EDIT projectID=\"1/1><TRACK/></EDIT>" },
        { "cut off inside the root's opening tag", "<EDIT" },
        { "cut off inside an attribute", "<EDIT projectID=\"1/1\" nextID=\"3" },
        { "wrong root", "<SESSION><TRACK id=\"1\"/></SESSION>" },
        { "entity definitions", "<?xml version=\"1.0\"?><!DOCTYPE EDIT [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                "<EDIT><TRACK name=\"&b;\"/></EDIT>" },
        { "external document type", "<?xml version=\"1.0\"?><!DOCTYPE EDIT SYSTEM \"/etc/passwd\"><EDIT/>" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        auto e = createEditFromXml (engine, c.text, error);
        // A failed load has to do both: return null and fill in the error. The case's name is
        // streamed so that a failure inside the loop can be told apart.
        EXPECT_EQ (e, nullptr) << c.what;
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }

    EXPECT_TRUE (edit->state.isEquivalentTo (stateBefore));
    EXPECT_EQ (edit->getChangeCount(), changesBefore);
    // And it still works.
    EXPECT_NE (addTrack ("after"), nullptr);

    juce::String error;
    EXPECT_EQ (loadEditFromFile (engine, juce::File ("/nonexistent/dir/x.dravoedit"), error), nullptr);
    EXPECT_TRUE (error.contains ("not found"));
}

TEST_F (ModelEditTest, SaveReplacesTheWholeFileAndNeedsAFile)
{
    EXPECT_FALSE (EditFileOperations (*edit).save (false, true, false)); // no file yet

    juce::TemporaryFile tmp (".tracktionedit");
    const auto file = tmp.getFile();
    // The old text is 12 characters repeated 10000 times, 120000 in all. Writing a shorter session
    // over the start of it without replacing the file would leave old text at the end, which the
    // check below would find.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old content ", 10000)));

    // The Edit asks this callback for its file, and without one the save above returned false. The
    // lambda holds its own copy of the File, while tmp deletes the file on disk when the test
    // ends.
    edit->editFileRetriever = [file] { return file; };
    addTrack ("saved");
    EXPECT_TRUE (EditFileOperations (*edit).save (false, true, false));
    EXPECT_FALSE (edit->hasChangedSinceSaved());

    const auto text = file.loadFileAsString();
    EXPECT_FALSE (text.contains ("old content"));
    EXPECT_TRUE (text.startsWith ("<?xml"));

    // No temporary files are left beside it.
    auto siblings = file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                              file.getFileNameWithoutExtension() + "*");
    EXPECT_EQ (siblings.size(), 1);

    auto loaded = loadEditFromFile (engine, file);
    ASSERT_NE (loaded, nullptr);
    EXPECT_EQ (names (getAllTracks (*loaded)), juce::StringArray ({ "saved" }));
}

TEST_F (ModelEditTest, ChangesInOneMessageLoopTurnAreOneUndoStep)
{
    // Closes whatever step the fixture's setup may have opened, so that adding A starts a step of
    // its own.
    pumpMessages();
    auto a = addTrack ("A");
    a->setMute (true);
    pumpMessages(); // the turn ends: a new undo step begins
    auto b = addTrack ("B");
    b->setSolo (true);

    auto& um = edit->getUndoManager();
    // Takes back both the solo and the adding of B, since no message loop turn came between them.
    // A keeps its mute, which belongs to the earlier step, and the second undo removes A and its
    // mute together.
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (userTrackNames(), juce::StringArray ({ "A" }));
    EXPECT_TRUE (a->isMuted());

    ASSERT_TRUE (um.undo());
    EXPECT_TRUE (userTrackNames().isEmpty());
    EXPECT_FALSE (um.canUndo());
}

TEST_F (ModelEditTest, KeepsThirtyUndoSteps)
{
    auto t = addTrack();
    for (int i = 1; i <= 35; ++i)
    {
        // Each height gets its own step; without this the 35 changes would merge into one and a
        // single undo would take them all back.
        newStep (*edit);
        t->setHeight (i);
    }

    int undone = 0;
    while (edit->getUndoManager().undo())
        ++undone;

    EXPECT_EQ (undone, 30);
    // The heights ran from 1 to 35. Thirty undos go back from 35 to 5, and the steps before that
    // have been dropped.
    EXPECT_EQ (t->getHeight(), 5);
}

TEST_F (ModelEditTest, ChangeListenersGetOneCoalescedMessage)
{
    struct Counter : juce::ChangeListener
    {
        int calls = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
    } counter;

    // Delivers any message still pending from setup before the listener is added, so that the
    // count starts from nothing.
    pumpMessages();
    edit->addChangeListener (&counter);
    const auto before = edit->getChangeCount();

    auto t = addTrack();
    t->setName ("x");
    t->setHeight (10);
    // Adding, naming and resizing must each raise the count, so it grows by at least three, while
    // the listener gets a single message for all of them.
    EXPECT_GT (edit->getChangeCount(), before + 2);
    EXPECT_EQ (counter.calls, 0); // delivered on the message loop

    pumpMessages();
    EXPECT_EQ (counter.calls, 1);

    // Handing out an id alone is no change.
    const auto count = edit->getChangeCount();
    edit->createNewItemID();
    EXPECT_EQ (edit->getChangeCount(), count);

    // The counter is a local variable and the Edit outlives it, so it has to be removed before it
    // goes out of scope or the Edit would keep a dangling pointer.
    edit->removeChangeListener (&counter);
}

TEST_F (ModelEditTest, TimesSurviveSaveAndLoadToTheLastBit)
{
    auto t = addTrack();
    // None of these has a short decimal form: 0.1 + 0.2, for one, is 0.30000000000000004. Written
    // with too few digits, they would come back as slightly different doubles.
    const double start = 1.0 / 3.0, length = std::sqrt (2.0), offset = 0.1 + 0.2;
    auto clip = t->insertWaveClip ("p", juce::File ("/p.wav"),
                                   { TimeRange (TimePosition::fromSeconds (start), TimeDuration::fromSeconds (length)),
                                     TimeDuration::fromSeconds (offset) });
    edit->getTempoSequence().getTempo (0)->setBpm (123.456789012345);

    for (int round = 0; round < 3; ++round)
    {
        auto loaded = reload (edit->toXmlString());
        ASSERT_NE (loaded, nullptr);
        auto* c = findClipForID (*loaded, clip->itemID);
        ASSERT_NE (c, nullptr);
        // EXPECT_EQ is deliberate here: EXPECT_DOUBLE_EQ accepts values up to four units in the
        // last place apart and would hide a rounding error.
        EXPECT_EQ (c->getPosition().getStart().inSeconds(), clip->getPosition().getStart().inSeconds());
        EXPECT_EQ (c->getPosition().getLength().inSeconds(), clip->getPosition().getLength().inSeconds());
        EXPECT_EQ (c->getPosition().getOffset().inSeconds(), offset);
        EXPECT_EQ (loaded->getTempoSequence().getTempo (0)->getBpm(), 123.456789012345);
        // The next round saves what this one loaded, so an error too small to matter once could
        // build up. The clip is looked up again by id because the old one belongs to the Edit just
        // replaced.
        edit = std::move (loaded);
        clip = dynamic_cast<WaveAudioClip*> (findClipForID (*edit, clip->itemID));
    }
}

TEST_F (ModelEditTest, HostileValuesInAFileGiveAUsableEdit)
{
    // Values no writer of ours produces: they must not poison the timing maths.
    const juce::String xml = "<?xml version=\"1.0\"?>\r\n"
                             "<EDIT projectID=\"7/1\">\r\n"
                             "  <TEMPOSEQUENCE><TEMPO startBeat=\"nan\" bpm=\"0\"/><TEMPO startBeat=\"4\" bpm=\"-30\"/>"
                             "<TIMESIG startBeat=\"0\" numerator=\"0\" denominator=\"-4\"/></TEMPOSEQUENCE>\r\n"
                             "  <TRACK id=\"abc\" tags=\"||\" height=\"x\">"
                             "<AUDIOCLIP start=\"nan\" length=\"-5\" offset=\"inf\" fadeInType=\"99\"/>"
                             "<MIDICLIP start=\"1\" length=\"1\"><SEQUENCE><NOTE p=\"500\" b=\"nan\" l=\"-1\" v=\"900\"/></SEQUENCE></MIDICLIP>"
                             "</TRACK>\r\n"
                             "</EDIT>\r\n";

    auto loaded = reload (xml);
    ASSERT_NE (loaded, nullptr);
    auto& ts = loaded->getTempoSequence();
    // The times run from before zero to far along the session. Each goes to beats, back to time,
    // and to bars and beats, where a nan or a division by zero left over from the file would show
    // up.
    for (double s : { -3.0, 0.0, 1.0, 5.0, 100.0 })
    {
        const auto b = ts.toBeats (TimePosition::fromSeconds (s)).inBeats();
        EXPECT_TRUE (std::isfinite (b)) << s;
        EXPECT_TRUE (std::isfinite (ts.toTime (BeatPosition::fromBeats (b)).inSeconds())) << s;
        const auto bb = ts.toBarsAndBeats (TimePosition::fromSeconds (s));
        EXPECT_TRUE (std::isfinite (bb.beats)) << s;
    }
    // The tempo of 0 is raised to 20, and the time signature of 0 over -4 becomes 1 over 1, so
    // nothing later divides by zero.
    EXPECT_DOUBLE_EQ (ts.getTempo (0)->getBpm(), 20.0);
    EXPECT_EQ (ts.getTimeSig (0)->getNumerator(), 1);
    EXPECT_EQ (ts.getTimeSig (0)->getDenominator(), 1);

    auto tracks = getAudioTracks (*loaded);
    ASSERT_EQ (tracks.size(), 1);
    EXPECT_TRUE (tracks[0]->itemID.isValid()); // "abc" was no id: a new one was given
    // The attribute holds only separators, which must give no tags instead of several empty ones.
    // The height "x" is no number and reads as 0.
    EXPECT_TRUE (tracks[0]->getTags().isEmpty());
    EXPECT_EQ (tracks[0]->getHeight(), 0);

    auto* wave = dynamic_cast<WaveAudioClip*> (tracks[0]->getClips().getObjectPointer (0));
    ASSERT_NE (wave, nullptr);
    // A start of nan, a length of -5 and an offset of inf all become 0, and the unknown fade type
    // 99 falls back to linear.
    EXPECT_EQ (wave->getPosition().getStart().inSeconds(), 0.0);
    EXPECT_EQ (wave->getPosition().getLength().inSeconds(), 0.0);
    EXPECT_EQ (wave->getPosition().getOffset().inSeconds(), 0.0);
    EXPECT_EQ (wave->getFadeInType(), AudioFadeCurve::linear);

    auto* midi = dynamic_cast<MidiClip*> (tracks[0]->getClips().getObjectPointer (1));
    ASSERT_NE (midi, nullptr);
    auto* note = midi->getSequence().getNotes().getObjectPointer (0);
    // Pitch 500 and velocity 900 are limited to 127, the highest MIDI value. The nan start and the
    // length of -1 both become 0.
    EXPECT_EQ (note->getNoteNumber(), 127);
    EXPECT_EQ (note->getVelocity(), 127);
    EXPECT_EQ (note->getStartBeat().inBeats(), 0.0);
    EXPECT_EQ (note->getLengthBeats().inBeats(), 0.0);
}

TEST (ModelEngine, BehavioursServicesAndDefaults)
{
    struct Behaviour : EngineBehaviour
    {
        bool shouldOpenAudioInputByDefault() override { return false; }
    };

    Engine plain ("plain");
    EXPECT_EQ (plain.getApplicationName(), "plain");
    EXPECT_TRUE (plain.getEngineBehaviour().shouldOpenAudioInputByDefault());
    EXPECT_EQ (plain.getEngineBehaviour().getEditLimits().maxNumTracks, 400);
    EXPECT_EQ (plain.getEngineBehaviour().getEditLimits().maxClipsInTrack, 1500);
    EXPECT_NE (plain.getAudioFileFormatManager().findFormatForFileExtension ("wav"), nullptr);

    Engine custom ("custom", nullptr, std::make_unique<Behaviour>());
    EXPECT_FALSE (custom.getEngineBehaviour().shouldOpenAudioInputByDefault());

    // Services are made on first use unless handed over.
    EXPECT_FALSE (custom.hasDeviceManager());
    auto& dm = custom.getDeviceManager();
    EXPECT_TRUE (custom.hasDeviceManager());
    EXPECT_EQ (&custom.getDeviceManager(), &dm);
}

TEST (ModelEditItemID, ParsesLikeLargeIntValue)
{
    struct Case
    {
        const char* text;
        uint64_t raw;
    };
    // Leading spaces are skipped and reading stops at the first character that isn't a digit, so
    // "12abc" gives 12. Text without a number gives 0, which counts as no id. The sign is
    // accepted, and -1 wraps round to the largest 64 bit value.
    const Case cases[] = {
        { "1234", 1234u },
        { "  77", 77u },
        { "12abc", 12u },
        { "abc", 0u },
        { "", 0u },
        { "-1", ~(uint64_t) 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (EditItemID::fromString (c.text).getRawID(), c.raw) << c.text;

    // This number doesn't fit in 32 bits, so it shows that ids keep their full width when turned
    // into text.
    EXPECT_EQ (EditItemID::fromRawID (9876543210u).toString(), "9876543210");
    EXPECT_FALSE (EditItemID::fromString ("0").isValid());

    EXPECT_EQ (ProjectItemID::fromString ("12/3"), ProjectItemID (12, 3));
    EXPECT_FALSE (ProjectItemID::fromString ("12").isValid());
    EXPECT_FALSE (ProjectItemID::fromString ("a/b").isValid());
}

} // namespace
} // namespace daw::test
