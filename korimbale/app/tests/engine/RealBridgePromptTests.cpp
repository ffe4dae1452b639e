// The assistant pane's requests through the real bridge and engine on the
// null device, with the messages provider talking to a loopback fake: the
// reply's action lines run through the executor on the real session, the
// answer shown is rebuilt from what the engine holds, and a cancel during the
// provider call changes neither the engine nor the conversation.
#include "Assistant/ClaudeService.h"
#include "Utils/FaderLaw.h"
#include "ViewModels/MixerViewModel.h"
#include "ViewModels/PromptViewModel.h"
#include "support/FakeHttpServer.h"
#include "support/LogCapture.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;
using namespace std::chrono_literals;

namespace
{
using test::RealBridgePromptFixture;

struct RealBridgePrompt : RealBridgePromptFixture
{
    void SetUp() override
    {
        startPrompt();

        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && mixer->tracks->size() == 2; }));
        engine->setTrackName (id (0), "Drums");
        engine->setTrackName (id (1), "Bass");
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && vm->tracks.get()[0].name == "Drums" && mixer->tracks->size() == 2; }));
        connectPrompt();
    }

    float levelDb (std::size_t position) const { return levelDbForFaderPosition (engine->getVolume (id (position))); }

    void ask (const std::string& text)
    {
        prompt->promptText = text;
        prompt->sendOrStopPrompt();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }));
    }
};
} // namespace

TEST_F (RealBridgePrompt, TurningUpTheDrumsMakesThemThreeDecibelsLouder)
{
    server.reply ("POST", "/v1/messages", { 200, messagesReply ("Turning the drums up.\nACTION: mixing_operation|adjust_volume|1|increase|3") });
    const float drums = levelDb (0), bass = levelDb (1);
    test::LogCapture log;
    ask ("turn up the drums by 3 dB");

    EXPECT_NEAR (levelDb (0), drums + 3.0f, 0.05f);
    EXPECT_NEAR (levelDb (1), bass, 0.001f);
    const auto shown = contents();
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[0], "turn up the drums by 3 dB");
    EXPECT_EQ (shown[1].find ("ACTION"), std::string::npos) << shown[1];
    EXPECT_NE (shown[1].find ("Drums"), std::string::npos) << shown[1];
    // What the engine did comes first; the model's own words follow it.
    const auto turning = shown[1].find ("Turning the drums up.");
    EXPECT_NE (turning, std::string::npos) << shown[1];
    EXPECT_GT (turning, shown[1].find ("Drums")) << shown[1];

    // The real session's action system prompt went with the request.
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    const auto body = json::Json::parse (requests[0].body);
    const auto system = body.value ("system", std::string());
    EXPECT_EQ (system.rfind ("You are an AI assistant for Korimbale, a professional music production DAW.", 0), 0u);
    EXPECT_NE (system.find ("- 1. Drums (audio)"), std::string::npos) << system;
    EXPECT_NE (system.find ("- 2. Bass (audio)"), std::string::npos);

    // The engine wait ends on the facade's next timeline, not on its time-out.
    manager->refreshTimeline();
    EXPECT_TRUE (test::pumpMessagesUntil ([&log] { return log.contains ("Timeline updated, engine operations complete"); }));
    EXPECT_FALSE (log.contains ("Engine completion wait timed out"));
}

TEST_F (RealBridgePrompt, AFailingActionSaysWhatCouldNotBeDone)
{
    server.reply ("POST", "/v1/messages", { 200, messagesReply ("ACTION: mixing_operation|set_volume|Vocals|-6") });
    const float drums = levelDb (0);
    ask ("set the vocals to -6 dB");
    const auto shown = contents();
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1].rfind ("I couldn't complete that request. ", 0), 0u) << shown[1];
    EXPECT_NEAR (levelDb (0), drums, 0.001f);
}

TEST_F (RealBridgePrompt, ACancelDuringTheProviderCallLeavesEngineAndConversationUnchanged)
{
    server.reply ("POST", "/v1/messages", { 200, messagesReply ("ACTION: mixing_operation|set_volume|1|-20"), "application/json", 1500ms });
    const float drums = levelDb (0);
    prompt->promptText = "set the drums to -20 dB";
    prompt->sendOrStopPrompt();
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return server.requests().size() == 1; }));
    prompt->cancelCurrentPrompt();
    EXPECT_FALSE (prompt->isProcessing.get());
    test::pumpMessagesFor (2500);
    EXPECT_TRUE (contents().empty());
    EXPECT_EQ (prompt->promptText.get(), "set the drums to -20 dB");
    EXPECT_NEAR (levelDb (0), drums, 0.001f);
    EXPECT_FALSE (prompt->hasRequestInFlight());
}

namespace
{
/** One session's tempo and signatures (each set from the bar the playhead
    is in, at the time given), the lines its action prompt must hold, and how
    a selected range is counted. */
struct BarsRow
{
    const char* what;
    float bpm;
    std::vector<std::pair<float, std::pair<int, int>>> signatures;
    std::vector<std::string> lines;
    /** The clip's line from its time on. */
    std::string clip;
    /** A range from 4 s to 28 s (before the clip) on the MIDI track: the
        chip's first and last bar, and the range line of a generation request. */
    std::pair<std::int64_t, std::int64_t> chipBars;
    std::string range;
};

void PrintTo (const BarsRow& row, std::ostream* out) { *out << row.what; }

/** The session's time signature as the action prompt tells it: one MIDI
    track with a clip from 28 s to 32 s, the tempo and signatures set on the
    engine the way the transport sets them. */
struct RealBridgePromptBars : RealBridgePromptFixture, ::testing::WithParamInterface<BarsRow>
{
    void SetUp() override
    {
        startPrompt();
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 1; }));
        const auto& row = GetParam();
        engine->setBpm (row.bpm);
        for (const auto& [at, signature] : row.signatures)
        {
            engine->seek (at);
            ASSERT_TRUE (engine->setTimeSignature (signature.first, signature.second));
        }
        engine->seek (0.0f);
        ASSERT_TRUE (vm->loadMidiClipToTrack ({ { 60, 0.0, 1.0, 100 } }, 0, 28.0, 4.0));
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil (
            [this, &row] {
                return vm->clips->size() == 1 && vm->bpm.get() == row.bpm
                       && vm->musicalTime->getSignatures().size() == std::max<std::size_t> (row.signatures.size(), 1);
            }));
        ASSERT_NEAR (vm->clips.get()[0].startTime + vm->clips.get()[0].duration, 32.0f, 0.001f);
        connectPrompt();
    }

    /** The system prompt of a request asked now. */
    std::string systemPromptOfARequest()
    {
        server.reply ("POST", "/v1/messages", { 200, messagesReply ("The arrangement ends at bar 17.") });
        prompt->promptText = "where does the arrangement end?";
        prompt->sendOrStopPrompt();
        if (! test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }) || server.requests().size() != 1)
            return {};
        return json::Json::parse (server.requests()[0].body).value ("system", std::string());
    }

    /** The range from 4 s to 28 s selected on the MIDI track, as a person drags it. */
    void selectTheRange()
    {
        vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
        vm->selectionStartTime = 4.0f;
        vm->selectionEndTime = 28.0f;
        vm->hasActiveSelection = true;
        test::pumpMessagesUntil ([this] { return prompt->selectionContextDisplay->has_value() && prompt->selectionContextDisplay.get()->hasRange; });
    }

    /** What the provider is sent for a generation request asked now. */
    std::string promptOfAGenerationRequest()
    {
        server.reply ("POST", "/v1/messages", { 200, messagesReply ("A bass line for the range.") });
        prompt->promptText = "create a bassline";
        prompt->sendOrStopPrompt();
        if (! test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }) || server.requests().size() != 1)
            return {};
        const auto body = json::Json::parse (server.requests()[0].body);
        return body["messages"][0].value ("content", std::string());
    }
};
} // namespace

TEST_P (RealBridgePromptBars, TheActionPromptCountsBarsAndBeatsInTheSessionsOwnTimeSignature)
{
    const auto system = systemPromptOfARequest();
    ASSERT_FALSE (system.empty());
    for (const auto& line : GetParam().lines)
        EXPECT_NE (system.find ("\n" + line + "\n"), std::string::npos) << line << "\n"
                                                                        << system.substr (0, 1200);
    EXPECT_NE (system.find (" @ 0:28.00\xE2\x80\x93"
                            "0:32.00 ("
                            + GetParam().clip + ")\n"),
               std::string::npos)
        << system.substr (0, 1200);
}

TEST_P (RealBridgePromptBars, TheChipAndAGenerationRequestCountTheSelectedRangeInTheSessionsOwnTimeSignature)
{
    selectTheRange();
    const auto chip = prompt->selectionContextDisplay.get();
    ASSERT_TRUE (chip.has_value());
    EXPECT_EQ (chip->mode, "MIDI");
    EXPECT_EQ (std::make_pair (chip->startBar, chip->endBar), GetParam().chipBars);

    const auto sent = promptOfAGenerationRequest();
    ASSERT_FALSE (sent.empty());
    EXPECT_NE (sent.find ("\nConstraints (MIDI RANGE - STRICT):\n- The user has selected a time range in the DAW: " + GetParam().range + "\n"), std::string::npos)
        << sent.substr (sent.rfind ("User request: "));
}

// "\xE2\x89\x88" is the approximation sign, "\xE2\x80\x9C" and "\xE2\x80\x9D" the
// quotation marks, "\xE2\x80\x93" the dash and "\xE2\x86\x92" the arrow of the prompt's lines.
INSTANTIATE_TEST_SUITE_P (
    Signatures, RealBridgePromptBars,
    ::testing::Values (
        BarsRow { "four four at 90 BPM, as it always was", 90.0f, { { 0.0f, { 4, 4 } } }, { "- Tempo: 90 BPM", "- Time signature: 4/4", "- Arrangement end: 0:32.00 (Bar 13 Beat 1, \xE2\x89\x88 13 bars)", "- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: 0:29.33 (Bar 12 Beat 1; bars 12-13)" }, "Bar 11 Beat 3 \xE2\x86\x92 Bar 13 Beat 1", { 2, 11 }, "Bar 2 Beat 3 \xE2\x86\x92 Bar 11 Beat 3 (duration: 24.00s \xE2\x89\x88 9.00 bars at 90 BPM)." },
        BarsRow { "three four at 90 BPM: 48 beats are 16 bars", 90.0f, { { 0.0f, { 3, 4 } } }, { "- Tempo: 90 BPM", "- Time signature: 3/4", "- Arrangement end: 0:32.00 (Bar 17 Beat 1, \xE2\x89\x88 17 bars)", "- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: 0:30.00 (Bar 16 Beat 1; bars 16-17)" }, "Bar 15 Beat 1 \xE2\x86\x92 Bar 17 Beat 1", { 3, 14 }, "Bar 3 Beat 1 \xE2\x86\x92 Bar 15 Beat 1 (duration: 24.00s \xE2\x89\x88 12.00 bars at 90 BPM)." },
        BarsRow { "six eight at 90 BPM: six beats a bar", 90.0f, { { 0.0f, { 6, 8 } } }, { "- Time signature: 6/8", "- Arrangement end: 0:32.00 (Bar 9 Beat 1, \xE2\x89\x88 9 bars)", "- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: 0:28.00 (Bar 8 Beat 1; bars 8-9)" }, "Bar 8 Beat 1 \xE2\x86\x92 Bar 9 Beat 1", { 2, 7 }, "Bar 2 Beat 1 \xE2\x86\x92 Bar 8 Beat 1 (duration: 24.00s \xE2\x89\x88 6.00 bars at 90 BPM)." },
        BarsRow { "seven eight at 90 BPM: the end inside a bar", 90.0f, { { 0.0f, { 7, 8 } } }, { "- Time signature: 7/8", "- Arrangement end: 0:32.00 (Bar 7 Beat 7, \xE2\x89\x88 7 bars)", "- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: 0:23.33 (Bar 6 Beat 1; bars 6-7)" }, "Bar 7 Beat 1 \xE2\x86\x92 Bar 7 Beat 7", { 1, 6 }, "Bar 1 Beat 7 \xE2\x86\x92 Bar 7 Beat 1 (duration: 24.00s \xE2\x89\x88 5.14 bars at 90 BPM)." },
        // Four bars of 4/4 (16 beats), then 3/4: beat 48 is 32 beats, ten bars and two beats, later.
        BarsRow { "four four, then three four from the fifth bar", 90.0f, { { 0.0f, { 4, 4 } }, { 11.0f, { 3, 4 } } }, { "- Time signature: 4/4 (then 3/4 from Bar 5)", "- Arrangement end: 0:32.00 (Bar 15 Beat 3, \xE2\x89\x88 15 bars)", "- \xE2\x80\x9CLast two bars\xE2\x80\x9D start: 0:28.67 (Bar 14 Beat 1; bars 14-15)" }, "Bar 13 Beat 3 \xE2\x86\x92 Bar 15 Beat 3", { 2, 13 }, "Bar 2 Beat 3 \xE2\x86\x92 Bar 13 Beat 3 (duration: 24.00s \xE2\x89\x88 11.17 bars at 90 BPM)." }));

namespace
{
/** A session at 125 BPM in 4/4 whose clip and section marker start on bar 9
    (15.36 s, beat 32) and whose clip ends on bar 33 (61.44 s, beat 128):
    times no binary number holds exactly, kept by the arrangement in single
    precision. */
struct RealBridgePromptOnTheBeat : RealBridgePromptFixture
{
    void SetUp() override
    {
        startPrompt();
        // The clip on the first MIDI track; the second is empty, for a range to be drawn on.
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2; }, 5000));
        engine->setBpm (125.0f);
        ASSERT_TRUE (vm->loadMidiClipToTrack ({ { 60, 0.0, 1.0, 100 } }, 0, 15.36, 61.44 - 15.36));
        ASSERT_TRUE (vm->addSectionMarker ("Chorus", 15.36, 61.44 - 15.36).has_value());
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->clips->size() == 1 && vm->bpm.get() == 125.0f && vm->sectionMarkers->size() == 1; }, 5000));
        connectPrompt();
    }

    std::string sentOfARequest (const std::string& text, const std::string& field)
    {
        server.reply ("POST", "/v1/messages", { 200, messagesReply ("Done.") });
        prompt->promptText = text;
        prompt->sendOrStopPrompt();
        if (! test::pumpMessagesUntil ([this] { return ! prompt->isProcessing.get(); }, 20000) || server.requests().empty())
            return {};
        const auto body = json::Json::parse (server.requests().back().body);
        return field == "system" ? body.value ("system", std::string()) : body["messages"][0].value ("content", std::string());
    }
};
} // namespace

TEST_F (RealBridgePromptOnTheBeat, AClipOnABarLineIsListedOnItAsTheMarkerListSays)
{
    const auto system = sentOfARequest ("where does the chorus start?", "system");
    ASSERT_FALSE (system.empty());
    for (const auto& line : { std::string ("- Chorus: bar 9 (15.4s, 24 bars) [clipId: "),
                              std::string (" @ 0:15.36\xE2\x80\x93"
                                           "1:01.44 (Bar 9 Beat 1 \xE2\x86\x92 Bar 33 Beat 1)\n"),
                              std::string ("- Arrangement end: 1:01.44 (Bar 33 Beat 1, \xE2\x89\x88 33 bars)\n") })
        EXPECT_NE (system.find (line), std::string::npos) << line << "\n"
                                                          << system.substr (0, 1500);
}

TEST_F (RealBridgePromptOnTheBeat, TheChipAndTheRangeLineOfARangeFromBarLineToBarLine)
{
    vm->selectedTrackIndices = std::set<std::int64_t> { 1 };
    vm->selectionStartTime = 15.36f;
    vm->selectionEndTime = 61.44f;
    vm->hasActiveSelection = true;
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return prompt->selectionContextDisplay->has_value() && prompt->selectionContextDisplay.get()->hasRange; }, 5000));
    const auto chip = *prompt->selectionContextDisplay.get();
    EXPECT_EQ (chip.mode, "MIDI");
    EXPECT_EQ (std::make_pair (chip.startBar, chip.endBar), (std::pair<std::int64_t, std::int64_t> (9, 32)));

    const auto sent = sentOfARequest ("create a bassline", "content");
    EXPECT_NE (sent.find ("- The user has selected a time range in the DAW: Bar 9 Beat 1 \xE2\x86\x92 Bar 33 Beat 1 (duration: 46.08s \xE2\x89\x88 24.00 bars at 125 BPM).\n"),
               std::string::npos)
        << sent.substr (sent.rfind ("User request: ") == std::string::npos ? 0 : sent.rfind ("User request: "));
}
