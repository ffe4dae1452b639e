// One request, one undo step, on the real engine's null device: replies of a
// messages provider faked on 127.0.0.1 run through the prompt view model; the
// session read from the engine after each must differ as asked, one engine
// undo must bring back the session read before it (levels, pans, mutes,
// solos, tracks, clips, markers, the loop, the tempo, plug-in chains), and a
// save and reopen must show the state after it. A question back is shown as
// written and leaves no step; generated notes land at the cursor the reply
// moved; a failing action in the middle keeps what was applied, says which,
// and is still one step.
#include "Assistant/ClaudeService.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/MixerViewModel.h"
#include "ViewModels/PromptViewModel.h"
#include "support/FakeHttpServer.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace korimbale;

namespace
{
std::string rounded (double v, double step)
{
    const auto r = std::round (v / step) * step;
    char buffer[48];
    // A small negative value rounds to negative zero, which would print as "-0.000" and differ
    // from "0.000"; -0.004 at a step of 0.01 is such a case. Comparing with 0.0 catches both zeros
    // and prints the plain one.
    std::snprintf (buffer, sizeof (buffer), "%.3f", r == 0.0 ? 0.0 : r);
    return buffer;
}

/** The session as the engine holds it, in words that compare. */
struct Held
{
    // One line a track, in the order of the engine's timeline. The order is kept because the tests
    // find a track by its position: 0 is Drums, 1 Bass, 2 Keys.
    std::vector<std::string> tracks;
    // Track name, start and end in seconds, such as "Keys 0.000-4.000"; sorted, so the order in
    // which the engine lists clips does not count.
    std::vector<std::string> clips;
    std::vector<std::string> markers;
    // The engine's own text for the loop positions, unparsed, followed by " on" or " off". It
    // serves to tell two states apart, not to read the range from.
    std::string loop;
    std::string tempo;

    // Compares every field as text, the lists element by element and in order. A value that is to
    // be covered by the undo and reopen checks must therefore be written into one of these fields
    // by held().
    bool operator== (const Held&) const = default;

    std::string text() const
    {
        std::string out;
        for (const auto& t : tracks)
            out += "track " + t + "\n";
        for (const auto& c : clips)
            out += "clip " + c + "\n";
        for (const auto& m : markers)
            out += "marker " + m + "\n";
        return out + "loop " + loop + "\ntempo " + tempo + "\n";
    }
};

struct RealBridgeRequestUndo : test::RealBridgePromptFixture
{
    void SetUp() override
    {
        startPrompt();
        // Drums and Bass (audio), Keys (MIDI) with one clip of four notes at 0 s.
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newMidiTrack());
        // Both view models must have seen the three tracks before they are named by position
        // below.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 3 && mixer->tracks->size() == 3; }));
        const char* names[] = { "Drums", "Bass", "Keys" };
        for (std::size_t i = 0; i < 3; ++i)
            engine->setTrackName (id (i), names[i]);
        std::vector<MidiNote> notes;
        for (int i = 0; i < 4; ++i)
            notes.emplace_back (48 + i, (double) i, 0.5, 100);
        manager->refreshTimeline();
        // Keys is the last track named, so the wait is for its name.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 3 && vm->tracks.get()[2].name == "Keys"; }));
        // The track index counts from 0 here, so 2 is Keys, while the action lines in the replies
        // count from 1 and call the same track 3. The clip runs from 0 s to 4 s, which is eight
        // beats at 120 BPM.
        ASSERT_TRUE (vm->loadMidiClipToTrack (notes, 2, 0.0, 4.0));
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->clips->size() == 1 && mixer->tracks->size() == 3; }));
        connectPrompt();
    }

    // Reads everything from the engine and nothing from the view models, so a view that lags
    // behind cannot hide or fake a change. Text that is missing or does not parse is read as an
    // empty object or list, which leaves its fields empty instead of throwing.
    Held held() const
    {
        Held h;
        const auto timeline = json::parse (engine->getTimeline().value_or ("{}")).value_or (json::Json::object());
        for (const auto& t : timeline.value ("tracks", json::Json::array()))
        {
            // The id may come as a JSON string or as a number. A string is taken without its
            // quotes and a number as its digits, since the engine calls below take the id as plain
            // text.
            const auto trackId = t.contains ("track_id") ? (t["track_id"].is_string() ? t["track_id"].get<std::string>() : t["track_id"].dump()) : std::string();
            const auto name = t.value ("track_name", std::string());
            std::string chain;
            // Only the names of the plug-ins go into the chain, in chain order, each closed by a
            // semicolon. A changed parameter does not show in Held.
            for (const auto& p : json::parse (engine->pluginsForTrack (trackId).value_or ("[]")).value_or (json::Json::array()))
                if (p.is_object())
                    chain += p.value ("name", std::string()) + ";";
            // The fader position is turned into decibels, so a test can look for the very number
            // its action line gave: set_volume to -6 reads "level -6.000".
            h.tracks.push_back (name + " level " + rounded (levelDbForFaderPosition (engine->getVolume (trackId)), 0.01) + " pan "
                                + rounded (engine->getPan (trackId), 0.001) + (engine->isMuted (trackId) ? " muted" : "")
                                + (engine->isSoloed (trackId) ? " soloed" : "") + " plug-ins " + chain);
            // A missing time reads as -1.000, which cannot be taken for a clip that starts at 0.
            for (const auto& c : t.value ("clips", json::Json::array()))
                h.clips.push_back (name + " " + rounded (c.value ("start_time", -1.0), 0.001) + "-" + rounded (c.value ("end_time", -1.0), 0.001));
        }
        std::sort (h.clips.begin(), h.clips.end());
        for (const auto& m : json::parse (engine->getMarkers().value_or ("[]")).value_or (json::Json::array()))
            if (m.is_object())
                h.markers.push_back (m.value ("name", std::string()) + " " + rounded (m.value ("position", -1.0), 0.001) + " " + rounded (m.value ("length", -1.0), 0.001));
        h.loop = engine->getLoopMarkerPositions().value_or ("") + (engine->isLoopingEnabled() ? " on" : " off");
        h.tempo = rounded (engine->getBpm(), 0.01);
        return h;
    }

    // Takes a fresh reading on each call. A position past the last track throws, which fails the
    // test instead of reading out of bounds.
    std::string trackLine (std::size_t position) const { return held().tracks.at (position); }
};
} // namespace

// The cases run in order on one session, each starting from the reopened result of the one before.
// The rename needs the Verse marker of the case ahead of it, and the move needs the tempo of 128,
// so reordering or removing a case can break later ones.
TEST_F (RealBridgeRequestUndo, EachReplyIsOneUndoStepThatBringsTheSessionBackAndASavedSessionShowsItsChanges)
{
    struct Case
    {
        const char* name;
        const char* reply;
        std::function<void (const Held& before, const Held& after)> changed;
    };
    const Case cases[] = {
        { "two levels", "ACTION: mixing_operation|set_volume|1|-6\nACTION: mixing_operation|set_volume|2|-12",
          [] (const Held&, const Held& after) {
              EXPECT_NE (after.tracks[0].find ("level -6.000"), std::string::npos) << after.text();
              EXPECT_NE (after.tracks[1].find ("level -12.000"), std::string::npos) << after.text();
          } },
        { "three new tracks", "ACTION: track_operation|create_midi_track\nACTION: track_operation|create_midi_track\nACTION: track_operation|create_midi_track",
          [] (const Held& before, const Held& after) { EXPECT_EQ (after.tracks.size(), before.tracks.size() + 3); } },
        { "a tempo and a marker", "ACTION: tempo_operation|set_tempo|128\nACTION: marker_operation|add_marker|Verse|bar_beat|2|1|4",
          [] (const Held&, const Held& after) {
              EXPECT_EQ (after.tempo, "128.000");
              ASSERT_EQ (after.markers.size(), 1u);
              EXPECT_EQ (after.markers[0].rfind ("Verse ", 0), 0u) << after.markers[0];
          } },
        // "Rename the verse marker": the marker named, not its id.
        { "a marker renamed by its name", "ACTION: marker_operation|edit_marker|verse|Chorus",
          [] (const Held& before, const Held& after) {
              ASSERT_EQ (after.markers.size(), 1u) << after.text();
              // The expected line is the old one with only the name exchanged: the position and
              // length after "Verse" are taken from the reading before. A marker renamed but
              // shifted would fail. The reply also writes "verse" in lower case, so the name has
              // to be found whatever its case.
              EXPECT_EQ (after.markers[0], "Chorus" + before.markers.at (0).substr (std::string ("Verse").size())) << "renamed in place";
          } },
        { "the loop range and switch", "ACTION: loop_operation|set_loop_range|4|8\nACTION: loop_operation|enable_loop",
          [] (const Held& before, const Held& after) {
              EXPECT_NE (after.loop, before.loop);
              EXPECT_NE (after.loop.find (" on"), std::string::npos) << after.loop;
          } },
        { "a pan, a mute and two solos",
          "ACTION: mixing_operation|pan_track|1|50%|left\nACTION: mixing_operation|mute_track|2\nACTION: mixing_operation|solo_track|1\n"
          "ACTION: mixing_operation|solo_track|3",
          [] (const Held&, const Held& after) {
              // 50% to the left is half of the negative side of the pan range, hence -0.500.
              EXPECT_NE (after.tracks[0].find ("pan -0.500"), std::string::npos) << after.text();
              EXPECT_NE (after.tracks[1].find ("muted"), std::string::npos) << after.text();
              EXPECT_NE (after.tracks[0].find ("soloed"), std::string::npos) << "a solo of the same request stays: " << after.text();
              EXPECT_NE (after.tracks[2].find ("soloed"), std::string::npos) << after.text();
          } },
        { "two plug-ins", "ACTION: plugin_operation|add_plugin|1|Reverb\nACTION: plugin_operation|add_plugin_with_settings|2|Compressor|{\"threshold\": 0.5}",
          [] (const Held&, const Held& after) {
              // The semicolon ends the name, so a plug-in whose name merely goes on after "Reverb"
              // does not match.
              EXPECT_NE (after.tracks[0].find ("Reverb;"), std::string::npos) << after.text();
              EXPECT_NE (after.tracks[1].find ("Compressor;"), std::string::npos) << after.text();
          } },
        // The session is at 128 BPM from the tempo case on: bar 5 is at 7.5 s,
        // and the clip's eight beats last 3.75 s.
        { "a move as a cut and a paste", "ACTION: clip_operation|cut_clip_by_position|1|3\nACTION: clip_operation|paste_clip_at_time|7.5|3",
          [] (const Held&, const Held& after) {
              // A single clip shows that the cut took the old one away; a paste alone would leave
              // two. The end is 7.5 + 3.75 = 11.25 s.
              ASSERT_EQ (after.clips.size(), 1u) << after.text();
              EXPECT_EQ (after.clips[0], "Keys 7.500-11.250");
          } },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = held();
        ask (c.reply);
        const auto after = held();
        // If the request had no effect, the comparisons below would say nothing about undo or
        // saving.
        EXPECT_NE (after, before) << "the request changed nothing: " << contents().back();
        c.changed (before, after);
        // A reply can fail in one action and still change the session through another, which the
        // check for a difference would let pass.
        EXPECT_EQ (contents().back().find ("I couldn't"), std::string::npos) << contents().back();

        const auto file = folder.child ("after-" + std::to_string (++n) + ".dravoedit");
        // The save has to come before the undo, as the file must hold the state after the request
        // for the reopening below.
        ASSERT_TRUE (manager->saveSessionToUserLocation (file.getFullPathName().toStdString()));
        // Undo is called once on purpose. Had the two levels been two steps, Bass would be back
        // but Drums would still read -6.000, and the comparison with the state before would fail.
        ASSERT_TRUE (engine->undo());
        settle();
        EXPECT_EQ (held(), before) << "one undo brings the session back\nbefore:\n"
                                   << before.text() << "after the undo:\n"
                                   << held().text();

        // The saved session holds the changes; reopened, it is the next case's start.
        ASSERT_TRUE (manager->loadSessionFromURL (file));
        settle();
        EXPECT_EQ (held(), after) << "reopened:\n"
                                  << held().text() << "saved:\n"
                                  << after.text();
    }
}

TEST_F (RealBridgeRequestUndo, AQuestionBackIsShownAsWrittenAndLeavesNoStep)
{
    // A change of the person's own before the request: the undo after it must reach this one.
    engine->setVolume (id (0), faderPositionForLevelDb (-3.0f));
    const auto before = held();
    ask ("Which track do you mean: Keys or Bass?", "mute the keys");
    const auto shown = contents();
    ASSERT_EQ (shown.size(), 2u);
    // The whole text is compared, so anything added around the question fails the test.
    EXPECT_EQ (shown[1], "Which track do you mean: Keys or Bass?");
    EXPECT_EQ (held(), before);
    ASSERT_TRUE (engine->undo());
    // The track stood at 0 dB before the person's change to -3 dB. Had the question left a step,
    // even an empty one, this undo would have used it up and the level would still read -3.000.
    EXPECT_NE (trackLine (0).find ("level 0.000"), std::string::npos) << "the undo took back the person's change: " << trackLine (0);

    // A reply that claims a change it did not make is not shown as done.
    ask ("Done, I muted the keys.", "mute the keys");
    // The reply has no action line, so nothing was muted; its "Done" must give way to an answer
    // that begins with the refusal.
    EXPECT_EQ (contents().back().rfind ("I couldn't understand that request.", 0), 0u) << contents().back();
}

TEST_F (RealBridgeRequestUndo, AnAnalysisChangesNothingAndLeavesNoStep)
{
    // The session's chords and key are read for the answer (the Keys clip
    // has notes): that reading is no change of the person's.
    engine->setVolume (id (0), faderPositionForLevelDb (-3.0f));
    const auto before = held();
    ask ("This session has drums, bass and keys at 120 BPM.", "tell me about this session");
    EXPECT_EQ (contents().back(), "This session has drums, bass and keys at 120 BPM.");
    EXPECT_EQ (held(), before);
    // Chords and key are not part of Held, so the comparison above cannot show a step left by
    // reading them. This undo can: it would take back that step and leave the level at -3.000.
    ASSERT_TRUE (engine->undo());
    settle();
    EXPECT_NE (trackLine (0).find ("level 0.000"), std::string::npos) << "one undo takes back the person's change before the request: " << trackLine (0);
}

TEST_F (RealBridgeRequestUndo, GeneratedNotesLandAtTheCursorTheReplyMoved)
{
    ask ("Here is a bass line.\nACTION: timeline_operation|set_cursor|8|3\nACTION: midi_operation|create_midi|a bass line\n"
         "MIDI_NOTES: {\"notes\": [{\"pitch\": 40, \"startTime\": 0, \"duration\": 0.5, \"velocity\": 100}], \"clipLength\": 2}",
         "write a bass line on the keys at 8 seconds");
    const auto after = held();
    // The clip starts at the cursor's 8 s and ends after its length of 2, at 10 s. Notes placed
    // before the cursor action took effect would land elsewhere.
    EXPECT_NE (std::find (after.clips.begin(), after.clips.end(), "Keys 8.000-10.000"), after.clips.end())
        << "not at the cursor the reply set:\n"
        << after.text() << contents().back();
    // The clip from the setup and the new one; the notes must not replace or extend what was
    // there.
    EXPECT_EQ (after.clips.size(), 2u) << after.text();
    ASSERT_TRUE (engine->undo());
    settle();
    EXPECT_EQ (held().clips, std::vector<std::string> { "Keys 0.000-4.000" }) << "the notes and the cursor's request are one step";
}

TEST_F (RealBridgeRequestUndo, NotesWithoutADescriptionAreDescribedByTheRequestNeverByItsConstraints)
{
    // A range on the Keys after their clip, in MIDI mode: the request goes out
    // with its range and key constraints; the reply's notes have no words.
    vm->selectedTrackIndices = std::set<std::int64_t> { 2 };
    vm->hasActiveSelection = true;
    vm->selectionStartTime = 4.0f;
    vm->selectionEndTime = 8.0f;
    // Gives the selection time to reach the prompt before the request is sent.
    test::pumpMessagesFor (50);
    prompt->mode = std::string ("midi");
    const std::string request = "write a bass line in E minor";
    ask ("MIDI_NOTES: {\"notes\": [{\"pitch\": 40, \"startTime\": 0, \"duration\": 0.5, \"velocity\": 100}], \"clipLength\": 4}", request);
    const auto sent = server.requests().back().body;
    // Makes sure the test has something to prove: without constraints in the text sent, a
    // description equal to the request would show nothing.
    EXPECT_NE (sent.find ("Constraints (MIDI RANGE"), std::string::npos) << "the request carried its constraints";
    const auto& reply = prompt->conversationHistory.get().back();
    ASSERT_TRUE (reply.midiNotes.has_value()) << reply.content;
    EXPECT_EQ (reply.midiDescription, std::optional<std::string> (request));
    const auto& records = vm->generatedMidiClipMetadata.get();
    ASSERT_EQ (records.size(), 1u);
    // The clip's record must hold the same words as the reply in the conversation: what the person
    // typed, without the constraints added for the provider.
    EXPECT_EQ (records.begin()->second.originalPrompt, std::optional<std::string> (request));
}

TEST_F (RealBridgeRequestUndo, AFailingActionInTheMiddleKeepsWhatWasAppliedSaysWhichAndIsOneStep)
{
    const auto before = held();
    ask ("ACTION: mixing_operation|set_volume|1|-6\nACTION: mixing_operation|set_volume|Vocals|-3\nACTION: mixing_operation|mute_track|2");
    const auto shown = contents().back();
    // The failure comes first and names the track that was not found; what was applied follows it.
    EXPECT_EQ (shown.rfind ("I couldn't complete that request. Track 'Vocals' not found", 0), 0u) << shown;
    EXPECT_NE (shown.find ("What was applied: Set Drums volume to -6.0 dB Muted Bass"), std::string::npos) << shown;
    EXPECT_NE (trackLine (0).find ("level -6.000"), std::string::npos);
    // The mute stands after the failing action in the reply, so this shows that the remaining
    // actions still ran.
    EXPECT_NE (trackLine (1).find ("muted"), std::string::npos);
    // If the failure had split the request in two steps, one undo would take back the mute and
    // leave Drums at -6.000.
    ASSERT_TRUE (engine->undo());
    settle();
    EXPECT_EQ (held(), before) << held().text();
}

TEST_F (RealBridgeRequestUndo, TheAssistantsOwnUndoTakesBackTheWholeLastRequestAndItsRedoMakesItAgain)
{
    const auto before = held();
    ask ("ACTION: mixing_operation|set_volume|1|-6\nACTION: mixing_operation|mute_track|2\nACTION: loop_operation|set_loop_range|4|8");
    const auto after = held();
    // Without a difference here, the undo and redo checks below would pass even if neither did
    // anything.
    ASSERT_NE (after, before) << contents().back();

    ask ("ACTION: undo_operation|undo", "undo that");
    EXPECT_EQ (held(), before) << "one undo of the assistant's takes back all three changes\n"
                               << held().text() << contents().back();
    // The redo can work only if the undo request recorded no step of its own, since a new step
    // would normally discard what can be redone.
    ask ("ACTION: undo_operation|redo", "redo it");
    EXPECT_EQ (held(), after) << held().text() << contents().back();
}
