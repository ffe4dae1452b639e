// A generated MIDI clip made again on the real engine's null device: the
// messages provider faked on 127.0.0.1 answers notes; the prompt view model
// sends the clip's request with its exact length, the notes land through the
// action table with the new record, and only then the old clip goes, as one
// undo step. A failure keeps the old clip, every ending clears the clip from
// the set being made again, and two runs at once keep their own records.
#include "ViewModels/ActionExecutor.h"
#include "ViewModels/ClipGeneration.h"
#include "ViewModels/EditViewModel.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace korimbale;

namespace
{
constexpr const char* messagesPath = "/v1/messages";

const char* notesReply = "Here is a new take.\nACTION: midi_operation|create_midi|a new take\n"
                         "MIDI_NOTES: {\"notes\": [{\"pitch\": 40, \"startTime\": 0, \"duration\": 0.5, \"velocity\": 100},"
                         " {\"pitch\": 43, \"startTime\": 1, \"duration\": 0.5, \"velocity\": 90}], \"clipLength\": 2}";

struct RealBridgeMidiRegeneration : test::RealBridgePromptFixture
{
    void SetUp() override
    {
        startPrompt();
        // Bass and Keys (both MIDI), each with one generated clip.
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (manager->newMidiTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2; }));
        engine->setTrackName (id (0), "Bass");
        engine->setTrackName (id (1), "Keys");
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == 2 && vm->tracks.get()[1].name == "Keys"; }));
        const std::vector<MidiNote> notes { { 36, 0.0, 0.5, 100 }, { 38, 1.0, 0.5, 100 } };
        ASSERT_TRUE (vm->loadMidiClipToTrack (notes, 0, 2.0, 4.0));
        ASSERT_TRUE (vm->loadMidiClipToTrack (notes, 1, 0.0, 2.0));
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->clips->size() == 2; }));
        connectPrompt();
        record (clipOn (0), "a funky bass line");
        record (clipOn (1), "soft piano chords");
    }

    AudioClip clipOn (std::int64_t track) const
    {
        const auto& clips = vm->clips.get();
        const auto found = std::find_if (clips.begin(), clips.end(), [track] (const AudioClip& c) { return c.trackId == track; });
        if (found == clips.end())
            throw std::runtime_error ("no clip on track " + std::to_string (track));
        return *found;
    }

    std::size_t clipsOn (std::int64_t track) const
    {
        const auto& clips = vm->clips.get();
        return (std::size_t) std::count_if (clips.begin(), clips.end(), [track] (const AudioClip& c) { return c.trackId == track; });
    }

    void record (const AudioClip& clip, const std::string& prompt)
    {
        const GeneratedClipMetadata m (prompt + " (as sent)", std::string ("Selection: 4.00s"), "claude", 4.0, Date::fromUnixSeconds (1.0e9), prompt,
                                       std::string ("E minor"), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        vm->generatedMidiClipMetadata.modify ([&] (auto& map) { map.insert_or_assign (clip.id, m); });
    }

    std::optional<GeneratedClipMetadata> recordOf (const AudioClip& clip) const
    {
        const auto& map = vm->generatedMidiClipMetadata.get();
        const auto found = map.find (clip.id);
        return found != map.end() ? std::optional<GeneratedClipMetadata> (found->second) : std::nullopt;
    }

    /** The regenerate commands of these clips, then the runs' ends waited for. */
    void regenerate (const std::vector<AudioClip>& clips)
    {
        prompt->errorMessage = std::nullopt;
        for (const auto& c : clips)
        {
            ClipGeneration::regenerateMidiClip (*vm, c);
            EXPECT_EQ (vm->regeneratingClipIds->count (c.id), 1u);
        }
        EXPECT_TRUE (test::pumpMessagesUntil ([this] { return vm->regeneratingClipIds->empty(); })) << "every run ended and cleared its clip";
        settle();
    }

    std::vector<std::string> modelPrompts() const
    {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.path == messagesPath)
                out.push_back (r.body);
        return out;
    }
};
} // namespace

TEST_F (RealBridgeMidiRegeneration, ANewTakeReplacesTheClipWithItsOwnRecordAsOneUndoStep)
{
    server.reply ("POST", messagesPath, { 200, messagesReply (notesReply) });
    const auto old = clipOn (0);
    regenerate ({ old });

    EXPECT_FALSE (prompt->errorMessage.get().has_value()) << prompt->errorMessage.get().value_or ("");
    // The request is the person's words with the clip's exact length (4 s at 120 BPM).
    const auto sent = modelPrompts();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_NE (sent[0].find ("a funky bass line\\n\\nConstraints: Create a MIDI clip exactly 2 bars long (exactly 4.00s)."), std::string::npos) << sent[0];

    ASSERT_EQ (clipsOn (0), 1u) << "the old clip went once the new one landed";
    const auto now = clipOn (0);
    EXPECT_NE (now.id, old.id);
    EXPECT_NEAR (now.startTime, old.startTime, 1.0e-3f);
    EXPECT_EQ (clipsOn (1), 1u) << "the other track is untouched";
    EXPECT_FALSE (recordOf (old).has_value()) << "the old clip's record goes with it";
    const auto made = recordOf (now);
    ASSERT_TRUE (made.has_value()) << "the new clip carries its record";
    EXPECT_EQ (made->originalPrompt, std::optional<std::string> ("a funky bass line"));
    EXPECT_EQ (made->generationPrompt.rfind ("a funky bass line\n\nConstraints: Create a MIDI clip exactly 2 bars long", 0), 0u) << made->generationPrompt;
    EXPECT_EQ (made->requestedKeyOrScale, std::optional<std::string> ("E minor"));
    EXPECT_EQ (made->generationContext, std::optional<std::string> ("Selection: 4.00s"));
    EXPECT_EQ (made->generationDuration, std::optional<double> ((double) old.duration));
    const auto& events = analytics.events;
    EXPECT_TRUE (std::any_of (events.begin(), events.end(), [] (const auto& e) {
        return e.name == "ai_regeneration_requested" && e.properties.value ("regeneration_type", std::string()) == "midi";
    }));

    // The run set the mode to MIDI, and the range it aimed over the clip does
    // not turn it back to chat; the person's next selection is read as usual.
    test::pumpMessagesFor (200);
    EXPECT_EQ (prompt->mode.get(), "midi");
    vm->hasActiveSelection = false;
    vm->selectedTrackIndices = std::set<std::int64_t> {};
    EXPECT_TRUE (test::pumpMessagesUntil ([this] { return prompt->mode.get() == "chat"; })) << prompt->mode.get();

    // One undo: the new take out, the original back in its place.
    ASSERT_TRUE (engine->undo());
    settle();
    ASSERT_EQ (clipsOn (0), 1u);
    EXPECT_NEAR (clipOn (0).startTime, old.startTime, 1.0e-3f);
    EXPECT_NEAR (clipOn (0).duration, old.duration, 1.0e-3f);
}

TEST_F (RealBridgeMidiRegeneration, ANewTakeIsAsLongAsTheClipItReplacesWhenItsNotesEndSooner)
{
    // The reply gives the 4 s it was asked for, its notes end at 1.5 s.
    server.reply ("POST", messagesPath,
                  { 200, messagesReply ("A new take.\nMIDI_NOTES: {\"notes\": [{\"pitch\": 40, \"startTime\": 0, \"duration\": 0.5, \"velocity\": 100},"
                                        " {\"pitch\": 43, \"startTime\": 1, \"duration\": 0.5, \"velocity\": 90}], \"clipLength\": 4.0}") });
    const auto old = clipOn (0);
    ASSERT_NEAR (old.duration, 4.0f, 1.0e-3f);
    regenerate ({ old });
    EXPECT_FALSE (prompt->errorMessage.get().has_value()) << prompt->errorMessage.get().value_or ("");
    ASSERT_EQ (clipsOn (0), 1u);
    const auto now = clipOn (0);
    EXPECT_NE (now.id, old.id);
    EXPECT_NEAR (now.startTime, old.startTime, 1.0e-3f);
    EXPECT_NEAR (now.duration, 4.0f, 1.0e-3f) << "the take keeps the length it was asked for";
}

TEST_F (RealBridgeMidiRegeneration, AFailedTakeKeepsTheOriginalAndSaysWhy)
{
    const struct
    {
        const char* what;
        test::FakeHttpServer::Reply reply;
        const char* error;
        std::size_t modelCalls;
    } rows[] = {
        { "the model fails", { 500, R"({"type":"error","error":{"type":"api_error","message":"busy"}})" }, "Failed to regenerate MIDI clip: ", 1 },
        { "the key is refused", { 401, R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}})" }, "Failed to regenerate MIDI clip: ", 1 },
        { "too many requests", { 429, R"({"type":"error","error":{"type":"rate_limit_error","message":"slow down"}})" }, "Failed to regenerate MIDI clip: ", 1 },
        { "a refused request", { 400, R"({"type":"error","error":{"type":"invalid_request_error","message":"no"}})" }, "Failed to regenerate MIDI clip: ", 1 },
        // Asked once: the retry places the same reply again, with no second call.
        { "the reply has no notes", { 200, messagesReply ("I would rather not.") }, "Failed to regenerate MIDI clip: could not insert regenerated MIDI. The original clip is kept: ", 1 },
        { "the notes are refused", { 200, messagesReply ("ACTION: midi_operation|create_midi|x\nMIDI_NOTES: {\"notes\": [{\"pitch\": 200, \"startTime\": 0}]}") }, "Failed to regenerate MIDI clip: could not insert regenerated MIDI. The original clip is kept: Refused the notes", 1 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        server.reply ("POST", messagesPath, row.reply);
        const auto callsBefore = modelPrompts().size();
        const auto old = clipOn (0);
        regenerate ({ old });
        EXPECT_EQ (modelPrompts().size(), callsBefore + row.modelCalls);
        ASSERT_EQ (clipsOn (0), 1u);
        EXPECT_EQ (clipOn (0).id, old.id) << "the original stays";
        EXPECT_TRUE (recordOf (old).has_value()) << "with its record";
        ASSERT_TRUE (prompt->errorMessage.get().has_value());
        EXPECT_EQ (prompt->errorMessage.get()->rfind (row.error, 0), 0u) << *prompt->errorMessage.get();
        // In the panel as a request's own failure is, not only in the log.
        ASSERT_FALSE (prompt->conversationHistory->empty());
        EXPECT_EQ (prompt->conversationHistory.get().back().content, "Error: " + *prompt->errorMessage.get());
    }
    // A request after the failures is taken, not dropped as a duplicate.
    server.reply ("POST", messagesPath, { 200, messagesReply (notesReply) });
    const auto old = clipOn (0);
    regenerate ({ old });
    EXPECT_FALSE (prompt->errorMessage.get().has_value()) << prompt->errorMessage.get().value_or ("");
    ASSERT_EQ (clipsOn (0), 1u);
    EXPECT_NE (clipOn (0).id, old.id);
}

TEST_F (RealBridgeMidiRegeneration, TwoRunsAtOnceEachPlaceTheirOwnTakeWithTheirOwnRecord)
{
    // The model answers slowly, so both runs wait for it together.
    server.reply ("POST", messagesPath, { 200, messagesReply (notesReply), "application/json", std::chrono::milliseconds (300) });
    const auto bass = clipOn (0);
    const auto keys = clipOn (1);
    regenerate ({ bass, keys });

    EXPECT_FALSE (prompt->errorMessage.get().has_value()) << prompt->errorMessage.get().value_or ("");
    EXPECT_EQ (modelPrompts().size(), 2u);
    const struct
    {
        std::int64_t track;
        AudioClip old;
        const char* prompt;
    } rows[] = { { 0, bass, "a funky bass line" }, { 1, keys, "soft piano chords" } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.prompt);
        ASSERT_EQ (clipsOn (row.track), 1u);
        const auto now = clipOn (row.track);
        EXPECT_NE (now.id, row.old.id);
        EXPECT_NEAR (now.startTime, row.old.startTime, 1.0e-3f) << "at its own clip's place, not the other run's";
        const auto made = recordOf (now);
        ASSERT_TRUE (made.has_value());
        EXPECT_EQ (made->originalPrompt, std::optional<std::string> (row.prompt));
        EXPECT_EQ (made->generationDuration, std::optional<double> ((double) row.old.duration));
    }
    // Each run is an undo step of its own: two undos take the takes back, one each.
    const std::string takes[] = { clipOn (0).id, clipOn (1).id };
    for (const std::size_t undone : { 1u, 2u })
    {
        ASSERT_TRUE (engine->undo());
        settle();
        std::size_t takesGone = 0;
        for (std::int64_t track = 0; track < 2; ++track)
            takesGone += clipsOn (track) == 1 && clipOn (track).id == takes[track] ? 0 : 1;
        EXPECT_EQ (takesGone, undone);
    }
}

TEST_F (RealBridgeMidiRegeneration, ARunWaitsWhileAChatRequestHoldsTheUndoStepThenTakesOneOfItsOwn)
{
    server.reply ("POST", messagesPath, { 200, messagesReply (notesReply) });
    const auto old = clipOn (0);
    // A chat request holds the executor's step and changed the session in it.
    auto chat = prompt->executor().beginRequest();
    ActionExecutor::openUndoStep (*chat);
    engine->setTrackName (id (1), "Chords");
    ClipGeneration::regenerateMidiClip (*vm, old);
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return modelPrompts().size() == 1; }));
    test::pumpMessagesFor (500);
    EXPECT_EQ (clipOn (0).id, old.id) << "nothing is placed while the chat request holds the step";
    EXPECT_EQ (vm->regeneratingClipIds->count (old.id), 1u);

    chat.reset();
    ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->regeneratingClipIds->empty(); }));
    settle();
    EXPECT_FALSE (prompt->errorMessage.get().has_value()) << prompt->errorMessage.get().value_or ("");
    ASSERT_EQ (clipsOn (0), 1u);
    EXPECT_NE (clipOn (0).id, old.id);

    // The take is its own step: one undo brings the original back and keeps the chat's change.
    ASSERT_TRUE (engine->undo());
    settle();
    ASSERT_EQ (clipsOn (0), 1u);
    EXPECT_NEAR (clipOn (0).startTime, old.startTime, 1.0e-3f);
    EXPECT_EQ (engine->getTrackName (id (1)).value_or (""), "Chords");
    ASSERT_TRUE (engine->undo());
    settle();
    EXPECT_EQ (engine->getTrackName (id (1)).value_or (""), "Keys") << "the chat's change was a step of its own";
}

namespace
{
/** A time signature set on the engine, and the length the request of the
    bass clip (2 s to 6 s at 120 BPM: beats 4 to 12) gives in its bars. */
struct LengthRow
{
    const char* what;
    int numerator, denominator;
    std::string length;
};

void PrintTo (const LengthRow& row, std::ostream* out) { *out << row.what; }

struct RealBridgeMidiRegenerationBars : RealBridgeMidiRegeneration, ::testing::WithParamInterface<LengthRow>
{
    void SetUp() override
    {
        RealBridgeMidiRegeneration::SetUp();
        if (HasFatalFailure())
            return;
        const auto& row = GetParam();
        engine->seek (0.0f);
        ASSERT_TRUE (engine->setTimeSignature (row.numerator, row.denominator));
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil (
            [this, &row] {
                const auto& signatures = vm->musicalTime->getSignatures();
                return signatures.size() == 1 && signatures.front().numerator == row.numerator
                       && signatures.front().denominator == row.denominator;
            }));
    }
};
} // namespace

TEST_P (RealBridgeMidiRegenerationBars, TheRequestCountsTheClipsLengthInTheSessionsOwnTimeSignature)
{
    server.reply ("POST", messagesPath, { 200, messagesReply (notesReply) });
    const auto old = clipOn (0);
    ASSERT_NEAR (old.startTime, 2.0f, 1.0e-3f);
    ASSERT_NEAR (old.duration, 4.0f, 1.0e-3f);
    regenerate ({ old });

    const auto sent = modelPrompts();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_NE (sent[0].find ("a funky bass line\\n\\nConstraints: Create a MIDI clip exactly " + GetParam().length
                             + " All MIDI events must start at 0 and finish within 4.00s."),
               std::string::npos)
        << sent[0];
    const auto made = recordOf (clipOn (0));
    ASSERT_TRUE (made.has_value());
    EXPECT_EQ (made->generationPrompt, "a funky bass line\n\nConstraints: Create a MIDI clip exactly " + GetParam().length
                                           + " All MIDI events must start at 0 and finish within 4.00s.");
}

INSTANTIATE_TEST_SUITE_P (Signatures, RealBridgeMidiRegenerationBars,
                          ::testing::Values (LengthRow { "four four: two bars", 4, 4, "2 bars long (exactly 4.00s)." },
                                             // From beat 2 of bar 2 to the start of bar 5: two bars, then two beats.
                                             LengthRow { "three four: from inside a bar", 3, 4, "2 bars and 2.0 beats long (exactly 4.00s)." },
                                             LengthRow { "six eight", 6, 8, "1 bar and 2.0 beats long (exactly 4.00s)." },
                                             LengthRow { "seven eight", 7, 8, "1 bar and 1.0 beats long (exactly 4.00s)." }));
