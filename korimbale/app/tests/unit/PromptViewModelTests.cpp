// The assistant pane's view model as the session window binds it: its
// chat threads, the request mode and selection chip that follow the
// arrangement's selection, and the provider choice by mode.
#include "ViewModels/PromptViewModel.h"
#include "support/EditViewModelFixture.h"
#include "support/NamedProviders.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
using test::NamedAudioProvider;
using test::NamedProvider;

// Track 0 "Gtr" (audio, a clip from 1 s to 3 s), track 1 "Keys" (MIDI), track 2 "Bus" (aux).
const char* session = R"({"tracks":[{"track_name":"Gtr","track_id":4,"clips":[{"clip_id":"a","start_time":1,"end_time":3}]},
    {"track_name":"Keys","track_id":5,"tags":["midi"]},{"track_name":"Bus","track_id":6,"tags":["aux"]}]})";

// Builds the prompt view model either alone, through make, or bound to the three-track session,
// through boundPrompt. Changes to the edit view model or the selection target reach the prompt
// when the queue runs, so tests set the state, call runPending and then check mode, chip and
// suggestions. Setting the mode or the provider on the prompt itself takes effect at once. Mode
// changes also leave analytics events, which modeEvents turns into a short trail.
struct PromptViewModelTest : ::testing::Test, test::EditViewModelFixture
{
    // Read when the service factory runs, so a test must set it before calling make.
    bool withProviders = false;
    // As a member of the derived fixture it is destroyed before the inherited queue, analytics and
    // settings it was given. A second make replaces it, which ends references returned earlier.
    std::unique_ptr<PromptViewModel> prompt;

    PromptViewModel& make()
    {
        PromptViewModel::Services s { queue, analytics, settings, [this]() -> std::unique_ptr<AIService> {
                                         std::vector<std::shared_ptr<AIProvider>> models;
                                         std::vector<std::shared_ptr<AudioProvider>> audio;
                                         if (withProviders)
                                         {
                                             models = { std::make_shared<NamedProvider> ("Claude"), std::make_shared<NamedProvider> ("Zorvi Agent") };
                                             audio = { std::make_shared<NamedAudioProvider> ("Stability"), std::make_shared<NamedAudioProvider> ("ZorviGenerate") };
                                         }
                                         return std::make_unique<AIService> (models, audio, settings, queue);
                                     } };
        prompt = std::make_unique<PromptViewModel> (s, nullptr, nullptr, std::nullopt, nullptr);
        return *prompt;
    }

    /** A view model bound to the session's edit view model and selection, settled. */
    PromptViewModel& boundPrompt (SelectionContextManager* manager = nullptr)
    {
        // Must come first, because the manager and vm pointers handed over below are read after
        // it.
        bound (session);
        auto& p = make();
        p.setDependencies (manager_(), nullptr, vm.get(), nullptr, std::string ("Song"), manager);
        queue.runPending();
        return p;
    }

    // The parameter of boundPrompt is also called manager and hides the fixture's member there;
    // this accessor still reaches the member.
    ZorviEngineManager* manager_() { return manager.get(); }

    // Gives one "from>to" entry for each mode change, in the order logged. A step that leaves the
    // mode alone adds nothing, so comparing the whole list also catches needless events.
    std::vector<std::string> modeEvents() const
    {
        std::vector<std::string> out;
        for (const auto& e : analytics.events)
            if (e.name == "ai_mode_changed")
                out.push_back (e.properties["from_mode"].get<std::string>() + ">" + e.properties["to_mode"].get<std::string>());
        return out;
    }
};
} // namespace

TEST_F (PromptViewModelTest, StartsWithOneNewChatAndReBindsWithoutLosingIt)
{
    auto& p = make();
    ASSERT_EQ (p.chatThreads->size(), 1u);
    EXPECT_EQ (p.chatThreads.get()[0].title, "New Chat");
    EXPECT_EQ (p.chatThreads.get()[0].id, p.activeChatId.get());
    EXPECT_EQ (p.mode.get(), "chat");
    // The first suggestions are filled in on a queue turn and not in the constructor.
    queue.runPending();
    EXPECT_EQ (p.suggestions->front(), "Turn up the drums by 3dB");
    EXPECT_EQ (p.chatThreads.get()[0].suggestions, p.suggestions.get()) << "the active thread keeps the suggestions";

    bound (session);
    const auto firstChat = p.activeChatId.get();
    p.conversationHistory = std::vector<PromptViewModel::ConversationMessage> { { juce::Uuid(), PromptViewModel::ConversationMessage::Role::user, "Hi", {} } };
    // The prompt had no session until now, so this counts as the first binding and not as a
    // switch, and a conversation already begun survives it.
    p.setDependencies (manager.get(), nullptr, vm.get(), nullptr, std::string ("Song"), nullptr);
    EXPECT_EQ (p.activeChatId.get(), firstChat) << "binding the first session keeps the conversation";
    // The message was set only on conversationHistory; finding it in the thread shows that binding
    // wrote the shown conversation back.
    EXPECT_EQ (p.chatThreads.get()[0].conversationHistory.size(), 1u);
    p.setDependencies (manager.get(), nullptr, vm.get(), nullptr, std::string ("Song"), nullptr);
    EXPECT_EQ (p.activeChatId.get(), firstChat) << "the same session keeps it too";
    EXPECT_EQ (p.boundEditViewModel(), vm.get());

    // Another session starts afresh.
    for (const auto& next : { std::optional<std::string> ("Other"), std::optional<std::string>() })
    {
        // Gives each pass something to lose, so the empty history below shows that switching from
        // Song to Other, and from Other to no name, really cleared it.
        p.conversationHistory = std::vector<PromptViewModel::ConversationMessage> { { juce::Uuid(), PromptViewModel::ConversationMessage::Role::user, "Hi", {} } };
        const auto before = p.activeChatId.get();
        p.setDependencies (manager.get(), nullptr, nullptr, nullptr, next, nullptr);
        EXPECT_NE (p.activeChatId.get(), before);
        ASSERT_EQ (p.chatThreads->size(), 1u);
        EXPECT_EQ (p.chatThreads.get()[0].id, p.activeChatId.get());
        EXPECT_TRUE (p.conversationHistory->empty());
        EXPECT_FALSE (p.selectionContextDisplay->has_value()) << "no edit view model, no chip";
    }
}

TEST_F (PromptViewModelTest, TheEditSelectionSetsTheModeAndTheChip)
{
    auto& p = boundPrompt();
    struct Step
    {
        const char* what;
        // Positions in the session's track list from 0, not the track_id values 4, 5 and 6.
        std::set<std::int64_t> tracks;
        std::optional<std::pair<float, float>> range;
        float cursor;
        std::string mode;
        // The fields are mode, track indices, first bar, last bar and whether a range is selected;
        // nullopt means no chip is shown.
        std::optional<PromptViewModel::SelectionContextDisplay> chip;
    };
    using Chip = PromptViewModel::SelectionContextDisplay;
    // The steps build on one another, since "the mode stays" refers to the step before. Bars last
    // 2 s here, so a cursor at 4.5 s is in bar 3. A range's end is exclusive: 4 to 6 s is bar 3
    // alone, while 6.1 s reaches into bar 4. The range from 2 to 5 s overlaps the clip from 1 to 3
    // s, which turns the mode to chat and removes the chip. Mixed track types and the aux track
    // leave the mode as it was.
    const std::vector<Step> steps {
        { "one MIDI track, the cursor in bar 3", { 1 }, std::nullopt, 4.5f, "MIDI", Chip { "MIDI", { 1 }, 3, 3, false } },
        { "a MIDI and an audio track: the mode stays", { 0, 1 }, std::nullopt, 4.5f, "MIDI", Chip { "MIDI", { 0, 1 }, 3, 3, false } },
        { "the aux track alone: the mode stays", { 2 }, std::nullopt, 0.0f, "MIDI", Chip { "MIDI", { 2 }, 1, 1, false } },
        { "an audio track, an empty range of exactly bar 3", { 0 }, std::pair { 4.0f, 6.0f }, 0.0f, "Audio", Chip { "Audio", { 0 }, 3, 3, true } },
        { "a range a little past the bar", { 0 }, std::pair { 4.0f, 6.1f }, 0.0f, "Audio", Chip { "Audio", { 0 }, 3, 4, true } },
        { "a range over the clip", { 0 }, std::pair { 2.0f, 5.0f }, 0.0f, "chat", std::nullopt },
        { "a MIDI track again", { 1 }, std::nullopt, 0.0f, "MIDI", Chip { "MIDI", { 1 }, 1, 1, false } },
        { "nothing selected", {}, std::nullopt, 0.0f, "chat", std::nullopt },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        vm->cursorTime = s.cursor;
        vm->selectionStartTime = s.range ? s.range->first : 0.0f;
        vm->selectionEndTime = s.range ? s.range->second : 0.0f;
        vm->hasActiveSelection = s.range.has_value();
        vm->selectedTrackIndices = s.tracks;
        // All of a step's values are set before this one turn, so the prompt is checked against
        // the finished selection.
        queue.runPending();
        EXPECT_EQ (p.mode.get(), s.mode);
        EXPECT_EQ (p.selectionContextDisplay.get(), s.chip);
    }
    // Eight steps give five events: the second, third and fifth keep the mode they found.
    EXPECT_EQ (modeEvents(), (std::vector<std::string> { "chat>MIDI", "MIDI>Audio", "Audio>chat", "chat>MIDI", "MIDI>chat" }));

    // The suggestions follow the first selected track.
    vm->selectedTrackIndices = std::set<std::int64_t> { 0 };
    queue.runPending();
    EXPECT_EQ (p.suggestions->front(), "Split this into stems");
    vm->selectedTrackIndices = std::set<std::int64_t> { 1 };
    queue.runPending();
    EXPECT_EQ (p.suggestions->front(), "Add an acid bass line");
}

TEST_F (PromptViewModelTest, TheChipCountsBarsInTheTimeSignatureTheSessionHasNow)
{
    auto& p = boundPrompt();
    using Chip = PromptViewModel::SelectionContextDisplay;
    // At 90 BPM a 4/4 bar lasts 4 * 60 / 90, about 2.67 s. The range from 8 to 32 s therefore
    // starts after 3 full bars, in bar 4, and ends exactly with bar 12.
    vm->bpm = 90.0f;
    vm->selectionStartTime = 8.0f;
    vm->selectionEndTime = 32.0f;
    vm->hasActiveSelection = true;
    // The Keys track has no clips, so the range keeps the MIDI mode and the chip stays visible.
    vm->selectedTrackIndices = std::set<std::int64_t> { 1 };
    queue.runPending();
    EXPECT_EQ (p.selectionContextDisplay.get(), std::optional<Chip> (Chip { "MIDI", { 1 }, 4, 12, true })) << "4/4 at 90 BPM";

    // The session's signature changes under the same selection.
    vm->musicalTime = MusicalTimeMap::uniform (90.0, 3, 4);
    queue.runPending();
    // A 3/4 bar lasts 2 s, so 8 s is the start of bar 5 and 32 s the end of bar 16, though the
    // selection itself has not moved.
    EXPECT_EQ (p.selectionContextDisplay.get(), std::optional<Chip> (Chip { "MIDI", { 1 }, 5, 16, true })) << "3/4 at 90 BPM";
    // Signature positions are in beats: beat 16 ends four 4/4 bars. The range starts at 8 s, or
    // beat 12, which is bar 4. It ends at 32 s, or beat 48, and the 32 beats after the change are
    // 10 bars of three and a part of the next, hence bar 15.
    vm->musicalTime = MusicalTimeMap ({ { 0.0, 90.0 } }, { { 0.0, 4, 4 }, { 16.0, 3, 4 } });
    queue.runPending();
    EXPECT_EQ (p.selectionContextDisplay.get(), std::optional<Chip> (Chip { "MIDI", { 1 }, 4, 15, true })) << "3/4 from bar 5";
    EXPECT_EQ (p.mode.get(), "MIDI");
}

TEST_F (PromptViewModelTest, TheSelectionTargetSetsTheModeOnALaterTurn)
{
    SelectionContextManager manager;
    auto& p = boundPrompt (&manager);
    using Target = SelectionContextManager;
    // Given with the higher index first, so that a mode taken from the first entry would be MIDI
    // and fail the check below.
    manager.selectTracks ({ { 1, TrackType::midi }, { 0, TrackType::audio } });
    EXPECT_EQ (p.mode.get(), "chat") << "not before the queue turns";
    queue.runPending();
    EXPECT_EQ (p.mode.get(), "Audio") << "the lower index decides";
    manager.selectTracks ({ { 2, TrackType::aux } });
    queue.runPending();
    // An aux track has no mode of its own, so the earlier one stays.
    EXPECT_EQ (p.mode.get(), "Audio");
    vm->selectedTrackIndices = std::set<std::int64_t> {};
    queue.runPending();
    // Set by hand so that the None target has a mode to reset; otherwise the chat result could be
    // left over from the turn before.
    p.mode = "Audio";
    manager.selectionTarget = Target::SelectionTarget { Target::None {} };
    queue.runPending();
    EXPECT_EQ (p.mode.get(), "chat");

    // An empty stretch of a lane, under a range: its type, unless the range holds clips.
    vm->selectionStartTime = 5.0f;
    vm->selectionEndTime = 7.0f;
    vm->hasActiveSelection = true;
    queue.runPending();
    // The range from 5 to 7 s misses the clip from 1 to 3 s, so the lane's type decides.
    manager.selectionTarget = Target::SelectionTarget { Target::EmptyTrack { TrackType::midi } };
    queue.runPending();
    EXPECT_EQ (p.mode.get(), "MIDI");
    vm->selectionStartTime = 0.0f;
    queue.runPending();
    // The same target is assigned again to have the mode worked out with the wider range, 0 to 7
    // s, which now covers the clip and so gives chat.
    manager.selectionTarget = Target::SelectionTarget { Target::EmptyTrack { TrackType::midi } };
    queue.runPending();
    EXPECT_EQ (p.mode.get(), "chat");
}

TEST_F (PromptViewModelTest, TheModeChoosesTheProvider)
{
    withProviders = true;
    auto& p = make();
    // The names are listed in lower case and in the order supplied, with text and audio providers
    // kept apart.
    EXPECT_EQ (p.availableProviders.get(), (std::vector<std::string> { "claude", "zorvi agent" }));
    EXPECT_EQ (p.availableAudioProviders.get(), (std::vector<std::string> { "stability", "zorvigenerate" }));

    p.mode = "Audio";
    EXPECT_TRUE (p.isAudioMode.get());
    // Audio mode picks this one even though stability comes first in the list.
    EXPECT_EQ (p.currentProvider.get(), "zorvigenerate");
    p.mode = "chat";
    EXPECT_FALSE (p.isAudioMode.get());
    EXPECT_EQ (p.currentProvider.get(), "zorvi agent") << "an audio provider gives way to the agent";
    p.setProvider ("claude");
    // Moving between two modes that are not audio must not bring the default agent back over the
    // chosen provider.
    p.mode = "midi";
    EXPECT_EQ (p.currentProvider.get(), "claude") << "a provider the person chose stays";
    EXPECT_EQ (settings.string (AIService::primaryProviderSetting), "claude");

    // An unknown name sets the error message and leaves the current provider in place.
    p.setProvider ("nobody");
    ASSERT_TRUE (p.errorMessage->has_value());
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ (p.errorMessage->value().rfind ("Failed to set provider: ", 0), 0u);
    EXPECT_EQ (p.currentProvider.get(), "claude");
}
