// Audio generation from the composer on the real engine's null device: the
// backend's generation faked on 127.0.0.1 answers an MP3 the test encodes;
// the prompt view model sends the request, the answer lands on the selected
// audio track at the selection start, cut to the selection, copied into the
// session's Audio folder with its generation record, as one undo step; the
// conversation says where it went, or why it went nowhere.
#include "Assistant/ZorviGenerateAudioService.h"
#include "Services/SessionDirectoryManager.h"
#include "Services/SessionMetadataSidecar.h"
#include "ViewModels/ClipGeneration.h"
#include "ViewModels/EditViewModel.h"
#include "support/EncodedAudio.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using namespace korimbale;

namespace
{
// Shared by the provider's address, the faked replies and the request counter, which must agree on
// it.
constexpr const char* generatePath = "/korimbale/generate/audio";

// A test sets the faked reply, calls select and then send, and reads the outcome from
// lastMessage(), the view model's clips and the files in audioFolder(). SetUp leaves track 0 as
// the audio track Guitar and track 1 as the MIDI track Keys, and the tests rely on those indices.
struct RealBridgeAudioGeneration : test::RealBridgePromptFixture
{
    juce::File sessionFile;
    // The encoded bytes of a 4 s tone, used as the backend's answer. It is longer than the 1.6 s
    // and 2 s selections, so a missing cut shows in the clip's duration.
    std::string mp3;

    void SetUp() override
    {
        // The provider list is filled before startPrompt, so the prompt starts with this one
        // provider, pointed at the fake server and handing out a fixed token.
        audioProviders = { std::make_shared<ZorviGenerateAudioService> (
            server.baseURL() + generatePath,
            [] { return std::optional<std::string> ("TOKEN"); }, CurlHttpClient::shared(),
            std::chrono::seconds (20), downloads()) };
        startPrompt();
        // Guitar (audio) and Keys (MIDI), in a saved session.
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2; }));
        engine->setTrackName (id (0), "Guitar");
        engine->setTrackName (id (1), "Keys");
        sessionFile = folder.child ("Song").getChildFile ("Song.dravoedit");
        // The session gets a folder of its own, which has to exist before the save writes into it.
        sessionFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (manager->saveSessionToUserLocation (sessionFile.getFullPathName().toStdString()));
        vm->timelineContent().setSessionURL (sessionFile);
        manager->refreshTimeline();
        // Waits for the name as well as the count, because the messages under test quote the track
        // as "Guitar".
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && vm->tracks.get()[0].name == "Guitar"; }));
        connectPrompt();

        const auto encoded = folder.child ("answer.mp3");
        // encodeSine returns an empty text on success, so comparing with "" prints its error when
        // the encoding fails.
        ASSERT_EQ (test::encodeSine (encoded, "mp3", "libmp3lame", 44100, 1, 4.0), "");
        juce::MemoryBlock bytes;
        ASSERT_TRUE (encoded.loadFileAsData (bytes));
        // Built from pointer and size, since MP3 data can contain zero bytes that would end a C
        // string early.
        mp3 = std::string ((const char*) bytes.getData(), bytes.getSize());
        ASSERT_FALSE (mp3.empty());
    }

    // Sets the selection directly on the view model. Without a range the selection is inactive and
    // both ends are 0, which leaves the cursor as the only position.
    void select (std::set<std::int64_t> trackIndices, std::optional<std::pair<float, float>> range, float cursor = 0.0f)
    {
        vm->selectedTrackIndices = std::move (trackIndices);
        vm->hasActiveSelection = range.has_value();
        vm->selectionStartTime = range ? range->first : 0.0f;
        vm->selectionEndTime = range ? range->second : 0.0f;
        vm->cursorTime = cursor;
        test::pumpMessagesFor (50);
    }

    /** The request typed and sent in audio mode, and its end waited for. */
    void send (const std::string& text)
    {
        prompt->setProvider ("zorvigenerate");
        // Choosing the provider is what switches the prompt to audio mode; without that the text
        // would not go out as an audio request.
        ASSERT_TRUE (prompt->isAudioMode.get());
        prompt->promptText = text;
        prompt->sendOrStopPrompt();
        // Returns only after the run has ended, so callers can check results at once. A test that
        // must act during the run, such as the cancelling one, cannot use this helper.
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }));
        settle();
    }

    juce::File audioFolder() const { return SessionDirectoryManager::sessionFolder (sessionFile).getChildFile ("Audio"); }
    /** Where the backend's addressed audio is fetched to. */
    juce::File downloads() const { return folder.child ("downloads"); }

    // Needs a conversation that is not empty, as back() on an empty list is undefined.
    const ConversationMessage& lastMessage() const { return prompt->conversationHistory.get().back(); }

    // Filters by path because the server also records other requests, such as the download of an
    // audio file the answer only names.
    int generationRequests() const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == generatePath ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (RealBridgeAudioGeneration, AnMp3LandsOnTheSelectedAudioTrackTrimmedInTheAudioFolderWithItsRecordAsOneUndoStep)
{
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg" });
    // Keys (MIDI) comes first among the selected tracks and is never the target.
    select ({ 1, 0 }, std::make_pair (1.0f, 2.6f));
    const auto clipsBefore = vm->clips->size();
    send ("play a guitar riff");

    // Checked before the body is read, so that back() below is sure to be the one generation
    // request.
    ASSERT_EQ (generationRequests(), 1);
    const auto body = json::parse (server.requests().back().body);
    ASSERT_TRUE (body && body->is_object());
    // 1.6 s asks for 2 s, which the backend's shortest length (3 s) raises;
    // the prompt carries the exact length, and the answer is cut to it.
    EXPECT_EQ (body->value ("duration_sec", 0), 3) << server.requests().back().body;
    EXPECT_NE (body->value ("prompt", std::string()).find ("exactly 1.60 seconds"), std::string::npos) << server.requests().back().body;

    EXPECT_EQ (lastMessage().content, "Added generated audio to Guitar");
    ASSERT_TRUE (lastMessage().audioURL.has_value());
    EXPECT_EQ (lastMessage().audioFormat, std::optional<std::string> ("mp3"));
    EXPECT_FALSE (prompt->isProcessing.get());

    // Exactly one clip is added, which lets the checks below take the last clip as the new one.
    ASSERT_EQ (vm->clips->size(), clipsBefore + 1);
    const auto clip = vm->clips.get().back();
    EXPECT_EQ (clip.trackId, 0);
    EXPECT_NEAR (clip.startTime, 1.0f, 1.0e-3f);
    EXPECT_NEAR (clip.duration, 1.6f, 2.0e-3f) << "cut to the selection";
    // The session plays its own copy, in its Audio folder: the trim, a WAV.
    const auto played = engine->getClipSourceFilePath (clip.id.c_str()).value_or ("");
    // Paths travel as UTF-8 in std::string, so they are converted explicitly before a juce::File
    // is made from them.
    const juce::File copy (juce::String::fromUTF8 (played.c_str()));
    EXPECT_TRUE (copy.isAChildOf (audioFolder())) << played;
    EXPECT_TRUE (copy.getFileName().endsWith ("_trimmed.wav")) << played;
    EXPECT_TRUE (copy.existsAsFile());
    // The conversation's player has the trimmed file; the untrimmed one is gone.
    const auto attached = juce::URL (juce::String::fromUTF8 (lastMessage().audioURL->c_str())).getLocalFile();
    EXPECT_TRUE (attached.existsAsFile()) << *lastMessage().audioURL;
    EXPECT_TRUE (attached.getFileName().endsWith ("_trimmed.wav"));

    // The record, under the copy's name, kept in the sidecar when the session is saved.
    const auto& records = vm->generatedClipMetadata.get();
    // Records are keyed by the file name of the session's copy, not by the clip's id.
    const auto found = records.find (copy.getFileName().toStdString());
    ASSERT_NE (found, records.end());
    const auto& record = found->second;
    EXPECT_EQ (record.generationProvider, "zorvigenerate");
    EXPECT_EQ (record.originalPrompt, std::optional<std::string> ("play a guitar riff"));
    // Three lengths meet in this request: the selection is 1.6 s, the record keeps the rounded 2
    // s, and the body sent the raised 3 s.
    EXPECT_EQ (record.generationDuration, std::optional<double> (2.0));
    EXPECT_EQ (record.insertedOnTrackId, std::optional<std::string> (id (0)));
    EXPECT_EQ (record.audioDirectory, std::optional<std::string> (audioFolder().getFullPathName().toStdString()));
    EXPECT_NEAR (record.insertStartTime.value_or (-1.0), 1.0, 1.0e-6);
    ASSERT_TRUE (record.generationContext.has_value());
    // rfind with position 0 tests for a prefix, so the key that follows is left open.
    EXPECT_EQ (record.generationContext->rfind ("Selection: 1.60s, Key: ", 0), 0u) << *record.generationContext;
    EXPECT_NE (record.generationPrompt.find ("play a guitar riff"), std::string::npos);
    // The sidecar is read back from disk, which shows that the record was written out and is not
    // only held in memory.
    vm->saveGenerationMetadata (sessionFile.getFullPathName().toStdString());
    const auto sidecar = SessionMetadataSidecar::read (sessionFile);
    ASSERT_TRUE (sidecar.has_value());
    ASSERT_TRUE (sidecar->metadata.generatedClipMetadata.has_value());
    EXPECT_EQ (sidecar->metadata.generatedClipMetadata->count (copy.getFileName().toStdString()), 1u);

    const auto& events = analytics.events;
    EXPECT_TRUE (std::any_of (events.begin(), events.end(), [] (const auto& e) { return e.name == "ai_audio_generated"; }));

    // One undo takes the whole request back.
    ASSERT_TRUE (engine->undo());
    settle();
    EXPECT_EQ (vm->clips->size(), clipsBefore);
    EXPECT_EQ (vm->tracks->size(), 2u);
}

// The rows run in order on one session and tracksAfter is an absolute count. The row that adds a
// track therefore comes last, taking the count from 2 to 3.
TEST_F (RealBridgeAudioGeneration, TheMessageSaysWhereTheClipWentOrWhyItWentNowhere)
{
    const struct
    {
        const char* what;
        std::set<std::int64_t> selected;
        std::optional<std::pair<float, float>> range;
        const char* text;
        const char* message;
        std::size_t tracksAfter;
    } rows[] = {
        // A range but no audio track selected: kept in the conversation only.
        { "range on the MIDI track", { 1 }, std::make_pair (0.0f, 2.0f), "play a guitar riff", "Generated audio is ready here; it was not placed in the session: no audio track is selected", 2 },
        // Nothing selected and a request to make a part: a new audio track at the cursor.
        { "nothing selected", {}, std::nullopt, "create a drum beat", "Added generated audio to a new audio track", 3 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg" });
        // Both rows put the cursor at 0.5 s, but only the row without a range uses it as the
        // clip's start.
        select (row.selected, row.range, 0.5f);
        const auto clipsBefore = vm->clips->size();
        send (row.text);
        EXPECT_EQ (lastMessage().content, row.message);
        EXPECT_TRUE (lastMessage().audioURL.has_value()) << "the player still has it";
        EXPECT_EQ (vm->tracks->size(), row.tracksAfter);
        // Only the row that ends with three tracks gains a clip; the other one must leave the
        // session untouched while its message still carries the audio.
        EXPECT_EQ (vm->clips->size(), clipsBefore + (row.tracksAfter == 3 ? 1 : 0));
        if (row.tracksAfter == 3)
        {
            EXPECT_NEAR (vm->clips.get().back().startTime, 0.5f, 1.0e-3f) << "at the cursor";
        }
    }
}

TEST_F (RealBridgeAudioGeneration, AudioTheAnswerOnlyNamesIsFetchedThroughTheCheckedDownloadAndPlacedOrRefusedByName)
{
    const struct
    {
        const char* what;
        test::FakeHttpServer::Reply download;
        const char* message;
    } rows[] = {
        { "the audio", { 200, "", "audio/mpeg" }, "Added generated audio to Guitar" },
        { "a page where the audio was", { 404, "<html>gone</html>", "text/html" }, "Error: the audio download was refused: the server answered HTTP 404" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // The table leaves the body of the good download empty. It is filled with the encoded MP3
        // here, on a copy because the rows are const.
        auto download = row.download;
        if (download.status == 200)
            download.body = mp3;
        // The answer is JSON with an address instead of audio bytes. The address carries a query,
        // while the fake server matches and records the path without it.
        server.reply ("POST", generatePath, { 200, json::write (json::Json { { "audio_url", server.baseURL() + "/take.mp3?sig=1" } }), "application/json" });
        server.reply ("GET", "/take.mp3", download);
        select ({ 0 }, std::make_pair (1.0f, 3.0f));
        const auto clipsBefore = vm->clips->size();
        send ("play a guitar riff");
        EXPECT_EQ (lastMessage().content, row.message);
        EXPECT_EQ (vm->clips->size(), clipsBefore + (download.status == 200 ? 1 : 0));
        // The download is the last request, so it followed the generation request that named the
        // address.
        EXPECT_EQ (server.requests().back().path, "/take.mp3");
        EXPECT_EQ (server.requests().back().header ("Authorization"), "") << "the token stays with the backend";
        // The fetched file was moved on to its named place, or removed: nothing stays behind.
        EXPECT_EQ (downloads().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        if (download.status == 200)
        {
            const auto played = engine->getClipSourceFilePath (vm->clips.get().back().id.c_str()).value_or ("");
            EXPECT_TRUE (juce::File (juce::String::fromUTF8 (played.c_str())).isAChildOf (audioFolder())) << played;
            // The 4 s file is placed in the range 1-3 s, so 2 s of it remain.
            EXPECT_NEAR (vm->clips.get().back().duration, 2.0f, 2.0e-3f) << "the fetched file is cut like any answer";
        }
    }
}

TEST_F (RealBridgeAudioGeneration, TheConversationsPlayerDrawsTheEnginesPeaksOfItsFile)
{
    // Quiet for the first half second, loud for the second, on both channels.
    const auto file = folder.child ("steps.wav");
    {
        // The inner scope destroys the writer before the file is read; its destructor completes
        // the WAV header and closes the stream it owns.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> block (2, 44100);
        // The sign flips on each sample, so even a short stretch reaches the full level of its
        // half. Spread evenly, 100 peaks cover 441 samples each and the step at sample 22050 falls
        // at peak 50; peaks 10 and 90 lie well inside the quiet and the loud half.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, (i < 22050 ? 0.1f : 0.8f) * (i % 2 == 0 ? 1.0f : -1.0f));
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples()));
    }
    const auto read = prompt->waveformPeakReader();
    ASSERT_TRUE (read);
    std::vector<float> peaks;
    // Read on a worker, as the card reads them.
    std::thread worker ([&] { peaks = read (file, 100); });
    // Joining before the checks makes the worker's write to peaks visible here. No messages are
    // pumped while it waits, so the reader has to finish without them.
    worker.join();
    ASSERT_EQ (peaks.size(), 100u);
    EXPECT_NEAR (peaks[10], 0.1f, 0.01f);
    EXPECT_NEAR (peaks[90], 0.8f, 0.01f);
    // A file that cannot be read gives an empty list, not a list of zeros.
    EXPECT_TRUE (read (folder.child ("missing.wav"), 100).empty());
}

// One row fails by HTTP status, the other by content: a 200 marked as audio/mpeg whose bytes do
// not decode. Both must leave clips, tracks and the Audio folder as they were.
TEST_F (RealBridgeAudioGeneration, FailuresPlaceNothingAndSayWhy)
{
    const struct
    {
        const char* what;
        test::FakeHttpServer::Reply reply;
        const char* message;
    } rows[] = {
        { "payment required", { 402, R"({"error":"no credits"})" }, "Error: " },
        { "no sound in the answer", { 200, "this is not audio at all", "audio/mpeg" }, "Error: The generated audio does not open as sound the session can play" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        server.reply ("POST", generatePath, row.reply);
        select ({ 0 }, std::make_pair (1.0f, 3.0f));
        const auto clipsBefore = vm->clips->size();
        const auto filesBefore = audioFolder().getNumberOfChildFiles (juce::File::findFiles);
        // Cleared for each row, so that the error event found below belongs to this request and
        // not to the row before.
        analytics.events.clear();
        send ("play a guitar riff");
        EXPECT_EQ (lastMessage().content.rfind (row.message, 0), 0u) << lastMessage().content;
        EXPECT_FALSE (lastMessage().audioURL.has_value());
        EXPECT_EQ (vm->clips->size(), clipsBefore);
        EXPECT_EQ (vm->tracks->size(), 2u);
        EXPECT_EQ (audioFolder().getNumberOfChildFiles (juce::File::findFiles), filesBefore);
        // The failure names the provider that was asked.
        const auto& events = analytics.events;
        const auto error = std::find_if (events.begin(), events.end(), [] (const auto& e) { return e.name == "ai_error_occurred"; });
        // Asserted because the iterator is dereferenced on the next line.
        ASSERT_NE (error, events.end());
        EXPECT_EQ (error->properties.value ("provider", std::string()), "zorvigenerate");
    }
}

// The reply is held back for 1.5 s, which leaves time to cancel once the server has received the
// request. The 2.5 s of pumping afterwards outlast that delay, so a late answer would have had its
// chance to place a clip.
TEST_F (RealBridgeAudioGeneration, ACancelledRequestPlacesNothing)
{
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg", std::chrono::milliseconds (1500) });
    select ({ 0 }, std::make_pair (1.0f, 3.0f));
    const auto clipsBefore = vm->clips->size();
    prompt->setProvider ("zorvigenerate");
    prompt->promptText = "play a guitar riff";
    prompt->sendOrStopPrompt();
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return generationRequests() == 1 || server.requests().size() > 0; }));
    prompt->cancelCurrentPrompt();
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }));
    // Long after the answer would have come.
    test::pumpMessagesFor (2500);
    settle();
    EXPECT_EQ (vm->clips->size(), clipsBefore);
    // Looks through the whole conversation, since a late answer could attach its audio to a
    // message other than the last.
    for (const auto& m : prompt->conversationHistory.get())
        EXPECT_FALSE (m.audioURL.has_value());
}

// Calls the view model directly, without a request. The track is added before the load fails, so
// the failure has to take back both the new track and the file copied into the Audio folder.
TEST_F (RealBridgeAudioGeneration, ANewTrackWhoseClipCannotLoadIsRemovedAgain)
{
    const auto notSound = folder.child ("noise.mp3");
    ASSERT_TRUE (notSound.replaceWithText ("not sound"));
    const auto placed = vm->loadAudioFileToNewTrack (notSound, 0.0f, std::nullopt);
    EXPECT_FALSE (placed.placed);
    EXPECT_NE (placed.failure.find ("could not load"), std::string::npos) << placed.failure;
    settle();
    EXPECT_EQ (vm->tracks->size(), 2u);
    EXPECT_FALSE (audioFolder().getChildFile ("noise.mp3").exists()) << "the copy goes with it";

    // And a MIDI track takes no audio file.
    const auto refused = vm->loadAudioFileToTrack (notSound, 1, 0.0f, std::nullopt);
    EXPECT_FALSE (refused.placed);
    EXPECT_EQ (refused.failure, "Keys is not an audio track");
}

// The session holds one clip throughout, so front() is the clip being regenerated. Four failing
// answers come first and must leave it untouched; then a good one replaces it, and a single undo
// restores it.
TEST_F (RealBridgeAudioGeneration, RegenerationKeepsTheOldClipUntilTheNewTakeLandsAndEveryEndingClearsTheClip)
{
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg" });
    select ({ 0 }, std::make_pair (1.0f, 3.0f));
    send ("play a guitar riff");
    ASSERT_EQ (lastMessage().content, "Added generated audio to Guitar");
    ASSERT_EQ (vm->clips->size(), 1u);

    // The source path tells the takes apart: it stays the same when the old clip is kept and
    // changes when a new take lands.
    const auto sourceOf = [this] (const AudioClip& c) { return engine->getClipSourceFilePath (c.id.c_str()).value_or (""); };
    // Clears the last error first, so that an old one cannot satisfy the next check. The clip must
    // be marked as soon as the call returns and unmarked when the run ends. The checks are EXPECT
    // because ASSERT cannot be used in a lambda that returns a value.
    const auto regenerate = [this] {
        const auto clip = vm->clips.get().front();
        prompt->errorMessage = std::nullopt;
        ClipGeneration::regenerateAudioForClip (*vm, clip);
        EXPECT_EQ (vm->regeneratingClipIds->count (clip.id), 1u) << "a request after an ended run is taken, not dropped as a duplicate";
        EXPECT_TRUE (test::pumpMessagesUntil ([this] { return vm->regeneratingClipIds->empty(); })) << "the run ended and cleared the clip";
        settle();
        return clip;
    };

    const struct
    {
        const char* what;
        test::FakeHttpServer::Reply reply;
        std::optional<std::string> error;
    } failures[] = {
        { "the provider fails", { 500, R"({"error":"busy"})" }, "Failed to regenerate audio: " },
        { "the sign-in is refused", { 401, R"({"error":"unauthorized"})" }, "Failed to regenerate audio: " },
        { "too many requests", { 429, R"({"error":"slow down"})" }, "Failed to regenerate audio: " },
        { "the answer is no sound", { 200, "<html>not audio</html>", "audio/mpeg" }, "Failed to regenerate audio: The generated audio does not open as sound the session can play" },
    };
    for (const auto& row : failures)
    {
        SCOPED_TRACE (row.what);
        server.reply ("POST", generatePath, row.reply);
        const auto before = vm->clips.get().front();
        const auto beforeSource = sourceOf (before);
        regenerate();
        ASSERT_EQ (vm->clips->size(), 1u) << "the old clip is kept";
        EXPECT_EQ (vm->clips.get().front().id, before.id);
        EXPECT_EQ (sourceOf (vm->clips.get().front()), beforeSource);
        ASSERT_TRUE (prompt->errorMessage.get().has_value());
        // Compared as a prefix, since most rows fix only the start of the text and leave the
        // provider's own wording open.
        EXPECT_EQ (prompt->errorMessage.get()->rfind (*row.error, 0), 0u) << *prompt->errorMessage.get();
        // In the panel as a request's own failure is, not only in the log.
        EXPECT_EQ (lastMessage().role, ConversationMessage::MessageRole::assistant);
        EXPECT_EQ (lastMessage().content, "Error: " + *prompt->errorMessage.get());
    }

    // A take that lands replaces the clip at its place, as one undo step.
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg" });
    // Copied before the run, because the clip in the list is replaced by one with a new id.
    const auto old = vm->clips.get().front();
    const auto oldSource = sourceOf (old);
    const auto requestsBefore = generationRequests();
    regenerate();
    EXPECT_EQ (generationRequests(), requestsBefore + 1);
    EXPECT_FALSE (prompt->errorMessage.get().has_value()) << prompt->errorMessage.get().value_or ("");
    ASSERT_EQ (vm->clips->size(), 1u);
    const auto now = vm->clips.get().front();
    EXPECT_NE (now.id, old.id);
    EXPECT_EQ (now.trackId, old.trackId);
    EXPECT_NEAR (now.startTime, old.startTime, 1.0e-3f);
    EXPECT_NEAR (now.duration, old.duration, 2.0e-3f);
    // The backend sends the same bytes as for the first take, yet the new clip must play from a
    // file of its own.
    EXPECT_NE (sourceOf (now), oldSource);
    EXPECT_TRUE (ClipGeneration::getGenerationMetadata (*vm, now).has_value()) << "the new take has its record";
    EXPECT_EQ (prompt->providerDisplayName (prompt->currentProvider.get()), "ZorviGenerate") << "the picker names the provider as it does";

    ASSERT_TRUE (engine->undo());
    settle();
    ASSERT_EQ (vm->clips->size(), 1u);
    // Compares the source file and not the id, so what counts is that the original sound is back.
    EXPECT_EQ (sourceOf (vm->clips.get().front()), oldSource) << "one undo brings the original back";
}

// At 96 BPM a beat lasts 0.625 s and a bar of three 1.875 s. 15 s is eight full bars, hence the
// start of bar 9, and 55 s is 29.33 bars, hence inside bar 30.
TEST_F (RealBridgeAudioGeneration, AThreeFourRequestIsSentItsLengthInBarsOfThree)
{
    engine->setBpm (96.0f);
    engine->seek (0.0f);
    ASSERT_TRUE (engine->setTimeSignature (3, 4));
    manager->refreshTimeline();
    // Both the tempo and the single 3/4 signature must have reached the view model before the
    // selection is made, or its bars could be counted from old values.
    ASSERT_TRUE (test::pumpMessagesUntil (
        [this] { return vm->bpm.get() == 96.0f && vm->musicalTime->getSignatures().size() == 1 && vm->musicalTime->getSignatures().front().numerator == 3; },
        5000));
    server.reply ("POST", generatePath, { 200, mp3, "audio/mpeg" });
    // 15 s (bar 9) to 55 s (inside bar 30): 64 beats, 21 bars of three and a beat.
    select ({ 0 }, std::make_pair (15.0f, 55.0f));
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return prompt->selectionContextDisplay->has_value() && prompt->selectionContextDisplay.get()->hasRange; }, 5000));
    const auto chip = prompt->selectionContextDisplay.get();
    ASSERT_TRUE (chip.has_value());
    EXPECT_EQ (std::make_pair (chip->startBar, chip->endBar), (std::pair<std::int64_t, std::int64_t> (9, 30)));
    send ("play a guitar riff");

    ASSERT_EQ (generationRequests(), 1);
    const auto body = json::parse (server.requests().back().body);
    ASSERT_TRUE (body && body->is_object());
    const auto sent = body->value ("prompt", std::string());
    EXPECT_NE (sent.find (" at 96 BPM. The music must be exactly 21 bars and 1.0 beats long (exactly 40.00 seconds)"), std::string::npos) << sent;
    // 64 beats would be exactly 16 bars of four, so finding that text would mean the signature had
    // been ignored.
    EXPECT_EQ (sent.find ("16 bars"), std::string::npos) << sent;
}

// The requested 3 s is shorter than the 3.125 s range, so a cut decided from that length would
// find nothing to remove and leave 8 s on the track. The clip's duration shows that the real
// length of the file counts.
TEST_F (RealBridgeAudioGeneration, ATakeLongerThanItsRangeIsCutToItWhateverLengthTheProviderReports)
{
    // 3.125 s asks for 3 s, which the backend reports having made; it answers 8 s.
    const auto encoded = folder.child ("long.mp3");
    ASSERT_EQ (test::encodeSine (encoded, "mp3", "libmp3lame", 44100, 1, 8.0), "");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (encoded.loadFileAsData (bytes));
    server.reply ("POST", generatePath, { 200, std::string ((const char*) bytes.getData(), bytes.getSize()), "audio/mpeg" });
    select ({ 0 }, std::make_pair (1.0f, 4.125f));
    const auto clipsBefore = vm->clips->size();
    send ("play a guitar riff");
    ASSERT_EQ (lastMessage().content, "Added generated audio to Guitar");
    ASSERT_EQ (vm->clips->size(), clipsBefore + 1);
    const auto clip = vm->clips.get().back();
    EXPECT_NEAR (clip.startTime, 1.0f, 1.0e-3f);
    EXPECT_NEAR (clip.duration, 3.125f, 2.0e-3f) << "cut to the range";
    const auto attached = juce::URL (juce::String::fromUTF8 (lastMessage().audioURL.value_or ("").c_str())).getLocalFile();
    // The suffix shows that the conversation was given the cut file too, not the full 8 s answer.
    EXPECT_TRUE (attached.getFileName().endsWith ("_trimmed.wav")) << attached.getFullPathName();
}
