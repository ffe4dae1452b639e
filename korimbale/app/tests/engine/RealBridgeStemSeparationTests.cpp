// The assistant's stem separation through the real engine on its null device,
// at 48 kHz, against a backend on 127.0.0.1 that speaks the resumable upload:
// the clip's file is uploaded, each stem is downloaded into the session's
// audio folder under a safe name of its own and becomes a track starting where
// the clip starts; a stem that fails to download is listed and skipped.
#include "Services/SessionDirectoryManager.h"
#include "Services/StemSplitService.h"
#include "support/FakeStemBackend.h"
#include "support/RealBridgeSessionFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace korimbale;

namespace
{
using test::waveBytes;

struct RealBridgeStemSeparation : test::RealBridgeSessionFixture
{
    test::FakeStemBackend backend;
    std::unique_ptr<StemSplitService> service;
    juce::File sessionFile;
    const std::string token = "header.eyJzdWIiOiJ1c2VyLTEifQ.signature";

    void SetUp() override
    {
        RealBridgeSessionFixture::SetUp();
        ASSERT_TRUE (engine->setSampleRate (48000));
        service = std::make_unique<StemSplitService> (
            StemSplitService::Endpoints { backend.base() + "/korimbale/upload/audio/", backend.base() + "/korimbale/stem-split" },
            [this] { return std::optional<StemSplitService::Credentials> ({ token, "user-1" }); }, CurlHttpClient::shared());
        service->chunkBytes = 32 * 1024; // the take goes up in several pieces
        executor = std::make_unique<ActionExecutor> (manager.get(), mixer.get(), vm.get(),
                                                     ActionExecutor::Services { Scheduler::shared(), analytics, service.get() });

        sessionFile = folder.child ("Song").getChildFile ("Song.dravoedit");
        sessionFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (manager->saveSessionToUserLocation (sessionFile.getFullPathName().toStdString()));
        vm->timelineContent().setSessionURL (sessionFile);

        // The take: a clip at 2 s on the first track.
        const auto takes = folder.child ("takes");
        takes.createDirectory();
        const auto bytes = waveBytes();
        takes.getChildFile ("Take.wav").replaceWithData (bytes.data(), bytes.size());
        ASSERT_TRUE (manager->addTracks ({ "Take.wav" }, takes.getFullPathName().toStdString(), 0.0f, 0.0f));
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->clips->size() == 1; }));
        ASSERT_TRUE (engine->moveClip (vm->clips.get().front().id.c_str(), 2.0));
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return std::abs (vm->clips.get().front().startTime - 2.0f) < 1.0e-3f; }));
    }

    void TearDown() override
    {
        executor.reset();
        RealBridgeSessionFixture::TearDown();
    }
};

TEST_F (RealBridgeStemSeparation, StemsBecomeTracksWhereTheClipStartsUnderSafeNamesOfTheirOwn)
{
    const auto audio = SessionDirectoryManager::sessionFolder (sessionFile).getChildFile ("Audio");
    audio.createDirectory();
    audio.getChildFile ("Take_vocals.wav").replaceWithText ("the person's own file"); // never overwritten

    const std::string longGroup (300, 'x');
    backend.stems = json::Json { { "song_id", "song-9" },
                                 { "stems",
                                   json::Json::array ({ { { "stem_group", "vocals" }, { "s3_url", backend.base() + "/files/v.wav" } },
                                                        { { "stem_group", "../escape" }, { "s3_url", backend.base() + "/files/d.wav?sig=1" } },
                                                        { { "stem_group", "a/b\x01" }, { "s3_url", backend.base() + "/files/b.wav" } },
                                                        { { "stem_group", longGroup }, { "s3_url", backend.base() + "/files/o.wav" } },
                                                        { { "stem_group", "other" }, { "s3_url", backend.base() + "/files/missing.wav" } } }) } }
                        .dump();

    const auto clip = vm->clips.get().front();
    const auto tracksBefore = vm->tracks->size();
    const auto r = runOne (AIAction::ActionType::clipOperation, { { "operation", "separate_stems" }, { "clipId", clip.id } });
    ASSERT_TRUE (r.success) << r.message;
    EXPECT_EQ (r.message, "Separated stems into 4 tracks: Vocals, ../escape, A/b\x01, " + std::string (1, 'X') + std::string (299, 'x') + ", Other (not added: Other)");
    EXPECT_EQ (r.details["tracksCreated"], 4);
    EXPECT_EQ (r.details["notAdded"], "Other");

    // The upload reached the backend whole, with the user's token, before the
    // split was asked for and the stems were fetched one by one.
    {
        std::lock_guard g (backend.lock);
        std::vector<std::string> order;
        for (const auto& r : backend.requests)
            if (order.empty() || order.back() != r)
                order.push_back (r);
        const std::vector<std::string> expected { "POST /korimbale/upload/audio/",
                                                  "PATCH /korimbale/upload/audio/6f1c2a3b-0000-4000-8000-00000000abcd",
                                                  "GET /korimbale/upload/audio/6f1c2a3b-0000-4000-8000-00000000abcd",
                                                  "POST /korimbale/stem-split",
                                                  "GET /files/v.wav",
                                                  "GET /files/d.wav",
                                                  "GET /files/b.wav",
                                                  "GET /files/o.wav",
                                                  "GET /files/missing.wav" };
        EXPECT_EQ (order, expected);
        EXPECT_GT (std::count (backend.requests.begin(), backend.requests.end(), expected[1]), 1); // in several pieces
        EXPECT_EQ (backend.uploaded.size(), (std::size_t) folder.child ("takes").getChildFile ("Take.wav").getSize());
        EXPECT_EQ (backend.authorization, "Bearer " + token);
    }

    // Every stem file is inside the Audio folder, under a name of its own.
    EXPECT_EQ (audio.getChildFile ("Take_vocals.wav").loadFileAsString(), "the person's own file");
    juce::Array<juce::File> files;
    audio.findChildFiles (files, juce::File::findFiles, false);
    std::set<std::string> names;
    for (const auto& f : files)
        names.insert (f.getFileName().toStdString());
    EXPECT_TRUE (names.count ("Take_vocals 2.wav"));
    EXPECT_TRUE (names.count ("Take___escape.wav"));
    EXPECT_TRUE (names.count ("Take_" + std::string (60, 'x') + ".wav"));
    EXPECT_TRUE (names.count ("Take_a_b_.wav"));
    EXPECT_EQ (names.size(), 5u); // the person's file and four stems; the failed one left nothing
    for (const auto& n : names)
        EXPECT_LE (n.size(), 200u) << n;
    EXPECT_FALSE (folder.child ("Song").getChildFile ("escape.wav").exists());

    // Four new tracks, each with its stem starting where the take starts.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return vm->tracks->size() == tracksBefore + 4 && vm->clips->size() == 5; }));
    for (const auto& c : vm->clips.get())
        EXPECT_NEAR (c.startTime, clip.startTime, 1.0e-3) << c.name;
    EXPECT_NEAR (clip.startTime, 2.0, 1.0e-3);
}

TEST_F (RealBridgeStemSeparation, FailuresSayWhatHappenedAndChangeNothing)
{
    struct Case
    {
        json::Json parameters;
        std::string message;
    };
    const Case cases[] = {
        { { { "operation", "separate_stems" }, { "clipId", "no-such-clip" }, { "trackIdentifier", "1" } }, "Clip not found" },
        { { { "operation", "separate_stems" }, { "clipId", 5 } }, "Missing clip_id or track_id parameter" },
        { { { "operation", "separate_stems" }, { "trackIdentifier", "Strings" } }, "Track 'Strings' not found (the tracks are 1. Track 1)" },
    };
    for (const auto& c : cases)
    {
        const auto r = runOne (AIAction::ActionType::clipOperation, c.parameters);
        EXPECT_FALSE (r.success) << c.parameters.dump();
        EXPECT_EQ (r.message, c.message) << c.parameters.dump();
    }

    // The backend's refusal ends the request with its words; nothing changed.
    backend.refuseUploads = true;
    const auto refused = runActions ({ AIAction { AIAction::ActionType::clipOperation, { { "operation", "separate_stems" }, { "trackIdentifier", "1" } }, 1.0 } });
    ASSERT_EQ (refused.size(), 1u);
    EXPECT_FALSE (refused[0].success);
    EXPECT_NE (refused[0].message.find ("TUS upload failed: Failed to create upload: HTTP 507 - quota exceeded"), std::string::npos) << refused[0].message;
    EXPECT_EQ (vm->tracks->size(), 1u);
    backend.refuseUploads = false;

    // A number as the clip id counts as absent: the track decides.
    backend.stems = R"({"song_id":"s","stems":[]})";
    const auto none = runOne (AIAction::ActionType::clipOperation, { { "operation", "separate_stems" }, { "clipId", 5 }, { "trackIdentifier", "1" } });
    EXPECT_FALSE (none.success);
    EXPECT_EQ (none.message, "No stems were returned from separation");
    EXPECT_EQ (vm->tracks->size(), 1u);
    std::lock_guard g (backend.lock);
    EXPECT_EQ (std::count (backend.requests.begin(), backend.requests.end(), "POST /korimbale/stem-split"), 1);
}
} // namespace
