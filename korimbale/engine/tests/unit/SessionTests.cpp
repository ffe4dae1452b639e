// Sessions: XML and file round trips, atomic saves, names from outside, the
// folder listings, the life of the Edit through new and destroyed sessions,
// and the tracks' links to buses kept by a session.
#include "EngineTestSupport.h"

#include "daw/model/MidiList.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <optional>

using namespace zorvi::test;

namespace
{
// The test environment is a private data folder: sessions, exports and caches resolve below tmp,
// so no test touches the user's own files. The order of the members matters, since data is
// initialised from tmp and so must be declared after it.
struct SessionFixture : ::testing::Test
{
    TempFolder tmp;
    juce::File data = tmp.dir.getChildFile ("data");
    juce::String oldXdg;
    std::unique_ptr<ZorviEngine> engine;

    void SetUp() override
    {
        // Read with an empty default, so an unset variable and one set to empty look the same
        // here. TearDown unsets it in both cases.
        oldXdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
        ::setenv ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8(), 1);
        // The variable is changed before the engine is made, so every folder the engine looks up,
        // from its construction on, lies under data.
        engine = makeNullEngine (tmp.dir);
    }
    void TearDown() override
    {
        // The engine goes first, while the variable still points into the temporary folder.
        // Restored earlier, the variable could send shutdown work to the real data folder.
        engine.reset();
        if (oldXdg.isEmpty())
            ::unsetenv ("XDG_DATA_HOME");
        else
            ::setenv ("XDG_DATA_HOME", oldXdg.toRawUTF8(), 1);
    }

    // These are only paths. Neither folder is created here, so a test that puts files in them
    // directly has to create them first, and one that doesn't starts with both missing.
    juce::File sessions() const { return data.getChildFile ("Korimbale/Sessions"); }
    juce::File exports() const { return data.getChildFile ("Korimbale/Exports"); }

    // Two tracks, a MIDI clip with three notes, a marker and a tempo change.
    void buildFixture()
    {
        // The edit is dereferenced unchecked, so the engine must hold a session when this is
        // called. The engine from SetUp already has one, which is why several tests call this
        // without newSession.
        auto& edit = *engine->getEdit();
        auto t = edit.insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit), nullptr);
        t->setName ("Keys");
        t->setTags ({ "midi" });
        auto clip = t->insertMIDIClip ("Chords", daw::TimeRange (daw::TimePosition::fromSeconds (2.0), daw::TimePosition::fromSeconds (6.0)));
        auto& seq = clip->getSequence();
        seq.addNote (60, daw::BeatPosition::fromBeats (0.0), daw::BeatDuration::fromBeats (1.0), 100, 0, nullptr);
        seq.addNote (64, daw::BeatPosition::fromBeats (1.5), daw::BeatDuration::fromBeats (0.5), 90, 0, nullptr);
        seq.addNote (67, daw::BeatPosition::fromBeats (3.0), daw::BeatDuration::fromBeats (1.0), 80, 0, nullptr);
        edit.getMarkerManager().createMarker (1, daw::TimePosition::fromSeconds (4.0), daw::TimeDuration::fromSeconds (0.0));
        // This adds to the tempo the edit starts with, so a built session has two tempos. At the
        // starting 120 bpm beat 8 falls at 4 s, the same place as the marker.
        edit.getTempoSequence().insertTempo (daw::BeatPosition::fromBeats (8.0), 96.0, 0.0f);
    }
};

// What the round trip must keep, copied out as plain values. It holds no pointers into the edit,
// so a snapshot stays valid after that edit has been replaced and can be compared with one of the
// next.
struct Snapshot
{
    std::vector<std::string> tracks;
    std::vector<std::string> notes;
    std::vector<double> markers;
    std::vector<double> bpms;

    // Compares the vectors element by element, so order counts, and the marker times and tempos
    // must match exactly, with no tolerance.
    bool operator== (const Snapshot&) const = default;
};

Snapshot snapshotOf (daw::Edit& edit)
{
    Snapshot s;
    for (auto* t : daw::getAudioTracks (edit))
    {
        // The item id is part of the text, so a load that renumbered the tracks would fail the
        // comparison even with names and tags intact. A track from buildFixture reads as its id
        // followed by "|Keys|midi".
        s.tracks.push_back (t->itemID.toString().toStdString() + "|" + t->getName().toStdString() + "|" + t->getTags().joinIntoString (",").toStdString());
        for (auto* c : t->getClips())
            if (auto* m = dynamic_cast<daw::MidiClip*> (c))
                for (auto* n : m->getSequence().getNotes())
                    s.notes.push_back (c->itemID.toString().toStdString() + ":" + std::to_string (n->getNoteNumber()) + "@"
                                       + std::to_string (n->getStartBeat().inBeats()) + "+" + std::to_string (n->getLengthBeats().inBeats())
                                       + "v" + std::to_string (n->getVelocity()));
    }
    for (auto* m : edit.getMarkerManager().getMarkers())
        s.markers.push_back (m->getPosition().getStart().inSeconds());
    for (auto& t : edit.getTempoSequence().getTempos())
        s.bpms.push_back (t->getBpm());
    return s;
}
} // namespace

TEST_F (SessionFixture, SessionRoundTripsThroughSaveAndLoad)
{
    ASSERT_TRUE (engine->newSession());
    buildFixture();
    const auto before = snapshotOf (*engine->getEdit());
    // Without these two counts, two empty snapshots could compare equal and the round trip would
    // prove nothing.
    ASSERT_EQ (before.notes.size(), 3u);
    ASSERT_EQ (before.bpms.size(), 2u);

    // The name is given without an extension and the file gets one. The return value is the
    // session's text, and an empty string means the save failed.
    const auto saved = engine->saveSessionToFile ("Song");
    ASSERT_FALSE (saved.empty()) << "the written session is read back";
    const auto file = sessions().getChildFile ("Song.tracktionedit");
    ASSERT_TRUE (file.existsAsFile());

    // The session is emptied in between, so whatever the next snapshot finds can only have come
    // from the file.
    ASSERT_TRUE (engine->newSession());
    EXPECT_TRUE (daw::getAudioTracks (*engine->getEdit()).isEmpty());

    // loadEdit takes the XML text itself, not a path. The String that loadFileAsString returns
    // lives until the end of the whole expression, so the raw pointer is valid during the call.
    ASSERT_TRUE (engine->loadEdit (file.loadFileAsString().toRawUTF8()));
    EXPECT_EQ (snapshotOf (*engine->getEdit()), before);

    // The XML text the engine hands out loads back to the same session too.
    const auto xml = engine->getSession();
    ASSERT_TRUE (engine->loadEdit (xml.c_str()));
    EXPECT_EQ (snapshotOf (*engine->getEdit()), before);
}

TEST_F (SessionFixture, AReplacedSessionTakesItsPlugInsWithIt)
{
    // Whichever way a session is replaced, its plug-ins go then, not when
    // the next session first asks for its own (in the middle of its load).
    const auto empty = engine->getSession();
    // The second round builds on the session the first round loaded, which has no tracks because
    // its text was taken before buildFixture ran.
    for (int way = 0; way < 2; ++way)
    {
        SCOPED_TRACE (way == 0 ? "loadEdit" : "newSession");
        buildFixture();
        auto* track = daw::getAudioTracks (*engine->getEdit()).getLast();
        ASSERT_NE (track, nullptr);
        // The reference has to be weak: a counted pointer held here would itself keep the plug-in
        // alive, and the check below could never see it go.
        juce::WeakReference<daw::Plugin> volume (static_cast<daw::Plugin*> (daw::getVolumePlugin (*track)));
        ASSERT_NE (volume.get(), nullptr);

        // Nothing runs between the replacement and the check, so the plug-in must be gone by the
        // time the call returns, not at some later clean-up.
        ASSERT_TRUE (way == 0 ? engine->loadEdit (empty.c_str()) : engine->newSession());
        EXPECT_EQ (volume.get(), nullptr);
    }
}

TEST_F (SessionFixture, TracksOpenedWithoutTheirVolumeOrMeterGetThemAndTheirLevelsWork)
{
    // Sessions written by hand or by other programs: every audio track plays
    // through a volume stage at unity and a meter, as a new track does,
    // without the session counting as changed.
    struct Case
    {
        const char* plugins;
        // The plug-in types expected after loading, in the order the sound passes through them.
        std::vector<std::string> chain;
    };
    // Missing stages are filled in around what is there. With a reverb and a meter, the volume
    // goes between them, not at the end, so the meter still shows the level after the fader.
    // Stages already present are kept and not doubled.
    const std::vector<Case> cases {
        { "", { "volume", "level" } },
        { "<PLUGIN type=\"level\" id=\"2001\"/>", { "volume", "level" } },
        { "<PLUGIN type=\"reverb\" id=\"2001\"/>", { "reverb", "volume", "level" } },
        { "<PLUGIN type=\"reverb\" id=\"2001\"/><PLUGIN type=\"level\" id=\"2002\"/>", { "reverb", "volume", "level" } },
        { "<PLUGIN type=\"volume\" id=\"2001\" volume=\"0.5\"/>", { "volume", "level" } },
        { "<PLUGIN type=\"volume\" id=\"2001\" volume=\"0.5\"/><PLUGIN type=\"level\" id=\"2002\"/>", { "volume", "level" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.plugins);
        // One track at the top and one inside a folder.
        const auto xml = juce::String ("<EDIT projectID=\"1/1\"><TRACK id=\"1001\" name=\"A\">") + c.plugins
                         + "<MIDICLIP id=\"1010\" name=\"c\" start=\"0\" length=\"1\"/></TRACK><FOLDERTRACK id=\"1002\"><TRACK id=\"1003\" name=\"B\"/></FOLDERTRACK></EDIT>";
        ASSERT_TRUE (engine->loadEdit (xml.toRawUTF8()));
        auto& edit = *engine->getEdit();
        const auto tracks = daw::getAudioTracks (edit);
        // The listing goes into folders, so track A comes first and track B, from inside the
        // folder, second.
        ASSERT_EQ (tracks.size(), 2);
        std::vector<std::string> chain;
        for (auto* p : daw::getPluginList (*tracks[0]).getPlugins())
            chain.push_back (p->getPluginType().toStdString());
        EXPECT_EQ (chain, c.chain);
        EXPECT_EQ (tracks[0]->getClips().size(), 1) << "the clip stays";
        // Track B is written without plug-ins in every case, so both of its stages must have been
        // added by the load.
        ASSERT_NE (daw::getLevelMeterPlugin (*tracks[1]), nullptr) << "a track inside a folder too";
        ASSERT_NE (daw::getVolumePlugin (*tracks[1]), nullptr);
        // The added stages must neither mark the session as changed nor leave an undo step.
        // Otherwise a session just opened would ask to be saved, and an undo could take the stages
        // away again.
        EXPECT_FALSE (engine->hasSessionChanged());
        EXPECT_FALSE (edit.getUndoManager().canUndo());

        const bool hadVolume = juce::String (c.plugins).contains ("volume");
        // Levels are fader positions, not gains. A volume of 0.5 written in the session is kept,
        // and an added stage starts at the unity position.
        EXPECT_FLOAT_EQ (engine->getVolume ("1001"), hadVolume ? 0.5f : daw::unityFaderPosition);
        EXPECT_FLOAT_EQ (engine->getVolume ("1003"), daw::unityFaderPosition);
        EXPECT_FLOAT_EQ (engine->getPan ("1003"), 0.0f);
        engine->setVolume ("1003", 0.25f);
        engine->setPan ("1003", -0.5f);
        EXPECT_FLOAT_EQ (engine->getVolume ("1003"), 0.25f);
        EXPECT_FLOAT_EQ (engine->getPan ("1003"), -0.5f);
        // The stages are the session's from now on: saved and opened again, they stay one each.
        ASSERT_TRUE (engine->loadEdit (engine->getSession().c_str()));
        // The level set through the added stage has survived saving, so the stage was written with
        // the session and not made anew at unity.
        EXPECT_FLOAT_EQ (engine->getVolume ("1003"), 0.25f);
        // The second load found both stages and added none: the reverb case, for instance, still
        // has three plug-ins and not five.
        EXPECT_EQ (daw::getPluginList (*daw::getAudioTracks (*engine->getEdit())[0]).size(), (int) c.chain.size());
    }
}

TEST_F (SessionFixture, LoadOfTextThatIsNoEditKeepsTheCurrentSession)
{
    buildFixture();
    const auto before = engine->getSession();
    // From empty and blank text through a wrong root and mismatched tags to a document type
    // declaration, which is refused even though the root element after it is EDIT.
    for (const char* bad : { "", "   ", "not xml at all", "<OTHER/>", "<EDIT><TRACK></EDIT>", "<!DOCTYPE x><EDIT/>" })
    {
        SCOPED_TRACE (bad);
        EXPECT_FALSE (engine->loadEdit (bad));
        ASSERT_NE (engine->getEdit(), nullptr);
        // The whole text is compared, so a refused load that had altered even one property of the
        // session would show.
        EXPECT_EQ (engine->getSession(), before);
    }
    EXPECT_FALSE (engine->loadEdit (nullptr));
    EXPECT_EQ (engine->getSession(), before);
}

TEST_F (SessionFixture, LoadedSessionIsBoundToNoFileSoSavingNeedsABinding)
{
    buildFixture();
    // Loading the session's own text is enough to leave it without a file to save to.
    ASSERT_TRUE (engine->loadEdit (engine->getSession().c_str()));
    EXPECT_FALSE (engine->saveSession()) << "never written to a shared temporary file";
    // A file of this name may lie in the system's temporary folder from elsewhere. Only one
    // modified within the last five seconds counts as written by the save above.
    EXPECT_FALSE (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tempXML.xml").existsAsFile()
                  && juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tempXML.xml").getLastModificationTime()
                         > juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5));

    // An existing file binds, and the save replaces it with the session.
    const auto target = tmp.dir.getChildFile ("mine.tracktionedit");
    // This creates an empty file, so the text read back below can only come from the save.
    ASSERT_TRUE (target.create());
    engine->setEditFilePath (target.getFullPathName().toRawUTF8());
    ASSERT_TRUE (engine->saveSession());
    EXPECT_EQ (target.loadFileAsString().toStdString(), engine->getSession());
}

TEST_F (SessionFixture, NewPathBindsAndTheNextSaveCreatesItLeavingTheOldFileAlone)
{
    buildFixture();
    const auto old = tmp.dir.getChildFile ("old.tracktionedit");
    engine->setEditFilePath (old.getFullPathName().toRawUTF8());
    ASSERT_TRUE (engine->saveSession()) << "a path that does not exist yet binds";
    const auto oldText = old.loadFileAsString();
    ASSERT_TRUE (oldText.contains ("Keys"));

    // "Save as": the session goes to the new file, the one it came from keeps
    // what it had.
    engine->getEdit()->insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (*engine->getEdit()), nullptr)->setName ("Late");
    // The second target lies in a folder that doesn't exist yet, so the save has to create the
    // parent folder as well.
    for (auto& target : { tmp.dir.getChildFile ("new.tracktionedit"), tmp.dir.getChildFile ("deeper/newer.tracktionedit") })
    {
        SCOPED_TRACE (target.getFileName().toStdString());
        ASSERT_FALSE (target.exists());
        engine->setEditFilePath (target.getFullPathName().toRawUTF8());
        ASSERT_TRUE (engine->saveSession());
        EXPECT_EQ (target.loadFileAsString().toStdString(), engine->getSession());
        EXPECT_EQ (old.loadFileAsString(), oldText) << "the old file is untouched";
    }

    // A path the session can't be saved to unbinds it: the next save fails
    // and writes nowhere.
    const auto folder = tmp.dir.getFullPathName();
    // A relative path, an empty one, a null pointer and an existing folder: none of them can name
    // a session file.
    for (const char* bad : { "relative/x.tracktionedit", "", (const char*) nullptr, folder.toRawUTF8() })
    {
        SCOPED_TRACE (bad == nullptr ? "null" : bad);
        // Each round binds the good file first. If the bad path merely left that binding in place,
        // the save would succeed and write the track "Late" into old.
        engine->setEditFilePath (old.getFullPathName().toRawUTF8());
        engine->setEditFilePath (bad);
        EXPECT_FALSE (engine->saveSession());
        EXPECT_EQ (old.loadFileAsString(), oldText);
    }
    EXPECT_FALSE (tmp.dir.getChildFile ("relative").exists());
}

TEST_F (SessionFixture, InterruptedSaveLeavesTheOldFileWhole)
{
    buildFixture();
    const auto target = tmp.dir.getChildFile ("song.tracktionedit");
    ASSERT_TRUE (target.create());
    engine->setEditFilePath (target.getFullPathName().toRawUTF8());
    ASSERT_TRUE (engine->saveSession());
    const auto old = target.loadFileAsString();

    engine->getEdit()->insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (*engine->getEdit()), nullptr)->setName ("Late");
    // The writer stands in for the step that puts the text into the output stream. Returning false
    // reports the failure, and the save must then leave the target as it was.
    engine->setSessionTextWriter ([] (juce::OutputStream& out, const juce::String& text) {
        out.writeText (text.substring (0, text.length() / 2), false, false, nullptr);
        return false; // the disk fills up halfway
    });
    EXPECT_FALSE (engine->saveSession());
    EXPECT_EQ (target.loadFileAsString(), old);
    // Saving by name goes through the same writer. It fails with an empty string, the way this
    // method reports every failure in these tests.
    EXPECT_EQ (engine->saveSessionToFile ("song.tracktionedit"), "");

    // Nothing half-written is left beside it.
    EXPECT_EQ (tmp.dir.findChildFiles (juce::File::findFiles, false, "*song*").size(), 1);

    // A null writer brings back the normal one. The next save succeeds with the binding made
    // earlier, so a failed save doesn't unbind the file.
    engine->setSessionTextWriter (nullptr);
    ASSERT_TRUE (engine->saveSession());
    EXPECT_TRUE (target.loadFileAsString().contains ("Late"));
}

TEST_F (SessionFixture, WhatDeadSavesLeftIsRemovedWhenTheSessionIsBoundOrSavedAndNeverListed)
{
    ASSERT_TRUE (sessions().createDirectory());
    // What a save killed between writing its new file and the rename leaves.
    auto leftover = [this] (const juce::String& name) {
        const auto f = sessions().getChildFile (name);
        EXPECT_TRUE (f.replaceWithText ("<EDIT appVersion"));
        return f;
    };
    // Reduces a listing to file names. An entry is the name, a colon and the time, and the time
    // has colons of its own, so the cut has to be at the first one.
    auto listed = [this] {
        juce::StringArray names;
        names.addTokens (juce::String (engine->getSessionsOnDevice()), ",", {});
        names.removeEmptyStrings();
        for (auto& n : names)
            n = n.upToFirstOccurrenceOf (":", false, false);
        return names;
    };
    const auto song = sessions().getChildFile ("Song.tracktionedit");
    // Written straight to disk and not through the engine, so the session isn't bound yet and no
    // clean-up has run.
    ASSERT_TRUE (song.replaceWithText (engine->getSession()));
    // The leftovers carry the name of their session between a leading dot and "_temp". That name
    // decides whose clean-up removes them.
    auto ofSong = leftover (".Song_temp1a2b3c4d.tracktionedit");
    auto ofOther = leftover (".Other_temp42.tracktionedit");
    EXPECT_EQ (listed(), juce::StringArray { "Song.tracktionedit" }) << "a listing shows saved sessions only";

    // The application binds the file it opened.
    engine->setEditFilePath (song.getFullPathName().toRawUTF8());
    EXPECT_FALSE (ofSong.exists());
    EXPECT_TRUE (ofOther.exists()) << "another session's waits for that session";

    // Binding has already removed the first leftover, so a new one is needed to show that saving
    // cleans up by itself.
    ofSong = leftover (".Song_temp9.tracktionedit");
    ASSERT_TRUE (engine->saveSession());
    EXPECT_FALSE (ofSong.exists());

    // No file has this name yet, so it is created, and the save by name clears the leftover of
    // that same session.
    ASSERT_FALSE (engine->saveSessionToFile ("Other.tracktionedit").empty());
    EXPECT_FALSE (ofOther.exists());
    EXPECT_EQ (listed(), juce::StringArray ({ "Other.tracktionedit", "Song.tracktionedit" }));
    // Counted on disk and not through the listing, which leaves leftovers out and so couldn't show
    // one that had stayed.
    EXPECT_EQ (sessions().findChildFiles (juce::File::findFiles, false).size(), 2);
}

TEST_F (SessionFixture, SaveToFileReplacesASessionOfThatNameOrTakesAFreeName)
{
    // The extension decides what a name means. "Song" asks for a free name and becomes "Song (2)"
    // once the first is taken, while "Song.tracktionedit" names that very file and replaces it.
    const auto first = engine->saveSessionToFile ("Song");
    EXPECT_FALSE (first.empty());
    EXPECT_TRUE (sessions().getChildFile ("Song.tracktionedit").existsAsFile());

    EXPECT_FALSE (engine->saveSessionToFile ("Song").empty());
    EXPECT_TRUE (sessions().getChildFile ("Song (2).tracktionedit").existsAsFile());

    // The new track marks the session's text, so the file that was replaced can be told from the
    // first save.
    engine->getEdit()->insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (*engine->getEdit()), nullptr)->setName ("Bass");
    const auto replaced = engine->saveSessionToFile ("Song.tracktionedit");
    EXPECT_NE (replaced.find ("Bass"), std::string::npos);
    EXPECT_TRUE (sessions().getChildFile ("Song.tracktionedit").loadFileAsString().contains ("Bass"));
    EXPECT_FALSE (sessions().getChildFile ("Song (3).tracktionedit").exists());
    EXPECT_EQ (sessions().findChildFiles (juce::File::findFiles, false).size(), 2);
}

TEST_F (SessionFixture, NamesFromOutsideNeverLeaveTheirFolder)
{
    const auto outside = tmp.dir.getChildFile ("victim.tracktionedit");
    ASSERT_TRUE (outside.replaceWithText ("keep me"));
    // The folders exist before the calls, so a refusal below is due to the name and not to a
    // missing folder.
    ASSERT_TRUE (sessions().createDirectory() && exports().createDirectory());
    // Three steps up lead from Sessions through Korimbale and data to the temporary folder, where
    // the file lies. Exports is equally deep, so the same path would reach it from there.
    const auto rel = "../../../" + outside.getFileName();

    // The last name is an extension with nothing in front of it. The backslash is refused too,
    // although it is an ordinary character in file names on Linux.
    const std::vector<juce::String> bad { "", ".", "..", "../x", rel, outside.getFullPathName(), "a/b", "a\\b", "~/x", "~", ".tracktionedit" };
    for (auto& name : bad)
    {
        SCOPED_TRACE (name.toStdString());
        EXPECT_EQ (engine->saveSessionToFile (name.toRawUTF8()), "");
        EXPECT_FALSE (engine->deleteSession (name.toRawUTF8()));
        EXPECT_FALSE (engine->deleteExportFile (name.toRawUTF8()));
    }
    EXPECT_EQ (engine->saveSessionToFile (nullptr), "");
    EXPECT_FALSE (engine->deleteSession (nullptr));
    EXPECT_EQ (outside.loadFileAsString(), "keep me");
    // The search goes into subfolders, so a file written to something like a/b would be found as
    // well.
    EXPECT_EQ (sessions().findChildFiles (juce::File::findFiles, true).size(), 0);

    // Plain names work.
    ASSERT_TRUE (sessions().getChildFile ("old.tracktionedit").replaceWithText ("x"));
    ASSERT_TRUE (exports().getChildFile ("mix.wav").replaceWithText ("x"));
    EXPECT_TRUE (engine->deleteSession ("old.tracktionedit"));
    EXPECT_TRUE (engine->deleteExportFile ("mix.wav"));
    EXPECT_FALSE (engine->deleteSession ("old.tracktionedit")) << "already gone";
}

TEST (SessionNames, RemoveExtension)
{
    // The text is cut at the last dot only, so "a.b.c" keeps "a.b". A dot at the very start leaves
    // nothing, and a name without a dot stays whole.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "a.b.c", "a.b" },
        { "name", "name" },
        { ".hidden", "" },
        { "Song.tracktionedit", "Song" },
        { "", "" },
        { "x.", "x" },
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ (ZorviEngine::remove_extension (in), out) << in;
}

TEST_F (SessionFixture, ListingsNameTheMatchingFilesWithTimeOrSize)
{
    // Neither folder exists yet. A missing folder lists as empty text, the same as one without
    // files.
    EXPECT_EQ (engine->getSessionsOnDevice(), "");
    EXPECT_EQ (engine->getExportFilesOnDevice(), "");

    ASSERT_TRUE (sessions().createDirectory());
    ASSERT_TRUE (sessions().getChildFile ("A.tracktionedit").replaceWithText ("x"));
    ASSERT_TRUE (sessions().getChildFile ("B.tracktionedit").replaceWithText ("y"));
    ASSERT_TRUE (sessions().getChildFile ("notes.txt").replaceWithText ("z"));
    const auto listing = juce::String (engine->getSessionsOnDevice());
    juce::StringArray entries;
    entries.addTokens (listing, ",", {});
    entries.removeEmptyStrings();
    ASSERT_EQ (entries.size(), 2);
    // The expected time is taken from the file and formatted like the listing: date, time and
    // seconds on a 12-hour clock.
    const auto time = sessions().getChildFile ("A.tracktionedit").getLastModificationTime().toString (true, true, true, false);
    EXPECT_EQ (entries[0], "A.tracktionedit:" + time + ":");
    EXPECT_TRUE (entries[1].startsWith ("B.tracktionedit:"));

    auto caches = data.getChildFile ("Korimbale/Caches");
    ASSERT_TRUE (caches.createDirectory());
    // Writes a file of exactly the given number of zero bytes. The listing needs only the size and
    // the extension, so it doesn't have to be playable audio.
    auto sized = [] (const juce::File& f, size_t bytes) {
        juce::MemoryBlock b (bytes, true);
        return f.replaceWithData (b.getData(), b.getSize());
    };
    ASSERT_TRUE (sized (caches.getChildFile ("big.wav"), 1234567));
    ASSERT_TRUE (sized (caches.getChildFile ("small.mp3"), 999));
    ASSERT_TRUE (sized (caches.getChildFile ("skip.txt"), 10));
    // Sizes are in millions of bytes, kept to two decimals and printed with six: 1234567 bytes
    // give 1.230000, and 999 bytes give 0.000000. The text file is left out.
    EXPECT_EQ (engine->getAudioFilesOnDevice(), "small.mp3:0.000000:,big.wav:1.230000:,");

    ASSERT_TRUE (exports().createDirectory());
    ASSERT_TRUE (sized (exports().getChildFile ("mix.wav"), 3141592));
    EXPECT_EQ (engine->getExportFilesOnDevice(), "mix.wav:3.140000:,");
}

TEST_F (SessionFixture, NewSessionIsEmptyWithTheFirstFourBarsAsLoopAndLoopingOff)
{
    buildFixture();
    // Everything a new session has to reset is first moved away from its starting value, so that
    // each check below can fail.
    engine->stemSession().playbackRate = 0.5f;
    engine->stemSession().stemTrackOffset = 3;
    auto& oldTransport = daw::getTransport (*engine->getEdit());
    oldTransport.looping = true;
    const auto temp = data.getChildFile ("Korimbale/ZorviEngine/Temporary");
    ASSERT_TRUE (temp.getChildFile ("stem.wav").create());
    engine->waveformCache().store ("1", {});

    ASSERT_TRUE (engine->newSession());
    auto* edit = engine->getEdit();
    ASSERT_NE (edit, nullptr);
    EXPECT_TRUE (daw::getAudioTracks (*edit).isEmpty());
    // Fetched again from the new edit. oldTransport belonged to the edit that newSession replaced
    // and must not be used any more.
    auto& transport = daw::getTransport (*edit);
    EXPECT_FALSE (transport.looping.get());
    EXPECT_DOUBLE_EQ (transport.getLoopRange().getStart().inSeconds(), 0.0);
    EXPECT_DOUBLE_EQ (transport.getLoopRange().getEnd().inSeconds(), 8.0) << "four bars of 4/4 at 120 bpm";
    EXPECT_EQ (engine->stemSession().playbackRate, 1.0f);
    EXPECT_EQ (engine->stemSession().stemTrackOffset, 0);
    // The whole folder goes, not just the file that was put into it.
    EXPECT_FALSE (temp.exists());
    EXPECT_TRUE (engine->waveformCache().empty());
    EXPECT_TRUE (engine->isReportingMeters());
}

TEST_F (SessionFixture, DestroyedSessionLeavesNoEditUntilTheNextOne)
{
    buildFixture();
    engine->stemSession().nudgeAnchorSet = true;
    engine->stemSession().loopStartBeat = 4.0;
    ASSERT_TRUE (engine->newSession());
    engine->destroySession();
    EXPECT_EQ (engine->getEdit(), nullptr);
    EXPECT_FALSE (engine->isReportingMeters());
    // With no edit, reading and saving must still be callable: they answer with empty text or
    // false.
    EXPECT_EQ (engine->getSession(), "");
    EXPECT_FALSE (engine->saveSession());
    EXPECT_EQ (engine->saveSessionToFile ("Song"), "");
    EXPECT_FALSE (engine->stemSession().nudgeAnchorSet);
    EXPECT_EQ (engine->stemSession().loopStartBeat, 0.0);
    engine->destroySession(); // twice is harmless

    ASSERT_TRUE (engine->newSession());
    EXPECT_NE (engine->getEdit(), nullptr);
}

namespace
{
/** The session text as a build before buses were kept wrote it: the same,
    without the tracks' bus links. */
std::string withoutBusLinks (const std::string& session)
{
    auto state = juce::ValueTree::fromXml (session);
    // The lambda calls itself for the children, which needs a named std::function captured by
    // reference. A ValueTree is a handle to shared data, so passing it by value still strips the
    // original tree.
    std::function<void (juce::ValueTree)> strip = [&] (juce::ValueTree v) {
        v.removeProperty ("busOutput", nullptr);
        v.removeProperty ("busInput", nullptr);
        for (auto child : v)
            strip (child);
    };
    strip (state);
    return state.toXmlString().toStdString();
}

// Meant to be called right after newAudioTrack, to learn the id of the track just added. It needs
// at least one audio track, since the last one is dereferenced.
std::string lastTrack (ZorviEngine& e) { return zorvi::idText (*daw::getAudioTracks (*e.getEdit()).getLast()); }
} // namespace

TEST (BusLinks, AreKeptByTheSessionAndOpenAsTheyWereInAFreshEngine)
{
    struct Case
    {
        const char* bus;
        bool madeByCreateBus;         // a bus of the engine's own, which a fresh engine lacks
        bool inputBySetInputForTrack; // the mixer's input menu; else setTrackInputFromBus
    };
    const Case cases[] = { { "Bus1", false, false }, { "Bus1", false, true }, { "Drums", true, false } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.bus) + (c.inputBySetInputForTrack ? " by setInputForTrack" : " by setTrackInputFromBus"));
        NullEngineFixture first;
        auto& e = *first.engine;
        if (c.madeByCreateBus)
        {
            ASSERT_NE (e.createBus (c.bus), "{}");
        }
        const std::string aux = nlohmann::json::parse (e.createAuxTrack ("FX Return"))["auxTrackId"];
        ASSERT_TRUE (e.newAudioTrack());
        const auto a = lastTrack (e);
        ASSERT_TRUE (e.newAudioTrack());
        const auto b = lastTrack (e);

        // Making the tracks has already changed the session. The flag is cleared so that only the
        // routing call that follows can set it again.
        first.edit().resetChangedStatus();
        if (c.inputBySetInputForTrack)
            e.setInputForTrack (aux.c_str(), c.bus);
        else
            ASSERT_TRUE (e.setTrackInputFromBus (aux.c_str(), c.bus));
        EXPECT_TRUE (e.hasSessionChanged()) << "a routing change is a change to save";
        ASSERT_TRUE (e.setTrackOutputToBus (a.c_str(), c.bus));
        ASSERT_TRUE (e.setTrackOutputToBus (b.c_str(), c.bus));
        const auto session = e.getSession();

        // Checks the routing from each side that reports it: the tracks' outputs, the aux track's
        // input, the bus map and the destination the edit really plays into. An ASSERT that fails
        // in here leaves only this lambda, not the test.
        auto routedAsBefore = [&] (ZorviEngine& reopened, daw::Edit& edit) {
            for (auto& id : { a, b })
            {
                const auto out = nlohmann::json::parse (reopened.getOutputForTrack (id.c_str()));
                // Compared as text, so the object must hold exactly these two keys. For the first
                // case it reads {"busName":"Bus1","isAuxTrack":false}.
                EXPECT_EQ (out["busOutput"].dump(), R"({"busName":")" + std::string (c.bus) + R"(","isAuxTrack":false})") << id;
                EXPECT_EQ (out["outputLevel"]["outputName"], "FX Return") << id;
                EXPECT_EQ (edit.findTrackForID (daw::EditItemID::fromString (id))->getOutput().getDestinationTrack(),
                           edit.findTrackForID (daw::EditItemID::fromString (aux)));
            }
            const auto in = nlohmann::json::parse (reopened.getInputForTrack (aux.c_str()));
            EXPECT_EQ (in["busInput"].dump(), R"({"busName":")" + std::string (c.bus) + R"(","isAuxTrack":true})");
            // at() throws if the bus is unknown. For "Drums" this shows that loading made the bus,
            // since a fresh engine has none of that name.
            const auto bus = reopened.getBusMap().at (c.bus);
            // The tracks that feed the bus, in session order and once each. This has to be checked
            // before the later track is routed, which joins them.
            EXPECT_EQ (bus.inputTracks, (std::vector<std::string> { a, b }));
            // The aux track still receives the bus: a track routed there now reaches it.
            ASSERT_TRUE (reopened.newAudioTrack());
            const auto later = lastTrack (reopened);
            ASSERT_TRUE (reopened.setTrackOutputToBus (later.c_str(), c.bus));
            EXPECT_EQ (edit.findTrackForID (daw::EditItemID::fromString (later))->getOutput().getDestinationTrack(),
                       edit.findTrackForID (daw::EditItemID::fromString (aux)));
        };

        {
            NullEngineFixture second;
            ASSERT_TRUE (second.engine->loadEdit (session.c_str()));
            EXPECT_FALSE (second.engine->hasSessionChanged()) << "a session just opened has nothing unsaved";
            routedAsBefore (*second.engine, second.edit());
        }

        // Written before buses were kept, the session opens unrouted, in a
        // fresh engine and in the one that routed it (whose tracks had the
        // same ids).
        for (bool inTheSameEngine : { false, true })
        {
            // Built only in the round that needs it, and declared outside the if so that it
            // outlives the reference o.
            std::optional<NullEngineFixture> fresh;
            if (! inTheSameEngine)
                fresh.emplace();
            auto& o = inTheSameEngine ? e : *fresh->engine;
            ASSERT_TRUE (o.loadEdit (withoutBusLinks (session).c_str()));
            for (auto& id : { a, b })
                EXPECT_TRUE (nlohmann::json::parse (o.getOutputForTrack (id.c_str()))["busOutput"].is_null()) << id;
            EXPECT_TRUE (nlohmann::json::parse (o.getInputForTrack (aux.c_str()))["busInput"].is_null());
            EXPECT_EQ (o.getTrackOutputBus (a.c_str()), "{}");
            // The buses themselves may stay in the map. What must be gone is every track attached
            // to them, including those the same engine had routed before.
            for (auto& [name, bus] : o.getBusMap())
                EXPECT_TRUE (bus.inputTracks.empty() && bus.outputTracks.empty()) << name;
        }

        // A new session's tracks count their ids from the same start: none of
        // them is taken for a track of the session before.
        ASSERT_TRUE (e.loadEdit (session.c_str()));
        ASSERT_TRUE (e.newSession());
        // The session before had three tracks made here, so eight new ones go well past that
        // number.
        for (int i = 0; i < 8; ++i)
        {
            ASSERT_TRUE (e.newAudioTrack());
            const auto id = lastTrack (e);
            EXPECT_TRUE (nlohmann::json::parse (e.getOutputForTrack (id.c_str()))["busOutput"].is_null()) << id;
            EXPECT_TRUE (nlohmann::json::parse (e.getInputForTrack (id.c_str()))["busInput"].is_null()) << id;
        }
    }
}
