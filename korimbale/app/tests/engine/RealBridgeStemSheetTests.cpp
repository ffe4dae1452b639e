// The stem-separation sheet through the real engine on its null device, at
// 48 kHz, against a backend on 127.0.0.1 that records every request: every
// chosen stem is downloaded and checked before any track is made, then each
// becomes a track that starts where the clip starts and plays the clip's
// stretch of the music, all as one undo step; a stem that fails leaves
// nothing; Cancel stops the run and places nothing.
#include "Models/TimelineParser.h"
#include "Services/SessionDirectoryManager.h"
#include "ViewModels/StemSeparationModel.h"
#include "ViewModels/StemPlacement.h"
#include "support/EncodedAudio.h"
#include "support/FakeStemBackend.h"
#include "support/RealBridgeSessionFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace korimbale;

namespace
{
// Answers yes to an alert before show() returns, so code that waits for an answer goes on without
// a person, and keeps the alert for the test to read. A request for text is declined with nullopt.
class RecordingDialogs final : public Dialogs
{
public:
    void show (const Alert& alert, std::function<void (bool)> answer) override
    {
        // Stored before it is answered, so an alert shown from inside the answer is recorded after
        // this one.
        alerts.push_back (alert);
        if (answer)
            answer (true);
    }
    void askForText (const Alert&, const TextField&, std::function<void (std::optional<std::string>)> answer) override { answer (std::nullopt); }
    std::vector<Alert> alerts;
};

// Holds a saved session with one trimmed and moved clip, a backend on this machine and a sheet
// built for that clip. Tests choose the stems the backend offers, start a run and then read the
// engine, the Audio folder, the alerts and the backend's requests.
struct RealBridgeStemSheet : test::RealBridgeSessionFixture
{
    test::FakeStemBackend backend;
    std::unique_ptr<StemSplitService> service;
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    juce::File sessionFile, audio;
    std::unique_ptr<StemSeparationModel> sheet;
    // A count and not a flag, so that a test which runs several separations can wait for the
    // number to rise above what it was before.
    int runsEnded = 0;
    bool closed = false;
    // A placeholder until SetUp copies the real clip from the view model.
    AudioClip take = AudioClip ("", 0, "", 0, 0, 0, std::nullopt, std::nullopt, {}, {}, {}, std::nullopt, std::nullopt, false, 0, 0, 1, 1,
                                std::nullopt, std::nullopt, false);

    // Set in the constructor because the base fixture's SetUp runs after it and so finds the value
    // in place.
    RealBridgeStemSheet() { withExecutor = false; }

    void SetUp() override
    {
        RealBridgeSessionFixture::SetUp();
        ASSERT_TRUE (engine->setSampleRate (48000));
        service = std::make_unique<StemSplitService> (
            StemSplitService::Endpoints { backend.base() + "/korimbale/upload/audio/", backend.base() + "/korimbale/stem-split" },
            [] { return std::optional<StemSplitService::Credentials> ({ "header.eyJzdWIiOiJ1c2VyLTEifQ.signature", "user-1" }); },
            CurlHttpClient::shared());
        // 3 s at 44.1 kHz is 132,300 frames, so even at one byte a frame the take's file is longer
        // than two chunks of 65,536 bytes.
        service->chunkBytes = 64 * 1024;

        // The session is saved and its address given to the view model before any clip is added.
        // The Audio folder beside it is where the tests look for placed stems.
        sessionFile = folder.child ("Song").getChildFile ("Song.dravoedit");
        sessionFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (manager->saveSessionToUserLocation (sessionFile.getFullPathName().toStdString()));
        vm->timelineContent().setSessionURL (sessionFile);
        audio = SessionDirectoryManager::sessionFolder (sessionFile).getChildFile ("Audio");

        // The take: 3 s, played from 0.5 s for 1.5 s, at 2 s on the timeline.
        const auto takes = folder.child ("takes");
        takes.createDirectory();
        // 44.1 kHz on purpose: the engine runs at 48 kHz, so a mix-up of the two rates would move
        // the offsets checked below.
        const auto bytes = test::waveBytes (44100.0, 3.0);
        takes.getChildFile ("Take.wav").replaceWithData (bytes.data(), bytes.size());
        ASSERT_TRUE (manager->addTracks ({ "Take.wav" }, takes.getFullPathName().toStdString(), 0.0f, 0.0f));
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->clips->size() == 1; }));
        const auto id = vm->clips.get().front().id;
        const double loopStart = vm->clips.get().front().startTime;
        // Both edges are timeline positions. For a clip that starts at 0 this keeps 0.5 s to 2.0
        // s: 1.5 s long, playing from 0.5 s into its file. The move that follows changes only
        // where it starts, so it then covers 2.0 s to 3.5 s.
        ASSERT_TRUE (engine->resizeClip (id.c_str(), loopStart + 0.5, loopStart + 2.0));
        ASSERT_TRUE (engine->moveClip (id.c_str(), 2.0));
        manager->refreshTimeline();
        // The sheet is given the view model's copy of the clip, so wait until that copy shows the
        // move; taken earlier, it would still hold the old start.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return std::abs (vm->clips.get().front().startTime - 2.0f) < 1.0e-3f; }));
        take = vm->clips.get().front();
        // The tests compare the placed stems with these two numbers, so setting up stops here if
        // the trim did not take.
        ASSERT_NEAR (take.duration, 1.5, 1.0e-3);
        ASSERT_NEAR (engine->getClipOffset (take.id.c_str()), 0.5, 1.0e-6);

        // The callback captures the fixture and not the sheet, so the end of a run is still
        // counted once the sheet has been destroyed.
        StemSeparationModel::Services s { *service, analytics, paths, Scheduler::shared(), {}, [this] { ++runsEnded; } };
        sheet = std::make_unique<StemSeparationModel> (*vm, take, dialogs, s);
        sheet->onClose = [this] { closed = true; };
    }

    void TearDown() override
    {
        // The sheet was built on the view model, so it goes before the base fixture takes its own
        // parts down.
        sheet.reset();
        RealBridgeSessionFixture::TearDown();
    }

    // Sets the backend's answer to a separation: one entry for each pair, in the order given, with
    // an address under /files/. The order matters, since tests put a failing or held stem between
    // others and check what was requested after it.
    void stems (std::vector<std::pair<std::string, std::string>> groupsAndFiles)
    {
        auto list = json::Json::array();
        for (const auto& [group, file] : groupsAndFiles)
            list.push_back ({ { "stem_group", group }, { "s3_url", backend.base() + "/files/" + file } });
        backend.stems = json::Json { { "song_id", "song-1" }, { "stems", list } }.dump();
    }

    bool runToItsEnd()
    {
        // Read before the start, so a run that ends inside performStemSeparation() is noticed too.
        // The result is false if no run ended before the pump gave up.
        const int before = runsEnded;
        sheet->performStemSeparation();
        return test::pumpMessagesUntil ([&] { return runsEnded > before; });
    }

    // Names directly in the session's Audio folder. A folder that does not exist gives an empty
    // set, so "nothing was left" holds whether or not a run created it.
    std::set<std::string> audioFiles() const
    {
        std::set<std::string> names;
        for (const auto& f : audio.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            names.insert (f.getFileName().toStdString());
        return names;
    }

    /** The clips besides the take, as the engine holds them. */
    std::vector<AudioClip> newClips()
    {
        std::vector<AudioClip> out;
        // Asks the engine and not the view model, so a test need not refresh the timeline before
        // it counts.
        for (const auto& c : TimelineParser::parseClips (engine->getTimeline().value_or ("{}")))
            if (c.id != take.id)
                out.push_back (c);
        return out;
    }
    std::size_t engineTracks() { return TimelineParser::parseTracks (engine->getTimeline().value_or ("{}")).size(); }

    const test::RecordingAnalytics::Event* lastEvent (const std::string& name) const
    {
        // Searches from the newest event back, so in a loop of cases the event found is that of
        // the latest run. The pointer leads into the recorded list: use it before anything more is
        // recorded.
        for (auto it = analytics.events.rbegin(); it != analytics.events.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }
};

TEST_F (RealBridgeStemSheet, EachStemStartsWhereTheClipStartsAndPlaysItsStretchAtItsOwnRate)
{
    audio.createDirectory();
    // Takes the very name the vocals stem would get, which makes the stem fall back to
    // "Take_vocals 2.wav".
    audio.getChildFile ("Take_vocals.wav").replaceWithText ("the person's own file"); // a clip may play it
    // The two stems differ in rate, so an offset carried over in samples would be wrong for one of
    // them: 0.5 s is 22,050 samples at 44.1 kHz but 24,000 at 48 kHz.
    backend.files["v.wav"] = test::waveBytes (44100.0, 3.0);
    backend.files["d.wav"] = test::waveBytes (48000.0, 3.0);
    // "Drums" is capitalised and "vocals" is not: the file names expected below keep the backend's
    // spelling, while the stem is still recognised as a kept one.
    stems ({ { "vocals", "v.wav" }, { "Drums", "d.wav" }, { "bass", "b.wav" } });
    sheet->toggle (StemType::bass); // not kept: never downloaded
    const auto tracksBefore = engineTracks();

    ASSERT_TRUE (runToItsEnd());
    EXPECT_TRUE (dialogs->alerts.empty());
    EXPECT_TRUE (closed);
    EXPECT_FALSE (sheet->isProcessing());

    const auto placed = newClips();
    ASSERT_EQ (placed.size(), 2u);
    EXPECT_EQ (engineTracks(), tracksBefore + 2);
    for (const auto& c : placed)
    {
        // Read back through the bridge: where it starts, where it plays from, how long.
        EXPECT_NEAR (c.startTime, 2.0, 1.0e-3) << c.name;
        EXPECT_NEAR (c.duration, 1.5, 1.0e-3) << c.name;
        EXPECT_NEAR (engine->getClipOffset (c.id.c_str()), 0.5, 1.0e-3) << c.name;
    }
    EXPECT_EQ (audioFiles(), (std::set<std::string> { "Take_vocals.wav", "Take_vocals 2.wav", "Take_Drums.wav" }));
    // The name alone would not show that the file had been overwritten, so its text is compared as
    // well.
    EXPECT_EQ (audio.getChildFile ("Take_vocals.wav").loadFileAsString(), "the person's own file");

    const auto requests = backend.requestList();
    EXPECT_EQ (std::count (requests.begin(), requests.end(), "GET /files/b.wav"), 0);
    // The last kept stem's download is the final request: placing the tracks asks nothing more of
    // the backend.
    EXPECT_EQ (requests.back(), "GET /files/d.wav");
    const auto* done = lastEvent ("stems_separated_completed");
    ASSERT_NE (done, nullptr);
    EXPECT_EQ (done->properties["success"], true);
    EXPECT_EQ (done->properties["stems_created"], 2);
    // Bass counts as available because the backend offered it, though it was switched off; only
    // the two kept stems count as created.
    EXPECT_EQ (done->properties["total_stems_available"], 3);
    ASSERT_NE (lastEvent ("tracks_created_from_stems"), nullptr);

    // Both tracks were one step: one undo takes both away.
    ASSERT_TRUE (engine->undo());
    EXPECT_TRUE (newClips().empty());
    // Had each stem been a step of its own, a single undo would have left tracksBefore + 1.
    EXPECT_EQ (engineTracks(), tracksBefore);
}

// The drums fail between a vocals stem that comes down and a bass stem still to come, so one run
// shows both the cleaning up of what was fetched and the stop before the rest.
TEST_F (RealBridgeStemSheet, AStemThatFailsLeavesNoTrackAndNoFileAndSaysWhichAndWhy)
{
    struct Case
    {
        const char* what;
        std::string failing;
        bool notFound;
        // Only the beginning of the alert's text. For the short file that is just the stem's name,
        // as the words after it are left open.
        std::string reason;
    };
    const Case cases[] = {
        { "a stem answering 404", "d404.wav", true, "Drums: HTTP error: 404" },
        { "a stem shorter than announced", "dshort.wav", false, "Drums: " },
        { "a stem that is no audio", "dtext.wav", false, "Drums: The downloaded file is no audio file that opens" },
    };
    // The faults are tied to file names and stay set for the whole test; a case picks its fault by
    // the name it gives the drums.
    backend.notFound.insert ("d404.wav");
    backend.cutShort.insert ("dshort.wav");
    backend.files["dtext.wav"] = "this is no audio at all";
    const auto tracksBefore = engineTracks();
    for (const auto& c : cases)
    {
        // The cases share one sheet, so what the last one left is reset here. Running it again
        // also shows that a failed run leaves the sheet able to start anew.
        dialogs->alerts.clear();
        closed = false;
        stems ({ { "vocals", "v.wav" }, { "drums", c.failing }, { "bass", "b.wav" } });
        ASSERT_TRUE (runToItsEnd()) << c.what;
        ASSERT_EQ (dialogs->alerts.size(), 1u) << c.what;
        EXPECT_EQ (dialogs->alerts[0].message, "Stem Separation Failed") << c.what;
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the reason.
        EXPECT_EQ (dialogs->alerts[0].informativeText.rfind (c.reason, 0), 0u) << c.what << ": " << dialogs->alerts[0].informativeText;
        EXPECT_FALSE (closed) << c.what;
        EXPECT_FALSE (sheet->isProcessing()) << c.what << ": the rows again";
        EXPECT_TRUE (newClips().empty()) << c.what;
        EXPECT_EQ (engineTracks(), tracksBefore) << c.what;
        EXPECT_TRUE (audioFiles().empty()) << c.what << ": the vocals' download is gone too";
        const auto* done = lastEvent ("stems_separated_completed");
        ASSERT_NE (done, nullptr);
        EXPECT_EQ (done->properties["success"], false) << c.what;
        // The list grows over the cases, so a count of zero also covers the runs before this one.
        const auto requests = backend.requestList();
        EXPECT_EQ (std::count (requests.begin(), requests.end(), "GET /files/b.wav"), 0) << c.what << ": nothing after the failure";
    }
}

TEST_F (RealBridgeStemSheet, CancelStopsTheRunWhereverItIsAndPlacesNothing)
{
    // The backend holds the request whose path is `gate`; `lastRequest` is what must still be the
    // newest request when the run has ended.
    struct Case
    {
        const char* what;
        std::string gate;
        std::string lastRequest;
    };
    const Case cases[] = {
        { "during the upload", "/korimbale/upload/audio/6f1c2a3b-0000-4000-8000-00000000abcd", "PATCH /korimbale/upload/audio/6f1c2a3b-0000-4000-8000-00000000abcd" },
        { "during a download", "/files/d.wav", "GET /files/d.wav" },
    };
    stems ({ { "vocals", "v.wav" }, { "drums", "d.wav" }, { "bass", "b.wav" } });
    for (const auto& c : cases)
    {
        {
            // The lock guards fields shared with the running backend. The gate is shut again
            // because the case before opened it, and the list is emptied so that its last entry
            // belongs to this case.
            std::lock_guard g (backend.lock);
            backend.gated = { c.gate };
            backend.gateOpen = false;
            backend.requests.clear();
        }
        closed = false;
        const int before = runsEnded;
        sheet->performStemSeparation();
        // Cancel only once a request is being held, so that the run is certainly in the middle of
        // the step the case names.
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return backend.waitingNow() > 0; })) << c.what;
        sheet->cancel();
        // Checked while the request is still held: the sheet closes at once and does not wait for
        // the run. The gate then opens so that the held request can finish and the run can end.
        EXPECT_TRUE (closed) << c.what;
        backend.openGate();
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return runsEnded > before; })) << c.what;
        // In the download case the bass is still to come, so a run that went on would have asked
        // for b.wav after d.wav.
        EXPECT_EQ (backend.requestList().back(), c.lastRequest) << c.what << ": no request after Cancel";
        EXPECT_TRUE (newClips().empty()) << c.what;
        EXPECT_TRUE (audioFiles().empty()) << c.what;
        EXPECT_TRUE (dialogs->alerts.empty()) << c.what;
    }
}

TEST_F (RealBridgeStemSheet, ClosingTheSheetLeavesTheRunGoing)
{
    stems ({ { "vocals", "v.wav" } });
    {
        std::lock_guard g (backend.lock);
        backend.gated = { "/files/v.wav" };
    }
    const int before = runsEnded;
    sheet->performStemSeparation();
    // The sheet is closed and destroyed while the download is held, so checking the stem and
    // placing its track both happen without it.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return backend.waitingNow() > 0; }));
    sheet->close();
    sheet.reset(); // the sheet is gone
    backend.openGate();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return runsEnded > before; }));
    const auto placed = newClips();
    ASSERT_EQ (placed.size(), 1u);
    EXPECT_NEAR (placed[0].startTime, 2.0, 1.0e-3);
}
} // namespace

// What came down is judged by the readers the session plays with, not by its
// name or its announced type.
TEST_F (RealBridgeStemSheet, TheEnginesReadersJudgeWhetherADownloadIsSound)
{
    const auto dir = folder.child ("downloads");
    ASSERT_TRUE (dir.createDirectory());
    // `sound` is the verdict expected of the engine's readers; the names mislead on purpose, with
    // audio called .download and a web page called .wav.
    struct Case
    {
        const char* name;
        const char* muxer; // encoded by the test; none: `text` written as it is
        const char* encoder;
        const char* text;
        bool sound;
    };
    const Case cases[] = {
        { "tone.wav", "wav", "pcm_s16le", nullptr, true },
        { "tone.download", "wav", "pcm_s16le", nullptr, true }, // the temporary name a download waits under
        { "tone-mp3.download", "mp3", "libmp3lame", nullptr, true },
        { "tone.mp3", "mp3", "libmp3lame", nullptr, true },
        { "page.wav", nullptr, nullptr, "<html><body>Sign in</body></html>", false },
        { "empty.wav", nullptr, nullptr, "", false },
        { "RIFF.wav", nullptr, nullptr, "RIFF\x24\0\0\0WAVEfmt ", false },
    };
    for (const auto& c : cases)
    {
        const auto file = dir.getChildFile (c.name);
        // encodeSine returns an empty string on success and otherwise the reason, which the failed
        // assertion then prints.
        if (c.muxer != nullptr)
            ASSERT_EQ (test::encodeSine (file, c.muxer, c.encoder, 44100, 2, 0.5), "") << c.name;
        else
            ASSERT_TRUE (file.replaceWithText (c.text)) << c.name;
        const auto refused = StemPlacement::refusalOfAudio (engine.get(), file);
        // refusalOfAudio returns the reason for a refusal, so having no value means the file was
        // accepted.
        EXPECT_EQ (! refused.has_value(), c.sound) << c.name << ": " << refused.value_or ("");
    }
    EXPECT_EQ (StemPlacement::refusalOfAudio (engine.get(), dir.getChildFile ("missing.wav")),
               std::optional<std::string> ("The downloaded file is no audio file that opens"));
    // tone.wav was accepted in the loop above, so only the absent engine can be the reason here.
    EXPECT_EQ (StemPlacement::refusalOfAudio (nullptr, dir.getChildFile ("tone.wav")),
               std::optional<std::string> ("No engine to open the downloaded file"));
}

TEST_F (RealBridgeStemSheet, AClipWithNoAudioToSendIsRefusedAtOnceSayingWhy)
{
    // A MIDI clip named like the take, whose file lies in the session's Audio
    // folder: still nothing goes up. The words are those the engine's song
    // analysis gives for the same clip.
    audio.createDirectory();
    const auto bytes = test::waveBytes (44100.0, 1.0);
    // Real audio under exactly the name the clip is given below, so a search by name would find
    // something to send. The refusal therefore has to come from the kind of clip.
    audio.getChildFile ("Notes").replaceWithData (bytes.data(), bytes.size());
    ASSERT_TRUE (manager->newMidiTrack());
    manager->refreshTimeline();
    std::optional<Track> keys;
    ASSERT_TRUE (test::pumpMessagesUntil ([&] {
        for (const auto& t : vm->tracks.get())
            if (t.type == TrackType::midi)
                keys = t;
        return keys.has_value();
    },
                                          5000));
    // A track has two ids: the engine is called with engineTrackId, while the clip is found again
    // below through the track's id, which its trackId holds.
    ASSERT_TRUE (manager->addMidiClipToTrack (std::to_string (keys->engineTrackId), 1.0, R"({"notes":[{"pitch":60,"startTime":0.0,"velocity":100,"length":0.5}]})", 2.0));
    manager->refreshTimeline();
    std::optional<AudioClip> notes;
    ASSERT_TRUE (test::pumpMessagesUntil ([&] {
        for (const auto& c : vm->clips.get())
            if (c.trackId == keys->id)
                notes = c;
        return notes.has_value();
    },
                                          5000));
    // Renames only this copy, which is what the sheet is given; the clip in the session keeps its
    // name.
    notes->name = "Notes";
    // The expected words are asked of the engine, so the test fails if the sheet and the song
    // analysis come to differ.
    const auto analysis = json::parse (engine->analyzeSongStructureForClip (notes->id).value_or ("{}"));
    ASSERT_TRUE (analysis && analysis->contains ("error"));
    const auto analysisSays = (*analysis)["error"].get<std::string>();

    // An audio clip whose file is nowhere (the engine plays none for it
    // either): nothing to send.
    auto gone = take;
    // A copy of the take with another id and a path into a folder that was not created, so neither
    // leads to audio. Its name is the one the alert must quote.
    gone.id = "987654321";
    gone.filePath = folder.child ("gone").getChildFile ("Take.wav").getFullPathName().toStdString();
    gone.name = "Gone.wav";
    const struct
    {
        const char* what;
        AudioClip clip;
        std::string says;
    } rows[] = {
        { "a MIDI clip", *notes, analysisSays },
        { "an audio clip whose file is nowhere", gone, "Could not find the audio file of \"Gone.wav\"" },
    };
    EXPECT_EQ (analysisSays, StemSeparationModel::notAudioClip);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        StemSeparationModel::Services s { *service, analytics, paths, Scheduler::shared(), {}, [this] { ++runsEnded; } };
        auto refused = std::make_unique<StemSeparationModel> (*vm, row.clip, dialogs, s);
        dialogs->alerts.clear();
        const auto clipsBefore = newClips().size();
        refused->performStemSeparation();
        // No messages are pumped between the call and this check, so the alert has to be shown
        // inside performStemSeparation() itself.
        ASSERT_EQ (dialogs->alerts.size(), 1u) << "said at once, on screen";
        EXPECT_EQ (dialogs->alerts[0].message, "Stem Separation Failed");
        EXPECT_EQ (dialogs->alerts[0].informativeText, row.says);
        EXPECT_FALSE (refused->isProcessing()) << "the rows again";
        EXPECT_TRUE (refused->canSeparate());
        // Gives a request or a run started by mistake time to appear before the checks that there
        // was none.
        test::pumpMessagesFor (200);
        EXPECT_TRUE (backend.requestList().empty()) << "nothing was sent";
        // Zero holds across both rows because this test starts no run that should end. A sign-in
        // refusal differs: the next test waits for such a run to end.
        EXPECT_EQ (runsEnded, 0) << "no separation ran";
        EXPECT_EQ (newClips().size(), clipsBefore) << "no track was made";
    }
}

TEST_F (RealBridgeStemSheet, WithoutAnAccountServiceTheSheetSaysTheSeparationNeedsOne)
{
    // Nobody is signed in: with an account service that is what to mend, without one there is nobody to sign in to.
    const struct
    {
        bool accountService;
        std::string text;
    } rows[] = {
        { false, "Stem separation runs on the account service, and this build has no account service, so it cannot separate stems." },
        { true, "Authentication required. Please sign in." },
    };
    for (const auto& row : rows)
    {
        // Hands out no credentials, so the run ends before anything is sent; the two rows differ
        // only in hasAccountService, which decides the wording.
        StemSplitService signedOut (
            { backend.base() + "/korimbale/upload/audio/", backend.base() + "/korimbale/stem-split" },
            [] { return std::optional<StemSplitService::Credentials>(); }, CurlHttpClient::shared());
        signedOut.hasAccountService = [&row] { return row.accountService; };
        StemSeparationModel::Services s { signedOut, analytics, paths, Scheduler::shared(), {}, [this] { ++runsEnded; } };
        // Replaces the fixture's sheet, because runToItsEnd() drives that member.
        sheet = std::make_unique<StemSeparationModel> (*vm, take, dialogs, s);
        dialogs->alerts.clear();
        ASSERT_TRUE (runToItsEnd());
        ASSERT_EQ (dialogs->alerts.size(), 1u);
        EXPECT_EQ (dialogs->alerts[0].message, "Stem Separation Failed");
        EXPECT_EQ (dialogs->alerts[0].informativeText, row.text);
        EXPECT_TRUE (backend.requestList().empty()) << "nothing was sent";
        EXPECT_TRUE (newClips().empty());
        // The sheet was given signedOut, which lives only for this pass of the loop, so it is
        // destroyed first.
        sheet.reset();
    }
}
