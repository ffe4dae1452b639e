// A stem separation the agent starts, on the real engine's null device, its
// backend a fake on 127.0.0.1 whose split waits at a gate: the agent's next
// tool calls and the person's next request run while it uploads and splits;
// Stop and closing the session end it before it adds anything; the tracks it
// adds are one undo step of their own.
#include "Services/StemSplitService.h"
#include "Services/SessionDirectoryManager.h"
#include "Utils/FaderLaw.h"
#include "support/FakeStemBackend.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>

using namespace korimbale;

namespace
{
constexpr const char* splitPath = "/korimbale/stem-split";

json::Json parsed (const std::string& text) { return json::parse (text).value_or (json::Json()); }

struct AgentStemSeparation : test::RealBridgePromptFixture
{
    test::FakeStemBackend backend;
    std::unique_ptr<StemSplitService> service;
    juce::File sessionFile;

    /** The temporary folder the engine puts its plug-in host's files in: the test's own. */
    juce::File temporary;
    std::optional<std::string> previousTemporary;

    void SetUp() override
    {
        if (const char* old = std::getenv ("TMPDIR"))
            previousTemporary = old;
        temporary = folder.child ("tmp");
        temporary.createDirectory();
        ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
        service = std::make_unique<StemSplitService> (
            StemSplitService::Endpoints { backend.base() + "/korimbale/upload/audio/", backend.base() + splitPath },
            [] { return std::optional<StemSplitService::Credentials> ({ "header.eyJzdWIiOiJ1c2VyLTEifQ.signature", "user-1" }); },
            CurlHttpClient::shared());
        stems = service.get();
        startPrompt();
        ASSERT_TRUE (engine->setSampleRate (48000));
        sessionFile = folder.child ("Song").getChildFile ("Song.dravoedit");
        sessionFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (manager->saveSessionToUserLocation (sessionFile.getFullPathName().toStdString()));
        vm->timelineContent().setSessionURL (sessionFile);

        // The take the agent separates: one clip on the first track.
        const auto takes = folder.child ("takes");
        takes.createDirectory();
        const auto bytes = test::waveBytes();
        takes.getChildFile ("Take.wav").replaceWithData (bytes.data(), bytes.size());
        ASSERT_TRUE (manager->addTracks ({ "Take.wav" }, takes.getFullPathName().toStdString(), 0.0f, 0.0f));
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->clips->size() == 1; }));
        connectPrompt();

        backend.stems = json::Json { { "song_id", "song-1" },
                                     { "stems", json::Json::array ({ { { "stem_group", "vocals" }, { "s3_url", backend.base() + "/files/v.wav" } },
                                                                     { { "stem_group", "drums" }, { "s3_url", backend.base() + "/files/d.wav" } } }) } }
                            .dump();
        // The split waits until the test lets it answer.
        backend.gated = { splitPath };
    }

    void TearDown() override
    {
        backend.openGate();
        // A separation reports to the fixture's analytics after its tracks
        // are in: each one's end is awaited before the fixture goes.
        EXPECT_TRUE (test::pumpMessagesUntil ([this] { return separationsEnded(); })) << "a separation still runs";
        RealBridgePromptFixture::TearDown();
        if (previousTemporary)
            ::setenv ("TMPDIR", previousTemporary->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
    }

    /** The plug-in host's folders in the test's temporary folder: those
        holding the LV2 descriptions it writes there as the engine starts. */
    juce::StringArray pluginHostFolders() const
    {
        juce::StringArray names;
        for (const auto& f : temporary.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (! f.findChildFiles (juce::File::findFiles, true, "*.ttl", juce::File::FollowSymlinks::no).isEmpty())
                names.add (f.getFileName());
        return names;
    }

    bool separationsEnded() const
    {
        if (prompt == nullptr)
            return true; // closed with its window
        for (const auto& m : prompt->conversationHistory.get())
            for (const auto& s : m.toolCallSteps)
                if (s.label == "Separating stems" && ! s.isComplete)
                    return false;
        return true;
    }

    ZorviAgentService::ToolRun call (const std::string& tool, const json::Json& arguments)
    {
        std::optional<ZorviAgentService::ToolRun> answer;
        prompt->executeAgentToolCall (tool, json::write (arguments)).start ([&] (auto a) { answer = a; });
        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return answer.has_value(); })) << tool;
        return answer.value_or (ZorviAgentService::ToolRun {});
    }

    /** The separation started by the agent, now waiting for its split. */
    void startSeparation()
    {
        const auto started = call ("separate_stems", { { "clipId", vm->clips.get().front().id } });
        ASSERT_TRUE (started.success) << started.resultJSON;
        EXPECT_NE (parsed (started.resultJSON).value ("message", std::string()).find ("Stem separation started"), std::string::npos) << started.resultJSON;
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return backend.waitingNow() == 1; })) << "the upload went and the split waits";
    }

    int stemRequests()
    {
        int n = 0;
        for (const auto& r : backend.requestList())
            n += r.rfind ("GET /files/", 0) == 0 ? 1 : 0;
        return n;
    }

    juce::Array<juce::File> audioFiles() const
    {
        juce::Array<juce::File> files;
        const auto audio = SessionDirectoryManager::sessionFolder (sessionFile).getChildFile ("Audio");
        if (audio.isDirectory())
            audio.findChildFiles (files, juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        return files;
    }

    std::optional<ToolCallStep> separationStep() const
    {
        for (const auto& m : prompt->conversationHistory.get())
            for (const auto& s : m.toolCallSteps)
                if (s.label == "Separating stems")
                    return s;
        return std::nullopt;
    }

    /** The separation was told to stop: its split answers now, and nothing may follow. */
    void letTheSplitAnswerAndWait()
    {
        backend.openGate();
        test::pumpMessagesFor (1500);
        settle();
    }
};
} // namespace

TEST_F (AgentStemSeparation, OtherWorkRunsWhileItSplitsAndItsTracksAreOneUndoStepOfTheirOwn)
{
    const auto tracksBefore = vm->tracks->size();
    startSeparation();

    // The agent's next tool call runs on the session meanwhile...
    const auto level = call ("mixing_operation", { { "operation", "set_volume" }, { "trackIdentifier", "1" }, { "volumeValue", -9 } });
    EXPECT_TRUE (level.success) << level.resultJSON;
    EXPECT_NEAR (levelDbForFaderPosition (engine->getVolume (id (0))), -9.0f, 0.05f);
    // ...and so does the person's next request.
    ask ("ACTION: track_operation|create_midi_track", "add a midi track");
    EXPECT_EQ (vm->tracks->size(), tracksBefore + 1) << "the request was applied while the separation ran";
    for (const auto& c : contents())
        EXPECT_EQ (c.find ("still being applied"), std::string::npos) << c;

    backend.openGate();
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return vm->tracks->size() == tracksBefore + 3; })) << "the two stems became tracks";
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return separationStep() && separationStep()->isComplete; }));
    EXPECT_TRUE (separationStep()->success);
    settle();

    // One undo takes back the stems and nothing else; the next one the request before them.
    ASSERT_TRUE (engine->undo());
    settle();
    EXPECT_EQ (vm->tracks->size(), tracksBefore + 1);
    EXPECT_NEAR (levelDbForFaderPosition (engine->getVolume (id (0))), -9.0f, 0.05f);
    ASSERT_TRUE (engine->undo());
    settle();
    EXPECT_EQ (vm->tracks->size(), tracksBefore);
    // Redone, the stems come back whole.
    ASSERT_TRUE (engine->redo());
    ASSERT_TRUE (engine->redo());
    settle();
    EXPECT_EQ (vm->tracks->size(), tracksBefore + 3);
}

TEST_F (AgentStemSeparation, StopEndsItBeforeItAddsAnything)
{
    const auto tracksBefore = vm->tracks->size();
    startSeparation();
    prompt->cancelCurrentPrompt();
    letTheSplitAnswerAndWait();

    EXPECT_EQ (vm->tracks->size(), tracksBefore);
    EXPECT_EQ (stemRequests(), 0) << "no stem was fetched";
    EXPECT_TRUE (audioFiles().isEmpty()) << audioFiles()[0].getFullPathName();
    ASSERT_TRUE (separationStep().has_value());
    EXPECT_TRUE (separationStep()->isComplete);
    EXPECT_FALSE (separationStep()->success);

    // The executor is free and the session as it was: the next separation runs whole.
    backend.gated.clear();
    const auto again = call ("separate_stems", { { "clipId", vm->clips.get().front().id } });
    ASSERT_TRUE (again.success) << again.resultJSON;
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return vm->tracks->size() == tracksBefore + 2; }));
}

TEST_F (AgentStemSeparation, ClosingTheSessionEndsItBeforeItAddsAnything)
{
    const auto tracksBefore = vm->tracks->size();
    startSeparation();
    // The session window closes: its assistant pane goes with it.
    prompt.reset();
    letTheSplitAnswerAndWait();

    EXPECT_EQ (vm->tracks->size(), tracksBefore);
    EXPECT_EQ (stemRequests(), 0) << "no stem was fetched";
    EXPECT_TRUE (audioFiles().isEmpty()) << audioFiles()[0].getFullPathName();
}

TEST_F (AgentStemSeparation, TheProgramsEndWhileAStemDownloadsEndsTheEngineAndItsPluginHostsFolder)
{
    // The split answers; the first stem's download waits at the gate.
    backend.gated = { "/files/v.wav" };
    const auto started = call ("separate_stems", { { "clipId", vm->clips.get().front().id } });
    ASSERT_TRUE (started.success) << started.resultJSON;
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return backend.waitingNow() == 1; })) << "the stem's download waits";
    ASSERT_FALSE (pluginHostFolders().isEmpty()) << "the engine's plug-in host put its files in the temporary folder";

    // The program's end as its shutdown goes: the session window with its
    // assistant pane, then the engine.
    std::weak_ptr<ZorviEngineBindings> bridge = engine;
    prompt.reset();
    mixer.reset();
    vm.reset();
    engine.reset();
    manager->shutdownAtExit (std::chrono::seconds (30));
    EXPECT_TRUE (bridge.expired()) << "the engine outlived the program's end";
    EXPECT_TRUE (pluginHostFolders().isEmpty()) << "left in the temporary folder: " << pluginHostFolders().joinIntoString (", ");
}
