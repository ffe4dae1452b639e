// A server's words never become a path. The backend's generation (faked on
// 127.0.0.1) answers its audio with a hostile "format"; the agent's own
// outputs name theirs with one. Through each road a take travels (the
// composer's generation, Regenerate, the agent's generate_audio tool and the
// agent's own audio) the take is named by the program: the prompt's words, a
// time, a tag and what its bytes are. Nothing is written, replaced, made or
// removed outside the temporary folder of a private home (a sentinel file
// beside it stays as it was), no folder is made in it, and once the take's
// copy is in the session the temporary folder is empty again.
#include "Assistant/ZorviGenerateAudioService.h"
#include "ViewModels/ClipGeneration.h"
#include "ViewModels/EditViewModel.h"
#include "support/EncodedAudio.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

using namespace korimbale;

namespace
{
constexpr const char* generatePath = "/korimbale/generate/audio";
constexpr const char* sentinelText = "the person's own file";

struct Hostile
{
    const char* what;
    std::string format;
};

/** The formats a hostile server names its audio with. */
std::vector<Hostile> hostileFormats()
{
    return {
        { "a parent folder", "../x" },
        { "an absolute path", "/abs" },
        { "a path out of the folder", "wav/../../x" },
        { "a path onto the person's file", "mp3/../../sentinel.txt" },
        { "a path two folders up", "mp3/../../../outside.txt" },
        { "a nul character", std::string ("a\0b", 3) },
        { "300 characters", std::string (300, 'w') },
        { "nothing", "" },
    };
}

struct RealBridgeTakeNames : test::RealBridgePromptFixture
{
    juce::File home, temporary, sentinel, sessionFile;
    std::string mp3;

    void SetUp() override
    {
        home = folder.child ("home");
        temporary = home.getChildFile ("tmp");
        ASSERT_TRUE (temporary.createDirectory());
        sentinel = home.getChildFile ("sentinel.txt");
        ASSERT_TRUE (sentinel.replaceWithText (sentinelText));
        temporaryFolder = temporary;
        audioProviders = { std::make_shared<ZorviGenerateAudioService> (
            server.baseURL() + generatePath, [] { return std::optional<std::string> ("TOKEN"); }, CurlHttpClient::shared(), std::chrono::seconds (20),
            temporary) };
        startPrompt();
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1; }));
        engine->setTrackName (id (0), "Guitar");
        // The session lives beside the home: its Audio folder takes the copies.
        sessionFile = folder.child ("session").getChildFile ("Song.dravoedit");
        sessionFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (manager->saveSessionToUserLocation (sessionFile.getFullPathName().toStdString()));
        vm->timelineContent().setSessionURL (sessionFile);
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1 && vm->tracks.get()[0].name == "Guitar"; }));
        connectPrompt();

        const auto encoded = folder.child ("answer.mp3");
        ASSERT_EQ (test::encodeSine (encoded, "mp3", "libmp3lame", 44100, 1, 4.0), "");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (encoded.loadFileAsData (bytes));
        mp3 = std::string ((const char*) bytes.getData(), bytes.getSize());
        // The whole take fits the selection: nothing is cut, so the copy is the take itself.
        selectGuitar (0.0f, 4.0f);
    }

    void selectGuitar (float start, float end)
    {
        vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
        vm->hasActiveSelection = true;
        vm->selectionStartTime = start;
        vm->selectionEndTime = end;
        vm->cursorTime = start;
        test::pumpMessagesFor (50);
    }

    /** Every file and folder of the home outside its temporary folder, with what it holds. */
    std::map<std::string, std::string> homeOutsideTemporary() const
    {
        std::map<std::string, std::string> out;
        for (const auto& f : home.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            if (f != temporary && ! f.isAChildOf (temporary))
                out[f.getRelativePathFrom (home).toStdString()] = f.isDirectory() ? "(folder)" : f.loadFileAsString().toStdString();
        return out;
    }

    std::vector<juce::File> inTemporary() const
    {
        std::vector<juce::File> out;
        for (const auto& f : temporary.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            out.push_back (f);
        return out;
    }

    /** The backend's answer: base64 audio under "audio", the format given. */
    static std::string answerWith (const std::string& bytes, const std::string& format)
    {
        const auto encoded = juce::Base64::toBase64 (bytes.data(), bytes.size()).toStdString();
        return json::write (json::Json { { "audio", encoded }, { "format", format } });
    }

    std::optional<std::string> clipSource() const
    {
        if (vm->clips->empty())
            return std::nullopt;
        return engine->getClipSourceFilePath (vm->clips.get().back().id.c_str());
    }

    /** The take went into the session under the program's own name, and
        nothing of it went anywhere else. */
    void expectNamedByTheProgramAndNothingOutside (const std::map<std::string, std::string>& homeBefore, bool placed,
                                                   const char* name = "guitar_[0-9]+_[0-9A-F]{8}\\.mp3")
    {
        EXPECT_EQ (sentinel.loadFileAsString(), sentinelText) << "the person's file is as it was";
        EXPECT_EQ (homeOutsideTemporary(), homeBefore) << "nothing written, made or removed outside the temporary folder";
        EXPECT_FALSE (folder.child ("outside.txt").exists());
        for (const auto& f : inTemporary())
            ADD_FAILURE() << "left in the temporary folder: " << f.getFullPathName();
        if (! placed)
            return;
        const auto source = clipSource();
        ASSERT_TRUE (source.has_value());
        const juce::File copy (juce::String::fromUTF8 (source->c_str()));
        EXPECT_TRUE (copy.isAChildOf (sessionFile.getParentDirectory())) << *source;
        EXPECT_TRUE (std::regex_match (copy.getFileName().toStdString(), std::regex (name))) << *source;
    }
};
} // namespace

TEST_F (RealBridgeTakeNames, TheComposersGenerationNamesItsTakeItselfWhateverTheFormatSays)
{
    prompt->setProvider ("zorvigenerate");
    float at = 0.0f;
    for (const auto& row : hostileFormats())
    {
        SCOPED_TRACE (row.what);
        // Each take a place of its own on the track, as long as the take.
        selectGuitar (at, at + 4.0f);
        at += 4.0f;
        server.reply ("POST", generatePath, { 200, answerWith (mp3, row.format) });
        const auto before = homeOutsideTemporary();
        const auto clipsBefore = vm->clips->size();
        prompt->promptText = std::string ("play a guitar riff");
        prompt->sendOrStopPrompt();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }));
        settle();
        EXPECT_EQ (prompt->conversationHistory.get().back().content, "Added generated audio to Guitar");
        ASSERT_EQ (vm->clips->size(), clipsBefore + 1);
        expectNamedByTheProgramAndNothingOutside (before, true);
        // The conversation plays the session's copy: the take itself has gone.
        const auto& message = prompt->conversationHistory.get().back();
        ASSERT_TRUE (message.audioURL.has_value());
        EXPECT_EQ (juce::URL (juce::String::fromUTF8 (message.audioURL->c_str())).getLocalFile().getFullPathName().toStdString(), clipSource().value_or (""));
        EXPECT_EQ (message.audioFormat, std::optional<std::string> ("mp3")) << "what the bytes are";
    }

    // Text where the audio should be, or no audio at all, aimed at the
    // person's file: refused before anything is written, nothing removed.
    for (const auto* bytes : { "hello, this is no sound", "" })
    {
        SCOPED_TRACE (bytes);
        server.reply ("POST", generatePath, { 200, answerWith (bytes, "mp3/../../sentinel.txt") });
        const auto before = homeOutsideTemporary();
        const auto clipsBefore = vm->clips->size();
        prompt->promptText = std::string ("play a guitar riff");
        prompt->sendOrStopPrompt();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }));
        settle();
        EXPECT_EQ (prompt->conversationHistory.get().back().content.rfind ("Error: The generated audio does not open as sound", 0), 0u)
            << prompt->conversationHistory.get().back().content;
        EXPECT_EQ (vm->clips->size(), clipsBefore);
        expectNamedByTheProgramAndNothingOutside (before, false);
    }
}

TEST_F (RealBridgeTakeNames, RegenerateNamesItsTakeItselfWhateverTheFormatSays)
{
    prompt->setProvider ("zorvigenerate");
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg" });
    prompt->promptText = std::string ("play a guitar riff");
    prompt->sendOrStopPrompt();
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }));
    settle();
    ASSERT_EQ (vm->clips->size(), 1u);

    auto rows = hostileFormats();
    rows.push_back ({ "text aimed at the person's file", "mp3/../../sentinel.txt" });
    rows.push_back ({ "no audio aimed at the person's file", "mp3/../../sentinel.txt" });
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.what);
        const bool sound = i + 2 < rows.size();
        server.reply ("POST", generatePath, { 200, answerWith (sound ? mp3 : (i + 1 < rows.size() ? std::string ("not audio") : std::string()), row.format) });
        const auto before = homeOutsideTemporary();
        const auto old = vm->clips.get().front();
        prompt->errorMessage = std::nullopt;
        ClipGeneration::regenerateAudioForClip (*vm, old);
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->regeneratingClipIds->empty(); }));
        settle();
        ASSERT_EQ (vm->clips->size(), 1u);
        if (sound)
        {
            EXPECT_FALSE (prompt->errorMessage.get().has_value()) << prompt->errorMessage.get().value_or ("");
            EXPECT_NE (vm->clips.get().front().id, old.id) << "the new take replaced the clip";
        }
        else
        {
            ASSERT_TRUE (prompt->errorMessage.get().has_value());
            EXPECT_EQ (vm->clips.get().front().id, old.id) << "the clip is kept";
        }
        // A take cut to the clip is the program's own WAV.
        expectNamedByTheProgramAndNothingOutside (before, true, "guitar_[0-9]+_[0-9A-F]{8}(\\.mp3|_trimmed\\.wav)");
    }
}

TEST_F (RealBridgeTakeNames, TheAgentsGenerateAudioToolNamesItsTakeItselfWhateverTheFormatSays)
{
    float at = 0.0f;
    for (const auto& row : hostileFormats())
    {
        SCOPED_TRACE (row.what);
        selectGuitar (at, at + 4.0f);
        at += 4.0f;
        server.reply ("POST", generatePath, { 200, answerWith (mp3, row.format) });
        const auto before = homeOutsideTemporary();
        const auto clipsBefore = vm->clips->size();
        std::optional<ZorviAgentService::ToolRun> answer;
        prompt->executeAgentToolCall ("generate_audio", R"({"prompt":"warm guitar chords","duration_seconds":4})").start ([&] (auto a) { answer = a; });
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return answer.has_value(); }));
        settle();
        ASSERT_TRUE (answer->success) << answer->resultJSON;
        const auto details = json::parse (answer->resultJSON).value_or (json::Json())["details"];
        EXPECT_TRUE (std::regex_match (details.value ("audio_file_path", std::string()), std::regex ("guitar_[0-9]+_[0-9A-F]{8}\\.mp3")))
            << answer->resultJSON;
        ASSERT_EQ (vm->clips->size(), clipsBefore + 1);
        expectNamedByTheProgramAndNothingOutside (before, true);
    }
}

TEST_F (RealBridgeTakeNames, TheAgentsOwnAudioIsNamedByTheProgramWhateverItsFormatSaysAndNoFolderIsMade)
{
    server.reply ("GET", "/store/take", { 200, mp3, "audio/mpeg" });
    // No selection: each take goes as it came onto a new track.
    vm->hasActiveSelection = false;
    test::pumpMessagesFor (50);
    std::size_t n = 0;
    for (const auto& row : hostileFormats())
        for (const auto* key : { "format", "file_format" })
        {
            SCOPED_TRACE (std::string (row.what) + " as " + key);
            // Each a new address: an address placed once is not placed again.
            const auto url = server.baseURL() + "/store/take?n=" + std::to_string (n++);
            const auto before = homeOutsideTemporary();
            const auto clipsBefore = vm->clips->size();
            std::optional<std::vector<std::string>> notes;
            prompt->handleAgentToolOutputs ({ AIToolOutput { "generate_audio", { { "success", true }, { "audio_url", url }, { key, row.format } } } }, "bright guitar")
                .start ([&] (std::vector<std::string> said) { notes = std::move (said); });
            ASSERT_TRUE (test::pumpMessagesUntil ([&] { return notes.has_value(); }));
            settle();
            EXPECT_TRUE (notes->empty()) << notes->front();
            ASSERT_EQ (vm->clips->size(), clipsBefore + 1);
            expectNamedByTheProgramAndNothingOutside (before, true);
        }
}
