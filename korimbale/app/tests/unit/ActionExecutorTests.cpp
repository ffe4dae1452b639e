// The assistant's executor without an engine: its rules as tables, the await
// form's waits in virtual time, and whole batches over the fake bridge
// (errors and cancellation part-way, merged plug-in additions, generated notes
// and where they go, the notes of the fault inputs).
#include "Assistant/Actions/ActionRules.h"
#include "Assistant/PublicationAwait.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "ViewModels/ActionExecutor.h"
#include "ViewModels/MixerViewModel.h"
#include "support/EditViewModelFixture.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <stdexcept>

using namespace korimbale;
using zorvi::bridge::testing::returns;

//==============================================================================
TEST (ActionExecutorRules, PanWordsPercentagesAndTheirTexts)
{
    // No amount means the direction word stands alone. No value means the input is refused, and
    // text is then null and never read.
    struct Case
    {
        const char* direction;
        std::optional<std::string> amount;
        std::optional<float> value;
        const char* text;
    };
    // A percentage scales the plain words left and right: left with 50% gives -0.5. Without a %
    // directly after the digits the amount is ignored, so "50" and "50 %" both give hard left. A
    // bare number is limited to the range, so -3 becomes -1, but a percentage is not: 150% stays
    // 1.5. Unknown words give the center, while numbers that are not finite or do not fit are
    // refused.
    const Case cases[] = {
        { "left", "50%", -0.5f, "50% left" },
        { "left", "50", -1.0f, "hard left" },
        { "hard left", "50%", 0.0f, "center" },
        { "0.25", std::nullopt, 0.25f, "25% right" },
        { "-3", std::nullopt, -1.0f, "hard left" },
        { "up", std::nullopt, 0.0f, "center" },
        { "right", "150%", 1.5f, "150% right" },
        { "LEFT", std::nullopt, -1.0f, "hard left" },
        { "left", "50 %", -1.0f, "hard left" },
        { "center", std::nullopt, 0.0f, "center" },
        { "right", "33.3%", 0.333f, "33% right" },
        { "right", "1e30%", std::nullopt, nullptr },
        { "left", "nan%", std::nullopt, nullptr },
        { "nan", std::nullopt, std::nullopt, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.direction) + " " + c.amount.value_or ("-"));
        const auto v = actions::panValue (c.direction, c.amount);
        // An ASSERT leaves the whole test, so a wrong refusal stops here before either optional is
        // read, and the rows after it do not run.
        ASSERT_EQ (v.has_value(), c.value.has_value());
        if (! v)
            continue;
        EXPECT_NEAR (*v, *c.value, 1e-6f);
        EXPECT_EQ (actions::panText (*v), c.text);
    }
}

TEST (ActionExecutorRules, ColoursFromNumbersTextsAndNames)
{
    struct Case
    {
        // Held as JSON because the type decides the reading: the number 16711680 and the text
        // "16711680" give different colours in the table below.
        json::Json value;
        std::optional<std::uint32_t> argb;
    };
    // Six digits get an opaque alpha, eight digits bring their own. A JSON number is taken bit for
    // bit, so 16711680 is 0x00FF0000 with alpha 0, while the same characters as text are eight hex
    // digits, 0x16711680. Reading stops at the first character that is no hex digit: "#12345z"
    // yields 0x12345, and then the opaque alpha is added. Three-digit forms, booleans and null are
    // refused.
    const Case cases[] = {
        { "#ff4a3a", 0xFFFF4A3Au },
        { " #FF4A3A ", 0xFFFF4A3Au },
        { "#80FF0000", 0x80FF0000u },
        { "0xff4a3a", 0xFFFF4A3Au },
        { "Grey", 0xFF7B7B7Bu },
        { 16711680, 0x00FF0000u },
        { "#FFF", std::nullopt },
        { "rgb(1,2,3)", std::nullopt },
        { "", std::nullopt },
        { "#12345z", 0xFF012345u },
        { "16711680", 0x16711680u },
        { true, std::nullopt },
        { nullptr, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (actions::argbOf (c.value), c.argb) << c.value.dump();
    // Rounding to one decimal happens before the text is made, so -5.99996 shows as -6.0.
    EXPECT_EQ (actions::levelText (-5.99996f), "-6.0");
    // A small negative level that rounds to zero must lose its sign; plain formatting would print
    // "-0.0".
    EXPECT_EQ (actions::levelText (-0.01f), "0.0");
    // Case and the plural do not matter, but the words must match otherwise: the double space in
    // "midi  tracks" two checks down is enough to get no kind at all.
    EXPECT_EQ (actions::trackKindOf ("MIDI Tracks"), TrackType::midi);
    EXPECT_EQ (actions::trackKindOf ("aux bus"), TrackType::aux);
    EXPECT_FALSE (actions::trackKindOf ("midi  tracks"));
    EXPECT_FALSE (actions::trackKindOf ("stem"));
}

//==============================================================================
TEST (AssistantAwaits, AWaitForAPublicationEndsAtItOrAtItsTimeOut)
{
    // Time moves only when the test advances it, so waits of seconds cost nothing and the end
    // times can be compared exactly.
    ManualScheduler queue;
    const auto ctx = assistant::StepContext::on (queue);
    // Shared by all rows and holding a value from the start. The row that never publishes
    // therefore also shows that a value already there does not end the wait.
    Published<std::string> timeline { std::string ("a") };
    struct Case
    {
        const char* name;
        std::vector<double> publishAt;
        bool published;
        // In seconds from the start of the row, not on the queue's own clock.
        double endsAt;
    };
    // With a time-out of 1.0 s, the row without a publication ends at 1.0 with false. The row with
    // two ends at the first, 0.1, and the one at 0.15 must change nothing.
    const Case cases[] = {
        { "republished after 200 ms", { 0.2 }, true, 0.2 },
        { "never", {}, false, 1.0 },
        { "twice", { 0.1, 0.15 }, true, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The queue's clock runs on from row to row, 2 s each, so every end time is taken relative
        // to this.
        const auto began = queue.monotonicSeconds();
        int resumed = 0;
        bool answer = false;
        double endedAt = -1.0;
        // The closure needs a name that outlives the wait: a coroutine lambda reads its captures
        // from the closure object, not from its own frame, and a temporary closure would be gone
        // at the first resumption.
        auto wait = [&]() -> assistant::AssistantTask<bool> {
            auto publication = assistant::nextPublication (ctx, timeline, 1.0);
            co_return co_await publication;
        };
        wait().start (
            [&] (bool published) {
                ++resumed;
                answer = published;
                endedAt = queue.monotonicSeconds() - began;
            },
            [] (std::exception_ptr) { FAIL(); });
        // The time is captured by value because the loop variable is gone by the time the queue
        // runs the publication.
        for (const auto at : c.publishAt)
            queue.postAfter (at, [&timeline, at] { timeline = "b" + std::to_string (at); });
        // Goes past the time-out and every publication of the row, so that a second resumption,
        // from a later publication or from the time-out, would show in the count.
        queue.advance (2.0);
        EXPECT_EQ (resumed, 1) << "resumed exactly once";
        EXPECT_EQ (answer, c.published);
        EXPECT_NEAR (endedAt, c.endsAt, 1e-6);
    }
}

TEST (AssistantAwaits, ErrorsReachTheStarterAndValuesPassUp)
{
    ManualScheduler queue;
    const auto ctx = assistant::StepContext::on (queue);
    // Suspends before it answers, so the value has to travel up through a resumed outer task and
    // not through a plain return.
    auto inner = [&]() -> assistant::AssistantTask<int> {
        co_await assistant::pause (ctx, 0.5);
        co_return 21;
    };
    auto outer = [&]() -> assistant::AssistantTask<int> { co_return 2 * co_await inner(); };
    int value = 0;
    outer().start ([&] (int v) { value = v; }, [] (std::exception_ptr) { FAIL(); });
    // 0.4 s is short of the 0.5 s pause, so nothing may have arrived yet; the next 0.2 s pass it
    // and 2 * 21 comes out.
    queue.advance (0.4);
    EXPECT_EQ (value, 0);
    queue.advance (0.2);
    EXPECT_EQ (value, 42);

    // The throw comes after an await, so the error has to be carried by the task to the starter's
    // second callback instead of leaving through the call that started it.
    auto throwing = [&]() -> assistant::AssistantTask<void> {
        co_await assistant::nextTurn (ctx);
        throw std::runtime_error ("boom");
    };
    std::string error;
    throwing().start ([] { FAIL(); }, [&] (std::exception_ptr e) {
        // An exception_ptr can only be looked into by throwing it again.
        try
        {
            std::rethrow_exception (e);
        }
        catch (const std::exception& x)
        {
            error = x.what();
        } });
    queue.runPending();
    EXPECT_EQ (error, "boom");
}

//==============================================================================
namespace
{
// Keys is the one MIDI track, by its tag. Its id is 13, its index in the list is 2, and messages
// call it "3. Keys": three different numbers for one track.
const std::string threeTracks = R"({"tracks":[{"track_name":"Drums","track_id":"11","clips":[]},)"
                                R"({"track_name":"Bass","track_id":"12","clips":[]},)"
                                R"({"track_name":"Keys","track_id":"13","tags":["midi"],"clips":[]}]})";

// The executor is declared after the mixer so that it is destroyed first; it holds a plain pointer
// to the mixer. The base class, which owns the queue, the manager and the edit view model, goes
// last.
struct ExecutorBatch : test::EditViewModelFixture, ::testing::Test
{
    std::unique_ptr<MixerViewModel> mixer;
    std::unique_ptr<ActionExecutor> executor;
    std::vector<std::string> notesSent;

    void SetUp() override
    {
        // Plays the engine's part in placing notes: it records the payload and then swaps the
        // timeline for one in which Keys has a clip of 4 s. A start of 4.0 gives a clip from 4.0
        // to 8.0, whatever the notes say.
        fake->on.addMidiClipToTrack = [this] (auto trackId, double at, auto notes) {
            notesSent.push_back (notes ? std::string (*notes) : std::string());
            const auto text = R"({"tracks":[{"track_name":"Drums","track_id":"11","clips":[]},{"track_name":"Bass","track_id":"12","clips":[]},)"
                              R"({"track_name":"Keys","track_id":"13","tags":["midi"],"clips":[{"clip_id":"new","start_time":)"
                              + std::to_string (at) + R"(,"end_time":)" + std::to_string (at + 4.0) + "}]}]}";
            // Holds for every test of the fixture: notes sent to any track but Keys are a failure.
            EXPECT_EQ (trackId ? std::string (*trackId) : std::string(), "13");
            // The text is captured by value, since the timeline is asked for after this handler
            // has returned.
            fake->on.getTimeline = [text] { return std::optional<std::string> (text); };
            return true;
        };
        // The tracks are bound before the mixer is made, and the queue is drained before the
        // executor is built on both.
        bound (threeTracks);
        mixer = makeMixer();
        queue.runPending();
        executor = std::make_unique<ActionExecutor> (manager.get(), mixer.get(), vm.get(), ActionExecutor::Services { queue, analytics });
    }

    // Runs one batch to its end and hands back its results. Without a token the batch cannot be
    // cancelled. If no answer comes, the list is empty, so callers check the size with an ASSERT
    // before they index it.
    std::vector<ActionResult> run (std::vector<AIAction> actions, std::shared_ptr<const CancellationToken> token = nullptr)
    {
        std::optional<std::vector<ActionResult>> out;
        executor->executeActions (std::move (actions), std::nullopt, token)
            .start ([&out] (std::vector<ActionResult> r) { out = std::move (r); }, [] (std::exception_ptr) { FAIL() << "executeActions never throws"; });
        // Small steps let each pause in a handler resume in turn. The limit is 1000 steps of 0.05
        // s, or 50 virtual seconds, so a batch that hangs fails the test instead of blocking it.
        for (int i = 0; i < 1000 && ! out; ++i)
            queue.advance (0.05);
        EXPECT_TRUE (out.has_value());
        return out.value_or (std::vector<ActionResult>());
    }

    static AIAction action (AIAction::ActionType type, json::Json parameters) { return { type, std::move (parameters), 0.9 }; }
    // A filler that needs no handler: the executor answers it itself, and that answer does not end
    // the batch.
    static AIAction session() { return action (AIAction::ActionType::sessionOperation, { { "operation", "save" } }); }
    // The words used with this mean something only to a handler set by the test; the built-in one
    // answers them as unknown.
    static AIAction clipAction (std::string op) { return action (AIAction::ActionType::clipOperation, { { "operation", op } }); }
};
} // namespace

TEST_F (ExecutorBatch, AnErrorOrACancellationPartWayAnswersEveryActionInOrder)
{
    auto token = std::make_shared<CancellationToken>();
    // The action is taken by value because a coroutine keeps its parameters in its frame; a
    // reference could be dangling after the pause.
    executor->setFamilyHandler (AIAction::ActionType::clipOperation, [this, token] (AIAction a, std::optional<SessionContext>) -> assistant::AssistantTask<ActionResult> {
        const auto steps = assistant::StepContext::on (queue);
        // A real suspension, so that the error and the cancellation strike in a batch that is
        // already running asynchronously.
        co_await assistant::pause (steps, 0.1);
        const auto op = a.parameters["operation"].get<std::string>();
        if (op == "throw")
            throw std::runtime_error ("clip store gone");
        // The action that cancels still goes on to its own result. Cancellation takes effect
        // between actions, so "cancel" reports success and only those after it are not run.
        if (op == "cancel")
            token->cancel();
        co_return ActionResult { a, true, "did " + op, json::Json::object() };
    });
    // Kept as a constant and copied into the run, because the actions are compared with those in
    // the results afterwards.
    const std::vector<AIAction> thrown { clipAction ("one"), session(), clipAction ("throw"), clipAction ("four"), clipAction ("five") };
    auto results = run (thrown);
    ASSERT_EQ (results.size(), 5u);
    EXPECT_EQ (results[0].message, "did one");
    EXPECT_EQ (results[1].message, "Session operations not yet implemented");
    EXPECT_FALSE (results[2].success);
    // rfind with position 0 looks for a prefix only, so further text after the error's own message
    // is allowed.
    EXPECT_EQ (results[2].message.rfind ("Failed with an error: clip store gone", 0), 0u) << results[2].message;
    for (std::size_t i = 3; i < 5; ++i)
    {
        EXPECT_FALSE (results[i].success);
        EXPECT_EQ (results[i].message, "Not run: an earlier action failed with an error");
        // An action that was not run still comes back with its own action in its own place, so
        // results can be matched to the request by index.
        EXPECT_EQ (results[i].action, thrown[i]);
    }

    // Only this batch gets the token; nothing in the first one cancels it, so it is still unused
    // here.
    results = run ({ clipAction ("one"), clipAction ("two"), clipAction ("cancel"), clipAction ("four"), clipAction ("five") }, token);
    ASSERT_EQ (results.size(), 5u);
    EXPECT_EQ (results[2].message, "did cancel");
    EXPECT_EQ (results[3].message, "Not run: the request was stopped before it");
    EXPECT_EQ (results[4].message, "Not run: the request was stopped before it");
    // A batch cut short must also release the executor, or each later batch would be turned away
    // as overlapping.
    EXPECT_FALSE (executor->isRunning());
}

TEST_F (ExecutorBatch, EachActionIsOneUndoStepAndUndoAnswersTheEnginesFlag)
{
    // The step calls succeed and the undo itself says no, so the failure below can come only from
    // the engine's answer to undo.
    fake->on.beginUndoStep = returns (true);
    fake->on.endUndoStep = returns (true);
    fake->on.undo = returns (false);
    const auto results = run ({ session(), action (AIAction::ActionType::undoOperation, { { "operation", "undo" } }) });
    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[1].message, "Nothing to undo");
    EXPECT_FALSE (results[1].success);
    // The session action accounts for the one step, even though it changes nothing. Had the undo
    // been wrapped as well, the count would be 2.
    EXPECT_EQ (fake->count ("beginUndoStep"), 1) << "the undo is no step of its own";
    EXPECT_EQ (fake->count ("endUndoStep"), 1);
}

TEST_F (ExecutorBatch, DeletingAllTracksWithOneRefusedIsAFailureThatNamesIt)
{
    std::vector<std::string> asked;
    // Acts as an engine that refuses Bass. The call for 11 leaves Bass and Keys, the call for 12
    // changes nothing, and the call for 13 leaves Bass alone.
    fake->on.deleteTrack = [this, &asked] (auto trackId) {
        const auto id = trackId ? std::string (*trackId) : std::string();
        asked.push_back (id);
        if (id == "12")
            return false;
        // The number of calls picks the timeline: 1 on the call for 11, and 3 on the call for 13
        // because the refused one was counted too.
        const auto left = asked.size() == 1 ? std::string (R"({"tracks":[{"track_name":"Bass","track_id":"12","clips":[]},)"
                                                           R"({"track_name":"Keys","track_id":"13","tags":["midi"],"clips":[]}]})")
                                            : std::string (R"({"tracks":[{"track_name":"Bass","track_id":"12","clips":[]}]})");
        fake->on.getTimeline = [left] { return std::optional<std::string> (left); };
        return true;
    };
    const auto results = run ({ action (AIAction::ActionType::trackOperation, { { "operation", "delete_all_tracks" }, { "trackType", "tracks" } }) });
    ASSERT_EQ (results.size(), 1u);
    EXPECT_FALSE (results[0].success) << results[0].message;
    // The refusal of 12 does not end the operation; 13 is still asked for, and each track is asked
    // for once, in order.
    EXPECT_EQ ((std::vector<std::string> { "11", "12", "13" }), asked);
    EXPECT_NE (results[0].message.find ("Deleted 2 of 3"), std::string::npos) << results[0].message;
    EXPECT_NE (results[0].message.find ("refused"), std::string::npos) << results[0].message;
    EXPECT_NE (results[0].message.find ("Bass"), std::string::npos) << results[0].message;
    // The default of -1 makes a missing key fail instead of passing for a count. Deleted and
    // failed add up to the three tracks.
    EXPECT_EQ (results[0].details.value ("deletedCount", -1), 2);
    EXPECT_EQ (results[0].details.value ("failedCount", -1), 1);
    // An ASSERT, since the next line reads the first track.
    ASSERT_EQ (vm->tracks->size(), 1u) << "the arrangement shows the track the engine kept";
    EXPECT_EQ (vm->tracks->at (0).name, "Bass");
}

TEST_F (ExecutorBatch, MergedPluginAdditionsStandWhereTheFirstStoodWithTheirSettingsTogether)
{
    std::vector<json::Json> seen;
    // Records the parameters as the handler gets them, which is after merging; its single call
    // shows that the merge happened before any action ran.
    executor->setFamilyHandler (AIAction::ActionType::pluginOperation, [&seen] (AIAction a, std::optional<SessionContext>) -> assistant::AssistantTask<ActionResult> {
        seen.push_back (a.parameters);
        co_return ActionResult { a, true, "added", json::Json::object() };
    });
    // Track and plug-in are the same in both additions, and only the settings differ.
    const auto add = [] (json::Json settings) {
        return action (AIAction::ActionType::pluginOperation,
                       { { "operation", "add_plugin_with_settings" }, { "trackIdentifier", "1" }, { "pluginName", "EQ" }, { "pluginSettings", settings } });
    };
    // The second's settings come as JSON text, as a model may write them.
    const auto results = run ({ add ({ { "gain", 1 } }), session(), add (json::Json (R"({"freq": 2, "gain": 3})")), clipAction ("x") });
    // Four actions went in. The first and third became one, so the results no longer line up with
    // the request by index.
    ASSERT_EQ (results.size(), 3u) << "one per merged action";
    EXPECT_EQ (results[0].message, "added") << "the merged addition runs where the first one stood";
    EXPECT_EQ (results[1].action.type, AIAction::ActionType::sessionOperation);
    EXPECT_EQ (results[2].action.type, AIAction::ActionType::clipOperation);
    // No handler is set for clips in this test, so the built-in answer for an unknown word
    // appears.
    EXPECT_EQ (results[2].message, "Unknown clip operation: x");
    ASSERT_EQ (seen.size(), 1u);
    // The later addition wins where both name a setting: gain goes from 1 to 3, and freq is added
    // beside it.
    EXPECT_EQ (seen[0]["pluginSettings"], (json::Json { { "gain", 3 }, { "freq", 2 } }));
}

namespace
{
AIAction createMidi (json::Json notes, std::optional<double> clipLength = std::nullopt)
{
    json::Json p { { "operation", "create_midi" }, { "midiNotes", std::move (notes) }, { "description", "a bass line" } };
    // The key is left out when there is no length; it is not sent as null.
    if (clipLength)
        p["clipLength"] = *clipLength;
    return { AIAction::ActionType::midiOperation, p, 0.9 };
}

// The first note has no duration on purpose: such a note is still accepted and counts among the
// two that are placed.
json::Json someNotes() { return json::Json::array ({ { { "pitch", 60 }, { "startTime", 0 }, { "velocity", 100 } }, { { "pitch", 64 }, { "startTime", 0.5 }, { "duration", 0.25 }, { "velocity", 90 } } }); }
} // namespace

TEST_F (ExecutorBatch, GeneratedNotesGoToTheSelectedMidiTrackOrSayWhyNot)
{
    // Nothing selected and no instrument named: the notes are not placed, and the answer says so.
    auto results = run ({ createMidi (someNotes()) });
    // One action gives two results here, the generation and then the placement, and the second can
    // fail while the first succeeds.
    ASSERT_EQ (results.size(), 2u);
    EXPECT_TRUE (results[0].success) << results[0].message;
    EXPECT_FALSE (results[1].success);
    EXPECT_EQ (results[1].message.rfind ("The generated notes were not placed", 0), 0u) << results[1].message;
    EXPECT_TRUE (notesSent.empty());

    // The MIDI track selected from 4 s: the instrument step says it is not there yet; the notes are placed.
    vm->selectedTrackIndices = std::set<std::int64_t> { 2 };
    // The index in the selection counts from 0, so 2 is the track the messages call "3. Keys". The
    // selection's start of 4 s becomes the place of the clip.
    vm->hasActiveSelection = true;
    vm->selectionStartTime = 4.0f;
    results = run ({ createMidi (someNotes(), 8.0) });
    // With a track selected there is a third result in the middle, the instrument step. It fails
    // here, and the placement after it runs all the same.
    ASSERT_EQ (results.size(), 3u);
    EXPECT_FALSE (results[1].success);
    EXPECT_NE (results[1].message.find ("3. Keys"), std::string::npos) << "the instrument step names the notes' track: " << results[1].message;
    EXPECT_TRUE (results[2].success) << results[2].message;
    EXPECT_EQ (results[2].message, "Placed 2 notes as one MIDI clip on track 3. Keys at 4.0 s");
    // Both notes travel in a single call to the engine.
    ASSERT_EQ (notesSent.size(), 1u);
    const auto sent = json::parse (notesSent[0]);
    ASSERT_TRUE (sent.has_value()) << notesSent[0];

    // An audio track selected: nowhere to go.
    vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
    results = run ({ createMidi (someNotes()) });
    ASSERT_EQ (results.size(), 2u);
    EXPECT_FALSE (results[1].success);
    // Still the one payload from the run before: nothing new was sent.
    EXPECT_EQ (notesSent.size(), 1u);
}

TEST_F (ExecutorBatch, TheNotesOfTheFaultInputsAreCheckedBeforeTheEngine)
{
    // With a MIDI track selected the notes have somewhere to go, so a refusal below is due to the
    // notes and not to a missing target.
    vm->selectedTrackIndices = std::set<std::int64_t> { 2 };
    vm->hasActiveSelection = true;
    const juce::File folder (KORIMBALE_APP_SOURCE_DIR "/../../fuzz/regression/notes-json");
    // A folder that is not found has to fail the test, not leave the loop without a file.
    ASSERT_TRUE (folder.isDirectory()) << folder.getFullPathName();
    int files = 0, refused = 0;
    // The trailing star also takes in compressed files such as a name ending in .json.gz;
    // subfolders are not searched.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.json*"))
    {
        SCOPED_TRACE (file.getFileName());
        juce::String content;
        if (file.hasFileExtension ("gz"))
        {
            juce::FileInputStream in (file);
            // The false keeps the decompressor from deleting its source, which lives on the stack.
            juce::GZIPDecompressorInputStream unzipped (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
            content = unzipped.readEntireStreamAsString();
        }
        else
            content = file.loadFileAsString();
        // Counted before the depth check, so the total includes the files that are skipped for
        // their nesting.
        ++files;
        // Nesting this deep never reaches the executor: the reply parser
        // refuses it (its depth bound) before any action is made.
        int depth = 0, deepest = 0;
        // Each opening bracket adds one and each closing one takes one off, so "[[{" reaches 3.
        // Brackets inside strings count too; this is a rough measure and no parse.
        for (auto c : content)
            deepest = std::max (deepest, depth += (c == '[' || c == '{') ? 1 : (c == ']' || c == '}') ? -1
                                                                                                      : 0);
        if (deepest > 64)
            continue;
        // What the reply parser would hand on: a list of notes, else nothing.
        const auto parsed = json::parse (content.toStdString());
        // Text that does not parse, or has no notes, goes on as an empty list, which the executor
        // refuses.
        json::Json notes = json::Json::array();
        std::optional<double> clipLength;
        if (parsed && parsed->is_array())
            notes = *parsed;
        else if (parsed && parsed->is_object() && parsed->contains ("notes"))
        {
            // Passed on whatever its type, since the executor has to cope with notes that are no
            // list.
            notes = (*parsed)["notes"];
            // A length that is not a number is dropped, and the action is then made without one.
            if (parsed->contains ("clipLength") && (*parsed)["clipLength"].is_number())
                clipLength = (*parsed)["clipLength"].get<double>();
        }
        // Emptied for each file, so the checks on what was sent speak of this file alone.
        notesSent.clear();
        const auto results = run ({ createMidi (notes, clipLength) });
        ASSERT_FALSE (results.empty());
        // The first result is the generation, where the notes are checked; a failed placement
        // would come later in the list.
        if (! results[0].success)
        {
            ++refused;
            EXPECT_TRUE (notesSent.empty()) << "a refused action sends nothing: " << results[0].message;
            continue;
        }
        // What reached the engine is within the ranges.
        ASSERT_EQ (notesSent.size(), 1u);
        const auto sent = json::parse (notesSent[0]);
        ASSERT_TRUE (sent && sent->is_object());
        for (const auto& n : (*sent)["notes"])
        {
            EXPECT_GE (n["pitch"].get<int>(), 0);
            EXPECT_LE (n["pitch"].get<int>(), 127);
            EXPECT_GE (n["velocity"].get<int>(), 1);
            EXPECT_LE (n["velocity"].get<int>(), 127);
            EXPECT_TRUE (std::isfinite (n["startTime"].get<double>()));
            EXPECT_LE (n["startTime"].get<double>(), 3600.0);
        }
    }
    // These two lower bounds keep the test from passing on a nearly empty folder or on inputs that
    // are all accepted.
    EXPECT_GT (files, 30);
    EXPECT_GT (refused, 20) << "the out-of-range and malformed inputs are refused";
}

TEST_F (ExecutorBatch, OneBatchAtATimeAndNoneAfterTheWindowCloses)
{
    // One second per action leaves room to close the window in the middle of the first.
    executor->setFamilyHandler (AIAction::ActionType::clipOperation, [this] (AIAction a, std::optional<SessionContext>) -> assistant::AssistantTask<ActionResult> {
        const auto steps = assistant::StepContext::on (queue);
        co_await assistant::pause (steps, 1.0);
        co_return ActionResult { a, true, "slow", json::Json::object() };
    });
    std::optional<std::vector<ActionResult>> first, second;
    executor->executeActions ({ clipAction ("a"), clipAction ("b") }, std::nullopt).start ([&first] (auto r) { first = std::move (r); }, [] (auto) {});
    executor->executeActions ({ session() }, std::nullopt).start ([&second] (auto r) { second = std::move (r); }, [] (auto) {});
    // Checked without advancing the queue: the overlapping batch is turned away at once instead of
    // being queued behind the first.
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (second->at (0).message, "Not run: the actions of an earlier reply are still being applied");
    // Half way through the pause of "a", so the mixer goes away while an action is in flight.
    queue.advance (0.5);
    // Destroying the mixer is what the executor takes for the closed window.
    mixer.reset();
    queue.advance (3.0);
    ASSERT_TRUE (first.has_value());
    // The action already begun finishes with its own answer at 1.0 s; the check comes before the
    // next one, so "b" never reaches its handler.
    EXPECT_EQ (first->at (0).message, "slow");
    EXPECT_EQ (first->at (1).message, "Not run: the session window closed");
}

TEST_F (ExecutorBatch, MidiAndAnalysisAnswers)
{
    struct Case
    {
        AIAction action;
        bool success;
        const char* message;
    };
    // The case of a MIDI word counts, so Create_MIDI is unknown, whereas the layout lookup is
    // recognised in mixed case. Unknown words are quoted back as they were written. The last row
    // has a valid note and fails only by its length, 7200 being above 3600.
    const std::vector<Case> cases {
        { createMidi (json::Json::array()), false, "No MIDI notes data received from AI provider" },
        { action (AIAction::ActionType::midiOperation, { { "operation", "Create_MIDI" } }), false, "Unknown MIDI operation: Create_MIDI" },
        { action (AIAction::ActionType::midiOperation, json::Json::object()), false, "Missing operation parameter" },
        { action (AIAction::ActionType::analysisOperation, { { "operation", "Get_SoundFont_Layout" } }), false,
          "Soundfont layout lookup is no longer supported. Dravo now uses presets with standard GM MIDI note mapping. Use set_plugin_preset to select a Dravo preset by index." },
        { action (AIAction::ActionType::analysisOperation, { { "operation", "Key_Of" } }), false, "Unknown analysis operation: Key_Of" },
        { action (AIAction::ActionType::analysisOperation, json::Json::object()), false, "Missing operation" },
        { createMidi (json::Json::array ({ { { "pitch", 60 }, { "startTime", 0 }, { "velocity", 100 } } }), 7200.0), false,
          "Refused the notes: clipLength must be above 0 and at most 3600 seconds" },
    };
    for (const auto& c : cases)
    {
        const auto results = run ({ c.action });
        // A refused generation gives a single result, with no placement after it.
        ASSERT_EQ (results.size(), 1u) << c.message;
        EXPECT_EQ (results[0].success, c.success);
        EXPECT_EQ (results[0].message, c.message);
    }
    // The same single note without a length is accepted, which shows that the length alone caused
    // the refusal in the table.
    const auto twelve = run ({ createMidi (json::Json::array ({ { { "pitch", 60 }, { "startTime", 0 }, { "velocity", 100 } } })) });
    EXPECT_EQ (twelve.at (0).details["notesCount"], 1);
}

TEST_F (ExecutorBatch, AWordThatNeedsTheMixerOrTheEngineIsRefusedBeforeItsHandlerWithoutThem)
{
    using T = AIAction::ActionType;
    struct Case
    {
        T family;
        json::Json parameters;
        // The answer with neither mixer nor engine; the field after it is the answer with a mixer
        // but still no engine.
        const char* withoutEither;
        const char* withoutEngine;
    };
    // Mixing words ask for the mixer first, so their message changes once there is one. The other
    // families do not depend on it and answer the same both times, with redo using a text of its
    // own.
    const Case cases[] = {
        { T::mixingOperation, { { "operation", "set_volume" }, { "trackIdentifier", "1" }, { "volumeValue", -6 } }, "Mixer view model not available", "Engine not available" },
        { T::mixingOperation, { { "operation", "adjust_all_volumes" }, { "adjustmentType", "increase" } }, "Mixer view model not available", "Engine not available" },
        { T::mixingOperation, { { "operation", "mute_track" }, { "trackIdentifier", "1" } }, "Mixer view model not available", "Engine not available" },
        { T::pluginOperation, { { "operation", "add_plugin" }, { "trackIdentifier", "1" }, { "pluginName", "Reverb" } }, "Engine not available", "Engine not available" },
        { T::tempoOperation, { { "operation", "set_tempo" }, { "tempoValue", 120 } }, "Engine not available", "Engine not available" },
        { T::loopOperation, { { "operation", "toggle_loop" } }, "Engine not available", "Engine not available" },
        { T::undoOperation, { { "operation", "redo" } }, "Engine not available for redo", "Engine not available for redo" },
    };
    // Builds an executor without a manager for a single action. It is local, so it has to stay
    // alive until the answer is in; the loop allows 100 steps of 0.05 s, or 5 virtual seconds.
    const auto runWith = [this] (MixerViewModel* mix, const AIAction& a) {
        ActionExecutor bare (nullptr, mix, vm.get(), ActionExecutor::Services { queue, analytics });
        std::optional<std::vector<ActionResult>> out;
        bare.executeActions ({ a }, std::nullopt).start ([&out] (std::vector<ActionResult> r) { out = std::move (r); });
        for (int i = 0; i < 100 && ! out; ++i)
            queue.advance (0.05);
        return out.value_or (std::vector<ActionResult>());
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameters.dump());
        const auto a = action (c.family, c.parameters);
        auto results = runWith (nullptr, a);
        ASSERT_EQ (results.size(), 1u);
        EXPECT_FALSE (results[0].success);
        EXPECT_EQ (results[0].message, c.withoutEither);
        // The real mixer of the fixture with the engine still missing: this gets past the first
        // check and has to stop at the second.
        results = runWith (mixer.get(), a);
        ASSERT_EQ (results.size(), 1u);
        EXPECT_FALSE (results[0].success);
        EXPECT_EQ (results[0].message, c.withoutEngine);
    }
    // A word whose handler runs without them answers for itself.
    const auto midi = runWith (nullptr, action (T::midiOperation, { { "operation", "create_midi" } }));
    ASSERT_EQ (midi.size(), 1u);
    EXPECT_EQ (midi[0].message.find ("Engine not available"), std::string::npos) << midi[0].message;
}
