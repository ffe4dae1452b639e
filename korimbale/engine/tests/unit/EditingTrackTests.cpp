// Track creation, deletion, copies, order and the track index listing.
#include "EditingTestSupport.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using namespace zorvi::test;

namespace
{
// Makes, copies, deletes and moves tracks through the engine and compares the result with the Edit
// itself, the session text and the JSON index listing. Tests that don't call newSession work in
// the Edit the engine starts with, which already holds four aux tracks, so their indexes and
// counts build on those. Refused calls are checked by comparing the state before and after, not
// just the return value. Track ids travel as text, while pointers to tracks are good only as long
// as the Edit keeps the track.
struct TrackFixture : ::testing::Test
{
    TempFolder tmp;
    std::unique_ptr<ZorviEngine> engine = makeNullEngine (tmp.dir);
    daw::Edit& edit() { return *engine->getEdit(); }
    daw::AudioTrack* audioTrack (int i) { return daw::getAudioTracks (edit())[i]; }
    std::string idOf (const daw::Track* t) { return t->itemID.toString().toStdString(); }
};
} // namespace

TEST_F (TrackFixture, NewTracksAreNamedAndTaggedByTheirKind)
{
    // The engine starts with the four aux tracks of Bus1..Bus4.
    ASSERT_EQ (daw::getAudioTracks (edit()).size(), 4);
    ASSERT_TRUE (engine->newAudioTrack());
    ASSERT_TRUE (engine->newMidiTrack());
    ASSERT_EQ (daw::getAudioTracks (edit()).size(), 6);

    // The aux tracks take indexes 0 to 3, so the two new tracks are 4 and 5.
    auto* plain = audioTrack (4);
    auto* midi = audioTrack (5);
    EXPECT_TRUE (plain->getTags().isEmpty());
    EXPECT_EQ (midi->getName(), "MIDI Track 6") << "its place among all audio tracks";
    EXPECT_EQ (midi->getTags(), juce::StringArray { "midi" });
    auto* meter = daw::getLevelMeterPlugin (*midi);
    ASSERT_NE (meter, nullptr);
    // A MIDI track's level meter is switched to show MIDI activity.
    EXPECT_TRUE (meter->showMidiActivity.get());

    EXPECT_TRUE (engine->isMidiTrack (5));
    // Index 0 is an aux track and 4 a plain audio track; both are audio tracks without the "midi"
    // tag.
    for (int i : { 0, 4 })
        EXPECT_FALSE (engine->isMidiTrack (i)) << i;
    // Six tracks have indexes 0 to 5, so 6 is the first one past the end. Bad indexes answer
    // false.
    for (int i : { -1, 6, 1000 })
        EXPECT_FALSE (engine->isMidiTrack (i)) << i;
}

TEST_F (TrackFixture, ANewMidiTrackGetsAllMidiInsAndTheMidiTracksBeforeItKeepIt)
{
    // Gives the name of the track's MIDI input, or an empty string when the listing holds no
    // object there.
    const auto midiInputOf = [this] (const daw::Track* t) {
        const auto j = nlohmann::json::parse (engine->getInputForTrack (idOf (t).c_str()));
        return j["midiInput"].is_object() ? j["midiInput"]["name"].get<std::string>() : std::string();
    };
    std::vector<const daw::Track*> made;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE (engine->newMidiTrack());
        made.push_back (daw::getAudioTracks (edit()).getLast());
        // Checks the earlier tracks again after each new one, since giving the input to a new
        // track could take it from them.
        for (const auto* t : made)
            EXPECT_EQ (midiInputOf (t), "All MIDI Ins") << t->getName() << " after " << i + 1 << " new MIDI tracks";
    }

    // Choosing the input for one track still makes it that track's alone.
    engine->setInputForTrack (idOf (made[0]).c_str(), "All MIDI Ins");
    // An explicit choice is exclusive: the first track keeps the input and the second, which
    // shared it until now, has none.
    EXPECT_EQ (midiInputOf (made[0]), "All MIDI Ins");
    EXPECT_EQ (midiInputOf (made[1]), "");
}

TEST_F (TrackFixture, AuxBusesCountOnAcrossSessionsAndTakeTheFirstFreeBus)
{
    ASSERT_TRUE (engine->newAuxBus());
    auto* first = daw::getAudioTracks (edit()).getLast();
    EXPECT_EQ (first->getTags(), juce::StringArray { "aux" });
    // Read from the name and not assumed to be 1, as the count may already have run on before this
    // test.
    const int n = first->getName().fromLastOccurrenceOf ("Aux Bus ", false, false).getIntValue();
    ASSERT_GE (n, 1);
    // Bus1 to Bus4 belong to the starting aux tracks, so the first free one is Bus5.
    EXPECT_EQ (engine->getBusMap().at ("Bus5").auxTrackId, idOf (first));
    EXPECT_TRUE (engine->getBusMap().at ("Bus6").auxTrackId.empty());

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (engine->newAuxBus());
    // Five more tracks fill Bus6 to Bus10, the newest one on the last bus.
    EXPECT_EQ (engine->getBusMap().at ("Bus10").auxTrackId, idOf (daw::getAudioTracks (edit()).getLast()));

    // All ten buses taken: the track is still made and recorded nowhere.
    const auto before = engine->getBusMap();
    ASSERT_TRUE (engine->newAuxBus());
    // Compares each bus, so an eleventh track that pushed another off its bus would show up.
    for (auto& [name, bus] : engine->getBusMap())
        EXPECT_EQ (bus.auxTrackId, before.at (name).auxTrackId) << name;

    ASSERT_TRUE (engine->newSession());
    ASSERT_TRUE (engine->newAuxBus());
    // The first bus had number n, five more reached n + 5, the one without a free bus n + 6, and
    // this one is n + 7: the new session doesn't restart the count.
    EXPECT_EQ (daw::getAudioTracks (edit()).getLast()->getName(), "Aux Bus " + juce::String (n + 7));
}

TEST_F (TrackFixture, SystemTracksAreNeitherDeletedNorDuplicated)
{
    edit().ensureMarkerTrack();
    edit().ensureChordTrack();
    edit().ensureArrangerTrack();
    // Taken after the three tracks were added, so that only the refused calls could make a
    // difference.
    const auto before = engine->getSession();
    int systemTracks = 0;
    for (auto* t : daw::getAllTracks (edit()))
    {
        // The starting aux tracks are ordinary audio tracks and are not covered by the rule.
        if (dynamic_cast<daw::AudioTrack*> (t) != nullptr)
            continue;
        ++systemTracks;
        SCOPED_TRACE (t->getName().toStdString());
        const auto id = idOf (t);
        EXPECT_FALSE (engine->deleteTrack (id.c_str()));
        EXPECT_EQ (engine->duplicateTrack (id.c_str()), "");
    }
    // Marker, chord and arranger tracks plus tempo and master. The count also keeps the test from
    // passing without having checked anything.
    EXPECT_EQ (systemTracks, 5);
    EXPECT_EQ (engine->getSession(), before);
}

TEST_F (TrackFixture, BadTrackIdsAreRefusedAndChangeNothing)
{
    const auto before = engine->getSession();
    for (const char* id : { (const char*) nullptr, "", "abc", "0", "-1", "999999", " " })
    {
        // Gives the null id a readable label in failure messages.
        SCOPED_TRACE (id == nullptr ? "null" : id);
        EXPECT_FALSE (engine->deleteTrack (id));
        EXPECT_EQ (engine->duplicateTrack (id), "");
        EXPECT_FALSE (engine->reorderTrack (id, 0));
        EXPECT_FALSE (engine->loadAudioToTrack (id, "a.wav", "/tmp", 0.0));
    }
    EXPECT_EQ (engine->getSession(), before);

    // Without a session the same calls must refuse and the listing must be empty, even though no
    // Edit is there to ask.
    engine->destroySession();
    EXPECT_FALSE (engine->newAudioTrack());
    EXPECT_FALSE (engine->newMidiTrack());
    EXPECT_FALSE (engine->newAuxBus());
    EXPECT_FALSE (engine->deleteTrack ("1"));
    EXPECT_EQ (engine->logAllTracksWithIndexes(), "[]");
}

TEST_F (TrackFixture, DeleteAndDuplicateKeepEverythingElse)
{
    ASSERT_TRUE (engine->newMidiTrack());
    auto* midi = daw::getAudioTracks (edit()).getLast();
    // The clip is there to show that duplicating copies the contents and not just the track.
    midi->insertMIDIClip ("Riff", daw::TimeRange (daw::TimePosition::fromSeconds (0.0), daw::TimePosition::fromSeconds (2.0)));
    const auto source = idOf (midi);

    const auto copy = engine->duplicateTrack (source.c_str());
    ASSERT_FALSE (copy.empty());
    EXPECT_NE (copy, source);
    auto ids = topLevelIds (edit());
    auto at = std::find (ids.begin(), ids.end(), source);
    // Makes sure something follows the source before the next line reads it.
    ASSERT_NE (at + 1, ids.end());
    EXPECT_EQ (*(at + 1), copy) << "the copy lands right after its source";
    auto* copied = edit().findTrackForID (daw::EditItemID::fromString (copy));
    ASSERT_NE (copied, nullptr);
    EXPECT_EQ (copied->getTags(), juce::StringArray { "midi" });
    EXPECT_EQ (dynamic_cast<daw::AudioTrack*> (copied)->getClips().size(), 1);

    // Puts the deletion in a transaction of its own, so the undo below reverts it without touching
    // the copy made earlier.
    edit().getUndoManager().beginNewTransaction();
    ASSERT_TRUE (engine->deleteTrack (source.c_str()));
    EXPECT_EQ (edit().findTrackForID (daw::EditItemID::fromString (source)), nullptr);
    // The copy has its own id and doesn't go away with its source.
    EXPECT_NE (edit().findTrackForID (daw::EditItemID::fromString (copy)), nullptr);
    EXPECT_FALSE (engine->deleteTrack (source.c_str())) << "already gone";

    // Undo brings the deleted track back.
    edit().getUndoManager().undo();
    EXPECT_NE (edit().findTrackForID (daw::EditItemID::fromString (source)), nullptr);
}

TEST_F (TrackFixture, ReorderPlacesTheTrackAtTheNewIndexAmongItsSiblings)
{
    ASSERT_TRUE (engine->newAudioTrack());
    const auto start = topLevelIds (edit());
    // Four aux tracks and the one just made; indexes below this belong to the system tracks, which
    // are left alone here.
    const int first = (int) start.size() - 5; // the last five are audio tracks
    ASSERT_GE (first, 0);

    struct Case
    {
        int from, to;
    };
    // One and two steps down, two up and one to the very front, since moving up and moving down
    // shift the neighbours differently. Each move starts from the order the last one left.
    for (auto c : { Case { first + 1, first + 3 }, Case { first + 3, first + 1 }, Case { first + 2, first + 4 }, Case { first + 4, first } })
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to));
        auto expected = topLevelIds (edit());
        const auto id = expected[(size_t) c.from];
        // The target index counts after the track has been taken out. With a b c d e and 1 -> 3,
        // removing b leaves a c d e, and inserting at 3 gives a c d b e.
        expected.erase (expected.begin() + c.from);
        expected.insert (expected.begin() + c.to, id);
        ASSERT_TRUE (engine->reorderTrack (id.c_str(), c.to));
        EXPECT_EQ (topLevelIds (edit()), expected);
    }

    const auto ids = topLevelIds (edit());
    const auto last = ids.back();
    EXPECT_TRUE (engine->reorderTrack (last.c_str(), (int) ids.size() - 1)) << "already there";
    // The size of the list is already one past the last place; it is refused and not cut down to
    // the end.
    EXPECT_FALSE (engine->reorderTrack (last.c_str(), (int) ids.size()));
    EXPECT_FALSE (engine->reorderTrack (last.c_str(), -1));
    EXPECT_EQ (topLevelIds (edit()), ids);
}

TEST_F (TrackFixture, ReorderReachesTheIndexTheListingShowsOrRefuses)
{
    edit().ensureMarkerTrack();
    ASSERT_TRUE (engine->newAudioTrack());
    // Looks at level 0 only, because tracks inside a folder count their indexes from zero again.
    // Returns -1 for a track that isn't listed.
    auto listedIndex = [this] (const std::string& id) {
        for (auto& o : nlohmann::json::parse (engine->logAllTracksWithIndexes()))
            if (o["trackId"] == id && o["level"] == 0)
                return o["index"].get<int>();
        return -1;
    };
    const auto top = daw::getTopLevelTracks (edit());
    int firstUser = 0;
    // System tracks stand in front, so this stops at the first place a user track can have.
    while (firstUser < top.size() && top[firstUser]->isSystemTrack())
        ++firstUser;
    ASSERT_EQ (firstUser, 3) << "tempo, master and markers come first";
    const auto track = idOf (top.getLast());

    // The indexes of the system tracks can't be reached: refused, nothing moves.
    const auto before = engine->getSession();
    for (int index = 0; index < firstUser; ++index)
        EXPECT_FALSE (engine->reorderTrack (track.c_str(), index)) << index;
    EXPECT_EQ (engine->getSession(), before);

    // Every other index is reached, as the listing reads it back.
    for (int index : { firstUser, firstUser + 2, top.size() - 1, firstUser + 1 })
    {
        SCOPED_TRACE (index);
        // The track starts at the end and goes to the first user place, two further, the end again
        // and then one after the first, so it moves both ways and touches both limits.
        ASSERT_TRUE (engine->reorderTrack (track.c_str(), index));
        EXPECT_EQ (listedIndex (track), index);
    }

    // A system track stays where it is.
    const auto ids = topLevelIds (edit());
    for (int i = 0; i < firstUser; ++i)
    {
        // A system track may be "moved" only to the index it already has; that changes nothing and
        // counts as success.
        EXPECT_FALSE (engine->reorderTrack (ids[(size_t) i].c_str(), top.size() - 1)) << i;
        EXPECT_TRUE (engine->reorderTrack (ids[(size_t) i].c_str(), i)) << "already there";
    }
    EXPECT_EQ (topLevelIds (edit()), ids);
}

TEST_F (TrackFixture, ReorderInsideAFolderAndTheIndexListing)
{
    auto folder = edit().insertNewFolderTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr);
    folder->setName ("Group");
    auto a = edit().insertNewAudioTrack (daw::TrackInsertPoint (folder.get(), nullptr), nullptr);
    // Naming a as the preceding track puts b behind it, so the order before the move is a, b.
    auto b = edit().insertNewAudioTrack (daw::TrackInsertPoint (folder.get(), a.get()), nullptr);
    ASSERT_EQ (folder->getAllSubTracks (false).size(), 2);

    // The index counts among the folder's children, not in the whole Edit, so 0 puts b in front of
    // a.
    ASSERT_TRUE (engine->reorderTrack (idOf (b.get()).c_str(), 0));
    auto children = folder->getAllSubTracks (false);
    EXPECT_EQ (children[0], b.get());
    EXPECT_EQ (children[1], a.get());

    const auto doc = nlohmann::ordered_json::parse (engine->logAllTracksWithIndexes());
    ASSERT_TRUE (doc.is_array());
    const auto top = daw::getTopLevelTracks (edit());
    // One entry for each top-level track plus the two children of the folder.
    ASSERT_EQ (doc.size(), (size_t) top.size() + 2);
    const std::vector<std::string> keys { "trackId", "name", "index", "type", "parentTrackId", "level" };
    for (auto& o : doc)
    {
        std::vector<std::string> got;
        for (auto& [k, v] : o.items())
            got.push_back (k);
        EXPECT_EQ (got, keys);
    }
    // System tracks first, in the order the Edit keeps them.
    EXPECT_EQ (doc[0]["type"], top[0]->isTempoTrack() ? "tempo" : "master");
    // The folder was added at the end and its children follow it directly, so the last three
    // entries are the folder, b and a.
    const auto& f = doc[doc.size() - 3];
    EXPECT_EQ (f["type"], "folder");
    EXPECT_EQ (f["name"], "Group");
    EXPECT_EQ (f["level"], 0);
    EXPECT_EQ (f["index"], top.size() - 1);
    for (int k = 0; k < 2; ++k)
    {
        const auto& c = doc[doc.size() - 2 + (size_t) k];
        EXPECT_EQ (c["type"], "audio");
        EXPECT_EQ (c["level"], 1);
        // Child indexes start again at 0 inside the folder; parentTrackId and level tell them from
        // top-level ones.
        EXPECT_EQ (c["index"], k);
        EXPECT_EQ (c["parentTrackId"], idOf (folder.get()));
        EXPECT_EQ (c["trackId"], idOf (k == 0 ? b.get() : a.get()));
    }
    // Top-level tracks have an empty parent id, but the key is still present.
    EXPECT_EQ (doc[0]["parentTrackId"], "");
}

TEST_F (TrackFixture, AudioFilesArePlacedAsClipsOfTheirOwnLength)
{
    // 48000 Hz for 1.5 s is 72000 samples; counted at any other rate the clip would not come out
    // 1.5 s long.
    ASSERT_TRUE (writeSineWav (tmp.dir.getChildFile ("tone.wav"), 48000.0, 1.5));
    ASSERT_TRUE (engine->newAudioTrack());
    auto* track = daw::getAudioTracks (edit()).getLast();
    const auto id = idOf (track);
    const auto dir = tmp.dir.getFullPathName();

    ASSERT_TRUE (engine->loadAudioToTrack (id.c_str(), "tone.wav", dir.toRawUTF8(), 2.0));
    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = dynamic_cast<daw::WaveAudioClip*> (track->getClips()[0].get());
    ASSERT_NE (clip, nullptr);
    // The clip is named after the file without its extension.
    EXPECT_EQ (clip->getName(), "tone");
    EXPECT_NEAR (clip->getPosition().getStart().inSeconds(), 2.0, 1e-9);
    EXPECT_NEAR (clip->getPosition().getLength().inSeconds(), 1.5, 1e-9) << "the file's own rate";

    // Overlapping an existing clip keeps it.
    ASSERT_TRUE (engine->loadAudioToTrack (id.c_str(), "tone.wav", dir.toRawUTF8(), 2.5));
    // The first clip covers 2.0 to 3.5 s, so one placed at 2.5 overlaps it, and both must remain.
    EXPECT_EQ (track->getClips().size(), 2);

    EXPECT_FALSE (engine->loadAudioToTrack (id.c_str(), "missing.wav", dir.toRawUTF8(), 0.0));
    // The file exists and has the right extension, so it can be refused only for what is in it.
    ASSERT_TRUE (tmp.dir.getChildFile ("junk.wav").replaceWithText ("not audio"));
    EXPECT_FALSE (engine->loadAudioToTrack (id.c_str(), "junk.wav", dir.toRawUTF8(), 0.0));
    EXPECT_FALSE (engine->loadAudioToTrack (id.c_str(), "tone.wav", nullptr, 0.0));
    EXPECT_FALSE (engine->loadAudioToTrack (id.c_str(), "", dir.toRawUTF8(), 0.0));

    auto folder = edit().insertNewFolderTrack (daw::TrackInsertPoint::getEndOfTracks (edit()), nullptr);
    // The file is good and the id names a real track, but a folder is no place for an audio clip.
    EXPECT_FALSE (engine->loadAudioToTrack (idOf (folder.get()).c_str(), "tone.wav", dir.toRawUTF8(), 0.0));
    // None of the refused loads added a clip to the audio track.
    EXPECT_EQ (track->getClips().size(), 2);
}
